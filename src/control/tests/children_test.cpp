// The whole control after self-registration: made by class id in the
// recording container, it shows banner, toolbar and copyright strip around
// the model, its buttons drive the viewer, and its page calls reach the
// scripted page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ctlres/ctlres.h"
#include "control/links.h"
#include "control/qjactivex_ctrl.h"
#include "control/qjactivex_module.h"
#include "control/registration.h"
#include "control/tests/container_fixture.h"
#include "meshpart.h"
#include "platform/com/com_container.h"
#include "platform/win32/win32_surface.h"
#include "viewer/viewer.h"
#include "viewer/viewer_server.h"

namespace {

using ctltest::pump;

std::string test_part() {
  static std::string path = [] {
    std::string d = ctltest::run_dir("childrenrun");
    meshpart::PartOptions o;
    o.colors = {{{0.2, 0.4, 0.9}, "blue"}};
    std::string error;
    std::string p = meshpart::write_part(d, "gear", meshpart::cube(20), o, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }();
  return path;
}

LPARAM point(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | (x & 0xFFFF));
}

void press(HWND h, int x, int y) {
  w32_send_message(h, WM_LBUTTONDOWN, 0, point(x, y));
  w32_send_message(h, WM_LBUTTONUP, 0, point(x, y));
}

RECT placed(HWND h) {
  WINDOWPLACEMENT wp{};
  w32_get_window_placement(h, &wp);
  return wp.rcNormalPosition;
}

class Children : public ctltest::ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(DllRegisterServer(), S_OK);
  }
  // The page answers the viewer's file request.
  void prepare(ComTestContainer& c) override {
    c.add_script_function("DrovikCommand", [this](const std::vector<std::string>& a) {
      return a.empty() || a[0] != "clientConnectorFileRequest?a.prt" ? "" : reply_.c_str();
    });
  }
  std::vector<std::string> page_calls() const {
    std::vector<std::string> v;
    for (const ComScriptCall& c : container_->script_calls())
      v.push_back(c.function + "(" + (c.args.empty() ? "" : c.args[0]) + ")");
    return v;
  }

  std::string reply_ = std::string(600, 'r');
};

TEST_F(Children, RegisteredControlShowsItsChildrenDrivesTheViewerAndCallsThePage) {
  // Both location lists empty the file name: "SRC" then gives it.
  CQJactiveXCtrl* ctl = make({{"SRC", test_part()}, {"zomname", "elsewhere.prt"}, {"zomtype", "jzv"},
                              {"locParamNames", "user"}, {"locParamValues", "me"}});
  ASSERT_NE(ctl, nullptr);
  show(600, 570);

  // Layout: banner, toolbar, viewer window, strip.
  ASSERT_NE(ctl->banner(), nullptr);
  ASSERT_NE(ctl->toolbar(), nullptr);
  ASSERT_NE(ctl->copyright(), nullptr);
  ViewerWindowDlg* vw = ctl->viewerWindow();
  ASSERT_NE(vw, nullptr);
  struct Box {
    HWND h;
    RECT want;
  } boxes[] = {
      {ctl->banner()->hwnd(), {0, 0, 600, 81}},
      {ctl->toolbar()->hwnd(), {0, 81, 600, 120}},
      {vw->m_hWnd, {0, 120, 600, 544}},
      {ctl->copyright()->hwnd(), {0, 544, 600, 570}},
  };
  for (const Box& b : boxes) {
    RECT r = placed(b.h);
    EXPECT_EQ(r.left, b.want.left);
    EXPECT_EQ(r.top, b.want.top);
    EXPECT_EQ(r.right, b.want.right);
    EXPECT_EQ(r.bottom, b.want.bottom);
    EXPECT_TRUE(w32_is_window_visible(b.h));
  }

  // The viewer window's first paint loaded the part and told the toolbar.
  ASSERT_NE(vw->viewer(), nullptr);
  EXPECT_EQ(vw->loadResult(), 0);
  ToolbarDlg* bar = ctl->toolbar();
  EXPECT_EQ(bar->fileKind(), 0);
  EXPECT_TRUE(bar->button("spin")->visible());
  EXPECT_FALSE(bar->button("SheetUp")->visible());

  // Buttons drive the viewer.
  press(bar->button("wire")->hwnd(), 3, 3);
  EXPECT_EQ(vw->viewer()->getRenderStyle(), 0);
  press(bar->button("fly")->hwnd(), 3, 3);
  EXPECT_EQ(vw->viewer()->getNavigationMode(), 1);
  press(bar->button("ortho")->hwnd(), 3, 3);
  EXPECT_EQ(vw->viewer()->getViewMode(), 0);
  EXPECT_EQ(vw->viewer()->getNavigationMode(), 0) << "ortho clicks spin";
  EXPECT_FALSE(bar->button("fly")->enabled());
  press(bar->button("fps")->hwnd(), 3, 3);
  ASSERT_TRUE(AfxTestChooseMenuItem(32793));  // "15"
  EXPECT_EQ(vw->timerInterval(), 60u);
  EXPECT_EQ(bar->button("fpsText")->text(), "15");

  // Page calls: the CAD bridge at the first draw, then the core's hook.
  std::vector<std::string> calls = page_calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "DrovikCommand(getClientConnectorInfo)");
  EXPECT_EQ(calls[1], "DrovikCommand(GetScript?GetDrovikZEQAdapter)");
  EXPECT_EQ(viewerServerProperty("user"), "me");
  EXPECT_EQ(viewerServerProperty("connectionAddr"), "0");
  char answer[512] = "";
  ViewerNativeJSStringHook& hook = *vw;
  EXPECT_TRUE(hook.call("clientConnectorFileRequest", "a.prt", answer));
  EXPECT_EQ(std::string(answer), reply_.substr(0, 511));

  // The banner's link and the notice's hint go to the browser.
  press(ctl->banner()->hwnd(), 580, 40);
  ASSERT_EQ(container_->navigations().size(), 1u);
  EXPECT_EQ(container_->navigations()[0].url, CTL_LINK_PRODUCT);
  EXPECT_EQ(container_->navigations()[0].flags, 2);
  EXPECT_EQ(container_->navigations()[0].frame, "_TOP");
  w32_send_message(ctl->copyright()->notice()->hwnd(), WM_MOUSEMOVE, 0, point(2, 2));
  EXPECT_EQ(container_->status_text(), CTL_LINK_COPYRIGHT);

  // Drawn through the view object: the banner picture at the top, a
  // toolbar button below it.
  std::vector<uint32_t> picture;
  ASSERT_EQ(container_->draw(600, 570, &picture), S_OK);
  std::vector<uint32_t> banner, spin;
  int w, h;
  ASSERT_TRUE(ctlres_bitmap_pixels("ZEQBANNER", &banner, &w, &h));
  for (auto [x, y] : {std::pair{0, 0}, std::pair{300, 40}, std::pair{599, 79}})
    EXPECT_EQ(picture[static_cast<size_t>(y) * 600 + x], banner[static_cast<size_t>(y) * 606 + x]);
  ASSERT_TRUE(ctlres_bitmap_pixels("SPIND", &spin, &w, &h));  // latched by "ortho"
  EXPECT_EQ(picture[static_cast<size_t>(81 + 10) * 600 + 17 + 3], spin[10 * 34 + 3]);
  container_->destroy();
}

TEST_F(Children, BrowsingPagesCallNothingAndAPageWithoutTheFunctionStillStarts) {
  CQJactiveXCtrl* ctl = make({{"zomname", test_part()}, {"zomtype", "jzvbrowse"}});
  ASSERT_NE(ctl, nullptr);
  show(600, 570);
  EXPECT_TRUE(page_calls().empty());
  EXPECT_NE(ctl->viewerWindow()->viewer(), nullptr);
  EXPECT_EQ(viewerServerProperty("connectionAddr"), "0");
  container_->destroy();
}

TEST_F(Children, StandaloneSwitchKeepsTheBridgeOff) {
  setenv("QORZEQ_STANDALONE", "", 1);
  CQJactiveXCtrl* ctl = make({{"zomname", test_part()}, {"zomtype", "jzv"}});
  unsetenv("QORZEQ_STANDALONE");
  ASSERT_NE(ctl, nullptr);
  show(600, 570);
  EXPECT_FALSE(ctl->cadBridge());
  EXPECT_TRUE(page_calls().empty());
  container_->destroy();
}

TEST_F(Children, HiddenChildrenLeaveTheRoomToTheViewer) {
  CQJactiveXCtrl* ctl = make({{"zomname", test_part()}, {"zeqtitle", "FALSE"}});
  ASSERT_NE(ctl, nullptr);
  show(600, 570);
  EXPECT_EQ(ctl->banner(), nullptr);
  RECT t = placed(ctl->toolbar()->hwnd());
  EXPECT_EQ(t.top, 0) << "the toolbar starts at the top";
  RECT v = placed(ctl->viewerWindow()->m_hWnd);
  EXPECT_EQ(v.top, 39);
  EXPECT_EQ(v.bottom, 544);
  container_->destroy();
}

TEST_F(Children, ShowFlagsPutByScriptHideAndMakeChildren) {
  CQJactiveXCtrl* ctl = make({{"zomname", test_part()}, {"showCopyright", "false"}});
  ASSERT_NE(ctl, nullptr);
  show(600, 570);
  EXPECT_EQ(ctl->copyright(), nullptr);
  VARIANT off = com_variant_bool(false), on = com_variant_bool(true);
  ASSERT_EQ(container_->call("showBanner", DISPATCH_PROPERTYPUT, {off}, nullptr), S_OK);
  EXPECT_FALSE(w32_is_window_visible(ctl->banner()->hwnd()));
  EXPECT_EQ(placed(ctl->toolbar()->hwnd()).top, 0);
  ASSERT_EQ(container_->call("showCopyright", DISPATCH_PROPERTYPUT, {on}, nullptr), S_OK);
  ASSERT_NE(ctl->copyright(), nullptr);
  EXPECT_EQ(placed(ctl->copyright()->hwnd()).top, 544);
  RECT v = placed(ctl->viewerWindow()->m_hWnd);
  EXPECT_EQ(v.top, 39);
  EXPECT_EQ(v.bottom, 544);
  container_->destroy();
}

}  // namespace
