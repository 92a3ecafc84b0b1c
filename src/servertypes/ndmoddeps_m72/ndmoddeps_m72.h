// The m72 model dependencies: a model's identity, assembly components with
// their 4 x 3 matrices (row-major), and dependencies on other models whose
// nine flags are computed from the dependency type word on every read. The
// classes are generated from ndmoddeps_m72.types; the flags are defined in
// ndmoddeps_m72.cpp.
#pragma once

#include "servertypes/ndmoddeps_m72/ndmoddeps_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void ndmoddeps_m72RegisterTypes();
