// File-access objects: the record every core file operation takes.
//
// A VykFile names one file, directory or stream: its path split into six
// slices (three location parts, name, extension, version text), an object
// type from the file-type table (fileaccess/ftype.h), a version number, open
// state, and the location type whose named methods (fileaccess/hfz_loc.h) do
// the real work. Objects come from a pool; the caller owns an object from
// allocation until hfz_free_vyk_file / hfz_close_and_free.
//
// No last error is kept: every call answers its own HFZ_E_* code. Objects
// are not locked; one object belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "basictk/baselib/wchar16.h"

struct UdataPair;

enum {
  HFZ_PATH_MAX = 260,   // path buffers and texts: fewer characters than this
  HFZ_MAGIC = 0x886A,   // debug aid: set while valid, cleared on release
  HFZ_PART_COUNT = 6,
  HFZ_NAME_FIELD = 32,  // host, device and short-name fields
};

// Slices of VykFile::path.
enum HfzPart {
  HFZ_PART_LOC1 = 0,
  HFZ_PART_LOC2 = 1,
  HFZ_PART_LOC3 = 2,
  HFZ_PART_NAME = 3,
  HFZ_PART_EXT = 4,
  HFZ_PART_VERSION = 5,
};

// Masks of hfz_get_path_parts.
enum {
  HFZ_MASK_HOST = 0x1,
  HFZ_MASK_DEVICE = 0x2,
  HFZ_MASK_DIR = 0x4,
  HFZ_MASK_NAME = 0x8,
  HFZ_MASK_EXT = 0x10,
  HFZ_MASK_VERSION = 0x20,
};

// Object types with a meaning of their own (others are file-type ids).
enum {
  HFZ_TYPE_ANY = -1,           // the table's catch-all: a name ending in a dot
  HFZ_TYPE_UNKNOWN_EXT = -2,   // extension lookups only: no row has it
  HFZ_TYPE_UNDETERMINED = -4,
  HFZ_TYPE_DIRECTORY = -5,
  HFZ_TYPE_NONE = -6,          // fits no type
};

// Flag bits of VykFile::flags.
enum : uint32_t {
  HFZ_FLAG_REMOTE_MOUNTED = 0x2,     // valid while HFZ_FLAG_REMOTE_KNOWN
  HFZ_FLAG_OPEN = 0x100,
  HFZ_FLAG_DIR_BORROWED = 0x200,     // handle borrowed from a directory-cache entry
  HFZ_FLAG_DIR_LENT = 0x400,         // cache entry whose handle is lent out
  HFZ_FLAG_REMOTE_COUNTED = 0x800,
  HFZ_FLAG_FOLDER_MARK = 0x1000,
  HFZ_FLAG_INSTANCE_NAME = 0x2000,   // name checks of the parser skipped
  HFZ_FLAG_LISTED_NAME = 0x4000,     // name used exactly as listed
  HFZ_FLAG_REMOTE_KNOWN = 0x8000,
};

// Error codes of the file access layer: HFZ_ERROR(name, value).
#define HFZ_ERRORS(X)            \
  X(HFZ_E_NO_ERROR, 0)           \
  X(HFZ_E_ERROR, 1)              \
  X(HFZ_E_NOT_FOUND, 2)          \
  X(HFZ_E_CANT_OPEN, 3)          \
  X(HFZ_E_INVALID_NAME, 4)       \
  X(HFZ_E_QUIT, 5)               \
  X(HFZ_E_NO_SPACE, 6)           \
  X(HFZ_E_NO_ACCESS, 7)          \
  X(HFZ_E_NOT_ALLOWED, 8)        \
  X(HFZ_E_INVALID_INPUT, 9)      \
  X(HFZ_E_INACTIVE, 10)          \
  X(HFZ_E_NOT_VALID, 11)         \
  X(HFZ_E_EXIST, 12)             \
  X(HFZ_E_CANT_WRITE, 13)        \
  X(HFZ_E_ROOT_DIR, 14)          \
  X(HFZ_E_NET_TROUBLE, 15)       \
  X(HFZ_E_OUT_OF_MEMORY, 16)     \
  X(HFZ_E_ABORTED, 17)           \
  X(HFZ_E_TOO_MANY_OPEN, 18)     \
  X(HFZ_E_NOT_CACHABLE, 19)

enum HfzError {
#define HFZ_ERROR_ENUM(name, value) name = value,
  HFZ_ERRORS(HFZ_ERROR_ENUM)
#undef HFZ_ERROR_ENUM
};

// The file-access object. Fields in this order; sizes follow the compiler.
struct VykFile {
  uint16_t magic;
  char path[HFZ_PATH_MAX];          // all slices back to back, NUL-terminated
  int16_t parts[HFZ_PART_COUNT][2]; // (start, end) of each slice in path
  int16_t type;
  int16_t version;                  // 0: none
  uint32_t flags;
  int32_t encode;                   // stream code conversion: 0 none
  int32_t location;                 // location type 0..11
  void* handle;                     // what the location's open stored
  UdataPair* attachments;           // owned by the object
};

// 16-bit exchange form of a path; all texts NUL-terminated.
struct HfzFileRecord {
  wchar16 name[80];
  wchar16 extension[10];
  wchar16 directory[260];
  wchar16 device[20];
  wchar16 host[80];
  int32_t version;
};

// "HFZ_E_..." or "HFZ_UNKNOWN_ERROR".
const char* hfz_error_name(int code);

// ---- Lifecycle (pointer arguments are the caller's variables) ----
// OUT *out: a fresh object. 0; 11 for a null out; 6 without memory. The
// first call registers the standard file-system and UNC locations.
int hfz_alloc_vyk_file(VykFile** out);
// Empty variable: allocates. Else releases what the object holds and makes
// it fresh (an open object is not closed). 0; 11 for a null variable.
int hfz_recycle_vyk_file(VykFile** file);
// 0 and *file cleared; 11 null/empty/invalid; 8 open; 9 the current directory.
int hfz_free_vyk_file(VykFile** file);
// Location's HfzFree, attachments released, magic cleared. 0 or 11.
int hfz_release_vyk_file(VykFile* file);
// Closes an open object (its close code when that fails, object kept), then
// frees. 0 also for a null variable or an invalid object.
int hfz_close_and_free(VykFile** file);
VykFile* hfz_dup(const VykFile* file);  // a new copy, or null
int hfz_mem_debug(const VykFile* file, int flag);  // inactive hook: 0
// Prints the object's used fields through vyk_printf.
int hfz_dbg_show(const VykFile* file, const VykFile* current_dir);

// ---- Constructors: null on any failure (nothing left allocated) ----
VykFile* hfz_new_from_path(const char* path);
VykFile* hfz_new_from_cpath(const wchar16* path);
VykFile* hfz_new_from_rel_path(const VykFile* dir, const char* path);
VykFile* hfz_new_from_rel_path_w(const VykFile* dir, const wchar16* path);
VykFile* hfz_new_dir_from_path(const char* path);
VykFile* hfz_new_dir_from_path_w(const wchar16* path);
// Open kind 4 chooses: 0 with a version in the path, else 2 for a 'w' mode
// (or the create flag 0x100), else 1. Null when the open fails.
VykFile* hfz_open_path(const char* path, const char* mode, int kind);
VykFile* hfz_fopen(const char* path, const char* mode);
VykFile* hfz_fopen_w(const wchar16* path, const char* mode);
VykFile* hfz_open_cpath(const wchar16* path, const char* mode, int kind);
VykFile* hfz_open_path_ex(const char* path, int flags, int permission, int kind);
VykFile* hfz_open_path_ex_w(const wchar16* path, int flags, int permission, int kind);
VykFile* hfz_open_flags(const char* path, int flags, int permission);
VykFile* hfz_open_flags_w(const wchar16* path, int flags, int permission);
// Whole items read with hfz_read_file; 0 when the read answered a code.
size_t hfz_fread(void* buffer, size_t item_size, size_t count, VykFile* file);

// ---- C streams of the standard file-system and stdio locations ----
// The C stream of an open file object of either location; null for a
// directory, another location, a closed object or a descriptor record.
FILE* hfz_get_borrowed_stream(VykFile* file);
// Puts a stream the caller opened into a closed file object of either
// location and marks it open. hfz_close of a standard file-system object
// then closes the stream; a stdio object only flushes it. 0; 11 invalid;
// 9 null stream, directory or another location; 3 already open on another
// stream (adopting the stream it holds is 0).
int hfz_adopt_stream(VykFile* file, FILE* stream);
// A new standard file-system object without a path that owns the stream;
// null for a null stream or on failure (the stream is then not closed).
VykFile* hfz_new_from_stream(FILE* stream);

// ---- Path text ----
// Path texts are taken as given: no $VAR or ~ expansion (that is for
// configuration values, see hfz_expand_path_w).
int hfz_set_path(VykFile* file, const char* path);
int hfz_set_rel_path(VykFile* file, const VykFile* dir, const char* path);
// folder_mode: 1 a directory, 0 never, -1 ask the location (HfzIsFolder).
int hfz_set_path_ex(VykFile* file, const VykFile* dir, const char* path, int folder_mode);
// location_type: -1 every registered type, 0 no claim, else that type.
int hfz_parse_path(VykFile* file, int location_type, const char* path);
int hfz_claim_path(VykFile* file, const char* path, int location_type);
// Whether a name (narrow text, without extension and version) is an object
// name of the type, which the file layer numbers in versions: 1, or 0 with
// the reason (reason may be null) when a path with it is taken as an
// operating-system file of type -6 (too long for the type, a character the
// type forbids, a leading "-" or ".", or empty).
int hfz_object_name_check(int type, const char* name, char* reason, int size);
int hfz_find_type(VykFile* file);
int hfz_find_type_ex(VykFile* file, int folder_mode);
int hfz_type_from_extension(VykFile* file, int name_len, int name_is_odd);
int hfz_type_has_extension(const VykFile* file);  // known native type
// buffer: HFZ_PATH_MAX characters. 0; 1 when the text did not fit; 11.
int hfz_get_path(const VykFile* file, char* buffer);
int hfz_compose_path(const VykFile* file, char* buffer, int lower_case);
int hfz_get_neutral_name(const VykFile* file, char* buffer);
int hfz_get_path_parts(const VykFile* file, int mask, char* buffer);
int hfz_get_path_parts_ex(const VykFile* file, int mask, char* buffer, int lower_case);
const char* hfz_dir_name_static(const VykFile* file);  // overwritten by the next call
int hfz_get_full_path_w(const VykFile* file, wchar16* buffer);
// Full path of a 16-bit path made absolute (the current directory for an
// empty path); 9 with the buffer emptied when no object can be made.
int hfz_full_path_w(const wchar16* path, wchar16* buffer);
int hfz_is_absolute(const VykFile* file);
int hfz_join_dir(const VykFile* dir, const VykFile* file, VykFile* target);
int hfz_resolve_rel(const VykFile* dir, VykFile* target);
int hfz_resolve_rel_text(const VykFile* dir, VykFile* target, const char* text);
int hfz_resolve_rel_dir(const VykFile* dir1, const VykFile* dir2, VykFile* target);
int hfz_to_record(const VykFile* file, HfzFileRecord* record);
int hfz_from_record(const HfzFileRecord* record, VykFile* file);
// $VAR and ~ expansion of a configuration value. 1 when both steps
// succeeded; 0 with the path copied unchanged when either failed.
int hfz_expand_path_w(const wchar16* path, wchar16* result, int capacity);
int hfz_dir_to_file(VykFile* file, int new_type);

// ---- Setters: 0; 11 for an invalid object ----
int hfz_set_host(VykFile* file, const char* host);
int hfz_set_device(VykFile* file, const char* device);
int hfz_set_dir(VykFile* file, const char* dir);
int hfz_set_name(VykFile* file, const char* name);
int hfz_set_extension(VykFile* file, const char* extension);
int hfz_set_type(VykFile* file, int type);
int hfz_set_type_case(VykFile* file, int type, int lower_case);
int hfz_set_type_strict(VykFile* file, int type);
int hfz_set_type_ex(VykFile* file, int type, int lower_case, int strict);
int hfz_set_version(VykFile* file, int version);
int hfz_set_encode(VykFile* file, int encode);
int hfz_set_location_type(VykFile* file, int location_type);
int hfz_copy_name_type(const VykFile* source, VykFile* destination, int version_kind);
int hfz_lower_name_ext(VykFile* file);

// ---- Copies (whole-file operations keep the rest) ----
// Every field; the destination is not open; attachments duplicated. 0 or 11.
int hfz_copy(const VykFile* source, VykFile* destination);
// destination := dir joined with the entry text. 0 or the join's code.
int hfz_child_of_dir(const VykFile* dir, const char* entry, VykFile* destination);
