// The definitions generated from nd_sysparam_m72.types.
#include "servertypes/nd_sysparam_m72/nd_sysparam_m72.h"

#include "servertypes/nd_sysparam_m72/nd_sysparam_m72_types.inc"
