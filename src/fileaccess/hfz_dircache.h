// Directory open and the directory cache.
//
// The first open of a directory lists it through its location; the opened
// object is then kept by the cache, and later opens of the same directory
// borrow its listing handle (the borrower carries flag 0x200, the cache's
// own object 0x400 while lent) as long as the location confirms the listing
// is fresh. Operations that change a directory invalidate its entry. The
// cache is process-wide and unlocked: the layer is used from one thread.
#pragma once

#include "fileaccess/hfz.h"

struct BTreeNode;

int hfz_dir_open(VykFile* dir);
// 0 and the object open; 11 not a valid directory; 3 not local or open; 4
// no location text; 1 the location stored no handle; else its answer.
int hfz_dir_open_ex(VykFile* dir, const char* pattern, void* information, int flag);

// 1 when an entry for text exists (*out, when asked and free to lend, its
// directory); 0 when none, not eligible, or it was just dropped.
int hfz_dir_from_cache(const char* text, VykFile** out, int* position, int no_check,
                       VykFile* asking, int force);
void hfz_add_dir_to_cache(const char* text, VykFile* dir, int answer);
int hfz_dir_cache_drop(int position, BTreeNode* node);
int hfz_dir_cache_find(const char* text, BTreeNode** node);
void hfz_dir_cache_index_add(int position);
int hfz_dir_cache_invalidate_obj(const VykFile* file);
int hfz_dir_cache_invalidate_path(const char* path);
int hfz_dir_cache_invalidate_text(const char* text);
int hfz_dir_cache_nuke(const char* text);
int hfz_dir_cache_trust(int flag);  // the previous switch
int dir_cache_register(const char* path);
int dir_cache_is_registered(const char* text);
void** hfz_dir_cache_udata(VykFile* file, int kind, int add);
int set_dir_cache_max(int ignored, const wchar16* text);  // the previous maximum
int get_dir_cache_max();
int dir_cache_debug();

// Entry count (free slots included) and the state of an entry; -1 outside.
int hfz_dir_cache_entry_count();
int hfz_dir_cache_entry_state(int position);
// The cache's own directory object of an entry (null outside or free).
VykFile* hfz_dir_cache_entry_dir(int position);
