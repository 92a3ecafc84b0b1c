// The universal files' row of the start-up table: the "http" and "redirect"
// drives, registered once the process's threading is on (an HTTP drive file
// may read on its own thread).
#pragma once

struct ZomLayer;

// One row ("drives") over the base layer.
extern const ZomLayer kUniDrivesLayer;
