// File-access objects: lifecycle, constructors, parsing and composing paths,
// relative paths and the part setters.
#include "fileaccess/hfz.h"

#include "fileaccess/hfz_core_hooks.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "basictk/ctmemmgr/clump.h"
#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/udata.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wildcard.h"
#include "coretools/wstr.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_seam.h"
#include "fileaccess/hfz_std.h"
#include "basictk/report/dbg_err.h"

namespace {

const char* const kErrorNames[] = {
#define HFZ_ERROR_NAME(name, value) #name,
    HFZ_ERRORS(HFZ_ERROR_NAME)
#undef HFZ_ERROR_NAME
};

bool trace_on() { return dbg_code_is(9998) != 0; }

// The first allocation registers the standard locations; another thread's
// first allocation waits until they are registered (else its path finds no
// file system). A registrant that itself allocates does not recurse.
thread_local bool t_registering_std_locations = false;

void register_std_locations_once() {
  static const bool hooks = (hfz_install_core_hooks(), true);
  (void)hooks;
  if (t_registering_std_locations) return;
  static std::once_flag registered;
  std::call_once(registered, [] {
    t_registering_std_locations = true;
    hfzfs_register_std_filesystem();
    hfzfs_register_unc();
    t_registering_std_locations = false;
  });
}

int pool_row() {
  static const int row = clump_register("VykFile", static_cast<int>(sizeof(VykFile)));
  return row;
}

bool name_is_invalid(const char* name, int len) {
  std::vector<wchar16> wide(static_cast<size_t>(len) + 1);
  std::string copy(name, len);
  strtows(wide.data(), copy.c_str());
  return name_has_invalid_char(wide.data()) != 0;
}

// Why a name is no object name of the type (too long for it, or holding
// characters the type forbids), or null: such a path is taken as an
// operating-system file (type -6), which has no versions.
const char* name_refusal(int type, const char* name, int len) {
  if (len >= HFZ_NAME_FIELD && len >= obj_type_get_max_name_len(type)) return "it is too long for its type";
  if (obj_type_allows_any_name(type) || !name_is_invalid(name, len)) return nullptr;
  return name[0] == '-' ? "it begins with \"-\""
                        : "it holds a character other than ASCII letters, digits, \"_\" and \"-\"";
}

bool name_unfit(int type, const char* name, int len) { return name_refusal(type, name, len) != nullptr; }

VykFile* new_object() {
  VykFile* f = nullptr;
  return hfz_alloc_vyk_file(&f) == 0 ? f : nullptr;
}

// A new object set by setter; null (and nothing left) when setting fails.
template <typename Setter>
VykFile* make_with(Setter set) {
  VykFile* f = new_object();
  if (f == nullptr) return nullptr;
  if (set(f) != 0) {
    hfz_free_vyk_file(&f);
    return nullptr;
  }
  return f;
}

// 16-bit path to narrow text; false when it does not fit a path.
bool narrow_path(const wchar16* path, char* out) {
  return path != nullptr && wstr_to_str_fit(path, HFZ_PATH_MAX, out) == 0;
}

// Appends text at *pos, optionally lower-cased; false when it does not fit.
bool put_text(char* buffer, int* pos, const char* text, int len, bool lower) {
  int dlen = *pos;
  if (!hfz_str_splice(text, 0, len, len, buffer, *pos, 0, &dlen, HFZ_PATH_MAX)) return false;
  if (lower)
    for (int i = *pos; i < dlen; ++i)
      if (buffer[i] >= 'A' && buffer[i] <= 'Z') buffer[i] = static_cast<char>(buffer[i] - 'A' + 'a');
  *pos = dlen;
  return true;
}

// Name, extension and version after a location text already in buffer.
int compose_tail(const VykFile* f, char* buffer, int pos, bool lower) {
  if (!put_text(buffer, &pos, hfz_slice(f, HFZ_PART_NAME), hfz_slice_len(f, HFZ_PART_NAME), lower))
    return 1;
  if (f->type != HFZ_TYPE_DIRECTORY && hfz_slice_len(f, HFZ_PART_EXT) > 0) {
    if (!put_text(buffer, &pos, ".", 1, false) ||
        !put_text(buffer, &pos, hfz_slice(f, HFZ_PART_EXT), hfz_slice_len(f, HFZ_PART_EXT), lower))
      return 1;
  }
  if (f->version != 0) {
    char number[16];
    int n = std::snprintf(number, sizeof number, "%c%d", '.', f->version);
    if (!put_text(buffer, &pos, number, n, false)) return 1;
  }
  return 0;
}

// Composes with the given location method.
int compose_with(const VykFile* f, char* buffer, int method, bool lower) {
  buffer[0] = '\0';
  int pos = 0;
  hfzloc_call_FPPS(const_cast<VykFile*>(f), method, buffer, &pos, static_cast<int16_t>(HFZ_PATH_MAX));
  if (pos < 0 || pos >= HFZ_PATH_MAX) pos = static_cast<int>(std::strlen(buffer));
  if (f->type == HFZ_TYPE_DIRECTORY && pos == 0) {
    std::strcpy(buffer, "./");
    pos = 2;
  }
  return compose_tail(f, buffer, pos, lower);
}

// Removes each parent step ("/.." then '/' or the end) with the component
// before it. 0, or 14 when a step would remove the first character.
int drop_parent_steps(std::string& text) {
  size_t at = 0;
  while ((at = text.find("/..", at)) != std::string::npos) {
    size_t after = at + 3;
    if (after < text.size() && text[after] != '/') {
      at += 1;
      continue;
    }
    if (at == 0) return HFZ_E_ROOT_DIR;
    size_t prev = text.rfind('/', at - 1);
    size_t start = prev == std::string::npos ? 0 : prev + 1;
    if (start == 0) return HFZ_E_ROOT_DIR;
    size_t end = after < text.size() ? after + 1 : after;
    text.erase(start, end - start);
    at = start - 1;
  }
  return 0;
}

}  // namespace

void hfz_make_fresh(VykFile* f) {
  std::memset(f, 0, sizeof *f);
  f->magic = HFZ_MAGIC;
  f->type = HFZ_TYPE_UNDETERMINED;
  f->location = HfzStdFilesystem;
}

const char* hfz_error_name(int code) {
  if (code >= 0 && code < static_cast<int>(sizeof kErrorNames / sizeof kErrorNames[0]))
    return kErrorNames[code];
  return "HFZ_UNKNOWN_ERROR";
}

// ---- Lifecycle ----

int hfz_alloc_vyk_file(VykFile** out) {
  if (out == nullptr) return HFZ_E_NOT_VALID;
  register_std_locations_once();
  int row = pool_row();
  void* block = (mem_strict_mode() || row < 0) ? getmem_or_null(sizeof(VykFile)) : clump_getmem(row);
  if (block == nullptr) return HFZ_E_NO_SPACE;
  VykFile* f = static_cast<VykFile*>(block);
  hfz_make_fresh(f);
  if (trace_on()) {
    dbg_err_info("hfz_alloc_vyk_file", "Created new hfz at: %p\n", static_cast<void*>(f));
    hfz_mem_debug(f, 1);
  }
  *out = f;
  return 0;
}

int hfz_recycle_vyk_file(VykFile** file) {
  if (file == nullptr) return HFZ_E_NOT_VALID;
  if (*file == nullptr) return hfz_alloc_vyk_file(file);
  if (trace_on())
    dbg_err_info("hfz_recycle_vyk_file", "initializing hfz at %p", static_cast<void*>(*file));
  if (hfz_valid(*file)) hfz_release_vyk_file(*file);
  hfz_make_fresh(*file);
  return 0;
}

int hfz_free_vyk_file(VykFile** file) {
  if (file == nullptr) return HFZ_E_NOT_VALID;
  VykFile* f = *file;
  if (f == nullptr) {
    if (trace_on()) dbg_err_info("hfz_free_vyk_file", "Not freeing NULL hfz\n");
    return HFZ_E_NOT_VALID;
  }
  if (f->magic != HFZ_MAGIC) {
    dbg_err_info("hfz_free_vyk_file", "Not freeing invalid hfz at: %p\n", static_cast<void*>(f));
    return HFZ_E_NOT_VALID;
  }
  if (f->flags & HFZ_FLAG_OPEN) {
    dbg_err_crash("hfz_free_vyk_file", "Attempting to free open file");
    return HFZ_E_NOT_ALLOWED;
  }
  if (f == hfz_current_dir_if_made()) {
    dbg_err_crash("hfz_free_vyk_file", "Attempting to free Cur_Dir structure");
    return HFZ_E_INVALID_INPUT;
  }
  if (trace_on()) {
    dbg_err_info("hfz_free_vyk_file", "Freeing hfz at: %p\n", static_cast<void*>(f));
    hfz_mem_debug(f, 0);
  }
  hfz_release_vyk_file(f);
  rlsmem_and_null(file);
  return 0;
}

int hfz_release_vyk_file(VykFile* file) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  hfzloc_call_F(file, HfzFree);
  udata_free_all(&file->attachments);
  file->attachments = nullptr;
  // A debug aid for objects still in reach (recycled, on the stack); freed
  // memory is never read to test it.
  file->magic = 0;
  return 0;
}

int hfz_close_and_free(VykFile** file) {
  if (file == nullptr || !hfz_valid(*file)) return 0;
  if ((*file)->flags & HFZ_FLAG_OPEN) {
    int rc = hfz_close(*file);
    if (rc != 0) return rc;
  }
  return hfz_free_vyk_file(file);
}

VykFile* hfz_dup(const VykFile* file) {
  if (!hfz_valid(file)) return nullptr;
  VykFile* copy = new_object();
  if (copy != nullptr) hfz_copy(file, copy);
  return copy;
}

int hfz_mem_debug(const VykFile*, int) { return 0; }

int hfz_dbg_show(const VykFile* file, const VykFile* current_dir) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (file == current_dir) vyk_printf("This file represents the Current Directory\n");
  vyk_printf("The used fields of this file are:\n");
  static const char* const kLabels[] = {"loc1", "loc2", "loc3", "name", " ext"};
  for (int part = 0; part <= HFZ_PART_EXT; ++part) {
    if (hfz_slice_len(file, part) == 0) continue;
    std::string text(hfz_slice(file, part), hfz_slice_len(file, part));
    vyk_printf("      %s: %s\n", kLabels[part], text.c_str());
  }
  if (file->version != 0) vyk_printf("   version:  %d\n", file->version);
  vyk_printf("      type: %d\n", file->type);
  hfzloc_call_FL(const_cast<VykFile*>(file), HfzDbgShowStream);
  vyk_printf("End of this file.\n\n");
  return 0;
}

// ---- Constructors ----

VykFile* hfz_new_from_path(const char* path) {
  return make_with([&](VykFile* f) { return hfz_set_path(f, path); });
}

VykFile* hfz_new_from_cpath(const wchar16* path) {
  char narrow[HFZ_PATH_MAX];
  return narrow_path(path, narrow) ? hfz_new_from_path(narrow) : nullptr;
}

VykFile* hfz_new_from_rel_path(const VykFile* dir, const char* path) {
  return make_with([&](VykFile* f) { return hfz_set_rel_path(f, dir, path); });
}

VykFile* hfz_new_from_rel_path_w(const VykFile* dir, const wchar16* path) {
  char narrow[HFZ_PATH_MAX];
  return narrow_path(path, narrow) ? hfz_new_from_rel_path(dir, narrow) : nullptr;
}

VykFile* hfz_new_dir_from_path(const char* path) {
  if (path == nullptr || std::strlen(path) >= HFZ_PATH_MAX) return nullptr;
  char text[HFZ_PATH_MAX + 1];
  std::strcpy(text, path);
  size_t n = std::strlen(text);
  // A final delimiter makes the text parse as a directory.
  if (n > 0 && text[n - 1] != '/' && text[n - 1] != '\\') {
    if (n + 1 >= HFZ_PATH_MAX) return nullptr;
    text[n] = kHfzNativeSep;
    text[n + 1] = '\0';
  }
  return hfz_new_from_path(text);
}

VykFile* hfz_new_dir_from_path_w(const wchar16* path) {
  char narrow[HFZ_PATH_MAX];
  return narrow_path(path, narrow) ? hfz_new_dir_from_path(narrow) : nullptr;
}

VykFile* hfz_open_path(const char* path, const char* mode, int kind) {
  if (mode == nullptr) return nullptr;
  VykFile* f = hfz_new_from_path(path);
  if (f == nullptr) return nullptr;
  if (kind == 4) kind = f->version != 0 ? 0 : (mode[0] == 'w' ? 2 : 1);
  if (hfz_open(f, kind, mode) != 0 || !(f->flags & HFZ_FLAG_OPEN)) {
    f->flags &= ~HFZ_FLAG_OPEN;
    hfz_free_vyk_file(&f);
    return nullptr;
  }
  return f;
}

VykFile* hfz_fopen(const char* path, const char* mode) { return hfz_open_path(path, mode, 4); }

VykFile* hfz_fopen_w(const wchar16* path, const char* mode) { return hfz_open_cpath(path, mode, 4); }

VykFile* hfz_open_cpath(const wchar16* path, const char* mode, int kind) {
  char narrow[HFZ_PATH_MAX];
  return narrow_path(path, narrow) ? hfz_open_path(narrow, mode, kind) : nullptr;
}

VykFile* hfz_open_path_ex(const char* path, int flags, int permission, int kind) {
  VykFile* f = hfz_new_from_path(path);
  if (f == nullptr) return nullptr;
  if (kind == 4) kind = f->version > 0 ? 0 : ((flags & 0x100) ? 2 : 1);
  if (hfz_open_ex(f, kind, flags, permission) != 0 || !(f->flags & HFZ_FLAG_OPEN)) {
    f->flags &= ~HFZ_FLAG_OPEN;
    hfz_free_vyk_file(&f);
    return nullptr;
  }
  return f;
}

VykFile* hfz_open_path_ex_w(const wchar16* path, int flags, int permission, int kind) {
  char narrow[HFZ_PATH_MAX];
  return narrow_path(path, narrow) ? hfz_open_path_ex(narrow, flags, permission, kind) : nullptr;
}

VykFile* hfz_open_flags(const char* path, int flags, int permission) {
  return hfz_open_path_ex(path, flags, permission, 4);
}

VykFile* hfz_open_flags_w(const wchar16* path, int flags, int permission) {
  return hfz_open_path_ex_w(path, flags, permission, 4);
}

size_t hfz_fread(void* buffer, size_t item_size, size_t count, VykFile* file) {
  if (item_size == 0 || count == 0 || count > static_cast<size_t>(INT_MAX) / item_size) return 0;
  int got = 0;
  if (hfz_read_file(file, static_cast<int>(item_size * count), &got, buffer) != 0) return 0;
  return got > 0 ? static_cast<size_t>(got) / item_size : 0;
}

// ---- Path text ----

int hfz_set_path(VykFile* file, const char* path) { return hfz_set_path_ex(file, nullptr, path, -1); }

int hfz_set_rel_path(VykFile* file, const VykFile* dir, const char* path) {
  return hfz_set_path_ex(file, dir, path, -1);
}

int hfz_set_path_ex(VykFile* file, const VykFile* dir, const char* path, int folder_mode) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (path == nullptr || file == hfz_current_dir_if_made() || std::strlen(path) >= HFZ_PATH_MAX)
    return HFZ_E_INVALID_INPUT;
  // Names are taken as given: they may come from files and servers, so no
  // $VAR or ~ is expanded here (hfz_expand_path_w serves configuration).
  int rc = hfz_parse_path(file, -1, path);
  if (rc != 0) return rc;
  if (!hfz_is_absolute(file) && !hfzfs_is_drive_relative(file) && hfz_valid(dir) &&
      hfz_has_location(dir, nullptr)) {
    rc = hfz_join_dir(dir, file, file);
    if (rc != 0) return rc;
  }
  if (file->type == HFZ_TYPE_DIRECTORY && hfz_slice_len(file, HFZ_PART_NAME) == 0) return 0;
  file->type = HFZ_TYPE_UNDETERMINED;
  return hfz_find_type_ex(file, folder_mode);
}

int hfz_parse_path(VykFile* file, int location_type, const char* path) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (path == nullptr || std::strlen(path) >= HFZ_PATH_MAX) return HFZ_E_INVALID_INPUT;
  char work[HFZ_PATH_MAX];
  std::strcpy(work, path);  // before the reset: the path may be this object's
  // Fresh path and type; flags (the instance-name mark among them),
  // location, encode and handle stay.
  hfz_release_vyk_file(file);
  file->magic = HFZ_MAGIC;
  file->path[0] = '\0';
  std::memset(file->parts, 0, sizeof file->parts);
  file->type = HFZ_TYPE_UNDETERMINED;
  file->version = 0;

  int consumed = 0;
  if (location_type != 0) {
    int rc = hfz_claim_by_locations(file, work, &consumed, location_type);
    if (rc != 0) return rc;
  }
  const char* rest = work + consumed;
  int len = static_cast<int>(std::strlen(rest));
  if (len == 0) {
    file->type = HFZ_TYPE_DIRECTORY;
    return 0;
  }

  // Version: name.ext.N (a '-' only as ".-N" with N not starting with 0).
  int name_end = len;
  int version = 0;
  bool has_version = false;
  if (rest[0] != '.' && rest[len - 1] >= '0' && rest[len - 1] <= '9') {
    int i = len - 1;
    while (i >= 0 && rest[i] >= '0' && rest[i] <= '9') --i;
    if (i > 0 && rest[i] == '-' && rest[i - 1] == '.' && rest[i + 1] != '0') --i;
    if (i >= 0 && rest[i] == '.' && rest[i + 1] != '0') {
      long number = std::strtol(rest + i + 1, nullptr, 10);
      if (number >= INT16_MIN && number <= INT16_MAX && (rest[i + 1] != '-' || i + 2 < len)) {
        version = static_cast<int>(number);
        has_version = true;
        name_end = i;
      }
    }
  }

  // Extension: after the last '.' of the name, also a leading one.
  int dot = -1;
  for (int i = name_end - 1; i >= 0; --i)
    if (rest[i] == '.') {
      dot = i;
      break;
    }
  int name_len = dot >= 0 ? dot : name_end;
  int type = HFZ_TYPE_NONE;
  std::string ext;
  if (dot >= 0) {
    ext.assign(rest + dot + 1, name_end - dot - 1);
    type = obj_type_from_extension_cached(ext.c_str());
  }
  if (type == HFZ_TYPE_UNKNOWN_EXT || name_len == 0 ||
      (!(file->flags & HFZ_FLAG_INSTANCE_NAME) && name_unfit(type, rest, name_len)))
    type = HFZ_TYPE_NONE;

  int rc = hfz_set_part(file, HFZ_PART_NAME, rest, name_len, 0);
  if (rc == 0 && !ext.empty()) rc = hfz_set_part(file, HFZ_PART_EXT, ext.c_str(), static_cast<int>(ext.size()), 0);
  file->type = static_cast<int16_t>(type);
  if (has_version) file->version = static_cast<int16_t>(version);
  return rc;
}

int hfz_claim_path(VykFile* file, const char* path, int location_type) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (path == nullptr) return HFZ_E_INVALID_INPUT;
  std::string text(path);  // the path may lie in the slices emptied below
  for (int part = 0; part < 3; ++part) hfz_set_part(file, part, "", 0, 0);
  return hfz_claim_by_locations(file, text.c_str(), nullptr, location_type);
}

int hfz_object_name_check(int type, const char* name, char* reason, int size) {
  const int len = name ? static_cast<int>(std::strlen(name)) : 0;
  const char* why = len == 0 ? "it is empty" : name[0] == '.' ? "it begins with \".\"" : name_refusal(type, name, len);
  if (reason && size > 0) std::snprintf(reason, static_cast<size_t>(size), "%s", why ? why : "");
  return why == nullptr;
}

int hfz_find_type(VykFile* file) { return hfz_find_type_ex(file, -1); }

int hfz_find_type_ex(VykFile* file, int folder_mode) {
  if (!hfz_valid(file) || file->type != HFZ_TYPE_UNDETERMINED) return HFZ_E_NOT_VALID;
  const char* name = hfz_slice(file, HFZ_PART_NAME);
  int name_len = hfz_slice_len(file, HFZ_PART_NAME);
  bool odd = name_len > 0 && (name[0] == '.' || name_is_invalid(name, name_len));
  hfz_type_from_extension(file, name_len, odd);
  if (hfz_is_local_host(file) == 1) {
    if (folder_mode == 1)
      file->type = HFZ_TYPE_DIRECTORY;
    else if (folder_mode == -1 && hfzloc_call_F(file, HfzIsFolder) == HFZ_E_EXIST)
      file->type = HFZ_TYPE_DIRECTORY;
  }
  return 0;
}

int hfz_type_from_extension(VykFile* file, int name_len, int name_is_odd) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  int elen = hfz_slice_len(file, HFZ_PART_EXT);
  if (elen == 0) {
    file->type = HFZ_TYPE_NONE;
    return 0;
  }
  std::string ext(hfz_slice(file, HFZ_PART_EXT), elen);
  int type = obj_type_from_extension_cached(ext.c_str());
  if (type == HFZ_TYPE_UNKNOWN_EXT) type = HFZ_TYPE_NONE;
  bool short_enough = name_len < HFZ_NAME_FIELD || name_len < obj_type_get_max_name_len(type);
  if ((file->flags & HFZ_FLAG_INSTANCE_NAME) ||
      (short_enough && (!name_is_odd || obj_type_allows_any_name(type)))) {
    if (type == HFZ_TYPE_DIRECTORY) {
      type = HFZ_TYPE_NONE;
    } else if (file->type == HFZ_TYPE_DIRECTORY) {
      hfz_dir_to_file(file, type);
    }
    file->type = static_cast<int16_t>(type);
  } else {
    file->type = HFZ_TYPE_NONE;
  }
  return 0;
}

int hfz_type_has_extension(const VykFile* file) {
  if (!hfz_valid(file) || file->type == HFZ_TYPE_UNDETERMINED || file->type == HFZ_TYPE_NONE)
    return 0;
  return (obj_type_get_row(file->type)->kind & OBJ_KIND_NATIVE) ? 1 : 0;
}

int hfz_get_path(const VykFile* file, char* buffer) {
  return hfz_compose_path(file, buffer, hfz_type_has_extension(file));
}

int hfz_compose_path(const VykFile* file, char* buffer, int lower_case) {
  if (!hfz_valid(file) || buffer == nullptr) return HFZ_E_NOT_VALID;
  bool lower = lower_case && !(file->flags & HFZ_FLAG_LISTED_NAME);
  return compose_with(file, buffer, HfzGetLocationString, lower);
}

int hfz_get_neutral_name(const VykFile* file, char* buffer) {
  if (!hfz_valid(file) || buffer == nullptr || file->type == HFZ_TYPE_UNDETERMINED)
    return HFZ_E_NOT_VALID;
  compose_with(file, buffer, HfzGetNeutralLocation, file->type != HFZ_TYPE_NONE);
  return 0;
}

int hfz_get_path_parts(const VykFile* file, int mask, char* buffer) {
  return hfz_get_path_parts_ex(file, mask, buffer, hfz_type_has_extension(file));
}

int hfz_get_path_parts_ex(const VykFile* file, int mask, char* buffer, int lower_case) {
  if (!hfz_valid(file) || buffer == nullptr) return HFZ_E_NOT_VALID;
  buffer[0] = '\0';
  if (!(mask & HFZ_MASK_DIR) && hfz_slice_len(file, HFZ_PART_NAME) == 0)
    return hfz_get_base_name(file, buffer);
  VykFile copy;
  hfz_make_fresh(&copy);
  hfz_copy(file, &copy);
  int rc = 0;
  const int loc_bits = mask & (HFZ_MASK_HOST | HFZ_MASK_DEVICE | HFZ_MASK_DIR);
  if (copy.location == HfzStdFilesystem) {
    int host = -1, device = -1, dir = -1;
    hfz_location_part_indexes(&copy, &host, &device, &dir);
    const struct { int idx; int bit; } roles[] = {
        {host, HFZ_MASK_HOST}, {device, HFZ_MASK_DEVICE}, {dir, HFZ_MASK_DIR}};
    for (const auto& role : roles)
      if (role.idx >= 0 && role.idx <= 2 && !(mask & role.bit)) hfz_set_part(&copy, role.idx, "", 0, 0);
  } else if (loc_bits == 0) {
    for (int part = 0; part < 3; ++part) hfz_set_part(&copy, part, "", 0, 0);
  } else if (loc_bits != (HFZ_MASK_HOST | HFZ_MASK_DEVICE | HFZ_MASK_DIR)) {
    rc = HFZ_E_INVALID_INPUT;
  }
  if (rc == 0) {
    if (!(mask & HFZ_MASK_NAME)) {
      hfz_set_part(&copy, HFZ_PART_NAME, "", 0, 0);
      copy.type = HFZ_TYPE_DIRECTORY;
    }
    if (!(mask & HFZ_MASK_EXT)) hfz_set_part(&copy, HFZ_PART_EXT, "", 0, 0);
    if (!(mask & HFZ_MASK_VERSION)) copy.version = 0;
    copy.flags &= ~HFZ_FLAG_LISTED_NAME;
    rc = hfz_compose_path(&copy, buffer, lower_case && !(file->flags & HFZ_FLAG_LISTED_NAME));
  }
  hfz_release_vyk_file(&copy);
  return rc;
}

const char* hfz_dir_name_static(const VykFile* file) {
  thread_local char buffer[HFZ_PATH_MAX];
  if (!hfz_valid(file) || file->type != HFZ_TYPE_DIRECTORY) return nullptr;
  hfz_get_path_parts(file, HFZ_MASK_NAME | HFZ_MASK_EXT | HFZ_MASK_VERSION, buffer);
  return buffer;
}

int hfz_get_full_path_w(const VykFile* file, wchar16* buffer) {
  if (buffer == nullptr) return HFZ_E_INVALID_INPUT;
  char narrow[HFZ_PATH_MAX];
  int rc = hfz_get_path(file, narrow);
  if (rc != 0) {
    buffer[0] = 0;
    return rc;
  }
  strtows(buffer, narrow);
  return 0;
}

int hfz_full_path_w(const wchar16* path, wchar16* buffer) {
  if (path == nullptr || buffer == nullptr) return HFZ_E_INVALID_INPUT;
  if (path[0] == 0) {
    char cwd[HFZ_PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr || str_to_wstr_fit(cwd, HFZ_PATH_MAX, buffer) != 0) {
      buffer[0] = 0;
      return HFZ_E_INVALID_INPUT;
    }
    return 0;
  }
  char narrow[HFZ_PATH_MAX];
  VykFile temp;
  hfz_make_fresh(&temp);
  int rc = narrow_path(path, narrow) ? hfz_set_path(&temp, narrow) : HFZ_E_INVALID_INPUT;
  if (rc == 0) rc = hfz_make_absolute(&temp);
  if (rc == 0) rc = hfz_get_full_path_w(&temp, buffer);
  hfz_release_vyk_file(&temp);
  if (rc != 0) {
    if (buffer != path) buffer[0] = 0;
    return HFZ_E_INVALID_INPUT;
  }
  return 0;
}

int hfz_is_absolute(const VykFile* file) {
  if (!hfz_valid(file) || file->location == NoLocation) return 0;
  VykFile* f = const_cast<VykFile*>(file);
  int host = hfz_host_idx(f);
  if (host >= 0 && hfz_slice_len(file, host) > 0) return 1;
  int device = hfz_device_idx(f);
  if (device >= 0 && hfz_slice_len(file, device) > 0) return hfzfs_is_drive_relative(file) ? 0 : 1;
  int dir = hfz_path_idx(f);
  if (dir < 0) return 1;
  return hfz_slice_len(file, dir) > 0 && hfz_slice(file, dir)[0] == '/';
}

// ---- Relative paths ----

int hfz_resolve_rel_text(const VykFile* dir, VykFile* target, const char* text) {
  if (!hfz_valid(dir) || !hfz_valid(target)) return HFZ_E_NOT_VALID;
  if (dir->type != HFZ_TYPE_DIRECTORY || text == nullptr) return HFZ_E_INVALID_INPUT;
  VykFile* d = const_cast<VykFile*>(dir);
  int dir_idx = hfz_path_idx(d);
  bool has_dir_slice = dir_idx >= 0 && hfz_slice_len(dir, dir_idx) > 0;
  if (dir->location != HfzStdFilesystem || has_dir_slice) {
    char location[HFZ_PATH_MAX];
    int rc = hfz_get_neutral_location(dir, location, nullptr);
    if (rc != 0) return rc;
    std::string joined = location;
    if (!joined.empty()) {
      if (joined.back() == '|') joined.pop_back();
      if (joined.empty() || joined.back() != '/') joined += '/';
      joined += text;
      if (std::strncmp(text, "../", 3) == 0) {
        rc = drop_parent_steps(joined);
        if (rc != 0) return rc;
      }
    } else {
      joined = text;
    }
    if (joined.size() >= HFZ_PATH_MAX) return HFZ_E_INVALID_NAME;
    int location_type = dir->location;
    return hfz_claim_path(target, joined.c_str(), location_type);
  }
  int host = hfz_host_idx(d), device = hfz_device_idx(d);
  int rc = 0;
  if (host >= 0) rc = hfz_copy_part(dir, target, host);
  if (rc == 0 && device >= 0) rc = hfz_copy_part(dir, target, device);
  if (rc == 0) rc = hfz_set_dir(target, text);
  return rc;
}

int hfz_resolve_rel(const VykFile* dir, VykFile* target) {
  if (!hfz_valid(dir) || !hfz_valid(target)) return HFZ_E_NOT_VALID;
  if (!hfz_has_location(dir, nullptr)) return HFZ_E_INVALID_NAME;
  if (target != dir && hfz_is_absolute(target)) return HFZ_E_ROOT_DIR;
  char location[HFZ_PATH_MAX];
  int rc = hfz_get_neutral_location(target, location, nullptr);
  if (rc != 0) return rc;
  return hfz_resolve_rel_text(dir, target, location);
}

int hfz_resolve_rel_dir(const VykFile* dir1, const VykFile* dir2, VykFile* target) {
  if (!hfz_valid(dir1) || !hfz_valid(dir2) || !hfz_valid(target) ||
      dir1->type != HFZ_TYPE_DIRECTORY || dir2->type != HFZ_TYPE_DIRECTORY)
    return HFZ_E_NOT_VALID;
  int rc = hfz_copy(dir2, target);
  return rc != 0 ? rc : hfz_resolve_rel(dir1, target);
}

int hfz_join_dir(const VykFile* dir, const VykFile* file, VykFile* target) {
  if (!hfz_valid(dir) || !hfz_valid(file) || !hfz_valid(target)) return HFZ_E_NOT_VALID;
  if (dir->path[0] != '\0' && dir->type != HFZ_TYPE_DIRECTORY) return HFZ_E_NOT_VALID;
  int rc = hfz_copy(file, target);
  if (rc != 0) return rc;
  if (dir->path[0] != '\0' && !hfz_is_absolute(target)) return hfz_resolve_rel(dir, target);
  return 0;
}

// ---- Records ----

int hfz_to_record(const VykFile* file, HfzFileRecord* record) {
  if (!hfz_valid(file) || record == nullptr) return HFZ_E_NOT_VALID;
  std::memset(record, 0, sizeof *record);
  char host[HFZ_NAME_FIELD] = "", device[HFZ_NAME_FIELD] = "", dir[HFZ_PATH_MAX] = "";
  int rc = 0;
  if (file->location == HfzStdFilesystem) {
    rc = hfz_get_host(file, host);
    if (rc == 0) rc = hfz_get_device(file, device);
    if (rc == 0) rc = hfz_get_os_dir(file, dir);
  } else {
    rc = hfz_get_location_string(file, dir, nullptr);
  }
  char name[HFZ_PATH_MAX] = "", ext[HFZ_PATH_MAX] = "";
  if (rc == 0) rc = hfz_get_base_name(file, name);
  if (rc == 0) rc = hfz_get_extension(file, ext);
  int version = 0;
  if (rc == 0) rc = hfz_get_file_version(const_cast<VykFile*>(file), 0, &version);
  if (rc != 0) return rc;
  // Fields are fixed: a text that does not fit is refused, not cut.
  if (str_to_wstr_fit(host, 80, record->host) != 0 || str_to_wstr_fit(device, 20, record->device) != 0 ||
      str_to_wstr_fit(dir, 260, record->directory) != 0 || str_to_wstr_fit(name, 80, record->name) != 0 ||
      str_to_wstr_fit(ext, 10, record->extension) != 0)
    return HFZ_E_INVALID_INPUT;
  record->version = version;
  return 0;
}

int hfz_from_record(const HfzFileRecord* record, VykFile* file) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (record == nullptr) return HFZ_E_INVALID_INPUT;
  char host[HFZ_PATH_MAX], device[HFZ_PATH_MAX], dir[HFZ_PATH_MAX], name[HFZ_PATH_MAX],
      ext[HFZ_PATH_MAX];
  auto field = [](const wchar16* w, int n, char* out) {
    std::u16string bounded(w, std::char_traits<char16_t>::length(w) < static_cast<size_t>(n)
                                  ? std::char_traits<char16_t>::length(w)
                                  : static_cast<size_t>(n));
    return wstr_to_str_fit(bounded.c_str(), HFZ_PATH_MAX, out) == 0;
  };
  if (!field(record->host, 80, host) || !field(record->device, 20, device) ||
      !field(record->directory, 260, dir) || !field(record->name, 80, name) ||
      !field(record->extension, 10, ext))
    return HFZ_E_INVALID_INPUT;
  int rc;
  if (host[0] || device[0]) {
    rc = hfz_set_host(file, host);
    if (rc == 0) rc = hfz_set_device(file, device);
    if (rc == 0) rc = hfz_set_dir(file, dir);
  } else {
    rc = hfz_claim_path(file, dir, -1);
  }
  if (rc == 0) rc = hfz_set_name(file, name);
  if (rc == 0) rc = hfz_set_extension(file, ext);
  if (rc == 0) rc = hfz_set_version(file, record->version);
  return rc;
}

// ---- Expansion of configuration values ----

namespace {

// $NAME up to '/', '\\', '.', ']' or the end. false when the result would
// reach the capacity (text then cut before that '$').
bool expand_env(std::string& text, size_t capacity) {
  if (text.size() >= capacity) return false;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$') {
      ++i;
      continue;
    }
    size_t j = text.find_first_of("/\\.]", i + 1);
    bool at_end = j == std::string::npos;
    if (at_end) j = text.size();
    std::string name = text.substr(i + 1, j - i - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value == nullptr) {
      if (at_end) return true;
      i = j;
      continue;
    }
    size_t vlen = std::strlen(value);
    if (text.size() - (j - i) + vlen >= capacity) {
      text.resize(i);
      return false;
    }
    text.replace(i, j - i, value);
    i += vlen;
    if (at_end) return true;
  }
  return true;
}

bool expand_home(std::string& text, size_t capacity) {
  if (text.empty() || text[0] != '~') return true;
  if (text.size() > 1 && text[1] != '/' && text[1] != '\\') return false;
  VykFile home;
  hfz_make_fresh(&home);
  char path[HFZ_PATH_MAX];
  bool ok = hfz_home_dir(&home) == 0 && hfz_get_path(&home, path) == 0;
  hfz_release_vyk_file(&home);
  if (!ok) return false;
  std::string result = std::string(path) + text.substr(text.size() > 1 ? 2 : 1);
  if (result.size() >= capacity) return false;
  text = result;
  return true;
}

}  // namespace

int hfz_expand_path_w(const wchar16* path, wchar16* result, int capacity) {
  if (path == nullptr || result == nullptr || capacity <= 0) return 0;
  std::vector<char> narrow(3 * static_cast<size_t>(wstr_len(path)) + 1);
  wstostr(narrow.data(), path);
  std::string text = narrow.data();
  bool ok = expand_env(text, static_cast<size_t>(capacity)) &&
            expand_home(text, static_cast<size_t>(capacity));
  if (ok && str_to_wstr_fit(text.c_str(), capacity, result) == 0) return 1;
  int n = wstr_len(path);
  if (n >= capacity) n = capacity - 1;
  if (result != path) {
    std::memmove(result, path, n * sizeof(wchar16));
    result[n] = 0;
  }
  return 0;
}

int hfz_dir_to_file(VykFile* file, int new_type) {
  if (!hfz_valid(file) || file->type != HFZ_TYPE_DIRECTORY) return HFZ_E_NOT_VALID;
  int idx = hfz_path_idx(file);
  if (idx < 0 || hfz_slice_len(file, HFZ_PART_NAME) != 0) return HFZ_E_NOT_VALID;
  int s = 0, e = 0;
  if (!hfz_part_last_component(file, idx, '/', &s, &e)) return 0;
  if (e - s >= HFZ_NAME_FIELD && new_type != HFZ_TYPE_NONE && new_type != HFZ_TYPE_UNDETERMINED)
    return 0;
  std::string name(file->path + s, e - s);
  std::string dir(hfz_slice(file, idx), s - hfz_slice_start(file, idx));
  int rc = hfz_set_part(file, idx, dir.c_str(), static_cast<int>(dir.size()), 0);
  if (rc == 0) rc = hfz_set_part(file, HFZ_PART_NAME, name.c_str(), static_cast<int>(name.size()), 0);
  return rc;
}

// ---- Setters ----

namespace {
int set_role(VykFile* file, int method, const char* text) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (file->location == NoLocation) file->location = HfzStdFilesystem;
  int idx = hfzloc_call_F(file, method);
  if (idx < 0 || idx > 2) return HFZ_E_NOT_VALID;
  if (text == nullptr || std::strlen(text) >= HFZ_NAME_FIELD) return HFZ_E_INVALID_INPUT;
  return hfz_set_part_str(file, idx, text);
}
}  // namespace

int hfz_set_host(VykFile* file, const char* host) { return set_role(file, HfzHostIdx, host); }
int hfz_set_device(VykFile* file, const char* device) { return set_role(file, HfzDeviceIdx, device); }

int hfz_set_dir(VykFile* file, const char* dir) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (file->location == NoLocation) file->location = HfzStdFilesystem;
  int idx = hfz_path_idx(file);
  if (idx < 0) return HFZ_E_NOT_VALID;
  if (dir == nullptr || std::strlen(dir) >= HFZ_PATH_MAX) return HFZ_E_INVALID_INPUT;
  std::string out;
  bool at_segment = true;
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  for (size_t i = 0; dir[i] != '\0';) {
    if (at_segment && dir[i] == '.' && is_sep(dir[i + 1])) {
      i += 2;
      continue;
    }
    if (at_segment && dir[i] == '.' && dir[i + 1] == '.' && is_sep(dir[i + 2])) {
      out += "^/";
      i += 3;
      continue;
    }
    char c = dir[i++];
    at_segment = is_sep(c);
    out += at_segment ? '/' : c;
  }
  if (!out.empty() && out.back() != '/') out += '/';
  return hfz_set_part(file, idx, out.c_str(), static_cast<int>(out.size()), 1);
}

int hfz_set_name(VykFile* file, const char* name) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (name == nullptr) return HFZ_E_INVALID_INPUT;
  int len = static_cast<int>(std::strlen(name));
  if (name_unfit(file->type, name, len)) file->type = HFZ_TYPE_NONE;
  return hfz_set_part_str(file, HFZ_PART_NAME, name);
}

int hfz_set_extension(VykFile* file, const char* extension) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  int rc = hfz_set_part_str(file, HFZ_PART_EXT, extension ? extension : "");
  if (rc != 0) return rc;
  return hfz_type_from_extension(file, 0, 0);
}

int hfz_set_type(VykFile* file, int type) { return hfz_set_type_ex(file, type, 1, 0); }
int hfz_set_type_case(VykFile* file, int type, int lower_case) {
  return hfz_set_type_ex(file, type, lower_case, 0);
}
int hfz_set_type_strict(VykFile* file, int type) { return hfz_set_type_ex(file, type, 0, 1); }

int hfz_set_type_ex(VykFile* file, int type, int lower_case, int strict) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (file->type == type) return 0;
  if (type == HFZ_TYPE_NONE || (strict && type == HFZ_TYPE_ANY)) {
    file->type = HFZ_TYPE_NONE;
    return 0;
  }
  if (type == HFZ_TYPE_UNDETERMINED && file->type == HFZ_TYPE_NONE) {
    file->type = HFZ_TYPE_UNDETERMINED;
    return 0;
  }
  if (type == HFZ_TYPE_DIRECTORY) {
    char tail[HFZ_PATH_MAX];
    int rc = hfz_get_path_parts(file, HFZ_MASK_NAME | HFZ_MASK_EXT | HFZ_MASK_VERSION, tail);
    if (rc != 0) return rc;
    hfz_set_part(file, HFZ_PART_NAME, "", 0, 0);
    hfz_set_part(file, HFZ_PART_EXT, "", 0, 0);
    file->version = 0;
    file->type = HFZ_TYPE_DIRECTORY;
    if (tail[0] != '\0') {
      rc = hfz_child_of_dir(file, tail, file);
      if (rc != 0) return rc;
    }
    return hfz_set_part_str(file, HFZ_PART_EXT, obj_type_get_extension(HFZ_TYPE_DIRECTORY));
  }
  bool was_dir = file->type == HFZ_TYPE_DIRECTORY;
  if (was_dir) hfz_dir_to_file(file, type);
  char ext[sizeof(ObjTypeRow::extension)];
  std::strcpy(ext, obj_type_get_extension(type));
  if (lower_case) str_lower_copy(ext, ext);
  if (ext[0] == '\0' && !(type == HFZ_TYPE_UNDETERMINED && was_dir && !strict))
    return HFZ_E_INVALID_INPUT;
  file->type = static_cast<int16_t>(type);
  return hfz_set_part_str(file, HFZ_PART_EXT, ext);
}

int hfz_set_version(VykFile* file, int version) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  file->version = static_cast<int16_t>(version);
  file->flags &= ~HFZ_FLAG_LISTED_NAME;
  return 0;
}

int hfz_set_encode(VykFile* file, int encode) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (file->type == HFZ_TYPE_DIRECTORY) return HFZ_E_INVALID_INPUT;
  file->encode = encode;
  return 0;
}

int hfz_set_location_type(VykFile* file, int location_type) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (!hfz_loc_type_is_registered(location_type)) return HFZ_E_INVALID_INPUT;
  file->location = location_type;
  return 0;
}

int hfz_copy_name_type(const VykFile* source, VykFile* destination, int version_kind) {
  if (!hfz_valid(source) || !hfz_valid(destination)) return HFZ_E_NOT_VALID;
  int rc = hfz_copy_part(source, destination, HFZ_PART_NAME);
  if (rc == 0) rc = hfz_copy_part(source, destination, HFZ_PART_EXT);
  if (rc != 0) return rc;
  destination->type = source->type;
  if (version_kind == 0) {
    destination->version = source->version;
    return 0;
  }
  int version = 0;
  rc = hfz_get_file_version(destination, version_kind, &version);
  if (rc == 0) destination->version = static_cast<int16_t>(version);
  return rc;
}

int hfz_lower_name_ext(VykFile* file) {
  if (!hfz_valid(file)) return HFZ_E_INVALID_INPUT;
  for (int i = file->parts[HFZ_PART_NAME][0]; i < file->parts[HFZ_PART_EXT][1]; ++i)
    if (file->path[i] >= 'A' && file->path[i] <= 'Z')
      file->path[i] = static_cast<char>(file->path[i] - 'A' + 'a');
  return 0;
}

// ---- Copies ----

int hfz_copy(const VykFile* source, VykFile* destination) {
  if (!hfz_valid(source) || !hfz_valid(destination)) return HFZ_E_NOT_VALID;
  if (source == destination) return 0;
  udata_free_all(&destination->attachments);
  std::memcpy(destination, source, sizeof *destination);
  destination->flags &= ~HFZ_FLAG_OPEN;
  destination->handle = nullptr;
  destination->attachments = nullptr;
  UdataPair* list = source->attachments;
  if (list != nullptr) udata_copy_all(&list, &destination->attachments, destination);
  return 0;
}

int hfz_child_of_dir(const VykFile* dir, const char* entry, VykFile* destination) {
  if (!hfz_valid(dir) || dir->type != HFZ_TYPE_DIRECTORY || !hfz_valid(destination))
    return HFZ_E_NOT_VALID;
  std::string text = entry ? entry : "";  // may lie in the destination's path
  if (destination != dir) {
    int rc = hfz_copy(dir, destination);
    if (rc != 0) return rc;
  }
  return hfz_resolve_rel_text(dir, destination, text.c_str());
}

// ---- C streams ----

namespace {

bool holds_c_streams(const VykFile* file) {
  return file->type != HFZ_TYPE_DIRECTORY &&
         (file->location == HfzStdFilesystem || file->location == HfzStdio);
}

}  // namespace

FILE* hfz_get_borrowed_stream(VykFile* file) {
  if (!hfz_valid(file) || !holds_c_streams(file) || !(file->flags & HFZ_FLAG_OPEN)) return nullptr;
  FILE* stream = nullptr;
  hfzfs_get_stream(file, &file->handle, &stream);
  return stream;
}

int hfz_adopt_stream(VykFile* file, FILE* stream) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (stream == nullptr || !holds_c_streams(file)) return HFZ_E_INVALID_INPUT;
  if (file->flags & HFZ_FLAG_OPEN) {
    // Replacing the stream would leak the one the object owns.
    return hfz_get_borrowed_stream(file) == stream ? 0 : HFZ_E_CANT_OPEN;
  }
  int rc = hfzfs_set_stream(file, stream, &file->handle);
  if (rc != 0) return rc;
  file->flags |= HFZ_FLAG_OPEN;
  return 0;
}

VykFile* hfz_new_from_stream(FILE* stream) {
  if (stream == nullptr) return nullptr;
  VykFile* file = nullptr;
  if (hfz_alloc_vyk_file(&file) != 0) return nullptr;
  if (hfz_adopt_stream(file, stream) != 0) {
    hfz_free_vyk_file(&file);
    return nullptr;
  }
  return file;
}
