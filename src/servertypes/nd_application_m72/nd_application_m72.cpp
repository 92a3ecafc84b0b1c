// The definitions generated from nd_application_m72.types.
#include "servertypes/nd_application_m72/nd_application_m72.h"

#include "servertypes/nd_application_m72/nd_application_m72_types.inc"
