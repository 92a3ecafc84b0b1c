// Moved to coretools/ctmemmgr/ct_tree.h; this path stays for its callers.
#pragma once
#include "coretools/ctmemmgr/ct_tree.h"
