// The graphics session: one process-wide record with the last status, the
// type table and instance counters, the debug options of "debug.tvr", the
// session flags and a few precomputed tables.
//
// The status gate: calls that change objects refuse with 1001 while the
// recorded status is above 2000 (tvrGateChange), calls that only read while
// it is above 3000 (tvrGateRead). The host thread and the background worker
// both record statuses: the status word is atomic so the gate takes effect at
// once on every thread; status and message are written together under one
// lock, so a reader of both (tvrGetStatusMessage) sees a matching pair.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrTypeInfo;  // tvr_object.h

enum {
  TVR_TYPE_COUNT = 128,
  TVR_STATUS_MESSAGE_SIZE = 256,
  TVR_DEBUG_OPTION_COUNT = 18,
  TVR_SESSION_FLAG_COUNT = 5,
  TVR_CRASH_LEVEL_OFF = 10000,
  TVR_CIRCLE_SPAN = 4096,
  TVR_FINE_SAGITTA_COUNT = 70,
  TVR_COARSE_SAGITTA_COUNT = 11,
};

// Debug options, index = slot in TvrSession::debug_options.
enum TvrDebugOption {
  TVR_DBG_VERIFY_ALL = 0,
  TVR_DBG_PRIM_RECORD = 1,
  TVR_DBG_OUTLINE = 2,
  TVR_DBG_DISPLAY = 3,
  TVR_DBG_DISPLAY_STATS = 4,
  TVR_DBG_LIFECYCLE = 5,
  TVR_DBG_BACKGROUND = 6,
  TVR_DBG_LODGEN = 7,
  TVR_DBG_INIT = 8,
  TVR_DBG_FORCE_FRONTBUFFER = 9,
  TVR_DBG_MEMORY_USE = 10,
  TVR_DBG_SELECTION = 11,
  TVR_DBG_ACTIVITY = 12,
  TVR_DBG_RASTER_EXPORT = 13,
  TVR_DBG_VECTOR_EXPORT = 14,
  TVR_DBG_PERSIST_SAVE = 15,
  TVR_DBG_PERSIST_LOAD = 16,
  TVR_DBG_PERSIST_PRINT_PRIMS = 17,
};

// Session flags (tvrGetSessionFlag): 0 outline-font scaler used, 1 graphics
// type 9, 2 model names carry file versions, 3 graphics type 0, 4 no
// background worker.
enum TvrSessionFlag {
  TVR_FLAG_OUTLINE_FONTS = 0,
  TVR_FLAG_GDI_TYPE = 1,
  TVR_FLAG_NAME_VERSIONS = 2,
  TVR_FLAG_NO_GRAPHICS = 3,
  TVR_FLAG_NO_WORKER = 4,
};

struct TvrSession {
  std::atomic<int32_t> status;                // gate word; 3001 when not initialised
  char message[TVR_STATUS_MESSAGE_SIZE];      // guarded by the session's status lock
  int32_t crash_level;                        // TVR_DEBUG_LEVEL, 10000 when unset
  TvrTypeInfo* type_table;                    // 128 rows, null when not initialised
  std::atomic<int32_t>* instance_counters;    // 128 counters
  int32_t option_table;                       // option-table number, -1 when none
  int16_t embedded_mode;
  int16_t session_flags[TVR_SESSION_FLAG_COUNT];
  std::atomic<int32_t> debug_options[TVR_DEBUG_OPTION_COUNT];
  int32_t cq_mask_count;
  int32_t* cq_mask_widths;                    // getmem block, null when no scheme
  int32_t udata_kind;
  float* circle_table;                        // 4097 triples (cos, sin, 0)
  int32_t circle_span;
  float circle_step;
  float circle_step_sagitta;
  double fine_sagitta[TVR_FINE_SAGITTA_COUNT];
  double coarse_sagitta[TVR_COARSE_SAGITTA_COUNT];
};

TvrSession* tvrGetSession();

// ---- Status ----
int32_t tvrGetStatus();
TvrStatus TvrGetStatus(int32_t* status);  // 1006 for a null output
// Records code and message (printf formats with "%ws"; null: empty message).
// A message is cut to 255 characters. At or above the crash level the
// message is reported through dbg_err_crash under "tvrSetStatus"; below it,
// with a crash level above 0 and a core debug code set, it is traced.
void tvrSetStatus(int32_t code, const char* format, ...);
void tvrSetStatusV(int32_t code, const char* format, va_list args);
// Copies the status and its message as one pair (size bytes, terminated).
int32_t tvrGetStatusMessage(char* buffer, int size);

// The gates: 1001 when the status is above 2000 (change) or 3000 (read).
inline TvrStatus tvrGateChange() { return tvrGetStatus() > 2000 ? TVR_FAILED : TVR_OK; }
inline TvrStatus tvrGateRead() { return tvrGetStatus() > 3000 ? TVR_FAILED : TVR_OK; }

// ---- Life ----
// Initialises when the status is 3001; the status after the call. *first
// (may be null) is 1 when this call initialised.
int32_t tvrSessionInitialize(int16_t* first);
TvrStatus tvrSessionTerminate();  // 1001 when not initialised

// ---- Debug options and flags ----
// Reads an option file into the debug options: 1001 while the status is
// 3001, else 0 (a missing file changes nothing). The file is opened by its
// bare name, relative to the current directory. Lines are "NAME value";
// names compare without case; blank lines and lines starting with '!' or '#'
// are skipped; unknown names and faulty values are skipped.
TvrStatus tvrReadDebugOptions(const wchar16* file);
int32_t tvrGetDebugOption(int32_t index);                  // 0 outside 0-17
int32_t tvrSetDebugOption(int32_t index, int32_t value);   // previous, 0 outside
int16_t tvrGetSessionFlag(int32_t index);                  // 0 outside 0-4
int16_t tvrSetSessionFlag(int32_t index, int16_t value);   // only at status 3001
int16_t tvrGetEmbeddedFlag(int32_t index);
int16_t tvrSetEmbeddedFlag(int32_t index, int16_t value);
// The option names as stored (index 0-17), null outside.
const char* tvrDebugOptionName(int32_t index);

// ---- Reports and small tables ----
TvrStatus TvrReportObjectMemory();  // 1002 above 3000 or without context
TvrStatus itvrReportObjectMemory();
TvrStatus TvrCQMaskSetScheme(const int32_t* widths, int32_t count);
TvrStatus itvrCQMaskSetScheme(const int32_t* widths, int32_t count);
// The session's own array (not to be released) / a getmem copy the caller
// releases. 1009 unless both outputs are given.
TvrStatus itvrCQMaskGetScheme(int32_t** widths, int32_t* count);
TvrStatus itvrCQMaskCopyScheme(int32_t** widths, int32_t* count);
int32_t itvrGetUdataKind();
double itvrKeyedDoubleLookup(int32_t unit);  // factor to inches, 0.0 unknown
