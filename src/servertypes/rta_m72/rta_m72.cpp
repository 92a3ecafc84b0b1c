// The definitions generated from rta_m72.types.
#include "servertypes/rta_m72/rta_m72.h"

#include "servertypes/rta_m72/rta_m72_types.inc"
