// The object database: a small in-process store of typed objects.
//
// Names are atoms (1-based numbers of registered names; 0 is none). Value
// types are registered with init, free, copy and compare callbacks; classes
// are types whose values are objects and list the members their objects get
// at creation. Objects hold members (typed values) and may be linked to
// other objects whose members are then found through them. Events
// ("Change", "Delete", "Init") reach the listeners of an object sorted by
// event atom, then by phase in the phase list's order.
//
// Every operation answers 0 for success and -1 for failure unless it says
// otherwise. Misuse (unknown atoms, objects not in the database, members
// that are missing or already there) is reported through dbg_err_crash
// under "WdbAssert", which returns; the operation then fails.
//
// Values: a member's value lives in a value place (WdbValue). A value handed
// in or out is a pointer to the type's own form: an int32_t for "Int", a
// char* for "String", the expandable array's data pointer for the array
// types, a WdbObject* for "Object" and the classes, a uintptr_t for
// "Unknown". Values copied out (wdb_member_get, wdb_cast) belong to the
// caller, who frees them with wdb_value_free.
//
// One thread only: the database runs on the thread that owns the host
// windows; nothing here is locked.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

typedef int WdbAtom;
struct WdbObject;

// A value place: wide enough for every built-in value, pointers included.
union WdbValue {
  int32_t i;
  int16_t s;
  float f;
  double d;
  unsigned char c;
  wchar16 wc;
  char* str;
  wchar16* wstr;
  void* array;  // an expandable array's data pointer (basictk/ctmemmgr/xar.h)
  WdbObject* object;
  uintptr_t word;
};

// Type callbacks. object is the object whose member the value belongs to
// (may be null); place and the other pointers point at values in the type's
// form. Each answers 0 or an error; compare answers <0, 0, >0.
typedef int (*WdbInitFn)(WdbObject* object, void* place);
typedef int (*WdbFreeFn)(WdbObject* object, void* place);
typedef int (*WdbCompareFn)(WdbObject* object, const void* place, const void* other);
typedef int (*WdbCopyFn)(WdbObject* object, void* destination, const void* source);
typedef int (*WdbExtraFn)(WdbObject* object, void* place, uintptr_t a, uintptr_t b);

// The callback block of a type. A null callback is not taken from a block
// given at registration; a type without init, free, compare or extra does
// nothing there and answers 0; without copy, no value can be copied in or
// out (-1).
struct WdbCallbacks {
  intptr_t first;  // WDB_CALLBACKS_FIRST in every built-in registration
  WdbInitFn init;
  WdbFreeFn free;
  WdbCompareFn compare;
  WdbCopyFn copy;
  WdbExtraFn extra;
};
enum { WDB_CALLBACKS_FIRST = 5 };

// Casts a value of one type (in its form) into out (in the target's form).
typedef int (*WdbCastFn)(WdbObject* object, const void* value, void* out);

// A listener: called with the event object (read it with wdb_event_*).
// Its answer is not read.
typedef int (*WdbListenFn)(WdbObject* event);
struct WdbListener {
  WdbAtom event;
  WdbAtom phase;  // 0: "Lowest" (wdb_listen) or "None" (wdb_listen_none)
  WdbListenFn callback;
  uintptr_t data1;
  uintptr_t data2;
};

// A 3-D selection record as the selecting code keeps it, held by "XSelect3d"
// arrays. The database copies it by value and never reads it; every field
// is a machine word so that the pointers it carries keep their width.
struct WdbSelect3d {
  uintptr_t words[58];
};

// ---- start and end ----
// 0, or -1 with "Duplicate initialization of vyk db" when already up.
int wdb_init();
// Deletes every object and type and forgets every atom; wdb_init may follow.
void wdb_shutdown();

// ---- atoms ----
// A new atom; an existing name is reported ("trying to add existing atom")
// and its atom answered. 0 for a null or empty name.
WdbAtom wdb_atom_add(const char* name);
WdbAtom wdb_atom_find(const char* name);  // 0 when absent
const char* wdb_atom_name(WdbAtom atom);  // the database's copy; null when unknown

// ---- types and classes ----
// The new type starts with the base type's callback block (zeros without a
// base) and takes every non-empty callback of callbacks (may be null).
// -1 when the type exists or the base is unknown.
int wdb_type_register(WdbAtom type, WdbAtom base, const WdbCallbacks* callbacks);
int wdb_class_register(WdbAtom cls);  // a class with no members; -1 when it exists
int wdb_class_add_member(WdbAtom cls, WdbAtom type, WdbAtom member);
// 0; a second cast to the same target is refused (-1, reported under
// "WdbRegisterCast") and the first stays.
int WdbRegisterCast(WdbAtom type, WdbAtom target, WdbCastFn cast);
// A copy when the types are equal, else the registered cast's answer; -1
// without a cast.
int wdb_cast(WdbObject* object, WdbAtom type, const void* value, WdbAtom target, void* out);
// The type's free of a value in its form; -1 for an unknown type. word is
// not read.
int wdb_value_free(uintptr_t word, WdbAtom type, void* place);

// ---- objects ----
// A new object with one initialised member per class member (cls 0: none);
// null for an unknown class.
WdbObject* wdb_object_create(WdbAtom cls);
// A new object of the source's class with copies of all its members.
int wdb_object_copy(WdbObject** out, WdbObject* source);
// Members pairwise in order up to the smaller count: the first non-zero
// compare, else the difference of the member counts. Members of different
// types compare by their type atoms.
int wdb_object_compare(WdbObject* object, WdbObject* other);
int wdb_object_extra_all(WdbObject* object, uintptr_t a, uintptr_t b);
// Frees every member, drops the object's pending events and every link to
// it, and deletes it. An object whose listeners are being called (or an
// event object being handed to them) is deleted when the call returns; the
// remaining listeners are not called.
int wdb_object_delete(WdbObject* object);

// ---- members ----
// Lookups with link search: the linked objects flagged to be searched first
// (each with its own links), in link order; the object itself; the other
// linked objects. An object met twice is not searched again.
int wdb_member_add(WdbObject* object, WdbAtom type, WdbAtom member, const void* value);
// Frees the value, then copies value in (or initialises again when null).
// Searches links.
int wdb_member_set(WdbObject* object, WdbAtom member, const void* value);
int wdb_member_get(WdbObject* object, WdbAtom member, void* out, int search_links);
int wdb_member_place(WdbObject* object, WdbAtom member, void** out);  // the object's own
int wdb_member_type(WdbObject* object, WdbAtom member, WdbAtom* out);  // the object's own
// 1 when the member exists (with that type unless type is 0), else 0.
int wdb_member_has(WdbObject* object, WdbAtom member, WdbAtom type, int search_links);
int wdb_member_remove(WdbObject* object, WdbAtom member);
// The type's compare of the member with value; -1 when the member is
// missing (reported).
int wdb_member_compare(WdbObject* object, WdbAtom member, const void* value, int search_links);

// ---- array members (the object's own) ----
// Appending and inserting copy the elements (texts of "XString" and
// "XWString" deeply); removing frees them. Each fires "Change" on the member.
int wdb_array_append(WdbObject* object, WdbAtom member, int n, const void* elements);
int wdb_array_insert(WdbObject* object, WdbAtom member, int index, int n, const void* elements);
int wdb_array_remove(WdbObject* object, WdbAtom member, int index, int n);
int wdb_array_count(WdbObject* object, WdbAtom member);  // the count, or -1

// ---- links ----
// first: searched before the object's own members. Linking again replaces
// the flag.
int wdb_link_add(WdbObject* object, WdbObject* linked, int first);
int wdb_link_remove(WdbObject* object, WdbObject* linked);

// ---- phases ----
// Insert a new phase before (at the position of) or right after the
// reference; -1 when the new phase exists or the reference does not.
int wdb_phase_before(WdbAtom phase, WdbAtom reference);
int wdb_phase_after(WdbAtom phase, WdbAtom reference);
// 0 when equal; scanning the phase list from its end, -1 when a is met
// first, 1 when b is; 0 when neither is listed.
int wdb_phase_order(WdbAtom a, WdbAtom b);

// ---- listeners and events ----
// member 0: the object; else the object that has the member (link search).
// A listener with the same callback and data replaces the old record.
int wdb_listen(WdbObject* object, WdbAtom member, const WdbListener* listener);
int wdb_listen_none(WdbObject* object, WdbAtom member, const WdbListener* listener);
int wdb_unlisten(WdbObject* object, WdbAtom member, const WdbListener* listener);
// Queues the event unless the same event for the same object and member is
// pending or nobody listens to it. value travels with the event unread.
int wdb_event_queue(WdbAtom event, WdbObject* object, WdbAtom member, uintptr_t value);
// 1 when fired: the listeners are called now (those present when firing
// began and still listening) and pending entries of the same event, object
// and member are dropped. 0, leaving the pending list alone, when nobody
// listens.
int wdb_event_fire(WdbAtom event, WdbObject* object, WdbAtom member, uintptr_t value);
// flag non-zero: 1 and nothing else. Otherwise fires the entries pending
// when the flush began (entries queued meanwhile wait for the next flush)
// and answers 0.
int wdb_event_flush(int flag);
int wdb_event_data1(WdbObject* event, uintptr_t* out);
int wdb_event_data2(WdbObject* event, uintptr_t* out);
int wdb_event_object(WdbObject* event, WdbObject** out);  // the object fired on
int wdb_event_member(WdbObject* event, WdbAtom* out);

// ---- the clipboard ----
// A process-wide object whose context object holds the contents
// ("VykClbdData") and other members. Listeners hear "Delete" before the
// context is replaced, "Init" after new data arrived and "Change" for every
// other change.
int wdb_clbd_has_data();                 // 1 or 0
int wdb_clbd_data_type(WdbAtom* out);    // -1 without data
int wdb_clbd_get_data(void* out);        // a copy; -1 without data
int wdb_clbd_set_data(WdbAtom type, const void* value);
int wdb_clbd_clear();
int wdb_clbd_cast_data(WdbAtom target, void* out);
// Other members of the context: set adds the member when missing.
int wdb_clbd_member_set(WdbAtom member, WdbAtom type, const void* value);
int wdb_clbd_member_get(WdbAtom member, void* out);
int wdb_clbd_member_type(WdbAtom member, WdbAtom* out);
int wdb_clbd_member_remove(WdbAtom member);
int wdb_clbd_listen(const WdbListener* listener);
int wdb_clbd_unlisten(const WdbListener* listener);

// Reports "assertion failed" (or message) under "WdbAssert"; returns.
void WdbAssert(const char* message);
