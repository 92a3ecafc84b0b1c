// The m72 manufacturing encapsulation: the manufacturing model as one XML
// text and further texts. The class is generated from nd_mfgenc_m72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/nd_mfgenc_m72/nd_mfgenc_m72_types.h"

// The module's start-up row, "nd_mfgenc_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer nd_mfgenc_m72TypesLayer;

