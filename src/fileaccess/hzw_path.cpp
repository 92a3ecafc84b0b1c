// Portable paths, file information, directories and whole-file operations.
#include "fileaccess/hzw_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "coretools/ct_startup.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wildcard.h"
#include "fileaccess/hfz_wrap.h"
#include "fileaccess/hzw_file.h"
#include "basictk/report/dbg_err.h"

// Splits, joins and compares paths, reads file information, and lists, walks, copies, renames and
// removes entries, answering mostly with HZW status codes. Parts of a path are separated by "|"
// internally; a call that reaches the system first has system_copy build a local copy in the
// system's form, so the caller's string stays as it was. File information comes from lstat through
// hzw_stat, so a link is seen as an entry of its own. Directories are read through a heap record
// around a DIR stream, made by hzw_opendir and freed by hzw_closedir. The permission steps look at
// modes but change none.
struct HzwDir {
  DIR* stream;
};

namespace {

// Process-wide creation modes, set by hzw_set_create_modes and read back by the two getters, with
// no lock around them.
int g_dir_mode = HZW_DIR_MODE;
int g_file_mode = HZW_FILE_MODE;

bool is_sep(char c) { return c == '|' || c == '/' || c == '\\'; }

// The copy rule: a path that does not fit is reported and becomes empty.
void work_copy(const char* path, char* work) {
  // Null is taken as an empty path, so callers need no null test of their own before using the
  // copy.
  if (str_copy_checked(path ? path : "", HZW_PATH_ROOM, work) != 0) {
    report_fatal_error("WSTRCOPY_X", "OVERFLOW.");
    work[0] = 0;
  }
}

// Every separator to "|", one trailing "|" dropped. Unlike
// hzw_path_to_internal this does not stop at a blank: comparisons of
// half-converted paths would go wrong.
void to_internal(char* path) {
  for (char* p = path; *p; ++p)
    if (is_sep(*p)) *p = '|';
  size_t n = std::strlen(path);
  // A lone "/" ends up as an empty string here. Callers that must tell the root from an empty path
  // have to look at the first character before converting, as hzw_full_path and hzw_getcwd do.
  if (n > 0 && path[n - 1] == '|') path[n - 1] = 0;
}

// A work copy in this system's form.
void system_copy(const char* path, char* work) {
  work_copy(path, work);
  to_internal(work);
  // An empty copy can mean the root or a path that work_copy emptied because it did not fit. The
  // length test tells them apart; without it an overlong absolute path would turn into the root,
  // and a removal or chdir would act there.
  if (work[0] == 0 && path != nullptr && is_sep(path[0]) && std::strlen(path) < HZW_PATH_ROOM)
    std::strcpy(work, "|");  // the root
  path_convert_delims(work, 3);
}

int64_t stat_mtime(const struct stat& st) { return static_cast<int64_t>(st.st_mtime); }

void fill_stat(const struct stat& st, HzwStat* out) {
  std::memset(out, 0, sizeof *out);
  out->is_dir = S_ISDIR(st.st_mode) ? 1 : 0;
  out->is_link = S_ISLNK(st.st_mode) ? 1 : 0;
  out->mtime = stat_mtime(st);
  out->size = static_cast<int64_t>(st.st_size);
  // Picks the one permission class that applies to the effective user: 6 for the owner, 3 for the
  // group, 0 for others. With mode 0640 and only the group matching, the shift is 3, the bits are
  // 4, and the entry is readable but neither writable nor executable.
  out->class_shift = st.st_uid == geteuid() ? 6 : st.st_gid == getegid() ? 3 : 0;
  int bits = (st.st_mode >> out->class_shift) & 7;
  out->readable = (bits & 4) ? 1 : 0;
  out->writable = (bits & 2) ? 1 : 0;
  out->executable = (bits & 1) ? 1 : 0;
  // Keeps the permission, set-id and sticky bits and drops the file type, which is_dir and is_link
  // already carry.
  out->mode = static_cast<int>(st.st_mode & 07777);
}

// Folds one expected status into success, so that removing something already gone, or making a
// directory that already exists, is no failure.
int one_or(int status, int also_one) { return status == also_one ? HZW_SUCCESS : status; }

}  // namespace

// ---- Paths ----

int hzw_path_to_internal(char* path) {
  if (path == nullptr) return 0;
  for (char* p = path; *p; ++p) {
    // Conversion ends at the first blank, and what was converted so far stays converted: "a/b c/d"
    // becomes "a|b c/d" with result 0, and a trailing separator is then kept.
    if (*p == ' ' || *p == '\t') return 0;
    if (is_sep(*p)) *p = '|';
  }
  size_t n = std::strlen(path);
  if (n > 0 && path[n - 1] == '|') path[n - 1] = 0;
  return 1;
}

void hzw_path_from_internal(char* path, int kind) { path_convert_delims(path, kind); }

int hzw_split_path(const char* path, char* dir, char* name) {
  char work[HZW_PATH_ROOM];
  // The split works on a copy, so dir or name may be the same buffer as path. Both outputs are
  // filled without a size check and need HZW_PATH_ROOM bytes.
  work_copy(path, work);
  char* last = nullptr;
  for (char* p = work; *p; ++p)
    if (is_sep(*p)) last = p;
  // "a/b/c" gives "a/b" and "c"; a trailing separator gives an empty name, so "a/b/" splits into
  // "a/b" and "". Separators inside dir keep the form they came in.
  const char* base = last ? last + 1 : work;
  if (name) std::strcpy(name, base);
  if (last == nullptr) {
    if (dir) dir[0] = 0;
    return HZW_SUCCESS;
  }
  if (last == work) {  // a root separator stays with the directory
    // For a bare root the name has already been set to empty, but dir is left untouched.
    if (*base == 0) return HZW_ROOT_NO_PARENT;
    if (dir) std::strcpy(dir, "|");
    return HZW_SUCCESS;
  }
  *last = 0;
  if (dir) std::strcpy(dir, work);
  return HZW_SUCCESS;
}

int hzw_split_path_cwd(const char* path, char* dir, char* name) {
  char own[HZW_PATH_ROOM];
  int rc = hzw_split_path(path, dir ? dir : own, name);
  // A bare name such as "notes" has no directory part, so the current directory stands in for it.
  // With dir null only the name is wanted and no lookup is made.
  if (rc == HZW_SUCCESS && dir != nullptr && dir[0] == 0) return hzw_getcwd(dir);
  return rc;
}

const char* hzw_base_name(const char* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  const char* base = path;
  // The result points into path and lives only as long as it does. After a trailing separator it
  // is an empty string, not null.
  for (const char* p = path; *p; ++p)
    if (is_sep(*p)) base = p + 1;
  return base;
}

int hzw_cat_path(const char* first, const char* second, char* out) {
  if (first == nullptr) first = "";
  if (second == nullptr) second = "";
  size_t a = std::strlen(first), b = std::strlen(second);
  // The sum counts one separator and must leave a byte for the terminator, even when no separator
  // ends up being added.
  if (a + b + 1 > HZW_PATH_ROOM - 1) {
    report_level_error("hzw_cat_path", 'A', "Overflow!");
    out[0] = 0;
    return 0;
  }
  // first and out may be one buffer.
  std::memmove(out, first, a + 1);
  if (a > 0 && b > 0) {
    // One trailing separator of first is replaced rather than doubled: "a/" and "b" give "a|b", as
    // do "a" and "b". A leading separator in second is not removed, and when either part is empty
    // the other is copied as it is.
    if (is_sep(out[a - 1])) --a;
    out[a++] = '|';
  }
  std::memmove(out + a, second, b + 1);
  return 1;
}

int hzw_abs_path(char* path) {
  if (path == nullptr) return 0;
  // Rewrites the caller's buffer. A bare "/" becomes empty and so yields 0, a case that
  // hzw_full_path handles itself.
  to_internal(path);
  return path[0] == '|' ? 1 : 0;
}

int hzw_full_path(char* path, char* out) {
  if (path == nullptr || out == nullptr) return HZW_INVALID_PTR;
  // Must be read before hzw_abs_path rewrites path, since "/" comes back from it empty and with
  // result 0. Without this flag the root would be joined to the current directory as if it were
  // relative.
  bool root = is_sep(path[0]);
  if (hzw_abs_path(path) || (root && path[0] == 0)) {
    work_copy(path[0] ? path : "|", out);
    return HZW_SUCCESS;
  }
  char cwd[HZW_PATH_ROOM];
  int rc = hzw_getcwd(cwd);
  if (rc != HZW_SUCCESS) return rc;
  return hzw_cat_path(cwd, path, out) ? HZW_SUCCESS : HZW_TOO_LONG;
}

int hzw_is_parent_path(char* child, char* parent, const char** rest) {
  if (rest) *rest = nullptr;
  if (child == nullptr || child[0] == 0) {
    report_fatal_error("hzw_is_parent_path", "child path cannot be empty.");
    return 0;
  }
  // Both arguments are converted in place, and rest points into the converted child, so child must
  // outlive it.
  to_internal(child);
  if (parent == nullptr || parent[0] == 0) {
    if (rest) *rest = child;
    return 1;
  }
  to_internal(parent);
  size_t p = std::strlen(parent), c = std::strlen(child);
  if (c < p || std::strncmp(child, parent, p) != 0) return 0;
  const char* after = child + p;
  // A matching prefix counts only when it ends at a separator: "a|b" is a parent of "a|b|c", with
  // rest "c", but not of "a|bc". Equal paths match with an empty rest. A parent of "/" has become
  // empty by now, so it matches absolute children and refuses relative ones.
  if (*after == '|') {
    ++after;
  } else if (*after != 0 && !(p > 0 && parent[p - 1] == '|')) {
    return 0;
  }
  if (rest) *rest = after;
  return 1;
}

// ---- File information ----

int hzw_stat(const char* path, HzwStat* out) {
  char work[HZW_PATH_ROOM];
  system_copy(path, work);
  struct stat st;
  // lstat describes a link itself, not its target; hzw_remove_dir and hzw_walk depend on this to
  // stay out of linked directories below their starting point. A null out makes the call a plain
  // existence test.
  if (lstat(work, &st) != 0) return hzw_errno_status();
  if (out) fill_stat(st, out);
  return HZW_SUCCESS;
}

#define HZW_STAT_PREDICATE(fn, field)                    \
  int fn(const char* path) {                             \
    HzwStat s;                                           \
    return hzw_stat(path, &s) == HZW_SUCCESS && s.field; \
  }
// Each predicate answers 0 when the path cannot be examined, so 0 does not prove that the entry
// exists. A link to a directory is not a directory here.
HZW_STAT_PREDICATE(hzw_is_dir, is_dir)
HZW_STAT_PREDICATE(hzw_is_link, is_link)
HZW_STAT_PREDICATE(hzw_is_readable, readable)
HZW_STAT_PREDICATE(hzw_is_writable, writable)
HZW_STAT_PREDICATE(hzw_is_executable, executable)
#undef HZW_STAT_PREDICATE

int hzw_file_size(const char* path, int64_t* size) {
  HzwStat s;
  int rc = hzw_stat(path, &s);
  if (rc == HZW_SUCCESS && size) *size = s.size;
  return rc;
}

int hzw_utime(const char* path, int64_t seconds) {
  char work[HZW_PATH_ROOM];
  system_copy(path, work);
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // Sets access and modification time alike, in whole seconds. With flags 0 it follows a link and
  // changes the target's times, unlike hzw_stat, which reads the link's own.
  return utimensat(AT_FDCWD, work, times, 0) == 0 ? HZW_SUCCESS : hzw_errno_status();
}

// ---- Directories ----

int hzw_opendir(const char* path, HzwDir** dir) {
  if (dir == nullptr) return HZW_INVALID_PTR;
  *dir = nullptr;
  char work[HZW_PATH_ROOM];
  system_copy(path, work);
  DIR* stream = opendir(work[0] ? work : ".");
  // An empty work copy, from an empty or overlong path, is refused even though "." could be
  // opened. A failed opendir also comes back as HZW_NO_ENTRY, whatever its cause.
  if (work[0] == 0 || stream == nullptr) {
    if (stream) closedir(stream);
    return HZW_NO_ENTRY;
  }
  *dir = static_cast<HzwDir*>(getmem(sizeof(HzwDir)));
  (*dir)->stream = stream;
  return HZW_SUCCESS;
}

int hzw_readdir(HzwDir* dir, char* name) {
  if (dir == nullptr || name == nullptr) return HZW_INVALID_PTR;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // has to be cleared before each call.
    errno = 0;
    struct dirent* e = readdir(dir->stream);
    if (e == nullptr) return errno != 0 ? hzw_errno_status() : HZW_EOF;
    // Recursive callers rely on these two being skipped: hzw_remove_dir and hzw_walk would
    // otherwise re-enter the same directory or climb into its parent.
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (str_copy_checked(e->d_name, HZW_PATH_ROOM, name) != 0) continue;  // cannot be named here
    return HZW_SUCCESS;
  }
}

int hzw_readdir_match(HzwDir* dir, const char* pattern, char* name) {
  for (;;) {
    int rc = hzw_readdir(dir, name);
    if (rc != HZW_SUCCESS) return rc;
    // A null or empty pattern accepts every name. Names that do not match still overwrite the
    // buffer, so its content is of use only on success.
    if (pattern == nullptr || pattern[0] == 0 || str_glob_match_star(name, pattern)) return rc;
  }
}

void hzw_closedir(HzwDir** dir) {
  if (dir == nullptr || *dir == nullptr) return;
  closedir((*dir)->stream);
  rlsmem(*dir);
  *dir = nullptr;
}

void hzw_free_names(char*** names) {
  if (names == nullptr || *names == nullptr) return;
  int n = XAR_COUNT(names);
  for (int i = 0; i < n; ++i) rlsmem((*names)[i]);
  XAR_FREE(names);
}

int hzw_list_dir(const char* path, const char* pattern, char*** names) {
  if (names == nullptr) return HZW_INVALID_PTR;
  *names = nullptr;
  HzwDir* dir = nullptr;
  int rc = hzw_opendir(path, &dir);
  if (rc != HZW_SUCCESS) return rc;
  char** list = static_cast<char**>(xar_alloc(0, sizeof(char*), 4));
  char name[HZW_PATH_ROOM];
  while ((rc = hzw_readdir_match(dir, pattern, name)) == HZW_SUCCESS) {
    size_t n = std::strlen(name) + 1;
    char* copy = static_cast<char*>(getmem(static_cast<int>(n)));
    std::memcpy(copy, name, n);
    // The array stores the pointer, so each name needs its own copy; the name buffer is
    // overwritten by the next read. The caller releases both the strings and the array with
    // hzw_free_names.
    XAR_APPEND(&list, 1, &copy);
  }
  hzw_closedir(&dir);
  // HZW_EOF is the normal end of the loop. Any other status drops the partial list, so the caller
  // gets either the full list or null.
  if (rc != HZW_EOF) {
    hzw_free_names(&list);
    return rc;
  }
  *names = list;
  return HZW_SUCCESS;
}

int hzw_getcwd(char* out) {
  if (out == nullptr) return HZW_INVALID_PTR;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return hzw_errno_status();
  char work[HZW_PATH_ROOM];
  if (str_copy_checked(cwd, HZW_PATH_ROOM, work) != 0) return HZW_TOO_LONG;
  // Tested before the conversion, which would leave the root as an empty string. The result is in
  // internal form and needs HZW_PATH_ROOM bytes in out.
  bool root = std::strcmp(work, "/") == 0;
  to_internal(work);
  std::strcpy(out, root ? "|" : work);
  return HZW_SUCCESS;
}

int hzw_chdir(const char* path) {
  char work[HZW_PATH_ROOM];
  system_copy(path, work);
  return chdir(work) == 0 ? HZW_SUCCESS : hzw_errno_status();
}

int hzw_mkdir(const char* path) {
  int word = 0;
  hzw_get_dir_mode(&word);  // fetched, but the umask decides here
  char work[HZW_PATH_ROOM];
  system_copy(path, work);
  return mkdir_tracked(work) == 0 ? HZW_SUCCESS : hzw_errno_status();
}

int hzw_rmdir(const char* path) {
  char work[HZW_PATH_ROOM];
  system_copy(path, work);
  return rmdir_tracked(work) == 0 ? HZW_SUCCESS : hzw_errno_status();
}

int hzw_unlink(const char* path) {
  char work[HZW_PATH_ROOM];
  system_copy(path, work);
  return unlink_tracked(work) == 0 ? HZW_SUCCESS : hzw_errno_status();
}

int hzw_remove_file(const char* path, int protect) {
  if (protect) {
    // The parent is checked first, and its status is passed on as it is; only a missing file
    // itself counts as removed.
    int rc = hzw_unprotect_parent(path, 3, nullptr, nullptr, nullptr);
    if (rc != HZW_SUCCESS) return rc;
  }
  return one_or(hzw_unlink(path), HZW_NO_ENTRY);
}

int hzw_remove_dir(const char* path, int recursive, int protect) {
  if (protect) {
    int rc = hzw_unprotect_parent(path, 3, nullptr, nullptr, nullptr);
    if (rc != HZW_SUCCESS) return rc;
    rc = hzw_ensure_access(path, 6, 6);
    if (rc != HZW_SUCCESS && rc != HZW_NO_CHANGE) return rc;
  }
  if (!recursive) return one_or(hzw_rmdir(path), HZW_NO_ENTRY);
  HzwDir* dir = nullptr;
  int rc = hzw_opendir(path, &dir);
  if (rc != HZW_SUCCESS) return rc;
  char name[HZW_PATH_ROOM], child[HZW_PATH_ROOM];
  // Results for single children are not looked at. A child that could not be removed keeps the
  // directory from being empty, so the closing hzw_rmdir reports the failure.
  while (hzw_readdir(dir, name) == HZW_SUCCESS) {
    HzwStat s;
    if (!hzw_cat_path(path, name, child) || hzw_stat(child, &s) != HZW_SUCCESS) continue;
    if (s.is_dir)
      hzw_remove_dir(child, recursive, protect);
    else
      hzw_remove_file(child, protect);  // a link goes as itself
  }
  hzw_closedir(&dir);
  return one_or(hzw_rmdir(path), HZW_NO_ENTRY);
}

int hzw_make_dir(const char* path, int parents, int protect) {
  HzwStat s;
  // An existing directory is success, anything else of that name is HZW_NOT_DIR, including a link
  // that points to a directory.
  if (hzw_stat(path, &s) == HZW_SUCCESS) return s.is_dir ? HZW_SUCCESS : HZW_NOT_DIR;
  if (parents) {
    char parent[HZW_PATH_ROOM];
    int rc = hzw_split_path_cwd(path, parent, nullptr);
    if (rc != HZW_SUCCESS) return rc;
    // Recursion climbs until it meets a directory that exists, then creates downwards. For "a/b/c"
    // with only "a" present it makes "a/b" first and then "a/b/c"; a relative path ends at the
    // current directory.
    rc = hzw_make_dir(parent, 1, protect);
    if (rc != HZW_SUCCESS) return rc;
  }
  if (protect) {
    int rc = hzw_unprotect_parent(path, 5, nullptr, nullptr, nullptr);
    if (rc != HZW_SUCCESS) return rc;
  }
  // Another process may create the directory between the check at the top and this call, so
  // HZW_EXISTS is taken as success.
  return one_or(hzw_mkdir(path), HZW_EXISTS);
}

int hzw_walk(const char* path, HzwVisitor visitor, void* data) {
  HzwStat s;
  int rc = hzw_stat(path, &s);
  if (rc != HZW_SUCCESS) return rc;
  int word = s.mode;
  // The visitor sees a directory before its contents, and links are reported but not entered.
  if (visitor) visitor(data, path, &s, &word);  // a changed word is not applied here
  if (!s.is_dir) return HZW_SUCCESS;
  rc = hzw_ensure_access(path, 6, 6);
  if (rc != HZW_SUCCESS && rc != HZW_NO_CHANGE) return rc;
  char** names = nullptr;
  // The whole list is read and the stream closed before descending, so depth costs no open
  // descriptors and a visitor changing the directory does not disturb the reading.
  rc = hzw_list_dir(path, nullptr, &names);
  if (rc != HZW_SUCCESS) return rc;
  char child[HZW_PATH_ROOM];
  int n = XAR_COUNT(&names);
  // A child that fails, or whose path is too long, is passed over; the returned status covers only
  // this level.
  for (int i = 0; i < n; ++i)
    if (hzw_cat_path(path, names[i], child)) hzw_walk(child, visitor, data);
  hzw_free_names(&names);
  return HZW_SUCCESS;
}

// ---- Files ----

int hzw_copy_file(const char* source, const char* target, int protect) {
  char from[HZW_PATH_ROOM], to[HZW_PATH_ROOM];
  work_copy(source, from);
  work_copy(target, to);
  to_internal(from);
  to_internal(to);
  HzwStat src, dst;
  int rc = hzw_stat(from, &src);
  if (rc != HZW_SUCCESS) return rc;
  // Kept from before the copy, because afterwards the target exists either way. A missing target
  // is acceptable; other errors end the call.
  int target_rc = hzw_stat(to, &dst);
  if (target_rc != HZW_SUCCESS && target_rc != HZW_NO_ENTRY) return target_rc;
  if (protect) {
    if (src.is_dir) return HZW_INVALID_ARG;
    rc = hzw_ensure_access(from, 2, 6);
    if (rc != HZW_SUCCESS && rc != HZW_NO_CHANGE) return rc;
    if (target_rc == HZW_NO_ENTRY) {
      rc = hzw_unprotect_parent(to, 5, nullptr, nullptr, nullptr);
      if (rc != HZW_SUCCESS) return rc;
    } else {
      if (dst.is_dir) return HZW_INVALID_ARG;
      rc = hzw_ensure_access(to, 1, 6);
      if (rc != HZW_SUCCESS && rc != HZW_NO_CHANGE) return rc;
    }
  }
  path_convert_delims(from, 3);
  path_convert_delims(to, 3);
  rc = hzw_copy_contents(from, to);
  // Only a newly made target is offered the source's mode; an overwritten one keeps its own. On
  // this platform hzw_copy_mode does nothing.
  if (rc == HZW_SUCCESS && target_rc == HZW_NO_ENTRY) hzw_copy_mode(from, to);
  return rc;
}

int hzw_move_file(const char* from, const char* to, int) {
  char a[HZW_PATH_ROOM], b[HZW_PATH_ROOM];
  system_copy(from, a);
  system_copy(to, b);
  // An existing target file is replaced. The third parameter is accepted and ignored.
  return move_file_ex_tracked(a, b, HFZ_MOVE_REPLACE_EXISTING) ? HZW_SUCCESS : hzw_errno_status();
}

int hzw_rename(const char* from, const char* to, int spare, int protect) {
  if (protect) {
    int rc = hzw_unprotect_parent(from, 3, nullptr, nullptr, nullptr);
    if (rc == HZW_SUCCESS) rc = hzw_unprotect_parent(to, 5, nullptr, nullptr, nullptr);
    if (rc != HZW_SUCCESS) return rc;
  }
  // A missing source has to be noticed before the target directory is moved out of the way.
  if (hzw_stat(from, nullptr) == HZW_NO_ENTRY) return HZW_NO_ENTRY;
  HzwStat target;
  if (hzw_stat(to, &target) != HZW_SUCCESS || !target.is_dir) return hzw_move_file(from, to, spare);
  // A directory in the way: move it aside under a fresh name beside it, and
  // remove it only once the rename has succeeded, so a failure loses nothing.
  char aside[HZW_PATH_ROOM];
  int n = std::snprintf(aside, sizeof aside, "%s.hzwold%d", to, static_cast<int>(getpid()));
  if (n < 0 || n >= HZW_PATH_ROOM) return HZW_TOO_LONG;
  // Any status but HZW_NO_ENTRY counts as taken. For target "data" and process 812 it tries
  // "data.hzwold812", then "data.hzwold812_0" up to "_99", and gives up with HZW_EXISTS.
  for (int i = 0; hzw_stat(aside, nullptr) != HZW_NO_ENTRY; ++i) {
    if (i >= 100) return HZW_EXISTS;
    n = std::snprintf(aside, sizeof aside, "%s.hzwold%d_%d", to, static_cast<int>(getpid()), i);
    if (n < 0 || n >= HZW_PATH_ROOM) return HZW_TOO_LONG;
  }
  int rc = hzw_move_file(to, aside, spare);
  if (rc != HZW_SUCCESS) return rc;
  rc = hzw_move_file(from, to, spare);
  if (rc != HZW_SUCCESS) {
    // Puts the old directory back and still returns the status of the failed rename, not that of
    // this step.
    hzw_move_file(aside, to, spare);
    return rc;
  }
  // The rename already stands, so a failure to clear the old directory is not reported and its
  // remains stay under the aside name.
  hzw_remove_dir(aside, 1, protect);
  return HZW_SUCCESS;
}

namespace {

int fallback_name(const char* fallback, char* out, int size) {
  if (out != nullptr && size > 0 && str_copy_checked(fallback, size, out) != 0) {
    report_fatal_error("WSTRCOPY_X", "OVERFLOW.");
    out[0] = 0;
  }
  return 0;
}

}  // namespace

int hzw_get_host_name(char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  // gethostname may cut a long name without terminating it, so a zero byte must be found within
  // size before out is used as a string.
  if (gethostname(out, static_cast<size_t>(size)) == 0 && std::memchr(out, 0, size) != nullptr &&
      out[0] != 0)
    return 1;
  return fallback_name("UnknownComputer", out, size);
}

int hzw_get_user_name(char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  struct passwd entry, *found = nullptr;
  char buffer[4096];
  // A return of 0 with found null means that the user has no entry. The name points into buffer,
  // so it is copied out before returning.
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      str_copy_checked(found->pw_name, size, out) == 0)
    return 1;
  return fallback_name("UnknownUser", out, size);
}

// ---- Permission steps ----

int hzw_mode_add(int*, int, int) { return 0; }
// Like hzw_mode_add, it answers 0, meaning that the mode word needs no change. hzw_change_mode and
// hzw_unprotect_parent take their early return on that answer.
int hzw_mode_set(int*, int, int) { return 0; }
int hzw_same_mode(int, int) { return 1; }
int hzw_restore_mode(const char*, int) { return 1; }
void hzw_copy_mode(const char*, const char*) {}
void hzw_set_create_modes(int dir_word, int file_word) {
  g_dir_mode = dir_word;
  g_file_mode = file_word;
}
void hzw_get_dir_mode(int* word) {
  if (word) *word = g_dir_mode;
}
void hzw_get_file_mode(int* word) {
  if (word) *word = g_file_mode;
}
int hzw_not_supported() { return HZW_INVALID_ARG; }

int hzw_change_mode(const char* path, int bits, int mask, HzwModeCalc calculator) {
  HzwStat s;
  int rc = hzw_stat(path, &s);
  if (rc != HZW_SUCCESS) return rc;
  int word = s.mode;
  // With the calculators here this is where an existing path ends up, so hzw_ensure_access acts as
  // an existence check. Its callers must accept HZW_NO_CHANGE as well as HZW_SUCCESS.
  if (calculator == nullptr || calculator(&word, bits, mask) == 0) return HZW_NO_CHANGE;
  // The calculators of this platform never ask for a change.
  return s.class_shift == 6 ? HZW_NO_CHANGE : HZW_NOT_OWNER;
}

int hzw_set_mode(const char* path, int bits, int mask) {
  return hzw_change_mode(path, bits, mask, hzw_mode_set);
}

int hzw_ensure_access(const char* path, int bits, int mask) {
  return hzw_change_mode(path, bits, mask, hzw_mode_add);
}

int hzw_unprotect_parent(const char* path, int bits, char* parent, int* saved, int* changed) {
  char dir[HZW_PATH_ROOM];
  if (changed) *changed = 0;
  int rc = hzw_split_path_cwd(path, dir, nullptr);
  if (rc != HZW_SUCCESS) return rc;
  HzwStat s;
  // In effect this checks that the parent can be examined. parent and saved are filled only after
  // it succeeds, while changed is cleared at the start.
  rc = hzw_stat(dir, &s);
  if (rc != HZW_SUCCESS) return rc;
  if (parent) std::strcpy(parent, dir);
  int word = s.mode;
  if (saved) *saved = word;
  if (hzw_mode_add(&word, bits, 0) == 0) return HZW_SUCCESS;
  return s.class_shift == 6 ? HZW_SUCCESS : HZW_NOT_OWNER;
}
