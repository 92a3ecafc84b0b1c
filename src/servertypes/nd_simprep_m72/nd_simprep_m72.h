// The m72 simplified representation of an assembly: rules pairing a
// reference designator with an action, and a map from reference designators
// (as text) to components. The classes are generated from
// nd_simprep_m72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/nd_simprep_m72/nd_simprep_m72_types.h"

// The module's start-up row, "nd_simprep_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer nd_simprep_m72TypesLayer;

