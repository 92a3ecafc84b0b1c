// The browser control in a recording container: made by class id from a
// viewer page's PARAMs, its parameters, automation interface, render timer
// on the virtual clock, message painting and view-object picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "control/qjactivex_ctrl.h"
#include "control/qjactivex_module.h"
#include "control/tests/container_fixture.h"
#include "control/viewer_window.h"
#include "meshpart.h"
#include "platform/com/com_container.h"
#include "platform/registry/registry.h"
#include "platform/win32/win32_surface.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/appearance/tvr_scheme_color.h"
#include "viewer/viewer.h"
#include "zaz/cipstd/xobject.h"

// The core stays up for the whole program, as in a browser; the end of the
// program stops it so that nothing it made is left.
class CoreEnvironment : public ::testing::Environment {
 public:
  // Mesa's rasteriser threads are not instrumented: ThreadSanitizer would
  // report their own locks. One rendering thread draws the same pixels.
  void SetUp() override {
    // The last argument 0 keeps a thread count that the environment already gives, so one run can
    // choose its own; TEMP below is overwritten with 1 because its folder must belong to this run.
    setenv("LP_NUM_THREADS", "0", 0);
    // Pages with server lists make the server API object, which keeps its
    // local storage in the temporary folder: this run's own.
    setenv("TEMP", ctltest::run_dir("controlrun").c_str(), 1);
  }
  // Runs after the last test. By then each ContainerTest fixture has dropped its container in its
  // own TearDown, so the core is stopped with no control of a fixture still using it.
  void TearDown() override { ViewerDef::Viewer_Terminate(); }
};
::testing::Environment* const g_core = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

namespace {

using ctltest::Params;
using ctltest::pump;

// Debugger output of the test, line by line (without line ends).
std::vector<std::string>& traces() {
  // The list outlives a single test, so lines stay in it until ControlTest::SetUp clears them;
  // without that, the counts of one test would include lines of the tests before it.
  static std::vector<std::string> t;
  return t;
}
void trace_sink(const char* text, void*) { traces().push_back(text); }
// Counts whole lines only, not prefixes: "Timer calling UpdateRender" does not count "Timer
// calling UpdateRender(fly)", and "Stop" does not count "Timer stopped". The timer test relies on
// this to tell its ticks apart.
int count_trace(const std::string& line) {
  int n = 0;
  for (auto& t : traces()) n += t == line;
  return n;
}

// The same folder that CoreEnvironment gives to TEMP, so the written models lie beside whatever
// the server API stores there. File names chosen by tests must therefore stay distinct.
std::string data_dir() {
  static std::string dir = ctltest::run_dir("controlrun");
  return dir;
}

// The part is written once, on the first call, and shared by the later tests, so no test may
// change the file; newer_part_path() works on a copy. A failed write is reported in the test that
// happens to ask first, and the others then get the same empty path.
std::string part_path() {
  static std::string path = [] {
    meshpart::PartOptions o;
    o.colors = {{{0.9, 0.3, 0.2}, "red"}};
    std::string error;
    std::string p = meshpart::write_part(data_dir(), "cube", meshpart::cube(20), o, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }();
  return path;
}

std::string assembly_path() {
  static std::string path = [] {
    meshpart::PartOptions o;
    std::string error;
    meshpart::write_part(data_dir(), "ball", meshpart::sphere(12, 12, 24), o, &error);
    meshpart::write_part(data_dir(), "block", meshpart::cube(16), o, &error);
    // The assembly refers to its parts by the names they were written under, so both are written
    // first, into the same folder. Each placement is three axis rows and then an offset: the axes
    // are left unturned, and the block is moved 40 along x while the ball stays at the origin.
    std::vector<meshpart::Placement> places = {
        {"ball", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
        {"block", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {40, 0, 0}}},
    };
    std::string p = meshpart::write_assembly(data_dir(), "pair", places, o, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }();
  return path;
}

class ControlTest : public ctltest::ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so this one has to look
    // for the failure itself before it registers a class without the test's registry folder.
    if (HasFatalFailure()) return;
    // The class as the library registers it: its path is this program.
    ASSERT_TRUE(AfxOleRegisterControlClass(AfxGetInstanceHandle(), CLSID_QJactiveXCtrl, kQJactiveXProgId, 1, 1, 2,
                                           131473, com_guid("{7C3A9201-5B2E-4D68-9E41-2F6B8A0C5D17}"), 2, 0));
    // The module's exports come with its resource table into this program.
    ASSERT_NE(qjactivexResources(), nullptr);
    // Cleared before the sink is set, so the counts of a test start at zero with the first control
    // it makes. The modal log below is emptied for the same reason.
    traces().clear();
    w32_test_set_debug_sink(trace_sink, nullptr);
    AfxTestClearModalLog();
  }
  void TearDown() override {
    // The base goes first: it destroys the container while the sink is still set, so lines written
    // by the dying control still have somewhere to go. Only then is the sink taken away.
    ContainerTest::TearDown();
    w32_test_set_debug_sink(nullptr, nullptr);
  }

  // For calls that must succeed: a failing HRESULT fails the test without ending it, and the
  // result starts out initialised, so the caller gets a defined VARIANT to read. Tests that expect
  // an error code use container_->call() directly.
  VARIANT call(const char* name, std::vector<VARIANT> args = {}, uint16_t flags = DISPATCH_METHOD) {
    VARIANT r;
    com_variant_init(&r);
    EXPECT_EQ(container_->call(name, flags, std::move(args), &r), S_OK) << name;
    return r;
  }
};

TEST_F(ControlTest, ContainerMakesTheControlByClassIdItLoadsAPartAndItsPictureIsTheFrame) {
  // The manual clock has to stand before the control starts its render timer, since the ticks
  // below come only from clock.advance(). Times are in microseconds.
  zizManualClock clock(1'000'000);
  // Without banner, toolbar and strip the viewer window fills the control.
  CQJactiveXCtrl* ctl = make({{"zomname", part_path()}, {"zomclrscheme", "preKQZ"}, {"zomtype", "zeqprod"},
                              {"zeqtitle", "false"}, {"zeqcopyr", "false"}, {"zeqbuttonstyle", "nobuttons"}});
  ASSERT_NE(ctl, nullptr);
  int32_t status = 0;
  TvrGetStatus(&status);
  EXPECT_NE(status, kSessionNotInitialised);  // the control started the core
  EXPECT_EQ(ctl->fileName(), part_path());
  show(400, 300);

  ViewerWindowDlg* vw = ctl->viewerWindow();
  ASSERT_NE(vw, nullptr);
  EXPECT_TRUE(vw->initialised());
  EXPECT_EQ(vw->loadResult(), 0);
  ASSERT_NE(vw->viewer(), nullptr);
  ASSERT_NE(vw->model(), nullptr);
  EXPECT_EQ(vw->width(), 400);
  EXPECT_EQ(vw->height(), 300);
  EXPECT_TRUE(vw->timerRunning());

  // The timer runs on the virtual clock: a part leaves nothing waiting, so
  // the ticks only count.
  for (int i = 0; i < 10; ++i) {
    // One period of 80 ms per step, with the messages handled before the next step, so that ten
    // steps give exactly the ten ticks expected below.
    clock.advance(80'000);
    pump();
  }
  EXPECT_EQ(vw->idleTicks(), 10);

  std::vector<uint32_t> picture;
  ASSERT_EQ(container_->draw(400, 300, &picture), S_OK);
  int fw = 0, fh = 0;
  const uint32_t* frame = vw->viewer()->getFrameImage(&fw, &fh);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(fw, 400);
  ASSERT_EQ(fh, 300);
  int64_t off = 0, model_pixels = 0;
  // As components this is 0x30, 0x50, 0x65, that is 48, 80, 101. It serves only to tell model
  // pixels from background.
  const uint32_t bg = 0x00305065;  // the dark scheme's solid background
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      // The picture has its top row first and the frame its bottom row first, so rows are
      // mirrored: picture row 0 is compared with frame row 299, starting at index 299 * 400. The
      // mask drops the top byte, which is not part of the colour.
      uint32_t want = frame[static_cast<size_t>(fh - 1 - y) * fw + x] & 0xFFFFFF;
      // Differences are added up and checked once after the loops; an EXPECT in here could report
      // up to 120,000 failures for one wrong picture.
      off += picture[static_cast<size_t>(y) * 400 + x] != want;
      model_pixels += want != bg;
    }
  EXPECT_EQ(off, 0);
  // Guards the comparison above: an empty frame and an equally empty picture would agree in each
  // pixel and still show nothing of the part.
  EXPECT_GT(model_pixels, 100);  // the part is in the picture

  // Row 0 of the frame is the bottom; blue in bits 0-7, as the image reads.
  TvrImage* image = vw->viewer()->frameImage();
  ASSERT_NE(image, nullptr);
  // Two opposite corners and the centre. Here y indexes the frame without mirroring, because the
  // image counts its rows from the bottom as well.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{200, 150}, std::pair{399, 299}}) {
    int32_t r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(TvrImageGetPixel(image, x, y, &r, &g, &b, &a), 0);
    uint32_t p = frame[static_cast<size_t>(y) * fw + x];
    EXPECT_EQ(static_cast<int32_t>(p & 0xFF), b);
    EXPECT_EQ(static_cast<int32_t>(p >> 8 & 0xFF), g);
    EXPECT_EQ(static_cast<int32_t>(p >> 16 & 0xFF), r);
  }
  // Destroyed here and not left to TearDown, so that the final release can be counted while the
  // test still runs. make() has already let go of its own dispatch reference. The pointers ctl, vw
  // and frame must not be used after this line.
  container_->destroy();
  EXPECT_EQ(count_trace("CQJactiveXCtrl::OnFinalRelease"), 1);
}

}  // namespace

namespace {

std::string drawing_path() {
  static std::string path = [] {
    ViewerDef::Viewer_Initialize();  // the writer needs the graphics library
    std::string error;
    // Three sheet entries with default contents; their number is what SheetsOfADrawingAreClamped
    // expects the model to report.
    std::string p = meshpart::write_drawing(data_dir(), "three", meshpart::cube(20), {{}, {}, {}}, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }();
  return path;
}

// A part whose header names a newer file version than this program reads.
std::string newer_part_path() {
  static std::string path = [] {
    std::string src = part_path() + ".1", bytes;  // the file on disk has its version
    {
      FILE* f = std::fopen(src.c_str(), "rb");
      char buf[65536];
      size_t n;
      while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      if (f) std::fclose(f);
    }
    size_t at = bytes.find(" 540 ");
    EXPECT_NE(at, std::string::npos);
    // Old and new text are both five characters long, so the bytes behind them keep their offsets
    // and only the version differs. The blanks around the number keep the search from stopping
    // inside a longer one.
    if (at != std::string::npos) bytes.replace(at, 5, " 999 ");
    std::string p = data_dir() + "/newer.prt";
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

TEST_F(ControlTest, PageParametersSetFlagsSchemeFileAndBackgrounds) {
  double first[3], second[3];
  // The scheme colours are asked for before any control of this test exists, so the core has to be
  // started here; otherwise the result would depend on which tests ran earlier.
  ViewerDef::Viewer_Initialize();
  ASSERT_EQ(TvrGetSchemeBackgroundColors(first, second), 0);
  const ControlRgb schemeFirst{controlComponent(first[0]), controlComponent(first[1]), controlComponent(first[2])};
  const ControlRgb schemeSecond{controlComponent(second[0]), controlComponent(second[1]), controlComponent(second[2])};

  {
    SCOPED_TRACE("only zomname: everything shown, light scheme with the scheme's 3-D colours");
    // Each make() replaces container_, which ends the control of the block before. A pointer from
    // one block must therefore not be carried into the next.
    CQJactiveXCtrl* c = make({{"zomname", "a.prt"}});
    EXPECT_EQ(c->fileName(), "a.prt");
    EXPECT_TRUE(c->showBanner() && c->showToolbar() && c->showCopyright());
    EXPECT_FALSE(c->darkScheme());
    EXPECT_EQ(c->colours().chrome, kLightColours.chrome);
    EXPECT_EQ(c->colours().gradientFirst, schemeFirst);
    EXPECT_EQ(c->colours().gradientSecond, schemeSecond);
    // With no solidBGColor on the page, the solid background is the second scheme colour, not a
    // colour of its own.
    EXPECT_EQ(c->colours().solidBackground, schemeSecond);
    EXPECT_FALSE(c->solidPending() || c->gradientPending() || c->cadBridge());
  }
  {
    SCOPED_TRACE("capitals give the dark scheme; FALSE hides the banner");
    CQJactiveXCtrl* c = make({{"zomname", "a.prt"}, {"zomclrscheme", "PREKQZ"}, {"zeqtitle", "FALSE"},
                              {"zeqbuttonstyle", "NoButtons"}, {"zomtype", "jzvembed"}});
    EXPECT_TRUE(c->darkScheme());
    EXPECT_EQ(c->colours(), kDarkColours);
    EXPECT_FALSE(c->showBanner());
    EXPECT_FALSE(c->showToolbar());
    EXPECT_TRUE(c->showCopyright());
    EXPECT_TRUE(c->cadBridge());
  }
  {
    SCOPED_TRACE("both location lists clear the name; SRC gives it");
    // zomname comes after SRC in the page and still does not win: with both lists present the name
    // is the one from SRC. The server value also loses its closing slash, and in the next block a
    // value of just a slash ends up empty.
    CQJactiveXCtrl* c = make({{"SRC", "from-src.prt"}, {"zomname", "a.prt"}, {"locParamNames", "server;ws"},
                              {"locParamValues", "h;w1"}, {"jzvserver", "http://h/"}, {"jzvlocation", "ws"}});
    EXPECT_EQ(c->fileName(), "from-src.prt");
    EXPECT_EQ(CQJactiveXCtrl::locParamNames(), "server;ws");
    EXPECT_EQ(c->server(), "http://h");
    EXPECT_EQ(c->location(), "ws");
  }
  {
    SCOPED_TRACE("booleans of the show flags; absent ones keep the flag");
    CQJactiveXCtrl* c = make({{"zomname", "a.prt"}, {"showTitle", "false"}, {"showBanner", "true"},
                              {"showToolbar", "0"}, {"jzvserver", "/"}});
    EXPECT_TRUE(c->showBanner());
    EXPECT_FALSE(c->showToolbar());
    EXPECT_TRUE(c->showCopyright());
    EXPECT_EQ(c->server(), "");
  }
  {
    SCOPED_TRACE("colour texts");
    // Hex pairs become components: 30, 50, 65 give 48, 80, 101. "#12" is too short and "1234567"
    // has the right length but no hash, so both are refused, the scheme's gradient stays, and
    // gradientPending() is not set by them.
    CQJactiveXCtrl* c = make({{"zomname", "a.prt"}, {"solidBGColor", "#305065"}, {"topBGColor", "#12"},
                              {"bottomBGColor", "1234567"}});
    EXPECT_EQ(c->colours().solidBackground, (ControlRgb{48, 80, 101}));
    EXPECT_TRUE(c->solidPending());
    EXPECT_FALSE(c->gradientPending());
    EXPECT_EQ(c->colours().gradientSecond, schemeSecond);
    EXPECT_EQ(c->colours().gradientFirst, schemeFirst);
  }
  {
    SCOPED_TRACE("older data: the name is dropped");
    // The zeqtitle parameter is not applied either: the page asks for no banner, yet the banner
    // stays at its default of shown.
    CQJactiveXCtrl* c = make({{"_Version", "65536"}, {"zomname", "a.prt"}, {"zeqtitle", "false"}});
    EXPECT_EQ(c->fileName(), "");
    EXPECT_TRUE(c->showBanner());
  }
  {
    SCOPED_TRACE("the standalone switch turns the bridge off");
    setenv("QORZEQ_STANDALONE", "", 1);
    CQJactiveXCtrl* c = make({{"zomtype", "jzv"}});
    // Taken away as soon as the control is made, so that controls made later in this process do
    // not see the switch.
    unsetenv("QORZEQ_STANDALONE");
    EXPECT_FALSE(c->cadBridge());
  }
}

// The class id is spelt out as a constant (the class factory copies it
// while statics are made); it must stay the registered one.
TEST(ControlClassId, ConstantIsTheRegisteredId) {
  EXPECT_TRUE(CLSID_QJactiveXCtrl == com_guid("{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}"));
}

// The refused texts each break one rule: "1234567" has seven characters but no hash, "#30506G" has
// a letter beyond F, "#3050651" has one digit too many.
TEST(ControlColourText, AcceptsOnlyHashAndSixDigits) {
  const struct {
    const char* text;
    bool ok;
    ControlRgb rgb;
  } cases[] = {
      {"#305065", true, {48, 80, 101}}, {"#FFffFF", true, {255, 255, 255}}, {"#12", false, {}},
      {"1234567", false, {}},           {"#30506G", false, {}},             {"#3050651", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No parsed component can be -1, so a parser that stores some components before it finds a bad
    // digit would show here.
    ControlRgb out{-1, -1, -1};
    EXPECT_EQ(controlParseColour(c.text, &out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.rgb);
    } else {
      EXPECT_EQ(out, (ControlRgb{-1, -1, -1}));  // untouched
    }
  }
}

TEST_F(ControlTest, SolidBackgroundFromThePageReachesTheGraphicsWindow) {
  // The solid colour and both gradient colours are the same, so the corner read below has one
  // expected colour whichever kind of background the window draws.
  CQJactiveXCtrl* c = make({{"zomname", part_path()}, {"solidBGColor", "#305065"}, {"bottomBGColor", "#305065"},
                            {"topBGColor", "#305065"}});
  show(200, 150);
  ASSERT_NE(c->viewerWindow()->viewer(), nullptr);
  EXPECT_TRUE(c->solidPending());  // the first draw came before the Viewer
  std::vector<uint32_t> picture;
  ASSERT_EQ(container_->draw(200, 150, &picture), S_OK);
  EXPECT_FALSE(c->solidPending());  // the next draw found it
  EXPECT_FALSE(c->gradientPending());
  int w, h;
  const uint32_t* frame = c->viewerWindow()->viewer()->getFrameImage(&w, &h);
  ASSERT_NE(frame, nullptr);
  // A corner holds background only; the renderer's conversion to bytes may
  // round a component down by one.
  const uint32_t corner = frame[0];
  EXPECT_NEAR(static_cast<int>(corner >> 16 & 0xFF), 48, 1);
  EXPECT_NEAR(static_cast<int>(corner >> 8 & 0xFF), 80, 1);
  EXPECT_NEAR(static_cast<int>(corner & 0xFF), 101, 1);
}

// "bottomBGColor" is the gradient's first colour, which shows at the top.
TEST_F(ControlTest, BottomColourOfThePageShowsAtTheTop) {
  CQJactiveXCtrl* c = make({{"zomname", part_path()}, {"bottomBGColor", "#FF0000"}, {"topBGColor", "#0000FF"}});
  EXPECT_EQ(c->colours().gradientFirst, (ControlRgb{255, 0, 0}));
  EXPECT_EQ(c->colours().gradientSecond, (ControlRgb{0, 0, 255}));
  show(200, 150);
  // Nobody needs this picture; the draw is made because a draw that finds the Viewer is what hands
  // the page's gradient over and clears the pending flag.
  ASSERT_EQ(container_->draw(200, 150, nullptr), S_OK);
  EXPECT_FALSE(c->gradientPending());
  // A new frame is rendered so that the pixels read next were certainly made after the gradient
  // was handed over.
  c->viewerWindow()->render();
  int w, h;
  const uint32_t* frame = c->viewerWindow()->viewer()->getFrameImage(&w, &h);
  ASSERT_NE(frame, nullptr);
  const uint32_t top = frame[static_cast<size_t>(h - 1) * w], bottom = frame[0];  // rows run bottom-up
  // Only red against blue is compared, not exact values: the sample points need not have the pure
  // end colours of the gradient, but the stronger component tells which end lies there.
  EXPECT_GT(top >> 16 & 0xFF, top & 0xFF) << std::hex << top;
  EXPECT_GT(bottom & 0xFF, bottom >> 16 & 0xFF) << std::hex << bottom;
}

// A draw into a printer page paints the viewer window's picture into it.
TEST_F(ControlTest, DrawingIntoAPrinterPagePaintsTheViewerWindow) {
  // Without the strips the viewer window fills the page.
  CQJactiveXCtrl* c = make({{"zomname", part_path()}, {"zeqtitle", "false"}, {"zeqcopyr", "false"},
                            {"zeqbuttonstyle", "nobuttons"}});
  show(160, 120);
  ASSERT_NE(c->viewerWindow()->viewer(), nullptr);
  CDC page;
  ASSERT_TRUE(page.CreateCompatibleDC(nullptr));
  CBitmap paper;
  ASSERT_TRUE(paper.CreateCompatibleBitmap(nullptr, 160, 120));
  page.SelectObject(paper.m_hObject);
  // Makes the memory context pass for a printer page. The first two values must match the size of
  // the paper bitmap, here 160 by 120.
  W32PageCaps caps{160, 120, 300, 10, 10};
  ASSERT_TRUE(w32_set_page_caps(page.m_hDC, &caps));
  RECT bounds{0, 0, 160, 120};
  // Called directly, with this page as the target, because container_->draw() returns a picture
  // and takes no context from the test.
  c->OnDraw(&page, bounds, bounds);
  std::vector<uint32_t> printed;
  int w, h;
  page.DeleteDC();  // lets the paper go
  ASSERT_TRUE(w32_read_bitmap(paper.m_hObject, &printed, &w, &h));
  int fw, fh;
  const uint32_t* frame = c->viewerWindow()->viewer()->getFrameImage(&fw, &fh);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(fw, 160);
  int64_t off = 0;
  // Rows are mirrored as in the view-object comparison: printed row 0 is frame row 119, which
  // starts at 119 * 160 = 19,040.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) off += printed[static_cast<size_t>(y) * 160 + x] != (frame[static_cast<size_t>(119 - y) * 160 + x] & 0xFFFFFF);
  EXPECT_EQ(off, 0);
}

// A view-object draw before activation has no window to parent the
// children: none are made until the control has its own.
TEST_F(ControlTest, ViewObjectDrawBeforeActivationMakesNoChildren) {
  CQJactiveXCtrl* c = make({{"zomname", part_path()}, {"zeqtitle", "false"}, {"zeqcopyr", "false"},
                            {"zeqbuttonstyle", "nobuttons"}});
  std::vector<uint32_t> picture;
  ASSERT_EQ(container_->draw(120, 90, &picture), S_OK);
  EXPECT_FALSE(c->childrenCreated());
  EXPECT_EQ(c->viewerWindow(), nullptr);
  // A second draw without a window must not leave anything behind that keeps show() from making
  // the children afterwards.
  ASSERT_EQ(container_->draw(120, 90, &picture), S_OK);
  show(120, 90);
  EXPECT_TRUE(c->childrenCreated());
  EXPECT_EQ(c->parentWindow(), c->m_hWnd);
  ASSERT_NE(c->viewerWindow(), nullptr);
  EXPECT_NE(c->viewerWindow()->viewer(), nullptr);
}

TEST_F(ControlTest, AutomationByNameWithItsIdsAndTypes) {
  CQJactiveXCtrl* c = make({{"zomname", part_path()}});
  auto d = container_->dispatch();
  // The mixed spelling is deliberate: names have to be found whatever their case. The ids run from
  // 1 to 15 in this order, and pages or hosts may have bound to the numbers, so new members must
  // not shift them. AboutBox has the standard negative id.
  const struct {
    const char* name;
    DISPID id;
  } ids[] = {{"showBanner", 1},      {"SHOWCOPYRIGHT", 2},     {"showtoolbar", 3},      {"setFileName", 4},
             {"refit", 5},           {"setViewMode", 6},       {"getViewMode", 7},      {"setNavigationMode", 8},
             {"getNavigationMode", 9}, {"SetRenderStyle", 10}, {"getRenderStyle", 11},  {"getNumberSheets", 12},
             {"getCurrentSheet", 13}, {"setCurrentSheet", 14}, {"readTrailLine", 15},   {"aboutbox", -552}};
  for (const auto& i : ids) {
    SCOPED_TRACE(i.name);
    BSTR name = com_bstr_from_narrow(i.name);
    const OLECHAR* names[] = {name};
    DISPID id = 0;
    // Expectations rather than ASSERTs in this loop, so that a mismatch does not return before the
    // BSTR is freed.
    EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, i.id);
    com_bstr_free(name);
  }
  VARIANT r;
  EXPECT_EQ(container_->call("setRenderStyles", DISPATCH_METHOD, {com_variant_i2(1)}, &r), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(container_->call("setRenderStyle", DISPATCH_METHOD, {}, &r), DISP_E_BADPARAMCOUNT);
  // Text is refused only when it cannot be read as a number: "shade" is a type mismatch, while "7"
  // is accepted below and stored as 7.
  EXPECT_EQ(container_->call("setRenderStyle", DISPATCH_METHOD, {com_variant_str("shade")}, &r), DISP_E_TYPEMISMATCH);

  // Before the viewer window: queries answer -1 or the stored value.
  for (const char* q : {"getCurrentSheet", "getNumberSheets"}) {
    r = call(q);
    EXPECT_EQ(r.vt, VT_I2);
    EXPECT_EQ(r.iVal, -1) << q;
  }
  r = call("setCurrentSheet", {com_variant_i2(2)});
  EXPECT_EQ(r.iVal, -1);
  call("setRenderStyle", {com_variant_str("7")});  // text converts
  r = call("getRenderStyle");
  EXPECT_EQ(r.iVal, 7);
  r = call("showBanner", {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(r.vt, VT_BOOL);
  EXPECT_EQ(r.boolVal, VARIANT_TRUE);

  show(300, 200);
  Viewer* v = c->viewerWindow()->viewer();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getRenderStyle(), 3);  // set at the first paint without a toolbar
  call("setRenderStyle", {com_variant_i2(1)});
  EXPECT_EQ(v->getRenderStyle(), 1);
  // The page's value and the Viewer's value are kept apart. The number 7 reaches the Viewer as
  // style 3, yet getRenderStyle goes on answering 7. View mode behaves alike: 5 becomes 1 in the
  // Viewer and is still reported as 5.
  call("setRenderStyle", {com_variant_i2(7)});
  EXPECT_EQ(v->getRenderStyle(), 3);
  EXPECT_EQ(call("getRenderStyle").iVal, 7);
  call("setViewMode", {com_variant_i2(5)});
  EXPECT_EQ(v->getViewMode(), 1);
  EXPECT_EQ(call("getViewMode").iVal, 5);
  call("setNavigationMode", {com_variant_i2(1)});
  EXPECT_EQ(c->viewerWindow()->getNavigationMode(), 1);
  EXPECT_EQ(call("getNumberSheets").iVal, -1);  // a part has no sheets
  EXPECT_EQ(call("setCurrentSheet", {com_variant_i2(2)}).iVal, -1);

  call("showBanner", {com_variant_bool(false)}, DISPATCH_PROPERTYPUT);
  EXPECT_FALSE(c->showBanner());
  EXPECT_TRUE(c->IsModified());
  call("AboutBox");
  ASSERT_FALSE(AfxTestModalLog().empty());
  EXPECT_EQ(AfxTestModalLog().back().kind, "dialog");
}

TEST_F(ControlTest, SheetsOfADrawingAreClamped) {
  const std::string drw = drawing_path();
  {
    // Loads the drawing without the control first, so that a failure of the file or the loader is
    // told apart from one in the control. The model is disposed of before the ASSERT, which could
    // otherwise return and leak it.
    auto* m = static_cast<Model*>(ModelDef::Model_Create("ModelD"));
    const int sheets = m->LoadModelWithFlag(drw.c_str(), 1);
    xobjectDispose(m);
    ASSERT_EQ(sheets, 3) << "the viewer API loads the drawing's three sheets";
  }
  CQJactiveXCtrl* c = make({{"zomname", drw}});
  show(300, 200);
  ASSERT_EQ(c->viewerWindow()->loadResult(), 3);
  EXPECT_EQ(call("getNumberSheets").iVal, 3);
  // Sheets count from 1, and the answer is the sheet really chosen: 0 is raised to 1, 9 is lowered
  // to the last sheet 3, and 2 passes unchanged.
  EXPECT_EQ(call("setCurrentSheet", {com_variant_i2(0)}).iVal, 1);
  EXPECT_EQ(call("setCurrentSheet", {com_variant_i2(9)}).iVal, 3);
  EXPECT_EQ(call("getCurrentSheet").iVal, 3);
  EXPECT_EQ(call("setCurrentSheet", {com_variant_i2(2)}).iVal, 2);
}

TEST_F(ControlTest, RenderTimerOnTheVirtualClock) {
  zizManualClock clock(5'000'000);
  CQJactiveXCtrl* c = make({{"zomname", part_path()}});
  show(300, 200);
  ViewerWindowDlg* vw = c->viewerWindow();
  ASSERT_TRUE(vw->timerRunning());
  // Advances the time and then handles the messages; without the pump a due timer would never
  // reach the window.
  auto tick = [&](int64_t us) {
    clock.advance(us);
    pump();
  };
  {
    SCOPED_TRACE("nothing waiting: 300 s of 80 ms ticks, then the timer stops itself");
    // 300 s divided by 80 ms is 3,750 ticks. The loop starts at 1 and so makes 3,749 of them,
    // leaving the timer running with one to go; the single tick after it has to be the one that
    // stops it.
    for (int i = 1; i < 3750; ++i) tick(80'000);
    EXPECT_TRUE(vw->timerRunning());
    EXPECT_EQ(vw->idleTicks(), 3749);
    EXPECT_EQ(count_trace("Timer stopped"), 0);
    tick(80'000);
    EXPECT_FALSE(vw->timerRunning());
    EXPECT_EQ(count_trace("Timer stopped"), 1);
    EXPECT_EQ(count_trace("Timer calling UpdateRender"), 0);
  }
  {
    SCOPED_TRACE("frame rates: the period, restarting only a running timer");
    const struct {
      int fps;
      UINT ms;
    } rates[] = {{1, 909}, {10, 90}, {20, 45}, {25, 36}};
    // The periods fit 1000 / (1.1 * fps) milliseconds with the fraction cut off: 20 frames give
    // 45.45, so 45, and 25 give 36.36, so 36. The timer was stopped by the block above, and
    // setting a rate must not start it.
    for (const auto& r : rates) {
      vw->setFrameRate(r.fps, 0);
      EXPECT_EQ(vw->timerInterval(), r.ms) << r.fps;
      EXPECT_FALSE(vw->timerRunning());
    }
    vw->startRenderTimer();
    vw->setFrameRate(20, 0);
    EXPECT_TRUE(vw->timerRunning());
    // One millisecond short of the 45 ms period nothing may fire, and the next millisecond
    // completes it. The 0 also shows that the thousands of idle ticks counted earlier were dropped
    // on the restart.
    tick(44'000);
    EXPECT_EQ(vw->idleTicks(), 0);
    tick(1'000);
    EXPECT_EQ(vw->idleTicks(), 1);
  }
  {
    SCOPED_TRACE("Off: the longest period, never firing");
    vw->setFrameRate(0, 0);
    EXPECT_EQ(vw->timerInterval(), ViewerWindowDlg::kLongestInterval);
    EXPECT_TRUE(vw->timerRunning());
    // Ten steps of 100 s, 1,000 s in all, without a tick: the timer counts as running although its
    // period is longer than that.
    for (int i = 0; i < 10; ++i) tick(100'000'000);
    EXPECT_EQ(vw->idleTicks(), 0);
  }
  {
    SCOPED_TRACE("Ctrl-drag in fly-through updates on every tick");
    vw->setFrameRate(10, 0);
    // Stopped first, so that the running timer seen after the button press must have been started
    // by the press itself.
    vw->stopRenderTimer();
    call("setViewMode", {com_variant_i2(1)});
    call("setNavigationMode", {com_variant_i2(1)});
    // The position packs y into the high half and x into the low half: the drag starts at 50, 50
    // and the move below goes to x 70, y 60.
    w32_send_message(vw->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, (50 << 16) | 50);
    EXPECT_TRUE(vw->timerRunning());
    EXPECT_EQ(w32_get_capture(), vw->m_hWnd);
    w32_send_message(vw->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, (60 << 16) | 70);
    for (int i = 0; i < 5; ++i) tick(90'000);
    EXPECT_EQ(count_trace("Timer calling UpdateRender(fly)"), 5);
    // Ticks that update the picture do not count as idle, so a long drag does not bring the 300 s
    // stop any nearer.
    EXPECT_EQ(vw->idleTicks(), 0);
    w32_send_message(vw->m_hWnd, WM_LBUTTONUP, MK_LBUTTON, (60 << 16) | 70);
    EXPECT_EQ(w32_get_capture(), 0u);
    // The timer keeps running after the button is released, but this tick finds nothing to do: it
    // adds an idle tick and no further update.
    tick(90'000);
    EXPECT_EQ(count_trace("Timer calling UpdateRender(fly)"), 5);
    EXPECT_EQ(vw->idleTicks(), 1);
  }
  {
    SCOPED_TRACE("the browser's stop command stops the timer");
    ASSERT_EQ(container_->stop(), S_OK);
    EXPECT_FALSE(vw->timerRunning());
    EXPECT_EQ(count_trace("Stop"), 1);
  }
}

TEST_F(ControlTest, AnAssemblyLoadingOnTheWorkerThreadUpdatesUntilMerged) {
  zizManualClock clock(9'000'000);
  CQJactiveXCtrl* c = make({{"zomname", assembly_path()}});
  show(300, 200);
  ViewerWindowDlg* vw = c->viewerWindow();
  ASSERT_GE(vw->loadResult(), 0);
  // The load runs on a real thread, which the manual clock does not drive, so the limit is
  // measured in real time. It keeps a load that never ends from hanging the test program.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (vw->model()->loadedItemsWaiting()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the background load did not end";
    // The sleep gives the worker real time to load; the advance then gives the render timer one
    // virtual period, in which it can merge what has arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clock.advance(80'000);
    pump();
  }
  const int updates = count_trace("Timer calling UpdateRender");
  EXPECT_GT(updates, 0);
  // Once nothing is waiting, five more periods must add five idle ticks and no update. That the
  // count is exactly 5 also shows that no idle ticks remain from the time of loading.
  for (int i = 0; i < 5; ++i) {
    clock.advance(80'000);
    pump();
  }
  EXPECT_EQ(count_trace("Timer calling UpdateRender"), updates);
  EXPECT_EQ(vw->idleTicks(), 5);
}

// Rows of the window that hold message text (not the chrome colour).
std::vector<int> text_rows(HWND hwnd, int* minx, int* maxx, uint32_t chrome) {
  // The rows come back in rising order, top row first. If no pixel differs from the chrome they
  // are empty, with minx at the window width and maxx at -1, so the rows must be checked before
  // the two limits mean anything.
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  w32_read_surface(hwnd, &px, &w, &h);
  std::vector<int> rows;
  *minx = w;
  *maxx = -1;
  for (int y = 0; y < h; ++y) {
    bool any = false;
    for (int x = 0; x < w; ++x)
      if (px[static_cast<size_t>(y) * w + x] != chrome) {
        any = true;
        *minx = std::min(*minx, x);
        *maxx = std::max(*maxx, x);
      }
    if (any) rows.push_back(y);
  }
  return rows;
}

TEST_F(ControlTest, FailedLoadsShowTheirMessageCentred) {
  const uint32_t chrome = 0xE3E4DC;
  {
    SCOPED_TRACE("unsupported version: one line, centred");
    CQJactiveXCtrl* c = make({{"zomname", newer_part_path()}, {"zeqtitle", "false"}, {"zeqcopyr", "false"}, {"zeqbuttonstyle", "nobuttons"}});
    show(400, 300);
    ViewerWindowDlg* vw = c->viewerWindow();
    EXPECT_EQ(vw->loadResult(), -2);
    EXPECT_EQ(vw->viewer(), nullptr);
    EXPECT_EQ(vw->model(), nullptr);
    EXPECT_EQ(vw->messageLine1(), "Incompatible File Version.");
    EXPECT_EQ(vw->messageLine2(), "");
    int minx, maxx;
    std::vector<int> rows = text_rows(vw->m_hWnd, &minx, &maxx, chrome);
    ASSERT_FALSE(rows.empty());
    // 26 cells of 8 x 13: line 1 at x 96, top (300 - 13) / 2 - 13 / 2.
    EXPECT_GE(rows.front(), 137);
    EXPECT_LT(rows.back(), 150);
    EXPECT_GE(minx, 96);
    EXPECT_LT(maxx, 96 + 208);
    // Compares the free space left and right of the ink inside the text box. It may differ by up
    // to one cell of 8, since glyphs do not fill their cells evenly.
    EXPECT_LE(std::abs((minx - 96) - (96 + 208 - 1 - maxx)), 8);

    // The view-object picture paints the same lines.
    std::vector<uint32_t> picture;
    ASSERT_EQ(container_->draw(400, 300, &picture), S_OK);
    std::vector<uint32_t> screen;
    int w, h;
    ASSERT_TRUE(w32_read_surface(vw->m_hWnd, &screen, &w, &h));
    EXPECT_EQ(picture, screen);
    EXPECT_EQ(call("getNumberSheets").iVal, -1);
  }
  {
    SCOPED_TRACE("a missing file in a narrow window: the short lines");
    CQJactiveXCtrl* c = make({{"zomname", data_dir() + "/missing.prt"}, {"zeqtitle", "false"}, {"zeqcopyr", "false"}, {"zeqbuttonstyle", "nobuttons"}});
    show(300, 200);
    ViewerWindowDlg* vw = c->viewerWindow();
    EXPECT_EQ(vw->loadResult(), -1);
    // The message members keep the full texts even in a narrow window; the shorter lines exist
    // only in what is painted, which is why the pixels are checked below.
    EXPECT_EQ(vw->messageLine1(), "Graphics data not available.");
    EXPECT_EQ(vw->messageLine2(), ViewerWindowDlg::kHelpHint);
    int minx, maxx;
    std::vector<int> rows = text_rows(vw->m_hWnd, &minx, &maxx, chrome);
    ASSERT_FALSE(rows.empty());
    // "Graphics Data" (13 cells) over "not Available." (14 cells).
    const int top1 = (200 - 13) / 2 - 13 / 2;
    // top1 is 93 - 6 = 87, so two lines of 13 fill rows 87 to 112. The wider line has 14 * 8 = 112
    // pixels, which centred in 300 run from x 94 to 205.
    EXPECT_GE(rows.front(), top1);
    EXPECT_LT(rows.back(), top1 + 26);
    EXPECT_GE(minx, (300 - 112) / 2);
    EXPECT_LT(maxx, (300 - 112) / 2 + 112);
  }
  {
    SCOPED_TRACE("server lists without a name: the first paint asks the server, which names no model");
    CQJactiveXCtrl* c = make({{"locParamNames", "locType;pathToModel"}, {"locParamValues", "Other;a.prt"},
                              {"zeqbuttonstyle", "nobuttons"}});
    EXPECT_EQ(c->fileName(), "");
    // The count belongs to the process and has been raised by earlier controls, so only its growth
    // can be tested: the first paint makes one load, even though no model is named.
    const unsigned loads = ViewerWindowDlg::loadCount();
    show(300, 200);
    ViewerWindowDlg* vw = c->viewerWindow();
    EXPECT_EQ(ViewerWindowDlg::loadCount(), loads + 1);
    EXPECT_EQ(vw->loadResult(), -1);
    EXPECT_EQ(vw->messageLine1(), "Graphics data not available.");
  }
}

TEST_F(ControlTest, ModelsAreNamedByTheLoadCountAndFreedWhenReplaced) {
  CQJactiveXCtrl* c = make({{"zomname", part_path()}});
  show(200, 150);
  ViewerWindowDlg* vw = c->viewerWindow();
  ASSERT_NE(vw->model(), nullptr);
  unsigned before = ViewerWindowDlg::loadCount();
  // A failed load also frees the old model and takes a number, which is why two calls raise the
  // count by 2 although only one of them brings a model.
  call("setFileName", {com_variant_str(data_dir().append("/missing.prt").c_str())});
  EXPECT_EQ(vw->loadResult(), -1);
  EXPECT_EQ(vw->model(), nullptr);
  call("setFileName", {com_variant_str(part_path().c_str())});
  EXPECT_EQ(vw->loadResult(), 0);
  ASSERT_NE(vw->model(), nullptr);
  EXPECT_EQ(ViewerWindowDlg::loadCount(), before + 2);
  // The name: "Model" and '0' plus the count before this load.
  char want[8] = "Model";
  // One character holds the whole number. With before at 5 the missing file used 5 and this load
  // 6, giving "Model6"; a number of 10 gives the character after '9', a colon, and not two digits.
  want[5] = static_cast<char>('0' + (before + 1) % 256);
  want[6] = 0;
  std::string name;
  for (const char16_t* p = vw->model()->name(); *p; ++p) name.push_back(static_cast<char>(*p));
  EXPECT_EQ(name, want);
}

TEST_F(ControlTest, TwoControlsShareOneCore) {
  // Both lists given: the name comes from "SRC".
  CQJactiveXCtrl* first = make({{"SRC", part_path()}, {"locParamNames", "a"}, {"locParamValues", "1"}});
  ASSERT_NE(first, nullptr);
  // Moved aside because the next make() replaces container_ and would otherwise destroy the first
  // control. Both are alive from here until firstContainer is reset at the end, while the second
  // still exists.
  auto firstContainer = std::move(container_);
  CQJactiveXCtrl* second = make({{"SRC", part_path()}, {"locParamNames", "b"}, {"locParamValues", "2"}});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(CQJactiveXCtrl::locParamNames(), "b");  // one pair per process
  int32_t status = 0;
  TvrGetStatus(&status);
  EXPECT_NE(status, kSessionNotInitialised);
  ASSERT_EQ(firstContainer->activate(200, 150), S_OK);
  show(200, 150);
  pump();
  ASSERT_NE(first->viewerWindow(), nullptr);
  ASSERT_NE(second->viewerWindow(), nullptr);
  EXPECT_NE(first->viewerWindow()->viewer(), nullptr);
  EXPECT_NE(second->viewerWindow()->viewer(), nullptr);
  firstContainer.reset();
}

// The picture of a frame at a place in a context: the overlap of frame and
// window (their sizes differ by rounding) comes from the frame's top rows,
// the rest of the window is chrome, and nothing outside the window changes.
TEST(ControlPaintFrame, CopiesTheOverlapAndFillsTheRestWithChrome) {
  // The target is larger than the window and the window is set in at 2, 1, so a border of
  // untouched pixels surrounds it on each side and a paint beyond any edge is noticed.
  constexpr int kBw = 12, kBh = 8, kX = 2, kY = 1;
  // kOutside is the fill colour W32_RGB(1, 2, 3) as the bitmap is read back, with red in bits
  // 16-23. The three colours differ, so a wrong pixel tells where it came from.
  constexpr uint32_t kOutside = 0x010203, kChrome = 0xE3E4DC;
  const ControlRgb chrome{0xE3, 0xE4, 0xDC};
  struct Case {
    const char* name;
    int w, h, fw, fh;
    bool frame;
  };
  const Case kCases[] = {
      {"same size", 6, 5, 6, 5, true},
      {"frame wider, shorter", 6, 5, 8, 3, true},
      {"frame narrower, taller", 6, 5, 4, 7, true},
      {"no frame", 6, 5, 0, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> frame(static_cast<size_t>(c.fw) * c.fh);
    // Gives each pixel of a frame its own value, so a shifted or mirrored copy cannot pass. The
    // largest index is 29, giving 0x1D5791, which stays clear of the top byte; that byte is set to
    // show that it is dropped.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010305);
    CBitmap target;
    ASSERT_TRUE(target.CreateCompatibleBitmap(nullptr, kBw, kBh));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    HGDIOBJ old = dc.SelectObject(target.m_hObject);
    dc.FillSolidRect(0, 0, kBw, kBh, W32_RGB(1, 2, 3));
    // Success is expected without a frame too: the whole window is then filled with chrome.
    EXPECT_TRUE(controlPaintFrame(&dc, kX, kY, c.w, c.h, chrome, c.frame ? frame.data() : nullptr, c.fw, c.fh, {}));
    dc.SelectObject(old);
    std::vector<uint32_t> px;
    int bw = 0, bh = 0;
    ASSERT_TRUE(w32_read_bitmap(target.m_hObject, &px, &bw, &bh));
    int64_t off = 0;
    for (int y = 0; y < kBh; ++y)
      for (int x = 0; x < kBw; ++x) {
        const int i = x - kX, j = y - kY;  // window pixel, top row first
        uint32_t want = kOutside;
        // In the wider, shorter case window rows 0 to 2 take frame rows 2 to 0, frame columns 6
        // and 7 are cut off, and window rows 3 and 4 are chrome. In the narrower, taller case rows
        // 0 to 4 take frame rows 6 to 2, and columns 4 and 5 are chrome.
        if (i >= 0 && j >= 0 && i < c.w && j < c.h)
          want = i < c.fw && j < c.fh ? frame[static_cast<size_t>(c.fh - 1 - j) * c.fw + i] & 0xFFFFFF : kChrome;
        off += px[static_cast<size_t>(y) * kBw + x] != want;
      }
    EXPECT_EQ(off, 0);
  }
}

}  // namespace
