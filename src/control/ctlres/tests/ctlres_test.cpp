// The control's resources: string table, templates and the generated
// bitmaps with the names and sizes the toolbar and banner load.
#include <gtest/gtest.h>

#include <string>

#include "control/ctlres/ctlres.h"
#include "platform/win32/win32_surface.h"

// Checks the type names, the caption and the whole run of rate labels, then two ids the table does
// not hold, which must give null.
TEST(CtlRes, StringTableHoldsTypeNamesCaptionAndRateLabels) {
  EXPECT_STREQ(ctlres_string(IDS_QJACTIVEX), "Vistrel Raredud");
  EXPECT_STREQ(ctlres_string(IDS_QJACTIVEX_PPG), "Vistrel Raredud Property Page");
  EXPECT_STREQ(ctlres_string(200), "General");
  const char* labels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "15", "20", "25", "Off"};
  // Fourteen labels cover 32783 to 32796, so index 13 is IDS_FPS_LAST, "Off".
  for (int i = 0; i < 14; ++i) EXPECT_STREQ(ctlres_string(IDS_FPS_FIRST + i), labels[i]);
  EXPECT_EQ(ctlres_string(3), nullptr);
  EXPECT_EQ(ctlres_string(32797), nullptr);
}

// The ids are written as numbers, so a changed enum value fails here even when the table follows
// it.
TEST(CtlRes, DialogTemplates) {
  struct Case {
    int id, w, h;
  } cases[] = {{200, 250, 62}, {201, 432, 16}, {204, 406, 50}, {205, 380, 177}, {206, 330, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const CtlDialogTemplate* d = ctlres_dialog(c.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width_du, c.w);
    EXPECT_EQ(d->height_du, c.h);
  }
  EXPECT_EQ(ctlres_dialog(202), nullptr);
}

// Joins 14 base names with four state letters, the names a button loads for up, down, hover and
// disabled.
TEST(CtlRes, ButtonBitmapsInFourStatesAreThirtyFourHigh) {
  struct Case {
    const char* base;
    int width;
  } cases[] = {{"SPIN", 34},    {"FLY", 34},   {"REFIT", 34},  {"HISTBACK", 34}, {"HISTFWD", 34},
               {"WIRE", 34},    {"HIDDEN", 34}, {"NOHID", 34}, {"SHADE", 34},    {"PERSP", 34},
               {"ORTHO", 34},   {"FPS", 34},   {"SHEETUP", 17}, {"SHEETDN", 17}};
  for (const Case& c : cases) {
    // A std::string is walked because a range loop over the bare literal would also visit its
    // terminating zero.
    for (char s : std::string("UDFX")) {
      std::string name = std::string(c.base) + s;
      SCOPED_TRACE(name);
      std::vector<uint32_t> px;
      int w = 0, h = 0;
      ASSERT_TRUE(ctlres_bitmap_pixels(name.c_str(), &px, &w, &h));
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, 34);
      EXPECT_EQ(px.size(), static_cast<size_t>(w * h));
    }
  }
  // These are looked up by complete name, with no state letter added.
  struct Single {
    const char* name;
    int w, h;
  } singles[] = {{"FPSDASH", 20, 34},      {"FPSCLSU", 10, 34},   {"FPSCLSF", 10, 34},
                 {"SHEETBORDERU", 10, 34}, {"SHEETBORDERD", 10, 34}, {"ZEQBANNER", 606, 80},
                 {"TOOLBOX", 16, 15}};
  for (const Single& s : singles) {
    SCOPED_TRACE(s.name);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(ctlres_bitmap_pixels(s.name, &px, &w, &h));
    EXPECT_EQ(w, s.w);
    EXPECT_EQ(h, s.h);
  }
}

// Upper, lower and mixed case must all resolve, and the up picture must differ from the other
// three, or a change of state would not show on the button.
TEST(CtlRes, StatesDifferAndNamesIgnoreCase) {
  std::vector<uint32_t> up, down, hover, off;
  int w, h;
  ASSERT_TRUE(ctlres_bitmap_pixels("SPINU", &up, &w, &h));
  ASSERT_TRUE(ctlres_bitmap_pixels("spind", &down, &w, &h));
  ASSERT_TRUE(ctlres_bitmap_pixels("SpinF", &hover, &w, &h));
  ASSERT_TRUE(ctlres_bitmap_pixels("SPINX", &off, &w, &h));
  EXPECT_NE(up, down);
  EXPECT_NE(up, hover);
  EXPECT_NE(up, off);
  std::vector<uint32_t> none;
  EXPECT_FALSE(ctlres_bitmap_pixels("NOSUCHU", &none, &w, &h));
  EXPECT_EQ(ctlres_load_bitmap("NOSUCHU"), 0u);
}

// Reads the win32 bitmap back and compares it with the unpacked pixels, so size, row order and
// colour layout must survive the round trip.
TEST(CtlRes, LoadedBitmapHoldsThePixels) {
  std::vector<uint32_t> want, got;
  int w = 0, h = 0, gw = 0, gh = 0;
  ASSERT_TRUE(ctlres_bitmap_pixels("zeqbanner", &want, &w, &h));
  HBITMAP b = ctlres_load_bitmap("zeqbanner");
  ASSERT_NE(b, 0u);
  ASSERT_TRUE(w32_read_bitmap(b, &got, &gw, &gh));
  EXPECT_EQ(gw, 606);
  EXPECT_EQ(gh, 80);
  EXPECT_EQ(got, want);
  w32_delete_object(b);
}
