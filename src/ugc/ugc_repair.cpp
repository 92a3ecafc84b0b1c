/*
 * Finds data files whose line ends have become CR LF, writes repaired copies, and tells whether a
 * compress stream starts a file or follows its banner line. The correction tool walks a path,
 * probes each regular file, and hands a damaged one to the copy step, which probes it again before
 * writing. Source and target are separate file objects made from the same name, and the source is
 * deleted only after the copy and its close have both succeeded. Results travel as a return value
 * plus a status, and callers need both.
 */
#include "ugc/ugc_repair.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_io.h"
#include "ugc/ugc_header.h"
#include "ugc/ugc_open.h"

namespace {

constexpr int kFirstLineRoom = 80;
constexpr int kLineRoom = 161;
constexpr int kBannerLineRoom = 1023;
constexpr int kMaxDepth = 32;

// The length test comes first because a shorter line has no index length - 2; "\r\n" alone, length
// 2, counts as CR LF.
bool ends_crlf(const char* line, int length) {
  return length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n';
}

// A file object owned for one scope.
struct Owned {
  VykFile* f = nullptr;
  ~Owned() { hfz_close_and_free(&f); }
};

std::string path_of(VykFile* f) {
  char buf[HFZ_PATH_MAX] = "";
  hfz_get_path(f, buf);
  return buf;
}

}  // namespace

// Compare the result with 1 rather than testing for nonzero, since a null argument gives 11.
// Position may be set even when the answer is 0, if a banner was found but no magic follows it.
int lzw_probe_magic(VykFile* file, int64_t* position) {
  if (file == nullptr || position == nullptr) return 11;
  *position = 0;
  unsigned char magic[2] = {};
  int got = 0;
  if (hfz_rewind(file) != 0) return 0;
  if (hfz_read_file(file, 2, &got, magic) == 0 && got == 2 && magic[0] == 0x1F && magic[1] == 0x9D)
    return 1;
  if (hfz_rewind(file) != 0) return 0;
  std::vector<char> line(kBannerLineRoom + 1);
  for (;;) {
    int length = 0;
    if (hfz_fgets(file, static_cast<int>(line.size()), &length, line.data()) != 0) return 0;
    if (!std::strncmp(line.data(), "#Vyk/", 5) || !std::strncmp(line.data(), "#QV/", 4)) break;
  }
  // Taken before the next two bytes are read, so the position is that of the magic itself, not the
  // byte after it.
  if (hfz_get_file_position(file, position) != 0) return 0;
  got = 0;
  return hfz_read_file(file, 2, &got, magic) == 0 && got == 2 && magic[0] == 0x1F &&
                 magic[1] == 0x9D
             ? 1
             : 0;
}

int probe_ugc_header_dos(VykFile* file, int* status, char* release) {
  if (release) release[0] = '\0';
  if (status) *status = 11;
  if (file == nullptr) return 0;
  char first[kFirstLineRoom + 1] = "";
  int length = 0;
  int rc = hfz_fgets(file, sizeof first, &length, first);
  if (status) *status = rc;
  if (rc != 0) return 0;
  int result = 0;
  if (!std::strncmp(first, "#UGC", 4)) {
    char text[UGC_PROBE_RELEASE_ROOM] = "";
    // Suppressed fields do not count in sscanf's result, so 1 means the ninth field was reached.
    // "#UGC x 1 2 3 4 5 6 abcdef" gives "abcd", which fills the five bytes with its terminator.
    if (std::sscanf(first, "%*s %*s %*d %*d %*d %*d %*d %*d %4s", text) == 1 && release)
      std::snprintf(release, UGC_PROBE_RELEASE_ROOM, "%s", text);
    if (ends_crlf(first, length)) {
      result = 1;
    } else {
      // A first line without CR LF does not settle it: the search goes on to the product line,
      // whose own ending decides. If that line never comes, the result stays 0.
      char line[kLineRoom + 1];
      for (;;) {
        int n = 0;
        if (hfz_fgets(file, sizeof line, &n, line) != 0) break;
        if (!std::strncmp(line, "#Drovikcad", 10)) {
          result = ends_crlf(line, n) ? 1 : 0;
          break;
        }
      }
    }
  }
  // The copy step reads on from here, so without the rewind the repaired file would lack its
  // leading lines.
  hfz_rewind(file);
  return result;
}

int ugc_undos_copy(VykFile* source, VykFile* target, int* status, char* release) {
  int dummy = 0;
  if (status == nullptr) status = &dummy;
  if (release) release[0] = '\0';
  *status = 11;
  if (source == nullptr || target == nullptr) return 0;
  *status = hfz_open(source, 0, "rb");
  if (*status != 0) return 0;
  int read_status = 0;
  if (probe_ugc_header_dos(source, &read_status, release) != 1) {
    *status = read_status;
    hfz_close(source);
    return 0;
  }
  // Kind 2: the next free version, so the damaged file is never written over.
  *status = hfz_open(target, 2, "wb");
  if (*status != 0) {
    hfz_close(source);
    return 0;
  }
  *status = ugc_copy_undos_status(source, target);
  hfz_close(source);
  // Closing can report a write failure that the copy did not see; an earlier copy error takes
  // precedence. The return is 1 in either case, so success also needs status 0.
  int crc = hfz_close(target);
  if (*status == 0) *status = crc;
  return 1;
}

int ugc_undos_path(const char* source, const char* target, int* status, char* release) {
  Owned s, t;
  s.f = hfz_new_from_path(source);
  t.f = hfz_new_from_path(target);
  if (s.f == nullptr || t.f == nullptr) {
    if (status) *status = 11;
    if (release) release[0] = '\0';
    return 0;
  }
  return ugc_undos_copy(s.f, t.f, status, release);
}

int ugc_check_disk_space(const char* file, int64_t size) {
  if (file == nullptr) return 0;
  const std::string dir = zizFolderOf(file);
  if (access(dir.c_str(), W_OK) != 0) return 0;
  struct statvfs vs{};
  if (statvfs(dir.c_str(), &vs) != 0) return 0;
  // Widened before multiplying so the product is formed in 64 bits: 1000 available blocks of 4096
  // give 4096000 bytes, and a size of exactly that still passes.
  uint64_t free_bytes = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
  return size >= 0 && free_bytes >= static_cast<uint64_t>(size) ? 1 : 0;
}

namespace {

void correct_one_file(const char* name, int check_only) {
  struct stat st{};
  if (!check_only) {
    if (lstat(name, &st) != 0) {
      std::fprintf(stderr, "%s: no write permission to convert file.\n", name);
      return;
    }
    // The original stays until the copy is done, so room for a whole second file is asked for;
    // dropping CRs can only make the copy smaller. A 0 here has several causes, hence the second
    // access call to pick the message.
    if (!ugc_check_disk_space(name, static_cast<int64_t>(st.st_size))) {
      const std::string dir = zizFolderOf(name);
      if (access(dir.c_str(), W_OK) != 0)
        std::fprintf(stderr, "%s: no write permission to convert file.\n", name);
      else
        std::fprintf(stderr, "%s: insufficient disk space.  %s required.\n", name,
                     ugc_format_size(static_cast<uint64_t>(st.st_size)));
      return;
    }
  }
  Owned f;
  f.f = hfz_new_from_path(name);
  int dos = 0;
  char release[UGC_PROBE_RELEASE_ROOM] = "";
  if (f.f != nullptr && hfz_open(f.f, 0, "rb") == 0) {
    int status = 0;
    dos = probe_ugc_header_dos(f.f, &status, release);
    hfz_close(f.f);
  }
  // A file that could not be opened also lands here, as both values are still empty.
  if (release[0] == '\0' && !dos) {
    std::fprintf(stderr, "%s: Not a recognized Drovikcad file\n", name);
    return;
  }
  char what[UGC_PROBE_RELEASE_ROOM + 16];
  std::snprintf(what, sizeof what, "Release %s", release);
  if (!dos) {
    std::fprintf(stderr, "%s: Drovikcad %s file.\n", name, what);
    std::fprintf(stderr, "  File format is correct and does not need to be corrected.\n");
    return;
  }
  if (check_only) {
    std::fprintf(stderr, "%s: Drovikcad %s file. Invalid file format detected.\n", name, what);
    std::fprintf(stderr, "  File needs to be corrected to allow retrieval into Drovikcad.\n");
    std::fprintf(stderr, "  Temporary additional disk space may be needed to correct file.\n");
    return;
  }
  std::fprintf(stderr, "%s: Drovikcad %s file.\n", name, what);
  std::fprintf(stderr, "  Invalid file format detected. File is being converted.....\n");
  Owned target;
  target.f = hfz_new_from_path(name);
  int status = 0;
  if (target.f != nullptr && ugc_undos_copy(f.f, target.f, &status, nullptr) == 1 &&
      status == 0) {
    // The repaired copy is the next version; the damaged one goes.
    hfz_delete_file(f.f, 0);
    std::fprintf(stderr, "  ...File has been converted to %s\n", path_of(target.f).c_str());
  } else {
    std::fprintf(stderr, "...conversion failed\n");
  }
}

void correct(const char* path, int check_only, int with_dirs, int depth) {
  struct stat st{};
  if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
    correct_one_file(path, check_only);
    return;
  }
  DIR* d = opendir(path);
  if (d == nullptr) {
    std::fprintf(stderr, "Could not open directory.\n");
    return;
  }
  // The listing is finished and closed before any file is converted, so new versions written into
  // this directory are not picked up by the same run, and recursion holds no directory open.
  std::vector<std::string> entries;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string child = std::string(path) + (path[std::strlen(path) - 1] == '/' ? "" : "/") +
                        e->d_name;
    struct stat cs{};
    if (lstat(child.c_str(), &cs) != 0) continue;
    // lstat describes a link itself, so links match neither test and are left out.
    if (S_ISREG(cs.st_mode) || (with_dirs && S_ISDIR(cs.st_mode))) entries.push_back(child);
  }
  closedir(d);
  std::sort(entries.begin(), entries.end());
  for (const std::string& child : entries) {
    struct stat cs{};
    if (lstat(child.c_str(), &cs) == 0 && S_ISDIR(cs.st_mode)) {
      // The starting directory has depth 0; directories below depth 32 are skipped without a
      // message.
      if (depth < kMaxDepth) correct(child.c_str(), check_only, with_dirs, depth + 1);
    } else {
      correct_one_file(child.c_str(), check_only);
    }
  }
}

}  // namespace

void ugc_correct_files(const char* path, int check_only, int with_dirs) {
  // The walk looks at the last character of the path, so an empty one must stop here.
  if (path == nullptr || path[0] == '\0') return;
  correct(path, check_only, with_dirs, 0);
}
