// The m72 model dependencies: a model's identity, assembly components with
// their 4 x 3 matrices (row-major), and dependencies on other models whose
// nine flags are computed from the dependency type word on every read. The
// classes are generated from ndmoddeps_m72.types; the flags are defined in
// ndmoddeps_m72.cpp.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/ndmoddeps_m72/ndmoddeps_m72_types.h"

// The module's start-up row, "ndmoddeps_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer ndmoddeps_m72TypesLayer;

