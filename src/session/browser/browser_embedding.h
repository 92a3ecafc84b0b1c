// What the host application shares with the embedded browser: its callback
// record, and the list of open browser windows.
//
// The browser host builds the windows; the streams only reach them through
// this list, to hand each a new authenticator when the log-in becomes
// complete. Both are process-wide and locked.
#pragma once

#include <cstdint>
#include <vector>

#include "basictk/baselib/wchar16.h"

struct BrowserWindow;  // the browser host's window record
class BrowserAuthenticator;

// Non-zero allows a script command of that access kind (1, 2, 4 or 8) from
// a page at the location.
typedef int (*BrowserCmdAccessFn)(const wchar16* command, int32_t kind, const wchar16* location);

// The host's callback record, handed over whole and stored as a copy.
struct BrowserEmbeddingAPI {
  uintptr_t reserved0;  // not read by the browser code
  // Called with 1 before the first browser stream is opened and with 2
  // before the first browser window is created.
  int (*init_cb)(int reason);
  BrowserCmdAccessFn cmd_access_cb;
  // A replay line of the browser trail that failed.
  int (*trail_error_cb)(const wchar16* line);
  uintptr_t reserved4;  // not read by the browser code
  uintptr_t reserved5;  // not read by the browser code
  // Code 5: are context menus shown (2 = no)? Codes 2, 3, 4: forward that
  // menu command to the control (1 = yes)?
  int (*menu_cb)(BrowserWindow* window, int code);
};

// Stores a copy of the record: 0, or -1 when it would replace a stored
// init_cb or cmd_access_cb by another (reported, nothing stored).
int browser_setEmbeddingAPI(const BrowserEmbeddingAPI* api);
// Copies the record out: 0, or -1 for no out record.
int browser_getEmbeddingAPI(BrowserEmbeddingAPI* out);
// For tests: the record and the streams' first-open call are forgotten, as
// in a new process (a stored policy is otherwise kept for the process).
void browser_embedding_test_reset();

// ---- Open browser windows ------------------------------------------------
// Gives a window a new authenticator (its service provider takes the
// reference it is handed; it releases it when replaced).
typedef void (*BrowserSetAuthenticator)(BrowserWindow* window, BrowserAuthenticator* authenticator);
// The window's current location (valid until the next navigation), the URL
// its authenticator answers for.
typedef const wchar16* (*BrowserWindowLocation)(BrowserWindow* window);

// Appends a window in creation order: 0, -1 for a null window or a window
// already listed.
int browser_windows_add(BrowserWindow* window, BrowserSetAuthenticator give, BrowserWindowLocation location);
// 0, -1 when it is not listed.
int browser_windows_remove(BrowserWindow* window);
int browser_windows_count();
// The listed windows in creation order, copied out of the lock.
std::vector<BrowserWindow*> browser_windows_list();
// Calls give for every listed window, in creation order, with a new
// authenticator each that answers for the window's location.
void browser_windows_give_authenticators();
