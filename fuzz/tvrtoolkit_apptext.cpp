// Appearance text file reader: keyword files (with and without a version
// line) and the older colour-file form, into imported materials that are
// then deleted again.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tvr/tvrtoolkit/appearance/tvr_apptext.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "zom_fuzz.h"

namespace {

// Shaders need a host callback; this one gives each a roughness and a file
// name, so the attribute lines find something to set.
void give_attributes(int32_t, int32_t, TvrLwShader* s) {
  TvrLwAttr a{};
  TvrLwShaderGetAttrByName("roughness", &a.key, &a.data.type);
  TvrLwShaderAppendAttr(s, &a);
  TvrLwShaderGetAttrByName("file name", &a.key, &a.data.type);
  char text[] = "x";
  a.data.value.sdata = text;
  TvrLwShaderAppendAttr(s, &a);
}

bool start() {
  // The layers' rows register; the library starts on them, going on
  // without a graphics toolkit.
  if (!zom_life_start(kTvrLibraryLayer, "graphics print")) return false;
  tvrSetSessionFlag(TVR_FLAG_NO_WORKER, 1);
  if (itvrLibraryStart("zomfuzz", 0) > TVR_TOOLKIT_FAILED) return false;
  TvrLwShaderSetCreateCallback(give_attributes);
  return true;
}

void seeds(ZomSeeds& out) {
  out.add("header", "V4.0\n#\n#\n# TVR Version 4.0\n#\n#\n");
  out.add("material",
          "V4.0\n# material name\nmaterial_name \"Oak\"\n"
          "ambient_color 0.1 0.2 0.3 1.0\ndiffuse_color 0.4 0.5 0.6 1.0\n"
          "specular_color 1 1 1 1\ndiffuse 0.8\nambient 0.2\nshine 0.5\nintensity 0.9\n"
          "reflection 0.1\ntransparency 0.25\nindex_of_refraction 1.5\nfresnel_reflections 1\n"
          "bump_height 0.5\nbump_map oak.tif\ncolor_map \"oak color.tif\"\n");
  out.add("shaders",
          "V4.0\nmaterial_name \"s\"\nshader_type reflectance_shader \"glass\"\n"
          "float_param 0.3 \"roughness\"\nstring_param w \"file name\"\n"
          "color_param 1 0 0 \"base colour\"\nshader_enabled 0\nuse_refl_shader 1\n"
          "shader_type displacement_shader \"none\"\nmaterial_name \"t\"\n");
  out.add("version3", "V3.0\nmaterial_name \"a\"\ntransparency 0.995\n");
  out.add("damaged", "material_name \"open\nshine abc\nambient_color 1 2\n\"\"\"\nsparkle 1\n" +
                         std::string(400, 'x') + "\n");
  out.add("colour", "# c\n\"short\"\n0.1 0.2 0.3\n\"medium\"\n0.1 0.2 0.3 0.4 0.5 0.6 0.7000000\n"
                    "\"long\"\n0.100000 0.200000 0.300000 0.400000 0.500000 0.600000 0.7 0.1 0.2 0.3\n"
                    "0.25 0.5 0.75 0.125 9 2\nNO_TEXTURE bump.tif NO_TEXTURE\n");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static const bool started = start();
  if (!started) return 0;
  // The first byte picks the form: colour file, keyword file with or
  // without a version line.
  int32_t mode = size > 0 ? static_cast<int32_t>(data[0] % 3) - 1 : 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(size > 0 ? data + 1 : data), size > 0 ? size - 1 : 0, "rb");
  if (!f) return 0;
  TvrUIMaterial* materials = nullptr;
  TvrUIAppearanceImport(f, &materials, 0, mode);
  std::fclose(f);
  if (materials) TvrUIAppearanceImportDelete(materials);
  // A damaged line never closes the gate.
  if (tvrGetStatus() > TVR_GATE_CHANGE) __builtin_trap();
  tvrSetStatus(TVR_OK, nullptr);
  return 0;
}
