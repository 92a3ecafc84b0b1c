// The neutral model data of release r09, as the server delivers it inside
// a document record: the model with its descriptor, parameters (a union of
// five kinds of value), dependencies (nine flags computed from the
// dependency type word) and family table, whose instances are models again
// and nest to any depth (the SOAP reader's nesting limit bounds a message).
// The system only decodes and reads these. The classes are generated from
// ndpobject_r09.types; the flags are defined in ndpobject_r09.cpp.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/ndpobject_r09/ndpobject_r09_types.h"

// The module's start-up row, "ndpobject_r09 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer ndpobject_r09TypesLayer;

