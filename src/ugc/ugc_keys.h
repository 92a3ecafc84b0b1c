// Keys of protected portions.
//
// Each protected portion's first block is enciphered with its own 128-bit
// key; the keys live in a key table that the file stores as the portion
// "FeatRefData", itself enciphered with a key built at run time from
// constants of the program. Anyone with this program can read them: this is
// obfuscation of the stored bytes, not security.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct ugc_file;

enum { UGC_KEY_TAG_MAX = 34 };

struct UgcKeyEntry {
  wchar16 tag[36];
  int32_t memb[4];
};

struct UgcKeyTable {
  int32_t spin, rnum, stud;
  UgcKeyEntry* members;  // expandable array, sorted by tag without ASCII case
};

extern const wchar16 kUgcKeyTableTag[];  // "FeatRefData"

int ugc_create_keys(ugc_file* file);  // 1 when a table exists afterwards
int ugc_free_keys(ugc_file* file);    // 0 when there was none
int ugc_key_name_cmp(const wchar16* a, const wchar16* b);
// Index of the entry (1) or the insertion point (0).
int ugc_find_portion_key(ugc_file* file, const wchar16* name, int* index);
int ugc_get_portion_key(ugc_file* file, const wchar16* name, uint32_t key[4]);  // 1 found
int ugc_put_portion_key(ugc_file* file, const wchar16* name, const uint32_t key[4]);  // 0, 101, 92
int ugc_key_table_matches(ugc_file* file, int spin, int rnum);
void ugc_random_key(int bits, uint32_t* words);  // bits / 32 words of strong random bytes
int ugc_load_keys(ugc_file* file);  // 1 usable, 0 refused
int ugc_save_keys(ugc_file* file);  // write status, 0 when nothing was written

// Notification functions for "a file's key table was read" (0) and "is about
// to be written" (1).
typedef int (*UgcStrongboxFn)(uintptr_t a, uintptr_t b, ugc_file* file, int event);
int ugc_strongbox_add(UgcStrongboxFn fn, uintptr_t a, uintptr_t b, int event);  // id
int ugc_strongbox_remove(UgcStrongboxFn fn, int event);
int ugc_strongbox_remove_id(int id, int event);
int ugc_strongbox_notify(ugc_file* file, int event);
