// The run-time adapter types of release m72: registered names with empty
// attribute lists, used by nothing else. The classes are generated from
// rta_m72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/rta_m72/rta_m72_types.h"

// The module's start-up row, "rta_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer rta_m72TypesLayer;

