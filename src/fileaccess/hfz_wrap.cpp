// File-system call wrappers and the versioned rename.
#include "fileaccess/hfz_wrap.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "coretools/codeset.h"
#include "coretools/lang.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_io.h"

namespace {

// A null path is skipped, so the wrappers below can hand on their arguments unchecked.
void notice(const char* path) {
  if (path != nullptr) hfz_dir_cache_invalidate_path(path);
}

// Only the first letter counts, so "r+" is reading too: such an open cannot create a file and
// leaves the set of directory entries as it was.
bool is_read_mode(const char* mode) { return mode != nullptr && (mode[0] == 'r' || mode[0] == 'R'); }

// The path as the system call takes it: action 2 passes it through the
// file-name converter. False when it cannot be converted.
bool system_path(const char* path, char* out) {
  // The callers' buffers hold HFZ_PATH_MAX bytes, so the text must be shorter than that for its
  // terminator to fit.
  if (path == nullptr || std::strlen(path) >= HFZ_PATH_MAX) return false;
  if (ntlangwrap_get_action() != 2) {
    std::strcpy(out, path);
    return true;
  }
  return hfz_filename_converter(path, 0, out, 3) == 0;
}

// Names coming back from the system under action 2 are converted back.
std::string core_name(const char* name) {
  // A name that is too long or cannot be converted comes back as the system gave it, so the entry
  // is still listed.
  if (ntlangwrap_get_action() != 2 || std::strlen(name) >= HFZ_PATH_MAX) return name;
  char out[HFZ_PATH_MAX];
  return hfz_filename_converter(name, 3, out, 0) == 0 ? std::string(out) : std::string(name);
}

// The system's default language is Japanese (its locale names "ja").
bool system_language_japanese() {
  // The order is the locale rules' own precedence, and the first variable that is set and not
  // empty decides: with LC_ALL "en_US" and LANG "ja_JP" the answer is false.
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (v != nullptr && v[0] != '\0') return std::strncmp(v, "ja", 2) == 0;
  }
  return false;
}

// Counts, per thread, the fopen_tracked calls that are inside their notice at the moment.
thread_local int fopen_nesting = 0;

// Only '*' and '?' are wildcards in a search pattern: brackets and
// backslashes of names match themselves.
std::string literal_brackets(const std::string& pattern) {
  // fnmatch takes a backslash as an escape, so "a[1]*" becomes "a\[1\]*" and finds names that
  // begin with "a[1]".
  std::string out;
  for (char c : pattern) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int hfz_posix_open_flags(int flags) {
  int out = 0;
  // The access mode is a two-bit number, not a set of flags, so it is masked out and compared
  // whole; the value 3 falls to read-only.
  switch (flags & HFZ_O_ACCMODE) {
    case HFZ_O_WRONLY: out = O_WRONLY; break;
    case HFZ_O_RDWR: out = O_RDWR; break;
    default: out = O_RDONLY; break;
  }
  if (flags & HFZ_O_APPEND) out |= O_APPEND;
  if (flags & HFZ_O_CREAT) out |= O_CREAT;
  if (flags & HFZ_O_TRUNC) out |= O_TRUNC;
  if (flags & HFZ_O_EXCL) out |= O_EXCL;
  return out;  // text and binary mean nothing here
}

// ---- Tracked wrappers ----

FILE* fopen_tracked(const char* path, const char* mode) {
  FILE* fp = std::fopen(path, mode);
  if (!is_read_mode(mode)) {
    // The trace output opens its log "std.out" through here, and a notice
    // can trace: no notice for that log from inside another notice.
    bool nested_log = std::strcmp(path, "std.out") == 0 && fopen_nesting > 0;
    // Raised before the notice, so that an fopen_tracked call reached from inside it sees a depth
    // above 0.
    ++fopen_nesting;
    if (!nested_log) notice(path);
    --fopen_nesting;
  }
  return fp;
}

int open_tracked(const char* path, int flags, int permission) {
  int fd = permission != 0 ? ::open(path, hfz_posix_open_flags(flags), permission)
                           : ::open(path, hfz_posix_open_flags(flags));
  // An open without the create flag cannot add a directory entry, so the cached listing stays.
  if (flags & HFZ_O_CREAT) notice(path);
  return fd;
}

int rename_tracked(const char* from, const char* to) {
  int rc = std::rename(from, to);
  // The two names may lie in different directories, and the move changes both listings.
  notice(from);
  notice(to);
  return rc;
}

int unlink_tracked(const char* path) {
  int rc = ::unlink(path);
  notice(path);
  return rc;
}

int mkdir_tracked(const char* path) {
  int rc = ::mkdir(path, 0777);
  notice(path);
  return rc;
}

int rmdir_tracked(const char* path) {
  int rc = ::rmdir(path);
  notice(path);
  return rc;
}

// These three turn the system's 0 for success into 1, and its -1 into 0.
int delete_file_tracked(const char* path) { return unlink_tracked(path) == 0; }
int create_directory_tracked(const char* path) { return mkdir_tracked(path) == 0; }
int remove_directory_tracked(const char* path) { return rmdir_tracked(path) == 0; }

int copy_file_tracked(const char* from, const char* to, int fail_if_exists) {
  int ok = 0;
  int in = ::open(from, O_RDONLY);
  if (in >= 0) {
    struct stat st;
    // A new target gets the source's permission bits, less the umask; an existing target keeps its
    // own, since open uses the mode only when it creates.
    int mode = fstat(in, &st) == 0 ? (st.st_mode & 07777) : 0666;
    // O_EXCL makes the test for an existing name and the creation one step, so no other process
    // can slip a file in between.
    int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | (fail_if_exists ? O_EXCL : 0), mode);
    if (out >= 0) {
      char buffer[8192];
      ssize_t n;
      ok = 1;
      while (ok && (n = ::read(in, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
          if (errno == EINTR) continue;
          ok = 0;
          break;
        }
        // write may take fewer bytes than offered, so the rest of the chunk is offered again from
        // where it stopped.
        for (ssize_t done = 0; done < n;) {
          ssize_t w = ::write(out, buffer + done, n - done);
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) {
            ok = 0;
            break;
          }
          done += w;
        }
      }
      // Some file systems report a failed write only at close, so a failing close fails the copy.
      if (::close(out) != 0) ok = 0;
    }
    ::close(in);
  }
  // The source's directory has not changed, so only the target's listing is dropped.
  notice(to);
  return ok;
}

int move_file_tracked(const char* from, const char* to) { return move_file_ex_tracked(from, to, 0); }

int move_file_ex_tracked(const char* from, const char* to, int flags) {
  int ok;
  if (flags & HFZ_MOVE_REPLACE_EXISTING) {
    ok = std::rename(from, to) == 0;
  } else {
    // No replacing: link the new name (fails when it exists), drop the old;
    // directories (which cannot be linked) move when the name is free.
    ok = ::link(from, to) == 0 && ::unlink(from) == 0;
    struct stat st;
    // link answers EPERM for a directory. If link worked and unlink failed with EPERM, the new
    // name exists, stat succeeds and no rename is tried.
    if (!ok && errno == EPERM && ::stat(to, &st) != 0) ok = std::rename(from, to) == 0;
  }
  notice(from);
  notice(to);
  return ok;
}

// ---- Language wrappers ----

int ntlangwrap_get_action() {
  // Worked out on the first call and kept: a later change of the language mode or the environment
  // has no effect.
  static const int action = [] {
    if (lang_mode_is_multibyte(lang_get_mode())) return 0;
    return system_language_japanese() ? 2 : 1;
  }();
  return action;
}

int ntlangwrap_stat(char* path, struct stat* out) {
  if (path == nullptr || out == nullptr) return -1;
  size_t n = std::strlen(path);
  if (n > 1 && path[n - 1] == '/') path[n - 1] = '\0';
  char sys[HFZ_PATH_MAX];
  if (!system_path(path, sys)) return -1;
  return ::stat(sys, out) == 0 ? 0 : -1;
}

int ntlangwrap_read_dir(const char* pattern, void* a, void* b, void* c, void* d,
                        NtReadDirCallback callback) {
  if (pattern == nullptr || callback == nullptr) return 0;
  std::string text(pattern);
  // "/tmp/a*.txt" splits into the directory "/tmp/" and the pattern "a*.txt"; a pattern without
  // '/' searches the current directory.
  size_t slash = text.rfind('/');
  std::string dir = slash == std::string::npos ? "." : text.substr(0, slash + 1);
  std::string glob = slash == std::string::npos ? text : text.substr(slash + 1);
  // Left to fnmatch, "*.*" would miss the names that have no dot.
  glob = glob == "*.*" ? std::string("*") : literal_brackets(glob);  // "*.*": every name
  char sys[HFZ_PATH_MAX];
  if (!system_path(dir.c_str(), sys)) return 0;
  DIR* handle = ::opendir(sys);
  if (handle == nullptr) return 0;
  while (struct dirent* e = ::readdir(handle)) {
    // The pattern is matched against the converted name, but the path for stat below is built from
    // the system's own bytes, since only those name the file on disk.
    std::string name = core_name(e->d_name);
    // Without flags, '*' also matches a leading dot, so "*" reports "." and ".." and hidden files;
    // a callback must expect them.
    if (fnmatch(glob.c_str(), name.c_str(), 0) != 0) continue;
    std::string full = std::string(sys) + (sys[std::strlen(sys) - 1] == '/' ? "" : "/") + e->d_name;
    struct stat st;
    // stat follows links. An entry it cannot reach, such as a dangling link, is still reported, as
    // a non-directory with size and time 0.
    bool known = ::stat(full.c_str(), &st) == 0;
    // The name points into a string of this pass, so a callback that wants to keep it must copy
    // it.
    callback(d, a, b, c, name.c_str(), known && S_ISDIR(st.st_mode), known ? st.st_size : 0,
             known ? static_cast<int64_t>(st.st_mtime) : 0);
  }
  ::closedir(handle);
  return 0;
}

int ntlangwrap_create_dir(const char* path) {
  char sys[HFZ_PATH_MAX];
  int rc = system_path(path, sys) ? mkdir_tracked(sys) : -1;
  return rc == 0 ? 0 : 1;
}

int ntlangwrap_remove_dir(const char* path) {
  char sys[HFZ_PATH_MAX];
  int rc = system_path(path, sys) ? rmdir_tracked(sys) : -1;
  return rc == 0 ? 0 : 1;
}

int ntlangwrap_move_file(const char* from, const char* to, int flags) {
  char sys_from[HFZ_PATH_MAX], sys_to[HFZ_PATH_MAX];
  // Both names are converted before anything moves; if either fails, the file system is not
  // touched.
  if (!system_path(from, sys_from) || !system_path(to, sys_to)) return 1;
  return move_file_ex_tracked(sys_from, sys_to, flags) ? 0 : 1;
}

int ntlangwrap_DeleteFile(const char* path) {
  char sys[HFZ_PATH_MAX];
  if (!system_path(path, sys)) return 1;
  return delete_file_tracked(sys) ? 0 : 1;
}

FILE* ntlangwrap_fopen(const char* path, const char* mode) {
  char sys[HFZ_PATH_MAX];
  if (!system_path(path, sys)) {
    // No system call has run at this point, so errno is set by hand for callers that read it after
    // a failure.
    errno = ENOENT;
    return nullptr;
  }
  return fopen_tracked(sys, mode);
}

int ntlangwrap_open(const char* path, int flags, int permission) {
  char sys[HFZ_PATH_MAX];
  if (!system_path(path, sys)) {
    errno = ENOENT;
    return -1;
  }
  return open_tracked(sys, flags, permission);
}

// ---- Versioned rename ----

const wchar16* file_version_dot(const wchar16* name) {
  // "dir/a.txt.3" gives the position of ".3"; "a.txt" and ".profile.txt" give null, the second
  // because its leading dot is not counted.
  if (name == nullptr) return nullptr;
  const wchar16* start = name;
  // The count starts after the last separator of either kind, so dots in folder names do not
  // matter.
  for (const wchar16* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') start = p + 1;
  const wchar16* p = start;
  if (*p == '.') ++p;  // a leading dot names no extension
  int dots = 0;
  for (; *p; ++p)
    if (*p == '.' && ++dots == 2) return p;
  return nullptr;
}

namespace {

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool narrow_of(const wchar16* text, std::string& out) {
  // Room for three bytes for each of 257 characters. wstostr is given no size, so the limit of 256
  // in File_rename has to be tested before this call.
  char buffer[3 * 257 + 1];
  wstostr(buffer, text);
  if (std::strlen(buffer) >= HFZ_PATH_MAX) return false;
  out = buffer;
  return true;
}

// The largest N of the files "base" + N (base ends in the version dot).
void note_version(void* d, void*, void*, void*, const char* name, int, int64_t, int64_t) {
  // With the stem "a.txt.", the name "a.txt.12" counts as 12, while "a.txt.1b" and "a.txt." are
  // passed over.
  auto* best = static_cast<std::pair<std::string, int>*>(d);
  const std::string& stem = best->first;
  if (std::strncmp(name, stem.c_str(), stem.size()) != 0) return;
  const char* digits = name + stem.size();
  if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits)) return;
  int n = std::atoi(digits);
  if (n > best->second) best->second = n;
}

int highest_version(const std::string& base) {
  size_t slash = base.rfind('/');
  // ntlangwrap_read_dir reports bare names, so the stem to compare is the last component only,
  // while the search pattern keeps the directory.
  std::pair<std::string, int> best(slash == std::string::npos ? base : base.substr(slash + 1), 0);
  std::string pattern = base + "*";
  ntlangwrap_read_dir(pattern.c_str(), nullptr, nullptr, nullptr, &best, note_version);
  // The unversioned file counts as version 1 when no numbered one exists.
  if (best.second == 0 && file_exists(base.substr(0, base.size() - 1))) return 1;
  return best.second;
}

bool rename_one(const std::string& from, const std::string& to) {
  return ntlangwrap_move_file(from.c_str(), to.c_str(), HFZ_MOVE_REPLACE_EXISTING) == 0;
}

}  // namespace

int File_rename(const wchar16* from, const wchar16* to) {
  if (from == nullptr || to == nullptr) return 0;
  // Tested before any conversion, because narrow_of relies on this length.
  if (wstr_len(from) > 256 || wstr_len(to) > 256) {
    vyk_printf("File_rename: invalid filenames :\n %ws \n %ws\n", from, to);
    return 0;
  }
  const wchar16* dot = file_version_dot(from);
  std::string source, target;
  if (!narrow_of(from, source) || !narrow_of(to, target)) return 0;
  // Only a version part that is exactly ".*" takes the loop below; "a.txt.3" is renamed as a
  // single file. dot[1] is tested first, so dot[2] is never read past the terminator.
  if (dot == nullptr || !(dot[1] == '*' && dot[2] == 0)) return rename_one(source, target) ? 1 : 0;

  // Every version: name.ext.1 .. name.ext.N, the unversioned name standing
  // in for a missing version 1.
  std::string base = source.substr(0, source.size() - 1);  // "name.ext."
  int highest = highest_version(base);
  if (highest <= 0) return 0;

  const wchar16* tdot = file_version_dot(to);
  // The target's own version part is replaced by the numbers: "b.txt.*" and "b.txt" both give the
  // base "b.txt.".
  std::string tbase = tdot != nullptr ? target.substr(0, target.size() - wstr_len(tdot)) + "."
                                      : target + ".";
  bool all_ok = true;
  // Numbers with no file are skipped: with versions 1 and 3, number 2 changes nothing. The first
  // failure ends the loop with 0, and the versions already renamed keep their new names.
  for (int i = 1; i <= highest && all_ok; ++i) {
    std::string src = base + std::to_string(i);
    if (file_exists(src)) {
      all_ok = rename_one(src, tbase + std::to_string(i));
    } else if (i == 1) {
      std::string plain = base.substr(0, base.size() - 1);
      if (file_exists(plain)) all_ok = rename_one(plain, tbase + "1");
    }
  }
  return all_ok ? 1 : 0;
}
