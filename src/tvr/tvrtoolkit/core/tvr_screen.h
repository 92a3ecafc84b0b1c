// Screen defaults: the screen size in pixels that the display driver
// records at start-up, and the size of one pixel in window units.
//
// Until a driver records the real size the screen is 1000 by 750 pixels;
// the physical screen is taken as 13.0 window units wide and 13.0 x height
// / width units high. Both words are atomic: the background worker reads
// them while the host's driver may record a new size.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

enum { TVR_SCREEN_DEFAULT_WIDTH = 1000, TVR_SCREEN_DEFAULT_HEIGHT = 750 };
constexpr double kTvrScreenUnitsWide = 13.0;

// Records the screen size; sizes below 1 are ignored.
void itvrSetScreenSize(int32_t width, int32_t height);
void itvrGetScreenSize(int32_t* width, int32_t* height);

// One pixel in window units. Without a window: 13.0 / width and
// (13.0 x height / width) / height. With a window the windows answer
// through the hook they install (read check, the window's pixels-to-units
// scales); without that hook 1024. 1006 when an output is null.
TvrStatus TvrWindowGetPixelSize(void* window, double* x, double* y);
typedef TvrStatus (*TvrWindowPixelSizeFn)(void* window, double* x, double* y);
void itvrScreenSetWindowPixelSizeHook(TvrWindowPixelSizeFn fn);
