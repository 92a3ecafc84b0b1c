// The definitions generated from jzvcxml.types.
#include "servertypes/jzvcxml/jzvcxml.h"

#include "servertypes/jzvcxml/jzvcxml_types.inc"
