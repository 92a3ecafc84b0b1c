// Bitmap buttons, the banner and the copyright strip: pictures by state,
// press and release, radio groups, hints and links.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/banner.h"
#include "control/bitmapbutton.h"
#include "ctlres/ctlres.h"
#include "control/links.h"
#include "control/tests/ctl_fixture.h"

namespace {

using ctltest::CtlTest;

struct Clicks : ButtonListener {
  explicit Clicks(HWND p) : parent(p) {}
  void onButton(const char* name, BitmapButton*) override { names.push_back(name); }
  HWND parentWindow() override { return parent; }
  HWND parent;
  std::vector<std::string> names;
};

using Buttons = CtlTest;

uint32_t bitmap_pixel(const char* name, int x, int y) {
  std::vector<uint32_t> px;
  int w, h;
  if (!ctlres_bitmap_pixels(name, &px, &w, &h)) return 0xFFFFFFFF;
  return px[static_cast<size_t>(y) * w + x];
}

// The button window shows the bitmap of its state.
bool shows(const BitmapButton& b, const char* bitmap) {
  std::vector<uint32_t> want, got;
  int w, h, gw, gh;
  if (!ctlres_bitmap_pixels(bitmap, &want, &w, &h)) return false;
  if (!w32_read_surface(b.hwnd(), &got, &gw, &gh)) return false;
  return gw == w && gh == h && got == want;
}

TEST_F(Buttons, StatesPickTheirBitmaps) {
  Clicks l(top);
  BitmapButton b("spin", &l, true, 0, 17, true);
  ASSERT_TRUE(b.create());
  EXPECT_EQ(b.width(), 34);
  EXPECT_EQ(b.height(), 34);
  b.redraw();
  EXPECT_TRUE(shows(b, "SPINU"));
  b.onMouseMove();
  EXPECT_TRUE(shows(b, "SPINF"));
  b.onLButtonDown();
  EXPECT_TRUE(shows(b, "SPIND"));
  EXPECT_EQ(w32_get_capture(), b.hwnd());
  send(b.hwnd(), WM_LBUTTONUP, 5, 5);
  EXPECT_EQ(w32_get_capture(), 0u);
  EXPECT_TRUE(b.selected());
  EXPECT_TRUE(shows(b, "SPIND")) << "a latched button stays down";
  EXPECT_TRUE(b.setEnabled(false));
  EXPECT_TRUE(shows(b, "SPINX"));
  EXPECT_FALSE(b.setEnabled(true));
  EXPECT_EQ(l.names, std::vector<std::string>{"spin"});
}

TEST_F(Buttons, RadioPressedAndReleasedOutsideSelectsNothing) {
  Clicks l(top);
  ButtonGroup g;
  BitmapButton a("wire", &l, true, 0, 0, true), b("shade", &l, true, 0, 34, true);
  g.add(&a);
  g.add(&b);
  a.setGroup(&g);
  b.setGroup(&g);
  ASSERT_TRUE(a.create() && b.create());
  b.click();
  EXPECT_TRUE(b.selected());
  send(a.hwnd(), WM_LBUTTONDOWN, 3, 3);
  send(a.hwnd(), WM_LBUTTONUP, 40, 3);  // released outside
  EXPECT_FALSE(a.selected());
  EXPECT_TRUE(b.selected()) << "the rest of the group is left alone";
  EXPECT_EQ(l.names, std::vector<std::string>{"shade"});
  // A click inside latches it and releases the other member.
  send(a.hwnd(), WM_LBUTTONDOWN, 3, 3);
  send(a.hwnd(), WM_LBUTTONUP, 3, 3);
  EXPECT_TRUE(a.selected());
  EXPECT_FALSE(b.selected());
  // A release without a press clicks nothing.
  send(a.hwnd(), WM_LBUTTONUP, 3, 3);
  EXPECT_EQ(l.names.size(), 2u);
}

TEST_F(Buttons, MomentaryButtonSpringsBack) {
  Clicks l(top);
  BitmapButton b("HistBack", &l, true, 1, 0, true);
  ASSERT_TRUE(b.create());
  send(b.hwnd(), WM_LBUTTONDOWN, 3, 3);
  send(b.hwnd(), WM_LBUTTONUP, 3, 3);
  EXPECT_FALSE(b.selected());
  EXPECT_EQ(l.names, std::vector<std::string>{"HistBack"});
}

TEST(ButtonGroup, KeepsAButtonOnceAndRefusesTheEleventh) {
  std::vector<std::unique_ptr<BitmapButton>> bs;
  ButtonGroup g;
  for (int i = 0; i < 11; ++i) bs.push_back(std::make_unique<BitmapButton>("b", nullptr, false, 0, 0, false));
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(g.add(bs[i].get()));
  EXPECT_TRUE(g.add(bs[3].get()));
  EXPECT_FALSE(g.add(bs[10].get()));
  EXPECT_EQ(g.size(), 10);
  int n = 0;
  for (BitmapButton* b = g.first(); b; b = g.next()) EXPECT_EQ(b, bs[n++].get());
  EXPECT_EQ(n, 10);
}

TEST_F(Buttons, HintGoesToTheStatusWhileHovering) {
  Clicks l(top);
  BitmapButton b("x", &l, true, 1, 0, false);
  b.setText("abc");
  b.setHint("http://hint/");
  b.setStatusTarget(&host);
  ASSERT_TRUE(b.create());
  send(b.hwnd(), WM_MOUSEMOVE, 1, 1);
  EXPECT_EQ(host.status, "http://hint/");
  send(b.hwnd(), WM_MOUSEMOVE, 2, 1);
  EXPECT_EQ(host.status_sets, 1) << "only the move that starts hovering";
  w32_send_message(b.hwnd(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(host.status, "");
  EXPECT_FALSE(b.hovering());
  // A one-character hint is no hint.
  b.setHint("-");
  send(b.hwnd(), WM_MOUSEMOVE, 1, 1);
  EXPECT_EQ(host.status, "");
}

TEST_F(Buttons, TextButtonSizesToItsTextAndCentres) {
  Clicks l(top);
  BitmapButton b("t", &l, true, 1, 0, false);
  b.setText("Hello");
  ASSERT_TRUE(b.create());
  b.sizeToContent(true);
  EXPECT_EQ(b.width(), 5 * 8 + 2);
  EXPECT_EQ(b.height(), 13 + 2);
  EXPECT_EQ(b.x(), (600 - 42) / 2);
  EXPECT_EQ(b.y(), (570 - 15) / 2);
  RECT r{};
  w32_get_window_rect(b.hwnd(), &r);
  EXPECT_EQ(r.left, b.x());
  b.redraw();
  // Chrome around, button-text colour in the glyphs.
  EXPECT_EQ(w32_surface_pixel(b.hwnd(), 0, 0), 0xE3E4DCu);
  bool text = false;
  for (int x = 0; x < b.width(); ++x)
    for (int y = 0; y < b.height(); ++y) text |= w32_surface_pixel(b.hwnd(), x, y) == 0xD7D7D7u;
  EXPECT_TRUE(text);
}

using Banner = CtlTest;

TEST_F(Banner, RegionsOpenTheirLinksOnlyWhenPressAndReleaseAgree) {
  BannerDlg banner;
  ASSERT_TRUE(banner.create(top, kLightColours, &host));
  HWND h = banner.hwnd();
  struct Case {
    int dx, dy, ux, uy;
    const char* link;  // null: nothing opens
  } cases[] = {
      {580, 40, 582, 45, CTL_LINK_PRODUCT},
      {540, 40, 540, 40, CTL_LINK_STORE},
      {500, 30, 514, 51, CTL_LINK_CUSTOMERS},
      {580, 40, 540, 40, nullptr},  // pressed in 1, released in 2
      {100, 10, 100, 10, nullptr},  // outside every region
      {595, 40, 595, 40, nullptr},  // right edges are outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    host.links.clear();
    send(h, WM_LBUTTONDOWN, c.dx, c.dy);
    send(h, WM_LBUTTONUP, c.ux, c.uy);
    if (c.link) {
      EXPECT_EQ(host.links, std::vector<std::string>{c.link});
    } else {
      EXPECT_TRUE(host.links.empty());
    }
  }
}

TEST_F(Banner, MovesShowTheLinkAndClearItOutside) {
  BannerDlg banner;
  ASSERT_TRUE(banner.create(top, kLightColours, &host));
  send(banner.hwnd(), WM_MOUSEMOVE, 545, 35);
  EXPECT_EQ(host.status, "http://" CTL_STORE_HOST "/");
  send(banner.hwnd(), WM_MOUSEMOVE, 10, 10);
  EXPECT_EQ(host.status, "");
}

TEST_F(Banner, PaintShowsThePicture) {
  BannerDlg banner;
  ASSERT_TRUE(banner.create(top, kLightColours, &host));
  banner.move(0, 0, 600, banner.height(), true);
  pump();
  for (auto [x, y] : {std::pair{0, 0}, {300, 40}, {579, 79}})
    EXPECT_EQ(w32_surface_pixel(banner.hwnd(), x, y), bitmap_pixel("ZEQBANNER", x, y));
  // Into another device context at the banner's position.
  HDC mem = w32_create_compatible_dc(0);
  HBITMAP img = w32_create_bitmap(700, 200, 1, 32, nullptr);
  w32_select_object(mem, img);
  banner.move(10, 20, 606, 80, false);
  banner.paintInto(mem);
  std::vector<uint32_t> px;
  int w, h;
  ASSERT_TRUE(w32_read_bitmap(img, &px, &w, &h));
  EXPECT_EQ(px[static_cast<size_t>(20 + 40) * 700 + 10 + 300], bitmap_pixel("ZEQBANNER", 300, 40));
  w32_delete_dc(mem);
  w32_delete_object(img);
}

using Copyright = CtlTest;

TEST_F(Copyright, NoticeIsCentredHintsItsLinkAndOpensIt) {
  CopyrightDlg strip(2, 0);
  ASSERT_TRUE(strip.create(top, kLightColours, &host));
  BitmapButton* notice = strip.notice();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->name(), "copyright");
  EXPECT_NE(notice->text().find("2.0"), std::string::npos);
  EXPECT_EQ(notice->x(), (strip.width() - notice->width()) / 2);
  send(notice->hwnd(), WM_MOUSEMOVE, 2, 2);
  EXPECT_EQ(host.status, CTL_LINK_COPYRIGHT);
  send(notice->hwnd(), WM_LBUTTONDOWN, 2, 2);
  send(notice->hwnd(), WM_LBUTTONUP, 2, 2);
  EXPECT_EQ(host.links, std::vector<std::string>{CTL_LINK_COPYRIGHT});
  EXPECT_FALSE(notice->selected());
}

TEST_F(Copyright, PaintIntoADeviceContextDrawsTheNoticeOnChrome) {
  CopyrightDlg strip(2, 0);
  ASSERT_TRUE(strip.create(top, kLightColours, &host));
  strip.move(0, 100, 600, strip.height(), false);
  HDC mem = w32_create_compatible_dc(0);
  HBITMAP img = w32_create_bitmap(600, 200, 1, 32, nullptr);
  w32_select_object(mem, img);
  strip.paintInto(mem);
  std::vector<uint32_t> px;
  int w, h;
  ASSERT_TRUE(w32_read_bitmap(img, &px, &w, &h));
  EXPECT_EQ(px[100 * 600 + 1], 0xE3E4DCu);
  EXPECT_EQ(px[99 * 600 + 1], 0u) << "nothing above the strip";
  int text = 0;
  for (int y = 100; y < 100 + strip.height(); ++y)
    for (int x = 0; x < 600; ++x) text += px[y * 600 + x] == 0xD7D7D7u;
  EXPECT_GT(text, 20);
  w32_delete_dc(mem);
  w32_delete_object(img);
}

}  // namespace
