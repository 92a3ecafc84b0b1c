// Core string utilities: new copies, string lists, bounded copies, case,
// trimming, searching, quoting, escapes and display helpers.
//
// New strings and lists come from getmem and are released by the caller
// (rlsmem; lists with xar_ptr_free_all, ptr_array.h). A string list is an
// expandable array of string pointers (step 4) held in a holder variable; a
// null holder is an empty list; lists own their strings.
// Status answers: 0 done, 1 no room, 11 open quote, 92 bad arguments.
#pragma once

#include "basictk/baselib/wchar16.h"

struct ct_text_file;  // ct_chario.h

// ---- new copies and formatted strings ----
wchar16* wstr_new_copy(const wchar16* w);   // w must not be null
char* str_new_copy(const char* s);          // null gives null
char* wstr_to_new_str4(const wchar16* w);   // null for an empty text
char* str_new_format(const char* format, ...);     // null when formatting fails
wchar16* wstr_new_format(const char* format, ...);
char* str_cat_format(char* dst, const char* format, ...);  // appends; dst's room is the caller's
// Copies the text at *cursor (no terminator) and advances it; the old cursor.
char* str_append_advance(char** cursor, const char* s);
wchar16* wstr_append_advance(wchar16** cursor, const wchar16* w);

// ---- bounded copies (1 when the text did not fit, else 0) ----
int wstr_copy_fit(const wchar16* w, int size, wchar16* out);
int wstr_to_str_fit(const wchar16* w, int size, char* out);
int str_to_wstr_fit(const char* s, int size, wchar16* out);
wchar16* wstr_ncopy_term(wchar16* dst, const wchar16* src, int n);
int wstr_cat_fit(wchar16* dst, const wchar16* src, int size);
// "1, 2, 3" from an integer expandable array, ", ..." past 171 characters;
// out needs 179 bytes. 1 when out is not empty.
int int_list_format(char* out, const int* list);
// Joins list[first..] with sep while the sum of lengths stays below room;
// *last (may be null) receives the last index added. 1 when all were added.
int str_list_join(char* const* list, int first, const char* sep, int room, char* out, int* last);

// ---- string lists ----
wchar16** wstr_list_copy(wchar16* const* list);
char** str_list_copy(char* const* list);
int wstr_list_index(wchar16* const* list, const wchar16* s);
int str_list_index(char* const* list, const char* s);
int str_array_index(char* const* array, int count, const char* s);
// Sorted lists: found flag; *index receives the hit or the insertion index.
int wstr_list_bsearch(wchar16* const* list, const wchar16* s, int* index);
int str_list_bsearch(char* const* list, const char* s, int* index);
void wstr_list_insert(wchar16*** holder, int index, const wchar16* text);  // -1 appends
void str_list_insert(char*** holder, int index, const char* text);
int wstr_list_insert_sorted(wchar16*** holder, const wchar16* text);  // 1 when inserted
int str_list_insert_sorted(char*** holder, const char* text);
void wstr_list_sort(wchar16** list);
void str_list_sort(char** list);
void wstr_list_dump(wchar16* const* list);
void str_list_dump(char* const* list);
// One string per line; null when reading fails. The narrow twin keeps a last
// line without a line feed, the wide twin drops it.
wchar16** wstr_list_read(ct_text_file* file);
char** str_list_read(ct_text_file* file);
int wstr_list_write(ct_text_file* file, wchar16* const* list);  // 1, else the failing answer
int str_list_write(ct_text_file* file, char* const* list);
wchar16** wstr_list_from_words(const char* text);
char** str_list_from_words(const char* text);
// array: an expandable array of narrow texts.
void wstr_list_from_strs(wchar16*** holder, char* const* array);

// ---- case, blanks and trimming ----
wchar16 wchar_upper(wchar16 c);
wchar16 wchar_lower(wchar16 c);
int char_upper(int c);
int char_lower(int c);
wchar16* wstr_upper_copy(const wchar16* src, wchar16* dst);
wchar16* wstr_lower_copy(const wchar16* src, wchar16* dst);
char* str_upper_copy(const char* src, char* dst);
char* str_lower_copy(const char* src, char* dst);
wchar16* wstr_upper_ncopy(const wchar16* src, wchar16* dst, int n);
wchar16* wstr_lower_ncopy(const wchar16* src, wchar16* dst, int n);
wchar16* wstr_title_case(const wchar16* src, wchar16* dst);
char* str_title_case(const char* src, char* dst);
wchar16* wstr_capitalize_words(wchar16* w);
int str_pad_blanks(char* s, int size);
int wstr_is_blank(const wchar16* w);
int str_is_space(const char* s);
int str_range_is_space(const char* s, const char* last);
char* str_skip_blanks(char* s);
char* str_cut_newline(char* s);
wchar16* wstr_cut_newline(wchar16* w);
wchar16* wstr_trim(wchar16* w);
wchar16* wstr_trim_end(wchar16* w);
wchar16* wstr_trim_end_ptr(wchar16* w);
void wstr_skip_space(const wchar16** cursor);
wchar16* wstr_trim_in_place(wchar16* w);
char* str_strip_controls(const char* src, char* dst);
char* str_remove_first_of_each(char* s, const char* pattern);

// ---- searching ----
int str_find(const char* s, const char* sub);
int str_find_icase(const char* s, const char* sub);
int wstr_contains(const wchar16* w, const wchar16* sub);  // 1 when sub occurs in w
int wstr_array_find(wchar16* const* array, int count, const wchar16* text, int exact);
int wstr_array_find_range(wchar16* const* array, int first, int last, const wchar16* text, int exact);
int wstr_array_find_containing(wchar16* const* array, int count, int start, const wchar16* text,
                               int exact);
int str_array_find(char* const* array, int count, const char* s, int exact);
int str_pair_array_find(char* const* keys, const char* key, char* const* values, const char* value,
                        int count, int exact);
int wstr_array_cmp(wchar16* const* a, wchar16* const* b, int count);
int str_icmp(const char* a, const char* b);
int str_nicmp(const char* a, const char* b, int n);

// ---- quoting, tokens and escapes ----
int wchar_is_quote(wchar16 c);
wchar16* wstr_unquote(const wchar16* w, wchar16* out);
int wstr_tok_ext(const wchar16** cursor, const wchar16* delimiters, int size, wchar16* dst);
int wstr_quote(const wchar16* src, const wchar16* delimiters, int size, wchar16* dst);
char* str_escape(const char* s, char from, char to, char escape);
wchar16* wstr_escape(const wchar16* s, wchar16 from, wchar16 to, wchar16 escape);
char* str_unescape(const char* s, char from, char to, char escape);
wchar16* wstr_replace_char(const wchar16* w, wchar16 from, wchar16 to);

// ---- display ----
wchar16* wstr_ellipsis_end(wchar16* w);
wchar16* wstr_copy_ellipsis_left(const wchar16* src, wchar16* dst, int size);
// Cuts s in place to whole EUC characters within the precision of the
// format's first conversion.
char* str_trunc_to_precision(const char* format, char* s);
int glyph_map_mode_set(int mode);
int glyph_map_mode_get(void);
int wstr_symbol_glyphs(wchar16* w);
