// Primitive data in data files: the stored forms of primitive records and
// of the persistence manager's primitive-data groups.
//
// As with the other stored forms (tvr_persist_forms.cpp), the data-file
// walker only ever sees plain stored records: writing converts each record
// of a block into its stored record, reading hands the stored records,
// checked field by field, to the record handlers of a group the segment
// opened. Everything a conversion needs (the colour written before, the
// counts of a tri-strip set's arrays) is a field of the stored record or of
// the writer on the caller's stack, so streams read and written at once by
// different threads share nothing.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_text.h"
#include "ugc/ugc_walk.h"

namespace {

// ---- Stored records ----
struct SPrim {  // "(empty_prim)"
  int32_t obj_type;
};
// Both line kinds share this layout and are told apart by obj_type. Like the other stored records
// it keeps obj_type first, because choose, alt_after_read and from_stored find the kind by reading
// the int32 at the record's own address. A new layout has to do the same.
struct SLine {  // 31, 126
  int32_t obj_type;
  float p1[3];
  float p2[3];
};
// In the data file the value goes by a different field name for each kind: id, classmask or rgba,
// as given in build. The obsolete colour is written under its own kind but comes back from
// from_stored as a TVR_T_PRIM_ECOLOR record.
struct SWord {  // 32 id, 98 class mask, 33 obsolete colour
  int32_t obj_type;
  uint32_t value;
};
struct SDouble {  // 60, 62, 63, 99
  int32_t obj_type;
  double value;
};
struct SThickness {  // 61
  int32_t obj_type;
  double thickness;
  int32_t space;
};
struct SSwitch {  // 64, 105
  int32_t obj_type;
  uint16_t value;
};
struct SSize {  // 36, 76
  int32_t obj_type;
  float value;
  int32_t space;
};
struct SMsspec {  // 73
  int32_t obj_type;
  // These are the twelve numbers tvrM4x3ToAppM4x3 produces, not a raw copy of the placement's
  // matrix. Reading turns them back with tvrAppM4x3ToM4x3, which can refuse them.
  double alignment[12];
  uint16_t displace_in_target;
  uint16_t rotate_in_target;
  uint16_t scale_in_target;
  uint32_t target_space;
};
struct SMultiLine {  // 37
  int32_t obj_type;
  // Copied from the block record for the file. On reading, from_stored ignores it here and in the
  // other layouts that have a size, taking counts from the arrays instead, so a wrong size cannot
  // change what is recorded.
  uint32_t size;
  // Six floats make one line, so two lines give 12. The field must equal the length of pts, or be
  // 0 with a null pts.
  int32_t n_floats;
  float* pts;
};
struct SMultiPoint {  // 75
  int32_t obj_type;
  uint32_t size;
  int32_t n_floats;
  int32_t taget_space;
  float* pts;
};
struct SArc {  // 39, 95 (radius is r_major)
  int32_t obj_type;
  uint32_t size;
  float radius;
  float r_minor;
  float angle1;
  float angle2;
  float center[3];
  // Stays null on the writing side. If an older file supplies it, from_stored widens the nine
  // floats to doubles, but a plane_orientation in the same record takes precedence.
  float* plane_rotation;       // older files only
  double* plane_orientation;
};
// What a null ref means depends on the kind. from_stored accepts a font record without a
// reference, but refuses a colour reference without one, as that record has no other colour to
// fall back on.
struct SRef {  // 77 colour reference, 59 font
  int32_t obj_type;
  TvrPersistRef* ref;
};
struct SSurfprop {  // 108
  int32_t obj_type;
  int32_t side;
  TvrPersistRef* p_surfprop;
};
struct SLinestyle {  // 35
  int32_t obj_type;
  TvrPersistRef* style;
  int32_t space;
};
struct SText {  // 67
  int32_t obj_type;
  uint32_t size;
  // Counted in bytes, not characters: from_stored compares it with twice the string's length
  // including its terminator.
  int32_t text_buf_size;
  wchar16* text_string;
  double start_point[3];
};
struct SImageref {  // 109
  int32_t obj_type;
  // Written from the block record but not taken back: from_stored leaves the live record's
  // imageIsCopy at 0.
  int32_t imageIsCopy;
  float origin[3];
  int32_t sub_rectangle[4];
  TvrPersistRef* p_image;
};
// When ref is set it decides the colour on reading, and rgba is merely the referenced colour as it
// stood at writing time. With a null ref, rgba is the colour itself.
struct SColor {  // 127, 96
  int32_t obj_type;
  uint32_t rgba;
  TvrPersistRef* ref;
};
// The polylines lie one after another in pts, and span holds the vertex count of each. Spans 3 and
// 2 mean five vertices, so n_floats must be 15; from_stored refuses any other figure.
struct SMultiPoly {  // 38
  int32_t obj_type;
  uint32_t size;
  uint16_t n_spans;
  int32_t* span;
  int32_t n_floats;
  float* pts;
};
// The record owns its arrays. On writing they are moved in from a TvrStripAttributes, on reading
// the data-file layer allocates them, and in both cases they go when the record is freed through
// its dictionary entry.
struct STriStrip {  // 84
  int32_t obj_type;
  uint32_t size;
  int32_t num_offsets;
  int32_t n_strips;
  // Running vertex totals, not sizes per strip: strips of 4 and 3 vertices are held as 4, 7.
  // tristrip_from_stored takes differences to get the counts back.
  int32_t* p_accum_set_size;
  uint16_t surface_of_solid;   // older files only; 0xFFFF when absent
  uint16_t tristripset_attribs;
  uint32_t real_faces;
  uint32_t solid_id;
  int32_t calc_uv_revision;
  uint32_t coloring_directives;
  // Reading goes by this mask and by coloring_directives. The mv_ twins of both are written with
  // the same values but are not consulted on reading, and neither are num_offsets and
  // calc_uv_revision.
  uint32_t oa_bit_mask;
  uint32_t mv_coloring_directives;
  uint32_t mv_oa_bitmask;
  int32_t mv_n_xyz_floats;
  float* mv_p_xyz;
  int32_t mv_n_xyzNxNyNz_floats;
  float* mv_p_xyzNxNyNz;
  int32_t mv_n_vertex_uv_front_floats;
  float* mv_p_vertex_uv_front;
  int32_t mv_n_vertex_uv_back_floats;
  float* mv_p_vertex_uv_back;
  int32_t mv_n_edge_types;
  int32_t* mv_p_edge_types;
  TvrPersistRef* mv_surface_colorref_front;
  uint32_t mv_surface_rgba_front;
  TvrPersistRef* mv_surface_colorref_back;
  uint32_t mv_surface_rgba_back;
};

// One link of a block's record list. value points to one of the stored layouts above, and which
// one is known only from the kind in its first word.
struct SNode {
  void* value;
  SNode* next_primitive;
};
// The stored form of one block. The flags and count describe the block for the file;
// segment_from_stored follows the list alone and lets the newly opened group build its own header.
struct SPrimdata {
  int32_t obj_type;
  uint32_t has_ptrs;
  uint32_t has_delete;
  uint32_t has_shade;
  uint32_t count;
  SNode* next_primitive;
};
struct SContainer {
  SPrimdata* tvr_primdata;
};
// Pairs a segment, named by a persistent reference, with the stored block of one level of detail.
// Both pointers belong to the table and are released by free_table.
struct SSegref {
  TvrPersistRef* p_seg_persistref;
  SContainer primdata_container;
};
struct SGroup {
  double lod_value;
  // Counts the entries filled, which on writing can be fewer than were allocated, since pairs
  // without a block are skipped.
  int32_t n_segrefs;
  SSegref* segref_array;
};
struct SGroupTable {
  int32_t n_groups;
  SGroup* tvr_primdata_groups_arr;
};

// ---- Dictionaries ----
enum { kAlternatives = 30 };
// Indexed by the number alternative_of returns. The numbers there, the first argument of each alt
// call in build and the literal 27 in tristrip_to_stored must stay in step, or a record is walked
// and freed with another layout.
DD_TABLE g_alt[kAlternatives];
// The tri-strip set fills its row exactly: 27 fields plus obj_type make 28. alt goes by the length
// of its list, so a further field there needs a larger second dimension.
DD_TABLE g_alt_members[kAlternatives][28];
DD_TABLE g_node_members[2];
DD_TABLE g_node_dd;
DD_TABLE g_primdata_members[6];
DD_TABLE g_primdata_dd;
DD_TABLE g_container_members[1];
DD_TABLE g_segref_members[2];
DD_TABLE g_group_members[3];
DD_TABLE g_table_members[2];
DD_TABLE g_table_dd;

// Kind to its alternative; every kind without one is "(empty_prim)" (0).
int alternative_of(int32_t kind) {
  // A kind added here also needs its alt entry in build and its cases in to_stored and
  // from_stored. Until then it falls to 0 and shares the empty record's entry.
  switch (kind) {
    case TVR_T_PRIM_LINE: return 1;
    case TVR_T_PRIM_ID: return 2;
    case TVR_T_PRIM_MULTI_LINE: return 3;
    case TVR_T_PRIM_CLASS_MASK: return 4;
    case TVR_T_PRIM_TEXT_HEIGHT: return 5;
    case TVR_T_PRIM_TEXT_THICKNESS: return 6;
    case TVR_T_PRIM_TEXT_ROTANGLE: return 7;
    case TVR_T_PRIM_TEXT_SLANTANGLE: return 8;
    case TVR_T_PRIM_TEXT_WIDTHFACTOR: return 9;
    case TVR_T_PRIM_TEXT_MIRRORED: return 10;
    case TVR_T_PRIM_TEXT_UNDERLINED: return 11;
    case TVR_T_PRIM_POINT_SIZE: return 12;
    case TVR_T_PRIM_LINEWIDTH: return 13;
    case TVR_T_PRIM_COLOR_OBSOLETE: return 14;
    case TVR_T_PRIM_MSSPEC: return 15;
    case TVR_T_PRIM_MULTI_POINT: return 16;
    case TVR_T_PRIM_ARC: return 17;
    case TVR_T_PRIM_ELLIPTIC_ARC: return 18;
    case TVR_T_PRIM_COLORREF_OBSOLETE: return 19;
    case TVR_T_PRIM_SURFPROP: return 20;
    case TVR_T_PRIM_LINESTYLE: return 21;
    case TVR_T_PRIM_TEXT_FONT: return 22;
    case TVR_T_PRIM_TEXT: return 23;
    case TVR_T_PRIM_IMAGEREF: return 24;
    case TVR_T_PRIM_TEXT_COLOR: return 25;
    case TVR_T_PRIM_MULTI_POLYLINE: return 26;
    case TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT: return 27;
    case TVR_T_PRIM_MULTISPACELINE: return 28;
    case TVR_T_PRIM_ECOLOR: return 29;
    default: return 0;
  }
}

// Picks the dictionary entry from the kind word of the record itself, both for the walker and for
// free_primdata. A null value has no entry.
DD_TABLE* choose(void* data, void*) {
  return data ? &g_alt[alternative_of(*static_cast<int32_t*>(data))] : nullptr;
}

#define OFF(T, f) static_cast<int32_t>(offsetof(T, f))

// The default text must suit the field's type, which is why the float and double fields pass "0.0"
// in place of the integer default.
DD_TABLE val(const char* name, uint32_t flags, int32_t offset, const char* def = "0") {
  return {.name = name, .flags = flags, .default_text = def, .offset = offset};
}
DD_TABLE fixed(const char* name, uint32_t kind, int32_t n, int32_t offset) {
  return {.name = name, .flags = kind | DD_FIXED, .default_text = kind == DD_INT ? "0" : "0.0",
          .dims = {n}, .offset = offset};
}
// An array through a pointer whose count is the int32 member just before it.
DD_TABLE counted(const char* name, uint32_t kind, const char* length, int32_t offset) {
  // length names the count by its field name within the same record, so the string must match the
  // name given to that field's own val entry.
  return {.name = name, .flags = kind | DD_COUNTED_PTR, .default_text = "NULL",
          .length_field = length, .offset = offset};
}
DD_TABLE fixed_ptr(const char* name, uint32_t kind, int32_t n, int32_t offset) {
  return {.name = name, .flags = kind | DD_FIXED_PTR, .default_text = "NULL", .dims = {n},
          .offset = offset};
}
// An arc without an orientation writes none (a shape alone would read back
// as nine zeros).
int has_orientation(void* record) { return static_cast<SArc*>(record)->plane_orientation != nullptr; }
DD_TABLE orientation_entry() {
  // copy_array gives null for an arc without an orientation, and has_orientation then keeps the
  // field out of the file. On reading, a missing field leaves the pointer null, which from_stored
  // passes on as no orientation.
  DD_TABLE e = fixed_ptr("plane_orientation", DD_DOUBLE, 9, OFF(SArc, plane_orientation));
  e.flags |= DD_OPTIONAL;
  e.present = has_orientation;
  return e;
}

// A record read through one alternative must carry a kind of that
// alternative: any other is cleared to an empty record (its arrays freed),
// so the record is never taken for another layout.
int alt_after_read(void* record, DD_TABLE* entry, ugc_file*, int) {
  auto* kind = static_cast<int32_t*>(record);
  // Suppose a "(prim_line)" record claims the multi-line kind: without this test from_stored would
  // take coordinate bytes for the pts pointer. Cleared, the record has kind 0, which from_stored
  // skips without an error. An unknown kind under "(empty_prim)" passes here and is refused there.
  if (&g_alt[alternative_of(*kind)] == entry) return 1;
  ugc_free_struct(entry, record, 0);
  std::memset(record, 0, static_cast<size_t>(entry->size));
  return 1;
}

template <class T>
void alt(int index, const char* name, std::initializer_list<DD_TABLE> fields) {
  // The member row is static because the finished entry keeps a pointer to it. The initializer
  // list lives only for the duration of the call, so its entries are copied.
  DD_TABLE* m = g_alt_members[index];
  int k = 0;
  // Placed first for every alternative at offset 0, so T must begin with its obj_type.
  m[k++] = val("obj_type", DD_INT, 0);
  for (const DD_TABLE& f : fields) m[k++] = f;
  g_alt[index] = {.name = name, .flags = DD_RECORD | DD_POINTER, .after_read = alt_after_read,
                  .size = sizeof(T), .members = m, .member_count = k};
}

// Fills the tables from the innermost records outwards to the group table. The names are those
// found in data files, so renaming a field or an alternative changes what can be read back. ensure
// runs this before the first read or write.
void build() {
  alt<SPrim>(0, "(empty_prim)", {});
  alt<SLine>(1, "(prim_line)", {fixed("p1", DD_FLOAT, 3, OFF(SLine, p1)),
                                fixed("p2", DD_FLOAT, 3, OFF(SLine, p2))});
  alt<SWord>(2, "(prim_id)", {val("id", DD_UINT, OFF(SWord, value))});
  alt<SMultiLine>(3, "(prim_multiline)",
                  {val("size", DD_UINT, OFF(SMultiLine, size)),
                   val("n_floats", DD_INT, OFF(SMultiLine, n_floats)),
                   counted("pts", DD_FLOAT, "n_floats", OFF(SMultiLine, pts))});
  alt<SWord>(4, "(prim_classmask)", {val("classmask", DD_UINT, OFF(SWord, value))});
  alt<SDouble>(5, "(prim_textheight)", {val("height", DD_DOUBLE, OFF(SDouble, value), "0.0")});
  alt<SThickness>(6, "(prim_textthickness)",
                  {val("thickness", DD_DOUBLE, OFF(SThickness, thickness), "0.0"),
                   val("space", DD_INT, OFF(SThickness, space))});
  alt<SDouble>(7, "(prim_textrotangle)", {val("rot_angle", DD_DOUBLE, OFF(SDouble, value), "0.0")});
  alt<SDouble>(8, "(prim_textslantangle)",
               {val("slant_angle", DD_DOUBLE, OFF(SDouble, value), "0.0")});
  alt<SDouble>(9, "(prim_textwidthfactor)",
               {val("width_factor", DD_DOUBLE, OFF(SDouble, value), "0.0")});
  alt<SSwitch>(10, "(prim_textmirrored)", {val("mirrored", DD_USHORT, OFF(SSwitch, value))});
  alt<SSwitch>(11, "(prim_textunderlined)", {val("underlined", DD_USHORT, OFF(SSwitch, value))});
  alt<SSize>(12, "(prim_pointsize)", {val("diameter", DD_FLOAT, OFF(SSize, value), "0.0"),
                                      val("space", DD_INT, OFF(SSize, space))});
  alt<SSize>(13, "(prim_linewidth)", {val("width", DD_FLOAT, OFF(SSize, value), "0.0"),
                                      val("space", DD_INT, OFF(SSize, space))});
  alt<SWord>(14, "(prim_color)", {val("rgba", DD_UINT, OFF(SWord, value))});
  alt<SMsspec>(15, "(prim_msspec)",
               {fixed("alignment", DD_DOUBLE, 12, OFF(SMsspec, alignment)),
                val("displace_in_target", DD_USHORT, OFF(SMsspec, displace_in_target)),
                val("rotate_in_target", DD_USHORT, OFF(SMsspec, rotate_in_target)),
                val("scale_in_target", DD_USHORT, OFF(SMsspec, scale_in_target)),
                val("target_space", DD_UINT, OFF(SMsspec, target_space))});
  alt<SMultiPoint>(16, "(prim_multipoint)",
                   {val("size", DD_UINT, OFF(SMultiPoint, size)),
                    val("n_floats", DD_INT, OFF(SMultiPoint, n_floats)),
                    val("taget_space", DD_INT, OFF(SMultiPoint, taget_space)),
                    counted("pts", DD_FLOAT, "n_floats", OFF(SMultiPoint, pts))});
  // Both arc kinds get a copy of this entry, so the flag has to be set before the alt calls below.
  DD_TABLE legacy = fixed_ptr("plane_rotation", DD_FLOAT, 9, OFF(SArc, plane_rotation));
  legacy.flags |= DD_NO_WALK;  // accepted on reading, never written
  alt<SArc>(17, "(prim_arc)",
            {val("size", DD_UINT, OFF(SArc, size)), val("radius", DD_FLOAT, OFF(SArc, radius), "0.0"),
             val("angle1", DD_FLOAT, OFF(SArc, angle1), "0.0"),
             val("angle2", DD_FLOAT, OFF(SArc, angle2), "0.0"),
             fixed("center", DD_FLOAT, 3, OFF(SArc, center)), legacy,
             orientation_entry()});
  alt<SArc>(18, "(prim_ellipticarc)",
            {val("size", DD_UINT, OFF(SArc, size)),
             val("r_major", DD_FLOAT, OFF(SArc, radius), "0.0"),
             val("r_minor", DD_FLOAT, OFF(SArc, r_minor), "0.0"),
             val("angle1", DD_FLOAT, OFF(SArc, angle1), "0.0"),
             val("angle2", DD_FLOAT, OFF(SArc, angle2), "0.0"),
             fixed("center", DD_FLOAT, 3, OFF(SArc, center)), legacy,
             orientation_entry()});
  alt<SRef>(19, "(prim_colorref)", {itvrPersistRefEntry("p_clrref", OFF(SRef, ref))});
  alt<SSurfprop>(20, "(prim_surfprop)",
                 {val("side", DD_INT, OFF(SSurfprop, side)),
                  itvrPersistRefEntry("p_surfprop", OFF(SSurfprop, p_surfprop))});
  alt<SLinestyle>(21, "(prim_linestyle)", {itvrPersistRefEntry("style", OFF(SLinestyle, style)),
                                           val("space", DD_INT, OFF(SLinestyle, space))});
  alt<SRef>(22, "(prim_font)", {itvrPersistRefEntry("p_font", OFF(SRef, ref))});
  alt<SText>(23, "(prim_text)",
             {val("size", DD_UINT, OFF(SText, size)),
              val("text_buf_size", DD_INT, OFF(SText, text_buf_size)),
              val("text_string", DD_WSTRING | DD_POINTER, OFF(SText, text_string), "NULL"),
              fixed("start_point", DD_DOUBLE, 3, OFF(SText, start_point))});
  alt<SImageref>(24, "(prim_imageref)",
                 {val("imageIsCopy", DD_INT, OFF(SImageref, imageIsCopy)),
                  fixed("origin", DD_FLOAT, 3, OFF(SImageref, origin)),
                  fixed("sub_rectangle", DD_INT, 4, OFF(SImageref, sub_rectangle)),
                  itvrPersistRefEntry("p_image", OFF(SImageref, p_image))});
  alt<SColor>(25, "(prim_textcolor)", {val("text_rgba", DD_UINT, OFF(SColor, rgba)),
                                       itvrPersistRefEntry("p_text_colorref", OFF(SColor, ref))});
  // The span count is a 16-bit word: the array is read into an int32 count.
  alt<SMultiPoly>(26, "(prim_multipoly)",
                  {val("size", DD_UINT, OFF(SMultiPoly, size)),
                   val("n_spans", DD_USHORT, OFF(SMultiPoly, n_spans)),
                   counted("span", DD_INT, "n_spans", OFF(SMultiPoly, span)),
                   val("n_floats", DD_INT, OFF(SMultiPoly, n_floats)),
                   counted("pts", DD_FLOAT, "n_floats", OFF(SMultiPoly, pts))});
  // The default 65535 is the 0xFFFF that tristrip_from_stored takes as absent. The writer leaves
  // the member at 0, which does not matter because DD_NO_WALK keeps it out of the file; a written
  // 0 would clear the solid switch in tristripset_attribs on reading.
  DD_TABLE sos = val("surface_of_solid", DD_USHORT | DD_NO_WALK, OFF(STriStrip, surface_of_solid),
                     "65535");
  alt<STriStrip>(
      27, "(prim_tristripsetwithatt)",
      {val("size", DD_UINT, OFF(STriStrip, size)),
       val("num_offsets", DD_INT, OFF(STriStrip, num_offsets)),
       val("n_strips", DD_INT, OFF(STriStrip, n_strips)),
       counted("p_accum_set_size", DD_INT, "n_strips", OFF(STriStrip, p_accum_set_size)), sos,
       val("tristripset_attribs", DD_USHORT, OFF(STriStrip, tristripset_attribs)),
       val("real_faces", DD_UINT, OFF(STriStrip, real_faces)),
       val("solid_id", DD_UINT, OFF(STriStrip, solid_id)),
       val("calc_uv_revision", DD_INT, OFF(STriStrip, calc_uv_revision)),
       val("coloring_directives", DD_UINT, OFF(STriStrip, coloring_directives)),
       val("oa_bit_mask", DD_UINT, OFF(STriStrip, oa_bit_mask)),
       val("mv_coloring_directives", DD_UINT, OFF(STriStrip, mv_coloring_directives)),
       val("mv_oa_bitmask", DD_UINT, OFF(STriStrip, mv_oa_bitmask)),
       val("mv_n_xyz_floats", DD_INT, OFF(STriStrip, mv_n_xyz_floats)),
       counted("mv_p_xyz", DD_FLOAT, "mv_n_xyz_floats", OFF(STriStrip, mv_p_xyz)),
       val("mv_n_xyzNxNyNz_floats", DD_INT, OFF(STriStrip, mv_n_xyzNxNyNz_floats)),
       counted("mv_p_xyzNxNyNz", DD_FLOAT, "mv_n_xyzNxNyNz_floats", OFF(STriStrip, mv_p_xyzNxNyNz)),
       val("mv_n_vertex_uv_front_floats", DD_INT, OFF(STriStrip, mv_n_vertex_uv_front_floats)),
       counted("mv_p_vertex_uv_front", DD_FLOAT, "mv_n_vertex_uv_front_floats",
               OFF(STriStrip, mv_p_vertex_uv_front)),
       val("mv_n_vertex_uv_back_floats", DD_INT, OFF(STriStrip, mv_n_vertex_uv_back_floats)),
       counted("mv_p_vertex_uv_back", DD_FLOAT, "mv_n_vertex_uv_back_floats",
               OFF(STriStrip, mv_p_vertex_uv_back)),
       val("mv_n_edge_types", DD_INT, OFF(STriStrip, mv_n_edge_types)),
       counted("mv_p_edge_types", DD_INT, "mv_n_edge_types", OFF(STriStrip, mv_p_edge_types)),
       itvrPersistRefEntry("mv_surface_colorref_front", OFF(STriStrip, mv_surface_colorref_front)),
       val("mv_surface_rgba_front", DD_UINT, OFF(STriStrip, mv_surface_rgba_front)),
       itvrPersistRefEntry("mv_surface_colorref_back", OFF(STriStrip, mv_surface_colorref_back)),
       val("mv_surface_rgba_back", DD_UINT, OFF(STriStrip, mv_surface_rgba_back))});
  alt<SLine>(28, "(prim_multispaceline)", {fixed("p1", DD_FLOAT, 3, OFF(SLine, p1)),
                                           fixed("p2", DD_FLOAT, 3, OFF(SLine, p2))});
  alt<SColor>(29, "(prim_ecolor)", {val("rgba", DD_UINT, OFF(SColor, rgba)),
                                    itvrPersistRefEntry("p_colorref", OFF(SColor, ref))});

  // value can be any of the 30 alternatives, so its size is that of a pointer and the layout comes
  // from g_alt. Writing selects the entry through choose.
  g_node_members[0] = {.name = "value", .flags = DD_RECORD | DD_POINTER | DD_VARIANT,
                       .default_text = "NULL", .size = sizeof(void*), .members = g_alt,
                       .member_count = kAlternatives, .chooser = choose,
                       .offset = OFF(SNode, value)};
  // The list type refers to itself here. Taking the address of g_node_dd before it is filled just
  // below is fine, because nothing follows the pointer until build is done.
  g_node_members[1] = {.name = "next_primitive", .flags = DD_RECORD | DD_POINTER | DD_LINKED | DD_ALIAS,
                       .default_text = "NULL", .members = &g_node_dd,
                       .offset = OFF(SNode, next_primitive)};
  g_node_dd = {.name = "next_primitive", .flags = DD_RECORD | DD_POINTER | DD_LINKED,
               .size = sizeof(SNode), .members = g_node_members, .member_count = 2};
  g_primdata_members[0] = val("obj_type", DD_INT, OFF(SPrimdata, obj_type));
  g_primdata_members[1] = val("has_ptrs", DD_UINT, OFF(SPrimdata, has_ptrs));
  g_primdata_members[2] = val("has_delete", DD_UINT, OFF(SPrimdata, has_delete));
  g_primdata_members[3] = val("has_shade", DD_UINT, OFF(SPrimdata, has_shade));
  g_primdata_members[4] = val("count", DD_UINT, OFF(SPrimdata, count));
  g_primdata_members[5] = {.name = "next_primitive", .flags = DD_RECORD | DD_POINTER | DD_ALIAS,
                           .default_text = "NULL", .members = &g_node_dd,
                           .offset = OFF(SPrimdata, next_primitive)};
  g_primdata_dd = {.name = "tvr_primdata", .flags = DD_RECORD | DD_POINTER,
                   .size = sizeof(SPrimdata), .members = g_primdata_members, .member_count = 6};
  g_container_members[0] = {.name = "tvr_primdata", .flags = DD_RECORD | DD_POINTER | DD_ALIAS,
                            .default_text = "NULL", .members = &g_primdata_dd,
                            .offset = OFF(SContainer, tvr_primdata)};
  g_segref_members[0] = itvrPersistRefEntry("p_seg_persistref", OFF(SSegref, p_seg_persistref));
  g_segref_members[1] = {.name = "primdata_container", .flags = DD_RECORD, .size = sizeof(SContainer),
                         .members = g_container_members, .member_count = 1,
                         .offset = OFF(SSegref, primdata_container)};
  g_group_members[0] = val("lod_value", DD_DOUBLE, OFF(SGroup, lod_value), "16.0");
  g_group_members[1] = val("n_segrefs", DD_INT, OFF(SGroup, n_segrefs));
  g_group_members[2] = {.name = "segref_array", .flags = DD_RECORD | DD_COUNTED_PTR,
                        .length_field = "n_segrefs", .size = sizeof(SSegref),
                        .members = g_segref_members, .member_count = 2,
                        .offset = OFF(SGroup, segref_array)};
  g_table_members[0] = val("n_groups", DD_INT, OFF(SGroupTable, n_groups));
  g_table_members[1] = {.name = "tvr_primdata_groups_arr", .flags = DD_RECORD | DD_COUNTED_PTR,
                        .length_field = "n_groups", .size = sizeof(SGroup),
                        .members = g_group_members, .member_count = 3,
                        .offset = OFF(SGroupTable, tvr_primdata_groups_arr)};
  g_table_dd = {.name = "tvr_primdata_group_table", .flags = DD_RECORD, .size = sizeof(SGroupTable),
                .members = g_table_members, .member_count = 2};
}

void ensure() {
  // Two threads may start their first read or write together; call_once makes the second wait
  // until the tables are complete. Nothing in this code changes them afterwards, so they can be
  // shared without a lock.
  static std::once_flag once;
  std::call_once(once, build);
}

// ---- Freeing ----
// The list is freed element by element: a long list must not recurse.
void free_primdata(SPrimdata* p) {
  if (!p) return;
  // The list is cut off its head first, so that the dictionary free at the end finds a null
  // next_primitive and does not walk the nodes this loop has already released.
  SNode* n = p->next_primitive;
  p->next_primitive = nullptr;
  while (n) {
    SNode* next = n->next_primitive;
    // The kind must still be intact at this point, because it selects the layout whose arrays and
    // references are freed along with the record.
    if (n->value) ugc_free_struct(choose(n->value, nullptr), n->value, 1);
    rlsmem(n);
    n = next;
  }
  ugc_free_struct(&g_primdata_dd, p, 1);
}

template <class T>
int32_t read_length(const T* array);

// By hand, bounded by what was allocated: a count field of a damaged file
// may name more elements than were read.
void free_table(SGroupTable* t) {
  // The member entry only refers to the reference's dictionary; dd_target gives the entry it
  // stands for, which is what freeing a whole reference needs.
  DD_TABLE* ref_dd = const_cast<DD_TABLE*>(dd_target(&g_segref_members[0]));
  // A null array has length 0, so a table whose read failed early is handled without a special
  // case. If the file says 1000 groups but 3 were allocated, the loop stops at 3.
  const int32_t groups = std::min(t->n_groups, read_length(t->tvr_primdata_groups_arr));
  for (int32_t g = 0; g < groups; ++g) {
    SGroup& grp = t->tvr_primdata_groups_arr[g];
    // The smaller figure wins in both directions: a damaged file may count too many, while the
    // writer may have filled fewer entries than it allocated.
    const int32_t refs = std::min(grp.n_segrefs, read_length(grp.segref_array));
    for (int32_t k = 0; k < refs; ++k) {
      SSegref& r = grp.segref_array[k];
      free_primdata(r.primdata_container.tvr_primdata);
      if (r.p_seg_persistref) ugc_free_struct(ref_dd, r.p_seg_persistref, 1);
    }
    rlsmem(grp.segref_array);
  }
  rlsmem(t->tvr_primdata_groups_arr);
  // The table itself sits on the caller's stack; clearing it leaves no pointers to released memory
  // behind.
  std::memset(t, 0, sizeof *t);
}

template <class T>
T* new_stored(int32_t kind) {
  // The zeroed memory is relied upon: to_stored fills just what a kind has, and the pointers left
  // null tell the dictionary's free and the reader that a part is absent.
  auto* s = static_cast<T*>(getmem(sizeof(T)));
  std::memset(s, 0, sizeof(T));
  s->obj_type = kind;
  return s;
}

template <class T>
T* copy_array(const T* src, int64_t n) {
  // Nothing to copy gives null rather than an empty allocation. The batch cases in to_stored then
  // set their count to 0, so that count and array agree in the file.
  if (!src || n <= 0) return nullptr;
  auto* d = static_cast<T*>(getmem(static_cast<int>(n * static_cast<int64_t>(sizeof(T)))));
  std::memcpy(d, src, static_cast<size_t>(n) * sizeof(T));
  return d;
}

// ---- Writing ----
struct Writer {
  TvrPersistMgr* mgr;
  // Colour and text colour each keep their own last value, as their records form separate
  // sequences. The value stands in when a colour reference cannot be found.
  uint32_t last_color = 0;       // the colour written before (colour kinds)
  uint32_t last_text_color = 0;
  // The index is shared with kDropped in announce, so the two must keep the same order.
  int32_t dropped[2] = {};       // symbol references, attributed polylines
  int32_t unknown = 0;
};

// A colour word into a reference and a colour: a negative word names a
// colour reference by its encoded index.
bool color_to_stored(Writer& w, uint32_t word, TvrPersistRef** ref, uint32_t* rgba,
                     const char* message) {
  *ref = nullptr;
  // The top bit decides. A word such as 0x00ff8040 is stored as it is with a null ref, while one
  // from 0x80000000 upwards is looked up as an encoded index.
  if (static_cast<int32_t>(word) >= 0) {
    *rgba = word;
    return true;
  }
  // On failure rgba is left untouched, so the caller has to supply a value. On success both the
  // reference and its present colour are stored.
  TvrColorref* c = nullptr;
  if (itvrColorrefFromIndex(word, &c) != TVR_OK || !c) {
    tvrSetStatus(TVR_FILE_ERROR, "%s", message);
    return false;
  }
  *ref = itvrPersistmgrNewRef(w.mgr, c);
  *rgba = c->rgba;
  return true;
}

TvrPersistRef* ref_of(Writer& w, void* object) {
  // A null object stays a null reference instead of getting an entry of its own, so the reader can
  // tell that nothing was set from a reference that fails to resolve.
  return object ? itvrPersistmgrNewRef(w.mgr, object) : nullptr;
}

void* tristrip_to_stored(Writer& w, TvrTriStripSet* r) {
  int32_t n = 0;
  int32_t* counts = nullptr;
  TvrStripAttributes sa{};
  // Either call may fail with part of its output made, hence both results are released here. A
  // null return makes primdata_to_stored leave the whole set out.
  if (itvrPrimAttrArrayToCounts(r, &n, &counts, nullptr) != TVR_OK ||
      itvrStripAttributesOfSet(r, n, counts, true, &sa) != TVR_OK) {
    rlsmem(counts);
    itvrStripAttributesFree(&sa);
    return nullptr;
  }
  auto* s = new_stored<STriStrip>(TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT);
  int64_t t = 0;
  int64_t edges = 0;
  for (int32_t i = 0; i < n; ++i) {
    t += counts[i];
    // A strip of c vertices has c - 1 edges between neighbours and c - 2 across, together 2c - 3.
    // Strips of 4 and 3 vertices give t = 7 and edges = 5 + 3 = 8. The reader repeats this sum to
    // check the array.
    edges += 2 * int64_t(counts[i]) - 3;
  }
  // Per-vertex colours and second edge values have no stored field: their
  // bits are not stored either.
  const uint32_t flags = r->oa_bit_mask & ~(TVR_ATT_FRONT_COLORS | TVR_ATT_BACK_COLORS |
                                            TVR_ATT_EDGE_VALUES2);
  s->size = static_cast<uint32_t>(tvrTriStripFullSize(r));
  s->num_offsets = r->num_offsets;
  s->n_strips = n;
  s->p_accum_set_size = copy_array(reinterpret_cast<const int32_t*>(r->p_accum_set_size), n);
  s->tristripset_attribs = r->tristripset_attribs;
  s->real_faces = r->real_faces;
  s->solid_id = static_cast<uint32_t>(r->solid_id);
  s->calc_uv_revision = r->calc_uv_revision;
  s->coloring_directives = s->mv_coloring_directives = r->coloring_directives;
  s->oa_bit_mask = s->mv_oa_bitmask = flags;
  // Moves an array instead of copying it. Setting the source to null hands ownership to the stored
  // record; otherwise itvrStripAttributesFree below would release memory the record still points
  // to.
  auto take = [](auto*& from, auto*& to, int32_t& count, int64_t n_floats) {
    to = from;
    from = nullptr;
    count = to ? static_cast<int32_t>(n_floats) : 0;
  };
  // Keeps the mask true to what is stored: a bit whose array turned out to be missing is removed
  // from both masks. The reader sizes the arrays by these bits.
  auto clear_absent = [&](const void* array, uint32_t bits) {
    if (!array) s->oa_bit_mask = s->mv_oa_bitmask = s->oa_bit_mask & ~bits;
  };
  // The float counts follow from t. With 7 vertices the positions take 21 floats, the interleaved
  // positions and normals 42, and each UV array 14.
  if (flags & TVR_ATT_POSITIONS) take(sa.positions, s->mv_p_xyz, s->mv_n_xyz_floats, 3 * t);
  if (flags & (TVR_ATT_NORMALS | TVR_ATT_NORMALS_IGNORED))
    take(sa.interleaved, s->mv_p_xyzNxNyNz, s->mv_n_xyzNxNyNz_floats, 6 * t);
  if (flags & TVR_ATT_FRONT_UV)
    take(sa.front_uv, s->mv_p_vertex_uv_front, s->mv_n_vertex_uv_front_floats, 2 * t);
  if (flags & TVR_ATT_BACK_UV)
    take(sa.back_uv, s->mv_p_vertex_uv_back, s->mv_n_vertex_uv_back_floats, 2 * t);
  if (flags & TVR_ATT_EDGE_TYPES) take(sa.edge_types, s->mv_p_edge_types, s->mv_n_edge_types, edges);
  clear_absent(s->mv_p_xyz, TVR_ATT_POSITIONS);
  clear_absent(s->mv_p_xyzNxNyNz, TVR_ATT_NORMALS | TVR_ATT_NORMALS_IGNORED);
  clear_absent(s->mv_p_vertex_uv_front, TVR_ATT_FRONT_UV);
  clear_absent(s->mv_p_vertex_uv_back, TVR_ATT_BACK_UV);
  clear_absent(s->mv_p_edge_types, TVR_ATT_EDGE_TYPES);
  bool ok = true;
  // The surface colours are read from sa, so this must come before itvrStripAttributesFree. If the
  // front colour fails, the back one is not tried and the record is given up.
  if (flags & TVR_ATT_FRONT_SURFACE_COLOR)
    ok = color_to_stored(w, sa.front_surface_color, &s->mv_surface_colorref_front,
                         &s->mv_surface_rgba_front, "_create_ecolor_pref: could not locate TvrColoref");
  if (ok && (flags & TVR_ATT_BACK_SURFACE_COLOR))
    ok = color_to_stored(w, sa.back_surface_color, &s->mv_surface_colorref_back,
                         &s->mv_surface_rgba_back, "_create_ecolor_pref: could not locate TvrColoref");
  itvrStripAttributesFree(&sa);
  rlsmem(counts);
  if (!ok) {
    // Frees the half-built record with everything already moved into it, including a front colour
    // reference. The entry is named directly because the kind is fixed here.
    ugc_free_struct(&g_alt[27], s, 1);
    return nullptr;
  }
  return s;
}

// The stored record of one block record; null when it cannot be stored.
void* to_stored(Writer& w, void* record) {
  const int32_t kind = *static_cast<int32_t*>(record);
  // Each case copies one live layout into its stored one, and object pointers become persistent
  // references, since an address means nothing in a file. The two layouts differ in member order
  // and width, so they cannot be copied whole.
  switch (kind) {
    case TVR_T_PRIM_LINE:
    case TVR_T_PRIM_MULTISPACELINE: {
      auto* r = static_cast<TvrPrimLine*>(record);
      auto* s = new_stored<SLine>(kind);
      std::memcpy(s->p1, r->p1, sizeof s->p1);
      std::memcpy(s->p2, r->p2, sizeof s->p2);
      return s;
    }
    case TVR_T_PRIM_ID:
    case TVR_T_PRIM_CLASS_MASK:
    case TVR_T_PRIM_COLOR_OBSOLETE: {
      auto* s = new_stored<SWord>(kind);
      s->value = static_cast<TvrPrimWord*>(record)->value;
      return s;
    }
    case TVR_T_PRIM_TEXT_HEIGHT:
    case TVR_T_PRIM_TEXT_ROTANGLE:
    case TVR_T_PRIM_TEXT_SLANTANGLE:
    case TVR_T_PRIM_TEXT_WIDTHFACTOR: {
      auto* s = new_stored<SDouble>(kind);
      s->value = static_cast<TvrPrimDouble*>(record)->value;
      return s;
    }
    case TVR_T_PRIM_TEXT_THICKNESS: {
      auto* r = static_cast<TvrPrimThickness*>(record);
      auto* s = new_stored<SThickness>(kind);
      s->thickness = r->thickness;
      s->space = r->space;
      return s;
    }
    case TVR_T_PRIM_TEXT_MIRRORED:
    case TVR_T_PRIM_TEXT_UNDERLINED: {
      auto* s = new_stored<SSwitch>(kind);
      s->value = static_cast<uint16_t>(static_cast<TvrPrimSwitch*>(record)->value);
      return s;
    }
    case TVR_T_PRIM_POINT_SIZE:
    case TVR_T_PRIM_LINEWIDTH: {
      auto* r = static_cast<TvrPrimSize*>(record);
      auto* s = new_stored<SSize>(kind);
      s->value = r->value;
      s->space = r->space;
      return s;
    }
    case TVR_T_PRIM_MSSPEC: {
      const TvrPlacementDesc& p = static_cast<TvrPrimMsspec*>(record)->msspec;
      auto* s = new_stored<SMsspec>(kind);
      tvrM4x3ToAppM4x3(&p.alignment, s->alignment);
      s->displace_in_target = static_cast<uint16_t>(p.displace_in_target);
      s->rotate_in_target = static_cast<uint16_t>(p.rotate_in_target);
      s->scale_in_target = static_cast<uint16_t>(p.scale_in_target);
      s->target_space = p.target_space;
      return s;
    }
    case TVR_T_PRIM_MULTI_LINE: {
      auto* r = static_cast<TvrPrimMultiLine*>(record);
      auto* s = new_stored<SMultiLine>(kind);
      s->size = static_cast<uint32_t>(r->size);
      // Derived from the record's count, not from its byte size. Two lines give 12 floats.
      s->n_floats = static_cast<int32_t>(6 * r->count);
      s->pts = copy_array(r->pts, s->n_floats);
      if (!s->pts) s->n_floats = 0;
      return s;
    }
    case TVR_T_PRIM_MULTI_POINT: {
      auto* r = static_cast<TvrPrimMultiPoint*>(record);
      auto* s = new_stored<SMultiPoint>(kind);
      s->size = static_cast<uint32_t>(r->size);
      s->n_floats = static_cast<int32_t>(3 * r->count);
      s->taget_space = r->taget_space;
      s->pts = copy_array(r->pts, s->n_floats);
      if (!s->pts) s->n_floats = 0;
      return s;
    }
    case TVR_T_PRIM_MULTI_POLYLINE: {
      auto* r = static_cast<TvrPrimMultiPolyline*>(record);
      auto* s = new_stored<SMultiPoly>(kind);
      s->size = static_cast<uint32_t>(r->size);
      int64_t total = 0;
      // The record has no total of its own, so the length of pts is summed from the spans: 3 and 2
      // give 5 vertices and 15 floats.
      for (uint32_t i = 0; i < r->n_spans; ++i) total += r->span[i];
      s->n_spans = static_cast<uint16_t>(r->n_spans);
      s->span = copy_array(reinterpret_cast<const int32_t*>(r->span), r->n_spans);
      s->n_floats = static_cast<int32_t>(3 * total);
      s->pts = copy_array(r->pts, s->n_floats);
      if (!s->pts) s->n_floats = 0;
      return s;
    }
    case TVR_T_PRIM_ARC:
    case TVR_T_PRIM_ELLIPTIC_ARC: {
      auto* s = new_stored<SArc>(kind);
      const double* orientation = nullptr;
      // The two arc kinds have different live layouts but share SArc, with r_major going into
      // radius. r_minor stays 0 for a plain arc.
      if (kind == TVR_T_PRIM_ARC) {
        auto* r = static_cast<TvrPrimArc*>(record);
        s->size = static_cast<uint32_t>(r->size);
        s->radius = r->radius;
        s->angle1 = r->angle1;
        s->angle2 = r->angle2;
        std::memcpy(s->center, r->center, sizeof s->center);
        orientation = r->plane_orientation;
      } else {
        auto* r = static_cast<TvrPrimEllipticArc*>(record);
        s->size = static_cast<uint32_t>(r->size);
        s->radius = r->r_major;
        s->r_minor = r->r_minor;
        s->angle1 = r->angle1;
        s->angle2 = r->angle2;
        std::memcpy(s->center, r->center, sizeof s->center);
        orientation = r->plane_orientation;
      }
      s->plane_orientation = copy_array(orientation, 9);
      return s;
    }
    case TVR_T_PRIM_COLORREF_OBSOLETE:
    case TVR_T_PRIM_TEXT_FONT: {
      auto* s = new_stored<SRef>(kind);
      s->ref = ref_of(w, static_cast<TvrPrimObjectRef*>(record)->object);
      return s;
    }
    case TVR_T_PRIM_SURFPROP: {
      auto* r = static_cast<TvrPrimSurfprop*>(record);
      auto* s = new_stored<SSurfprop>(kind);
      s->side = r->side;
      s->p_surfprop = ref_of(w, r->surfprop);
      return s;
    }
    case TVR_T_PRIM_LINESTYLE: {
      auto* r = static_cast<TvrPrimLinestyle*>(record);
      auto* s = new_stored<SLinestyle>(kind);
      s->style = ref_of(w, r->style);
      s->space = r->space;
      return s;
    }
    case TVR_T_PRIM_TEXT: {
      auto* r = static_cast<TvrPrimText*>(record);
      auto* s = new_stored<SText>(kind);
      s->size = static_cast<uint32_t>(r->size);
      s->text_buf_size = r->text_buf_size;
      if (r->text_string) {
        // The copy takes the characters up to and including the terminator, while text_buf_size
        // keeps the size of the record's buffer, which may be larger. The reader allows for this
        // difference.
        size_t len = std::char_traits<wchar16>::length(r->text_string);
        s->text_string = copy_array(r->text_string, static_cast<int64_t>(len) + 1);
      }
      std::memcpy(s->start_point, r->start_point, sizeof s->start_point);
      return s;
    }
    case TVR_T_PRIM_IMAGEREF: {
      auto* r = static_cast<TvrPrimImageref*>(record);
      auto* s = new_stored<SImageref>(kind);
      s->imageIsCopy = r->imageIsCopy;
      std::memcpy(s->origin, r->origin, sizeof s->origin);
      std::memcpy(s->sub_rectangle, r->sub_rectangle, sizeof s->sub_rectangle);
      s->p_image = ref_of(w, r->p_image);
      return s;
    }
    case TVR_T_PRIM_ECOLOR:
    case TVR_T_PRIM_TEXT_COLOR: {
      bool text = kind == TVR_T_PRIM_TEXT_COLOR;
      auto* s = new_stored<SColor>(kind);
      // A reference rather than a copy, so that the new colour is carried over to the next record
      // of the same kind.
      uint32_t& last = text ? w.last_text_color : w.last_color;
      s->rgba = last;
      // If the reference cannot be found, the record is still written, with a null ref and the
      // colour written before. After 0x00ff0000, a word with an unknown index is therefore stored
      // as 0x00ff0000 again; the error status is set by color_to_stored.
      if (color_to_stored(w, static_cast<TvrPrimWord*>(record)->value, &s->ref, &s->rgba,
                          text ? "_pre_write_prim_textcolor: could not locate TvrColoref"
                               : "_pre_write_prim_ecolor: could not locate TvrColoref"))
        last = s->rgba;
      else
        s->rgba = last;
      return s;
    }
    case TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT:
      return tristrip_to_stored(w, static_cast<TvrTriStripSet*>(record));
    // These kinds have no stored layout. They are tallied for announce and then become an empty
    // record through the return below the switch.
    case TVR_T_PRIM_SYMBOLREF: w.dropped[0]++; break;
    case TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT: w.dropped[1]++; break;
    default: w.unknown++; break;
  }
  return new_stored<SPrim>(0);  // kept in the list, dropped on reading
}

// Turns a block into a linked list in the block's own order. The order has to be kept because
// attribute records govern the geometry that follows them. The caller owns the result and frees it
// with free_primdata.
SPrimdata* primdata_to_stored(Writer& w, void* block) {
  auto* p = static_cast<SPrimdata*>(getmem(sizeof(SPrimdata)));
  std::memset(p, 0, sizeof *p);
  const auto* h = static_cast<const TvrPrimdataHeader*>(block);
  p->obj_type = TVR_T_PRIMDATA;
  // The flags become separate 0 or 1 fields. Header bits of 6 give has_ptrs 0, has_delete 1 and
  // has_shade 1.
  p->has_ptrs = h->bits & TVR_PRIMDATA_HAS_PTRS;
  p->has_delete = (h->bits & TVR_PRIMDATA_HAS_DELETE) >> 1;
  p->has_shade = (h->bits & TVR_PRIMDATA_HAS_SHADE) >> 2;
  struct Walk {
    Writer* w;
    // Points at the link to be filled next, at first the head's own and then that of the last
    // node. Appending this way needs neither a search nor a special case for the first record.
    SNode** tail;
    uint32_t count;
  } walk{&w, &p->next_primitive, 0};
  itvrPrimdataForEach(
      block,
      [](void* record, void* client) {
        auto* k = static_cast<Walk*>(client);
        void* s = to_stored(*k->w, record);
        // Returning 0 goes on with the next record; any other value would end the walk and lose
        // the rest of the block.
        if (!s) return 0;  // reported; the record is left out
        auto* n = static_cast<SNode*>(getmem(sizeof(SNode)));
        n->value = s;
        n->next_primitive = nullptr;
        *k->tail = n;
        k->tail = &n->next_primitive;
        k->count++;
        return 0;
      },
      &walk);
  // Counts the nodes linked, not the header's record count. A block of 5 records with one symbol
  // reference and one tri-strip set that failed gives 4, because the symbol reference stays as an
  // empty record.
  p->count = walk.count;
  return p;
}

void announce(const Writer& w) {
  static const struct {
    int32_t kind;
    const char* name;
  } kDropped[] = {{TVR_T_PRIM_SYMBOLREF, "symbol reference"},
                  {TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT, "multi-polyline with attributes"}};
  // Reports once per write with totals, instead of one warning per record, so a large model does
  // not flood the log.
  for (int i = 0; i < 2; ++i)
    if (w.dropped[i])
      dbg_err_warn("TvrPersistmgrWriteGroups", "%d records of kind %d (%s) are not saved",
                   w.dropped[i], kDropped[i].kind, kDropped[i].name);
  if (w.unknown)
    dbg_err_warn("TvrPersistmgrWriteGroups", "%d records of unknown kinds are not saved", w.unknown);
}

// ---- Reading ----
// Elements of an array the reader allocated: what was read, whatever a
// count field of the file says.
template <class T>
int32_t read_length(const T* array) {
  // The allocator's own size decides. An array of 84 bytes holds 21 floats whatever the file
  // claims, and a null pointer counts as 0.
  int bytes = array ? debug_getmem_size(array) : 0;
  return bytes > 0 ? static_cast<int32_t>(bytes / static_cast<int>(sizeof(T))) : 0;
}
// The count of an array: the stored count must be what was read.
template <class T>
bool counted_ok(const T* array, int32_t count) {
  // Empty arrays fail as well, so the batch cases in from_stored refuse a record without any
  // geometry.
  return array && count > 0 && read_length(array) == count;
}

struct Reader {
  TvrPersistMgr* mgr;
  // Null until segment_from_stored has opened the group; record passes it to the handlers, so it
  // must be set before the first from_stored call.
  TvrPrimdataGroup* group;
};

bool finite(const float* v, int n) {
  // Refuses both infinities and NaN, so that one bad coordinate in a file cannot reach a bounding
  // box or a matrix.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

bool finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// A stored colour into a colour word: a reference gives the colour
// reference's encoded index, else the stored colour; false when the
// reference names nothing.
bool color_from_stored(Reader& r, const TvrPersistRef* ref, uint32_t rgba, uint32_t* out,
                       const char* message) {
  if (!ref) {
    *out = rgba;
    return true;
  }
  // The expected type goes along, so the cast rests on an object resolved as a colour reference.
  auto* c = static_cast<TvrColorref*>(itvrPersistmgrResolveStored(r.mgr, ref, TVR_T_COLORREF));
  if (!c) {
    // The word is set to 0 even on failure, which gives callers that carry on a defined value. The
    // tri-strip and obsolete reference cases refuse the record; the two colour kinds record the 0.
    tvrSetStatus(TVR_FILE_ERROR, "%s", message);
    *out = 0;
    return false;
  }
  itvrColorrefEncodeIndex(c, out);
  return true;
}

int record(Reader& r, void* live) {
  // Uses the same handlers as the recording calls, found through the kind in the live record's
  // first word. Stored records therefore go through the group's attribute state and pending
  // batches just like newly drawn ones.
  const TvrTypeInfo* row = tvrTypeRow(*static_cast<int32_t*>(live));
  if (!row || !row->record_handler) return TVR_UNKNOWN_KIND;
  return row->record_handler(live, r.group);
}

// The number of four-byte values the largest memory block could hold. As a limit on accumulated
// vertices it keeps the products below well inside 64 bits.
constexpr int64_t kMaxFloats = TVR_MEM_LARGEST_BLOCK / 4;

int tristrip_from_stored(Reader& r, STriStrip* s) {
  // Counts must agree with the arrays read: an accumulated size never
  // falls, and every array its flags name holds exactly its vertices.
  const int32_t n = s->n_strips;
  if (!counted_ok(s->p_accum_set_size, n)) return TVR_INVALID;
  std::vector<int32_t> counts(static_cast<size_t>(n));
  int64_t prev = 0, edges = 0;
  for (int32_t i = 0; i < n; ++i) {
    int64_t a = s->p_accum_set_size[i];
    // A strip needs at least two vertices. The totals 4, 7 pass and give counts 4 and 3; 4, 5 is
    // refused because the second strip would have one vertex. Subtracting from the previous total
    // also turns away falling and negative values.
    if (a < prev + 2 || a > kMaxFloats) return TVR_INVALID;
    counts[i] = static_cast<int32_t>(a - prev);
    edges += 2 * (a - prev) - 3;
    prev = a;
  }
  const int64_t t = prev;
  // Arrays that no field carries cannot have been stored.
  uint32_t flags = s->oa_bit_mask & ~(TVR_ATT_FRONT_COLORS | TVR_ATT_BACK_COLORS |
                                      TVR_ATT_EDGE_VALUES2);
  // One row per optional array: the flag bits that ask for it, the array, the count the file
  // states, the count the strips imply, and what was really allocated.
  struct Need {
    uint32_t bits;
    const void* data;
    int32_t count;
    int64_t want;
    int32_t length;
  } needs[] = {{TVR_ATT_POSITIONS, s->mv_p_xyz, s->mv_n_xyz_floats, 3 * t, read_length(s->mv_p_xyz)},
               {TVR_ATT_NORMALS | TVR_ATT_NORMALS_IGNORED, s->mv_p_xyzNxNyNz,
                s->mv_n_xyzNxNyNz_floats, 6 * t, read_length(s->mv_p_xyzNxNyNz)},
               {TVR_ATT_FRONT_UV, s->mv_p_vertex_uv_front, s->mv_n_vertex_uv_front_floats, 2 * t,
                read_length(s->mv_p_vertex_uv_front)},
               {TVR_ATT_BACK_UV, s->mv_p_vertex_uv_back, s->mv_n_vertex_uv_back_floats, 2 * t,
                read_length(s->mv_p_vertex_uv_back)},
               {TVR_ATT_EDGE_TYPES, s->mv_p_edge_types, s->mv_n_edge_types, edges,
                read_length(s->mv_p_edge_types)}};
  for (const Need& k : needs) {
    // An array whose bits are not set is ignored whatever it holds, and none of the assignments
    // below picks it up.
    if (!(flags & k.bits)) continue;
    if (!k.data) {
      flags &= ~k.bits;  // a bit naming an array the file does not hold
      continue;
    }
    // All three figures must match before the recording call reads the array by vertex count. For
    // 7 vertices a positions array of 18 floats is refused, since the last vertex would lie beyond
    // it.
    if (k.count != k.want || k.length != k.want) return TVR_INVALID;
  }
  TvrStripAttributes sa{};
  sa.directives = s->coloring_directives;
  sa.flags = flags;
  // The pointers are borrowed: the stored record keeps ownership and free_table releases them
  // later. For this reason sa is not passed to itvrStripAttributesFree here, unlike on the writing
  // side.
  sa.positions = (flags & TVR_ATT_POSITIONS) ? s->mv_p_xyz : nullptr;
  sa.interleaved = (flags & (TVR_ATT_NORMALS | TVR_ATT_NORMALS_IGNORED)) ? s->mv_p_xyzNxNyNz : nullptr;
  sa.front_uv = (flags & TVR_ATT_FRONT_UV) ? s->mv_p_vertex_uv_front : nullptr;
  sa.back_uv = (flags & TVR_ATT_BACK_UV) ? s->mv_p_vertex_uv_back : nullptr;
  sa.edge_types = (flags & TVR_ATT_EDGE_TYPES) ? s->mv_p_edge_types : nullptr;
  if ((flags & TVR_ATT_FRONT_SURFACE_COLOR) &&
      !color_from_stored(r, s->mv_surface_colorref_front, s->mv_surface_rgba_front,
                         &sa.front_surface_color, "_resolve_ecolor_pref: could not locate TvrColoref"))
    return TVR_NOT_FOUND;
  if ((flags & TVR_ATT_BACK_SURFACE_COLOR) &&
      !color_from_stored(r, s->mv_surface_colorref_back, s->mv_surface_rgba_back,
                         &sa.back_surface_color, "_resolve_ecolor_pref: could not locate TvrColoref"))
    return TVR_NOT_FOUND;
  uint16_t attribs = s->tristripset_attribs;
  // Bit 1 of attribs is the solid switch. With attribs 1, an older field of 1 gives 3 and any
  // other value leaves 1; a file without the field keeps the bit as stored.
  if (s->surface_of_solid != 0xFFFF)  // an older file held the switch on its own
    attribs = static_cast<uint16_t>(s->surface_of_solid == 1 ? (attribs | 2) : (attribs & ~2));
  TvrStripOptions o{};
  // Takes the two packed switches apart again: attribs 3 sets both, attribs 2 sets
  // surface_of_solid alone.
  o.surface_of_solid = static_cast<int16_t>((attribs >> 1) & 1);
  o.second_switch = static_cast<int16_t>(attribs & 1);
  o.solid_id = static_cast<int32_t>(s->solid_id);
  o.real_faces = s->real_faces;
  o.size_factor = 10;  // not stored: the factor the recording calls give
  TvrStatus rc = itvrPrimdataRecTriStripSetWithAtt(r.group, &o, n, counts.data(), &sa, nullptr);
  return rc;
}

// Records one stored record into the reader's group. 0; a status when the
// record is refused (reported by the caller).
int from_stored(Reader& r, void* stored) {
  const int32_t kind = *static_cast<int32_t*>(stored);
  // Each case checks what the file supplied, builds a live record on the stack and passes it to
  // record. The live record may point into the stored one, so the stored table has to outlive the
  // call; TvrPersistmgrReadGroups frees it at the very end.
  switch (kind) {
    case 0: return TVR_OK;  // a kind that was not saved
    case TVR_T_PRIM_LINE:
    case TVR_T_PRIM_MULTISPACELINE: {
      auto* s = static_cast<SLine*>(stored);
      TvrPrimLine l{kind, {}, {}};
      std::memcpy(l.p1, s->p1, sizeof l.p1);
      std::memcpy(l.p2, s->p2, sizeof l.p2);
      return record(r, &l);
    }
    case TVR_T_PRIM_ID:
    case TVR_T_PRIM_CLASS_MASK: {
      TvrPrimWord w{kind, static_cast<SWord*>(stored)->value};
      return record(r, &w);
    }
    case TVR_T_PRIM_COLOR_OBSOLETE: {  // now a colour record with the same word
      // The kind is changed here so that the colour handler takes it; the word needs no
      // conversion.
      TvrPrimWord w{TVR_T_PRIM_ECOLOR, static_cast<SWord*>(stored)->value};
      return record(r, &w);
    }
    case TVR_T_PRIM_COLORREF_OBSOLETE: {
      TvrPrimWord w{TVR_T_PRIM_ECOLOR, 0};
      // color_from_stored accepts a null reference and returns the given 0, so the second test is
      // needed to refuse a record that names no colour at all.
      if (!color_from_stored(r, static_cast<SRef*>(stored)->ref, 0, &w.value,
                             "_post_read_prim_colorref: could not locate TvrColoref") ||
          !static_cast<SRef*>(stored)->ref)
        return TVR_NOT_FOUND;
      return record(r, &w);
    }
    case TVR_T_PRIM_TEXT_HEIGHT:
    case TVR_T_PRIM_TEXT_ROTANGLE:
    case TVR_T_PRIM_TEXT_SLANTANGLE:
    case TVR_T_PRIM_TEXT_WIDTHFACTOR: {
      TvrPrimDouble d{kind, static_cast<SDouble*>(stored)->value};
      if (!std::isfinite(d.value)) return TVR_INVALID;
      return record(r, &d);
    }
    case TVR_T_PRIM_TEXT_THICKNESS: {
      auto* s = static_cast<SThickness*>(stored);
      if (!std::isfinite(s->thickness)) return TVR_INVALID;
      TvrPrimThickness t{kind, s->space, s->thickness};
      return record(r, &t);
    }
    case TVR_T_PRIM_TEXT_MIRRORED:
    case TVR_T_PRIM_TEXT_UNDERLINED: {
      TvrPrimSwitch w{kind, static_cast<int16_t>(static_cast<SSwitch*>(stored)->value)};
      return record(r, &w);
    }
    case TVR_T_PRIM_POINT_SIZE:
    case TVR_T_PRIM_LINEWIDTH: {
      auto* s = static_cast<SSize*>(stored);
      if (!std::isfinite(s->value)) return TVR_INVALID;
      TvrPrimSize z{kind, s->value, s->space};
      return record(r, &z);
    }
    case TVR_T_PRIM_MSSPEC: {
      auto* s = static_cast<SMsspec*>(stored);
      TvrPrimMsspec m{};
      m.obj_type = kind;
      // The numbers are checked before the conversion, which may itself refuse the matrix. The
      // live record starts zeroed, so nothing undefined is passed on.
      if (!finite(s->alignment, 12) || tvrAppM4x3ToM4x3(s->alignment, &m.msspec.alignment) != 0)
        return TVR_INVALID;
      m.msspec.displace_in_target = static_cast<int16_t>(s->displace_in_target);
      m.msspec.rotate_in_target = static_cast<int16_t>(s->rotate_in_target);
      m.msspec.scale_in_target = static_cast<int16_t>(s->scale_in_target);
      m.msspec.target_space = s->target_space;
      return record(r, &m);
    }
    case TVR_T_PRIM_MULTI_LINE: {
      auto* s = static_cast<SMultiLine*>(stored);
      int32_t nf = s->n_floats;
      // 12 floats give two lines; 10 are refused because they would leave a partial line. The
      // batch size is limited to 65535 lines as well.
      if (!counted_ok(s->pts, nf) || nf % 6 != 0 || nf / 6 > 0xFFFF) return TVR_INVALID;
      TvrPrimMultiLine m{};
      m.obj_type = kind;
      m.count = static_cast<uint32_t>(nf / 6);
      m.pts = s->pts;
      return record(r, &m);
    }
    case TVR_T_PRIM_MULTI_POINT: {
      auto* s = static_cast<SMultiPoint*>(stored);
      int32_t nf = s->n_floats;
      if (!counted_ok(s->pts, nf) || nf % 3 != 0 || nf / 3 > 0xFFFF) return TVR_INVALID;
      TvrPrimMultiPoint m{};
      m.obj_type = kind;
      m.count = static_cast<uint32_t>(nf / 3);
      m.taget_space = s->taget_space;
      m.pts = s->pts;
      return record(r, &m);
    }
    case TVR_T_PRIM_MULTI_POLYLINE: {
      auto* s = static_cast<SMultiPoly*>(stored);
      int32_t ns = s->n_spans;
      int32_t nf = s->n_floats;
      if (!counted_ok(s->span, ns) || !counted_ok(s->pts, nf)) return TVR_INVALID;
      // The live record expects unsigned spans, so they are copied one by one after the sign
      // check. The vector lives until record has returned, which m.span depends on.
      std::vector<uint32_t> span(static_cast<size_t>(ns));
      int64_t total = 0;
      for (int32_t i = 0; i < ns; ++i) {
        if (s->span[i] < 0) return TVR_INVALID;
        span[i] = static_cast<uint32_t>(s->span[i]);
        total += s->span[i];
      }
      // The sum is 64 bits wide, so large spans cannot wrap round to a matching figure. Spans 3
      // and 2 need exactly 15 floats.
      if (3 * total != nf) return TVR_INVALID;
      TvrPrimMultiPolyline m{};
      m.obj_type = kind;
      m.n_spans = static_cast<uint32_t>(ns);
      m.span = span.data();
      m.pts = s->pts;
      return record(r, &m);
    }
    case TVR_T_PRIM_ARC:
    case TVR_T_PRIM_ELLIPTIC_ARC: {
      auto* s = static_cast<SArc*>(stored);
      double orientation[9];
      const double* o = s->plane_orientation;
      // The local array holds the converted values and must stay in scope until record is called.
      // With neither field present o stays null and the arc is recorded without an orientation.
      if (!o && s->plane_rotation) {  // older files: the orientation as floats
        for (int i = 0; i < 9; ++i) orientation[i] = s->plane_rotation[i];
        o = orientation;
      }
      if (!std::isfinite(s->radius) || !std::isfinite(s->r_minor) || !std::isfinite(s->angle1) ||
          !std::isfinite(s->angle2) || !finite(s->center, 3) || (o && !finite(o, 9)))
        return TVR_INVALID;
      if (kind == TVR_T_PRIM_ARC) {
        TvrPrimArc a{};
        a.obj_type = kind;
        a.radius = s->radius;
        a.angle1 = s->angle1;
        a.angle2 = s->angle2;
        std::memcpy(a.center, s->center, sizeof a.center);
        a.plane_orientation = const_cast<double*>(o);
        return record(r, &a);
      }
      TvrPrimEllipticArc a{};
      a.obj_type = kind;
      a.r_major = s->radius;
      a.r_minor = s->r_minor;
      a.angle1 = s->angle1;
      a.angle2 = s->angle2;
      std::memcpy(a.center, s->center, sizeof a.center);
      a.plane_orientation = const_cast<double*>(o);
      return record(r, &a);
    }
    case TVR_T_PRIM_TEXT_FONT: {
      auto* s = static_cast<SRef*>(stored);
      TvrPrimObjectRef f{kind, itvrPersistmgrResolveStored(r.mgr, s->ref, TVR_T_FONT)};
      // No reference means that no font was set, and is recorded. A reference that leads to
      // nothing is refused instead of being taken for that case.
      if (s->ref && !f.object) return TVR_NOT_FOUND;
      return record(r, &f);
    }
    case TVR_T_PRIM_SURFPROP: {
      auto* s = static_cast<SSurfprop*>(stored);
      TvrPrimSurfprop p{kind, s->side, itvrPersistmgrResolveStored(r.mgr, s->p_surfprop, TVR_T_SURFPROP)};
      if (s->p_surfprop && !p.surfprop) return TVR_NOT_FOUND;
      return record(r, &p);
    }
    case TVR_T_PRIM_LINESTYLE: {
      auto* s = static_cast<SLinestyle*>(stored);
      TvrPrimLinestyle l{kind, s->space, itvrPersistmgrResolveStored(r.mgr, s->style, TVR_T_LINESTYLE)};
      // Stricter than for fonts and surface properties: a linestyle record that ends up without a
      // style is refused, whether or not it had a reference.
      if (!l.style) return TVR_NOT_FOUND;
      return record(r, &l);
    }
    case TVR_T_PRIM_TEXT: {
      auto* s = static_cast<SText*>(stored);
      if (!s->text_string || !finite(s->start_point, 3)) return TVR_INVALID;
      // The string must end inside what was read.
      int32_t room = read_length(s->text_string);
      int32_t len = 0;
      while (len < room && s->text_string[len]) ++len;
      if (len >= room) return TVR_INVALID;
      // In bytes, with two per character and the terminator included. "abc" needs 8, so a
      // text_buf_size from 8 to 4104 is accepted. The upper limit keeps a damaged size from
      // claiming a huge record.
      int64_t need = 2 * (static_cast<int64_t>(len) + 1);
      // The buffer holds at least the string and no more than a little slack.
      if (s->text_buf_size < need || s->text_buf_size > need + 4096) return TVR_INVALID;
      TvrPrimText t{};
      t.obj_type = kind;
      t.text_buf_size = s->text_buf_size;
      t.text_string = s->text_string;
      std::memcpy(t.start_point, s->start_point, sizeof t.start_point);
      return record(r, &t);
    }
    case TVR_T_PRIM_IMAGEREF: {
      auto* s = static_cast<SImageref*>(stored);
      TvrPrimImageref m{};
      m.obj_type = kind;
      m.p_image = itvrPersistmgrResolveStored(r.mgr, s->p_image, TVR_T_IMAGE);
      if (!m.p_image) return TVR_NOT_FOUND;
      if (!finite(s->origin, 3)) return TVR_INVALID;
      std::memcpy(m.sub_rectangle, s->sub_rectangle, sizeof m.sub_rectangle);
      std::memcpy(m.origin, s->origin, sizeof m.origin);
      return record(r, &m);
    }
    case TVR_T_PRIM_ECOLOR:
    case TVR_T_PRIM_TEXT_COLOR: {
      auto* s = static_cast<SColor*>(stored);
      TvrPrimWord w{kind, 0};
      // The result is deliberately not a condition: an unresolved reference still records the
      // colour word 0, so the geometry that follows does not silently take the colour before it.
      // The error status has been set by then.
      color_from_stored(r, s->ref, s->rgba, &w.value,
                        kind == TVR_T_PRIM_TEXT_COLOR
                            ? "_post_read_prim_textcolor: could not locate TvrColoref"
                            : "_post_read_prim_ecolor: could not locate TvrColoref");
      return record(r, &w);
    }
    case TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT: return tristrip_from_stored(r, static_cast<STriStrip*>(stored));
    default: return TVR_UNKNOWN_KIND;
  }
}

// The stored list of one segment recorded into its entry of the value.
void segment_from_stored(TvrPersistMgr* mgr, double lod, const SSegref& ref) {
  auto* seg = static_cast<TvrSegment*>(
      itvrPersistmgrResolveStored(mgr, ref.p_seg_persistref, TVR_T_SEGMENT));
  SPrimdata* p = ref.primdata_container.tvr_primdata;
  // An unresolved segment or an empty container is passed over without a status, and the other
  // segments are still read.
  if (!seg || !p) return;
  Reader r{mgr, nullptr};
  // Opens a group for this level of detail, which has to be closed again by TvrPrimdataGroupUpdate
  // below. The loop in between has no early exit, so every opened group gets there.
  if (TvrSegmentGetPrimdata(seg, lod, &r.group) != TVR_OK || !r.group) {
    tvrSetStatus(TVR_FILE_ERROR, "TvrPersistmgrReadGroups: no primitive data for a segment");
    return;
  }
  for (SNode* n = p->next_primitive; n; n = n->next_primitive) {
    if (!n->value) continue;
    // A refused record costs just itself: the status is set and the loop goes on with the next, so
    // the segment keeps the rest of its geometry.
    if (from_stored(r, n->value) != TVR_OK)
      tvrSetStatus(TVR_FILE_ERROR, "post_read_tvr_primitive: could not record");
  }
  // The segment joins the manager's group only once its data has been accepted. This is how the
  // groups emptied at the start of the read are filled again.
  if (TvrPrimdataGroupUpdate(r.group, 0) == TVR_OK) itvrPersistmgrAddToGroup(mgr, lod, seg);
}

TvrStatus check(TvrPersistMgr* m, bool change) {
  if (!m) return TVR_FAILED;
  return change ? itvrObjectCheckWritable(m, TVR_T_PERSISTENCE_MGR)
                : itvrObjectCheckReadable(m, TVR_T_PERSISTENCE_MGR);
}

// The groups to write: a value of at least 0.00001 names one group, a
// smaller one every group. With a GPU, the written groups hold exactly its
// pairs, which leave the manager's groups; without, the groups leave the
// manager. The result owns its groups and pair arrays.
TvrStatus take_groups(TvrPersistMgr* m, double lod, void* gpu, std::vector<TvrPersistGroup*>* out) {
  std::vector<TvrPersistGroup*> chosen;
  int32_t position = -1;
  // A sum of 0 or a tiny value thus stands for all levels of detail. A named level that does not
  // exist is an error, while asking for all of them succeeds even if there are none.
  if (lod >= 0.00001) {
    TvrPersistGroup* g = nullptr;
    if (itvrPersistmgrFindGroup(m, lod, &position, &g) != TVR_OK) return TVR_NOT_FOUND;
    chosen.push_back(g);
  } else {
    int32_t n = 0;
    TvrPersistGroup* g = nullptr;
    // The index runs until the manager has no further group, so no count is needed. Nothing may be
    // removed while the positions are in use; removal waits until the end.
    while (itvrPersistmgrGroupAt(m, n, &g) == TVR_OK) {
      chosen.push_back(g);
      ++n;
    }
  }
  for (TvrPersistGroup* g : chosen) {
    // The copy has room for all pairs of the group, even if few of them belong to the GPU. The
    // caller releases both the pair array and the group.
    auto* copy = static_cast<TvrPersistGroup*>(getmem(sizeof(TvrPersistGroup)));
    copy->lod = g->lod;
    copy->count = 0;
    copy->pairs = g->count ? static_cast<TvrPersistGroupPair*>(
                                 getmem(static_cast<int>(g->count * sizeof(TvrPersistGroupPair))))
                           : nullptr;
    // Sorts the pairs in one pass and closes the gaps in place; kept never gets ahead of i, so no
    // unread pair is overwritten. With pairs A, B, C and only B on the GPU, the copy gets B and
    // the group keeps A, C.
    int32_t kept = 0;
    for (int32_t i = 0; i < g->count; ++i) {
      bool mine = !gpu || g->pairs[i].segment->hh.p_host_object == gpu;
      if (mine)
        copy->pairs[copy->count++] = g->pairs[i];
      else
        g->pairs[kept++] = g->pairs[i];
    }
    // Without a GPU every pair has moved, so this is 0. With one, a group may end up empty but
    // stays in the manager.
    g->count = kept;
    out->push_back(copy);
  }
  // Comes after the copying, because the chosen pointers must not be used once their groups are
  // removed. The position is the one itvrPersistmgrFindGroup gave, still valid as nothing has been
  // removed since.
  if (!gpu) {  // the groups themselves leave the manager
    if (lod >= 0.00001)
      itvrPersistmgrRemoveGroup(m, position);
    else
      itvrPersistmgrFreeGroups(m);
  }
  return TVR_OK;
}

}  // namespace

TvrStatus TvrPersistmgrWriteGroupsEx(TvrPersistMgr* m, double lod, void* gpu,
                                     const wchar16* portion, uint32_t options) {
  TvrStatus rc = check(m, false);
  if (rc != TVR_OK) return rc;
  if (!m->file) return TVR_STATE;
  if (!m->groups) return TVR_OK;
  ensure();
  std::vector<TvrPersistGroup*> list;
  // From here on the pairs have left the manager and belong to list, whatever the write itself
  // returns. A caller that wants to try again has to save the entries anew.
  if ((rc = take_groups(m, lod, gpu, &list)) != TVR_OK) return rc;
  // One writer serves all blocks of this call. Its totals therefore cover the whole write, and the
  // last colour carries over from one block to the next.
  Writer w{m};
  SGroupTable t{};
  t.n_groups = static_cast<int32_t>(list.size());
  if (t.n_groups) {
    t.tvr_primdata_groups_arr = static_cast<SGroup*>(getmem(t.n_groups * static_cast<int>(sizeof(SGroup))));
    std::memset(t.tvr_primdata_groups_arr, 0, list.size() * sizeof(SGroup));
  }
  for (size_t g = 0; g < list.size(); ++g) {
    SGroup& sg = t.tvr_primdata_groups_arr[g];
    sg.lod_value = list[g]->lod;
    if (list[g]->count) {
      // Allocated for all pairs, but n_segrefs grows only as entries are filled, so skipped pairs
      // leave unused zeroed entries at the end and no holes between the written ones.
      sg.segref_array = static_cast<SSegref*>(getmem(list[g]->count * static_cast<int>(sizeof(SSegref))));
      std::memset(sg.segref_array, 0, static_cast<size_t>(list[g]->count) * sizeof(SSegref));
    }
    for (int32_t i = 0; i < list[g]->count; ++i) {
      TvrSegment* seg = list[g]->pairs[i].segment;
      void* block = nullptr;
      TvrPersistRef* ref = itvrPersistmgrNewRef(m, seg);
      // The block is looked up again: it may have moved since the save.
      if (!ref || itvrSegmentGetPrimdataByKey(seg, list[g]->lod, &block) != TVR_OK || !block) {
        // A reference that did not make it into the table has no other owner, so it is released
        // here.
        rlsmem(ref);
        continue;
      }
      SSegref& sr = sg.segref_array[sg.n_segrefs++];
      sr.p_seg_persistref = ref;
      sr.primdata_container.tvr_primdata = primdata_to_stored(w, block);
    }
  }
  announce(w);
  // A named portion is written as a tagged structure, otherwise the table goes in at level 0 and
  // options is not used. TvrPersistmgrReadGroups must be called with the matching choice.
  int wrc = portion ? ugc_write_tagstruct(m->file, portion, &g_table_dd, &t, options)
                    : ugc_writestruct(m->file, 0, &g_table_dd, &t, 0);
  // Runs whether or not the write succeeded. It releases the stored copies only; the blocks in
  // handle memory are untouched.
  free_table(&t);
  for (TvrPersistGroup* g : list) {
    rlsmem(g->pairs);
    rlsmem(g);
  }
  return wrc == 0 ? TVR_OK : TVR_FILE_ERROR;
}

TvrStatus TvrPersistmgrWriteGroups(TvrPersistMgr* m, double lod, void* gpu, const wchar16* portion) {
  return TvrPersistmgrWriteGroupsEx(m, lod, gpu, portion, 0);
}

TvrStatus TvrPersistmgrReadGroups(TvrPersistMgr* m, const wchar16* portion) {
  TvrStatus rc = itvrObjectBeginChange(m, TVR_T_PERSISTENCE_MGR);
  if (rc != TVR_OK) return rc;
  if (!m->file) return TVR_STATE;
  ensure();
  // The old groups go before anything is read, so after a failed read the manager has none rather
  // than a mixture of old and new.
  itvrPersistmgrFreeGroups(m);
  SGroupTable t{};
  int rrc;
  if (portion) {
    rrc = ugc_read_tagstruct(m->file, &g_table_dd, portion, &t);
  } else {
    // Without a portion the structure's opening line is consumed first, and its members are then
    // read one level below it.
    const char* first = nullptr;
    rrc = ugc_read_level_line(m->file, 0, &first);
    if (rrc == 0) rrc = ugc_readstruct(m->file, 1, &g_table_dd, &t);
  }
  if (rrc != 0) {
    ugc_set_error(0);  // one damaged file leaves the data-file layer usable
    // A failed read can leave a partly filled table. free_table goes by the allocated lengths, so
    // it copes with counts that were read before their arrays.
    free_table(&t);
    return TVR_FILE_ERROR;
  }
  const int32_t groups = std::min(t.n_groups, read_length(t.tvr_primdata_groups_arr));
  for (int32_t g = 0; g < groups; ++g) {
    const SGroup& sg = t.tvr_primdata_groups_arr[g];
    // Skips a group whose level of detail cannot serve as a key, along with its segments; the
    // remaining groups are still read.
    if (!std::isfinite(sg.lod_value) || sg.lod_value < 0) continue;
    const int32_t refs = std::min(sg.n_segrefs, read_length(sg.segref_array));
    for (int32_t k = 0; k < refs; ++k)
      segment_from_stored(m, sg.lod_value, sg.segref_array[k]);
  }
  free_table(&t);
  // Success means the table could be read. Single records or segments that were refused show up in
  // the status set along the way, not in this result.
  return TVR_OK;
}

// A segment's level of detail joins its group; each record adds what it
// refers to through its kind's save handler.
TvrStatus itvrPrimdataSaveEntry(TvrPersistMgr* mgr, TvrSegment* segment, double key) {
  void* data = nullptr;
  if (itvrSegmentGetPrimdataByKey(segment, key, &data) != TVR_OK || !data) return TVR_FAILED;
  // The entry joins the group before its records are walked, so it stays there even if a save
  // handler fails later.
  if (itvrPersistmgrAddToGroup(mgr, key, segment) != TVR_OK) return TVR_FAILED;
  return itvrPrimdataForEach(
      data,
      [](void* record, void* m) {
        const TvrTypeInfo* row = tvrTypeRow(*static_cast<int32_t*>(record));
        // A kind without a save handler has nothing to add and the walk goes on. A handler that
        // returns non-zero ends the walk, and its value becomes the result of this function.
        return row && row->save_handler ? row->save_handler(record, m) : 0;
      },
      mgr);
}
