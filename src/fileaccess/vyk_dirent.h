// Directory name listing for the file dialogs.
//
// A listing reads a directory's names into short entries packed in one
// process-wide arena of growing blocks, keeps those the caller's filter
// accepts and sorts the entry pointers with the caller's order (normally
// comp_d_name: versions in numeric order). The arena and the result array
// belong to this module: a listing, and every entry from vyk_dirent_new,
// stays valid until the next listing starts. Callers never free them.
//
// Process-wide and unlocked: used from the host's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "basictk/baselib/wchar16.h"

struct VykFile;

enum {
  VYK_DIRENT_NAME_MAX = 73,   // longer names are left out of a listing
  VYK_DIRENT_IMAGE = 76,      // bytes copied into the arena per entry
  VYK_DIRENT_LAST_BLOCK = 40, // blocks 0..40; needing one more is the overflow
};

// One entry: the name's length, then the narrow name and its terminator.
// Entries in the arena are packed (length + 4 bytes, rounded to even so the
// length field stays aligned); only the name's own bytes may be read.
struct vyk_dirent {
  uint16_t length;
  char name[VYK_DIRENT_NAME_MAX + 1];
};

// filter(directory as given, entry name, argument, user data): non-zero keeps.
typedef int (*VykDirentFilter)(const wchar16* dir, const wchar16* name, void* argument,
                               void* user_data);
typedef int (*VykDirentOrder)(const void* a, const void* b);  // two vyk_dirent*

// Lists dir into *out (the module's array of entry pointers; not to be
// released). Answers the number kept (0 also for an empty directory), or -1
// for a null out, a directory that cannot be opened, or a directory too
// large for the arena (nothing is then handed out).
int vyk_dirent_list(const wchar16* dir, vyk_dirent*** out, VykDirentFilter filter,
                    VykDirentOrder order, void* argument, void* user_data);
// Insert the entry *entry at index / at the end (at_end) or the front of
// the result array; *out receives the array's (possibly moved) data.
void vyk_dirent_list_insert(vyk_dirent*** out, int index, vyk_dirent** entry);
vyk_dirent** vyk_dirent_list_add(vyk_dirent*** out, int at_end, vyk_dirent** entry);
// Number of pointers now in the result array.
int vyk_dirent_list_count();

// A new arena entry for the name (cut to 73 characters); null on overflow.
vyk_dirent* vyk_dirent_new(const char* name);
vyk_dirent* vyk_dirent_new_w(const wchar16* name);
// Copies a 76-byte image (length and name) into the arena; null on overflow.
vyk_dirent* allocate_vyk_dirent(const vyk_dirent* image);
// Keeps block 0 (empty and current), releases the others. 0.
int vyk_dirent_release_all();
int vyk_dirent_block_size(int k);  // (k + 1) * 5000, plus 1 for block 1
// The entry's name as 16-bit text in buffer (room: 74 units); buffer.
wchar16* vyk_dirent_name_w(wchar16* buffer, const vyk_dirent* entry);
// Listing order: names with a numeric last part ("a.prt.10") by their base
// name, then by that number; names without one by 16-bit character values.
int comp_d_name(const void* a, const void* b);

// The last component of a directory object's path ("" when none).
std::string vyk_dir_base_name(const VykFile* dir);

// Blocks that exist now (0 before the first entry); for tests and dumps.
int vyk_dirent_block_count();
