// The page host's browser window, its message pump and the picture of a
// window's drawing.
//
// The host is a browser stand-in that runs on one thread: it makes a
// top-level window whose client area is the page's OBJECT size, lets the
// control paint and tick in it, and, while no user is there, moves the
// process clock (a manual one) on to the next due timer instead of waiting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_gdi.h"

// Calls into the viewer core that a browser would not make; the program
// takes them from the control library it links, so that the one core the
// control runs answers them. A null slot is "not available".
struct PagehostCore {
  // The background queue: OUT *running, the worker runs a task (one taken
  // but not started counts); OUT *idle, the queue holds, runs and waits to
  // merge nothing. 0, or the core's status.
  int (*queue_state)(int* running, int* idle);
  // Writes width x height pixels (0x00RRGGBB, row 0 at the bottom) as a
  // new picture file: TIFF when tiff, else BMP. 0, or the core's status.
  int (*save_picture)(const uint32_t* pixels, int width, int height, bool tiff,
                      const char* path);
  // Why the last model load on this thread failed, one line ("" when it
  // did not). Null when the core cannot tell.
  const char* (*load_reason)();
  // A note on the last load of this thread that succeeded otherwise than
  // asked (the cached version shown, its server out of reach); "" for none.
  // Null when the core cannot tell.
  const char* (*load_note)();
};

// The window class of the host's top-level windows, registered once.
constexpr const char* kPagehostWindowClass = "ZomPageHostFrame";

// A visible top-level window whose client area is width x height, titled
// with the page's path. 0 on failure (w32_get_last_error).
HWND pagehost_create_frame(int width, int height, const char* title);

enum PagehostPumpResult : int {
  PAGEHOST_PUMP_SETTLED = 0,        // a tick found the queue idle
  PAGEHOST_PUMP_TIMERS_STOPPED = 1,  // no timer left on the thread
  PAGEHOST_PUMP_LIMIT = 2,           // the wall-clock limit passed first
  PAGEHOST_PUMP_QUIT = 3,            // WM_QUIT arrived
  PAGEHOST_PUMP_NO_QUEUE = 4,        // the core gave no queue state
};

// Dispatches the thread's messages (posted, paint, due timers). When none
// is left and the core's worker runs no task, advances clock to the
// thread's next due timer; while it runs one, waits a little on the real
// clock. Ends after a WM_TIMER when the queue is idle, when the thread has
// no timer left, or when wall_limit_ms (> 0) of real time passed.
int pagehost_pump(const PagehostCore& core, zizManualClock* clock, int64_t wall_limit_ms);

// Rows of width x height pixels given top first, turned to run from the
// bottom (as pictures hold them); the top byte cleared.
std::vector<uint32_t> pagehost_rows_bottom_up(const std::vector<uint32_t>& top_first, int width,
                                              int height);

// The path a page's picture gets: folder (empty: the page's own folder)
// + "/" + the page's name with ".html" (or its last extension) replaced by
// extension (".bmp" or ".tif").
std::string pagehost_picture_path(const std::string& page_path, const std::string& folder,
                                  const std::string& extension);
