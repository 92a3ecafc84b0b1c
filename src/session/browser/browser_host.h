// The embedded browser host: windows of the host application that hold
// the web-browser control ("Shell.Explorer") in an OLE container site.
//
// The host routes the control's events to per-window callback lists,
// decides which navigations go ahead (URL filters, protocol handlers, the
// script command bridge), writes documents, shows the context menu,
// answers log-ins with the stored credentials and feeds the browser trail.
// The core reaches the windows through nine names browser_register_api
// binds in the named-function registry; the rest are plain functions.
//
// Results are 0 for success and -1 for failure unless said otherwise;
// problems are reported through dbg_err_crash, which continues.
//
// One thread: the thread that owns the host windows and pumps their
// messages. Waits pump messages, so callbacks can run inside any waiting
// operation; a window destroyed inside a wait is freed when the wait ends.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "platform/win32/win32.h"
#include "session/browser/browser_window.h"

// ---- Bound by name (in this order) ------------------------------------------
// 1 when all nine names are bound after the call (a bound name keeps its
// binding); 0 at the first name that cannot be bound.
int browser_register_api();

// A protocol URL runs its handler instead of navigating; otherwise the
// control navigates, and with wait set the call pumps until it is done.
int browser_load(BrowserWindow* window, const wchar16* url, int wait);
int browser_focus(BrowserWindow* window, int flag);  // does nothing
// OUT *window: the new window, null on failure (-1: no control).
int browser_create(BrowserWindow** window, uintptr_t host_word, HWND parent, int32_t width, int32_t height,
                   int32_t x, int32_t y);
int browser_expose(BrowserWindow* window);
int browser_resize(BrowserWindow* window, int32_t width, int32_t height, int32_t x, int32_t y);
int browser_destroy(BrowserWindow* window);
// The current location inside the record (valid until it changes).
const wchar16* browser_get_url(BrowserWindow* window);
// window null: the global list. release (may be null) gets user when the
// entry goes.
int browser_add_url_cb(BrowserWindow* window, BrowserUrlFilterFn fn, void* user, BrowserReleaseFn release);
// 1 when the control consumed the key message; backspace and the arrow
// keys (8, 37..40) always give 0.
int browser_accelerator(BrowserWindow* window, MSG* msg);

// ---- Other operations -------------------------------------------------------
const wchar16* browser_get_title(BrowserWindow* window);
// Removes the last entry with fn and user (after its release): 0, -1 when
// there is none.
int browser_remove_url_cb(BrowserWindow* window, BrowserUrlFilterFn fn, void* user);
int browser_add_location_cb(BrowserWindow* window, BrowserTextFn fn, void* user);
int browser_add_progress_cb(BrowserWindow* window, BrowserProgressFn fn, void* user);
int browser_add_title_cb(BrowserWindow* window, BrowserTextFn fn, void* user);
int browser_add_status_cb(BrowserWindow* window, BrowserTextFn fn, void* user);
int browser_add_state_cb(BrowserWindow* window, BrowserStateFn fn, void* user);
int browser_set_trail_cb(BrowserWindow* window, BrowserTrailFn fn, void* user);
// Runs the text as script in the window's document: 0, -1 without a
// document or when the script fails.
int browser_exec_script(BrowserWindow* window, const wchar16* script);
// Unless the navigation lock is set, the control's method of that name.
int browser_stop(BrowserWindow* window);
int browser_go_home(BrowserWindow* window);
int browser_go_back(BrowserWindow* window);
int browser_go_search(BrowserWindow* window);
int browser_go_forward(BrowserWindow* window);
// A protocol location runs its handler again; otherwise "Refresh".
int browser_refresh(BrowserWindow* window);
// -1 when the document has no command target or printing fails.
int browser_print(BrowserWindow* window);
// Downloads the current location into the file (through a temporary local
// file when the path is not a plain local one).
int browser_save_as(BrowserWindow* window, const wchar16* path);
// Writing a document: open ("text/html"), write texts, close.
int browser_open(BrowserWindow* window);
int browser_write(BrowserWindow* window, const wchar16* text);
int browser_close(BrowserWindow* window);
// Makes other's script window the opener of window's: -1 when either has
// no document.
int browser_set_opener(BrowserWindow* window, BrowserWindow* other);
WdbObject* browser_get_object(BrowserWindow* window);
// Sets or clears the drop-target flag and tells the control; the
// control's answer (0 accepted).
int browser_set_drop_target(BrowserWindow* window, int flag);

// A protocol handler: runs for a URL beginning with its prefix.
typedef void (*BrowserProtocolFn)(BrowserWindow* window, const wchar16* url, void* user);
// 0; -1 when no row has exactly this prefix or its handler is set.
int browser_register_protocol(const wchar16* prefix, uintptr_t unused, BrowserProtocolFn handler, void* user);
// Preferences are not available on this platform: reports so, answers 1.
int browser_show_prefs();

intptr_t browser_set_host_value(intptr_t value);  // the previous value
intptr_t browser_get_host_value();
int browser_set_host_text(uintptr_t unused, const wchar16* text);  // an owned copy; null clears
const wchar16* browser_get_host_text();
int browser_set_nav_lock(intptr_t value);
intptr_t browser_get_nav_lock();

// Navigation decision: 1 cancels the navigation to url.
int browser_url_cb(BrowserWindow* window, const wchar16* url);
// A new location of the window (unless it is a protocol page).
int browser_loc_cb(BrowserWindow* window, const wchar16* location);
// Hands a recorded trail line to the window's trail callback, when set.
int browser_trail_cb(BrowserWindow* window, const wchar16* line);

// ---- Waiting (the trail's replay uses these) --------------------------------
// Keeps a window's record across waits: a destroy meanwhile only marks it
// destroyed, and the last hold frees it.
class BrowserWindowHold {
 public:
  explicit BrowserWindowHold(BrowserWindow* window) : window_(window) { ++window_->waits; }
  ~BrowserWindowHold() {
    if (--window_->waits == 0 && window_->destroyed) delete window_;
  }
  BrowserWindowHold(const BrowserWindowHold&) = delete;
  BrowserWindowHold& operator=(const BrowserWindowHold&) = delete;

 private:
  BrowserWindow* window_;
};

// Pumps one message; false when the queue was empty.
bool browser_pump_one();
// Pumps messages for up to ms milliseconds of the layer's clock, or until
// done (may be null) answers true or the window is destroyed.
void browser_timed_wait(BrowserWindow* window, int ms, bool (*done)(BrowserWindow*, void*), void* user);
// With wait_start and the control idle, first waits up to 5000 ms for it
// to become busy; then pumps while it is busy.
void browser_wait_for_page(BrowserWindow* window, bool wait_start);
// A URL of the protocol table ("drovikp://"), and a location holding its
// page marker ("YkvTmpDir") as a file URL's path component.
bool browser_is_protocol_url(const wchar16* url);
bool browser_is_protocol_page(const wchar16* location);
// Runs the protocol handler of url: false when no registered row takes it.
bool browser_run_protocol(BrowserWindow* window, const wchar16* url);

// Forgets every window, callback list, handler and value (tests).
void browser_host_reset();
