// The embedded browser host's window record (browser_host.h makes and
// destroys them) and the callbacks it keeps for its owner.
//
// One thread: the thread that owns the browser windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "platform/com/com.h"
#include "platform/webbrowser/webbrowser.h"
#include "session/browser/browser_embedding.h"

class WSite;  // the OLE container site that holds the control
struct WdbObject;
struct BrowserWindow;

// A recorded or page-written trail line for the window's owner.
typedef void (*BrowserTrailFn)(BrowserWindow* window, const wchar16* line, void* user);

// Callback forms, one per list. window is null for the global URL filters.
// A filter sets *cancel non-zero to stop the navigation.
typedef void (*BrowserUrlFilterFn)(BrowserWindow* window, const wchar16* url, int32_t* cancel, void* user);
// Location, title and status listeners.
typedef void (*BrowserTextFn)(BrowserWindow* window, const wchar16* text, void* user);
typedef void (*BrowserProgressFn)(BrowserWindow* window, float fraction, void* user);
// which: 1 loading, 2 back possible, 3 forward possible; state 1 on, 0 off.
typedef void (*BrowserStateFn)(BrowserWindow* window, int32_t which, uint8_t state, void* user);
typedef void (*BrowserReleaseFn)(void* user);

// One entry of a callback list. Deleting it calls the release function
// (when there is one) with the user data.
struct BrowserCallback {
  BrowserCallback(void* user_data, BrowserReleaseFn release_fn) : user(user_data), release(release_fn) {}
  virtual ~BrowserCallback() {
    if (release) release(user);
  }
  BrowserCallback(const BrowserCallback&) = delete;
  BrowserCallback& operator=(const BrowserCallback&) = delete;

  void* user;
  BrowserReleaseFn release;  // may be null
  union {
    BrowserUrlFilterFn filter;
    BrowserTextFn text;
    BrowserProgressFn progress;
    BrowserStateFn state;
  } fn{};
};
using BrowserCallbackList = std::vector<std::unique_ptr<BrowserCallback>>;

// Flag bits.
constexpr uint32_t kBrowserWriting = 1u << 0;  // a document is open for writing
constexpr uint32_t kBrowserLoading = 1u << 1;
constexpr uint32_t kBrowserExposed = 1u << 2;
constexpr uint32_t kBrowserDropTarget = 1u << 3;

struct BrowserWindow {
  WSite* site = nullptr;
  std::u16string location;  // the current location
  std::u16string title;
  BrowserCallbackList url_filters, location_cbs, progress_cbs, title_cbs, status_cbs, state_cbs;
  BrowserTrailFn trail_cb = nullptr;
  void* trail_user = nullptr;
  uint32_t flags = 0;
  // Creation values: the host word is only kept.
  uintptr_t host_word = 0;
  HWND parent = 0;
  int32_t width = 0, height = 0, x = 0, y = 0;
  WdbObject* object = nullptr;  // in the object database, class 0

  // The control the site holds (its web-browser dispatch), kept when the
  // window is made so that its document can be reached.
  ComPtr<IDispatch> browser;
  uint32_t events_cookie = 0;  // the site's connection to DWebBrowserEvents2
  // The document whose elements have the trail's sinks: each page's
  // elements are connected once, however often its load completes.
  ComPtr<IHTMLDocument2> sinks_document;
  // Waits running on this window; a destroy inside one leaves the record
  // to the outermost wait to free.
  int waits = 0;
  bool destroyed = false;
};

// The window whose site this is, or null.
BrowserWindow* browser_window_of_site(const WSite* site);
// The document the window's control shows, or empty.
ComPtr<IHTMLDocument2> browser_window_document(const BrowserWindow* window);

// An element's attribute as text (numbers in decimal): false when the
// element does not have it.
bool browser_element_attribute(IHTMLElement* element, const char16_t* name, std::u16string* out);
// The same, "" when absent.
std::u16string browser_element_text(IHTMLElement* element, const char16_t* name);
// The tag name (upper case), "" when it has none.
std::u16string browser_element_tag(IHTMLElement* element);
