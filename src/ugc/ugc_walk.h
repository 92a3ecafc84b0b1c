// The data-dictionary structure walker: writes, reads, copies and compares
// one record through its dictionary. Text bodies are walked here (the line
// forms are in ugc_text.h).
//
// The reader never trusts a count, extent or nesting from the file: shapes
// are capped by the declared capacity (arrays in place) and by size limits
// (arrays through a pointer), nesting is limited, and a damaged body ends
// in the UGC error status (99), never in a fault.
//
// XML bodies (body form 4) are walked through the host's document cursor
// (ugc_xml.h): a record's or an array's element is entered for its members
// or elements and left after them (xmldoc_pop_active_node), packed arrays
// are "entry" elements written one per value and read by the host's visit,
// shapes come from the element's array-length attribute. Only top-level
// records registered for XML are written or read (else -1 on writing, 26 on
// reading); while no host binds the cursor a write fails (-1) and a read
// ends with the status 4.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct ugc_file;
struct DD_TABLE;

enum {
  UGC_WALK_DEPTH = 64,
  // Elements of one array; its bytes stay within 1 GiB (a part of four
  // million separate triangles holds 72 million floats).
  UGC_MAX_ELEMENTS = 1 << 28,
};

// Writes the record at level (0 for a top-level record): its line, then its
// members below it. 0, -1 when a line could not be written, 26 memory-map
// bodies, 100 binary bodies (not available).
int ugc_writestruct(ugc_file* file, int level, DD_TABLE* dd, void* data, int extra);
// Reads one record whose own line the caller consumed: member lines at
// level. dest: the record's memory, or the pointer slot of a pointer record.
// Answers the UGC error status (0, 99, 13), 26 or 100 as for writing.
//
// Counted arrays: once a record is read (also when the read failed), the
// length member of each array with one claims no more elements than the
// read allocated for it (its room in the record for an array in place),
// whatever the order of the fields in the file and whatever the file says
// of the length; a file that says more fails with 99, the reason
// (ziz_reason.h) naming the record, the length and both numbers, and the
// length is set to what was allocated. So the record's hooks, its callers
// and the walks here (free, write, compare, copy) index within the arrays.
// Text bodies of release 27 and older keep the length the file gives;
// later ones, and binary bodies, take it from the array's first extent.
int ugc_readstruct(ugc_file* file, int level, DD_TABLE* dd, void* dest);

// The read guard of ugc_readstruct. Reading never faults here, so the guard
// installs no signal handlers: a fault is a report of data the reader
// cannot accept (ugc_readstruct_crash_wrapper, made by the binary reader)
// or a hook's answer UGC_READ_FAULT (an after_alloc or after_read hook that
// met such data returns it). The fault is counted and reported, the memory
// chain is checked, and the innermost ugc_readstruct under way ends with 26
// (the UGC error status becomes 26, so the walks stop); what the records
// read so far hold is not cleaned up. With a debug code set and reports
// enabled it is reported through dbg_err_crash instead ("depth exceeded" at
// the 100th). With debug code -151 or one of the 9029 family set at the
// first read, the guard stays off for the process: signal_setup answers
// 137 and reads run unguarded (a fault still stops the read with 26).
enum { UGC_READ_FAULT = 26, UGC_GUARD_OFF = 137 };
int ugc_readstruct_signal_setup();  // 0 guard on, 137 off
void ugc_readstruct_cleanup();      // ends the innermost guarded read
int ugc_readstruct_signal_handler(const char* name, const char* message);  // 1
int ugc_readstruct_crash_wrapper(const char* name, const char* message);   // 1
int ugc_readstruct_fault();  // the handler with "corrupt data encountered"
int ugc_read_text_structure(ugc_file* file, int level, DD_TABLE* dd, void* dest, void* record);
// The text read of ugc_readstruct for a top-level record, without the guard;
// 26 memory-map bodies, 100 binary bodies ("UGC22 not supported here"). A
// pointer record is read into the record that a retrieval under way on this
// thread prepared (dbmsop_retr_get_current), which dest then receives.
int ugc_readstruct_toplevel(ugc_file* file, int level, DD_TABLE* dd, void* dest);
// Deep copy of source into dest (a pointer record: a new record stored in
// *dest). 0; 92 no target; 99 a member could not be copied; 100 no memory.
// A copy that fails part-way leaves no pointer shared with the source.
int ugc_copystruct(void* source, void* parent, DD_TABLE* dd, void* dest);
// A nested record's copy (counted as one; dest as for ugc_copystruct).
int ugc_copystruct_nested(void* source, void* parent, DD_TABLE* dd, void* dest);
// The array member of the record described by parent, from source into
// dest, its owned elements deep: 1 copied, 0 failed.
int ugc_copy_array(void* source, DD_TABLE* parent, DD_TABLE* member, void* dest);
// One value of the member's kind from the source address into dest: strings
// through a pointer (or global) get a new block of the member's room (the
// text's length + 1 without one; a null text stays null), strings in place
// are copied into place, other values by their size. 1 copied, 0 failed
// ("Bad type." for a kind without a copy rule).
int ugc_copy_field(const void* source, const DD_TABLE* member, void* dest);
// 0 when equal, else a signed difference.
int ugc_diff_structs(DD_TABLE* dd, void* a, void* b, int deep, int first_only);
// The compare of two records at a level (ugc_diff_structs starts at 0
// with the file release set); the parents are the enclosing records.
int ugc_diff(DD_TABLE* dd, void* a, void* b, void* parent_a, void* parent_b, int deep, int level,
             int first_only);
int ugc_compare_value(const DD_TABLE* member, const void* a, const void* b);
// Frees what the walks remembered about the file (its close does).
void ugc_walk_release_cache(ugc_file* file);
// Frees a record read by the walker and everything it owns.
void ugc_free_struct(DD_TABLE* dd, void* data, int free_self);

// Names of the records being read, kept only under debug code 636679 for
// the listing of ugc_dump_read_stack (at most 128 names; deeper reads are
// only counted; a name equal to the one on top is not pushed again). The
// stack belongs to the reading thread.
enum { UGC_DEBUG_READ_STACK = 636679, UGC_READ_STACK_MAX = 128 };
int ugc_read_stack_push(const char* name);  // 1 when the caller pops
void ugc_read_stack_pop();
int ugc_read_stack_depth();
// One name per line, indented one space per level up to 32.
void ugc_dump_read_stack();

// Writes one record into a new file of its own (no header; the current
// release), or to standard output when name is null (the shared standard
// stream, which the close leaves open). hook, when given, sees the new file
// record first (to choose its body, for example). 0, else the write's or
// the close's status; 13 when the file could not be opened.
typedef int (*UgcStructFileHook)(ugc_file* file);
int ugc_write_struct_file(const wchar16* name, DD_TABLE* dd, void* data, UgcStructFileHook hook);
