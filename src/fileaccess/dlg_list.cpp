// Dialog entry lists: dir_entry records and menu_list building.
#include "fileaccess/dlg_list.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "basictk/life/zom_life.h"
#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "basictk/ctmemmgr/ct_sort.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/msg_fmt.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wildcard.h"
#include "coretools/wstr.h"
#include "fileaccess/fname.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_dlgwrap.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_scan.h"
#include "fileaccess/menu_file.h"
#include "basictk/baselib/wchar16.h"
#include "basictk/bind/vyk_pending.h"
#include "basictk/report/dbg_err.h"

namespace {

using W = std::u16string;

// Cuts count 16-bit units without the terminator: a 70-unit name given to menu_list_insert_name is
// stored as 65 units plus a zero.
constexpr int kNameCut = 65;      // menu-file and inserted names
constexpr int kListNameCut = 31;  // names copied from another list
constexpr int kDescriptionCut = 79;
// init_menu_list adds a blank after this cut, so a title takes at most 12 units before its
// terminator.
constexpr int kTitleCut = 11;
constexpr int kDumpCode = 58460;
// Location type codes. The session code picks the wording of the empty message, the list code
// keeps a scan unsorted, and the workspace code makes dir_entry_resolve_path take an item as it
// stands.
constexpr int kSessionLocation = 5;
constexpr int kListLocation = 7;
constexpr int kWorkspaceLocation = 3;
// Scan flags for menu_list_from_directory. kDirFlags is the union of the other two: 4 | 2 = 6.
constexpr int kSelectDirFlags = 4, kDirFlags = 6, kFileFlags = 2;

// Process-wide switch. It takes effect at the next menu_list_from_directory call, and only when
// that scan asks for files.
int g_instance_search = 0;

// These item names are fixed while their labels come from the message catalogue, so code can
// recognise an item by its name whatever the label says. menu_list_from_menu_file finds the up
// item that way.
const wchar16 kHere[] = u"HERE";
const wchar16 kUp[] = u"UP..";

// Catalogue labels of the two navigation items, read once.
const wchar16* nav_label(bool up) {
  // Static storage: menu lists keep these pointers as labels without owning them, so they must
  // stay valid as long as any list does.
  static wchar16 here_label[HFZ_PATH_MAX];
  static wchar16 up_label[HFZ_PATH_MAX];
  static bool read = false;
  if (!read) {
    // Set before the lookup, so the catalogue is asked once even if it yields nothing. A label
    // still empty afterwards falls back to the item's fixed name.
    read = true;
    here_label[0] = up_label[0] = 0;
    msg_sput_n(here_label, HFZ_PATH_MAX, MSG_MENU_HERE_LABEL);
    msg_sput_n(up_label, HFZ_PATH_MAX, MSG_MENU_UP_LABEL);
    if (here_label[0] == 0) wstr_copy(here_label, kHere);
    if (up_label[0] == 0) wstr_copy(up_label, kUp);
  }
  return up ? up_label : here_label;
}

W cut(const W& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Null text gives an allocated empty string, not null. most leaves out the terminator, and the
// caller owns the result and releases it with rlsmem.
wchar16* dup_w(const wchar16* text, size_t most) {
  W s = cut(text ? W(text) : W(), most);
  wchar16* out = static_cast<wchar16*>(getmem(static_cast<int>((s.size() + 1) * sizeof(wchar16))));
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(wchar16));
  return out;
}

// room counts the terminator, so room 80 keeps at most 79 units. It must be at least 1, because
// room - 1 is unsigned and would wrap.
void store_w(wchar16* dst, const W& s, size_t room) {
  W c = cut(s, room - 1);
  std::memcpy(dst, c.c_str(), (c.size() + 1) * sizeof(wchar16));
}

// An absent array counts as empty, which lets callers compare sizes or loop without testing for
// null first.
template <class T>
int count_of(T* const* holder) {
  return *holder ? XAR_COUNT(holder) : 0;
}

// Sizes an array of T to n, filling new slots with fill; made when absent.
template <class T>
void size_array(T** holder, int n, int step, T fill) {
  // Stays 0 for a new array, so the loop below fills the whole of it; for an existing one only the
  // slots past the old count are filled. Shrinking drops the tail without releasing what its slots
  // point to, so owned strings and files must be freed beforehand.
  int old = 0;
  if (*holder == nullptr) {
    *holder = static_cast<T*>(xar_alloc(n, sizeof(T), step));
  } else {
    old = XAR_COUNT(holder);
    XAR_RESIZE(holder, n);
  }
  for (int i = old; i < n; ++i) (*holder)[i] = fill;
}

// Runs to the array's own count, not the list's, so strings left in spare slots go too. Nulled
// slots let a later pass or append see that nothing is held there.
template <class T>
void free_strings_from(T** holder, int from) {
  for (int i = from; i < count_of(holder); ++i) {
    if ((*holder)[i]) rlsmem((*holder)[i]);
    (*holder)[i] = nullptr;
  }
}

void free_files_from(VykFile*** holder, int from) {
  for (int i = from; i < count_of(holder); ++i) hfz_close_and_free(&(*holder)[i]);
}

// Makes room for item index i in every array the list has.
void ensure_slot(menu_list* l, int i) {
  // Names, labels and files are made when absent, but the two type arrays are only grown if the
  // list already has them: their absence marks a list without types. New slots start as -1 (object
  // type) and -2 (data type).
  int n = i + 1;
  if (count_of(&l->names) < n) size_array<wchar16*>(&l->names, n, 10, nullptr);
  if (count_of(&l->labels) < n) size_array<const wchar16*>(&l->labels, n, 10, nullptr);
  if (count_of(&l->files) < n) size_array<VykFile*>(&l->files, n, 10, nullptr);
  if (l->object_types && count_of(&l->object_types) < n)
    size_array<int32_t>(&l->object_types, n, 1, -1);
  if (l->data_types && count_of(&l->data_types) < n) size_array<int32_t>(&l->data_types, n, 1, -2);
}

// A null file or a failed lookup gives an empty string, so two unreadable locations compare equal.
// With a null file *type is not written, which is why callers preset it to -1.
std::string location_of(const VykFile* f, int* type = nullptr) {
  char text[HFZ_PATH_MAX] = "";
  if (f == nullptr || hfz_get_location_string(f, text, type) != 0) return "";
  return text;
}

// A directory answers with its base name and with_version has no effect on it; other files give
// name and extension, plus the version when asked. Null or failure gives an empty string.
W name_ext_of(const VykFile* f, bool with_version) {
  char text[HFZ_PATH_MAX] = "";
  if (f != nullptr && f->type == HFZ_TYPE_DIRECTORY) return wchar16_from_narrow(vyk_dir_base_name(f).c_str());
  int mask = HFZ_MASK_NAME | HFZ_MASK_EXT | (with_version ? HFZ_MASK_VERSION : 0);
  if (f == nullptr || hfz_get_path_parts(f, mask, text) != 0) return W();
  return wchar16_from_narrow(text);
}

// The caller owns the result. Here it goes straight to menu_list_append with ownership, where a
// null merely leaves the item without a file.
VykFile* new_parent_of(const VykFile* dir) {
  VykFile* parent = nullptr;
  if (hfz_alloc_vyk_file(&parent) != 0) return nullptr;
  if (hfz_make_parent(const_cast<VykFile*>(dir), parent) != 0) hfz_free_vyk_file(&parent);
  return parent;
}

// Does nothing for a list without type arrays. Call it after menu_list_append, which resets the
// data type of the slot it fills.
void set_type(menu_list* l, int i, int object_type, int data_type) {
  if (l->object_types && i < count_of(&l->object_types)) l->object_types[i] = object_type;
  if (l->data_types && i < count_of(&l->data_types)) l->data_types[i] = data_type;
}

// Appends an empty item and then takes it out of the count. With three items, names[3] is "",
// labels[3] is null and count stays 3, so readers may stop at either the count or the terminator.
void append_terminator(menu_list* l) {
  menu_list_append(l, u"", nullptr, nullptr, 1);
  --l->count;
  l->labels[l->count] = nullptr;
}

void show_empty(const VykFile* dir) {
  int type = -1;
  location_of(dir, &type);
  msg_print(type == kSessionLocation ? MSG_MENU_EMPTY_SESSION : MSG_MENU_EMPTY);
}

// One buffer per accessor, so a name, a base name and an extension can be held at the same time,
// while a second call of the same accessor overwrites its earlier result. Clearing first makes a
// failure read as "".
wchar16* process_buffer(int which) {
  static wchar16 buffers[3][HFZ_PATH_MAX];
  buffers[which][0] = 0;
  return buffers[which];
}

}  // namespace

const wchar16* menu_here_name() { return kHere; }
const wchar16* menu_up_name() { return kUp; }

// ---- dir_entry ----

int dir_entry_reset(dir_entry** holder) {
  // An entry already in the holder is emptied and kept, so pointers to it stay valid; a null
  // *holder gets a new one. The result is 0 only for a null holder.
  if (holder == nullptr) return 0;
  if (*holder == nullptr) {
    *holder = static_cast<dir_entry*>(getmem(sizeof(dir_entry)));
  } else {
    dir_entry_release_strings(*holder);
  }
  dir_entry* e = *holder;
  e->version = 0;
  hfz_recycle_vyk_file(&e->context);
  hfz_recycle_vyk_file(&e->item);
  return 1;
}

dir_entry* dir_entry_new() {
  dir_entry* e = nullptr;
  dir_entry_reset(&e);
  return e;
}

// Nulls both pointers, so reset, pack, unpack and free can each call it whether or not strings are
// held. The result is 0 in every case and carries no information.
int dir_entry_release_strings(dir_entry* entry) {
  if (entry == nullptr) return 0;
  if (entry->name) rlsmem(entry->name);
  if (entry->location) rlsmem(entry->location);
  entry->name = nullptr;
  entry->location = nullptr;
  return 0;
}

// An empty holder counts as success and a null holder does not. A failed close turns the result to
// 0, but the entry's memory is still released and the holder nulled, so there is nothing to retry.
int dir_entry_free(dir_entry** holder) {
  if (holder == nullptr) return 0;
  dir_entry* e = *holder;
  if (e == nullptr) return 1;
  dir_entry_release_strings(e);
  int ok = 1;
  if (e->context && hfz_close_and_free(&e->context) != 0) ok = 0;
  if (e->item && hfz_close_and_free(&e->item) != 0) ok = 0;
  rlsmem(e);
  *holder = nullptr;
  return ok;
}

// Goes on after an entry that fails to close, so one failure does not leave the remaining entries
// or the array allocated.
int dir_entry_array_free(dir_entry*** holder) {
  if (holder == nullptr || *holder == nullptr) return 1;
  int ok = 1;
  for (int i = 0; i < XAR_COUNT(holder); ++i)
    if (!dir_entry_free(&(*holder)[i])) ok = 0;
  XAR_FREE(holder);
  return ok;
}

// Copies the two file objects only; an existing target keeps its name, location and version
// fields. source must not be *target, whose files are recycled before the copy.
int dir_entry_copy_files(const dir_entry* source, dir_entry** target) {
  if (source == nullptr || target == nullptr) return 0;
  if (*target == nullptr) dir_entry_reset(target);
  dir_entry* t = *target;
  hfz_recycle_vyk_file(&t->context);
  hfz_recycle_vyk_file(&t->item);
  if (source->context) hfz_copy(source->context, t->context);
  if (source->item) hfz_copy(source->item, t->item);
  return 1;
}

// A null target makes a new entry, otherwise target itself is reset and returned. context must not
// be target's own context, since the reset recycles that before it is read.
dir_entry* dir_entry_make(const VykFile* context, const wchar16* path, dir_entry* target) {
  dir_entry* e = target;
  dir_entry_reset(&e);
  if (context) hfz_copy(context, e->context);
  if (path) hfz_set_path(e->item, wchar16_to_narrow(path).c_str());
  return e;
}

// Separators are added only where missing: dir "a/b", name "c" and extension "dat" or ".dat" both
// give "a/b/c.dat". A path of HFZ_PATH_MAX units or more is not set, and the entry comes back with
// its item blank.
dir_entry* dir_entry_make_from_parts(const wchar16* context_path, const wchar16* dir,
                                     const wchar16* name, const wchar16* extension) {
  dir_entry* e = dir_entry_new();
  if (context_path && context_path[0]) hfz_set_path(e->context, wchar16_to_narrow(context_path).c_str());
  W path = dir ? W(dir) : W();
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  if (name) path += name;
  if (extension && extension[0]) {
    if (extension[0] != u'.') path += u'.';
    path += extension;
  }
  if (!path.empty() && path.size() < HFZ_PATH_MAX) hfz_set_path(e->item, wchar16_to_narrow(path).c_str());
  return e;
}

// Returns an hfz code, 0 for success. A missing entry, item or buffer leaves out untouched, while
// a failed lookup leaves it empty. out must hold HFZ_PATH_MAX units.
int dir_entry_item_location(const dir_entry* entry, wchar16* out) {
  if (entry == nullptr || out == nullptr || entry->item == nullptr) return HFZ_E_NOT_VALID;
  char text[HFZ_PATH_MAX] = "";
  int rc = hfz_get_location_string(entry->item, text, nullptr);
  out[0] = 0;
  if (rc == 0) strtows(out, text);
  return rc;
}

int dir_entry_context_location(const dir_entry* entry, wchar16* out) {
  if (entry == nullptr || out == nullptr || entry->context == nullptr) return HFZ_E_NOT_VALID;
  char text[HFZ_PATH_MAX] = "";
  int rc = hfz_get_location_string(entry->context, text, nullptr);
  out[0] = 0;
  if (rc == 0) strtows(out, text);
  return rc;
}

// Returns 1 only for a location that can be read and is not empty, so an item with a bare file
// name gives 0 when its location string is empty.
int dir_entry_has_item_location(const dir_entry* entry) {
  wchar16 text[HFZ_PATH_MAX];
  return dir_entry_item_location(entry, text) == 0 && text[0] != 0;
}

int dir_entry_has_context_location(const dir_entry* entry) {
  wchar16 text[HFZ_PATH_MAX];
  return dir_entry_context_location(entry, text) == 0 && text[0] != 0;
}

// Spreads the item into the version, name and location fields, in buffers of fixed size that can
// be edited in place before dir_entry_pack rebuilds the item. Success is 0 here, the code of the
// location lookup, whereas dir_entry_pack returns 1 for success.
int dir_entry_unpack(dir_entry* entry) {
  if (entry == nullptr) return 1;
  dir_entry_release_strings(entry);
  entry->version = entry->item ? hfz_get_version(entry->item) : DIR_ENTRY_NO_ITEM;
  entry->name = static_cast<wchar16*>(getmem(DIR_ENTRY_NAME_MAX * sizeof(wchar16)));
  entry->location = static_cast<wchar16*>(getmem(HFZ_PATH_MAX * sizeof(wchar16)));
  if (entry->item == nullptr) return 1;
  // Names of 128 units or more are cut to fit the buffer.
  store_w(entry->name, name_ext_of(entry->item, false), DIR_ENTRY_NAME_MAX);
  return dir_entry_item_location(entry, entry->location);
}

// The reverse of dir_entry_unpack: location "/a/b", name "x.dat" and version 3 become the path
// "/a/b/x.dat" with version 3 set on it. The context is recycled as well, and the strings are
// released, so they must be unpacked again before the next use.
int dir_entry_pack(dir_entry* entry) {
  if (entry == nullptr) return 0;
  W location = entry->location ? W(entry->location) : W();
  W name = entry->name ? W(entry->name) : W();
  hfz_recycle_vyk_file(&entry->item);
  hfz_recycle_vyk_file(&entry->context);
  if (!location.empty() && location.back() != u'/' && location.back() != u'\\') location += u'/';
  W path = location + name;
  int ok = path.size() < HFZ_PATH_MAX && hfz_set_path(entry->item, wchar16_to_narrow(path).c_str()) == 0;
  // When the joined path is too long or refused, the item keeps at least the bare name; the result
  // is still 0 to show that the location was lost.
  if (!ok && !name.empty()) hfz_set_path(entry->item, wchar16_to_narrow(name).c_str());
  hfz_set_version(entry->item, entry->version);
  dir_entry_release_strings(entry);
  return ok ? 1 : 0;
}

// Makes the item's location absolute, then joins name, extension and version to it. The context
// plays no part. out is emptied first, so an early failure leaves "".
int dir_entry_full_path(const dir_entry* entry, wchar16* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  wchar16 location[HFZ_PATH_MAX];
  if (dir_entry_item_location(entry, location) != 0) return 0;
  wchar16 absolute[HFZ_PATH_MAX];
  if (hfz_full_path_w(location, absolute) != 0) return 0;
  W name = name_ext_of(entry->item, false);
  return vyk_cat_full_path_name(nullptr, nullptr, absolute, name.c_str(),
                                hfz_get_version(entry->item), out);
}

// Compares the full paths, so entries whose contexts differ can be equal. An entry equals itself
// even when it has no usable path; a null entry equals nothing, not even another null.
int dir_entry_equal(const dir_entry* a, const dir_entry* b) {
  if (a == nullptr || b == nullptr) return 0;
  if (a == b) return 1;
  wchar16 pa[HFZ_PATH_MAX], pb[HFZ_PATH_MAX];
  if (!dir_entry_full_path(a, pa) || !dir_entry_full_path(b, pb)) return 0;
  return wstr_cmp(pa, pb) == 0 ? 1 : 0;
}

// Resets the whole entry first, so a context set earlier is gone; set the context after this call.
int dir_entry_set_path(dir_entry** holder, const wchar16* path) {
  if (holder == nullptr || path == nullptr) return 0;
  dir_entry_reset(holder);
  return hfz_set_path((*holder)->item, wchar16_to_narrow(path).c_str()) == 0 ? 1 : 0;
}

int dir_entry_set_path_lower(dir_entry** holder, const wchar16* path) {
  if (path == nullptr) return 0;
  // One unit more than the length, for the terminator that wstr_lower_copy writes.
  W low(static_cast<size_t>(wstr_len(path)) + 1, u'\0');
  wstr_lower_copy(path, low.data());
  int ok = dir_entry_set_path(holder, low.c_str());
  // Done after the path is set, so that it overrides a version named in the path.
  if (ok) hfz_set_version((*holder)->item, -1);
  return ok;
}

// Returns an hfz code, with 0 for success, unlike dir_entry_set_path, which returns 1.
int dir_entry_set_context_path(const wchar16* path, dir_entry* entry) {
  if (path == nullptr || entry == nullptr || entry->context == nullptr) return HFZ_E_NOT_VALID;
  return hfz_set_path(entry->context, wchar16_to_narrow(path).c_str());
}

int dir_entry_version(const dir_entry* entry) {
  if (entry == nullptr || entry->item == nullptr) return DIR_ENTRY_NO_ITEM;
  return hfz_get_version(entry->item);
}

int dir_entry_set_version(dir_entry* entry, int version) {
  if (entry == nullptr || entry->item == nullptr) return 0;
  return hfz_set_version(entry->item, version) == 0 ? 1 : 0;
}

const wchar16* dir_entry_name_ext(const dir_entry* entry) {
  wchar16* out = process_buffer(0);
  if (entry) store_w(out, name_ext_of(entry->item, false), HFZ_PATH_MAX);
  return out;
}

const wchar16* dir_entry_base_name(const dir_entry* entry) {
  wchar16* out = process_buffer(1);
  char text[HFZ_PATH_MAX] = "";
  if (entry && entry->item && hfz_get_base_name(entry->item, text) == 0) strtows(out, text);
  return out;
}

const wchar16* dir_entry_extension(const dir_entry* entry) {
  wchar16* out = process_buffer(2);
  char text[HFZ_PATH_MAX] = "";
  if (entry && entry->item && hfz_get_extension(entry->item, text) == 0) strtows(out, text);
  return out;
}

// A null part is left as it is. Both parts are tried even if the first fails, so a result of 0 can
// still leave the item half changed.
int dir_entry_set_name_ext(dir_entry* entry, const wchar16* name, const wchar16* extension) {
  if (entry == nullptr || entry->item == nullptr) return 0;
  int ok = 1;
  if (name && hfz_set_name(entry->item, wchar16_to_narrow(name).c_str()) != 0) ok = 0;
  if (extension && hfz_set_extension(entry->item, wchar16_to_narrow(extension).c_str()) != 0) ok = 0;
  return ok;
}

// Only the name and extension found in file_name are applied; a location or version in it is
// parsed and dropped.
int dir_entry_set_file_name(dir_entry* entry, const wchar16* file_name) {
  if (entry == nullptr) return 0;
  wchar16 location[HFZ_PATH_MAX], name[HFZ_PATH_MAX], extension[HFZ_PATH_MAX],
      version[HFZ_PATH_MAX];
  parse_filename_copy(file_name ? file_name : u"", location, name, extension, version);
  return dir_entry_set_name_ext(entry, name, extension);
}

// Builds the path on a temporary file object, so the entry itself is not changed. out must hold
// HFZ_PATH_MAX characters and is emptied once the arguments are accepted.
int dir_entry_resolve_path(const dir_entry* entry, const wchar16* base, int highest, char* out) {
  if (entry == nullptr || entry->item == nullptr || out == nullptr) return 0;
  out[0] = '\0';
  VykFile* resolved = nullptr;
  if (hfz_alloc_vyk_file(&resolved) != 0) return 0;
  int rc = 0;
  // A workspace item is taken as it stands, joined neither to base nor to the context. Otherwise a
  // given base replaces the context as the directory.
  if (entry->item->location == kWorkspaceLocation) {
    rc = hfz_copy(entry->item, resolved);
  } else if (base != nullptr) {
    VykFile* dir = hfz_new_dir_from_path_w(base);
    rc = dir ? hfz_join_dir(dir, entry->item, resolved) : HFZ_E_INVALID_NAME;
    hfz_free_vyk_file(&dir);
  } else {
    rc = hfz_join_dir(entry->context, entry->item, resolved);
  }
  if (rc == 0) {
    int v = hfz_get_version(resolved);
    // A version named by the item wins. Without one the existing files are asked, and if that
    // lookup fails the path is still returned with the version as it was.
    if (highest && v <= 0) {
      int top = 0;
      if (hfz_get_file_version(resolved, 1, &top) == 0) hfz_set_version(resolved, top);
    } else if (!highest) {
      // Without highest, a version named by the item is dropped: version 3 becomes 0 before the
      // path is read.
      hfz_set_version(resolved, 0);
    }
    rc = hfz_get_path(resolved, out);
  }
  hfz_free_vyk_file(&resolved);
  return rc == 0 ? 1 : 0;
}

// Gives the name part alone, without location, extension or version. It is taken from the resolved
// item when item is nonzero, else from the context directory.
int dir_entry_file_name(const dir_entry* entry, wchar16* out, int item) {
  if (entry == nullptr || out == nullptr) return 0;
  out[0] = 0;
  char path[HFZ_PATH_MAX] = "";
  if (item) {
    if (!dir_entry_resolve_path(entry, nullptr, 0, path)) return 0;
  } else if (entry->context == nullptr || hfz_get_path(entry->context, path) != 0) {
    return 0;
  }
  // Trailing separators are removed from a context so that its last directory becomes the name:
  // "/a/b/" turns into "/a/b" and gives "b". A lone "/" is kept.
  W wide = wchar16_from_narrow(path);
  while (!item && wide.size() > 1 && (wide.back() == u'/' || wide.back() == u'\\')) wide.pop_back();
  wchar16 location[HFZ_PATH_MAX], name[HFZ_PATH_MAX], extension[HFZ_PATH_MAX],
      version[HFZ_PATH_MAX];
  parse_filename_copy(wide.c_str(), location, name, extension, version);
  wstr_copy(out, name);
  return 1;
}

// Rewrites items lying under location_path as relative to it and makes that directory their
// context. With root "/a/b", an item "x.dat.2" at "/a/b/c/" becomes "c/x.dat.2". Entries elsewhere
// are left alone, and the result is still 1.
int dir_entry_array_reroot(dir_entry** entries, const char* location_path, int count) {
  // Tested before the pointers, so an empty array succeeds even when it is null.
  if (count == 0) return 1;
  if (count < 0 || entries == nullptr || location_path == nullptr) return 0;
  VykFile* root = hfz_new_dir_from_path(location_path);
  if (root == nullptr) return 0;
  int root_type = -1;
  std::string base = location_of(root, &root_type);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  for (int i = 0; i < count; ++i) {
    dir_entry* e = entries[i];
    if (e == nullptr || e->item == nullptr) continue;
    int type = -1;
    std::string text = location_of(e->item, &type);
    // Both the location type and the leading text must agree, since the same text may occur under
    // different types.
    if (type != root_type || text.compare(0, base.size(), base) != 0) continue;
    // A common prefix is not enough: "/a/bc/" begins with "/a/b", but the next character is 'c',
    // not '/', so it lies outside the root.
    if (text.size() > base.size() && text[base.size()] != '/') continue;
    std::string rest = text.size() > base.size() ? text.substr(base.size() + 1) : "";
    char name[HFZ_PATH_MAX] = "";
    // Name, extension and version must be read before the item is recycled below.
    hfz_get_path_parts(e->item, HFZ_MASK_NAME | HFZ_MASK_EXT | HFZ_MASK_VERSION, name);
    rest += name;
    // Tested before the entry is touched, so one that cannot be rewritten keeps both its old
    // context and its old item.
    if (rest.empty() || rest.size() >= HFZ_PATH_MAX) continue;
    hfz_copy(root, e->context);
    hfz_recycle_vyk_file(&e->item);
    hfz_set_path(e->item, rest.c_str());
  }
  hfz_free_vyk_file(&root);
  return 1;
}

// Fills entry from dir and file, then tells whether the directory concerned can be accessed.
// Refused input leaves the entry untouched; after that point it is filled in even when the result
// is 0.
int dir_entry_check_exists(const wchar16* dir, const wchar16* file, dir_entry* entry) {
  W d = dir ? W(dir) : W(), f = file ? W(file) : W();
  // Refuses text starting with "./" or "../" (or the backslash forms) and a bare "..". A name such
  // as "..data" passes, because its third unit is not a separator.
  auto refused = [](const W& s) {
    return (s.size() >= 2 && s[0] == u'.' && (s[1] == u'\\' || s[1] == u'/')) ||
           (s.size() >= 2 && s[0] == u'.' && s[1] == u'.' &&
            (s.size() == 2 || s[2] == u'\\' || s[2] == u'/'));
  };
  if ((d.empty() && f.empty()) || refused(d) || refused(f) || entry == nullptr) return 0;
  dir_entry* e = entry;
  dir_entry_reset(&e);
  if (!d.empty() && d.back() != u'/') d += u'/';
  if (!d.empty()) hfz_set_path(e->context, wchar16_to_narrow(d).c_str());
  if (!f.empty() && hfz_set_path(e->item, wchar16_to_narrow(f).c_str()) != 0) return 0;
  VykFile* resolved = nullptr;
  hfz_alloc_vyk_file(&resolved);
  int exists = 0;
  const VykFile* target = f.empty() ? e->context : resolved;
  if (f.empty() || hfz_join_dir(e->context, e->item, resolved) == 0) {
    // For a target that is not a directory, the one holding it is probed, so 1 says that the
    // directory is accessible and not that the file exists.
    VykFile* probe = hfz_is_directory(target) ? hfz_dup(target) : hfz_new_dir_of(target);
    exists = probe != nullptr && hfz_access(probe, 0) == 1;
    hfz_free_vyk_file(&probe);
  }
  hfz_free_vyk_file(&resolved);
  return exists;
}

// ---- menu_list ----

int init_menu_list(menu_list* l, const char* title, const wchar16* wide_title, int* wanted,
                   int extra, int with_types) {
  // Prepares a list for appending, reusing the arrays it has. The list must therefore be zeroed or
  // previously initialised; menu_list_init serves raw memory.
  if (l == nullptr) return 0;
  int result = 1;
  l->count = 0;
  // Added as long long, so that a large *wanted plus extra cannot overflow before it meets the
  // limit.
  long long n = (wanted ? *wanted : 0) + static_cast<long long>(extra);
  int largest = xar_max_elems(sizeof(void*));
  if (wanted != nullptr && (n > largest || *wanted < 0)) {
    dbg_err_crash("init_menu_list", "too many entries %lld", n);
    *wanted = largest - extra - 1;
    // The list stays usable at a reduced size and *wanted tells the caller how many items fit.
    // With a limit of 1000 and extra 2, *wanted becomes 997 and the arrays get 999 slots.
    n = largest - 1;
    result = 0;
    msg_print(MSG_MENU_TOO_MANY);
  }
  if (n < 0) n = 0;
  int size = static_cast<int>(n);
  // Strings and files past the new size must go before the arrays shrink, or their pointers would
  // be lost. Those below it stay in their slots until menu_list_append replaces them.
  if (l->names) free_strings_from(&l->names, size);
  if (l->files) free_files_from(&l->files, size);
  if (l->names != nullptr || size > 0) size_array<wchar16*>(&l->names, size, 10, nullptr);
  else l->names = static_cast<wchar16**>(xar_alloc(0, sizeof(wchar16*), 10));
  size_array<const wchar16*>(&l->labels, size, 10, nullptr);
  size_array<VykFile*>(&l->files, size, 10, nullptr);
  if (with_types) {
    size_array<int32_t>(&l->object_types, size, 1, -1);
    size_array<int32_t>(&l->data_types, size, 1, -2);
    // size_array fills new slots only, so reused ones would otherwise keep the types of the
    // previous listing.
    for (int i = 0; i < size; ++i) {
      l->object_types[i] = -1;
      l->data_types[i] = -2;
    }
  } else {
    if (l->object_types) XAR_FREE(&l->object_types);
    if (l->data_types) XAR_FREE(&l->data_types);
  }
  // The narrow title wins over the wide one, and "dummy" stands in when both are null. "Directory
  // listing" is stored as "Directory l" plus a blank; an empty title stays empty, without the
  // blank.
  W t = title ? wchar16_from_narrow(title) : wide_title ? W(wide_title) : W(u"dummy");
  if (!t.empty()) t = cut(t, kTitleCut) + u' ';
  store_w(l->title, t, MENU_LIST_TITLE_MAX);
  return result;
}

int menu_list_init(menu_list* l, const char* title, const wchar16* wide_title, int* wanted,
                   int extra, int with_types) {
  if (l == nullptr) return 0;
  // Meant for memory holding no list yet: on a filled list this would drop the arrays without
  // freeing them. Use init_menu_list to refill one.
  std::memset(static_cast<void*>(l), 0, sizeof *l);
  return init_menu_list(l, title, wide_title, wanted, extra, with_types);
}

int menu_list_free(menu_list* l) {
  if (l == nullptr) return 0;
  if (l->names) {
    free_strings_from(&l->names, 0);
    XAR_FREE(&l->names);
  }
  if (l->paths) {
    free_strings_from(&l->paths, 0);
    XAR_FREE(&l->paths);
  }
  if (l->type_names) {
    free_strings_from(&l->type_names, 0);
    XAR_FREE(&l->type_names);
  }
  if (l->files) {
    free_files_from(&l->files, 0);
    XAR_FREE(&l->files);
  }
  // Labels and description pointers are borrowed from the names, the description rows or static
  // text, so only the arrays are freed and not what they point to.
  if (l->labels) XAR_FREE(&l->labels);
  if (l->descriptions) XAR_FREE(&l->descriptions);
  if (l->description_ptrs) XAR_FREE(&l->description_ptrs);
  if (l->object_types) XAR_FREE(&l->object_types);
  if (l->data_types) XAR_FREE(&l->data_types);
  l->count = 0;
  return 0;
}

// The name is copied, but a given label is stored as a pointer and must outlive the list; a null
// label shares the name's copy. With take_ownership the list keeps file itself, without it a copy,
// so the caller still has to free its own.
void menu_list_append(menu_list* l, const wchar16* name, const wchar16* label, VykFile* file,
                      int take_ownership) {
  if (l == nullptr) return;
  int i = l->count;
  // Arrays are sized up front; an append past that size grows them.
  ensure_slot(l, i);
  // After init_menu_list a reused slot may still hold the string of an earlier listing.
  if (l->names[i]) rlsmem(l->names[i]);
  l->names[i] = dup_w(name, HFZ_PATH_MAX - 1);
  l->labels[i] = label ? label : l->names[i];
  if (l->object_types && l->object_types[i] == 0) l->object_types[i] = -1;
  // Reset on each append, so set_type has to come afterwards.
  if (l->data_types) l->data_types[i] = -2;
  VykFile*& slot = l->files[i];
  if (file == nullptr) {
    hfz_close_and_free(&slot);
  } else if (take_ownership) {
    // The slot may already hold this very file; closing it then would destroy what is about to be
    // stored.
    if (slot != file) hfz_close_and_free(&slot);
    slot = file;
  } else if (slot != nullptr) {
    hfz_copy(file, slot);
  } else {
    slot = hfz_dup(file);
  }
  ++l->count;
}

// An index outside the list is clamped to its ends. The insertion must be made in all the parallel
// arrays, because one index addresses an item's name, label, file and types.
void menu_list_insert_name(menu_list* l, int index, const wchar16* name) {
  if (l == nullptr) return;
  if (index < 0) index = 0;
  if (index > l->count) index = l->count;
  ensure_slot(l, l->count);
  wchar16* copy = dup_w(name, kNameCut);
  xar_insert(&l->names, index, 1, &copy);
  // Label and name share one string, owned by the names array.
  const wchar16* label = copy;
  xar_insert(&l->labels, index, 1, &label);
  VykFile* none = nullptr;
  xar_insert(&l->files, index, 1, &none);
  int32_t unknown = -1, no_data = -2;
  if (l->object_types) xar_insert(&l->object_types, index, 1, &unknown);
  if (l->data_types) xar_insert(&l->data_types, index, 1, &no_data);
  ++l->count;
}

// Accepts by default: a file is refused only when a row for its object type exists, its data type
// can be probed and the mode rules it out. With types {3, 5} and a probed 5, an accepting row
// gives 1 and a refusing row 0.
int ugc_type_filter_accepts(VykFile* file, const ugc_type_filter* filters, int rows,
                            int* data_type) {
  if (data_type) *data_type = -2;
  if (filters == nullptr || rows <= 0 || file == nullptr) return 1;
  const ugc_type_filter* row = nullptr;
  // The first row for the object type decides; later rows for the same type are not looked at.
  for (int i = 0; i < rows; ++i)
    if (filters[i].object_type == file->type) {
      row = &filters[i];
      break;
    }
  if (row == nullptr || row->mode == 0 || row->count <= 0 || row->types == nullptr) return 1;
  int probed = -2;
  using Probe = int (*)(VykFile*, int*);
  // The probe lives in the data file layer above; unbound it "fails".
  if (!vyk_call_bound_or<Probe>("ugc_probe_hfz_type", 0, file, &probed)) return 1;
  // Reported before the decision, so the caller learns the data type of a refused file too. It
  // stays -2 when nothing was probed.
  if (data_type) *data_type = probed;
  bool listed = false;
  for (int i = 0; i < row->count; ++i)
    if (row->types[i] == probed) listed = true;
  if (row->mode == UGC_FILTER_ACCEPT) return listed ? 1 : 0;
  if (row->mode == UGC_FILTER_REFUSE) return listed ? 0 : 1;
  return 1;
}

int instance_search_enabled() { return g_instance_search; }

// Returns the old setting so that a caller can put it back afterwards.
int instance_search_enable(int on) {
  int old = g_instance_search;
  g_instance_search = on;
  return old;
}

// Orders a null before a non-null pointer, and two nulls as equal. It is for the case where at
// least one is null; two real pointers are reported, since their contents must be compared by the
// caller.
int check_pointers(const void* a, const void* b) {
  if (a != nullptr && b == nullptr) return 1;
  if (a == nullptr && b != nullptr) return -1;
  if (a != nullptr && b != nullptr) dbg_err_crash("check_pointers", "neither pointers are null");
  return 0;
}

// Takes pointers to name slots, not the names themselves, and copes with null at both levels. Null
// names sort first.
int name_pointer_compare(const void* a, const void* b) {
  const wchar16* const* pa = static_cast<const wchar16* const*>(a);
  const wchar16* const* pb = static_cast<const wchar16* const*>(b);
  const wchar16* sa = pa ? *pa : nullptr;
  const wchar16* sb = pb ? *pb : nullptr;
  if (sa && sb) return wstr_cmp(sa, sb);
  return check_pointers(sa, sb);
}

// A null or empty list accepts everything, even a null name. Otherwise the pieces between commas
// are tried in turn and one match is enough: "a*,b*" tries "A*", then "B*". The pieces are
// upper-cased, while name is used as given.
int name_matches_pattern_list(const wchar16* name, const wchar16* patterns) {
  if (patterns == nullptr || patterns[0] == 0) return 1;
  if (name == nullptr) return 0;
  W all = patterns;
  size_t start = 0;
  for (;;) {
    size_t comma = all.find(u',', start);
    W one = all.substr(start, comma == W::npos ? W::npos : comma - start);
    W upper(one.size() + 1, u'\0');
    wstr_upper_copy(one.c_str(), upper.data());
    // Drops the extra unit that was there for the terminator, so the length is that of the piece
    // again.
    upper.resize(one.size());
    if (vyk_glob_match_w(upper.c_str(), name, 0)) return 1;
    if (comma == W::npos) return 0;
    start = comma + 1;
  }
}

void merge_name_list(const char* location, int location_type, int* count,
                     const wchar16 (*found)[MENU_INSTANCE_NAME], int found_count, menu_list* l) {
  if (l == nullptr || count == nullptr || found == nullptr || found_count <= 0) return;
  // count may point to l->count, which inserting and freeing both change, so the old value is kept
  // here and the totals are worked out beforehand.
  int m = *count;
  if (m <= 0) {
    // Must precede the inserts. With no items and 3 found, the inserts already raise l->count to
    // 3, and adding found_count afterwards would give 6.
    int total = m + found_count;  // count may be the list's own field
    for (int i = 0; i < found_count; ++i) {
      // A record may fill all its units without a terminator. Copying the full width into a string
      // adds one, which gives wstr_len a sure end.
      W n(found[i], found[i] + MENU_INSTANCE_NAME);
      n.resize(static_cast<size_t>(wstr_len(n.c_str())));
      menu_list_insert_name(l, i, n.c_str());
    }
    *count = total;
    return;
  }
  // Found names in name order; each record is cut to its 74 units.
  std::vector<W> names;
  for (int i = 0; i < found_count; ++i) {
    W n(found[i], found[i] + MENU_INSTANCE_NAME);
    n.resize(static_cast<size_t>(wstr_len(n.c_str())));
    names.push_back(n);
  }
  std::vector<int> order(names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::vector<const wchar16*> sorted_ptrs;
  // These pointers go into the strings held by names, so names must not be changed from here until
  // the merge is done.
  for (int i : order) sorted_ptrs.push_back(names[i].c_str());
  // The comparison receives the name pointers themselves, unlike name_pointer_compare, which
  // expects pointers to slots.
  sort_ptr_array(static_cast<int>(sorted_ptrs.size()),
                 [](const void* a, const void* b) {
                   return wstr_cmp(static_cast<const wchar16*>(a), static_cast<const wchar16*>(b));
                 },
                 reinterpret_cast<void**>(const_cast<wchar16**>(sorted_ptrs.data())));
  menu_list merged{};
  int wanted = m + found_count;
  // If the joint size does not fit, the old list and its count stay as they were and the found
  // names are dropped.
  if (!menu_list_init(&merged, nullptr, l->title, &wanted, MENU_LIST_EXTRA, 1)) {
    menu_list_free(&merged);
    return;
  }
  // Copied whole, because menu_list_init has cut the title and added a blank a second time.
  std::memcpy(merged.title, l->title, sizeof merged.title);
  int oi = 0, fi = 0;
  // Standard merge of two name-ordered runs, with the listed item first on a tie and duplicates
  // kept. Old "b", "d" and found "a", "d" give a, b, d (old), d (found).
  while (oi < m || fi < found_count) {
    bool take_old = false;
    if (oi < m && fi >= found_count) {
      take_old = true;
    } else if (oi < m) {
      const wchar16* old_name = l->names[oi];
      take_old = old_name != nullptr && wstr_cmp(old_name, sorted_ptrs[fi]) <= 0;
    }
    if (take_old) {
      int i = merged.count;
      menu_list_append(&merged, l->names[oi], nullptr, l->files[oi], 1);
      // The file now belongs to merged; without this, freeing the old list would close it.
      l->files[oi] = nullptr;
      const wchar16* old_label = l->labels ? l->labels[oi] : nullptr;
      // A label that shared the old name's string must move to the new copy, since the old strings
      // are freed below. Other labels, such as the navigation ones, carry over.
      merged.labels[i] = old_label == l->names[oi] ? merged.names[i] : old_label;
      set_type(&merged, i, l->object_types ? l->object_types[oi] : -1,
               l->data_types ? l->data_types[oi] : -2);
      ++oi;
    } else if (fi < found_count) {
      const wchar16* name = sorted_ptrs[fi++];
      VykFile* f = nullptr;
      hfz_alloc_vyk_file(&f);
      if (f != nullptr) {
        hfz_set_instance_name(f, 1);
        hfz_set_path_ex(f, nullptr, wchar16_to_narrow(name).c_str(), 0);
        if (location != nullptr) hfz_claim_path(f, location, location_type);
      }
      int i = merged.count;
      menu_list_append(&merged, name, nullptr, f, 1);
      W n = name;
      size_t dot = n.find(u'.');
      // The type comes from the three units after the first dot, and only if more text follows
      // them: "a.prt.1" is looked up as "prt", while "a.prt" keeps -1.
      if (merged.object_types && dot != W::npos && n.size() - dot - 1 > 3)
        merged.object_types[i] = obj_type_from_extension_w(n.substr(dot + 1, 3).c_str());
    } else {
      dbg_err_crash("merge_name_list", "merging error: m_i %d != f_i %d + i_i %d", merged.count,
                    oi, fi);
      break;
    }
  }
  // The old list's strings go; the merged record takes its place.
  int total = *count + found_count;  // count may be the list's own field
  // Frees the old arrays and zeroes l->count, hence the total taken above. The plain copy that
  // follows hands merged's arrays to l, so merged must not be freed.
  menu_list_free(l);
  *l = merged;
  *count = total;
}

int menu_list_debug_dump(const menu_list* l) {
  if (l == nullptr) return 0;
  vyk_printf("debug_dump_menu_list   -- menu list output\n");
  vyk_printf("Hfz list\n");
  for (int i = 0; i < l->count && l->files; ++i)
    if (l->files[i]) hfz_dbg_show(l->files[i], nullptr);
  vyk_printf("name list\n");
  for (int i = 0; i < l->count && l->names; ++i)
    vyk_printf(" %d '%ws' \n", i, l->names[i] ? l->names[i] : u"");
  return 0;
}

// Scans dir, sizes the list, puts navigation items first, then adds a copy of each accepted file
// and merges in instance names where they apply. Returns the number of items, navigation included
// and terminator excluded.
int menu_list_from_directory(VykFile* dir, const VykFile* top, int here, int up,
                             const ugc_type_filter* filters, int filter_count, menu_list* l,
                             MenuNameCallback callback, int report_empty, const wchar16* pattern,
                             const int* version_mode, void* open_argument, int scan_flags) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (l == nullptr || dir == nullptr) return 0;
  int mode = version_mode ? *version_mode : 0;
  HfzFilter filter{};
  hfz_filter_build(pattern ? pattern : u"*", mode == 0 ? 1 : mode > 0 ? 0 : 3, mode, &filter);
  int flags = scan_flags;
  if ((flags & HFZ_SCAN_FILES) && g_instance_search) flags |= HFZ_SCAN_INSTANCES;
  const char* open_text = static_cast<const char*>(open_argument);
  int dir_type = -1;
  std::string dir_location = location_of(dir, &dir_type);
  // The result is sorted only when no opening text is given and the directory is not of the list
  // location type. A non-null open_argument, even an empty one, asks for files to be kept open.
  if ((open_text == nullptr || open_text[0] == '\0') && dir_type != kListLocation)
    flags |= HFZ_SCAN_SORT;
  if (open_text != nullptr) flags |= HFZ_SCAN_KEEP_OPEN;
  int scanned = 0;
  VykFile** found = nullptr;
  // A failed scan is treated as an empty directory, so the navigation items still appear and the
  // user can move elsewhere.
  if (hfz_scandir(dir, flags, &filter, open_argument, &scanned, &found) != 0) scanned = 0;
  hfz_filter_free(&filter);
  W title = name_ext_of(dir, false);
  int wanted = scanned;
  init_menu_list(l, nullptr, title.c_str(), &wanted, MENU_LIST_EXTRA, 1);
  // init_menu_list may have lowered wanted to what the arrays can hold; the surplus files are then
  // left out.
  if (scanned > wanted) scanned = wanted;

  int navigation = 0;
  // here alone is not enough: a scan that includes files gets no HERE item.
  if (here && !(flags & HFZ_SCAN_FILES)) {
    menu_list_append(l, kHere, nav_label(false), dir, 0);
    set_type(l, l->count - 1, HFZ_TYPE_DIRECTORY, -2);
    ++navigation;
  }
  // The up item is always there when up is set; otherwise it appears only below top, so a listing
  // at top offers no way above it.
  if (up || (top != nullptr && location_of(top) != dir_location)) {
    menu_list_append(l, kUp, nav_label(true), new_parent_of(dir), 1);
    set_type(l, l->count - 1, HFZ_TYPE_DIRECTORY, -2);
    ++navigation;
  }
  for (int k = 0; k < scanned; ++k) {
    VykFile* f = found[k];
    if (f == nullptr) continue;
    W plain = name_ext_of(f, false);
    // The name is compared exactly and without its version, so every version of trail.txt is left
    // out.
    if (plain.empty() || plain == u"trail.txt") continue;
    int type = f->type;
    W versioned = f->version > 0 ? name_ext_of(f, true) : plain;
    if (type == HFZ_TYPE_DIRECTORY) {
      menu_list_append(l, versioned.c_str(), nullptr, f, 0);
      set_type(l, l->count - 1, type, -2);
      continue;
    }
    int data_type = -2;
    if (!ugc_type_filter_accepts(f, filters, filter_count, &data_type)) continue;
    // With mode 0 names are shown without versions, otherwise a positive version is part of the
    // name. The callback gets the same text, before the item is in the list, and is not called for
    // directories or navigation items.
    const W& shown = mode == 0 ? plain : versioned;
    if (callback) callback(shown.c_str(), f);
    menu_list_append(l, shown.c_str(), nullptr, f, 0);
    set_type(l, l->count - 1, type, data_type);
  }

  if ((flags & HFZ_SCAN_INSTANCES) && hfz_loc_uses_inst_index(dir) == 1 &&
      vyk_is_bound("search_for_instance_names")) {
    // Looked up once per process, and only reached when the function is bound.
    static MenuInstanceSearch search =
        vyk_call_as<MenuInstanceSearch>("search_for_instance_names");
    const wchar16(*records)[MENU_INSTANCE_NAME] = nullptr;
    int found_count = 0;
    W location = wchar16_from_narrow(dir_location.c_str());
    int rc = search(location.c_str(), pattern ? pattern : u"", l->names, &records, &found_count);
    // Result 1 shows a message; other nonzero results are passed over in silence, and the list
    // stays as scanned.
    if (rc == 0 && found_count > 0) {
      merge_name_list(dir_location.c_str(), dir_type, &l->count, records, found_count, l);
    } else if (rc == 1) {
      msg_print(MSG_MENU_INSTANCE_FAILED);
    }
  }
  for (int i = navigation; i < l->count; ++i) l->labels[i] = l->names[i];
  append_terminator(l);
  // Navigation items count too, so the message appears only when not even those are listed.
  if (report_empty && l->count <= 0) show_empty(dir);
  if (dbg_code_is(kDumpCode)) menu_list_debug_dump(l);
  return l->count;
}

int file_dialog_list(const file_dialog_state* state, const ugc_type_filter* filters,
                     int filter_count, menu_list* list, MenuNameCallback callback,
                     int report_empty, const wchar16* pattern, const int* version_mode,
                     void* open_argument) {
  if (state == nullptr || state->current == nullptr) return 0;
  // This pattern is a request, not a name to match: it switches to the directory flags and is
  // replaced by "*".
  bool select_dir = pattern != nullptr && wstr_cmp(pattern, u"Select Dir") == 0;
  return menu_list_from_directory(state->current, state->top, 1, state->always_up, filters,
                                  filter_count, list, callback, report_empty,
                                  select_dir ? u"*" : pattern, version_mode, open_argument,
                                  select_dir ? kSelectDirFlags : kDirFlags);
}

int file_dialog_list_files(const file_dialog_state* state, const ugc_type_filter* filters,
                           int filter_count, menu_list* list, MenuNameCallback callback,
                           int report_empty, const wchar16* pattern, const int* version_mode,
                           void* open_argument) {
  if (state == nullptr || state->current == nullptr) return 0;
  // Here the pattern is passed on unchanged, so "Select Dir" has no special meaning in this
  // listing.
  return menu_list_from_directory(state->current, state->top, 1, state->always_up, filters,
                                  filter_count, list, callback, report_empty, pattern,
                                  version_mode, open_argument, kFileFlags);
}

namespace {

// Index of the listed name the menu name matches, or -1.
int match_listing(wchar16* menu_name, vyk_dirent* const* listing, int count) {
  if (menu_name == nullptr || listing == nullptr) return -1;
  // A leading slash asks for the whole name, otherwise a prefix will do: "/SUB" matches only
  // "sub", "PART" also matches "part.dat.3". Listed names are upper-cased for the comparison and
  // the menu name is not, so it must arrive in upper case. An empty name without the slash matches
  // the first entry left.
  bool exact = menu_name[0] == u'/';
  W wanted = exact ? W(menu_name + 1) : W(menu_name);
  for (int i = 0; i < count; ++i) {
    if (listing[i] == nullptr) continue;
    wchar16 listed[VYK_DIRENT_NAME_MAX + 1];
    vyk_dirent_name_w(listed, listing[i]);
    wchar16 upper[VYK_DIRENT_NAME_MAX + 1];
    wstr_upper_copy(listed, upper);
    if (exact) {
      if (wanted == upper) {
        wstr_copy(menu_name + 1, listed);  // the listed name's own case
        return i;
      }
    } else if (W(upper).compare(0, wanted.size(), wanted) == 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace

int menu_name_matches_listing(wchar16* menu_name, vyk_dirent* const* listing, int count) {
  return match_listing(menu_name, listing, count) >= 0 ? 1 : 0;
}

// Shows the menu file's entries that are really in the directory, in the menu file's order and
// with its labels and descriptions. Listed names without a menu entry do not appear.
int menu_list_from_menu_file(const file_dialog_state* state, menu_list* l, int report_empty,
                             VykDirentOrder order, const wchar16* pattern, void* argument) {
  if (l == nullptr) return 0;
  int none = 0;
  // Starts with no slots, since the number of matches is not known yet; the appends grow the
  // arrays.
  init_menu_list(l, nullptr, nullptr, &none, 0, 1);
  if (state == nullptr || state->current == nullptr) return 0;
  VykFile* dir = state->current;
  char dir_text[HFZ_PATH_MAX] = "";
  hfz_get_path(dir, dir_text);
  W wdir = wchar16_from_narrow(dir_text);
  vyk_dirent** listing = nullptr;
  int listed = vyk_dirent_list(wdir.c_str(), &listing, state->name_filter, order,
                               const_cast<wchar16*>(pattern), argument);
  if (listed > 0 && state->post_filter) listed = state->post_filter(wdir.c_str(), listing, listed, argument);
  if (listed < 0) listed = 0;

  // Runs parallel to the list: item i has descriptions[i], so each append below needs its own
  // push_back, the terminator included.
  std::vector<W> descriptions;
  std::string top_text;
  if (state->top) top_text = location_of(state->top);
  // A missing top counts as an empty location, so the up item then appears for any directory whose
  // location is not empty.
  if (state->always_up || location_of(dir) != top_text) {
    menu_list_append(l, kUp, nullptr, new_parent_of(dir), 1);
    set_type(l, l->count - 1, HFZ_TYPE_DIRECTORY, -2);
    descriptions.push_back(nav_label(true));
  }

  VykFile* menu = nullptr;
  hfz_alloc_vyk_file(&menu);
  if (menu && dir_menu_file_open(menu, dir, l->title) == 0) {
    while (menu_file_entry* e = menu_file_read_entry(menu)) {
      // A copy, because match_listing may rewrite it in the listed case; the room covers a listed
      // name as well as a key. The int{} forms keep the sum from mixing two enum types.
      wchar16 key[int{MENU_KEY_MAX} + int{VYK_DIRENT_NAME_MAX} + 2];
      wstr_copy(key, menu_entry_key(e));
      int hit = match_listing(key, listing, listed);
      if (hit < 0) continue;
      listing[hit] = nullptr;  // later entries match only names not taken yet
      const wchar16* label = menu_entry_label(e);
      W item = label && label[0] ? W(label) : W(key);
      // When the label differs from the key only in case, the name on disk wins: key "/SUB" has
      // become "/sub", so the label "/Sub" gives "/sub".
      if (key[0] == u'/' && label && wstr_icmp(label, key) == 0) item = key;  // listed case
      // A leading separator marks a directory. It is taken off before the name is cut, shown and
      // used to make the file object.
      bool is_dir = !item.empty() && (item[0] == u'\\' || item[0] == u'/');
      if (is_dir) item.erase(0, 1);
      item = cut(item, kNameCut);
      descriptions.push_back(cut(menu_entry_description(e), kDescriptionCut));
      VykFile* f = hfz_new_from_rel_path_w(dir, item.c_str());
      menu_list_append(l, item.c_str(), nullptr, f, 1);
      set_type(l, l->count - 1, is_dir ? HFZ_TYPE_DIRECTORY : (f ? f->type : -1), -2);
    }
    hfz_close(menu);
  }
  hfz_free_vyk_file(&menu);

  descriptions.push_back(W());
  append_terminator(l);
  int count = l->count;
  // The rows are rebuilt from scratch, one per item plus one for the terminator.
  if (l->descriptions) XAR_FREE(&l->descriptions);
  l->descriptions = static_cast<wchar16(*)[MENU_LIST_DESCRIPTION]>(
      xar_alloc(count + 1, sizeof(wchar16[MENU_LIST_DESCRIPTION]), 10));
  for (int i = 0; i <= count; ++i)
    store_w(l->descriptions[i], i < static_cast<int>(descriptions.size()) ? descriptions[i] : W(),
            MENU_LIST_DESCRIPTION);
  if (count > 0) {
    size_array<const wchar16*>(&l->labels, count + 1, 10, nullptr);
    size_array<const wchar16*>(&l->description_ptrs, count + 1, 10, nullptr);
    for (int i = 0; i < count; ++i) {
      l->description_ptrs[i] = l->descriptions[i];
      // The up item was appended without a label, so it gets its catalogue text here.
      l->labels[i] = wstr_cmp(l->names[i], kUp) == 0 ? nav_label(true) : l->names[i];
    }
    // Once it has items, this list ends in a null name rather than the "" that append_terminator
    // wrote.
    rlsmem(l->names[count]);
    l->names[count] = nullptr;
    l->labels[count] = nullptr;
    l->description_ptrs[count] = nullptr;
  } else if (report_empty) {
    msg_print(MSG_MENU_EMPTY);
  }
  return count;
}

// Copies names and descriptions only: the new list has no files and no types. A null source gives
// an empty list and -1, so that 0 can mean a source without items.
int menu_list_from_list(const wchar16* title, const menu_list* source, menu_list* l,
                        int report_empty) {
  if (l == nullptr) return -1;
  if (source == nullptr) {
    int none = 0;
    init_menu_list(l, nullptr, title, &none, 0, 0);
    return -1;
  }
  int wanted = source->count;
  // The source's own title wins; title is used only when that is empty.
  const wchar16* shown = source->title[0] ? source->title : title;
  init_menu_list(l, nullptr, shown, &wanted, 1, 0);
  l->extra_word = source->extra_word;
  bool with_descriptions = source->description_ptrs != nullptr;
  if (with_descriptions) {
    if (l->descriptions) XAR_FREE(&l->descriptions);
    l->descriptions = static_cast<wchar16(*)[MENU_LIST_DESCRIPTION]>(
        xar_alloc(wanted + 1, sizeof(wchar16[MENU_LIST_DESCRIPTION]), 10));
    size_array<const wchar16*>(&l->description_ptrs, wanted + 1, 10, nullptr);
  }
  // Stops at the count or at the first null or empty name, whichever comes first, so both kinds of
  // terminator are respected.
  for (int i = 0; i < source->count && source->names && source->names[i] && source->names[i][0];
       ++i) {
    W name = cut(source->names[i], kListNameCut);
    menu_list_append(l, name.c_str(), nullptr, nullptr, 1);
    if (with_descriptions) {
      const wchar16* d = source->description_ptrs[i];
      // i is also the new item's index, because the list starts empty and each pass appends
      // exactly one item.
      store_w(l->descriptions[i], cut(d ? W(d) : W(), kDescriptionCut), MENU_LIST_DESCRIPTION);
      l->description_ptrs[i] = l->descriptions[i];
    }
  }
  // A list with descriptions gets neither a terminator nor the empty message; its readers must go
  // by the count.
  if (!with_descriptions) {
    if (l->count > 0) {
      append_terminator(l);
    } else if (report_empty) {
      msg_print(MSG_MENU_EMPTY_SESSION);
    }
  }
  return l->count;
}
