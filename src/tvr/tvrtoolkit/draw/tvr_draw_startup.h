// The draw layer's start-up: the pads' pipeline stages and clippers and the
// primitive kinds' display handlers; the layer's row of the start-up table.
#pragma once

struct ZomLayer;

// The start of the layer's row, which comes after the activity layer's row;
// before the library starts.
void itvrDrawRegister();

// One row ("graphics draw") over the activity layer.
extern const ZomLayer kTvrDrawLayer;
