// Data-manager operation descriptors: what a retrieve, copy or save is
// doing, to which object, inside which enclosing operation. A descriptor
// travels with the file an operation opens so that lower layers can ask
// "is this a preview?", "which file-access object holds the data?" or "is
// this object already being retrieved further up?".
//
// The caller owns each descriptor (usually on its stack): it fills it with
// dbmsop_info_init or dbmsop_retr_info_init, passes it down and ends it with
// dbmsop_info_clear, which frees the file-access object a retrieve
// descriptor owns. Parents are borrowed; the enclosing operation outlives
// the ones it starts. Texts held by pointer (hint name, other name, save-as
// directory) are borrowed too.
//
// Nothing here stops the process: a wrong magic is reported through
// dbg_err_crash, a record of another action or a bad name through
// dbg_err_info, and the answer is read from the action's default.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct VykFile;

enum {
  DBMSOP_MAGIC = 9271,
  DBMSOP_NAME_MAX = 260,    // room of DbmsOp_Info::name
  DBMSOP_NAME_STORED = 66,  // base names of this length or more are refused
  DBMSOP_E_INVALID_INPUT = 92,
};

enum DbmsOpAction {
  DBMSOP_CALL = 0,
  DBMSOP_CLEAR = 1,
  DBMSOP_COPY = 2,
  DBMSOP_CREATE = 3,
  DBMSOP_DELETE = 4,
  DBMSOP_DISPLAY = 5,
  DBMSOP_PURGE = 6,
  DBMSOP_RENAME = 7,
  DBMSOP_RENAMETAG = 8,
  DBMSOP_RETRIEVE = 9,
  DBMSOP_SAVE = 10,
  DBMSOP_ACTION_COUNT = 11,
};

// Retrieve modes.
enum { DBMSOP_RETR_PREVIEW = 1, DBMSOP_RETR_REPRESENTATION = 2 };

struct DbmsOpRetrieve {
  int32_t markup;
  int32_t inst_ugc_type;
  int32_t from_remote;
  int32_t notify;
  int32_t dbms_opts;
  int32_t retrmode;
  int32_t retrmode2;
  const wchar16* dbms_oth_name;  // borrowed; null: none
  VykFile* hfz;                  // owned copy; null: none
};

struct DbmsOpCopy {
  int32_t copy_draw;
  int32_t copy_draw_for_part;
  int32_t copy_draw_for_assm;
  int32_t dbms_opts;
  int32_t from_template;
  const wchar16* saveas_dir;  // borrowed
  void* comp_copy_data;       // borrowed
};

struct DbmsOp_Info {
  wchar16 name[DBMSOP_NAME_MAX];  // the object's base name, "" when none
  const DbmsOp_Info* parent;      // the enclosing operation, borrowed
  const wchar16* hint_name;       // model name of the content hints, borrowed
  int32_t action;
  int32_t type;        // object type of the file-type table
  int32_t magic;       // DBMSOP_MAGIC while valid, -1 after clearing
  int32_t hint_value;
  union {              // by action; all zero for the others
    DbmsOpRetrieve retr;
    DbmsOpCopy copy;
  } u;
};

// ---- Life cycle ----
// The action's default (shared: callers never change it). An action outside
// 0..10 is reported ("invalid action %d") and answers action 0's default.
const DbmsOp_Info* dbmsop_info_get_default(int action);
// Fills record from the action's default, stores action, type, the base
// name of path (refused names leave it empty) and a valid parent. The
// record's earlier contents are not released. Answers record (null for null).
DbmsOp_Info* dbmsop_info_init(DbmsOp_Info* record, int action, int type, const wchar16* path,
                              const DbmsOp_Info* parent);
// Retrieve descriptor; other_name is kept only when null or not empty; hfz
// is duplicated (the record owns the copy). 0; 92 for a null record.
int dbmsop_retr_info_init(DbmsOp_Info* record, int type, const wchar16* path,
                          const DbmsOp_Info* parent, int markup, int inst_ugc_type,
                          int from_remote, int notify, int dbms_opts, const wchar16* other_name,
                          const VykFile* hfz, int retrmode2, int retrmode);
// Replaces the owned copy by a copy of hfz (null: none). 0; 92 null/invalid.
int dbmsop_retr_set_hfz(DbmsOp_Info* record, const VykFile* hfz);
// Invalidates the record and frees a retrieve's copy. 0; -1 for null; 92
// for a record already invalid (reported).
int dbmsop_info_clear(DbmsOp_Info* record);
int dbmsop_info_is_valid(const DbmsOp_Info* record);
int dbmsop_info_set_hints(DbmsOp_Info* record, int value, const wchar16* name);  // 0; 92
// OUT (each may be null): value 0 and name null for a null/invalid record.
// 1 when either is set.
int dbmsop_info_get_hints(const DbmsOp_Info* record, int* value, const wchar16** name);
// OUT *found (may be null): the first record of the action from record up
// through its parents, null when none. 1 when found.
int dbmsop_find_action(const DbmsOp_Info* record, int action, const DbmsOp_Info** found);

// ---- Typed getters: a null, invalid or other-action record reads the default ----
int dbmsop_retr_get_markup(const DbmsOp_Info* record);
int dbmsop_retr_get_inst_ugc_type(const DbmsOp_Info* record);
int dbmsop_retr_get_from_remote(const DbmsOp_Info* record);
int dbmsop_retr_get_notify(const DbmsOp_Info* record);
int dbmsop_retr_get_dbms_opts(const DbmsOp_Info* record);
const wchar16* dbmsop_retr_get_dbms_oth_name(const DbmsOp_Info* record);
VykFile* dbmsop_retr_get_hfz(const DbmsOp_Info* record);  // still owned by the record
int dbmsop_retr_get_retrmode(const DbmsOp_Info* record);
int dbmsop_retr_get_retrmode2(const DbmsOp_Info* record);
int dbmsop_retr_get_retrieving_rep(const DbmsOp_Info* record);  // retrmode 2
int dbmsop_retr_is_preview(const DbmsOp_Info* record);          // retrmode 1
int dbmsop_copy_get_copy_draw(const DbmsOp_Info* record);
int dbmsop_copy_get_copy_draw_for_part(const DbmsOp_Info* record);
int dbmsop_copy_get_copy_draw_for_assm(const DbmsOp_Info* record);
int dbmsop_copy_get_dbms_opts(const DbmsOp_Info* record);
int dbmsop_copy_is_from_template(const DbmsOp_Info* record);
const wchar16* dbmsop_copy_get_saveas_dir(const DbmsOp_Info* record);
void* dbmsop_copy_get_comp_copy_data(const DbmsOp_Info* record);

// ---- Chain queries ----
// 1 when a retrieve of (type, name ignoring ASCII case) is in the chain
// from record up; 0 for a null name, the end of the chain or a broken
// parent (reported).
int dbmsop_retr_is_obj_retrieving(const DbmsOp_Info* record, int type, const wchar16* name);
// For a save record: 1 when its parent is a copy that copies drawings for
// parts or assemblies; 0 for no or another parent; 92 for a broken parent.
int dbmsop_save_get_copy_draw_for_part(const DbmsOp_Info* record);
// "retrieving a.PRT while copying b.ASM while saving c.ASM"; also reported
// through dbg_err_info under "dbms_op". The text belongs to the calling
// thread and is overwritten by its next call.
const char* dbmsop_describe(const DbmsOp_Info* record);

// ---- The retrieval under way ----
// A data manager that retrieves an object sets it for the readers below it
// on the same thread: the operation, the object it reads and the record it
// prepared for the reader to fill (the retrieval record's third word). All
// three are borrowed.
struct DbmsOpRetrCurrent {
  const DbmsOp_Info* op;
  void* object;
  void* record;
};
// Sets this thread's current retrieval; null clears it.
void dbmsop_retr_set_current(const DbmsOpRetrCurrent* current);
// Nonzero when a current retrieval is set; *out then receives it.
int dbmsop_retr_get_current(DbmsOpRetrCurrent* out);
