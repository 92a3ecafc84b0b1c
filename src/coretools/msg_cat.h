// The message catalogue: key texts and numeric message IDs mapped to the
// message text in the user's language.
//
// An index file (".ndx") lists message files; each is plain text
// (key / message / translation line triples), compiled (a 16-bit text area
// and a slot index) or ID-based (coretools/msg_idfile.h). Keys compare with
// argument references and punctuation ignored, letters without case. A
// stored key may start with "%C" and a class letter.
//
// Loading runs before messages are used and takes no lock; lookups run under
// the message lock (msg_lock), which formatting and showing take
// (coretools/msg_fmt.h). Returned texts point into the catalogue or into
// shared static buffers valid until the next lookup.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

class thrMutex;

// The argument list of a message: arg[n] designates argument n (an int for
// "d", a double for "f" "e" "g", the text itself for "s" "S" "w" "W").
// References beyond count are refused.
struct MsgArgs {
  const void* const* arg;
  int count;
};

enum {
  MSG_HEADER_SIZE = 92,  // common header of message files
  MSG_PLAIN_LINE = 260,  // plain-file line room (259 characters)
  MSG_INDEX_LINE = 64,   // index-file line room (63 characters)
  MSG_FILE_NAME = 64,    // names kept in the file list
  MSG_NO_CLASS = -1,
  MSG_PROBE_LIMIT = 8,  // probing limit at start
};

// ---- Loading ----
// Loads from scratch / adds the files of another index. 0 (E_NO_ERROR);
// E_NOT_FOUND / E_CANT_OPEN when the index is missing ("Cannot initialize
// message system." is printed); -1 when loading wrote to "msgerror.txt"
// ("Errors are in the file: msgerror.txt" is printed). What did load stays.
int msg_init(const char* index_name);
int msg_load_index(const char* index_name, int add);
// One message file: counting pass (1) or loading pass (0). E_NO_ERROR,
// E_EXIST (already loaded), E_NOT_FOUND or E_CANT_OPEN.
int msg_addfile(const wchar16* name, int counting);

// ---- Lookup ----
// The message of a key, or null; class_out (may be null) gets the key's
// class letter or -1. report: note misses under a debug code.
const wchar16* msg_lookup_key(const wchar16* key, int* class_out, int report);
// The same for a narrow key; the text is converted into a static buffer.
const char* msg_lookup_str(const char* key, int* class_out);

// ---- Key table ----
// Slot of a key in a table of size slots (0 for an empty table).
int msg_hash(const wchar16* key, int size);
int msg_key_equal(const wchar16* a, const wchar16* b);  // 1 when the keys match
// The free slot found for a new key (class prefix skipped), or -1 when the
// table has no free slot and cannot grow. line: for reports.
int msg_hash_insert(const wchar16* key, const wchar16* file_name, int line);
int msg_hash_resize(int n);  // 0, or -1 when n cannot hold the used slots
int msg_table_size();
// Writes "hshtbl.dat"; the table size.
int msg_dump_hash();
int msg_dup_fatal_set(int on);  // previous
int msg_dup_fatal_get();
// 1 when a header's version field suits this core (one word, or the core's
// version code from its second word on).
int msg_version_ok(const char* version);

// ---- The error file "msgerror.txt" ----
int msg_append_error(const wchar16* text);  // 0, -1 when it cannot be opened
void msg_error_file_close();
int msg_error_logged();

// ---- Shared with formatting ----
thrMutex* msg_lock();  // null until msg_init
// Room for pseudo-translated texts set by the caller (-1 for none).
int msg_pseudo_room_set(int room);  // previous
int msg_pseudo_room_get();

// Drops the whole catalogue (tests load catalogues one after another).
void msg_catalogue_reset();
