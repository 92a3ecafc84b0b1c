// The m72 parameters: a parameter's definition (names in the CAD tool and
// in the database, value type, default, restriction, access table, owning
// application), the parameter itself, arrays and sets of parameters. The
// server session builds definitions with the constructor from 16-bit texts
// and fills sets with ParamSet_M72::add. The classes are generated from
// nd_parameter_m72.types.
#pragma once

#include "servertypes/nd_parameter_m72/nd_parameter_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void nd_parameter_m72RegisterTypes();
