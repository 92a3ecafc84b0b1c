// The neutral model data of release r09, as the server delivers it inside
// a document record: the model with its descriptor, parameters (a union of
// five kinds of value), dependencies (nine flags computed from the
// dependency type word) and family table, whose instances are models again
// and nest to any depth (the SOAP reader's nesting limit bounds a message).
// The system only decodes and reads these. The classes are generated from
// ndpobject_r09.types; the flags are defined in ndpobject_r09.cpp.
#pragma once

#include "servertypes/ndpobject_r09/ndpobject_r09_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void ndpobject_r09RegisterTypes();
