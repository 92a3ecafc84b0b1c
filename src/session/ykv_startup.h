// The session layer's row of the start-up table: the server URL table as the
// content transfer's resolver of "alias:" URLs.
#pragma once

struct ZomLayer;

// One row ("url table") over the base layer.
extern const ZomLayer kYkvUrlTableLayer;
