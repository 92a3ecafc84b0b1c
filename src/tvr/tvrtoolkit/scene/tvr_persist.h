// The persistence manager: graphics objects in data files.
//
// Objects written into one data file refer to each other (a GPU to its
// segments, a segment to its colour reference). A manager, attached to one
// open data file, collects the objects to write into persist tables (one
// list per listed type, in a fixed order, so that an object is read after
// every type it may refer to) and hands out persistence references (table,
// type, position) that stand for an object inside the file. On reading it
// keeps the tables read, resolves references back to objects and deletes
// the GPUs nobody resolved (TvrPersistmgrClear).
//
// Stored forms: each listed type registers its form (itvrPersistRegisterForm)
// from its start-up registration: the dictionary of its stored record and
// the two conversions between live object and stored record. Stored records
// are plain data owned by their dictionary (freed with ugc_free_struct); a
// live object never goes through the data-file walker, so a damaged file
// can only ever produce a stored record, which the type's from_stored checks
// field by field before it makes or finds a live object. A list whose type
// has no registered form is written empty; adding an object of such a type
// answers 1024.
//
// Reading trusts nothing: a list must hold its own type (else the table
// read fails with 1019 and everything it made is undone or left to its
// manager), a reference resolves only to an object of the type it names and
// only inside its list; statuses for file content stay below the gate.
//
// Threads: a manager is used by one thread at a time (the host, or the
// background worker for the file it reads); the process-wide registry of
// forms is filled at start-up and only read afterwards.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_object.h"

struct ugc_file;
struct DD_TABLE;

// Persistence reference (type 112, a base object).
struct TvrPersistRef {
  int32_t obj_type;            // 112
  uint32_t type_of_reference;  // type index of the referenced object
  uint32_t table_id;
  uint32_t ref_id;             // position in that table's list of its type
  int32_t data;                // client word
};

// Object-reference container ("tvr_objrefc"): one list of a persist table.
struct TvrObjrefList {
  void* p_host_obj;
  int32_t ref_objtype;
  int32_t num_objrefs;
  void** pp_objrefs;   // getmem array of num_objrefs (room: capacity)
  int32_t capacity;    // not stored
  int32_t state;       // not stored: 0 live objects, 1 stored records
  void** saved_live;   // not stored: the live array while the list is written
  int32_t saved_count;
  int32_t saved_capacity;
};

enum {
  TVR_PERSIST_LIST_COUNT = 12,
  TVR_PERSIST_FONT_QUOTA_DEFAULT = 0,
};

// Persist table ("tvr_persist_table").
struct TvrPersistTable {
  uint32_t table_id;
  int16_t* gpu_marks;  // one per gpus entry once read; not stored
  TvrObjrefList lists[TVR_PERSIST_LIST_COUNT];
};

struct TvrPersistKeyMap;  // file key numbers to the library's (tvr_persist.cpp)
struct TvrPersistGroups;  // primitive-data groups (tvr_persist_groups.cpp)
struct TvrSegment;

// Persistence manager (type 111).
struct TvrPersistMgr {
  TvrObjectHeader hdr;
  ugc_file* file;
  int32_t table_count;
  TvrPersistTable** tables;  // getmem array; table_id = position
  TvrPersistTable* writing;  // started by TvrPersistmgrStartTable
  TvrPersistGroups* groups;  // null until the first group is made
  int32_t font_quota;
  TvrPersistKeyMap* keys;    // app-data keys read from the file
  TvrStatus read_verdict;    // set by the lists while a table is read
};

// The listed types in stored order: 79, 54, 44, 49, 20, 42, 100, 41, 107,
// 48, 7, 6. -1 for a type without a list.
int32_t itvrPersistTableListIndex(int32_t type);
int32_t itvrPersistTableListType(int32_t index);
TvrObjrefList* itvrPersistTableGetList(TvrPersistTable* table, int32_t type);

// ---- Stored forms ----
// Common first fields of every stored object record ("tvr_object").
struct TvrStoredAppdata;  // a stored app-data value (tvr_persist.cpp)
struct TvrStoredHeader {
  int32_t obj_type;
  int32_t ref_count;
  int32_t id;
  int32_t change_count;
  TvrStoredAppdata** appdata;  // expandable array ("tvr_appdata_table")
};
enum { TVR_STORED_HEADER_ENTRIES = 5 };

// A type's stored form. Both conversions run with the manager whose file is
// being written or read.
struct TvrPersistForm {
  int32_t type;
  DD_TABLE* record;  // the stored record (kind record, pointer)
  // A new stored record for a live object (a getmem block its dictionary
  // describes, freed by the caller with ugc_free_struct). Persistence
  // references to the objects it refers to are made with
  // itvrPersistmgrCreatePersistRef. 0, or a status (the object is skipped).
  TvrStatus (*to_stored)(TvrPersistMgr* mgr, void* object, void** out);
  // The live object of a stored record read from a file: made, or found
  // (names collapse to the objects already known). The stored record stays
  // the caller's. Every field is checked; 0 with *out set, else a status
  // (the list entry becomes null and resolves to nothing).
  TvrStatus (*from_stored)(TvrPersistMgr* mgr, void* stored, void** out);
};
// 1009 for a type without a list or a form without its parts.
TvrStatus itvrPersistRegisterForm(const TvrPersistForm& form);
const TvrPersistForm* itvrPersistGetForm(int32_t type);

// The five "tvr_object" entries of a stored record that begins with
// TvrStoredHeader (the app-data table included).
void itvrPersistHeaderEntries(DD_TABLE* out);
// An entry for a TvrPersistRef* member ("NULL" when absent).
DD_TABLE itvrPersistRefEntry(const char* name, int32_t offset);
// An entry for a TvrPersistRef** array member counted by the int32 member
// named length_field, which must be the member just before it (the reader
// takes the count from the array it read).
DD_TABLE itvrPersistRefArrayEntry(const char* name, int32_t offset, const char* length_field);
// The header of a live object into a stored record (app-data values with
// their function fields null) / from a stored record onto a live object:
// app-data values of keys the file listed are attached (type-83 values
// null), values of any other key dropped.
TvrStatus itvrPersistHeaderToStored(TvrPersistMgr* mgr, const void* object, TvrStoredHeader* out);
TvrStatus itvrPersistHeaderFromStored(TvrPersistMgr* mgr, const TvrStoredHeader* in, void* object);
// Remembers which library key a file's key number stands for (keys are read
// first; the app-data values of later records name the file's numbers).
void itvrPersistmgrMapKey(TvrPersistMgr* mgr, int32_t file_key, int16_t library_key);
// A new reference (getmem, type 112) to an object of the manager's tables,
// or null when it is in none.
TvrPersistRef* itvrPersistmgrNewRef(TvrPersistMgr* mgr, void* object);
// The object a stored reference names, when it is of the expected type (0
// for any listed type); null for a null reference, a wrong type or a
// position past its list.
void* itvrPersistmgrResolveStored(TvrPersistMgr* mgr, const TvrPersistRef* ref, int32_t type);

// ---- Public calls ----
// A null manager gives 1001, a handle of another type 1005; changing calls
// refuse above status 2000, reading calls above 3000. Calls that need the
// file answer 1022 without one; file errors 1019.
TvrStatus TvrPersistmgrCreate(ugc_file* file, TvrPersistMgr** out);
TvrStatus TvrPersistmgrDelete(TvrPersistMgr* mgr);
TvrStatus TvrPersistmgrAttachFile(TvrPersistMgr* mgr, ugc_file* file);
TvrStatus TvrPersistmgrGetStream(TvrPersistMgr* mgr, ugc_file** out);
TvrStatus TvrPersistmgrFromStream(ugc_file* file, TvrPersistMgr** out);
TvrStatus TvrPersistmgrStartTable(TvrPersistMgr* mgr);
// Writes the table being written as the named portion (binary body when
// options hold UGC_TAG_BINARY) or, without a name, as the next structure.
TvrStatus TvrPersistmgrWriteTable(TvrPersistMgr* mgr, const wchar16* portion);
TvrStatus TvrPersistmgrWriteTableEx(TvrPersistMgr* mgr, const wchar16* portion, uint32_t options);
TvrStatus TvrPersistmgrAddObject(TvrPersistMgr* mgr, void* object);
TvrStatus TvrPersistmgrGetObjects(TvrPersistMgr* mgr, int32_t type, int32_t* count, void*** array);
// Reads one persist table (tables must arrive in the order of their ids).
TvrStatus TvrPersistmgrBeginRead(TvrPersistMgr* mgr, const wchar16* portion);
TvrStatus TvrPersistmgrCreatePersistRef(TvrPersistMgr* mgr, void* object, TvrPersistRef** out);
TvrStatus TvrPersistmgrResolvePersistRef(TvrPersistMgr* mgr, TvrPersistRef* ref, void** out);
TvrStatus TvrPersistrefDelete(TvrPersistRef* ref);
TvrStatus TvrPersistmgrClear(TvrPersistMgr* mgr);
TvrStatus TvrPersistmgrGetRefOps(DD_TABLE** out);
TvrStatus TvrPersistmgrGetTableOps(DD_TABLE** out);
TvrStatus TvrPersistmgrSetFontQuota(TvrPersistMgr* mgr, int32_t quota);
// The font data of the fonts in the tables (tvr_font_persist.cpp): each
// codeset once per file, fonts above the quota skipped; problems are
// reported and the font or codeset skipped. 0, or the manager checks.
TvrStatus TvrPersistmgrSaveFonts(TvrPersistMgr* mgr);
TvrStatus TvrPersistmgrLoadFonts(TvrPersistMgr* mgr);
// Primitive-data groups (tvr_primdata_forms.cpp). Writing: a value of at
// least 0.00001 writes its group (1011 when none), a smaller one every
// group; with a GPU only its segments' pairs are written (and leave the
// manager's groups), without one the written groups leave the manager. 0
// when the manager holds no groups. Kinds without a stored form are written
// as empty records and announced. Reading records each segment's primitive
// data of the group's value; records that do not check are left out with a
// status below the gate. 1019 for a file that cannot be read or written.
TvrStatus TvrPersistmgrWriteGroups(TvrPersistMgr* mgr, double lod, void* gpu, const wchar16* portion);
TvrStatus TvrPersistmgrWriteGroupsEx(TvrPersistMgr* mgr, double lod, void* gpu,
                                     const wchar16* portion, uint32_t options);
TvrStatus TvrPersistmgrReadGroups(TvrPersistMgr* mgr, const wchar16* portion);

// ---- Internal calls ----
TvrStatus itvrPersistmgrAddObject(TvrPersistMgr* mgr, void* object);
TvrStatus itvrPersistmgrCreatePersistRef(TvrPersistMgr* mgr, TvrPersistRef** out, void* object,
                                         uint32_t* table_id, uint32_t* position, int32_t data);
TvrStatus itvrPersistmgrResolvePersistRef(TvrPersistMgr* mgr, const TvrPersistRef* ref, void** out);
TvrPersistMgr* itvrPersistmgrFromStream(ugc_file* file);
TvrStatus itvrPersistmgrFindObject(TvrPersistMgr* mgr, void* object, uint32_t* table_id,
                                   uint32_t* position);

// ---- Primitive-data groups (tvr_persist_groups.cpp) ----
// A group: the segments whose primitive data of one level-of-detail value
// is saved together. Values closer than 0.04999 name the same group.
struct TvrPersistGroupPair {
  TvrSegment* segment;
  void* primdata;
};
struct TvrPersistGroup {
  double lod;
  int32_t count;
  TvrPersistGroupPair* pairs;  // getmem array of count pairs
};
// A new empty group of the value, appended to the manager's list.
TvrStatus itvrPersistmgrNewGroup(TvrPersistMgr* mgr, double lod, TvrPersistGroup** out);
// 1009 for a null output; 1011 when no group has the value.
TvrStatus itvrPersistmgrFindGroup(TvrPersistMgr* mgr, double lod, int32_t* position,
                                  TvrPersistGroup** out);
// Appends (segment, its primitive data of the value); 1001 when the segment
// has none.
TvrStatus itvrPersistmgrAddToGroup(TvrPersistMgr* mgr, double lod, TvrSegment* segment);
void itvrPersistmgrFreeGroups(TvrPersistMgr* mgr);
// The group at a position (1011 past the end) / takes it out of the list
// and frees it with its pairs.
TvrStatus itvrPersistmgrGroupAt(TvrPersistMgr* mgr, int32_t position, TvrPersistGroup** out);
void itvrPersistmgrRemoveGroup(TvrPersistMgr* mgr, int32_t position);
// Saving one entry of a segment: the segment joins the group of the key and
// every record's save handler adds the objects it refers to. 1001 when the
// segment has no data of the key, else the first handler failure or 0.
TvrStatus itvrPrimdataSaveEntry(TvrPersistMgr* mgr, TvrSegment* segment, double key);

// ---- Life ----
void itvrPersistmgrRegisterType(TvrSession* session);
void itvrPersistrefRegisterType(TvrSession* session);
// Type rows and the forms of this module's own types; idempotent.
void itvrPersistRegister();
