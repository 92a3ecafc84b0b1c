// Dictionaries of display lists and their tokens, and the callbacks that
// run while a list is read (see dl_read.h).
#include "display/dl_read.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "display/color.h"
#include "display/mdd.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_settings.h"

#define COUNT_OF(a) static_cast<int32_t>(sizeof(a) / sizeof((a)[0]))

namespace {

// ---- Module state of one read (the reading thread's) ----

struct ListLevel {
  dl_token* last;
  dl_memory_block** blocks;
  int block_size;
};

struct ReadState {
  std::vector<ListLevel> stack;
  void* last_record = nullptr;  // the last token record carved, and its size
  int last_size = 0;
  int pending_size = 0;  // the next token's size after a kind-1024 token
  int block_size = DL_BLOCK_SIZE;
  bool damaged = false;
  bool complex_seen = false;
};
thread_local ReadState t_read;

// Old head flags, applied after the head is read (old files).
int32_t g_old_valid = -1, g_old_pending = -1, g_old_locked = -1, g_old_visible = -1,
        g_old_contents = -1, g_old_attached = -1;
int32_t* g_wire_colors = nullptr;
int32_t g_override_color = -1;
ref_color_flt g_color_flt;

int release() { return ugc_get_file_release(); }

void damaged(const char* what) { tvri_dl_mark_damaged(what); }

// Carves from the current list's blocks; outside a list from the heap.
void* carve(int size) {
  int n = size;
  t_read.last_size = size;
  if (t_read.pending_size > 0) {
    if (t_read.pending_size > n) n = t_read.pending_size;  // never smaller than the record
    t_read.pending_size = 0;
  }
  if (t_read.stack.empty()) return t_read.last_record = getmem(n);
  ListLevel& l = t_read.stack.back();
  void* p = tvri_dl_carve(l.blocks, n, l.block_size);
  if (!p) damaged("token larger than a block");
  return t_read.last_record = (p ? p : getmem(n));
}

void reserve(int n) {
  if (t_read.stack.empty()) return;
  ListLevel& l = t_read.stack.back();
  tvri_dl_carve(l.blocks, n, l.block_size);
}

void give_back(int n) {
  if (t_read.stack.empty()) return;
  block_truncate(t_read.stack.back().blocks, (n + 7) & ~7);
}

// ---- Token dictionaries ----

DD_TABLE g_header_members[] = {
    {.name = "type", .flags = DD_SHORT, .default_text = "0", .offset = offsetof(dl_header, type)},
    {.name = "count", .flags = DD_SHORT, .default_text = "0", .offset = offsetof(dl_header, count)},
    {.name = "size", .flags = DD_INT, .default_text = "0", .offset = offsetof(dl_header, size)},
};

int header_after_read(void* record, DD_TABLE*, ugc_file*, int);
int token_slot(int kind);

#define HEADER_ENTRY                                                                     \
  {.name = "header", .flags = DD_RECORD, .after_read = header_after_read,                \
   .size = sizeof(dl_header), .members = g_header_members, .member_count = 3, .offset = 0}

DD_TABLE g_tok_header[] = {HEADER_ENTRY};
DD_TABLE g_tok_int[] = {HEADER_ENTRY, {.name = "value_int", .flags = DD_INT, .default_text = "0",
                                       .offset = offsetof(dl_int_token, value_int)}};
DD_TABLE g_tok_float[] = {HEADER_ENTRY, {.name = "value_float", .flags = DD_FLOAT, .default_text = "0.0",
                                         .offset = offsetof(dl_float_token, value_float)}};
DD_TABLE g_tok_matrix[] = {HEADER_ENTRY, {.name = "dl_matrix", .flags = DD_FLOAT | DD_FIXED, .dims = {4, 4},
                                          .offset = offsetof(dl_matrix_token, dl_matrix)}};
DD_TABLE g_tok_box[] = {HEADER_ENTRY, {.name = "dl_box", .flags = DD_FLOAT | DD_FIXED, .dims = {2, 3},
                                       .offset = offsetof(dl_box_token, dl_box)}};
DD_TABLE g_tok_triangle[] = {HEADER_ENTRY,
                             {.name = "dl_triangle", .flags = DD_FLOAT | DD_FIXED, .dims = {3, 3},
                              .offset = offsetof(dl_triangle_token, dl_triangle)}};
DD_TABLE g_tok_point[] = {HEADER_ENTRY, {.name = "point", .flags = DD_FLOAT | DD_FIXED, .dims = {3},
                                         .offset = offsetof(dl_point_token, point)}};
DD_TABLE g_arc_float_members[] = {
    {.name = "type", .flags = DD_INT, .offset = 0},
    {.name = "id", .flags = DD_INT, .offset = 4},
    {.name = "flip", .flags = DD_INT, .offset = 8},
    {.name = "radius", .flags = DD_FLOAT, .offset = 12},
    {.name = "center", .flags = DD_FLOAT | DD_FIXED, .dims = {3}, .offset = 16},
    {.name = "t0", .flags = DD_FLOAT, .offset = 28},
    {.name = "t1", .flags = DD_FLOAT, .offset = 32},
    {.name = "x_vec", .flags = DD_FLOAT | DD_FIXED, .dims = {3}, .offset = 36},
    {.name = "y_vec", .flags = DD_FLOAT | DD_FIXED, .dims = {3}, .offset = 48},
    {.name = "z_vec", .flags = DD_FLOAT | DD_FIXED, .dims = {3}, .offset = 60},
};
struct arc_float_rec { int32_t type, id, flip; float radius, center[3], t0, t1, x[3], y[3], z[3]; };
arc_float_rec g_arc_float;
dl_token* g_current_token = nullptr;
int arc_float_after_read(void*, DD_TABLE*, ugc_file*, int) {
  auto* t = reinterpret_cast<dl_arc_token*>(g_current_token);
  if (!t || t->base.header.type != 12) return 0;
  if (release() <= 964) {
    const float v[6] = {g_arc_float.center[0], g_arc_float.center[1], g_arc_float.center[2],
                        g_arc_float.radius, g_arc_float.t0, g_arc_float.t1};
    std::memcpy(t->arc, v, sizeof v);
  } else {
    dbg_err_crash("postread_trf_arc", "Unexpected token in new display list");
  }
  return 0;
}
DD_TABLE g_tok_arc[] = {HEADER_ENTRY,
                        {.name = "arc_float", .flags = DD_RECORD | DD_GLOBAL, .after_read = arc_float_after_read,
                         .size = sizeof(arc_float_rec), .members = g_arc_float_members, .member_count = 10,
                         .global_addr = &g_arc_float},
                        {.name = "arc", .flags = DD_FLOAT | DD_FIXED, .dims = {6}, .offset = offsetof(dl_arc_token, arc)}};
DD_TABLE g_tok_text[] = {HEADER_ENTRY,
                         {.name = "point", .flags = DD_FLOAT | DD_FIXED, .dims = {3}, .offset = offsetof(dl_text_token, point)},
                         {.name = "string", .flags = DD_WSTRING | DD_FIXED, .dims = {80},
                          .offset = offsetof(dl_text_token, string)}};
DD_TABLE g_tok_ellipse[] = {HEADER_ENTRY, {.name = "array", .flags = DD_FLOAT | DD_FIXED, .dims = {19},
                                           .offset = offsetof(dl_ellipse_token, array)}};
int arc3_after_alloc(void* record, DD_TABLE*, ugc_file*, int) {
  auto* t = static_cast<dl_arc3_token*>(record);
  for (int i = 0; i < 4; ++i) t->matrix[i][i] = 1;
  return 0;
}
DD_TABLE g_tok_arc3[] = {HEADER_ENTRY,
                         {.name = "array", .flags = DD_FLOAT | DD_FIXED, .dims = {15}, .offset = offsetof(dl_arc3_token, array)},
                         {.name = "matrix", .flags = DD_FLOAT | DD_FIXED, .dims = {4, 4},
                          .offset = offsetof(dl_arc3_token, matrix)}};
DD_TABLE g_tok_filled_circle[] = {
    HEADER_ENTRY,
    {.name = "center", .flags = DD_FLOAT | DD_FIXED, .dims = {3}, .offset = offsetof(dl_filled_circle_token, center)},
    {.name = "radius", .flags = DD_FLOAT, .offset = offsetof(dl_filled_circle_token, radius)},
    {.name = "min_radius", .flags = DD_FLOAT, .offset = offsetof(dl_filled_circle_token, min_radius)}};
DD_TABLE g_tok_gc[] = {HEADER_ENTRY,
                       {.name = "int_data", .flags = DD_INT | DD_FIXED, .dims = {5}, .offset = offsetof(dl_gc_token, int_data)},
                       {.name = "linewidth", .flags = DD_FLOAT, .offset = offsetof(dl_gc_token, linewidth)}};

// Variable parts: room set from the header's count before they are read
// (reads run under the read lock); the read count lands in a length word
// that the token's after-read checks.
#define ROOM_ARRAY(nm, kind, type, field, len)                                               \
  {.name = nm, .flags = kind | DD_ROOM_PTR, .length_field = len, .offset = offsetof(type, field)}
#define LENGTH(nm, type, field) {.name = nm, .flags = DD_INT | DD_NO_WALK, .offset = offsetof(type, field)}

DD_TABLE g_tok_polygon[] = {
    HEADER_ENTRY,
    {.name = "fill_color", .flags = DD_INT, .offset = offsetof(dl_polygon_token, fill_color)},
    {.name = "outline_color", .flags = DD_INT, .offset = offsetof(dl_polygon_token, outline_color)},
    LENGTH("n_points", dl_polygon_token, n_points),
    ROOM_ARRAY("points", DD_FLOAT, dl_polygon_token, points, "n_points")};
DD_TABLE g_tok_multi_line[] = {
    HEADER_ENTRY,
    {.name = "midpnt", .flags = DD_FLOAT | DD_FIXED, .dims = {4}, .offset = offsetof(dl_multi_line_token, midpnt)},
    LENGTH("n_points", dl_multi_line_token, n_points),
    ROOM_ARRAY("points", DD_FLOAT, dl_multi_line_token, points, "n_points")};
DD_TABLE g_narrays_members[] = {{.name = "number_of_spans", .flags = DD_INT, .default_text = "0", .offset = 0}};
int narrays_after_read(void* record, DD_TABLE*, ugc_file*, int);
DD_TABLE g_tok_multi_polyline[] = {
    HEADER_ENTRY,
    {.name = "midpnt", .flags = DD_FLOAT | DD_FIXED, .dims = {4}, .offset = offsetof(dl_multi_polyline_token, midpnt)},
    {.name = "narrays", .flags = DD_RECORD, .after_read = narrays_after_read, .size = sizeof(dl_narrays),
     .members = g_narrays_members, .member_count = 1, .offset = offsetof(dl_multi_polyline_token, narrays)},
    LENGTH("n_spans", dl_multi_polyline_token, n_spans),
    ROOM_ARRAY("spans", DD_INT, dl_multi_polyline_token, spans, "n_spans"),
    LENGTH("n_points", dl_multi_polyline_token, n_points),
    ROOM_ARRAY("points", DD_FLOAT, dl_multi_polyline_token, points, "n_points")};
#define TE(nm, kind, field) {.name = nm, .flags = kind, .offset = offsetof(dl_text_entity, field)}
#define TEA(nm, kind, field, ...) {.name = nm, .flags = kind | DD_FIXED, .dims = {__VA_ARGS__}, .offset = offsetof(dl_text_entity, field)}
DD_TABLE g_text_entity_members[] = {
    TE("type", DD_INT, type), TE("text_type", DD_INT, text_type), TE("text_attr", DD_INT, text_attr),
    TE("font_id", DD_INT, font_id), TEA("coord", DD_FLOAT, coord, 3), TE("height", DD_FLOAT, height),
    TE("char_height", DD_FLOAT, char_height), TE("angle", DD_FLOAT, angle),
    TE("width_factor", DD_FLOAT, width_factor), TE("slant_angle", DD_FLOAT, slant_angle),
    TEA("outline", DD_FLOAT, outline, 4, 3), TEA("baseline", DD_FLOAT, baseline, 2, 3),
    TE("max_height", DD_FLOAT, max_height), TEA("alt_outline", DD_FLOAT, alt_outline, 4, 3),
    TE("alt_max_height", DD_FLOAT, alt_max_height), TE("thickness", DD_FLOAT, thickness),
    TE("clip_status", DD_INT, clip_status), TE("regular_text_len", DD_INT, regular_text_len),
    TE("alt_text_len", DD_INT, alt_text_len),
    {.name = "n_string", .flags = DD_INT | DD_NO_WALK, .offset = offsetof(dl_text_entity, n_string)},
    {.name = "string", .flags = DD_CHAR | DD_ROOM_PTR, .length_field = "n_string",
     .offset = offsetof(dl_text_entity, string)},
};
DD_TABLE g_tok_text_entry[] = {
    HEADER_ENTRY,
    {.name = "dl_text_entity", .flags = DD_RECORD, .size = sizeof(dl_text_entity),
     .members = g_text_entity_members, .member_count = COUNT_OF(g_text_entity_members),
     .offset = offsetof(dl_text_entry_token, entity)}};
DD_TABLE g_tok_clump[] = {
    HEADER_ENTRY,
    {.name = "size", .flags = DD_INT, .offset = offsetof(dl_clump, size)},
    {.name = "keys", .flags = DD_INT | DD_FIXED, .dims = {4}, .offset = offsetof(dl_clump, keys)},
    {.name = "clump_size", .flags = DD_INT, .offset = offsetof(dl_clump, clump_size)},
    {.name = "outline", .flags = DD_FLOAT | DD_FIXED_PTR, .dims = {6}, .offset = offsetof(dl_clump, outline)}};
DD_TABLE g_tok_obj_node[] = {
    HEADER_ENTRY,
    {.name = "appl_type", .flags = DD_INT, .offset = offsetof(dl_obj_node_token, appl_type)},
    {.name = "id", .flags = DD_INT, .offset = offsetof(dl_obj_node_token, id)},
    {.name = "num_keys", .flags = DD_INT, .offset = offsetof(dl_obj_node_token, num_keys)},
    LENGTH("n_keys", dl_obj_node_token, n_keys),
    ROOM_ARRAY("keys", DD_INT, dl_obj_node_token, keys, "n_keys")};
DD_TABLE g_tok_ziprim[] = {HEADER_ENTRY, LENGTH("n_floats", dl_ziprim_token, n_floats),
                           ROOM_ARRAY("dl_floats", DD_FLOAT, dl_ziprim_token, dl_floats, "n_floats")};
DD_TABLE g_tok_zi_string[] = {
    HEADER_ENTRY,
    {.name = "dl_floats", .flags = DD_FLOAT | DD_FIXED, .dims = {4}, .offset = offsetof(dl_zi_string_token, dl_floats)},
    LENGTH("n_wchars", dl_zi_string_token, n_wchars),
    ROOM_ARRAY("dl_wchars", DD_USHORT, dl_zi_string_token, dl_wchars, "n_wchars")};
DD_TABLE g_tok_zi_filled_circles[] = {
    HEADER_ENTRY,
    {.name = "radius", .flags = DD_FLOAT, .offset = offsetof(dl_zi_filled_circles_token, radius)},
    {.name = "number", .flags = DD_FLOAT, .offset = offsetof(dl_zi_filled_circles_token, number)},
    LENGTH("n_centers", dl_zi_filled_circles_token, n_centers),
    ROOM_ARRAY("centers", DD_FLOAT, dl_zi_filled_circles_token, centers, "n_centers")};

// Colour tokens: the float colour is read into a holder and shared.
int ref_color_flt_after_read(void*, DD_TABLE*, ugc_file*, int);
DD_TABLE g_tok_ref_color[] = {
    HEADER_ENTRY,
    {.name = "ref_color_flt", .flags = DD_RECORD | DD_GLOBAL, .after_read = ref_color_flt_after_read,
     .size = sizeof(ref_color_flt), .global_addr = &g_color_flt}};

int obj_disp_data_after_read(void*, DD_TABLE*, ugc_file*, int);
DD_TABLE g_tok_obj_disp_data[] = {
    HEADER_ENTRY,
    {.name = "override_color", .flags = DD_INT | DD_GLOBAL, .default_text = "-1", .global_addr = &g_override_color},
    {.name = "disp_data", .flags = DD_RECORD | DD_POINTER | DD_ALIAS,
     .offset = offsetof(dl_obj_disp_data_token, dd)}};

int complex_list_after_read(void*, DD_TABLE*, ugc_file*, int);
DD_TABLE g_tok_complex[] = {
    HEADER_ENTRY,
    {.name = "trf", .flags = DD_FLOAT | DD_FIXED, .dims = {4, 4}, .offset = offsetof(dl_complex_entry_token, trf)},
    {.name = "type", .flags = DD_INT, .default_text = "-1", .offset = offsetof(dl_complex_entry_token, type)},
    {.name = "id_len", .flags = DD_INT, .default_text = "0", .offset = offsetof(dl_complex_entry_token, id_len)},
    {.name = "arg1", .flags = DD_WSTRING | DD_POINTER, .offset = offsetof(dl_complex_entry_token, arg1)},
    {.name = "arg2", .flags = DD_CHAR | DD_COUNTED_PTR, .length_field = "id_len",
     .offset = offsetof(dl_complex_entry_token, arg2)},
    LENGTH("n_arg4", dl_complex_entry_token, n_arg4),
    {.name = "arg4", .flags = DD_INT | DD_COUNTED_PTR, .length_field = "n_arg4",
     .offset = offsetof(dl_complex_entry_token, arg4)},
    {.name = "model_type", .flags = DD_INT, .default_text = "-1", .offset = offsetof(dl_complex_entry_token, model_type)},
    {.name = "model_name", .flags = DD_WSTRING | DD_POINTER, .offset = offsetof(dl_complex_entry_token, model_name)},
    {.name = "arg0", .flags = DD_RECORD | DD_POINTER, .after_read = complex_list_after_read,
     .size = sizeof(disp_list_head), .offset = offsetof(dl_complex_entry_token, arg0)},
};

int token_after_read(void* record, DD_TABLE*, ugc_file*, int);
int token_before_write(void* record, DD_TABLE*, ugc_file*, int);

#define TOKEN_DICT(nm, type, table)                                                             \
  {.name = nm, .flags = DD_RECORD | DD_POINTER, .after_read = token_after_read,                \
   .before_write = token_before_write, .size = sizeof(type), .members = table,                 \
   .member_count = COUNT_OF(table), .allocator = carve}

// The 25 token dictionaries, in the order the files' readers list them.
DD_TABLE g_tokens[] = {
    TOKEN_DICT("(dl_header)", dl_token, g_tok_header),
    TOKEN_DICT("(dl_int)", dl_int_token, g_tok_int),
    TOKEN_DICT("(dl_float)", dl_float_token, g_tok_float),
    TOKEN_DICT("(dl_matrix)", dl_matrix_token, g_tok_matrix),
    TOKEN_DICT("(dl_multi_line)", dl_multi_line_token, g_tok_multi_line),
    TOKEN_DICT("(dl_multi_polyline)", dl_multi_polyline_token, g_tok_multi_polyline),
    TOKEN_DICT("(dl_box)", dl_box_token, g_tok_box),
    TOKEN_DICT("(dl_complex_entry)", dl_complex_entry_token, g_tok_complex),
    TOKEN_DICT("(dl_triangle)", dl_triangle_token, g_tok_triangle),
    TOKEN_DICT("(dl_arc)", dl_arc_token, g_tok_arc),
    TOKEN_DICT("(dl_ref_color)", dl_ref_color_token, g_tok_ref_color),
    TOKEN_DICT("(dl_text_entry)", dl_text_entry_token, g_tok_text_entry),
    TOKEN_DICT("(dl_clump)", dl_clump, g_tok_clump),
    TOKEN_DICT("(dl_ellipse)", dl_ellipse_token, g_tok_ellipse),
    TOKEN_DICT("(dl_text)", dl_text_token, g_tok_text),
    TOKEN_DICT("(dl_polygon)", dl_polygon_token, g_tok_polygon),
    TOKEN_DICT("(dl_arc3)", dl_arc3_token, g_tok_arc3),
    TOKEN_DICT("(dl_point)", dl_point_token, g_tok_point),
    TOKEN_DICT("(dl_ziprim)", dl_ziprim_token, g_tok_ziprim),
    TOKEN_DICT("(dl_zi_string)", dl_zi_string_token, g_tok_zi_string),
    TOKEN_DICT("(dl_filled_circle)", dl_filled_circle_token, g_tok_filled_circle),
    TOKEN_DICT("(dl_obj_node)", dl_obj_node_token, g_tok_obj_node),
    TOKEN_DICT("(dl_zi_filled_circles)", dl_zi_filled_circles_token, g_tok_zi_filled_circles),
    TOKEN_DICT("(dl_obj_disp_data)", dl_obj_disp_data_token, g_tok_obj_disp_data),
    TOKEN_DICT("(dl_gc)", dl_gc_token, g_tok_gc),
};

enum {
  T_HEADER, T_INT, T_FLOAT, T_MATRIX, T_MULTI_LINE, T_MULTI_POLYLINE, T_BOX, T_COMPLEX, T_TRIANGLE,
  T_ARC, T_REF_COLOR, T_TEXT_ENTRY, T_CLUMP, T_ELLIPSE, T_TEXT, T_POLYGON, T_ARC3, T_POINT,
  T_ZIPRIM, T_ZI_STRING, T_FILLED_CIRCLE, T_OBJ_NODE, T_ZI_FILLED_CIRCLES, T_OBJ_DISP_DATA, T_GC,
};

// Dictionary of a kind (-1 none) and its class bits for old files.
int token_slot(int kind) {
  switch (kind) {
    case 0: case 10: case 25: case 31: case DL_ALLOC: return T_HEADER;
    case 1: case 39: return T_MATRIX;
    case 2: return T_COMPLEX;
    case 4: case 5: case 6: case 7: case 23: case 29: case 34: case 35: case 47: return T_INT;
    case 8: case 44: return T_FLOAT;
    case 9: return T_REF_COLOR;
    case 12: return T_ARC;
    case 16: case 17: return T_TEXT;
    case 18: case 19: case 22: case 24: return T_BOX;
    case 20: return T_TRIANGLE;
    case 21: return T_POLYGON;
    case 26: return T_MULTI_LINE;
    case 27: return T_MULTI_POLYLINE;
    case 28: return T_TEXT_ENTRY;
    case 30: return T_CLUMP;
    case 32: return T_OBJ_NODE;
    case 33: return T_ELLIPSE;
    case 43: return T_ARC3;
    case 46: return T_OBJ_DISP_DATA;
    case 48: return T_POINT;
    case 49: return T_ZIPRIM;
    case 50: return T_ZI_STRING;
    case 51: return T_FILLED_CIRCLE;
    case 52: return T_ZI_FILLED_CIRCLES;
    case 53: return T_GC;
    default: return -1;
  }
}

int class_bits(int kind) {
  switch (kind) {
    case 12: case 18: case 26: case 27: case 33: case 43: return 0x2;
    case 19: case 20: case 21: case 22: case 51: return 0x8;
    case 28: case 50: return 0x1;
    case 46: case 37: case 41: return 0x4 | 0x1;
    case 49: return 0x8 | 0x1;
    default: return 0;
  }
}

DD_TABLE* member_of(DD_TABLE* table, int n, const char* name) {
  for (int i = 0; i < n; ++i)
    if (table[i].name && std::strcmp(table[i].name, name) == 0) return &table[i];
  return nullptr;
}
#define SET_ROOM(table, nm, v) member_of(table, COUNT_OF(table), nm)->dims[0] = (v)

// The token's own lengths for reading (room) from its count.
void set_rooms(int kind, int count) {
  SET_ROOM(g_tok_polygon, "points", 3 * count);
  SET_ROOM(g_tok_multi_line, "points", 3 * count);
  SET_ROOM(g_tok_multi_polyline, "points", 3 * count);
  SET_ROOM(g_text_entity_members, "string", count);
  SET_ROOM(g_tok_ziprim, "dl_floats", count);
  SET_ROOM(g_tok_zi_string, "dl_wchars", count);
  SET_ROOM(g_tok_zi_filled_circles, "centers", 3 * count);
  (void)kind;
}

int header_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* t = static_cast<dl_token*>(record);
  g_current_token = t;
  int kind = t->header.type;
  int count = t->header.count;
  t->next = nullptr;
  // The kind must be one the record was read (and sized) for: every later
  // walk takes the token's layout from it.
  int slot = token_slot(kind);
  if (slot < 0 || record != t_read.last_record || g_tokens[slot].size != t_read.last_size) {
    t->header.type = 10;  // no data of its own
    t->header.count = 0;
    damaged(slot < 0 ? "unknown token kind" : "token kind of another record");
    return 0;
  }
  if (count < 0) {
    t->header.count = 0;
    damaged("negative token count");
    return 0;
  }
  if (kind == DL_ALLOC) {
    // Never part of a chain: its room goes to the token it sizes.
    give_back(sizeof(dl_token));
    t_read.pending_size = count + DL_RESERVE;
    return 0;
  }
  if (!t_read.stack.empty()) {
    ListLevel& l = t_read.stack.back();
    if (l.last) l.last->next = t;
    if (kind != DL_END) l.last = t;
  }
  set_rooms(kind, count);
  switch (kind) {
    case DL_END: give_back(sizeof(dl_token)); break;
    case 21: reserve(12); break;
    case 26: if (release() < 528) reserve(12); break;
    case 27: if (release() < 528) reserve(4); break;
    case 28: reserve(36); break;
    case 32: {
      // The keys follow num_keys, which is read later: sized after it.
      reserve(4);
      break;
    }
    case 49: reserve(4); break;
    case 50: reserve(36); break;
    case 52: reserve(12); break;
    default: break;
  }
  return 0;
}

int narrays_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* t = reinterpret_cast<dl_multi_polyline_token*>(static_cast<char*>(record) -
                                                       offsetof(dl_multi_polyline_token, narrays));
  int n = t->narrays.number_of_spans;
  if (n < 0 || n > t->base.header.count) {
    damaged("number_of_spans");
    n = 0;
  }
  SET_ROOM(g_tok_multi_polyline, "spans", n);
  return 0;
}

void settle_obj_ref(ref_color** color, disp_data** dd);

int check(bool ok, const char* what) {
  if (!ok) damaged(what);
  return 0;
}

int token_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* t = static_cast<dl_token*>(record);
  int count = t->header.count;
  switch (t->header.type) {
    case 21: {
      auto* p = static_cast<dl_polygon_token*>(record);
      check(p->n_points == 3 * count, "polygon points");
      if (release() <= 486) reserve(12);
      break;
    }
    case 26: check(static_cast<dl_multi_line_token*>(record)->n_points == 3 * count, "multi-line points"); break;
    case 27: {
      auto* p = static_cast<dl_multi_polyline_token*>(record);
      check(p->n_points == 3 * count && p->n_spans == p->narrays.number_of_spans, "multi-polyline");
      int64_t sum = 0;
      for (int i = 0; i < p->n_spans && p->spans; ++i) {
        if (p->spans[i] < 0) damaged("negative span");
        sum += p->spans[i];
      }
      check(sum <= count, "spans past the points");
      break;
    }
    case 28: {
      auto* p = static_cast<dl_text_entry_token*>(record);
      check(p->entity.n_string == count, "text string");
      break;
    }
    case DL_OBJ_NODE: {
      auto* p = static_cast<dl_obj_node_token*>(record);
      check(p->num_keys >= 0 && p->n_keys == p->num_keys, "object node keys");
      p->word = 0;
      break;
    }
    case 43: static_cast<dl_arc3_token*>(record)->word = 0; break;
    case 49: check(static_cast<dl_ziprim_token*>(record)->n_floats == count, "ziprim floats"); break;
    case 50: check(static_cast<dl_zi_string_token*>(record)->n_wchars == count, "zi string"); break;
    case 52: check(static_cast<dl_zi_filled_circles_token*>(record)->n_centers == 3 * count, "circles"); break;
    case 2: {
      auto* p = static_cast<dl_complex_entry_token*>(record);
      check(p->id_len >= 0, "complex id length");
      break;
    }
    case DL_OBJ_DISP_DATA: {
      auto* p = static_cast<dl_obj_disp_data_token*>(record);
      settle_obj_ref(&p->color, &p->dd);
      break;
    }
    default: break;
  }
  return 0;
}

// Writing: the length words follow the count.
int token_before_write(void* record, DD_TABLE*, ugc_file*, int) {
  auto* t = static_cast<dl_token*>(record);
  int count = t->header.count > 0 ? t->header.count : 0;
  switch (t->header.type) {
    case 21: static_cast<dl_polygon_token*>(record)->n_points = 3 * count; break;
    case 26: static_cast<dl_multi_line_token*>(record)->n_points = 3 * count; break;
    case 27: {
      auto* p = static_cast<dl_multi_polyline_token*>(record);
      p->n_points = 3 * count;
      p->n_spans = p->narrays.number_of_spans;
      break;
    }
    case 28: static_cast<dl_text_entry_token*>(record)->entity.n_string = count; break;
    case 32: {
      auto* p = static_cast<dl_obj_node_token*>(record);
      p->n_keys = p->num_keys;
      break;
    }
    case 49: static_cast<dl_ziprim_token*>(record)->n_floats = count; break;
    case 50: static_cast<dl_zi_string_token*>(record)->n_wchars = count; break;
    case 52: static_cast<dl_zi_filled_circles_token*>(record)->n_centers = 3 * count; break;
    default: break;
  }
  return 0;
}

// Set-up of the obj-node keys: sized once num_keys is known.
int obj_node_keys_room(dl_obj_node_token* t) {
  int n = t->num_keys;
  if (n < 0 || n > 65535) {
    damaged("num_keys");
    n = 0;
  }
  SET_ROOM(g_tok_obj_node, "keys", n);
  return 0;
}

int num_keys_read(void* member, void* record, DD_TABLE*, DD_TABLE*, ugc_file*, int) {
  (void)member;
  return obj_node_keys_room(static_cast<dl_obj_node_token*>(record));
}

DD_TABLE* choose_token(void* data, void*) {
  if (!data) return nullptr;
  int kind = static_cast<dl_token*>(data)->header.type;
  int slot = token_slot(kind);
  if (slot < 0) {
    out_printf(" UNKNOWN token id %d found\n", kind);
    return nullptr;
  }
  auto* t = static_cast<dl_token*>(data);
  int count = t->header.count > 0 ? t->header.count : 0;
  set_rooms(kind, count);  // written with exactly its own lengths
  return &g_tokens[slot];
}

// ---- Lists ----

int list_after_alloc(void* record, DD_TABLE*, ugc_file*, int) {
  auto* l = static_cast<dl_list*>(record);
  l->memory_block = nullptr;
  t_read.stack.push_back({nullptr, &l->memory_block, t_read.block_size});
  return 0;
}

int list_after_read(void*, DD_TABLE*, ugc_file*, int) {
  if (!t_read.stack.empty()) t_read.stack.pop_back();
  return 0;
}

DD_TABLE g_list_members[] = {
    {.name = "ptr", .flags = DD_RECORD | DD_POINTER | DD_VARIANT | DD_XAR, .dims = {16},
     .size = sizeof(void*), .members = g_tokens, .member_count = COUNT_OF(g_tokens),
     .chooser = choose_token, .offset = offsetof(dl_list, ptr)},
};

// ---- Display-list heads ----

int block_size_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  int v = *static_cast<int32_t*>(record);
  // A size that cannot hold a token would make every carve fail.
  if (v < static_cast<int>(sizeof(dl_token)) + DL_RESERVE || v > (1 << 24)) {
    damaged("dl_block_mem_size");
    return 0;
  }
  t_read.block_size = v;
  return 0;
}

DD_TABLE g_block_size_members[] = {{.name = "value", .flags = DD_INT, .default_text = "65435", .offset = 0}};

int head_after_alloc(void* record, DD_TABLE*, ugc_file*, int) {
  g_old_valid = g_old_pending = g_old_locked = g_old_visible = g_old_contents = g_old_attached = -1;
  t_read.block_size = DL_BLOCK_SIZE;
  auto* h = static_cast<disp_list_head*>(record);
  h->dl_block_mem_size = DL_BLOCK_SIZE;
  return 0;
}

int attach_complex(dl_token* t, void* user);
int text_lengths(dl_token* t, void*) {
  auto* p = reinterpret_cast<dl_text_entry_token*>(t);
  int count = t->header.count;
  if (p->entity.regular_text_len > count) p->entity.regular_text_len = 0;
  if (p->entity.alt_text_len > count) p->entity.alt_text_len = 0;
  return 0;
}
// Damaged data fails the read; it never ends the program.
int alloc_in_chain(dl_token*, void*) {
  if (dbg_code_get()) out_printf("1024 token found after it has been removed!\n");
  damaged("allocation token in the chain");
  return 0;
}
int note_last(dl_token* t, void* user) {
  auto* h = static_cast<disp_list_head*>(user);
  if (t->header.type != DL_END) h->last_token = t;
  if (release() <= 910) h->token_contents = static_cast<int16_t>(h->token_contents | class_bits(t->header.type));
  return 0;
}

void apply_old_flag(disp_list_head* h, int32_t holder, uint32_t bit) {
  if (holder == -1) return;
  if (holder)
    h->status_mask |= bit;
  else
    h->status_mask &= ~bit;
}

int head_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* h = static_cast<disp_list_head*>(record);
  if (g_wire_colors) rlsmem_and_null(&g_wire_colors);
  h->first_clump = h->last_clump = nullptr;
  int rel = release();
  if (rel <= 910) h->status_mask |= DL_VISIBLE;
  if (rel <= 975) {
    apply_old_flag(h, g_old_valid, DL_VALID);
    apply_old_flag(h, g_old_pending, DL_PENDING);
    apply_old_flag(h, g_old_locked, DL_LOCKED);
    apply_old_flag(h, g_old_attached, DL_ATTACHED);
    apply_old_flag(h, g_old_visible, DL_VISIBLE);
    if (g_old_contents != -1) {
      h->token_contents = static_cast<int16_t>(g_old_contents & 0xFFFF);
      h->render_attribs = static_cast<int16_t>((g_old_contents >> 16) & 0xFFFF);
    }
  }
  if (rel <= 976 && (h->status_mask & DL_VISIBLE)) h->visibility = 16;
  if (h->token_contents == 0) h->token_contents = 1;
  if (!h->list) {
    if (rel <= 975) h->status_mask &= ~DL_VALID;
  } else {
    h->blocks = h->list->memory_block;
    h->list->memory_block = nullptr;
    if (h->list->ptr) XAR_FREE(&h->list->ptr);
    rlsmem_and_null(&h->list);
    h->dl_block_mem_size = t_read.block_size;
    const dl_token_handler handlers[] = {
        {DL_ALLOC, alloc_in_chain, nullptr},
        {DL_COMPLEX, attach_complex, h},
        {DL_TEXT_ENTRY, text_lengths, nullptr},
        {-1, note_last, h},
    };
    tvri_dl_for_each_token(tvri_dl_first_token(h), 4, handlers);
  }
  h->status_mask &= ~DL_BUILDING;
  return 0;
}

int complex_list_after_read(void* record, DD_TABLE* e, ugc_file* f, int level) {
  return head_after_read(record, e, f, level);
}

int attach_complex(dl_token* t, void* user) {
  auto* c = reinterpret_cast<dl_complex_entry_token*>(t);
  auto* h = static_cast<disp_list_head*>(user);
  if (c->model_name && c->model_name[0] && c->model_type != -1 && c->arg0) {
    tvri_mdd_append_retrieved_wire(&c->arg0, c->model_name, c->model_type);
    c->arg0 = nullptr;  // the table's entry owns the list now
  } else {
    if (c->arg0) {
      tvri_dl_clear(c->arg0);
      rlsmem_and_null(&c->arg0);
    }
    rlsmem_and_null(&c->model_name);
    c->model_type = -1;
    rlsmem_and_null(&c->arg4);
    c->n_arg4 = 0;
  }
  h->status_mask &= ~DL_VALID;
  t_read.complex_seen = true;
  return 0;
}

DD_TABLE g_vyk_members[6];

#define HEAD_FIELD(nm, kind, field) {.name = nm, .flags = kind, .offset = offsetof(disp_list_head, field)}
#define HEAD_HOLDER(nm, holder) {.name = nm, .flags = DD_INT | DD_GLOBAL, .default_text = "-1", .global_addr = &holder}

DD_TABLE g_obj_ref_members[] = {
    {.name = "override_color", .flags = DD_INT | DD_GLOBAL, .default_text = "-1", .global_addr = &g_override_color},
    {.name = "disp_data", .flags = DD_RECORD | DD_POINTER | DD_ALIAS, .offset = offsetof(dl_obj_ref, dd)},
};

DD_TABLE g_vyk_dd = {.name = "dl_data", .flags = DD_RECORD | DD_POINTER, .size = sizeof(vyk_dl_data),
                     .members = g_vyk_members, .member_count = 6};

DD_TABLE g_head_members[] = {
    HEAD_HOLDER("disp_list_valid", g_old_valid),
    HEAD_HOLDER("pending", g_old_pending),
    HEAD_FIELD("disp_list_version", DD_INT, disp_list_version),
    HEAD_FIELD("visibility", DD_INT, visibility),
    HEAD_FIELD("status_mask", DD_UINT, status_mask),
    HEAD_FIELD("creation_scale", DD_DOUBLE, creation_scale),
    {.name = "view_matrix", .flags = DD_DOUBLE | DD_FIXED, .dims = {4, 4}, .offset = offsetof(disp_list_head, view_matrix)},
    {.name = "outline", .flags = DD_DOUBLE | DD_FIXED, .dims = {2, 3}, .offset = offsetof(disp_list_head, outline)},
    {.name = "dl_block_mem_size", .flags = DD_RECORD, .after_read = block_size_after_read, .size = 4,
     .members = g_block_size_members, .member_count = 1, .offset = offsetof(disp_list_head, dl_block_mem_size)},
    {.name = "list", .flags = DD_RECORD | DD_POINTER, .after_alloc = list_after_alloc, .after_read = list_after_read,
     .size = sizeof(dl_list), .members = g_list_members, .member_count = 1, .offset = offsetof(disp_list_head, list)},
    HEAD_HOLDER("locked", g_old_locked),
    HEAD_HOLDER("visibile", g_old_visible),
    HEAD_HOLDER("contents", g_old_contents),
    HEAD_FIELD("token_contents", DD_SHORT, token_contents),
    HEAD_FIELD("render_attribs", DD_SHORT, render_attribs),
    HEAD_HOLDER("attached", g_old_attached),
    {.name = "children", .flags = DD_RECORD | DD_POINTER | DD_XAR | DD_ALIAS, .dims = {4},
     .members = &g_vyk_dd, .offset = offsetof(disp_list_head, children)},
    {.name = "o_data", .flags = DD_RECORD, .after_read = obj_disp_data_after_read,
     .size = sizeof(dl_obj_ref), .members = g_obj_ref_members,
     .member_count = 2, .offset = offsetof(disp_list_head, o_data)},
};

DD_TABLE g_head_dd = {.name = "disp_list_head", .flags = DD_RECORD, .after_alloc = head_after_alloc,
                      .after_read = head_after_read, .size = sizeof(disp_list_head),
                      .members = g_head_members, .member_count = COUNT_OF(g_head_members)};

struct DictInit {
  DictInit() {
    // The keys of an object node are sized once num_keys is read.
    DD_TABLE* nk = member_of(g_tok_obj_node, COUNT_OF(g_tok_obj_node), "num_keys");
    nk->flags |= DD_MEMBER_HOOK;
    nk->after_read_member = num_keys_read;
    g_tokens[T_ARC3].after_alloc = arc3_after_alloc;
    g_tok_ref_color[1].members = tvri_ref_color_flt_dd()->members;
    g_tok_ref_color[1].member_count = tvri_ref_color_flt_dd()->member_count;
    g_tok_obj_disp_data[2].members = tvri_disp_data_short_dd();
    g_obj_ref_members[1].members = tvri_disp_data_short_dd();
    // The display list of a complex entry: the head's entries (this head
    // has no persistence reference nor unnamed entries to leave out).
    DD_TABLE& arg0 = g_tok_complex[COUNT_OF(g_tok_complex) - 1];
    arg0.members = g_head_members;
    arg0.member_count = COUNT_OF(g_head_members);
    arg0.after_alloc = head_after_alloc;
    g_vyk_members[0] = {.name = "appl_type", .flags = DD_INT, .offset = offsetof(vyk_dl_data, appl_type)};
    g_vyk_members[1] = {.name = "dl_type", .flags = DD_INT, .offset = offsetof(vyk_dl_data, dl_type)};
    g_vyk_members[2] = {.name = "dl_id", .flags = DD_INT, .offset = offsetof(vyk_dl_data, dl_id)};
    g_vyk_members[3] = {.name = "num_keys", .flags = DD_INT, .offset = offsetof(vyk_dl_data, num_keys)};
    g_vyk_members[4] = {.name = "key_list", .flags = DD_INT | DD_COUNTED_PTR, .length_field = "num_keys",
                        .offset = offsetof(vyk_dl_data, key_list)};
    g_vyk_members[5] = {.name = "dl_hdr", .flags = DD_RECORD | DD_ALIAS, .members = &g_head_dd,
                        .offset = offsetof(vyk_dl_data, dl_hdr)};
  }
};

void init_once() {
  static DictInit once;
  (void)once;
}

void settle_obj_ref(ref_color** color, disp_data** dd) {
  if (*dd) tvri_mdd_add(dd, 0);
  *color = g_override_color < 0 ? nullptr : tvri_mdd_read_color(g_override_color, release());
}

int obj_disp_data_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* r = static_cast<dl_obj_ref*>(record);
  settle_obj_ref(reinterpret_cast<ref_color**>(&r->color), &r->dd);
  return 0;
}

int ref_color_flt_after_read(void*, DD_TABLE*, ugc_file*, int) {
  auto* t = reinterpret_cast<dl_ref_color_token*>(g_current_token);
  if (!t || t->base.header.type != DL_REF_COLOR) return 0;
  ref_color d;
  tvri_color_widen(&g_color_flt, &d);
  t->color = tvri_color_prop_share(&d, 0, 1, 0);
  return 0;
}

}  // namespace

// ---- Interface ----

DD_TABLE* tvri_dl_head_dd() {
  init_once();
  return &g_head_dd;
}
DD_TABLE* tvri_dl_vyk_dl_data_dd() {
  init_once();
  return &g_vyk_dd;
}
DD_TABLE* tvri_dl_token_dd(int kind) {
  init_once();
  int slot = token_slot(kind);
  return slot < 0 ? nullptr : &g_tokens[slot];
}

int tvri_dl_complex_seen() { return t_read.complex_seen ? 1 : 0; }
void tvri_dl_complex_seen_clear() { t_read.complex_seen = false; }

std::mutex& tvri_dl_read_lock() {
  static std::mutex m;
  return m;
}

void tvri_dl_read_begin() {
  init_once();
  t_read.stack.clear();
  t_read.pending_size = 0;
  t_read.block_size = DL_BLOCK_SIZE;
  t_read.damaged = false;
  g_current_token = nullptr;
}

int tvri_dl_read_damaged() {
  int d = t_read.damaged ? 1 : 0;
  t_read.damaged = false;
  return d;
}

void tvri_dl_mark_damaged(const char* what) {
  if (!t_read.damaged) dbg_err_warn("tvri_dl_read", "damaged display data: %s", what);
  t_read.damaged = true;
  ugc_set_error(99);  // ends the read
}

void tvri_dl_token_free_parts(dl_token* t) {
  switch (t->header.type) {
    case 21: rlsmem_and_null(&reinterpret_cast<dl_polygon_token*>(t)->points); break;
    case 26: rlsmem_and_null(&reinterpret_cast<dl_multi_line_token*>(t)->points); break;
    case 27: {
      auto* p = reinterpret_cast<dl_multi_polyline_token*>(t);
      rlsmem_and_null(&p->spans);
      rlsmem_and_null(&p->points);
      break;
    }
    case 28: rlsmem_and_null(&reinterpret_cast<dl_text_entry_token*>(t)->entity.string); break;
    case 30: rlsmem_and_null(&reinterpret_cast<dl_clump*>(t)->outline); break;
    case 32: rlsmem_and_null(&reinterpret_cast<dl_obj_node_token*>(t)->keys); break;
    case 49: rlsmem_and_null(&reinterpret_cast<dl_ziprim_token*>(t)->dl_floats); break;
    case 50: rlsmem_and_null(&reinterpret_cast<dl_zi_string_token*>(t)->dl_wchars); break;
    case 52: rlsmem_and_null(&reinterpret_cast<dl_zi_filled_circles_token*>(t)->centers); break;
    case 2: {
      auto* c = reinterpret_cast<dl_complex_entry_token*>(t);
      if (c->arg0) {
        tvri_dl_clear(c->arg0);
        rlsmem_and_null(&c->arg0);
      }
      rlsmem_and_null(&c->arg1);
      rlsmem_and_null(&c->arg2);
      rlsmem_and_null(&c->arg4);
      rlsmem_and_null(&c->model_name);
      break;
    }
    default: break;
  }
}
