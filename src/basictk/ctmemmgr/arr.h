// Counted arrays: element shifting under the core's expandable arrays.
// The caller owns the block and the separate element count; arr_insert needs
// room for count + n elements. Misuse (bad count, index or n, a source or
// destination inside the range being moved) is a programming error: it is
// reported and ends the program through serious_error_exit.
#pragma once

// Moves the elements from index up by n, adds n to *count, copies n elements
// from source (zeroes them when null). Returns the element at index.
void* arr_insert(void* elems, int elsize, int* count, int index, int n, const void* source);
// Copies the n elements at index to destination (when given), moves the rest
// down, subtracts n from *count. Returns the element at index.
void* arr_delete(void* elems, int elsize, int* count, int index, int n, void* destination);
