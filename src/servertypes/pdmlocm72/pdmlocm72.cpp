// The definitions generated from pdmlocm72.types.
#include "servertypes/pdmlocm72/pdmlocm72.h"

#include "servertypes/pdmlocm72/pdmlocm72_types.inc"
