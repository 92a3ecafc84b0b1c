/*
 * Holds the settings and per-thread state that the data-file layer shares through small get and
 * set calls. Setters that return the old value let a caller put it back afterwards, and the take
 * calls hand over a one-shot request for the next output. The long-term numbers live in a table
 * with one row per type number, built on first use and reached through lt_row, which checks the
 * type. The rest serves attachment slots, the unpacking of tagged value items, and pass counters
 * whose sum acts as a generation number.
 */
#include "ugc/ugc_settings.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/ct_startup.h"
#include "coretools/ct_status.h"
#include "coretools/udata.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_header.h"

namespace {

// State of the file being read or written: one per thread, since the
// background loader reads files while the host writes others.
thread_local int g_file_release = UGC_CURRENT_RELEASE;
thread_local int g_next_body_mode = 1;
thread_local int g_next_real_encoding = 1;
thread_local int g_real_encoding = 0;
int g_memmap_output = 0;
thread_local int g_error = 0;
thread_local int g_write_failed = 0;
int g_skip_size_check = 0;
int g_close_option = 1;
thread_local int g_inst_end_seen = 0;
thread_local int g_truncated = 0;
int g_bang_limit = 0;
int g_hash_limit = 0;
// Producer banner written after the header of new files (never changed:
// readers only look for the "#Vyk/" prefix).
char g_banner[UGC_BANNER_MAX + 1] = "Vyk/zom data file";
// The legacy name of the file read last: set by every input open, like the
// release of the file being read, so per thread too.
thread_local wchar16 g_legacy_name[260] = u"NULL";
// Counted by walks on any thread.
std::atomic<uint32_t> g_passes[4];
UdataPair* g_diff_attachments = nullptr;

// One row per type number. lt_increment is expected to be 0 whenever a new round of increments
// begins; dbg_check_long_term_incs reports the rows where it is not.
struct LtRow {
  int32_t valid;
  int32_t lt_out;
  int32_t lt_in;
  int32_t lt_increment;
};
LtRow* g_lt_rows = nullptr;  // expandable array, made on first use
std::once_flag g_lt_rows_once;  // every open asks, on any thread

LtRow* lt_rows() {
  // Threads that arrive during the first call wait here until the table is filled, so none sees a
  // half-built row.
  std::call_once(g_lt_rows_once, [] {
    int max = ugc_max_type_number();
    // Rows are indexed by the type number itself, hence the extra one: a highest type of 50 needs
    // rows 0 to 50.
    g_lt_rows = static_cast<LtRow*>(xar_alloc(max + 1, sizeof(LtRow), 5));
    for (int t = 0; t <= max; ++t) {
      LtRow& r = g_lt_rows[t];
      // A number without a type name still has its row, so indexes stay direct; lt_row turns such
      // rows away.
      r.valid = ugc_type_name(t) ? 1 : 0;
      r.lt_out = r.lt_in = (t == 39) ? UGC_LT_TYPE39 : UGC_LT_DEFAULT;
      r.lt_increment = 0;
    }
  });
  return g_lt_rows;
}

// Both failures are reported under the caller's name and then give null, so callers have to test
// the result before using it.
LtRow* lt_row(int type, const char* who) {
  LtRow* rows = lt_rows();
  if (type < 0 || type >= XAR_COUNT(&g_lt_rows)) {
    dbg_err_crash(who, "no type %d", type);
    return nullptr;
  }
  if (!rows[type].valid) {
    dbg_err_crash(who, "bad type %d", type);
    return nullptr;
  }
  return &rows[type];
}

}  // namespace

int ugc_current_release() { return UGC_CURRENT_RELEASE; }
// The release is swapped around a single portion by ugc_write_tagstruct and ugc_read_tagstruct,
// which put the returned value or an earlier reading back afterwards.
int ugc_set_file_release(int release) {
  int old = g_file_release;
  g_file_release = release;
  return old;
}
int ugc_get_file_release() { return g_file_release; }
int ugc_set_next_body_mode(int mode) {
  int old = g_next_body_mode;
  g_next_body_mode = mode;
  return old;
}
int ugc_set_next_real_encoding(int encoding) {
  int old = g_next_real_encoding;
  g_next_real_encoding = encoding;
  return old;
}
// Reading also resets, so a requested mode holds for one taker and the next one gets 1 again.
int ugc_take_next_body_mode() {
  int v = g_next_body_mode;
  g_next_body_mode = 1;
  return v;
}
int ugc_take_next_real_encoding() {
  int v = g_next_real_encoding;
  g_next_real_encoding = 1;
  return v;
}
int ugc_set_real_encoding(int encoding) {
  int old = g_real_encoding;
  g_real_encoding = encoding;
  return old;
}
int ugc_get_real_encoding() { return g_real_encoding; }
int ugc_set_memmap_output(int flag) {
  int old = g_memmap_output;
  g_memmap_output = flag;
  return old;
}
int ugc_get_memmap_output() { return g_memmap_output; }
int ugc_get_error() { return g_error; }
// Overwrites whatever status was there, so the latest one is what ugc_get_error gives; 0 stands
// for no error.
int ugc_set_error(int status) {
  g_error = status;
  return 0;
}
int ugc_get_write_failed() { return g_write_failed; }
void ugc_set_write_failed() { g_write_failed = 1; }
void ugc_clear_write_failed() { g_write_failed = 0; }
int ugc_get_skip_size_check() { return g_skip_size_check; }
void ugc_set_skip_size_check(int flag) { g_skip_size_check = flag; }
int ugc_set_close_option(int flag) {
  int old = g_close_option;
  g_close_option = flag;
  return old;
}
int ugc_get_close_option() { return g_close_option; }
int ugc_get_inst_end_seen() { return g_inst_end_seen; }
void ugc_set_inst_end_seen(int flag) { g_inst_end_seen = flag; }
int ugc_get_truncated() { return g_truncated; }
void ugc_set_truncated(int flag) { g_truncated = flag; }
int ugc_get_bang_line_limit() { return g_bang_limit; }
void ugc_set_bang_line_limit(int n) { g_bang_limit = n; }
int ugc_get_hash_line_limit() { return g_hash_limit; }
void ugc_set_hash_line_limit(int n) { g_hash_limit = n; }

int ugc_set_banner(const char* text) {
  if (!text) text = "";
  std::strncpy(g_banner, text, UGC_BANNER_MAX);
  // strncpy writes no terminator when the text fills all 255 places, so it is set here in each
  // case.
  g_banner[UGC_BANNER_MAX] = 0;
  return 0;
}
const char* ugc_get_banner() { return g_banner; }

// Null is stored as the word "NULL", which ugc_legacy_name_is_null compares with; a file whose
// legacy name really is that word therefore also counts as null.
int ugc_set_legacy_name(const wchar16* text) {
  if (!text) text = u"NULL";
  wstr_ncopy(g_legacy_name, text, 259);
  g_legacy_name[259] = 0;
  return 1;
}
int ugc_get_legacy_name(wchar16* buffer) {
  if (buffer) wstr_copy(buffer, g_legacy_name);
  return 1;
}
int ugc_legacy_name_is_null() { return wstr_cmp_str(g_legacy_name, "NULL") == 0; }

int ugc_take_field_id_count(ugc_file* file) {
  if (!file) return 0;
  int n = file->last_field_id;
  file->last_field_id = 0;
  return n;
}
const wchar16* ugc_get_file_name(const ugc_file* file) { return file ? file->name : nullptr; }

int get_long_term_comp_num_in(int type) {
  LtRow* r = lt_row(type, "get_long_term_comp_num_in");
  return r ? r->lt_in : 0;
}
int get_long_term_comp_num_out(int type) {
  LtRow* r = lt_row(type, "get_long_term_comp_num_out");
  return r ? r->lt_out : 0;
}

// Reports and counts rows whose increment was left over, without resetting them.
int dbg_check_long_term_incs() {
  LtRow* rows = lt_rows();
  int n = XAR_COUNT(&g_lt_rows);
  int bad = 0;
  for (int t = 0; t < n; ++t) {
    if (rows[t].lt_increment != 0) {
      dbg_err_crash("dbg_check_long_term_incs", "long term increment not reset for data type %d",
                    t);
      ++bad;
    }
  }
  return bad;
}

// Raises the type's increment to the largest one among the items that qualify. Returns the
// increment from before the call, which ugc_clear_long_term_vers_incs accepts as the value to put
// back.
int ugc_add_long_term_vers_incs(int type, const UgcLtIncrement* items, int count, void* argument) {
  dbg_check_long_term_incs();
  LtRow* r = lt_row(type, "ugc_add_long_term_vers_incs");
  if (!r) return 0;
  int b = r->lt_increment;
  int answer = b;
  for (int i = 0; i < count && items; ++i) {
    const UgcLtIncrement& it = items[i];
    if (!it.test) continue;
    // The test runs before the min_out check, so the old-trail report can also come from an item
    // that is then skipped.
    int set = it.test(argument);
    if (set && it.trail_release > 0 && trl_vers_is_less(it.trail_release))
      dbg_err_crash("ugc_add_long_term_vers_incs",
                    "trying to bump the long-term-version for an old trail");
    // With lt_out at 540, an item with min_out 500 is passed over and one with 540 or more goes
    // on.
    if (it.min_out < r->lt_out) continue;
    // The report for an increment above 0 does not depend on the test result, but the value is
    // taken over only when the test said yes. From -3, a passing item of -2 gives -2 quietly.
    if (it.increment > b) {
      if (it.increment > 0)
        dbg_err_crash("ugc_add_long_term_vers_incs", "increment %d is too large!", it.increment);
      if (set) b = it.increment;
    }
  }
  r->lt_increment = b;
  return answer;
}

// Stores the given value, not necessarily 0; the answer is 0 for a bad type as well.
int ugc_clear_long_term_vers_incs(int type, int value) {
  LtRow* r = lt_row(type, "ugc_clear_long_term_vers_incs");
  if (!r) return 0;
  r->lt_increment = value;
  return 0;
}

void** ugc_get_attachment(ugc_file* file, int kind, int create) {
  if (!file) return nullptr;
  return udata_slot(&file->attachments, kind, create);
}
void ugc_remove_attachment(ugc_file* file, int kind) {
  if (file) udata_remove_kind(&file->attachments, kind);
}
void** ugc_get_diff_attachment(int kind, int create) {
  return udata_slot(&g_diff_attachments, kind, create);
}
void ugc_remove_diff_attachment(int kind) { udata_remove_kind(&g_diff_attachments, kind); }

// Kinds 1 and 2 return a new block whatever copy says. For kinds 3 and 4 copy decides: a new
// block, or the item's own pointer, which stays tied to the item's data. An unknown kind gives
// null data and result 0.
int ugc_value_get(const ugc_value_item* item, int* kind, int* length, void** data, int copy) {
  if (!item || !data) return E_ERROR;
  if (kind) *kind = item->kind;
  if (length) *length = item->length;
  *data = nullptr;
  switch (item->kind) {
    case 1: {
      auto* p = static_cast<int32_t*>(getmem(4));
      *p = static_cast<int32_t>(item->value);
      *data = p;
      break;
    }
    case 2: {
      auto* p = static_cast<int32_t*>(getmem(8));
      p[0] = static_cast<int32_t>(item->value);
      // For this kind the pointer field carries the second number itself; it is converted, not
      // followed.
      p[1] = static_cast<int32_t>(reinterpret_cast<intptr_t>(item->data));
      *data = p;
      break;
    }
    case 3: {
      auto* text = reinterpret_cast<const wchar16*>(item->value);
      if (!text) break;
      *data = copy ? static_cast<void*>(wstr_dup(text)) : const_cast<wchar16*>(text);
      break;
    }
    case 4: {
      // A byte block is of no use without its size, so the length pointer is required for this
      // kind although it is optional for the others.
      if (!length) return E_ERROR;
      *length = static_cast<int>(item->value);
      // A size of 0 or less is still reported through length, with null data and result 0.
      if (item->value <= 0) break;
      if (copy) {
        // The block holds `value` bytes; never copy more than it holds.
        int n = item->length < item->value ? item->length : static_cast<int>(item->value);
        void* block = getmem(static_cast<int>(item->value));
        if (item->data && n > 0) std::memcpy(block, item->data, static_cast<size_t>(n));
        *data = block;
      } else {
        *data = item->data;
      }
      break;
    }
    default:
      break;
  }
  return 0;
}
int ugc_value_copy(const ugc_value_item* item, int* kind, int* length, void** data) {
  return ugc_value_get(item, kind, length, data, 1);
}
// Releases the item whatever the result was, after its values have been read. With copy 0 the text
// or block pointer itself passes to the caller.
int ugc_value_take(ugc_value_item** holder, int* kind, int* length, void** data) {
  if (!holder) return E_ERROR;
  int r = ugc_value_get(*holder, kind, length, data, 0);
  rlsmem_and_null(holder);
  return r;
}

void ugc_count_pass(int which) {
  // Relaxed order is enough because the counters guard no other data; numbers outside 0 to 3 are
  // ignored.
  if (which >= 0 && which < 4) g_passes[which].fetch_add(1, std::memory_order_relaxed);
}
int ugc_pass_count(int which) { return (which >= 0 && which < 4) ? static_cast<int>(g_passes[which]) : 0; }
// A counted pass of any kind changes this sum. It is unsigned and wraps, so compare two readings
// for equality, not for order.
uint32_t ugc_op_generation() { return g_passes[0] + g_passes[1] + g_passes[2] + g_passes[3]; }
uint32_t ugc_current_generation() { return ugc_op_generation(); }
