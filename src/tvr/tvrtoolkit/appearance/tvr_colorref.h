// Colour references: named, shared colours.
//
// Primitives, render attributes and displays store a colour either as a
// packed word or as a colour reference's encoded index (slot | 0x80000000),
// so that changing the reference changes every user at once. The manager
// keeps every colour reference twice: in a list ordered by name (compared
// without ASCII case) and in an indexed table whose freed slots are reused.
// Slot 0 always holds the white default "Default Colorref", which is not in
// the name list; "Default Black Colorref" takes slot 1 at start-up.
//
// Threads: the host and the background worker (reading files) both create
// and look up colour references, so the manager is locked. A named reference
// is one object for both: the worker recolours it while a paint on the host
// recolours and reads it, so its colour, name and change count are set and
// read under the manager's lock too (the other fields do not change after
// registration).
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"

struct TvrLibraryContext;

struct TvrColorref {
  TvrObjectHeader hdr;     // type 49
  wchar16* name;           // getmem copy, ASCII letters in lower case
  uint32_t rgba;           // 0x7F in bits 24-31, then red, green, blue
  int32_t unsorted_index;  // slot in the indexed table; 0xffff until registered
  intptr_t p_appl_data;    // client value
};

enum : uint32_t {
  TVR_COLORREF_INDEX_BIT = 0x80000000u,
  TVR_COLORREF_UNREGISTERED = 0xffff,
  TVR_COLORREF_MAX_COUNT = 0xfffe,  // named colour references (black included)
};

// A component c in 0..1 as an 8-bit channel: c * 255 + 0.5 truncated.
uint32_t itvrColorChannel(double c);
// 0x7F000000 | channels; components are clamped to 0..1.
uint32_t itvrColorrefPack(double red, double green, double blue);

// ---- Public calls ----
// 1002 above status 3000 or before start-up; 1009 for a name of 0 or 80+
// characters or a component outside 0..1 (NaN too); 1010 with the existing
// one when the name is taken; 1001 past TVR_COLORREF_MAX_COUNT.
TvrStatus TvrColorrefCreateRGB(const wchar16* name, double red, double green, double blue,
                               TvrColorref** out);
// 1002, 1009 as above; 1011 when absent. out may be null.
TvrStatus TvrColorrefFind(const wchar16* name, TvrColorref** out);
// Registration of an allocated colour reference: name list and slot. A
// taken name records status 1019 (kept below the gate) and answers non-zero,
// nothing entered; past the count limit 1001.
TvrStatus TvrColorrefCreate(TvrColorref* colorref);
// Changing. 1011 when not registered; 1001 for the black default (the
// context keeps it) and for the white one.
TvrStatus TvrColorrefDelete(TvrColorref* colorref);
// Changing. 1009 invalid name; 1010 taken; the list is re-sorted.
TvrStatus TvrColorrefSetName(TvrColorref* colorref, const wchar16* name);
TvrStatus TvrColorrefGetName(TvrColorref* colorref, wchar16* buffer);  // 80 units; 1006
// Changing (change_count raised first); 1009 for a component outside 0..1.
TvrStatus TvrColorrefSetRGB(TvrColorref* colorref, double red, double green, double blue);
TvrStatus TvrColorrefGetRGB(TvrColorref* colorref, double* red, double* green, double* blue);
TvrStatus TvrColorrefGetIndex(TvrColorref* colorref, uint32_t* out);  // encoded index
// 1006 null output; 1001 without the top bit or for a slot past the table.
TvrStatus TvrColorrefGetFromIndex(uint32_t encoded, TvrColorref** out);
TvrStatus TvrColorrefSetUserValue(TvrColorref* colorref, intptr_t value);
TvrStatus TvrColorrefGetUserValue(TvrColorref* colorref, intptr_t* out);

// ---- Internal calls ----
// A new unregistered colour reference (index 0xffff). 1001 on failure (out
// null), 1009 for an invalid name.
TvrStatus itvrColorrefAlloc(const wchar16* name, double red, double green, double blue,
                            TvrColorref** out);
void itvrColorrefEncodeIndex(const TvrColorref* colorref, uint32_t* out);
// 1001 when the slot is not below the table size; else the slot (null for a
// freed one) and 0.
TvrStatus itvrColorrefFromIndex(uint32_t encoded, TvrColorref** out);
// 1001 for a slot past the table or an empty slot; else the packed colour.
TvrStatus itvrColorrefIndexToRGB(TvrLibraryContext* context, uint32_t encoded, uint32_t* out);
TvrColorref* itvrColorrefWhiteDefault();
TvrColorref* itvrColorrefBlackDefault();
// Names in the list, table size, free slots (tests and consistency).
void itvrColorrefMgrCounts(int32_t* count, int32_t* table_size, int32_t* free_count);

// Merges colour references read from a file: each one whose name is not
// registered is registered, else it is deleted and replaced in the array by
// the registered one. Past the count limit a read one becomes the white
// default. Answers 1.
int itvrColorrefTablePostRead(TvrColorref** array, int32_t count);

// ---- Life ----
TvrStatus itvrColorrefMgrInit(TvrLibraryContext* context);
TvrStatus itvrColorrefMgrTerminate(TvrLibraryContext* context);
void itvrColorrefRegisterType(TvrSession* session);
// Start-up entry and type row; idempotent.
void itvrColorrefRegister();
