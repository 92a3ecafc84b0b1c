// The run-time adapter types of release m72: registered names with empty
// attribute lists, used by nothing else. The classes are generated from
// rta_m72.types.
#pragma once

#include "servertypes/rta_m72/rta_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void rta_m72RegisterTypes();
