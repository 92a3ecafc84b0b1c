// Directories and the current directory.
//
// The current-directory and home-directory objects are process-wide and
// behind one lock each: they are made on first use and only ever changed
// by copying into them, so the pointer hfz_current_dir answers stays valid
// for the process (the object may not be freed). Other modules may supply
// the object to use through the notification application "cthfz":
//   event 1 (HFZ_CTHFZ_GET), asked whenever the current directory is wanted,
//   event 2 (HFZ_CTHFZ_CHDIR), asked when the current directory is to change;
// a function registered there is called as HfzDirNotifyFunc and supplies its
// object by answering non-zero.
//
// Scratch objects of these operations live on the stack and are released
// before every return. Removal and moves never follow symbolic links: a
// link inside a tree is removed or moved as the link itself.
#pragma once

#include <cstdint>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_seam.h"  // hfz_current_dir, hfz_home_dir, hfz_make_absolute

enum { HFZ_CTHFZ_GET = 1, HFZ_CTHFZ_CHDIR = 2 };
// id and data: what the function was registered with; current: the layer's
// object; *answer: the object to use when the function answers non-zero.
typedef int (*HfzDirNotifyFunc)(int id, intptr_t data, VykFile* current, VykFile** answer);
int hfz_cthfz_key();  // the notification key of "cthfz" (-1 when refused)

//   VykFile* hfz_current_dir();          // made on first call; null when it cannot be
//   VykFile* hfz_current_dir_if_made();  // the layer's object, no notifications
//   int hfz_home_dir(VykFile* destination);  // 0; 1 none can be formed; 11
//   int hfz_make_absolute(VykFile* file);    // 0 or the resolution's code
VykFile* hfz_cached_current_dir();  // null before the first hfz_current_dir
// A copy of file (not open) when it has a complete location, else the
// system's current directory read again.
int hfz_set_current_dir_object(const VykFile* file);
// 0; 1 the system refused; 4 no location text; 7 not on this computer; 11
// not a valid directory.
int hfz_chdir(VykFile* dir);

// A new directory object for a directory, or for the directory that holds a
// file; null on failure. The caller frees it.
VykFile* hfz_new_dir_of(const VykFile* file);

// 0; 9 not a directory; 12 exists; 7 parent not writable; 11; the
// location's code. Missing parents are made first.
int hfz_make_dir(VykFile* dir);
int hfz_make_temp_dir(VykFile* dir);
// 0 with the entry filled (listed-name flag set); the location's code at
// the end (5) or on failure; 10 the directory is not open; 11.
int hfz_dir_read_next(VykFile* dir, VykFile* entry);

// recursive, remove itself, force (make entries writable). 0; 7 not
// writable; 8 open; 11 not a valid directory; the location's code.
int hfz_delete_dir(VykFile* dir, int recursive, int remove_itself, int force);
int hfz_delete_dir_tree(VykFile* dir, int recursive, int force);
int hfz_empty_dir(VykFile* dir, int force);
// 1 when every entry of the tree is writable (with force: can be made so).
int hfz_dir_tree_writable(VykFile* dir, int force);
int hfz_delete_dir_contents(VykFile* dir, int remove_itself);
// 0 with destination naming the moved directory; 2 no source; 7; 11; 12
// the target exists; the location's code. Across locations: by copying.
int hfz_move_dir(VykFile* source, VykFile* destination);

// Single characters through the location's methods (-1 when missing).
int hfz_fgetc(VykFile* file);
int hfz_ungetc(int c, VykFile* file);
int hfz_fputc(int c, VykFile* file);  // the write's code
