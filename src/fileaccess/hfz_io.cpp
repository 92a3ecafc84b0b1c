// Opening, closing and stream input and output of file-access objects.
//
// Encode 3 converts: the file holds Shift-JIS, the text in memory is EUC.
// Encode 1 reads every byte as it is (bytes from 0x80 as half-width EUC
// characters) and writes a multi-byte character as its two code bytes;
// encode 2 reads bytes as they are and writes the JIS form. Conversion
// works through fixed buffers; the unused tail of a raw read is given back
// with one seek-and-reread.
#include "fileaccess/hfz_io.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_fresh.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_seam.h"
#include "fileaccess/hfz_std.h"
#include "basictk/report/dbg_err.h"

namespace {

std::atomic<int> g_remote_open{0};

constexpr int kRawBuffer = 1025;
constexpr int kChunk = 1024;

// 11 for an invalid or directory object, 10 when not open, else 0.
int check_open(const VykFile* f) {
  if (!hfz_valid(f) || f->type == HFZ_TYPE_DIRECTORY) return HFZ_E_NOT_VALID;
  return (f->flags & HFZ_FLAG_OPEN) ? 0 : HFZ_E_INACTIVE;
}

bool is_lead_sjis(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }

// Decodes raw bytes into dst (room bytes). Answers the raw bytes used;
// *produced the bytes written; *met set when the one-byte delimiter (not
// 0) was written.
int decode(int encode, int room, int raw_len, int* produced, char* dst, int delimiter, int* met,
           const unsigned char* raw) {
  *produced = 0;
  *met = 0;
  int used = 0;
  while (used < raw_len) {
    unsigned b = raw[used];
    int take = 1;
    wchar16 code = static_cast<wchar16>(b);
    if (encode == 3 && is_lead_sjis(b)) {
      if (used + 1 >= raw_len) break;  // the pair is cut: read it again later
      unsigned char c1 = static_cast<unsigned char>(b), c2 = raw[used + 1];
      sjis_to_jis_pair(&c1, &c2);
      code = jis_to_euc_code(static_cast<wchar16>((c1 << 8) | c2));
      take = 2;
    } else if (encode == 0 || encode == 2) {
      code = 0xFFFF;  // copied as it is
    }
    char bytes[3];
    int n;
    if (code == 0xFFFF) {
      bytes[0] = static_cast<char>(b);
      n = 1;
    } else {
      n = euc_put_char(bytes, code);
    }
    if (*produced + n > room) break;
    std::memcpy(dst + *produced, bytes, n);
    *produced += n;
    used += take;
    if (take == 1 && n == 1 && delimiter != 0 && static_cast<int>(b) == delimiter) {
      *met = 1;
      break;
    }
  }
  return used;
}

// Encodes whole EUC characters from *data into chunk (up to 1024 bytes,
// NUL-terminated). Answers the bytes put into the chunk; *left and *data
// advance past the characters taken.
int encode_chunk(int encode, int* left, const char** data, char* chunk) {
  int out = 0;
  if (encode == 0) {
    out = *left < kChunk ? *left : kChunk;
    std::memcpy(chunk, *data, out);
    *data += out;
    *left -= out;
    chunk[out] = '\0';
    return out;
  }
  while (*left > 0) {
    wchar16 code = 0;
    int used = euc_to_wchar(&code, *data, *left);
    if (used == 0) {  // a character cut at the end of the data: as it is
      used = 1;
      code = static_cast<unsigned char>(**data);
    }
    unsigned char bytes[2];
    int n;
    if (used == 1) {
      bytes[0] = static_cast<unsigned char>(**data);
      n = 1;
    } else {
      wchar16 jis = encode == 1 ? code : euc_to_jis_code(code);
      unsigned char c1 = static_cast<unsigned char>(jis >> 8), c2 = static_cast<unsigned char>(jis);
      if (encode == 3) jis_to_sjis_pair(&c1, &c2);
      if (c1 == 0) {
        bytes[0] = c2;
        n = 1;
      } else {
        bytes[0] = c1;
        bytes[1] = c2;
        n = 2;
      }
    }
    if (out + n > kChunk) break;
    std::memcpy(chunk + out, bytes, n);
    out += n;
    *data += used;
    *left -= used;
  }
  chunk[out] = '\0';
  return out;
}

// Puts the position just behind the used bytes of a read that began at
// `at`. A 64-bit position move; the location's seek-and-reread serves
// locations without one.
void give_back(VykFile* f, void* raw, int64_t at, int used, int read) {
  int64_t to = at + used;
  if (hfzloc_call_FLP(f, HfzSetFilePosition, &to) == -1 && at <= INT32_MAX)
    hfzloc_call_FLPIII(f, HfzFseek, raw, used - read, static_cast<int>(at), used);
}

// Reads into dst with conversion, stopping after the delimiter (0: none).
int read_converted(VykFile* f, int size, int* count, char* dst, int delimiter) {
  int total = 0, left = size, met = 0;
  unsigned char raw[kRawBuffer];
  int answer = 0;
  while (left > 0 && !met) {
    int64_t at = 0;
    hfzloc_call_FLP(f, HfzGetFilePosition, &at);
    int n = 0;
    int rc = delimiter == '\n'
                 ? hfzloc_call_FLPPI(f, HfzFgets, raw, &n, kRawBuffer)
                 : hfzloc_call_FLPPI(f, HfzReadFile, raw, &n, left < kChunk ? left : kChunk);
    if (rc != 0 || n <= 0) break;
    int produced = 0;
    int used = decode(f->encode, left, n, &produced, dst + total, delimiter, &met, raw);
    if (used < n) give_back(f, raw, at, used, n);
    if (used == 0) {
      if (total == 0) answer = 1;
      break;
    }
    total += produced;
    left -= produced;
  }
  if (count) *count = total;
  if (answer != 0) return answer;
  return total == 0 ? HFZ_E_QUIT : 0;
}

// Without conversion, in multi-byte text modes: a line cut inside a
// character is shortened to its last whole character and the rest is
// read again next time.
int repair_cut_line(VykFile* f, char* buffer, int* length, int64_t at) {
  int n = *length, i = 0;
  while (i < n) {
    unsigned b = static_cast<unsigned char>(buffer[i]);
    int w = b < 0x80 ? 1 : (b == 0x8F ? 3 : 2);
    if (i + w > n) break;
    i += w;
  }
  if (i == n) return 0;
  if (i == 0) {
    *length = 0;
    buffer[0] = '\0';
    return HFZ_E_NOT_VALID;
  }
  give_back(f, buffer, at, i, n);
  *length = i;
  return 0;
}

// A location without the versioning method (-1) keeps versions, as the
// standard file system does: only an answer of 0 says it keeps none.
bool keeps_versions(VykFile* f) { return hfzloc_call_F(f, HfzLocGetVersioning) != 0; }

int remote_mounted_answer(VykFile* f) {
  if (f->flags & HFZ_FLAG_REMOTE_KNOWN) return (f->flags & HFZ_FLAG_REMOTE_MOUNTED) ? 1 : 0;
  return hfzloc_call_F(f, HfzIsRemoteMounted);
}

int write_encoded(VykFile* f, int length, const char* data, bool as_text) {
  char chunk[kChunk + 1];
  int left = length;
  int remote = remote_mounted_answer(f);
  do {
    int n = encode_chunk(f->encode, &left, &data, chunk);
    if (n == 0) return HFZ_E_INVALID_INPUT;
    int rc = as_text ? hfzloc_call_FLP(f, HfzFputs, chunk)
                     : hfzloc_call_FLPII(f, HfzWriteFile, chunk, n, remote);
    if (rc != 0) return rc;
  } while (left > 0);
  return 0;
}

// The directory listing of the path's directory, after a write open of a
// location other than the standard file system (whose wrappers notice).
void invalidate_after_open(VykFile* f, const char* path) {
  if (f->location != HfzStdFilesystem && path[0] != '\0') hfz_dir_cache_invalidate_path(path);
}

}  // namespace

// ---- Open and close ----

int hfz_open(VykFile* file, int kind, const char* mode) {
  if (!hfz_valid(file) || file->type == HFZ_TYPE_DIRECTORY) return HFZ_E_NOT_VALID;
  if (mode == nullptr) return HFZ_E_INVALID_INPUT;
  if (hfz_is_local_host(file) != 1 || (file->flags & HFZ_FLAG_OPEN)) return HFZ_E_CANT_OPEN;
  if (file->location == NoLocation) file->location = HfzStdFilesystem;
  const HfzContentHints* hints = nullptr;
  int dependency = 0, flags = 0;
  hfz_get_content_hints(file, &hints, &dependency, &flags);
  if (kind == 2 && std::strchr(mode, 'w') == nullptr) return HFZ_E_CANT_OPEN;
  int version = 1;
  if (keeps_versions(file) && !(dependency & 0x8)) {
    int rc = hfz_get_file_version(file, kind, &version);
    if (rc != 0) return rc;
  }
  file->version = static_cast<int16_t>(version);
  char path[HFZ_PATH_MAX] = "";
  int rc = hfzloc_call_FLPPIPII(file, HfzFopen, path, const_cast<char*>(mode), version,
                                hints ? const_cast<wchar16*>(hints->model) : nullptr, dependency,
                                flags);
  if (rc != 0) return rc;
  file->flags |= HFZ_FLAG_OPEN;
  hfz_update_remote_count(file, 1);
  if (mode[0] != 'r' && mode[0] != 'R') invalidate_after_open(file, path);
  return 0;
}

int hfz_open_ex(VykFile* file, int kind, int flags, int permission) {
  if (!hfz_valid(file) || file->type == HFZ_TYPE_DIRECTORY) return HFZ_E_NOT_VALID;
  if (hfz_is_local_host(file) != 1 || (file->flags & HFZ_FLAG_OPEN)) return HFZ_E_CANT_OPEN;
  if (file->location == NoLocation) file->location = HfzStdFilesystem;
  if (kind == 2 && !(flags & 0x100)) return HFZ_E_CANT_OPEN;
  int version = 0;
  int rc = hfz_get_file_version(file, kind, &version);
  if (rc != 0) return rc;
  file->version = static_cast<int16_t>(version);
  char path[HFZ_PATH_MAX] = "";
  rc = hfzloc_call_FLPIII(file, HfzOpen, path, flags, permission, version);
  if (rc != 0) return rc;
  file->flags |= HFZ_FLAG_OPEN;
  hfz_update_remote_count(file, 1);
  if (flags & 0x100) invalidate_after_open(file, path);
  return 0;
}

int hfz_close(VykFile* file) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (!(file->flags & HFZ_FLAG_OPEN)) return HFZ_E_INACTIVE;
  int rc = 0;
  if (file->type == HFZ_TYPE_DIRECTORY) {
    char text[HFZ_PATH_MAX] = "";
    hfz_get_location_string(file, text, nullptr);
    if (file->flags & HFZ_FLAG_DIR_BORROWED) {
      // The listing belongs to the cache entry that lent it.
      file->handle = nullptr;
      file->flags &= ~HFZ_FLAG_DIR_BORROWED;
      int position = -1;
      VykFile* donor = nullptr;
      if (hfz_dir_from_cache(text, nullptr, &position, 1, nullptr, 0) == 1)
        donor = hfz_dir_cache_entry_dir(position);
      if (donor != nullptr)
        donor->flags &= ~HFZ_FLAG_DIR_LENT;
      else
        dbg_err_crash("hfz_close", "can't find donor of borrowed stream for %s", text);
    } else if (file->flags & HFZ_FLAG_DIR_LENT) {
      dbg_err_crash("hfz_close", "can't close %s with borrowed stream", text);
      return HFZ_E_NO_ACCESS;
    } else {
      hfzloc_call_FL(file, HfzDirClose);
    }
  } else {
    rc = hfzloc_call_FL(file, HfzCloseFile);
  }
  // Closed even when the location reported a failure.
  file->flags &= ~HFZ_FLAG_OPEN;
  hfz_update_remote_count(file, 0);
  file->handle = nullptr;
  return rc;
}

int hfz_unbuffer(VykFile* file) {
  int rc = check_open(file);
  if (rc != 0) return rc;
  hfzloc_call_FLP(file, HfzSetbuf, nullptr);
  return 0;
}

const char* hfz_binary_mode(const char* mode) {
  if (mode == nullptr || std::strchr(mode, 'b') != nullptr) return mode;
  static const char* const kPairs[][2] = {{"r", "rb"},   {"w", "wb"},   {"a", "ab"},
                                          {"r+", "rb+"}, {"w+", "wb+"}, {"a+", "ab+"}};
  for (const auto& p : kPairs)
    if (std::strcmp(mode, p[0]) == 0) return p[1];
  return mode;
}

int hfz_binary_flags(int flags) { return flags | 0x8000; }

// ---- Positions ----

int hfz_get_file_position(VykFile* file, int64_t* position) {
  int rc = check_open(file);
  if (rc != 0) return rc;
  if (position == nullptr) return HFZ_E_INVALID_INPUT;
  return hfzloc_call_FLP(file, HfzGetFilePosition, position);
}

int hfz_set_file_position(VykFile* file, int64_t position) {
  int rc = check_open(file);
  if (rc != 0) return rc;
  if (position < 0) return HFZ_E_INVALID_INPUT;
  return hfzloc_call_FLP(file, HfzSetFilePosition, &position);
}

int hfz_rewind(VykFile* file) {
  int rc = check_open(file);
  return rc != 0 ? rc : hfzloc_call_FL(file, HfzRewindFile);
}

int hfz_unwind_file(VykFile* file) {
  int rc = check_open(file);
  return rc != 0 ? rc : hfzloc_call_FL(file, HfzUnwindFile);
}

int hfz_fseek(VykFile* file, void* buffer, int value, int offset, int length) {
  int rc = check_open(file);
  return rc != 0 ? rc : hfzloc_call_FLPIII(file, HfzFseek, buffer, value, offset, length);
}

// ---- Reading ----

int hfz_read_file(VykFile* file, int size, int* count, void* buffer) {
  if (size == 0) {
    if (count) *count = 0;
    return 0;
  }
  int rc = check_open(file);
  if (rc != 0) return rc;
  if (size < 0 || buffer == nullptr) return HFZ_E_INVALID_INPUT;
  if (file->encode != 0) return read_converted(file, size, count, static_cast<char*>(buffer), 0);
  return hfzloc_call_FLPPI(file, HfzReadFile, buffer, count, size);
}

int hfz_fgets(VykFile* file, int size, int* length, char* buffer) {
  int rc = check_open(file);
  if (rc != 0) return rc;
  if (buffer == nullptr || size < 1) return HFZ_E_INVALID_INPUT;
  int n = 0;
  if (file->encode != 0) {
    rc = read_converted(file, size - 1, &n, buffer, '\n');
  } else {
    bool multibyte = lang_mode_is_multibyte(lang_get_mode()) != 0;
    int64_t at = 0;
    if (multibyte) hfzloc_call_FLP(file, HfzGetFilePosition, &at);
    rc = hfzloc_call_FLPPI(file, HfzFgets, buffer, &n, size);
    if (rc != 0 || n < 0) n = 0;
    if (rc == 0 && multibyte) rc = repair_cut_line(file, buffer, &n, at);
  }
  buffer[n] = '\0';
  if (length) *length = n;
  return rc;
}

int hfz_fscanf(VykFile* file, const char* format, ...) {
  char line[HFZ_PATH_MAX + 1];
  int n = 0;
  int rc = hfz_fgets(file, HFZ_PATH_MAX + 1, &n, line);
  if (rc != 0 && rc != HFZ_E_QUIT) return rc;
  va_list args;
  va_start(args, format);
  int items = vyk_vsscanf(line, format, args);
  va_end(args);
  return items < 1 ? 1 : rc;
}

int hfz_scanbuf_create(HfzScanBuffer** out, int capacity, int minimum_fill) {
  if (out == nullptr || capacity <= 0 || minimum_fill <= 0 || minimum_fill >= capacity)
    return HFZ_E_INVALID_INPUT;
  auto* s = static_cast<HfzScanBuffer*>(getmem_or_null(sizeof(HfzScanBuffer)));
  char* text = s ? static_cast<char*>(getmem_or_null(capacity + 1)) : nullptr;
  if (text == nullptr) {
    if (s) rlsmem(s);
    return HFZ_E_NO_SPACE;
  }
  s->capacity = capacity;
  s->minimum_fill = minimum_fill;
  s->position = capacity;
  s->fill = 0;
  s->at_end = 0;
  s->buffer = text;
  *out = s;
  return 0;
}

int hfz_scanbuf_free(HfzScanBuffer** holder) {
  if (holder == nullptr || *holder == nullptr) return HFZ_E_INVALID_INPUT;
  HfzScanBuffer* s = *holder;
  if (s->buffer == nullptr || s->capacity <= 0 || s->minimum_fill <= 0) return HFZ_E_INVALID_INPUT;
  rlsmem(s->buffer);
  rlsmem(s);
  *holder = nullptr;
  return 0;
}

int hfz_scanbuf_scanf(VykFile* file, HfzScanBuffer* s, const char* format, ...) {
  if (check_open(file) != 0 || s == nullptr || s->position < 0 || s->position > s->capacity ||
      format == nullptr)
    return -1;
  if (s->position == s->capacity) {
    int n = 0;
    if (hfz_fgets(file, s->capacity + 1, &n, s->buffer) != 0) {
      s->position = -1;
      s->at_end = 1;
      return -1;
    }
    s->position = 0;
    s->fill = n;
  } else if (!s->at_end && s->position + s->minimum_fill >= s->capacity) {
    int kept = s->fill - s->position;
    std::memmove(s->buffer, s->buffer + s->position, kept);
    s->buffer[kept] = '\0';
    int n = 0;
    if (hfz_fgets(file, s->capacity - kept + 1, &n, s->buffer + kept) != 0) {
      s->at_end = 1;
      n = 0;
      s->buffer[kept] = '\0';
    }
    s->position = 0;
    s->fill = kept + n;
  }
  va_list args;
  va_start(args, format);
  int consumed = 0;
  int items = vyk_scanf(s->buffer + s->position, &consumed, format, args);
  va_end(args);
  if (items >= 1) {
    s->position += consumed;
    if (s->position > s->fill) s->position = s->fill;
  } else {
    s->at_end = 1;
    items = 0;
  }
  return items - 1;
}

// ---- Writing ----

int hfz_write_file(VykFile* file, int length, const void* data) {
  if (length == 0) return 0;
  int rc = check_open(file);
  if (rc != 0) return rc;
  if (length < 0 || data == nullptr) return HFZ_E_INVALID_INPUT;
  if (file->encode != 0) return write_encoded(file, length, static_cast<const char*>(data), false);
  return hfzloc_call_FLPII(file, HfzWriteFile, const_cast<void*>(data), length,
                           remote_mounted_answer(file));
}

int hfz_fputs(VykFile* file, const char* text) {
  int rc = check_open(file);
  if (rc != 0) return rc;
  if (text == nullptr) return HFZ_E_INVALID_INPUT;
  if (file->encode != 0) return write_encoded(file, static_cast<int>(std::strlen(text)), text, true);
  return hfzloc_call_FLP(file, HfzFputs, const_cast<char*>(text));
}

int hfz_fflush(VykFile* file) {
  int rc = check_open(file);
  return rc != 0 ? rc : hfzloc_call_FL(file, HfzFlushFile);
}

int hfz_vfprintf(VykFile* file, const char* format, va_list args) {
  const char* text = vyk_vsprintf(nullptr, format, args);
  if (text == nullptr) return 1;
  std::string copy(text);  // the formatter's buffer serves the next call
  return hfz_write_file(file, static_cast<int>(copy.size()), copy.data());
}

int hfz_fprintf(VykFile* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int rc = hfz_vfprintf(file, format, args);
  va_end(args);
  return rc;
}

int hfz_copy_through_cookie(VykFile* source, VykFile* destination, const char* cookie,
                            int* end_of_data) {
  if (!hfz_valid(source) || !hfz_valid(destination)) return HFZ_E_NOT_VALID;
  if (source->location != destination->location) {
    dbg_err_crash("hfz_copy_through_cookie", "tried to call with different locations %d and %d",
                  source->location, destination->location);
    return HFZ_E_NOT_VALID;
  }
  return hfzloc_call_FLFLPP(source, HfzCopyThruCookie, destination, const_cast<char*>(cookie),
                            end_of_data);
}

int hfzloc_supports_ugc_tag_hints(VykFile* file) { return hfzloc_supports_method(file, HfzLocUgcTagHint); }

int hfzloc_put_ugc_tag_hints(VykFile* file, int count, const wchar16** tags) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (count < 0 || tags == nullptr) return HFZ_E_INVALID_INPUT;
  if (dbg_code_is(2000)) {
    dbg_err_info("hfzloc_put_ugc_tag_hints", "Asking for %d tags", count);
    for (int i = 0; i < count; ++i) dbg_err_info("hfzloc_put_ugc_tag_hints", "Asking for %ws", tags[i]);
  }
  hfzloc_call_FIP(file, HfzLocUgcTagHint, count, tags);
  return 0;
}

// ---- Remote-open count ----

int hfz_update_remote_count(VykFile* file, int opening) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  char path[HFZ_PATH_MAX] = "";
  if (opening) {
    const VykFile* examined = file;
    if (!hfz_is_absolute(file)) examined = hfz_current_dir();
    if (examined == nullptr) return 0;
    bool remote = examined->location != HfzStdFilesystem;
    if (!remote) {
      // On this system: a directory on a network file system.
      if (hfz_get_path_parts_ex(examined, 0x06, path, 0) == 0 && path[0] != '\0')
        remote = nt_cache_is_network_path(path) != 0;
    }
    if (remote) {
      int now = ++g_remote_open;
      file->flags |= HFZ_FLAG_REMOTE_COUNTED;
      if (dbg_code_is(9998)) {
        hfz_get_path(file, path);
        dbg_err_info("hfz_update_remote_count", "increment to %d for %s", now, path);
      }
    }
  } else if (file->flags & HFZ_FLAG_REMOTE_COUNTED) {
    file->flags &= ~HFZ_FLAG_REMOTE_COUNTED;
    int now = --g_remote_open;
    if (dbg_code_is(9998)) {
      hfz_get_path(file, path);
      dbg_err_info("hfz_update_remote_count", "decrement to %d for %s", now, path);
    }
  }
  return 0;
}

int hfz_remote_open_count() { return g_remote_open; }

// ---- File names ----

int hfz_filename_converter(const char* text, int from, char* destination, int to) {
  if (text == nullptr || std::strlen(text) >= HFZ_PATH_MAX) return HFZ_E_INVALID_INPUT;
  if (from == 0 && to == 0) {
    if (destination != nullptr && destination != text) std::strcpy(destination, text);
    return 0;
  }
  if (from != 0 && to != 0) return HFZ_E_INVALID_INPUT;
  char result[HFZ_PATH_MAX + 1];
  int len = static_cast<int>(std::strlen(text));
  int answer = 0;
  if (from != 0) {
    int produced = 0, met = 0;
    int used = decode(from, HFZ_PATH_MAX - 1, len, &produced, result,
                      0, &met, reinterpret_cast<const unsigned char*>(text));
    result[produced] = '\0';
    if (used < len) {
      result[0] = '\0';
      answer = 1;
    }
  } else {
    int left = len;
    const char* data = text;
    char chunk[kChunk + 1];
    int n = encode_chunk(to, &left, &data, chunk);
    if (left > 0 || n >= HFZ_PATH_MAX) answer = 1;
    chunk[n < HFZ_PATH_MAX ? n : HFZ_PATH_MAX - 1] = '\0';
    std::strcpy(result, chunk);
  }
  if (std::strcmp(result, text) != 0)
    out_printf("hfz_filename_converter: change made\n   %s\n   %s\n", text, result);
  std::strcpy(destination != nullptr ? destination : const_cast<char*>(text), result);
  return answer;
}

int hfz_get_stream(VykFile* file, FILE** stream) {
  if (stream) *stream = nullptr;
  int rc = check_open(file);
  if (rc == HFZ_E_INACTIVE) return HFZ_E_CANT_OPEN;
  if (rc != 0) return rc;
  return hfzfs_get_stream(file, &file->handle, stream);
}

// ---- Shared standard-stream objects ----

namespace {

VykFile* shared_stream(const char* path, const char* mode) {
  VykFile* f = hfz_new_from_path(path);
  if (f == nullptr) return nullptr;
  if (hfz_open(f, 0, mode) != 0) {
    hfz_free_vyk_file(&f);
    return nullptr;
  }
  return f;
}

}  // namespace

VykFile* hfz_stdin() {
  static VykFile* f = shared_stream("stdio://in", "r");
  return f;
}

VykFile* hfz_stdout() {
  static VykFile* f = shared_stream("stdio://out", "w");
  return f;
}

VykFile* hfz_stderr() {
  static VykFile* f = shared_stream("stdio://err", "w");
  return f;
}
