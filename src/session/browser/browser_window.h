// The embedded browser host's records as the script command bridge reads
// them: the window record, the window list and the host application's
// embedding record. The host fills them: it appends a window when it
// creates one and removes it when the window goes; nothing here creates or
// destroys a window.
//
// One thread: the thread that owns the browser windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "platform/com/com.h"
#include "platform/webbrowser/webbrowser.h"

struct WSite;  // the OLE container site that holds the control
struct BrowserWindow;

// A recorded or page-written trail line for the window's owner.
typedef void (*BrowserTrailFn)(BrowserWindow* window, const wchar16* line, void* user);
// Non-zero allows the page to run the command (kind: 1, 2, 4 or 8).
typedef int (*BrowserCmdAccessFn)(const wchar16* command, int32_t kind, const wchar16* location);

// The host application's callback record, one word a field.
struct BrowserEmbeddingAPI {
  uintptr_t unused0;
  void (*init_cb)(int reason);
  BrowserCmdAccessFn cmd_access_cb;
  void (*trail_error_cb)(const wchar16* line);
  uintptr_t unused4;
  uintptr_t unused5;
  int (*context_menu_cb)(BrowserWindow* window, int code);
};

struct BrowserWindow {
  WSite* site;
  std::u16string location;  // the current location
  std::u16string title;
  BrowserTrailFn trail_cb;
  void* trail_user;
  // The control the site holds (its web-browser dispatch), kept when the
  // window is made so that its document can be reached.
  ComPtr<IDispatch> browser;
};

// The live windows in creation order.
std::vector<BrowserWindow*>& browser_window_list();
// The stored embedding record (all null until the host stores one).
BrowserEmbeddingAPI& browser_embedding();
// The window whose site this is, or null.
BrowserWindow* browser_window_of_site(const WSite* site);
// The document the window's control shows, or empty.
ComPtr<IHTMLDocument2> browser_window_document(const BrowserWindow* window);
