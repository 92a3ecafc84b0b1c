// The device layer's start-up: the software renderer's drawing functions
// for the windows that draw in memory; the layer's row of the start-up
// table.
#pragma once

struct ZomLayer;

// The start of the layer's row, which comes after the activity layer's row
// (the windows it fills in); before the library starts.
void itvrDeviceRegister();

// One row ("graphics device") over the text layer.
extern const ZomLayer kTvrDeviceLayer;
