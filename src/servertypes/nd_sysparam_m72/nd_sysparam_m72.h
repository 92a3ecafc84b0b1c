// A model's m72 system parameters: an immutable wrapper of a parameter set,
// built only by code (no factory, no setter, no serialization handler, so
// no message can make one). The class is generated from
// nd_sysparam_m72.types.
#pragma once

#include "servertypes/nd_sysparam_m72/nd_sysparam_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void nd_sysparam_m72RegisterTypes();
