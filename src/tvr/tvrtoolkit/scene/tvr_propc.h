// Property containers, object dumps and change stamps.
//
// A property container holds render-attribute overrides of a scene object
// (render style, flags, light switches, a real, colour reference, surface
// properties, face values). Only objects of base types 5, 6, 9, 10, 11, 13,
// 19, 21, 22, 51 and 125 have one, at the offset their type registers
// (itvrPCRegisterType); any other object answers 1005. When the renderer
// enters an object, itvrPCPropagate merges the entries into the current
// render attributes by each entry's use and push rules.
//
// Change stamps: two process-wide revision counters with changed flags that
// find node trees and outlines to bring up to date before a frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_object.h"

enum TvrPropKind {
  TVR_PROP_RENDER_STYLE = 0,
  TVR_PROP_INDEXED_FLAG = 1,
  TVR_PROP_LIGHT_FLAG = 2,
  TVR_PROP_REAL = 3,
  TVR_PROP_COLORREF = 4,
  TVR_PROP_SURFPROP_FRONT = 5,
  TVR_PROP_SURFPROP_BACK = 6,
  TVR_PROP_FACE_FIRST = 7,   // 7-14: two values of four face codes
  TVR_PROP_FACE_LAST = 14,
  TVR_PROP_KIND_COUNT = 16,
};
// Propagation classes of a kind.
enum TvrPropClass { TVR_PCLASS_BITFLAG = 0, TVR_PCLASS_VALUE = 1, TVR_PCLASS_REAL = 2,
                    TVR_PCLASS_OBJECT = 3, TVR_PCLASS_NONE = -1 };
enum TvrPropPush { TVR_PUSH_UNSET = 0, TVR_PUSH_SET = 1, TVR_PUSH_LOCKED = 2, TVR_PUSH_KEEP = 3 };

// local_value: an integer, a single-precision real or a handle, by kind.
union TvrPropValue {
  int32_t integer;
  float real;
  void* object;
};
struct TvrPropEntry {
  TvrPropValue local_value;
  uint8_t prop_type;
  uint8_t mask_index;   // bit number of kinds 1 and 2, else 0
  uint8_t use;          // 1: apply even when a nearer level set it
  uint8_t push;         // TvrPropPush
};
struct TvrPropContainer {
  int32_t count;
  TvrPropEntry* entries;  // getmem block of count entries
};

// One render attribute per kind: value, state (single values: 0 unset, 1
// set, 2 locked; bit flags: one "set" bit per flag) and lock mask.
struct TvrRenderAttr {
  int32_t value;
  int32_t state;
  int32_t lock_mask;
  void* object;  // the handle of object kinds (4-6)
};
struct TvrRenderAttrs {
  TvrRenderAttr kind[TVR_PROP_KIND_COUNT];
};

int itvrPCKindClass(int32_t kind);
// Where the container of objects of a base type lives (one of the listed
// base types; 1009 otherwise).
TvrStatus itvrPCRegisterType(int32_t base_type, size_t offset);
size_t itvrPCTypeOffset(int32_t base_type);  // 0 when none is registered
void itvrPairClear(TvrPropContainer* pc);
void itvrPairFree(TvrPropContainer* pc);
TvrStatus itvrPCOfObject(void* object, TvrPropContainer** out);  // 1005 without one
TvrStatus itvrPCFind(const TvrPropContainer* pc, int32_t kind, int32_t mask_index,
                     int32_t* out_position);  // 1011 when absent
TvrStatus itvrPCFindOrAdd(TvrPropContainer* pc, int32_t kind, int32_t mask_index,
                          TvrPropEntry** out);
TvrStatus itvrPCSetEntry(TvrPropContainer* pc, int32_t kind, int32_t mask_index,
                         TvrPropValue value, int32_t use, int32_t push);
TvrStatus itvrPCClearEntry(TvrPropContainer* pc, int32_t kind, int32_t mask_index);
TvrStatus itvrPCGetEntry(const TvrPropContainer* pc, int32_t kind, int32_t mask_index,
                         TvrPropValue* value, int32_t* use, int32_t* push);
// Merges the container into the attributes (kinds 0-15, mask_index below
// 32; other entries are skipped with a status recorded below 2000).
TvrStatus itvrPCPropagate(const TvrPropContainer* pc, TvrRenderAttrs* attrs);
// Adds the objects of kinds 4-6 to a persistence manager (TvrPersistMgr).
TvrStatus itvrPCSaveHook(const TvrPropContainer* pc, void* persist_mgr);

// Public calls. Changing: 1001 (null object, status > 2000), change_count
// + 1; reading: 1001 above 3000. 1005 without a container, 1011 for an
// absent entry (clear, get), 1006 for a null value output; use and push
// outputs may be null.
TvrStatus TvrPCSetRenderStyle(void* obj, int32_t value, int32_t use, int32_t push);
TvrStatus TvrPCClearRenderStyle(void* obj);
TvrStatus TvrPCGetRenderStyle(void* obj, int32_t* value, int32_t* use, int32_t* push);
TvrStatus TvrPCSetIndexedValue(void* obj, int32_t bit, int16_t value, int32_t use, int32_t push);
TvrStatus TvrPCClearIndexedValue(void* obj, int32_t bit);
TvrStatus TvrPCGetIndexedValue(void* obj, int32_t bit, int16_t* value, int32_t* use, int32_t* push);
// The light's number is its slot, read through the hook the lights install
// (itvrPCSetLightNumberHook); without it: 1024.
TvrStatus TvrPCSetLightFlag(void* obj, void* light, int16_t value, int32_t use, int32_t push);
TvrStatus TvrPCClearLightFlag(void* obj, void* light);
TvrStatus TvrPCGetLightFlag(void* obj, void* light, int16_t* value, int32_t* use, int32_t* push);
typedef int32_t (*TvrLightNumberFn)(const void* light);
void itvrPCSetLightNumberHook(TvrLightNumberFn fn);
TvrStatus TvrPCSetReal(void* obj, double value, int32_t use, int32_t push);
TvrStatus TvrPCClearReal(void* obj);
TvrStatus TvrPCGetReal(void* obj, double* value, int32_t* use, int32_t* push);
TvrStatus TvrPCSetColorref(void* obj, void* colorref, int32_t use, int32_t push);
TvrStatus TvrPCClearColorref(void* obj);
TvrStatus TvrPCGetColorref(void* obj, void** out, int32_t* use, int32_t* push);
// A null surface property means the standard one (itvrGetStandardSurfprop).
TvrStatus TvrPCSetSurfprop(void* obj, int16_t back, void* surfprop, int32_t use, int32_t push);
TvrStatus TvrPCClearSurfprop(void* obj, int16_t back);
TvrStatus TvrPCGetSurfprop(void* obj, int16_t back, void** out, int32_t* use, int32_t* push);
// Face codes 0x1000000, 0x2000000, 0x6000000, 0x3000000; others 1001.
TvrStatus TvrPCSetFaceValue(void* obj, int32_t value, int32_t face_code, int32_t use, int32_t push);
TvrStatus TvrPCClearFaceValue(void* obj, int32_t face_code);
TvrStatus TvrPCGetFaceValue(void* obj, int32_t face_code, int32_t* value, int32_t* use, int32_t* push);
TvrStatus TvrPCSetFaceValue2(void* obj, int32_t value, int32_t face_code, int32_t use, int32_t push);
TvrStatus TvrPCClearFaceValue2(void* obj, int32_t face_code);
TvrStatus TvrPCGetFaceValue2(void* obj, int32_t face_code, int32_t* value, int32_t* use, int32_t* push);
TvrStatus TvrPCClearFaceValues(void* obj);

// ---- Object dumps ----
// The visitor an object dump walks with: entering an object lowers the
// levels and indents, calls the type's dump handler; leaving undoes both.
struct TvrDumpRecord {
  TvrVisitor visitor;      // steps: test, enter, leave
  int16_t levels;
  int16_t indent;
  int16_t indent_on;       // 1: two blanks per level
  void* client_op1;
  void* client_op2;
};
void itvrDumpPrintf(TvrDumpRecord* record, const char* format, ...);
void itvrDumpObjectHeader(TvrDumpRecord* record, const void* object);
void itvrDumpSectionHeader(TvrDumpRecord* record, const void* object);
// From a dump handler: dumps a child while levels remain.
TvrStatus itvrDumpChild(TvrDumpRecord* record, void* child);
TvrStatus itvrObjectDump(void* object, int32_t levels, void* client_op1, void* client_op2);
TvrStatus itvrObjectDumpDefault(void* object, int32_t levels);

// ---- Output option of the plotter drivers ----
TvrStatus tvri_get_output_option(void* ignored, int32_t* out);
TvrStatus tvri_set_output_option(void* ignored, int32_t value);

// ---- Change stamps ----
struct TvrRevision {
  std::atomic<int16_t> changed;
  std::atomic<int32_t> value;
};
TvrRevision* itvrRevisionGet(int32_t which);  // 1 or 2; null otherwise
void itvrRevisionMarkChanged(TvrRevision* rev);
int itvrRevisionIsChanged(const TvrRevision* rev);
int32_t itvrGetRevision(const TvrRevision* rev);
void itvrRevisionReset(TvrRevision* rev);    // value 0, not changed
void itvrRevisionAdvance(TvrRevision* rev);  // changed 0; value + 1, -1 -> 1
// When the object has more than one use: counter 1 marked changed and the
// object's stamp word set to its value.
void itvrObjectStampRevision(void* object, int32_t* stamp);
// The scene walks (stamping shared node trees, bringing outlines up to
// date) belong to the scenes, which install them; without them: 1024.
typedef TvrStatus (*TvrSceneWalkFn)();
void itvrRevisionSetSceneWalks(TvrSceneWalkFn stamp_trees, TvrSceneWalkFn update_outlines);
TvrStatus itvrStampSharedObjects();
TvrStatus itvrUpdateOutlines();
