// The string-pair map lives with the base containers (the MIME header
// lists of the base library keep their parameters in it).
#pragma once

#include "basictk/baselib/ds_stringpair.h"
