// The print layer's start-up: the printer manager's start-up entry, the
// picture routines installed with the image manager, and the pads' export
// set-up; the layer's row of the start-up table.
#pragma once

struct ZomLayer;

// The start of the layer's row, which comes after the appearance layer's row
// (its image manager entry goes over that one) and the frames layer's; before
// the library starts.
void itvrPrintRegister();

// One row ("graphics print") over the frames layer.
extern const ZomLayer kTvrPrintLayer;
