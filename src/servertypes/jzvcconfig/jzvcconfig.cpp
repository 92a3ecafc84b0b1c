// The definitions generated from jzvcconfig.types.
#include "servertypes/jzvcconfig/jzvcconfig.h"

#include "servertypes/jzvcconfig/jzvcconfig_types.inc"
