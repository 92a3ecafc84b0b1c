// Wide-string helpers: the core's operations on zero-terminated 16-bit text
// (wchar16), mixed 16-bit / narrow operations, new copies (getmem blocks
// the caller releases with rlsmem), short-lived conversions, number checks,
// the visual reordering of Hebrew lines and small parsers.
//
// Case changes touch ASCII letters only. Narrow text is in the active code
// set (codeset.h). Static results are per thread.
#pragma once

#include "basictk/baselib/wchar16.h"

enum { STR_LEN = 260 };  // limit of str_ret

// ---- the C library's string operations over 16-bit units ----
int wstr_len(const wchar16* s);
wchar16* wstr_copy(wchar16* dst, const wchar16* src);
wchar16* wstr_cat(wchar16* dst, const wchar16* src);
// Copies at most n units and zero-fills up to n (no terminator when src has
// n or more units).
wchar16* wstr_ncopy(wchar16* dst, const wchar16* src, int n);
wchar16* wstr_ncat(wchar16* dst, const wchar16* src, int n);
int wstr_cmp(const wchar16* a, const wchar16* b);
int wstr_ncmp(const wchar16* a, const wchar16* b, int n);
wchar16* wstr_chr(const wchar16* s, wchar16 c);
wchar16* wstr_rchr(const wchar16* s, wchar16 c);
wchar16* wstr_find_either(const wchar16* s, wchar16 a, wchar16 b);  // the end when neither
int wstr_find_any(const wchar16* s, const wchar16* t);  // index of t in s, -1
int wstr_icmp(const wchar16* a, const wchar16* b);
int wstr_nicmp(const wchar16* a, const wchar16* b, int n);
int wstr_icmp_null(const wchar16* a, const wchar16* b);
// strtok manner, one position per thread; neighbouring delimiters give
// empty tokens.
wchar16* wstr_tok(wchar16* s, const wchar16* delimiters);
wchar16* wstr_replace_char_copy(const wchar16* src, wchar16* dst, wchar16 a, wchar16 b);
long wstr_strtol(const wchar16* s, wchar16** end, int base);
double wstr_strtod(const wchar16* s, wchar16** end);
long wstr_to_long(const wchar16* s);
int wstr_to_int(const wchar16* s);
double wstr_to_real(const wchar16* s);

// ---- mixed 16-bit and narrow ----
int wstr_cmp_str(const wchar16* s, const char* narrow);
int wstr_ncmp_str(const wchar16* s, const char* narrow, int n);
wchar16* wstr_cat_str(wchar16* s, const char* narrow);
wchar16* wstr_ncat_str(wchar16* s, const char* narrow, int n);
int wstr_icmp_str(const wchar16* s, const char* narrow);
int wstr_nicmp_str(const wchar16* s, const char* narrow, int n);

// ---- new blocks (null source gives null) ----
char* str_dup(const char* s);
wchar16* wstr_dup(const wchar16* s);
char* str_upper_dup(const char* s);
wchar16* wstr_upper_dup(const wchar16* s);
char* str_dup_prefix(const char* s, int n);       // at most n - 1 bytes; null for n < 1
wchar16* wstr_dup_prefix(const wchar16* s, int n);
wchar16* str_to_new_wstr(const char* s);
char* wstr_to_new_str(const wchar16* s);
// New block: the slot's string (or nothing) followed by s; the old block is
// released and the slot set. Null when slot or s is null.
wchar16* wstr_append_new(wchar16** slot, const wchar16* s);
char* str_append_new(char** slot, const char* s);
// New integer expandable array holding the n values (null for n <= 0),
// stored in *slot when slot is given; *count receives n.
int* int_xar_from_ints(const int* values, int n, int** slot, int* count);

// ---- short-lived conversions (per-thread buffers) ----
// Narrow form of s; a text longer than STR_LEN is reported and cut there.
const char* str_ret(const wchar16* s);
// 16-bit form in the next of four rotating buffers.
const wchar16* str_to_wstr_temp(const char* narrow);

// ---- checks and conversions of texts ----
int wstr_is_integer(const wchar16* s);
int wstr_is_real(const wchar16* s);
wchar16* wstr_title_case_copy(const wchar16* src, wchar16* dst);
int char_is_print(int c);
int char_is_graph(int c);
// buf receives s with the first find replaced; the position of the
// replacement in buf, or null when find does not occur.
wchar16* wstr_replace_first(wchar16* buf, const wchar16* s, const wchar16* find,
                            const wchar16* replacement);
// Appends s with every find replaced to out; the position of the first
// replacement in out, or null (out unchanged) when there was none.
wchar16* wstr_replace_all(wchar16* out, const wchar16* s, const wchar16* find,
                          const wchar16* replacement);
// Hebrew mode only: *out receives a new block with the line in display
// order; 1, or 0 (no block) when nothing changes or not in Hebrew mode.
int wstr_visual_order(const wchar16* line, wchar16** out);

// ---- parsers of short texts ----
enum { MSG_REF_NONE = 1, MSG_REF_KEY = 2, MSG_REF_FILE_KEY = 3, MSG_REF_PRODUCT = 4 };
// key and file need room for the reference's length plus one.
int msg_split_file_key(const wchar16* reference, wchar16* key, wchar16* file);
int msg_ref_kind(const wchar16* reference);
// A key-table record of the message catalogue: its key (the reference) and
// message texts.
struct MsgKeyRecord {
  const wchar16* key;
  const wchar16* msg;
};
int msg_ref_kind_of(const MsgKeyRecord* record);  // kind of its key; MSG_REF_NONE for null
int parse_name_word(const char* text, char* word);  // word: room for the text's length + 1
int parse_name_colon_number(const char* text, char* word, int* number);
// Cuts word at its first ":" and answers the decimal value after it (0
// without a colon).
int split_colon_number(char* word);
