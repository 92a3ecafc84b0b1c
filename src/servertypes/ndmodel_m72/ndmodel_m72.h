// The m72 model object: descriptor, verified flag, dependencies,
// parameters and family table. The class is generated from
// ndmodel_m72.types.
#pragma once

#include "servertypes/ndmodel_m72/ndmodel_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void ndmodel_m72RegisterTypes();
