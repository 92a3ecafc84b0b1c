// Materials in data files: a segment's surface property with its
// appearance, texture references (to a texture and a shader), shaders and
// placements, written in both bodies and read into a fresh library and into
// one that already lists the appearance's name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tests/persist_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_tag.h"

namespace {

// Stands in as the shader creation callback, since these tests need no renderer data behind a
// shader.
void no_op(int32_t, int32_t, TvrLwShader*) {}

// Carries one material through a file: build makes the scene, write stores it, read loads it back
// and finish releases what was read. The base fixture supplies the working directory and the
// restart that gives an empty library.
class MaterialPersist : public PersistTest {
 protected:
  // A GPU whose segment shows the material on its front.
  TvrGPU* build() {
    // Registered before the shader below is created, and again on each build, so a build does not
    // depend on what was set before a restart.
    EXPECT_EQ(TvrLwShaderSetCreateCallback(no_op), TVR_OK);
    TvrGPU* g = nullptr;
    EXPECT_EQ(TvrGPUCreate(1, 0, 5, &g), TVR_OK);
    TvrSegment* seg = nullptr;
    EXPECT_EQ(TvrGPUCreateSegment(g, 1, &seg), TVR_OK);
    TvrAppearance* a = nullptr;
    EXPECT_EQ(TvrAppearanceCreate(u"Walnut", &a), TVR_OK);
    TvrAppearanceSetDiffuse(a, 0.25, 0.5, 0.75, 0.8);
    TvrAppearanceSetShine(a, 0.125);
    TvrAppearanceSetRefractionIndex(a, 2.5);
    TvrAppearanceSetFlags(a, 0x1234);
    TvrTexture* tex = nullptr;
    EXPECT_EQ(TvrTextureCreate(&tex), TVR_OK);
    EXPECT_EQ(TvrTextureSetName(tex, u"walnut.tif"), TVR_OK);
    // Deleting the GPU does not delete the texture, so the tests keep this pointer to release it
    // themselves.
    tex_ = tex;
    TvrLwShader* shader = nullptr;
    EXPECT_EQ(TvrLwShaderCreate(TVR_LW_REFLECTANCE, 7, &shader), TVR_OK);
    TvrLwAttr attrs[3] = {};
    // The catalogue lookup fills in the key and type, and the value must then go into the member
    // that fits that type: idata for the integer, sdata for the text, ddata for the scalar.
    TvrLwShaderGetAttrByName("detail", &attrs[0].key, &attrs[0].data.type);
    attrs[0].data.value.idata = 6;
    TvrLwShaderGetAttrByName("file name", &attrs[1].key, &attrs[1].data.type);
    // This array ends with the function, while the merge test later reads the name from the same
    // live shader, so the shader must not depend on this buffer.
    char text[] = "grain.tif";
    attrs[1].data.value.sdata = text;
    TvrLwShaderGetAttrByName("roughness", &attrs[2].key, &attrs[2].data.type);  // no stored member
    attrs[2].data.value.ddata = 0.5;
    EXPECT_EQ(TvrLwShaderSetAttrs(shader, 3, attrs), TVR_OK);
    TvrLwShaderSetEnabled(shader, 0);
    itvrAppearanceAppendLwShader(a, shader);
    TvrTexref* refs[2] = {};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(TvrTexrefCreate(&refs[i]), TVR_OK);
      // The references get ids 20 and 21, and the placements further down use the same two ids, so
      // each reference has its counterpart on the surface property.
      TvrTexrefSetIndex(refs[i], 20 + i);
      TvrTexrefSetKind(refs[i], i);
    }
    TvrTexrefSetTexture(refs[0], tex);
    // The shader is now reachable twice, from the appearance's own list and as the target of this
    // reference. Reading must bring both back to one object, not two.
    TvrTexrefSetTexture(refs[1], shader);
    EXPECT_EQ(TvrObjectSetAppdataDouble(refs[0], u"imported_tex_intensity", 0.75), TVR_OK);
    EXPECT_EQ(TvrAppearanceSetTexrefs(a, 2, refs), TVR_OK);
    TvrSurfprop* sp = nullptr;
    EXPECT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
    EXPECT_EQ(TvrSurfpropSetAppearance(sp, a), TVR_OK);
    TvrTexplace* places[2] = {};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(TvrTexplaceCreate(&places[i]), TVR_OK);
      TvrTexplaceSetIndex(places[i], 20 + i);
      TvrTexplaceSetAngle(places[i], 30.0 * (i + 1));
      TvrTexplaceSetScale(places[i], 2, 0.5);
    }
    // The origin sits in the last row, so 3, 4, 5 come back as coord_system[3][0] to [3][2].
    const double sys[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 3, 4, 5, 1};
    EXPECT_EQ(TvrTexplaceSetProjection(places[1], TVR_TEXGEN_CYLINDRICAL, sys), TVR_OK);
    EXPECT_EQ(TvrSurfpropSetTexrefs(sp, 2, places), TVR_OK);
    EXPECT_EQ(itvrSegmentSetSurfprop(seg, 0, sp), TVR_OK);
    return g;
  }
  // Failed assertions return from this function only, so the calling test still goes on to its
  // next step.
  void write(const char* name, TvrGPU* g, uint32_t options, int body_mode = 1) {
    ugc_file* f = open_output(name, body_mode);
    ASSERT_NE(f, nullptr);
    TvrPersistMgr* m = nullptr;
    ASSERT_EQ(TvrPersistmgrCreate(f, &m), TVR_OK);
    ASSERT_EQ(TvrPersistmgrStartTable(m), TVR_OK);
    // Only the GPU is added; the rest of the material has to be found by following references. The
    // counts below check this before anything is written, and the shader counts once although two
    // paths lead to it.
    ASSERT_EQ(TvrPersistmgrAddObject(m, g), TVR_OK);
    const int32_t kWant[][2] = {{TVR_T_SURFPROP, 1}, {TVR_T_APPEARANCE, 1}, {TVR_T_TEXTURE, 1},
                                {TVR_T_LW_SHADER, 1}};
    for (const auto& w : kWant) {
      int32_t n = 0;
      ASSERT_EQ(TvrPersistmgrGetObjects(m, w[0], &n, nullptr), TVR_OK);
      EXPECT_EQ(n, w[1]) << "type " << w[0];
    }
    ASSERT_EQ(TvrPersistmgrWriteTableEx(m, u"GraphicsTable", options), TVR_OK);
    ASSERT_EQ(ugc_close_write(f), 0);
    EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
  }
  // Reads the table and hands out the segment's front surface property.
  TvrSurfprop* read(const char* name, TvrPersistMgr** m, ugc_file** f) {
    *f = ugc_open_input(path(name).c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(*f, nullptr);
    // Fatal assertions need a void function, so a file that does not open is recorded as a failure
    // and answered with null.
    if (!*f) return nullptr;
    EXPECT_EQ(TvrPersistmgrCreate(*f, m), TVR_OK);
    EXPECT_EQ(TvrPersistmgrBeginRead(*m, u"GraphicsTable"), TVR_OK);
    TvrObjrefList* segs = itvrPersistTableGetList((*m)->tables[0], TVR_T_SEGMENT);
    EXPECT_EQ(segs->num_objrefs, 1);
    auto* seg = static_cast<TvrSegment*>(segs->pp_objrefs[0]);
    return seg ? static_cast<TvrSurfprop*>(seg->p_surfprops[0]) : nullptr;
  }
  // Textures belong to nobody: the ones read go with the GPU read.
  void finish(TvrPersistMgr* m, ugc_file* f) {
    // The object lists live in the manager's table, so the manager has to stay until both have
    // been walked, and the file is closed after it.
    TvrObjrefList* gpus = itvrPersistTableGetList(m->tables[0], TVR_T_GPU);
    if (gpus->num_objrefs && gpus->pp_objrefs[0]) TvrGPUDelete(static_cast<TvrGPU*>(gpus->pp_objrefs[0]));
    TvrObjrefList* textures = itvrPersistTableGetList(m->tables[0], TVR_T_TEXTURE);
    for (int32_t i = 0; i < textures->num_objrefs; ++i)
      if (textures->pp_objrefs[i]) TvrTextureDelete(static_cast<TvrTexture*>(textures->pp_objrefs[i]));
    EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
    ugc_close(f);
  }
  TvrTexture* tex_ = nullptr;
};

// roughness: 0 once read (a scalar has no stored member), else the live value.
void expect_material(TvrSurfprop* sp, double roughness) {
  ASSERT_NE(sp, nullptr);
  TvrAppearance* a = sp->p_appearance;
  ASSERT_NE(a, nullptr);
  TvrAppearance* listed = nullptr;
  // The lookup uses a lower-case name for an appearance created as Walnut. Getting the same
  // pointer shows that the surface property uses the listed appearance and not an unlisted twin.
  ASSERT_EQ(TvrAppearanceFind(u"walnut", &listed), TVR_OK);
  EXPECT_EQ(listed, a);
  EXPECT_EQ(a->diffuse[2], 0.75);
  // 0.8 has no exact binary form, so this exact comparison requires the text body to keep enough
  // digits to restore the same double.
  EXPECT_EQ(a->diffuse_intensity, 0.8);
  EXPECT_EQ(a->shininess, 0.125);
  EXPECT_EQ(a->refraction_index, 2.5);
  EXPECT_EQ(a->transparency_cmmask, 0x1234u);
  ASSERT_EQ(a->num_texrefs, 2);
  TvrTexref* r0 = a->pp_texrefs[0];
  EXPECT_EQ(r0->texref_id, 20);
  EXPECT_EQ(r0->texturing_type, 0);
  double intensity = 0;
  EXPECT_EQ(TvrObjectGetAppdataDouble(r0, u"imported_tex_intensity", &intensity), TVR_OK);
  EXPECT_EQ(intensity, 0.75);
  ASSERT_TRUE(itvrObjectIsA(r0->p_target, TVR_T_TEXTURE));
  auto* tex = static_cast<TvrTexture*>(r0->p_target);
  EXPECT_STREQ(tex->name, "walnut.tif");
  EXPECT_GE(tex->hdr.id, 1717);
  // The list may be null, so it is checked before its count is taken.
  ASSERT_NE(a->lw_shaders, nullptr);
  ASSERT_EQ(XAR_COUNT(&a->lw_shaders), 1);
  TvrLwShader* s = a->lw_shaders[0];
  EXPECT_EQ(a->pp_texrefs[1]->p_target, s);
  EXPECT_EQ(s->hdr.obj_type, TVR_T_LW_REFLECTANCE_SHADER);
  EXPECT_EQ(s->shader_sub_type, 7);
  // The shader was disabled when built, and the lowest mask bit must still be clear.
  EXPECT_EQ(s->cmmask & 1u, 0u);
  TvrLwAttrData d{};
  ASSERT_EQ(TvrLwShaderGetAttrValue(s, "detail", &d), TVR_OK);
  EXPECT_EQ(d.value.idata, 6);
  ASSERT_EQ(TvrLwShaderGetAttrValue(s, "file name", &d), TVR_OK);
  EXPECT_STREQ(d.value.sdata, "grain.tif");
  ASSERT_EQ(TvrLwShaderGetAttrValue(s, "roughness", &d), TVR_OK);
  EXPECT_EQ(d.value.ddata, roughness);
  ASSERT_EQ(sp->num_texplaces, 2);
  for (int i = 0; i < 2; ++i) {
    const TvrTexplace* p = sp->pp_texplaces[i];
    EXPECT_EQ(p->texref_id, 20 + i);
    EXPECT_EQ(p->rotation, 30.0 * (i + 1));
    EXPECT_EQ(p->scale[1], 0.5);
  }
  // Holds the inputs of placement 1: scale 2 by 0.5 and an angle of 30 * 2 = 60. Its transform is
  // computed afresh and compared exactly, so the matrix in the placement must agree with its own
  // scale and angle.
  TvrTexplace probe{};
  probe.scale[0] = 2;
  probe.scale[1] = 0.5;
  probe.rotation = 60;
  itvrTexplaceUpdateTransform(&probe);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(sp->pp_texplaces[1]->texture_coord_transform[i][j], probe.texture_coord_transform[i][j]);
  EXPECT_EQ(sp->pp_texplaces[1]->coord_gen_type, TVR_TEXGEN_CYLINDRICAL);
  EXPECT_EQ(sp->pp_texplaces[1]->coord_system[3][2], 5.0);
}

TEST_F(MaterialPersist, RoundTripsIntoAFreshLibrary) {
  // Runs the whole trip once with the text body and once with the binary one.
  for (uint32_t options : {0u, uint32_t(UGC_TAG_BINARY)}) {
    SCOPED_TRACE(options);
    TvrGPU* g = build();
    write("material.ugc", g, options);
    ASSERT_EQ(TvrGPUDelete(g), TVR_OK);
    ASSERT_EQ(TvrTextureDelete(tex_), TVR_OK);
    // Empties the library, so everything checked from here on can only have come from the file.
    restart();
    TvrPersistMgr* m = nullptr;
    ugc_file* f = nullptr;
    TvrSurfprop* sp = read("material.ugc", &m, &f);
    expect_material(sp, 0.0);
    int32_t listed = 0;
    EXPECT_EQ(TvrSurfpropMgrGetList(&listed, nullptr), TVR_OK);
    EXPECT_EQ(listed, 1);
    finish(m, f);
    EXPECT_EQ(tvrGetStatus(), TVR_OK);
    // The appearance read stays listed after its GPU is gone. Without this restart the next build
    // would find the name Walnut already taken.
    restart();
  }
}

TEST_F(MaterialPersist, AppearancesCollapseIntoTheListedName) {
  TvrGPU* g = build();
  write("material.ugc", g, 0);
  // No restart follows, so the appearance is still listed when the file is read. The texture is
  // kept as well, because the listed appearance still refers to it and expect_material reads its
  // name.
  ASSERT_EQ(TvrGPUDelete(g), TVR_OK);
  TvrAppearance* before = nullptr;
  ASSERT_EQ(TvrAppearanceFind(u"walnut", &before), TVR_OK);
  // Counted before reading, so that a shader left over from the discarded appearance would show up
  // as one too many.
  int32_t shaders = itvrInstanceCount(TVR_T_LW_REFLECTANCE_SHADER);
  TvrPersistMgr* m = nullptr;
  ugc_file* f = nullptr;
  TvrSurfprop* sp = read("material.ugc", &m, &f);
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->p_appearance, before);
  // The shader read for the merged record went; the listed one stays.
  EXPECT_EQ(itvrInstanceCount(TVR_T_LW_REFLECTANCE_SHADER), shaders);
  // These are the live objects and not values from the file, so roughness still has the 0.5 it was
  // built with.
  expect_material(sp, 0.5);
  finish(m, f);
  EXPECT_EQ(TvrTextureDelete(tex_), TVR_OK);
}

// Cuts through the whole file and forged references: a status, nothing of
// the scene left behind, the library still working.
TEST_F(MaterialPersist, DamagedCopiesEndInAStatus) {
  TvrGPU* g = build();
  write("text.ugc", g, 0);
  write("binary.ugc", g, UGC_TAG_BINARY);
  // Written with body mode 0, which puts field names in the text; the forgeries below find their
  // lines by those names.
  write("named.ugc", g, 0, 0);
  ASSERT_EQ(TvrGPUDelete(g), TVR_OK);
  ASSERT_EQ(TvrTextureDelete(tex_), TVR_OK);
  restart();  // every copy is read into a library without the appearance
  // Reads a damaged copy; what a whole table made goes as the caller's.
  auto attempt = [&](const std::string& bytes,
                     const std::function<void(TvrPersistMgr*)>& check) -> TvrStatus {
    spit(cwd_.dir() / "damaged.ugc", bytes);
    // Clears the error left by the previous damaged copy, so each attempt reports only its own.
    ugc_set_error(0);
    ugc_file* f = ugc_open_input(path("damaged.ugc").c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    if (!f) return TVR_FILE_ERROR;
    TvrPersistMgr* m = nullptr;
    EXPECT_EQ(TvrPersistmgrCreate(f, &m), TVR_OK);
    TvrStatus rc = TvrPersistmgrBeginRead(m, u"GraphicsTable");
    // finish works on the first table, so it may run only when the read succeeded and left exactly
    // one. Otherwise the reader must have removed the GPU and segments by itself, which the counts
    // after this block check for both outcomes.
    if (rc == TVR_OK && m->table_count == 1) {
      if (check) check(m);
      finish(m, f);
    } else {
      EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
      ugc_close(f);
      // Of the textures read, only those the listed appearance names stay
      // (the caller's, as after a whole read).
      int32_t named = 0;
      TvrAppearance* a = nullptr;
      if (TvrAppearanceFind(u"walnut", &a) == TVR_OK)
        for (int32_t i = 0; i < a->num_texrefs; ++i)
          if (itvrObjectIsA(a->pp_texrefs[i]->p_target, TVR_T_TEXTURE)) {
            ++named;
            TvrTextureDelete(static_cast<TvrTexture*>(a->pp_texrefs[i]->p_target));
            // The appearance outlives its texture here, so the reference must not keep pointing at
            // freed memory.
            a->pp_texrefs[i]->p_target = nullptr;
          }
      // The file holds one texture, so at most one can be named. Once that is deleted, any texture
      // still counted was left behind by the failed read.
      EXPECT_LE(named, 1);
      EXPECT_EQ(itvrInstanceCount(TVR_T_TEXTURE), 0);
    }
    EXPECT_LT(tvrGetStatus(), 2000);
    EXPECT_EQ(itvrInstanceCount(TVR_T_GPU), 0);
    EXPECT_EQ(itvrInstanceCount(TVR_T_SEGMENT), 0);
    restart();
    return rc;
  };
  for (const char* name : {"text.ugc", "binary.ugc"}) {
    SCOPED_TRACE(name);
    std::string bytes = slurp(cwd_.dir() / name);
    ASSERT_FALSE(bytes.empty());
    // The step grows with the file, which limits the work to at most 150 cuts: 3000 bytes give a
    // step of 21 and 143 cuts. The first cut is at 0, an empty file.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 150) {
      SCOPED_TRACE(cut);
      // The status is not compared, since it depends on where the cut falls; what must hold for
      // each cut is checked inside attempt.
      attempt(bytes.substr(0, cut), nullptr);
    }
  }
  // Forgeries keep each line's length, so the portion stays whole.
  auto front = [](TvrPersistMgr* m) {
    auto* seg = static_cast<TvrSegment*>(itvrPersistTableGetList(m->tables[0], TVR_T_SEGMENT)->pp_objrefs[0]);
    return seg ? static_cast<TvrSurfprop*>(seg->p_surfprops[0]) : nullptr;
  };
  const struct Case {
    const char* what;
    std::string from, to;
    TvrStatus rc;
    // Called after a whole read and before finish, while the objects read are still alive. Null
    // means that only the status matters.
    std::function<void(TvrPersistMgr*)> check;
  } kCases[] = {
      {"texture target naming an appearance", "7 type_of_reference 42\n", "7 type_of_reference 41\n",
       TVR_OK,
       [&](TvrPersistMgr* m) {
         TvrSurfprop* sp = front(m);
         ASSERT_NE(sp, nullptr);
         ASSERT_NE(sp->p_appearance, nullptr);
         ASSERT_EQ(sp->p_appearance->num_texrefs, 2);
         // Only the reference with the wrong type is dropped to null. The appearance and its two
         // texture references are still read, so one bad link does not cost the whole material.
         EXPECT_EQ(sp->p_appearance->pp_texrefs[0]->p_target, nullptr);
       }},
      {"appearance naming a texture", "5 type_of_reference 41\n", "5 type_of_reference 42\n",
       TVR_OK,
       [&](TvrPersistMgr* m) {
         ASSERT_NE(front(m), nullptr);
         EXPECT_EQ(front(m)->p_appearance, nullptr);
       }},
      {"shader naming a surface property", "6 type_of_reference 100\n",
       "6 type_of_reference 107\n", TVR_OK,
       [&](TvrPersistMgr* m) {
         TvrAppearance* a = front(m) ? front(m)->p_appearance : nullptr;
         ASSERT_NE(a, nullptr);
         // The list may be missing or shorter, but whatever it holds must really be a shader and
         // never the surface property the forged reference names.
         for (int32_t i = 0; a->lw_shaders && i < XAR_COUNT(&a->lw_shaders); ++i)
           EXPECT_TRUE(itvrObjectIsA(a->lw_shaders[i], TVR_T_LW_SHADER));
       }},
      {"reference past its list", "7 ref_id 0\n", "7 ref_id 9\n", TVR_OK,
       [&](TvrPersistMgr* m) {
         TvrAppearance* a = front(m) ? front(m)->p_appearance : nullptr;
         ASSERT_NE(a, nullptr);
         // Index 9 lies beyond a list with one texture, so the target is left null instead of
         // being read from past the end.
         EXPECT_EQ(a->pp_texrefs[0]->p_target, nullptr);
       }},
      {"attribute of another kind", "6 type 7\n", "6 type 2\n", TVR_OK, nullptr},
      {"more placements than stored", "4 pp_texplaces [2]\n", "4 pp_texplaces [9]\n", TVR_OK,
       [&](TvrPersistMgr* m) {
         TvrSurfprop* sp = front(m);
         ASSERT_NE(sp, nullptr);
         // Elements the body leaves out take the dictionary's defaults.
         EXPECT_EQ(sp->num_texplaces, 9);
         for (int32_t i = 0; i < sp->num_texplaces; ++i)
           EXPECT_TRUE(itvrObjectIsA(sp->pp_texplaces[i], TVR_T_TEXPLACE));
       }},
      {"more attributes than stored", "4 p_atts [3]\n", "4 p_atts [9]\n", TVR_OK,
       [&](TvrPersistMgr* m) {
         TvrAppearance* a = front(m) ? front(m)->p_appearance : nullptr;
         ASSERT_NE(a, nullptr);
         ASSERT_NE(a->lw_shaders, nullptr);
         TvrLwShader* sh = a->lw_shaders[0];
         // The defaulted ones name no catalogue attribute of their kind.
         EXPECT_EQ(XAR_COUNT(&sh->p_atts), 3);
       }},
  };
  std::string text = slurp(cwd_.dir() / "named.ugc");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so forgeries do not add up.
    std::string d = text;
    if (!forge(&d, c.from, c.to)) continue;
    EXPECT_EQ(attempt(d, c.check), c.rc);
  }
  ugc_set_error(0);
  TvrAppearance* a = nullptr;
  // Creating and deleting an appearance after all the damaged reads shows that the library is
  // still usable.
  EXPECT_EQ(TvrAppearanceCreate(u"after", &a), TVR_OK);
  EXPECT_EQ(TvrAppearanceDelete(a), TVR_OK);
}

}  // namespace
