// The typed-object runtime is one module, zaz/cipstd; this path stays for its callers.
#pragma once
#include "zaz/cipstd/xrtti.h"
