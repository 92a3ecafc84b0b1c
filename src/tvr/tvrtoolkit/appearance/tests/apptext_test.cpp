// The appearance text file: export and import, the colour-file form, older
// versions and damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_apptext.h"

namespace {

// Pictures of the test: any file reads as a 64 x 64 image.
struct TestImage {
  int32_t w, h;
};
// The path is ignored and the load cannot fail, so a picture that is absent on disk has to be
// noticed before this function is reached.
TvrStatus test_load(const wchar16*, void** out) {
  *out = new TestImage{64, 64};
  return TVR_OK;
}
TvrStatus test_destroy(void* image) {
  // The cast back to the type made in test_load is needed, since deleting through a void pointer
  // is undefined.
  delete static_cast<TestImage*>(image);
  return TVR_OK;
}
TvrStatus test_size(const void* image, int32_t* w, int32_t* h) {
  *w = static_cast<const TestImage*>(image)->w;
  *h = static_cast<const TestImage*>(image)->h;
  return TVR_OK;
}

// Create callback that gives a new shader a roughness attribute for a float_param line to fill.
// The lookup supplies key and type, while the value stays zero, so a value seen later must come
// from the imported text.
void give_roughness(int32_t, int32_t, TvrLwShader* s) {
  TvrLwAttr a{};
  TvrLwShaderGetAttrByName("roughness", &a.key, &a.data.type);
  TvrLwShaderAppendAttr(s, &a);
}

// Fixture that owns at most one import at a time. Pointers taken from it, such as an appearance or
// a shader, are stale after the next import() call.
class AppTextTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    TvrTextureImageOps ops{test_load, nullptr, nullptr, test_destroy, test_size};
    itvrTextureSetImageOps(&ops);
  }
  void TearDown() override {
    // The import goes first, while the image operations are still installed, because its textures
    // may hold pictures that test_destroy has to free. The base class is torn down last.
    if (materials_) TvrUIAppearanceImportDelete(materials_);
    itvrTextureSetImageOps(nullptr);
    LibraryTest::TearDown();
  }
  // Imports the text (mode 0 unless told) into materials_.
  TvrStatus import(const std::string& text, int32_t mode = 0) {
    if (materials_) TvrUIAppearanceImportDelete(materials_);
    // Cleared so that an import that yields nothing leaves count() at 0 instead of a pointer to
    // the deleted array.
    materials_ = nullptr;
    // The stream reads the string's own memory, and the read-only mode makes the const_cast
    // harmless. Passing the size rather than relying on a terminator lets NUL bytes inside the
    // text reach the reader.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    TvrStatus rc = TvrUIAppearanceImport(f, &materials_, 0, mode);
    fclose(f);
    return rc;
  }
  // A null array counts as empty, so tests can ask for the count whether or not a material was
  // found.
  int count() const { return materials_ ? XAR_COUNT(&materials_) : 0; }
  // There is no range check, so assert count() first. The result is null for a material whose name
  // was empty.
  TvrAppearance* appearance(int i) const { return materials_[i].appearance; }
  // A test that deletes the import itself must set this to null, or TearDown deletes it a second
  // time.
  TvrUIMaterial* materials_ = nullptr;
};

// Writes the header and one appearance to memory and returns the text.
std::string exported(TvrAppearance* a) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
  // returning void.
  EXPECT_EQ(TvrUIAppearanceWriteHeader(f), TVR_OK);
  EXPECT_EQ(TvrUIAppearanceExport(f, a), TVR_OK);
  // Closing flushes the stream and settles buf and size, so it must precede the copy. The buffer
  // then belongs to the caller and is released with free.
  fclose(f);
  std::string text(buf, size);
  free(buf);
  return text;
}

TEST_F(AppTextTest, ExportThenImportGivesEqualValues) {
  // The file only has to exist; its content is no picture, and test_load supplies the image.
  cwd_.write("oak.tif", "x");
  TvrAppearance* a = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"Oak Panel", &a), TVR_OK);
  TvrAppearanceSetAmbient(a, 0.125, 0.25, 0.5, 0.75);
  TvrAppearanceSetDiffuse(a, 0.5, 0.25, 0.125, 0.625);
  TvrAppearanceSetSpecular(a, 0.0625, 1.0, 0.5, 0.375);
  TvrAppearanceSetShine(a, 0.3);
  TvrAppearanceSetReflection(a, 0.4);
  TvrAppearanceSetTransparency(a, 0.2);
  TvrAppearanceSetRefractionIndex(a, 1.5);
  TvrAppearanceSetFresnelReflection(a, 1);
  TvrTexture* tex = nullptr;
  ASSERT_EQ(TvrTextureCreate(&tex), TVR_OK);
  ASSERT_EQ(TvrTextureSetPath(tex, u"oak.tif"), TVR_OK);
  TvrTexref* ref = nullptr;
  ASSERT_EQ(TvrTexrefCreate(&ref), TVR_OK);
  TvrTexrefSetKind(ref, 1);
  TvrTexrefSetTexture(ref, tex);
  TvrAppearanceSetTexrefs(a, 1, &ref);

  std::string text = exported(a);
  // rfind with position 0 matches only at the start, so this checks the prefix. It also pins that
  // the name given as "Oak Panel" is written in lower case.
  EXPECT_EQ(text.rfind("V4.0\n#\n#\n# TVR Version 4.0\n#\n#\n# material name\nmaterial_name \"oak panel\"\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("color_map oak.tif\n"), std::string::npos);
  EXPECT_EQ(import(text), TVR_OK);
  EXPECT_EQ(itvrUIAppearanceFileVersion(), 4);
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(std::u16string(materials_[0].name), u"oak panel");
  TvrAppearance* b = appearance(0);
  ASSERT_NE(b, nullptr);
  // The file's name stays in the material, while the appearance gets a generated one, so it can
  // exist beside the original "oak panel". The prefix is 23 characters long, including the last
  // space.
  EXPECT_EQ(wstr_ncmp_str(b->name, "tvrui dummy appearance ", 23), 0);
  // Exact comparison on purpose: the written numbers must carry enough digits to read back as the
  // same doubles.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b->ambient[i], a->ambient[i]);
    EXPECT_EQ(b->diffuse[i], a->diffuse[i]);
    EXPECT_EQ(b->highlight[i], a->highlight[i]);
  }
  EXPECT_EQ(b->ambient_intensity, a->ambient_intensity);
  EXPECT_EQ(b->diffuse_intensity, a->diffuse_intensity);
  EXPECT_EQ(b->highlight_intensity, a->highlight_intensity);
  EXPECT_EQ(b->shininess, a->shininess);
  EXPECT_EQ(b->reflection, a->reflection);
  EXPECT_EQ(b->transparency, a->transparency);
  EXPECT_EQ(b->refraction_index, a->refraction_index);
  EXPECT_EQ(b->fresnel_reflection, 1);
  ASSERT_EQ(b->num_texrefs, 1);
  EXPECT_EQ(b->pp_texrefs[0]->texturing_type, 1);
  EXPECT_EQ(b->pp_texrefs[0]->texref_id, 1);
  auto* got = static_cast<TvrTexture*>(b->pp_texrefs[0]->p_target);
  EXPECT_STREQ(got->name, "oak.tif");
  EXPECT_EQ(TvrTextureDelete(tex), TVR_OK);
}

TEST_F(AppTextTest, ShadersAndMapIntensities) {
  ASSERT_EQ(TvrLwShaderSetCreateCallback(give_roughness), TVR_OK);
  cwd_.write("dents.tif", "x");
  // Counts are taken before the import and compared as differences, so objects that already exist
  // do not matter.
  int32_t shaders = itvrInstanceCount(TVR_T_LW_REFLECTANCE_SHADER);
  int32_t textures = itvrInstanceCount(TVR_T_TEXTURE);
  std::string text =
      "V4.0\n"
      "material_name \"m\"\n"
      "shader_type reflectance_shader \"glass\"\n"
      "float_param 0.300000 \"roughness\"\n"
      "shader_enabled 0\n"
      "bump_height 0.5\n"
      "bump_map dents.tif\n"
      "decal_map \"not there.tif\"\n"
      "diffuse_intensity 0.25\n";
  EXPECT_EQ(import(text), TVR_OK);
  ASSERT_EQ(count(), 1);
  TvrLwShader* s = materials_[0].current_shader;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->shader_sub_type, 7);
  // The line "shader_enabled 0" shows up as a clear lowest bit.
  EXPECT_EQ(s->cmmask & 1u, 0u);
  TvrLwAttrData d{};
  EXPECT_EQ(TvrLwShaderGetAttrValue(s, "roughness", &d), TVR_OK);
  EXPECT_EQ(d.value.ddata, 0.3);
  EXPECT_EQ(appearance(0)->lw_shaders, nullptr);  // offered, not taken
  EXPECT_EQ(itvrInstanceCount(TVR_T_LW_REFLECTANCE_SHADER), shaders + 1);
  // The bump map took the pending height; the missing decal left nothing.
  ASSERT_EQ(appearance(0)->num_texrefs, 1);
  double height = 0;
  EXPECT_EQ(TvrObjectGetAppdataDouble(appearance(0)->pp_texrefs[0], u"imported_tex_intensity", &height),
            TVR_OK);
  EXPECT_EQ(height, 0.5);
  EXPECT_EQ(itvrInstanceCount(TVR_T_TEXTURE), textures + 1);
  // No diffuse map follows this intensity, so it stays pending in the material.
  EXPECT_EQ(materials_[0].pending[1], 0.25);
  // The import's shaders and textures go with it.
  EXPECT_EQ(TvrUIAppearanceImportDelete(materials_), TVR_OK);
  materials_ = nullptr;
  EXPECT_EQ(itvrInstanceCount(TVR_T_LW_REFLECTANCE_SHADER), shaders);
  EXPECT_EQ(itvrInstanceCount(TVR_T_TEXTURE), textures);
}

// The padding zeros and the trailing words matter, as the form follows from the length of the
// line: 11 characters are read as three values, about 40 as seven, and 66 or more as ten.
TEST_F(AppTextTest, ColourFileLineLengths) {
  std::string text =
      "# three values\n"
      "\"short\"\n"
      "0.1 0.2 0.3\n"
      "! seven values\n"
      "\"medium\"\n"
      "0.1 0.2 0.3 0.4 0.5 0.6 0.700000000000000\n"
      "\"long\"\n"
      "0.100000 0.200000 0.300000 0.400000 0.500000 0.600000 0.700000 0.1 0.2 0.3\n"
      "0.25 0.5 0.75 0.125 9 2\n"
      "NO_TEXTURE NO_TEXTURE NO_TEXTURE\n";
  EXPECT_EQ(import(text, -1), TVR_OK);
  ASSERT_EQ(count(), 3);
  TvrAppearance* s = appearance(0);
  EXPECT_EQ(std::u16string(materials_[0].name), u"short");
  EXPECT_EQ(s->ambient[1], 0.2);
  EXPECT_EQ(s->ambient_intensity, 0.2);
  // The short line holds no 1.0, so this is a default.
  EXPECT_EQ(s->diffuse_intensity, 1.0);
  TvrAppearance* m = appearance(1);
  // Values four to seven are the ambient, diffuse and highlight intensities and the shininess. The
  // highlight colour is not in the line and stays white.
  EXPECT_EQ(m->ambient_intensity, 0.4);
  EXPECT_EQ(m->diffuse_intensity, 0.5);
  EXPECT_EQ(m->highlight[0], 1.0);
  EXPECT_EQ(m->highlight_intensity, 0.6);
  EXPECT_EQ(m->shininess, 0.7);
  TvrAppearance* l = appearance(2);
  EXPECT_EQ(l->highlight[2], 0.3);
  EXPECT_EQ(l->transparency, 0.25);
  EXPECT_EQ(l->reflection, 0.5);
  EXPECT_EQ(l->refraction_index, 2.0);
  // The second line of a long entry gives transparency, reflection, two pending intensities and,
  // as its sixth value, the refraction index.
  EXPECT_EQ(materials_[2].pending[0], 0.75);
  EXPECT_EQ(materials_[2].pending[2], 0.125);

  // Fewer than ten values on a long line end the file.
  std::string bad = "\"aa\"\n0.1 0.2 0.3\n\"bb\"\n0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 oops and a good deal more text\n\"c\"\n0.1 0.2 0.3\n";
  EXPECT_EQ(import(bad, -1), TVR_OK);
  // Only "aa" survives: "bb" has nine numbers before "oops", and the valid "c" after it is not
  // reached.
  EXPECT_EQ(count(), 1);
}

// Version 3 values are converted as (1 - value) * 100. So 0.25 becomes 75, which is refused and
// leaves the default 0, while 0.995 becomes 0.5.
TEST_F(AppTextTest, VersionThreeTransparency) {
  struct Case {
    const char* name;
    std::string text;
    int32_t mode;
    double transparency;
  };
  const Case kCases[] = {
      {"version 4", "V4.0\nmaterial_name \"a\"\ntransparency 0.25\n", 0, 0.25},
      {"version 3: 75 is refused", "V3.0\nmaterial_name \"a\"\ntransparency 0.25\n", 0, 0.0},
      {"after a version 3 file", "material_name \"a\"\ntransparency 0.25\n", 1, 0.0},
      {"version 3 as a fraction", "V3\nmaterial_name \"a\"\ntransparency 0.995\n", 0, 0.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    import(c.text, c.mode);
    ASSERT_EQ(count(), 1);
    // A tolerance is needed because 1 - 0.995 is not exact in binary.
    EXPECT_NEAR(appearance(0)->transparency, c.transparency, 1e-9);
  }
}

TEST_F(AppTextTest, MaterialsWithoutNamesAndDummyNumbers) {
  EXPECT_EQ(import("V4.0\n# nothing\nshine 0.5\n"), TVR_OK);
  EXPECT_EQ(materials_, nullptr);
  // An empty name: a material without appearance, its lines fail.
  EXPECT_EQ(import("V4.0\nmaterial_name \"\"\nshine 0.5\n"), TVR_OK);
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(appearance(0), nullptr);
  // Numbers go on across imports; a taken one moves to the next.
  import("V4.0\nmaterial_name \"x\"\n");
  // Skips the 23-character prefix to get the number. If it is 5, the squatter takes 6, and the
  // next import must hand out 7 and 8.
  int first = std::stoi(std::string(str_ret(appearance(0)->name)).substr(23));
  std::u16string taken = u"tvrui dummy appearance " +
                         std::u16string(str_to_wstr_temp(std::to_string(first + 1).c_str()));
  TvrAppearance* squatter = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(taken.c_str(), &squatter), TVR_OK);
  import("V4.0\nmaterial_name \"x\"\nmaterial_name \"y\"\n");
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(std::string(str_ret(appearance(0)->name)),
            "tvrui dummy appearance " + std::to_string(first + 2));
  EXPECT_EQ(std::string(str_ret(appearance(1)->name)),
            "tvrui dummy appearance " + std::to_string(first + 3));
  // Names beyond 79 characters are cut.
  import("V4.0\nmaterial_name \"" + std::string(120, 'N') + "\"\n");
  ASSERT_EQ(count(), 1);
  // 79 characters plus the terminator fill 80 units.
  EXPECT_EQ(wstr_len(materials_[0].name), 79);
  EXPECT_EQ(materials_[0].name[0], u'n');
  // A renamed appearance is reported but deleted all the same.
  TvrAppearanceSetName(appearance(0), u"renamed");
  EXPECT_EQ(TvrUIAppearanceImportDelete(materials_), TVR_OK);
  materials_ = nullptr;
  TvrAppearance* found = nullptr;
  EXPECT_EQ(TvrAppearanceFind(u"renamed", &found), TVR_NOT_FOUND);
  EXPECT_EQ(TvrUIAppearanceImportDelete(nullptr), TVR_FAILED);
}

TEST_F(AppTextTest, DamagedFilesEndInAStatus) {
  // If the reader cut long lines into pieces, the tail " shine 0.25" could be taken as a line of
  // its own and change the shine. The expected 1.0 shows that it is not.
  std::string long_line = "#" + std::string(300, 'x') + " shine 0.25";
  // The explicit length keeps the NUL and what follows it; 38 characters reach to the end of
  // "junk", without the last newline.
  std::string with_nul("V4.0\nmaterial_name \"n\"\nshine 0.25\0junk\n", 38);
  struct Case {
    const char* name;
    std::string text;
    TvrStatus rc;
    int materials;
    double shine;  // of the first material, -1: none
  };
  // A shine of 1.0 is the default, so it means that the damaged line changed nothing. With the
  // unclosed quote no material starts, and the shine line after it has nothing to act on.
  const Case kCases[] = {
      {"unknown keyword last", "V4.0\nmaterial_name \"a\"\nsparkle 1\n", TVR_NOT_FOUND, 1, 1.0},
      {"unclosed quote", "V4.0\nmaterial_name \"a\nshine 0.25\n", TVR_OK, 0, -1},
      {"unquoted name", "V4.0\nmaterial_name plain\nshine 0.25\n", TVR_OK, 1, 0.25},
      {"long line not split", "V4.0\nmaterial_name \"a\"\n" + long_line + "\n", TVR_INVALID, 1, 1.0},
      {"long last line, no end", "V4.0\nmaterial_name \"a\"\nshine " + std::string(400, '5'), TVR_INVALID, 1, 1.0},
      {"bad number", "V4.0\nmaterial_name \"a\"\nshine abc\n", TVR_OK, 1, 1.0},
      {"too few numbers", "V4.0\nmaterial_name \"a\"\nambient_color 0.1 0.2\n", TVR_OK, 1, 1.0},
      {"NUL byte", with_nul, TVR_INVALID, 1, 1.0},
      {"empty", "", TVR_OK, 0, -1},
      {"only quotes", "\"\"\"\"\n", TVR_OK, 0, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(import(c.text), c.rc);
    EXPECT_EQ(count(), c.materials);
    // EXPECT_EQ does not stop the test, so the count and the pointer are checked again before use.
    if (c.shine >= 0 && count() > 0 && appearance(0)) { EXPECT_EQ(appearance(0)->shininess, c.shine); }
  }
  // Colour-file damage ends the reading.
  for (const std::string& text : {std::string("\"a\"\nred green blue\n"), std::string(500, '"'),
                                  std::string("\0\0\0", 3)}) {
    // Unlike several cases above, damage in this form still returns TVR_OK; only the empty result
    // shows it.
    EXPECT_EQ(import(text, -1), TVR_OK);
    EXPECT_EQ(count(), 0);
  }
  EXPECT_EQ(TvrUIAppearanceImport(nullptr, &materials_, 0, 0), TVR_INVALID);
}

}  // namespace
