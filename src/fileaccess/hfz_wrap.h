// File-system call wrappers.
//
// Tracked wrappers: every call that creates, removes or renames a directory
// entry goes through one of these, which makes the call and then drops the
// directory cache's listing of the directory holding each path named
// (hfz_dir_cache_invalidate_path), whatever the call's result. Each answers
// the call's own result.
//
// Language wrappers (ntlangwrap_*): the file calls of the standard
// file-system location. The language action is chosen once per process; on
// this platform every action makes the narrow call, action 2 on a path
// passed through the file-name converter (Japanese systems whose core code
// set is single-byte).
//
// Open flags of the layer keep the C runtime's numbers (create 0x100,
// binary 0x8000 ...); they are mapped to this system's O_* by meaning.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "basictk/baselib/wchar16.h"

enum {
  HFZ_O_RDONLY = 0x0,
  HFZ_O_WRONLY = 0x1,
  HFZ_O_RDWR = 0x2,
  HFZ_O_ACCMODE = 0x3,
  HFZ_O_APPEND = 0x8,
  HFZ_O_CREAT = 0x100,
  HFZ_O_TRUNC = 0x200,
  HFZ_O_EXCL = 0x400,
  HFZ_O_TEXT = 0x4000,
  HFZ_O_BINARY = 0x8000,
};
int hfz_posix_open_flags(int flags);  // the O_* of this system

// ---- Tracked wrappers ----
FILE* fopen_tracked(const char* path, const char* mode);
int open_tracked(const char* path, int flags, int permission);  // layer flags
int rename_tracked(const char* from, const char* to);
int unlink_tracked(const char* path);
int mkdir_tracked(const char* path);  // permission 0777 before the umask
int rmdir_tracked(const char* path);
int delete_file_tracked(const char* path);  // nonzero when deleted
int create_directory_tracked(const char* path);  // nonzero when created
int remove_directory_tracked(const char* path);  // nonzero when removed
// Nonzero when copied; a fail_if_exists copy onto an existing name fails.
int copy_file_tracked(const char* from, const char* to, int fail_if_exists);
int move_file_tracked(const char* from, const char* to);  // nonzero when moved
enum { HFZ_MOVE_REPLACE_EXISTING = 0x1 };
int move_file_ex_tracked(const char* from, const char* to, int flags);

// ---- Language wrappers ----
int ntlangwrap_get_action();  // 0 wide, 1 narrow, 2 narrow converted
// Removes one trailing '/' of path in place (keeping the root), then stat.
int ntlangwrap_stat(char* path, struct stat* out);  // 0 or -1
// For each entry of the directory matching the glob pattern (the directory
// part up to the last '/'), in the system's order, except none:
// callback(d, a, b, c, name, is_directory, size, mtime seconds). Always 0.
typedef void (*NtReadDirCallback)(void* d, void* a, void* b, void* c, const char* name,
                                  int is_directory, int64_t size, int64_t mtime);
int ntlangwrap_read_dir(const char* pattern, void* a, void* b, void* c, void* d,
                        NtReadDirCallback callback);
int ntlangwrap_create_dir(const char* path);             // 0 created, else 1
int ntlangwrap_remove_dir(const char* path);             // 0 removed, else 1
int ntlangwrap_move_file(const char* from, const char* to, int flags);  // 0 moved, else 1
int ntlangwrap_DeleteFile(const char* path);             // 0 deleted, else 1
FILE* ntlangwrap_fopen(const char* path, const char* mode);
int ntlangwrap_open(const char* path, int flags, int permission);  // descriptor or -1

// ---- Versioned rename ----
// 1 when renamed, else 0. "name.ext.*" renames every version of name.ext.
int File_rename(const wchar16* from, const wchar16* to);
// Position of the '.' that begins the version part of the last component
// (its second '.'), or null.
const wchar16* file_version_dot(const wchar16* name);
