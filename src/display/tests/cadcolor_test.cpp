// CAD colours to graphics properties: appearances per colour record,
// generated names, transparency overrides, colour words, object colours.
#include <gtest/gtest.h>

#include <string>

#include "coretools/wstr.h"
#include "display/cadcolor.h"
#include "display/color.h"
#include "display_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "display/shd.h"

using namespace dtest;

namespace {

// Fixture helpers for building colour records and reading back the name of the appearance behind a
// surface property.
class CadColor : public GraphicsTest {
 protected:
  // Starts from the library defaults and then sets the colour, the key in gl_ind and the name; a
  // null name leaves the record unnamed.
  ref_color make(const char16_t* name, double r, double g, double b, int key) {
    ref_color c;
    tvri_ref_color_defaults(&c);
    c.maximum[0] = r;
    c.maximum[1] = g;
    c.maximum[2] = b;
    c.gl_ind = key;
    c.name[0] = 0;
    if (name) wstr_copy(c.name, name);
    return c;
  }
  // Uses EXPECT rather than ASSERT because a fatal assertion can only be used in a function
  // returning void.
  std::u16string appearance_name(TvrSurfprop* sp) {
    TvrAppearance* a = nullptr;
    EXPECT_EQ(TvrSurfpropGetAppearance(sp, &a), 0);
    wchar16 name[TVR_NAME_SIZE] = {};
    TvrAppearanceGetName(a, name);
    return name;
  }
};

// Checks which requests share a surface property. Pointer equality is the test throughout: the
// same record gives the same property, while another name or transparency gives a different one.
TEST_F(CadColor, AppearancesFollowNamesAndOverrides) {
  ref_color red = make(u"red", 1, 0, 0, 1);
  ref_color crimson = make(u"crimson", 1, 0, 0, 2);
  ref_color plain = make(nullptr, 0, 1, 0, 3);
  TvrSurfprop *a = nullptr, *b = nullptr, *again = nullptr, *p = nullptr;
  ASSERT_EQ(itvrSurfpropFromColorProp(&red, &a), 0);
  ASSERT_EQ(itvrSurfpropFromColorProp(&crimson, &b), 0);
  ASSERT_EQ(itvrSurfpropFromColorProp(&red, &again), 0);
  EXPECT_NE(a, b);  // same values, two names: two appearances
  EXPECT_EQ(a, again);
  EXPECT_EQ(appearance_name(a), u"red");
  EXPECT_EQ(appearance_name(b), u"crimson");

  ASSERT_EQ(itvrSurfpropFromColorProp(&plain, &p), 0);
  std::u16string generated = appearance_name(p);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // generated remainder open.
  EXPECT_EQ(generated.rfind(u"ref_color", 0), 0u);
  EXPECT_EQ(std::u16string(plain.name), generated);  // the record takes the name
  int16_t no_name = 0;
  TvrAppearance* pa = nullptr;
  TvrSurfpropGetAppearance(p, &pa);
  EXPECT_EQ(TvrObjectGetAppdataBool(pa, u"Ref_color_no_name", &no_name), 0);
  EXPECT_EQ(no_name, 1);

  // A transparency override finds only a surface property made for it.
  TvrSurfprop *half = nullptr, *half2 = nullptr, *quarter = nullptr;
  ASSERT_EQ(itvrSurfpropCreateFromRefColor(&red, &half, 0.5), 0);
  ASSERT_EQ(itvrSurfpropCreateFromRefColor(&red, &half2, 0.5), 0);
  ASSERT_EQ(itvrSurfpropCreateFromRefColor(&red, &quarter, 0.25), 0);
  EXPECT_NE(half, a);
  EXPECT_EQ(half, half2);
  EXPECT_NE(quarter, half);
  int16_t override_flag = 0;
  EXPECT_EQ(itvrSurfpropGetTransOverride(half, &override_flag), 0);
  EXPECT_EQ(override_flag, 1);
  ref_color* source = nullptr;
  EXPECT_EQ(itvrSurfpropGetRefColor(half, &source), 0);
  // The property refers back to the caller's record by address, so red has to stay alive while the
  // property is queried.
  EXPECT_EQ(source, &red);
}

TEST_F(CadColor, ColourWordsAndObjectColours) {
  struct Case {
    double rgb[3];
    uint32_t full, highlight;
  };
  // The low three bytes are red, green and blue, scaled by 255 and rounded: 0.5 gives 0x80 and
  // 0.25 gives 0x40. The highlight word holds 40 percent of each channel, so 1 gives 0x66, 0.5
  // gives 0x33 and 0.25 gives 0x1a.
  const Case kCases[] = {{{1, 1, 1}, 0x7fffffff, 0x7f666666},
                         {{0, 0, 0}, 0x7f000000, 0x7f000000},
                         {{0.5, 0.25, 1}, 0x7f8040ff, 0x7f331a66}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.full);
    EXPECT_EQ(itvrFullColorWord(c.rgb), c.full);
    EXPECT_EQ(itvrHighlightColorWord(c.rgb), c.highlight);
  }

  TvrModel* m = nullptr;
  TvrMdlscheme* s = nullptr;
  ASSERT_EQ(TvrModelCreate(u"coloured.prt", &m), 0);
  ASSERT_EQ(TvrModelFindMdlscheme(m, nullptr, &s), 0);
  // The key 12 reappears in the colour reference's name, looked up below as Ref_color12.
  ref_color blue = make(u"blue", 0, 0, 1, 12);
  ASSERT_EQ(itvrApplyObjectColor(s, &blue, nullptr), 0);
  void* ref = nullptr;
  int32_t use = -1, push = -1;
  ASSERT_EQ(TvrPCGetColorref(s, &ref, &use, &push), 0);
  TvrColorref* named = nullptr;
  ASSERT_EQ(TvrColorrefFind(u"Ref_color12", &named), 0);
  EXPECT_EQ(ref, named);
  EXPECT_EQ(push, 3);
  void* sp = nullptr;
  ASSERT_EQ(TvrPCGetSurfprop(s, 1, &sp, &use, &push), 0);
  EXPECT_NE(sp, nullptr);
  int32_t face = 0;
  ASSERT_EQ(TvrPCGetFaceValue2(s, 0x2000000, &face, &use, &push), 0);
  // The second face value carries the dimmed highlight word, not the full colour.
  EXPECT_EQ(static_cast<uint32_t>(face), itvrHighlightColorWord(blue.maximum));
  // The default colour clears what was set.
  ASSERT_EQ(itvrApplyObjectColor(s, nullptr, nullptr), 0);
  // A nonzero status means that the scheme no longer has the property.
  EXPECT_NE(TvrPCGetColorref(s, &ref, &use, &push), 0);
  EXPECT_NE(TvrPCGetSurfprop(s, 0, &sp, &use, &push), 0);
}

TEST_F(CadColor, TexturePlacementsMakeSharedTexturedSurfaceProperties) {
  shd_placement a{}, b{}, c{};
  a.type = 2;
  a.copies = 1;
  a.width_scale = 2;
  a.height_scale = 1;
  a.rotate = 30;
  a.flip_horizontal = 1;
  a.local_sys[0][0] = a.local_sys[1][1] = a.local_sys[2][2] = 1;
  a.local_sys[3][0] = 5;
  // Copied before any sharing, so all three placements start with a null surfprop_ptr, and b
  // differs from a only in its address.
  b = a;
  c = a;
  c.rotate = 45;
  ref_color red = make(u"red", 1, 0, 0, 1), blue = make(u"blue", 0, 0, 1, 2);
  // Members run front colour, back colour, front placement, back placement. The third record
  // differs from the first in both its front colour and its rotation.
  shd_mat_info records[3] = {{&red, nullptr, &a, nullptr}, {&red, nullptr, &b, nullptr},
                             {&blue, &red, &c, nullptr}};
  // The call writes its result into each placement's surfprop_ptr, which the checks below compare.
  ASSERT_EQ(itvrShareTextureSurfprops(records, 3), 0);
  ASSERT_NE(a.surfprop_ptr, nullptr);
  EXPECT_EQ(b.surfprop_ptr, a.surfprop_ptr);  // equal, same colour
  EXPECT_NE(c.surfprop_ptr, a.surfprop_ptr);
  int32_t count = 0;
  TvrArray holder = nullptr;
  ASSERT_EQ(TvrSurfpropGetTexrefs(static_cast<TvrSurfprop*>(a.surfprop_ptr), &count, &holder), 0);
  ASSERT_EQ(count, 1);
  // Borrowed from holder, so the array is freed only after the last use of tp.
  auto* tp = static_cast<TvrTexplace*>(holder[0]);
  EXPECT_EQ(tp->texref_id, -1);
  EXPECT_EQ(tp->scale[0], 2.0);
  EXPECT_EQ(tp->rotation, 30.0);
  EXPECT_EQ(tp->flip[0], 1);
  EXPECT_EQ(tp->boundary_type, 2);
  int32_t kind = -1;
  double m[16];
  ASSERT_EQ(TvrTexplaceGetProjection(tp, &kind, m), 0);
  EXPECT_EQ(kind, 1);
  // Element 12 is row 3, column 0 of the 4 by 4 matrix, where the placement's origin x of 5 ends
  // up.
  EXPECT_EQ(m[12], 5.0);
  TvrArrayFree(&holder);
}

}  // namespace
