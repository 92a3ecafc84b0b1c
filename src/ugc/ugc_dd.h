// Data dictionaries: the entries that describe a record's fields to the
// data-file walkers, and the operations on single entries.
//
// A record entry (kind 0) points at a contiguous table of member entries.
// Sizes and offsets are the compiler's (sizeof/offsetof); a pointer member
// takes sizeof(void*) bytes whatever its kind.
#pragma once

#include <cstdint>

struct ugc_file;
struct DD_TABLE;

typedef int (*DdRecordHook)(void* record, DD_TABLE* entry, ugc_file* file, int level);
typedef int (*DdMemberHook)(void* member, void* record, DD_TABLE* member_entry, DD_TABLE* parent,
                            ugc_file* file, int level);
typedef void (*DdPrepareHook)(DD_TABLE* entry, ugc_file* file);
typedef DD_TABLE* (*DdChooser)(void* data, void* parent);
typedef int (*DdPresent)(void* record);
typedef void* (*DdAllocator)(int size);
typedef int32_t (*DdRoom)(const void* record);

enum : uint32_t {
  DD_KIND_MASK = 0xF,
  DD_RECORD = 0,
  DD_INT = 1,
  DD_DOUBLE = 2,
  DD_STRING = 3,
  DD_CHAR = 4,
  DD_SHORT = 5,
  DD_FLOAT = 6,
  DD_BYTE = 7,
  DD_USHORT = 8,
  DD_UINT = 9,
  DD_WSTRING = 10,
  DD_INT2 = 11,

  DD_XAR = 0x10,           // expandable array (count from the array)
  DD_FIXED = 0x20,         // fixed array in place, extents in dims
  DD_COUNTED_PTR = 0x40,   // array through a pointer, count in length_field
  DD_FIXED_PTR = 0x80,     // array through a pointer, fixed extents
  DD_ROOM_PTR = 0x100,     // through a pointer: room dims[0], count in length_field
  DD_COUNTED = 0x200,      // in place, count in length_field
  DD_POINTER = 0x400,
  DD_TRANSIENT = 0x800,
  DD_GLOBAL = 0x1000,
  DD_VARIANT = 0x2000,
  DD_MEMBER_HOOK = 0x4000,
  DD_LINKED = 0x8000,
  DD_CHUNKED = 0x10000,
  DD_DEFAULT_TEXT = 0x20000,  // passed with a default text: not a value from a file
  DD_NO_WALK = 0x40000,
  DD_ALIAS = 0x80000,
  DD_OPTIONAL = 0x100000,
  DD_DL_POOL = 0x200000,
  DD_NO_COMPARE = 0x400000,
  DD_CUT_WSTRING = 0x800000,
  DD_LINK_SAME_LEVEL = 0x1000000,
  DD_PREPARE_ONCE = 0x2000000,
  DD_TOC_LEVID = 0x4000000,

  DD_ANY_ARRAY = 0x103F0,
  DD_PTR_ARRAY = 0x101D0,
  DD_LENGTH_ARRAY = 0x340,
  DD_SELF_COUNTED = 0x10010,
};

// One dictionary entry. Dictionaries are constant tables once start-up has
// completed them (ugc_replace_entry); the walks never write to them, so
// two files are read or written at once on two threads. What a walk
// remembers about an entry (field numbers, prepare stamps) lives with the
// file (ugc_file.h). Every member has its default, so a table names only
// the members it sets.
struct DD_TABLE {
  const char* name = nullptr;
  uint32_t flags = 0;
  const char* default_text = nullptr;
  int32_t dims[4] = {};
  const char* length_field = nullptr;
  DdRecordHook after_alloc = nullptr;
  DdRecordHook after_read = nullptr;          // record form
  DdMemberHook after_read_member = nullptr;   // member form (flag 0x4000)
  DdRecordHook before_write = nullptr;
  DdRecordHook after_write = nullptr;
  int32_t size = 0;
  DD_TABLE* members = nullptr;  // alias entries: the entry they stand for
  int32_t member_count = 0;
  DdPrepareHook prepare = nullptr;
  DdChooser chooser = nullptr;    // variants
  DdPresent present = nullptr;    // optional members
  void* global_addr = nullptr;
  int32_t offset = 0;
  DdAllocator allocator = nullptr;
  // Room of an array with DD_ROOM_PTR taken from the record that holds it
  // (a count read before the array); null: dims[0].
  DdRoom room = nullptr;
};

inline uint32_t dd_kind(const DD_TABLE* e) { return e->flags & DD_KIND_MASK; }
// The entry an alias stands for (name, size, members), else the entry.
const DD_TABLE* dd_target(const DD_TABLE* e);
int dd_kind_size(uint32_t kind);  // element width of a kind (record: 0)
int dd_element_size(const DD_TABLE* member);
// Elements an array through a pointer with fixed extents or a room
// (DD_FIXED_PTR, DD_ROOM_PTR) has room for in this record.
int64_t dd_room(const DD_TABLE* member, const void* record);

DD_TABLE* ugc_find_entry(DD_TABLE* table, const char* name);
DD_TABLE* ugc_replace_entry(DD_TABLE* table, const char* name, const DD_TABLE* templ,
                            const char* new_name);
DD_TABLE* ugc_replace_entry_and_offset(DD_TABLE* table, const char* name, const DD_TABLE* templ,
                                       const char* new_name, int offset);
DD_TABLE* ugc_redirect_entry(DD_TABLE* table, const char* name, DD_TABLE* target);

// Storage of the member (the field itself, or global_addr).
void* dd_field_address(const DD_TABLE* member, void* record);
void* ugc_get_elem_addr(const DD_TABLE* member, void* record, int64_t index, const int32_t* extents,
                        const int32_t* subscripts, int n);
int64_t ugc_flat_index(const int32_t* index, const int32_t* extents, int n);
// Further extents of an array member: dims[1..3] into extents[1..3] up to
// the first zero; the number copied (extents[0] is the caller's).
int ugc_member_dims(const DD_TABLE* member, int32_t extents[4]);
// The extents multiplied, up to the first zero after the first extent.
int64_t ugc_dims_product(const int32_t extents[4]);
int64_t ugc_get_virtual_length(DD_TABLE* table, const DD_TABLE* member, void* record);
int ugc_get_effective_length(DD_TABLE* table, const DD_TABLE* member, void* record,
                             int32_t out[4]);
// Whether an integer read for a field of this kind fits it: a value within
// the field's width in either signedness; a count (an array length) only
// as a value the field holds as it is. Values that do not fit are damage.
bool ugc_int_fits(uint32_t kind, int64_t value, bool count);
int ugc_upd_arrl_dd(DD_TABLE* table, const DD_TABLE* member, void* record, int64_t value);
// Value of the member's length field; -1 when the field is unusable.
int64_t dd_length_value(DD_TABLE* table, const DD_TABLE* member, void* record);
// unfilled: a plain array's block is left unfilled (getmem_unfilled) for a
// caller that writes or clears every element.
void* ugc_alloc_array(const DD_TABLE* member, int64_t count, void* record, bool unfilled = false);
int ugc_set_defaults(DD_TABLE* table, void* record, int* allocated);
void ugc_free_default_copy(DD_TABLE* table, void* record, void** copy);
int ugc_stamp_changed(uint32_t value, uint32_t pair[2]);

// Stores a value given as text by the entry's kind (the flags' kind and
// pointer bit); null text: empty string or null pointer. 1 when stored.
int ugc_set_value_from_text(const char* text, uint32_t flags, void* field, int capacity);

// The key table's dictionary (the "FeatRefData" portion).
DD_TABLE* ugc_key_table_dd();
