// The types of the server's content transfer: the request that goes with an
// upload (part "REQUEST" of its multipart body), the request of a download,
// the collection a download answer lists, the table from document names to
// server object identifiers, and the descriptor of a replica cache. The
// classes are generated from ozvupload.types; the start-up row
// "ozvupload types" (ozvuploadTypesLayer, over the workspace module's
// layer, whose types they refer to) registers them.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/ozvupload/ozvupload_types.h"

// The module's start-up row, "ozvupload types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer ozvuploadTypesLayer;

