#include "launch/pagehost/run.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/com_container.h"
#include "launch/pagehost/page.h"
#include "launch/pagehost/plugin.h"
#include "launch/pagehost/setup.h"
#include "launch/pagehost/window.h"
#include "platform/registry/registry.h"

namespace {

constexpr const char* kProgram = "zompagehost";
// The categories a browser asks of a control it initialises from a page
// and lets the page script.
constexpr const char* kSafeCategories[] = {"{7DD95801-9882-11CF-9FA9-00AA006C42C4}",
                                           "{7DD95802-9882-11CF-9FA9-00AA006C42C4}"};
constexpr int64_t kDefaultLimitMs = 300000;

int fail(int code, const std::string& line) {
  fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
  return code;
}

std::string hr_text(HRESULT hr) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08" PRIX32, static_cast<uint32_t>(hr));
  return buf;
}

bool key_exists(const std::string& subkey) {
  ZregKey key = 0;
  if (zreg_open_key(ZREG_CLASSES_ROOT, subkey.c_str(), &key) != ZREG_OK) return false;
  zreg_close_key(key);
  return true;
}

// The class's registration as a browser checks it before creating an
// object from a page. 0, or the exit code with its line written.
int check_class(const std::string& clsid_text) {
  const std::string base = "CLSID\\{" + clsid_text + "}";
  if (!key_exists(base + "\\InprocServer32"))
    return fail(PAGEHOST_EXIT_BAD_PAGE,
                "class {" + clsid_text + "} not registered: run the set-up");
  for (const char* cat : kSafeCategories)
    if (!key_exists(base + "\\Implemented Categories\\" + cat))
      return fail(PAGEHOST_EXIT_BAD_PAGE, "class {" + clsid_text +
                                              "} is not marked safe for pages (category " + cat +
                                              "): refused");
  return 0;
}

// The window the viewer core draws into: the control is the frame's child,
// its viewer window the largest of the control's children, and the
// core's window a child of that.
bool has_graphics_child(HWND frame) {
  for (HWND control = w32_get_window(frame, GW_CHILD); control;
       control = w32_get_window(control, GW_HWNDNEXT)) {
    HWND viewer = 0;
    int64_t best = -1;
    for (HWND c = w32_get_window(control, GW_CHILD); c; c = w32_get_window(c, GW_HWNDNEXT)) {
      RECT r{};
      w32_get_client_rect(c, &r);
      int64_t area = int64_t{r.right} * r.bottom;
      if (area > best) {
        best = area;
        viewer = c;
      }
    }
    if (viewer && w32_get_window(viewer, GW_CHILD)) return true;
  }
  return false;
}

// The picture's form by its extension, in any case: .bmp, or .tif/.tiff;
// false for any other.
bool picture_form(const std::string& path, bool* tiff) {
  const size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  *tiff = ext == "tif" || ext == "tiff";
  return *tiff || ext == "bmp";
}

struct Options {
  int64_t limit_ms = kDefaultLimitMs;
  std::string picture;
  std::string picture_folder;
  bool plugin = false;
  bool window_first = false;
  bool window = false;  // show the page in a window on the X display
  bool reg = false;
  std::string control_library;
  std::string target;  // the page, or the model for --plugin
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--limit") {
      if (!value(&v)) return false;
      char* end = nullptr;
      long s = strtol(v.c_str(), &end, 10);
      if (!end || *end || s < 1 || s > 86400) return false;
      o->limit_ms = int64_t{s} * 1000;
    } else if (a == "--picture") {
      bool tiff = false;
      if (!value(&o->picture) || !picture_form(o->picture, &tiff)) return false;
    } else if (a == "--picture-folder") {
      if (!value(&o->picture_folder)) return false;
    } else if (a == "--plugin") {
      o->plugin = true;
    } else if (a == "--window-first") {
      o->window_first = true;
    } else if (a == "--window") {
      o->window = true;
    } else if (a == "--register") {
      o->reg = true;
    } else if (a == "--register-control") {
      if (!value(&o->control_library)) return false;
    } else if (a.size() > 1 && a[0] == '-') {
      return false;
    } else if (o->target.empty()) {
      o->target = a;
    } else {
      return false;
    }
  }
  if (o->reg || !o->control_library.empty()) return o->target.empty();
  return !o->target.empty();
}

std::string self_path(const char* argv0) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return argv0 ? argv0 : "";
}

int write_picture(ComTestContainer& browser, const PagehostPage& page, const std::string& location,
                  const Options& o, const PagehostCore& core, int pumped);

// The page's title; without one the name of the model it shows, else "page".
std::string window_title(const PagehostPage& page) {
  if (!page.title.empty()) return page.title;
  const std::string* model = page.param("zomname");
  if (!model || model->empty()) return "page";
  const size_t slash = model->find_last_of('/');
  return slash == std::string::npos || slash + 1 == model->size() ? *model : model->substr(slash + 1);
}

int show_page(const std::string& location, const Options& o, const PagehostCore& core,
              zizManualClock* clock) {
  PagehostPage page;
  int rc = pagehost_read_page(location, &page);
  if (rc != PAGEHOST_PAGE_OK)
    return fail(PAGEHOST_EXIT_BAD_PAGE, location + ": " + pagehost_page_status_text(rc));
  GUID clsid{};
  if (!com_guid_from_string(page.clsid.c_str(), &clsid))
    return fail(PAGEHOST_EXIT_BAD_PAGE, location + ": bad CLASSID");
  if (int code = check_class(page.clsid)) return code;

  std::vector<std::pair<std::string, std::string>> params;
  for (const PagehostParam& p : page.params) params.emplace_back(p.name, p.value);
  // The container plays the browser: no script function exists, and
  // navigations and status texts are only recorded.
  ComTestContainer browser;
  HRESULT hr = browser.create(clsid, std::move(params));
  if (hr == REGDB_E_CLASSNOTREG)
    return fail(PAGEHOST_EXIT_BAD_PAGE, "class {" + page.clsid + "} not registered: run the set-up");
  if (FAILED(hr))
    return fail(PAGEHOST_EXIT_BAD_PAGE, "the control {" + page.clsid + "} cannot be made from " +
                                            location + ": " + hr_text(hr));
  hr = browser.activate(page.width, page.height);
  if (FAILED(hr)) return fail(PAGEHOST_EXIT_NO_PICTURE, "the control does not activate: " + hr_text(hr));

  if (o.window) {
    // The page in a window: the first settled frame gives the picture,
    // then the window stays until it is closed. Its title tells one
    // model's window from another's.
    w32_set_window_text(browser.frame(), window_title(page).c_str());
    int code = PAGEHOST_EXIT_PICTURE;
    bool pictured = false;
    auto picture = [&] {
      pictured = true;
      code = write_picture(browser, page, location, o, core, PAGEHOST_PUMP_SETTLED);
    };
    int rc = pagehost_window_run(browser, core, [&] { return !pictured; }, picture);
    if (!pictured && rc == PAGEHOST_WINDOW_CLOSED) picture();
    browser.destroy();
    pagehost_window_close();
    if (rc == PAGEHOST_WINDOW_NO_DISPLAY)
      return fail(PAGEHOST_EXIT_NO_PICTURE, "the window cannot be shown on the X display");
    if (rc == PAGEHOST_WINDOW_NO_QUEUE)
      return fail(PAGEHOST_EXIT_NO_PICTURE, "the viewer core's queue state is not available");
    return code;
  }
  int pumped = pagehost_pump(core, clock, o.limit_ms);
  if (pumped == PAGEHOST_PUMP_NO_QUEUE)
    return fail(PAGEHOST_EXIT_NO_PICTURE, "the viewer core's queue state is not available");
  int code = write_picture(browser, page, location, o, core, pumped);
  browser.destroy();
  return code;
}

// Draws the control's picture, writes it and prints its path; the exit
// code of the page (pumped: how its pump ended).
int write_picture(ComTestContainer& browser, const PagehostPage& page, const std::string& location,
                  const Options& o, const PagehostCore& core, int pumped) {
  const bool loaded = has_graphics_child(browser.frame());
  std::vector<uint32_t> top_first;
  HRESULT hr = browser.draw(page.width, page.height, &top_first);
  if (FAILED(hr) ||
      top_first.size() != static_cast<size_t>(page.width) * static_cast<size_t>(page.height))
    return fail(PAGEHOST_EXIT_NO_PICTURE, "the control does not draw: " + hr_text(hr));
  std::vector<uint32_t> pixels = pagehost_rows_bottom_up(top_first, page.width, page.height);
  std::string folder = o.picture_folder.empty() ? pagehost_picture_folder() : o.picture_folder;
  std::string path =
      o.picture.empty() ? pagehost_picture_path(page.path, folder, ".bmp") : o.picture;
  bool tiff = false;
  picture_form(path, &tiff);
  if (!core.save_picture)
    return fail(PAGEHOST_EXIT_NO_PICTURE, "the viewer core's picture export is not available");
  errno = 0;
  int saved = core.save_picture(pixels.data(), page.width, page.height, tiff, path.c_str());
  if (saved != 0) {
    // The file system's reason when it gave one (a folder not there, no
    // room), else the export's status.
    const int why = errno;
    return fail(PAGEHOST_EXIT_NO_PICTURE, "cannot write the picture " + path + ": " +
                                              (why != 0 ? std::string(strerror(why)) : "status " + std::to_string(saved)));
  }
  printf("%s\n", path.c_str());
  fflush(stdout);
  if (pumped == PAGEHOST_PUMP_LIMIT)
    return fail(PAGEHOST_EXIT_UNFINISHED, "the page did not settle within the limit");
  if (!loaded) {
    const char* reason = core.load_reason ? core.load_reason() : nullptr;
    return fail(PAGEHOST_EXIT_NO_MODEL, "the model of " + location + " was not loaded" +
                                            (reason && *reason ? std::string(": ") + reason : ""));
  }
  const char* note = core.load_note ? core.load_note() : nullptr;
  if (note && *note) fprintf(stderr, "%s: the model of %s is %s\n", kProgram, location.c_str(), note);
  return PAGEHOST_EXIT_PICTURE;
}

}  // namespace

int pagehost_main(int argc, char** argv, const PagehostCore& core) {
  Options o;
  const bool help = argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0);
  if (help || !parse(argc, argv, &o)) {
    fprintf(help ? stdout : stderr,
            "usage: %s [--limit SECONDS] [--picture PATH.bmp|.tif|.tiff] [--window] PAGE\n"
            "       %s [--limit SECONDS] [--picture PATH] [--window-first] --plugin MODEL\n"
            "       %s --register [--picture-folder DIR]\n"
            "       %s --register-control LIBRARY\n"
            "--window shows the page on the X display ($DISPLAY; also with\n"
            "ZOMPAGEHOST_WINDOW=1) until the window is closed, after the first frame's picture.\n"
            "Exit status: 0 picture written (or registered), 1 usage error or the set-up\n"
            "failed, 2 bad page or class not registered, 3 model not loaded, 4 unfinished\n"
            "at --limit, 5 no picture.\n",
            kProgram, kProgram, kProgram, kProgram);
    return help ? PAGEHOST_EXIT_PICTURE : PAGEHOST_EXIT_USAGE;
  }
  std::string error;
  if (o.reg) {
    const std::string program = self_path(argv[0]);
    if (pagehost_register_browser(program, o.picture_folder, &error) != 0 ||
        pagehost_install_plugin(program.substr(0, program.find_last_of('/')), &error) != 0)
      return fail(PAGEHOST_EXIT_USAGE, error);
    return 0;
  }
  if (!o.control_library.empty()) {
    if (pagehost_register_library(o.control_library, &error) != 0)
      return fail(PAGEHOST_EXIT_USAGE, error);
    return 0;
  }
  // A window asked for by the launcher shows only where there is a display;
  // one asked for on the command line must show.
  if (!o.window && !o.plugin && pagehost_window_wanted()) {
    o.window = pagehost_window_open();
    if (!o.window) fprintf(stderr, "%s: %s: picture only\n", kProgram, pagehost_window_failure());
  } else if (o.window && !pagehost_window_open())
    return fail(PAGEHOST_EXIT_USAGE, "--window: no X display to show the page on (DISPLAY)");
  // Timers run on this clock, which the pump moves to the next due timer; a
  // window's timers run on the real one.
  std::optional<zizManualClock> clock;
  if (!o.window) clock.emplace(zizClockNowUs());
  std::string location = o.target;
  if (o.plugin) {
    HWND window = pagehost_create_frame(600, 570, o.target.c_str());
    if (!window) return fail(PAGEHOST_EXIT_NO_PICTURE, "cannot make the browser window");
    int rc = pagehost_plugin_meet(o.target, window, !o.window_first, &location, &error);
    w32_destroy_window(window);
    if (rc != PAGEHOST_PLUGIN_OK) return fail(PAGEHOST_EXIT_BAD_PAGE, error);
  }
  return show_page(location, o, core, clock ? &*clock : nullptr);
}
