// The page host's core calls (PagehostCore) over the graphics library:
// the background queue's state query and the raster picture export. The
// library must be running (the control starts it).
#pragma once

#include "launch/pagehost/host.h"

PagehostCore pagehost_core_calls();
