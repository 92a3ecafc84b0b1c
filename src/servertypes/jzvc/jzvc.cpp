// The definitions generated from jzvc.types: the types and the proxy.
#include "servertypes/jzvc/jzvc.h"

#include "servertypes/jzvc/jzvc_types.inc"
