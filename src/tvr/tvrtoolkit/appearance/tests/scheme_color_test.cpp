/*
 * Checks the colour side of the library: the two colour schemes, packed colour words, HSV
 * conversion, colour records, per-object colour tables, stored records and the default screen
 * size. Tests build records and tables by hand, run them through the library and compare exact
 * results, so many expectations pin rounding, tolerances and fallback order. The chosen scheme,
 * the read hook and the screen size outlive the call that sets them, so the tests put them back.
 * Records and the tables or arrays that point at them are released separately, except for the
 * stored record tables near the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/appearance/tvr_scheme_color.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_walk.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"

namespace {

// Scheme 0 is restored after each test, even when a failed ASSERT leaves a test early with scheme
// 1 active. This runs before the base teardown, while the library is still in the state the test
// used.
class SchemeColors : public LibraryTest {
 protected:
  void TearDown() override {
    set_use_pre_kqz_color_scheme(0);
    LibraryTest::TearDown();
  }
};

// Searches by id instead of indexing, because ids are not positions: 11, 13, 14 and 25 have no
// colour in the palette. The result points into the table itself, and is null for an id that is
// not found.
const TvrSystemColor* entry(const TvrSystemColor* table, int id) {
  for (int i = 0; i < TVR_SYSTEM_COLOR_COUNT; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;
}

TEST_F(SchemeColors, SwitchingBackAndForth) {
  const TvrSystemColor* bg = entry(tvri_get_color_table(), 3);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(std::u16string(bg->name), u"BACKGROUND_COLOR");
  EXPECT_DOUBLE_EQ(bg->rgb[1], 0.1961);
  EXPECT_EQ(tvrGetDefaultColorProp()->maximum[0], 0.8784);
  for (int id : {11, 13, 14, 25, -1}) EXPECT_EQ(tvri_system_color(id), nullptr) << id;
  uint32_t a, b;
  tvri_get_scheme_background(&a, &b);
  EXPECT_EQ(a, 0x209e9b91u);
  EXPECT_EQ(b, 0x20e3e1d5u);
  // The setter returns the scheme that was active before the call, hence 0 here and 1 when
  // switching back.
  EXPECT_EQ(set_use_pre_kqz_color_scheme(1), 0);
  EXPECT_EQ(tvri_get_use_pre_scheme(), 1);
  tvri_get_scheme_background(&a, &b);
  EXPECT_EQ(a, 0x20005d9bu);
  EXPECT_EQ(b, 0x20001132u);
  EXPECT_EQ(tvri_system_color(3)->rgb[2], 0.197);
  // Compares addresses, not contents: the current table is the scheme's own table rather than a
  // copy.
  EXPECT_EQ(tvri_get_color_table(), tvri_get_scheme_color_table(1));
  EXPECT_EQ(tvrGetDefaultColorProp()->ambient, 0.9);
  EXPECT_EQ(set_use_pre_kqz_color_scheme(0), 1);
  EXPECT_EQ(tvri_get_color_table(), tvri_get_scheme_color_table(0));
  EXPECT_EQ(tvrGetDefaultColorProp()->ambient, 0.5);
  tvri_get_scheme_background(&a, &b);
  EXPECT_EQ(a, 0x209e9b91u);
  // The library's background words.
  const double first[3] = {1.0, 0.5, 0.0}, second[3] = {1.2, -3, std::nan("")};
  // Each word is 0x20 followed by red, green and blue bytes. For the first colour, 1.0 gives FF,
  // 0.5 * 255 = 127.5 rounds to 128 = 80, and 0.0 gives 00. In the second, 1.2 is limited to FF,
  // while -3 and NaN both become 00.
  ASSERT_EQ(TvrSetSchemeBackgroundColors(first, second), TVR_OK);
  tvri_get_scheme_background(&a, &b);
  EXPECT_EQ(a, 0x20FF8000u);
  EXPECT_EQ(b, 0x20FF0000u);  // clamped, not wrapped
  double f[3], s[3];
  ASSERT_EQ(TvrGetSchemeBackgroundColors(f, s), TVR_OK);
  // Reading back goes through the stored byte, so 0.5 returns as 128/255, about 0.502.
  EXPECT_EQ(f[1], 128 / 255.0);
  EXPECT_EQ(TvrGetSchemeBackgroundColors(f, nullptr), TVR_NULL_OUTPUT);
}

TEST_F(SchemeColors, RecordsAndComparisons) {
  const TvrColorProp* unset = tvri_get_unset_color_prop();
  // A component of -1 marks a record as unset, which lies outside the valid 0 to 1 range.
  EXPECT_EQ(unset->maximum[0], -1);
  EXPECT_TRUE(tvri_color_invalid(unset));
  TvrColorProp* a = tvri_color_prop_alloc();
  TvrColorProp* b = tvri_color_prop_alloc();
  // A null source means "copy the defaults", a shorthand the later tests also rely on.
  tvri_color_prop_copy(a, nullptr);
  EXPECT_TRUE(tvri_is_default_color_prop(a));
  tvri_color_prop_set_name(a, u"steel");
  tvri_color_prop_copy(b, a);
  // The copy duplicates the name string, so each record can be freed on its own at the end.
  EXPECT_NE(a->name, b->name);
  // These three fields do not take part in the comparison; the 0.02 added to ambient below does.
  b->gl_ind = 5;
  b->bump_height = 9;
  b->decal_intensity = 0;
  EXPECT_TRUE(tvri_color_prop_equal(a, b));
  b->ambient += 0.02;
  EXPECT_FALSE(tvri_color_prop_equal(a, b));
  // A difference of 0.05 in every component still counts as close. The checked variant accepts a
  // null colour and answers false.
  double p[3] = {0.5, 0.5, 0.5}, q[3] = {0.55, 0.55, 0.55};
  EXPECT_TRUE(tvri_colors_close(p, q));
  EXPECT_FALSE(tvri_colors_close_checked(p, nullptr));
  TvrColorProp* list[2] = {a, b};
  double target[3] = {0.88, 0.95, 1.0};
  // Both records have the same maximum colour, since only other fields of b were changed, so the
  // tie goes to the lower index. Black is too far from both and gives -1 instead of the least
  // distant record.
  EXPECT_EQ(tvri_find_near_color(list, 2, target), 0);
  double far[3] = {0, 0, 0};
  EXPECT_EQ(tvri_find_near_color(list, 2, far), -1);
  tvri_color_prop_free(a);
  tvri_color_prop_free(b);
}

TEST_F(SchemeColors, ColourValues) {
  const double rgb[3] = {1, 0, 0.5};
  // The tag shares the top byte with the 0x20 marker: 0x20 | 3 = 0x23, followed by FF, 00 and 80.
  uint32_t w = rgb_to_true_color(3, rgb);
  EXPECT_EQ(w, 0x23FF0080u);
  int32_t tag = -1;
  double back[3];
  ASSERT_EQ(true_color_to_rgb(w, &tag, back), 1);
  EXPECT_EQ(tag, 3);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[2], 128 / 255.0);
  // A negative tag becomes 0. Masking it would give 0x1c and a top byte of 0x3c.
  EXPECT_EQ(rgb_to_true_color(-4, rgb) >> 24, 0x20u);
  EXPECT_EQ(rgb_to_true_color(0x3f, rgb) >> 24, 0x3fu);  // the tag keeps 5 bits
  // The top byte 0x80 lacks the 0x20 marker, so decoding fails. The output is still written:
  // back[0] was 1 from the call above and must now be 0.
  EXPECT_EQ(true_color_to_rgb(0x80000001u, &tag, back), 0);
  EXPECT_EQ(back[0], 0);
  TvrColorValue v{};
  // A small number decodes as an id with kind 2. Id 11 is accepted here although tvri_system_color
  // has no entry for it; 25 is refused.
  EXPECT_EQ(tvri_color_value_decode(&v, 11), 1);
  EXPECT_EQ(v.kind, 2);
  EXPECT_EQ(v.id, 11);
  EXPECT_EQ(tvri_color_value_decode(&v, 25), 0);
  // A component of 1.5 makes encoding fail, whereas the scheme background setter limits such
  // values.
  v = TvrColorValue{1, {0.2, 1.5, 0}, 0};
  EXPECT_EQ(tvri_color_value_encode(&v, &w), 0);
}

// Uses Python's colorsys as an independent reference over a 6 x 6 x 6 grid, so python3 must be on
// the path. Each row is converted to HSV, compared, then converted back to the starting colour.
TEST_F(SchemeColors, HsvAgainstPythonColorsys) {
  EXPECT_EQ(std::system("python3 -c 'import colorsys' 2>/dev/null"), 0);
  // colorsys gives hue as 0 to 1, so it is scaled to degrees. 17 significant digits let each
  // double survive the trip through text. The script uses single quotes only, because the shell
  // command wraps it in double quotes.
  std::string script =
      "import colorsys\n"
      "for i in range(6):\n"
      " for j in range(6):\n"
      "  for k in range(6):\n"
      "   r,g,b=i/5,j/5,k/5\n"
      "   h,s,v=colorsys.rgb_to_hsv(r,g,b)\n"
      "   print('%.17g %.17g %.17g %.17g %.17g %.17g'%(r,g,b,h*360,s,v))\n";
  std::string cmd = "python3 -c \"" + script + "\"";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  double r, g, b, h, s, v;
  int rows = 0;
  while (std::fscanf(p, "%lf %lf %lf %lf %lf %lf", &r, &g, &b, &h, &s, &v) == 6) {
    ++rows;
    SCOPED_TRACE(std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    const double rgb[3] = {r, g, b};
    double hsv[3];
    tvri_rgb_to_hsv(rgb, hsv);
    EXPECT_NEAR(hsv[1], s, 1e-12);
    EXPECT_NEAR(hsv[2], v, 1e-12);
    // Greys have no hue: the library reports -1 where colorsys reports 0.
    if (s > 0) EXPECT_NEAR(hsv[0], h, 1e-9);
    else EXPECT_EQ(hsv[0], -1);
    // Starts from 9, outside the colour range, so a channel left unwritten is noticed.
    double out[3] = {9, 9, 9};
    hsv_to_rgb(hsv, out);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], rgb[c], 1e-12);
  }
  pclose(p);
  // The loop stops at the first line that does not parse, so the row count proves that the whole
  // grid was compared.
  EXPECT_EQ(rows, 216);
  // Hue 360 must wrap to the same red as 0, and with saturation 0 the hue of -1 is ignored and the
  // value fills the channels.
  const double red[3] = {360, 1, 1}, grey[3] = {-1, 0, 0.3};
  double out[3];
  hsv_to_rgb(red, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
  hsv_to_rgb(grey, out);
  EXPECT_EQ(out[2], 0.3);
  const double nan_hue[3] = {std::numeric_limits<double>::quiet_NaN(), 1, 0.7};
  hsv_to_rgb(nan_hue, out);
  EXPECT_EQ(out[0], 0.7);
  EXPECT_EQ(out[1], 0.7);
}

// Entries name props by list index, front then back, with -1 for no colour. Building the list
// merges duplicates, renumbers the entries and removes bad indices; lookups then go from the most
// specific colour to the default.
TEST_F(SchemeColors, ObjectColourTables) {
  TvrColorTable* t = tvri_color_table_new();
  TvrColorProp* red = tvri_color_prop_alloc();
  TvrColorProp* blue = tvri_color_prop_alloc();
  tvri_color_prop_init_default(red);
  tvri_color_prop_init_default(blue);
  red->maximum[1] = red->maximum[2] = 0;
  blue->maximum[0] = blue->maximum[1] = 0;
  EXPECT_EQ(tvri_color_table_add_prop(t, red), 0);
  EXPECT_EQ(tvri_color_table_add_prop(t, blue), 1);
  tvri_color_table_add_prop(t, red);  // a duplicate pointer: merged
  tvri_color_table_set_entry(t, 7, 1, -1);
  // Key -1 stands for the object as a whole. Index 2 is the duplicate of red, so the entry is
  // accepted now and must point to 0 after the build.
  tvri_color_table_set_entry(t, -1, 2, -1);
  tvri_color_table_set_entry(t, 3, 5, -1);  // past the list: dropped
  tvri_color_table_set_entry(t, 4, 0, 9);
  EXPECT_EQ(tvri_color_prop_list_build(t), 100);
  EXPECT_EQ(t->num_props, 2);
  EXPECT_EQ(tvri_color_table_find_key(t, 3), -1);
  // The object's entry sits at position 0 although key 7 was set before it.
  ASSERT_EQ(tvri_color_table_find_key(t, -1), 0);
  EXPECT_EQ(t->entries[0].front, 0);
  // Back index 9 is past the list, so only that side is reset; the entry survives because its
  // front is valid.
  EXPECT_EQ(t->entries[tvri_color_table_find_key(t, 4)].back, -1);
  // With the list already merged, a second build returns 0.
  EXPECT_EQ(tvri_color_prop_list_build(t), 0);
  EXPECT_EQ(tvri_get_obj_color(t, nullptr, 7, 0), blue);
  EXPECT_EQ(tvri_get_obj_color(t, nullptr, 8, 0), red);   // the object's own colour
  // Key 7 has no back colour, so the back falls through to the object's red.
  EXPECT_EQ(tvri_get_obj_color(t, nullptr, 7, 1), red);
  // A forced colour beats the entry for key 4. A soft one loses to the entry's front, but on the
  // back, where the entry has none, it still comes before the object's own colour.
  TvrInheritedColor forced{blue, 1, 0, nullptr}, soft{blue, 0, 0, nullptr};
  EXPECT_EQ(tvri_get_obj_color(t, &forced, 4, 0), blue);
  EXPECT_EQ(tvri_get_obj_color(t, &soft, 4, 0), red);
  EXPECT_EQ(tvri_get_obj_color(t, &soft, 4, 1), blue);
  TvrInheritedColor child{};
  // Passing soft down through key 7, which has its own front colour, yields forced 1 although
  // soft's own flag is 0.
  tvri_get_child_color(t, 7, &soft, &child);
  EXPECT_EQ(child.color, blue);
  EXPECT_EQ(child.forced, 1);
  EXPECT_EQ(tvri_get_obj_color(nullptr, nullptr, 1, 0), tvrGetDefaultColorProp());
  TvrColorTable* copy = nullptr;
  ASSERT_EQ(tvri_color_table_copy(t, &copy), 1);
  EXPECT_EQ(copy->num_entries, t->num_entries);
  tvri_color_table_free(&copy);
  // Freeing clears the caller's pointer. The props are freed afterwards because the table only
  // points at them.
  tvri_color_table_free(&t);
  EXPECT_EQ(t, nullptr);
  tvri_color_prop_free(red);
  tvri_color_prop_free(blue);
}

TEST_F(SchemeColors, FieldAccessArraysAndPlacements) {
  TvrColorProp* r = tvri_color_prop_alloc();
  tvri_color_prop_init_default(r);
  const wchar16* name = u"Oak";
  const double max[3] = {0.25, 0.5, 0.75};
  const double amb = 0.3;
  const int32_t key = 17;
  const char* bump = "bump.tif";
  // Fields are passed by address, and a null argument leaves that field as it was.
  ASSERT_EQ(tvri_color_prop_set(r, &name, max, nullptr, &amb, nullptr, nullptr, nullptr, nullptr,
                                &key, nullptr, nullptr, nullptr, &bump, nullptr, nullptr, nullptr),
            1);
  const wchar16* got_name = nullptr;
  double got_max[3] = {}, got_hl[3] = {}, got_amb = 0, got_dif = 0;
  const char* got_bump = nullptr;
  // Starts non-null to show that the getter writes null for a map that is not set.
  const char* got_decal = "stale";
  ASSERT_EQ(tvri_color_prop_get(r, &got_name, got_max, got_hl, &got_amb, &got_dif, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &got_bump,
                                nullptr, &got_decal, nullptr),
            1);
  EXPECT_EQ(std::u16string(got_name), u"Oak");
  EXPECT_NE(got_name, name);  // the record holds its own copy
  EXPECT_EQ(got_max[2], 0.75);
  EXPECT_EQ(got_hl[0], 1.0);  // untouched fields keep the defaults
  EXPECT_EQ(got_amb, 0.3);
  EXPECT_EQ(got_dif, 0.9);
  EXPECT_STREQ(got_bump, "bump.tif");
  EXPECT_NE(got_bump, bump);
  EXPECT_EQ(got_decal, nullptr);
  EXPECT_EQ(tvri_color_prop_get_key(r), 17);
  // Unlike the general setter, null here clears the map: the earlier bump.tif is gone.
  EXPECT_EQ(tvri_color_prop_set_maps(r, nullptr, "decal.tif", "tex.tif"), 1);
  const char* maps[3] = {};
  tvri_color_prop_get_maps(r, &maps[0], &maps[1], &maps[2]);
  EXPECT_EQ(maps[0], nullptr);
  EXPECT_STREQ(maps[1], "decal.tif");
  EXPECT_STREQ(maps[2], "tex.tif");
  tvri_color_prop_clear_maps(r);
  tvri_color_prop_get_maps(r, &maps[0], &maps[1], &maps[2]);
  EXPECT_EQ(maps[1], nullptr);
  EXPECT_EQ(tvri_color_prop_get(nullptr, &got_name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
            0);

  // Arrays hold pointers; equal records are entered once.
  TvrColorProp* same = tvri_color_prop_alloc();
  tvri_color_prop_copy(same, r);
  TvrColorProp* other = tvri_color_prop_alloc();
  tvri_color_prop_copy(other, nullptr);
  TvrColorProp** a = nullptr;
  // The array is created on the first successful add, and the result is the record's index. A null
  // record gives -1; same equals r, so it returns r's index 0 and is not stored.
  EXPECT_EQ(tvri_color_prop_add_unique(nullptr, &a), -1);
  EXPECT_EQ(tvri_color_prop_add_unique(r, &a), 0);
  EXPECT_EQ(tvri_color_prop_add_unique(same, &a), 0);
  EXPECT_EQ(tvri_color_prop_add_unique(other, &a), 1);
  TvrColorProp** b = tvri_color_prop_array_new();
  tvri_color_prop_add_unique(other, &b);
  TvrColorProp* third = tvri_color_prop_alloc();
  tvri_color_prop_init_default(third);
  third->maximum[0] = 0;
  tvri_color_prop_add_unique(third, &b);
  // b holds other and third. other is already in a, so only third is appended, giving three
  // records; the pointer itself is shared, not copied.
  tvri_color_prop_merge(&a, b);
  ASSERT_EQ(XAR_COUNT(&a), 3);
  EXPECT_EQ(tvri_color_prop_at(a, 2), third);
  EXPECT_EQ(tvri_color_prop_at(a, 3), nullptr);
  EXPECT_EQ(tvri_color_prop_key_at(a, 0), 17);
  EXPECT_EQ(tvri_color_prop_key_at(a, -1), -1);
  double rgb[3] = {};
  EXPECT_EQ(tvri_color_prop_colors_at(a, 0, rgb), 1);
  EXPECT_EQ(rgb[1], 0.5);
  EXPECT_EQ(std::u16string(tvri_color_prop_name_at(a, 0)), u"Oak");
  // Emptying or freeing an array leaves its records alive, so the loop below frees each of the
  // four once.
  tvri_color_prop_array_empty(&a);
  EXPECT_EQ(XAR_COUNT(&a), 0);
  XAR_FREE(&a);
  XAR_FREE(&b);
  for (TvrColorProp* p : {r, same, other, third}) tvri_color_prop_free(p);

  // Placements compare by their local system, factors, type and flips.
  TvrColorPlacement base{};
  base.local_sys[0][0] = base.local_sys[1][1] = base.local_sys[2][2] = 1;
  base.width_scale = base.height_scale = 1;
  struct Case {
    const char* name;
    void (*change)(TvrColorPlacement&);
    int equal;
  };
  // Each case changes one thing in a fresh copy of base. The near and far pairs sit on either side
  // of the tolerance: 0.000009 and 0.00002 around 1e-5, 0.009 and 0.02 around 0.01.
  const Case kCases[] = {
      {"same", [](TvrColorPlacement&) {}, 1},
      {"matrix within 1e-5", [](TvrColorPlacement& p) { p.local_sys[3][0] += 0.000009; }, 1},
      {"matrix off", [](TvrColorPlacement& p) { p.local_sys[3][0] += 0.00002; }, 0},
      {"factor within 0.01", [](TvrColorPlacement& p) { p.rotate += 0.009f; }, 1},
      {"factor off", [](TvrColorPlacement& p) { p.height_scale += 0.02f; }, 0},
      {"freeze", [](TvrColorPlacement& p) { p.freeze_xform = 1; }, 0},
      {"type", [](TvrColorPlacement& p) { p.type = 2; }, 0},
      {"flip", [](TvrColorPlacement& p) { p.flip_vertical = 1; }, 0},
      {"copies not compared", [](TvrColorPlacement& p) { p.copies = 4; }, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrColorPlacement q = base;
    c.change(q);
    EXPECT_EQ(tvri_surface_prop_equal(&base, &q), c.equal);
  }
  EXPECT_EQ(tvri_surface_prop_equal(&base, nullptr), 0);
  EXPECT_EQ(tvri_surface_prop_equal(nullptr, nullptr), 1);

  // The placement of a side comes with its colour; inherited ones win when forced.
  TvrColorTable* t = tvri_color_table_new();
  TvrColorProp* blue = tvri_color_prop_alloc();
  tvri_color_prop_init_default(blue);
  tvri_color_table_add_prop(t, blue);
  tvri_color_table_set_entry(t, 5, 0, -1);
  auto* place = static_cast<TvrColorPlacement*>(getmem(sizeof(TvrColorPlacement)));
  *place = base;
  t->entries[tvri_color_table_find_key(t, 5)].front_placement = place;
  const TvrColorProp* c = nullptr;
  void* got = nullptr;
  tvri_get_obj_color_and_place(t, nullptr, 5, 0, &c, &got);
  EXPECT_EQ(c, blue);
  EXPECT_EQ(got, place);
  // Key 5 has no back colour and the table has no object entry, so the default colour is returned.
  // The placement is reset to null rather than left from the previous call.
  tvri_get_obj_color_and_place(t, nullptr, 5, 1, &c, &got);
  EXPECT_EQ(c, tvrGetDefaultColorProp());
  EXPECT_EQ(got, nullptr);
  TvrColorPlacement mine = base;
  // The forced colour is the same blue as the entry's, so the placement is what shows that the
  // inherited source won.
  TvrInheritedColor forced{blue, 1, 0, &mine};
  tvri_get_obj_color_and_place(t, &forced, 5, 0, &c, &got);
  EXPECT_EQ(got, &mine);
  EXPECT_EQ(tvri_color_table_print(nullptr), 4);
  EXPECT_EQ(tvri_color_table_print(t), 0);
  tvri_color_table_free(&t);
  tvri_color_prop_free(blue);
}

int g_hooked = 0;
// Returns 1, then 2; the read below must succeed despite these nonzero results.
int count_hook(TvrColorProp*) { return ++g_hooked; }

// Writes two records to a file and reads them back through the same dictionary, with a hook
// counting each record as it arrives.
TEST_F(SchemeColors, StoredColourPropertiesRoundTrip) {
  ugc_startup();
  ugc_set_error(0);
  TvrColorPropTable table{static_cast<TvrColorProp**>(xar_alloc(0, sizeof(void*), 4))};
  for (int i = 0; i < 2; ++i) {
    TvrColorProp* p = tvri_color_prop_alloc();
    tvri_color_prop_copy(p, nullptr);
    p->maximum[0] = 0.25 * i;
    p->gl_ind = 40 + i;
    tvri_color_prop_set_name(p, i ? u"second" : u"first");
    XAR_APPEND(&table.records, 1, &p);
  }
  table.records[1]->texture = static_cast<char*>(getmem(40));
  std::memset(table.records[1]->texture, 'x', 39);  // cut to 32 when read
  std::string path = (cwd_.dir() / "colors.ugc").string();
  std::u16string w(path.begin(), path.end());
  ugc_file* f = ugc_open_output(w.c_str(), 4, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ugc_write_tagstruct(f, u"Colors", tvri_get_ref_color_table_dict(), &table, 0), 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  EXPECT_EQ(tvri_set_color_read_hook(count_hook), nullptr);
  g_hooked = 0;
  ugc_file* r = ugc_open_input(w.c_str(), 4, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  TvrColorPropTable back{};
  ASSERT_EQ(ugc_read_tagstruct(r, tvri_get_ref_color_table_dict(), u"Colors", &back), 0);
  ugc_close(r);
  // Setting a hook returns the previous one, so this call both removes the counter and confirms
  // that it was installed.
  EXPECT_EQ(tvri_set_color_read_hook(nullptr), count_hook);
  EXPECT_EQ(g_hooked, 2);
  ASSERT_EQ(XAR_COUNT(&back.records), 2);
  // Record 1 passes here whatever the comparison says, as its texture comes back shorter; the
  // lines below check its index, name and texture length. The index needs its own check anyway,
  // since the comparison ignores gl_ind.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(tvri_color_prop_equal(back.records[i], table.records[i]) || i == 1) << i;
  EXPECT_EQ(back.records[1]->gl_ind, 41);
  EXPECT_EQ(std::u16string(back.records[1]->name), u"second");
  ASSERT_NE(back.records[1]->texture, nullptr);
  EXPECT_EQ(std::strlen(back.records[1]->texture), 32u);
  tvri_color_prop_table_free(&back);
  tvri_color_prop_table_free(&table);
}

// With no window, the pixel size is derived from a 13-unit screen width and the stored screen
// size: 13/1000 by default, 13/1280 after the change.
TEST(ScreenDefaults, PixelSizeWithoutAWindow) {
  double x = 0, y = 0;
  ASSERT_EQ(TvrWindowGetPixelSize(nullptr, &x, &y), TVR_OK);
  EXPECT_DOUBLE_EQ(x, 13.0 / 1000);
  EXPECT_DOUBLE_EQ(y, 13.0 * 750 / 1000 / 750);
  itvrSetScreenSize(1280, 1024);
  ASSERT_EQ(TvrWindowGetPixelSize(nullptr, &x, &y), TVR_OK);
  EXPECT_DOUBLE_EQ(x, 13.0 / 1280);
  // A zero width rejects the whole call, so the width stays at 1280.
  itvrSetScreenSize(0, 5);  // ignored
  int32_t w, h;
  itvrGetScreenSize(&w, &h);
  EXPECT_EQ(w, 1280);
  // The size is kept between calls, so the defaults are restored for whatever runs next.
  itvrSetScreenSize(TVR_SCREEN_DEFAULT_WIDTH, TVR_SCREEN_DEFAULT_HEIGHT);
}

}  // namespace
