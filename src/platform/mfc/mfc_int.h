// Internal state of the mfc layer shared by its files.
#pragma once

#include "platform/mfc/mfc.h"

// The window procedure of every window the layer binds.
LRESULT afx_window_proc(HWND h, UINT m, WPARAM w, LPARAM l);

namespace afxint {
// The modal log that tests read.
std::vector<AfxModalRecord>& modal_log();
// The last tracked popup menu (its items are copied: the menu may go).
struct Popup {
  bool valid = false;
  std::vector<CMenu::Item> items;
  HWND owner = 0;
  int x = 0, y = 0;
};
Popup& last_popup();
}  // namespace afxint
