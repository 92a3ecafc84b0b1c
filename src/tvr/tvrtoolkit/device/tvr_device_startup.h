// The device layer's start-up: the software renderer's drawing functions
// for the windows that draw in memory; the layer's row of the start-up
// table.
#pragma once

struct ZomLayer;

// The text layer's registrations first; idempotent; before the library
// starts.
void itvrDeviceRegister();

// One row ("graphics device") over the text layer.
extern const ZomLayer kTvrDeviceLayer;
