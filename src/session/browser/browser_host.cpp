// The browser host's page side: windows, their callback lists, the
// control's events, navigation decisions, documents and the context menu.
#include "session/browser/browser_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_clock.h"
#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/bind/vyk_bind.h"
#include "basictk/report/dbg_err.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_loc.h"
#include "platform/urlmon/urlmon.h"
#include "platform/win32/win32_menu.h"
#include "session/browser/browser_bridge.h"
#include "session/browser/browser_host_int.h"
#include "session/browser/browser_int.h"
#include "session/browser/browser_stream.h"
#include "session/browser/browser_trail.h"
#include "session/ole/wdb.h"

namespace {

std::u16string text_of(const wchar16* s) { return s ? std::u16string(s) : std::u16string(); }

// The one protocol the host knows.
struct ProtocolRow {
  BrowserProtocolFn handler;
  std::u16string_view prefix;
  std::u16string_view marker;
  void* user;
};

struct HostState {
  BrowserCallbackList global_filters;
  ProtocolRow protocol{nullptr, u"drovikp://", u"YkvTmpDir", nullptr};
  intptr_t host_value = 0;
  std::u16string host_text;
  bool has_host_text = false;
  intptr_t nav_lock = 0;
  bool editor_read = false;
  bool editor = false;     // MSIE_EDITOR was set at the first creation
  HMENU context_menu = 0;  // loaded once
};
HostState& host() {
  static HostState* s = new HostState();
  return *s;
}

// Menu commands of the context menu that the host is asked about.
struct MenuCode {
  uint32_t command;
  int code;
};
constexpr MenuCode kMenuCodes[] = {{2261, 4}, {2282, 2}, {2283, 3}};
constexpr int kWaitStartMs = 5000;

bool listed(const BrowserWindow* w) {
  if (!w) return false;
  for (BrowserWindow* x : browser_windows_list())
    if (x == w) return true;
  return false;
}

BrowserEmbeddingAPI api() {
  BrowserEmbeddingAPI a{};
  browser_getEmbeddingAPI(&a);
  return a;
}

// ---- Callback lists ----
// Entries run last first over a copy of the list taken before the first
// call, so a callback may add or remove entries (removed ones that are
// still to come are skipped).
using Fn = decltype(BrowserCallback::fn);
struct Entry {
  const BrowserCallback* at;
  Fn fn;
  void* user;
};
std::vector<Entry> snapshot(const BrowserCallbackList& list) {
  std::vector<Entry> out;
  out.reserve(list.size());
  for (auto it = list.rbegin(); it != list.rend(); ++it) out.push_back({it->get(), (*it)->fn, (*it)->user});
  return out;
}
bool still_in(const BrowserCallbackList& list, const BrowserCallback* at) {
  for (const auto& e : list)
    if (e.get() == at) return true;
  return false;
}

void add(BrowserCallbackList& list, Fn fn, void* user, BrowserReleaseFn release) {
  auto entry = std::make_unique<BrowserCallback>(user, release);
  entry->fn = fn;
  list.push_back(std::move(entry));
}

// Runs URL filters with one shared cancel flag: true when one set it.
bool run_filters(BrowserCallbackList& list, BrowserWindow* w, const wchar16* url) {
  int32_t cancel = 0;
  for (const Entry& e : snapshot(list)) {
    if (!still_in(list, e.at) || !e.fn.filter) continue;
    e.fn.filter(w, url, &cancel, e.user);
  }
  return cancel != 0;
}

void tell_text(BrowserWindow* w, BrowserCallbackList BrowserWindow::*list, const std::u16string& text) {
  for (const Entry& e : snapshot(w->*list)) {
    if (w->destroyed) return;
    if (still_in(w->*list, e.at) && e.fn.text) e.fn.text(w, text.c_str(), e.user);
  }
}
void tell_state(BrowserWindow* w, int32_t which, uint8_t state) {
  for (const Entry& e : snapshot(w->state_cbs)) {
    if (w->destroyed) return;
    if (still_in(w->state_cbs, e.at) && e.fn.state) e.fn.state(w, which, state, e.user);
  }
}
void tell_progress(BrowserWindow* w, float fraction) {
  for (const Entry& e : snapshot(w->progress_cbs)) {
    if (w->destroyed) return;
    if (still_in(w->progress_cbs, e.at) && e.fn.progress) e.fn.progress(w, fraction, e.user);
  }
}

// ---- Reading event arguments (the last argument is rgvarg[0]) ----
const VARIANT* arg(const DISPPARAMS* p, uint32_t from_last) {
  if (!p || !p->rgvarg || from_last >= p->cArgs) return nullptr;
  return &p->rgvarg[from_last];
}
std::u16string arg_text(const DISPPARAMS* p, uint32_t from_last) {
  const VARIANT* v = arg(p, from_last);
  if (!v) return {};
  return v->vt == VT_BSTR ? text_of(v->bstrVal) : std::u16string();
}
int32_t arg_int(const DISPPARAMS* p, uint32_t from_last) {
  const VARIANT* v = arg(p, from_last);
  if (!v) return 0;
  if (v->vt == VT_I4) return v->lVal;
  if (v->vt == VT_BOOL) return v->boolVal ? 1 : 0;
  return 0;
}
void set_cancel(const DISPPARAMS* p, bool cancel) {
  VARIANT* v = p && p->cArgs > 0 ? &p->rgvarg[0] : nullptr;
  if (!v) return;
  if (v->vt == VT_BOOL) v->boolVal = cancel ? VARIANT_TRUE : VARIANT_FALSE;
}

int32_t ready_state(BrowserWindow* w) {
  if (!w->browser) return READYSTATE_UNINITIALIZED;
  VARIANT v;
  com_variant_init(&v);
  int32_t state = READYSTATE_UNINITIALIZED;
  if (SUCCEEDED(com_disp_call(w->browser.get(), "ReadyState", DISPATCH_PROPERTYGET, nullptr, 0, &v)) && v.vt == VT_I4)
    state = v.lVal;
  com_variant_clear(&v);
  return state;
}
bool busy(BrowserWindow* w) { return !w->destroyed && ready_state(w) != READYSTATE_COMPLETE; }

std::u16string control_text(BrowserWindow* w, const char* property) {
  std::u16string out;
  VARIANT v;
  com_variant_init(&v);
  if (w->browser && SUCCEEDED(com_disp_call(w->browser.get(), property, DISPATCH_PROPERTYGET, nullptr, 0, &v)) &&
      v.vt == VT_BSTR)
    out = text_of(v.bstrVal);
  com_variant_clear(&v);
  return out;
}

HRESULT invoke(BrowserWindow* w, const char* method) {
  if (!w->browser) return E_FAIL;
  return com_disp_call(w->browser.get(), method, DISPATCH_METHOD, nullptr, 0, nullptr);
}

HRESULT navigate(BrowserWindow* w, const wchar16* url) {
  if (!w->browser) return E_FAIL;
  VARIANT a;
  a.vt = VT_BSTR;
  a.bstrVal = com_bstr_alloc(url);
  HRESULT hr = com_disp_call(w->browser.get(), "Navigate", DISPATCH_METHOD, &a, 1, nullptr);
  com_variant_clear(&a);
  return hr;
}

// ---- Element sinks ----
const IID* const kPoints[] = {&DIID_HTMLElementEvents2, &DIID_HTMLInputTextElementEvents2,
                              &DIID_HTMLSelectElementEvents2};

// Connects the site's dispatch to the document's root (clicks bubble
// there) and to every field that reports changes, then the frames' documents,
// the last frame first.
void attach_sinks(IHTMLDocument2* doc, IDispatch* sink, int depth) {
  if (!doc || depth > 8) return;
  uint32_t cookie = 0;
  ComPtr<IHTMLElement> root;
  if (SUCCEEDED(doc->get_documentElement(root.out())) && root)
    com_connect(root.get(), *kPoints[0], sink, &cookie);
  ComPtr<IHTMLElementCollection> all;
  int32_t n = 0;
  if (SUCCEEDED(doc->get_all(all.out())) && all) all->get_length(&n);
  for (int32_t i = 0; i < n; ++i) {
    ComPtr<IHTMLElement> e;
    if (FAILED(all->item(i, e.out())) || !e) continue;
    const std::u16string tag = browser_element_tag(e.get());
    const std::u16string type = browser_element_text(e.get(), u"type");
    if (type == u"radio" || tag == u"TEXTAREA" || (tag == u"INPUT" && type == u"text"))
      com_connect(e.get(), *kPoints[1], sink, &cookie);
    else if (tag == u"SELECT")
      com_connect(e.get(), *kPoints[2], sink, &cookie);
  }
  ComPtr<IHTMLFramesCollection2> frames;
  int32_t count = 0;
  if (SUCCEEDED(doc->get_frames(frames.out())) && frames) frames->get_length(&count);
  for (int32_t i = count - 1; i >= 0; --i) {
    ComPtr<IHTMLWindow2> fw;
    ComPtr<IHTMLDocument2> fd;
    if (SUCCEEDED(frames->item(i, fw.out())) && fw && SUCCEEDED(fw->get_document(fd.out())))
      attach_sinks(fd.get(), sink, depth + 1);
  }
}

void load_complete(BrowserWindow* w) {
  tell_state(w, 1, 0);
  if (w->destroyed) return;
  if (w->flags & kBrowserLoading) {
    w->flags &= ~kBrowserLoading;
    browser_trail_cb(w, u"Load Complete");
    if (w->destroyed) return;
  }
  // A page's elements are connected once, however often its load completes.
  ComPtr<IHTMLDocument2> doc = browser_window_document(w);
  if (!doc || doc.get() == w->sinks_document.get()) return;
  w->sinks_document = doc;
  ComPtr<IDispatch> sink = bhost::site_dispatch(w->site);
  if (sink) attach_sinks(doc.get(), sink.get(), 0);
}

// ---- The context menu ----
HMENU copy_menu(const WebMenu* menu, int depth) {
  HMENU h = w32_create_popup_menu();
  if (!menu || depth > 8) return h;
  for (size_t i = 0; i < menu->count; ++i) {
    const WebMenuItem& item = menu->items[i];
    if (item.submenu)
      w32_append_menu(h, MF_POPUP, copy_menu(item.submenu, depth + 1), item.text);
    else if (item.id == 0 && !item.text)
      w32_append_menu(h, MF_SEPARATOR, 0, nullptr);
    else
      w32_append_menu(h, MF_STRING, item.id, item.text);
  }
  return h;
}

bool context_menu(BrowserWindow* w, uint32_t kind, const POINT* point, IUnknown* target) {
  const BrowserEmbeddingAPI a = api();
  // Shown neither ours nor the control's.
  if (std::getenv("DISABLE_NATIVE_RMB") || !a.menu_cb || a.menu_cb(w, 5) == 2) return true;
  HostState& h = host();
  if (!h.context_menu) {
    h.context_menu = copy_menu(webbrowser_load_menu("shdoclc.dll", kWebContextMenuResource), 0);
  }
  HMENU menu = w32_get_sub_menu(h.context_menu, static_cast<int>(kind));
  if (!menu) return true;
  ComPtr<IOleCommandTarget> commands;
  if (target) target->QueryInterface(IID_IOleCommandTarget, commands.out_void());
  if (commands) {
    VARIANT out;
    com_variant_init(&out);
    if (SUCCEEDED(commands->Exec(&CGID_ShellDocView, SHDVID_GETMIMECSETMENU, 0, nullptr, &out)) &&
        out.vt == VT_UNKNOWN && out.punkVal) {
      ComPtr<IWebMenuSource> source;
      out.punkVal->QueryInterface(IID_IWebMenuSource, source.out_void());
      if (source) w32_set_menu_item_submenu(menu, kWebEncodingMenuItem, copy_menu(source->menu(), 0));
    }
    com_variant_clear(&out);
  }
  HWND control = webbrowser_window(w->browser.get());
  const POINT at = point ? *point : POINT{0, 0};
  const int chosen = w32_track_popup_menu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, control);
  if (chosen <= 0 || w->destroyed) return true;
  char16_t text[257];
  w32_get_menu_string(menu, static_cast<UINT>(chosen), text, 257, MF_BYCOMMAND);
  dbg_err_info("browser_context_menu", "%s", wchar16_to_narrow(text).c_str());
  bool forward = true;
  for (const MenuCode& m : kMenuCodes)
    if (m.command == static_cast<uint32_t>(chosen) && a.menu_cb) forward = a.menu_cb(w, m.code) == 1;
  if (forward && control) w32_post_message(control, WM_COMMAND, static_cast<WPARAM>(chosen), 0);
  return true;
}

void give_authenticator(BrowserWindow* w, BrowserAuthenticator* a) {
  if (w->destroyed || !w->site) {
    ComPtr<IServiceProvider> drop = ComPtr<IServiceProvider>::adopt(bhost::auth_service(a));
    return;
  }
  bhost::site_set_service(w->site, bhost::auth_service(a));
}
const wchar16* window_location(BrowserWindow* w) { return w->location.c_str(); }

WdbAtom delete_atom() {
  WdbAtom a = wdb_atom_find("Delete");
  if (a == 0 && wdb_init() == 0) a = wdb_atom_find("Delete");
  return a;
}

std::u16string_view after_scheme_path(std::u16string_view url) {
  // file:///a/b, file:/a/b, file://host/a/b: the path, without query.
  std::u16string_view rest = url.substr(5);
  if (rest.substr(0, 2) == u"//") {
    size_t slash = rest.find(u'/', 2);
    rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash);
  }
  size_t cut = rest.find_first_of(u"?#");
  return cut == std::u16string_view::npos ? rest : rest.substr(0, cut);
}

bool iequal_prefix(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char16_t>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// ---- The control's client site ---------------------------------------------------
namespace {

// What the control asks of its container, answered by the container site:
// context menus, the page's external object (the site's dispatch) and
// services.
class ControlSite final : public ComObject<IOleClientSite, ComDocHostUIBase> {
 public:
  explicit ControlSite(IOleClientSite* container) : container_(ComPtr<IOleClientSite>::attach(container)) {}
  // The services are the container site's (its log-ins).
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IServiceProvider) return container_->QueryInterface(iid, out);
    return ComObject::QueryInterface(iid, out);
  }
  HRESULT SaveObject() override { return container_->SaveObject(); }
  HRESULT ShowObject() override { return container_->ShowObject(); }
  HRESULT ShowContextMenu(uint32_t kind, const POINT* point, IUnknown* target, IDispatch*) override {
    POINT at = point ? *point : POINT{0, 0};
    return bhost::container_context_menu(container_.get(), kind, &at, target);
  }
  HRESULT GetExternal(IDispatch** external) override {
    if (!external) return E_POINTER;
    return container_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(external));
  }

 private:
  ~ControlSite() override = default;
  ComPtr<IOleClientSite> container_;
};

}  // namespace

IOleClientSite* bhost::make_control_site(IOleClientSite* container) {
  return static_cast<IOleClientSite*>(new ControlSite(container));
}

// ---- Waiting -----------------------------------------------------------------

bool browser_pump_one() {
  MSG m;
  if (!w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) return false;
  w32_translate_message(&m);
  w32_dispatch_message(&m);
  return true;
}

void browser_timed_wait(BrowserWindow* window, int ms, bool (*done)(BrowserWindow*, void*), void* user) {
  const int64_t until = zizClockNowUs() + static_cast<int64_t>(ms) * 1000;
  BrowserWindowHold hold(window);
  while (!window->destroyed && zizClockNowUs() < until) {
    if (done && done(window, user)) return;
    if (!browser_pump_one()) zizClockSleepUs(1000);
  }
}

void browser_wait_for_page(BrowserWindow* window, bool wait_start) {
  BrowserWindowHold hold(window);
  if (wait_start && !busy(window))
    browser_timed_wait(window, kWaitStartMs, [](BrowserWindow* w, void*) { return busy(w); }, nullptr);
  // An http: page ends with a message from the transfer's thread.
  MSG m;
  while (busy(window)) {
    if (w32_get_message(&m, 0, 0, 0) <= 0) break;
    w32_translate_message(&m);
    w32_dispatch_message(&m);
  }
}

// ---- Protocols and locations -----------------------------------------------------

bool browser_is_protocol_url(const wchar16* url) {
  return url && std::u16string_view(url).substr(0, host().protocol.prefix.size()) == host().protocol.prefix;
}

// Only a file URL whose path has the marker as one of its components: a
// server URL holding the text elsewhere is filtered like any other page.
bool browser_is_protocol_page(const wchar16* location) {
  if (!location || !iequal_prefix(location, u"file:")) return false;
  std::u16string_view path = after_scheme_path(location);
  const std::u16string_view marker = host().protocol.marker;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find(u'/', from);
    std::u16string_view part = path.substr(from, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - from);
    if (part == marker) return true;
    if (slash == std::u16string_view::npos) break;
    from = slash + 1;
  }
  return false;
}

bool browser_run_protocol(BrowserWindow* window, const wchar16* url) {
  ProtocolRow& row = host().protocol;
  if (!browser_is_protocol_url(url) || !row.handler) return false;
  BrowserWindowHold hold(window);
  const std::u16string u = url;
  row.handler(window, u.c_str(), row.user);
  if (window->destroyed) return true;
  tell_text(window, &BrowserWindow::location_cbs, u);
  if (!window->destroyed) window->location = u;
  return true;
}

int browser_url_cb(BrowserWindow* window, const wchar16* url) {
  dbg_err_info("browser_url_cb_", "%s", wchar16_to_narrow(url).c_str());
  if (run_filters(host().global_filters, nullptr, url)) return 1;
  if (!listed(window)) return 0;
  BrowserWindowHold hold(window);
  if (browser_is_protocol_url(url)) {
    browser_run_protocol(window, url);
    return 1;
  }
  const std::u16string_view u = url ? url : u"";
  auto ends = [&](std::u16string_view tail) {
    return u.size() >= tail.size() && u.substr(u.size() - tail.size()) == tail;
  };
  if (ends(u"?DrovikCommand")) {
    exec_command_from_url(window, url);
    return 1;
  }
  if (ends(u"?DrovikCommandVoid")) {
    exec_void_command_from_url(window, url);
    return 1;
  }
  // A page the protocol's handler wrote goes ahead unfiltered.
  if (browser_is_protocol_page(url)) return 0;
  return run_filters(window->url_filters, window, url) ? 1 : 0;
}

int browser_loc_cb(BrowserWindow* window, const wchar16* location) {
  dbg_err_info("browser_loc_cb_", "%s", wchar16_to_narrow(location).c_str());
  if (!listed(window) || browser_is_protocol_page(location)) return 0;
  BrowserWindowHold hold(window);
  const std::u16string l = text_of(location);
  tell_text(window, &BrowserWindow::location_cbs, l);
  if (!window->destroyed) window->location = l;
  return 0;
}

int browser_trail_cb(BrowserWindow* window, const wchar16* line) {
  dbg_err_info("browser_trail_cb_", "%s", wchar16_to_narrow(line).c_str());
  if (window && window->trail_cb && !window->destroyed) window->trail_cb(window, line, window->trail_user);
  return 0;
}

// ---- Events of the site ---------------------------------------------------------

bool bhost::on_site_event(WSite* site, int kind, uintptr_t v1, uintptr_t v2, uintptr_t v3) {
  BrowserWindow* w = browser_window_of_site(site);
  if (!w || w->destroyed) return false;
  BrowserWindowHold hold(w);
  if (kind == 5)
    return context_menu(w, static_cast<uint32_t>(v1), reinterpret_cast<const POINT*>(v2), reinterpret_cast<IUnknown*>(v3));
  if (kind != 4) return false;
  const auto id = static_cast<DISPID>(static_cast<intptr_t>(v1));
  auto* params = reinterpret_cast<DISPPARAMS*>(v2);
  auto* result = reinterpret_cast<VARIANT*>(v3);
  switch (id) {
    case DISPID_STATUSTEXTCHANGE:
      tell_text(w, &BrowserWindow::status_cbs, arg_text(params, 0));
      return true;
    case DISPID_DOWNLOADCOMPLETE:
      if (!browser_window_document(w)) load_complete(w);
      return true;
    case DISPID_COMMANDSTATECHANGE: {
      const int32_t command = arg_int(params, 1);
      const uint8_t enabled = arg_int(params, 0) ? 1 : 0;
      if (command == CSC_NAVIGATEFORWARD) tell_state(w, 3, enabled);
      else if (command == CSC_NAVIGATEBACK) tell_state(w, 2, enabled);
      return true;
    }
    case DISPID_DOWNLOADBEGIN:
      tell_state(w, 1, 1);
      w->flags |= kBrowserLoading;
      return true;
    case DISPID_PROGRESSCHANGE: {
      const int32_t progress = arg_int(params, 1), maximum = arg_int(params, 0);
      const float fraction = maximum == 0 ? 0.0f : static_cast<float>(progress) / static_cast<float>(maximum);
      tell_progress(w, fraction);
      if (progress == 0 && !w->destroyed && ready_state(w) == READYSTATE_COMPLETE) load_complete(w);
      return true;
    }
    case DISPID_TITLECHANGE: {
      const std::u16string title = arg_text(params, 0);
      const std::u16string location = control_text(w, "LocationURL");
      browser_loc_cb(w, location.c_str());
      if (w->destroyed) return true;
      tell_text(w, &BrowserWindow::title_cbs, title);
      if (!w->destroyed) w->title = title;
      return true;
    }
    case DISPID_BEFORENAVIGATE2: {
      const std::u16string url = arg_text(params, 5);
      set_cancel(params, browser_url_cb(w, url.c_str()) != 0);
      return true;
    }
    case DISPID_WINDOWCLOSING:
      set_cancel(params, arg_int(params, 1) == 0);
      return true;
    case DISPID_HTMLELEMENTEVENTS2_ONCHANGE:
    case DISPID_HTMLELEMENTEVENTS2_ONCLICK:
    case DISPID_HTMLELEMENTEVENTS2_ONDBLCLICK: {
      const VARIANT* e = arg(params, 0);
      IDispatch* event = e && e->vt == VT_DISPATCH ? e->pdispVal : nullptr;
      if (id == DISPID_HTMLELEMENTEVENTS2_ONCHANGE) browser_trail_record_change(w, event);
      else browser_trail_record_click(w, event, id == DISPID_HTMLELEMENTEVENTS2_ONCLICK ? 1 : 2);
      return true;
    }
    case kBrowserScriptCallId:
      browser_script_call(site, params, result);
      return true;
    default:
      return false;
  }
}

// ---- Windows -------------------------------------------------------------------------

int browser_create(BrowserWindow** out, uintptr_t host_word, HWND parent, int32_t width, int32_t height, int32_t x,
                   int32_t y) {
  if (out) *out = nullptr;
  if (!out) return -1;
  browser_init_streams_once();
  bhost::WaitCursor cursor;
  WSite* site = bhost::site_create();
  if (!site) return -1;
  HostState& h = host();
  if (!h.editor_read) {
    h.editor_read = true;
    h.editor = std::getenv("MSIE_EDITOR") != nullptr;
  }
  if (h.editor) bhost::site_set_editing(site);

  auto* w = new BrowserWindow();
  w->site = site;
  w->host_word = host_word;
  w->parent = parent;
  w->width = width;
  w->height = height;
  w->x = x;
  w->y = y;
  w->flags = kBrowserDropTarget;
  bhost::site_place(site, parent, RECT{x, y, x + width, y + height});
  bhost::site_set_user_agent(site, browser_user_agent());
  bhost::site_show(site);
  w->browser = bhost::site_browser(site);
  if (!w->browser) {
    bhost::site_release(site);
    delete w;
    return -1;
  }
  {
    // Nobody hears the blank page: the window is not listed yet.
    navigate(w, u"about:blank");
    BrowserWindowHold hold(w);
    MSG m;
    while (ready_state(w) != READYSTATE_COMPLETE && w32_get_message(&m, 0, 0, 0) > 0) {
      w32_translate_message(&m);
      w32_dispatch_message(&m);
    }
  }
  wchar16* user = browser_get_auth_user();
  wchar16* password = browser_get_auth_password();
  if (user && password) bhost::site_set_service(site, bhost::auth_service_for(w, window_location));
  freeBrowserText(&user);
  freeBrowserText(&password);
  if (browser_windows_count() == 0) {
    const BrowserEmbeddingAPI a = api();
    if (a.init_cb) a.init_cb(2);
  }
  ComPtr<IDispatch> sink = bhost::site_dispatch(site);
  if (sink) com_connect(w->browser.get(), DIID_DWebBrowserEvents2, sink.get(), &w->events_cookie);
  browser_windows_add(w, give_authenticator, window_location);
  w->object = delete_atom() ? wdb_object_create(0) : nullptr;
  *out = w;
  return 0;
}

int browser_destroy(BrowserWindow* w) {
  if (!w || w->destroyed) return 0;
  browser_windows_remove(w);
  w->destroyed = true;
  if (w->browser && w->events_cookie) com_disconnect(w->browser.get(), DIID_DWebBrowserEvents2, w->events_cookie);
  w->events_cookie = 0;
  w->sinks_document.reset();
  w->browser.reset();
  if (w->site) {
    bhost::site_set_service(w->site, nullptr);
    bhost::site_release(w->site);
    w->site = nullptr;
  }
  for (BrowserCallbackList* list :
       {&w->url_filters, &w->location_cbs, &w->progress_cbs, &w->title_cbs, &w->status_cbs, &w->state_cbs})
    list->clear();
  if (w->object) {
    WdbObject* object = w->object;
    w->object = nullptr;
    wdb_event_fire(delete_atom(), object, 0, 0);
    wdb_object_delete(object);
  }
  // Inside a wait the record stays until the wait ends.
  if (w->waits == 0) delete w;
  return 0;
}

int browser_load(BrowserWindow* w, const wchar16* url, int wait) {
  if (!w || w->destroyed || !url) return 0;
  if (browser_is_protocol_url(url)) {
    browser_run_protocol(w, url);
    return 0;
  }
  BrowserWindowHold hold(w);
  navigate(w, url);
  if (wait) browser_wait_for_page(w, false);
  return 0;
}

int browser_focus(BrowserWindow*, int) { return 0; }

int browser_expose(BrowserWindow* w) {
  if (w) w->flags |= kBrowserExposed;
  return 0;
}

int browser_resize(BrowserWindow* w, int32_t width, int32_t height, int32_t x, int32_t y) {
  if (!w || w->destroyed) return 0;
  w->width = width;
  w->height = height;
  w->x = x;
  w->y = y;
  bhost::site_set_rect(w->site, RECT{x, y, x + width, y + height});
  if (webbrowser_window(w->browser.get())) bhost::site_show(w->site);
  return 0;
}

const wchar16* browser_get_url(BrowserWindow* w) { return w ? w->location.c_str() : nullptr; }
const wchar16* browser_get_title(BrowserWindow* w) { return w ? w->title.c_str() : nullptr; }

int browser_add_url_cb(BrowserWindow* w, BrowserUrlFilterFn fn, void* user, BrowserReleaseFn release) {
  Fn f{};
  f.filter = fn;
  add(w ? w->url_filters : host().global_filters, f, user, release);
  return 0;
}

int browser_remove_url_cb(BrowserWindow* w, BrowserUrlFilterFn fn, void* user) {
  BrowserCallbackList& list = w ? w->url_filters : host().global_filters;
  for (size_t i = list.size(); i-- > 0;)
    if (list[i]->fn.filter == fn && list[i]->user == user) {
      std::unique_ptr<BrowserCallback> gone = std::move(list[i]);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return 0;  // its release runs as it goes
    }
  return -1;
}

#define BROWSER_ADD(name, list, member, type)    \
  int name(BrowserWindow* w, type fn, void* user) { \
    if (!w) return -1;                             \
    Fn f{};                                        \
    f.member = fn;                                 \
    add(w->list, f, user, nullptr);                \
    return 0;                                      \
  }
BROWSER_ADD(browser_add_location_cb, location_cbs, text, BrowserTextFn)
BROWSER_ADD(browser_add_progress_cb, progress_cbs, progress, BrowserProgressFn)
BROWSER_ADD(browser_add_title_cb, title_cbs, text, BrowserTextFn)
BROWSER_ADD(browser_add_status_cb, status_cbs, text, BrowserTextFn)
BROWSER_ADD(browser_add_state_cb, state_cbs, state, BrowserStateFn)
#undef BROWSER_ADD

int browser_set_trail_cb(BrowserWindow* w, BrowserTrailFn fn, void* user) {
  if (!w) return -1;
  w->trail_cb = fn;
  w->trail_user = user;
  return 0;
}

int browser_accelerator(BrowserWindow* w, MSG* msg) {
  if (!w || w->destroyed || !msg) return 0;
  const WPARAM key = msg->wParam;
  if (key == 8 || (key >= 37 && key <= 40)) return 0;
  if (!browser_window_document(w)) return 0;
  return bhost::site_translate_accelerator(w->site, msg) == 0 ? 1 : 0;
}

int browser_exec_script(BrowserWindow* w, const wchar16* script) {
  if (!w || w->destroyed || !script) return -1;
  ComPtr<IHTMLDocument2> doc = browser_window_document(w);
  ComPtr<IHTMLWindow2> win;
  if (!doc || FAILED(doc->get_parentWindow(win.out())) || !win) return -1;
  return SUCCEEDED(win->execScript(script, nullptr, nullptr)) ? 0 : -1;
}

namespace {
int nav(BrowserWindow* w, const char* method) {
  if (w && !w->destroyed && host().nav_lock == 0) invoke(w, method);
  return 0;
}
}  // namespace
int browser_stop(BrowserWindow* w) { return nav(w, "Stop"); }
int browser_go_home(BrowserWindow* w) { return nav(w, "GoHome"); }
int browser_go_back(BrowserWindow* w) { return nav(w, "GoBack"); }
int browser_go_search(BrowserWindow* w) { return nav(w, "GoSearch"); }
int browser_go_forward(BrowserWindow* w) { return nav(w, "GoForward"); }

int browser_refresh(BrowserWindow* w) {
  if (!w || w->destroyed || host().nav_lock != 0) return 0;
  if (browser_is_protocol_url(w->location.c_str())) {
    const std::u16string location = w->location;
    browser_run_protocol(w, location.c_str());
    return 0;
  }
  return nav(w, "Refresh");
}

int browser_print(BrowserWindow* w) {
  ComPtr<IHTMLDocument2> doc = w && !w->destroyed ? browser_window_document(w) : ComPtr<IHTMLDocument2>();
  ComPtr<IOleCommandTarget> target = doc.query<IOleCommandTarget>(IID_IOleCommandTarget);
  if (!target) return -1;
  return SUCCEEDED(target->Exec(nullptr, OLECMDID_PRINT, 0, nullptr, nullptr)) ? 0 : -1;
}

int browser_save_as(BrowserWindow* w, const wchar16* path) {
  if (!w || !path || !*path) return -1;
  auto download = reinterpret_cast<UrlmonDownloadToFileFn>(browser_urlmon_entry("URLDownloadToFileW"));
  if (!download) return -1;
  const std::string target = wchar16_to_narrow(path);
  VykFile* to = hfz_new_from_path(target.c_str());
  if (!to) return -1;
  int rc = -1;
  if (to->location == HfzStdFilesystem) {
    // A plain local file: the download goes straight there.
    rc = SUCCEEDED(download(nullptr, w->location.c_str(), path, 0, nullptr)) ? 0 : -1;
  } else {
    // Any other location gets a local copy through the file-access layer.
    // The one temporary-folder rule; a missing folder fails the mkstemp.
    std::string temp = zizTempFolder() + "/zom_save_XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd >= 0) {
      close(fd);
      const std::u16string wtemp = browser_wide(temp);
      VykFile* from = nullptr;
      if (SUCCEEDED(download(nullptr, w->location.c_str(), wtemp.c_str(), 0, nullptr)) &&
          (from = hfz_new_from_path(temp.c_str())) != nullptr)
        rc = hfz_copy_file(from, 0, to, 0) == 0 ? 0 : -1;
      if (from) hfz_free_vyk_file(&from);
      unlink(temp.c_str());
    }
  }
  hfz_free_vyk_file(&to);
  return rc;
}

int browser_open(BrowserWindow* w) {
  if (!w || w->destroyed) return -1;
  if (w->flags & kBrowserWriting) {
    dbg_err_crash("browser_open", "Document is already open for writing!");
    return -1;
  }
  ComPtr<IHTMLDocument2> doc = browser_window_document(w);
  if (!doc || FAILED(doc->open(u"text/html"))) return -1;
  w->flags |= kBrowserWriting;
  return 0;
}

int browser_write(BrowserWindow* w, const wchar16* text) {
  if (!w || w->destroyed || !(w->flags & kBrowserWriting)) {
    dbg_err_crash("browser_write", "Document is not open for writing!");
    return -1;
  }
  ComPtr<IHTMLDocument2> doc = browser_window_document(w);
  if (!doc) return -1;
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = com_bstr_alloc(text ? text : u"");
  const HRESULT hr = doc->write(&v, 1);
  com_variant_clear(&v);
  return SUCCEEDED(hr) ? 0 : -1;
}

int browser_close(BrowserWindow* w) {
  if (!w || w->destroyed || !(w->flags & kBrowserWriting)) {
    dbg_err_crash("browser_close", "Document is not open for closing!");
    return -1;
  }
  ComPtr<IHTMLDocument2> doc = browser_window_document(w);
  w->flags &= ~kBrowserWriting;
  return doc && SUCCEEDED(doc->close()) ? 0 : -1;
}

int browser_set_opener(BrowserWindow* w, BrowserWindow* other) {
  if (!w || !other) return -1;
  ComPtr<IHTMLDocument2> a = browser_window_document(w), b = browser_window_document(other);
  ComPtr<IHTMLWindow2> wa, wb;
  if (!a || !b || FAILED(a->get_parentWindow(wa.out())) || FAILED(b->get_parentWindow(wb.out())) || !wa || !wb)
    return -1;
  VARIANT v;
  v.vt = VT_DISPATCH;
  v.pdispVal = wb.get();
  return SUCCEEDED(wa->put_opener(&v)) ? 0 : -1;
}

WdbObject* browser_get_object(BrowserWindow* w) { return w ? w->object : nullptr; }

int browser_set_drop_target(BrowserWindow* w, int flag) {
  if (!w || !w->browser) return -1;
  if (flag) w->flags |= kBrowserDropTarget;
  else w->flags &= ~kBrowserDropTarget;
  VARIANT v = com_variant_bool(flag != 0);  // true travels as -1
  return SUCCEEDED(com_disp_call(w->browser.get(), "RegisterAsDropTarget", DISPATCH_PROPERTYPUT, &v, 1, nullptr))
             ? 0
             : -1;
}

int browser_register_protocol(const wchar16* prefix, uintptr_t, BrowserProtocolFn handler, void* user) {
  ProtocolRow& row = host().protocol;
  if (!prefix || row.prefix != std::u16string_view(prefix)) {
    dbg_err_crash("browser_register_protocol", "protocol '%s' is not registered!", wchar16_to_narrow(prefix).c_str());
    return -1;
  }
  if (row.handler) {
    dbg_err_crash("browser_register_protocol", "protocol '%s' is already registered!", wchar16_to_narrow(prefix).c_str());
    return -1;
  }
  row.handler = handler;
  row.user = user;
  return 0;
}

int browser_show_prefs() {
  if (dbg_code_is_9029_family()) dbg_err_crash("browser_show_prefs", "Should not run in regression tests");
  dbg_err_crash("browser_show_prefs", "browser_show_prefs_sysdep in %s", "VykMSIE");
  return 1;
}

intptr_t browser_set_host_value(intptr_t value) {
  const intptr_t old = host().host_value;
  host().host_value = value;
  return old;
}
intptr_t browser_get_host_value() { return host().host_value; }

int browser_set_host_text(uintptr_t, const wchar16* text) {
  host().has_host_text = text != nullptr;
  host().host_text = text_of(text);
  return 0;
}
const wchar16* browser_get_host_text() { return host().has_host_text ? host().host_text.c_str() : nullptr; }

int browser_set_nav_lock(intptr_t value) {
  host().nav_lock = value;
  return 0;
}
intptr_t browser_get_nav_lock() { return host().nav_lock; }

int browser_register_api() {
  struct Name {
    const char* name;
    VykFunc fn;
  };
  const Name names[] = {
      {"browser_load", reinterpret_cast<VykFunc>(browser_load)},
      {"browser_focus", reinterpret_cast<VykFunc>(browser_focus)},
      {"browser_create", reinterpret_cast<VykFunc>(browser_create)},
      {"browser_expose", reinterpret_cast<VykFunc>(browser_expose)},
      {"browser_resize", reinterpret_cast<VykFunc>(browser_resize)},
      {"browser_destroy", reinterpret_cast<VykFunc>(browser_destroy)},
      {"browser_get_url", reinterpret_cast<VykFunc>(browser_get_url)},
      {"browser_add_url_cb", reinterpret_cast<VykFunc>(browser_add_url_cb)},
      {"browser_accelerator", reinterpret_cast<VykFunc>(browser_accelerator)},
  };
  for (const Name& n : names) {
    if (vyk_is_bound(n.name)) continue;  // the first binding stays
    if (!vyk_bind(n.name, n.fn)) return 0;
  }
  return 1;
}

void browser_host_reset() {
  for (BrowserWindow* w : browser_windows_list()) browser_destroy(w);
  HostState& h = host();
  h.global_filters.clear();
  h.protocol.handler = nullptr;
  h.protocol.user = nullptr;
  h.host_value = 0;
  h.host_text.clear();
  h.has_host_text = false;
  h.nav_lock = 0;
  h.editor_read = false;
  h.editor = false;
  if (h.context_menu) w32_destroy_menu(h.context_menu);
  h.context_menu = 0;
}
