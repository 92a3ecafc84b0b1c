// The text body: value texts of every field kind (with exact hexadecimal
// or decimal reals), the line reader of record lines, and the per-file
// field-name table of numbered files.
//
// Lines: "<level> <field> <value>", field-name lines "@<name> <n> <kind>",
// comments "#...", and packed array rows ("$..." in numbered files).
#pragma once

#include <cstdint>
#include <string>

#include "basictk/baselib/wchar16.h"

struct ugc_file;
struct DD_TABLE;

// Exact reals: 1.0 is "3FF", 0.1 "3FB9R"; NaN keeps its bit pattern.
void ugc_format_hex_double(double v, char* out);
void ugc_format_hex_float(float v, char* out);
int ugc_parse_hex_double(const char* text, double* out);  // 0 when not hexadecimal
int ugc_parse_hex_float(const char* text, float* out);

// Value text of one element of a kind (flags' kind and pointer bit); false
// for records. Uses the current real encoding (ugc_settings.h).
bool ugc_format_value(std::string* out, uint32_t flags, const void* value, int capacity);
// Parses text ("NULL" arrives as null) into the element. 1 when stored.
int ugc_parse_value(const char* text, uint32_t flags, void* value, int capacity);
bool ugc_parse_scalar(const char* text, uint32_t kind, void* field, int allow_hex);
void ugc_text_to_wstr(const char* text, wchar16* out, int cap);
wchar16* ugc_text_to_new_wstr(const char* text);
std::string ugc_wstr_to_text(const wchar16* w);

int ugc_format_dims(char* out, const int32_t* index, int n);
int ugc_parse_array_shape(const char* text, int32_t extents[4]);

// ---- Line reading ----
// Fetches the next record line of exactly `level`: 0 with the text after the
// level (field and value) in *text, 4 when the next line belongs to a lower
// level or the body ended. Deeper lines on the way are passed over.
int ugc_read_level_line(ugc_file* file, int level, const char** text);
// The pending line's level (-1 none) after fetching it when needed.
int ugc_peek_level(ugc_file* file, const char** text);
void ugc_consume_line(ugc_file* file);
// XML bodies: leaves the elements the walk entered below level (the host's
// xmldoc_pop_active_node once for each); nothing for other bodies.
void ugc_xml_leave_to(ugc_file* file, int level);
// The raw value line reader of the container: value of the next line at a
// level (the text after the field); null when none.
char* ugc_read_line(ugc_file* file, char* dst, int cap, int level);

// ---- Field names ----
void ugc_text_field_name_line(ugc_file* file, const char* line);
int ugc_register_field_name(ugc_file* file, int number, const char* text);
// Member entry of the field that begins text (a line without its level);
// *value points behind the field; *variant the variant member when any.
// 1 when the line's field (the text after its level) is name: in a
// numbered body the field's number names it (0 for a number never
// declared), otherwise the first word.
int ugc_line_has_name(ugc_file* file, const char* text, const char* name);
// Copies the text after its first blank into dst (room for the text);
// 1 when there was a blank and the copy was made, else 0.
int ugc_copy_after_space(char* dst, const char* text);
DD_TABLE* ugc_get_entry_and_name(ugc_file* file, const char* text, DD_TABLE* dict,
                                 DD_TABLE** variant, const char** value);
void ugc_text_release_state(ugc_file* file);
// Forgets the pending line and the end of the body (a portion starts).
void ugc_text_reset_reader(ugc_file* file);

// ---- Writing ----
enum { UGC_PUT_POINTER = 1, UGC_PUT_VALUE = 2, UGC_PUT_NULL = 3, UGC_PUT_SHAPE = 5 };
// The variant prefix of the file's next field line (used up by it).
void ugc_set_variant_prefix(ugc_file* file, const char* text);
// A new write generation of the file: its field names are declared afresh.
void ugc_text_new_generation(ugc_file* file);
// One field line: name declaration when needed, then "<level> <field> <value>".
int ugc_putfield_text(ugc_file* file, int level, DD_TABLE* entry, const std::string& value);
int ugc_write_text_array(ugc_file* file, int level, DD_TABLE* member, void* record,
                         const int32_t* extents, int nd);
int ugc_read_text_array(ugc_file* file, DD_TABLE* member, const int32_t* extents, int nd,
                        int level, void* record);
