// Portable paths, file information, directories and whole-file operations
// over the handles of fileaccess/hzw_file.h.
//
// Path forms: the utilities keep and compare paths in the internal form,
// where "|" separates directories ("|home|a|b.drw"); "/" and "\\" read as
// separators too. Calls into the system use a work copy in this system's
// form ("/" separators). Paths follow the POSIX model: a path that begins
// with "|" is absolute, anything else is relative; there are no drive
// letters.
//
// Every path given is first copied into a work buffer of HZW_PATH_ROOM
// bytes; one that does not fit is reported ("WSTRCOPY_X", "OVERFLOW.") and
// the operation goes on with an empty path, which then fails as the system
// says. Text outputs are the caller's buffers of HZW_PATH_ROOM bytes.
//
// Operations answer HZW_* statuses (1 success). File information never
// follows a symbolic link: a link is reported as a link, removed as itself
// and not walked into.
//
// Permission steps run where a permission system would need them, but the
// calculators report no change, so nothing is ever changed by them.
//
// No locks: the current directory and the default permission words are
// process-wide.
#pragma once

#include <cstdint>

enum {
  HZW_PATH_ROOM = 256,
  HZW_DIR_MODE = 0755,
  HZW_FILE_MODE = 0644,
};

struct HzwStat {
  int is_dir;
  int readable;    // for the caller's class (owner, group or other)
  int writable;
  int executable;
  int is_link;
  int64_t mtime;   // seconds since 1970
  int64_t size;    // bytes
  int class_shift; // 6 owner, 3 group, 0 other: the caller's permission bits
  int mode;        // the permission word (low 12 bits)
};

struct HzwDir;  // an open directory (hzw_opendir .. hzw_closedir)

// ---- Paths ----
// In place: "/" and "\\" become "|"; stops with 0 at the first blank or
// tab (the rest stays as it was); else one trailing "|" is dropped and 1.
int hzw_path_to_internal(char* path);
// In place: kind 3 "|" (and "\\") to "/", kind 4 "|" (and "/") to "\\".
void hzw_path_from_internal(char* path, int kind);
// OUT (each may be null): the directory (the root keeps its "|") and the
// name. 1; 29 for a root alone.
int hzw_split_path(const char* path, char* dir, char* name);
// The same, with the current directory for a path without one.
int hzw_split_path_cwd(const char* path, char* dir, char* name);
const char* hzw_base_name(const char* path);  // into path; null for ""
// first "|" second (null parts empty). 1; 0 (out emptied, reported) when
// the result would pass 255 characters.
int hzw_cat_path(const char* first, const char* second, char* out);
int hzw_abs_path(char* path);  // to internal form in place; 1 absolute
// The path made absolute against the current directory, internal form.
int hzw_full_path(char* path, char* out);
// 1 when parent is child or one of its directories (an empty or null
// parent is every child's). Both rewritten into internal form. OUT *rest
// (may be null): child after parent and its "|", into child.
int hzw_is_parent_path(char* child, char* parent, const char** rest);

// ---- File information ----
int hzw_stat(const char* path, HzwStat* out);  // out may be null
int hzw_is_dir(const char* path);
int hzw_is_link(const char* path);
int hzw_is_readable(const char* path);
int hzw_is_writable(const char* path);
int hzw_is_executable(const char* path);
int hzw_file_size(const char* path, int64_t* size);
int hzw_utime(const char* path, int64_t seconds);  // access and modification

// ---- Directories ----
// OUT *dir: the open directory (null on failure). 1; 5 when it cannot be read.
int hzw_opendir(const char* path, HzwDir** dir);
// OUT name (HZW_PATH_ROOM): the next entry, "." and ".." skipped. 1; 3 at
// the end.
int hzw_readdir(HzwDir* dir, char* name);
int hzw_readdir_match(HzwDir* dir, const char* pattern, char* name);  // "*" wildcards
void hzw_closedir(HzwDir** dir);
// OUT *names: an expandable array (xar) of getmem'ed names in the order
// the system gives them; release with hzw_free_names. 1, or the failure.
int hzw_list_dir(const char* path, const char* pattern, char*** names);
void hzw_free_names(char*** names);
int hzw_getcwd(char* out);  // internal form
int hzw_chdir(const char* path);
int hzw_mkdir(const char* path);
int hzw_rmdir(const char* path);
int hzw_unlink(const char* path);
// 1 also when the directory exists; 14 for an entry that is no directory.
int hzw_make_dir(const char* path, int parents, int protect);
// 1 also for a missing directory without recursion.
int hzw_remove_dir(const char* path, int recursive, int protect);
int hzw_remove_file(const char* path, int protect);  // 1 also when missing
// Calls visitor for path and, for a directory, everything under it (a
// directory before its contents; links are not followed). 1, or the
// failure at path itself.
typedef void (*HzwVisitor)(void* data, const char* path, const HzwStat* info, int* mode);
int hzw_walk(const char* path, HzwVisitor visitor, void* data);

// ---- Files ----
int hzw_copy_file(const char* source, const char* target, int protect);
int hzw_move_file(const char* from, const char* to, int spare);  // replaces the target
// Renames, replacing an existing target: the target is moved aside first
// and removed only once the rename succeeded (put back when it failed).
int hzw_rename(const char* from, const char* to, int spare, int protect);
// 1; 0 with "UnknownComputer" / "UnknownUser" (fitted to size).
int hzw_get_host_name(char* out, int size);
int hzw_get_user_name(char* out, int size);

// ---- Permission steps (no change is ever made) ----
typedef int (*HzwModeCalc)(int* word, int bits, int mask);  // 0: no change
int hzw_change_mode(const char* path, int bits, int mask, HzwModeCalc calculator);
int hzw_set_mode(const char* path, int bits, int mask);      // 2 after a stat
int hzw_ensure_access(const char* path, int bits, int mask);  // 2 after a stat
// OUT (may be null): the parent path, its saved word, whether it changed.
int hzw_unprotect_parent(const char* path, int bits, char* parent, int* saved, int* changed);
int hzw_restore_mode(const char* path, int word);  // 1
int hzw_mode_add(int* word, int bits, int mask);   // 0
int hzw_mode_set(int* word, int bits, int mask);   // 0
int hzw_same_mode(int a, int b);                   // 1
void hzw_copy_mode(const char* from, const char* to);
void hzw_set_create_modes(int dir_word, int file_word);
void hzw_get_dir_mode(int* word);
void hzw_get_file_mode(int* word);
int hzw_not_supported();  // 16
