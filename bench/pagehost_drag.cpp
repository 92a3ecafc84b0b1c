// A drag in the page host's window on a part of a million triangles, with
// the frame-rate menu at 10 frames a second, against the same drag in f3d
// on the same mesh (a peer). Both run on an Xvfb of the benchmark's own,
// the viewer area at 800 x 600, and the drag's events come through the X
// server (XTest), as a person's would.
//
// Per side, the time from an X motion event to the frame that shows it
// ("ours_latency_ms", "peer_f3d_latency_ms"; medians): in one drag, one
// motion at a time, the window read back (XGetImage) until it changed;
// motions that showed nothing within 2 s are counted ("ours_missed",
// "peer_f3d_missed"). "ratio" is ours over f3d's; goal <= 1.
// Ours also, with a stream of motions (one every 10 ms for 2 s): the
// median period between frames as the window's frame-rate control measures
// it ("ours_frame_median_ms"; goal <= 100), and the frame after the drag
// ends: its LOD scale ("last_frame_lod_scale", 1 at full detail) and the
// triangles it drew ("last_frame_triangles", the part's count at full
// detail). The page host reports its frames with the graphics debug option
// TVR_DBG_DISPLAY_STATS, from a debug.tvr in the folder it runs in.
// The argument is the part's levels of detail: 2, the full mesh and a
// coarse one of 10,000 triangles, as parts from a modeller carry them; 1,
// the full mesh only, which no frame-rate control can make cheaper.
// Wall time throughout; the two sides take turns at running first.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launch/pagewriter/pagewriter.h"
#include "meshpart.h"
#include "pair.h"
#include "platform/registry/registry.h"
#include "platform/win32/tests/xvfb_server.h"

// Last: X's macros (None, Status) would take other headers' names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The page's layout: the viewer's 800 x 600 below the banner's 80 rows and
// the toolbar, above the copyright strip; a part's toolbar has the
// frame-rate button at x 399 and the shade button at x 264.
constexpr int kPageWidth = 800, kPageHeight = 600 + 114 + 50;
constexpr int kViewerTop = 114, kViewerWidth = 800, kViewerHeight = 600;
constexpr int kToolbarY = 97, kFpsX = 399, kShadeX = 264;
constexpr int kFullTriangles = 1000000;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Scene {
  std::string dir, page, stl;
  std::string part;     // the model: the page host's window is titled with it
  std::string display;  // the Xvfb's name
  Display* x = nullptr;
  bool ok = false;
  std::string why;
};

bool set_key(const std::string& subkey, const std::string& value) {
  ZregKey k = 0;
  if (zreg_create_key(ZREG_CLASSES_ROOT, subkey.c_str(), 0, &k, nullptr) != ZREG_OK) return false;
  const bool ok = zreg_set_value(k, nullptr, ZREG_SZ, value.c_str(), value.size() + 1) == ZREG_OK;
  zreg_close_key(k);
  return ok;
}

// The X server, the registry with the page host's control class, the part
// (and its mesh as STL for f3d) and its viewer page, made once per number
// of levels.
Scene& scene(int levels) {
  static Scene* made[3] = {nullptr, nullptr, nullptr};
  static std::string registry, stl;
  static XvfbServer* server = nullptr;
  static Display* x = nullptr;
  if (made[levels]) return *made[levels];
  auto* s = new Scene;
  made[levels] = s;
  if (!server) {
    server = new XvfbServer;
    std::string why;
    if (server->start(&why)) x = XOpenDisplay(server->name().c_str());
    if (!x) {
      s->why = why.empty() ? "no connection to Xvfb" : why;
      return *s;
    }
    registry = benchpair::scratchDir("bench_pagehost_drag");
    setenv("ZOM_REGISTRY_DIR", (registry + "/store").c_str(), 1);
    const std::string base = "CLSID\\{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}";
    if (!set_key(base + "\\InprocServer32", ZOM_PAGEHOST_PROGRAM) ||
        !set_key(base + "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "") ||
        !set_key(base + "\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "")) {
      s->why = "the registry could not be written";
      return *s;
    }
  }
  if (!x) return *s;
  s->x = x;
  s->display = server->name();
  s->dir = benchpair::scratchDir("bench_pagehost_drag");
  // 500 rings of 1000 sides: a million triangles.
  const meshpart::Mesh full = meshpart::torus(30, 10, 500, 1000);
  meshpart::PartOptions o;
  o.binary = true;
  o.levels = levels;
  if (levels > 1) o.coarser = {meshpart::torus(30, 10, 50, 100)};
  std::string error;
  const std::string part = meshpart::write_part(s->dir, "torus", full, o, &error);
  if (part.empty()) {
    s->why = "the part was not written: " + error;
    return *s;
  }
  // f3d's side: the same mesh, one STL for every row.
  if (stl.empty()) {
    stl = registry + "/torus.stl";
    std::ofstream(stl, std::ios::binary) << meshpart::write_stl(full, true);
  }
  s->stl = stl;
  s->part = part;
  char* page = writeViewerPage(part.c_str(), "qorzeq.exe", kZeqVersion, kPageWidth, kPageHeight, malloc);
  if (!page) {
    s->why = "no viewer page";
    return *s;
  }
  s->page = page;
  free(page);
  std::ofstream(s->dir + "/debug.tvr") << "TVR_DBG_DISPLAY_STATS 1\n";
  s->ok = true;
  return *s;
}

// The top-level window whose name starts with prefix, mapped; 0 when none.
Window find_window(Display* x, const std::string& prefix) {
  Window root, parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a{};
    char* name = nullptr;
    if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable && !a.override_redirect &&
        XFetchName(x, children[i], &name) && name) {
      if (std::string(name).rfind(prefix, 0) == 0) found = children[i];
      XFree(name);
    }
  }
  XFree(children);
  return found;
}

Window find_popup(Display* x) {
  Window root, parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(x, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
      found = children[i];
  }
  XFree(children);
  return found;
}

// The pixels of a rectangle of w, as the server holds them.
std::string grab(Display* x, Window w, int left, int top, int width, int height) {
  XImage* img = XGetImage(x, w, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                          ZPixmap);
  if (!img) return {};
  std::string bytes(img->data, static_cast<size_t>(img->bytes_per_line) * img->height);
  XDestroyImage(img);
  return bytes;
}

void move_to(Display* x, Window w, int px, int py) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(x, w, DefaultRootWindow(x), px, py, &rx, &ry, &child);
  XTestFakeMotionEvent(x, -1, rx, ry, CurrentTime);
  XSync(x, False);
}

void click(Display* x, Window w, int px, int py) {
  move_to(x, w, px, py);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XSync(x, False);
}

// The rectangle once it stopped changing (equal reads 100 ms apart, within
// 10 s); false when it never settled.
bool settle(Display* x, Window w, int left, int top, int width, int height) {
  std::string last = grab(x, w, left, top, width, height);
  for (const auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
    sleep_ms(100);
    std::string now = grab(x, w, left, top, width, height);
    if (now == last) return true;
    last = std::move(now);
  }
  return false;
}

// Milliseconds from each of count motions to the first read of the
// rectangle that differs from the one before it, in one drag to the right
// from 200 pixels left of (cx, cy): 40 pixels first, past any drag
// threshold (not timed), then count motions of 20 pixels, each 100 ms
// after the last one showed. A motion that shows nothing within 2 s is
// left out and counted in *missed.
std::vector<double> motion_latencies(Display* x, Window w, unsigned button, int cx, int cy, int top, int count,
                                     int* missed) {
  std::vector<double> out;
  const int left = cx - 200;
  move_to(x, w, left, cy);
  XTestFakeButtonEvent(x, button, True, CurrentTime);
  XSync(x, False);
  for (int i = 1; i <= 4; ++i) {
    move_to(x, w, left + 10 * i, cy);
    sleep_ms(20);
  }
  sleep_ms(100);
  for (int i = 1; i <= count; ++i) {
    const std::string before = grab(x, w, 0, top, kViewerWidth, kViewerHeight);
    const auto t0 = Clock::now();
    move_to(x, w, left + 40 + 20 * i, cy + i);
    bool shown = false;
    while (!shown && ms_since(t0) < 2000) shown = grab(x, w, 0, top, kViewerWidth, kViewerHeight) != before;
    if (shown)
      out.push_back(ms_since(t0));
    else
      ++*missed;
    sleep_ms(100);
  }
  XTestFakeButtonEvent(x, button, False, CurrentTime);
  XSync(x, False);
  return out;
}

// One frame of the page host as its frame-rate control reports it.
struct RatedFrame {
  double fps = 0, lod_scale = 0;
  long triangles = -1;  // reported with the next frame; -1 before that
};

std::vector<RatedFrame> rated_frames(const std::string& text) {
  std::vector<RatedFrame> frames;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    RatedFrame f;
    long tris = 0;
    int end = 0;
    if (std::sscanf(line.c_str(), "%lf fps, lod_scale: %lf%n", &f.fps, &f.lod_scale, &end) == 2 && end > 0)
      frames.push_back(f);
    else if (std::sscanf(line.c_str(), "%ld tris in%n", &tris, &end) == 1 && end > 0 && frames.size() >= 2)
      frames[frames.size() - 2].triangles = tris;
  }
  return frames;
}

struct Process {
  pid_t pid = -1;
  ~Process() { stop(); }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// The page host shows the page with its output going to files in the
// scene's folder, where it also finds its debug options.
pid_t start_ours(const Scene& s, const std::string& out) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("DISPLAY", s.display.c_str(), 1);
  setenv("ZOM_DEBUG_OUTPUT", "1", 1);
  setenv("ZOM_CONFIG_FROM_CWD", "1", 1);
  if (chdir(s.dir.c_str()) != 0) _exit(127);
  std::freopen(out.c_str(), "w", stdout);
  std::freopen((s.dir + "/err.txt").c_str(), "w", stderr);
  const std::string picture = s.dir + "/first.bmp";
  execl(ZOM_PAGEHOST_PROGRAM, ZOM_PAGEHOST_PROGRAM, "--window", "--picture", picture.c_str(), s.page.c_str(),
        static_cast<char*>(nullptr));
  _exit(127);
}

pid_t start_f3d(const Scene& s) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("DISPLAY", s.display.c_str(), 1);
  std::freopen("/dev/null", "w", stdout);
  std::freopen("/dev/null", "w", stderr);
  execlp("f3d", "f3d", "--resolution=800,600", s.stl.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// The window named prefix once it shows something and settled; 0 after 60 s.
Window wait_shown(Display* x, const std::string& prefix, int top, const std::string& ready_file = "",
                  const std::string& ready_text = "") {
  for (const auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end; sleep_ms(50)) {
    const Window w = find_window(x, prefix);
    if (!w || (!ready_file.empty() && slurp(ready_file).find(ready_text) == std::string::npos)) continue;
    const std::string pixels = grab(x, w, 0, top, kViewerWidth, kViewerHeight);
    // Something drawn: not every pixel like the first.
    bool drawn = false;
    for (size_t i = 4; i + 4 <= pixels.size() && !drawn; i += 4) drawn = pixels.compare(i, 3, pixels, 0, 3) != 0;
    if (drawn && settle(x, w, 0, top, kViewerWidth, kViewerHeight)) return w;
  }
  return 0;
}

struct OursRun {
  std::vector<double> latencies, periods;
  int missed = 0;
  double last_lod = -1;
  long last_triangles = -1;
  std::string error;
};

OursRun run_ours(Scene& s) {
  OursRun r;
  Display* x = s.x;
  const std::string out = s.dir + "/out.txt";
  Process host;
  host.pid = start_ours(s, out);
  const Window w = wait_shown(x, s.part, kViewerTop, out, s.dir + "/first.bmp");
  if (!w) return r.error = "the page host showed no window", r;

  // The frame-rate menu: 10 is its tenth item (18 pixels each).
  click(x, w, kFpsX, kToolbarY);
  Window menu = 0;
  for (int i = 0; i < 100 && !(menu = find_popup(x)); ++i) sleep_ms(20);
  if (!menu) return r.error = "no frame-rate menu", r;
  move_to(x, menu, 10, 9 * 18 + 9);
  sleep_ms(50);
  click(x, menu, 10, 9 * 18 + 9);
  settle(x, w, 0, 0, kPageWidth, kViewerTop);

  const int cx = kViewerWidth / 2, cy = kViewerTop + kViewerHeight / 2;
  r.latencies = motion_latencies(x, w, 2, cx, cy, kViewerTop, 15, &r.missed);
  if (r.latencies.empty()) return r.error = "no motion showed in our window", r;
  settle(x, w, 0, kViewerTop, kViewerWidth, kViewerHeight);

  // A stream of motions, as a mouse sends them: the frames it gives.
  const size_t streamed_from = rated_frames(slurp(out)).size();
  move_to(x, w, cx, cy);
  XTestFakeButtonEvent(x, 2, True, CurrentTime);
  XSync(x, False);
  for (int i = 0; i < 200; ++i) {
    const int step = i < 100 ? i : 200 - i;
    move_to(x, w, cx - 200 + 4 * step, cy + step / 2);
    sleep_ms(10);
  }
  XTestFakeButtonEvent(x, 2, False, CurrentTime);
  XSync(x, False);
  settle(x, w, 0, kViewerTop, kViewerWidth, kViewerHeight);
  // One frame more, so that the last one's triangles are reported.
  click(x, w, kShadeX, kToolbarY);
  settle(x, w, 0, kViewerTop, kViewerWidth, kViewerHeight);
  sleep_ms(200);
  const std::vector<RatedFrame> frames = rated_frames(slurp(out));
  size_t last_drag = 0;
  for (size_t i = streamed_from; i < frames.size(); ++i)
    if (frames[i].lod_scale < 1.0) {
      last_drag = i;
      // The first frame of the real-time mode measures no period.
      if (frames[i].fps > 0 && frames[i].fps < 1000) r.periods.push_back(1000.0 / frames[i].fps);
    }
  if (r.periods.empty() || last_drag + 1 >= frames.size()) return r.error = "our frames were not reported", r;
  r.last_lod = frames[last_drag + 1].lod_scale;
  r.last_triangles = frames[last_drag + 1].triangles;
  return r;
}

std::vector<double> run_f3d(Scene& s, int* missed, std::string* error) {
  Process viewer;
  viewer.pid = start_f3d(s);
  const Window w = wait_shown(s.x, "F3D", 0);
  if (!w) return *error = "f3d showed no window", std::vector<double>{};
  std::vector<double> l = motion_latencies(s.x, w, 1, kViewerWidth / 2, kViewerHeight / 2, 0, 15, missed);
  if (l.empty()) *error = "no motion showed in f3d's window";
  return l;
}

bool on_path(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

void BM_DragAgainstF3d(benchmark::State& state) {
  if (!on_path("f3d") || !on_path("Xvfb")) {
    state.SkipWithError("needs f3d and Xvfb (Debian packages f3d, xvfb)");
    return;
  }
  Scene& s = scene(static_cast<int>(state.range(0)));
  if (!s.ok) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  std::vector<double> ours_latency, peer_latency, periods;
  double last_lod = 1;
  long last_triangles = kFullTriangles;
  long turn = 0;
  int peer_missed = 0, ours_missed = 0;
  for (auto _ : state) {
    OursRun ours;
    std::vector<double> peer;
    std::string error;
    if (turn++ % 2 == 0) {
      ours = run_ours(s);
      peer = run_f3d(s, &peer_missed, &error);
    } else {
      peer = run_f3d(s, &peer_missed, &error);
      ours = run_ours(s);
    }
    if (!ours.error.empty()) error = ours.error;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    ours_latency.insert(ours_latency.end(), ours.latencies.begin(), ours.latencies.end());
    peer_latency.insert(peer_latency.end(), peer.begin(), peer.end());
    periods.insert(periods.end(), ours.periods.begin(), ours.periods.end());
    ours_missed += ours.missed;
    // The worst of the runs: any frame after a drag short of full detail shows.
    last_lod = std::min(last_lod, ours.last_lod);
    last_triangles = std::min(last_triangles, ours.last_triangles);
  }
  if (state.error_occurred()) return;
  const double ours = median(ours_latency), peer = median(peer_latency);
  state.counters["ours_latency_ms"] = ours;
  state.counters["peer_f3d_latency_ms"] = peer;
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
  state.counters["ours_frame_median_ms"] = median(periods);
  state.counters["frames"] = static_cast<double>(periods.size());
  state.counters["ours_missed"] = ours_missed;
  state.counters["peer_f3d_missed"] = peer_missed;
  state.counters["last_frame_lod_scale"] = last_lod;
  state.counters["last_frame_triangles"] = static_cast<double>(last_triangles);
  // The part's folder is this row's alone (and large).
  std::error_code ignored;
  std::filesystem::remove_all(s.dir, ignored);
}
BENCHMARK(BM_DragAgainstF3d)->ArgName("levels")->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
