// Display lists in data files: the token records, the dictionaries that
// describe display-list heads and their tokens, and the reading callbacks
// that chain tokens, carve them from the list's memory blocks and check
// every count against what was read.
//
// The dictionaries are constant once set up: the room of a token's variable
// part comes from the token's own count. Their external records (the old
// head flags, old arcs, float colours, the override colour) are storage of
// the process that the reader fills, so display data is read under one lock
// (tvri_dl_read_lock); the rest of a read's state belongs to the reading
// thread.
#pragma once

#include <cstdint>
#include <mutex>

#include "basictk/baselib/wchar16.h"
#include "display/dl.h"

struct DD_TABLE;

// Token records (fixed parts; variable parts through pointers whose counts
// follow the header's count).
struct dl_int_token { dl_token base; int32_t value_int; };
struct dl_float_token { dl_token base; float value_float; };
struct dl_matrix_token { dl_token base; float dl_matrix[4][4]; };
struct dl_box_token { dl_token base; float dl_box[2][3]; };
struct dl_triangle_token { dl_token base; float dl_triangle[3][3]; };
struct dl_point_token { dl_token base; float point[3]; };
struct dl_arc_token { dl_token base; int32_t word; float arc[6]; };
struct dl_text_token { dl_token base; float point[3]; wchar16 string[80]; };
struct dl_ellipse_token { dl_token base; float array[19]; };
struct dl_arc3_token { dl_token base; int32_t word; float array[15]; float matrix[4][4]; };
struct dl_filled_circle_token { dl_token base; float center[3]; float radius; float min_radius; };
struct dl_gc_token { dl_token base; int32_t int_data[5]; float linewidth; };
struct dl_polygon_token {
  dl_token base;
  int32_t fill_color;
  int32_t outline_color;
  float* points;  // 3 * count
  int32_t n_points;
};
struct dl_multi_line_token {
  dl_token base;
  float midpnt[4];
  float* points;  // 3 * count
  int32_t n_points;
};
struct dl_narrays { int32_t number_of_spans; };
struct dl_multi_polyline_token {
  dl_token base;
  float midpnt[4];
  dl_narrays narrays;
  int32_t* spans;  // number_of_spans point counts
  float* points;   // 3 * count
  int32_t n_spans;
  int32_t n_points;
};
struct dl_text_entity {
  int32_t type, text_type, text_attr, font_id;
  float coord[3];
  float height, char_height, angle, width_factor, slant_angle;
  float outline[4][3];
  float baseline[2][3];
  float max_height;
  float alt_outline[4][3];
  float alt_max_height, thickness;
  int32_t clip_status, regular_text_len, alt_text_len;
  char* string;  // count characters
  int32_t n_string;
};
struct dl_text_entry_token { dl_token base; int32_t word; dl_text_entity entity; };
struct dl_obj_node_token {
  dl_token base;
  int32_t word;
  int32_t appl_type, id, num_keys;
  int32_t* keys;
  int32_t n_keys;
};
struct dl_ziprim_token { dl_token base; float* dl_floats; int32_t n_floats; };
struct dl_zi_string_token {
  dl_token base;
  float dl_floats[4];
  wchar16* dl_wchars;
  int32_t n_wchars;
};
struct dl_zi_filled_circles_token {
  dl_token base;
  float radius, number;
  float* centers;  // 3 * count
  int32_t n_centers;
};
struct ref_color;
struct dl_ref_color_token { dl_token base; ref_color* color; };
struct dl_obj_disp_data_token { dl_token base; ref_color* color; disp_data* dd; };
struct dl_complex_entry_token {
  dl_token base;
  float trf[4][4];
  int32_t type;
  disp_list_head* arg0;
  wchar16* arg1;
  char* arg2;  // id_len bytes
  int32_t* arg4;
  int32_t n_arg4;
  int32_t model_type;
  wchar16* model_name;
  int32_t id_len;
};

// While reading: the token records of one list.
struct dl_list {
  dl_memory_block* memory_block;
  dl_token** ptr;  // expandable array
};

// Frees what a token owns outside the blocks (variable parts, a sub-list).
void tvri_dl_token_free_parts(dl_token* token);

// Dictionaries.
DD_TABLE* tvri_dl_head_dd();       // full display-list head
DD_TABLE* tvri_dl_vyk_dl_data_dd();
DD_TABLE* tvri_dl_token_dd(int kind);  // null for kinds without one

int tvri_dl_complex_seen();
void tvri_dl_complex_seen_clear();

// Binds the block source token records are carved from ("get_ugc_dl_data");
// before the data-file layer starts (ugc_startup).
void tvri_dl_read_install();

// Display data is read under this lock (see above).
std::mutex& tvri_dl_read_lock();
// Starts the module state of one read on this thread; answers and clears
// whether a count or size in the data was refused (the read then fails).
void tvri_dl_read_begin();
int tvri_dl_read_damaged();
void tvri_dl_mark_damaged(const char* what);
