#include "ugc/ugc_walk.h"

// Record bodies are not read or written yet: answer "not available".
int ugc_readstruct(ugc_file*, int, DD_TABLE*, void*) { return 100; }
int ugc_writestruct(ugc_file*, int, DD_TABLE*, void*, int) { return 100; }
