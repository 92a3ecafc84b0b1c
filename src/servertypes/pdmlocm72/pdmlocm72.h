// The transaction message type of the m72 location-driver interface, the
// base of the server locations' own message type. Its objects are not
// reference counted (the first attach sets the count to -1): their handles
// free them with xdelete. No message can make one (no factory, no
// serialization handler). The class is generated from pdmlocm72.types.
#pragma once

#include "servertypes/pdmlocm72/pdmlocm72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void pdmlocm72RegisterTypes();
