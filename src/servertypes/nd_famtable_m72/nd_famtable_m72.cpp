// The definitions generated from nd_famtable_m72.types.
#include "servertypes/nd_famtable_m72/nd_famtable_m72.h"

#include "servertypes/nd_famtable_m72/nd_famtable_m72_types.inc"
