// The definitions generated from jzvcconfig.types: the types and the proxy.
#include "servertypes/jzvcconfig/jzvcconfig.h"

#include "servertypes/jzvcconfig/jzvcconfig_types.inc"
