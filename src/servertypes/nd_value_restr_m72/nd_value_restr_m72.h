// The restriction on an m72 parameter's values: a closed range or an
// enumeration of allowed values, chosen by the union ValueRestriction_M72.
// The classes are generated from nd_value_restr_m72.types.
#pragma once

#include "servertypes/nd_value_restr_m72/nd_value_restr_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void nd_value_restr_m72RegisterTypes();
