// The print layer's start-up: the printer manager's start-up entry, the
// picture routines installed with the image manager, and the pads' export
// set-up; the layer's row of the start-up table.
#pragma once

struct ZomLayer;

// The frames layer's registrations first; idempotent; before the library
// starts.
void itvrPrintRegister();

// One row ("graphics print") over the frames layer.
extern const ZomLayer kTvrPrintLayer;
