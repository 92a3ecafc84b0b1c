// The definitions generated from nd_mfgenc_m72.types.
#include "servertypes/nd_mfgenc_m72/nd_mfgenc_m72.h"

#include "servertypes/nd_mfgenc_m72/nd_mfgenc_m72_types.inc"
