// Attached-data kinds and bit arrays.
//
// Components register a kind of attached data with its release, copy and
// relink routines; an object keeps a list of (kind, value) pairs in one
// holder word, so that every component's value is released and copied along
// with the object. The kind table is not locked: kinds are registered during
// single-threaded start-up and never removed.
#pragma once

#include <cstdint>

typedef void (*UdataRelease)(void* value);
typedef void (*UdataCopy)(void* value, void** out_slot);
typedef void (*UdataRelink)(void* value, void** out_slot, void* context);

struct UdataPair {
  int32_t kind;
  void* value;
};

// Any routine may be null. Answers the new kind's number (0 for the first).
int udata_register_kind(UdataRelease release, UdataCopy copy, UdataRelink relink);
int udata_kind_count();
// The library unloads: the kinds go (they are registered once a load).
void udata_unload();
// list: the pair array (an expandable array, may be null). Index or -1.
int udata_find(const UdataPair* list, int kind);
// Address of the kind's value word; appends (kind, 0) when absent and create
// is set, else null.
void** udata_slot(UdataPair** holder, int kind, int create);
// The target is started empty (its earlier list is not released), then every
// copy routine runs over the source pairs, then every relink routine.
void udata_copy_all(UdataPair** source, UdataPair** target, void* context);
void udata_remove_kind(UdataPair** holder, int kind);
void udata_free_all(UdataPair** holder);

// Bit b lives in words[b / 32] under 1 << (b % 32). A bit outside
// 0 .. 32 x nwords - 1 is reported ("Bad call") and answers 0.
int bit_array_test_bit(const uint32_t* words, int nwords, int bit);
int bit_array_set_bit(uint32_t* words, int nwords, int bit);    // previous
int bit_array_clear_bit(uint32_t* words, int nwords, int bit);  // previous
int bit_array_index(int bit, int nwords, int* word_index, uint32_t* mask);
