// The control's colour set: every window of the control (the control
// itself, the viewer window, toolbar, banner, copyright strip and each
// button) holds its own copy, taken when it is created.
#pragma once

#include <cstdint>

#include "platform/win32/win32_gdi.h"

struct ControlRgb {
  int r, g, b;
  COLORREF colorref() const { return W32_RGB(r, g, b); }
  bool operator==(const ControlRgb&) const = default;
};

struct ControlColours {
  ControlRgb messageText;     // text of the viewer window's messages
  ControlRgb buttonText;      // text of text buttons
  ControlRgb chrome;          // background of the control, strips, message area, text buttons
  ControlRgb menuFill;        // fill and frame of a menu item
  ControlRgb menuHighlight;   // fill and frame of a highlighted menu item
  ControlRgb solidBackground; // the viewer's solid 3-D background
  ControlRgb gradientFirst;   // first colour of the gradient 3-D background
  ControlRgb gradientSecond;  // second colour of the gradient background
  bool operator==(const ControlColours&) const = default;
};

// The initial scheme; the 3-D colours are replaced by the colour scheme's
// own when the control applies it.
constexpr ControlColours kLightColours{
    {0, 0, 0},       {215, 215, 215}, {227, 228, 220}, {220, 231, 239},
    {246, 203, 57},  {227, 228, 220}, {151, 150, 145}, {227, 228, 220},
};
// The "preKQZ" scheme.
constexpr ControlColours kDarkColours{
    {179, 162, 137}, {215, 215, 215}, {48, 80, 101},   {220, 231, 239},
    {246, 203, 57},  {48, 80, 101},   {0, 17, 50},     {48, 80, 101},
};

// trunc(c x 255 + 0.5) of a component in 0..1.
inline int controlComponent(double c) { return static_cast<int>(c * 255.0 + 0.5); }
