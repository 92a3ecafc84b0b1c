// The activity layer's start-up: the graphics type's start-up entry, the
// windows' and pads' type rows, and the hooks through which the layers below
// reach the windows (a document's window delete, the window case of the
// pixel size, the release of a window's textures); the layer's row of the
// start-up table. Layers above add their parts through the windows' and
// pads' hooks.
#pragma once

struct TvrSession;
struct ZomLayer;

// The start of the layer's row, which comes after the scene layer's row;
// before the library starts.
void itvrActivityRegister();

// Type rows of windows (24, 68, 124).
void itvrWindowRegisterTypes(TvrSession* session);

// One row ("graphics activity") over the scene layer.
extern const ZomLayer kTvrActivityLayer;
