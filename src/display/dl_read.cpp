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
#include "basictk/bind/vyk_bind.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_dl_block.h"
#include "ugc/ugc_settings.h"
#include "basictk/baselib/ziz_thread_kept.h"

// Takes an array, not a pointer: sizeof a pointer would give a wrong count.
#define COUNT_OF(a) static_cast<int32_t>(sizeof(a) / sizeof((a)[0]))

namespace {

// Token kinds of a single dictionary, besides those of dl.h (the kinds
// that share a dictionary are listed in kKinds below).
enum : int {
  K_HEADER_NONE = 10,  // a header with no data of its own
  K_ARC = 12,
  K_TRIANGLE = 20,
  K_POLYGON = 21,
  K_ELLIPSE = 33,
  K_ARC3 = 43,
  K_POINT = 48,
  K_ZIPRIM = 49,
  K_ZI_STRING = 50,
  K_FILLED_CIRCLE = 51,
  K_ZI_FILLED_CIRCLES = 52,
  K_GC = 53,
};

// Token classes, the bits of a head's token_contents that reading a file
// of release 910 or older adds for each token.
enum : uint8_t {
  // The bits combine: kind 37 is filled and text, 0x4 | 0x1 = 0x5. note_last gathers them over a
  // chain.
  CLASS_TEXT = 0x1,
  CLASS_CURVES = 0x2,
  CLASS_FILLED = 0x4,
  CLASS_SURFACE = 0x8,
};

// Releases whose files need the old forms.
enum {
  // These limits are compared with <=, so a file of release 910 still counts as old.
  // REL_OLD_LINE_PAD is the exception: it is used as reserve_below and compared with <, so release
  // 528 itself is new.
  REL_OLD_CLASSES = 910,     // token_contents from the tokens' classes; every head visible
  REL_OLD_POLYGON_PAD = 486, // polygons carry 12 more bytes
  REL_OLD_LINE_PAD = 528,    // below: multi-lines and multi-polylines carry more bytes
  REL_OLD_ARC = 964,         // arcs come as arc_float records
  REL_OLD_HEAD_FLAGS = 975,  // head flags come as holders of their own
  REL_OLD_VISIBILITY = 976,  // visible heads get visibility 16
};

// Object-node key counts beyond this are damage.
constexpr int kMaxNodeKeys = 65535;

// ---- Module state of one read (the reading thread's) ----

struct ListLevel {
  // One list being read. last is the token the next one is linked from, null until the first token
  // arrives. blocks points at the block array inside the list's record, so that record must stay
  // in place while its level is on the stack.
  dl_token* last;
  dl_memory_block** blocks;
  int block_size;
};

// Carries what one callback learns to the next. The allocation notes the record's size and
// address, the header read checks itself against them, and holders read later find their token
// through current_token. The stack has one level per open list, the innermost last, because a
// complex token holds a list of its own.
struct ReadState {
  std::vector<ListLevel> stack;
  void* last_record = nullptr;  // the last token record carved, and its size
  int last_size = 0;
  bool carving = false;  // a token record is being carved
  // Used up by the next carve, whatever record that is for.
  int pending_size = 0;  // the next token's size after a kind-1024 token
  int block_size = DL_BLOCK_SIZE;
  bool damaged = false;
  bool complex_seen = false;
  dl_token* current_token = nullptr;  // the token whose header was read last
  bool header_read = false;  // the last record carved has had its header,
  dl_header first_header{};  // as it was read then
};
// Each reading thread has its own state, whereas the holders below are shared by the whole
// process.
thread_local ZizThreadKept<ReadState> t_read;

// External records of the dictionaries (DD_GLOBAL): the walker reads them
// into this storage, so display data is read under tvri_dl_read_lock().
// Old head flags, applied after the head is read (old files).
int32_t g_old_valid = -1, g_old_pending = -1, g_old_locked = -1, g_old_visible = -1,
        g_old_contents = -1, g_old_attached = -1;
int32_t* g_wire_colors = nullptr;
// Two dictionaries read their override_color entry into this one holder, and settle_obj_ref takes
// it from here. A negative value means no colour.
int32_t g_override_color = -1;
ref_color_flt g_color_flt;

int release() { return ugc_get_file_release(); }

void damaged(const char* what) { tvri_dl_mark_damaged(what); }

// The data-file layer carves token records (DD_DL_POOL) through this: the
// current list's blocks, or null (the heap) outside a list. The size it will
// carve is the pending one or the record's own, so a block is made large
// enough for one large token.
void* dl_block_data(DD_TABLE* entry, int* block_size, int* reserve) {
  // Runs before a token record is allocated. The record's own size is noted for
  // header_fits_record, while the block is chosen for the larger of that size and the one
  // announced by a DL_ALLOC token.
  const DD_TABLE* rec = entry ? dd_target(entry) : nullptr;
  const int own = rec ? rec->size : 0;
  // With 112 bytes announced and a record of 48, n is 112: the block gets room for the whole
  // token, although the record itself is smaller.
  int n = t_read->pending_size > own ? t_read->pending_size : own;
  // Cleared at once, so an announced size counts for one record only.
  t_read->pending_size = 0;
  t_read->last_size = own;
  t_read->header_read = false;
  // Set before the test for an open list, so a record that goes to the heap is noted by
  // token_after_alloc as well.
  t_read->carving = true;
  if (t_read->stack.empty()) return nullptr;
  // The limit is 65435 * 16 = 1046960 bytes, the same as in tvri_dl_carve. The damage mark ends
  // the read.
  if (n > DL_BLOCK_SIZE * 16) {
    damaged("token larger than a block");
    return nullptr;
  }
  n = (n + 7) & ~7;
  ListLevel& l = t_read->stack.back();
  int size = l.block_size > 0 ? l.block_size : DL_BLOCK_SIZE;
  // A token of 65424 bytes needs 65436 with the reserve, one more than a standard block, so it
  // gets a block made to measure.
  if (size < n + DL_RESERVE) size = n + DL_RESERVE;
  *block_size = size;
  *reserve = DL_RESERVE;
  return l.blocks;
}

// Notes the record just carved; one the allocator did not carve (given
// storage) is no carved token.
int token_after_alloc(void* record, DD_TABLE*, ugc_file*, int) {
  // A record that was not carved also clears the address noted before, so its header cannot pass
  // for that of a carved token.
  t_read->last_record = t_read->carving ? record : nullptr;
  t_read->carving = false;
  return 0;
}

// Carves n bytes that belong to no token; callers use it after a token's header or its members
// have been read. Outside a list there are no blocks to carve from, and the result is not looked
// at.
void reserve(int n) {
  if (t_read->stack.empty()) return;
  ListLevel& l = t_read->stack.back();
  tvri_dl_carve(l.blocks, n, l.block_size);
}

// Carves are 8-byte aligned: what was carved for n bytes.
constexpr int kCarveAlign = 8;
// Rounds up to a multiple of 8: 13 gives 16, 24 stays 24. It has to match the rounding in
// tvri_dl_carve and dl_block_data, or give_back would return a different number of bytes than was
// carved.
int carved_size(int n) { return (n + kCarveAlign - 1) & ~(kCarveAlign - 1); }

// Undoes the newest carve, so it must run before anything else is carved. n is the size asked for,
// not the rounded one.
void give_back(int n) {
  if (t_read->stack.empty()) return;
  block_truncate(t_read->stack.back().blocks, carved_size(n));
}

// ---- Token dictionaries ----

DD_TABLE g_header_members[] = {
    {.name = "type", .flags = DD_SHORT, .default_text = "0", .offset = offsetof(dl_header, type)},
    {.name = "count", .flags = DD_SHORT, .default_text = "0", .offset = offsetof(dl_header, count)},
    {.name = "size", .flags = DD_INT, .default_text = "0", .offset = offsetof(dl_header, size)},
};

int header_after_read(void* record, DD_TABLE*, ugc_file*, int);
int token_slot(int kind);

// The header comes first because the sizes of later arrays depend on its count. It lies at offset
// 0 because header_after_read takes the address of the header as the address of the token.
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
// The offsets are written out for arc_float_rec and must change with it. Three ints end at byte
// 12, radius takes 12 to 15, center 16 to 27, t0 and t1 go up to 35, and the three vectors fill 36
// to 71.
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
int arc_float_after_read(void*, DD_TABLE*, ugc_file*, int) {
  // The record passed in is the shared holder, not the token, so the token is taken from
  // current_token. The kind is tested in case the holder was read under another token.
  auto* t = reinterpret_cast<dl_arc_token*>(t_read->current_token);
  if (!t || t->base.header.type != K_ARC) return 0;
  if (release() <= REL_OLD_ARC) {
    // The token keeps the centre in arc[0] to arc[2], then radius, t0 and t1. The other fields of
    // the old record are not carried over.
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

// Variable parts: their room comes from the token's own count, read
// before them (the dictionaries stay as they are); the read count lands in
// a length word that the token's after-read checks.
int32_t token_count(const void* token) {
  // A negative count gives no room. The count has 16 bits, so three times its largest value is
  // 98301 and room_of_points cannot overflow.
  int n = static_cast<const dl_token*>(token)->header.count;
  return n > 0 ? n : 0;
}
int32_t room_of_count(const void* token) { return token_count(token); }
// Points are triples of floats: 4 points need room for 12.
int32_t room_of_points(const void* token) { return 3 * token_count(token); }
int32_t room_of_spans(const void* token) {
  auto* t = static_cast<const dl_multi_polyline_token*>(token);
  // A negative number, or more spans than the token has points, gets no room; narrays_after_read
  // marks the same cases as damage.
  int n = t->narrays.number_of_spans;
  return n < 0 || n > token_count(token) ? 0 : n;
}
int32_t room_of_keys(const void* token) {
  // With the limit of 65535, a token can ask for no more than 262140 bytes of keys, whatever
  // number the file holds.
  int n = static_cast<const dl_obj_node_token*>(token)->num_keys;
  return n < 0 || n > kMaxNodeKeys ? 0 : n;
}
// The text entity lies inside its token.
int32_t room_of_entity_string(const void* entity) {
  // This hook is given the address of the text entity, so it steps back by the entity's offset to
  // reach the token's header and its count.
  return token_count(static_cast<const char*>(entity) - offsetof(dl_text_entry_token, entity));
}

// The data-file read leaves a length no larger than the room it allocated
// for its array (the read fails damaged otherwise, ugc_readstruct in
// ugc_walk.h), so the after-read checks and the token walks index within
// the array.
#define ROOM_ARRAY(nm, kind, type, field, len, room_fn)                                      \
  {.name = nm, .flags = kind | DD_ROOM_PTR, .length_field = len, .offset = offsetof(type, field), \
   .room = room_fn}
// Declares the word that holds an array's length. Its name must be the same text as the len given
// to ROOM_ARRAY, which is how the two are tied together.
#define LENGTH(nm, type, field) {.name = nm, .flags = DD_INT | DD_NO_WALK, .offset = offsetof(type, field)}

DD_TABLE g_tok_polygon[] = {
    HEADER_ENTRY,
    {.name = "fill_color", .flags = DD_INT, .offset = offsetof(dl_polygon_token, fill_color)},
    {.name = "outline_color", .flags = DD_INT, .offset = offsetof(dl_polygon_token, outline_color)},
    LENGTH("n_points", dl_polygon_token, n_points),
    ROOM_ARRAY("points", DD_FLOAT, dl_polygon_token, points, "n_points", room_of_points)};
DD_TABLE g_tok_multi_line[] = {
    HEADER_ENTRY,
    {.name = "midpnt", .flags = DD_FLOAT | DD_FIXED, .dims = {4}, .offset = offsetof(dl_multi_line_token, midpnt)},
    LENGTH("n_points", dl_multi_line_token, n_points),
    ROOM_ARRAY("points", DD_FLOAT, dl_multi_line_token, points, "n_points", room_of_points)};
DD_TABLE g_narrays_members[] = {{.name = "number_of_spans", .flags = DD_INT, .default_text = "0", .offset = 0}};
int narrays_after_read(void* record, DD_TABLE*, ugc_file*, int);
// narrays has to come before spans, because room_of_spans takes its number from there. The points
// are sized by the header's count and do not depend on it.
DD_TABLE g_tok_multi_polyline[] = {
    HEADER_ENTRY,
    {.name = "midpnt", .flags = DD_FLOAT | DD_FIXED, .dims = {4}, .offset = offsetof(dl_multi_polyline_token, midpnt)},
    {.name = "narrays", .flags = DD_RECORD, .after_read = narrays_after_read, .size = sizeof(dl_narrays),
     .members = g_narrays_members, .member_count = 1, .offset = offsetof(dl_multi_polyline_token, narrays)},
    LENGTH("n_spans", dl_multi_polyline_token, n_spans),
    ROOM_ARRAY("spans", DD_INT, dl_multi_polyline_token, spans, "n_spans", room_of_spans),
    LENGTH("n_points", dl_multi_polyline_token, n_points),
    ROOM_ARRAY("points", DD_FLOAT, dl_multi_polyline_token, points, "n_points", room_of_points)};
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
    // No larger than the string's room once read (ugc_readstruct, ugc_walk.h).
    {.name = "n_string", .flags = DD_INT | DD_NO_WALK, .offset = offsetof(dl_text_entity, n_string)},
    {.name = "string", .flags = DD_CHAR | DD_ROOM_PTR, .length_field = "n_string",
     .offset = offsetof(dl_text_entity, string), .room = room_of_entity_string},
};
DD_TABLE g_tok_text_entry[] = {
    HEADER_ENTRY,
    {.name = "dl_text_entity", .flags = DD_RECORD, .size = sizeof(dl_text_entity),
     .members = g_text_entity_members, .member_count = COUNT_OF(g_text_entity_members),
     .offset = offsetof(dl_text_entry_token, entity)}};
// last, prev and next are not listed: they are pointers that hold only in memory, and
// tvri_reconstruct_editable_dls sets them. The six outline floats are the 2 x 3 box, kept in
// storage of its own that free_clump releases.
DD_TABLE g_tok_clump[] = {
    HEADER_ENTRY,
    {.name = "size", .flags = DD_INT, .offset = offsetof(dl_clump, size)},
    {.name = "keys", .flags = DD_INT | DD_FIXED, .dims = {4}, .offset = offsetof(dl_clump, keys)},
    {.name = "clump_size", .flags = DD_INT, .offset = offsetof(dl_clump, clump_size)},
    {.name = "outline", .flags = DD_FLOAT | DD_FIXED_PTR, .dims = {6}, .offset = offsetof(dl_clump, outline)}};
int num_keys_read(void* member, void* record, DD_TABLE*, DD_TABLE*, ugc_file*, int);
// num_keys comes before keys because room_of_keys reads it from the token. The header's count
// plays no part in the size of the keys.
DD_TABLE g_tok_obj_node[] = {
    HEADER_ENTRY,
    {.name = "appl_type", .flags = DD_INT, .offset = offsetof(dl_obj_node_token, appl_type)},
    {.name = "id", .flags = DD_INT, .offset = offsetof(dl_obj_node_token, id)},
    {.name = "num_keys", .flags = DD_INT | DD_MEMBER_HOOK, .after_read_member = num_keys_read,
     .offset = offsetof(dl_obj_node_token, num_keys)},
    LENGTH("n_keys", dl_obj_node_token, n_keys),
    ROOM_ARRAY("keys", DD_INT, dl_obj_node_token, keys, "n_keys", room_of_keys)};
DD_TABLE g_tok_ziprim[] = {HEADER_ENTRY, LENGTH("n_floats", dl_ziprim_token, n_floats),
                           ROOM_ARRAY("dl_floats", DD_FLOAT, dl_ziprim_token, dl_floats, "n_floats", room_of_count)};
DD_TABLE g_tok_zi_string[] = {
    HEADER_ENTRY,
    {.name = "dl_floats", .flags = DD_FLOAT | DD_FIXED, .dims = {4}, .offset = offsetof(dl_zi_string_token, dl_floats)},
    LENGTH("n_wchars", dl_zi_string_token, n_wchars),
    ROOM_ARRAY("dl_wchars", DD_USHORT, dl_zi_string_token, dl_wchars, "n_wchars", room_of_count)};
DD_TABLE g_tok_zi_filled_circles[] = {
    HEADER_ENTRY,
    {.name = "radius", .flags = DD_FLOAT, .offset = offsetof(dl_zi_filled_circles_token, radius)},
    {.name = "number", .flags = DD_FLOAT, .offset = offsetof(dl_zi_filled_circles_token, number)},
    LENGTH("n_centers", dl_zi_filled_circles_token, n_centers),
    ROOM_ARRAY("centers", DD_FLOAT, dl_zi_filled_circles_token, centers, "n_centers", room_of_points)};

// Colour tokens: the float colour is read into a holder and shared.
int ref_color_flt_after_read(void*, DD_TABLE*, ugc_file*, int);
// The second entry has no members here. DictInit fills them in and finds the entry by its index,
// 1.
DD_TABLE g_tok_ref_color[] = {
    HEADER_ENTRY,
    {.name = "ref_color_flt", .flags = DD_RECORD | DD_GLOBAL, .after_read = ref_color_flt_after_read,
     .size = sizeof(ref_color_flt), .global_addr = &g_color_flt}};

int obj_disp_data_after_read(void*, DD_TABLE*, ugc_file*, int);
// DictInit gives disp_data its members by index 2, so an entry added in front of it would shift
// that index. The colour read into the holder reaches the token in settle_obj_disp_data.
DD_TABLE g_tok_obj_disp_data[] = {
    HEADER_ENTRY,
    {.name = "override_color", .flags = DD_INT | DD_GLOBAL, .default_text = "-1", .global_addr = &g_override_color},
    {.name = "disp_data", .flags = DD_RECORD | DD_POINTER | DD_ALIAS,
     .offset = offsetof(dl_obj_disp_data_token, dd)}};

int complex_list_after_read(void*, DD_TABLE*, ugc_file*, int);
// arg0 has to stay the last entry: DictInit finds it by COUNT_OF(g_tok_complex) - 1 and gives it
// the members of a list head. Through it a list can hold complex tokens whose own lists hold
// complex tokens again.
DD_TABLE g_tok_complex[] = {
    HEADER_ENTRY,
    {.name = "trf", .flags = DD_FLOAT | DD_FIXED, .dims = {4, 4}, .offset = offsetof(dl_complex_entry_token, trf)},
    {.name = "type", .flags = DD_INT, .default_text = "-1", .offset = offsetof(dl_complex_entry_token, type)},
    {.name = "id_len", .flags = DD_INT, .default_text = "0", .offset = offsetof(dl_complex_entry_token, id_len)},
    {.name = "arg1", .flags = DD_WSTRING | DD_POINTER, .offset = offsetof(dl_complex_entry_token, arg1)},
    // id_len and n_arg4 never pass what the read allocated for arg2 and
    // arg4, whichever line comes first (ugc_readstruct, ugc_walk.h).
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

// size is both what is allocated for the record and what header_fits_record compares with, so type
// must be the structure that the offsets in table belong to.
#define TOKEN_DICT(nm, type, table)                                                             \
  {.name = nm, .flags = DD_RECORD | DD_POINTER | DD_DL_POOL, .after_alloc = token_after_alloc, \
   .after_read = token_after_read, .before_write = token_before_write, .size = sizeof(type),   \
   .members = table, .member_count = COUNT_OF(table)}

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

// These values index g_tokens, so both must keep the same order and be extended together. T_MATRIX
// is 3 and g_tokens[3] is the matrix dictionary; T_GC is 24, the last of the 25.
enum {
  T_HEADER, T_INT, T_FLOAT, T_MATRIX, T_MULTI_LINE, T_MULTI_POLYLINE, T_BOX, T_COMPLEX, T_TRIANGLE,
  T_ARC, T_REF_COLOR, T_TEXT_ENTRY, T_CLUMP, T_ELLIPSE, T_TEXT, T_POLYGON, T_ARC3, T_POINT,
  T_ZIPRIM, T_ZI_STRING, T_FILLED_CIRCLE, T_OBJ_NODE, T_ZI_FILLED_CIRCLES, T_OBJ_DISP_DATA, T_GC,
  T_NONE = -1,
};

// ---- What each token kind does ----

// Checks a token read whole against its count (damage otherwise).
typedef void (*TokenCheck)(dl_token* token, int count);
// Sets the length words a token's variable parts are written with.
typedef void (*TokenLengths)(dl_token* token, int count);
// Frees what the token owns outside the blocks.
typedef void (*TokenFree)(dl_token* token);

// What depends on a token's kind sits in its row, so the reading, writing and freeing callbacks
// look the kind up here. A kind whose token owns memory outside the blocks needs free_parts, or
// that memory stays behind when the list is cleared.
struct KindRow {
  int kind;
  int slot;         // the token dictionary, T_NONE: none
  uint8_t classes;  // CLASS_* bits for old files
  // Bytes carved from the block right after the header is read, for files
  // below release reserve_below (0: every file).
  int reserve;
  // The release itself is not included: with 528 here, release 527 reserves and release 528 does
  // not.
  int reserve_below;
  TokenCheck after_read;   // null: nothing to check
  TokenLengths before_write;
  TokenFree free_parts;
};

// Relies on tokens beginning with a dl_token. Nothing is tested here, so the kind must be known
// before the cast.
template <class T>
T* as(dl_token* t) {
  return reinterpret_cast<T*>(t);
}

// Marks the damage and goes on, so the code after a failed check still has to bear the bad value.
void check(bool ok, const char* what) {
  if (!ok) damaged(what);
}

void settle_obj_ref(ref_color** color, disp_data** dd);

void check_polygon(dl_token* t, int count) {
  // n_points counts floats, not points: a header count of 5 needs 15.
  check(as<dl_polygon_token>(t)->n_points == 3 * count, "polygon points");
  // These 12 bytes come on top of the 12 that the polygon's row reserves right after the header.
  if (release() <= REL_OLD_POLYGON_PAD) reserve(12);
}
void check_multi_line(dl_token* t, int count) {
  check(as<dl_multi_line_token>(t)->n_points == 3 * count, "multi-line points");
}
void check_multi_polyline(dl_token* t, int count) {
  auto* p = as<dl_multi_polyline_token>(t);
  // n_spans is within the spans read: the data-file read checked it.
  check(p->n_points == 3 * count && p->n_spans == p->narrays.number_of_spans, "multi-polyline");
  // Summed in 64 bits, because damaged spans could overflow 32. With 10 points, spans of 4 and 6
  // pass, while 4 and 7 add up to 11 and fail. Spans that cover fewer points than the token has
  // are accepted.
  int64_t sum = 0;
  for (int i = 0; i < p->n_spans && p->spans; ++i) {
    if (p->spans[i] < 0) damaged("negative span");
    sum += p->spans[i];
  }
  check(sum <= count, "spans past the points");
}
void check_text_entry(dl_token* t, int count) {
  check(as<dl_text_entry_token>(t)->entity.n_string == count, "text string");
}
void check_obj_node(dl_token* t, int) {
  auto* p = as<dl_obj_node_token>(t);
  // The number of keys has a member of its own, so it is compared with that and not with the
  // header's count.
  check(p->num_keys >= 0 && p->n_keys == p->num_keys, "object node keys");
  p->word = 0;  // not in files
}
void clear_arc3_word(dl_token* t, int) { as<dl_arc3_token>(t)->word = 0; }
void check_ziprim(dl_token* t, int count) {
  check(as<dl_ziprim_token>(t)->n_floats == count, "ziprim floats");
}
void check_zi_string(dl_token* t, int count) {
  check(as<dl_zi_string_token>(t)->n_wchars == count, "zi string");
}
void check_circles(dl_token* t, int count) {
  check(as<dl_zi_filled_circles_token>(t)->n_centers == 3 * count, "circles");
}
void check_complex(dl_token* t, int) { check(as<dl_complex_entry_token>(t)->id_len >= 0, "complex id length"); }
void settle_obj_disp_data(dl_token* t, int) {
  auto* p = as<dl_obj_disp_data_token>(t);
  settle_obj_ref(&p->color, &p->dd);
}

// The counterpart of check_polygon: a count of 5 writes 15, which is what the check expects when
// the file is read again. The setters below pair with their checks in the same way.
void lengths_polygon(dl_token* t, int count) { as<dl_polygon_token>(t)->n_points = 3 * count; }
void lengths_multi_line(dl_token* t, int count) { as<dl_multi_line_token>(t)->n_points = 3 * count; }
void lengths_multi_polyline(dl_token* t, int count) {
  auto* p = as<dl_multi_polyline_token>(t);
  p->n_points = 3 * count;
  // The number of spans comes from narrays, as the header's count is the number of points.
  p->n_spans = p->narrays.number_of_spans;
}
void lengths_text_entry(dl_token* t, int count) { as<dl_text_entry_token>(t)->entity.n_string = count; }
void lengths_obj_node(dl_token* t, int) {
  auto* p = as<dl_obj_node_token>(t);
  p->n_keys = p->num_keys;
}
void lengths_ziprim(dl_token* t, int count) { as<dl_ziprim_token>(t)->n_floats = count; }
void lengths_zi_string(dl_token* t, int count) { as<dl_zi_string_token>(t)->n_wchars = count; }
void lengths_circles(dl_token* t, int count) { as<dl_zi_filled_circles_token>(t)->n_centers = 3 * count; }

// The pointer is nulled with the release, so a token met a second time no longer refers to freed
// memory. The functions below treat their parts the same way.
void free_polygon(dl_token* t) { rlsmem_and_null(&as<dl_polygon_token>(t)->points); }
void free_multi_line(dl_token* t) { rlsmem_and_null(&as<dl_multi_line_token>(t)->points); }
void free_multi_polyline(dl_token* t) {
  auto* p = as<dl_multi_polyline_token>(t);
  rlsmem_and_null(&p->spans);
  rlsmem_and_null(&p->points);
}
void free_text_entry(dl_token* t) { rlsmem_and_null(&as<dl_text_entry_token>(t)->entity.string); }
void free_clump(dl_token* t) { rlsmem_and_null(&as<dl_clump>(t)->outline); }
void free_obj_node(dl_token* t) { rlsmem_and_null(&as<dl_obj_node_token>(t)->keys); }
void free_ziprim(dl_token* t) { rlsmem_and_null(&as<dl_ziprim_token>(t)->dl_floats); }
void free_zi_string(dl_token* t) { rlsmem_and_null(&as<dl_zi_string_token>(t)->dl_wchars); }
void free_circles(dl_token* t) { rlsmem_and_null(&as<dl_zi_filled_circles_token>(t)->centers); }
void free_complex(dl_token* t) {
  auto* c = as<dl_complex_entry_token>(t);
  // arg0 is null once attach_complex has handed the list on or released it. Otherwise the list
  // belongs to this token and is cleared before its head is released; clearing frees the parts of
  // its tokens and so reaches complex tokens nested further down.
  if (c->arg0) {
    tvri_dl_clear(c->arg0);
    rlsmem_and_null(&c->arg0);
  }
  rlsmem_and_null(&c->arg1);
  rlsmem_and_null(&c->arg2);
  rlsmem_and_null(&c->arg4);
  rlsmem_and_null(&c->model_name);
}

// Every kind with a dictionary or with classes; other kinds have neither.
constexpr KindRow kKinds[] = {
    // kind, dictionary, classes, reserve, below release, after read, before write, free
    {DL_END, T_HEADER, 0, 0, 0, nullptr, nullptr, nullptr},
    {K_HEADER_NONE, T_HEADER, 0, 0, 0, nullptr, nullptr, nullptr},
    {25, T_HEADER, 0, 0, 0, nullptr, nullptr, nullptr},
    {DL_CLUMP_END, T_HEADER, 0, 0, 0, nullptr, nullptr, nullptr},
    {DL_ALLOC, T_HEADER, 0, 0, 0, nullptr, nullptr, nullptr},
    {1, T_MATRIX, 0, 0, 0, nullptr, nullptr, nullptr},
    {39, T_MATRIX, 0, 0, 0, nullptr, nullptr, nullptr},
    {DL_COMPLEX, T_COMPLEX, 0, 0, 0, check_complex, nullptr, free_complex},
    {4, T_INT, 0, 0, 0, nullptr, nullptr, nullptr},
    {5, T_INT, 0, 0, 0, nullptr, nullptr, nullptr},
    {6, T_INT, 0, 0, 0, nullptr, nullptr, nullptr},
    {7, T_INT, 0, 0, 0, nullptr, nullptr, nullptr},
    {23, T_INT, 0, 0, 0, nullptr, nullptr, nullptr},
    {DL_STATUS, T_INT, 0, 0, 0, nullptr, nullptr, nullptr},
    {34, T_INT, 0, 0, 0, nullptr, nullptr, nullptr},
    {DL_STATUS2, T_INT, 0, 0, 0, nullptr, nullptr, nullptr},
    {47, T_INT, 0, 0, 0, nullptr, nullptr, nullptr},
    {8, T_FLOAT, 0, 0, 0, nullptr, nullptr, nullptr},
    {44, T_FLOAT, 0, 0, 0, nullptr, nullptr, nullptr},
    {DL_REF_COLOR, T_REF_COLOR, 0, 0, 0, nullptr, nullptr, nullptr},
    {K_ARC, T_ARC, CLASS_CURVES, 0, 0, nullptr, nullptr, nullptr},
    {16, T_TEXT, 0, 0, 0, nullptr, nullptr, nullptr},
    {17, T_TEXT, 0, 0, 0, nullptr, nullptr, nullptr},
    {18, T_BOX, CLASS_CURVES, 0, 0, nullptr, nullptr, nullptr},
    {19, T_BOX, CLASS_SURFACE, 0, 0, nullptr, nullptr, nullptr},
    {22, T_BOX, CLASS_SURFACE, 0, 0, nullptr, nullptr, nullptr},
    {24, T_BOX, 0, 0, 0, nullptr, nullptr, nullptr},
    {K_TRIANGLE, T_TRIANGLE, CLASS_SURFACE, 0, 0, nullptr, nullptr, nullptr},
    {K_POLYGON, T_POLYGON, CLASS_SURFACE, 12, 0, check_polygon, lengths_polygon, free_polygon},
    {DL_MULTI_LINE, T_MULTI_LINE, CLASS_CURVES, 12, REL_OLD_LINE_PAD, check_multi_line,
     lengths_multi_line, free_multi_line},
    {DL_MULTI_POLYLINE, T_MULTI_POLYLINE, CLASS_CURVES, 4, REL_OLD_LINE_PAD, check_multi_polyline,
     lengths_multi_polyline, free_multi_polyline},
    {DL_TEXT_ENTRY, T_TEXT_ENTRY, CLASS_TEXT, 36, 0, check_text_entry, lengths_text_entry,
     free_text_entry},
    {DL_CLUMP, T_CLUMP, 0, 0, 0, nullptr, nullptr, free_clump},
    // The keys follow num_keys, which is read later: sized after it.
    {DL_OBJ_NODE, T_OBJ_NODE, 0, 4, 0, check_obj_node, lengths_obj_node, free_obj_node},
    {K_ELLIPSE, T_ELLIPSE, CLASS_CURVES, 0, 0, nullptr, nullptr, nullptr},
    {37, T_NONE, CLASS_FILLED | CLASS_TEXT, 0, 0, nullptr, nullptr, nullptr},
    {41, T_NONE, CLASS_FILLED | CLASS_TEXT, 0, 0, nullptr, nullptr, nullptr},
    {K_ARC3, T_ARC3, CLASS_CURVES, 0, 0, clear_arc3_word, nullptr, nullptr},
    {DL_OBJ_DISP_DATA, T_OBJ_DISP_DATA, CLASS_FILLED | CLASS_TEXT, 0, 0, settle_obj_disp_data,
     nullptr, nullptr},
    {K_POINT, T_POINT, 0, 0, 0, nullptr, nullptr, nullptr},
    {K_ZIPRIM, T_ZIPRIM, CLASS_SURFACE | CLASS_TEXT, 4, 0, check_ziprim, lengths_ziprim, free_ziprim},
    {K_ZI_STRING, T_ZI_STRING, CLASS_TEXT, 36, 0, check_zi_string, lengths_zi_string, free_zi_string},
    {K_FILLED_CIRCLE, T_FILLED_CIRCLE, CLASS_SURFACE, 0, 0, nullptr, nullptr, nullptr},
    {K_ZI_FILLED_CIRCLES, T_ZI_FILLED_CIRCLES, 0, 12, 0, check_circles, lengths_circles, free_circles},
    {K_GC, T_GC, 0, 0, 0, nullptr, nullptr, nullptr},
};

// Null for a kind that is not in the table, such as 3. Callers test for that, except where the
// header has already been accepted.
const KindRow* kind_row(int kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return &r;
  return nullptr;
}

// Dictionary of a kind, T_NONE when it has none.
int token_slot(int kind) {
  // Kinds 37 and 41 have a row but no dictionary, so they give T_NONE just like a kind that is not
  // listed.
  const KindRow* r = kind_row(kind);
  return r ? r->slot : T_NONE;
}

uint8_t token_classes(int kind) {
  const KindRow* r = kind_row(kind);
  return r ? r->classes : 0;
}

// Links the token into the chain of the list being read: the end token is
// linked but never becomes the last one.
void link_token(dl_token* t, int kind) {
  // A token read outside a list has no chain to join.
  if (t_read->stack.empty()) return;
  ListLevel& l = t_read->stack.back();
  // Linking the last token to itself would make an endless chain.
  if (l.last == t) return;
  // The first token needs no link, because tvri_dl_first_token finds it at the start of the first
  // block.
  if (l.last) l.last->next = t;
  // Since the end token does not become the last one, a token read after it is linked from the
  // same predecessor and takes its place in the chain.
  if (kind != DL_END) l.last = t;
}

// The header must name a kind the record was read (and sized) for: every
// later walk takes the token's layout from it. False (and the token made
// one without data) when it does not.
bool header_fits_record(dl_token* t, void* record) {
  // The record must be the one carved last, and its size must be that of the dictionary for the
  // kind named in the file. On a false result header_after_read leaves the token out of the chain.
  int slot = token_slot(t->header.type);
  if (slot != T_NONE && record == t_read->last_record && g_tokens[slot].size == t_read->last_size) {
    if (t->header.count >= 0) return true;
    // Here the kind fits the record and is kept; only the count is cleared, so later code sees a
    // token without elements.
    t->header.count = 0;
    damaged("negative token count");
    return false;
  }
  // From here on the token counts as a bare header. The row of that kind has no check, length or
  // free function, so none is run on a layout the record does not have.
  t->header.type = K_HEADER_NONE;
  t->header.count = 0;
  damaged(slot == T_NONE ? "unknown token kind" : "token kind of another record");
  return false;
}

// Runs when the header has been read and the token's other members have not. It notes the token,
// tests its kind, links it into the chain and reserves the extra bytes its row asks for. DL_ALLOC
// and DL_END tokens give their own bytes back to the block.
int header_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* t = static_cast<dl_token*>(record);
  // A second header in one record would link the token to itself; the
  // first one keeps describing the record, so that freeing it fits.
  if (t_read->header_read && record == t_read->last_record) {
    t->header = t_read->first_header;
    damaged("token header read twice");
    return 0;
  }
  t_read->header_read = true;
  t_read->current_token = t;
  t->next = nullptr;
  const bool fits = header_fits_record(t, record);
  // Saved after the test, so that a second header is replaced by the corrected type and count and
  // not by what the file held.
  t_read->first_header = t->header;
  if (!fits) return 0;
  int kind = t->header.type;
  if (kind == DL_ALLOC) {
    // Never part of a chain: its room goes to the token it sizes (its own
    // bytes are given back, so the count is taken first).
    // Rounded as every carve is, so the allocator never sees an odd size.
    t_read->pending_size = carved_size(t->header.count + DL_RESERVE);
    // A count of 101 gives 101 + 12 = 113, rounded up to 120. The data-file layer is told the same
    // size that dl_block_data will use for the next record.
    ugc_set_next_dl_block_size(t_read->pending_size);
    give_back(sizeof(dl_token));
    return 0;
  }
  link_token(t, kind);
  if (kind == DL_END) {
    give_back(sizeof(dl_token));
    return 0;
  }
  // The row cannot be null: header_fits_record found a dictionary for this kind, and that comes
  // from a row.
  const KindRow* r = kind_row(kind);
  // A multi-line from release 500 reserves 12 bytes here and one from release 528 none, while a
  // polygon reserves its 12 in files of any release.
  if (r->reserve > 0 && (r->reserve_below == 0 || release() < r->reserve_below)) reserve(r->reserve);
  return 0;
}

// Only marks the damage: the keys' room refuses such a count itself.
int narrays_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  // The record passed in is the narrays member inside the token, so its offset is subtracted to
  // get back to the token.
  auto* t = reinterpret_cast<dl_multi_polyline_token*>(static_cast<char*>(record) -
                                                       offsetof(dl_multi_polyline_token, narrays));
  int n = t->narrays.number_of_spans;
  if (n < 0 || n > t->base.header.count) damaged("number_of_spans");
  return 0;
}

int token_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  // Runs when the token's members have been read, which is when the arrays' length words can be
  // compared with the count. A token turned into K_HEADER_NONE has no check and passes through.
  auto* t = static_cast<dl_token*>(record);
  const KindRow* r = kind_row(t->header.type);
  if (r && r->after_read) r->after_read(t, t->header.count);
  return 0;
}

// Writing: the length words follow the count.
int token_before_write(void* record, DD_TABLE*, ugc_file*, int) {
  auto* t = static_cast<dl_token*>(record);
  const KindRow* r = kind_row(t->header.type);
  // A negative count is passed on as 0, so the length words never become negative through it.
  if (r && r->before_write) r->before_write(t, t->header.count > 0 ? t->header.count : 0);
  return 0;
}

int num_keys_read(void*, void* record, DD_TABLE*, DD_TABLE*, ugc_file*, int) {
  // Runs when num_keys has been read and keys has not. The mark ends the read, and room_of_keys
  // gives such a number no room in any case.
  int n = static_cast<dl_obj_node_token*>(record)->num_keys;
  if (n < 0 || n > kMaxNodeKeys) damaged("num_keys");
  return 0;
}

DD_TABLE* choose_token(void* data, void*) {
  // The kind in the header picks the dictionary. Null means there is none to pick, either for lack
  // of a token or because its kind has no dictionary.
  if (!data) return nullptr;
  int kind = static_cast<dl_token*>(data)->header.type;
  int slot = token_slot(kind);
  if (slot == T_NONE) {
    out_printf(" UNKNOWN token id %d found\n", kind);
    return nullptr;
  }
  return &g_tokens[slot];
}

// ---- Lists ----

int list_after_alloc(void* record, DD_TABLE*, ugc_file*, int) {
  // Opens a level before the list's tokens are read, so that they are carved into this record's
  // memory_block. The block size was noted by block_size_after_read, which is why
  // dl_block_mem_size stands before list in g_head_members.
  auto* l = static_cast<dl_list*>(record);
  l->memory_block = nullptr;
  t_read->stack.push_back({nullptr, &l->memory_block, t_read->block_size});
  return 0;
}

int list_after_read(void*, DD_TABLE*, ugc_file*, int) {
  // Returns to the enclosing list, so that the outer list's next token is linked to its own last
  // one. Levels left by a read that ended early are cleared by tvri_dl_read_begin.
  if (!t_read->stack.empty()) t_read->stack.pop_back();
  return 0;
}

// An array of pointers to tokens of mixed kinds; choose_token finds the dictionary for each.
// take_list drops the array after the read, because by then the tokens are joined by next.
DD_TABLE g_list_members[] = {
    {.name = "ptr", .flags = DD_RECORD | DD_POINTER | DD_VARIANT | DD_XAR, .dims = {16},
     .size = sizeof(void*), .members = g_tokens, .member_count = COUNT_OF(g_tokens),
     .chooser = choose_token, .offset = offsetof(dl_list, ptr)},
};

// ---- Display-list heads ----

int block_size_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  // Accepted sizes run from a bare token plus the 12 reserved bytes up to 16777216. For any other
  // value the noted block size stays as it was and the data is marked damaged.
  int v = *static_cast<int32_t*>(record);
  // A size that cannot hold a token would make every carve fail.
  if (v < static_cast<int>(sizeof(dl_token)) + DL_RESERVE || v > (1 << 24)) {
    damaged("dl_block_mem_size");
    return 0;
  }
  t_read->block_size = v;
  return 0;
}

DD_TABLE g_block_size_members[] = {{.name = "value", .flags = DD_INT, .default_text = "65435", .offset = 0}};

int head_after_alloc(void* record, DD_TABLE*, ugc_file*, int) {
  // -1 stands for a flag the file does not have. Without this reset, a holder filled by an earlier
  // head would be applied to this one.
  g_old_valid = g_old_pending = g_old_locked = g_old_visible = g_old_contents = g_old_attached = -1;
  t_read->block_size = DL_BLOCK_SIZE;
  auto* h = static_cast<disp_list_head*>(record);
  h->dl_block_mem_size = DL_BLOCK_SIZE;
  return 0;
}

int attach_complex(dl_token* t, void* user);
int text_lengths(dl_token* t, void*) {
  auto* p = reinterpret_cast<dl_text_entry_token*>(t);
  int count = t->header.count;
  // A length past the end of the string is set to 0 and does not count as damage: with a count of
  // 10, a length of 12 becomes 0 and one of 10 stays.
  if (p->entity.regular_text_len > count) p->entity.regular_text_len = 0;
  if (p->entity.alt_text_len > count) p->entity.alt_text_len = 0;
  return 0;
}
// Damaged data fails the read; it never ends the program.
int alloc_in_chain(dl_token*, void*) {
  // header_after_read links no DL_ALLOC token, so this handler is a second line of defence for the
  // chain.
  if (dbg_code_get()) out_printf("1024 token found after it has been removed!\n");
  damaged("allocation token in the chain");
  return 0;
}
int note_last(dl_token* t, void* user) {
  auto* h = static_cast<disp_list_head*>(user);
  // Called in chain order, so the last token that is not DL_END is the one that remains.
  if (t->header.type != DL_END) h->last_token = t;
  // In these files a multi-line adds 0x2 and a text entry 0x1, which together give 0x3.
  if (release() <= REL_OLD_CLASSES)
    h->token_contents = static_cast<int16_t>(h->token_contents | token_classes(t->header.type));
  return 0;
}

void apply_old_flag(disp_list_head* h, int32_t holder, uint32_t bit) {
  // -1 leaves the bit as status_mask has it, 0 clears it and any other value sets it.
  if (holder == -1) return;
  if (holder)
    h->status_mask |= bit;
  else
    h->status_mask &= ~bit;
}

// Old files keep the head's flags in holders of their own.
void apply_old_head_flags(disp_list_head* h) {
  apply_old_flag(h, g_old_valid, DL_VALID);
  apply_old_flag(h, g_old_pending, DL_PENDING);
  apply_old_flag(h, g_old_locked, DL_LOCKED);
  apply_old_flag(h, g_old_attached, DL_ATTACHED);
  apply_old_flag(h, g_old_visible, DL_VISIBLE);
  if (g_old_contents != -1) {  // token_contents low, render_attribs high
    // A holder of 0x00050003 gives token_contents 3 and render_attribs 5.
    h->token_contents = static_cast<int16_t>(g_old_contents & 0xFFFF);
    h->render_attribs = static_cast<int16_t>((g_old_contents >> 16) & 0xFFFF);
  }
}

// The head keeps the list's blocks and settles the chain read into them.
void take_list(disp_list_head* h) {
  // The blocks change owner here. The record's pointer is nulled before the record is released, so
  // the blocks are freed once, through the head.
  h->blocks = h->list->memory_block;
  h->list->memory_block = nullptr;
  if (h->list->ptr) XAR_FREE(&h->list->ptr);
  rlsmem_and_null(&h->list);
  h->dl_block_mem_size = t_read->block_size;
  // For one token the entries run in this order, so attach_complex or text_lengths has settled the
  // token before note_last sees it. The 4 in the call below is the length of this table.
  const dl_token_handler handlers[] = {
      {DL_ALLOC, alloc_in_chain, nullptr},
      {DL_COMPLEX, attach_complex, h},
      {DL_TEXT_ENTRY, text_lengths, nullptr},
      {-1, note_last, h},
  };
  tvri_dl_for_each_token(tvri_dl_first_token(h), 4, handlers);
}

// Settles a head once its members have been read: first the flags and defaults for old releases,
// then the tokens. The order matters, because take_list can change status_mask and token_contents
// again.
int head_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* h = static_cast<disp_list_head*>(record);
  if (g_wire_colors) rlsmem_and_null(&g_wire_colors);
  // The clump list is built later, by tvri_reconstruct_editable_dls.
  h->first_clump = h->last_clump = nullptr;
  int rel = release();
  // Set before the old flags are applied, so a visibility holder of 0 in the file still hides the
  // head. The test of DL_VISIBLE for the visibility value sees the final state.
  if (rel <= REL_OLD_CLASSES) h->status_mask |= DL_VISIBLE;
  if (rel <= REL_OLD_HEAD_FLAGS) apply_old_head_flags(h);
  if (rel <= REL_OLD_VISIBILITY && (h->status_mask & DL_VISIBLE)) h->visibility = 16;
  // Done before the tokens add their classes. In a file of release 910 a zero becomes 1 here, and
  // a curve then makes it 3.
  if (h->token_contents == 0) h->token_contents = 1;
  // A head without a list loses DL_VALID in files up to release 975; in later files the bit stays
  // as it was read.
  if (h->list)
    take_list(h);
  else if (rel <= REL_OLD_HEAD_FLAGS)
    h->status_mask &= ~DL_VALID;
  h->status_mask &= ~DL_BUILDING;
  return 0;
}

// Declared ahead of g_tok_complex, which names it, and passes on to head_after_read, so a nested
// head is settled just like an outer one.
int complex_list_after_read(void* record, DD_TABLE* e, ugc_file* f, int level) {
  return head_after_read(record, e, f, level);
}

int attach_complex(dl_token* t, void* user) {
  auto* c = reinterpret_cast<dl_complex_entry_token*>(t);
  auto* h = static_cast<disp_list_head*>(user);
  // A list with a model name and a type goes to the wire table. When the name, the type or the
  // list is missing, whatever is there is released and the type goes back to -1, so the token
  // refers to no model.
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
  // In both cases the list that holds the complex token loses its valid mark.
  h->status_mask &= ~DL_VALID;
  // tvri_dl_read_begin does not reset this, so it gathers over several reads until
  // tvri_dl_complex_seen_clear is called.
  t_read->complex_seen = true;
  return 0;
}

// Filled by DictInit. A head's table refers to its child records and a child record refers back to
// the head's table, so one of the two has to be declared before it has its contents.
DD_TABLE g_vyk_members[6];

#define HEAD_FIELD(nm, kind, field) {.name = nm, .flags = kind, .offset = offsetof(disp_list_head, field)}
#define HEAD_HOLDER(nm, holder) {.name = nm, .flags = DD_INT | DD_GLOBAL, .default_text = "-1", .global_addr = &holder}

// DictInit gives the disp_data entry its members by index 1, so the order of these two entries
// matters.
DD_TABLE g_obj_ref_members[] = {
    {.name = "override_color", .flags = DD_INT | DD_GLOBAL, .default_text = "-1", .global_addr = &g_override_color},
    {.name = "disp_data", .flags = DD_RECORD | DD_POINTER | DD_ALIAS, .offset = offsetof(dl_obj_ref, dd)},
};

DD_TABLE g_vyk_dd = {.name = "dl_data", .flags = DD_RECORD | DD_POINTER, .size = sizeof(vyk_dl_data),
                     .members = g_vyk_members, .member_count = 6};

// The order counts where a callback needs what was read before it: dl_block_mem_size stands before
// list, whose level takes over the block size. The holders do not write to the head;
// head_after_read applies them.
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

// Completes the tables with what cannot be written in their initialisers: members that come from
// functions of the colour and model code, and references that run in a circle. The indices used
// here are positions in the tables above and have to follow any change to them.
struct DictInit {
  DictInit() {
    g_tokens[T_ARC3].after_alloc = arc3_after_alloc;
    g_tok_ref_color[1].members = tvri_ref_color_flt_dd()->members;
    g_tok_ref_color[1].member_count = tvri_ref_color_flt_dd()->member_count;
    g_tok_obj_disp_data[2].members = tvri_disp_data_short_dd();
    g_obj_ref_members[1].members = tvri_disp_data_short_dd();
    // The display list of a complex entry: the head's entries (this head
    // has no persistence reference nor unnamed entries to leave out).
    DD_TABLE& arg0 = g_tok_complex[COUNT_OF(g_tok_complex) - 1];
    // A nested list is read with the same entries as an outer one. Its after_read stays
    // complex_list_after_read, as set in the table.
    arg0.members = g_head_members;
    arg0.member_count = COUNT_OF(g_head_members);
    arg0.after_alloc = head_after_alloc;
    g_vyk_members[0] = {.name = "appl_type", .flags = DD_INT, .offset = offsetof(vyk_dl_data, appl_type)};
    g_vyk_members[1] = {.name = "dl_type", .flags = DD_INT, .offset = offsetof(vyk_dl_data, dl_type)};
    g_vyk_members[2] = {.name = "dl_id", .flags = DD_INT, .offset = offsetof(vyk_dl_data, dl_id)};
    g_vyk_members[3] = {.name = "num_keys", .flags = DD_INT, .offset = offsetof(vyk_dl_data, num_keys)};
    // Read: num_keys never passes the keys allocated (the data-file read's
    // rule), which the children's sort relies on.
    g_vyk_members[4] = {.name = "key_list", .flags = DD_INT | DD_COUNTED_PTR, .length_field = "num_keys",
                        .offset = offsetof(vyk_dl_data, key_list)};
    g_vyk_members[5] = {.name = "dl_hdr", .flags = DD_RECORD | DD_ALIAS, .members = &g_head_dd,
                        .offset = offsetof(vyk_dl_data, dl_hdr)};
  }
};

void init_once() {
  // A local static is constructed once even if several threads arrive together; the others wait
  // until the tables are complete.
  static DictInit once;
  (void)once;
}

// Takes its colour from the shared holder, so it has to run before another override_color entry is
// read. A negative value gives a null colour; 0 and above is looked up for the release of the
// file.
void settle_obj_ref(ref_color** color, disp_data** dd) {
  if (*dd) tvri_mdd_add(dd, 0);
  *color = g_override_color < 0 ? nullptr : tvri_mdd_read_color(g_override_color, release());
}

int obj_disp_data_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  // The head's o_data is treated like a DL_OBJ_DISP_DATA token; only the place of the two pointers
  // differs.
  auto* r = static_cast<dl_obj_ref*>(record);
  settle_obj_ref(reinterpret_cast<ref_color**>(&r->color), &r->dd);
  return 0;
}

int ref_color_flt_after_read(void*, DD_TABLE*, ugc_file*, int) {
  // As with the old arcs, the record passed in is a holder, so the token comes from current_token.
  // The colour stored is a shared one, and the row for DL_REF_COLOR has no function to free it.
  auto* t = reinterpret_cast<dl_ref_color_token*>(t_read->current_token);
  if (!t || t->base.header.type != DL_REF_COLOR) return 0;
  ref_color d;
  tvri_color_widen(&g_color_flt, &d);
  t->color = tvri_color_prop_share(&d, 0, 1, 0);
  return 0;
}

}  // namespace

// ---- Interface ----

DD_TABLE* tvri_dl_head_dd() {
  // The table is reached through this function so that DictInit has completed it first; the two
  // functions below do the same.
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
  // Null for a kind without a dictionary: T_NONE is -1, while real slots start at 0.
  return slot < 0 ? nullptr : &g_tokens[slot];
}

int tvri_dl_complex_seen() { return t_read->complex_seen ? 1 : 0; }
void tvri_dl_complex_seen_clear() { t_read->complex_seen = false; }

// Guards the shared holders and the state of the data-file layer. The mutex is not recursive:
// tvri_tvr_stream_open, tvri_tvr_stream_close and tvri_open_ugc_by_name lock it themselves and
// must not be called while the same thread holds it.
std::mutex& tvri_dl_read_lock() {
  static std::mutex m;
  return m;
}

// To be called before a read, on the thread that does the reading, since the state belongs to the
// thread. A read that ended early can leave levels on the stack whose block pointers lead into
// released records, so everything is set back here.
void tvri_dl_read_begin() {
  init_once();
  t_read->stack.clear();
  t_read->pending_size = 0;
  t_read->block_size = DL_BLOCK_SIZE;
  t_read->damaged = false;
  t_read->current_token = nullptr;
  t_read->header_read = false;
  t_read->last_record = nullptr;
  t_read->carving = false;
  // A size announced in an earlier read but never used must not reach the first token of this one.
  ugc_set_next_dl_block_size(0);
}

// Has to be done before a list is read: header_fits_record accepts only records whose allocation
// went through dl_block_data.
void tvri_dl_read_install() { vyk_bind_as("get_ugc_dl_data", &dl_block_data); }

// Asking clears the mark, so a second call returns 0 until new damage is found.
int tvri_dl_read_damaged() {
  int d = t_read->damaged ? 1 : 0;
  t_read->damaged = false;
  return d;
}

void tvri_dl_mark_damaged(const char* what) {
  // The first damage is reported; until the mark is cleared, later calls only set the error again.
  if (!t_read->damaged) dbg_err_warn("tvri_dl_read", "damaged display data: %s", what);
  t_read->damaged = true;
  ugc_set_error(99);  // ends the read
}

// Frees what the token owns outside the blocks; the token itself goes with its block. The kind in
// the header decides what is freed, so the header has to keep describing the record until then.
void tvri_dl_token_free_parts(dl_token* t) {
  const KindRow* r = kind_row(t->header.type);
  if (r && r->free_parts) r->free_parts(t);
}
