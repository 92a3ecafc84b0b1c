// LW shaders: procedural material descriptions an appearance carries.
//
// A shader is one of four kinds (colour 0, transparency 1, bump 2,
// reflectance 3; types 101-104 of base type 100), a sub-type from a fixed
// catalogue of named shaders of that kind, an enabled bit and a list of
// attributes, each a key from a fixed catalogue of 186 named parameters with
// a typed value. The library only stores, copies and persists shaders and
// translates names; it never evaluates them.
//
// Every new shader is handed to a host callback (TvrLwShaderSetCreateCallback);
// without one no shader can be made (1002).
//
// Ownership: a shader owns the texts of its text-valued (kind 1) attributes;
// whoever holds the shader (an appearance, or the caller) deletes it with
// TvrLwShaderDelete.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_object.h"

struct DD_TABLE;  // ugc/ugc_dd.h

enum TvrLwShaderKind {
  TVR_LW_COLOR = 0,
  TVR_LW_TRANSPARENCY = 1,
  TVR_LW_BUMP = 2,
  TVR_LW_REFLECTANCE = 3,
  TVR_LW_KIND_COUNT = 4,
};
enum {
  TVR_T_LW_COLOR_SHADER = 101,
  TVR_T_LW_TRANSPARENCY_SHADER = 102,
  TVR_T_LW_BUMP_SHADER = 103,
  TVR_T_LW_REFLECTANCE_SHADER = 104,
};

// Value kinds of the attribute catalogue.
enum TvrLwValueKind {
  TVR_LW_V_COLOR = 0,     // color: word 0 means the three floats are the colour
  TVR_LW_V_STRING = 1,    // sdata, owned by the shader
  TVR_LW_V_VECTOR = 2,    // vdata
  TVR_LW_V_FLOAT = 3,     // ddata
  TVR_LW_V_DOUBLE = 4,    // ddata
  TVR_LW_V_BOOLEAN = 5,   // bdata
  TVR_LW_V_SHADER = 6,    // pdata
  TVR_LW_V_INTEGER = 7,   // idata
  TVR_LW_V_ENUM = 8,      // idata
  TVR_LW_V_NATURAL = 9,   // idata
  TVR_LW_V_POINT = 10,    // vdata
  TVR_LW_V_POINTER = 11,  // pdata
};

struct TvrLwColor {
  int32_t word;   // the "(cdata)" of the stored form
  float rgb[3];
};
union TvrLwValue {
  int32_t idata;
  char* sdata;
  double ddata;
  double vdata[3];
  uint16_t bdata;
  TvrLwColor color;
  void* pdata;
};
struct TvrLwAttrData {
  int32_t type;  // value kind
  TvrLwValue value;
};
struct TvrLwAttr {
  int32_t key;
  TvrLwAttrData data;
};

struct TvrLwShader {
  TvrObjectHeader hdr;
  int32_t shader_sub_type;
  uint32_t cmmask;      // bit 0: enabled
  TvrLwAttr* p_atts;    // expandable array, null without attributes
};

// Host callback: (kind index, sub-type, new shader).
typedef void (*TvrLwShaderCreateFn)(int32_t kind, int32_t sub_type, TvrLwShader* shader);

// Gates: "3000" calls refuse with 1001 above status 3000, "2000" calls above
// 2000 (and raise change_count); a null shader is 1001, a handle that is not
// of base type 100 is 1005. Catalogue calls answer 1002 above 3000 or before
// start-up.
TvrStatus TvrLwShaderSetCreateCallback(TvrLwShaderCreateFn fn);
// 1002 (no library, status above 3000, no callback); 1009 kind outside 0-3;
// 1006 null output. Runs the callback after the output is set.
TvrStatus TvrLwShaderCreate(int32_t kind, int32_t sub_type, TvrLwShader** out);
TvrStatus TvrLwShaderDelete(TvrLwShader* shader);
TvrStatus TvrLwShaderGetKind(const TvrLwShader* shader, int32_t* out);
TvrStatus TvrLwShaderSetEnabled(TvrLwShader* shader, int16_t on);  // bit 0 only for 1
TvrStatus TvrLwShaderGetEnabled(const TvrLwShader* shader, int16_t* out);
TvrStatus TvrLwShaderGetColorSubtype(const TvrLwShader* shader, int32_t* out);
TvrStatus TvrLwShaderGetTransparencySubtype(const TvrLwShader* shader, int32_t* out);
TvrStatus TvrLwShaderGetBumpSubtype(const TvrLwShader* shader, int32_t* out);
TvrStatus TvrLwShaderGetReflectanceSubtype(const TvrLwShader* shader, int32_t* out);
// Replaces the attributes by copies (text values copied).
TvrStatus TvrLwShaderSetAttrs(TvrLwShader* shader, int32_t count, const TvrLwAttr* attrs);
// A new expandable array of copies the caller frees with XAR_FREE; its texts
// still belong to the shader. 1006 for a null output, 1001 without
// attributes (outputs cleared).
TvrStatus TvrLwShaderGetAttrs(const TvrLwShader* shader, int32_t* count, TvrLwAttr** out);
TvrStatus TvrLwShaderAppendAttr(TvrLwShader* shader, const TvrLwAttr* attr);
// Sets the value of the shader's attribute of that name; the kind must be
// the catalogue's (1001 otherwise, and for an unknown name or no such
// attribute). A text value is copied; the old text is released.
TvrStatus TvrLwShaderSetAttrValue(TvrLwShader* shader, const char* name, const TvrLwAttrData* value);
// 1011 for an unknown name or no such attribute. A text value is shared.
TvrStatus TvrLwShaderGetAttrValue(const TvrLwShader* shader, const char* name, TvrLwAttrData* out);

// ---- Catalogues ----
TvrStatus TvrLwShaderGetSubtypeName(int32_t kind, int32_t sub_type, const char** out);
TvrStatus TvrLwShaderGetSubtypeByName(const char* name, int32_t kind, int32_t* out);
TvrStatus TvrLwShaderGetAttrName(int32_t key, const char** out, int32_t* kind);
TvrStatus TvrLwShaderGetAttrByName(const char* name, int32_t* key, int32_t* kind);
// The rows as stored, for tests and the text file: count and row access.
struct TvrLwAttrRow {
  const char* name;
  int32_t key;
  int32_t kind;
};
int32_t itvrLwAttrCatalogueCount();
const TvrLwAttrRow* itvrLwAttrCatalogueRow(int32_t index);

// ---- Inner ----
struct TvrAppearance;  // tvr_appearance.h
// Replaces the destination's shaders by new shaders of the source's kinds,
// sub-types and attributes. A position whose shader cannot be made is
// dropped (the array holds only made shaders).
TvrStatus itvrAppearanceCopyLwShaders(const TvrAppearance* source, TvrAppearance* destination);
void itvrLwAttrRelease(TvrLwAttr* attr);
void itvrLwAttrCopy(TvrLwAttr* attr);  // gives a copied attribute its own text
int itvrLwShaderKindOfType(int32_t type);  // 0-3, -1 for another type
void itvrLwShaderInitTypes(TvrSession* session);
