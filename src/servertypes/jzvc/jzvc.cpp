// The definitions generated from jzvc.types.
#include "servertypes/jzvc/jzvc.h"

#include "servertypes/jzvc/jzvc_types.inc"
