// The definitions generated from ndmodel_m72.types.
#include "servertypes/ndmodel_m72/ndmodel_m72.h"

#include "servertypes/ndmodel_m72/ndmodel_m72_types.inc"
