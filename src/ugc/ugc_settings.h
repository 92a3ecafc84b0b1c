// Process-wide values of the data-file layer: releases, long-term
// compatibility numbers, the UGC error status, the settings that the next
// output open takes, and attachments hung on open files.
//
// The state of the file being read or written (its release and real
// encoding, the next output's body mode and encoding, the error status, the
// legacy name and the write-failed, end-seen and truncated flags) is per
// thread: the background loader reads files while the host writes others.
// The other values are process-wide settings.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct ugc_file;

enum {
  UGC_CURRENT_RELEASE = 1268,
  UGC_LT_DEFAULT = 540,
  UGC_LT_TYPE39 = 260,
  UGC_BANNER_MAX = 255,
  UGC_E_TOO_NEW = 13,      // E_NOT_IMPLEMENTED: written by a newer program
  UGC_E_DAMAGED = 99,      // E_NOT_VALID: body cut or damaged
  UGC_MSG_UNSUPPORTED = 0xE45019,
};

int ugc_current_release();
int ugc_set_file_release(int release);  // previous
int ugc_get_file_release();
int ugc_set_next_body_mode(int mode);       // previous
int ugc_set_next_real_encoding(int encoding);  // previous
int ugc_take_next_body_mode();      // the value, then set back to 1
int ugc_take_next_real_encoding();  // the value, then set back to 1
int ugc_set_real_encoding(int encoding);  // previous
int ugc_get_real_encoding();
int ugc_set_memmap_output(int flag);  // previous
int ugc_get_memmap_output();
int ugc_get_error();
int ugc_set_error(int status);  // 0
int ugc_get_write_failed();
void ugc_set_write_failed();
void ugc_clear_write_failed();
int ugc_get_skip_size_check();
void ugc_set_skip_size_check(int flag);
int ugc_set_close_option(int flag);  // previous
int ugc_get_close_option();
int ugc_get_inst_end_seen();
void ugc_set_inst_end_seen(int flag);
int ugc_get_truncated();
void ugc_set_truncated(int flag);
int ugc_get_bang_line_limit();
void ugc_set_bang_line_limit(int n);
int ugc_get_hash_line_limit();
void ugc_set_hash_line_limit(int n);
int ugc_set_banner(const char* text);  // 0; keeps at most 255 characters
const char* ugc_get_banner();
int ugc_set_legacy_name(const wchar16* text);  // 1; null means "NULL"
int ugc_get_legacy_name(wchar16* buffer);      // 1; buffer of 260
int ugc_legacy_name_is_null();

int ugc_take_field_id_count(ugc_file* file);
const wchar16* ugc_get_file_name(const ugc_file* file);

int get_long_term_comp_num_in(int type);
int get_long_term_comp_num_out(int type);

struct UgcLtIncrement {
  int32_t min_out;
  int32_t increment;
  int32_t trail_release;
  int (*test)(void* argument);
};
int ugc_add_long_term_vers_incs(int type, const UgcLtIncrement* items, int count, void* argument);
int ugc_clear_long_term_vers_incs(int type, int value);
int dbg_check_long_term_incs();

void** ugc_get_attachment(ugc_file* file, int kind, int create);
void ugc_remove_attachment(ugc_file* file, int kind);
void** ugc_get_diff_attachment(int kind, int create);
void ugc_remove_diff_attachment(int kind);

struct ugc_value_item {
  char name[36];
  int32_t kind;  // 1 int, 2 pair of words, 3 16-bit text, 4 byte block
  int32_t length;
  int32_t reserved;
  intptr_t value;
  void* data;
};
int ugc_value_get(const ugc_value_item* item, int* kind, int* length, void** data, int copy);
int ugc_value_copy(const ugc_value_item* item, int* kind, int* length, void** data);
int ugc_value_take(ugc_value_item** holder, int* kind, int* length, void** data);

// Walker pass counters (binary writes, binary reads, copies, comparisons).
enum { UGC_PASS_BIN_WRITE = 0, UGC_PASS_BIN_READ = 1, UGC_PASS_COPY = 2, UGC_PASS_COMPARE = 3 };
void ugc_count_pass(int which);
int ugc_pass_count(int which);
uint32_t ugc_op_generation();
uint32_t ugc_current_generation();
