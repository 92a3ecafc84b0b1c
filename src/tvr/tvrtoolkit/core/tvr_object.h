// Graphics objects, handles and the type table.
//
// Every graphics object is a plain record that begins with TvrObjectHeader
// and is handed to callers as a pointer, its handle (void*). The header's
// obj_type indexes the session's type table (128 TvrTypeInfo rows), which
// gives each type its base type, subtype, instance size, name and handlers.
// Base objects (app-data values, persistence references, primitive records)
// begin with only the int32 obj_type.
//
// Handle checks (itvrObjectCheckWritable / Readable) open every public call:
// 1001 for a null handle or a closed gate, 1005 for a wrong type. An object's
// type matches an expected row when the base types agree and, if the
// expected row has a subtype, the subtypes agree too (so 9 accepts every
// window, 24 only screen windows, 0 every object).
//
// Ownership: ref_count counts the lists and holders that refer to an object;
// whether an object with uses may be deleted is its type's delete handler's
// decision. Records are getmem blocks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_session.h"

struct TvrAppdata;        // tvr_appdata.h
struct TvrDumpRecord;     // tvr_propc.h
struct TvrVisitor;
struct TvrLibraryContext; // tvr_startup.h

// Type indexes used across the library (names as in the type table).
enum TvrType : int32_t {
  TVR_T_ANY = 0,
  TVR_T_MODEL_MGR = 2,
  TVR_T_MODEL = 3,
  TVR_T_MDLREF = 4,
  TVR_T_MDLSCHEME = 5,
  TVR_T_GPU = 6,
  TVR_T_SEGMENT = 7,
  TVR_T_WINDOW = 9,
  TVR_T_DOCUMENT = 10,
  TVR_T_VIEW = 11,
  TVR_T_SCENE = 12,
  TVR_T_NODE = 13,
  TVR_T_DOCUMENT_MGR = 14,
  TVR_T_SCENE_MGR = 15,
  TVR_T_GS = 16,
  TVR_T_SELECTEDITEM = 17,
  TVR_T_PICTURE = 19,
  TVR_T_IMAGE = 20,
  TVR_T_CAMERA = 21,
  TVR_T_STUDIO = 22,
  TVR_T_LIGHT = 23,
  TVR_T_SCREEN_WINDOW = 24,
  TVR_T_AMBIENT_LIGHT = 25,
  TVR_T_DIRECTIONAL_LIGHT = 26,
  TVR_T_POINT_LIGHT = 27,
  TVR_T_SPOT_LIGHT = 28,
  TVR_T_PRIMDATA = 29,
  TVR_T_PRIMDATA_GROUP = 30,
  TVR_T_APPEARANCE = 41,
  TVR_T_TEXTURE = 42,
  TVR_T_TEXPLACE = 43,
  TVR_T_LINESTYLE = 44,
  TVR_T_LIGHT_MGR = 45,
  TVR_T_APPEARANCE_MGR = 46,
  TVR_T_LINESTYLE_MGR = 47,
  TVR_T_SYMBOL_LIB = 48,
  TVR_T_COLORREF = 49,
  TVR_T_COLORREF_MGR = 50,
  TVR_T_HILITE_ITEM = 51,
  TVR_T_GRAPHICS_OBJ = 52,
  TVR_T_FONT = 54,
  TVR_T_FONT_MGR = 55,
  TVR_T_PRINTER = 56,
  TVR_T_PRINTER_MGR = 57,
  TVR_T_MEM_WINDOW = 68,
  TVR_T_PRIM_VISITOR = 72,
  TVR_T_APPDATA_KEY = 79,
  TVR_T_APPDATA_BOOL = 80,
  TVR_T_APPDATA_DWORD = 81,
  TVR_T_APPDATA_DOUBLE = 82,
  TVR_T_APPDATA_UNKNOWN = 83,
  TVR_T_3DIMAGE = 94,
  TVR_T_VIEW_REF = 97,
  TVR_T_LW_SHADER = 100,
  TVR_T_TEXREF = 106,
  TVR_T_SURFPROP = 107,
  TVR_T_CALLBACK = 110,
  TVR_T_PERSISTENCE_MGR = 111,
  TVR_T_PERSISTENCEREF = 112,
  TVR_T_CALLBACK_MGR = 113,
  TVR_T_PAD = 124,
  TVR_T_RENDER_ROOM = 125,
};

struct TvrObjectHeader {
  int32_t obj_type;          // type index, 0-127
  int32_t ref_count;         // uses; 0 at creation
  int32_t id;                // client identifier; -1 at creation
  int32_t change_count;      // raised by every changing call
  TvrAppdata** appdata;      // expandable array of value pointers, or null
};

// The header of the types that have a host (parent) object: 4-7, 13, 19,
// 21-23 (and the lights), 51, 94, 97. The render room keeps its view there.
struct TvrHostedHeader {
  TvrObjectHeader hdr;
  void* p_host_object;
};

inline TvrObjectHeader* tvrHeader(void* object) { return static_cast<TvrObjectHeader*>(object); }

// Uses of an object change on both threads: the background worker makes
// references to the placeholder and to models it creates while the host
// adds, merges and deletes. Every change and every read of ref_count goes
// through these, atomically; the field stays a plain int32 because the
// stored form reads it by offset.
inline void itvrObjectAddUse(void* object) {
  std::atomic_ref<int32_t>(tvrHeader(object)->ref_count).fetch_add(1, std::memory_order_relaxed);
}
// Answers the uses left.
inline int32_t itvrObjectDropUse(void* object) {
  return std::atomic_ref<int32_t>(tvrHeader(object)->ref_count)
             .fetch_sub(1, std::memory_order_acq_rel) - 1;
}
inline int32_t itvrObjectUseCount(const void* object) {
  auto* h = const_cast<TvrObjectHeader*>(static_cast<const TvrObjectHeader*>(object));
  return std::atomic_ref<int32_t>(h->ref_count).load(std::memory_order_acquire);
}

// ---- Handlers of a type row; each slot's contract ----
// Frees what the object owns (not the record); non-zero stops the deletion.
typedef int (*TvrDeleteHandler)(void** handle);
// Writes the object's fields to a dump; may descend with itvrDumpChild.
typedef int (*TvrDumpHandler)(void* object, TvrDumpRecord* record);
// Runs the visitors over the object (in place of the generic dispatch).
typedef int (*TvrVisitHandler)(void* object, int32_t count, TvrVisitor** visitors);
// Adds the objects this one refers to to a persistence manager.
typedef int (*TvrSaveHandler)(void* object, void* persist_mgr);
// Primitive kinds: records the primitive into a segment's open group.
typedef int (*TvrPrimRecordHandler)(void* primitive, void* recorder);
// Primitive kinds: draws / visits / further per-kind hook in an activity.
typedef int (*TvrPrimActivityHandler)(void* primitive, void* activity);
// Primitive kinds: repoints inner pointers at the record's own trailing data
// after its block moved (mode 0); after a copy (mode 1) also takes private
// copies of the heap arrays the record owns.
typedef int (*TvrPrimRelocateHandler)(void* primitive, int16_t mode);
// Primitive kinds: releases memory held apart from the record (its
// release handler: caches, owned objects).
typedef int (*TvrPrimFreeHandler)(void* primitive);
// Primitive kinds: adds the record to an outline walk's accumulator
// (TvrOutlineContext, tvr_primdata.h).
struct TvrOutlineContext;
typedef int (*TvrPrimOutlineHandler)(void* primitive, TvrOutlineContext* accumulator);

enum { TVR_TYPE_NAME_SIZE = 80 };

struct TvrTypeInfo {
  int32_t base_type;
  int16_t subtype;
  int32_t instance_size;        // 0: the constructor sizes the record
  char name[TVR_TYPE_NAME_SIZE];
  int16_t release_appdata;      // 1: deletion releases the app data
  TvrDeleteHandler delete_handler;
  TvrDumpHandler dump_handler;
  TvrVisitHandler visit_handler;
  TvrSaveHandler save_handler;
  int32_t flags;                // bit 0 tri-strip set, bit 1 attribute primitive
  TvrPrimRecordHandler record_handler;
  TvrPrimActivityHandler draw_handler;
  TvrPrimActivityHandler activity_visit_handler;
  TvrPrimActivityHandler further_handler;
  TvrPrimRelocateHandler relocate_handler;
  TvrPrimFreeHandler free_handler;
  TvrPrimOutlineHandler outline_handler;
};

// The row of a type index; null outside 0-127 or before session initialise.
TvrTypeInfo* tvrTypeRow(int32_t type);

// ---- Building the table ----
// The registrations that fill the rows, in the order the table build calls
// them. Each subsystem fills its slot through itvrTypeTableSetRegistration
// (from its start-up registration function, tvr_startup.h); an empty slot is
// skipped and named in the TVR_DBG_INIT log.
enum TvrTypeRegistration {
  TVR_REG_PRIM,          // primitive-data and primitive kinds
  TVR_REG_WINDOW,
  TVR_REG_APPEARANCE,
  TVR_REG_SURFPROP,
  TVR_REG_TEXREF,
  TVR_REG_SHADER,
  TVR_REG_COLORREF,
  TVR_REG_TEXTURE,
  TVR_REG_LINESTYLE,
  TVR_REG_PAD,
  TVR_REG_GPU,
  TVR_REG_SEGMENT,
  TVR_REG_PRIM_VISITOR,
  TVR_REG_APPDATA,
  TVR_REG_SELECTEDITEM,
  TVR_REG_MODEL,
  TVR_REG_MDLREF,
  TVR_REG_MDLSCHEME,
  TVR_REG_LIGHT,
  TVR_REG_NODE,
  TVR_REG_SCENE,
  TVR_REG_VIEW,
  TVR_REG_VIEWREF,
  TVR_REG_DOCUMENT,
  TVR_REG_CALLBACK,
  TVR_REG_PERSISTMGR,
  TVR_REG_PERSISTREF,
  TVR_REG_COUNT
};
typedef void (*TvrTypeRegisterFn)(TvrSession* session);
void itvrTypeTableSetRegistration(TvrTypeRegistration slot, TvrTypeRegisterFn fn);
TvrTypeRegisterFn itvrTypeTableGetRegistration(TvrTypeRegistration slot);
const char* itvrTypeRegistrationName(TvrTypeRegistration slot);
// Defaults for every row, row 0 "TVR_T_ANY", then the registrations.
void itvrTypeTableBuild(TvrSession* session);
// One row as a registration fills it: name (shorter than 80), instance size,
// release switch; base type and subtype stay the row's own.
void itvrTypeRowSet(TvrSession* session, int32_t type, const char* name, int32_t size,
                    int16_t release_appdata);
void itvrTypeRowSetVariant(TvrSession* session, int32_t type, int32_t base, int16_t subtype);

// Public row setters: 1002 above 3000 or before start-up, 1009 for a row
// outside 0-127 (and for a name of 80 characters or more).
TvrStatus TvrTypeSetName(int32_t type, const char* name);
TvrStatus TvrTypeGetName(int32_t type, char* buffer);  // buffer of 80 bytes
TvrStatus TvrTypeSetInstanceSize(int32_t type, int32_t size);
TvrStatus TvrTypeSetBase(int32_t type, int32_t base, int16_t subtype);

// ---- Object life ----
// A zero-filled record of the row's instance size with an initialised
// header, counted. 1001 for a null output; 1005 for a type outside 0-127;
// a row of size 0: status 3004 recorded and 1009.
TvrStatus itvrObjectInit(TvrLibraryContext* context, void** out, int32_t type);
TvrStatus itvrBaseInit(TvrLibraryContext* context, void** out, int32_t type);
// Header of a record its constructor allocated; counts the instance. 1001
// for a null object, 1005 for a type outside 0-127.
TvrStatus itvrObjectInitHeader(void* object, int32_t type);
// Delete handler, app data (when the row says so), uncount, free, clear.
TvrStatus itvrObjectDelete(void** handle);
// App data always, uncount, free, clear. 1001 when the app data refused.
TvrStatus itvrObjectFree(void** handle);
void itvrObjectCountInstance(void* object);
void itvrObjectUncountInstance(void* object);
TvrStatus itvrObjectRegisterInstance(void* object);
int32_t itvrInstanceCount(int32_t type);  // the session counter, 0 outside
TvrStatus itvrTypeCountInstance(int32_t* out_type, int32_t type);

// ---- Type tests and handle checks ----
int itvrObjectIsA(const void* object, int32_t type);
TvrStatus TvrObjectIsA(const void* object, int32_t type, int16_t* result);
TvrStatus itvrObjectIsAChecked(const void* object, int32_t type, int16_t* result);
TvrStatus itvrObjectCheckWritable(const void* object, int32_t type);
TvrStatus itvrObjectCheckReadable(const void* object, int32_t type);
// Writable check, then change_count + 1 on success: the opening of every
// changing call.
TvrStatus itvrObjectBeginChange(void* object, int32_t type);

// ---- Child lists ----
struct TvrChildList {
  void* owner;
  int32_t child_type;   // 0: any type
  int32_t count;
  void** array;         // expandable array of object pointers
};
TvrStatus itvrChildListInit(TvrChildList* list, void* owner, int32_t child_type);
void itvrChildListFree(TvrChildList* list);  // releases the array only
// The parents' lists: a type that owns a list names where it lives in its
// record. The pairs (parent base type, child type) are fixed; only pairs of
// that table can be registered (1009 otherwise).
TvrStatus itvrChildListRegister(int32_t parent_base, int32_t child_type, size_t offset);
// The list of a parent for a child type; null addresses (and status 1005
// recorded with "tvrObjectGetChildRefarray: Cannot find the child array")
// for a pair with no list.
TvrStatus tvrObjectGetChildRefarray(void* parent, int32_t child_type, void*** out_array_addr,
                                    int32_t** out_count_addr);
TvrStatus itvrObjectAddChild(void* parent, void* child);     // 1001 when no list
TvrStatus itvrObjectRemoveChild(void* parent, void* child);  // 1011 when absent
TvrStatus itvrObjectFindChild(void* parent, void* child, int32_t* out_index);
// On a given list (array address: a void** holder). A null object is
// appended without counting.
TvrStatus itvrRefarrayAdd(void*** array, int32_t* count, void* object);
TvrStatus itvrRefarrayRemove(void*** array, int32_t* count, void* object);

// ---- Sorted reference lists ----
// compare(key object, list object): negative, 0, positive.
typedef int (*TvrCompareFn)(const void* a, const void* b);
TvrStatus itvrSortedListInsert(void*** array, int32_t* count, void* object, TvrCompareFn cmp);
// Re-sorts one object after its key changed. 1011 when absent (list as it
// was) or when another entry compares equal (the object stays, at its old
// place).
TvrStatus itvrSortedListRemove(void*** array, int32_t* count, void* object, TvrCompareFn cmp);

// ---- Identity and owners ----
TvrStatus TvrObjectCreate(void** out, int32_t type);
TvrStatus TvrObjectFree(void** handle);
TvrStatus TvrObjectGetType(const void* object, int32_t* out);
TvrStatus TvrObjectGetTypeIndex(const void* object, int32_t* out);
TvrStatus TvrObjectGetId(const void* object, int32_t* out);
TvrStatus itvrObjectSetId(void* object, int32_t id);
TvrStatus TvrObjectGetParent(const void* object, void** out);
TvrStatus itvrObjectGetParent(const void* object, void** out);
int itvrTypeHasHost(int32_t type);

// ---- Visitors ----
// A visitor's steps; null steps are skipped. pre may clear *keep to skip
// the visit and post steps.
typedef int (*TvrVisitorPre)(TvrVisitor* visitor, void* object, int16_t* keep);
typedef int (*TvrVisitorStep)(TvrVisitor* visitor, void* object);
struct TvrVisitor {
  TvrObjectHeader hdr;   // type 72 for primitive visitors; 0 for internal ones
  TvrVisitorPre pre;
  TvrVisitorStep visit;
  TvrVisitorStep post;
};
// The type's visit handler when it has one; else every pre (while keep
// stays 1), then every visit and every post. The first error or 0.
TvrStatus itvrObjectAcceptVisitors(void* object, int32_t count, TvrVisitor** visitors);
