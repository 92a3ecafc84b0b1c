// The m72 parameters: a parameter's definition (names in the CAD tool and
// in the database, value type, default, restriction, access table, owning
// application), the parameter itself, arrays and sets of parameters. The
// server session builds definitions with the constructor from 16-bit texts
// and fills sets with ParamSet_M72::add. The classes are generated from
// nd_parameter_m72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/nd_parameter_m72/nd_parameter_m72_types.h"

// The module's start-up row, "nd_parameter_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer nd_parameter_m72TypesLayer;

