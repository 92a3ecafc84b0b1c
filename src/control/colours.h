// The browser control's colour set. The control, its viewer window, the
// toolbar, the banner, the copyright strip and every button each hold
// their own copy, taken when the child is made.
#pragma once

#include "platform/win32/win32_gdi.h"

struct ControlColours {
  COLORREF message_text = W32_RGB(0, 0, 0);        // the viewer window's messages
  COLORREF button_text = W32_RGB(215, 215, 215);   // text buttons
  COLORREF chrome = W32_RGB(227, 228, 220);        // background of strips and text buttons
  COLORREF menu_fill = W32_RGB(220, 231, 239);     // fill and frame of a menu item
  COLORREF menu_highlight = W32_RGB(246, 203, 57); // a highlighted menu item
  int solid_background[3] = {227, 228, 220};       // the viewer's solid 3-D background
  int gradient_first[3] = {151, 150, 145};
  int gradient_second[3] = {227, 228, 220};
};

// The light scheme (the initial one) and the dark scheme ("preKQZ").
ControlColours ctl_light_colours();
ControlColours ctl_dark_colours();
