// The text layer's start-up: the fonts' start-up entries and stored forms,
// and what the layer installs below it (the text extent of an outline, the
// primitive kinds' dump, save and text display handlers, the font cache's
// release at a frame's end); the layer's row of the start-up table.
#pragma once

struct ZomLayer;

// The start of the layer's row, which comes after the draw layer's row;
// before the library starts.
void itvrTextRegister();

// One row ("graphics text") over the draw layer.
extern const ZomLayer kTvrTextLayer;
