// The page host's window on the X display: the browser's frame shown as a
// real window and its message loop on the real clock.
#pragma once

#include <functional>

#include "launch/pagehost/host.h"
#include "platform/com/com_container.h"

// The launcher asks for a window through the environment of the page host
// it starts: ZOMPAGEHOST_WINDOW=1.
bool pagehost_window_wanted();
// Opens the X display ($DISPLAY); false when there is none. Closing takes
// every window off it.
bool pagehost_window_open();
// Why the last pagehost_window_open answered false ("cannot open the
// display :99"); empty after a success.
const char* pagehost_window_failure();
void pagehost_window_close();

enum PagehostWindowResult : int {
  PAGEHOST_WINDOW_CLOSED = 0,      // the window was closed (or WM_QUIT came)
  PAGEHOST_WINDOW_NO_DISPLAY = 1,  // the frame could not be shown
  PAGEHOST_WINDOW_NO_QUEUE = 2,    // the core gave no queue state
};

// Shows the browser's frame on the display and runs its messages until the
// window is closed. While want_picture answers true, picture is called
// once the page settles (a timer tick, or no timer, with the core's queue
// idle). A new size of the window is the control's new size.
int pagehost_window_run(ComTestContainer& browser, const PagehostCore& core,
                        const std::function<bool()>& want_picture,
                        const std::function<void()>& picture);
