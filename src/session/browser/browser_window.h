// The embedded browser host's window record as the script command bridge
// reads it. The host fills it and lists it with browser_windows_add when it
// creates a window (browser_embedding.h); nothing here creates or destroys
// a window.
//
// One thread: the thread that owns the browser windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "platform/com/com.h"
#include "platform/webbrowser/webbrowser.h"
#include "session/browser/browser_embedding.h"

class WSite;  // the OLE container site that holds the control
struct BrowserWindow;

// A recorded or page-written trail line for the window's owner.
typedef void (*BrowserTrailFn)(BrowserWindow* window, const wchar16* line, void* user);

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

// The window whose site this is, or null.
BrowserWindow* browser_window_of_site(const WSite* site);
// The document the window's control shows, or empty.
ComPtr<IHTMLDocument2> browser_window_document(const BrowserWindow* window);
