// Path parts and object queries: the small operations on one VykFile that
// the rest of the layer is built from (slice edits and reads, field reads,
// simple location questions, attachments and content hints, the local-host
// test). Slices are the six (start, end) pairs of VykFile::parts.
//
// Objects are tested first: an invalid object answers 11 for operations that
// answer codes, -1 for the type, version and local-host queries, 0 for the
// yes/no queries. Text that does not fit is refused, never cut.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz.h"

// ---- Text splicing ----
// Replaces count_remove characters of dst at position by src[from, to).
// Negative src_len/from/to/dst_len: defaults (whole text, 0, end, strlen).
// 1 done, 0 refused (missing text, bad range, result of capacity or more).
int hfz_str_splice(const char* src, int from, int to, int src_len, char* dst, int position,
                   int count_remove, int* dst_len, int capacity);
int hfz_str_append(const char* text, char* dst, int* dst_len);  // capacity 260

// ---- Slices ----
// release: drop the attachments (location told through HfzFree) when the
// slice changes. 0; 9 for a missing text or a result that does not fit.
int hfz_set_part(VykFile* file, int part, const char* text, int len, int release);
int hfz_set_part_str(VykFile* file, int part, const char* text);
int hfz_part_len(const VykFile* file, int part);
int hfz_part_present(const VykFile* file, int part);
int hfz_has_location(const VykFile* file, int* location_type);
int hfz_part_first_char(const VykFile* file, int part, char* out);  // 0; 2 empty; 11
int hfz_part_last_char(const VykFile* file, int part, char* out);
int hfz_part_append(VykFile* file, int part, const char* text);       // 0 or 1
int hfz_part_append_char(VykFile* file, int part, char c);
// len < 0: the text's length. Length difference first, then characters.
int hfz_part_cmp(const VykFile* file, int part, const char* text, int len);
int hfz_part_cmp_nocase(const VykFile* file, int part, const char* text, int len);
int hfz_parts_cmp(const VykFile* file, const VykFile* other, int part);
int hfz_parts_cmp_nocase(const VykFile* file, const VykFile* other, int part);
int hfz_copy_part(const VykFile* file, VykFile* other, int part);
int hfz_copy_location(const VykFile* file, VykFile* other);  // 1 when other is open
int hfz_part_is_prefix(const VykFile* file, const VykFile* other, int part);
// Inserts the slice text at *position of buffer; 0, 1 when it does not fit.
int hfz_get_part_at(const VykFile* file, int part, char* buffer, int* position, int capacity);
int hfz_get_part_at_lower(const VykFile* file, int part, char* buffer, int* position,
                          int capacity, int lower_case);
int hfz_get_part(const VykFile* file, int part, char* buffer, int capacity);
int str_find_back(const char* text, int low, int position, char c);
int str_last_component(const char* text, int start, int end, char separator, int* out_start,
                       int* out_end);
int hfz_part_last_component(const VykFile* file, int part, char separator, int* out_start,
                            int* out_end);
int hfz_get_part_last_component(const VykFile* file, int part, char separator, char* buffer,
                                int capacity);
int hfz_location_part_indexes(const VykFile* file, int* host, int* device, int* dir);
// Field sizes: loc1 32, loc2 32, directory 260, name 32, extension 4.
int hfz_get_fixed_fields(const VykFile* file, char* loc1, char* loc2, char* dir, char* name,
                         char* extension);
int hfz_set_fixed_fields(VykFile* file, const char* loc1, const char* loc2, const char* dir,
                         const char* name, const char* extension);

// ---- Queries ----
int hfz_get_host(const VykFile* file, char* buffer);    // 32
int hfz_get_device(const VykFile* file, char* buffer);  // 32
// The directory in this platform's native form ('/' separators, ".." for
// parent steps); buffer of 260.
int hfz_get_os_dir(const VykFile* file, char* buffer);
int hfz_get_base_name(const VykFile* file, char* buffer);
int hfz_get_extension(const VykFile* file, char* buffer);
int hfz_get_encode(const VykFile* file);
int hfz_get_obj_type(const VykFile* file);
int hfz_get_version(const VykFile* file);
int hfz_is_open(const VykFile* file);
int hfz_is_directory(const VykFile* file);
int hfz_is_valid(const VykFile* file);
int hfz_is_location_type(const VykFile* file, int location_type);
int hfz_quick_subclass_check(VykFile* file, void* out);  // 0 or 2; 11
int hfz_get_location_string(const VykFile* file, char* buffer, int* location_type);
int hfz_get_neutral_location(const VykFile* file, char* buffer, int* location_type);
// Outputs may be null; texts of 260 16-bit characters.
int hfz_split_wide_path(const wchar16* path, wchar16* location, int* location_type,
                        wchar16* base_name, wchar16* extension, int* version);
int hfz_discouraged_rel_from_file(VykFile** file);
int hfz_ugc_tag_control(VykFile* file, void* value);

// ---- Attachments and content hints ----
void** hfz_get_attachment(VykFile* file, int kind, int create);
int hfz_plain_attachment_kind();

enum { HFZ_MODEL_NAME_MAX = 260 };
struct HfzContentHints {  // owned by the object's attachment list
  wchar16 model[HFZ_MODEL_NAME_MAX];  // lower case; "" none
  int32_t dependency;
  int32_t flags;
};
int hfz_set_content_hints(VykFile* file, const wchar16* model, int dependency, int flags);
// OUT: the record (null when none), dependency, flags. 0; 2 none; 9.
int hfz_get_content_hints(const VykFile* file, const HfzContentHints** model, int* dependency,
                          int* flags);

// ---- Location questions ----
int hfz_is_local_host(const VykFile* file);
int hfz_same_location(const VykFile* file, const VykFile* other);
int hfz_compare(const VykFile* file, const VykFile* other);
int hfz_is_remote_mounted(VykFile* file);
int hfz_remote_mount_cached(const VykFile* file);
int hfz_set_remote_mount_cache(VykFile* file, int value);
int hfz_loc_case_sensitive(VykFile* file);
int hfz_set_folder_mark(VykFile* file, int on);
int hfz_has_folder_mark(const VykFile* file);
int hfz_set_instance_name(VykFile* file, int on);
int hfz_is_instance_name(const VykFile* file);
int hfz_loc_is_transient(VykFile* file);
int hfz_is_windows_path(const VykFile* file);
int unc_check_disabled();
int hfz_get_2nd_content_msg(VykFile* file, void* array1, void* array2, void* value1,
                            void* value2);
int hfz_loc_versioning(VykFile* file);
