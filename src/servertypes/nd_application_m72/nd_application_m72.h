// The application that owns an m72 parameter definition (an integer
// application code). The class is generated from nd_application_m72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/nd_application_m72/nd_application_m72_types.h"

// The module's start-up row, "nd_application_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer nd_application_m72TypesLayer;

