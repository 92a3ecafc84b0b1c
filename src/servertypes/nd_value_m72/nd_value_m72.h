// The typed value of the m72 neutral data: SimpleValue_M72, a union of a
// flag, an integer, a real, a text and a time text, and Value_M72, a value
// with an optional tolerance for comparing reals. The classes are generated
// from nd_value_m72.types.
#pragma once

#include "servertypes/nd_value_m72/nd_value_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void nd_value_m72RegisterTypes();
