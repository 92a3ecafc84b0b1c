// The file-type table: object type ids, extensions, descriptions, name
// rules, data-file type numbers, list images and kind bits of every file the
// core handles. Static data in a fixed order; only the extensions of the
// rows that start without one (obj_type_set_extension) and the canonical
// column (filled on first request) change at run time.
//
// Lookups never fail: an unknown id reads the default record (-1,
// "All File"), an unknown or null extension answers -2. Texts returned in a
// static buffer are per thread and valid until the next call of the same
// operation on that thread.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

enum : uint32_t {
  OBJ_KIND_NATIVE = 1,     // name and extension lower-cased on disk
  OBJ_KIND_FREE_NAME = 2,  // any characters, more than one dot
  OBJ_KIND_EXCHANGE = 4,   // another system's exchange format
};

enum { OBJ_TYPE_ROW_COUNT = 252 };

struct ObjTypeRow {
  int32_t type_id;
  char extension[8];          // upper case, no dot; "" when none
  const char* description;
  int32_t max_name_len;
  int32_t model_class;        // -1 none
  int32_t namelist_id;        // -1 none
  const char* image_name;     // may be null
  int32_t ugc_type;           // 0 none
  uint32_t kind;              // OBJ_KIND_* bits
  int32_t canonical_type;     // read through obj_type_get_canonical
  int32_t extension_room;     // characters obj_type_set_extension may store
};

// ---- Lookups by type id ----
const ObjTypeRow* obj_type_get_row(int type);  // the row or the default record
const char* obj_type_get_extension(int type);
const wchar16* obj_type_get_extension_w(int type);  // static buffer
const char* obj_type_get_description(int type);
int obj_type_get_max_name_len(int type);
int obj_type_get_model_class(int type);
int obj_type_get_namelist_id(int type);
int obj_type_get_file_ugc_type(int type);
int obj_type_is_foreign(int type);          // 1 unless native
int obj_type_allows_any_name(int type);     // 2 or 0
int obj_type_is_exchange_format(int type);  // 4 or 0
int obj_type_is_known(int type);            // 0 for the default record
// fallback 0: the row's image name as it is (may be null); else
// "generic_nonqor" / "generic_qor" when the row has none.
const char* obj_type_get_image_name(int type, int fallback);
int obj_type_get_canonical(int type);

// ---- Lookups by text ----
// The earliest row in table order; -1 for the empty extension, -2 for null
// or an extension no row has. Case-blind.
int obj_type_from_extension_cached(const char* extension);
int obj_type_from_extension_w(const wchar16* extension);
int obj_type_has_extension_w(const wchar16* extension);
int obj_type_from_description(const char* description);  // -1 when none
int obj_type_from_model_class(int model_class);          // -1 when none

// ---- Whole table ----
// "*.EXT*" or "*{.A,.B}*" in a static buffer; null when it would not fit.
const char* obj_type_make_filter(const int* types, int count);
// Gives the first row of the type the extension (upper-cased); 0. An
// extension longer than the row's room is refused (reported, no change).
int obj_type_set_extension(int type, const char* extension);
int obj_type_verify_namelist_ids(int (*mapping)(int type));  // reports, 1
int obj_type_verify_ugc_types(int (*mapping)(int type));     // reports, 1
// fn(type, image, description, user) for rows with an image; answers the
// number of non-zero answers.
int obj_type_for_each_image(int (*fn)(int type, const char* image, const char* description,
                                      void* user),
                            void* user);
int obj_type_is_direct_app_type(int type);
// OUT *array: a new expandable array of int32 type ids (caller releases it
// with XAR_FREE). Answers its count; -1 for a null pointer.
int obj_type_get_exchange_types(int32_t** array);

// Windows file associations of version extensions: there is no registry of
// file classes here, so these do nothing and report that nothing was done.
int ver_assoc_read_settings(char* command, char* icon);  // 0
int ver_assoc_get_registered();                          // 0
int ver_assoc_set_registered(int number);                // 0
int ver_assoc_register_class(int class_number, const char* command, const char* icon,
                             char* buffer, int* length);   // 0
int ver_assoc_register_extension(int version, const char* class_name, int length);  // 0
