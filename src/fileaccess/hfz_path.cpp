// Path parts and object queries.
#include "fileaccess/hfz_path.h"

#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/udata.h"
#include "coretools/wstr.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "basictk/report/dbg_err.h"

namespace {

// Edits and reads the slices that divide one object's path text, and answers questions about its
// location, flags and attached content hints. Slice edits end in hfz_set_part, which rewrites the
// path through hfz_str_splice and shifts the slices behind the edited one, so that offsets and
// text stay in step. Which of the first three slices holds the host, device or directory is asked
// of the object's location through hfzloc_call_F, and so are case rules, mounting and versioning.
// The attachment kinds are registered on first use, and this computer's name is fetched once and
// shared by the local-host and same-location tests.
bool part_ok(int part) { return part >= 0 && part < HFZ_PART_COUNT; }

// Index a location answers for a slice role; -1 when it has none.
int part_index(VykFile* f, int method) {
  // An answer beyond the first three slices counts as none, so callers may use a non-negative
  // result directly as a slice index.
  int idx = hfzloc_call_F(f, method);
  return idx >= 0 && idx <= 2 ? idx : -1;
}

// Writes the slice at idx (or an empty text when idx is -1) into a field.
int get_role_part(const VykFile* file, int method, char* buffer, int room) {
  // The buffer is emptied before the location is asked, so a missing role gives 0 with an empty
  // text, while 1 means the slice did not fit in room.
  if (!hfz_valid(file) || buffer == nullptr) return HFZ_E_NOT_VALID;
  buffer[0] = '\0';
  int idx = part_index(const_cast<VykFile*>(file), method);
  if (idx < 0) return 0;
  return hfz_slice_copy(file, idx, buffer, room) ? 0 : 1;
}

// Orders by length first, so "b" comes before "aa" (1 - 2 = -1). Slices lie inside one longer text
// with no terminator of their own; equal lengths keep the character comparison inside both.
int cmp_text(const char* a, int alen, const char* b, int blen, bool nocase) {
  if (alen != blen) return alen - blen;
  return nocase ? strncasecmp(a, b, alen) : std::strncmp(a, b, alen);
}

// Gives the duplicate its own record. HfzContentHints holds no pointers, so a byte copy is
// complete, and getmem matches the rlsmem in release_hints. A null value leaves the out slot
// untouched.
void copy_hints(void* value, void** out_slot) {
  if (value == nullptr) return;
  void* copy = getmem(sizeof(HfzContentHints));
  std::memcpy(copy, value, sizeof(HfzContentHints));
  *out_slot = copy;
}

// After a copy the new owner's location learns of the duplicated hints.
void relink_hints(void* value, void** out_slot, void* new_owner) {
  if (value != nullptr && out_slot != nullptr && *out_slot != nullptr && new_owner != nullptr)
    hfzloc_call_F(static_cast<VykFile*>(new_owner), HfzSetContentHints);
}

void release_hints(void* value) { rlsmem(value); }

// Copies only the pointer, so the original and the duplicate refer to the same data. The kind that
// uses this is registered without a release function, so the attachment does not own what it
// points to.
void copy_plain(void* value, void** out_slot) { *out_slot = value; }

bool hints_trace() { return dbg_code_is(9998) || dbg_code_is(7324468); }

// This computer's name, asked once; its canonical name only when a host
// lookup needs it (a resolver may be slow).
struct HostNames {
  char name[64] = "";
  HostNames() {
    // gethostname may cut a long name without terminating it, hence the forced zero in the last
    // byte. A failure leaves an empty name.
    if (gethostname(name, sizeof name) != 0) name[0] = '\0';
    name[sizeof name - 1] = '\0';
  }
  // Empty when this computer cannot be looked up.
  const std::string& canonical() const {
    // The static lives for the whole process, so the lookup runs on the first call only and its
    // result is kept, even when it is empty.
    static const std::string mine = canonical_name(name);
    return mine;
  }
  static std::string canonical_name(const char* host) {
    if (host == nullptr || host[0] == '\0') return std::string();
    addrinfo hints{};
    // Without AI_CANONNAME the resolver does not fill in ai_canonname.
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_UNSPEC;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr) return std::string();
    // ai_canonname belongs to the result list, so it is copied into a string before freeaddrinfo.
    // If the resolver gives no canonical name, the host text itself is used.
    std::string canon = result->ai_canonname ? result->ai_canonname : host;
    freeaddrinfo(result);
    return canon;
  }
};

const HostNames& host_names() {
  static const HostNames names;
  return names;
}

// host need not be terminated, so the lengths must agree before the characters are compared;
// otherwise "web" would match the start of "web1". Case is ignored.
bool is_this_computer(const char* host, int len) {
  const char* me = host_names().name;
  return static_cast<int>(std::strlen(me)) == len && strncasecmp(me, host, len) == 0;
}

}  // namespace

int hfz_host_idx(VykFile* f) { return part_index(f, HfzHostIdx); }
int hfz_device_idx(VykFile* f) { return part_index(f, HfzDeviceIdx); }
int hfz_path_idx(VykFile* f) { return part_index(f, HfzPathIdx); }

// ---- Text splicing ----

int hfz_str_splice(const char* src, int from, int to, int src_len, char* dst, int position,
                   int count_remove, int* dst_len, int capacity) {
  // Defaults are filled in before the range checks, and nothing is written until every check has
  // passed, so a refused splice leaves dst and *dst_len unchanged.
  if (src == nullptr || dst == nullptr) return 0;
  if (src_len < 0) src_len = static_cast<int>(std::strlen(src));
  if (from < 0) from = 0;
  if (to < 0) to = src_len;
  if (from > src_len || to > src_len || to < from) return 0;
  int dlen = (dst_len != nullptr && *dst_len >= 0) ? *dst_len : static_cast<int>(std::strlen(dst));
  if (count_remove < 0) count_remove = 0;
  if (position < 0 || position > dlen || position + count_remove > dlen) return 0;
  // Replacing 1 character at position 1 of "ab/cd" by "xyz" gives 5 + 3 - 1 = 7, which needs a
  // capacity of at least 8 because of the terminator.
  int new_len = dlen + (to - from) - count_remove;
  if (new_len > capacity - 1) return 0;
  // The source may lie inside the destination.
  std::string piece(src + from, to - from);
  // The tail moves first, with memmove because its old and new places may overlap. In the "ab/cd"
  // example the 3 characters "/cd" move from offset 2 to offset 4, then "xyz" fills offsets 1 to
  // 3, giving "axyz/cd".
  std::memmove(dst + position + piece.size(), dst + position + count_remove,
               dlen - position - count_remove);
  std::memcpy(dst + position, piece.data(), piece.size());
  dst[new_len] = '\0';
  if (dst_len != nullptr) *dst_len = new_len;
  return 1;
}

int hfz_str_append(const char* text, char* dst, int* dst_len) {
  if (dst == nullptr) return 0;
  // A negative *dst_len asks for the length to be measured. The caller's value is updated only
  // when the splice succeeds.
  int len = (dst_len != nullptr && *dst_len >= 0) ? *dst_len : static_cast<int>(std::strlen(dst));
  int rc = hfz_str_splice(text, 0, -1, -1, dst, len, 0, &len, HFZ_PATH_MAX);
  if (rc && dst_len != nullptr) *dst_len = len;
  return rc;
}

// ---- Slices ----

int hfz_set_part(VykFile* file, int part, const char* text, int len, int release) {
  // A negative len means the text is terminated and gets measured. Every refusal up to the length
  // check happens before the attachments or the path are touched.
  if (!hfz_valid(file) || text == nullptr || !part_ok(part)) return HFZ_E_INVALID_INPUT;
  if (len < 0) len = static_cast<int>(std::strlen(text));
  int old_len = hfz_slice_len(file, part);
  // Empty over empty is no change, so the attachments and the listed-name flag survive. Any other
  // call goes through the full edit, even when the new text equals the old.
  if (len == 0 && old_len == 0) return 0;
  // The end of the last slice is also the length of the whole path text.
  int total = file->parts[HFZ_PART_VERSION][1];
  if (total - old_len + len > HFZ_PATH_MAX - 1) return HFZ_E_INVALID_INPUT;
  std::string copy(text, len);  // the text may lie in this object's path
  // The location hears HfzFree while the attachments still exist; only then is the list freed.
  // With release 0 both steps are skipped and the attachments stay with the edited path.
  if (release && file->attachments != nullptr) {
    hfzloc_call_F(file, HfzFree);
    udata_free_all(&file->attachments);
  }
  int dlen = total;
  if (!hfz_str_splice(copy.c_str(), 0, len, len, file->path, hfz_slice_start(file, part), old_len,
                      &dlen, HFZ_PATH_MAX))
    return HFZ_E_INVALID_INPUT;
  // The edited slice keeps its start and only its end moves; each later slice moves as a whole. If
  // slice (0, 3) receives 5 characters, delta is 2: it becomes (0, 5) and a following (3, 6)
  // becomes (5, 8). Without this shift later reads would cut the path at the wrong places.
  int delta = len - old_len;
  file->parts[part][1] = static_cast<int16_t>(file->parts[part][1] + delta);
  for (int k = part + 1; k < HFZ_PART_COUNT; ++k) {
    file->parts[k][0] = static_cast<int16_t>(file->parts[k][0] + delta);
    file->parts[k][1] = static_cast<int16_t>(file->parts[k][1] + delta);
  }
  file->flags &= ~HFZ_FLAG_LISTED_NAME;
  return 0;
}

int hfz_set_part_str(VykFile* file, int part, const char* text) {
  if (text == nullptr) return HFZ_E_INVALID_INPUT;
  return hfz_set_part(file, part, text, static_cast<int>(std::strlen(text)), 1);
}

int hfz_part_len(const VykFile* file, int part) {
  return hfz_valid(file) && part_ok(part) ? hfz_slice_len(file, part) : 0;
}

int hfz_part_present(const VykFile* file, int part) { return hfz_part_len(file, part) > 0; }

// The type is reported separately from the result: an object can carry a location type and still
// answer 0 when its first three slices are all empty.
int hfz_has_location(const VykFile* file, int* location_type) {
  if (!hfz_valid(file)) {
    if (location_type) *location_type = 0;
    return 0;
  }
  if (location_type) *location_type = file->location;
  return hfz_slice_len(file, 0) > 0 || hfz_slice_len(file, 1) > 0 || hfz_slice_len(file, 2) > 0;
}

int hfz_part_first_char(const VykFile* file, int part, char* out) {
  if (!hfz_valid(file) || !part_ok(part)) return HFZ_E_NOT_VALID;
  if (hfz_slice_len(file, part) == 0) return HFZ_E_NOT_FOUND;
  if (out) *out = hfz_slice(file, part)[0];
  return 0;
}

int hfz_part_last_char(const VykFile* file, int part, char* out) {
  if (!hfz_valid(file) || !part_ok(part)) return HFZ_E_NOT_VALID;
  int n = hfz_slice_len(file, part);
  if (n == 0) return HFZ_E_NOT_FOUND;
  if (out) *out = hfz_slice(file, part)[n - 1];
  return 0;
}

// Rebuilds the whole slice and sets it with release 0, so unlike hfz_set_part_str it keeps the
// attachments. Every failure, including an invalid object, becomes 1.
int hfz_part_append(VykFile* file, int part, const char* text) {
  if (!hfz_valid(file) || !part_ok(part) || text == nullptr) return 1;
  std::string joined(hfz_slice(file, part), hfz_slice_len(file, part));
  joined += text;
  return hfz_set_part(file, part, joined.c_str(), static_cast<int>(joined.size()), 0) == 0 ? 0 : 1;
}

int hfz_part_append_char(VykFile* file, int part, char c) {
  char text[2] = {c, '\0'};
  return hfz_part_append(file, part, text);
}

// The sign is that of the slice compared with text. HFZ_E_NOT_VALID is also a possible length
// difference, so the object must be known to be valid before a non-zero result is read as an
// order.
int hfz_part_cmp(const VykFile* file, int part, const char* text, int len) {
  if (!hfz_valid(file) || !part_ok(part) || text == nullptr) return HFZ_E_NOT_VALID;
  if (len < 0) len = static_cast<int>(std::strlen(text));
  return cmp_text(hfz_slice(file, part), hfz_slice_len(file, part), text, len, false);
}

int hfz_part_cmp_nocase(const VykFile* file, int part, const char* text, int len) {
  if (!hfz_valid(file) || !part_ok(part) || text == nullptr) return HFZ_E_NOT_VALID;
  if (len < 0) len = static_cast<int>(std::strlen(text));
  return cmp_text(hfz_slice(file, part), hfz_slice_len(file, part), text, len, true);
}

// The slice of file is passed as the text and other is the object, so the result is positive when
// the slice of other is the longer one.
int hfz_parts_cmp(const VykFile* file, const VykFile* other, int part) {
  if (!hfz_valid(file) || !part_ok(part)) return HFZ_E_NOT_VALID;
  return hfz_part_cmp(other, part, hfz_slice(file, part), hfz_slice_len(file, part));
}

int hfz_parts_cmp_nocase(const VykFile* file, const VykFile* other, int part) {
  if (!hfz_valid(file) || !part_ok(part)) return HFZ_E_NOT_VALID;
  return hfz_part_cmp_nocase(other, part, hfz_slice(file, part), hfz_slice_len(file, part));
}

// The set uses release 1, so a changed slice also drops the attachments of other. An invalid other
// is refused inside hfz_set_part, with HFZ_E_INVALID_INPUT.
int hfz_copy_part(const VykFile* file, VykFile* other, int part) {
  if (!hfz_valid(file) || !part_ok(part)) return HFZ_E_NOT_VALID;
  return hfz_set_part(other, part, hfz_slice(file, part), hfz_slice_len(file, part), 1);
}

int hfz_copy_location(const VykFile* file, VykFile* other) {
  if (!hfz_valid(file) || !hfz_valid(other)) return HFZ_E_NOT_VALID;
  if (other->flags & HFZ_FLAG_OPEN) return 1;
  // The slices are copied one at a time and the first failure stops the loop, leaving those
  // already copied in place. The location type is taken over only after all three succeed.
  for (int part = 0; part < 3; ++part) {
    int rc = hfz_copy_part(file, other, part);
    if (rc != 0) return rc;
  }
  other->location = file->location;
  return 0;
}

int hfz_part_is_prefix(const VykFile* file, const VykFile* other, int part) {
  if (!hfz_valid(file) || !hfz_valid(other) || !part_ok(part)) return 0;
  int n = hfz_slice_len(file, part);
  // An empty slice is a prefix of anything. Otherwise the match is case-sensitive and by
  // characters, not components: "/ab" is a prefix of "/abc/".
  if (n == 0) return 1;
  return n <= hfz_slice_len(other, part) &&
         std::strncmp(hfz_slice(file, part), hfz_slice(other, part), n) == 0;
}

int hfz_get_part_at_lower(const VykFile* file, int part, char* buffer, int* position,
                          int capacity, int lower_case) {
  if (!hfz_valid(file) || buffer == nullptr || position == nullptr || !part_ok(part))
    return HFZ_E_NOT_VALID;
  int n = hfz_slice_len(file, part);
  int at = *position;
  // The length of -1 makes the splice measure buffer itself, so buffer must already hold a
  // terminated text and *position must lie within it. Text behind the position is pushed along,
  // not overwritten.
  int len = -1;
  if (!hfz_str_splice(hfz_slice(file, part), 0, n, n, buffer, at, 0, &len, capacity)) return 1;
  // Lowers only the inserted characters, and only ASCII A to Z, so the surrounding text keeps its
  // case. *position then moves past the insertion, ready for the next part.
  if (lower_case)
    for (int i = at; i < at + n; ++i)
      if (buffer[i] >= 'A' && buffer[i] <= 'Z') buffer[i] = static_cast<char>(buffer[i] - 'A' + 'a');
  *position = at + n;
  return 0;
}

int hfz_get_part_at(const VykFile* file, int part, char* buffer, int* position, int capacity) {
  return hfz_get_part_at_lower(file, part, buffer, position, capacity, 0);
}

int hfz_get_part(const VykFile* file, int part, char* buffer, int capacity) {
  if (buffer == nullptr) return HFZ_E_NOT_VALID;
  // Emptied first because the insertion works on an existing text; it also leaves an empty result
  // when the object or part is refused.
  buffer[0] = '\0';
  int position = 0;
  return hfz_get_part_at(file, part, buffer, &position, capacity);
}

// Searches backwards from just before position down to low, inclusive, and answers an index into
// text, not an offset from low.
int str_find_back(const char* text, int low, int position, char c) {
  if (text == nullptr) return -1;
  for (int i = position - 1; i >= low && i >= 0; --i)
    if (text[i] == c) return i;
  return -1;
}

int str_last_component(const char* text, int start, int end, char separator, int* out_start,
                       int* out_end) {
  if (text == nullptr) return 0;
  int e = end;
  // One trailing separator is not part of the component. For "/a/bc/" with range 0 to 6, the end
  // becomes 5, the search finds the separator at 2, and the result is 3 to 5, "bc". A lone "/"
  // leaves nothing and answers 0, though the outputs are still written.
  if (e > start && text[e - 1] == separator) --e;
  int s = str_find_back(text, start, e, separator);
  s = s < 0 ? start : s + 1;
  if (out_start) *out_start = s;
  if (out_end) *out_end = e;
  return e > s;
}

// The outputs are offsets into the whole path, not into the slice, which is why
// hfz_get_part_last_component copies from file->path + s.
int hfz_part_last_component(const VykFile* file, int part, char separator, int* out_start,
                            int* out_end) {
  if (!hfz_valid(file) || !part_ok(part)) return 0;
  return str_last_component(file->path, file->parts[part][0], file->parts[part][1], separator,
                            out_start, out_end);
}

int hfz_get_part_last_component(const VykFile* file, int part, char separator, char* buffer,
                                int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = '\0';
  int s = 0, e = 0;
  if (!hfz_part_last_component(file, part, separator, &s, &e)) return 0;
  if (e - s >= capacity) return 0;
  std::memcpy(buffer, file->path + s, e - s);
  buffer[e - s] = '\0';
  return 1;
}

// Passes on the location's answers unfiltered, so unlike hfz_path_idx and its siblings the values
// may lie outside 0 to 2 and need checking before use as slice indexes.
int hfz_location_part_indexes(const VykFile* file, int* host, int* device, int* dir) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  VykFile* f = const_cast<VykFile*>(file);
  if (host) *host = hfzloc_call_F(f, HfzHostIdx);
  if (device) *device = hfzloc_call_F(f, HfzDeviceIdx);
  if (dir) *dir = hfzloc_call_F(f, HfzPathIdx);
  return 0;
}

int hfz_get_fixed_fields(const VykFile* file, char* loc1, char* loc2, char* dir, char* name,
                         char* extension) {
  if (!hfz_valid(file) || !loc1 || !loc2 || !dir || !name || !extension) return HFZ_E_NOT_VALID;
  if (!hfz_slice_copy(file, 0, loc1, HFZ_NAME_FIELD) || !hfz_slice_copy(file, 1, loc2, HFZ_NAME_FIELD) ||
      !hfz_slice_copy(file, 2, dir, HFZ_PATH_MAX))
    return 1;
  int nlen = hfz_slice_len(file, HFZ_PART_NAME), elen = hfz_slice_len(file, HFZ_PART_EXT);
  // Both texts must leave room for a terminator: a name up to 31 characters and an extension up to
  // 3. If either is too long, both go behind the directory, with a "." added only when there is an
  // extension.
  if (nlen < HFZ_NAME_FIELD && elen < 4) {
    hfz_slice_copy(file, HFZ_PART_NAME, name, HFZ_NAME_FIELD);
    hfz_slice_copy(file, HFZ_PART_EXT, extension, 4);
    return 0;
  }
  // Too long for the short fields: the whole name goes with the directory.
  int len = static_cast<int>(std::strlen(dir));
  if (!hfz_str_splice(hfz_slice(file, HFZ_PART_NAME), 0, nlen, nlen, dir, len, 0, &len, HFZ_PATH_MAX))
    return 1;
  if (elen > 0 && (!hfz_str_splice(".", 0, 1, 1, dir, len, 0, &len, HFZ_PATH_MAX) ||
                   !hfz_str_splice(hfz_slice(file, HFZ_PART_EXT), 0, elen, elen, dir, len, 0, &len,
                                   HFZ_PATH_MAX)))
    return 1;
  return 0;
}

int hfz_set_fixed_fields(VykFile* file, const char* loc1, const char* loc2, const char* dir,
                         const char* name, const char* extension) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  const char* empty = "";
  loc1 = loc1 ? loc1 : empty;
  loc2 = loc2 ? loc2 : empty;
  dir = dir ? dir : empty;
  name = name ? name : empty;
  extension = extension ? extension : empty;
  // Null fields have become empty texts by now, so they clear their slices. The slices are set in
  // order and the first failure stops the rest, leaving earlier ones changed.
  int rc = hfz_set_part_str(file, 0, loc1);
  if (rc == 0) rc = hfz_set_part_str(file, 1, loc2);
  if (rc != 0) return rc;
  size_t dlen = std::strlen(dir);
  // The directory is taken as it stands when it is empty, ends in '/', or when a name or extension
  // is given separately. Otherwise its last component is the file name.
  if (dlen == 0 || dir[dlen - 1] == '/' || name[0] || extension[0]) {
    rc = hfz_set_part_str(file, 2, dir);
    if (rc == 0) rc = hfz_set_part_str(file, HFZ_PART_NAME, name);
    if (rc == 0) rc = hfz_set_part_str(file, HFZ_PART_EXT, extension);
    return rc;
  }
  // The directory field carries the name: split at its last '/', the
  // extension at the last '.' after it.
  const char* slash = std::strrchr(dir, '/');
  // For "/a/b.c.txt" the name starts at 3 and the last dot is at 6, giving "/a/", "b.c" and "txt".
  // The dot is searched only from the name onwards, so a dot in a directory name does not count.
  int name_at = slash ? static_cast<int>(slash - dir) + 1 : 0;
  const char* dot = std::strrchr(dir + name_at, '.');
  int name_end = dot ? static_cast<int>(dot - dir) : static_cast<int>(dlen);
  rc = hfz_set_part(file, 2, dir, name_at, 1);
  if (rc == 0) rc = hfz_set_part(file, HFZ_PART_NAME, dir + name_at, name_end - name_at, 1);
  if (rc == 0) rc = hfz_set_part_str(file, HFZ_PART_EXT, dot ? dot + 1 : empty);
  return rc;
}

// ---- Queries ----

int hfz_get_host(const VykFile* file, char* buffer) {
  return get_role_part(file, HfzHostIdx, buffer, HFZ_NAME_FIELD);
}

int hfz_get_device(const VykFile* file, char* buffer) {
  return get_role_part(file, HfzDeviceIdx, buffer, HFZ_NAME_FIELD);
}

int hfz_get_os_dir(const VykFile* file, char* buffer) {
  if (!hfz_valid(file) || buffer == nullptr) return HFZ_E_NOT_VALID;
  buffer[0] = '\0';
  int idx = hfz_path_idx(const_cast<VykFile*>(file));
  if (idx < 0 || hfz_slice_len(file, idx) == 0) return 0;
  std::string dir(hfz_slice(file, idx), hfz_slice_len(file, idx));
  // Text after the last '/' is dropped, so "/a/b" is read as "/a/". From here the text ends in
  // '/', which guarantees that the find in the loop below succeeds for each component.
  if (dir.back() != '/') {
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return 0;
    dir.resize(slash + 1);
  }
  bool rooted = dir[0] == '/';
  // A component followed by a parent step goes with it; a leading step, or
  // one after another step, stays.
  std::vector<std::string> parts(dir.size());
  int count = 0;
  size_t at = 0;
  while (at < dir.size()) {
    size_t slash = dir.find('/', at);
    std::string comp = dir.substr(at, slash - at);
    at = slash + 1;
    if (comp.empty()) continue;
    // "^" is the parent step. "/a/b/^/c/" drops b and gives "/a/c/", while "^/^/x/" has nothing to
    // drop and gives "../../x/". Empty components from doubled separators have already been
    // skipped.
    if (comp == "^" && count > 0 && parts[count - 1] != "^")
      --count;
    else
      parts[count++] = comp;
  }
  std::string out = rooted ? std::string(1, kHfzNativeSep) : std::string();
  for (int i = 0; i < count; ++i) {
    out += parts[i] == "^" ? ".." : parts[i];
    out += kHfzNativeSep;
  }
  // Each kept "^" grows to two characters, so the result can be longer than the slice it came
  // from. When it does not fit, buffer stays empty.
  if (out.size() >= HFZ_PATH_MAX) return 1;
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return 0;
}

int hfz_get_base_name(const VykFile* file, char* buffer) {
  if (!hfz_valid(file) || buffer == nullptr) return HFZ_E_NOT_VALID;
  buffer[0] = '\0';
  if (file->type != HFZ_TYPE_DIRECTORY)
    return hfz_slice_copy(file, HFZ_PART_NAME, buffer, HFZ_PATH_MAX) ? 0 : 1;
  // A directory is named by the last component of its directory slice. If that slice is empty or
  // just "/", the search falls back to slice 1 and then slice 0; with nothing there, the result is
  // 0 and an empty text.
  for (int part = 2; part >= 0; --part) {
    int n = hfz_slice_len(file, part);
    if (n == 0 || (n == 1 && hfz_slice(file, part)[0] == '/')) continue;
    hfz_get_part_last_component(file, part, '/', buffer, HFZ_PATH_MAX);
    return 0;
  }
  return 0;
}

int hfz_get_extension(const VykFile* file, char* buffer) {
  if (!hfz_valid(file) || buffer == nullptr) return HFZ_E_NOT_VALID;
  buffer[0] = '\0';
  int n = hfz_slice_len(file, HFZ_PART_EXT);
  // Slices of up to 4 characters pass unchecked. A longer one is refused when the object has a
  // type whose own extension is shorter than the slice; with HFZ_TYPE_NONE there is nothing to
  // check against.
  if (n > 4 && file->type != HFZ_TYPE_NONE &&
      static_cast<int>(std::strlen(obj_type_get_extension(file->type))) < n)
    return HFZ_E_NOT_VALID;
  return hfz_slice_copy(file, HFZ_PART_EXT, buffer, HFZ_PATH_MAX) ? 0 : 1;
}

// An invalid object answers 0 here, not the -1 of the type and version queries, so 0 does not
// prove that the object is valid.
int hfz_get_encode(const VykFile* file) {
  if (dbg_code_is(9998)) dbg_err_info("hfz_get_encode", "Getting the encode from a structure");
  return hfz_valid(file) ? file->encode : 0;
}

int hfz_get_obj_type(const VykFile* file) {
  if (dbg_code_is(9998)) dbg_err_info("hfz_get_obj_type", "Getting the object type");
  return hfz_valid(file) ? file->type : -1;
}

int hfz_get_version(const VykFile* file) {
  if (dbg_code_is(9998)) dbg_err_info("hfz_get_version", "Getting the object version");
  return hfz_valid(file) ? file->version : -1;
}

int hfz_is_open(const VykFile* file) { return hfz_valid(file) && (file->flags & HFZ_FLAG_OPEN); }
int hfz_is_directory(const VykFile* file) {
  return hfz_valid(file) && file->type == HFZ_TYPE_DIRECTORY;
}
int hfz_is_valid(const VykFile* file) { return hfz_valid(file); }
int hfz_is_location_type(const VykFile* file, int location_type) {
  return hfz_valid(file) && file->location == location_type;
}

int hfz_quick_subclass_check(VykFile* file, void* out) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FP(file, HfzQuickSubclassCheck, out) == 0 ? 0 : HFZ_E_NOT_FOUND;
}

namespace {
int location_text(const VykFile* file, int method, char* buffer, int* location_type) {
  // Emptied before the object is tested, so callers get a terminated text even on failure. A null
  // buffer is allowed and asks for the location type only.
  if (buffer) buffer[0] = '\0';
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (location_type) *location_type = file->location;
  if (buffer == nullptr) return 0;
  int position = 0;
  int rc = hfzloc_call_FPPS(const_cast<VykFile*>(file), method, buffer, &position,
                            static_cast<int16_t>(HFZ_PATH_MAX));
  // Only a positive answer from the location is an error; a negative one is reported as 0.
  return rc > 0 ? rc : 0;
}
}  // namespace

int hfz_get_location_string(const VykFile* file, char* buffer, int* location_type) {
  return location_text(file, HfzGetLocationString, buffer, location_type);
}

int hfz_get_neutral_location(const VykFile* file, char* buffer, int* location_type) {
  return location_text(file, HfzGetNeutralLocation, buffer, location_type);
}

int hfz_split_wide_path(const wchar16* path, wchar16* location, int* location_type,
                        wchar16* base_name, wchar16* extension, int* version) {
  if (path == nullptr) return HFZ_E_INVALID_INPUT;
  char narrow[HFZ_PATH_MAX];
  if (wstr_to_str_fit(path, HFZ_PATH_MAX, narrow) != 0) return HFZ_E_INVALID_INPUT;
  // Allocated, not made fresh on the stack: the first allocation registers
  // the standard locations that claim the path.
  VykFile* allocated = nullptr;
  int rc = hfz_alloc_vyk_file(&allocated);
  if (rc != 0) return rc;
  VykFile& temp = *allocated;
  rc = hfz_set_path(&temp, narrow);
  // The outputs are written only when the path was accepted. The object is freed on both outcomes,
  // and temp refers to it, so nothing may read temp after that.
  if (rc == 0) {
    char text[HFZ_PATH_MAX];
    if (location) {
      hfz_get_location_string(&temp, text, nullptr);
      strtows(location, text);
    }
    if (location_type) *location_type = temp.location;
    if (base_name) {
      hfz_get_base_name(&temp, text);
      strtows(base_name, text);
    }
    if (extension) {
      // Copies the slice directly, so the length check against the object type in
      // hfz_get_extension does not apply here.
      hfz_slice_copy(&temp, HFZ_PART_EXT, text, HFZ_PATH_MAX);
      strtows(extension, text);
    }
    if (version) *version = temp.version;
  }
  hfz_free_vyk_file(&allocated);
  return rc;
}

int hfz_discouraged_rel_from_file(VykFile** file) {
  if (file == nullptr || *file == nullptr) {
    dbg_err_warn("hfz_discouraged_rel_from_file", "NULL");
    return HFZ_E_INVALID_INPUT;
  }
  // The open flag is cleared before the free, so the object is released as one that is not open.
  // An invalid object still goes to the free, without its flags being touched.
  if (hfz_valid(*file)) (*file)->flags &= ~HFZ_FLAG_OPEN;
  hfz_free_vyk_file(file);
  return 0;
}

int hfz_ugc_tag_control(VykFile* file, void* value) {
  if (!hfz_valid(file)) return 0;
  int rc = hfzloc_call_FP(file, HfzLocUGCTagControl, value);
  return rc == -1 ? 0 : rc;
}

// ---- Attachments and content hints ----

void** hfz_get_attachment(VykFile* file, int kind, int create) {
  if (!hfz_valid(file)) return nullptr;
  // The list head is passed by address so that creating a slot can change it. With create 0 the
  // answer may be null, so callers must test it.
  return udata_slot(&file->attachments, kind, create);
}

int hfz_plain_attachment_kind() {
  // Registered once, on the first call; later calls give the same kind, so a slot stored under it
  // can be found again.
  static const int kind = udata_register_kind(nullptr, copy_plain, nullptr);
  return kind;
}

int hfz_content_hints_kind() {
  static const int kind = udata_register_kind(release_hints, copy_hints, relink_hints);
  return kind;
}

// Creates or overwrites the record in the attachment list. On an existing record a null model
// keeps the earlier name, while dependency and flags are replaced.
int hfz_set_content_hints(VykFile* file, const wchar16* model, int dependency, int flags) {
  if (!hfz_valid(file)) return HFZ_E_INVALID_INPUT;
  void** slot = hfz_get_attachment(file, hfz_content_hints_kind(), 1);
  if (slot == nullptr) return HFZ_E_CANT_OPEN;
  if (*slot != nullptr)
    dbg_err_info("hfz_set_content_hints", "overwriting existing data");
  else
    *slot = getmem(sizeof(HfzContentHints));
  auto* hints = static_cast<HfzContentHints*>(*slot);
  if (model != nullptr) {
    wstr_lower_ncopy(model, hints->model, HFZ_MODEL_NAME_MAX);
    // The last element is forced to zero, so the stored name ends inside the array and has at most
    // 259 characters.
    hints->model[HFZ_MODEL_NAME_MAX - 1] = 0;
  }
  hints->dependency = dependency;
  hints->flags = flags;
  if (hints_trace())
    dbg_err_info("hfz_set_content_hints", "setting %ws %d %d for %s", hints->model, dependency,
                 flags, file->path);
  // The location is told last, once the record is complete. Its answer does not affect the result.
  hfzloc_call_F(file, HfzSetContentHints);
  return 0;
}

int hfz_get_content_hints(const VykFile* file, const HfzContentHints** model, int* dependency,
                          int* flags) {
  if (!hfz_valid(file) || model == nullptr || dependency == nullptr || flags == nullptr)
    return HFZ_E_INVALID_INPUT;
  *model = nullptr;
  *dependency = 0;
  *flags = 0;
  void** slot = udata_slot(const_cast<UdataPair**>(&file->attachments), hfz_content_hints_kind(), 0);
  if (slot == nullptr || *slot == nullptr) {
    if (hints_trace()) dbg_err_info("hfz_get_content_hints", "clueless");
    return HFZ_E_NOT_FOUND;
  }
  const auto* hints = static_cast<const HfzContentHints*>(*slot);
  // *model points at the live record, not a copy, so it must not be used after the attachments are
  // dropped, for instance by hfz_set_part with release. A record with an empty name gives null
  // here but still answers 0 with its dependency and flags.
  if (hints->model[0] != 0) *model = hints;
  *dependency = hints->dependency;
  *flags = hints->flags;
  if (hints_trace())
    dbg_err_info("hfz_get_content_hints", "model %ws dependency %d flags %d", hints->model,
                 hints->dependency, hints->flags);
  return 0;
}

// ---- Location questions ----

int hfz_is_local_host(const VykFile* file) {
  if (!hfz_valid(file)) return -1;
  // Only objects without a location or on the standard file system are tested by host; other
  // location types answer 1.
  if (file->location != NoLocation && file->location != HfzStdFilesystem) return 1;
  char host[HFZ_NAME_FIELD];
  int idx = hfz_host_idx(const_cast<VykFile*>(file));
  if (idx < 0 || !hfz_slice_copy(file, idx, host, sizeof host) || host[0] == '\0') return 1;
  int len = static_cast<int>(std::strlen(host));
  // The tests run from cheap to slow: own name, one-character host, own canonical name, then a
  // resolver lookup of the other host. That last lookup is not cached, so a call may block each
  // time.
  if (is_this_computer(host, len)) return 1;
  if (len == 1) return 0;
  const std::string& mine = host_names().canonical();
  if (mine.empty()) return 0;
  std::string theirs = HostNames::canonical_name(host);
  return !theirs.empty() && strcasecmp(theirs.c_str(), mine.c_str()) == 0;
}

int hfz_same_location(const VykFile* file, const VykFile* other) {
  if (!hfz_valid(file) || !hfz_valid(other)) return 0;
  if (file->location != other->location) return 0;
  // Zero and negative answers both mean that case is ignored, so a location that does not answer
  // compares without case.
  bool nocase = hfzloc_call_F(const_cast<VykFile*>(file), HfzCaseSensitiveLoc) <= 0;
  auto differ = [&](int part) {
    return cmp_text(hfz_slice(file, part), hfz_slice_len(file, part), hfz_slice(other, part),
                    hfz_slice_len(other, part), nocase) != 0;
  };
  // Slices 2 and 1 must match outright. Only a difference in slice 0 can be excused, and only on
  // the standard file system: an empty host matches this computer's own name. No resolver is used,
  // so an alias of this computer counts as a different host.
  if (differ(2) || differ(1)) return 0;
  if (!differ(0)) return 1;
  if (file->location != HfzStdFilesystem) return 0;
  // An empty host and this computer's name are the same place.
  auto is_here = [](const VykFile* f) {
    int n = hfz_slice_len(f, 0);
    return n == 0 || is_this_computer(hfz_slice(f, 0), n);
  };
  return is_here(file) && is_here(other);
}

// Orders null before any object, then by location type, path bytes and version. Case counts here,
// so two objects that hfz_same_location accepts may still compare as different.
int hfz_compare(const VykFile* file, const VykFile* other) {
  if (file == nullptr || other == nullptr) return (file != nullptr) - (other != nullptr);
  if (file->location != other->location) return file->location < other->location ? -1 : 1;
  int c = std::strcmp(file->path, other->path);
  if (c != 0) return c < 0 ? -1 : 1;
  if (file->version != other->version) return file->version < other->version ? -1 : 1;
  return 0;
}

int hfz_is_remote_mounted(VykFile* file) {
  if (!hfz_valid(file)) return 0;
  // A known answer is taken from the flags without asking the location. When the location is
  // asked, its answer is returned as it is and not stored; only hfz_set_remote_mount_cache fills
  // the cache.
  if (file->flags & HFZ_FLAG_REMOTE_KNOWN) return (file->flags & HFZ_FLAG_REMOTE_MOUNTED) ? 1 : 0;
  return hfzloc_call_F(file, HfzIsRemoteMounted);
}

// Answers 0 both for "not remote" and for "not yet known"; hfz_is_remote_mounted tells the two
// apart by asking.
int hfz_remote_mount_cached(const VykFile* file) {
  return hfz_valid(file) && (file->flags & HFZ_FLAG_REMOTE_MOUNTED) ? 1 : 0;
}

int hfz_set_remote_mount_cache(VykFile* file, int value) {
  if (!hfz_valid(file)) return 0;
  if (value)
    file->flags |= HFZ_FLAG_REMOTE_MOUNTED;
  else
    file->flags &= ~HFZ_FLAG_REMOTE_MOUNTED;
  // Set for either value, so that a stored 0 also counts as an answer.
  file->flags |= HFZ_FLAG_REMOTE_KNOWN;
  return 1;
}

// The raw answer, which may be negative; hfz_same_location treats anything not above 0 as ignoring
// case.
int hfz_loc_case_sensitive(VykFile* file) { return hfzloc_call_F(file, HfzCaseSensitiveLoc); }

namespace {
// Answers the earlier state, so a caller can restore it later. An invalid object gives 0, the same
// as a flag that was off.
int set_flag(VykFile* file, uint32_t bit, int on) {
  if (!hfz_valid(file)) return 0;
  int previous = (file->flags & bit) ? 1 : 0;
  if (on)
    file->flags |= bit;
  else
    file->flags &= ~bit;
  return previous;
}
}  // namespace

int hfz_set_folder_mark(VykFile* file, int on) { return set_flag(file, HFZ_FLAG_FOLDER_MARK, on); }
int hfz_has_folder_mark(const VykFile* file) {
  return hfz_valid(file) && (file->flags & HFZ_FLAG_FOLDER_MARK) ? 1 : 0;
}
int hfz_set_instance_name(VykFile* file, int on) {
  return set_flag(file, HFZ_FLAG_INSTANCE_NAME, on);
}
int hfz_is_instance_name(const VykFile* file) {
  return hfz_valid(file) && (file->flags & HFZ_FLAG_INSTANCE_NAME) ? 1 : 0;
}

int hfz_loc_is_transient(VykFile* file) {
  int rc = hfzloc_call_F(file, HfzLocIsTransient);
  // -1 would read as yes in a condition, so it is turned into 0; other answers pass through.
  return rc == -1 ? 0 : rc;
}

int hfz_is_windows_path(const VykFile* file) {
  if (!hfz_valid(file)) return 0;
  // Because unc_check_disabled answers 0, an HfzUNC object gives 0 here and only the standard file
  // system gives 1.
  return file->location == HfzStdFilesystem || (file->location == HfzUNC && unc_check_disabled());
}

// There is no command-processor setting on this platform: the check stays on.
int unc_check_disabled() { return 0; }

int hfz_get_2nd_content_msg(VykFile* file, void* array1, void* array2, void* value1,
                            void* value2) {
  // value1 alone may be null; it is handed to the location as it is. The result is 1 only when the
  // location answers 0.
  if (!hfz_valid(file) || array1 == nullptr || array2 == nullptr || value2 == nullptr) return 0;
  return hfzloc_call_FPPPP(file, HfzGet2ndContentMsg, array1, array2, value1, value2) == 0;
}

int hfz_loc_versioning(VykFile* file) {
  if (!hfz_valid(file)) return 0;
  int rc = hfzloc_call_F(file, HfzLocGetVersioning);
  // Both 0 and -1 mean no versioning; any other answer becomes 1.
  return rc != 0 && rc != -1;
}
