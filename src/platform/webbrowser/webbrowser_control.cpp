// The control: automation, navigation as the thread pumps, history, its
// events, in-place window, class object and registration.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "basictk/baselib/ziz_text.h"
#include "basictk/life/zom_life.h"
#include "platform/registry/registry.h"
#include "platform/webbrowser/webbrowser_http.h"
#include "platform/webbrowser/webbrowser_int.h"

namespace webbrowser {

namespace {

// Posted to the hidden load window with the load's generation number in wParam. CALLBACK_proc
// turns it into a call of Control::complete, both for loads that start_load posts itself and for
// those that http_fetch_begin reports.
constexpr UINT kLoadMessage = WM_USER + 0x51;
constexpr const char* kLoadClass = "ZomWebBrowserLoad";
constexpr const char* kViewClass = "ZomWebBrowserView";
// Window property that ties a window back to its Control. CALLBACK_proc finds the object through
// it, so a window without the property gets default handling.
constexpr const char* kControlProp = "ZomWebBrowser";
// Oldest entries fall out beyond this many. complete() trims after appending, so the position
// becomes 99 once the list is full.
constexpr size_t kMaxHistory = 100;
constexpr size_t kMaxCommands = 64;

// Member ids of the automation interface (the platform's numbers).
enum : DISPID {
  kGoBack = 100,
  kGoForward = 101,
  kGoHome = 102,
  kGoSearch = 103,
  kNavigate = 104,
  kStop = 106,
  kDocument = 203,
  kLocationName = 210,
  kLocationURL = 211,
  kBusy = 212,
  kReadyState = -525,
  kRefresh = -550,
  kRegisterAsDropTarget = 552,
};

// Describes the members for com_disp_get_ids and com_disp_prepare. A member added here also needs
// a case in Control::Invoke, or the call ends in DISP_E_MEMBERNOTFOUND.
const ComDispMember kMembers[] = {
    {kGoBack, "GoBack", ComDispKind::Method, VT_EMPTY, {}, 0, {}},
    {kGoForward, "GoForward", ComDispKind::Method, VT_EMPTY, {}, 0, {}},
    {kGoHome, "GoHome", ComDispKind::Method, VT_EMPTY, {}, 0, {}},
    {kGoSearch, "GoSearch", ComDispKind::Method, VT_EMPTY, {}, 0, {}},
    // Navigate takes one to five arguments; only the URL is read.
    {kNavigate, "Navigate", ComDispKind::Method, VT_EMPTY, {VT_BSTR}, 1, {"URL"}},
    {kStop, "Stop", ComDispKind::Method, VT_EMPTY, {}, 0, {}},
    {kRefresh, "Refresh", ComDispKind::Method, VT_EMPTY, {}, 0, {}},
    {kDocument, "Document", ComDispKind::Property, VT_DISPATCH, {}, 0, {}},
    {kLocationName, "LocationName", ComDispKind::Property, VT_BSTR, {}, 0, {}},
    {kLocationURL, "LocationURL", ComDispKind::Property, VT_BSTR, {}, 0, {}},
    {kBusy, "Busy", ComDispKind::Property, VT_BOOL, {}, 0, {}},
    {kReadyState, "ReadyState", ComDispKind::Property, VT_I4, {}, 0, {}},
    {kRegisterAsDropTarget, "RegisterAsDropTarget", ComDispKind::Property, VT_BOOL, {}, 0, {}},
};
const ComDispTable kTable{kMembers, std::size(kMembers)};

// Makes an error message fit to stand as text inside the page that complete() builds. Quotes pass
// unchanged, so the result suits element text and not attribute values.
std::u16string escape_html(std::string_view s) {
  std::u16string out;
  for (char16_t c : widen(s)) {
    if (c == '<') out += u"&lt;";
    else if (c == '>') out += u"&gt;";
    else if (c == '&') out += u"&amp;";
    else out.push_back(c);
  }
  return out;
}

LRESULT CALLBACK_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

// Registers the class on first use and reports success when it already exists, so a second control
// in the same process shares it. Both window classes run through CALLBACK_proc.
bool ensure_class(const char* name) {
  HINSTANCE inst = w32_get_module_handle(nullptr);
  WNDCLASSA wc{};
  if (w32_get_class_info(inst, name, &wc)) return true;
  wc.lpfnWndProc = CALLBACK_proc;
  wc.hInstance = inst;
  wc.lpszClassName = name;
  return w32_register_class(&wc) != 0;
}

}  // namespace

// Loading is split in two. navigate() asks the sinks and start_load() records the request in
// pending_; later complete(), run from the load message, fetches the bytes, builds a Page and
// swaps it for the old one. Event sinks run in the middle of these steps and may navigate again,
// stop, or close the control, so state is settled before an event fires and checked again
// afterwards. The generation number tells a current load message from a stale one.
class Control final : public ComObject<IDispatch, IOleObject, IConnectionPointContainer> {
 public:
  Control() {
    if (ensure_class(kLoadClass)) {
      // A 1 by 1 popup that this code leaves unshown; it exists to receive load messages when the
      // thread pumps. If creation fails, load_window_ stays 0 and start_load completes loads at
      // once.
      load_window_ = w32_create_window_ex(0, kLoadClass, "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
      // Set after creation, so messages sent while the window is being created find no property
      // and go to the default procedure.
      if (load_window_) w32_set_prop(load_window_, kControlProp, reinterpret_cast<uintptr_t>(this));
    }
  }

  // IUnknown: the browser's automation is its dispatch (members by name).
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return ComObject::QueryInterface(iid == IID_IWebBrowserApp ? IID_IDispatch : iid, object);
  }

  // IDispatch
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t count, LCID, DISPID* ids) override {
    return com_disp_get_ids(kTable, names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 uint32_t* arg_err) override {
    if (result) com_variant_init(result);
    // Navigate bypasses the table's argument check because the table lists one parameter while
    // callers may pass up to five.
    if (id == kNavigate) {
      if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
      if (!params || params->cArgs < 1 || params->cArgs > 5) return DISP_E_BADPARAMCOUNT;
      VARIANT url;
      com_variant_init(&url);
      // Automation arguments arrive in reverse order, so the first parameter is the last element:
      // with five arguments the URL is rgvarg[4], with one it is rgvarg[0].
      if (FAILED(com_variant_change_type(&url, &params->rgvarg[params->cArgs - 1], VT_BSTR))) {
        if (arg_err) *arg_err = params->cArgs - 1;
        return DISP_E_TYPEMISMATCH;
      }
      std::u16string u = text_of(url.bstrVal);
      // The text has been copied to u, so the converted string can go before navigate() runs the
      // sinks.
      com_variant_clear(&url);
      return navigate(u, true, true, -1);
    }
    const ComDispMember* m = nullptr;
    VARIANT args[4];
    for (auto& a : args) com_variant_init(&a);
    HRESULT hr = com_disp_prepare(kTable, id, flags, params, &m, args, arg_err);
    if (FAILED(hr)) return hr;
    bool put = flags & DISPATCH_PROPERTYPUT;
    VARIANT out;
    com_variant_init(&out);
    switch (id) {
      case kGoBack: hr = go(-1); break;
      case kGoForward: hr = go(1); break;
      case kGoHome:
      // Both lead to the blank page as ordinary navigations: the sinks are asked and a history
      // entry is added.
      case kGoSearch: hr = navigate(u"about:blank", true, true, -1); break;
      case kStop: stop(); break;
      case kRefresh:
        // A refresh neither asks the sinks nor touches the history. With nothing loaded yet it
        // does nothing and succeeds.
        if (!url_.empty()) hr = navigate(url_, false, false, -1);
        break;
      case kDocument:
        if (put) {
          hr = DISP_E_MEMBERNOTFOUND;  // read-only
          break;
        }
        out.vt = VT_DISPATCH;
        out.pdispVal = nullptr;
        // Null until the first load completes, and the call still succeeds. The added reference
        // belongs to the caller, or is given back below when no result was wanted.
        if (page_) {
          out.pdispVal = page_->top()->self();
          out.pdispVal->AddRef();
        }
        break;
      case kLocationName:
        if (put) {
          hr = DISP_E_MEMBERNOTFOUND;  // read-only
          break;
        }
        out.vt = VT_BSTR;
        out.bstrVal = bstr_of(title_);
        break;
      case kLocationURL:
        if (put) {
          hr = DISP_E_MEMBERNOTFOUND;  // read-only
          break;
        }
        out.vt = VT_BSTR;
        out.bstrVal = bstr_of(url_);
        break;
      case kBusy:
        if (put) {
          hr = DISP_E_MEMBERNOTFOUND;  // read-only
          break;
        }
        out = com_variant_bool(ready_ != READYSTATE_COMPLETE);
        break;
      case kReadyState:
        if (put) {
          hr = DISP_E_MEMBERNOTFOUND;  // read-only
          break;
        }
        out = com_variant_i4(ready_);
        break;
      case kRegisterAsDropTarget:
        if (put)
          drop_target_ = args[0].boolVal != 0;
        else
          out = com_variant_bool(drop_target_);
        break;
      default: hr = DISP_E_MEMBERNOTFOUND;
    }
    for (auto& a : args) com_variant_clear(&a);
    // The value moves to the caller together with its string or reference. Without a result
    // pointer it has to be cleared here, or the BSTR or document reference would leak.
    if (result)
      *result = out;
    else
      com_variant_clear(&out);
    return hr;
  }

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    site_ = ComPtr<IOleClientSite>::attach(site);
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = site_.get();
    // The caller receives a counted reference. With no site set the call succeeds and hands out
    // null.
    if (*site) (*site)->AddRef();
    return S_OK;
  }
  // Creates the view window on the first showing verb and reuses it later. A second showing verb
  // with a rectangle moves the window, and one without a rectangle leaves its place as it was.
  HRESULT DoVerb(int32_t verb, IOleClientSite*, HWND parent, const RECT* pos) override {
    constexpr int32_t kPrimary = 0, kShow = -1, kOpen = -2, kHide = -3, kUIActivate = -4,
                      kDiscardUndo = -6;
    if (verb == kDiscardUndo) return S_OK;
    if (verb == kHide) {
      if (window_) w32_show_window(window_, SW_HIDE);
      return S_OK;
    }
    if (verb != kPrimary && verb != kShow && verb != kOpen && verb != kUIActivate &&
        verb != OLEIVERB_INPLACEACTIVATE)
      return static_cast<HRESULT>(0x80040181);  // OLEOBJ_E_INVALIDVERB
    // Without a rectangle a new window starts at 0,0 with no size. A rectangle of left 10, top 20,
    // right 110, bottom 70 gives a window of 100 by 50 at 10,20.
    RECT r = pos ? *pos : RECT{0, 0, 0, 0};
    if (!window_) {
      if (!ensure_class(kViewClass)) return E_FAIL;
      // A parent makes it a child window placed in the parent's coordinates; without one it
      // becomes a popup.
      window_ = w32_create_window_ex(0, kViewClass, "", parent ? WS_CHILD : WS_POPUP, r.left, r.top,
                                     r.right - r.left, r.bottom - r.top, parent, 0, 0, nullptr);
      if (!window_) return E_FAIL;
      w32_set_prop(window_, kControlProp, reinterpret_cast<uintptr_t>(this));
    } else if (pos) {
      w32_move_window(window_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    w32_show_window(window_, SW_SHOW);
    return S_OK;
  }
  HRESULT Close(uint32_t) override {
    // Sinks and the site may hold the last references to us.
    ComPtr<IDispatch> hold = ComPtr<IDispatch>::attach(static_cast<IDispatch*>(this));
    // Clearing the flag is what disarms a load message still in the queue: complete() returns at
    // once when nothing is pending.
    has_pending_ = false;
    pending_.fetch.reset();
    drop_page();
    // Destroying the window sends WM_DESTROY, on which CALLBACK_proc removes the property. The
    // load window stays until the destructor.
    if (window_) w32_destroy_window(window_);
    window_ = 0;
    events_.clear();
    site_.reset();
    ready_ = READYSTATE_UNINITIALIZED;
    return S_OK;
  }

  // IConnectionPointContainer
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (iid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
    // The connection point is a member of the control and not a separate allocation, so the
    // pointer handed out refers into this object.
    events_.AddRef();
    *point = &events_;
    return S_OK;
  }

  // ---- Navigation ----
  // Starts a load; history_target is the history entry it goes to (-1: a
  // new entry when push is set).
  HRESULT navigate(std::u16string url, bool push, bool ask, long history_target) {
    // Script URLs run on the top document of the current page and cause no load, no event and no
    // history entry. The text after the 11 characters of "javascript:" is the code; without a page
    // nothing runs.
    if (has_scheme(url, u"javascript")) {
      if (page_) run_script(page_->top(), percent_decode(std::u16string_view(url).substr(11)), nullptr);
      return S_OK;
    }
    ComPtr<IDispatch> hold = ComPtr<IDispatch>::attach(static_cast<IDispatch*>(this));
    if (ask) {
      // The parameters of BeforeNavigate2 in reverse order: a[6] is the browser object, a[5] the
      // URL, a[4] the flags, a[3] the frame name, a[2] the post data, a[1] the headers and a[0]
      // the cancel flag.
      VARIANT a[7];
      a[6].vt = VT_DISPATCH;
      a[6].pdispVal = static_cast<IDispatch*>(this);
      // Pays for the pointer in a[6]; clearing the array after the event gives the reference back.
      AddRef();
      a[5].vt = VT_BSTR;
      a[5].bstrVal = bstr_of(url);
      a[4] = com_variant_i4(0);
      a[3].vt = VT_BSTR;
      a[3].bstrVal = bstr_of(u"");
      com_variant_init(&a[2]);
      a[1].vt = VT_BSTR;
      a[1].bstrVal = bstr_of(u"");
      a[0] = com_variant_bool(false);
      events_.fire(DISPID_BEFORENAVIGATE2, a, 7);
      // Read before the array is cleared. The type is checked as well, because a sink can leave
      // something other than a boolean there.
      bool cancel = a[0].vt == VT_BOOL && a[0].boolVal != 0;
      for (auto& v : a) com_variant_clear(&v);
      // Nothing has been changed so far, so a cancelled navigation leaves the page, the history
      // and a load already in progress as they were.
      if (cancel) return S_OK;
    }
    start_load(std::move(url), push, history_target, false, {});
    return S_OK;
  }

  void start_load(std::u16string url, bool push, long history_target, bool written, std::u16string text) {
    // Replaces a load still pending and drops its fetch. The new generation makes the older load's
    // message stale: if load 1 was posted and load 2 starts, complete(1) finds generation 2 and
    // returns.
    pending_ = {std::move(url), push, history_target, written, std::move(text), ++generation_, nullptr, S_OK, {}};
    has_pending_ = true;
    ready_ = READYSTATE_LOADING;
    // Fired with the request already recorded, so a sink that calls Stop or Navigate here acts on
    // this load. The check that follows notices either case.
    events_.fire(DISPID_DOWNLOADBEGIN, nullptr, 0);
    if (!has_pending_ || pending_.generation != generation_) return;  // a sink moved on
    // http: comes from the urlmon layer's thread, which posts the load
    // message when the page is in.
    if (!written && load_window_ && (has_scheme(pending_.url, u"http") || has_scheme(pending_.url, u"https"))) {
      // A null result falls through to the posted message below. complete() then reports
      // start_status if it holds a failure, and otherwise loads the URL itself.
      pending_.fetch = http_fetch_begin(pending_.url, kWebMaxPageBytes, site_.get(), load_window_, kLoadMessage,
                                        static_cast<WPARAM>(generation_), &pending_.start_status,
                                        &pending_.start_message);
      if (pending_.fetch) return;
    }
    // Posting keeps Navigate from finishing the load inside the call; the page appears when the
    // thread next pumps messages.
    if (!load_window_ || !w32_post_message(load_window_, kLoadMessage, static_cast<WPARAM>(generation_), 0))
      complete(generation_);  // no queue to wait on: load now
  }

  // Second half of a load. Text written by script, a finished http transfer, a transfer that
  // failed to start and a direct load_url differ in where the bytes come from, then share the same
  // path. A failure still yields a page, one that shows the message, and still takes its place in
  // the history.
  void complete(uint64_t generation) {
    if (!has_pending_ || generation != pending_.generation) return;
    ComPtr<IDispatch> hold = ComPtr<IDispatch>::attach(static_cast<IDispatch*>(this));
    // Cleared, and the request moved out, before any event can fire. If the flag is set again
    // further down, a sink must have begun another load.
    has_pending_ = false;
    Pending p = std::move(pending_);
    std::string bytes, message;
    HRESULT status = S_OK;
    if (p.written) {
      bytes = wchar16_to_utf8(p.text);
    } else if (p.fetch) {
      status = p.fetch->result(&bytes, &message);
    } else if (FAILED(p.start_status)) {
      status = p.start_status;
      message = p.start_message;
    } else {
      status = load_url(p.url, kWebMaxPageBytes, &bytes, &message);
    }
    if (FAILED(status)) {
      // NavigateError's parameters in reverse: a[4] browser, a[3] URL, a[2] frame, a[1] status
      // code, a[0] cancel flag. The flag is not read back, so the error page is built whatever a
      // sink puts there.
      VARIANT a[5];
      a[4].vt = VT_DISPATCH;
      a[4].pdispVal = static_cast<IDispatch*>(this);
      AddRef();
      a[3].vt = VT_BSTR;
      a[3].bstrVal = bstr_of(p.url);
      a[2].vt = VT_BSTR;
      a[2].bstrVal = bstr_of(u"");
      a[1] = com_variant_i4(status);
      a[0] = com_variant_bool(false);
      events_.fire(DISPID_NAVIGATEERROR, a, 5);
      for (auto& v : a) com_variant_clear(&v);
      bytes = wchar16_to_utf8(u"<html><head><title>Navigation failed</title></head><body><p>" +
                     escape_html(message) + u"</p></body></html>");
    }
    if (has_pending_) return;  // a sink started another navigation
    Page* next = Page::make(this, p.url, bytes);
    // Has to come before drop_page(), since detaching the old page clears its opener. This is how
    // window.opener survives a navigation.
    if (page_ && page_->opener()) next->set_opener(page_->opener());
    drop_page();
    page_ = next;
    url_ = p.url;
    title_ = page_->top()->title();
    // A move through the history changes the position alone and keeps the entries on both sides.
    if (p.history_target >= 0) {
      history_pos_ = static_cast<size_t>(p.history_target);
    } else if (p.push) {
      // A new page cuts off the forward entries. With A, B, C and the position at A, going to D
      // leaves A, D with the position at D.
      if (!history_.empty()) history_.resize(history_pos_ + 1);
      history_.push_back(url_);
      if (history_.size() > kMaxHistory) history_.erase(history_.begin());
      history_pos_ = history_.size() - 1;
    }
    // Set before the events so that a sink asking for ReadyState, Document or LocationURL sees the
    // finished page.
    ready_ = READYSTATE_COMPLETE;
    fire_progress(100, 100);
    fire_text(DISPID_TITLECHANGE, title_.empty() ? url_ : title_);
    // Tells the container which buttons to enable. With three entries and position 2, forward is
    // off (3 < 3 fails) and back is on.
    fire_command(CSC_NAVIGATEFORWARD, history_pos_ + 1 < history_.size());
    fire_command(CSC_NAVIGATEBACK, history_pos_ > 0);
    fire_text(DISPID_STATUSTEXTCHANGE, FAILED(status) ? widen(message) : u"Done");
    events_.fire(DISPID_DOWNLOADCOMPLETE, nullptr, 0);
    fire_progress(0, 0);
  }

  // Steps from the current position and fails with E_FAIL outside the list. history_pos_ changes
  // in complete() rather than here, so a move that a sink cancels leaves it untouched.
  HRESULT go(int step) {
    long target = static_cast<long>(history_pos_) + step;
    if (history_.empty() || target < 0 || static_cast<size_t>(target) >= history_.size()) return E_FAIL;
    return navigate(history_[static_cast<size_t>(target)], false, true, target);
  }

  // Drops the pending load. Its message may still arrive but finds nothing pending. The state
  // returns to complete when an earlier page is still showing.
  void stop() {
    if (!has_pending_) return;
    has_pending_ = false;
    pending_.fetch.reset();
    ready_ = page_ ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
    events_.fire(DISPID_DOWNLOADCOMPLETE, nullptr, 0);
  }

  // Text from a page that has since been replaced is ignored. The written document keeps the
  // current URL, adds no history entry and does not ask the sinks.
  void page_written(Page* page, std::u16string text) {
    if (page != page_) return;
    start_load(url_, false, -1, true, std::move(text));
  }

  // Asks the sinks whether the window may close; true means one of them set the cancel flag. The
  // flag is the last parameter of the event and so sits in a[0].
  bool window_closing(bool child) {
    VARIANT a[2];
    a[1] = com_variant_bool(child);
    a[0] = com_variant_bool(false);
    events_.fire(DISPID_WINDOWCLOSING, a, 2);
    return a[0].vt == VT_BOOL && a[0].boolVal != 0;
  }

  // The handler is looked up on the client site at each call, so a change of site takes effect at
  // once.
  ComPtr<IDocHostUIHandler> ui_handler() const { return site_.query<IDocHostUIHandler>(IID_IDocHostUIHandler); }
  ComPtr<IDispatch> external() const {
    ComPtr<IDispatch> d;
    if (auto ui = ui_handler()) ui->GetExternal(d.out());
    return d;
  }

  // Records command ids that reach one of the windows as WM_COMMAND, for webbrowser_commands to
  // read. The oldest entry goes when the list passes 64.
  void command(uint32_t id) {
    commands_.push_back(id);
    if (commands_.size() > kMaxCommands) commands_.erase(commands_.begin());
  }
  const std::vector<uint32_t>& commands() const { return commands_; }
  HWND window() const { return window_; }

  // Moves back from complete alone: if a load is pending, the loading state must stand until
  // complete() ends it.
  void opened_for_writing() {
    if (ready_ == READYSTATE_COMPLETE) ready_ = READYSTATE_INTERACTIVE;
  }

 private:
  ~Control() override {
    has_pending_ = false;
    drop_page();
    if (window_) w32_destroy_window(window_);
    if (load_window_) w32_destroy_window(load_window_);
  }

  // page_ is cleared first because releasing sinks and the opener can call back into the control.
  // The detach comes before the release because outside references may keep the page alive, and it
  // must then no longer point here.
  void drop_page() {
    if (!page_) return;
    Page* old = page_;
    page_ = nullptr;
    old->detach();
    old->release();
  }

  // Reversed like the other events: the progress goes in a[1] and the maximum in a[0]. complete()
  // sends 100 of 100 and finally 0 of 0.
  void fire_progress(int32_t progress, int32_t max) {
    VARIANT a[2];
    a[1] = com_variant_i4(progress);
    a[0] = com_variant_i4(max);
    events_.fire(DISPID_PROGRESSCHANGE, a, 2);
  }
  void fire_text(DISPID id, std::u16string_view text) {
    VARIANT a;
    a.vt = VT_BSTR;
    a.bstrVal = bstr_of(text);
    events_.fire(id, &a, 1);
    // Frees the string after the event; the numeric helpers have nothing to free.
    com_variant_clear(&a);
  }
  void fire_command(int32_t command, bool enabled) {
    VARIANT a[2];
    a[1] = com_variant_i4(command);
    a[0] = com_variant_bool(enabled);
    events_.fire(DISPID_COMMANDSTATECHANGE, a, 2);
  }

  // One requested load. start_load fills it by position in an initializer list, so the order of
  // the fields matters.
  struct Pending {
    std::u16string url;
    bool push = false;
    long history_target = -1;
    bool written = false;
    std::u16string text;
    // Copy of generation_ at the time of the request; the load message must carry the same number.
    uint64_t generation = 0;
    std::unique_ptr<HttpFetch> fetch;  // an http: page in transfer
    HRESULT start_status = S_OK;       // why an http: transfer did not start
    std::string start_message;
  };

  ComConnectionPoint events_{static_cast<IConnectionPointContainer*>(this), DIID_DWebBrowserEvents2};
  ComPtr<IOleClientSite> site_;
  Page* page_ = nullptr;  // one reference
  HWND load_window_ = 0;
  HWND window_ = 0;
  int32_t ready_ = READYSTATE_UNINITIALIZED;
  bool drop_target_ = true;
  std::u16string url_, title_;
  std::vector<std::u16string> history_;
  // Index of the current entry; meaningful while history_ is not empty.
  size_t history_pos_ = 0;
  Pending pending_;
  bool has_pending_ = false;
  uint64_t generation_ = 0;
  std::vector<uint32_t> commands_;
};

namespace {

LRESULT CALLBACK_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // Null for a window that has no property yet or no longer has one. The other messages then take
  // the default path.
  auto* c = reinterpret_cast<Control*>(w32_get_prop(hwnd, kControlProp));
  if (c && msg == kLoadMessage) {
    c->complete(static_cast<uint64_t>(w));
    return 0;
  }
  if (c && msg == WM_COMMAND) {
    // The id is the low word; the high word carries the notification code. A wParam of 0x000108EA
    // is therefore recorded as 0x08EA, which is 2282.
    c->command(static_cast<uint32_t>(w & 0xFFFF));
    return 0;
  }
  if (msg == WM_DESTROY) w32_remove_prop(hwnd, kControlProp);
  return w32_def_window_proc(hwnd, msg, w, l);
}

class Factory final : public ComUncountedObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* c = new Control();
    // The query takes the caller's reference and the Release below drops the one from creation. If
    // the interface is not supported, that Release destroys the control.
    HRESULT hr = c->QueryInterface(iid, object);
    c->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};
Factory g_factory;

// Writes the unnamed value of a key under the classes root, creating the key if needed. The length
// counts the terminating zero, so "abc" is stored with size 4.
HRESULT set_default(const std::string& subkey, const std::string& value) {
  ZregKey key = 0;
  int rc = zreg_create_key(ZREG_CLASSES_ROOT, subkey.c_str(), 0, &key, nullptr);
  if (rc != ZREG_OK) return com_hresult_from_registry(rc);
  rc = zreg_set_value(key, nullptr, ZREG_SZ, value.c_str(), value.size() + 1);
  zreg_close_key(key);
  return com_hresult_from_registry(rc);
}

}  // namespace

void control_navigate(Control* c, std::u16string_view url) { c->navigate(std::u16string(url), true, true, -1); }
void control_page_written(Control* c, Page* page, std::u16string text) { c->page_written(page, std::move(text)); }
ComPtr<IDispatch> control_external(Control* c) { return c->external(); }
ComPtr<IDocHostUIHandler> control_ui_handler(Control* c) { return c->ui_handler(); }
bool control_window_closing(Control* c, bool child) { return c->window_closing(child); }
void control_opened_for_writing(Control* c) { c->opened_for_writing(); }

// Finds the Control behind an interface pointer, or null for a foreign object. The reference taken
// by the query ends with this function, so the result is valid only while the caller holds its
// own.
Control* control_of(IUnknown* u) {
  if (!u) return nullptr;
  ComPtr<IDispatch> d;
  u->QueryInterface(IID_IDispatch, d.out_void());
  return d ? dynamic_cast<Control*>(d.get()) : nullptr;
}

}  // namespace webbrowser

HRESULT webbrowser_get_class_object(REFCLSID clsid, REFIID iid, void** object) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_WebBrowser) return CLASS_E_CLASSNOTAVAILABLE;
  return webbrowser::g_factory.QueryInterface(iid, object);
}

// Stops at the first failure and returns its code; keys written before that stay in the registry.
HRESULT webbrowser_register(const char* server_path) {
  if (!server_path || !*server_path) return E_INVALIDARG;
  std::string id = com_guid_to_string(CLSID_WebBrowser);
  HRESULT hr = webbrowser::set_default(std::string(kWebBrowserProgId) + "\\CLSID", id);
  if (SUCCEEDED(hr)) hr = webbrowser::set_default("CLSID\\" + id + "\\InprocServer32", server_path);
  if (SUCCEEDED(hr)) hr = webbrowser::set_default("CLSID\\" + id + "\\ProgID", kWebBrowserProgId);
  return hr;
}

// Returns the number recorded, not the number copied, so a caller can size its buffer with a null
// out. With five commands and a max of 3, three are copied and 5 is returned.
size_t webbrowser_commands(IUnknown* control, uint32_t* out, size_t max) {
  webbrowser::Control* c = webbrowser::control_of(control);
  if (!c) return 0;
  size_t n = std::min(max, c->commands().size());
  for (size_t i = 0; out && i < n; ++i) out[i] = c->commands()[i];
  return c->commands().size();
}

HWND webbrowser_window(IUnknown* control) {
  webbrowser::Control* c = webbrowser::control_of(control);
  return c ? c->window() : 0;
}

// ---- The context-menu resource of the document library -----------------------------
namespace {
// Our own menus: the commands a container maps (2261, 2282, 2283) and the
// place of the encoding menu (2292) in every kind's menu.
constexpr WebMenuItem kDefaultItems[] = {
    {2282, u"Back", nullptr},         {2283, u"Forward", nullptr}, {0, nullptr, nullptr},
    {2292, u"Encoding", nullptr},     {0, nullptr, nullptr},       {27, u"Print", nullptr},
    {2261, u"View Source", nullptr},
};
constexpr WebMenuItem kImageItems[] = {{2261, u"View Source", nullptr}, {27, u"Print", nullptr},
                                       {2292, u"Encoding", nullptr}};
constexpr WebMenuItem kControlItems[] = {{2282, u"Back", nullptr}, {2283, u"Forward", nullptr},
                                         {2292, u"Encoding", nullptr}};
constexpr WebMenuItem kTableItems[] = {{27, u"Print", nullptr}, {2292, u"Encoding", nullptr}};
constexpr WebMenuItem kTextItems[] = {{27, u"Print", nullptr}, {2292, u"Encoding", nullptr}};
constexpr WebMenuItem kAnchorItems[] = {{2261, u"View Source", nullptr}, {2292, u"Encoding", nullptr}};
// The order follows the CONTEXT_MENU values that ShowContextMenu receives: default 0, image 1,
// control 2, table 3, text selection 4, anchor 5. A container can use the kind as an index, so
// entries must not be reordered.
constexpr WebMenu kKinds[] = {
    {kDefaultItems, std::size(kDefaultItems)}, {kImageItems, std::size(kImageItems)},
    {kControlItems, std::size(kControlItems)}, {kTableItems, std::size(kTableItems)},
    {kTextItems, std::size(kTextItems)},       {kAnchorItems, std::size(kAnchorItems)},
};
constexpr WebMenuItem kContextItems[] = {
    {0, u"Default", &kKinds[0]}, {0, u"Image", &kKinds[1]},       {0, u"Control", &kKinds[2]},
    {0, u"Table", &kKinds[3]},   {0, u"Text Select", &kKinds[4]}, {0, u"Anchor", &kKinds[5]},
};
constexpr WebMenu kContextMenu{kContextItems, std::size(kContextItems)};
}  // namespace

// The library name is compared without regard to case. The result points to static tables, so the
// caller has nothing to free.
const WebMenu* webbrowser_load_menu(const char* library, uint32_t id) {
  if (!library || strcasecmp(library, "shdoclc.dll") != 0 || id != kWebContextMenuResource) return nullptr;
  return &kContextMenu;
}
// Acts out a right click: works out the kind of menu, then offers it to the host. shown_own
// becomes true when the host declines or there is no handler.
HRESULT webbrowser_user_context_menu(IUnknown* control, IHTMLElement* element, POINT point, bool* shown_own) {
  if (shown_own) *shown_own = false;
  auto* e = element ? dynamic_cast<webbrowser::Element*>(element) : nullptr;
  if (!control || !e) return E_INVALIDARG;
  auto* c = webbrowser::control_of(control);
  // A page that has been replaced has no control any more, so its elements are refused here.
  if (!c || e->doc()->page()->control() != c) return E_INVALIDARG;
  uint32_t kind = CONTEXT_MENU_DEFAULT;
  // Walks outward, and the nearest matching element decides. An image inside a link gives the
  // image menu; bold text in a link in a table cell gives the anchor menu, because the link is met
  // before the cell.
  for (HtmlNode* n = e->node(); n; n = n->parent) {
    const std::u16string& t = n->tag;
    if (t == u"img") { kind = CONTEXT_MENU_IMAGE; break; }
    if (t == u"input" || t == u"textarea" || t == u"select" || t == u"button") { kind = CONTEXT_MENU_CONTROL; break; }
    if (t == u"a" && n->attribute(u"href")) { kind = CONTEXT_MENU_ANCHOR; break; }
    if ((t == u"table" || t == u"td" || t == u"tr" || t == u"th") && kind == CONTEXT_MENU_DEFAULT) {
      kind = CONTEXT_MENU_TABLE;
      break;
    }
  }
  ComPtr<IDocHostUIHandler> ui = webbrowser::control_ui_handler(c);
  HRESULT hr = S_FALSE;
  if (ui) {
    // The handler may navigate or drop references during the call; this keeps the element and with
    // it the page alive.
    ComPtr<IHTMLElement> hold = ComPtr<IHTMLElement>::attach(element);
    hr = ui->ShowContextMenu(kind, &point, static_cast<IOleCommandTarget*>(e->doc()), e->self());
  }
  // S_OK from the handler means that it showed its own menu.
  if (shown_own) *shown_own = hr != S_OK;
  return S_OK;
}
