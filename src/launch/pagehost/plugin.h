// The page host meeting a model as a plug-in browser does: it loads, from
// its plug-in folder (the folder the installer action fills), the plug-in
// registered for the model's extension, hands it the window and the
// model's stream, and takes the one page the plug-in asks it to load into
// the same window.
//
// The plug-in's window calls are the host's own win32 layer: the program
// exports it (ENABLE_EXPORTS), as a browser does its window system.
#pragma once

#include <string>

#include "platform/win32/win32.h"

enum PagehostPluginStatus : int {
  PAGEHOST_PLUGIN_OK = 0,
  PAGEHOST_PLUGIN_E_NO_FOLDER = 1,      // no browser registered: "run the set-up"
  PAGEHOST_PLUGIN_E_NO_PLUGIN = 2,      // no plug-in in the folder takes the extension
  PAGEHOST_PLUGIN_E_FAILED = 3,         // the plug-in refused its start, instance or stream
  PAGEHOST_PLUGIN_E_NO_NAVIGATION = 4,  // not exactly one request for a page into "_current"
};

// The browser's plug-in folder ("<PATH>/Plugins/"), empty when the
// registry names no browser.
std::string pagehost_plugin_folder();

// Meets the model (a path or a URL; a path travels as a "file:" URL) in
// window: the stream before the window when stream_first, else after it.
// OUT *page: the location of the page the plug-in asked for; *error: a
// line for the user on failure. One of the statuses above.
int pagehost_plugin_meet(const std::string& model, HWND window, bool stream_first,
                         std::string* page, std::string* error);
