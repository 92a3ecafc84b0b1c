// The page host shows the sample in a window on an X server of the test's
// own, and a person's input, sent by another X client, does what the
// navigation and the toolbar say: the middle button spins, with Shift pans
// and with Ctrl zooms, the left and right buttons move nothing, the
// toolbar's style buttons and frame-rate menu work, a click on a cube
// highlights it, a new window size gives a frame of that size and closing
// the window ends the host with 0. The screen is read back from the server.
// On a part with a coarse level, a drag at 10 frames a second draws the
// coarse level while it runs and full detail when it ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launch/pagewriter/pagewriter.h"
#include "meshpart.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/win32/tests/xvfb_server.h"
#include "testsupport/scoped_env.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

// After GoogleTest, whose names X's macros (None) would take.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The page's layout: the banner's 80 rows, then the toolbar, whose 34-pixel
// buttons are laid out from x 17 (spin, fly | refit | back, forward | wire,
// hidden, nohid, shade | ortho, persp | fps).
constexpr int kToolbarY = 80 + 17;
constexpr int kWireX = 229 + 17, kHiddenX = 263 + 17, kShadeX = 331 + 17, kFpsX = 467 + 17;
constexpr int kViewerTop = 114, kViewerBottom = 520;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;  // 0x00RRGGBB, rows top first
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// The red of the sample's cubes in the viewer area: how many pixels, their
// box and centre.
struct Silhouette {
  int count = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  double cx = 0, cy = 0;
  int area() const { return count ? (right - left) * (bottom - top) : 0; }
};

Silhouette silhouette(const Picture& p) {
  Silhouette s;
  for (int y = kViewerTop; y < std::min(kViewerBottom, p.height); ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.at(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r < 90 || r < g + 50 || r < b + 50) continue;
      ++s.count;
      s.left = std::min(s.left, x);
      s.right = std::max(s.right, x + 1);
      s.top = std::min(s.top, y);
      s.bottom = std::max(s.bottom, y + 1);
      s.cx += x;
      s.cy += y;
    }
  if (s.count) s.cx /= s.count, s.cy /= s.count;
  return s;
}

int differing(const Picture& a, const Picture& b, int top = 0, int bottom = 1 << 30) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = top; y < std::min(bottom, a.height); ++y)
    for (int x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

// A BMP or TIFF as rows of 0x00RRGGBB, top first (ImageMagick reads it).
Picture read_picture(const std::string& path) {
  Picture p;
  FILE* in = popen(("convert '" + path + "' -depth 8 ppm:- 2>/dev/null").c_str(), "r");
  if (!in) return p;
  int w = 0, h = 0, max = 0;
  if (fscanf(in, "P6 %d %d %d", &w, &h, &max) == 3 && fgetc(in) != EOF && w > 0 && h > 0 && w <= 8192 &&
      h <= 8192 && max == 255) {
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    if (fread(rgb.data(), 1, rgb.size(), in) == rgb.size()) {
      p.width = w;
      p.height = h;
      p.px.resize(static_cast<size_t>(w) * h);
      for (size_t i = 0; i < p.px.size(); ++i)
        p.px[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
  }
  pclose(in);
  return p;
}

// Pixels of the viewer area unlike its top left corner's colour: the lines
// of a drawing on its ground.
int marked(const Picture& p) {
  int n = 0;
  const uint32_t ground = p.at(2, kViewerTop + 2);
  for (int y = kViewerTop; y < std::min(kViewerBottom, p.height); ++y)
    for (int x = 0; x < p.width; ++x) n += p.at(x, y) != ground;
  return n;
}

class WindowTest : public RegistryDirTest {
 protected:
  static void SetUpTestSuite() {
    server_ = new XvfbServer();
    if (server_->start(&why_)) x_ = XOpenDisplay(server_->name().c_str());
  }
  static void TearDownTestSuite() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    RegistryDirTest::SetUp();
    if (!x_) GTEST_SKIP() << why_;
    // The pages go to the temporary folder: this test's own.
    fs::create_directories(dir_ + "/tmp");
    tmpdir_.emplace("TMPDIR", (dir_ + "/tmp").c_str());
    const std::string base = "CLSID\\{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}";
    set_key(base + "\\InprocServer32", ZOM_PAGEHOST_PROGRAM);
    set_key(base + "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "");
    set_key(base + "\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "");
    write_page(std::string(ZOM_SAMPLES_DIR) + "/sample.asm");
  }
  // The launcher's page for model; the window is titled with the model.
  void write_page(const std::string& model) {
    char* page = writeViewerPage(model.c_str(), "qorzeq.exe", kZeqVersion, 600, 570, malloc);
    ASSERT_NE(page, nullptr);
    page_ = page;
    title_ = model;
    free(page);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    tmpdir_.reset();
    RegistryDirTest::TearDown();
  }
  void set_key(const std::string& subkey, const std::string& value) {
    ZregKey k = 0;
    ASSERT_EQ(zreg_create_key(ZREG_CLASSES_ROOT, subkey.c_str(), 0, &k, nullptr), ZREG_OK);
    ASSERT_EQ(zreg_set_value(k, nullptr, ZREG_SZ, value.c_str(), value.size() + 1), ZREG_OK);
    zreg_close_key(k);
  }

  // Starts the page host on the page in a window; its standard output and
  // error go to files.
  // by_launcher: asked for as the launcher asks, through the environment.
  void start(bool display = true, bool by_launcher = false) {
    out_ = dir_ + "/out.txt";
    err_ = dir_ + "/err.txt";
    picture_ = dir_ + "/first.bmp";
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (!display_.empty())
        setenv("DISPLAY", display_.c_str(), 1);
      else if (display)
        setenv("DISPLAY", server_->name().c_str(), 1);
      else
        unsetenv("DISPLAY");
      setenv("ZOM_DEBUG_OUTPUT", "1", 1);
      if (!stats_dir_.empty() && chdir(stats_dir_.c_str()) == 0) setenv("ZOM_CONFIG_FROM_CWD", "1", 1);
      freopen(out_.c_str(), "w", stdout);
      freopen(err_.c_str(), "w", stderr);
      if (by_launcher) {
        setenv("ZOMPAGEHOST_WINDOW", "1", 1);
        execl(ZOM_PAGEHOST_PROGRAM, ZOM_PAGEHOST_PROGRAM, "--picture", picture_.c_str(), page_.c_str(),
              static_cast<char*>(nullptr));
      }
      execl(ZOM_PAGEHOST_PROGRAM, ZOM_PAGEHOST_PROGRAM, "--window", "--picture", picture_.c_str(), page_.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // The host's top-level window once it is mapped and the first frame's
  // picture is written; 0 after 30 s.
  ::Window find_window() {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
      ::Window root, parent, *children = nullptr;
      unsigned n = 0;
      ::Window found = 0;
      if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
          XWindowAttributes a{};
          char* name = nullptr;
          if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable && !a.override_redirect &&
              XFetchName(x_, children[i], &name) && name) {
            if (std::string(name) == title_) found = children[i];
            XFree(name);
          }
        }
        XFree(children);
      }
      if (found && slurp(out_).find(picture_) != std::string::npos) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }

  static Picture grab(::Window w) {
    Picture p;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x_, w, &a)) return p;
    XImage* img = XGetImage(x_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
    if (!img) return p;
    p.width = a.width;
    p.height = a.height;
    p.px.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        p.px[static_cast<size_t>(y) * p.width + x] = static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }

  // The screen once it stopped changing (two equal reads 100 ms apart).
  static Picture settled(::Window w) {
    Picture last = grab(w);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Picture now = grab(w);
      if (now.px == last.px) return now;
      last = std::move(now);
    }
    return last;
  }

  // The picture once it differs from `before` and has then settled: on a
  // loaded machine the page host may answer an input only after the first
  // two grabs, which settled() alone would take for the answer.
  static Picture changed(::Window w, const Picture& before) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end && grab(w).px == before.px)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return settled(w);
  }
  static void move_to(::Window w, int x, int y) {
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(x_, -1, rx, ry, CurrentTime);
    XSync(x_, False);
  }
  static void key(KeySym k, bool down) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, k), down ? True : False, CurrentTime);
  }
  // A drag from (x, y) by (dx, dy) in steps, with a modifier held (0: none).
  static void drag(::Window w, unsigned button, KeySym modifier, int x, int y, int dx, int dy) {
    move_to(w, x, y);
    if (modifier) key(modifier, true);
    XTestFakeButtonEvent(x_, button, True, CurrentTime);
    XSync(x_, False);
    for (int i = 1; i <= 16; ++i) {
      move_to(w, x + dx * i / 16, y + dy * i / 16);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    XTestFakeButtonEvent(x_, button, False, CurrentTime);
    if (modifier) key(modifier, false);
    XSync(x_, False);
  }
  static void click(::Window w, int x, int y) {
    move_to(w, x, y);
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XSync(x_, False);
  }
  // The override-redirect window (a popup menu) on the screen; 0 when none.
  static ::Window popup() {
    ::Window root, parent, *children = nullptr, found = 0;
    unsigned n = 0;
    if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(x_, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
        found = children[i];
    }
    XFree(children);
    return found;
  }
  // Exit status of the host within 10 s; -1 when it did not end.
  int wait_exit() {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  static XvfbServer* server_;
  static ::Display* x_;
  static std::string why_;
  std::string page_, title_, out_, err_, picture_;
  // The DISPLAY the host is given; empty: the test's own server.
  std::string display_;
  // Where the host runs with its configuration read from there (its
  // debug options file); empty: as a user runs it.
  std::string stats_dir_;
  std::optional<testsupport::ScopedEnv> tmpdir_;
  pid_t pid_ = -1;
};
XvfbServer* WindowTest::server_ = nullptr;
::Display* WindowTest::x_ = nullptr;
std::string WindowTest::why_;

TEST_F(WindowTest, ThePageAnswersTheMouseAndTheToolbarAndEndsWithZeroWhenClosed) {
  start();
  const ::Window w = find_window();
  ASSERT_NE(w, 0u) << slurp(err_);
  EXPECT_TRUE(fs::exists(picture_)) << "the first frame's picture, as without a window";
  Picture shown = settled(w);
  ASSERT_EQ(shown.width, 600);
  ASSERT_EQ(shown.height, 570);
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(x_, w, &name) && name);
  EXPECT_EQ(std::string(name), title_) << "the window is titled with the page, which names the model";
  XFree(name);
  const Silhouette first = silhouette(shown);
  ASSERT_GT(first.count, 5000) << "the three red cubes are on the screen";

  // The left and right buttons move nothing while no navigation runs.
  for (unsigned button : {1u, 3u}) {
    SCOPED_TRACE(button);
    drag(w, button, 0, 20, 480, 60, 20);
    Picture after = settled(w);
    EXPECT_EQ(differing(shown, after, kViewerTop, kViewerBottom), 0);
  }

  // The middle button spins: the silhouette changes where it is.
  drag(w, 2, 0, 300, 300, 100, 40);
  Picture spun = changed(w, shown);
  const Silhouette s1 = silhouette(spun);
  EXPECT_GT(differing(shown, spun, kViewerTop, kViewerBottom), 5000);
  EXPECT_NE(s1.area(), first.area());

  // Shift pans: the silhouette's centre follows the pointer.
  drag(w, 2, XK_Shift_L, 300, 300, 80, 0);
  const Picture panned = changed(w, spun);
  const Silhouette s2 = silhouette(panned);
  EXPECT_GT(s2.cx, s1.cx + 30);
  EXPECT_NEAR(s2.cy, s1.cy, 15);

  // Ctrl zooms: dragging down brings the model nearer, its box grows.
  drag(w, 2, XK_Control_L, 300, 300, 0, 80);
  const Picture zoomed = changed(w, panned);
  const Silhouette s3 = silhouette(zoomed);
  EXPECT_GT(s3.area(), s2.area() * 11 / 10);

  // The toolbar's styles: wireframe leaves no faces, hidden-line another
  // picture, shading brings the faces back.
  click(w, kWireX, kToolbarY);
  Picture wire = changed(w, zoomed);
  EXPECT_LT(silhouette(wire).count, s3.count / 10);
  click(w, kHiddenX, kToolbarY);
  Picture hidden = changed(w, wire);
  EXPECT_GT(differing(wire, hidden, kViewerTop, kViewerBottom), 200);
  click(w, kShadeX, kToolbarY);
  Picture shaded = changed(w, hidden);
  const Silhouette s4 = silhouette(shaded);
  EXPECT_GT(s4.count, s3.count / 2);

  // A click on a cube highlights it.
  click(w, static_cast<int>(s4.cx), static_cast<int>(s4.cy));
  Picture picked = changed(w, shaded);
  EXPECT_GT(differing(shaded, picked, s4.top, s4.bottom), 500);

  // The frame-rate menu opens under its button; choosing 10 shows "10" in
  // the rate display and restarts the render timer at its new period.
  const size_t before = slurp(err_).size();
  click(w, kFpsX, kToolbarY);
  ::Window menu = 0;
  for (int i = 0; i < 100 && !(menu = popup()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(menu, 0u);
  XWindowAttributes ma{};
  XGetWindowAttributes(x_, menu, &ma);
  EXPECT_EQ(ma.height, 14 * 18) << "fourteen items of 18 pixels";
  {
    // Every item's label reads: dark text on its light ground, or light
    // text on the chosen one's dark ground.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Picture items = grab(menu);
    ASSERT_EQ(items.height, 14 * 18);
    for (int i = 0; i < 14; ++i) {
      SCOPED_TRACE(i);
      auto luminance = [](uint32_t c) { return (299 * (c >> 16 & 0xFF) + 587 * (c >> 8 & 0xFF) + 114 * (c & 0xFF)) / 1000; };
      const int ground = static_cast<int>(luminance(items.at(5, i * 18 + 9)));
      int contrasting = 0;
      for (int y = i * 18 + 2; y < i * 18 + 16; ++y)
        for (int x = 16; x < 34 && x < items.width; ++x)
          contrasting += std::abs(static_cast<int>(luminance(items.at(x, y))) - ground) > 100;
      EXPECT_GT(contrasting, 3) << "a label that stands out from its ground";
    }
  }
  move_to(menu, 10, 9 * 18 + 9);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  click(menu, 10, 9 * 18 + 9);
  Picture rated = changed(w, picked);
  EXPECT_EQ(popup(), 0u);
  EXPECT_GT(differing(picked, rated, 80, kViewerTop), 10) << "the rate display changed";
  EXPECT_NE(slurp(err_).find("Timer stopped", before), std::string::npos);

  // A new size: the control fills it (the strip at the bottom moved down).
  XResizeWindow(x_, w, 700, 650);
  XSync(x_, False);
  Picture larger;
  for (int i = 0; i < 50 && larger.height != 650; ++i) larger = settled(w);
  ASSERT_EQ(larger.width, 700);
  ASSERT_EQ(larger.height, 650);
  EXPECT_EQ(larger.at(690, 640), shown.at(590, 560)) << "the copyright strip's colour at the new bottom";
  EXPECT_EQ(larger.at(650, 100), shown.at(560, 100)) << "the toolbar's colour across the new width";

  // The window manager's close: the host ends with 0.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = w;
  close.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
  XSendEvent(x_, w, False, NoEventMask, &close);
  XSync(x_, False);
  EXPECT_EQ(wait_exit(), 0) << slurp(err_);
}

// A window asked for where there is no display is a usage error; the
// launcher's request (through the environment) falls back to the picture.
TEST_F(WindowTest, WithoutADisplayTheWindowIsRefusedOrLeftOut) {
  start(false);
  EXPECT_EQ(wait_exit(), 1);
  EXPECT_NE(slurp(err_).find("zompagehost: --window: no X display"), std::string::npos) << slurp(err_);
  EXPECT_FALSE(fs::exists(picture_));

  start(false, true);
  EXPECT_EQ(wait_exit(), 0) << slurp(err_);
  EXPECT_TRUE(fs::exists(picture_));
}

// A display that cannot be used leaves the launcher's request with the
// picture and one line on standard error that says why; the exit status is
// the picture's.
TEST_F(WindowTest, ADisplayThatCannotBeUsedSaysWhy) {
  XvfbServer shallow;
  std::string why;
  const bool have_shallow = shallow.start(&why, 16);
  int unused = 90;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
  struct Case {
    std::string display, line;
  } const kCases[] = {
      {":" + std::to_string(unused), "zompagehost: cannot open the display :" + std::to_string(unused) + ": picture only"},
      {"bogus", "zompagehost: cannot open the display bogus: picture only"},
      {have_shallow ? shallow.name() : "", "16-bit"},
  };
  for (const Case& c : kCases) {
    if (c.display.empty()) continue;
    SCOPED_TRACE(c.display);
    display_ = c.display;
    start(true, true);
    EXPECT_EQ(wait_exit(), 0) << slurp(err_);
    EXPECT_NE(slurp(out_).find(picture_), std::string::npos) << "the picture's path";
    const std::string err = slurp(err_);
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    EXPECT_NE(err.find(": picture only\n"), std::string::npos) << err;
  }
}

// A drag that arrives as one motion turns the model as far as the same drag
// in many motions: each starts at the press point.
TEST_F(WindowTest, ADragOfOneMotionMovesAsFarAsOfMany) {
  Picture ends[2];
  for (int steps : {1, 16}) {
    SCOPED_TRACE(steps);
    start();
    const ::Window w = find_window();
    ASSERT_NE(w, 0u) << slurp(err_);
    const Picture before = settled(w);
    move_to(w, 300, 330);
    XTestFakeButtonEvent(x_, 2, True, CurrentTime);
    XSync(x_, False);
    for (int i = 1; i <= steps; ++i) {
      move_to(w, 300 + 80 * i / steps, 330);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    XTestFakeButtonEvent(x_, 2, False, CurrentTime);
    XSync(x_, False);
    ends[steps == 1 ? 0 : 1] = changed(w, before);
    EXPECT_GT(differing(before, ends[steps == 1 ? 0 : 1], kViewerTop, kViewerBottom), 5000) << "the model turned";
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  EXPECT_LT(differing(ends[0], ends[1], kViewerTop, kViewerBottom), 600) << "by the same angle";
}

// Shrunk to 400 x 300, the window keeps the whole model in view, smaller,
// and the toolbar lays its groups out in a second row: the frame-rate
// button is still there and opens its menu.
TEST_F(WindowTest, ASmallWindowKeepsTheModelAndEveryButtonInView) {
  start();
  const ::Window w = find_window();
  ASSERT_NE(w, 0u) << slurp(err_);
  const Silhouette large = silhouette(settled(w));
  ASSERT_GT(large.count, 5000);
  XResizeWindow(x_, w, 400, 300);
  XSync(x_, False);
  Picture small;
  for (int i = 0; i < 50 && small.height != 300; ++i) small = settled(w);
  ASSERT_EQ(small.width, 400);
  ASSERT_EQ(small.height, 300);
  // Below the banner, two rows of buttons; above the copyright strip.
  constexpr int kTop = 80 + 2 * 34, kBottom = 300 - 24;
  Silhouette s;
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x) {
      const uint32_t c = small.at(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r < 90 || r < g + 50 || r < b + 50) continue;
      ++s.count;
      s.left = std::min(s.left, x), s.right = std::max(s.right, x + 1);
      s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y + 1);
    }
  ASSERT_GT(s.count, 1000) << "the model is on the screen";
  EXPECT_GT(s.left, 0);
  EXPECT_LT(s.right, 400);
  EXPECT_GT(s.top, kTop) << "not cut at the top";
  EXPECT_LT(s.bottom, kBottom) << "nor at the bottom";
  EXPECT_LT(s.area(), large.area()) << "the view shrank with the window";

  // The second row: the view-mode buttons, then the frame-rate button.
  click(w, 17 + 2 * 34 + 17 + 17, 80 + 34 + 17);
  ::Window menu = 0;
  for (int i = 0; i < 100 && !(menu = popup()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(menu, 0u) << "the frame-rate menu opens";
  if (menu) click(menu, 10, 13 * 18 + 9);
}

// A drawing in the window is its written picture: the sample drawing's
// first sheet, and its second after the sheet button, which is the picture
// of a drawing of that sheet alone.
TEST_F(WindowTest, ADrawingShowsWhatItsPictureShowsOnEverySheet) {
  constexpr int kSheetUpX = 61;
  // The window may differ from the picture by a few pixels at line ends.
  constexpr int kSlack = 60;
  std::string error;
  tvrSetSessionFlag(TVR_FLAG_NO_GRAPHICS, 1);
  // The rows the binary's main ran made the layers' registrations.
  ASSERT_EQ(itvrLibraryStart("window_test", 0), 0);
  const std::string alone = meshpart::write_drawing(dir_, "alone", meshpart::cube(20), {{297, 210, 1}}, &error);
  TvrLibraryTerminate();
  tvrSetSessionFlag(TVR_FLAG_NO_GRAPHICS, 0);
  ASSERT_FALSE(alone.empty()) << error;
  write_page(alone);
  start(false, true);
  ASSERT_EQ(wait_exit(), 0) << slurp(err_);
  const Picture second = read_picture(picture_);
  ASSERT_EQ(second.width, 600);
  fs::remove(picture_);

  write_page(std::string(ZOM_SAMPLES_DIR) + "/sample.drw");
  start();
  const ::Window w = find_window();
  ASSERT_NE(w, 0u) << slurp(err_);
  Picture shown = settled(w);
  const Picture written = read_picture(picture_);
  ASSERT_EQ(written.width, shown.width);
  ASSERT_EQ(written.height, shown.height);
  EXPECT_GT(marked(written), 1000) << "the picture shows the sheet";
  EXPECT_LE(differing(shown, written, kViewerTop, kViewerBottom), kSlack);
  EXPECT_GT(differing(written, second, kViewerTop, kViewerBottom), 200) << "the two sheets differ";

  click(w, kSheetUpX, kToolbarY);
  shown = settled(w);
  EXPECT_GT(marked(shown), 1000) << "the second sheet shows";
  EXPECT_LE(differing(shown, second, kViewerTop, kViewerBottom), kSlack);
}

}  // namespace

namespace {

// One frame as the window's frame-rate control reports it (debug option
// TVR_DBG_DISPLAY_STATS): the LOD scale it chose before drawing, and the
// triangles it drew (reported on the next frame's lines).
struct RatedFrame {
  double lod_scale = 0;
  long triangles = -1;  // -1: not reported yet
};

std::vector<RatedFrame> rated_frames(const std::string& text) {
  std::vector<RatedFrame> frames;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    double fps = 0, scale = 0;
    long tris = 0;
    int end = 0;  // set only when the whole pattern matched
    if (std::sscanf(line.c_str(), "%lf fps, lod_scale: %lf%n", &fps, &scale, &end) == 2 && end > 0) {
      frames.push_back({scale, -1});
    } else if (std::sscanf(line.c_str(), "%ld tris in%n", &tris, &end) == 1 && end > 0 && frames.size() >= 2) {
      frames[frames.size() - 2].triangles = tris;
    }
  }
  return frames;
}

class RateControlTest : public WindowTest {
 protected:
  // A torus of 200,000 triangles whose second level holds 2,000.
  static constexpr long kFull = 200000, kCoarse = 2000;
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    meshpart::PartOptions o;
    o.binary = true;
    o.levels = 2;
    o.coarser = {meshpart::torus(30, 10, 25, 40)};
    std::string error;
    const std::string part = meshpart::write_part(dir_, "torus", meshpart::torus(30, 10, 250, 400), o, &error);
    ASSERT_FALSE(part.empty()) << error;
    write_page(part);
    stats_dir_ = dir_;
    std::ofstream(dir_ + "/debug.tvr") << "TVR_DBG_DISPLAY_STATS 1\n";
  }
};

// A part's toolbar has no history buttons: its style buttons and the
// frame-rate button sit further left.
constexpr int kPartShadeX = 264, kPartFpsX = 399;

// With the frame-rate menu at 10 per second, a drag whose frames come
// slower than that lowers the detail while it runs (the LOD scale falls and
// the coarse level is drawn), and the frame after it ends is drawn at full
// detail again.
TEST_F(RateControlTest, ADragAtTenFramesASecondLowersTheDetailAndTheLastFrameIsFull) {
  start();
  const ::Window w = find_window();
  ASSERT_NE(w, 0u) << slurp(err_);
  settled(w);

  click(w, kPartFpsX, kToolbarY);
  ::Window menu = 0;
  for (int i = 0; i < 100 && !(menu = popup()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(menu, 0u);
  move_to(menu, 10, 9 * 18 + 9);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  click(menu, 10, 9 * 18 + 9);
  settled(w);
  const std::vector<RatedFrame> before = rated_frames(slurp(out_));
  ASSERT_FALSE(before.empty()) << "the host reports its frames";
  EXPECT_EQ(before.back().lod_scale, 1.0) << "no drag, no real-time mode: the detail is full";

  // Motion every 150 ms: about 7 frames a second where 10 are wanted.
  move_to(w, 300, 300);
  XTestFakeButtonEvent(x_, 2, True, CurrentTime);
  XSync(x_, False);
  for (int i = 1; i <= 12; ++i) {
    move_to(w, 300 + 8 * i, 300 + 3 * i);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  XTestFakeButtonEvent(x_, 2, False, CurrentTime);
  XSync(x_, False);
  settled(w);
  // One frame more, so that the last one's triangles are reported.
  click(w, kPartShadeX, kToolbarY);
  settled(w);

  const std::vector<RatedFrame> frames = rated_frames(slurp(out_));
  ASSERT_GT(frames.size(), before.size() + 4) << slurp(out_);
  double lowest = 1.0;
  long fewest = kFull;
  size_t last_drag = before.size();
  for (size_t i = before.size(); i < frames.size(); ++i) {
    if (frames[i].lod_scale < 1.0) last_drag = i;
    lowest = std::min(lowest, frames[i].lod_scale);
    if (frames[i].triangles >= 0) fewest = std::min(fewest, frames[i].triangles);
  }
  EXPECT_LT(lowest, 0.5) << slurp(out_);
  EXPECT_EQ(fewest, kCoarse) << "the coarse level drawn during the drag\n" << slurp(out_);
  ASSERT_LT(last_drag + 1, frames.size()) << "a frame follows the drag\n" << slurp(out_);
  const RatedFrame& after = frames[last_drag + 1];
  EXPECT_EQ(after.lod_scale, 1.0);
  EXPECT_EQ(after.triangles, kFull) << slurp(out_);
}

}  // namespace
