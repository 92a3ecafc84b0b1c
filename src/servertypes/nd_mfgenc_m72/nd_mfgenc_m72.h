// The m72 manufacturing encapsulation: the manufacturing model as one XML
// text and further texts. The class is generated from nd_mfgenc_m72.types.
#pragma once

#include "servertypes/nd_mfgenc_m72/nd_mfgenc_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void nd_mfgenc_m72RegisterTypes();
