// The toolbar: file kinds, the groups and positions they show, commands to
// the viewer window, sheets, the frame-rate display and its menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/tests/ctl_fixture.h"
#include "ctlres/ctlres.h"
#include "control/toolbar.h"

namespace {

using ctltest::CtlTest;

// Writes each command as a short text into one log, so a test can compare a whole sequence, order
// included. A sheet change also keeps its number, and loadResult answers without a log entry, so
// asking for it does not disturb the expected sequences.
struct Target : ToolbarTarget {
  void refit() override { log.push_back("refit"); }
  void setViewMode(bool p) override { log.push_back(p ? "persp" : "ortho"); }
  void setNavigationMode(bool fly) override { log.push_back(fly ? "nav fly" : "nav spin"); }
  void setRenderStyle(int s) override { log.push_back("style " + std::to_string(s)); }
  void historyBack() override { log.push_back("back"); }
  void historyForward() override { log.push_back("forward"); }
  void setCurrentSheet(int s) override {
    log.push_back("sheet " + std::to_string(s));
    sheet = s;
  }
  // The toolbar takes this result as the number of sheets: with 4 here, stepping down from the
  // first sheet lands on sheet 4.
  int loadResult() override { return sheets; }
  void render() override { log.push_back("render"); }
  void repaint() override { log.push_back("repaint"); }
  void setFrameRate(int fps, int flag) override {
    log.push_back("fps " + std::to_string(fps) + "," + std::to_string(flag));
  }
  std::vector<std::string> log;
  int sheets = 0, sheet = 0;
};

// Case is ignored and a trailing version number is dropped, so "gear.prt.3" counts as "gear.prt"
// and "gear.3" as a name without extension. A zero is no version: "x.prt.0" is of kind 2, like
// other unknown extensions. For an address, a file name in the path wins over the query
// ("a.prt?ticket=x.drw" gives 0); the query counts when the path has no extension ("get?f=a.prt").
TEST(FileKind, Names) {
  struct Case {
    const char* name;
    int kind;
  } cases[] = {
      {"gear.prt", 0},       {"GEAR.PRT", 0},          {"gear.prt.3", 0},
      {"car.asm", 1},        {"cell.mfg.12", 1},       {"sheet.drw", 2},
      {"pic.pic", 2},        {"a.lay", 2},             {"notes.txt", 2},
      {"plate.sec", 4},      {"noext", 4},             {"gear.3", 4},
      {"a.b", 2},            {".x", 2},                {"x.prt.0", 2},
      {"http://h.example.com/get?f=a.prt&v=2", 0},
      {"https://h/m/b.asm#top", 1},
      {"http://h/d/a.prt?ticket=x.drw", 0},
      {"http://h/get?v=2", 4},
      {"file:/tmp/gear.prt", 0},
      {"", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ctl_file_kind(c.name), c.kind);
  }
  // A null name is treated like an empty one.
  EXPECT_EQ(ctl_file_kind(nullptr), 4);
}

class Toolbar : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    // The target has to be set before create, because creation already clicks the initial buttons
    // and sends their commands to it.
    bar.setViewerWindow(&target);
    ASSERT_TRUE(bar.create(top));
  }
  // Lists the shown buttons in the order of the names below, not in screen order, so expected
  // lists must follow this order.
  std::vector<std::string> visible() {
    std::vector<std::string> v;
    for (const char* n : {"spin", "fly", "refit", "HistBack", "HistFwd", "wire", "hidden", "nohid",
                          "shade", "persp", "ortho", "fps", "fpsText", "fpscls", "sheetBorder",
                          "sheeBorder", "SheetUp", "SheetDn"}) {
      BitmapButton* b = bar.button(n);
      // A name the toolbar doesn't know is skipped. A button counts only if its own flag and its
      // window agree that it is visible.
      if (b && b->visible() && w32_is_window_visible(b->hwnd())) v.push_back(n);
    }
    return v;
  }
  // Left edges in screen coordinates, sorted so that they read from left to right whatever the
  // order of the names.
  std::vector<int> xs() {
    std::vector<int> v;
    for (const std::string& n : visible()) {
      RECT r{};
      w32_get_window_rect(bar.button(n.c_str())->hwnd(), &r);
      v.push_back(r.left);
    }
    std::sort(v.begin(), v.end());
    return v;
  }
  // Declared before bar and so destroyed after it: the toolbar holds a pointer to the target for
  // its whole life.
  Target target;
  ToolbarDlg bar;
};

TEST_F(Toolbar, CreationClicksTheInitialStatesAndShowsNothing) {
  // Three clicks in turn: spin sends the navigation mode alone, while shade and persp each add a
  // render.
  EXPECT_EQ(target.log, (std::vector<std::string>{"nav spin", "style 3", "render", "persp", "render"}));
  EXPECT_TRUE(visible().empty());
  EXPECT_TRUE(bar.button("spin")->selected());
  EXPECT_TRUE(bar.button("shade")->selected());
  EXPECT_TRUE(bar.button("persp")->selected());
  // The last item is the one that a rate of 0 checks.
  EXPECT_TRUE(bar.menu().checked(FrameRateMenu::kItems - 1));
}

TEST_F(Toolbar, GroupsFollowTheFileKind) {
  bar.setFileKind(ctl_file_kind("gear.prt"));
  // Buttons within a group stand 34 apart, as 144, 178, 212 and 246 do, and the next group starts
  // 51 after the last of them, at 297.
  EXPECT_EQ(xs(), (std::vector<int>{17, 51, 93, 144, 178, 212, 246, 297, 331, 382, 416, 436}));
  bar.setFileKind(ctl_file_kind("car.asm"));
  // An assembly shows the 12 buttons of a part and the two history buttons.
  EXPECT_EQ(visible().size(), 14u);
  EXPECT_TRUE(bar.button("HistBack")->visible());
  bar.setFileKind(ctl_file_kind("sheet.drw"));
  EXPECT_EQ(visible(), (std::vector<std::string>{"refit", "sheetBorder", "sheeBorder", "SheetUp",
                                                 "SheetDn"}));
  EXPECT_EQ(xs(), (std::vector<int>{17, 27, 53, 70, 104}));
  bar.setFileKind(ctl_file_kind("plate.sec"));
  EXPECT_TRUE(visible().empty());
}

// A toolbar narrower than its groups starts a group that would run past
// its end on a row of its own below, and grows by that row; wide again, it
// is one row as before.
TEST_F(Toolbar, ANarrowToolbarWrapsItsGroupsIntoRows) {
  bar.setFileKind(ctl_file_kind("car.asm"));
  const int row = bar.height();
  ASSERT_GT(row, 0);
  struct Case {
    int width, rows;
    int fps_x, fps_row;  // the frame-rate button's place
  } const kCases[] = {{600, 1, 467, 0}, {400, 2, 102, 1}, {250, 3, 17, 2}, {600, 1, 467, 0}};
  // At 600, fps stands at 467, the part's 382 plus 34 + 51 for the history pair. At 400, persp and
  // ortho would stand at 382 and 416 and end at 450, so they open the second row at 17 and 51, and
  // fps follows at 102. At 250, the wire group moves to the second row, persp and ortho still fit
  // behind it up to 238, and fps opens a third row at 17. The last case checks that widening
  // restores the single row.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.width);
    bar.fitWidth(c.width);
    EXPECT_EQ(bar.height(), c.rows * row);
    EXPECT_EQ(bar.button("fps")->x(), c.fps_x);
    EXPECT_EQ(bar.button("fps")->y(), c.fps_row * row);
    for (const std::string& n : visible()) {
      BitmapButton* b = bar.button(n.c_str());
      // The second bound is the left margin plus a group of four buttons, 17 + 136 = 153, since a
      // group is not split. At the widths above the toolbar's own width is the larger and decides.
      EXPECT_LE(b->x() + b->width(), std::max(c.width, 17 + 4 * 34)) << n << " within the width";
    }
  }
}

TEST_F(Toolbar, SheetsWrapAround) {
  target.sheets = 4;
  bar.setFileKind(2);
  BitmapButton* dn = bar.button("SheetDn");
  // A click through the window takes both messages, pressed and released over the same point.
  send(dn->hwnd(), WM_LBUTTONDOWN, 2, 2);
  send(dn->hwnd(), WM_LBUTTONUP, 2, 2);
  EXPECT_EQ(bar.currentSheet(), 4);
  EXPECT_EQ(target.sheet, 4);
  EXPECT_EQ(bar.button("sheeBorder")->text(), "4");
  // From the last sheet up leads back to 1, the lowest sheet number.
  bar.button("SheetUp")->click();
  EXPECT_EQ(bar.currentSheet(), 1);
  EXPECT_EQ(bar.button("sheeBorder")->text(), "1");
}

TEST_F(Toolbar, CommandsDriveTheViewer) {
  bar.setFileKind(1);
  struct Case {
    const char* button;
    std::vector<std::string> log;
  } cases[] = {
      {"wire", {"style 0", "render"}},
      {"nohid", {"style 2", "render"}},
      {"fly", {"nav fly"}},
      {"refit", {"refit", "render"}},
      {"HistBack", {"back", "nav fly", "style 2", "persp", "repaint", "render"}},
      {"ortho", {"ortho", "refit", "render", "nav spin"}},
      {"persp", {"persp", "render"}},
  };
  // The rows share one toolbar and depend on their order. HistBack sends the states again as the
  // earlier rows left them, fly and style 2, with persp from creation; ortho ends with "nav spin"
  // because fly was still on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    target.log.clear();
    BitmapButton* b = bar.button(c.button);
    send(b->hwnd(), WM_LBUTTONDOWN, 2, 2);
    send(b->hwnd(), WM_LBUTTONUP, 2, 2);
    EXPECT_EQ(target.log, c.log);
  }
  EXPECT_FALSE(bar.button("refit")->selected()) << "refit springs back";
}

TEST_F(Toolbar, OrthoDisablesFlyAndPerspEnablesIt) {
  bar.setFileKind(0);
  bar.button("fly")->click();
  bar.button("ortho")->click();
  EXPECT_FALSE(bar.button("fly")->enabled());
  EXPECT_FALSE(bar.button("fly")->selected());
  // Turning fly off falls back to spin, and persp only enables fly again: it does not select it,
  // so spin stays.
  EXPECT_TRUE(bar.button("spin")->selected());
  bar.button("persp")->click();
  EXPECT_TRUE(bar.button("fly")->enabled());
  EXPECT_TRUE(bar.button("spin")->selected());
}

TEST_F(Toolbar, ResendingSkipsTheViewModeWhenAsked) {
  bar.setFileKind(0);
  target.log.clear();
  // With true the "persp" command is left out; navigation and style are still sent, followed by
  // one repaint.
  bar.resendStates(true);
  EXPECT_EQ(target.log, (std::vector<std::string>{"nav spin", "style 3", "repaint"}));
}

TEST_F(Toolbar, FrameRateDisplayAndMenuChecks) {
  bar.setFileKind(0);
  BitmapButton* display = bar.button("fpsText");
  bar.setFrameRate(15);
  EXPECT_EQ(display->text(), "15");
  EXPECT_EQ(target.log.back(), "fps 15,0");
  // Exactly one item may be checked: a rate of 15 is the item at index 10, and a rate of 0 the
  // last, at index 13.
  for (int i = 0; i < FrameRateMenu::kItems; ++i) EXPECT_EQ(bar.menu().checked(i), i == 10);
  bar.setFrameRate(0);
  for (int i = 0; i < FrameRateMenu::kItems; ++i) EXPECT_EQ(bar.menu().checked(i), i == 13);
  EXPECT_EQ(target.log.back(), "fps 0,0");
  // The dash picture again.
  display->redraw();
  std::vector<uint32_t> want, got;
  int w, h, gw, gh;
  // At a rate of 0 the display shows this picture instead of a number, so its whole surface is
  // compared with the bitmap.
  ASSERT_TRUE(ctlres_bitmap_pixels("FPSDASH", &want, &w, &h));
  ASSERT_TRUE(w32_read_surface(display->hwnd(), &got, &gw, &gh));
  EXPECT_EQ(got, want);
}

TEST_F(Toolbar, TheFpsButtonOpensTheMenuAndAnItemSetsTheRate) {
  bar.setFileKind(0);
  BitmapButton* fps = bar.button("fps");
  // Drops older records so that the popup is the first and only one.
  AfxTestClearModalLog();
  send(fps->hwnd(), WM_LBUTTONDOWN, 2, 2);
  send(fps->hwnd(), WM_LBUTTONUP, 2, 2);
  ASSERT_EQ(AfxTestModalLog().size(), 1u);
  const AfxModalRecord& popup = AfxTestModalLog()[0];
  EXPECT_EQ(popup.kind, "popup");
  RECT br{};
  w32_get_window_rect(fps->hwnd(), &br);
  // The menu opens at the button's lower left corner, both in screen coordinates.
  EXPECT_EQ(popup.x, br.left);
  EXPECT_EQ(popup.y, br.bottom);
  EXPECT_EQ(popup.owner, bar.hwnd());
  EXPECT_EQ(bar.menu().menu().GetMenuItemCount(), 14);
  // The button stays pressed while the menu is open and is released once an item is chosen.
  EXPECT_TRUE(fps->selected());
  // Command ids run in item order: the second item is 32784 in the drawing test below, so the
  // sixth is 32788, at index 5.
  ASSERT_TRUE(AfxTestChooseMenuItem(32788));  // "6"
  EXPECT_EQ(target.log.back(), "fps 6,0");
  EXPECT_EQ(bar.button("fpsText")->text(), "6");
  EXPECT_FALSE(fps->selected());
  EXPECT_TRUE(bar.menu().checked(5));
}

TEST_F(Toolbar, MenuItemsDrawInTheirColours) {
  bar.setFileKind(0);
  bar.setFrameRate(3);  // checks the third item
  bar.button("fps")->click();
  HDC mem = w32_create_compatible_dc(0);
  // Room for 14 items of 18 rows each, and 5 columns more than an item is wide, so that drawing
  // past an item's edge would show.
  HBITMAP img = w32_create_bitmap(40, 14 * 18, 1, 32, nullptr);
  w32_select_object(mem, img);
  ASSERT_EQ(AfxTestDrawPopup(mem, 32784), 14);  // the second highlighted
  std::vector<uint32_t> px;
  int w, h;
  ASSERT_TRUE(w32_read_bitmap(img, &px, &w, &h));
  // Item i begins at row 18 * i, so (5, 41) lies in row 5 of the third item, the checked one.
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 40 + x]; };
  // Dark labels on the light fill, the chosen rate the reverse: both read.
  const uint32_t fill = 0xDCE7EF, highlight = 0xF6CB39, chosen = 0x305065, text = 0x080808;
  EXPECT_EQ(at(0, 0), fill);        // frame
  EXPECT_EQ(at(5, 5), fill);        // plain fill
  EXPECT_EQ(at(0, 18), highlight);  // highlighted frame
  EXPECT_EQ(at(5, 23), highlight);  // highlighted fill
  EXPECT_EQ(at(0, 36), fill);       // a checked item keeps its frame
  EXPECT_EQ(at(5, 41), chosen);     // and fills dark
  EXPECT_EQ(at(36, 5), 0u) << "items are 35 wide";
  int text_plain = 0, text_highlighted = 0, text_checked = 0;
  // The range keeps clear of the frame and of the area left of the label. Pixels of the exact text
  // colour are counted against a low limit, so the test does not depend on the shape of the
  // glyphs.
  for (int y = 2; y < 16; ++y)
    for (int x = 16; x < 34; ++x) {
      text_plain += at(x, y) == text;
      text_highlighted += at(x, 18 + y) == text;
      // The checked item's label is drawn in the menu's fill colour, so that is the colour to
      // count here.
      text_checked += at(x, 36 + y) == fill;
    }
  EXPECT_GT(text_plain, 3) << "label \"1\" in dark text";
  EXPECT_GT(text_highlighted, 3) << "label \"2\" in dark text";
  EXPECT_GT(text_checked, 3) << "label \"3\" in menu fill";
  // The DC goes first, because the bitmap is still selected into it.
  w32_delete_dc(mem);
  w32_delete_object(img);
}

TEST_F(Toolbar, PaintIntoShowsTheVisibleButtons) {
  bar.setFileKind(0);
  // Placed at y = 80 so the test also shows that paintInto draws at the toolbar's own position,
  // not at the top of the bitmap.
  bar.move(0, 80, 600, bar.height(), false);
  HDC mem = w32_create_compatible_dc(0);
  HBITMAP img = w32_create_bitmap(600, 200, 1, 32, nullptr);
  w32_select_object(mem, img);
  bar.paintInto(mem);
  std::vector<uint32_t> px, up;
  int w, h, bw, bh;
  ASSERT_TRUE(w32_read_bitmap(img, &px, &w, &h));
  ASSERT_TRUE(ctlres_bitmap_pixels("WIREU", &up, &bw, &bh));
  // For a part the wire button stands at x = 144, and its 34 by 34 picture must arrive pixel for
  // pixel.
  for (int y = 0; y < 34; ++y)
    for (int x = 0; x < 34; ++x)
      ASSERT_EQ(px[static_cast<size_t>(80 + y) * 600 + 144 + x], up[y * 34 + x]) << x << "," << y;
  // A point left of the first button, at x = 17, shows the toolbar's background: 0xE3E4DC is 227,
  // 228, 220.
  EXPECT_EQ(px[80 * 600 + 2], 0xE3E4DCu);
  w32_delete_dc(mem);
  w32_delete_object(img);
}

}  // namespace
