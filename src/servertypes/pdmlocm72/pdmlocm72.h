// The transaction message type of the m72 location-driver interface, the
// base of the server locations' own message type. Its objects are not
// reference counted (the first attach sets the count to -1): their handles
// free them with xdelete. No message can make one (no factory, no
// serialization handler). The class is generated from pdmlocm72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/pdmlocm72/pdmlocm72_types.h"

// The module's start-up row, "pdmlocm72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer pdmlocm72TypesLayer;

