// Display lists: token chains carved from memory blocks, the clumps that
// group tokens for editing, the clump index and free list, and the streams
// through which a model's display-data file is opened and read.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz_pathname.h"

struct ugc_file;
struct DD_TABLE;
struct disp_data;

enum { DL_BLOCK_SIZE = 65435, DL_RESERVE = 12 };

// Token kinds with a meaning of their own here.
enum {
  DL_END = 0,
  DL_COMPLEX = 2,
  DL_REF_COLOR = 9,
  DL_MULTI_LINE = 26,
  DL_MULTI_POLYLINE = 27,
  DL_TEXT_ENTRY = 28,
  DL_STATUS = 29,
  DL_CLUMP = 30,
  DL_CLUMP_END = 31,
  DL_OBJ_NODE = 32,
  DL_STATUS2 = 35,
  DL_OBJ_DISP_DATA = 46,
  DL_ALLOC = 1024,
};

enum : uint32_t {
  DL_VISIBLE = 0x1,
  DL_VALID = 0x2,
  DL_PENDING = 0x4,
  DL_LOCKED = 0x8,
  DL_ATTACHED = 0x10,
  DL_BUILDING = 0x20,
  DL_SCHEME_MARK = 0x40,
  DL_SCHEME_BIT = 0x100,
};

struct dl_header {
  int16_t type;
  int16_t count;  // elements of the token's variable part
  int32_t size;   // bytes as the file's token sizes count them
};

// Every token begins with this; `next` is never written to files.
struct dl_token {
  dl_header header;
  dl_token* next;
};

struct dl_clump;

struct dl_index_item {
  dl_clump* clump;
  dl_token* last;
};

struct dl_clump {
  dl_token base;
  int32_t size;
  int32_t keys[4];
  int32_t clump_size;
  dl_token* last;
  dl_clump* prev;
  dl_clump* next;
  float* outline;  // getmem box of 2 x 3 floats, or null
};

struct dl_memory_block {
  void* memory;
  intptr_t used;
};

struct dl_obj_ref {
  void* color;
  disp_data* dd;  // "disp_data" in files
};

struct vyk_dl_data;

struct disp_list_head {
  double outline[2][3];
  double view_matrix[4][4];
  int32_t disp_list_version;
  int16_t token_contents;
  int16_t render_attribs;
  int32_t visibility;
  uint32_t status_mask;
  double creation_scale;
  void* gpu;
  dl_memory_block* blocks;  // expandable array; the chain starts at the first byte
  int32_t dl_block_mem_size;
  dl_token* last_token;
  dl_index_item** clump_index;  // expandable array
  int32_t clump_index_count;
  dl_clump* first_clump;
  dl_clump* last_clump;
  dl_clump* free_clumps;
  vyk_dl_data** children;  // expandable array
  int32_t keep_on_empty;
  dl_obj_ref o_data;
  struct dl_list* list;  // while reading: the token records of the file
};

struct vyk_dl_data {
  disp_list_head dl_hdr;
  int32_t appl_type;
  int32_t dl_id;
  int32_t dl_type;
  int32_t num_keys;
  int32_t* key_list;
};

// The first token of a list (the first byte of its first block), or null.
dl_token* tvri_dl_first_token(const disp_list_head* head);

void tvri_dl_init(disp_list_head* head, int block_size);
int tvri_dl_clear(disp_list_head* head);
int tvri_dl_reset(disp_list_head* head);
void tvri_dl_data_free(vyk_dl_data* child);
// Frees the child records too (clearing keeps them).
void tvri_dl_free_children(disp_list_head* head);
void tvri_dl_set_empty_outline(double outline[2][3]);

struct dl_token_handler {
  int32_t kind;  // -1 every kind
  int (*handler)(dl_token* token, void* user);
  void* user;
};
void tvri_dl_for_each_token(dl_token* first, int count, const dl_token_handler* table);

// Carves a token of n bytes (rounded up to 8) from the list's blocks.
void* tvri_dl_carve(dl_memory_block** blocks, int n, int block_size);

// ---- Clumps ----
int tvri_dl_delete_clump(disp_list_head* head, dl_index_item* item, int by_identity);
int tvri_dl_empty(disp_list_head* head);
int tvri_dl_append_to_free_list(disp_list_head* head, dl_clump* clump);
int clump_already_free(disp_list_head* head, dl_clump* clump);

// ---- Editable display lists ----
struct dl_child_container {
  vyk_dl_data** lists;
  int32_t count;
};
int tvri_reconstruct_editable_dls(dl_child_container* container);
int tvri_vyk_dl_unlink_segments(disp_list_head* head);
int find_dl_segment_index(const disp_list_head* head, const int32_t keys[4], int* index);
dl_index_item* tvri_dl_find_clump(const disp_list_head* head, int k1, int k2, int k3, int k4);
int tvri_remove_dl_index_item(disp_list_head* head, dl_index_item* item, int by_identity);
int tvri_release_dl_index_table(disp_list_head* head);
void tvri_sort_clump_indexes(dl_child_container* container);
void tvri_sort_dl_children(vyk_dl_data** array, int count);

// ---- Streams ----
struct tvr_stream {
  wchar16* file_name;
  int32_t ugc_type;
  ugc_file* file;
  int32_t from_ugc;
  HfzPath os_name;  // file_name as the OS takes it, when the creator had it; else empty
};

tvr_stream* tvri_tvr_stream_create(const wchar16* file_name);
// A stream whose open hands os_name (file_name's OS form) to the data-file
// layer as it is.
tvr_stream* tvri_tvr_stream_create_at(const wchar16* file_name, const HfzPath& os_name);
tvr_stream* tvri_tvr_stream_create_from_ugc(const wchar16* file_name, ugc_file* file);
void tvri_tvr_stream_free(tvr_stream** stream);
// 0 with the name part, extension and version; 1 when the name lacks one.
int tvri_tvr_stream_resolve(tvr_stream* stream, wchar16* name, wchar16* extension, int* version);
const wchar16* tvri_tvr_stream_get_name(const tvr_stream* stream);
int tvri_tvr_stream_open(tvr_stream* stream);  // 0 open; 1 refused; 4 cannot open
int tvri_tvr_stream_read_tagged(tvr_stream* stream, const wchar16* tag, DD_TABLE* dd, void* record);
int tvri_tvr_stream_close(tvr_stream* stream);
ugc_file* tvri_open_ugc_by_name(const wchar16* file_name);
// Data-file type of a file name's extension ("prt" 1, "asm" 2); -1 none;
// -2 when the name has no name part or extension.
int tvri_ugc_type_of_name(const wchar16* file_name, wchar16* name, wchar16* extension, int* version);
