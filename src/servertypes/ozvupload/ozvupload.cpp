// The definitions generated from ozvupload.types.
#include "servertypes/ozvupload/ozvupload.h"

#include "servertypes/ozvupload/ozvupload_types.inc"
