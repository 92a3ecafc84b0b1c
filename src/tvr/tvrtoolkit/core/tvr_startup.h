// Library start-up and shutdown, the library context and the context stack.
//
// itvrLibraryStart starts the library once per process: session, library
// context, then the start-up table under the init lock. The table drives both
// directions: every step has a start and a stop function, filled by the
// subsystem that owns it through itvrStartupSetEntry from its row of the
// process's start-up table (zom_life.h: the core's "graphics core", each
// layer's "graphics <layer>", each naming the rows it installs over); the
// library's own row, kTvrLibraryRow, starts it once those rows ran, and is
// the one way the library starts. An empty entry is skipped both ways and
// named in the TVR_DBG_INIT log; nothing answers success for it. A failed
// start stops what was started (in stop order), drops the context and
// terminates the session, so the next start is a clean one.
//
// One init lock and one context stack serve the whole process, from the
// first start to the stop (they are freed with the last context); the
// library context is reached through itvrGetContext (entry 0 of the stack),
// and every thread that touches graphics objects holds it in its
// thread-local slot.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"

struct TvrAppdataKey;  // tvr_appdata.h

// Callback manager (type 113): lists every callback object.
struct TvrCallbackMgr {
  TvrObjectHeader hdr;
  TvrChildList callbacks;
};

// Slots of manager state that later subsystems keep in the context (their
// own records, created by their start step and released by their stop step).
enum TvrManagerSlot {
  TVR_MGR_FONT, TVR_MGR_MODEL, TVR_MGR_SCENE, TVR_MGR_DOCUMENT, TVR_MGR_LINESTYLE,
  TVR_MGR_LIGHT, TVR_MGR_SYMBOL, TVR_MGR_PRINTER, TVR_MGR_IMAGE, TVR_MGR_COLORREF,
  TVR_MGR_APPEARANCE, TVR_MGR_SURFPROP, TVR_MGR_QUEUE, TVR_MGR_GRAPHICS,
  TVR_MGR_SLOT_COUNT
};

struct TvrLibraryContext {
  TvrAppdataKey** appdata_keys;   // expandable array; guarded by appdata's lock
  int16_t next_key_number;
  int32_t print_setting;          // starts at 2 (printing code)
  int16_t print_setting2;         // starts at 0
  int32_t client_word;
  int32_t event_word;
  void* placeholder_model;        // "BGLOAD_PLACEHOLDER"
  TvrCallbackMgr callback_mgr;
  void* managers[TVR_MGR_SLOT_COUNT];
  const char* start_name;         // TvrLibraryInitialize's arguments, for the
  int32_t start_arg;              //   graphics-type choice
};

// ---- The start-up table ----
// Steps in start order; the stop order is the table's stop column.
enum TvrStartStep {
  TVR_STEP_GRAPHICS_TYPE,  // first start only; its start may answer 1012 (goes on)
  TVR_STEP_TEXT_DIR,       // first start only
  TVR_STEP_SCALER,         // first start only
  TVR_STEP_CALLBACK_MGR,
  TVR_STEP_FONT_MGR,
  TVR_STEP_MODEL_MGR,
  TVR_STEP_SCENE_MGR,
  TVR_STEP_DOCUMENT_MGR,
  TVR_STEP_LINESTYLE_MGR,
  TVR_STEP_LIGHT_MGR,
  TVR_STEP_SYMBOL_LIB,
  TVR_STEP_PRINTER_MGR,
  TVR_STEP_IMAGE_MGR,
  TVR_STEP_APPDATA,
  TVR_STEP_COLORREF_MGR,
  TVR_STEP_APPEARANCE_MGR,
  TVR_STEP_SURFPROP_MGR,
  TVR_STEP_PLACEHOLDER,    // placeholder model and its scheme
  TVR_STEP_QUEUE_SETUP,    // first start only
  TVR_STEP_QUEUE_WORKER,   // unless session flag 4
  TVR_STEP_COUNT
};
// start: 0 on success. stop: 0 on success; null when the step has nothing to
// undo.
typedef TvrStatus (*TvrStepFn)(TvrLibraryContext* context);
struct TvrStartEntry {
  TvrStepFn start;
  TvrStepFn stop;
};
void itvrStartupSetEntry(TvrStartStep step, TvrStepFn start, TvrStepFn stop);
TvrStartEntry itvrStartupGetEntry(TvrStartStep step);
const char* itvrStartupStepName(TvrStartStep step);
// Number of steps with neither start nor stop; names them in order into
// names (may be null, room for TVR_STEP_COUNT).
int itvrStartupEmptyEntries(const char** names);
// The core's own registrations (start-up entries and type rows): the start
// of the "graphics core" row. Sets the same entries again when called again.
void itvrStartupRunRegistrations();

// Calls into later layers that are no start step (the GDI driver's install
// sets it; uninstall clears it). Empty: 1024.
typedef TvrStatus (*TvrSetInstanceFn)(void* instance, int32_t value);
void itvrStartupSetInstanceHook(TvrSetInstanceFn fn);

// ---- Start and stop ----
// The library's start (TvrLibraryInitialize), once the modules' rows have
// registered: 0; 1001 on failure (nothing left started); 1012 when the
// graphics toolkit failed and start-up went on. A call while the library
// runs answers 0. Hosts start it through kTvrLibraryRow.
TvrStatus itvrLibraryStart(const char* name, int32_t arg);
// 1001 above status 2000 (and at the first failed stop); 0 without context.
TvrStatus TvrLibraryTerminate();
TvrStatus TvrIsInitialized();  // 0 when started and status <= 3000, else 1002

// The core's layer of the start-up table: one row ("graphics core") that
// makes the core's own registrations, over the base layer.
extern const ZomLayer kTvrCoreLayer;

// The library as a row of the start-up table ("graphics library"): it
// starts the library with what the rows before it registered (only the
// core's own when none did), and stops it. A layer's tests put it on top of
// their layer's rows; the graphics library's own table (startup/
// tvr_library.h) and the viewer's list it after theirs.
bool itvrLibraryRowStart();
void itvrLibraryRowStop();
// What the row's last stop answered (TvrLibraryTerminate's status; 0 before
// any stop).
TvrStatus itvrLibraryRowLastStop();
inline constexpr ZomRow kTvrLibraryRow = {"graphics library", itvrLibraryRowStart, itvrLibraryRowStop,
                                          ZOM_THREAD_HOST | ZOM_THREAD_GRAPHICS_WORKER | ZOM_THREAD_DRAW_HELPER,
                                          {"graphics core"}};

// ---- Context stack ----
TvrLibraryContext* itvrGetContext();
TvrLibraryContext* itvrGetThreadContext();
int itvrIsMainThreadContext();
TvrStatus itvrSetThreadContext(TvrLibraryContext* context);
TvrStatus itvrPushContext(TvrLibraryContext** out);
TvrStatus itvrAttachThreadContext(TvrLibraryContext** out);
int itvrContextCount();
// The per-process init lock (also taken by context creation and attach).
void itvrInitLock();
void itvrInitUnlock();

// ---- Small shared services ----
int itvrLogf(const char* format, ...);
// 1001 for a null name or one of 0 or 80+ characters; else lower-case copy.
TvrStatus itvrNameCopy(const wchar16* name, wchar16* destination);
uint8_t itvrNameHash(const wchar16* name);
TvrStatus TvrSetPlatformData(void* instance, int32_t value);
TvrStatus TvrSetClientWord(int32_t word);
TvrStatus TvrSetEventWord(int32_t word);
TvrStatus itvrContextGetEventWord(int32_t* out);

// Bytes held by handle memory managers in the process (atomic).
int64_t itvrHandleMemoryTotal();
void itvrHandleMemoryAdd(int64_t delta);
