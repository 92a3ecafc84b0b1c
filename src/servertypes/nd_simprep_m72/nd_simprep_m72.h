// The m72 simplified representation of an assembly: rules pairing a
// reference designator with an action, and a map from reference designators
// (as text) to components. The classes are generated from
// nd_simprep_m72.types.
#pragma once

#include "servertypes/nd_simprep_m72/nd_simprep_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void nd_simprep_m72RegisterTypes();
