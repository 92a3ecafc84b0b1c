// Moved to coretools/ctmemmgr/clump.h; this path stays for its callers.
#pragma once
#include "coretools/ctmemmgr/clump.h"
