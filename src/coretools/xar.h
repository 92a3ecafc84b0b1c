// Moved to coretools/ctmemmgr/xar.h; this path stays for its callers.
#pragma once
#include "coretools/ctmemmgr/xar.h"
