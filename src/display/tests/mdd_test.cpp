/*
 * Exercises the table of model display data and the shaded representations kept in its entries.
 * Entries reach the table either as empty placeholders made by name and type, or as loaded data
 * handed to tvri_mdd_add, which merges into an entry with the same key or inserts a new one. The
 * table outlives a single test, so the fixture empties it on both sides of each table test. The
 * shaded test needs no table and works on local structs.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "display/color.h"
#include "display/mdd.h"

namespace {

class Mdd : public ::testing::Test {
 protected:
  void SetUp() override { tvri_mdd_clear(); }
  void TearDown() override { tvri_mdd_clear(); }
};

// Stands in for a reader's result. The name is upper-cased here because the field is set directly,
// without tvri_tvr_obj_create, which does that for placeholders.
disp_data* loaded(const char16_t* name, int type) {
  auto* e = static_cast<disp_data*>(getmem(sizeof(disp_data)));
  tvri_mdd_entry_init(e);
  e->model_type = type;
  e->model_name = wstr_upper_dup(name);
  return e;
}

TEST_F(Mdd, NamesAreUpperCasedAndTypesOrderTheTable) {
  // Type 2 goes in before type 1, so the order 1, 2 seen by the walk below comes from the table
  // and not from insertion. Equal names with different types are separate keys.
  ASSERT_NE(tvri_tvr_obj_create(u"Bracket", 2), nullptr);
  ASSERT_NE(tvri_tvr_obj_create(u"bracket", 1), nullptr);
  EXPECT_EQ(tvri_tvr_obj_create(u"BRACKET", 2), nullptr);  // "entry already in mdd table"
  EXPECT_EQ(tvri_tvr_obj_create(nullptr, 2), nullptr);
  disp_data* p = tvri_mdd_get_disp_data(u"bracket", 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::u16string(p->model_name), u"BRACKET");
  EXPECT_EQ(p->flags, MDD_PLACEHOLDER);
  std::vector<int> types;
  // The callback is a plain function pointer, so the lambda captures nothing and the vector
  // travels through the void pointer. Returning 0 lets the walk go on.
  tvri_mdd_for_each([](disp_data* e, void* u) {
    static_cast<std::vector<int>*>(u)->push_back(e->model_type);
    return 0;
  }, &types);
  EXPECT_EQ(types, (std::vector<int>{1, 2}));
  EXPECT_EQ(tvri_mdd_for_each(nullptr, nullptr), 6);
  ASSERT_EQ(tvri_mdd_create_labelled(u"gen1", u"GEN", 2), 1);
  EXPECT_EQ(std::u16string(tvri_mdd_get_disp_data(u"GEN1", 2)->label), u"GEN#GEN1.PRT");
  EXPECT_NE(tvri_mdd_find_by_label(u"gen#gen1.prt"), nullptr);
}

TEST_F(Mdd, LoadedDataMergesIntoAPlaceholderThatKeepsItsIdentity) {
  disp_data* ph = tvri_tvr_obj_create(u"axle", 2);
  disp_data* n = loaded(u"axle", 2);
  n->wire.status_mask = DL_VALID;
  n->wire.disp_list_version = 7;
  // The call may swap the pointer: it goes in as n and comes back as ph, so pointers already held
  // to the placeholder stay valid. The result is 0 for a known key and 1 for an inserted one.
  disp_data* ptr = n;
  EXPECT_EQ(tvri_mdd_add(&ptr, 0), 0);
  EXPECT_EQ(ptr, ph);
  EXPECT_EQ(ph->wire.disp_list_version, 7);
  EXPECT_EQ(ph->flags, 0);
  // Loaded over loaded: kept without force, replaced with it.
  disp_data* again = loaded(u"AXLE", 2);
  again->wire.disp_list_version = 9;
  ptr = again;
  EXPECT_EQ(tvri_mdd_add(&ptr, 0), 0);
  EXPECT_EQ(ph->wire.disp_list_version, 7);
  // The previous entry was handed over to tvri_mdd_add, so a new one is built for the forced add.
  again = loaded(u"AXLE", 2);
  again->wire.disp_list_version = 9;
  ptr = again;
  EXPECT_EQ(tvri_mdd_add(&ptr, 1), 0);
  EXPECT_EQ(ph->wire.disp_list_version, 9);
  // A new key is inserted.
  ptr = loaded(u"hub", 2);
  EXPECT_EQ(tvri_mdd_add(&ptr, 0), 1);
  EXPECT_EQ(tvri_mdd_count(), 2);
}

TEST_F(Mdd, RemovingAComponentsModelRemovesTheComponent) {
  disp_data* a = tvri_tvr_obj_create(u"top", 1);
  disp_data* p = tvri_tvr_obj_create(u"leaf", 2);
  // The same part is placed twice, told apart by ids 1 and 2. Removing the part must drop both.
  tvri_mdd_add_component(a, 1, p);
  tvri_mdd_add_component(a, 2, p);
  EXPECT_EQ(tvri_mdd_get_components(a, nullptr), 2);
  int id = 0;
  comp** comps = nullptr;
  tvri_mdd_get_components(a, &comps);
  EXPECT_EQ(tvri_comp_get_id(comps[1], &id), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(tvri_comp_get_id(nullptr, &id), 2);
  tvri_mdd_remove_entry(&p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(tvri_mdd_get_components(a, nullptr), 0);
  EXPECT_EQ(tvri_mdd_remove_entry_checked(&p), 0);
}

TEST_F(Mdd, FieldsAndLevelBits) {
  disp_data* e = tvri_tvr_obj_create(u"bits", 2);
  const int levels[][2] = {{1, 64}, {3, 32}, {5, 16}, {8, 8}, {10, 4}, {2, -1}};
  for (const auto& l : levels) EXPECT_EQ(tvri_mdd_level_bit(l[0]), l[1]);
  EXPECT_EQ(tvri_mdd_set_converted_bits(e, 32), 0);
  EXPECT_EQ(tvri_mdd_test_level_bit(e, 3), 1);
  EXPECT_EQ(tvri_mdd_test_level_bit(e, 2), 0);
  EXPECT_EQ(tvri_mdd_set_converted_bits(nullptr, 1), 4);
  EXPECT_EQ(tvri_mdd_set_file_version(e, 3), -1);
  EXPECT_EQ(tvri_mdd_get_file_version(nullptr), -1);
  // Starting at -1 shows that the zeros were written by the call.
  int valid = -1, shading = -1;
  tvri_mdd_wire_available(e, &valid, &shading);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(shading, 0);
  int transparent = -1;
  EXPECT_EQ(tvri_mdd_transparent(nullptr, &transparent), 2);
  tvri_mdd_set_converted_mask(e, 0x1 | 0x80);
  // The result is the masked bit, 0x80, and not 1, so callers have to test for non-zero.
  EXPECT_EQ(tvri_mdd_transparent(e, &transparent), 0);
  EXPECT_EQ(transparent, 0x80);
}

TEST_F(Mdd, GenericChainsStop) {
  disp_data* self = tvri_tvr_obj_create(u"inst", 2);
  tvri_mdd_set_generic(self, u"INST");  // names itself: the first step stops
  ref_color_table props{};
  self->color_prop_ptr = static_cast<ref_color_table*>(getmem(sizeof props));
  ref_color_table* got = nullptr;
  EXPECT_EQ(tvr_obj_color_prop(self, &got), 0);
  EXPECT_EQ(got, self->color_prop_ptr);
  disp_data* a = tvri_tvr_obj_create(u"a", 2);
  disp_data* b = tvri_tvr_obj_create(u"b", 2);
  tvri_mdd_set_generic(a, u"B");
  tvri_mdd_set_generic(b, u"A");  // a cycle of two: broken on the 101st move
  // Starts non-null so that the null below proves the call cleared it. A chain without a colour
  // table still returns 0.
  got = self->color_prop_ptr;
  EXPECT_EQ(tvr_obj_color_prop(a, &got), 0);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(tvr_obj_color_prop(nullptr, &got), 2);
}

TEST(Shaded, LevelsAreReleasedByFlags) {
  shd_rep rep;
  tvri_shd_rep_init(&rep, 4, 3);
  rep.n_surfaces = 1;
  for (int l = 0; l < 3; ++l) {
    rep.surf_data_arr[l].n_surfaces = 1;
    rep.surf_data_arr[l].surfaces = static_cast<shd_surface_data*>(getmem(sizeof(shd_surface_data)));
  }
  rep.lod = 0;
  // A non-zero flag drops that level. Only level 1 survives, so lod has to move there from 0.
  const int drop02[] = {1, 0, 1};
  EXPECT_EQ(tvri_shd_rep_free_levels(&rep, drop02), 1);
  EXPECT_EQ(rep.lod, 1);
  EXPECT_EQ(tvri_shd_rep_has_data(&rep), 1);
  shd_parts part{};
  part.n_reps = 2;
  // The struct copy shares rep's surface pointers, so from here on only the copy is used and
  // freed.
  part.reps[1] = rep;
  tvri_shd_rep_init(&part.reps[0], -1, 0);
  int r = -1, l = -1;
  EXPECT_EQ(tvri_shd_find_level(&part, 0, &r, &l), 0);  // only the first representation
  EXPECT_EQ(tvri_shd_find_level(&part, 1, &r, &l), 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(l, 1);
  const int all[] = {1, 1, 1};
  EXPECT_EQ(tvri_shd_rep_free_levels(&part.reps[1], all), -1);
  EXPECT_EQ(part.reps[1].lod, SHD_NO_LOD);
  EXPECT_EQ(part.reps[1].n_lods, 0);
  shd_surface_data s{};
  // Without SHD_FMT_SIZES each strip is one triangle: 4 * 3 = 12.
  s.n_strips = 4;
  EXPECT_EQ(tvri_shd_vertex_count(&s), 12);
  // Running totals for four strips of 5 vertices. Each strip has 2 * 5 - 3 = 7 edges, which gives
  // the 28 below.
  int32_t sizes[4] = {5, 10, 15, 20};
  s.format = SHD_FMT_SIZES | SHD_FMT_EDGES | SHD_FMT_AREAS;
  s.strips_size_arr = sizes;
  EXPECT_EQ(tvri_shd_vertex_count(&s), 20);  // edges 2*20 - 12 = 28, areas 4
  sizes[2] = 4;  // running totals never fall
  EXPECT_EQ(tvri_shd_vertex_count(&s), -1);
}

}  // namespace
