// Table of contents of a data file: the tagged portions it holds, in blocks
// of 81-byte lines right after the banner line (and appended later).
//
//   "#UGC_TOC 1 <lines> 81 17###...#"             block header line
//   "<tag> <pos> <len> <lev> <rel> <flags> <factor> <sum> <sums>###...#"
//   80 "#" for a free line; the last line links to the next block
//
// Files up to release 1250 keep the older form: each block is the numbered
// text of a "Toc" record, two lines and then 128 rows, each the row's level
// id text ("2 <field> ") before the same 80 characters:
//
//   "@Toc 1 0"  "1 1"  "2 2 <80 characters>" x 128
//
// Positions count from the body base (release 960 on), from the file start
// before. Reading follows the links with a visited set and a block cap, so a
// damaged file ends in a status, never in a loop.
#pragma once

#include <cstdint>
#include <vector>

#include "basictk/baselib/wchar16.h"

struct ugc_file;

enum {
  UGC_TOC_LINE = 81,
  UGC_TAG_MAX = 35,
  UGC_TOC_MAX_BLOCKS = 4096,
  UGC_FORM_PLAIN = 1,
  UGC_FORM_COMPRESSED = 2,
  UGC_FORM_ENCIPHERED = 3,
  UGC_FORM_BOTH = 4,
  UGC_TOC_BINARY = 8,
  UGC_TOC_RAW = 16,
  UGC_TOC_EXTERNAL = 32,
  UGC_TOC_SECONDARY = 64,
};

struct UgcTocEntry {
  wchar16 tag[36];
  int64_t position;
  int64_t length;
  int32_t level;
  int32_t release;
  int32_t flags;
  int32_t factor;
  int32_t sum_b;
  int32_t sum_a;
};

enum { UGC_OLD_TOC_ROWS = 128, UGC_LEVID_MAX = 84 };

struct UgcTocBlock {
  int64_t start;  // absolute offset, -1 unknown
  int header_len;  // bytes before the first entry line
  int line_len;
  int lines;  // entry lines (the last is the link line)
  char levid[UGC_LEVID_MAX];  // older form: text before each row ("2 2 ")
};

struct UgcToc {
  std::vector<UgcTocEntry> entries;
  std::vector<UgcTocBlock> blocks;
  int64_t first_entry;
  int state;  // current-portion state
  bool loaded;
};

extern const wchar16 kUgcFreeTag[];  // "EMPTY_SPACE_FOR_REUSE"
extern const wchar16 kUgcNextTag[];  // "NEXT_TOC_ENTRY"

int ugc_type_has_toc(int type);
int ugc_file_has_toc(const ugc_file* file);  // by release, type and body mode
void ugc_init_toc_struct(ugc_file* file);
void ugc_free_toc(UgcToc** toc);
void ugc_drop_toc(ugc_file* file);
int ugc_get_toc(ugc_file* file, UgcToc** out);  // 0; 92; load errors
int ugc_load_toc(ugc_file* file);
int ugc_skip_toc(ugc_file* file);  // 0 on success (1 for the record-side name)
int ugc_go_after_toc(ugc_file* file);
UgcTocEntry* ugc_find_toc_entry(ugc_file* file, const wchar16* tag);
int ugc_toc_has_tag(ugc_file* file, const wchar16* tag);
// 1 when the table is loaded, or a line beginning "#UGC_TOC" or "@Toc "
// follows the body base (release 960 on; else the file start): the file is
// then positioned after that line. 0 otherwise, the position restored.
int ugc_has_toc(ugc_file* file);
// OUT *count, *entries (may be null): the loaded table's entries, owned by
// the table. 0; 92 without a table.
int ugc_get_toc_entries(ugc_file* file, int* count, const UgcTocEntry** entries);
// The tags of all entries but the free and link ones and "FeatRefData": a
// getmem'ed block of *count rows of UGC_TAG_MAX + 1 units each (free with
// rlsmem), null and *count 0 when there are none.
wchar16* ugc_list_tags(const UgcTocEntry* entries, int n, int* count);
// After a failed portion read of [from, to): reports the error; 1 (and the
// catalogue message 14962714 for the user) when the file is shorter than the
// portion's end or its object is not valid, else 0 (a file whose size is not
// the end of the data plus the end marker is reported).
int ugc_check_toc_error(ugc_file* file, const wchar16* tag, int error, int64_t from, int64_t to);
int ugc_is_reserved_tag(const wchar16* tag);
// Older-form tables: the last block's level id text becomes "2 <number+1> ".
// 0; 92 without a file, a table or a number (below 0), reported "bad input".
int ugc_set_toc_levid_str(ugc_file* file, int number);
int ugc_write_toc_entry(ugc_file* file, const UgcTocEntry* entry, int index);  // 0 or 92
int ugc_write_toc_to_disk(ugc_file* file, int no_padding, int exact);
int ugc_start_toc(ugc_file* file);  // the empty first block of a new file
int ugc_hdr_update_toc_offset(ugc_file* file, int locate);
int ugc_find_banner_line(ugc_file* file, char* line, int go_back);  // 0 found, 100 not
int ugc_end_of_data(ugc_file* file, int64_t* end);
// First byte after a block (its head and all its lines).
inline int64_t ugc_toc_block_end(const UgcTocBlock& b) {
  return b.start + b.header_len + int64_t(b.lines) * b.line_len;
}
int ugc_seek_end_of_data(ugc_file* file);
// Unless the file holds its output in memory: appends the end marker when
// the file does not end with it (or with a user-data section after it);
// then gives the file an empty table when it has none. 0.
int ugc_ensure_toc(ugc_file* file);
// Files below release 960 count positions from the file start: when the
// target's table starts d bytes later than the source's, adds d to every
// entry (and link) position of the target's table in place. 0 (also when
// nothing is to be done: target of release 960 on, d 0); 100 when a file is
// not open, the target is not writable, a table is missing or damaged, or a
// shifted position does not fit its line.
int ugc_shift_old_toc(ugc_file* from, ugc_file* to);
// True for releases whose table is in the older "Toc" record form.
inline bool ugc_old_toc_form(int release) { return release <= 1250; }
int ugc_ensure_end_marker(ugc_file* file);
int ugc_write_end_marker(ugc_file* file, int flush);
// Formats an entry line (80 characters and a newline); false when a value
// does not fit the format.
bool ugc_format_toc_line(const UgcTocEntry* e, char out[UGC_TOC_LINE + 1]);
bool ugc_parse_toc_line(const char* line, int release, UgcTocEntry* out);
// 0 when the table is loaded or loads: from the file start (a memory file
// from where it is), a file whose line ends were converted repaired first
// (99 when that is refused); 100 when it does not load, the position as it
// was.
int ugc_need_toc(ugc_file* file);
// Makes the file writable in place: flushes with compression off for the
// flush and, unless it is open for update, reopens it "rb+"; the position
// is kept. 0; 100 on failure and for stream files ("STREAM MODE NOT
// SUPPORTED").
int ugc_update_hfz_file(ugc_file* file);
// Copies count bytes from one file's position to the other's, in pieces of
// 4096; the target is left after them. 0; 100 when the source ends first or
// a write failed; 92 bad arguments.
int ugc_copy_bytes(ugc_file* from, ugc_file* to, int64_t count);
