// The typed value of the m72 neutral data: SimpleValue_M72, a union of a
// flag, an integer, a real, a text and a time text, and Value_M72, a value
// with an optional tolerance for comparing reals. The classes are generated
// from nd_value_m72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/nd_value_m72/nd_value_m72_types.h"

// The module's start-up row, "nd_value_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer nd_value_m72TypesLayer;

