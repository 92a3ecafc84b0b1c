// Header lines of data files, the table of data-type names, and the run-time
// key of the key-table portion.
//
// First line of a version-2 header (what new files get):
//   "#UGC:2 <type> <release> <lt> <lang> <real> <body> <w1> <w2> <w3> <origin> \"
// then continuation lines of header meta data and "#-END_OF_UGC_HEADER".
// <origin> (release 960 on) is eight hexadecimal digits, patched in place
// once the body base is known. Scans are bounded: every word is cut at the
// field's width, every line at the header limit.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct ugc_file;
struct VykFile;

enum {
  UGC_HEADER_MAX = 1024,    // bytes of header text
  UGC_HEADER_LINES = 10,
  UGC_TYPE_ANY = 29,        // any data type, no line-end check
  UGC_TYPE_ANY_CHECKED = 35,
  UGC_TYPE_NO_HEADER = 48,  // output only: no header
  UGC_TYPE_ANY_NAME = 56,   // no type-name comparison
  UGC_META_TEXT = 65,       // 64 characters and the terminator
};

// ---- Type table ----
const char* ugc_type_name(int type);       // first name of the number, or null
int ugc_type_from_name(const char* name);  // exact, then prefix rows; 0 when none
int ugc_type_obj_type(int type);           // file-type identifier, -1 when none
int ugc_file_type_of_name(const char* name);  // -3 when none
const char* ugc_type_name_of_file_type(int file_type);
int ugc_type_of_file_type(int file_type);  // 0 when none
int ugc_max_type_number();
int ugc_type_has_tags(int type);  // the types that carry a table of contents
int ugc_is_no_table_type(int type);
int ugc_is_header_magic(const char* word);

// ---- Header meta data carried by continuation lines ----
struct UgcMeta {
  wchar16 prod[UGC_META_TEXT];
  int32_t vers[2];
  wchar16 host[UGC_META_TEXT];
  wchar16 link[UGC_META_TEXT];
  wchar16 dbid[UGC_META_TEXT];
  wchar16 revs[UGC_META_TEXT];
  wchar16 rell[UGC_META_TEXT];
  int32_t uobj[3];  // uobj[1] is the file's key word
  wchar16 mach[UGC_META_TEXT];
  uint32_t present;  // bit i: line i of the table was read
};

struct UgcHeaderFields {
  char kind[16];      // "#UGC" (version suffix cut)
  int version;        // 0, 1 or 2
  char type[72];      // type word as written (may hold "/subtype")
  int release;
  int numbers[4];     // compatibility, language, real encoding, body mode
  int extra[3];       // version-2 further numbers
  int64_t toc_pos;    // -1 when the line has none
  int key_word;       // -1 when absent
  int converted;      // values converted
};

// Scans the first line: answers the number of values converted.
int ugc_hdr_parse_line(const char* line, UgcHeaderFields* out);
// Splits a header text into lines, parses the first and the continuation
// lines (meta may be null). Answers the first line's count.
int ugc_hdr_parse(const char* text, UgcHeaderFields* out, UgcMeta* meta);

void ugc_set_header_extra_defaults(int a, int b, int c);
// New header text (getmem, NUL-terminated) and its length; null when the
// origin does not fit eight hexadecimal digits or a word is too long.
char* make_file_header_lines(const char* kind, int version, const char* type_name, int release,
                             const int numbers[4], int64_t toc_pos, const UgcMeta* meta,
                             const int* extra, int* length);
char* make_header_tail(const UgcMeta* meta);  // 135 characters (getmem)
int ugc_write_header_text(ugc_file* file, const char* text);  // -1 null text, else 0
int hfz_write_header_text(VykFile* file, const char* text);   // -1 on failure

// Reads the header lines of an open record through its buffer: the header
// text (at most limit bytes, NUL-terminated) into text. Answers its length;
// -1 for a link header (link target in link_name); 0 when unreadable (a
// message in msg when given). cr_out: the first line ended in CR LF.
int ugc_read_header_lines(ugc_file* file, int limit, char* text, UgcHeaderFields* fields,
                          wchar16* link_name, char* msg, int* cr_out);
// The same over a file-access object read from its current position.
int ugc_hfz_get_header(VykFile* file, int limit, char* text, UgcHeaderFields* fields,
                       wchar16* link_name, char* msg, int* cr_out);

// The 256-bit key of the key-table portion, built from the file's release
// and key word. This is obfuscation of the format, not security: the
// built-in words are the same for every file.
void ugc_make_portion_key(const ugc_file* file, uint32_t key[8]);

// "%d bytes" / Kbytes / Mbytes / Gbytes (thread-local buffer).
const char* ugc_format_size(uint64_t bytes);

// ---- Comment lists of files below release 956 ----
// "##" lines go to the first list, "#!" lines to the second; each record
// holds the first four comma-separated fields of the text after the two
// marker characters (the line's newline dropped), each cut to its field.
struct UgcCommentRecord {
  wchar16 field1[32];
  wchar16 field2[32];
  wchar16 field3[19];
  wchar16 field4[81];
};
struct UgcCommentList {
  UgcCommentRecord* records;  // getmem'ed; free with ugc_comment_list_free
  int count;
};
int ugc_comment_list_limit_1();  // the "##" list: ugc_get_hash_line_limit
int ugc_comment_list_limit_2();  // the "#!" list: ugc_get_bang_line_limit
// 1 when a record was appended; 0 for other lines, or when the list holds
// more records than its limit.
int ugc_collect_old_comment_lines(const char* line, UgcCommentList* first, UgcCommentList* second);
// The last record (null when none), the list's length through *length.
const UgcCommentRecord* ugc_list_tail(const UgcCommentList* list, int* length);
void ugc_comment_list_free(UgcCommentList* list);
