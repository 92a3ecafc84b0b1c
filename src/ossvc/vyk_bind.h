// Moved to ossvc/bind/vyk_bind.h; this path stays for its callers.
#pragma once
#include "ossvc/bind/vyk_bind.h"
