// The standard file-system location: claim and location texts, streams,
// file operations, directories and attributes; and the UNC row.
#include "fileaccess/hfz_std.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/vyk_fmt.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_fresh.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_wrap.h"
#include "fileaccess/ptime.h"
#include "basictk/report/dbg_err.h"

namespace {

// Implements file, directory and attribute operations on POSIX calls and C streams, and enters
// them as methods of the HfzStdFilesystem location type, from which the UNC type inherits. An open
// file's slot holds an HfzStdStream that uses either a descriptor or a FILE; descriptor -1 selects
// the FILE. An open directory's slot holds a StdDirHandle instead, whose listing is read at open
// and then handed out by index. Path-based methods first join the object's slices into one text.
// The registration function near the end ties the functions to their method numbers.
constexpr char kDrivesText[] = "hfzfs:drives";

// The list of roots is marked by a device slice of exactly "/", set by hfzfs_claim_location and
// std_make_parent. The root directory itself differs: its "/" stands in slice 2, the directory.
bool is_drives(const VykFile* f) { return hfz_slice_len(f, 1) == 1 && hfz_slice(f, 1)[0] == '/'; }

// The object's path as this system opens it: every slice but the host,
// names as given (no lower-casing).
int os_path(const VykFile* f, char* buffer) {
  // Mask 0x3E is binary 111110: bit 0, the host slice, is off. An empty result counts as an
  // invalid name, so callers never pass an empty path to the system.
  return hfz_get_path_parts_ex(f, 0x3E, buffer, 0) == 0 && buffer[0] != '\0' ? 0 : HFZ_E_INVALID_NAME;
}

// Gives null both for a missing slot and for a slot with nothing open, so one test in the caller
// covers both.
HfzStdStream* record_of(void** slot) {
  return slot != nullptr ? static_cast<HfzStdStream*>(*slot) : nullptr;
}
// Also null when the file was opened by descriptor. The stream-only methods (std_fgetc,
// std_ungetc, std_setbuf, std_fseek, std_copy_thru_cookie) therefore refuse such files.
FILE* stream_of(void** slot) {
  HfzStdStream* r = record_of(slot);
  return r != nullptr && r->descriptor == -1 ? r->stream : nullptr;
}

// ---- Name group ----

int std_device_idx(VykFile*) { return 1; }
// The slice order used throughout is 0 host, 1 device, 2 directory; the literal indices passed to
// hfz_slice and hfz_set_part_str must agree with these three methods.
int std_host_idx(VykFile*) { return 0; }
int std_path_idx(VykFile*) { return 2; }

// Without consumed, the whole rest is the directory. With it, the text after the last '/' is left
// for the caller as a name: for "/a/b/c.txt" name_at is 5, the directory is "/a/b/" and consumed
// is 5. The rest pointer must lie inside work, because the count includes the prefixes already
// skipped there.
int claim_directory(VykFile* f, const char* rest, const char* work, int* consumed) {
  if (consumed == nullptr) return hfz_set_dir(f, rest) == 0 ? 0 : HFZ_E_INVALID_INPUT;
  std::string text(rest);
  size_t slash = text.rfind('/');
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::string dir = text.substr(0, name_at);
  std::string name = text.substr(name_at);
  int taken = static_cast<int>((rest - work) + name_at);
  // A final "." or ".." is a directory step and not a file name, so it is consumed too. For
  // "/a/.." the directory becomes "/a/../" and consumed is 3 + 2 = 5.
  if (name == ".") {
    taken += 1;
  } else if (name == "..") {
    taken += 2;
    dir += "../";
  }
  if (hfz_set_dir(f, dir.c_str()) != 0) return HFZ_E_INVALID_INPUT;
  *consumed = taken;
  return 0;
}

// A token of the neutral form up to '|' or '/'; false when empty or too long.
bool neutral_token(const char*& cursor, std::string& token) {
  // Only '|' is skipped after the token. A '/' stays under the cursor because it begins either the
  // directory or the "///" of a device.
  size_t n = std::strcspn(cursor, "|/");
  if (n == 0 || n >= HFZ_NAME_FIELD) return false;
  token.assign(cursor, n);
  cursor += n;
  if (*cursor == '|') ++cursor;  // '|': no directory follows
  return true;
}

// Location text: the neutral host and device prefixes (native names here
// carry neither), then the directory with parent steps resolved.
int std_location(VykFile* f, void* buffer, void* position, int16_t capacity) {
  // Writes the form that hfzfs_claim_location reads back: host "h", device "d" and directory "/x/"
  // give "/////h///d/x/". The text goes in at *pos, and *pos moves past it only when the splice
  // succeeded within capacity.
  char* out = static_cast<char*>(buffer);
  int* pos = static_cast<int*>(position);
  if (out == nullptr || pos == nullptr) return HFZ_E_INVALID_INPUT;
  std::string text;
  int host = hfz_slice_len(f, 0), device = hfz_slice_len(f, 1);
  if (is_drives(f)) {
    text = kDrivesText;
  } else {
    if (host > 0) text += "/////" + std::string(hfz_slice(f, 0), host);
    if (device > 0) text += "///" + std::string(hfz_slice(f, 1), device);
    char dir[HFZ_PATH_MAX];
    if (hfz_get_os_dir(f, dir) != 0) return 1;
    // With a prefix but no directory, '|' closes the last token, as in "///d|"; neutral_token
    // skips it and leaves an empty directory.
    if (dir[0] == '\0' && (host > 0 || device > 0)) std::strcpy(dir, "|");
    text += dir;
  }
  int len = -1;
  if (!hfz_str_splice(text.c_str(), 0, -1, -1, out, *pos, 0, &len, capacity)) return 1;
  *pos += static_cast<int>(text.size());
  return 0;
}

// ---- Streams ----

int std_fgetc(VykFile* f, void** slot) {
  // The type test must come before the slot is used: an open directory's slot holds a
  // StdDirHandle, which stream_of would misread as an HfzStdStream.
  FILE* fp = f->type == HFZ_TYPE_DIRECTORY ? nullptr : stream_of(slot);
  return fp != nullptr ? std::getc(fp) : -1;
}

// The C library guarantees only one pushed-back character between reads.
int std_ungetc(VykFile* f, void** slot, int c) {
  FILE* fp = f->type == HFZ_TYPE_DIRECTORY ? nullptr : stream_of(slot);
  return fp != nullptr ? std::ungetc(c, fp) : -1;
}

int std_dbg_show_stream(VykFile*, void** slot) {
  if (HfzStdStream* r = record_of(slot)) {
    vyk_printf("       fid:  %d\n", r->descriptor);
    vyk_printf("    stream:  %p\n", static_cast<void*>(r->stream));
  }
  return 0;
}

// A read of version 1 that finds no file retries without the one-digit
// suffix and records version 0.
bool can_fall_back(VykFile* f, int fallback, bool reading, const char* path) {
  // Relies on errno still being that of the failed open, so no other call that can set it may come
  // between. For "a.txt.1" the length is 7 and path[5] is '.', so the name qualifies.
  size_t n = std::strlen(path);
  return errno == ENOENT && fallback == 1 && reading && f->type != HFZ_TYPE_NONE && n >= 2 &&
         path[n - 2] == '.';
}

// Shared body of std_open and std_fopen; the open callable fills the record and reports success.
// The slot is written only after an open succeeded, so a failure leaves it as it was. A caller
// that passes its own path buffer gets back the name last tried, without the suffix after a
// fallback.
template <typename Open>
int open_common(VykFile* f, void** slot, char* path, int fallback, bool reading, Open open) {
  if (slot == nullptr) return HFZ_E_INVALID_INPUT;
  char local[HFZ_PATH_MAX];
  if (path == nullptr) path = local;
  if (os_path(f, path) != 0) return HFZ_E_INVALID_NAME;
  HfzStdStream record{-1, nullptr};
  if (!open(path, record)) {
    // Running out of descriptors, in the process or the system, gets its own code and is tested
    // first, so it is not taken for a missing file.
    if (errno == EMFILE || errno == ENFILE) return HFZ_E_TOO_MANY_OPEN;
    if (!can_fall_back(f, fallback, reading, path)) return HFZ_E_ERROR;
    // Cuts two characters, turning "a.txt.1" into "a.txt". Once that opens, the version is set to
    // 0 so that paths built later from the object name the file really opened.
    path[std::strlen(path) - 2] = '\0';
    if (!open(path, record)) return errno == EMFILE || errno == ENFILE ? HFZ_E_TOO_MANY_OPEN : HFZ_E_ERROR;
    hfz_set_version(f, 0);
  }
  HfzStdStream* r = hfzfs_stream_new();
  *r = record;
  if (r->stream != nullptr) std::clearerr(r->stream);
  *slot = r;
  return 0;
}

int std_open(VykFile* f, void** slot, void* path, int flags, int permission, int fallback) {
  // Access bits of 0 mean read-only. An open for writing never falls back, as it would otherwise
  // change the unversioned file in place of the wanted one.
  return open_common(f, slot, static_cast<char*>(path), fallback, (flags & HFZ_O_ACCMODE) == 0,
                     [&](const char* p, HfzStdStream& r) {
                       r.descriptor = ntlangwrap_open(p, flags, permission);
                       return r.descriptor >= 0;
                     });
}

int std_fopen(VykFile* f, void** slot, void* path, void* mode, int fallback, void*, int, int) {
  const char* m = static_cast<const char*>(mode);
  if (m == nullptr) return HFZ_E_INVALID_INPUT;
  // A mode without 'w' counts as reading here, so "r+" and "a" may fall back as well as "r".
  return open_common(f, slot, static_cast<char*>(path), fallback, std::strchr(m, 'w') == nullptr,
                     [&](const char* p, HfzStdStream& r) {
                       r.stream = ntlangwrap_fopen(p, m);
                       return r.stream != nullptr;
                     });
}

// The record is released and the slot cleared even when the close fails, so a second call finds no
// record and returns HFZ_E_INVALID_INPUT. A record with neither descriptor nor stream closes with
// 0.
int std_close_file(VykFile*, void** slot) {
  HfzStdStream* r = record_of(slot);
  if (r == nullptr) return HFZ_E_INVALID_INPUT;
  int rc = r->descriptor == -1 ? (r->stream ? std::fclose(r->stream) : 0) : ::close(r->descriptor);
  rlsmem(r);
  *slot = nullptr;
  return rc != 0 ? 1 : 0;
}

// The C library wants this call before any other operation on the stream, and the buffer must live
// until the stream is closed. A null buffer makes the stream unbuffered.
int std_setbuf(VykFile*, void** slot, void* buffer) {
  FILE* fp = stream_of(slot);
  if (fp == nullptr) return HFZ_E_INVALID_INPUT;
  std::setbuf(fp, static_cast<char*>(buffer));
  return 0;
}

int std_get_position(VykFile*, void** slot, void* out) {
  HfzStdStream* r = record_of(slot);
  auto* pos = static_cast<int64_t*>(out);
  if (r == nullptr || pos == nullptr) return HFZ_E_INVALID_INPUT;
  *pos = 0;
  if (r->descriptor == -1) {
    *pos = ftello(r->stream);
    return 0;
  }
  // Moving by 0 from the current position changes nothing and returns the offset; it fails on
  // descriptors that cannot seek, such as pipes.
  off_t at = ::lseek(r->descriptor, 0, SEEK_CUR);
  if (at < 0) return 1;
  *pos = at;
  return 0;
}

int std_set_position(VykFile*, void** slot, void* in) {
  HfzStdStream* r = record_of(slot);
  if (r == nullptr || in == nullptr) return HFZ_E_INVALID_INPUT;
  int64_t pos = *static_cast<int64_t*>(in);
  if (r->descriptor != -1) return ::lseek(r->descriptor, pos, SEEK_SET) < 0 ? 1 : 0;
  // Far into a big file: stay put when already there, so the buffer lives.
  if (pos > 5000000) {
    int64_t now = ftello(r->stream);
    if (now == pos) return 0;
    int64_t diff = pos - now;
    if ((diff < 0 ? -diff : diff) < pos && fseeko(r->stream, diff, SEEK_CUR) != 0) return 1;
  }
  return fseeko(r->stream, pos, SEEK_SET) != 0 ? 1 : 0;
}

int std_rewind(VykFile*, void** slot) {
  HfzStdStream* r = record_of(slot);
  if (r == nullptr) return HFZ_E_INVALID_INPUT;
  if (r->descriptor == -1) {
    std::rewind(r->stream);
    return 0;
  }
  return ::lseek(r->descriptor, 0, SEEK_SET) < 0 ? 1 : 0;
}

// Counterpart of std_rewind: moves to the end of the file.
int std_unwind(VykFile*, void** slot) {
  HfzStdStream* r = record_of(slot);
  if (r == nullptr) return HFZ_E_INVALID_INPUT;
  if (r->descriptor == -1) return fseeko(r->stream, 0, SEEK_END) != 0 ? 1 : 0;
  return ::lseek(r->descriptor, 0, SEEK_END) < 0 ? 1 : 0;
}

// A short read is a success, so callers must use the count. HFZ_E_QUIT means that no byte came,
// which is also the answer to a size of 0; the count is then stored as 0.
int std_read(VykFile*, void** slot, void* buffer, void* count_out, int size) {
  HfzStdStream* r = record_of(slot);
  if (r == nullptr || buffer == nullptr || size < 0) return HFZ_E_INVALID_INPUT;
  int64_t n;
  if (r->descriptor == -1) {
    n = static_cast<int64_t>(std::fread(buffer, 1, size, r->stream));
  } else {
    // A signal can interrupt the read before any data arrives; that is retried and not reported as
    // a failure.
    do n = ::read(r->descriptor, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return 1;
  }
  if (count_out) *static_cast<int*>(count_out) = static_cast<int>(n);
  return n == 0 ? HFZ_E_QUIT : 0;
}

// Reads length bytes at the absolute offset; 1 when either step fails.
int std_fseek(VykFile*, void** slot, void* buffer, int, int offset, int length) {
  FILE* fp = stream_of(slot);
  if (fp == nullptr) {
    dbg_err_crash("hfzfs_fseek", "NULL fp");
    return 1;
  }
  if (fseeko(fp, offset, SEEK_SET) != 0) return 1;
  // A length of 0 or less makes this a plain seek, and the buffer may then be null.
  if (length <= 0) return 0;
  if (buffer == nullptr) return HFZ_E_INVALID_INPUT;
  return std::fread(buffer, 1, length, fp) == static_cast<size_t>(length) ? 0 : 1;
}

// Reads one line including its '\n', at most size - 1 bytes, and terminates it. A longer line
// comes in pieces over several calls. At the end of the file the text is empty, the length 0 and
// the result HFZ_E_QUIT.
int std_fgets(VykFile*, void** slot, void* buffer, void* length_out, int size) {
  HfzStdStream* r = record_of(slot);
  char* text = static_cast<char*>(buffer);
  int* length = static_cast<int*>(length_out);
  if (r == nullptr || text == nullptr || size < 1) return HFZ_E_INVALID_INPUT;
  int got = 0;
  if (r->descriptor == -1) {
    if (size < 2 || std::fgets(text, size, r->stream) == nullptr) {
      text[0] = '\0';
      if (length) *length = 0;
      return HFZ_E_QUIT;
    }
    got = static_cast<int>(std::strlen(text));
  } else {
    ssize_t n;
    do n = ::read(r->descriptor, text, size - 1);
    while (n < 0 && errno == EINTR);
    if (n < 0) return 1;
    text[n] = '\0';
    if (n == 0) {
      if (length) *length = 0;
      return HFZ_E_QUIT;
    }
    got = static_cast<int>(n);
    if (char* nl = static_cast<char*>(std::memchr(text, '\n', n))) {
      // The descriptor has no pushback, so bytes read beyond the newline are returned by seeking
      // back. With "ab\ncdef" got is 7 and keep is 3; the seek moves by 3 - 7 = -4, and the next
      // read starts at 'c'.
      int keep = static_cast<int>(nl - text) + 1;
      ::lseek(r->descriptor, keep - got, SEEK_CUR);
      got = keep;
      text[got] = '\0';
    }
  }
  if (length) *length = got;
  return 0;
}

int std_write(VykFile*, void** slot, void* data, int length, int) {
  HfzStdStream* r = record_of(slot);
  if (r == nullptr || (data == nullptr && length > 0) || length < 0) return HFZ_E_INVALID_INPUT;
  if (r->descriptor == -1) return std::fwrite(data, length, 1, r->stream) != 1 ? 1 : 0;
  const char* p = static_cast<const char*>(data);
  // write may take less than it was given, so the loop goes on with the remainder: if 4 of 10
  // bytes are taken, the next call offers 6. A result of 0 counts as failure, which keeps the loop
  // from spinning.
  for (int done = 0; done < length;) {
    ssize_t w = ::write(r->descriptor, p + done, length - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return 1;
    done += static_cast<int>(w);
  }
  return 0;
}

int std_fputs(VykFile* f, void** slot, void* text) {
  HfzStdStream* r = record_of(slot);
  if (r == nullptr || text == nullptr) return HFZ_E_INVALID_INPUT;
  if (r->descriptor == -1) return std::fputs(static_cast<const char*>(text), r->stream) < 0 ? HFZ_E_CANT_WRITE : 0;
  // On a descriptor the text goes through std_write, which completes partial writes. As with
  // fputs, no newline is added.
  return std_write(f, slot, text, static_cast<int>(std::strlen(static_cast<const char*>(text))), 0);
}

// Copies from in to out until the first two bytes of the cookie appear. One byte is held back, so
// the cookie is recognised before its first byte is written. With "abXYc" and cookie "XY", "ab" is
// written and the input is left at 'c'. The cookie must have at least two characters.
int std_copy_thru_cookie(VykFile*, void** slot, VykFile*, void** dest_slot, void* cookie_text,
                         void* eod_out) {
  FILE* in = stream_of(slot);
  FILE* out = stream_of(dest_slot);
  const char* cookie = static_cast<const char*>(cookie_text);
  int* eod = static_cast<int*>(eod_out);
  if (in == nullptr || out == nullptr || cookie == nullptr) return HFZ_E_INVALID_INPUT;
  if (eod) *eod = 0;
  int held = std::getc(in);
  int next = held == EOF ? EOF : std::getc(in);
  while (next != EOF) {
    // getc returns byte values as unsigned, so the cookie bytes are cast the same way; otherwise
    // bytes above 127 would not match where char is signed. A zero byte also ends the copy.
    if ((held == static_cast<unsigned char>(cookie[0]) && next == static_cast<unsigned char>(cookie[1])) ||
        next == 0)
      break;
    std::putc(held, out);
    held = next;
    next = std::getc(in);
  }
  // Any value but EOF means the loop was stopped by the cookie or a zero byte. Otherwise the input
  // ran out: the held byte is still data and is written, eod is set, and HFZ_E_NOT_FOUND tells the
  // caller that no cookie came.
  if (next != EOF) return std::ferror(out) ? 1 : 0;
  if (held != EOF) std::putc(held, out);
  if (std::ferror(out)) return 1;
  if (eod) *eod = 1;
  return HFZ_E_NOT_FOUND;
}

int std_flush(VykFile*, void** slot) {
  HfzStdStream* r = record_of(slot);
  if (r == nullptr) return HFZ_E_INVALID_INPUT;
  // Only the FILE has a buffer in this process, so a descriptor has nothing to flush and gives 0.
  return r->descriptor == -1 && std::fflush(r->stream) != 0 ? 1 : 0;
}

int std_delete(VykFile* f) {
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return HFZ_E_INVALID_NAME;
  return ntlangwrap_DeleteFile(path);
}

// Flushes and cuts the open file in place: the stream stays open and keeps
// its position (reading past the new end gives end of file).
int std_truncate(VykFile* f, void** slot, void* size_in) {
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return HFZ_E_INVALID_NAME;
  HfzStdStream* r = record_of(slot);
  if (r == nullptr || size_in == nullptr) return HFZ_E_INVALID_INPUT;
  int64_t size = *static_cast<int64_t*>(size_in);
  if (size < 0) return HFZ_E_INVALID_INPUT;
  int fd = r->descriptor;
  if (fd == -1) {
    // Buffered output must reach the file before the cut. If it were written afterwards, it could
    // extend the file beyond the requested size again.
    if (r->stream == nullptr || std::fflush(r->stream) != 0) return 1;
    fd = fileno(r->stream);
  }
  if (::ftruncate(fd, size) != 0) return 1;
  // The cut changes the file's size behind the directory cache, so cached data for this path is
  // dropped.
  hfz_dir_cache_invalidate_path(path);
  return 0;
}

// Works on two ready path texts and ignores the object. An existing target is replaced, unlike in
// std_move_dir, which passes no such flag.
int std_rename(VykFile*, void* from, void* to) {
  if (from == nullptr || to == nullptr) return HFZ_E_INVALID_INPUT;
  return ntlangwrap_move_file(static_cast<const char*>(from), static_cast<const char*>(to),
                              HFZ_MOVE_REPLACE_EXISTING);
}

int std_case_sensitive(VykFile*) { return 1; }

int std_is_remote_mounted(VykFile* f) {
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return 0;
  return nt_cache_is_network_path(path);
}

}  // namespace

// Descriptor -1 with a null stream is the empty state, which every user of the record reads as "no
// descriptor". The record comes from getmem, so std_close_file must release it with rlsmem.
HfzStdStream* hfzfs_stream_new() {
  auto* r = static_cast<HfzStdStream*>(getmem(sizeof(HfzStdStream)));
  r->descriptor = -1;
  r->stream = nullptr;
  return r;
}

// A result of 0 does not promise a stream: a file opened by descriptor also gives 0, with *stream
// null.
int hfzfs_get_stream(VykFile*, void** slot, FILE** stream) {
  if (stream) *stream = nullptr;
  HfzStdStream* r = record_of(slot);
  if (r == nullptr) return HFZ_E_CANT_OPEN;
  if (stream) *stream = r->descriptor == -1 ? r->stream : nullptr;
  return 0;
}

// Creates the record if the slot is empty, else reuses it. The stream then belongs to the record,
// and std_close_file will fclose it. Whatever the record held before is simply overwritten, so
// close that first.
int hfzfs_set_stream(VykFile*, FILE* stream, void** slot) {
  if (slot == nullptr) return HFZ_E_INVALID_INPUT;
  if (*slot == nullptr) *slot = hfzfs_stream_new();
  HfzStdStream* r = record_of(slot);
  r->descriptor = -1;
  r->stream = stream;
  return 0;
}

// Reads a location text into the object's slices, the reverse of std_location. The consumed count
// is measured from the start of text, prefixes included: "/////h/x/f" gives host "h", directory
// "/x/" and consumed 9, leaving "f" as the name.
int hfzfs_claim_location(VykFile* f, const char* text, const char*, int* consumed) {
  if (text == nullptr || std::strlen(text) >= HFZ_PATH_MAX) return HFZ_E_INVALID_INPUT;
  if (std::strcmp(text, kDrivesText) == 0) {
    if (hfz_set_part_str(f, 1, "/") != 0) return HFZ_E_INVALID_INPUT;
    if (consumed) *consumed = static_cast<int>(std::strlen(text));
    return 0;
  }
  char work[HFZ_PATH_MAX];
  std::strcpy(work, text);
  const char* cursor = work;
  // Neutral form: "/////host", "///device", then the directory. Native
  // names hold neither: ':' and "//" are ordinary here.
  if (std::strncmp(cursor, "///", 3) == 0) {
    bool device = false;
    std::string token;
    // Exactly five slashes introduce a host. With a sixth, the text is a rooted path with surplus
    // slashes and falls to the branch below, where "//////x" is reduced to "/x".
    if (std::strncmp(cursor, "/////", 5) == 0 && cursor[5] != '/') {
      cursor += 5;
      if (!neutral_token(cursor, token)) return HFZ_E_INVALID_INPUT;
      if (hfz_set_part_str(f, 0, token.c_str()) != 0) return HFZ_E_INVALID_INPUT;
      // A device may follow a host only with its own "///" prefix; a single '/' here already
      // begins the directory.
      device = std::strncmp(cursor, "///", 3) == 0;
    } else if (std::strlen(cursor) > 3) {
      if (cursor[3] == '/') {
        while (cursor[1] == '/') ++cursor;  // rooted directory, no device
      } else {
        device = true;
      }
    } else {
      cursor += 2;  // "///" alone: the root
    }
    if (device) {
      cursor += 3;
      if (!neutral_token(cursor, token)) return HFZ_E_INVALID_INPUT;
      if (hfz_set_part_str(f, 1, token.c_str()) != 0) return HFZ_E_INVALID_INPUT;
    }
  }
  return claim_directory(f, cursor, work, consumed);
}

// Since this is always 0, hfz_make_absolute never stops at its drive test and goes on to resolve
// the file.
int hfzfs_is_drive_relative(const VykFile*) { return 0; }

// Letters count from 1 in either case, so 'C' and 'c' give 3; any other character gives -1.
int hfzfs_drive_number(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  return -1;
}

// ---- Directories ----

struct HfzDirListing {
  // The vectors run in parallel: position i in each describes the same entry. Times and sizes stay
  // empty unless info is set, and index is the next entry to hand out.
  std::vector<std::string> names;
  std::vector<uint32_t> attributes;  // 0x10 directory
  std::vector<int64_t> times;        // only with entry information
  std::vector<int64_t> sizes;
  size_t index = 0;
  bool info = false;
};

namespace {

void add_entry(void* d, void*, void*, void*, const char* name, int is_dir, int64_t size,
               int64_t mtime) {
  auto* l = static_cast<HfzDirListing*>(d);
  // The rejection comes before any push, because a partly added entry would shift the parallel
  // vectors against each other.
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strlen(name) >= HFZ_PATH_MAX)
    return;
  l->names.emplace_back(name);
  l->attributes.push_back(is_dir ? 0x10u : 0u);
  if (l->info) {
    l->sizes.push_back(size);
    l->times.push_back(mtime);
  }
}

// Owned by the slot from std_dir_open to std_dir_close, and owns its listing. The path and
// last_write are what nt_cache_check compares later; once eligible is 0 it stays 0 for this
// handle.
struct StdDirHandle {
  HfzDirListing* listing;
  int eligible;
  int64_t last_write;
  std::string path;
};

StdDirHandle* dir_handle(void** slot) { return slot ? static_cast<StdDirHandle*>(*slot) : nullptr; }

// The attachment kind is obtained once, on first use, and then shared: std_dir_read_next stores
// under it and hfzfs_dir_entry_info looks it up.
int entry_index_kind() {
  static const int kind = hfz_plain_attachment_kind();
  return kind;
}

int std_dir_open(VykFile* f, void** slot, void*, void* pattern, void* information, int) {
  if (slot == nullptr) return HFZ_E_INVALID_INPUT;
  // Opening a directory that is already open only rewinds its listing. The entries are not read
  // again, so changes on disk show up only after a close and a new open.
  if (StdDirHandle* h = dir_handle(slot)) {
    h->listing->index = 0;
    return 0;
  }
  if (hfz_is_local_host(f) != 1) return HFZ_E_CANT_OPEN;
  char path[HFZ_PATH_MAX];
  if (is_drives(f)) {
    std::strcpy(path, kDrivesText);
  } else if (hfz_get_path_parts_ex(f, 0x3E, path, 0) != 0) {
    return HFZ_E_INVALID_NAME;
  }
  HfzDirListing* listing = hfzfs_dir_listing_create(path, static_cast<const char*>(pattern),
                                                    information != nullptr);
  if (listing == nullptr) return HFZ_E_CANT_OPEN;
  auto* h = new StdDirHandle{listing, 0, 0, path};
  if (!is_drives(f)) h->eligible = nt_cache_start(path, nullptr, &h->last_write);
  *slot = h;
  // HFZ_E_NOT_CACHABLE still means an open directory: the slot is set and must be closed. The list
  // of roots always ends this way, since eligible stays 0 for it.
  return h->eligible ? 0 : HFZ_E_NOT_CACHABLE;
}

int std_dir_close(VykFile*, void** slot) {
  StdDirHandle* h = dir_handle(slot);
  if (h == nullptr) return HFZ_E_INVALID_INPUT;
  hfzfs_dir_listing_free(h->listing);
  delete h;
  *slot = nullptr;
  return 0;
}

typedef int (*DirFilter3)(VykFile*, const char*, void*);
typedef int (*DirFilter4)(VykFile*, const char*, int, void*);

// Steps through the listing until an entry passes the filter, then writes it into the caller's
// valid object. A nonzero filter result skips the entry. The listing has already advanced when the
// name is parsed, so a parse error does not block the next call.
int std_dir_read_next(VykFile* dir, void** slot, void* entry_out, void* filter, void* user,
                      int filter_takes_kind) {
  StdDirHandle* h = dir_handle(slot);
  VykFile* entry = static_cast<VykFile*>(entry_out);
  if (h == nullptr || !hfz_valid(entry)) return HFZ_E_INVALID_INPUT;
  const char* name;
  size_t at;
  for (;;) {
    // The position must be taken before the next call, which advances index; it has to name the
    // entry being returned.
    at = h->listing->index;
    int is_dir = 0;
    name = hfzfs_dir_listing_next(h->listing, &is_dir);
    if (name == nullptr) return HFZ_E_QUIT;
    if (filter == nullptr) break;
    // The caller's flag decides which function type the untyped filter pointer is cast to, so it
    // must match the filter's real parameter list.
    int skip = filter_takes_kind ? reinterpret_cast<DirFilter4>(filter)(dir, name, is_dir, user)
                                 : reinterpret_cast<DirFilter3>(filter)(dir, name, user);
    if (skip == 0) break;
  }
  std::string copy = name;
  hfz_claim_path(entry, "", dir->location);
  int rc = is_drives(dir) ? hfz_parse_path(entry, dir->location, copy.c_str())
                          : hfz_parse_path(entry, 0, copy.c_str());
  if (h->listing->info) {
    if (void** v = hfz_get_attachment(entry, entry_index_kind(), 1))
      *v = reinterpret_cast<void*>(static_cast<intptr_t>(at) + 1);
  }
  return rc;
}

int std_dir_cache_eligible(VykFile*, void* text) {
  const char* t = static_cast<const char*>(text);
  if (t == nullptr || std::strcmp(t, kDrivesText) == 0) return 0;
  return nt_cache_drive_allows(t);
}

// Answers 1 when cached data for this handle can no longer be used, and 0 while it still holds.
// The first 1 clears eligible, so later calls answer 1 without checking again.
int std_dir_cache_invalid(VykFile*, void** slot, void*) {
  StdDirHandle* h = dir_handle(slot);
  if (h == nullptr) return HFZ_E_INVALID_INPUT;
  if (!h->eligible || !nt_cache_check(h->path.c_str(), h->last_write)) {
    h->eligible = 0;
    return 1;
  }
  return 0;
}

int std_make_dir(VykFile* f) {
  char path[HFZ_PATH_MAX];
  if (hfz_get_path_parts_ex(f, 0x3E, path, 0) != 0 || path[0] == '\0') return HFZ_E_INVALID_NAME;
  return ntlangwrap_create_dir(path);
}

int std_remove_dir(VykFile* f) {
  char path[HFZ_PATH_MAX];
  int rc = hfz_get_path_parts_ex(f, 0x3E, path, 0);
  if (rc != 0) return rc;
  if (path[0] == '\0') return 0;
  return ntlangwrap_remove_dir(path);
}

// Device and directory text without the final separator.
bool dir_text(VykFile* f, char* path) {
  if (hfz_get_path_parts_ex(f, 0x3E, path, 0) != 0) return false;
  size_t n = std::strlen(path);
  // The test n > 1 keeps the root: "/a/b/" becomes "/a/b", but "/" stays whole.
  if (n > 1 && path[n - 1] == '/') path[n - 1] = '\0';
  return path[0] != '\0';
}

int std_move_dir(VykFile* from, VykFile* to) {
  char a[HFZ_PATH_MAX], b[HFZ_PATH_MAX];
  if (!hfz_valid(to) || !dir_text(from, a) || !dir_text(to, b)) return 1;
  return ntlangwrap_move_file(a, b, 0);
}

// Only the top has no parent computed by the object core: the root "/"
// sits in the roots list, which itself has none.
int std_make_parent(VykFile* f, VykFile* parent) {
  // HFZ_E_ROOT_DIR says that there is no parent at all, while the 1 below says that this directory
  // is not a top one and is not handled here.
  if (is_drives(f) || hfz_slice_len(f, 0) > 0) return HFZ_E_ROOT_DIR;
  int n = hfz_slice_len(f, 2);
  if (n != 0 && !(n == 1 && hfz_slice(f, 2)[0] == '/')) return 1;
  if (!hfz_valid(parent)) return HFZ_E_NOT_VALID;
  // The parent is recycled first so that no slice of its former path survives beside the new
  // device slice, which is what makes is_drives true for it.
  hfz_recycle_vyk_file(&parent);
  hfz_set_part_str(parent, 1, "/");
  parent->type = HFZ_TYPE_DIRECTORY;
  return 0;
}

// The positive answer is HFZ_E_EXIST and not 1; anything that cannot be examined gives 0. The list
// of roots counts as a folder without a disk lookup.
int std_is_folder(VykFile* f) {
  if (is_drives(f)) return HFZ_E_EXIST;
  char path[HFZ_PATH_MAX];
  if (hfz_get_path_parts_ex(f, 0x3E, path, 0) != 0 || path[0] == '\0') return 0;
  struct stat st;
  return ntlangwrap_stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? HFZ_E_EXIST : 0;
}

// ---- Attributes ----

int std_access(VykFile* f, int mode, int) {
  // Here 1 means allowed and 0 refused, unlike the error codes elsewhere. The list of roots exists
  // and can be read, but is neither writable nor executable.
  if (is_drives(f)) return mode == 0 || mode == 4 ? 1 : 0;
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return 0;
  struct stat st;
  if (ntlangwrap_stat(path, &st) != 0) return 0;
  int how;
  switch (mode) {
    case 0: return 1;
    case 1: how = X_OK; break;
    case 2: how = W_OK; break;
    case 4: how = R_OK; break;
    default:
      dbg_err_info("Win32_hfz_access_work", "bad mode %d", mode);
      return 0;
  }
  // With the effective ids, as an open would be judged.
  return faccessat(AT_FDCWD, path, how, AT_EACCESS) == 0 ? 1 : 0;
}

int std_file_time(VykFile* f, void* access, void* modify, void* change) {
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return HFZ_E_NOT_VALID;
  struct stat st;
  if (ntlangwrap_stat(path, &st) != 0) return 1;
  if (access) ptime_from_time(static_cast<ptime*>(access), st.st_atime);
  if (modify) ptime_from_time(static_cast<ptime*>(modify), st.st_mtime);
  // st_ctime is the time of the last status change, such as a chmod or a change of owner, and not
  // the creation time.
  if (change) ptime_from_time(static_cast<ptime*>(change), st.st_ctime);
  return 0;
}

int std_get_mode(VykFile* f, void* out) {
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return HFZ_E_NOT_VALID;
  return hfzfs_file_mode(f, path, static_cast<int*>(out));
}

int std_get_size(VykFile* f, void* out) {
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return HFZ_E_NOT_VALID;
  return hfzfs_file_size(path, static_cast<int64_t*>(out));
}

// Owner and group names; outs of 32 characters.
int std_get_owners(VykFile* f, void* owner, void* group, void* owner2) {
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return HFZ_E_NOT_VALID;
  struct stat st;
  if (ntlangwrap_stat(path, &st) != 0) {
    dbg_err_info("hfz_get_owners", "stat failed: %d", errno);
    return 1;
  }
  // The group is resolved and written before the owner, so a failed owner lookup returns 1 with
  // the group text already filled. An id without a name in the system's database is a failure; the
  // number is not used instead.
  if (group) {
    struct group* g = getgrgid(st.st_gid);
    if (g == nullptr) {
      dbg_err_info("hfz_get_owners", "group lookup failed: %d", static_cast<int>(st.st_gid));
      return 1;
    }
    std::snprintf(static_cast<char*>(group), HFZ_NAME_FIELD, "%s", g->gr_name);
  }
  if (owner == nullptr && owner2 == nullptr) return 0;
  struct passwd* p = getpwuid(st.st_uid);
  if (p == nullptr) {
    dbg_err_info("hfz_get_owners", "owner lookup failed: %d", static_cast<int>(st.st_uid));
    return 1;
  }
  if (owner) std::snprintf(static_cast<char*>(owner), HFZ_NAME_FIELD, "%s", p->pw_name);
  if (owner2) std::snprintf(static_cast<char*>(owner2), HFZ_NAME_FIELD, "%s", p->pw_name);
  return 0;
}

// Permission bits only: file type and set-id bits stay.
int std_chmod(VykFile* f, int mode) {
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return HFZ_E_NOT_VALID;
  struct stat st;
  if (ntlangwrap_stat(path, &st) != 0) return 1;
  // For a file with mode 04755 and a request of 0644, the first part keeps 04000 and the result is
  // 04644. Higher bits in the request are dropped by the 0777 mask.
  mode_t bits = (st.st_mode & 07000) | (static_cast<mode_t>(mode) & 0777);
  return ::chmod(path, bits) == 0 ? 0 : 1;
}

int std_chown(VykFile* f, void* owner, void* group) {
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return HFZ_E_NOT_VALID;
  // An id of -1 tells chown to leave that side unchanged, which is what a null owner or group name
  // leads to. Both names are looked up before the call, so an unknown group does not leave a
  // changed owner behind.
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  if (owner != nullptr) {
    struct passwd* p = getpwnam(static_cast<const char*>(owner));
    if (p == nullptr) {
      dbg_err_info("hfz_chown", "owner lookup failed: %d", errno);
      return 1;
    }
    uid = p->pw_uid;
  }
  if (group != nullptr) {
    struct group* g = getgrnam(static_cast<const char*>(group));
    if (g == nullptr) {
      dbg_err_info("hfz_chown", "group lookup failed: %d", errno);
      return 1;
    }
    gid = g->gr_gid;
  }
  if (::chown(path, uid, gid) != 0) {
    dbg_err_info("hfz_chown", "chown failed: %d", errno);
    return 1;
  }
  return 0;
}

// Free blocks for unprivileged users and the fragment size (both int64_t).
int std_avail_blocks(VykFile* f, void* free_out, void* size_out) {
  if (hfz_is_local_host(f) != 1) return HFZ_E_NOT_ALLOWED;
  char path[HFZ_PATH_MAX];
  // Mask 0x06 takes slices 1 and 2 only, device and directory, so the file itself need not exist.
  // A bare name has neither, and the current directory stands in for it.
  if (hfz_get_path_parts_ex(f, 0x06, path, 0) != 0 || path[0] == '\0') {
    VykFile* current = hfz_current_dir();
    if (current == nullptr || hfz_get_path_parts_ex(current, 0x06, path, 0) != 0) return 1;
  }
  struct statvfs vs;
  if (statvfs(path, &vs) != 0) return 1;
  // f_bavail is counted in units of f_frsize, so the two belong together: 1000 blocks of 4096 make
  // 4096000 bytes.
  if (free_out) *static_cast<int64_t*>(free_out) = static_cast<int64_t>(vs.f_bavail);
  if (size_out) *static_cast<int64_t*>(size_out) = static_cast<int64_t>(vs.f_frsize);
  return 0;
}

// Hidden names begin with '.', which only a rename gives: 0 when the name
// is hidden already, else 1 (not made hidden).
int std_make_hidden(VykFile* f) {
  if (hfz_is_local_host(f) != 1) return HFZ_E_NOT_ALLOWED;
  char path[HFZ_PATH_MAX];
  if (os_path(f, path) != 0) return HFZ_E_INVALID_INPUT;
  return hfz_slice_len(f, HFZ_PART_NAME) > 0 && hfz_slice(f, HFZ_PART_NAME)[0] == '.' ? 0 : 1;
}

// ---- UNC ----

int unc_claim(VykFile*, const char*, const char*, int*) { return HFZ_E_INVALID_INPUT; }
int unc_guarantees_type(VykFile* f) { return hfz_slice_len(f, 2) > 0 ? 1 : 0; }

void reg(int method, int code, HfzLocFunc fn) { hfz_loc_method_register(HfzStdFilesystem, method, code, fn); }

}  // namespace

HfzDirListing* hfzfs_dir_listing_create(const char* path, const char* pattern, int want_info) {
  if (path == nullptr) return nullptr;
  auto* l = new HfzDirListing;
  l->names.reserve(10);
  // Must be set before the directory is read, because add_entry consults it to decide whether
  // sizes and times are kept.
  l->info = want_info != 0;
  if (std::strcmp(path, kDrivesText) == 0) {
    l->names.emplace_back("/");  // the one root of this system
    l->attributes.push_back(0x10);
    if (l->info) {
      l->sizes.push_back(0);
      l->times.push_back(0);
    }
    return l;
  }
  std::string search(path);
  if (search.empty() || search.back() != '/') search += '/';
  // A pattern is used as a name prefix: path "/tmp" with "ab" searches "/tmp/ab*". The caller
  // releases the listing with hfzfs_dir_listing_free.
  search += pattern != nullptr ? std::string(pattern) + "*" : std::string("*.*");
  ntlangwrap_read_dir(search.c_str(), nullptr, nullptr, nullptr, l, add_entry);
  return l;
}

// The returned text belongs to the listing and is valid until that is freed. At the end every
// further call gives null again, until index is reset.
const char* hfzfs_dir_listing_next(HfzDirListing* l, int* is_directory) {
  if (l == nullptr || l->index >= l->names.size()) return nullptr;
  if (is_directory) *is_directory = (l->attributes[l->index] & 0x10) ? 1 : 0;
  return l->names[l->index++].c_str();
}

void hfzfs_dir_listing_free(HfzDirListing* l) { delete l; }

// Looks up the size and time that the scan recorded for an entry, without another stat. The
// directory must be the one that produced the entry and still be open with information requested,
// because only the position is stored with the entry. Returns 1 and status 0 when found, else 0
// and status -1.
int hfzfs_dir_entry_info(VykFile* dir, void** slot, VykFile* entry, int* status,
                         HfzDirEntryInfo* info) {
  if (status) *status = -1;
  StdDirHandle* h = hfz_valid(dir) && (dir->flags & HFZ_FLAG_OPEN) ? dir_handle(slot) : nullptr;
  if (h == nullptr || !h->listing->info || info == nullptr) return 0;
  void** v = hfz_get_attachment(entry, entry_index_kind(), 0);
  if (v == nullptr || *v == nullptr) return 0;
  // Undoes the offset added by std_dir_read_next: a stored 3 means position 2.
  size_t at = static_cast<size_t>(reinterpret_cast<intptr_t>(*v) - 1);
  if (at >= h->listing->sizes.size()) return 0;
  info->size = h->listing->sizes[at];
  info->time = h->listing->times[at];
  if (status) *status = 0;
  return 1;
}

int hfzfs_file_mode(VykFile*, const char* path, int* mode) {
  if (path == nullptr || mode == nullptr) return HFZ_E_INVALID_INPUT;
  char copy[HFZ_PATH_MAX];
  std::snprintf(copy, sizeof copy, "%s", path);
  struct stat st;
  if (ntlangwrap_stat(copy, &st) != 0) return HFZ_E_NO_ACCESS;
  *mode = static_cast<int>(st.st_mode & (S_IFMT | 07777));
  return 0;
}

int hfzfs_file_size(const char* path, int64_t* size) {
  if (path == nullptr || size == nullptr) return HFZ_E_INVALID_INPUT;
  char copy[HFZ_PATH_MAX];
  std::snprintf(copy, sizeof copy, "%s", path);
  struct stat st;
  if (ntlangwrap_stat(copy, &st) != 0) return HFZ_E_NO_ACCESS;
  *size = static_cast<int64_t>(st.st_size);
  return 0;
}

int hfzfs_register_std_filesystem() {
  // The methods are entered between this setup call and the one with 0 near the end. If the type
  // is refused, nothing is registered and the result is 0.
  if (!hfz_loc_register_setup(HfzStdFilesystem)) return 0;
  reg(HfzDeviceIdx, PLM_CALL_F, HFZ_LOC_METHOD(F, std_device_idx));
  reg(HfzHostIdx, PLM_CALL_F, HFZ_LOC_METHOD(F, std_host_idx));
  reg(HfzPathIdx, PLM_CALL_F, HFZ_LOC_METHOD(F, std_path_idx));
  reg(HfzClaimLocation, PLM_CALL_FPPP, HFZ_LOC_METHOD(FPPP, hfzfs_claim_location));
  reg(HfzGetLocationString, PLM_CALL_FPPS, HFZ_LOC_METHOD(FPPS, std_location));
  // The native and the neutral text come from the same function, so both carry the host and device
  // prefixes when those slices are set.
  reg(HfzGetNeutralLocation, PLM_CALL_FPPS, HFZ_LOC_METHOD(FPPS, std_location));
  // Streams.
  reg(HfzFgetc, PLM_CALL_FL, HFZ_LOC_METHOD(FL, std_fgetc));
  reg(HfzUngetc, PLM_CALL_FLI, HFZ_LOC_METHOD(FLI, std_ungetc));
  reg(HfzDbgShowStream, PLM_CALL_FL, HFZ_LOC_METHOD(FL, std_dbg_show_stream));
  reg(HfzOpen, PLM_CALL_FLPIII, HFZ_LOC_METHOD(FLPIII, std_open));
  reg(HfzFopen, PLM_CALL_FLPPIPII, HFZ_LOC_METHOD(FLPPIPII, std_fopen));
  reg(HfzCloseFile, PLM_CALL_FL, HFZ_LOC_METHOD(FL, std_close_file));
  reg(HfzSetbuf, PLM_CALL_FLP, HFZ_LOC_METHOD(FLP, std_setbuf));
  reg(HfzGetFilePosition, PLM_CALL_FLP, HFZ_LOC_METHOD(FLP, std_get_position));
  reg(HfzSetFilePosition, PLM_CALL_FLP, HFZ_LOC_METHOD(FLP, std_set_position));
  reg(HfzRewindFile, PLM_CALL_FL, HFZ_LOC_METHOD(FL, std_rewind));
  reg(HfzUnwindFile, PLM_CALL_FL, HFZ_LOC_METHOD(FL, std_unwind));
  reg(HfzReadFile, PLM_CALL_FLPPI, HFZ_LOC_METHOD(FLPPI, std_read));
  reg(HfzFseek, PLM_CALL_FLPIII, HFZ_LOC_METHOD(FLPIII, std_fseek));
  reg(HfzFgets, PLM_CALL_FLPPI, HFZ_LOC_METHOD(FLPPI, std_fgets));
  reg(HfzWriteFile, PLM_CALL_FLPII, HFZ_LOC_METHOD(FLPII, std_write));
  reg(HfzFputs, PLM_CALL_FLP, HFZ_LOC_METHOD(FLP, std_fputs));
  reg(HfzCopyThruCookie, PLM_CALL_FLFLPP, HFZ_LOC_METHOD(FLFLPP, std_copy_thru_cookie));
  reg(HfzFlushFile, PLM_CALL_FL, HFZ_LOC_METHOD(FL, std_flush));
  // Directories.
  reg(HfzMakeDir, PLM_CALL_F, HFZ_LOC_METHOD(F, std_make_dir));
  reg(HfzRemoveDir, PLM_CALL_F, HFZ_LOC_METHOD(F, std_remove_dir));
  reg(HfzMoveDir, PLM_CALL_FF, HFZ_LOC_METHOD(FF, std_move_dir));
  reg(HfzDirOpen, PLM_CALL_FLPPPI, HFZ_LOC_METHOD(FLPPPI, std_dir_open));
  reg(HfzDirClose, PLM_CALL_FL, HFZ_LOC_METHOD(FL, std_dir_close));
  reg(HfzDirReadNext, PLM_CALL_FLPPPI, HFZ_LOC_METHOD(FLPPPI, std_dir_read_next));
  reg(HfzDirCacheEligible, PLM_CALL_FP, HFZ_LOC_METHOD(FP, std_dir_cache_eligible));
  reg(HfzDirCacheInvalid, PLM_CALL_FLP, HFZ_LOC_METHOD(FLP, std_dir_cache_invalid));
  reg(HfzMakeParent, PLM_CALL_FF, HFZ_LOC_METHOD(FF, std_make_parent));
  reg(HfzIsFolder, PLM_CALL_F, HFZ_LOC_METHOD(F, std_is_folder));
  // Attributes.
  reg(HfzAccess, PLM_CALL_FII, HFZ_LOC_METHOD(FII, std_access));
  reg(HfzGetFileTime, PLM_CALL_FPPP, HFZ_LOC_METHOD(FPPP, std_file_time));
  reg(HfzGetMode, PLM_CALL_FP, HFZ_LOC_METHOD(FP, std_get_mode));
  reg(HfzGetFileSize, PLM_CALL_FP, HFZ_LOC_METHOD(FP, std_get_size));
  reg(HfzGetOwners, PLM_CALL_FPPP, HFZ_LOC_METHOD(FPPP, std_get_owners));
  reg(HfzChmod, PLM_CALL_FI, HFZ_LOC_METHOD(FI, std_chmod));
  reg(HfzChown, PLM_CALL_FPP, HFZ_LOC_METHOD(FPP, std_chown));
  reg(HfzGetAvailBlocks, PLM_CALL_FPP, HFZ_LOC_METHOD(FPP, std_avail_blocks));
  reg(HfzMakeHidden, PLM_CALL_F, HFZ_LOC_METHOD(F, std_make_hidden));
  // File operations.
  reg(HfzDeleteFile, PLM_CALL_F, HFZ_LOC_METHOD(F, std_delete));
  reg(HfzTruncateFile, PLM_CALL_FLP, HFZ_LOC_METHOD(FLP, std_truncate));
  reg(HfzRenameFile, PLM_CALL_FPP, HFZ_LOC_METHOD(FPP, std_rename));
  reg(HfzCaseSensitiveLoc, PLM_CALL_F, HFZ_LOC_METHOD(F, std_case_sensitive));
  reg(HfzIsRemoteMounted, PLM_CALL_F, HFZ_LOC_METHOD(F, std_is_remote_mounted));
  hfz_loc_register_setup(0);
  return hfz_register_stdio_location();
}

int hfzfs_register_unc() {
  if (!hfz_loc_register_setup(HfzUNC)) return 0;
  // The standard methods are taken over first, and the two registrations after it then put the UNC
  // forms of claiming and type guarantee in their place.
  hfz_loc_type_inherit_all(HfzUNC, HfzStdFilesystem);
  hfz_loc_method_register(HfzUNC, HfzClaimLocation, PLM_CALL_FPPP, HFZ_LOC_METHOD(FPPP, unc_claim));
  hfz_loc_method_register(HfzUNC, HfzLocGuaranteesType, PLM_CALL_F, HFZ_LOC_METHOD(F, unc_guarantees_type));
  hfz_loc_register_setup(0);
  return 1;
}
