// The appearance layer's start-up: the colour references', the images' and
// the materials' start-up entries and type rows, and the layer's row of the
// start-up table. Layers above add their handlers to these rows (the stored
// forms' save handlers) by registering again over them.
#pragma once

struct TvrSession;
struct ZomLayer;

// The start of the layer's row, which comes after the core's row; before the
// library starts.
void itvrAppearanceRegister();

// Textures with their placements, which have no registration slot of their
// own: they come with the textures they lay out.
void itvrTextureRegisterTypes(TvrSession* session);

// One row ("graphics appearance") over the base layer.
extern const ZomLayer kTvrAppearanceLayer;
