// The definitions generated from nd_simprep_m72.types.
#include "servertypes/nd_simprep_m72/nd_simprep_m72.h"

#include "servertypes/nd_simprep_m72/nd_simprep_m72_types.inc"
