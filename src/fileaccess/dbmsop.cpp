// Data-manager operation descriptors.
#include "fileaccess/dbmsop.h"

#include <cstring>

#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_path.h"
#include "basictk/report/dbg_err.h"

namespace {

// Parent chains are built by code, but a stale pointer must not turn a walk
// into a hang.
constexpr int kMaxChain = 4096;
constexpr int kDescribeRoom = 4096;

const char* const kVerbs[DBMSOP_ACTION_COUNT] = {
    "calling",  "clearing",  "copying",     "creating",   "deleting", "displaying",
    "purging",  "renaiming", "renametag?",  "retrieving", "saving",
};

bool valid(const DbmsOp_Info* r) { return r != nullptr && r->magic == DBMSOP_MAGIC; }

struct Defaults {
  DbmsOp_Info by_action[DBMSOP_ACTION_COUNT];
  Defaults() {
    std::memset(by_action, 0, sizeof by_action);
    for (int a = 0; a < DBMSOP_ACTION_COUNT; ++a) {
      DbmsOp_Info& d = by_action[a];
      d.action = a;
      d.type = -1;
      d.magic = DBMSOP_MAGIC;
    }
    DbmsOpRetrieve& r = by_action[DBMSOP_RETRIEVE].u.retr;
    r.markup = 1;
    r.inst_ugc_type = -1;
    r.notify = 1;
  }
};

const DbmsOp_Info* default_of(int action) {
  static const Defaults defaults;  // built on first use, read-only afterwards
  return &defaults.by_action[action];
}

// The record a getter of `action` reads: the record itself, or the action's
// default for a null, broken or other-action record (reported).
const DbmsOp_Info* checked(const DbmsOp_Info* record, int action, const char* getter) {
  if (record == nullptr) return default_of(action);
  if (record->magic != DBMSOP_MAGIC) {
    dbg_err_crash(getter, "invalid DbmsOp_Info struct");
    return default_of(action);
  }
  if (record->action != action) {
    dbg_err_info(getter, "%d != %d", action, record->action);
    return default_of(action);
  }
  return record;
}

const DbmsOpRetrieve& retr(const DbmsOp_Info* record, const char* getter) {
  return checked(record, DBMSOP_RETRIEVE, getter)->u.retr;
}

const DbmsOpCopy& copy(const DbmsOp_Info* record, const char* getter) {
  return checked(record, DBMSOP_COPY, getter)->u.copy;
}

void append(char* buffer, size_t* length, const char* text) {
  size_t n = std::strlen(text);
  size_t room = kDescribeRoom - 1 - *length;
  if (n > room) n = room;
  std::memcpy(buffer + *length, text, n);
  *length += n;
  buffer[*length] = 0;
}

}  // namespace

const DbmsOp_Info* dbmsop_info_get_default(int action) {
  if (action < 0 || action >= DBMSOP_ACTION_COUNT) {
    dbg_err_crash("dbmsop_info_get_default", "invalid action %d", action);
    action = DBMSOP_CALL;
  }
  return default_of(action);
}

DbmsOp_Info* dbmsop_info_init(DbmsOp_Info* record, int action, int type, const wchar16* path,
                              const DbmsOp_Info* parent) {
  if (record == nullptr) return nullptr;
  *record = *dbmsop_info_get_default(action);
  record->action = action;  // kept as given: describe names an invalid one so
  record->type = type;
  if (path == nullptr || path[0] == 0) {
    dbg_err_info("dbmsop_info_init", "no name for action %d type %d", action, type);
  } else {
    wchar16 base[HFZ_PATH_MAX];
    base[0] = 0;
    if (wstr_len(path) >= HFZ_PATH_MAX ||
        hfz_split_wide_path(path, nullptr, nullptr, base, nullptr, nullptr) != 0 ||
        wstr_len(base) >= DBMSOP_NAME_STORED) {
      dbg_err_info("dbmsop_info_init", "bad name %ws", path);
    } else {
      if (dbg_code_is(3267)) dbg_err_info("dbmsop_info_init", "%ws: action %d for type %d", base,
                                          action, type);
      wstr_copy(record->name, base);
    }
  }
  if (parent != nullptr && !valid(parent)) {
    dbg_err_info("dbmsop_info_init", "bad parent");
    parent = nullptr;
  }
  record->parent = parent;
  return record;
}

int dbmsop_retr_info_init(DbmsOp_Info* record, int type, const wchar16* path,
                          const DbmsOp_Info* parent, int markup, int inst_ugc_type,
                          int from_remote, int notify, int dbms_opts, const wchar16* other_name,
                          const VykFile* hfz, int retrmode2, int retrmode) {
  if (record == nullptr) return DBMSOP_E_INVALID_INPUT;
  dbmsop_info_init(record, DBMSOP_RETRIEVE, type, path, parent);
  DbmsOpRetrieve& r = record->u.retr;
  r.markup = markup;
  r.inst_ugc_type = inst_ugc_type;
  r.from_remote = from_remote;
  r.notify = notify;
  r.dbms_opts = dbms_opts;
  if (other_name == nullptr || other_name[0] != 0) r.dbms_oth_name = other_name;
  r.hfz = hfz != nullptr ? hfz_dup(hfz) : nullptr;
  r.retrmode2 = retrmode2;
  r.retrmode = retrmode;
  return 0;
}

int dbmsop_retr_set_hfz(DbmsOp_Info* record, const VykFile* hfz) {
  if (!valid(record)) return DBMSOP_E_INVALID_INPUT;
  if (record->action != DBMSOP_RETRIEVE) return DBMSOP_E_INVALID_INPUT;
  if (record->u.retr.hfz != nullptr) hfz_free_vyk_file(&record->u.retr.hfz);
  record->u.retr.hfz = hfz != nullptr ? hfz_dup(hfz) : nullptr;
  return 0;
}

int dbmsop_info_clear(DbmsOp_Info* record) {
  if (record == nullptr) return -1;
  if (!valid(record)) {
    dbg_err_crash("dbmsop_info_clear", "invalid DbmsOp_Info struct");
    return DBMSOP_E_INVALID_INPUT;
  }
  record->magic = -1;
  if (record->action == DBMSOP_RETRIEVE && record->u.retr.hfz != nullptr)
    hfz_free_vyk_file(&record->u.retr.hfz);
  return 0;
}

int dbmsop_info_is_valid(const DbmsOp_Info* record) { return valid(record) ? 1 : 0; }

int dbmsop_info_set_hints(DbmsOp_Info* record, int value, const wchar16* name) {
  if (!valid(record)) return DBMSOP_E_INVALID_INPUT;
  record->hint_value = value;
  record->hint_name = name;
  return 0;
}

int dbmsop_info_get_hints(const DbmsOp_Info* record, int* value, const wchar16** name) {
  int v = 0;
  const wchar16* n = nullptr;
  if (valid(record)) {
    v = record->hint_value;
    n = record->hint_name;
  }
  if (value) *value = v;
  if (name) *name = n;
  return v != 0 || n != nullptr ? 1 : 0;
}

int dbmsop_find_action(const DbmsOp_Info* record, int action, const DbmsOp_Info** found) {
  const DbmsOp_Info* r = record;
  for (int steps = 0; r != nullptr && valid(r) && steps < kMaxChain; ++steps, r = r->parent) {
    if (r->action == action) break;
  }
  if (r != nullptr && (!valid(r) || r->action != action)) r = nullptr;
  if (found) *found = r;
  return r != nullptr ? 1 : 0;
}

// ---- Typed getters ----

int dbmsop_retr_get_markup(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_get_markup").markup;
}
int dbmsop_retr_get_inst_ugc_type(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_get_inst_ugc_type").inst_ugc_type;
}
int dbmsop_retr_get_from_remote(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_get_from_remote").from_remote;
}
int dbmsop_retr_get_notify(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_get_notify").notify;
}
int dbmsop_retr_get_dbms_opts(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_get_dbms_opts").dbms_opts;
}
const wchar16* dbmsop_retr_get_dbms_oth_name(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_get_dbms_oth_name").dbms_oth_name;
}
VykFile* dbmsop_retr_get_hfz(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_get_hfz").hfz;
}
int dbmsop_retr_get_retrmode(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_get_retrmode").retrmode;
}
int dbmsop_retr_get_retrmode2(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_get_retrmode").retrmode2;
}
int dbmsop_retr_get_retrieving_rep(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_get_retrieving_rep").retrmode == DBMSOP_RETR_REPRESENTATION;
}
int dbmsop_retr_is_preview(const DbmsOp_Info* r) {
  return retr(r, "dbmsop_retr_is_preview").retrmode == DBMSOP_RETR_PREVIEW;
}
int dbmsop_copy_get_copy_draw(const DbmsOp_Info* r) {
  return copy(r, "dbmsop_copy_get_copy_draw").copy_draw;
}
int dbmsop_copy_get_copy_draw_for_part(const DbmsOp_Info* r) {
  return copy(r, "dbmsop_copy_get_copy_draw_for_part").copy_draw_for_part;
}
int dbmsop_copy_get_copy_draw_for_assm(const DbmsOp_Info* r) {
  return copy(r, "dbmsop_copy_get_copy_draw_for_assm").copy_draw_for_assm;
}
int dbmsop_copy_get_dbms_opts(const DbmsOp_Info* r) {
  return copy(r, "dbmsop_copy_get_dbms_opts").dbms_opts;
}
int dbmsop_copy_is_from_template(const DbmsOp_Info* r) {
  return copy(r, "dbmsop_copy_is_from_template").from_template;
}
const wchar16* dbmsop_copy_get_saveas_dir(const DbmsOp_Info* r) {
  return copy(r, "dbmsop_copy_get_saveas_dir").saveas_dir;
}
void* dbmsop_copy_get_comp_copy_data(const DbmsOp_Info* r) {
  return copy(r, "dbmsop_copy_get_comp_copy_data").comp_copy_data;
}

// ---- Chain queries ----

int dbmsop_retr_is_obj_retrieving(const DbmsOp_Info* record, int type, const wchar16* name) {
  const DbmsOp_Info* r = checked(record, DBMSOP_RETRIEVE, "dbmsop_retr_is_obj_retrieving");
  if (name == nullptr) return 0;
  for (int steps = 0; r != nullptr && steps < kMaxChain; ++steps, r = r->parent) {
    if (r->magic != DBMSOP_MAGIC) {
      dbg_err_crash("dbmsop_retr_is_obj_retrieving", "invalid parent DbmsOp_Info struct");
      return 0;
    }
    if (r->action == DBMSOP_RETRIEVE && r->type == type && wstr_icmp(r->name, name) == 0)
      return 1;
  }
  return 0;
}

int dbmsop_save_get_copy_draw_for_part(const DbmsOp_Info* record) {
  const DbmsOp_Info* r = checked(record, DBMSOP_SAVE, "dbmsop_save_get_copy_draw_for_part");
  const DbmsOp_Info* parent = r->parent;
  if (parent == nullptr) return 0;
  if (parent->magic != DBMSOP_MAGIC) {
    dbg_err_crash("dbmsop_save_get_copy_draw_for_obj", "invalid parent DbmsOp_Info struct");
    return DBMSOP_E_INVALID_INPUT;
  }
  if (parent->action != DBMSOP_COPY) return 0;
  return parent->u.copy.copy_draw_for_part != 0 || parent->u.copy.copy_draw_for_assm != 0 ? 1 : 0;
}

const char* dbmsop_describe(const DbmsOp_Info* record) {
  thread_local char buffer[kDescribeRoom];
  size_t length = 0;
  buffer[0] = 0;
  const DbmsOp_Info* r = record;
  for (int steps = 0; steps < kMaxChain; ++steps) {
    if (r == nullptr) {
      append(buffer, &length, "NULL");
      break;
    }
    if (r->magic != DBMSOP_MAGIC || r->action < 0 || r->action >= DBMSOP_ACTION_COUNT) {
      // Its parent pointer cannot be trusted either: the walk ends here.
      out_printf("an invalid operation.");
      break;
    }
    const char* one = vyk_sprintf(nullptr, "%s %ws.%s", kVerbs[r->action], r->name,
                                  obj_type_get_extension(r->type));
    append(buffer, &length, one != nullptr ? one : "?");
    if (r->parent == nullptr) break;
    append(buffer, &length, " while ");
    r = r->parent;
  }
  dbg_err_info("dbms_op", "%s", buffer);
  return buffer;
}

namespace {
thread_local DbmsOpRetrCurrent t_retr_current;
thread_local bool t_retr_set = false;
}  // namespace

void dbmsop_retr_set_current(const DbmsOpRetrCurrent* current) {
  t_retr_set = current != nullptr;
  t_retr_current = current ? *current : DbmsOpRetrCurrent{};
}

int dbmsop_retr_get_current(DbmsOpRetrCurrent* out) {
  if (!t_retr_set) return 0;
  if (out) *out = t_retr_current;
  return 1;
}
