// The application that owns an m72 parameter definition (an integer
// application code). The class is generated from nd_application_m72.types.
#pragma once

#include "servertypes/nd_application_m72/nd_application_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void nd_application_m72RegisterTypes();
