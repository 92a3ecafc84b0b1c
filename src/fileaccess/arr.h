// Moved to coretools/ctmemmgr/arr.h; this path stays for its callers.
#pragma once
#include "coretools/ctmemmgr/arr.h"
