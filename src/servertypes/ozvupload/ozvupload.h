// The types of the server's content transfer: the request that goes with an
// upload (part "REQUEST" of its multipart body), the request of a download,
// the collection a download answer lists, the table from document names to
// server object identifiers, and the descriptor of a replica cache. The
// classes are generated from ozvupload.types; ozvuploadRegisterTypes()
// registers them (and the workspace module's types they refer to).
#pragma once

#include "servertypes/ozvupload/ozvupload_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void ozvuploadRegisterTypes();
