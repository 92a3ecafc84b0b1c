// The appearance text file: materials carried between the library and a
// user interface, one item per line ("keyword rest"), comments from "#".
//
// TvrUIAppearanceWriteHeader and TvrUIAppearanceExport write a header and
// one material per appearance; TvrUIAppearanceImport reads a whole file (or
// the older colour-file form) into an array of imported materials, each
// with a new appearance named "tvrui dummy appearance N"; and
// TvrUIAppearanceImportDelete deletes such an import again.
//
// The file is outside input: lines are read into a buffer of 260
// characters; a longer line, or one holding a NUL byte, is refused whole
// (never split into a second line) and answers 1009. Numbers are parsed in
// the C locale and exactly the expected count must be read.
//
// Ownership: the array owns its materials; each material's appearance (and
// every shader and texture the import made for it) is deleted by
// TvrUIAppearanceImportDelete. The appearance does not take the shaders a
// "shader_type" line makes (TvrAppearanceAddLwShader answers 1024).
#pragma once

#include <cstdint>
#include <cstdio>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_lwshader.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"

enum { TVR_UI_LINE_SIZE = 260 };

struct TvrUIMaterial {
  TvrAppearance* appearance;     // null for a material without a name
  wchar16 name[TVR_NAME_SIZE];   // lower case, at most 79 characters
  TvrLwShader* current_shader;   // made by the last "shader_type" line
  double pending[3];             // map intensities of types 0-2 not yet placed
  TvrLwShader** shaders;         // expandable array: every shader made for it
  TvrTexture** textures;         // expandable array: every texture made for it
};

// 0, or the status of the last write (1019 when it failed).
TvrStatus TvrUIAppearanceWriteHeader(FILE* file);
// 1001 when the appearance's name cannot be got; else writes it; 0.
TvrStatus TvrUIAppearanceExport(FILE* file, const TvrAppearance* appearance);
// 1009 for a null file or output. *out: an expandable array of materials,
// null when the file holds none. Mode -1 reads the colour-file form (0);
// mode 0 takes the first line as the version line. Otherwise the status
// of the last non-comment line (1011 unknown keyword, 1009 refused line,
// or the "material_name" handler's status).
TvrStatus TvrUIAppearanceImport(FILE* file, TvrUIMaterial** out, int16_t rewind, int32_t mode);
TvrStatus TvrUIAppearanceImportDelete(TvrUIMaterial* array);  // 1001 for null

// The version digit of the last version line read (0 before any).
int32_t itvrUIAppearanceFileVersion();
