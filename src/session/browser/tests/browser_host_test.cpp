// The browser host on fixture pages: windows made through the OLE site
// around the real control, events to listeners, navigation decisions,
// documents, the context menu, log-ins, and the trail recorded and replayed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "basictk/baselib/tests/http_peer.h"
#include "basictk/baselib/ziz_clock.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/bind/vyk_bind.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/tests/report_capture.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/win32/win32_menu.h"
#include "session/browser/browser_bridge.h"
#include "session/browser/browser_embedding.h"
#include "session/browser/browser_host.h"
#include "session/browser/browser_host_int.h"
#include "session/browser/browser_int.h"
#include "session/browser/browser_stream.h"
#include "session/browser/browser_trail.h"

// The test program serves the control's class, as a host that links it does.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return webbrowser_get_class_object(clsid, iid, object);
}

namespace {

std::string utf8(const wchar16* s) { return wchar16_to_utf8(s); }
std::u16string w(const std::string& s) { return browser_wide(s); }

// What the host's callbacks saw, as text lines.
std::vector<std::string> g_seen;
std::vector<std::string> g_trail;
std::vector<std::string> g_trail_errors;
int g_init2 = 0;
int g_menu_answer = 1;     // to code 5 and the command codes
std::vector<int> g_menu_codes;
UINT g_menu_choice = 0;
bool g_menu_tracked = false;
BrowserWindow* g_destroy_on_title = nullptr;

int init_cb(int reason) {
  if (reason == 2) ++g_init2;
  return 0;
}
int allow_all(const wchar16*, int32_t, const wchar16*) { return 1; }
int trail_error(const wchar16* line) {
  g_trail_errors.push_back(utf8(line));
  return 0;
}
int menu_cb(BrowserWindow*, int code) {
  g_menu_codes.push_back(code);
  return g_menu_answer;
}
UINT chooser(HMENU menu, int, int, HWND, void*) {
  g_menu_tracked = true;
  // The encoding menu of the page sits under item 2292.
  char16_t text[64];
  EXPECT_GT(w32_get_menu_string(menu, 2292, text, 64, MF_BYCOMMAND), 0);
  return g_menu_choice;
}

void on_location(BrowserWindow*, const wchar16* text, void*) { g_seen.push_back("location " + utf8(text)); }
void on_title(BrowserWindow* win, const wchar16* text, void*) {
  g_seen.push_back("title " + utf8(text));
  if (g_destroy_on_title == win) {
    g_destroy_on_title = nullptr;
    browser_destroy(win);
  }
}
void on_state(BrowserWindow*, int32_t which, uint8_t state, void*) {
  g_seen.push_back("state " + std::to_string(which) + " " + std::to_string(state));
}
void on_trail(BrowserWindow*, const wchar16* line, void*) { g_trail.push_back(utf8(line)); }

// A filter that cancels URLs holding "blocked"; its user data is a tag.
void filter(BrowserWindow* win, const wchar16* url, int32_t* cancel, void* user) {
  g_seen.push_back(std::string(win ? "filter " : "global ") + static_cast<const char*>(user) + " " + utf8(url));
  if (win && utf8(url).find("blocked") != std::string::npos) *cancel = 1;
}
std::vector<std::string> g_released;
void release(void* user) { g_released.push_back(static_cast<const char*>(user)); }

std::vector<std::string> g_protocol;
void protocol(BrowserWindow*, const wchar16* url, void* user) {
  g_protocol.push_back(utf8(url) + (user ? "+" : ""));
}

std::vector<std::string> g_commands;
void list_console(BrowserWindow*, const wchar16* command, wchar16** answer, void*) {
  g_commands.push_back(utf8(command));
  std::u16string a = u"tasks for " + std::u16string(command);
  *answer = static_cast<wchar16*>(getmem(static_cast<int>((a.size() + 1) * sizeof(wchar16))));
  std::copy(a.begin(), a.end() + 1, *answer);
}

const char kForm[] =
    "<html><head><title>Form</title></head><body>\n"
    "<form id=\"f\" action=\"form.html\">\n"
    "<input type=\"text\" id=\"t1\" value=\"\">\n"
    "<input type=\"text\" name=\"dup\" value=\"a\">\n"
    "<input type=\"text\" name=\"dup\" value=\"b\">\n"
    "<input type=\"radio\" id=\"r1\" name=\"g\" value=\"1\" checked>\n"
    "<input type=\"radio\" id=\"r2\" name=\"g\" value=\"2\">\n"
    "<input type=\"checkbox\" id=\"c1\">\n"
    "<select id=\"s1\"><option>x</option><option>y</option><option>z</option></select>\n"
    "<input type=\"password\" id=\"pw\" value=\"\">\n"
    "<textarea id=\"ta\"></textarea>\n"
    "</form>\n"
    "<span id=\"sp\" ondblclick=\"note('dbl')\">dbl</span>\n"
    "<a href=\"other.html\">plain link</a>\n"
    "<button id=\"ask\" onclick=\"window.external.qor('1listConsole?from=page')\">ask</button>\n"
    "</body></html>\n";
const char kFrames[] =
    "<html><head><title>Frames</title></head>\n"
    "<frameset cols=\"50%,50%\"><frame name=\"left\" src=\"form.html\">"
    "<frame name=\"right\" src=\"right.html\"></frameset></html>\n";
const char kRight[] = "<title>Right</title><p id=\"r\">right side</p><input type=\"text\" id=\"t1\" value=\"\">";

std::vector<std::string> g_notes;
HRESULT note(IHTMLWindow2*, const VARIANT* args, uint32_t count, VARIANT*, void*) {
  g_notes.push_back(count > 0 && args[0].vt == VT_BSTR ? utf8(args[0].bstrVal) : "?");
  return S_OK;
}

class BrowserHostTest : public RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    w32_test_reset();
    g_seen.clear();
    g_trail.clear();
    g_trail_errors.clear();
    g_released.clear();
    g_protocol.clear();
    g_commands.clear();
    g_notes.clear();
    g_menu_codes.clear();
    g_init2 = 0;
    webbrowser_register_script_function("note", note, nullptr);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    ASSERT_EQ(webbrowser_register(std::string(self, static_cast<size_t>(n)).c_str()), S_OK);
    BrowserEmbeddingAPI api{};
    api.init_cb = init_cb;
    api.cmd_access_cb = allow_all;
    api.trail_error_cb = trail_error;
    api.menu_cb = menu_cb;
    ASSERT_EQ(browser_setEmbeddingAPI(&api), 0);
    pages_ = dir_ + "/pages";
    std::filesystem::create_directories(pages_ + "/YkvTmpDir");
    write("form.html", kForm);
    write("frames.html", kFrames);
    write("right.html", kRight);
    write("plain.html", "<title>Plain</title><p>plain</p>");
    write("YkvTmpDir/marked.html", "<title>Marked</title>");
  }
  void TearDown() override {
    browser_host_reset();
    browser_embedding_test_reset();
    webbrowser_clear_script_functions();
    w32_set_menu_chooser(nullptr, nullptr);
    unsetenv("DISABLE_NATIVE_RMB");
    w32_test_reset();
    RegistryDirTest::TearDown();
  }

  void write(const std::string& name, const std::string& content) {
    std::ofstream(pages_ + "/" + name, std::ios::binary) << content;
  }
  std::u16string url(const std::string& name) const { return w("file://" + pages_ + "/" + name); }

  BrowserWindow* make() {
    BrowserWindow* win = nullptr;
    EXPECT_EQ(browser_create(&win, 77, 0, 640, 480, 10, 20), 0);
    if (win) browser_set_trail_cb(win, on_trail, nullptr);
    return win;
  }
  void load(BrowserWindow* win, const std::string& page) {
    ASSERT_EQ(browser_load(win, url(page).c_str(), 1), 0);
    pump();
  }
  static void pump() {
    for (int i = 0; i < 1000 && browser_pump_one(); ++i) {
    }
  }
  static ComPtr<IHTMLElement> element(IHTMLDocument2* doc, const char16_t* id) {
    ComPtr<IHTMLElement> e;
    if (doc) doc->getElementById(id, e.out());
    return e;
  }
  static ComPtr<IHTMLDocument2> frame(BrowserWindow* win, int index) {
    ComPtr<IHTMLDocument2> top = browser_window_document(win);
    ComPtr<IHTMLFramesCollection2> frames;
    ComPtr<IHTMLWindow2> fw;
    ComPtr<IHTMLDocument2> doc;
    if (top && SUCCEEDED(top->get_frames(frames.out())) && frames && SUCCEEDED(frames->item(index, fw.out())) && fw)
      fw->get_document(doc.out());
    return doc;
  }
  static std::string attr(IHTMLElement* e, const char16_t* name) {
    VARIANT v;
    com_variant_init(&v);
    e->getAttribute(name, &v);
    std::string s = v.vt == VT_BSTR ? utf8(v.bstrVal) : v.vt == VT_BOOL ? (v.boolVal ? "true" : "false")
                    : v.vt == VT_I4 ? std::to_string(v.lVal) : "null";
    com_variant_clear(&v);
    return s;
  }
  // The document's elements with one of the tags, in order.
  static std::vector<ComPtr<IHTMLElement>> by_tag(IHTMLDocument2* doc, std::vector<std::u16string> tags) {
    std::vector<ComPtr<IHTMLElement>> out;
    ComPtr<IHTMLElementCollection> all;
    int32_t n = 0;
    if (!doc || FAILED(doc->get_all(all.out()))) return out;
    all->get_length(&n);
    for (int32_t i = 0; i < n; ++i) {
      ComPtr<IHTMLElement> e;
      all->item(i, e.out());
      if (std::find(tags.begin(), tags.end(), browser_element_tag(e.get())) != tags.end()) out.push_back(e);
    }
    return out;
  }
  // Every field of the form page with its value, check and selection.
  static std::string form_state(IHTMLDocument2* doc) {
    std::string out;
    for (const auto& e : by_tag(doc, {u"INPUT", u"SELECT", u"TEXTAREA"}))
      out += attr(e.get(), u"value") + "/" + attr(e.get(), u"checked") + "/" + attr(e.get(), u"selectedIndex") + " ";
    return out;
  }

  std::string pages_;
};

TEST_F(BrowserHostTest, EventsReachTheListenersAndTheRecord) {
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(g_init2, 1);
  EXPECT_EQ(win->host_word, 77u);
  EXPECT_TRUE(win->flags & kBrowserDropTarget);
  ASSERT_NE(browser_get_object(win), nullptr);
  browser_add_location_cb(win, on_location, nullptr);
  browser_add_title_cb(win, on_title, nullptr);
  browser_add_state_cb(win, on_state, nullptr);
  load(win, "plain.html");
  const std::string u = utf8(url("plain.html").c_str());
  EXPECT_EQ(utf8(browser_get_url(win)), u);
  EXPECT_EQ(utf8(browser_get_title(win)), "Plain");
  for (const char* want : {"state 1 1", "title Plain", "state 1 0"}) {
    SCOPED_TRACE(want);
    EXPECT_NE(std::find(g_seen.begin(), g_seen.end(), want), g_seen.end());
  }
  EXPECT_NE(std::find(g_seen.begin(), g_seen.end(), "location " + u), g_seen.end());
  // Back is possible after the second page.
  EXPECT_NE(std::find(g_seen.begin(), g_seen.end(), "state 2 1"), g_seen.end());
  // The load completes once: one trail line per page.
  EXPECT_EQ(std::count(g_trail.begin(), g_trail.end(), "Load Complete"), 1);

  EXPECT_EQ(browser_expose(win), 0);
  EXPECT_TRUE(win->flags & kBrowserExposed);
  EXPECT_EQ(browser_resize(win, 100, 50, 1, 2), 0);
  EXPECT_EQ(win->width, 100);
  EXPECT_EQ(browser_set_drop_target(win, 0), 0);
  EXPECT_FALSE(win->flags & kBrowserDropTarget);

  // Destroying the only window and making another asks init_cb again.
  EXPECT_EQ(browser_destroy(win), 0);
  EXPECT_EQ(browser_windows_count(), 0);
  BrowserWindow* again = make();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(g_init2, 2);
}

TEST_F(BrowserHostTest, FiltersAndProtocolsDecideNavigations) {
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  browser_add_location_cb(win, on_location, nullptr);
  browser_add_url_cb(win, filter, const_cast<char*>("one"), release);
  browser_add_url_cb(win, filter, const_cast<char*>("one"), release);
  browser_add_url_cb(nullptr, filter, const_cast<char*>("g"), nullptr);
  load(win, "plain.html");
  const std::string plain = utf8(url("plain.html").c_str());
  // Global first, then the window's, last added first.
  std::vector<std::string> want = {"global g " + plain, "filter one " + plain, "filter one " + plain};
  EXPECT_EQ(std::vector<std::string>(g_seen.begin(), g_seen.begin() + 3), want);

  // A cancelled navigation never reaches the control.
  g_seen.clear();
  write("blocked.html", "<title>Blocked</title>");
  load(win, "blocked.html");
  EXPECT_EQ(utf8(browser_get_title(win)), "Plain");

  // Protocol URLs run their handler and become the location.
  CrashReports reports;
  EXPECT_EQ(browser_register_protocol(u"drovikx://", 0, protocol, nullptr), -1);
  EXPECT_EQ(browser_register_protocol(u"drovikp://", 0, protocol, this), 0);
  EXPECT_EQ(browser_register_protocol(u"drovikp://", 0, protocol, nullptr), -1);
  ASSERT_EQ(reports.list().size(), 2u);
  EXPECT_EQ(reports.list()[0], "browser_register_protocol: protocol 'drovikx://' is not registered!");
  EXPECT_EQ(reports.list()[1], "browser_register_protocol: protocol 'drovikp://' is already registered!");
  g_seen.clear();
  EXPECT_EQ(browser_load(win, u"drovikp://open?x=1", 1), 0);
  EXPECT_EQ(g_protocol, std::vector<std::string>{"drovikp://open?x=1+"});
  EXPECT_EQ(utf8(browser_get_url(win)), "drovikp://open?x=1");
  EXPECT_EQ(g_seen, std::vector<std::string>{"location drovikp://open?x=1"});
  EXPECT_EQ(browser_refresh(win), 0);
  EXPECT_EQ(g_protocol.size(), 2u);
  // Locked navigation does nothing.
  browser_set_nav_lock(1);
  EXPECT_EQ(browser_refresh(win), 0);
  EXPECT_EQ(g_protocol.size(), 2u);
  browser_set_nav_lock(0);

  // A file page under the marker folder skips the window's filters; a
  // server URL holding the marker elsewhere does not.
  write("YkvTmpDir/blocked.html", "<title>Marked and blocked</title>");
  load(win, "YkvTmpDir/blocked.html");
  EXPECT_EQ(utf8(browser_get_title(win)), "Marked and blocked");
  g_seen.clear();
  EXPECT_EQ(browser_url_cb(win, url("YkvTmpDir/blocked.html").c_str()), 0);
  EXPECT_EQ(g_seen.size(), 1u);  // the global filter only
  EXPECT_EQ(browser_url_cb(win, u"http://server/YkvTmpDir/blocked"), 1);
  EXPECT_EQ(browser_url_cb(win, u"file:///pages/NotYkvTmpDir/blocked"), 1);
  EXPECT_TRUE(browser_is_protocol_page(u"file:YkvTmpDir/a.html"));
  EXPECT_FALSE(browser_is_protocol_page(u"file:///pages/a.html?YkvTmpDir"));

  // Removing takes the later of two equal entries, after its release.
  EXPECT_EQ(browser_remove_url_cb(win, filter, const_cast<char*>("one")), 0);
  EXPECT_EQ(g_released, std::vector<std::string>{"one"});
  EXPECT_EQ(win->url_filters.size(), 1u);
  EXPECT_EQ(browser_remove_url_cb(win, filter, const_cast<char*>("two")), -1);
}

TEST_F(BrowserHostTest, RegistryKeysAndValues) {
  EXPECT_EQ(browser_register_api(), 1);
  EXPECT_EQ(browser_register_api(), 1);
  EXPECT_EQ(vyk_call_as<const wchar16* (*)(BrowserWindow*)>("browser_get_url"), &browser_get_url);

  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  load(win, "form.html");
  for (WPARAM key : {8, 37, 38, 39, 40}) {
    SCOPED_TRACE(key);
    MSG m{0, WM_KEYDOWN, key, 0, 0, {0, 0}};
    EXPECT_EQ(browser_accelerator(win, &m), 0);
  }
  // A closing top-level window is kept; a closing child window goes.
  for (bool child : {false, true}) {
    SCOPED_TRACE(child);
    VARIANT a[2];
    a[1] = com_variant_bool(child);
    a[0] = com_variant_bool(false);
    DISPPARAMS p{a, nullptr, 2, 0};
    EXPECT_TRUE(bhost::on_site_event(win->site, 4, DISPID_WINDOWCLOSING, reinterpret_cast<uintptr_t>(&p), 0));
    EXPECT_EQ(a[0].boolVal != 0, !child);
  }
  // Events of a site that belongs to no window are not handled.
  EXPECT_FALSE(bhost::on_site_event(nullptr, 4, DISPID_WINDOWCLOSING, 0, 0));
  EXPECT_EQ(browser_set_host_value(5), 0);
  EXPECT_EQ(browser_set_host_value(6), 5);
  EXPECT_EQ(browser_get_host_text(), nullptr);
  browser_set_host_text(0, u"host");
  EXPECT_EQ(utf8(browser_get_host_text()), "host");
  CrashReports reports;
  EXPECT_EQ(browser_show_prefs(), 1);
  ASSERT_EQ(reports.list().size(), 1u);
  EXPECT_EQ(reports.list()[0], "browser_show_prefs: browser_show_prefs_sysdep in VykMSIE");
}

TEST_F(BrowserHostTest, WritingDocuments) {
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  CrashReports reports;
  EXPECT_EQ(browser_close(win), -1);
  EXPECT_EQ(browser_write(win, u"x"), -1);
  EXPECT_EQ(browser_open(win), 0);
  EXPECT_EQ(browser_open(win), -1);
  EXPECT_EQ(browser_write(win, u"<title>Written</title><p id=\"w\">"), 0);
  EXPECT_EQ(browser_write(win, u"text</p>"), 0);
  EXPECT_EQ(browser_close(win), 0);
  browser_wait_for_page(win, true);
  pump();
  EXPECT_EQ(utf8(browser_get_title(win)), "Written");
  EXPECT_TRUE(element(browser_window_document(win).get(), u"w"));
  EXPECT_EQ(reports.list(), (std::vector<std::string>{"browser_close: Document is not open for closing!",
                                                      "browser_write: Document is not open for writing!",
                                                      "browser_open: Document is already open for writing!"}));
  EXPECT_EQ(browser_exec_script(win, u"note('ran')"), 0);
  EXPECT_EQ(g_notes, std::vector<std::string>{"ran"});
  EXPECT_EQ(browser_exec_script(win, u"nothing_there()"), -1);

  BrowserWindow* other = make();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(browser_set_opener(win, other), 0);
}

TEST_F(BrowserHostTest, ContextMenuAsksTheHost) {
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  load(win, "form.html");
  ComPtr<IHTMLElement> e = element(browser_window_document(win).get(), u"t1");
  ASSERT_TRUE(e);
  w32_set_menu_chooser(chooser, nullptr);
  auto right_click = [&] {
    bool own = true;
    g_menu_tracked = false;
    g_menu_codes.clear();
    EXPECT_EQ(webbrowser_user_context_menu(win->browser.get(), e.get(), POINT{5, 6}, &own), S_OK);
    EXPECT_FALSE(own);  // the host decided; the control shows none of its own
    pump();
  };
  auto commands = [&] {
    uint32_t ids[64];
    size_t n = webbrowser_commands(win->browser.get(), ids, 64);
    return std::vector<uint32_t>(ids, ids + std::min<size_t>(n, 64));
  };
  struct Case {
    const char* name;
    bool disable;
    int answer;
    UINT choice;
    bool tracked;
    std::vector<int> codes;
    bool forwarded;
  } const kCases[] = {
      {"switched off", true, 1, 2282, false, {}, false},
      {"host says no menus", false, 2, 2282, false, {5}, false},
      {"mapped command allowed", false, 1, 2282, true, {5, 2}, true},
      {"mapped command refused", false, 0, 2283, true, {5, 3}, false},
      {"other command forwarded", false, 1, 27, true, {5}, true},
      {"nothing chosen", false, 1, 0, true, {5}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.disable) setenv("DISABLE_NATIVE_RMB", "1", 1);
    else unsetenv("DISABLE_NATIVE_RMB");
    g_menu_answer = c.answer;
    g_menu_choice = c.choice;
    const size_t before = commands().size();
    right_click();
    EXPECT_EQ(g_menu_tracked, c.tracked);
    EXPECT_EQ(g_menu_codes, c.codes);
    auto after = commands();
    EXPECT_EQ(after.size(), before + (c.forwarded ? 1 : 0));
    if (c.forwarded && !after.empty()) {
      EXPECT_EQ(after.back(), c.choice);
    }
  }
  g_menu_answer = 1;
}

TEST_F(BrowserHostTest, DestroyedInsideAWaitIsFreedAfterIt) {
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  browser_add_title_cb(win, on_title, nullptr);
  g_destroy_on_title = win;
  // The title event destroys the window while the load waits; the wait
  // ends and the record goes afterwards (the sanitizer sees any later use).
  EXPECT_EQ(browser_load(win, url("plain.html").c_str(), 1), 0);
  EXPECT_EQ(browser_windows_count(), 0);
  EXPECT_EQ(g_destroy_on_title, nullptr);
}

TEST_F(BrowserHostTest, PagesCallTheHostThroughExternal) {
  ASSERT_EQ(browser_register_cmd_cb(u"listConsole", list_console, nullptr), 0);
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  load(win, "form.html");
  ComPtr<IHTMLElement> ask = element(browser_window_document(win).get(), u"ask");
  ASSERT_TRUE(ask);
  ASSERT_EQ(ask->click(), S_OK);
  EXPECT_EQ(g_commands, std::vector<std::string>{"listConsole?from=page"});
  // The answer comes back to the page's script.
  ComPtr<IHTMLWindow2> script;
  browser_window_document(win)->get_parentWindow(script.out());
  VARIANT r;
  com_variant_init(&r);
  ASSERT_EQ(script->execScript(u"window.external.qor('1listConsole')", nullptr, &r), S_OK);
  ASSERT_EQ(r.vt, VT_BSTR);
  EXPECT_EQ(utf8(r.bstrVal), "tasks for listConsole");
  com_variant_clear(&r);
  ASSERT_EQ(script->execScript(u"window.external.qor()", nullptr, &r), S_OK);
  ASSERT_EQ(r.vt, VT_BSTR);
  EXPECT_EQ(utf8(r.bstrVal), "qor");
  com_variant_clear(&r);
}

TEST_F(BrowserHostTest, HttpPagesFromTheScriptedPeer) {
  const std::string body = "<title>Served</title><p id=\"s\">served</p>";
  httptest::HttpPeer peer("\"/page.html\": {\"raw\": " +
                          httptest::json("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\n\r\n" + body) +
                          "}");
  ASSERT_TRUE(peer.ok());
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  browser_add_title_cb(win, on_title, nullptr);
  const std::u16string u = w(peer.url("/page.html"));
  ASSERT_EQ(browser_load(win, u.c_str(), 1), 0);
  pump();
  EXPECT_EQ(utf8(browser_get_title(win)), "Served");
  EXPECT_EQ(utf8(browser_get_url(win)), peer.url("/page.html"));
  EXPECT_TRUE(element(browser_window_document(win).get(), u"s"));
  const std::string request = peer.request(0);
  EXPECT_EQ(request.rfind("GET /page.html HTTP/1.0\r\n", 0), 0u) << request;
}

TEST_F(BrowserHostTest, WindowsAnswerLogInsWithTheStoredCredentials) {
  const std::string body = "<title>Private</title>";
  const std::string ok = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::string challenge =
      "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n";
  httptest::HttpPeer peer("\"/p.html\": {\"auth\": \"bob:secret\", \"ok\": {\"raw\": " + httptest::json(ok) +
                          "}, \"challenge\": {\"raw\": " + httptest::json(challenge) + "}}");
  ASSERT_TRUE(peer.ok());
  const std::u16string u = w(peer.url("/p.html"));
  ASSERT_EQ(browser_allow_login_origin(u.c_str()), 0);
  ASSERT_EQ(browser_set_credentials(u"bob", u"secret"), 0);
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  ASSERT_EQ(browser_load(win, u.c_str(), 1), 0);
  pump();
  EXPECT_EQ(utf8(browser_get_title(win)), "Private");
  browser_set_credentials(nullptr, nullptr);
}

TEST_F(BrowserHostTest, SavingAndPrinting) {
  const std::string body = "<title>Saved</title>";
  httptest::HttpPeer peer("\"/s.html\": {\"raw\": " +
                          httptest::json("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                         "\r\n\r\n" + body) +
                          "}");
  ASSERT_TRUE(peer.ok());
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  ASSERT_EQ(browser_load(win, w(peer.url("/s.html")).c_str(), 1), 0);
  const std::string file = dir_ + "/saved.html";
  EXPECT_EQ(browser_save_as(win, w(file).c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), body);
  EXPECT_EQ(browser_save_as(win, u""), -1);

  // No printer is set up: the print fails and says so.
  EXPECT_EQ(browser_print(win), -1);
}

// ---- The trail ----

TEST_F(BrowserHostTest, TrailRecordsFramesAndFormsAndReplaysToTheSameState) {
  zizManualClock clock;  // the replay's waits end at once
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  load(win, "frames.html");
  g_trail.clear();
  ComPtr<IHTMLDocument2> left = frame(win, 0);
  ASSERT_TRUE(left);
  ComPtr<IHTMLElementCollection> all;
  left->get_all(all.out());
  auto by_name = [&](int nth) {
    int32_t n = 0, seen = 0;
    all->get_length(&n);
    for (int32_t i = 0; i < n; ++i) {
      ComPtr<IHTMLElement> e;
      all->item(i, e.out());
      if (attr(e.get(), u"name") == "dup" && seen++ == nth) return e;
    }
    return ComPtr<IHTMLElement>();
  };
  ASSERT_EQ(webbrowser_user_type(element(left.get(), u"t1").get(), u"it's ') x"), S_OK);
  ASSERT_EQ(webbrowser_user_type(by_name(1).get(), u"second"), S_OK);
  ASSERT_EQ(element(left.get(), u"r2")->click(), S_OK);
  ASSERT_EQ(element(left.get(), u"c1")->click(), S_OK);
  ASSERT_EQ(webbrowser_user_select(element(left.get(), u"s1").get(), 2), S_OK);
  ASSERT_EQ(webbrowser_user_type(element(left.get(), u"pw").get(), u"secret"), S_OK);
  ASSERT_EQ(webbrowser_user_type(element(left.get(), u"ta").get(), u"area"), S_OK);
  ASSERT_EQ(webbrowser_user_double_click(element(left.get(), u"sp").get()), S_OK);
  ComPtr<IHTMLDocument2> right = frame(win, 1);
  ASSERT_EQ(webbrowser_user_type(element(right.get(), u"t1").get(), u"on the right"), S_OK);
  const std::vector<std::string> want = {
      "Set Attribute left.ID:t1.value=it's ') x",
      "Set Attribute left.Name:dup[1].value=second",
      "Set Attribute left.ID:r2.checked=1",
      "Click left.ID:c1",
      "Set Attribute left.ID:s1.selectedIndex=2",
      "Set Attribute left.ID:ta.value=area",
      "Double Click left.ID:sp",
      "Set Attribute right.ID:t1.value=on the right",
  };
  EXPECT_EQ(g_trail, want);
  for (const std::string& line : g_trail) {
    EXPECT_EQ(line.find("secret"), std::string::npos);
  }
  const std::string recorded = form_state(left.get()) + "|" + form_state(right.get());
  const size_t notes = g_notes.size();

  // A fresh window on the same page, the same lines: the same form state.
  BrowserWindow* fresh = make();
  ASSERT_NE(fresh, nullptr);
  load(fresh, "frames.html");
  ASSERT_EQ(browser_trail(fresh, u"Load Complete"), 0);
  for (const std::string& line : want) {
    SCOPED_TRACE(line);
    EXPECT_EQ(browser_trail(fresh, w(line).c_str()), 0);
  }
  EXPECT_EQ(g_notes.size(), notes + 1);  // the double click's handler ran
  ComPtr<IHTMLDocument2> fl = frame(fresh, 0), fr = frame(fresh, 1);
  // The password was never recorded, so only it differs.
  ASSERT_EQ(webbrowser_user_type(element(fl.get(), u"pw").get(), u"secret"), S_OK);
  EXPECT_EQ(form_state(fl.get()) + "|" + form_state(fr.get()), recorded);
  EXPECT_TRUE(g_trail_errors.empty());
}

TEST_F(BrowserHostTest, TrailPathsByTypeAndTagReplay) {
  zizManualClock clock;
  write("keys.html",
        "<title>Keys</title><p>one</p><p onclick=\"note('p2')\">two</p>"
        "<input type=\"checkbox\"><input type=\"checkbox\" onclick=\"note('cb')\">");
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  load(win, "keys.html");
  g_trail.clear();
  auto ps = by_tag(browser_window_document(win).get(), {u"P"});
  auto boxes = by_tag(browser_window_document(win).get(), {u"INPUT"});
  ASSERT_EQ(ps.size(), 2u);
  ASSERT_EQ(boxes.size(), 2u);
  ASSERT_EQ(ps[1]->click(), S_OK);
  ASSERT_EQ(boxes[1]->click(), S_OK);
  EXPECT_EQ(g_trail, (std::vector<std::string>{"Click Tag:P[1]", "Click Type:checkbox[1]"}));
  g_notes.clear();
  EXPECT_EQ(browser_trail(win, u"Click Tag:P[1]"), 0);
  EXPECT_EQ(browser_trail(win, u"Click Type:checkbox[1]"), 0);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"p2", "cb"}));
  EXPECT_EQ(attr(boxes[1].get(), u"checked"), "false");  // clicked twice

  BrowserTrailPath path;
  EXPECT_TRUE(browser_trail_parse_path(u"a.b.Name:x[b[2]", &path));
  EXPECT_EQ(path.frames, (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(path.key, 1);
  EXPECT_EQ(path.value, u"x[b");
  EXPECT_EQ(path.rank, 2);
  for (const char16_t* bad : {u"Dummy:NoId", u"left.Dummy:NoId", u"ID:", u"Nope:x", u"ID:x[]", u"ID:x[1,2]", u"ID:x[-1]"}) {
    SCOPED_TRACE(utf8(bad));
    EXPECT_FALSE(browser_trail_parse_path(bad, &path));
  }
}

TEST_F(BrowserHostTest, TrailLinksAndReplayFailures) {
  zizManualClock clock;
  BrowserWindow* win = make();
  ASSERT_NE(win, nullptr);
  load(win, "form.html");
  g_trail.clear();
  // A followed link without id or name is recorded by its address.
  auto links = by_tag(browser_window_document(win).get(), {u"A"});
  ASSERT_EQ(links.size(), 1u);
  ASSERT_EQ(links[0]->click(), S_OK);
  pump();
  ASSERT_FALSE(g_trail.empty());
  EXPECT_EQ(g_trail[0], "Load URL " + utf8(url("other.html").c_str()));

  load(win, "form.html");
  struct Case {
    const char16_t* line;
    int result;
  } const kCases[] = {
      {u"Gecko anything", 0},
      {u"Protocol drovikp://none", 1},  // no handler registered
      {u"Set Attribute ID:t1", 1},      // no '='
      {u"Set Attribute =x", 1},
      {u"Click Dummy:NoId", -1},        // never found, at once
      {u"Click ID:t1[99999999]", -1},   // a rank out of range
      {u"Click ID:missing", -1},        // searched through every attempt
      {u"Set Attribute ID:s1.selectedIndex=9", -1},
      {u"Set Attribute ID:s1.selectedIndex=1,x", -1},
      {u"Submit ID:t1", -1},            // not a form
      {u"Something else", -1},
      {u"Wait For ID:t1", 0},
      {u"Set Attribute ID:t1.value=a.b=c", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(utf8(c.line));
    g_trail_errors.clear();
    EXPECT_EQ(browser_trail(win, c.line), c.result);
    EXPECT_EQ(g_trail_errors.size(), c.result != 0 ? 1u : 0u);
  }
  ComPtr<IHTMLElement> t1 = element(browser_window_document(win).get(), u"t1");
  EXPECT_EQ(attr(t1.get(), u"value"), "a.b=c");
  // A page-written line plays through the page's own function.
  webbrowser_register_script_function("DrovikTrailPlayLine", note, nullptr);
  EXPECT_EQ(browser_trail(win, u"JavaScript Record('played')"), 0);
  EXPECT_EQ(g_notes.back(), "played");
  // "Load URL javascript:" runs in the page as a followed link would.
  EXPECT_EQ(browser_trail(win, u"Load URL javascript:note('via%20url')"), 0);
  EXPECT_EQ(g_notes.back(), "via url");
  // Submitting the form waits for the next page.
  EXPECT_EQ(browser_trail(win, u"Submit ID:f"), 0);
  EXPECT_EQ(utf8(browser_get_title(win)), "Form");
  EXPECT_NE(utf8(browser_get_url(win)).find("form.html?"), std::string::npos);
}

}  // namespace
