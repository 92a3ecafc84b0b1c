// The X11 presenter: the win32 layer's top-level windows as X11 windows
// (see win32_display.h for what is shown and which input becomes which
// message).
//
// The presenter's row below installs it at start-up, before the host or
// any library it loads makes an Xlib call: the install switches Xlib's thread support on
// (XInitThreads), which only works before the first Xlib call of the
// process. Pictures go to the screen through MIT-SHM where the server has
// it, unless ZOM_X_NO_SHM is set (to anything but "0"; read once, at the
// first install), which keeps to plain image puts.
#pragma once

#include "basictk/life/zom_life.h"
#include "platform/win32/win32_presenter.h"

// The presenter's row, "presenter": installs the X11 presenter when the
// process has a display ($DISPLAY names one, read at the row's start), the
// headless presenter otherwise; its stop closes the display and removes
// the presenter. Hosts that show windows run it before their first Xlib
// call: the viewer's table lists it, the page host starts it before it
// opens its window.
extern const ZomLayer kX11PresenterLayer;

// The presenter's table.
const W32Presenter* x11_presenter();
// Switches Xlib's thread support on (once) and installs the presenter for
// the next w32_display_open. False when Xlib has no thread support or the
// display is open.
bool x11_presenter_install();

// X errors of the presenter's connection so far, which it takes itself.
int x11_presenter_error_count();
// True when a shown window's picture goes through a shared segment.
bool x11_presenter_uses_shm();
