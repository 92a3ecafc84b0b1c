// The restriction on an m72 parameter's values: a closed range or an
// enumeration of allowed values, chosen by the union ValueRestriction_M72.
// The classes are generated from nd_value_restr_m72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/nd_value_restr_m72/nd_value_restr_m72_types.h"

// The module's start-up row, "nd_value_restr_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer nd_value_restr_m72TypesLayer;

