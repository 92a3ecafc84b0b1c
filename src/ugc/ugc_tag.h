// Tagged portions: named structures or raw bytes kept at the end of the
// data and listed in the table of contents; compressed, enciphered, binary,
// in an external tag file ("<path>.<tag>.tag") or in the secondary file
// ("<path>.tag").
//
// Tags are at most 35 characters of printable ASCII without blanks; since a
// tag becomes part of a file name, "/", "\", ".." and NUL are refused.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct ugc_file;
struct DD_TABLE;

enum : uint32_t {
  UGC_TAG_COMPRESS = 0x01,
  UGC_TAG_NO_COMPRESS = 0x02,
  UGC_TAG_BINARY = 0x04,
  UGC_TAG_TEXT_UNLESS_COMPRESSED = 0x08,
  UGC_TAG_ENCIPHER = 0x10,
  UGC_TAG_RAW = 0x20,
  UGC_TAG_EXTERNAL = 0x40,
  UGC_TAG_SECONDARY = 0x80,
};

enum { UGC_PHASE_WHOLE = 0, UGC_PHASE_START = 1, UGC_PHASE_CONTINUE = 2, UGC_PHASE_FINISH = 3 };

// Current portion: the state word (bits 0-1 the phase, 4 reading, 8
// writing; 0 idle) kept in the file's table of contents, and the current tag
// of this thread (portion operations run on the thread that owns the file).
// Called at the start of every portion operation with its state and at its
// end with 0. A transition against the rules (tag mismatch, invalid state,
// writing while reading and back, a reset or start out of order) is reported
// through dbg_err_crash; the new state is stored anyway. Answers 1 when the
// transition was legal.
enum { UGC_PORTION_READING = 4, UGC_PORTION_WRITING = 8 };
int ugc_set_cur_portion(ugc_file* file, int state, const wchar16* tag);

int ugc_tag_is_valid(const wchar16* tag);
int ugc_get_tag_control(ugc_file* file, const wchar16* tag);  // 0, 64 or 128

int ugc_write_tagstruct(ugc_file* file, const wchar16* tag, DD_TABLE* dd, void* data,
                        uint32_t options);
int ugc_read_tagstruct(ugc_file* file, DD_TABLE* dd, const wchar16* tag, void* data);
int ugc_replace_tagstruct(ugc_file* file, const wchar16* tag, DD_TABLE* dd, void* data);
int ugc_start_write_tagstruct(ugc_file* file, const wchar16* tag, uint32_t options);
int ugc_finish_write_tagstruct(ugc_file* file, const wchar16* tag, uint32_t options);
int ugc_tagstruct_begin_read(ugc_file* file, const wchar16* tag, int* compressed);
int ugc_tagstruct_end_read(ugc_file* file, int compressed);

int ugc_write_binary_tag_low(ugc_file* file, const wchar16* tag, const void* data, int64_t length,
                             int phase, int compress);
int64_t ugc_read_binary_tagstruct_low(ugc_file* file, const wchar16* tag, void* buffer,
                                      int64_t length, int phase);
int64_t ugc_binary_tag_size(ugc_file* file, const wchar16* tag);

int ugc_delete_tagstruct(ugc_file* file, const wchar16* tag);
int ugc_copy_tagstruct(ugc_file* from, const wchar16* tag, ugc_file* to, const wchar16* new_tag);
int ugc_pack_ugc_file(ugc_file* file);
int ugc_pack_worthwhile(int64_t free_bytes, int64_t move_bytes);

int ugc_set_encipher_allowed(int on);  // previous
int ugc_get_encipher_allowed();
int ugc_set_binary_default(int on);  // previous
int ugc_get_binary_default();

// User data of files below release 960: a section "#UGC_USER_DATA" ...
// "#END_OF_USER_DATA" after the end marker, the file's last line. Writing
// at the end of the data sets it aside and puts it back after the new end
// marker.
struct UgcUserData;
// 105 when the file has the section; -1 when not; 99 for later releases.
int ugc_has_user_data(ugc_file* file);
// Copies the section to a temporary file (saved->copy null when there is
// none). 0; 100 when it could not be copied.
int ugc_save_user_data(ugc_file* file, UgcUserData* saved);
// Appends the saved section at the current position (right after the end
// marker just written) and ends the file there; deletes the copy once it is
// back. 0 (also with nothing saved); 100 when it could not be written: the
// copy is then kept and its path reported.
int ugc_restore_user_data(ugc_file* file, UgcUserData* saved);

int ugc_test_write_binary(ugc_file* file);
int ugc_test_read_binary(ugc_file* file);
