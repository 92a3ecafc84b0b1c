// The page host program: shows a viewer page as a browser with the control
// installed does, and writes the picture of what it shows.
//
//   zompagehost [--limit SECONDS] [--picture PATH] [--window] PAGE
//   zompagehost [--limit SECONDS] [--picture PATH] [--window-first] --plugin MODEL
//   zompagehost --register [--picture-folder DIR]
//   zompagehost --register-control LIBRARY
//
// PAGE is a path or a "file:" URL. The picture goes to PATH (TIFF when it
// ends in ".tif", else BMP), or to the registered picture folder, or
// beside the page, as the page's name with ".bmp"; its path is printed.
// The host runs no script and follows no navigation: it keeps the status
// text and records navigations. With --window (or ZOMPAGEHOST_WINDOW=1 in
// its environment, as the launcher sets it when there is a display) the page
// is shown in a window on the X display: the picture comes from the first
// settled frame, then the window stays until it is closed (exit status as
// for the picture); the timers then run on the real clock.
#pragma once

#include "launch/pagehost/host.h"

enum PagehostExit : int {
  PAGEHOST_EXIT_PICTURE = 0,     // picture written
  PAGEHOST_EXIT_USAGE = 1,       // bad command line, set-up failed
  PAGEHOST_EXIT_BAD_PAGE = 2,    // unreadable, no OBJECT, bad CLASSID or size, class not registered
  PAGEHOST_EXIT_NO_MODEL = 3,    // no graphics child in the viewer window after its first paint
  PAGEHOST_EXIT_UNFINISHED = 4,  // the wall-clock limit passed first
  PAGEHOST_EXIT_NO_PICTURE = 5,  // the control could not be activated, drawn or saved
};

// The program's entry; core: the calls of the core the control runs.
int pagehost_main(int argc, char** argv, const PagehostCore& core);
