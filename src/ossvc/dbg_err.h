// Moved to ossvc/report/dbg_err.h; this path stays for its callers.
#pragma once
#include "ossvc/report/dbg_err.h"
