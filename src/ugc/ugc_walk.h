// The data-dictionary structure walker: reads and writes one record through
// its dictionary in the file's body form (text or binary).
#pragma once

struct ugc_file;
struct DD_TABLE;

int ugc_readstruct(ugc_file* file, int level, DD_TABLE* dd, void* data);
int ugc_writestruct(ugc_file* file, int level, DD_TABLE* dd, void* data, int extra);
