// Display-list memory for records read from data files.
//
// Records whose dictionary carries DD_DL_POOL are not allocated one by one:
// the reader carves them from the blocks of the display list being read,
// which the display layer hands over through "get_ugc_dl_data".
#pragma once

struct DD_TABLE;

// The next carve takes this size instead of the entry's own (used once;
// per thread, as each thread reads its own file).
void ugc_set_next_dl_block_size(int size);

// Carves a record for the entry from the current list's blocks: the pending
// size, else (and never less than) the entry's record size, rounded up to a multiple of 8 so that
// every record is aligned (an odd size is, under a debug code, reported and
// ends the program first). With no list being read
// the record comes from the heap. The address is returned and stored through
// out when out is given.
void* ugc_get_dl_block_size(DD_TABLE* entry, void** out);
