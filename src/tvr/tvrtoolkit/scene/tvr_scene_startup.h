// The scene layer's start-up: the scene graph's, the documents', the line
// styles', the persistence manager's and the stored materials' start-up
// entries and type rows, and the layer's row of the start-up table. Layers
// above add their parts through the hooks this layer exposes (the text
// extent of tvr_prim_int.h, the primitive kinds' installers of
// tvr_primdata.h, the light number of the property containers).
#pragma once

struct ZomLayer;

// The start of the layer's row, which comes after the appearance layer's row
// (its save hooks go over that row's type rows); before the library starts.
void itvrSceneRegister();

// One row ("graphics scene") over the appearance layer.
extern const ZomLayer kTvrSceneLayer;
