// Moved to coretools/ctmemmgr/ct_sort.h; this path stays for its callers.
#pragma once
#include "coretools/ctmemmgr/ct_sort.h"
