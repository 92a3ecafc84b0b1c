// Resources of the browser control library: the string table, the dialog
// templates and the bitmaps (toolbar buttons, banner, toolbox picture).
//
// ctlres_install hands them to the mfc layer as the module's resources
// (AfxLoadString, AfxFindDialog, CBitmap::LoadBitmap read them from then
// on). Everything is constant data of the library, valid for the life of
// the process.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/mfc.h"

// String table ids.
enum {
  IDS_QJACTIVEX = 1,          // type name of the control
  IDS_QJACTIVEX_PPG = 2,      // type name of its property page
  IDS_QJACTIVEX_PPG_CAPTION = 200,
  IDS_FPS_FIRST = 32783,      // frame-rate labels "1" ... "25", "Off"
  IDS_FPS_LAST = 32796,
};

// Dialog templates (sizes in dialog units, no controls).
enum {
  IDD_ABOUTBOX_QJACTIVEX = 100,
  IDD_PROPPAGE_QJACTIVEX = 200,
  IDD_COPYRIGHT = 201,
  IDD_BANNER = 204,
  IDD_VIEWER = 205,
  IDD_TOOLBAR = 206,
};

// Bitmap 1, the toolbox picture.
constexpr UINT IDB_QJACTIVEX = 1;

// The version block: the file version and the mark that tells installers
// the library registers itself.
struct CtlVersionBlock {
  uint16_t file_version[4];
  const char* self_register;
};
constexpr CtlVersionBlock kCtlVersionBlock{{2, 0, 225, 0}, "OLESelfRegister"};

// The module's resource table, and its installation into the mfc layer.
const AfxResources* ctlres_resources();
void ctlres_install();

// The pixels of a named bitmap (name compared without ASCII case), rows top
// first, 0x00RRGGBB. False for an unknown name (out untouched).
bool ctlres_bitmap_pixels(const char* name, std::vector<uint32_t>* out, int* width, int* height);
