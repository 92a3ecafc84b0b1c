// The C library's heap as the long-running parts of the process use it.
#pragma once

// Keeps freed blocks in the heap for their next use instead of handing them
// back to the kernel. With the C library's sliding thresholds the free of a
// large block (or of many small ones at the heap's top) trimmed the heap or
// unmapped the block, so the next use of that memory took it fresh from the
// kernel, a page fault per page. Blocks of 8 MB and more are still mapped
// on their own. Process-wide and set once: later calls change nothing; any
// thread may call it.
void zizKeepFreedHeap();
