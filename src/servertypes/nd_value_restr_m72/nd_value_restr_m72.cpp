// The definitions generated from nd_value_restr_m72.types.
#include "servertypes/nd_value_restr_m72/nd_value_restr_m72.h"

#include "servertypes/nd_value_restr_m72/nd_value_restr_m72_types.inc"
