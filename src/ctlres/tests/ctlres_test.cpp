// The control's resources as the mfc layer serves them: string table,
// templates and the generated bitmaps with the names and sizes the toolbar
// and banner load.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ctlres/ctlres.h"
#include "platform/win32/win32_surface.h"

namespace {

class CtlRes : public ::testing::Test {
 protected:
  // Runs before each test, so none depends on another having installed the resources; repeated
  // calls pass the same table.
  void SetUp() override { ctlres_install(); }
};

std::string str(UINT id) {
  std::string s;
  return AfxLoadString(id, &s) ? s : "<none>";
}

TEST_F(CtlRes, StringTableHoldsTypeNamesCaptionAndRateLabels) {
  EXPECT_EQ(str(IDS_QJACTIVEX), "Vistrel Raredud");
  EXPECT_EQ(str(IDS_QJACTIVEX_PPG), "Vistrel Raredud Property Page");
  EXPECT_EQ(str(200), "General");
  const char* labels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "15", "20", "25", "Off"};
  // The labels must sit on consecutive ids: i = 13 reads 32796, "Off".
  for (int i = 0; i < 14; ++i) EXPECT_EQ(str(IDS_FPS_FIRST + i), labels[i]);
  // Ids without an entry must fail: 3 lies between the type names and the caption, 32797 just
  // behind the last label.
  EXPECT_EQ(str(3), "<none>");
  EXPECT_EQ(str(32797), "<none>");
}

TEST_F(CtlRes, DialogTemplates) {
  struct Case {
    UINT id;
    int w, h;
  } cases[] = {{200, 250, 62}, {201, 432, 16}, {204, 406, 50}, {205, 380, 177}, {206, 330, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const AfxDialogTemplate* d = AfxFindDialog(c.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width_du, c.w);
    EXPECT_EQ(d->height_du, c.h);
  }
  // 202 lies in the gap between 201 and 204, so the lookup must match ids exactly.
  EXPECT_EQ(AfxFindDialog(202), nullptr);
}

TEST_F(CtlRes, ButtonBitmapsInFourStatesAreThirtyFourHigh) {
  struct Case {
    const char* base;
    int width;
  } cases[] = {{"SPIN", 34},    {"FLY", 34},   {"REFIT", 34},  {"HISTBACK", 34}, {"HISTFWD", 34},
               {"WIRE", 34},    {"HIDDEN", 34}, {"NOHID", 34}, {"SHADE", 34},    {"PERSP", 34},
               {"ORTHO", 34},   {"FPS", 34},   {"SHEETUP", 17}, {"SHEETDN", 17}};
  for (const Case& c : cases) {
    // Each base name gets one state letter, as in "SPINU". Walking a std::string instead of the
    // bare literal keeps the terminating zero out of the loop.
    for (char s : std::string("UDFX")) {
      std::string name = std::string(c.base) + s;
      SCOPED_TRACE(name);
      const AfxBitmapResource* b = AfxFindBitmap(name.c_str());
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->width, c.width);
      EXPECT_EQ(b->height, 34);
    }
  }
  struct Single {
    const char* name;
    int w, h;
  } singles[] = {{"FPSDASH", 20, 34},      {"FPSCLSU", 10, 34},      {"FPSCLSF", 10, 34},
                 {"SHEETBORDERU", 10, 34}, {"SHEETBORDERD", 10, 34}, {"ZEQBANNER", 606, 80},
                 {"TOOLBOX", 16, 15}};
  for (const Single& s : singles) {
    SCOPED_TRACE(s.name);
    const AfxBitmapResource* b = AfxFindBitmap(s.name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, s.w);
    EXPECT_EQ(b->height, s.h);
  }
  // The same picture must also be found by its number, not just by name.
  const AfxBitmapResource* toolbox = AfxFindBitmap(IDB_QJACTIVEX);
  ASSERT_NE(toolbox, nullptr);
  EXPECT_EQ(toolbox->width, 16);
}

// Every button's glyph is drawn whole on its own face and about its middle:
// the narrow sheet arrows too.
TEST_F(CtlRes, GlyphsSitWhollyOnTheirFaces) {
  const uint32_t kInk = 0x305065;
  for (const char* base : {"SPIN", "FLY", "REFIT", "HISTBACK", "HISTFWD", "WIRE", "HIDDEN", "NOHID", "SHADE",
                           "PERSP", "ORTHO", "FPS", "SHEETUP", "SHEETDN"}) {
    SCOPED_TRACE(base);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(ctlres_bitmap_pixels((std::string(base) + "U").c_str(), &px, &w, &h));
    // The bounds start inverted, so the first inked pixel sets both.
    int left = w, right = -1, inked = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (px[static_cast<size_t>(y) * w + x] == kInk) {
          ++inked;
          left = std::min(left, x);
          right = std::max(right, x);
        }
    // Stops the test when hardly anything is inked, as the bounds would then say nothing about the
    // glyph.
    ASSERT_GT(inked, 10);
    // Together with the next check this demands two clear columns on each side: at width 17 the
    // ink must stay within columns 2 to 14.
    EXPECT_GT(left, 1) << "cut at the left edge";
    EXPECT_LT(right, w - 2) << "cut at the right edge";
    // Compares the middle of the ink with that of the face. At width 17 the face's middle is 8, so
    // ink over columns 5 to 11 is exactly centred; up to 3 columns off is accepted.
    EXPECT_NEAR((left + right) / 2.0, (w - 1) / 2.0, 3.0);
  }
}

TEST_F(CtlRes, StatesDifferAndNamesIgnoreCase) {
  std::vector<uint32_t> up, down, hover, off;
  int w, h;
  ASSERT_TRUE(ctlres_bitmap_pixels("SPINU", &up, &w, &h));
  // The lower and mixed case spellings here check the case-blind lookup along with the states.
  ASSERT_TRUE(ctlres_bitmap_pixels("spind", &down, &w, &h));
  ASSERT_TRUE(ctlres_bitmap_pixels("SpinF", &hover, &w, &h));
  ASSERT_TRUE(ctlres_bitmap_pixels("SPINX", &off, &w, &h));
  EXPECT_NE(up, down);
  EXPECT_NE(up, hover);
  EXPECT_NE(up, off);
  std::vector<uint32_t> none;
  EXPECT_FALSE(ctlres_bitmap_pixels("NOSUCHU", &none, &w, &h));
  EXPECT_EQ(AfxFindBitmap("NOSUCHU"), nullptr);
}

TEST_F(CtlRes, LoadedBitmapHoldsThePixels) {
  std::vector<uint32_t> want, got;
  int w = 0, h = 0, gw = 0, gh = 0;
  ASSERT_TRUE(ctlres_bitmap_pixels("zeqbanner", &want, &w, &h));
  CBitmap b;
  ASSERT_TRUE(b.LoadBitmap("zeqbanner"));
  // Reads the pixels back from the loaded bitmap and compares them with the directly decoded ones,
  // so a change of row order or colour layout on the way would show.
  ASSERT_TRUE(w32_read_bitmap(b.GetSafeHandle(), &got, &gw, &gh));
  EXPECT_EQ(gw, 606);
  EXPECT_EQ(gh, 80);
  EXPECT_EQ(got, want);
}

}  // namespace
