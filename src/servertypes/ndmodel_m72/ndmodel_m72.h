// The m72 model object: descriptor, verified flag, dependencies,
// parameters and family table. The class is generated from
// ndmodel_m72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/ndmodel_m72/ndmodel_m72_types.h"

// The module's start-up row, "ndmodel_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer ndmodel_m72TypesLayer;

