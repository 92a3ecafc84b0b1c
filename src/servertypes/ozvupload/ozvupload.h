// The types of the server's content transfer: the request that goes with an
// upload (part "REQUEST" of its multipart body), the request of a download,
// the collection a download answer lists, the table from document names to
// server object identifiers, and the descriptor of a replica cache. The
// classes are generated from ozvupload.types; ozvuploadRegisterTypes()
// registers them (and the workspace module's types they refer to).
#pragma once

#include "servertypes/ozvupload/ozvupload_types.h"
