// Appearances, LW shaders, textures and texture references, texture
// placements and surface properties.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/appearance/tvr_lwshader.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"

namespace {

using MaterialTest = LibraryTest;

// Builds names of an exact length for the field limits: 79 characters are accepted where 80 are
// refused.
std::u16string repeat(char16_t c, int n) { return std::u16string(static_cast<size_t>(n), c); }

// ---- Appearances ----

TEST_F(MaterialTest, AppearanceNamesAreOneListWithoutCase) {
  TvrAppearance* wood = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"Wood", &wood), TVR_OK);
  TvrAppearance* again = nullptr;
  // The failed create hands back the appearance that holds the name. Names are folded to lower
  // case, so "Wood" reads back as "wood".
  EXPECT_EQ(TvrAppearanceCreate(u"WOOD", &again), TVR_EXISTS);
  EXPECT_EQ(again, wood);
  wchar16 name[TVR_NAME_SIZE];
  EXPECT_EQ(TvrAppearanceGetName(wood, name), TVR_OK);
  EXPECT_EQ(std::u16string(name), u"wood");

  // 79 characters is the longest accepted name. One more is refused as invalid by create, find and
  // rename alike, so a search never runs with a shortened name.
  std::u16string n79 = repeat(u'x', 79), n80 = repeat(u'y', 80);
  TvrAppearance* a79 = nullptr;
  TvrAppearance* found = nullptr;
  EXPECT_EQ(TvrAppearanceCreate(n79.c_str(), &a79), TVR_OK);
  EXPECT_EQ(TvrAppearanceFind(n79.c_str(), &found), TVR_OK);
  EXPECT_EQ(TvrAppearanceCreate(n80.c_str(), &found), TVR_INVALID);
  EXPECT_EQ(TvrAppearanceFind(n80.c_str(), &found), TVR_INVALID);
  EXPECT_EQ(TvrAppearanceSetName(wood, n80.c_str()), TVR_INVALID);
  EXPECT_EQ(TvrAppearanceFind(u"", &found), TVR_INVALID);
  // The default appearance is not in the named list; TvrAppearanceGetDefault is the way to reach
  // it.
  EXPECT_EQ(TvrAppearanceFind(u"Default Appearance", &found), TVR_NOT_FOUND);

  // A rename moves the entry: the list stays ordered for the search.
  TvrAppearance* b = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"b", &b), TVR_OK);
  // The clash is found although the case differs, and b keeps its old name, so the next rename
  // starts from "b".
  EXPECT_EQ(TvrAppearanceSetName(b, u"WOOD"), TVR_EXISTS);
  EXPECT_EQ(TvrAppearanceSetName(b, u"zz"), TVR_OK);
  EXPECT_EQ(TvrAppearanceFind(u"ZZ", &found), TVR_OK);
  EXPECT_EQ(found, b);
  EXPECT_EQ(TvrAppearanceFind(u"b", &found), TVR_NOT_FOUND);
  EXPECT_EQ(TvrAppearanceFind(u"wood", &found), TVR_OK);
  EXPECT_EQ(found, wood);

  // Unlisted appearances (made alone) are refused by the delete.
  TvrAppearance* alone = nullptr;
  ASSERT_EQ(itvrAppearanceCreate(itvrGetContext(), u"alone", &alone), TVR_OK);
  EXPECT_EQ(TvrAppearanceDelete(alone), TVR_FAILED);
  // itvrObjectDelete takes the address of a void pointer, hence the extra variable. It is used
  // because the ordinary delete accepts listed appearances.
  void* h = alone;
  EXPECT_EQ(itvrObjectDelete(&h), TVR_OK);
  EXPECT_EQ(TvrAppearanceDelete(b), TVR_OK);
  EXPECT_EQ(TvrAppearanceFind(u"zz", &found), TVR_NOT_FOUND);
}

TEST_F(MaterialTest, AppearanceDefaultsAndRanges) {
  TvrAppearance* a = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"steel", &a), TVR_OK);
  double r = 0, g = 0, b = 0, k = 0, v = 0;
  EXPECT_EQ(TvrAppearanceGetAmbient(a, &r, &g, &b, &k), TVR_OK);
  EXPECT_EQ(r, 0.9);
  EXPECT_EQ(k, 1.0);
  // Outputs that are not wanted may be null as long as one is given. A getter whose single output
  // is null answers TVR_NULL_OUTPUT instead, as the shine getter does below.
  EXPECT_EQ(TvrAppearanceGetSpecular(a, nullptr, nullptr, &b, nullptr), TVR_OK);
  EXPECT_EQ(b, 0.8);
  EXPECT_EQ(TvrAppearanceGetShine(a, &v), TVR_OK);
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(TvrAppearanceGetReflection(a, &v), TVR_OK);
  EXPECT_EQ(v, 0.25);
  uint32_t flags = 0;
  EXPECT_EQ(TvrAppearanceGetFlags(a, &flags), TVR_OK);
  EXPECT_EQ(flags, 0x80000000u);
  EXPECT_EQ(TvrAppearanceGetShine(a, nullptr), TVR_NULL_OUTPUT);

  TvrAppearance* black = nullptr;
  EXPECT_EQ(TvrAppearanceGetDefaultBlack(&black), TVR_OK);
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(TvrAppearanceGetDiffuse(black, &r, &g, &b, &k), TVR_OK);
  EXPECT_EQ(r + g + b + k, 0.0);
  // Black differs in its colours; the reflection is the same 0.25 as in a new appearance.
  EXPECT_EQ(black->reflection, 0.25);

  // The rows sit on and just beyond the limits. Shine takes 1 but not 1.5 or NaN, and the
  // refraction index takes 1.0 and 3.5 but neither 0.99 nor 3.51.
  struct Case {
    const char* name;
    TvrStatus (*set)(TvrAppearance*, double);
    double value;
    TvrStatus rc;
  };
  const Case kCases[] = {
      {"shine 1.5", TvrAppearanceSetShine, 1.5, TVR_INVALID},
      {"shine 1", TvrAppearanceSetShine, 1.0, TVR_OK},
      {"shine nan", TvrAppearanceSetShine, NAN, TVR_INVALID},
      {"transparency -0.1", TvrAppearanceSetTransparency, -0.1, TVR_INVALID},
      {"reflection 0.3", TvrAppearanceSetReflection, 0.3, TVR_OK},
      {"refraction 1.0", TvrAppearanceSetRefractionIndex, 1.0, TVR_OK},
      {"refraction 3.5", TvrAppearanceSetRefractionIndex, 3.5, TVR_OK},
      {"refraction 0.99", TvrAppearanceSetRefractionIndex, 0.99, TVR_INVALID},
      {"refraction 3.51", TvrAppearanceSetRefractionIndex, 3.51, TVR_INVALID},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t before = a->hdr.change_count;
    // The old values are read anew in each round, because the accepted rows change them: after
    // "shine 1" the value to be kept is 1.0, no longer 0.5.
    double old_shine = a->shininess, old_refraction = a->refraction_index;
    EXPECT_EQ(c.set(a, c.value), c.rc);
    EXPECT_EQ(a->hdr.change_count, before + 1);  // a refused value still counts
    if (c.rc != TVR_OK) {
      EXPECT_EQ(a->shininess, old_shine);
      EXPECT_EQ(a->refraction_index, old_refraction);
    }
  }
  // Colours are checked red, green, blue; nothing is stored on a refusal.
  EXPECT_EQ(TvrAppearanceSetDiffuse(a, 0.1, 0.2, 1.2, 0.5), TVR_INVALID);
  EXPECT_EQ(a->diffuse[0], 0.9);
  EXPECT_EQ(a->diffuse_intensity, 1.0);
  EXPECT_EQ(TvrAppearanceSetDiffuse(a, 0.1, 0.2, 0.3, 7.0), TVR_OK);  // intensity unchecked
  EXPECT_EQ(a->diffuse_intensity, 7.0);
  // Null and a wrong type get different answers. The cast passes a real object of another type, so
  // the call has a valid header to read the type from.
  EXPECT_EQ(TvrAppearanceSetShine(nullptr, 0.5), TVR_FAILED);
  TvrTexref* ref = nullptr;
  ASSERT_EQ(TvrTexrefCreate(&ref), TVR_OK);
  EXPECT_EQ(TvrAppearanceSetShine(reinterpret_cast<TvrAppearance*>(ref), 0.5), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrTexrefDelete(ref), TVR_OK);
  // With a status of 2001 recorded, the setter refuses to work while the getter goes on. The
  // status is put back to TVR_OK afterwards, since setters would otherwise keep refusing.
  tvrSetStatus(2001, nullptr);
  EXPECT_EQ(TvrAppearanceSetShine(a, 0.5), TVR_FAILED);
  EXPECT_EQ(TvrAppearanceGetShine(a, &v), TVR_OK);
  tvrSetStatus(TVR_OK, nullptr);
}

TEST_F(MaterialTest, AppearanceCopyMakesItsOwnReferences) {
  TvrAppearance* src = nullptr;
  TvrAppearance* dst = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"src", &src), TVR_OK);
  ASSERT_EQ(TvrAppearanceCreate(u"dst", &dst), TVR_OK);
  // The components all differ, so a swapped or missing one would show in the copy.
  TvrAppearanceSetAmbient(src, 0.1, 0.2, 0.3, 0.4);
  TvrAppearanceSetSpecular(src, 0.5, 0.6, 0.7, 0.8);
  TvrAppearanceSetFlags(src, 7);
  TvrAppearanceSetRefractionIndex(src, 2.0);
  TvrAppearanceSetFresnelReflection(src, 1);
  TvrTexture* tex = nullptr;
  ASSERT_EQ(TvrTextureCreate(&tex), TVR_OK);
  TvrTexref* refs[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(TvrTexrefCreate(&refs[i]), TVR_OK);
    // The two references differ in index (10 and 11) and kind (0 and 1) but share one texture, so
    // both their order and their common target can be checked.
    TvrTexrefSetIndex(refs[i], 10 + i);
    TvrTexrefSetKind(refs[i], i);
    TvrTexrefSetTexture(refs[i], tex);
  }
  ASSERT_EQ(TvrAppearanceSetTexrefs(src, 2, refs), TVR_OK);
  // The destination's own reference is replaced, and deleted with it.
  TvrTexref* old = nullptr;
  ASSERT_EQ(TvrTexrefCreate(&old), TVR_OK);
  ASSERT_EQ(TvrAppearanceSetTexrefs(dst, 1, &old), TVR_OK);
  // Three references exist here: two of src and one of dst. The copy makes two and deletes one,
  // which leaves four, hence the expected refs_before + 1.
  int32_t refs_before = itvrInstanceCount(TVR_T_TEXREF);

  // The status is TVR_NOT_SUPPORTED even though the colours, flags and references checked below
  // have been copied. A caller must not read it as "nothing was done".
  EXPECT_EQ(itvrAppearanceCopyProperties(src, dst), TVR_NOT_SUPPORTED);
  EXPECT_EQ(itvrInstanceCount(TVR_T_TEXREF), refs_before + 1);
  ASSERT_EQ(dst->num_texrefs, 2);
  for (int i = 0; i < 2; ++i) {
    // The reference objects are new, but their target is the same texture: the copy goes one level
    // deep.
    EXPECT_NE(dst->pp_texrefs[i], refs[i]);
    EXPECT_EQ(dst->pp_texrefs[i]->texref_id, 10 + i);
    EXPECT_EQ(dst->pp_texrefs[i]->texturing_type, i);
    EXPECT_EQ(dst->pp_texrefs[i]->p_target, tex);
  }
  EXPECT_EQ(dst->lw_shaders, nullptr);
  EXPECT_EQ(dst->ambient[2], 0.3);
  EXPECT_EQ(dst->ambient_intensity, 0.4);
  EXPECT_EQ(dst->highlight[0], 0.5);
  EXPECT_EQ(dst->transparency_cmmask, 7u);
  EXPECT_EQ(dst->refraction_index, 2.0);
  EXPECT_EQ(dst->fresnel_reflection, 1);

  // Getter copies into the caller's array, counting no use.
  TvrArray got = nullptr;
  int32_t n = 0;
  EXPECT_EQ(TvrAppearanceGetTexrefs(src, &n, &got), TVR_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(got[1], refs[1]);
  EXPECT_EQ(refs[1]->hdr.ref_count, 0);
  TvrArrayFree(&got);
  EXPECT_EQ(TvrAppearanceGetTexrefs(src, nullptr, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrAppearanceAddLwShader(src, nullptr), TVR_NOT_SUPPORTED);
  EXPECT_EQ(TvrTextureDelete(tex), TVR_OK);
}

// These functions are plain arithmetic, so the test runs without the library fixture. Rectangles
// are x0, y0, x1, y1. The shared edge row meets at x = 1 and gives a rectangle of zero width, 1,
// 0, 1, 1, which still counts as a hit.
TEST(Rectangles, TouchingRectanglesIntersect) {
  struct Case {
    const char* name;
    double a[4], b[4];
    int hit;
    double out[4];
  };
  const Case kCases[] = {
      {"overlap", {0, 0, 2, 2}, {1, 1, 3, 3}, 1, {1, 1, 2, 2}},
      {"shared edge", {0, 0, 1, 1}, {1, 0, 2, 1}, 1, {1, 0, 1, 1}},
      {"inside", {0, 0, 4, 4}, {1, 1, 2, 2}, 1, {1, 1, 2, 2}},
      {"apart in x", {0, 0, 1, 1}, {1.5, 0, 2, 1}, 0, {}},
      {"apart in y", {0, 0, 1, 1}, {0, -2, 1, -1}, 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    double out[4] = {};
    EXPECT_EQ(tvri_rect_intersect(c.a, c.b, out), c.hit);
    if (c.hit) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]);
    }
    // The same rectangles as x0, x1, y0, y1.
    double a2[4] = {c.a[0], c.a[2], c.a[1], c.a[3]}, b2[4] = {c.b[0], c.b[2], c.b[1], c.b[3]};
    EXPECT_EQ(tvri_rect_intersect2(a2, b2, out), c.hit);
    if (c.hit) {
      // The second form orders its corners x0, x1, y0, y1, so the two middle values change places
      // against the table.
      EXPECT_EQ(out[0], c.out[0]);
      EXPECT_EQ(out[1], c.out[2]);
      EXPECT_EQ(out[2], c.out[1]);
      EXPECT_EQ(out[3], c.out[3]);
    }
  }
}

// ---- LW shaders ----

int g_callbacks = 0;
// The host gives every new shader a roughness and a file name.
void host_callback(int32_t, int32_t, TvrLwShader* s) {
  ++g_callbacks;
  int32_t key = 0;
  TvrLwAttr a{};
  // Keys are looked up by name rather than written as numbers, because a key is the position in
  // the sorted catalogue and moves when a name is added before it.
  TvrLwShaderGetAttrByName("roughness", &key, nullptr);
  a.key = key;
  // The type tells which member of the value is read, so the two must be set together: ddata for a
  // float, sdata for a text.
  a.data.type = TVR_LW_V_FLOAT;
  a.data.value.ddata = 0.5;
  TvrLwShaderAppendAttr(s, &a);
  TvrLwShaderGetAttrByName("file name", &key, nullptr);
  a.key = key;
  a.data.type = TVR_LW_V_STRING;
  char text[] = "grain.tif";
  a.data.value.sdata = text;  // copied by the append
  TvrLwShaderAppendAttr(s, &a);
}

TEST_F(MaterialTest, ShaderCatalogues) {
  int32_t sub = -1, key = -1, kind = -1;
  // A subtype name belongs to a shader kind and is matched with regard to case. "glass" is 7 in
  // kind 3, "Glass" is unknown there, and "none" exists in kinds 1 and 2 but not in 0.
  EXPECT_EQ(TvrLwShaderGetSubtypeByName("glass", 3, &sub), TVR_OK);
  EXPECT_EQ(sub, 7);
  EXPECT_EQ(TvrLwShaderGetSubtypeByName("Glass", 3, &sub), TVR_NOT_FOUND);
  EXPECT_EQ(TvrLwShaderGetSubtypeByName("none", 1, &sub), TVR_OK);
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(TvrLwShaderGetSubtypeByName("none", 2, &sub), TVR_OK);
  EXPECT_EQ(TvrLwShaderGetSubtypeByName("none", 0, &sub), TVR_NOT_FOUND);
  EXPECT_EQ(TvrLwShaderGetSubtypeByName("Shadow Catcher", 3, &sub), TVR_OK);
  EXPECT_EQ(sub, 14);
  const char* name = nullptr;
  EXPECT_EQ(TvrLwShaderGetSubtypeName(0, 5, &name), TVR_OK);
  EXPECT_STREQ(name, "cherry");
  EXPECT_EQ(TvrLwShaderGetSubtypeName(0, 99, &name), TVR_NOT_FOUND);

  // Keys run from 0 to 185 in name order, so "absorption blue" is the first, "zero angle" the
  // last, and 186 is past the end.
  EXPECT_EQ(TvrLwShaderGetAttrByName("absorption blue", &key, &kind), TVR_OK);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(TvrLwShaderGetAttrByName("zero angle", &key, &kind), TVR_OK);
  EXPECT_EQ(key, 185);
  EXPECT_EQ(TvrLwShaderGetAttrByName("Zero angle", &key, &kind), TVR_NOT_FOUND);
  EXPECT_EQ(TvrLwShaderGetAttrName(185, &name, &kind), TVR_OK);
  EXPECT_STREQ(name, "zero angle");
  EXPECT_EQ(TvrLwShaderGetAttrName(186, &name, &kind), TVR_NOT_FOUND);
  // Sorted by strcmp with keys in order; every name found by the search.
  ASSERT_EQ(itvrLwAttrCatalogueCount(), 186);
  int per_kind[12] = {};
  // Requiring each name to be strictly greater than the one before also rules out duplicates. A
  // key equal to its row number means that key and position are interchangeable.
  for (int32_t i = 0; i < 186; ++i) {
    const TvrLwAttrRow* r = itvrLwAttrCatalogueRow(i);
    EXPECT_EQ(r->key, i);
    if (i > 0) { EXPECT_LT(strcmp(itvrLwAttrCatalogueRow(i - 1)->name, r->name), 0); }
    EXPECT_EQ(TvrLwShaderGetAttrByName(r->name, &key, nullptr), TVR_OK);
    EXPECT_EQ(key, i);
    per_kind[r->kind]++;
  }
  // The numbers add up to the 186 rows. An added attribute changes one of them, the total above
  // and the keys of the names that sort after it.
  const int kPerKind[12] = {44, 1, 3, 107, 0, 2, 11, 9, 5, 1, 2, 1};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(per_kind[k], kPerKind[k]) << "kind " << k;
}

TEST_F(MaterialTest, ShadersNeedTheHostCallback) {
  TvrLwShader* s = nullptr;
  // No shader can be made before the host has set its callback, since that is what gives a new
  // shader its attributes.
  EXPECT_EQ(TvrLwShaderCreate(0, 1, &s), TVR_NOT_STARTED);
  ASSERT_EQ(TvrLwShaderSetCreateCallback(host_callback), TVR_OK);
  g_callbacks = 0;
  // A bad kind and a missing output are refused before the callback runs, so the host never sees a
  // shader that will not be handed out.
  EXPECT_EQ(TvrLwShaderCreate(4, 1, &s), TVR_INVALID);
  EXPECT_EQ(TvrLwShaderCreate(2, 1, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(g_callbacks, 0);
  ASSERT_EQ(TvrLwShaderCreate(TVR_LW_BUMP, 3, &s), TVR_OK);
  EXPECT_EQ(g_callbacks, 1);
  int32_t v = 0;
  EXPECT_EQ(TvrLwShaderGetKind(s, &v), TVR_OK);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(TvrLwShaderGetBumpSubtype(s, &v), TVR_OK);
  EXPECT_EQ(v, 3);
  // Each subtype getter serves one kind: asking a bump shader for its colour subtype is a type
  // error, not a value of 0.
  EXPECT_EQ(TvrLwShaderGetColorSubtype(s, &v), TVR_WRONG_TYPE);
  int16_t on = 0;
  EXPECT_EQ(TvrLwShaderGetEnabled(s, &on), TVR_OK);
  EXPECT_EQ(on, 1);
  // A new shader is enabled. Setting 2 switches it off, so a caller cannot pass just any nonzero
  // value for "on".
  EXPECT_EQ(TvrLwShaderSetEnabled(s, 2), TVR_OK);
  EXPECT_EQ(TvrLwShaderGetEnabled(s, &on), TVR_OK);
  EXPECT_EQ(on, 0);

  // Attribute values: the catalogue's kind only; texts are the shader's own.
  TvrLwAttrData d{};
  // The catalogue gives "roughness" as a float, so a colour value for it is refused.
  d.type = TVR_LW_V_COLOR;
  EXPECT_EQ(TvrLwShaderSetAttrValue(s, "roughness", &d), TVR_FAILED);
  d.type = TVR_LW_V_FLOAT;
  d.value.ddata = 0.75;
  EXPECT_EQ(TvrLwShaderSetAttrValue(s, "roughness", &d), TVR_OK);
  // Setting changes an attribute the shader already has and does not add one. "zero angle" is in
  // the catalogue but was not appended by the callback, so it fails just like an unknown name.
  EXPECT_EQ(TvrLwShaderSetAttrValue(s, "no such name", &d), TVR_FAILED);
  d.type = TVR_LW_V_FLOAT;
  EXPECT_EQ(TvrLwShaderSetAttrValue(s, "zero angle", &d), TVR_FAILED);  // no such attribute
  std::string caller_text = "walnut.tif";
  d.type = TVR_LW_V_STRING;
  d.value.sdata = caller_text.data();
  EXPECT_EQ(TvrLwShaderSetAttrValue(s, "file name", &d), TVR_OK);
  // Changing the caller's buffer after the call shows that the shader holds its own copy of the
  // text.
  caller_text[0] = 'X';
  TvrLwAttrData out{};
  EXPECT_EQ(TvrLwShaderGetAttrValue(s, "file name", &out), TVR_OK);
  EXPECT_STREQ(out.value.sdata, "walnut.tif");
  EXPECT_EQ(TvrLwShaderGetAttrValue(s, "roughness", &out), TVR_OK);
  EXPECT_EQ(out.value.ddata, 0.75);
  // For an attribute the shader lacks, reading answers TVR_NOT_FOUND while setting answers
  // TVR_FAILED.
  EXPECT_EQ(TvrLwShaderGetAttrValue(s, "zero angle", &out), TVR_NOT_FOUND);

  int32_t count = -1;
  TvrLwAttr* attrs = nullptr;
  ASSERT_EQ(TvrLwShaderGetAttrs(s, &count, &attrs), TVR_OK);
  EXPECT_EQ(count, 2);
  TvrLwShader* copy = nullptr;
  ASSERT_EQ(TvrLwShaderCreate(TVR_LW_COLOR, 12, &copy), TVR_OK);
  // The new shader already has two attributes from the callback; these two take their place. The
  // array from the getter belongs to the caller and is released with XAR_FREE.
  EXPECT_EQ(TvrLwShaderSetAttrs(copy, count, attrs), TVR_OK);
  XAR_FREE(&attrs);
  EXPECT_EQ(TvrLwShaderDelete(s), TVR_OK);  // the copy's text survives its source
  EXPECT_EQ(TvrLwShaderGetAttrValue(copy, "file name", &out), TVR_OK);
  EXPECT_STREQ(out.value.sdata, "walnut.tif");
  EXPECT_EQ(TvrLwShaderSetAttrs(copy, 0, nullptr), TVR_OK);
  // A shader without attributes answers TVR_FAILED, with a count of 0 and a null array, so there
  // is nothing to free.
  EXPECT_EQ(TvrLwShaderGetAttrs(copy, &count, &attrs), TVR_FAILED);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(attrs, nullptr);
  EXPECT_EQ(TvrLwShaderDelete(copy), TVR_OK);
}

TEST_F(MaterialTest, AppearanceShaderCopies) {
  ASSERT_EQ(TvrLwShaderSetCreateCallback(host_callback), TVR_OK);
  TvrAppearance* src = nullptr;
  TvrAppearance* dst = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"with shaders", &src), TVR_OK);
  ASSERT_EQ(TvrAppearanceCreate(u"target", &dst), TVR_OK);
  for (int k = 0; k < 2; ++k) {
    TvrLwShader* s = nullptr;
    ASSERT_EQ(TvrLwShaderCreate(k, 1, &s), TVR_OK);
    EXPECT_EQ(itvrAppearanceAppendLwShader(src, s), TVR_OK);
  }
  TvrLwShader* old = nullptr;
  ASSERT_EQ(TvrLwShaderCreate(3, 7, &old), TVR_OK);
  itvrAppearanceAppendLwShader(dst, old);
  // The target starts with one shader of its own and ends with the two of the source, in the same
  // order. Making each copy runs the host's callback, so a copy begins with two attributes; adding
  // the source's without clearing them would give four.
  EXPECT_EQ(itvrAppearanceCopyLwShaders(src, dst), TVR_OK);
  int32_t n = 0;
  TvrArray got = nullptr;
  EXPECT_EQ(itvrAppearanceGetLwShaders(dst, &n, &got), TVR_OK);
  ASSERT_EQ(n, 2);
  for (int i = 0; i < 2; ++i) {
    auto* s = static_cast<TvrLwShader*>(got[i]);
    EXPECT_NE(s, src->lw_shaders[i]);
    int32_t kind = -1;
    EXPECT_EQ(TvrLwShaderGetKind(s, &kind), TVR_OK);
    EXPECT_EQ(kind, i);
    EXPECT_EQ(XAR_COUNT(&s->p_atts), 2);  // the source's, in place of the callback's
  }
  TvrArrayFree(&got);
}

// ---- Textures ----

// Test images: a size only, made and resized by the test's image operations.
struct TestImage {
  int32_t w, h;
};
int g_loads = 0;
TvrStatus test_load(const wchar16*, void** out) {
  // The path is ignored and the answer is always 300 x 200. Neither side is a power of two, so a
  // loaded picture has to be scaled before use.
  ++g_loads;
  *out = new TestImage{300, 200};
  return TVR_OK;
}
TvrStatus test_scale(void* image, int32_t w, int32_t h) {
  *static_cast<TestImage*>(image) = {w, h};
  return TVR_OK;
}
TvrStatus test_copy(const void* image, void** out) {
  *out = new TestImage(*static_cast<const TestImage*>(image));
  return TVR_OK;
}
// Images from test_load and test_copy come from new, so they have to be released with delete.
TvrStatus test_destroy(void* image) {
  delete static_cast<TestImage*>(image);
  return TVR_OK;
}
TvrStatus test_size(const void* image, int32_t* w, int32_t* h) {
  *w = static_cast<const TestImage*>(image)->w;
  *h = static_cast<const TestImage*>(image)->h;
  return TVR_OK;
}

class TextureTest : public LibraryTest {
 protected:
  // Undoes both the image operations and the size limits, so neither carries over to a later test.
  // A limit of -1 stands for the built-in one.
  void TearDown() override {
    itvrTextureSetImageOps(nullptr);
    TvrTextureSetMaxSize(-1, -1);
    LibraryTest::TearDown();
  }
};

TEST_F(TextureTest, TargetSizes) {
  struct Case {
    const char* name;
    int32_t max_w, max_h, w, h;
    int resize;
    int32_t out_w, out_h;
  };
  // Sides are rounded to the nearest power of two: 300 is 44 from 256 and 212 from 512, so it
  // becomes 256, and 200 becomes 256 too. In the rows where one side exceeds its limit, both take
  // their limits: 600 x 100 becomes 512 x 512, and 128 x 128 with a height limit of 64 becomes 512
  // x 64. A limit of 1024 does not lift the cap of 512.
  const Case kCases[] = {
      {"300x200", -1, -1, 300, 200, 1, 256, 256},
      {"600x100 capped", -1, -1, 600, 100, 1, 512, 512},
      {"256x128 kept", -1, -1, 256, 128, 0, 256, 128},
      {"height limit 64", -1, 64, 128, 128, 1, 512, 64},
      {"width limit above the cap", 1024, -1, 600, 10, 1, 512, 512},
      {"3x6", -1, -1, 3, 6, 1, 4, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrTextureSetMaxSize(c.max_w, c.max_h);
    int32_t w = 0, h = 0;
    EXPECT_EQ(itvrTextureTargetSize(c.w, c.h, &w, &h), c.resize);
    EXPECT_EQ(w, c.out_w);
    EXPECT_EQ(h, c.out_h);
  }
  // Ties go up: 3 lies midway between 2 and 4 and gives 4, 6 gives 8 and 12 gives 16. Otherwise
  // the closer power wins, so 5 gives 4 and 11 gives 8.
  const int32_t kPowers[][2] = {{3, 4}, {5, 4}, {6, 8}, {1, 1}, {7, 8}, {12, 16}, {11, 8}, {512, 512}};
  for (const auto& p : kPowers) EXPECT_EQ(itvrNearestPowerOfTwo(p[0]), p[1]) << p[0];
}

TEST_F(TextureTest, IdsNamesAndPaths) {
  TvrTexture* a = nullptr;
  TvrTexture* b = nullptr;
  ASSERT_EQ(TvrTextureCreate(&a), TVR_OK);
  ASSERT_EQ(TvrTextureCreate(&b), TVR_OK);
  EXPECT_GE(a->hdr.id, 1717);
  EXPECT_EQ(b->hdr.id, a->hdr.id + 1);

  // The texture has no name yet, so the last part of the path becomes its name.
  EXPECT_EQ(TvrTextureSetPath(a, u"/data/maps/oak.tif"), TVR_OK);
  EXPECT_STREQ(a->name, "oak.tif");
  wchar16 out[TVR_TEXTURE_PATH_SIZE];
  EXPECT_EQ(TvrTextureGetName(a, out), TVR_OK);
  EXPECT_EQ(std::u16string(out), u"oak.tif");
  EXPECT_EQ(TvrTextureGetPath(a, out), TVR_OK);
  EXPECT_EQ(std::u16string(out), u"/data/maps/oak.tif");
  // A second path is reported and still taken.
  EXPECT_EQ(TvrTextureSetPath(a, u"/other/ash.png"), TVR_OK);
  // The report shows in the recorded status alone; the call itself answered TVR_OK. It has to be
  // cleared before the next checks.
  EXPECT_EQ(tvrGetStatus(), TVR_FAILED);
  tvrSetStatus(TVR_OK, nullptr);
  EXPECT_STREQ(a->filename, "/other/ash.png");
  // Values too long for their fields are refused, never cut.
  std::u16string long_name = repeat(u'n', 80), long_path = u"/" + repeat(u'p', 259);
  // The name has 80 characters and the first path 260. The second path would fit with 83, but the
  // name taken from it has 80 and does not. Both fields must still be empty afterwards, so the
  // lengths are checked before either is stored.
  EXPECT_EQ(TvrTextureSetName(b, long_name.c_str()), TVR_INVALID);
  EXPECT_EQ(TvrTextureSetPath(b, long_path.c_str()), TVR_INVALID);
  EXPECT_EQ(TvrTextureSetPath(b, (u"/d/" + repeat(u'f', 80)).c_str()), TVR_INVALID);
  EXPECT_STREQ(b->name, "");
  EXPECT_STREQ(b->filename, "");
  EXPECT_EQ(TvrTextureGetName(b, out), TVR_FAILED);
  EXPECT_EQ(TvrTextureGetPath(b, out), TVR_FAILED);
  EXPECT_EQ(TvrTextureDelete(a), TVR_OK);
  EXPECT_EQ(TvrTextureDelete(b), TVR_OK);
}

TEST_F(TextureTest, PicturesWithoutThePictureLayer) {
  itvrImageSetOps(nullptr);  // start-up installed the picture layer's routines
  // The content does not matter, because the file is looked for but cannot be read without the
  // picture layer.
  cwd_.write("grain.tif", "not a picture");
  TvrTexture* t = nullptr;
  ASSERT_EQ(TvrTextureCreate(&t), TVR_OK);
  void* image = nullptr;
  EXPECT_EQ(TvrTextureGetImage(t, &image), TVR_NOT_FOUND);  // neither name nor path
  EXPECT_EQ(TvrTextureGetImage(nullptr, &image), TVR_INVALID);
  ASSERT_EQ(TvrTextureSetName(t, u"grain.tif"), TVR_OK);
  // Found in the current directory; no reader yet: 1025 on every call.
  EXPECT_EQ(TvrTextureGetImage(t, &image), TVR_SPACE_ERROR);
  // The path found by the search is kept even though reading the file failed.
  EXPECT_STREQ(t->filename, "grain.tif");
  EXPECT_EQ(TvrTextureGetImage(t, &image), TVR_SPACE_ERROR);
  EXPECT_EQ(image, nullptr);
  // A set image is the texture's own copy; one that needs resampling
  // answers 1024 until the picture layer can resample.
  TvrTexture* other = nullptr;
  ASSERT_EQ(TvrTextureCreate(&other), TVR_OK);
  TvrImage* square = nullptr;
  TvrImage* wide = nullptr;
  ASSERT_EQ(TvrImageCreate(&square), TVR_OK);
  // Resizing an empty image allocates a fresh array, which works without the picture layer. 64 x
  // 64 is already a valid texture size, while 300 x 200 would need scaling to 256 x 256.
  ASSERT_EQ(TvrImageResize(square, 64, 64), TVR_OK);
  ASSERT_EQ(TvrImageCreate(&wide), TVR_OK);
  ASSERT_EQ(TvrImageResize(wide, 300, 200), TVR_OK);
  EXPECT_EQ(TvrTextureSetImage(other, square), TVR_OK);
  EXPECT_NE(other->image, square);
  int32_t w = 0, h = 0;
  EXPECT_EQ(TvrTextureGetImageSize(other, &w, &h), TVR_OK);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(TvrTextureGetImage(other, &image), TVR_OK);
  EXPECT_EQ(image, other->image);
  EXPECT_EQ(TvrTextureSetImage(other, wide), TVR_NOT_SUPPORTED);
  // The old image is gone although the new one was refused, so after this failure the texture has
  // no image at all.
  EXPECT_EQ(other->image, nullptr);
  tvrSetStatus(TVR_OK, nullptr);  // the second image was reported
  EXPECT_EQ(TvrTextureDelete(t), TVR_OK);
  EXPECT_EQ(TvrTextureDelete(other), TVR_OK);
  // The texture copied the image, so the caller still owns both originals and deletes them.
  EXPECT_EQ(TvrImageDelete(square), TVR_OK);
  EXPECT_EQ(TvrImageDelete(wide), TVR_OK);
}

TEST_F(TextureTest, LoadsOnceAlongTheSearchPath) {
  // The initialiser is positional, so the order must follow the structure: load, scale, copy,
  // destroy, size.
  TvrTextureImageOps ops{test_load, test_scale, test_copy, test_destroy, test_size};
  itvrTextureSetImageOps(&ops);
  std::filesystem::create_directories(cwd_.dir() / "maps");
  cwd_.write("maps/bark.tif", "x");
  // Directories are separated by semicolons, and one that does not exist is passed over.
  std::string search = "/nonexistent;" + (cwd_.dir() / "maps").string();
  ASSERT_EQ(TvrSetSearchPath(1, search.c_str()), TVR_OK);

  TvrTexture* missing = nullptr;
  ASSERT_EQ(TvrTextureCreate(&missing), TVR_OK);
  ASSERT_EQ(TvrTextureSetName(missing, u"absent.tif"), TVR_OK);
  void* image = nullptr;
  EXPECT_EQ(TvrTextureGetImage(missing, &image), TVR_NOT_FOUND);
  // Looked up once: the file appearing later is not found by name again.
  cwd_.write("maps/absent.tif", "x");
  EXPECT_EQ(TvrTextureGetImage(missing, &image), TVR_NOT_FOUND);

  TvrTexture* bark = nullptr;
  ASSERT_EQ(TvrTextureCreate(&bark), TVR_OK);
  ASSERT_EQ(TvrTextureSetName(bark, u"bark.tif"), TVR_OK);
  // Reset here so that the count covers this texture alone; the second request must use the image
  // already held.
  g_loads = 0;
  ASSERT_EQ(TvrTextureGetImage(bark, &image), TVR_OK);
  EXPECT_EQ(std::string(bark->filename), (cwd_.dir() / "maps" / "bark.tif").string());
  int32_t w = 0, h = 0;
  EXPECT_EQ(TvrTextureGetImageSize(bark, &w, &h), TVR_OK);
  EXPECT_EQ(w, 256);  // 300 x 200 normalised
  EXPECT_EQ(h, 256);
  EXPECT_EQ(TvrTextureGetImage(bark, &image), TVR_OK);
  EXPECT_EQ(g_loads, 1);
  // Shrinking never enlarges: 300 is above the present height of 256, so the call is refused
  // although the width alone would do.
  EXPECT_EQ(TvrTextureShrinkImage(bark, 64, 300), TVR_FAILED);
  EXPECT_EQ(TvrTextureShrinkImage(bark, 64, 32), TVR_OK);
  EXPECT_EQ(TvrTextureGetImageSize(bark, &w, &h), TVR_OK);
  EXPECT_EQ(w, 64);

  // A set image is a copy, normalised; a second one replaces it (reported).
  TestImage picture{600, 100};
  EXPECT_EQ(TvrTextureSetImage(bark, &picture), TVR_OK);
  EXPECT_EQ(tvrGetStatus(), TVR_FAILED);
  tvrSetStatus(TVR_OK, nullptr);
  EXPECT_EQ(TvrTextureGetImageSize(bark, &w, &h), TVR_OK);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(picture.w, 600);
  // Without a resize a needed normalisation answers 1024.
  ops.scale = nullptr;
  itvrTextureSetImageOps(&ops);
  TvrTexture* plain = nullptr;
  ASSERT_EQ(TvrTextureCreate(&plain), TVR_OK);
  // The file itself is found, and test_load answers 300 x 200, which needs the missing scale
  // routine.
  EXPECT_EQ(TvrTextureSetPath(plain, u"maps/bark.tif"), TVR_OK);
  EXPECT_EQ(TvrTextureGetImage(plain, &image), TVR_NOT_SUPPORTED);
  for (TvrTexture* t : {missing, bark, plain}) EXPECT_EQ(TvrTextureDelete(t), TVR_OK);
}

TEST_F(MaterialTest, TextureReferenceTargets) {
  TvrTexref* r = nullptr;
  ASSERT_EQ(TvrTexrefCreate(&r), TVR_OK);
  int32_t v = 0;
  uint32_t flags = 0;
  EXPECT_EQ(TvrTexrefGetIndex(r, &v), TVR_OK);
  // A new reference has neither index nor kind; -1 marks both as unset.
  EXPECT_EQ(v, -1);
  EXPECT_EQ(TvrTexrefGetKind(r, &v), TVR_OK);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(TvrTexrefGetFlags(r, &flags), TVR_OK);
  EXPECT_EQ(flags, 0x80000000u);
  EXPECT_EQ(TvrTexrefGetIndex(r, nullptr), TVR_NULL_OUTPUT);
  TvrTexture* t = nullptr;
  ASSERT_EQ(TvrTextureCreate(&t), TVR_OK);
  EXPECT_EQ(TvrTexrefSetTexture(r, t), TVR_OK);
  void* other = nullptr;
  // A valid object of an unsuitable type: a reference can point to a texture or an LW shader. The
  // refusal leaves the earlier target in place.
  ASSERT_EQ(TvrObjectCreate(&other, TVR_T_CALLBACK), TVR_OK);
  EXPECT_EQ(TvrTexrefSetTexture(r, other), TVR_INVALID);
  void* target = nullptr;
  EXPECT_EQ(TvrTexrefGetTexture(r, &target), TVR_OK);
  EXPECT_EQ(target, t);
  ASSERT_EQ(TvrLwShaderSetCreateCallback(host_callback), TVR_OK);
  TvrLwShader* s = nullptr;
  ASSERT_EQ(TvrLwShaderCreate(TVR_LW_REFLECTANCE, 7, &s), TVR_OK);
  EXPECT_EQ(TvrTexrefSetTexture(r, s), TVR_OK);
  TvrTexrefSetIndex(r, 5);
  TvrTexrefSetKind(r, 2);
  TvrTexrefSetFlags(r, 3);
  TvrTexref* copy = nullptr;
  ASSERT_EQ(TvrTexrefCreate(&copy), TVR_OK);
  EXPECT_EQ(TvrTexrefCopy(r, copy), TVR_OK);
  // The copy points to the same shader; the target itself is not duplicated.
  EXPECT_EQ(copy->p_target, s);
  EXPECT_EQ(copy->texref_id, 5);
  EXPECT_EQ(copy->texturing_type, 2);
  EXPECT_EQ(copy->texref_cmmask, 3u);
  EXPECT_EQ(TvrTexrefSetTexture(r, nullptr), TVR_OK);
  EXPECT_EQ(r->p_target, nullptr);
  EXPECT_EQ(TvrTexrefDelete(reinterpret_cast<TvrTexref*>(t)), TVR_WRONG_TYPE);
  // Deleting a reference leaves its target alive, so the shader and the texture are deleted
  // separately afterwards.
  EXPECT_EQ(TvrTexrefDelete(r), TVR_OK);
  EXPECT_EQ(TvrTexrefDelete(copy), TVR_OK);
  EXPECT_EQ(TvrLwShaderDelete(s), TVR_OK);
  EXPECT_EQ(TvrTextureDelete(t), TVR_OK);
  EXPECT_EQ(TvrObjectFree(&other), TVR_OK);
}

// ---- Placements ----

// The seven steps of the texture-coordinate transform as Eigen matrices
// (row vectors: p' = p * M).
Eigen::Matrix4d reference_transform(double su, double sv, double degrees, double tu, double tv,
                                    int flip_u, int flip_v) {
  // With row vectors the translation sits in the last row, not in the last column.
  auto move = [](double u, double v) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m(3, 0) = u;
    m(3, 1) = v;
    return m;
  };
  Eigen::Matrix4d scale = Eigen::Matrix4d::Identity();
  scale(0, 0) = su;
  scale(1, 1) = sv;
  double a = degrees * M_PI / 180.0;
  Eigen::Matrix4d rot = Eigen::Matrix4d::Identity();
  // A positive angle turns u towards v: at 90 degrees the offset (0.5, 0) from the centre becomes
  // (0, 0.5).
  rot(0, 0) = std::cos(a);
  rot(0, 1) = std::sin(a);
  rot(1, 0) = -std::sin(a);
  rot(1, 1) = std::cos(a);
  Eigen::Matrix4d fv = Eigen::Matrix4d::Identity(), fu = Eigen::Matrix4d::Identity();
  // A flip mirrors within the unit square, u' = 1 - u, so 0.25 becomes 0.75.
  if (flip_v) fv(1, 1) = -1, fv(3, 1) = 1;
  if (flip_u) fu(0, 0) = -1, fu(3, 0) = 1;
  // Row vectors apply the factors from left to right: centre to the origin, scale, rotate, move
  // back, subtract the offset, flip v, flip u. The order matters. With a scale of 2, u = 0.75 goes
  // to 0.25, then 0.5, then 1.0, while scaling about the corner would give 1.5.
  Eigen::Matrix4d m = move(-0.5, -0.5) * scale * rot * move(0.5, 0.5) * move(-tu, -tv) * fv * fu;
  m.col(3) << 0, 0, 0, 1;
  return m;
}

Eigen::Vector2d apply(const TvrTexplace* p, double u, double v) {
  // The point has z = 0 and w = 1. No division by w is needed, as the last column of an affine
  // matrix is 0, 0, 0, 1.
  Eigen::RowVector4d in(u, v, 0, 1);
  Eigen::Matrix4d m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m(i, j) = p->texture_coord_transform[i][j];
  Eigen::RowVector4d out = in * m;
  return {out(0), out(1)};
}

TEST_F(MaterialTest, PlacementTransforms) {
  struct Case {
    const char* name;
    double su, sv, degrees, tu, tv;
    int16_t fu, fv;
    double u, v, want_u, want_v;
  };
  // Most rows give a point and its result worked out by hand, as a check that does not depend on
  // the reference matrix. The offset is subtracted: 0.5 - 0.25 = 0.25. The last row has NAN for
  // its results and is compared by matrix alone.
  const Case kCases[] = {
      {"rotation 90", 1, 1, 90, 0, 0, 0, 0, 1, 0.5, 0.5, 1},
      {"flip u", 1, 1, 0, 0, 0, 1, 0, 0.25, 0.75, 0.75, 0.75},
      {"flip v", 1, 1, 0, 0, 0, 0, 1, 0.25, 0.75, 0.25, 0.25},
      {"scale 2 about the centre", 2, 2, 0, 0, 0, 0, 0, 0.75, 0.5, 1.0, 0.5},
      {"offset", 1, 1, 0, 0.25, 0.5, 0, 0, 0.5, 0.5, 0.25, 0.0},
      {"all seven", 2, 0.5, 30, 0.1, -0.2, 1, 1, 0.3, 0.8, NAN, NAN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrTexplace* p = nullptr;
    ASSERT_EQ(TvrTexplaceCreate(&p), TVR_OK);
    EXPECT_EQ(TvrTexplaceSetScale(p, c.su, c.sv), TVR_OK);
    EXPECT_EQ(TvrTexplaceSetAngle(p, c.degrees), TVR_OK);
    EXPECT_EQ(TvrTexplaceSetOffset(p, c.tu, c.tv), TVR_OK);
    EXPECT_EQ(TvrTexplaceSetRepeat(p, c.fu, c.fv), TVR_OK);
    // A new placement has revision 1 and each of the four setters adds one, even where it sets a
    // value that changes nothing, such as a scale of 1.
    EXPECT_EQ(p->RevNumber, 5);
    Eigen::Matrix4d want = reference_transform(c.su, c.sv, c.degrees, c.tu, c.tv, c.fu, c.fv);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(p->texture_coord_transform[i][j], want(i, j), 1e-12);
    Eigen::Vector2d got = apply(p, c.u, c.v);
    if (!std::isnan(c.want_u)) {
      EXPECT_NEAR(got(0), c.want_u, 1e-12);
      EXPECT_NEAR(got(1), c.want_v, 1e-12);
    }
    EXPECT_EQ(TvrTexplaceDelete(p), TVR_OK);
  }
}

TEST_F(MaterialTest, PlacementProjectionRevisions) {
  int marks = 0;
  // The hook is a lambda without captures, so it reaches the counter through a static pointer.
  // That pointer is set on every run because marks lives on the stack, and the hook is removed
  // before the test returns.
  static int* s_marks = nullptr;
  s_marks = &marks;
  itvrTexplaceSetMarkWindowsHook([] { ++*s_marks; });
  TvrTexplace* p = nullptr;
  ASSERT_EQ(TvrTexplaceCreate(&p), TVR_OK);
  int32_t kind = -1;
  EXPECT_EQ(TvrTexplaceGetProjection(p, &kind, nullptr), TVR_OK);
  EXPECT_EQ(kind, TVR_TEXGEN_NONE);
  EXPECT_EQ(p->RevNumber, 1);
  EXPECT_EQ(p->texref_id, -1);
  EXPECT_EQ(p->UVOutline.umin, 1.0e8f);
  double m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
  int32_t uvrev = p->UVRevNumber;
  // A real change of projection raises both revisions by one and calls the hook once.
  EXPECT_EQ(TvrTexplaceSetProjection(p, TVR_TEXGEN_PLANAR, m), TVR_OK);
  EXPECT_EQ(p->RevNumber, 2);
  EXPECT_EQ(p->UVRevNumber, uvrev + 1);
  EXPECT_EQ(marks, 1);
  // Below 1e-9 relative: no revision, no reset, but a change.
  double near[16];
  memcpy(near, m, sizeof m);
  // The relative difference is 1e-10, a tenth of the tolerance, so the matrix counts as the same.
  near[0] = 2.0 * (1 + 1e-10);
  int32_t changes = p->hdr.change_count;
  EXPECT_EQ(TvrTexplaceSetProjection(p, TVR_TEXGEN_PLANAR, near), TVR_OK);
  EXPECT_EQ(p->RevNumber, 2);
  EXPECT_EQ(p->UVRevNumber, uvrev + 1);
  EXPECT_EQ(p->hdr.change_count, changes + 1);
  EXPECT_EQ(TvrTexplaceSetProjection(p, 7, m), TVR_INVALID);
  double t[16];
  // Writing back the matrix just read makes no revision, while a changed element does. This is not
  // the projection's matrix: the vertex below is still projected with the values of m.
  EXPECT_EQ(TvrTexplaceGetMatrix(p, t), TVR_OK);
  EXPECT_EQ(TvrTexplaceSetMatrix(p, t), TVR_OK);
  EXPECT_EQ(p->RevNumber, 2);
  t[12] = 0.5;
  EXPECT_EQ(TvrTexplaceSetMatrix(p, t), TVR_OK);
  EXPECT_EQ(p->RevNumber, 3);

  // Projections of a vertex.
  const float q[3] = {1.0f, 2.0f, 3.0f};
  float u = 0, v = 0;
  EXPECT_EQ(itvrTexplaceProjectVertex(p, q, &u, &v), TVR_OK);
  // The planar projection multiplies the point by m and keeps x and y: 1 * 2 + 1 = 3 and 2 * 2 + 1
  // = 5.
  EXPECT_FLOAT_EQ(u, 3.0f);
  EXPECT_FLOAT_EQ(v, 5.0f);

  // A kind-3 copy onto a planar target keeps the target's system.
  TvrTexplace* none = nullptr;
  ASSERT_EQ(TvrTexplaceCreate(&none), TVR_OK);
  TvrTexplaceSetFactor(none, 0.5);
  EXPECT_EQ(TvrTexplaceCopy(none, p), TVR_OK);
  EXPECT_EQ(p->coord_gen_type, TVR_TEXGEN_NONE);
  EXPECT_EQ(p->coord_system[0][0], 2.0);
  EXPECT_EQ(p->intensity, 0.5);
  // A placement without a projection kind cannot produce coordinates, even though its coordinate
  // system is still filled in.
  EXPECT_EQ(itvrTexplaceProjectVertex(p, q, &u, &v), TVR_FAILED);
  // The identifier stays with each placement and is not part of a copy.
  EXPECT_NE(p->ID, none->ID);
  // A planar copy onto the kind-3 one resets its outline.
  TvrTexplaceSetProjection(p, TVR_TEXGEN_CYLINDRICAL, m);
  int32_t before = none->UVRevNumber;
  EXPECT_EQ(TvrTexplaceCopy(p, none), TVR_OK);
  EXPECT_EQ(none->coord_gen_type, TVR_TEXGEN_CYLINDRICAL);
  EXPECT_EQ(none->coord_system[3][0], 1.0);
  EXPECT_NE(none->UVRevNumber, before);
  itvrTexplaceSetMarkWindowsHook(nullptr);
  EXPECT_EQ(TvrTexplaceDelete(p), TVR_OK);
  EXPECT_EQ(TvrTexplaceDelete(none), TVR_OK);
}

TEST(PlacementProjection, SphericalAndCylindrical) {
  TvrTexplace p{};
  // An identity system passes the points on unchanged, so the table tests the formulas alone.
  for (int i = 0; i < 4; ++i) p.coord_system[i][i] = 1.0;
  struct Case {
    const char* name;
    int32_t kind;
    float x, y, z, u, v;
  };
  // For the sphere u is the angle around z and v the elevation, both in radians, and the distance
  // plays no part: (0, 0, 2) gives pi / 2. For the cylinder v is z itself. On the axis, where the
  // angle has no meaning, u is 0.
  const Case kCases[] = {
      {"sphere on x", 1, 1, 0, 0, 0, 0},
      {"sphere on y", 1, 0, 1, 0, static_cast<float>(M_PI / 2), 0},
      {"sphere pole", 1, 0, 0, 2, 0, static_cast<float>(M_PI / 2)},
      {"sphere origin", 1, 0, 0, 0, 0, 0},
      {"cylinder", 2, 0, -1, 4, static_cast<float>(-M_PI / 2), 4},
      {"cylinder axis", 2, 0, 0, 3, 0, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    p.coord_gen_type = c.kind;
    // -9 is outside the expected results, so an output left unwritten would show.
    float q[3] = {c.x, c.y, c.z}, u = -9, v = -9;
    EXPECT_EQ(itvrTexplaceProjectVertex(&p, q, &u, &v), TVR_OK);
    EXPECT_FLOAT_EQ(u, c.u);
    EXPECT_FLOAT_EQ(v, c.v);
  }
}

// ---- Surface properties ----

TEST_F(MaterialTest, SurfacePropertyCopies) {
  // The factor depends on the count: 0.5 for two placements and 0.75 for three, so values that
  // came from another property can be told apart. A count of 0 is valid and gives a property
  // without placements.
  auto make = [](int n) {
    TvrSurfprop* s = nullptr;
    EXPECT_EQ(TvrSurfpropCreate(&s), TVR_OK);
    std::vector<TvrTexplace*> ps(static_cast<size_t>(n));
    for (auto& p : ps) {
      EXPECT_EQ(TvrTexplaceCreate(&p), TVR_OK);
      TvrTexplaceSetFactor(p, 0.25 * n);
    }
    EXPECT_EQ(TvrSurfpropSetTexrefs(s, n, ps.data()), TVR_OK);
    return s;
  };
  TvrAppearance* app = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"paint", &app), TVR_OK);
  TvrSurfprop* two = make(2);
  ASSERT_EQ(TvrSurfpropSetAppearance(two, app), TVR_OK);
  TvrSurfprop* same = make(2);
  TvrSurfprop* three = make(3);
  TvrSurfprop* none = make(0);
  TvrTexplace* kept = same->pp_texplaces[0];
  int32_t placements = itvrInstanceCount(TVR_T_TEXPLACE);

  EXPECT_EQ(TvrSurfpropCopy(two, same), TVR_OK);
  EXPECT_EQ(same->pp_texplaces[0], kept);  // same count: values copied in place
  EXPECT_EQ(same->pp_texplaces[0]->intensity, 0.5);
  EXPECT_EQ(same->p_appearance, app);
  EXPECT_EQ(TvrSurfpropCopy(two, three), TVR_OK);  // other count: new ones, old deleted
  EXPECT_EQ(three->num_texplaces, 2);
  EXPECT_EQ(three->pp_texplaces[1]->intensity, 0.5);
  // Three placements were deleted and two made, one fewer in all. Copying the empty property next
  // removes two more, which gives the -3 below.
  EXPECT_EQ(itvrInstanceCount(TVR_T_TEXPLACE), placements - 1);
  EXPECT_EQ(TvrSurfpropCopy(none, two), TVR_OK);
  EXPECT_EQ(two->num_texplaces, 0);
  EXPECT_EQ(two->pp_texplaces, nullptr);
  EXPECT_EQ(itvrInstanceCount(TVR_T_TEXPLACE), placements - 3);
  // Copying a property onto itself must leave it intact, so the placements may not be deleted
  // before they are read.
  EXPECT_EQ(TvrSurfpropCopy(same, same), TVR_OK);

  // The setter copies the caller's pointers; null appearance counts a change.
  TvrTexplace* mine[3] = {};
  for (auto& p : mine) ASSERT_EQ(TvrTexplaceCreate(&p), TVR_OK);
  TvrTexplace* first = mine[0];
  ASSERT_EQ(TvrSurfpropSetTexrefs(none, 3, mine), TVR_OK);
  mine[0] = nullptr;
  EXPECT_EQ(none->pp_texplaces[0], first);
  int32_t changes = none->hdr.change_count;
  EXPECT_EQ(TvrSurfpropSetAppearance(none, nullptr), TVR_FAILED);
  EXPECT_EQ(none->hdr.change_count, changes + 1);
  // Starts at 1 so that the 0 expected has to be written by the call. One projected placement
  // among the three is then enough to turn the answer to 1.
  int16_t uses = 1;
  EXPECT_EQ(itvrSurfpropUsesTexgen(none, &uses), TVR_OK);
  EXPECT_EQ(uses, 0);
  double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  TvrTexplaceSetProjection(first, TVR_TEXGEN_SPHERICAL, id);
  EXPECT_EQ(itvrSurfpropUsesTexgen(none, &uses), TVR_OK);
  EXPECT_EQ(uses, 1);
  TvrArray got = nullptr;
  int32_t n = 0;
  EXPECT_EQ(TvrSurfpropGetTexrefs(none, nullptr, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrSurfpropGetTexrefs(none, &n, &got), TVR_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(got[0], first);
  TvrArrayFree(&got);
}

TEST_F(MaterialTest, SurfacePropertyListAndPurge) {
  int32_t n = -1;
  EXPECT_EQ(TvrSurfpropMgrGetList(&n, nullptr), TVR_OK);
  EXPECT_EQ(n, 0);  // the defaults are not listed
  TvrSurfprop* standard = nullptr;
  TvrSurfprop* black = nullptr;
  EXPECT_EQ(itvrGetStandardSurfprop(&standard), TVR_OK);
  EXPECT_EQ(itvrGetDefaultSurfprop(&black), TVR_OK);
  TvrAppearance* def = nullptr;
  TvrAppearanceGetDefault(&def);
  ASSERT_NE(standard, nullptr);
  // The standard property carries the default appearance, and the black one is a separate object.
  EXPECT_EQ(standard->p_appearance, def);
  EXPECT_NE(black, standard);

  TvrSurfprop* a = nullptr;
  TvrSurfprop* b = nullptr;
  ASSERT_EQ(TvrSurfpropCreate(&a), TVR_OK);
  ASSERT_EQ(TvrSurfpropCreate(&b), TVR_OK);
  // With a null output the property is still made and listed. Nothing here holds its pointer, so
  // it is the one left in the list at the end.
  ASSERT_EQ(TvrSurfpropCreate(nullptr), TVR_OK);
  EXPECT_EQ(TvrSurfpropMgrGetList(&n, nullptr), TVR_OK);
  EXPECT_EQ(n, 3);
  TvrArray list = nullptr;
  EXPECT_EQ(TvrSurfpropMgrGetList(&n, &list), TVR_OK);
  EXPECT_EQ(list[0], a);
  TvrArrayFree(&list);
  // Being listed counts as one use; handing out the list adds none.
  EXPECT_EQ(a->hdr.ref_count, 1);
  int visits = 0;
  // Returning 0 lets the walk go on, so all three listed properties are visited. The first pointer
  // passed in reaches the callback as w1.
  EXPECT_EQ(itvrSurfpropMgrForEach([](TvrSurfprop* s, void* w1, void*) {
              ++*static_cast<int*>(w1);
              return s == nullptr ? 1 : 0;
            }, &visits, nullptr), TVR_OK);
  EXPECT_EQ(visits, 3);

  // The purge takes the material with it: appearance, its textures, the
  // placements (a texture named twice goes once).
  TvrAppearance* app = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"purged", &app), TVR_OK);
  TvrTexture* tex = nullptr;
  ASSERT_EQ(TvrTextureCreate(&tex), TVR_OK);
  // Both references name the same texture, so a purge that deleted once per reference would free
  // it twice. The instance count must fall by exactly one.
  TvrTexref* refs[2] = {};
  for (auto& r : refs) {
    ASSERT_EQ(TvrTexrefCreate(&r), TVR_OK);
    TvrTexrefSetTexture(r, tex);
  }
  TvrAppearanceSetTexrefs(app, 2, refs);
  TvrSurfpropSetAppearance(a, app);
  TvrTexplace* p = nullptr;
  ASSERT_EQ(TvrTexplaceCreate(&p), TVR_OK);
  TvrSurfpropSetTexrefs(a, 1, &p);
  int32_t textures = itvrInstanceCount(TVR_T_TEXTURE);
  EXPECT_EQ(itvrSurfpropPurge(a), TVR_OK);
  EXPECT_EQ(itvrInstanceCount(TVR_T_TEXTURE), textures - 1);
  EXPECT_EQ(a->num_texplaces, 0);
  EXPECT_EQ(a->pp_texplaces, nullptr);
  TvrAppearance* found = nullptr;
  EXPECT_EQ(TvrAppearanceFind(u"purged", &found), TVR_NOT_FOUND);
  // The purge empties the property but does not delete it, so this call still has a valid object.
  EXPECT_EQ(TvrSurfpropDelete(a), TVR_OK);
  // A default appearance cannot be deleted: recorded, placements still go.
  ASSERT_EQ(TvrSurfpropSetAppearance(b, def), TVR_OK);
  EXPECT_EQ(itvrSurfpropPurge(b), TVR_FAILED);
  EXPECT_EQ(tvrGetStatus(), TVR_FAILED_WITH_MESSAGE);
  // The failed purge leaves its status recorded. It is cleared before the deletes that follow.
  tvrSetStatus(TVR_OK, nullptr);
  EXPECT_EQ(TvrSurfpropDelete(b), TVR_OK);
  EXPECT_EQ(TvrSurfpropDelete(reinterpret_cast<TvrSurfprop*>(def)), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrSurfpropMgrGetList(&n, nullptr), TVR_OK);
  EXPECT_EQ(n, 1);
}

}  // namespace
