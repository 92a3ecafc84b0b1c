// Neutral data, instance names and the layer's notification application.
#include "fileaccess/hfz_neutral.h"

#include <strings.h>
#include <cstring>

#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/udata.h"
#include "coretools/wstr.h"
#include "fileaccess/fname.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_scan.h"
#include "basictk/report/dbg_err.h"

namespace {

constexpr int kItemStep = 10;
constexpr int kTypeInstAssembly = 10016;
constexpr int kTypeInstPart = 10017;
constexpr int kObjectNameRoom = 2 * HFZ_PATH_MAX + HFZ_INSTANCE_TEXT_MAX;

struct Hooks {
  HfzNeutralHook1 h1;
  HfzNeutralHook2 h2;
  HfzNeutralHook3 h3;
  HfzNeutralHook4 h4;
  HfzNeutralHook5 h5;
};
Hooks g_hooks{};

// Fetched data: owned by the object's attachment list.
struct GotNeutral {
  int32_t type;                // the type under which the data were asked
  char name[HFZ_PATH_MAX];     // name and extension of the object asked
  HfzNeutralItem* items;       // expandable array
};

// Data to deliver: owned by the object's attachment list.
struct PutNeutral {
  VykFile* target;             // the copy the items go to, owned
  HfzNeutralItem* items;       // expandable array
};

struct InstanceState {
  int making = 0;
  wchar16 first[HFZ_INSTANCE_TEXT_MAX] = {};
  wchar16 second[HFZ_INSTANCE_TEXT_MAX] = {};
  char override_name[HFZ_PATH_MAX] = {};
  wchar16 override_text[HFZ_PATH_MAX] = {};
};
InstanceState g_inst;

int item_count(const HfzNeutralItem* items) { return items ? XAR_COUNT(&items) : 0; }

bool count_fits(int count) { return count > 0 && count <= xar_max_elems(sizeof(HfzNeutralItem)); }

HfzNeutralItem* items_copy(int count, const HfzNeutralItem* from) {
  HfzNeutralItem* items = static_cast<HfzNeutralItem*>(xar_alloc(0, sizeof(HfzNeutralItem), kItemStep));
  XAR_APPEND(&items, count, from);
  return items;
}

void release_got(void* value) {
  auto* got = static_cast<GotNeutral*>(value);
  if (got == nullptr) return;
  int n = item_count(got->items);
  if (n > 0) {
    if (g_hooks.h3) g_hooks.h3(n, got->items, got->type, got->name, -3, 0);
    if (g_hooks.h4)
      for (int i = 0; i < n; ++i) g_hooks.h4(&got->items[i]);
  }
  if (got->items) XAR_FREE(&got->items);
  rlsmem(got);
}

// Releasing a record delivers it: that is how data written with a file
// reach the location once the writer lets go.
void release_put(void* value) {
  auto* put = static_cast<PutNeutral*>(value);
  if (put == nullptr) return;
  int n = item_count(put->items);
  if (n > 0 && put->target) hfzloc_call_FIP(put->target, HfzPutNeutralData, n, put->items);
  if (put->items) XAR_FREE(&put->items);
  if (put->target) hfz_free_vyk_file(&put->target);
  rlsmem(put);
}

// Discards a record without delivering it.
void discard_put(PutNeutral* put) {
  if (put->items) XAR_FREE(&put->items);
  release_put(put);
}

// Neither kind travels with a copy of the object: a copy would deliver or
// release the same items twice.
int got_kind() {
  static const int kind = udata_register_kind(release_got, nullptr, nullptr);
  return kind;
}
int put_kind() {
  static const int kind = udata_register_kind(release_put, nullptr, nullptr);
  return kind;
}

bool narrow_fit(const wchar16* w, char* out) { return wstr_to_str_fit(w, HFZ_PATH_MAX, out) == 0; }

// The copy to ask for an instance: its name becomes the generic-and-instance
// form. 0 when the name cannot be made.
bool name_instance_copy(VykFile* copy, const VykFile* file, const wchar16* first) {
  wchar16 object_name[kObjectNameRoom];
  int type = file->type;
  if (type == kTypeInstAssembly || type == kTypeInstPart) {
    const wchar16 *generic = nullptr, *object = nullptr;
    if (split_path_components(first, nullptr, &generic, &object, nullptr, nullptr) != 0) return false;
    format_object_name_no_type(generic, object, object_name);
    type = type == kTypeInstAssembly ? 1 : 2;
  } else {
    char own[HFZ_PATH_MAX];
    if (hfz_get_base_name(file, own) != 0) return false;
    wchar16 own_w[HFZ_PATH_MAX];
    if (str_to_wstr_fit(own, HFZ_PATH_MAX, own_w) != 0) return false;
    format_object_name_no_type(first, own_w, object_name);
  }
  char narrow[HFZ_PATH_MAX];
  if (!narrow_fit(object_name, narrow)) return false;
  if (hfz_set_name(copy, narrow) != 0) return false;
  if (type != file->type) hfz_set_type(copy, type);
  return true;
}

// Algorithm of hfz_load_neutral_data: the record, or null with *code.
GotNeutral* fetch(VykFile* file, int selector, int* code) {
  *code = 0;
  if (g_hooks.h1 == nullptr) return nullptr;
  void* hint = nullptr;
  int request = g_hooks.h1(file->type, selector, &hint);
  if (request == 0) return nullptr;

  VykFile* copy = nullptr;
  const wchar16* copy_name = nullptr;  // the name the record takes for a copy
  wchar16 first[HFZ_INSTANCE_TEXT_MAX], second[HFZ_INSTANCE_TEXT_MAX];
  char base[HFZ_PATH_MAX];
  const wchar16* override_text = nullptr;
  if (hfz_take_instance_names(first, second)) {
    if (hfz_alloc_vyk_file(&copy) != 0) return nullptr;
    hfz_copy(file, copy);
    if (name_instance_copy(copy, file, first)) hfz_neutral_data_locate(copy);
    copy_name = second;
  } else if (hfz_instance_override_is_set() && hfz_get_base_name(file, base) == 0 &&
             hfz_instance_override_match(base, &override_text) == 0) {
    if (hfz_alloc_vyk_file(&copy) != 0) return nullptr;
    hfz_copy(file, copy);
    copy_name = override_text;
  }
  VykFile* asked = copy ? copy : file;

  int count = 0;
  HfzNeutralItem* items = nullptr;
  *code = hfzloc_call_FIPPP(asked, HfzGetNeutralData, request, hint, &count, &items);
  GotNeutral* got = nullptr;
  if (*code == 0 && count > 0 && items != nullptr) {
    if (!count_fits(count)) {
      *code = HFZ_E_INVALID_INPUT;
    } else {
      got = static_cast<GotNeutral*>(getmem(sizeof(GotNeutral)));
      got->type = file->type;
      got->items = items_copy(count, items);
      char narrow[HFZ_PATH_MAX];
      if (copy_name != nullptr && narrow_fit(copy_name, narrow)) hfz_set_name(asked, narrow);
      if (hfz_get_path_parts(asked, HFZ_MASK_NAME | HFZ_MASK_EXT, got->name) != 0)
        got->name[0] = 0;
    }
  }
  if (copy) hfz_free_vyk_file(&copy);
  return got;
}

bool starts_path(const char* text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (n == 0 || std::strncmp(text, prefix, n) != 0) return false;
  // "/ws" is no prefix of "/wsx/a": the match ends at a separator.
  return text[n] == 0 || text[n] == '/' || prefix[n - 1] == '/';
}

}  // namespace

void hfz_set_neutral_data_hooks(HfzNeutralHook1 h1, HfzNeutralHook2 h2, HfzNeutralHook3 h3,
                                HfzNeutralHook4 h4, HfzNeutralHook5 h5) {
  g_hooks = Hooks{h1, h2, h3, h4, h5};
}

// ---- Fetched data ----

int hfz_load_neutral_data(VykFile* file, int selector) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (!hfzloc_supports_method(file, HfzGetNeutralData)) return 0;
  if (hfz_get_attachment(file, got_kind(), 0) != nullptr) return 0;
  int code = 0;
  GotNeutral* got = fetch(file, selector, &code);
  if (got != nullptr) {
    void** slot = hfz_get_attachment(file, got_kind(), 1);
    if (slot == nullptr) {
      release_got(got);
    } else {
      *slot = got;
    }
  }
  return code;
}

int hfz_load_neutral_data_all(VykFile* file) { return hfz_load_neutral_data(file, HFZ_NEUTRAL_ALL); }

int hfz_get_neutral_data(VykFile* file, int* count, const HfzNeutralItem** items) {
  if (count) *count = 0;
  if (items) *items = nullptr;
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  void** slot = hfz_get_attachment(file, got_kind(), 0);
  const auto* got = slot ? static_cast<const GotNeutral*>(*slot) : nullptr;
  if (got == nullptr) return 0;
  if (count) *count = item_count(got->items);
  if (items) *items = got->items;
  return 0;
}

// ---- Data to deliver ----

int hfz_set_neutral_data(VykFile* file, int count, const HfzNeutralItem* items) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (!hfzloc_supports_method(file, HfzPutNeutralData) || count <= 0) return 0;
  if (items == nullptr || !count_fits(count)) return HFZ_E_INVALID_INPUT;
  void** slot = hfz_get_attachment(file, put_kind(), 1);
  if (slot == nullptr) return HFZ_E_OUT_OF_MEMORY;
  if (*slot != nullptr) {
    discard_put(static_cast<PutNeutral*>(*slot));
    *slot = nullptr;
  }
  auto* put = static_cast<PutNeutral*>(getmem(sizeof(PutNeutral)));
  if (hfz_alloc_vyk_file(&put->target) != 0) {
    rlsmem(put);
    udata_remove_kind(&file->attachments, put_kind());
    return HFZ_E_OUT_OF_MEMORY;
  }
  hfz_copy(file, put->target);
  put->items = items_copy(count, items);
  // The slot may have moved while the copy was made (the list grows).
  *hfz_get_attachment(file, put_kind(), 1) = put;
  return 0;
}

int hfz_free_neutral_data(VykFile* file) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  udata_remove_kind(&file->attachments, put_kind());
  return 0;
}

int hfz_neutral_items(int type, const char* name, int selector, HfzNeutralItem** items) {
  return g_hooks.h2 ? g_hooks.h2(type, name, selector, items) : 0;
}

int hfz_call_neutral_hook3(int count, HfzNeutralItem* items, int type, const char* name, int mode,
                           int flags) {
  return g_hooks.h3 ? g_hooks.h3(count, items, type, name, mode, flags) : 0;
}

// ---- Instance names ----

namespace {

void store_instance_text(wchar16* buffer, const wchar16* text) {
  buffer[0] = 0;
  if (text == nullptr) return;
  if (wstr_copy_fit(text, HFZ_INSTANCE_TEXT_MAX, buffer) != 0) {
    buffer[0] = 0;
    dbg_err_crash("set_making_instance_names", "instance name too long");
  }
}

}  // namespace

void set_making_instance_names(const wchar16* first, const wchar16* second) {
  if (first != nullptr || second != nullptr) {
    if (g_inst.making) dbg_err_crash("set_making_instance_names", "already set up");
    g_inst.making = 1;
  } else {
    g_inst.making = 0;
  }
  store_instance_text(g_inst.first, first);
  store_instance_text(g_inst.second, second);
}

int hfz_take_instance_names(wchar16* first, wchar16* second) {
  int was = g_inst.making;
  g_inst.making = 0;
  if (first) wstr_copy(first, g_inst.first);
  if (second) wstr_copy(second, g_inst.second);
  return was;
}

int hfz_instance_override_set(const char* name, const wchar16* text) {
  if (name == nullptr || text == nullptr || std::strlen(name) >= HFZ_PATH_MAX ||
      wstr_len(text) >= HFZ_PATH_MAX)
    return HFZ_E_INVALID_INPUT;
  std::strcpy(g_inst.override_name, name);
  wstr_copy(g_inst.override_text, text);
  return 0;
}

int hfz_instance_override_clear() {
  g_inst.override_name[0] = 0;
  g_inst.override_text[0] = 0;
  return 0;
}

int hfz_instance_override_is_set() { return g_inst.override_name[0] != 0 ? 1 : 0; }

int hfz_instance_override_match(const char* name, const wchar16** text) {
  bool match = name != nullptr && g_inst.override_name[0] != 0 &&
               strcasecmp(name, g_inst.override_name) == 0;
  if (text) *text = match ? g_inst.override_text : nullptr;
  return match ? 0 : HFZ_E_INVALID_NAME;
}

// ---- Workspace and common space ----

int hfz_counterpart_space_root(const VykFile* file, VykFile* other) {
  if (g_hooks.h5 == nullptr || other == nullptr) return 0;
  const wchar16* ws = g_hooks.h5(u"PDM_WORKSPACE");
  const wchar16* cs = g_hooks.h5(u"PDM_COMMONSPACE");
  if (ws == nullptr || cs == nullptr) return 0;
  char location[HFZ_PATH_MAX];
  if (hfz_get_location_string(file, location, nullptr) != 0) return 0;
  char ws_path[HFZ_PATH_MAX], cs_path[HFZ_PATH_MAX];
  if (!narrow_fit(ws, ws_path) || !narrow_fit(cs, cs_path)) return 0;
  const char* root = nullptr;
  if (starts_path(location, ws_path))
    root = cs_path;
  else if (starts_path(location, cs_path))
    root = ws_path;
  if (root == nullptr) return 0;
  return hfz_set_path(other, root) == 0 ? 1 : 0;
}

int hfz_neutral_data_locate(VykFile* file) {
  char location[HFZ_PATH_MAX], name[HFZ_PATH_MAX];
  int location_type = 0;
  if (hfz_get_location_string(file, location, &location_type) != 0) return 0;
  if (hfz_get_path_parts(file, HFZ_MASK_NAME | HFZ_MASK_EXT, name) != 0) return 0;
  VykFile* dir = hfz_new_from_path(location);
  VykFile* root = nullptr;
  int found = 0;
  if (dir != nullptr && hfz_alloc_vyk_file(&root) == 0 && hfz_counterpart_space_root(dir, root)) {
    hfz_claim_path(file, "", -1);
    found = hfz_library_search(dir, file, name) == 0 || hfz_library_search(root, file, name) == 0;
    if (!found) hfz_claim_path(file, location, location_type);
  }
  if (root) hfz_free_vyk_file(&root);
  if (dir) hfz_free_vyk_file(&dir);
  return found ? 1 : 0;
}

// ---- Notification application ----

int hfz_notify_app() { return hfz_cthfz_key(); }

int hfz_notification_add(int event_id, VykNotifyFunc func, intptr_t data,
                         const VykNotifyRelease* release) {
  return vyk_notification_add(hfz_notify_app(), event_id, func, data, release);
}

void hfz_notification_remove(int event_id, VykNotifyFunc func) {
  vyk_notification_remove(hfz_notify_app(), event_id, func);
}

void hfz_notification_remove_id(int event_id, int id) {
  vyk_notification_remove_id(hfz_notify_app(), event_id, id);
}
