// The universal file-system location: location methods of type 2 over the
// universal layer's C functions.
#include "fileaccess/hfz_uni.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_string.h"
#include "basictk/baselib/ziz_strlib.h"
#include "basictk/unifiles/unidrive.h"
#include "basictk/unifiles/unifile.h"
#include "basictk/unifiles/uniloc.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/ptr_array.h"
#include "coretools/udata.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wildcard.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_wrap.h"
#include "fileaccess/ptime.h"
#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"

namespace {

// Texts longer than this are no names of this layer.
constexpr int32_t kMaxConverted = 1 << 16;

// ---- Names ----

typedef int32_t (*Converter)(const char*, char*, int32_t);

// The converter's answer is read as 0 for done, a negative value for failure and a positive value
// for the buffer size it needs. An answer of 3000, say, leads to a second call with a 3000-byte
// buffer, and anything but 0 from that call is a failure. The out string is assigned after success
// alone, so a caller's old text survives a failed conversion.
bool convert(Converter fn, const char* text, std::string& out) {
  if (text == nullptr) return false;
  char buffer[HFZ_PATH_MAX];
  const int32_t rc = fn(text, buffer, sizeof buffer);
  if (rc == 0) {
    out = buffer;
    return true;
  }
  // The limit is 1 << 16, or 65536: a size of 65536 is still tried and 65537 is refused before the
  // buffer is allocated.
  if (rc < 0 || rc > kMaxConverted) return false;
  std::vector<char> big(static_cast<size_t>(rc));
  if (fn(text, big.data(), rc) != 0) return false;
  out = big.data();
  return true;
}

// This layer's own text and the universal layer's names are two different forms and may differ in
// length. Offsets counted in one form therefore cannot be used in the other; unifs_claim_location
// shows how to carry one across.
bool to_native(const char* text, std::string& out) { return convert(uni_name_to_native, text, out); }
bool from_native(const char* text, std::string& out) { return convert(uni_name_from_native, text, out); }

// Copies into a caller's buffer of HFZ_PATH_MAX characters; false when too long.
bool copy_out(const std::string& text, void* buffer) {
  // The test is >= because the terminating zero is copied too, so the longest text accepted has
  // HFZ_PATH_MAX - 1 characters. A null buffer is refused in the same way as a text that is too
  // long.
  if (buffer == nullptr || text.size() >= HFZ_PATH_MAX) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// The object's full path (or its all-slices path) in the universal form.
// 0, the path getter's code, or 11 when it cannot be converted.
int native_path(VykFile* f, std::string& out) {
  char path[HFZ_PATH_MAX];
  const int rc = hfz_get_path(f, path);
  if (rc != 0) return rc;
  return to_native(path, out) ? 0 : HFZ_E_NOT_VALID;
}

// A negative lower, which is also the default, takes the plain path getter. Zero and above is
// handed to the extended getter. uni_access_method is the caller that passes its own value
// through; the others rely on the default.
int native_all_slices(VykFile* f, std::string& out, int lower = -1) {
  char path[HFZ_PATH_MAX];
  const int rc = lower < 0 ? hfz_get_path_parts(f, 0x3F, path) : hfz_get_path_parts_ex(f, 0x3F, path, lower);
  if (rc != 0) return rc;
  return to_native(path, out) ? 0 : HFZ_E_NOT_VALID;
}

// Gives the location text of the object instead of its full path. The transaction methods use it
// because a transaction belongs to a location and not to one file in it.
int native_location(VykFile* f, std::string& out) {
  char text[HFZ_PATH_MAX];
  const int rc = hfz_get_location_string(f, text, nullptr);
  if (rc != 0) return rc;
  return to_native(text, out) ? 0 : HFZ_E_NOT_VALID;
}

// !call: 0 when the universal call succeeded, 1 when it failed.
int negate(int32_t ok) { return ok ? 0 : 1; }

// ---- Location slices ----

int32_t set_location_slices(void* target, const char* host, const char* device, const char* path) {
  // Callback for uni_parse_name, with target being the VykFile under construction. 0 tells the
  // parser to go on and 1 reports a failure.
  auto* f = static_cast<VykFile*>(target);
  const char* parts[3] = {host, device, path};
  for (int i = 0; i < 3; ++i) {
    std::string back;
    // A null part fails here, since convert refuses null. The slices are stored one at a time in
    // the order host, device, path, so a failure on the path leaves the new host and device
    // already in the object.
    if (!from_native(parts[i], back)) return 1;
    // The object keeps its attachments (its drive handle among them).
    if (hfz_set_part(f, i, back.c_str(), static_cast<int>(back.size()), 0) != 0) return 1;
  }
  return 0;
}

// Counterpart of set_location_slices, used by uni_location_string. The slices are copied as they
// stand, without conversion, so the string built from them is still in this layer's form;
// uni_location has to run to_native on it before it can ask the universal layer. Each output needs
// room for 256 characters.
void get_location_slices(void* target, char* host, char* device, char* path) {
  const auto* f = static_cast<const VykFile*>(target);
  char* outs[3] = {host, device, path};
  for (int i = 0; i < 3; ++i) hfz_slice_copy(f, i, outs[i], 256);
}

// ---- Handles ----

void copy_handle(void* value, void** out) {
  // unifs_handle_kind registers this together with uni_free. A copied attachment thus holds the
  // handle that uni_copy_handle returns, and each object can release its own.
  if (out) *out = uni_copy_handle(static_cast<const uniHandle*>(value));
}

// A missing slot and a slot with nothing open both give null, so callers need one test on the
// result instead of two.
uniBufferedFile* stream_of(void** slot) {
  return slot != nullptr ? static_cast<uniBufferedFile*>(*slot) : nullptr;
}

uniDirIter* listing_of(void** slot) { return slot != nullptr ? static_cast<uniDirIter*>(*slot) : nullptr; }

// ---- Claim and location texts ----

int uni_claim(VykFile* f, void* text, void* colon, void* consumed) {
  return unifs_claim_location(f, static_cast<const char*>(text), static_cast<const char*>(colon),
                              static_cast<int*>(consumed));
}

// Appends to a text already in the buffer. *position is the offset to write at on entry and the
// offset of the new end on success: with 4 on entry and a location of 10 characters it becomes 14.
// On failure it keeps its old value.
int uni_location(VykFile* f, void* buffer, void* position, int16_t capacity) {
  auto* out = static_cast<char*>(buffer);
  int* pos = static_cast<int*>(position);
  // The offset must lie inside the buffer, from 0 to capacity - 1. This keeps the space handed on,
  // capacity - *pos, at 1 or more.
  if (out == nullptr || pos == nullptr || *pos < 0 || *pos >= capacity) return HFZ_E_INVALID_INPUT;
  int32_t length = 0;
  if (!uni_location_string(out + *pos, f, capacity - *pos, &length, get_location_slices))
    return HFZ_E_INVALID_INPUT;
  // An attached handle is taken as proof that the location belongs to the universal layer. Without
  // one, the text just built is tested by asking for a handle; the null output argument means that
  // nothing is kept. If the test fails, the appended text is cut off again so that the buffer ends
  // where it did before.
  if (unifs_get_uni_handle(f, 0) == nullptr) {
    std::string native;
    if (!to_native(out + *pos, native) || !uni_get_handle(native.c_str(), nullptr)) {
      out[*pos] = '\0';
      return HFZ_E_INVALID_INPUT;
    }
  }
  *pos += length;
  return 0;
}

int uni_neutral_location(VykFile* f, void* buffer, void* position, int16_t capacity) {
  // Asking with create set attaches a handle when there is none yet. uni_location then finds it
  // and skips its own test of the name.
  if (unifs_get_uni_handle(f, 1) == nullptr) return HFZ_E_INVALID_INPUT;
  return uni_location(f, buffer, position, capacity);
}

// ---- Streams ----

int uni_fgetc(VykFile*, void** slot) {
  // The byte is read as unsigned so that 0xFF comes back as 255 and stays distinct from -1. The
  // value -1 covers both the end of the data and a failed read.
  unsigned char c = 0;
  int64_t n = 0;
  return uni_fread(stream_of(slot), &c, 1, &n) && n == 1 ? c : -1;
}

// Nothing is pushed back: the stream position moves one byte towards the start, so the next read
// gives the byte stored in the file, whatever c was. At position 0 there is nothing to step back
// over and the answer is 1.
int uni_ungetc(VykFile*, void** slot, int c) {
  dbg_err_info("unifs_ungetc", "this can be slow, and ignores %d", c);
  int64_t at = 0;
  uniBufferedFile* file = stream_of(slot);
  if (!uni_ftell(file, &at) || at == 0) return 1;
  return negate(uni_fseek(file, at - 1));
}

int uni_dbg_show_stream(VykFile*, void** slot) {
  if (stream_of(slot) != nullptr) vyk_printf("     HfzUniStream\n");
  return 0;
}

// mode: 0 read, 1 write, 2 read and write.
int unifs_open(VykFile* f, void** slot, char* path, int mode, int fallback) {
  if (slot == nullptr) return HFZ_E_INVALID_INPUT;
  char local[HFZ_PATH_MAX];
  // A caller that passes a buffer gets the object's path in it and must provide HFZ_PATH_MAX
  // characters. Without one, the path goes to a local buffer.
  if (path == nullptr) path = local;
  int rc = hfz_get_path(f, path);
  if (rc != 0) return rc;
  std::string native;
  if (!to_native(path, native)) return HFZ_E_NOT_VALID;
  uniBufferedFile* file = uni_fopen(native.c_str(), mode);
  const size_t n = native.size();
  // The second try needs all of these: the caller asked for it, the open is for reading, the
  // object is not of the type that takes names literally, and the name ends in a dot and one
  // character. "bolt.prt.3" is then tried again as "bolt.prt". Writing is left out so that a
  // failed write cannot land on another file.
  if (file == nullptr && fallback == 1 && mode == 0 && f->type != HFZ_TYPE_NONE && n >= 2 &&
      native[n - 2] == '.') {
    // A read of version N that finds nothing tries the name without it.
    native.resize(n - 2);
    file = uni_fopen(native.c_str(), mode);
    // The object is changed to version 0 so that it names the file that was in fact opened.
    if (file != nullptr) hfz_set_version(f, 0);
  }
  if (file == nullptr) return 1;
  *slot = file;
  return 0;
}

int uni_open(VykFile* f, void** slot, void* path, int flags, int, int fallback) {
  // Masking with HFZ_O_ACCMODE leaves the access part, which unifs_open reads as 0, 1 or 2. Other
  // bits in flags are dropped here.
  return unifs_open(f, slot, static_cast<char*>(path), flags & HFZ_O_ACCMODE, fallback);
}

int uni_fopen_method(VykFile* f, void** slot, void* path, void* mode, int fallback, void*, int, int) {
  const char* m = static_cast<const char*>(mode);
  if (m == nullptr) return HFZ_E_INVALID_INPUT;
  // The access is derived from the letters, wherever they stand in the mode text: "r" gives 0,
  // "wb" gives 1 and "rw" gives 2.
  int access = 0;
  if (std::strchr(m, 'w') != nullptr) access = std::strchr(m, 'r') != nullptr ? 2 : 1;
  return unifs_open(f, slot, static_cast<char*>(path), access, fallback);
}

int uni_close_file(VykFile*, void** slot) {
  if (slot == nullptr) return HFZ_E_INVALID_INPUT;
  // The slot is emptied right after this. Later calls then see no stream, and those that test for
  // one answer HFZ_E_INVALID_INPUT instead of using a stream that is closed.
  uni_fclose(stream_of(slot));
  *slot = nullptr;
  return 0;
}

int uni_setbuf_method(VykFile*, void** slot, void* buffer) {
  uniBufferedFile* file = stream_of(slot);
  if (file == nullptr) return HFZ_E_INVALID_INPUT;
  return negate(uni_setbuf(file, buffer, 0, 512));
}

// The position is 64 bits wide. out must point at an int64_t, as a plain int would be overrun;
// uni_set_position reads the same width back.
int uni_get_position(VykFile*, void** slot, void* out) {
  uniBufferedFile* file = stream_of(slot);
  if (file == nullptr || out == nullptr) return HFZ_E_INVALID_INPUT;
  return negate(uni_ftell(file, static_cast<int64_t*>(out)));
}

int uni_set_position(VykFile*, void** slot, void* in) {
  uniBufferedFile* file = stream_of(slot);
  if (file == nullptr || in == nullptr) return HFZ_E_INVALID_INPUT;
  return negate(uni_fseek(file, *static_cast<int64_t*>(in)));
}

int uni_rewind_method(VykFile*, void** slot) {
  uniBufferedFile* file = stream_of(slot);
  return file == nullptr ? HFZ_E_INVALID_INPUT : negate(uni_rewind(file));
}

int uni_unwind_method(VykFile*, void** slot) {
  uniBufferedFile* file = stream_of(slot);
  return file == nullptr ? HFZ_E_INVALID_INPUT : negate(uni_unwind(file));
}

// Three outcomes are kept apart: 1 for a failed read, with the count left alone; HFZ_E_QUIT for a
// read that gave no bytes, with the count set to 0; and 0 for data. A short read is a success:
// when 30 of 100 bytes arrive, the answer is 0 and the count is 30, so callers must look at the
// count.
int uni_read(VykFile*, void** slot, void* buffer, void* count_out, int size) {
  if (size < 0) return HFZ_E_INVALID_INPUT;
  int64_t n = 0;
  if (!uni_fread(stream_of(slot), buffer, size, &n)) return 1;
  if (count_out) *static_cast<int*>(count_out) = static_cast<int>(n);
  return n == 0 ? HFZ_E_QUIT : 0;
}

// Each request is refused without touching the stream. Positions are set through uni_set_position,
// which takes an offset from the start.
int uni_fseek_method(VykFile*, void**, void*, int, int, int) { return 1; }

// Follows the protocol of uni_read: 1 is a failure, HFZ_E_QUIT means no characters were obtained,
// and the length is stored in both remaining cases when the caller wants it.
int uni_fgets_method(VykFile*, void** slot, void* buffer, void* length_out, int size) {
  int64_t n = 0;
  if (!uni_fgets(stream_of(slot), static_cast<char*>(buffer), size, &n)) return 1;
  if (length_out) *static_cast<int*>(length_out) = static_cast<int>(n);
  return n == 0 ? HFZ_E_QUIT : 0;
}

int uni_write(VykFile*, void** slot, void* data, int length, int) {
  if (length < 0) return HFZ_E_INVALID_INPUT;
  return negate(uni_fwrite(stream_of(slot), data, length));
}

// The length comes from strlen, so the terminating zero is not written and no line end is added.
int uni_fputs(VykFile*, void** slot, void* text) {
  if (text == nullptr) return HFZ_E_INVALID_INPUT;
  return negate(uni_fwrite(stream_of(slot), text, static_cast<int64_t>(std::strlen(static_cast<const char*>(text)))));
}

int uni_copy_thru_cookie(VykFile*, void**, VykFile*, void**, void*, void*) {
  dbg_err_crash("unifs_copy_thru_cookie", "NOT IMPLEMENTED");
  return 1;
}

int uni_flush(VykFile*, void** slot) { return negate(uni_fflush(stream_of(slot))); }

int uni_truncate(VykFile*, void**, void*) {
  dbg_err_crash("unifs_truncate_file", "NOT IMPLEMENTED");
  return 1;
}

// ---- Files and folders ----

template <int32_t (*Call)(const char*)>
int all_slices_call(VykFile* f) {
  // The universal function is a template argument, so each use becomes a separate function with
  // the plain one-object signature that the method table needs. Making and removing folders and
  // deleting files share this body.
  std::string native;
  const int rc = native_all_slices(f, native);
  return rc != 0 ? rc : negate(Call(native.c_str()));
}

int uni_move_dir_method(VykFile* from, VykFile* to) {
  std::string a, b;
  // Both names are converted before anything is moved, so a target that cannot be named leaves the
  // source folder where it is. The first failing code is returned.
  int rc = native_path(from, a);
  if (rc == 0) rc = native_path(to, b);
  return rc != 0 ? rc : negate(uni_move_dir(a.c_str(), b.c_str()));
}

// Answers yes or no, not a status: 1 means access is granted, and 0 covers both a refusal and a
// path that cannot be built.
int uni_access_method(VykFile* f, int mode, int lower) {
  std::string native;
  if (native_all_slices(f, native, lower) != 0) return 0;
  // The mask keeps the three low bits; a mode of 12 is asked as 4. The higher values 8, 16 and 32
  // carry other questions, which uni_supports_method puts to uni_access directly.
  return uni_access(native.c_str(), mode & 7) ? 1 : 0;
}

int uni_file_time_method(VykFile* f, void* t1, void* t2, void* t3) {
  std::string native;
  const int rc = native_all_slices(f, native);
  if (rc != 0) return rc;
  // The universal call fills all three times at once, so it gets a local array. Callers may pass
  // null for the times they do not need.
  int64_t times[3];
  if (!uni_file_time(native.c_str(), times)) return 1;
  void* outs[3] = {t1, t2, t3};
  for (int i = 0; i < 3; ++i)
    if (outs[i]) ptime_from_time(static_cast<ptime*>(outs[i]), times[i]);
  return 0;
}

int uni_file_size_method(VykFile* f, void* out) {
  std::string native;
  const int rc = native_all_slices(f, native);
  return rc != 0 ? rc : negate(uni_file_size(native.c_str(), static_cast<int64_t*>(out)));
}

// A folder is reported as HFZ_E_EXIST, and 0 means no folder or a path that could not be built.
// Callers test for nonzero here, whereas uni_is_virtual_folder_method says yes with 0.
int uni_is_folder_method(VykFile* f) {
  std::string native;
  if (native_all_slices(f, native) != 0) return 0;
  return uni_is_folder(native.c_str()) ? HFZ_E_EXIST : 0;
}

int uni_is_virtual_folder_method(VykFile* f) {
  std::string native;
  const int rc = native_all_slices(f, native);
  if (rc != 0) return rc;
  return uni_is_virtual_folder(native.c_str()) ? 0 : 1;
}

// ---- Directories ----

int uni_dir_open_method(VykFile* f, void** slot, void* text, void* pattern, void* information, int flag) {
  if (slot == nullptr) return HFZ_E_INVALID_INPUT;
  // A slot that already holds a listing is rewound and used again. The text, pattern and flag of
  // this call are then ignored, so a different pattern needs a close first. HFZ_E_NOT_CACHABLE is
  // the answer for success here, and callers must not take it for an error.
  if (uniDirIter* open = listing_of(slot)) return uni_dir_reset(open) ? HFZ_E_NOT_CACHABLE : 1;
  uniHandle* h = unifs_get_uni_handle(f, 1);
  if (h == nullptr) return 1;
  std::string native;
  if (!to_native(static_cast<const char*>(text), native)) return HFZ_E_NOT_VALID;
  uniDirIter* iter = uni_dir_open(h, native.c_str(), static_cast<const char*>(pattern),
                                  static_cast<uniDetailRecord**>(information), flag);
  if (iter == nullptr) return 1;
  *slot = iter;
  // Universal folders are never kept in the directory cache.
  return HFZ_E_NOT_CACHABLE;
}

// The iterator is closed and the slot emptied even when the object has lost its handle, so that
// the listing does not leak. The answer is still 1 in that case, as it is when there was no
// listing.
int uni_dir_close_method(VykFile* f, void** slot) {
  uniHandle* h = unifs_get_uni_handle(f, 0);
  uniDirIter* iter = listing_of(slot);
  if (iter != nullptr) {
    uni_dir_close(h, iter);
    *slot = nullptr;
  }
  return h == nullptr || iter == nullptr ? 1 : 0;
}

// Filters arrive as untyped pointers. filter_takes_kind must match the real signature, because the
// pointer is cast on its word: nonzero selects the four-argument form, which also receives the
// folder flag.
typedef int (*DirFilter3)(VykFile*, const char*, void*);
typedef int (*DirFilter4)(VykFile*, const char*, int, void*);

// Reads on until an entry passes the filter and then stores its path and kind in the caller's
// object. A filter answers 0 to accept a name and nonzero to skip it. The end of the listing is
// HFZ_E_QUIT; a name that cannot be converted ends the call with HFZ_E_NOT_VALID.
int uni_dir_read_next_method(VykFile* dir, void** slot, void* entry_out, void* filter, void* user,
                             int filter_takes_kind) {
  uniDirIter* iter = listing_of(slot);
  auto* entry = static_cast<VykFile*>(entry_out);
  if (iter == nullptr || !hfz_valid(entry)) return HFZ_E_INVALID_INPUT;
  std::string name;
  int32_t folder = 0;
  for (;;) {
    char native[HFZ_PATH_MAX];
    if (!uni_dir_read_next(iter, native, sizeof native, &folder)) return HFZ_E_QUIT;
    if (!from_native(native, name)) return HFZ_E_NOT_VALID;
    if (filter == nullptr) break;
    const int skip = filter_takes_kind
                         ? reinterpret_cast<DirFilter4>(filter)(dir, name.c_str(), folder, user)
                         : reinterpret_cast<DirFilter3>(filter)(dir, name.c_str(), user);
    if (skip == 0) break;
  }
  // Listed names are names, not patterns.
  const int was_on = glob_set_special_chars();
  const int rc = hfz_set_path_ex(entry, dir, name.c_str(), folder ? 1 : 0);
  // The switch is shared state, so it is put back to what it was before. A caller that had already
  // turned it on keeps it on, and the result is held in rc so that a failure restores it as well.
  if (!was_on) glob_reset_special_chars();
  return rc;
}

// Together with HFZ_E_NOT_CACHABLE from the open method, these answers keep listings out of the
// directory cache: no folder is eligible, and a cached one would count as outdated.
int uni_dir_cache_eligible(VykFile*, void*) { return 0; }
int uni_dir_cache_invalid(VykFile*, void**, void*) { return 1; }
int uni_dir_can_open_subset(VykFile*) { return 0; }

// Appends one file-access object per folder name of the iterator, then closes it.
void add_folder_objects(VykFile*** list, uniDirIter* iter, bool mark) {
  // Takes over the iterator: past this test, each way out of the loop reaches the close at the
  // end. Callers must not use or close it afterwards.
  if (iter == nullptr) return;
  char native[HFZ_PATH_MAX];
  int32_t folder = 0;
  while (uni_dir_read_next(iter, native, sizeof native, &folder)) {
    std::string name;
    // A name that cannot be converted, or a failed allocation, ends the loop, and the objects
    // already in the list stay there. A name whose claim is refused costs that one entry: its
    // object is freed and the loop goes on.
    if (!from_native(native, name)) break;
    VykFile* object = nullptr;
    if (hfz_alloc_vyk_file(&object) != 0) break;
    if (hfz_claim_path(object, name.c_str(), UniFilesystem) != 0) {
      hfz_free_vyk_file(&object);
      continue;
    }
    object->type = HFZ_TYPE_DIRECTORY;
    if (mark) hfz_set_folder_mark(object, 1);
    // The list receives the pointer, so the object now belongs to whoever owns the list and is not
    // freed here.
    xar_alloc_or_append(list, 1, sizeof(VykFile*), 10, &object);
  }
  uni_dir_close(nullptr, iter);
}

int uni_top_level_folders_method(void* list, void* box) {
  const int flags = unifs_open_box_flags(box);
  // A box that wants disks alone gets no folders from this location. That is a success with
  // nothing added, so 0 is returned before the list is even checked.
  if (flags & 0x20) return 0;
  auto* holder = static_cast<VykFile***>(list);
  if (holder == nullptr) return HFZ_E_INVALID_INPUT;
  add_folder_objects(holder, uni_top_level_folders(flags, 1), false);
  // The second group is fetched when there is a box, and its objects carry the folder mark that
  // tells them from the first group.
  if (box != nullptr) add_folder_objects(holder, uni_top_level_folders(flags, 2), true);
  return 0;
}

void append_text(char*** holder, const std::string& text) {
  // The list stores the pointer to this copy and not the characters, so the text needs memory of
  // its own that outlives the caller's string.
  auto* copy = static_cast<char*>(getmem(static_cast<int>(text.size()) + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  xar_alloc_or_append(holder, 1, sizeof(char*), 10, &copy);
}

int uni_browser_shortcuts_method(void* box, void* l1, void* l2, void* l3) {
  const int flags = unifs_open_box_flags(box);
  if (flags & 0x20) return 1;
  const char* const* arrays[3] = {};
  const int32_t count = uni_browser_shortcuts(flags, &arrays[0], &arrays[1], &arrays[2]);
  char*** lists[3] = {static_cast<char***>(l1), static_cast<char***>(l2), static_cast<char***>(l3)};
  for (int32_t i = 0; i < count; ++i) {
    std::string texts[3];
    // All three texts of a row are converted before one is appended. A row that fails thus adds
    // nothing, and the lists, which belong together by index, stay equally long. Rows added
    // earlier remain when 1 is returned.
    for (int k = 0; k < 3; ++k)
      if (!from_native(arrays[k][i], texts[k])) return 1;
    for (int k = 0; k < 3; ++k)
      if (lists[k] != nullptr) append_text(lists[k], texts[k]);
  }
  return count == 0 ? 1 : 0;
}

int uni_get_ui_info_method(VykFile*, VykFile* folder, void* name_out, void* label_out, void* flag_out,
                           void*) {
  if (!hfz_valid(folder) || folder->type != HFZ_TYPE_DIRECTORY) return 1;
  std::string native;
  if (native_all_slices(folder, native) != 0) return 1;
  char name[HFZ_PATH_MAX * 2];
  char icon[HFZ_PATH_MAX * 2];
  wchar16 label[HFZ_PATH_MAX];
  int32_t isDrive = 0;
  if (!uni_get_ui_info(native.c_str(), name, label, icon, HFZ_PATH_MAX, &isDrive)) return 1;
  if (flag_out) *static_cast<int*>(flag_out) = isDrive;
  // zizWcsLen counts characters without the terminator, hence the + 1 and the factor for 16-bit
  // units. The caller's label buffer needs room for up to HFZ_PATH_MAX such units.
  if (label_out) std::memcpy(label_out, label, (zizWcsLen(label) + 1) * sizeof(wchar16));
  // A folder that is not a drive ends here with HFZ_E_NOT_FOUND, but its label and flag have
  // already been delivered. Callers can use those two despite the code; the name is supplied for
  // drives.
  if (!isDrive) return HFZ_E_NOT_FOUND;
  std::string back;
  if (!from_native(name, back) || (name_out && !copy_out(back, name_out))) return 1;
  return 0;
}

int uni_top_parent_name_method(VykFile* f, void* out) {
  std::string native;
  // All failures are folded into 1: no path, no parent, a name that does not convert, or a result
  // too long for the caller's HFZ_PATH_MAX buffer.
  if (native_all_slices(f, native) != 0) return 1;
  char parent[HFZ_PATH_MAX * 4];
  if (!uni_top_parent_name(native.c_str(), parent, sizeof parent)) return 1;
  std::string back;
  return from_native(parent, back) && copy_out(back, out) ? 0 : 1;
}

int uni_make_parent_method(VykFile* file, VykFile* parent) {
  if (!hfz_valid(file) || !hfz_valid(parent)) return HFZ_E_NOT_VALID;
  // The parent starts as a copy of the file and is then stripped down. Passing the same object
  // twice is allowed and turns the file itself into its parent.
  if (parent != file && hfz_copy(file, parent) != 0) return HFZ_E_NOT_VALID;
  std::string native;
  if (native_location(file, native) != 0) return HFZ_E_NOT_VALID;
  // uni_make_parent shortens the text in place, so it gets a writable copy; the size passed
  // includes the terminator. An empty result means there is nothing above, which is reported as
  // HFZ_E_ROOT_DIR before the name, extension, version and type of the parent are touched.
  std::vector<char> text(native.begin(), native.end());
  text.push_back('\0');
  if (!uni_make_parent(text.data(), static_cast<int32_t>(text.size()))) return HFZ_E_NOT_VALID;
  if (text[0] == '\0') return HFZ_E_ROOT_DIR;
  // The parent is a folder: no name of its own.
  hfz_set_part(parent, HFZ_PART_NAME, "", 0, 0);
  hfz_set_part(parent, HFZ_PART_EXT, "", 0, 0);
  parent->version = 0;
  parent->type = HFZ_TYPE_DIRECTORY;
  // The parser writes host, device and path into the parent through set_location_slices, which
  // leaves the name and extension cleared above as they are.
  return uni_parse_name(text.data(), parent, unifs_get_uni_handle(parent, 1), nullptr,
                        set_location_slices)
             ? 0
             : 1;
}

// ---- Detail views ----

int uni_has_detail_configs(VykFile* folder, void* out, void*) {
  // The detail view methods look the handle up without creating one. A folder that has not
  // received a handle, for instance through uni_dir_open_method, is answered as having no detail
  // data. This one returns 0 then, because its result is not a status where 0 means success.
  uniHandle* h = unifs_get_uni_handle(folder, 0);
  return h ? uni_dir_has_detail_configs(h, static_cast<uniDetailRecord**>(out)) : 0;
}

int uni_get_detail_configs(VykFile* folder, void* names_out, void* wide_out, void* current_out, void*) {
  uniHandle* h = unifs_get_uni_handle(folder, 0);
  const int32_t count = h ? uni_dir_get_detail_configs(h) : 0;
  if (count <= 0) return 1;
  std::vector<std::string> names;
  std::vector<std::vector<wchar16>> wides;
  for (int32_t i = 0; i < count; ++i) {
    char name[HFZ_PATH_MAX];
    std::vector<wchar16> wide(HFZ_PATH_MAX);
    std::string back;
    // A configuration that cannot be read or converted is left out of both lists, so a name and
    // its wide text keep the same index. The lists may therefore be shorter than count.
    if (uni_dir_detail_config_name(h, nullptr, i, name, wide.data(), HFZ_PATH_MAX) &&
        from_native(name, back)) {
      names.push_back(back);
      wides.push_back(wide);
    }
  }
  // -1 stays in place when the universal layer does not report a current configuration.
  int32_t current = -1;
  uni_dir_current_detail_config(h, nullptr, &current);
  if (current_out) *static_cast<int*>(current_out) = current;
  // The pointers are collected after both vectors are complete. Taken inside the loop above, they
  // could dangle, because a growing vector moves its strings, and short ones carry their
  // characters inside the object.
  std::vector<const char*> np;
  std::vector<const wchar16*> wp;
  for (size_t i = 0; i < names.size(); ++i) {
    np.push_back(names[i].c_str());
    wp.push_back(wides[i].data());
  }
  if (names_out) str_xar_set(np.data(), static_cast<int>(np.size()), static_cast<char***>(names_out));
  if (wide_out) wstr_xar_set(wp.data(), static_cast<int>(wp.size()), static_cast<wchar16***>(wide_out));
  return 0;
}

int uni_set_detail_config(VykFile* folder, void* name, void*) {
  uniHandle* h = unifs_get_uni_handle(folder, 0);
  std::string native;
  if (h == nullptr || !to_native(static_cast<const char*>(name), native)) return 1;
  return negate(uni_dir_set_detail_config(h, nullptr, native.c_str()));
}

int uni_free_detail_config_data(void*) { return 0; }

int uni_allowed_disp_modes(VykFile* folder, void* a, void* b) {
  uniHandle* h = unifs_get_uni_handle(folder, 0);
  return h && uni_dir_allowed_disp_modes(h, static_cast<int32_t*>(a), static_cast<int32_t*>(b)) ? 0 : 1;
}

// Returns a number of columns and not a status, so a folder without a handle has 0 of them.
// uni_get_column_info, by contrast, uses 0 for success.
int uni_num_detail_columns(VykFile* folder, void* out) {
  uniHandle* h = unifs_get_uni_handle(folder, 0);
  return h ? uni_dir_num_detail_columns(h, static_cast<uniDetailRecord**>(out)) : 0;
}

int uni_get_column_info(VykFile* folder, void* record, int column, void* first, void* name,
                        void* title, void* second) {
  uniHandle* h = unifs_get_uni_handle(folder, 0);
  return h && uni_dir_get_column_info(h, static_cast<uniDetailRecord*>(record), column,
                                      static_cast<int32_t*>(first), static_cast<const char**>(name),
                                      static_cast<const wchar16**>(title), static_cast<int32_t*>(second))
             ? 0
             : 1;
}

int uni_get_entry_info(VykFile* folder, void**, VykFile* entry, int unused1, int column, int,
                       void* record, void* text_out, void* unused2, void*) {
  uniHandle* h = unifs_get_uni_handle(folder, 0);
  if (h == nullptr) return 1;
  // The folder goes down in its all-slices form and the entry as its full path. Despite their
  // names, unused1 and unused2 are both passed on to the universal layer.
  std::string dir, name;
  if (native_all_slices(folder, dir) != 0 || native_path(entry, name) != 0) return 1;
  return negate(uni_dir_get_entry_info(h, static_cast<uniDetailRecord*>(record), dir.c_str(),
                                       name.c_str(), unused1, column, unused2,
                                       static_cast<const wchar16**>(text_out)));
}

int uni_rls_entry_info(VykFile* folder, void* information) {
  uniHandle* h = unifs_get_uni_handle(folder, 0);
  return h && uni_dir_rls_entry_info(h, static_cast<uniDetailRecord**>(information)) ? 0 : 1;
}

// ---- Queries of the drive ----

int uni_quick_subclass(VykFile* f, void* value) {
  std::string native;
  const int rc = native_path(f, native);
  return rc != 0 ? rc : negate(uni_quick_subclass_check(native.c_str(), value));
}

int uni_library_search_method(VykFile* dir, void* found_file, void* wide_text) {
  // This object serves as input and output: its name and extension say what to search for, and a
  // hit replaces its path. It is left unchanged when nothing is found.
  auto* found = static_cast<VykFile*>(found_file);
  std::string folder, name, search;
  int rc = native_all_slices(dir, folder);
  if (rc != 0) return rc;
  char base[HFZ_PATH_MAX];
  rc = hfz_get_path_parts(found, HFZ_MASK_NAME | HFZ_MASK_EXT, base);
  if (rc != 0) return rc;
  if (!to_native(base, name)) return HFZ_E_NOT_VALID;
  zizCSBuf narrow;
  if (wide_text != nullptr) narrow.assignWide(static_cast<const wchar16*>(wide_text));
  if (!to_native(narrow.c_str(), search)) return HFZ_E_NOT_VALID;
  char result[HFZ_PATH_MAX * 4];
  if (!uni_library_search(folder.c_str(), name.c_str(), search.c_str(), result, sizeof result))
    return HFZ_E_NOT_FOUND;
  std::string back;
  if (!from_native(result, back)) return HFZ_E_NOT_VALID;
  return hfz_set_path(found, back.c_str());
}

int uni_ugc_tag_control_method(VykFile* f, void* value) {
  std::string native;
  if (native_path(f, native) != 0) return 0;
  // The answer is translated to this layer's flags: 1 becomes 128, 2 becomes 64 and the rest 0.
  // Since 0 is also returned when the path cannot be built, callers cannot tell that failure from
  // no control.
  switch (uni_ugc_tag_control(native.c_str(), static_cast<const wchar16*>(value))) {
    case 1:
      return 128;
    case 2:
      return 64;
    default:
      return 0;
  }
}

int uni_ugc_tag_hint_method(VykFile* f, int count, void* hint) {
  std::string native;
  const int rc = native_path(f, native);
  return rc != 0 ? rc : negate(uni_ugc_tag_hint(native.c_str(), count, static_cast<const wchar16* const*>(hint)));
}

int uni_get_file_version_method(VykFile* f, int kind, void* out) {
  if (!hfz_valid(f) || f->type == HFZ_TYPE_UNDETERMINED) return HFZ_E_NOT_VALID;
  auto* version = static_cast<int*>(out);
  if (version == nullptr) return HFZ_E_INVALID_INPUT;
  std::string native;
  const int rc = native_path(f, native);
  if (rc != 0) return rc;
  // For these names the version is 0 when the file can be accessed and -1 when it cannot. Both
  // come with result 0, so callers must look at the version to learn whether the file is there.
  if (f->type == HFZ_TYPE_NONE) {
    // A name taken literally has no versions; only "the highest" is asked.
    if (kind != 1) return 1;
    *version = uni_access(native.c_str(), 0) ? 0 : -1;
    return 0;
  }
  int32_t v = 0;
  // Kinds other than 1 and 2 are asked as 0; kind 5, for example, is sent as 0. The answer goes to
  // a local first, so the caller's version is unchanged after a failure.
  if (!uni_get_file_version(native.c_str(), kind == 1 || kind == 2 ? kind : 0, &v)) return 1;
  *version = v;
  return 0;
}

// ---- Transactions and neutral data ----

// Requests in the universal layer's terms; texts owned here.
struct ConvertedRequests {
  std::vector<uniTxnRequest> requests;
  // The requests hold raw addresses of these characters as integers. Each string is allocated
  // separately so that it stays put when the vector grows; strings stored directly would move, and
  // short ones would take their characters along. The struct must outlive the universal call that
  // reads the requests.
  std::vector<std::unique_ptr<std::string>> texts;
};

void convert_requests(int count, const HfzTxnRequest* in, ConvertedRequests& out) {
  // A negative count reserves nothing and skips the loop, and a null request array gives an empty
  // result. Requests can be dropped below, so callers pass on the size of the result and not their
  // own count.
  out.requests.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (int i = 0; in != nullptr && i < count; ++i) {
    const HfzTxnRequest& r = in[i];
    // Starts as a plain copy of kind and value. Kinds 3, 4 and 5 keep that value, while the other
    // known kinds replace it with one the universal layer understands.
    uniTxnRequest u{r.kind, r.value};
    switch (r.kind) {
      case 0:
        u.value = uni_open_mode(static_cast<int32_t>(r.value));
        break;
      case 1: {
        const char* text = reinterpret_cast<const char*>(r.value);
        out.texts.push_back(std::make_unique<std::string>(text ? text : ""));
        u.value = reinterpret_cast<intptr_t>(out.texts.back()->c_str());
        break;
      }
      case 2: {
        std::string native;
        // The continue belongs to the for loop, so it also skips the push_back after the switch. A
        // file whose path cannot be converted drops out without failing the whole call.
        if (native_path(reinterpret_cast<VykFile*>(r.value), native) != 0) continue;
        out.texts.push_back(std::make_unique<std::string>(native));
        u.value = reinterpret_cast<intptr_t>(out.texts.back()->c_str());
        break;
      }
      case 3:
      case 4:
      case 5:
        break;
      case 6:
        u.value = hfz_to_uni_retrmode(static_cast<int>(r.value));
        break;
      default:
        continue;  // unknown kinds are dropped
    }
    out.requests.push_back(u);
  }
}

int uni_open_transaction_method(VykFile* f, int count, void* requests) {
  std::string native;
  const int rc = native_location(f, native);
  if (rc != 0) return rc;
  // Declared here and not inside a helper, because the texts it owns must stay alive until
  // uni_open_transaction has returned.
  ConvertedRequests c;
  convert_requests(count, static_cast<const HfzTxnRequest*>(requests), c);
  return negate(uni_open_transaction(native.c_str(), static_cast<int32_t>(c.requests.size()),
                                     c.requests.data()));
}

int uni_test_transaction_method(VykFile* f, int count, void* requests, void* out1, void* out2) {
  std::string native;
  const int rc = native_location(f, native);
  if (rc != 0) return rc;
  ConvertedRequests c;
  convert_requests(count, static_cast<const HfzTxnRequest*>(requests), c);
  return negate(uni_test_transaction(native.c_str(), static_cast<int32_t>(c.requests.size()),
                                     c.requests.data(), static_cast<int32_t*>(out1),
                                     static_cast<const uintptr_t**>(out2)));
}

int uni_close_transaction_method(VykFile* f, int abort, void* out1, void* out2) {
  std::string native;
  const int rc = native_location(f, native);
  if (rc != 0) return rc;
  // The flag is turned round: the universal call takes 1 to complete the transaction and 0 to
  // abort it. When the call fails, HFZ_E_ABORTED tells that an abort was under way, and 1 stands
  // for a failed completion.
  if (uni_close_transaction(native.c_str(), abort ? 0 : 1, static_cast<int32_t*>(out1),
                            static_cast<const uintptr_t**>(out2)))
    return 0;
  return abort ? HFZ_E_ABORTED : 1;
}

int uni_txn_msg_get_info_method(void* message, void* kind_out, void* out1, void* out2) {
  int32_t kind = 0;
  if (!uni_txn_msg_get_info(static_cast<const uniTxnMessage*>(message), &kind,
                            static_cast<intptr_t*>(out1), static_cast<intptr_t*>(out2)))
    return 1;
  // Kinds 0 to 3 are passed on unchanged. Others are reported as -1 while the call still succeeds,
  // so callers need a branch for it.
  if (kind_out) *static_cast<int*>(kind_out) = kind >= 0 && kind <= 3 ? kind : -1;
  return 0;
}

int uni_txn_msg_free_method(void* message) {
  // message is the address of the caller's message pointer here, whereas
  // uni_txn_msg_get_info_method takes the message itself. Mixing the two up compiles, since both
  // are untyped.
  return negate(uni_txn_msg_free(static_cast<uniTxnMessage**>(message)));
}

int uni_get_neutral_data_method(VykFile* f, int count, void* keys, void* out1, void* out2) {
  static std::string path;  // the layer's process-wide path buffer
  const int rc = native_path(f, path);
  if (rc != 0) return rc;
  return negate(uni_get_neutral_data(path.c_str(), count, static_cast<const int32_t*>(keys),
                                     static_cast<int32_t*>(out1), static_cast<const uintptr_t**>(out2)));
}

int uni_put_neutral_data_method(VykFile* f, int count, void* items) {
  // Separate from the buffer in uni_get_neutral_data_method, so a put does not overwrite the path
  // that the last get left there.
  static std::string path;
  const int rc = native_path(f, path);
  if (rc != 0) return rc;
  return negate(uni_put_neutral_data(path.c_str(), count, static_cast<const int32_t*>(items)));
}

int uni_guarantees_type_method(VykFile* f) {
  std::string native;
  if (native_path(f, native) != 0) return 1;
  // 0 means that the type is guaranteed. 1 means that it is not, or that the path could not be
  // built.
  return uni_guarantees_type(native.c_str()) ? 0 : 1;
}

int uni_properties_url_method(VykFile* f, void* out) {
  std::string native;
  if (native_path(f, native) != 0) return 1;
  char url[HFZ_PATH_MAX * 4];
  if (!uni_properties_url(native.c_str(), url, sizeof url)) return 1;
  // An empty address is neither a success nor an error: -1 says the query worked but there is no
  // page for this object. The caller's buffer is not written in that case.
  if (url[0] == '\0') return -1;
  std::string back;
  return from_native(url, back) && copy_out(back, out) ? 0 : 1;
}

int uni_uses_inst_index_method(VykFile* f) {
  std::string native;
  if (native_location(f, native) != 0) return 1;
  return uni_uses_inst_index(native.c_str());
}

int uni_supports_method(VykFile* f, int method) {
  std::string native;
  if (native_path(f, native) != 0) return 0;
  // The folder operations depend on the drive, so they are asked through uni_access, and with
  // values that the mask in uni_access_method would cut off. Other methods count as supported once
  // the path can be built.
  switch (method) {
    case HfzMakeDir:
      return uni_access(native.c_str(), 8);
    case HfzRemoveDir:
      return uni_access(native.c_str(), 32);
    case HfzMoveDir:
      return uni_access(native.c_str(), 16);
    default:
      return 1;
  }
}

int uni_transaction_owner_method(VykFile* f, VykFile* owner) {
  std::string native;
  const int rc = native_location(f, native);
  if (rc != 0) return rc;
  char name[HFZ_PATH_MAX * 4];
  // The owner object is recycled after the name has been obtained and converted. A transaction
  // without an owner, or a name that does not convert, thus leaves the caller's object as it was.
  if (!uni_transaction_owner(native.c_str(), name, sizeof name)) return HFZ_E_CANT_OPEN;
  std::string back;
  if (!from_native(name, back)) return HFZ_E_NOT_VALID;
  VykFile* target = owner;
  if (hfz_recycle_vyk_file(&target) != 0) return HFZ_E_NOT_VALID;
  const int claimed = hfz_claim_path(target, back.c_str(), UniFilesystem);
  if (claimed != 0) return claimed;
  target->type = HFZ_TYPE_DIRECTORY;
  return 0;
}

int content_kind(int dependency) {
  // The 0x8 bit outranks the low three bits: 0xA gives 5, although its low bits alone would give
  // 2. Otherwise 2, 3 and 4 stand for themselves, 5 to 7 give -1, and 0 and 1 both give 1. Bits
  // above 0x8 are ignored, so 0x12 gives 2.
  if (dependency & 0x8) return 5;
  switch (dependency & 7) {
    case 2:
    case 3:
    case 4:
      return dependency & 7;
    case 5:
    case 6:
    case 7:
      return -1;
    default:
      return 1;
  }
}

int uni_set_content_hints_method(VykFile* f) {
  std::string native;
  int rc = native_path(f, native);
  if (rc != 0) return rc;
  const HfzContentHints* hints = nullptr;
  int dependency = 0, flags = 0;
  rc = hfz_get_content_hints(f, &hints, &dependency, &flags);
  if (rc != 0) return rc;
  zizCSBuf model;
  // An object can have no hints while the call above still succeeds. The model buffer is then
  // passed on as constructed, and the kind comes from the dependency alone.
  if (hints != nullptr) model.assignWide(hints->model);
  return negate(uni_set_content_hints(native.c_str(), model.c_str(), content_kind(dependency),
                                      hfz_to_uni_retrmode(flags)));
}

int uni_free_method(VykFile* f) {
  std::string native;
  if (native_path(f, native) != 0) return 1;
  // Frees the data the universal layer keeps under this name. The handle attached to the object is
  // a separate thing and stays; it goes through uni_free when its attachment is removed.
  return negate(uni_free_data(native.c_str()));
}

int uni_is_transient_method(VykFile* f) {
  std::string native;
  if (native_path(f, native) != 0) return 1;
  return uni_is_transient(native.c_str());
}

int uni_get_versioning_method(VykFile* f) {
  std::string native;
  // The result is a value and not a status: a path that cannot be built reads as 0, and otherwise
  // the universal layer's answer is passed through unchanged.
  if (native_path(f, native) != 0) return 0;
  return uni_get_versioning(native.c_str());
}

// ---- Method table, in registration order ----

struct MethodRow {
  int method;
  HfzLocFunc function;
};

// Each row first casts its function to the typedef of its exact signature, so the compiler rejects
// an adapter whose parameters do not fit; after HFZ_LOC_FUNC that check is gone. A new method
// needs the typedef its callers use. The table is static, so the returned pointer stays valid.
const MethodRow* method_rows(int* count) {
  static const MethodRow kRows[] = {
      {HfzClaimLocation, HFZ_LOC_FUNC(static_cast<HfzLocFPPP>(uni_claim))},
      {HfzGetLocationString, HFZ_LOC_FUNC(static_cast<HfzLocFPPS>(uni_location))},
      {HfzGetNeutralLocation, HFZ_LOC_FUNC(static_cast<HfzLocFPPS>(uni_neutral_location))},
      {HfzDbgShowStream, HFZ_LOC_FUNC(static_cast<HfzLocFL>(uni_dbg_show_stream))},
      {HfzOpen, HFZ_LOC_FUNC(static_cast<HfzLocFLPIII>(uni_open))},
      {HfzFopen, HFZ_LOC_FUNC(static_cast<HfzLocFLPPIPII>(uni_fopen_method))},
      {HfzCloseFile, HFZ_LOC_FUNC(static_cast<HfzLocFL>(uni_close_file))},
      {HfzSetbuf, HFZ_LOC_FUNC(static_cast<HfzLocFLP>(uni_setbuf_method))},
      {HfzGetFilePosition, HFZ_LOC_FUNC(static_cast<HfzLocFLP>(uni_get_position))},
      {HfzSetFilePosition, HFZ_LOC_FUNC(static_cast<HfzLocFLP>(uni_set_position))},
      {HfzRewindFile, HFZ_LOC_FUNC(static_cast<HfzLocFL>(uni_rewind_method))},
      {HfzUnwindFile, HFZ_LOC_FUNC(static_cast<HfzLocFL>(uni_unwind_method))},
      {HfzFseek, HFZ_LOC_FUNC(static_cast<HfzLocFLPIII>(uni_fseek_method))},
      {HfzFgetc, HFZ_LOC_FUNC(static_cast<HfzLocFL>(uni_fgetc))},
      {HfzUngetc, HFZ_LOC_FUNC(static_cast<HfzLocFLI>(uni_ungetc))},
      {HfzReadFile, HFZ_LOC_FUNC(static_cast<HfzLocFLPPI>(uni_read))},
      {HfzFgets, HFZ_LOC_FUNC(static_cast<HfzLocFLPPI>(uni_fgets_method))},
      {HfzWriteFile, HFZ_LOC_FUNC(static_cast<HfzLocFLPII>(uni_write))},
      {HfzFputs, HFZ_LOC_FUNC(static_cast<HfzLocFLP>(uni_fputs))},
      {HfzFlushFile, HFZ_LOC_FUNC(static_cast<HfzLocFL>(uni_flush))},
      {HfzCopyThruCookie, HFZ_LOC_FUNC(static_cast<HfzLocFLFLPP>(uni_copy_thru_cookie))},
      {HfzGetFileTime, HFZ_LOC_FUNC(static_cast<HfzLocFPPP>(uni_file_time_method))},
      {HfzGetFileSize, HFZ_LOC_FUNC(static_cast<HfzLocFP>(uni_file_size_method))},
      {HfzMakeDir, HFZ_LOC_FUNC(static_cast<HfzLocF>(all_slices_call<uni_make_dir>))},
      {HfzRemoveDir, HFZ_LOC_FUNC(static_cast<HfzLocF>(all_slices_call<uni_remove_dir>))},
      {HfzMoveDir, HFZ_LOC_FUNC(static_cast<HfzLocFF>(uni_move_dir_method))},
      {HfzDirOpen, HFZ_LOC_FUNC(static_cast<HfzLocFLPPPI>(uni_dir_open_method))},
      {HfzDirClose, HFZ_LOC_FUNC(static_cast<HfzLocFL>(uni_dir_close_method))},
      {HfzDirReadNext, HFZ_LOC_FUNC(static_cast<HfzLocFLPPPI>(uni_dir_read_next_method))},
      {HfzDirCacheInvalid, HFZ_LOC_FUNC(static_cast<HfzLocFLP>(uni_dir_cache_invalid))},
      {HfzDirCacheEligible, HFZ_LOC_FUNC(static_cast<HfzLocFP>(uni_dir_cache_eligible))},
      {HfzAccess, HFZ_LOC_FUNC(static_cast<HfzLocFII>(uni_access_method))},
      {HfzDeleteFile, HFZ_LOC_FUNC(static_cast<HfzLocF>(all_slices_call<uni_delete_file>))},
      {HfzTruncateFile, HFZ_LOC_FUNC(static_cast<HfzLocFLP>(uni_truncate))},
      {HfzDirCanOpenSubset, HFZ_LOC_FUNC(static_cast<HfzLocF>(uni_dir_can_open_subset))},
      {HfzIsVirtualFolder, HFZ_LOC_FUNC(static_cast<HfzLocF>(uni_is_virtual_folder_method))},
      {HfzTopLevelFolders, HFZ_LOC_FUNC(static_cast<HfzLocPP>(uni_top_level_folders_method))},
      {HfzGetUIInfo, HFZ_LOC_FUNC(static_cast<HfzLocFFPPPP>(uni_get_ui_info_method))},
      {HfzGetBrowserShortcuts, HFZ_LOC_FUNC(static_cast<HfzLocPPPP>(uni_browser_shortcuts_method))},
      {HfzTopParentName, HFZ_LOC_FUNC(static_cast<HfzLocFP>(uni_top_parent_name_method))},
      {HfzIsFolder, HFZ_LOC_FUNC(static_cast<HfzLocF>(uni_is_folder_method))},
      {HfzMakeParent, HFZ_LOC_FUNC(static_cast<HfzLocFF>(uni_make_parent_method))},
      {HfzLibrarySearch, HFZ_LOC_FUNC(static_cast<HfzLocFPP>(uni_library_search_method))},
      {HfzOpenTransaction, HFZ_LOC_FUNC(static_cast<HfzLocFIP>(uni_open_transaction_method))},
      {HfzTestTransaction, HFZ_LOC_FUNC(static_cast<HfzLocFIPPP>(uni_test_transaction_method))},
      {HfzCloseTransaction, HFZ_LOC_FUNC(static_cast<HfzLocFIPP>(uni_close_transaction_method))},
      {HfzGetTransactionOwner, HFZ_LOC_FUNC(static_cast<HfzLocFF>(uni_transaction_owner_method))},
      {HfzTxnMsgGetInfo, HFZ_LOC_FUNC(static_cast<HfzLocPPPP>(uni_txn_msg_get_info_method))},
      {HfzTxnMsgFree, HFZ_LOC_FUNC(static_cast<HfzLocP>(uni_txn_msg_free_method))},
      {HfzLocUGCTagControl, HFZ_LOC_FUNC(static_cast<HfzLocFP>(uni_ugc_tag_control_method))},
      {HfzLocUgcTagHint, HFZ_LOC_FUNC(static_cast<HfzLocFIP>(uni_ugc_tag_hint_method))},
      {HfzLocGetVersioning, HFZ_LOC_FUNC(static_cast<HfzLocF>(uni_get_versioning_method))},
      {HfzGetFileVersion, HFZ_LOC_FUNC(static_cast<HfzLocFIP>(uni_get_file_version_method))},
      {HfzGetNeutralData, HFZ_LOC_FUNC(static_cast<HfzLocFIPPP>(uni_get_neutral_data_method))},
      {HfzPutNeutralData, HFZ_LOC_FUNC(static_cast<HfzLocFIP>(uni_put_neutral_data_method))},
      {HfzQuickSubclassCheck, HFZ_LOC_FUNC(static_cast<HfzLocFP>(uni_quick_subclass))},
      {HfzDirAllowedDispModes, HFZ_LOC_FUNC(static_cast<HfzLocFPP>(uni_allowed_disp_modes))},
      {HfzDirGetColumnInfo, HFZ_LOC_FUNC(static_cast<HfzLocFPIPPPP>(uni_get_column_info))},
      {HfzDirNumDetailColumns, HFZ_LOC_FUNC(static_cast<HfzLocFP>(uni_num_detail_columns))},
      {HfzDirGetEntryInfo, HFZ_LOC_FUNC(static_cast<HfzLocFLFIIIPP>(uni_get_entry_info))},
      {HfzDirRlsEntryInfo, HFZ_LOC_FUNC(static_cast<HfzLocFP>(uni_rls_entry_info))},
      {HfzDirHasDetailConfigs, HFZ_LOC_FUNC(static_cast<HfzLocFPP>(uni_has_detail_configs))},
      {HfzDirGetDetailConfigs, HFZ_LOC_FUNC(static_cast<HfzLocFPPPP>(uni_get_detail_configs))},
      {HfzDirSetDetailConfig, HFZ_LOC_FUNC(static_cast<HfzLocFPP>(uni_set_detail_config))},
      {HfzDirFreeDetailConfigData, HFZ_LOC_FUNC(static_cast<HfzLocP>(uni_free_detail_config_data))},
      {HfzLocUsesInstIndex, HFZ_LOC_FUNC(static_cast<HfzLocF>(uni_uses_inst_index_method))},
      {HfzGetPropertiesURL, HFZ_LOC_FUNC(static_cast<HfzLocFP>(uni_properties_url_method))},
      {HfzLocGuaranteesType, HFZ_LOC_FUNC(static_cast<HfzLocF>(uni_guarantees_type_method))},
      {HfzLocIsTransient, HFZ_LOC_FUNC(static_cast<HfzLocF>(uni_is_transient_method))},
      {HfzSetContentHints, HFZ_LOC_FUNC(static_cast<HfzLocF>(uni_set_content_hints_method))},
      {HfzFree, HFZ_LOC_FUNC(static_cast<HfzLocF>(uni_free_method))},
      {HfzLocSupportsMethod, HFZ_LOC_FUNC(static_cast<HfzLocFI>(uni_supports_method))},
  };
  *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}

}  // namespace

// ---- Public ----

int unifs_handle_kind() {
  // The kind is registered on the first call and the same number is returned from then on. With
  // uni_free as the release function, removing an attachment of this kind also gives up its
  // handle.
  static const int kind = udata_register_kind(uni_free, copy_handle, nullptr);
  return kind;
}

// The returned handle belongs to the object's attachment, so callers must not free it, and it is
// good while that attachment lasts. With create 0 this is a mere lookup; with create 1 a handle is
// made from the current full path and kept for later calls.
uniHandle* unifs_get_uni_handle(VykFile* file, int create) {
  if (!hfz_valid(file)) return nullptr;
  void** slot = hfz_get_attachment(file, unifs_handle_kind(), 0);
  if (slot != nullptr && *slot != nullptr) return static_cast<uniHandle*>(*slot);
  if (!create) return nullptr;
  char path[HFZ_PATH_MAX];
  if (hfz_get_path(file, path) != 0) {
    dbg_err_info("unifs_get_uni_handle", "can't get name");
    return nullptr;
  }
  std::string native;
  uniHandle* handle = nullptr;
  if (!to_native(path, native) || !uni_get_handle(native.c_str(), &handle)) {
    dbg_err_info("unifs_get_uni_handle", "not unilocation %s", path);
    return nullptr;
  }
  // The slot is created after the handle has been obtained, so a name that is no universal
  // location leaves no empty attachment behind.
  slot = hfz_get_attachment(file, unifs_handle_kind(), 1);
  if (slot == nullptr) {
    dbg_err_info("unifs_get_uni_handle", "no appinfo");
    // The handle has not been stored anywhere yet, so nobody else would release it.
    uni_free(handle);
    return nullptr;
  }
  *slot = handle;
  return handle;
}

int unifs_claim_location(VykFile* file, const char* text, const char*, int* consumed) {
  // A location of this kind needs a colon in the text. The check is made on the text itself, and
  // the colon pointer the caller offers is not used.
  if (text == nullptr || std::strchr(text, ':') == nullptr) return HFZ_E_INVALID_INPUT;
  std::string native;
  if (!to_native(text, native)) return HFZ_E_INVALID_INPUT;
  uniHandle* handle = unifs_get_uni_handle(file, 0);
  if (handle != nullptr) {
    // A handle kept from an earlier name of another drive is no help here.
    zizCSBuf local;
    if (handle->drive == nullptr || !handle->drive->claimName(native.c_str(), local)) {
      // Removing the attachment releases the old handle through the registered uni_free. The local
      // pointer must be cleared with it, so that a fresh handle for the new name is fetched below.
      udata_remove_kind(&file->attachments, unifs_handle_kind());
      handle = nullptr;
    }
  }
  // Records who owns the handle. One that was already attached belongs to the object and must
  // survive a failure here; one obtained below is ours, to be freed on failure or attached on
  // success.
  const bool had = handle != nullptr;
  if (!had && !uni_get_handle(native.c_str(), &handle)) return HFZ_E_INVALID_INPUT;
  int32_t claimed = 0;
  int rc = 0;
  if (!uni_parse_name(native.c_str(), file, handle, consumed ? &claimed : nullptr, set_location_slices)) {
    rc = had ? HFZ_E_INVALID_INPUT : 1;
  } else if (consumed != nullptr) {
    std::string rest;
    // claimed counts characters of the native form, but the caller wants a count in its own text.
    // The unclaimed tail is converted back and its length subtracted: if the text has 20
    // characters and the tail converts to 5, 15 were consumed. The range check keeps the tail
    // pointer inside the string.
    if (claimed < 0 || static_cast<size_t>(claimed) > native.size() ||
        !from_native(native.c_str() + claimed, rest))
      rc = 1;
    else
      *consumed = static_cast<int>(std::strlen(text) - rest.size());
  }
  // An attached handle needs neither freeing nor storing, so the work ends here whatever rc is.
  // The lines below deal with a new handle.
  if (had) return rc;
  if (rc != 0) {
    uni_free(handle);
    return 1;
  }
  void** slot = hfz_get_attachment(file, unifs_handle_kind(), 1);
  if (slot == nullptr) {
    uni_free(handle);
    return 1;
  }
  *slot = handle;
  return 0;
}

int unifs_open_box_flags(void* box) {
  if (box == nullptr) return 0;
  typedef int (*BoxQuery)(void*);
  struct Query {
    const char* name;
    int bit;
  };
  static const Query kQueries[] = {{"OpenBoxIsForWriting", 0x01},
                                   {"OpenBoxIsForDirSelection", 0x02},
                                   {"OpenBoxIsForBackup", 0x04},
                                   {"OpenBoxIsSaveAs", 0x08},
                                   {"OpenBoxWantsDiskOnly", 0x20}};
  // Looked up once: the host binds them during start-up.
  static const std::vector<BoxQuery> functions = [] {
    std::vector<BoxQuery> out;
    // An unbound query is stored as null instead of being left out, because the loop below pairs
    // functions and kQueries by index. Its bit then stays 0. A query bound after the first call
    // with a box is not noticed.
    for (const Query& q : kQueries)
      out.push_back(vyk_is_bound(q.name) ? vyk_call_as<BoxQuery>(q.name) : nullptr);
    return out;
  }();
  int flags = 0;
  for (size_t i = 0; i < functions.size(); ++i)
    if (functions[i] != nullptr && functions[i](box)) flags |= kQueries[i].bit;
  // 0x10 is derived and has no query of its own: it marks a box for writing that is neither a
  // backup nor a save-as. Flags 0x01 become 0x11 and 0x03 become 0x13, while 0x09 stays as it is.
  if ((flags & 0x01) && !(flags & (0x04 | 0x08))) flags |= 0x10;
  return flags;
}

int hfz_to_uni_retrmode(int mode) {
  // The known flags fit in the three low bits, so a value of 8 or more is reported as a
  // programming error. Values from 0 to 7 pass through unchanged.
  if (mode > 7) dbg_err_crash("hfz_to_uni_retrmode", "unknown retrmode flag");
  return mode & 7;
}

void unifs_shutdown() { uni_shutdown_drives(); }

int unifs_terminate() {
  unifs_shutdown();
  return 0;
}

int unifs_register_location() {
  // Registers the attachment kind before the methods that depend on it can be called.
  unifs_handle_kind();
  if (!hfz_loc_register_setup(UniFilesystem)) return 1;
  int count = 0;
  const MethodRow* rows = method_rows(&count);
  // The call code is looked up from the method number and not taken from the row. The signature
  // cast in a row must therefore be the one that belongs to its method, or the function would be
  // called with the wrong arguments.
  for (int i = 0; i < count; ++i)
    hfz_loc_method_register(UniFilesystem, rows[i].method, hfz_method_call_code(rows[i].method),
                            rows[i].function);
  // Ends the setup begun above, and is reached after the whole table has been gone through. A
  // refused setup returns 1 earlier, with no method registered.
  hfz_loc_register_setup(0);
  return 0;
}
