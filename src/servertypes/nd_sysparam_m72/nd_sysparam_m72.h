// A model's m72 system parameters: an immutable wrapper of a parameter set,
// built only by code (no factory, no setter, no serialization handler, so
// no message can make one). The class is generated from
// nd_sysparam_m72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/nd_sysparam_m72/nd_sysparam_m72_types.h"

// The module's start-up row, "nd_sysparam_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer nd_sysparam_m72TypesLayer;

