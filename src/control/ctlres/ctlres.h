// Resources of the browser control library: the string table, the dialog
// templates and the bitmaps (toolbar buttons, banner, toolbox picture).
//
// Everything here is constant data of the library; answers point into it
// and stay valid for the life of the process.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/win32_gdi.h"

// String table ids.
enum {
  IDS_QJACTIVEX = 1,          // type name of the control
  IDS_QJACTIVEX_PPG = 2,      // type name of its property page
  IDS_QJACTIVEX_PPG_CAPTION = 200,
  IDS_FPS_FIRST = 32783,      // frame-rate labels "1" ... "25", "Off"
  IDS_FPS_LAST = 32796,
};
// The text of a string id; null for an id the table does not hold.
const char* ctlres_string(int id);

// Dialog templates: size in dialog units, no controls.
enum {
  IDD_PROPPAGE_QJACTIVEX = 200,
  IDD_COPYRIGHT = 201,
  IDD_BANNER = 204,
  IDD_VIEWER = 205,
  IDD_TOOLBAR = 206,
};
struct CtlDialogTemplate {
  int id;
  int width_du;
  int height_du;
};
// Null for an unknown id.
const CtlDialogTemplate* ctlres_dialog(int id);

// Bitmap 1, the toolbox picture, goes by this name.
constexpr const char* kCtlToolboxBitmap = "TOOLBOX";

// The pixels of a named bitmap (name compared without ASCII case), rows top
// first, 0x00RRGGBB. False for an unknown name (out untouched).
bool ctlres_bitmap_pixels(const char* name, std::vector<uint32_t>* out, int* width, int* height);
// A new 32-bit win32 bitmap of the named picture; the caller deletes it.
// 0 for an unknown name.
HBITMAP ctlres_load_bitmap(const char* name);
