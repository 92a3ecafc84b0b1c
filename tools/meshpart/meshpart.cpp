/*
 * Turns meshes of triangle strips into part, assembly and drawing files, and also reads, writes
 * and generates such meshes. Plain records mirror the file contents, and the dictionaries after
 * them give the tag writer the fields' names, kinds and offsets; init_dicts completes them before
 * a write. A part gets its wire list and shaded surfaces from fill_wire and fill_shaded, goes
 * through write_file and is then released by free_disp. The release being written is shared
 * through g_write_release, which the dictionaries consult during the write, so it is set first.
 */
#include "basictk/baselib/ziz_text.h"
#include "meshpart.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <array>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"

// Works on true arrays; a pointer would give a wrong count without an error.
#define COUNT_OF(a) static_cast<int32_t>(sizeof(a) / sizeof((a)[0]))

namespace meshpart {
namespace {

// ---- Records as the files lay them out ----

struct MColor {
  // The colour table holds doubles, while MColorToken repeats the same fields as floats. The
  // dictionaries take offsets from offsetof, so a field that moves here needs no change there.
  double maximum[3], ambient, diffuse, specular, spec_coef, transmission;
  int32_t threshold, gl_ind;
  double highlight[3], reflection, bump_height;
  char bump[33];
  double decal_intensity;
  char decal[33], texture[33];
  char16_t name[33];
};
struct MColorTable { MColor** colors; };

// The type tells which record a token really is: choose_token picks the dictionary by it, and
// free_head decides by it what else to release.
struct MHeader { int16_t type, count; int32_t size; };
// The common front of the tokens. Lists hold MToken pointers that are cast to the real record,
// which works because the header is the first member of each token record.
struct MToken { MHeader header; };
struct MColorToken {
  MHeader header;
  float maximum[3], ambient, diffuse, specular, spec_coef, transmission;
  int32_t threshold, gl_ind;
  float highlight[3], reflection, bump_height;
  char bump[33];
  float decal_intensity;
  char decal[33], texture[33];
  char16_t name[33];
};
// number_of_spans and n_spans carry the same value: one is written as a field, the other serves as
// the length of spans. n_points counts floats, three to a point.
struct MPolyline {
  MHeader header;
  float midpnt[4];
  int32_t number_of_spans;
  int32_t n_spans;
  int32_t* spans;
  int32_t n_points;
  float* points;
};
struct MClump {
  MHeader header;
  int32_t size, keys[4], clump_size;
};
struct MList { MToken** ptr; };
// The three old_ fields reach the file just for old releases, as old_flags_present decides. A null
// list means that nothing is drawn.
struct MHead {
  int32_t old_valid, old_visible, old_pending;
  int32_t disp_list_version, visibility;
  uint32_t status_mask;
  double creation_scale, view_matrix[4][4], outline[2][3];
  int32_t block_size;
  MList* list;
  int16_t token_contents, render_attribs;
};
// bvol holds the low corner, the high corner and the centre of the surface's box, three floats
// each.
struct MSurfInfo {
  int32_t id, feat_id;
  int16_t type, geom_type;
  int32_t front_material, back_material;
  float bvol[9];
};
// Each array follows its own length. An array that an option leaves out has length 0 and a null
// pointer.
struct MSurfData {
  int16_t format;
  int32_t n_strips;
  int32_t n_sizes;
  int32_t* sizes;
  int32_t n_floats;
  float* strips;
  int32_t n_edges;
  int32_t* edges;
  int32_t n_areas;
  float* areas;
  int32_t n_internal_edges;
};
struct MLevel { int32_t n; MSurfData* surfaces; };
// infos has one entry per surface and is shared by the levels; each level then holds its own data
// for the same surfaces in the same order.
struct MRep {
  int32_t revnum;
  int16_t lod;
  int32_t n_surfaces;
  MSurfInfo* infos;
  int16_t n_lods;
  MLevel* levels;
};
// There is room for five, of which fill_shaded fills the first; the others carry revnum -1 and lod
// 127.
struct MShd { int16_t n_reps, quality; MRep reps[5]; };
struct MDisp;
// A placed copy: the matrix has three rows for the axes and a fourth for the offset. solid_dd is
// owned by the component and released with it.
struct MComp { int32_t id, type; double memb2model[4][3]; MDisp* solid_dd; };
struct MDisp {
  MHead wire, wire_facet, wire_symbol, wire_lwc;
  MShd shd;
  int32_t part_color, model_type, flags;
  char16_t *model_name, *generic_name, *label;
  MComp** components;
};
struct MTable { MDisp** entries; };

// ---- Dictionaries ----

#define F(type, nm, kind, field) {.name = nm, .flags = kind, .offset = offsetof(type, field)}
// The values after the field are the array's dimensions, so a 4 by 4 matrix is given as 4, 4. They
// must match the record's declaration.
#define FA(type, nm, kind, field, ...) {.name = nm, .flags = kind | DD_FIXED, .dims = {__VA_ARGS__}, .offset = offsetof(type, field)}
// For a length that stands in the record for the array after it. ARR refers to it by name.
#define HIDDEN(type, nm, field) {.name = nm, .flags = DD_INT | DD_NO_WALK, .offset = offsetof(type, field)}
// len must be spelled exactly like the name of the length member in the same table.
#define ARR(type, nm, kind, field, len) {.name = nm, .flags = kind | DD_COUNTED_PTR, .length_field = len, .offset = offsetof(type, field)}

DD_TABLE g_color_members[] = {
    FA(MColor, "maximum", DD_DOUBLE, maximum, 3), F(MColor, "ambient", DD_DOUBLE, ambient),
    F(MColor, "diffuse", DD_DOUBLE, diffuse), F(MColor, "specular", DD_DOUBLE, specular),
    F(MColor, "spec_coef", DD_DOUBLE, spec_coef), F(MColor, "transmission", DD_DOUBLE, transmission),
    F(MColor, "threshold", DD_INT, threshold), F(MColor, "gl_ind", DD_INT, gl_ind),
    FA(MColor, "highlight", DD_DOUBLE, highlight, 3), F(MColor, "reflection", DD_DOUBLE, reflection),
    F(MColor, "bump_height", DD_DOUBLE, bump_height), FA(MColor, "bump", DD_STRING, bump, 33),
    F(MColor, "decal_intensity", DD_DOUBLE, decal_intensity), FA(MColor, "decal", DD_STRING, decal, 33),
    FA(MColor, "texture", DD_STRING, texture, 33), FA(MColor, "name", DD_WSTRING, name, 33),
};
DD_TABLE g_color = {.name = "ref_color", .flags = DD_RECORD | DD_POINTER, .size = sizeof(MColor),
                    .members = g_color_members, .member_count = COUNT_OF(g_color_members)};
// With DD_ALIAS, members points to one complete dictionary instead of an array of members, so
// name, size and member count come from g_color.
DD_TABLE g_color_table_members[] = {{.name = "ref_color_table", .flags = DD_RECORD | DD_POINTER | DD_XAR | DD_ALIAS,
                                     .dims = {8}, .members = &g_color, .offset = offsetof(MColorTable, colors)}};
DD_TABLE g_color_table = {.name = "DispDataColor", .flags = DD_RECORD, .size = sizeof(MColorTable),
                          .members = g_color_table_members, .member_count = 1};

DD_TABLE g_header_members[] = {F(MHeader, "type", DD_SHORT, type), F(MHeader, "count", DD_SHORT, count),
                               F(MHeader, "size", DD_INT, size)};
// No offset is given, so it is 0: a token record must start with its header.
#define HEADER {.name = "header", .flags = DD_RECORD, .size = sizeof(MHeader), .members = g_header_members, .member_count = 3}
DD_TABLE g_tok_header[] = {HEADER};
DD_TABLE g_tok_color_flt[] = {
    FA(MColorToken, "maximum", DD_FLOAT, maximum, 3), F(MColorToken, "ambient", DD_FLOAT, ambient),
    F(MColorToken, "diffuse", DD_FLOAT, diffuse), F(MColorToken, "specular", DD_FLOAT, specular),
    F(MColorToken, "spec_coef", DD_FLOAT, spec_coef), F(MColorToken, "transmission", DD_FLOAT, transmission),
    F(MColorToken, "threshold", DD_INT, threshold), F(MColorToken, "gl_ind", DD_INT, gl_ind),
    FA(MColorToken, "highlight", DD_FLOAT, highlight, 3), F(MColorToken, "reflection", DD_FLOAT, reflection),
    F(MColorToken, "bump_height", DD_FLOAT, bump_height), FA(MColorToken, "bump", DD_STRING, bump, 33),
    F(MColorToken, "decal_intensity", DD_FLOAT, decal_intensity), FA(MColorToken, "decal", DD_STRING, decal, 33),
    FA(MColorToken, "texture", DD_STRING, texture, 33), FA(MColorToken, "name", DD_WSTRING, name, 33),
};
// The inner record's offset has to stay 0, because its members' offsets already count from the
// start of the token, header included.
DD_TABLE g_tok_color[] = {HEADER,
                          {.name = "ref_color_flt", .flags = DD_RECORD, .size = sizeof(MColorToken) - sizeof(MHeader),
                           .members = g_tok_color_flt, .member_count = COUNT_OF(g_tok_color_flt), .offset = 0}};
DD_TABLE g_narrays[] = {{.name = "number_of_spans", .flags = DD_INT, .offset = 0}};
DD_TABLE g_tok_polyline[] = {
    HEADER,
    FA(MPolyline, "midpnt", DD_FLOAT, midpnt, 4),
    {.name = "narrays", .flags = DD_RECORD, .size = 4, .members = g_narrays, .member_count = 1,
     .offset = offsetof(MPolyline, number_of_spans)},
    HIDDEN(MPolyline, "n_spans", n_spans),
    ARR(MPolyline, "spans", DD_INT, spans, "n_spans"),
    HIDDEN(MPolyline, "n_points", n_points),
    ARR(MPolyline, "points", DD_FLOAT, points, "n_points"),
};
DD_TABLE g_tok_clump[] = {HEADER, F(MClump, "size", DD_INT, size), FA(MClump, "keys", DD_INT, keys, 4),
                          F(MClump, "clump_size", DD_INT, clump_size)};
// The order matters, since choose_token returns entries by index. A new kind of token needs an
// entry here, a case there and the new count in g_list_members.
DD_TABLE g_tokens[] = {
    {.name = "(dl_header)", .flags = DD_RECORD | DD_POINTER, .size = sizeof(MToken), .members = g_tok_header, .member_count = 1},
    {.name = "(dl_ref_color)", .flags = DD_RECORD | DD_POINTER, .size = sizeof(MColorToken), .members = g_tok_color, .member_count = 2},
    {.name = "(dl_multi_polyline)", .flags = DD_RECORD | DD_POINTER, .size = sizeof(MPolyline),
     .members = g_tok_polyline, .member_count = COUNT_OF(g_tok_polyline)},
    {.name = "(dl_clump)", .flags = DD_RECORD | DD_POINTER, .size = sizeof(MClump), .members = g_tok_clump,
     .member_count = COUNT_OF(g_tok_clump)},
};
// Type 9 is a colour, 27 a multi-polyline and 30 the start of a clump. Others, such as the end
// tokens 0 and 31, are written as a bare header.
DD_TABLE* choose_token(void* data, void*) {
  if (!data) return nullptr;
  switch (static_cast<MToken*>(data)->header.type) {
    case 9: return &g_tokens[1];
    case 27: return &g_tokens[2];
    case 30: return &g_tokens[3];
    default: return &g_tokens[0];
  }
}
DD_TABLE g_list_members[] = {{.name = "ptr", .flags = DD_RECORD | DD_POINTER | DD_VARIANT | DD_XAR, .dims = {16},
                              .members = g_tokens, .member_count = 4, .chooser = choose_token,
                              .offset = offsetof(MList, ptr)}};
DD_TABLE g_block_size[] = {{.name = "value", .flags = DD_INT, .offset = 0}};
// The presence test below reads the release from here, so both file writers set it before their
// first tag.
int g_write_release = 1268;
// A file of release 975 still gets the old fields; one of 976 or later does not.
int old_flags_present(void*) { return g_write_release <= 975; }
DD_TABLE g_head_members[] = {
    {.name = "disp_list_valid", .flags = DD_INT | DD_OPTIONAL, .present = old_flags_present, .offset = offsetof(MHead, old_valid)},
    {.name = "pending", .flags = DD_INT | DD_OPTIONAL, .present = old_flags_present, .offset = offsetof(MHead, old_pending)},
    F(MHead, "disp_list_version", DD_INT, disp_list_version),
    F(MHead, "visibility", DD_INT, visibility),
    F(MHead, "status_mask", DD_UINT, status_mask),
    F(MHead, "creation_scale", DD_DOUBLE, creation_scale),
    FA(MHead, "view_matrix", DD_DOUBLE, view_matrix, 4, 4),
    FA(MHead, "outline", DD_DOUBLE, outline, 2, 3),
    {.name = "dl_block_mem_size", .flags = DD_RECORD, .size = 4, .members = g_block_size, .member_count = 1,
     .offset = offsetof(MHead, block_size)},
    {.name = "list", .flags = DD_RECORD | DD_POINTER | DD_OPTIONAL, .size = sizeof(MList), .members = g_list_members,
     .member_count = 1, .offset = offsetof(MHead, list)},
    {.name = "visibile", .flags = DD_INT | DD_OPTIONAL, .present = old_flags_present, .offset = offsetof(MHead, old_visible)},
    F(MHead, "token_contents", DD_SHORT, token_contents),
    F(MHead, "render_attribs", DD_SHORT, render_attribs),
};
DD_TABLE g_head = {.name = "disp_list_head", .flags = DD_RECORD, .size = sizeof(MHead), .members = g_head_members,
                   .member_count = COUNT_OF(g_head_members)};

// Offsets count from the start of MSurfInfo, so the mat_info record that uses this table has
// offset 0.
DD_TABLE g_mat_members[] = {F(MSurfInfo, "front_material", DD_INT, front_material),
                            F(MSurfInfo, "back_material", DD_INT, back_material)};
DD_TABLE g_info_members[] = {
    F(MSurfInfo, "id", DD_INT, id), F(MSurfInfo, "feat_id", DD_INT, feat_id), F(MSurfInfo, "type", DD_SHORT, type),
    F(MSurfInfo, "geom_type", DD_SHORT, geom_type),
    {.name = "mat_info", .flags = DD_RECORD, .size = sizeof(MSurfInfo), .members = g_mat_members, .member_count = 2,
     .offset = 0},
    FA(MSurfInfo, "bvol", DD_FLOAT, bvol, 9),
};
DD_TABLE g_surf_members[] = {
    F(MSurfData, "format", DD_SHORT, format), F(MSurfData, "n_strips", DD_INT, n_strips),
    HIDDEN(MSurfData, "n_sizes", n_sizes), ARR(MSurfData, "strips_size_arr", DD_INT, sizes, "n_sizes"),
    HIDDEN(MSurfData, "n_floats", n_floats), ARR(MSurfData, "strips_arr", DD_FLOAT, strips, "n_floats"),
    HIDDEN(MSurfData, "n_edges", n_edges), ARR(MSurfData, "strips_edge_arr", DD_INT, edges, "n_edges"),
    HIDDEN(MSurfData, "n_areas", n_areas), ARR(MSurfData, "strips_area_arr", DD_FLOAT, areas, "n_areas"),
    F(MSurfData, "n_internal_edges", DD_INT, n_internal_edges),
};
DD_TABLE g_level_members[] = {
    HIDDEN(MLevel, "n", n),
    {.name = "shd_surf_data_arr", .flags = DD_RECORD | DD_COUNTED_PTR, .length_field = "n", .size = sizeof(MSurfData),
     .members = g_surf_members, .member_count = COUNT_OF(g_surf_members), .offset = offsetof(MLevel, surfaces)},
};
DD_TABLE g_rep_members[] = {
    F(MRep, "revnum", DD_INT, revnum), F(MRep, "lod", DD_SHORT, lod), F(MRep, "n_surfaces", DD_INT, n_surfaces),
    {.name = "surf_info_arr", .flags = DD_RECORD | DD_COUNTED_PTR, .length_field = "n_surfaces",
     .size = sizeof(MSurfInfo), .members = g_info_members, .member_count = COUNT_OF(g_info_members),
     .offset = offsetof(MRep, infos)},
    F(MRep, "n_lods", DD_SHORT, n_lods),
    {.name = "surf_data_arr", .flags = DD_RECORD | DD_COUNTED_PTR, .length_field = "n_lods", .size = sizeof(MLevel),
     .members = g_level_members, .member_count = COUNT_OF(g_level_members), .offset = offsetof(MRep, levels)},
};
DD_TABLE g_shd_members[] = {
    F(MShd, "n_reps", DD_SHORT, n_reps), F(MShd, "quality", DD_SHORT, quality),
    {.name = "reps", .flags = DD_RECORD | DD_FIXED, .dims = {5}, .size = sizeof(MRep), .members = g_rep_members,
     .member_count = COUNT_OF(g_rep_members), .offset = offsetof(MShd, reps)},
};

// Left empty at first because the last member refers to g_comp, which is defined further down and
// itself refers back to g_disp. init_dicts fills it in.
DD_TABLE g_disp_members[13];
DD_TABLE g_disp = {.name = "disp_data", .flags = DD_RECORD | DD_POINTER, .size = sizeof(MDisp),
                   .members = g_disp_members, .member_count = 13};
DD_TABLE g_comp_members[] = {
    F(MComp, "id", DD_INT, id), F(MComp, "type", DD_INT, type), FA(MComp, "memb2model", DD_DOUBLE, memb2model, 4, 3),
    {.name = "solid_dd", .flags = DD_RECORD | DD_POINTER | DD_ALIAS, .members = &g_disp, .offset = offsetof(MComp, solid_dd)},
};
DD_TABLE g_comp = {.name = "comp", .flags = DD_RECORD | DD_POINTER, .size = sizeof(MComp), .members = g_comp_members,
                   .member_count = COUNT_OF(g_comp_members)};
DD_TABLE g_table_members[] = {{.name = "disp_data_table", .flags = DD_RECORD | DD_POINTER | DD_XAR | DD_ALIAS,
                               .dims = {8}, .members = &g_disp, .offset = offsetof(MTable, entries)}};
DD_TABLE g_table = {.name = "DispDataTable", .flags = DD_RECORD, .size = sizeof(MTable), .members = g_table_members,
                    .member_count = 1};

// Fills g_disp_members once; later calls return at once. It has to run before g_disp is used for a
// write, and the file writers call it first.
void init_dicts() {
  static bool done = false;
  if (done) return;
  done = true;
  auto head = [](const char* nm, size_t off) {
    return DD_TABLE{.name = nm, .flags = DD_RECORD | DD_ALIAS, .members = &g_head, .offset = static_cast<int32_t>(off)};
  };
  int i = 0;
  g_disp_members[i++] = head("wire", offsetof(MDisp, wire));
  g_disp_members[i++] = head("wire_facet", offsetof(MDisp, wire_facet));
  g_disp_members[i++] = head("wire_symbol", offsetof(MDisp, wire_symbol));
  g_disp_members[i++] = head("wire_lwc", offsetof(MDisp, wire_lwc));
  g_disp_members[i++] = {.name = "shd_part", .flags = DD_RECORD, .size = sizeof(MShd), .members = g_shd_members,
                         .member_count = COUNT_OF(g_shd_members), .offset = offsetof(MDisp, shd)};
  g_disp_members[i++] = F(MDisp, "part_color", DD_INT, part_color);
  g_disp_members[i++] = F(MDisp, "model_type", DD_INT, model_type);
  g_disp_members[i++] = F(MDisp, "flags", DD_INT, flags);
  g_disp_members[i++] = F(MDisp, "model_name", DD_WSTRING | DD_POINTER, model_name);
  g_disp_members[i++] = F(MDisp, "generic_name", DD_WSTRING | DD_POINTER, generic_name);
  g_disp_members[i++] = F(MDisp, "label", DD_WSTRING | DD_POINTER, label);
  g_disp_members[i++] = {.name = "components", .flags = DD_RECORD | DD_POINTER | DD_XAR | DD_ALIAS, .dims = {4},
                         .members = &g_comp, .offset = offsetof(MDisp, components)};
  // Twelve members are filled, so the count drops from the 13 slots reserved to those in use.
  g_disp.member_count = i;
}

// ---- Building the records ----

template <class T>
T* alloc() {
  // The builders set just the fields they need and count on getmem to hand out zeroed bytes, so
  // unset pointers are null. No constructor runs, so T must be a plain record.
  return static_cast<T*>(getmem(sizeof(T)));
}

template <class T>
T* alloc_array(int n) {
  // Asks for one element when n is 0, so the request is not for zero bytes.
  return static_cast<T*>(getmem(static_cast<int>(sizeof(T)) * (n > 0 ? n : 1)));
}

char16_t* wdup(const std::string& s) {
  // The file layer narrows names by the active code set: widen by it too.
  const std::u16string wide = wchar16_from_narrow(s.c_str());
  // The extra unit is the terminator. The copy below does not write it; it comes from getmem's
  // zeroed bytes.
  auto* w = static_cast<char16_t*>(getmem(static_cast<int>(2 * (wide.size() + 1))));
  std::memcpy(w, wide.c_str(), 2 * wide.size());
  return w;
}

// Sets a list head that draws nothing. The outline starts inverted, low corner far above the high
// one, so the first point taken into it sets both corners.
void empty_head(MHead* h) {
  std::memset(h, 0, sizeof *h);
  h->old_valid = 0;
  h->old_visible = 1;
  h->disp_list_version = 0;
  h->visibility = 16;
  h->status_mask = 0x3;
  h->creation_scale = 1;
  for (int k = 0; k < 4; ++k) h->view_matrix[k][k] = 1;
  for (int k = 0; k < 3; ++k) {
    h->outline[0][k] = 999999999.9999999;
    h->outline[1][k] = -999999999.9999999;
  }
  h->block_size = 65435;
  h->token_contents = 1;
}

// Without vertices the box stays inverted, which fill_wire uses to recognise an empty mesh.
void bounds(const Mesh& mesh, float lo[3], float hi[3]) {
  for (int k = 0; k < 3; ++k) {
    lo[k] = 1e30f;
    hi[k] = -1e30f;
  }
  for (const Surface& s : mesh.surfaces)
    for (const auto& strip : s.strips)
      for (const Vertex& v : strip)
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::fmin(lo[k], v.p[k]);
          hi[k] = std::fmax(hi[k], v.p[k]);
        }
}

// ---- Feature edges ----

uint64_t mix(uint64_t x) {
  // Spreads the input over all 64 bits. The tables take the low bits as the slot, and the low bits
  // of floats such as 1.0 or 2.0 are zero, so unmixed keys would crowd into a few slots.
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

// Open addressing: a power of two at least twice the keys, so probes stay short.
size_t slot_count(size_t keys) {
  // 40 keys give 128 slots. As at most half are used, a probe reaches a free slot and ends.
  size_t n = 16;
  while (n < 2 * keys) n <<= 1;
  return n;
}

// Marks an unused slot, so it cannot be a vertex or edge number.
constexpr uint32_t kFreeSlot = UINT32_MAX;

// The mesh's vertices welded by position and its edges with the triangles
// on them, in hash tables: built in time and memory linear in the mesh.
class MeshEdges {
 public:
  // Works in three passes: weld the corners, collect the triangles, then enter their edges. The
  // crease is kept as a cosine, so the later test needs no arc cosine. The object keeps pointers
  // into the mesh, which must therefore stay alive and unchanged as long as it is used.
  MeshEdges(const Mesh& mesh, double crease_degrees) : crease_(std::cos(crease_degrees * 3.14159265358979323846 / 180)) {
    size_t corners = 0;
    for (const Surface& s : mesh.surfaces)
      for (const auto& strip : s.strips) corners += strip.size();
    // Sized for the case that no two corners share a position. The tables do not grow, so this has
    // to be enough from the start.
    vslots_.assign(slot_count(corners), kFreeSlot);
    corner_ids_.reserve(corners);
    for (const Surface& s : mesh.surfaces)
      for (const auto& strip : s.strips) {
        const size_t first = corner_ids_.size();
        for (const Vertex& v : strip) corner_ids_.push_back(vertex_id(v.p));
        // A strip of fewer than three corners gives no triangle, but its corners still get ids,
        // which keeps corner_ids in step with the mesh.
        for (size_t j = 0; j + 2 < strip.size(); ++j) {
          // Every second triangle of a strip runs the other way round.
          const uint32_t* ids = corner_ids_.data() + first;
          // A strip 0 1 2 3 gives the triangles (0, 1, 2) and (2, 1, 3), both seen from the same
          // side.
          add_triangle(ids[j + (j & 1)], ids[j + 1 - (j & 1)], ids[j + 2]);
        }
      }
    // Has to wait until the triangles are known. Three edges for each is the upper limit, reached
    // when none is shared.
    eslots_.assign(slot_count(3 * tris_.size()), kFreeSlot);
    for (size_t f = 0; f < tris_.size(); ++f)
      for (int k = 0; k < 3; ++k) use_edge(tris_[f].v[k], tris_[f].v[(k + 1) % 3], static_cast<uint32_t>(f));
  }

  // The welded vertex of every corner, strips of all surfaces in order.
  const std::vector<uint32_t>& corner_ids() const { return corner_ids_; }

  // Whether the edge between two welded vertices is a feature edge; false
  // for one that no triangle has.
  bool is_feature(uint32_t p, uint32_t q) const {
    // Edges are stored with the smaller id first, so (5, 2) and (2, 5) find the same entry.
    const uint32_t a = std::min(p, q), b = std::max(p, q);
    for (size_t i = edge_hash(a, b); eslots_[i] != kFreeSlot; i = (i + 1) & (eslots_.size() - 1)) {
      const EdgeUse& e = edges_[eslots_[i]];
      if (e.a == a && e.b == b) return feature(e);
    }
    return false;
  }

  std::vector<Segment> segments() const {
    std::vector<Segment> out;
    for (const EdgeUse& e : edges_) {
      if (!feature(e)) continue;
      // Welded corners have the same position, so that of the first corner stands for them all.
      const float *pa = where_[e.a], *pb = where_[e.b];
      out.push_back({pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]});
    }
    return out;
  }

 private:
  using Key = std::array<uint32_t, 3>;
  struct Triangle {
    uint32_t v[3];
    float n[3];  // unit normal, by the vertices' order
  };
  struct EdgeUse {
    uint32_t a, b;     // vertex ids, a < b
    uint32_t face[2];  // the first two triangles on it
    bool forward[2];   // the triangle runs it from a to b
    uint32_t uses;     // triangles on it, counted up to 3
  };

  // Vertices are one by the bits of their position (-0 counted as +0).
  uint32_t vertex_id(const float* p) {
    Key k;
    for (int c = 0; c < 3; ++c) {
      // Adding +0 turns -0 into +0. The two are equal as numbers but differ in their bits, and
      // would otherwise become two vertices with a false open edge between them.
      const float f = p[c] + 0.0f;
      std::memcpy(&k[static_cast<size_t>(c)], &f, 4);
    }
    const size_t mask = vslots_.size() - 1;
    size_t i = mix(mix((uint64_t{k[0]} << 32) | k[1]) ^ k[2]) & mask;
    for (; vslots_[i] != kFreeSlot; i = (i + 1) & mask)
      if (keys_[vslots_[i]] == k) return vslots_[i];
    // The new id is the index that keys_ and where_ are about to get, so the two must grow
    // together.
    vslots_[i] = static_cast<uint32_t>(keys_.size());
    keys_.push_back(k);
    where_.push_back(p);
    return vslots_[i];
  }

  // Triangles with two equal vertices or no area are no faces.
  void add_triangle(uint32_t v0, uint32_t v1, uint32_t v2) {
    // Strips often repeat a corner to join pieces. Such a triangle would enter an edge from a
    // vertex to itself and count the others twice.
    if (v0 == v1 || v1 == v2 || v0 == v2) return;
    const float *p0 = where_[v0], *p1 = where_[v1], *p2 = where_[v2];
    double u[3], w[3];
    for (int c = 0; c < 3; ++c) {
      // Differences are taken in double, which keeps the normal of a tiny triangle far from the
      // origin usable.
      u[c] = double{p1[c]} - p0[c];
      w[c] = double{p2[c]} - p0[c];
    }
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as a negation so that a NaN length is turned away too.
    if (!(len > 0) || !std::isfinite(len)) return;
    Triangle t{{v0, v1, v2}, {}};
    for (int c = 0; c < 3; ++c) t.n[c] = static_cast<float>(n[c] / len);
    tris_.push_back(t);
  }

  size_t edge_hash(uint32_t a, uint32_t b) const { return mix((uint64_t{a} << 32) | b) & (eslots_.size() - 1); }

  // Finds the edge or enters it, then notes the triangle and which way it runs the edge.
  void use_edge(uint32_t p, uint32_t q, uint32_t face) {
    const uint32_t a = std::min(p, q), b = std::max(p, q);
    const size_t mask = eslots_.size() - 1;
    size_t i = edge_hash(a, b);
    while (eslots_[i] != kFreeSlot && (edges_[eslots_[i]].a != a || edges_[eslots_[i]].b != b)) i = (i + 1) & mask;
    if (eslots_[i] == kFreeSlot) {
      eslots_[i] = static_cast<uint32_t>(edges_.size());
      edges_.push_back({a, b, {0, 0}, {false, false}, 0});
    }
    EdgeUse& e = edges_[eslots_[i]];
    // Two triangles are enough for the crease test; a third is merely counted. uses stops at 3,
    // which stands for three or more.
    if (e.uses < 2) {
      e.face[e.uses] = face;
      e.forward[e.uses] = p == a;
    }
    if (e.uses < 3) ++e.uses;
  }

  // Two triangles that run their edge the same way are oriented against
  // each other: one is taken turned.
  bool feature(const EdgeUse& e) const {
    // An edge with one triangle is an open border, and one with three or more has no single angle.
    // Both are drawn.
    if (e.uses != 2) return true;
    const float* n0 = tris_[e.face[0]].n;
    const float* n1 = tris_[e.face[1]].n;
    double dot = double{n0[0]} * n1[0] + double{n0[1]} * n1[1] + double{n0[2]} * n1[2];
    if (e.forward[0] == e.forward[1]) dot = -dot;
    // A smaller cosine means a sharper bend. With a crease of 30 degrees the limit is about 0.866:
    // a cube's edge has 0 and is a feature edge, the diagonal inside a face has 1 and is not.
    return dot < crease_;
  }

  double crease_;
  // keys_ holds the position bits of a welded vertex and where_ its coordinates in the mesh, both
  // indexed by vertex id.
  std::vector<Key> keys_;
  std::vector<const float*> where_;
  std::vector<uint32_t> vslots_, corner_ids_;
  std::vector<Triangle> tris_;
  std::vector<EdgeUse> edges_;
  std::vector<uint32_t> eslots_;
};

// The wire list: a colour, the mesh's feature edges as multi-polylines of
// two-point spans, the end token; optionally inside a clump. A token's
// point count is a 16-bit field, so the edges are split over tokens.
constexpr int kSegmentsPerToken = 8192;

// Expects a head fresh from empty_head. An empty mesh leaves it untouched, with no list. The order
// of the tokens counts: the colour stands before the lines, and the end token is the last.
void fill_wire(MHead* h, const Mesh& mesh, const PartOptions& o, const MeshEdges& mesh_edges) {
  float lo[3], hi[3];
  bounds(mesh, lo, hi);
  if (lo[0] > hi[0]) return;
  for (int k = 0; k < 3; ++k) {
    h->outline[0][k] = lo[k];
    h->outline[1][k] = hi[k];
  }
  h->list = alloc<MList>();
  h->list->ptr = static_cast<MToken**>(xar_alloc(0, sizeof(void*), 8));
  auto add = [&](MToken* t) { XAR_APPEND(&h->list->ptr, 1, &t); };
  if (o.clumps) {
    auto* c = alloc<MClump>();
    c->header = {30, 0, 56};
    c->size = 56;
    for (int k = 0; k < 4; ++k) c->keys[k] = k + 1;
    add(reinterpret_cast<MToken*>(c));
  }
  auto* col = alloc<MColorToken>();
  col->header = {9, 0, 16};
  // White, unless part_color is a valid index. A negative index such as -1 therefore means no
  // colour of its own.
  double rgb[3] = {1, 1, 1};
  if (o.part_color >= 0 && o.part_color < static_cast<int>(o.colors.size()))
    std::memcpy(rgb, o.colors[static_cast<size_t>(o.part_color)].rgb, sizeof rgb);
  for (int k = 0; k < 3; ++k) {
    col->maximum[k] = static_cast<float>(rgb[k]);
    col->highlight[k] = 1;
  }
  col->ambient = col->diffuse = 0.9f;
  col->specular = 0.8f;
  col->spec_coef = 0.5f;
  col->threshold = 90;
  add(reinterpret_cast<MToken*>(col));
  const std::vector<Segment> edges = mesh_edges.segments();
  // 20000 edges make three tokens, of 8192, 8192 and 3616.
  for (size_t first = 0; first < edges.size(); first += kSegmentsPerToken) {
    const int n = static_cast<int>(std::min<size_t>(kSegmentsPerToken, edges.size() - first));
    auto* pl = alloc<MPolyline>();
    // The count is in points, at most 2 * 8192 = 16384, which fits into 16 bits. The size adds 4
    // bytes per span length and 24 per pair of points: one edge gives 60.
    pl->header = {27, static_cast<int16_t>(2 * n), 32 + 4 * n + 24 * n};
    pl->number_of_spans = pl->n_spans = n;
    pl->spans = static_cast<int32_t*>(getmem(4 * n));
    pl->n_points = 6 * n;
    pl->points = static_cast<float*>(getmem(4 * 6 * n));
    float seg_lo[3] = {1e30f, 1e30f, 1e30f}, seg_hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int e = 0; e < n; ++e) {
      pl->spans[e] = 2;
      const Segment& s = edges[first + static_cast<size_t>(e)];
      std::memcpy(pl->points + 6 * e, s.data(), sizeof(float) * 6);
      for (int k = 0; k < 6; ++k) {
        seg_lo[k % 3] = std::fmin(seg_lo[k % 3], s[static_cast<size_t>(k)]);
        seg_hi[k % 3] = std::fmax(seg_hi[k % 3], s[static_cast<size_t>(k)]);
      }
    }
    // The middle of the token's own box, not of the mesh. The fourth value stays 0.
    for (int k = 0; k < 3; ++k) pl->midpnt[k] = 0.5f * (seg_lo[k] + seg_hi[k]);
    add(reinterpret_cast<MToken*>(pl));
  }
  // Closes the clump opened above, so it must test the same option and come before the end of the
  // list.
  if (o.clumps) {
    auto* end = alloc<MToken>();
    end->header = {31, 0, 12};
    add(end);
  }
  auto* end = alloc<MToken>();
  end->header = {0, 0, 12};
  add(end);
  h->token_contents = 0x2;
}

// Releases the list and what its tokens own. The two arrays of a polyline go before the token that
// points to them. The list pointer ends up null, so a second call does nothing.
void free_head(MHead* h) {
  if (!h->list) return;
  for (int i = 0, n = XAR_COUNT(&h->list->ptr); i < n; ++i) {
    MToken* t = h->list->ptr[i];
    if (t->header.type == 27) {
      rlsmem(reinterpret_cast<MPolyline*>(t)->spans);
      rlsmem(reinterpret_cast<MPolyline*>(t)->points);
    }
    rlsmem(t);
  }
  XAR_FREE(&h->list->ptr);
  rlsmem_and_null(&h->list);
}

// Half the length of the cross product of two sides; legs of 3 and 4 give 6.
float triangle_area(const Vertex& a, const Vertex& b, const Vertex& c) {
  float u[3], v[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = b.p[k] - a.p[k];
    v[k] = c.p[k] - a.p[k];
  }
  float x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
  return 0.5f * std::sqrt(x * x + y * y + z * z);
}

// Edge words of one strip (2n - 3 for n corners, ids its welded corners):
// 0 on a feature edge (drawn as an edge), -1 elsewhere (an edge type no
// style colours), in the order the display reads them: the first
// triangle's edges (v0 v1), (v2 v1), (v2 v0), then each further vertex k
// its edges to k - 1 and k - 2, the pair reversed for every second vertex.
// A separate triangle's second and third vertex change places where it is
// shown, and so do its edges.
void strip_edge_words(const MeshEdges& edges, const uint32_t* ids, size_t n, bool separate, int32_t* out) {
  auto word = [&](size_t i, size_t j) { return edges.is_feature(ids[i], ids[j]) ? 0 : -1; };
  if (n < 3) return;
  // Reads three corners and writes three words, so a separate triangle must be a strip of exactly
  // three.
  if (separate) {
    out[0] = word(0, 2);
    out[1] = word(1, 0);
    out[2] = word(1, 2);
    return;
  }
  out[0] = word(0, 1);
  out[1] = word(2, 1);
  out[2] = word(2, 0);
  // Each further corner adds two words. For five corners, k = 3 writes (3 2), (3 1) into 3 and 4,
  // and k = 4 writes (4 2), (4 3) into 5 and 6, which makes 2 * 5 - 3 = 7 in all.
  for (size_t k = 3; k < n; ++k) {
    const bool even = (k - 3) % 2 == 0;
    out[2 * k - 3] = even ? word(k, k - 1) : word(k, k - 2);
    out[2 * k - 2] = even ? word(k, k - 2) : word(k, k - 1);
  }
}

// ids: the welded corners of the surface's strips, in order.
void fill_surface(MSurfData* d, const Surface& s, const PartOptions& o, const MeshEdges& edges, const uint32_t* ids) {
  // The bits tell which arrays are present, so they must follow the same options as the blocks
  // below. Strips with edge words and no areas give 0x9.
  d->format = static_cast<int16_t>((o.separate ? 0 : 0x1) | (o.edge_flags ? 0x8 : 0) | (o.areas ? 0x100 : 0));
  d->n_strips = static_cast<int32_t>(s.strips.size());
  int64_t v = 0;
  for (const auto& strip : s.strips) v += static_cast<int64_t>(strip.size());
  if (!o.separate) {
    d->n_sizes = d->n_strips;
    d->sizes = static_cast<int32_t*>(getmem(4 * (d->n_strips + 1)));
    int64_t run = 0;
    for (int i = 0; i < d->n_strips; ++i) {
      // Stores running totals, not single sizes: strips of 4 and 6 corners give 4 and 10. Separate
      // triangles need no such array.
      run += static_cast<int64_t>(s.strips[static_cast<size_t>(i)].size());
      d->sizes[i] = static_cast<int32_t>(run);
    }
  }
  d->n_floats = static_cast<int32_t>(6 * v);
  // Six floats per corner, the position and then the normal. The byte count, 24 per corner, has to
  // fit into an int. The extra element keeps the request above zero for an empty surface.
  d->strips = static_cast<float*>(getmem(static_cast<int>(4 * (6 * v + 1))));
  int64_t at = 0;
  for (const auto& strip : s.strips)
    for (const Vertex& x : strip) {
      std::memcpy(d->strips + at, x.p, 12);
      std::memcpy(d->strips + at + 3, x.n, 12);
      at += 6;
    }
  if (o.edge_flags) {
    // The sum of 2n - 3 over the strips: 4 and 6 corners give 5 + 9 = 14 words, the same as 2 * 10
    // - 3 * 2. It holds for strips of three corners or more.
    d->n_edges = static_cast<int32_t>(2 * v - 3 * d->n_strips);
    d->edges = static_cast<int32_t*>(getmem(4 * (d->n_edges + 1)));
    int32_t* w = d->edges;
    for (const auto& strip : s.strips) {
      strip_edge_words(edges, ids, strip.size(), o.separate, w);
      // ids and w move on strip by strip, so the strips must be visited in the order in which
      // their corners were welded.
      ids += strip.size();
      w += 2 * static_cast<int64_t>(strip.size()) - 3;
    }
  }
  if (o.areas) {
    d->n_areas = d->n_strips;
    d->areas = static_cast<float*>(getmem(4 * (d->n_strips + 1)));
    for (int i = 0; i < d->n_strips; ++i) {
      const auto& strip = s.strips[static_cast<size_t>(i)];
      float a = 0;
      // Adds up the triangles of the strip. Which way round they run does not matter for an area.
      for (size_t k = 2; k < strip.size(); ++k) a += triangle_area(strip[k - 2], strip[k - 1], strip[k]);
      d->areas[i] = a;
    }
  }
}

void fill_shaded(MShd* shd, const Mesh& mesh, const PartOptions& o, const MeshEdges& edges) {
  shd->n_reps = 1;
  shd->quality = 3;
  // Marks all five as unused; the first is then set properly.
  for (MRep& r : shd->reps) {
    r.revnum = -1;
    r.lod = 127;
  }
  MRep& r = shd->reps[0];
  r.revnum = 1;
  r.lod = 0;
  r.n_surfaces = static_cast<int32_t>(mesh.surfaces.size());
  r.infos = alloc_array<MSurfInfo>(r.n_surfaces);
  for (int i = 0; i < r.n_surfaces; ++i) {
    const Surface& s = mesh.surfaces[static_cast<size_t>(i)];
    MSurfInfo& info = r.infos[i];
    // An id of 0 counts as not given, and the surface gets its position counted from 1.
    info.id = s.id ? s.id : i + 1;
    info.geom_type = -1;
    info.front_material = s.color;
    info.back_material = s.color;
    // A mesh of this one surface, made so that bounds can be used for it.
    Mesh one{{s}};
    float lo[3], hi[3];
    bounds(one, lo, hi);
    for (int k = 0; k < 3; ++k) {
      info.bvol[k] = lo[k];
      info.bvol[3 + k] = hi[k];
      info.bvol[6 + k] = 0.5f * (lo[k] + hi[k]);
    }
  }
  r.n_lods = static_cast<int16_t>(o.levels);
  r.levels = alloc_array<MLevel>(o.levels);
  // With three levels and one coarser mesh, level 1 takes coarser[0] while levels 0 and 2 take the
  // mesh itself.
  for (int l = 0; l < o.levels; ++l) {
    // A coarser level given for l holds its own strips; the others the mesh's.
    const Mesh& m = l > 0 && static_cast<size_t>(l) <= o.coarser.size() ? o.coarser[static_cast<size_t>(l) - 1] : mesh;
    r.levels[l].n = r.n_surfaces;
    r.levels[l].surfaces = alloc_array<MSurfData>(r.n_surfaces);
    // A coarser level's edge words come from its own edges.
    std::optional<MeshEdges> own;
    // Welded ids hold just for the mesh they were made from, so another mesh needs a table of its
    // own. It lives until the end of this level.
    if (&m != &mesh) own.emplace(m, kCreaseDegrees);
    const MeshEdges& e = own ? *own : edges;
    const uint32_t* ids = e.corner_ids().data();
    for (int i = 0; i < r.n_surfaces; ++i) {
      const Surface& s = m.surfaces[static_cast<size_t>(i)];
      fill_surface(&r.levels[l].surfaces[i], s, o, e, ids);
      // Steps over the corners of this surface, so that the next one starts at its own ids.
      for (const auto& strip : s.strips) ids += strip.size();
    }
  }
}

// Looks at the first entry alone, the one fill_shaded gives arrays. Inner arrays go before the
// outer ones that point to them. A record that was never filled has no levels to walk.
void free_shaded(MShd* shd) {
  MRep& r = shd->reps[0];
  for (int l = 0; l < r.n_lods && r.levels; ++l) {
    for (int i = 0; i < r.levels[l].n; ++i) {
      MSurfData& d = r.levels[l].surfaces[i];
      rlsmem(d.sizes);
      rlsmem(d.strips);
      rlsmem(d.edges);
      rlsmem(d.areas);
    }
    rlsmem(r.levels[l].surfaces);
  }
  rlsmem(r.levels);
  rlsmem(r.infos);
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 can be as plain char.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The entries keep the order of o.colors, since surfaces refer to them by index. The caller
// releases the result with free_colors.
MColorTable make_colors(const PartOptions& o) {
  MColorTable t{};
  t.colors = static_cast<MColor**>(xar_alloc(0, sizeof(void*), 8));
  for (const Color& c : o.colors) {
    auto* m = alloc<MColor>();
    for (int k = 0; k < 3; ++k) {
      m->maximum[k] = c.rgb[k];
      m->highlight[k] = 1;
    }
    m->ambient = m->diffuse = m->reflection = 0.9;
    m->specular = 0.8;
    m->spec_coef = 0.5;
    m->threshold = 90;
    // Copies at most 32 characters of the 33, which leaves the last one as terminator. A byte
    // becomes one wide character of the same value.
    for (size_t i = 0; i < c.name.size() && i < 32; ++i) m->name[i] = static_cast<unsigned char>(c.name[i]);
    XAR_APPEND(&t.colors, 1, &m);
  }
  return t;
}

void free_colors(MColorTable* t) {
  for (int i = 0, n = XAR_COUNT(&t->colors); i < n; ++i) rlsmem(t->colors[i]);
  XAR_FREE(&t->colors);
}

// Releases the whole tree, going down into the components' own records. Of the four heads just
// wire is ever given a list, so the others hold nothing to release.
void free_disp(MDisp* d) {
  if (!d) return;
  free_head(&d->wire);
  free_shaded(&d->shd);
  rlsmem(d->model_name);
  rlsmem(d->generic_name);
  rlsmem(d->label);
  if (d->components) {
    for (int i = 0, n = XAR_COUNT(&d->components); i < n; ++i) {
      free_disp(d->components[i]->solid_dd);
      rlsmem(d->components[i]);
    }
    XAR_FREE(&d->components);
  }
  rlsmem(d);
}

// Makes a record with a name and no contents, which is all that a component's placeholder needs.
// The caller owns it and passes it to free_disp. generic_name, label and components stay null.
MDisp* new_disp(int type, const std::string& name, int part_color) {
  auto* d = alloc<MDisp>();
  for (MHead* h : {&d->wire, &d->wire_facet, &d->wire_symbol, &d->wire_lwc}) empty_head(h);
  for (MRep& r : d->shd.reps) {
    r.revnum = -1;
    r.lod = 127;
  }
  d->shd.quality = 3;
  d->model_type = type;
  d->model_name = wdup(upper(name));
  d->part_color = part_color;
  return d;
}

// The files "<path>" and "<path>.<version>" that the folder holds.
std::vector<std::string> versions_of(const std::string& path) {
  std::vector<std::string> out;
  const size_t cut = path.find_last_of('/');
  const std::string dir = cut == std::string::npos ? "." : path.substr(0, cut);
  // Without a slash, cut + 1 wraps round to 0 and the whole path is the file name. The dot at the
  // end keeps "a.prt" from matching "a.prtx".
  const std::string file = path.substr(cut + 1) + ".";
  // A folder that cannot be opened gives an empty list.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, file.c_str(), file.size()) == 0 || e->d_name + std::string(".") == file)
        out.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return out;
}

// Writes the colours and then the one display record. d stays the caller's. On success the path
// comes back without a version number, on failure an empty string.
std::string write_file(const std::string& path, int type, MDisp* d, const PartOptions& o, std::string* error) {
  init_dicts();
  ugc_startup();
  // Must agree with the release given to ugc_open_output, and be set before the tags are written.
  g_write_release = o.release;
  const std::string file = path.substr(path.find_last_of('/') + 1);
  // An empty part name arrives here as ".prt", so the test for a dot in front catches it.
  if (file.empty() || file[0] == '.') {
    if (error) *error = "no name given for " + path;
    return "";
  }
  // A failed write takes away the versions it made.
  const std::vector<std::string> before = versions_of(path);
  auto failed = [&](const std::string& why) {
    for (const std::string& v : versions_of(path))
      if (std::find(before.begin(), before.end(), v) == before.end()) std::remove(v.c_str());
    if (error) *error = why;
    return std::string();
  };
  std::u16string w = wchar16_from_narrow(path.c_str());
  // Cleared so that a value found after a failed open stems from that call. If it is still 0, the
  // file layer's own status is reported.
  errno = 0;
  ugc_file* f = ugc_open_output(w.c_str(), type, o.release, nullptr, nullptr, nullptr);
  if (!f)
    return failed("cannot write " + path + ": " +
                  (errno ? std::strerror(errno) : "data-file status " + std::to_string(ugc_get_error())));
  uint32_t options = o.binary ? static_cast<uint32_t>(UGC_TAG_BINARY) : 0;
  MColorTable colors = make_colors(o);
  MTable table{};
  table.entries = static_cast<MDisp**>(xar_alloc(0, sizeof(void*), 8));
  XAR_APPEND(&table.entries, 1, &d);
  int rc = ugc_write_tagstruct(f, u"DispDataColor", &g_color_table, &colors, options);
  if (rc == 0) rc = ugc_write_tagstruct(f, u"DispDataTable", &g_table, &table, options);
  if (rc == 0 && !o.binary) {
    ugc_write_binary_tag_low(f, u"SolidPersistTable", "", 0, 0, 0);
    ugc_write_binary_tag_low(f, u"SolidPrimdata", "", 0, 0, 0);
  }
  // Comes before the error check, so the file is closed by the time failed() removes it.
  int closed = ugc_close_write(f);
  free_colors(&colors);
  // Frees the array of pointers but not the record it points to.
  XAR_FREE(&table.entries);
  if (rc != 0 || closed != 0)
    return failed("cannot write " + path + ": data-file status " +
                  std::to_string(rc ? rc : closed) + " (release " + std::to_string(o.release) + ")");
  return path;
}

}  // namespace

// The edge table lives just for this statement; the segments hold copies of the coordinates and do
// not depend on the mesh afterwards.
std::vector<Segment> feature_edges(const Mesh& mesh, double crease_degrees) {
  return MeshEdges(mesh, crease_degrees).segments();
}

// Compares versions as numbers, so ".10" is newer than ".9". If no numbered file is found, or the
// folder cannot be read, the path comes back unchanged.
std::string newest_version(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path p(path);
  const std::string stem = p.filename().string() + ".";
  long best = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, stem.size(), stem) != 0 || name.size() == stem.size()) continue;
    const std::string digits = name.substr(stem.size());
    // Nine digits fit into a long on every platform, so stol cannot overflow. Endings such as
    // "bak" or "1a" are passed over.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    best = std::max(best, std::stol(digits));
  }
  return best > 0 ? path + "." + std::to_string(best) : path;
}

// Checks the lower-case form, because that is the name write_part gives the file. The reason is
// filled in just for a refused name.
bool part_name_accepted(const std::string& name, std::string* why) {
  char reason[160] = {};
  if (hfz_object_name_check(obj_type_from_extension_cached("prt"), lower(name).c_str(), reason, sizeof reason))
    return true;
  if (why) *why = reason;
  return false;
}

std::string write_part(const std::string& dir, const std::string& name, const Mesh& mesh, const PartOptions& o,
                       std::string* error) {
  // Checked before anything is allocated: fill_shaded walks a coarser mesh by the main mesh's
  // surface count and would otherwise read past its end.
  for (const Mesh& m : o.coarser)
    if (m.surfaces.size() != mesh.surfaces.size()) {
      if (error) *error = "a coarser level has another number of surfaces";
      return "";
    }
  // The record's model type is 2 for a part and 1 for an assembly, while the file type passed to
  // write_file is 1 for a part and 2 for an assembly. The two numberings must not be mixed up.
  MDisp* d = new_disp(2, name, o.part_color);
  const MeshEdges edges(mesh, kCreaseDegrees);
  fill_wire(&d->wire, mesh, o, edges);
  fill_shaded(&d->shd, mesh, o, edges);
  std::string path = dir + "/" + lower(name) + ".prt";
  std::string r = write_file(path, 1, d, o, error);
  // Done whether the write worked or not.
  free_disp(d);
  return r;
}

// Stores names and positions but no geometry. The named parts are not looked up, so a missing one
// is not noticed here.
std::string write_assembly(const std::string& dir, const std::string& name, const std::vector<Placement>& placements,
                           const PartOptions& o, std::string* error) {
  MDisp* d = new_disp(1, name, o.part_color);
  d->components = static_cast<MComp**>(xar_alloc(0, sizeof(void*), 4));
  int id = 1;
  for (const Placement& p : placements) {
    auto* c = alloc<MComp>();
    // Ids start at 1 and follow the order of the placements.
    c->id = id++;
    c->type = p.assembly ? 1 : 2;
    // Copies p.m byte for byte, so it must have the same layout, four rows of three doubles.
    std::memcpy(c->memb2model, p.m, sizeof p.m);
    c->solid_dd = new_disp(c->type, p.part, -1);
    c->solid_dd->flags = 2;  // a placeholder until the part is read
    XAR_APPEND(&d->components, 1, &c);
  }
  std::string path = dir + "/" + lower(name) + ".asm";
  std::string r = write_file(path, 2, d, o, error);
  free_disp(d);
  return r;
}

// ---- Drawings of release 1250 ----

namespace {

struct MItem {
  int32_t user_id, units;
  double units_factor, size_x, size_y, target_outline[2][3];
};
struct MPicture {
  int32_t obj_type, ref_count, id, change_count;
  int32_t drovik_type, num_items;
  MItem** items;  // expandable array
  int32_t n_sheets;
  int16_t has_3d;
  int32_t n_3d_gpus;
};
// The tag writer starts from a record, so the pointer to the picture is wrapped in one.
struct MPicHolder { MPicture* picture; };

DD_TABLE g_item_members[] = {
    F(MItem, "user_id", DD_INT, user_id), F(MItem, "units", DD_INT, units),
    F(MItem, "units_factor", DD_DOUBLE, units_factor), F(MItem, "size_x", DD_DOUBLE, size_x),
    F(MItem, "size_y", DD_DOUBLE, size_y), FA(MItem, "target_outline", DD_DOUBLE, target_outline, 2, 3),
};
DD_TABLE g_old_picture_members[] = {
    F(MPicture, "obj_type", DD_INT, obj_type), F(MPicture, "ref_count", DD_INT, ref_count),
    F(MPicture, "id", DD_INT, id), F(MPicture, "change_count", DD_INT, change_count),
    F(MPicture, "drovik_type", DD_INT, drovik_type), F(MPicture, "num_items", DD_INT, num_items),
    {.name = "ItemData", .flags = DD_RECORD | DD_POINTER | DD_XAR, .dims = {4}, .size = sizeof(MItem),
     .members = g_item_members, .member_count = COUNT_OF(g_item_members), .offset = offsetof(MPicture, items)},
    F(MPicture, "n_sheets", DD_INT, n_sheets), F(MPicture, "has_3d", DD_SHORT, has_3d),
    F(MPicture, "n_3d_gpus", DD_INT, n_3d_gpus),
};
DD_TABLE g_old_picture_holder_members[] = {
    {.name = "TvrPicture", .flags = DD_RECORD | DD_POINTER, .size = sizeof(MPicture),
     .members = g_old_picture_members, .member_count = COUNT_OF(g_old_picture_members),
     .offset = offsetof(MPicHolder, picture)}};
DD_TABLE g_old_picture_holder = {.name = "PictureObj", .flags = DD_RECORD, .size = sizeof(MPicHolder),
                                 .members = g_old_picture_holder_members, .member_count = 1};

// A display list of the polylines: one multi-polyline token, the end token.
void fill_lines(MHead* h, const std::vector<std::array<double, 15>>& lines) {
  // Sets every field first, so the head may come in uninitialised. It also inverts the outline,
  // which the loop below then closes around the points.
  empty_head(h);
  h->list = alloc<MList>();
  h->list->ptr = static_cast<MToken**>(xar_alloc(0, sizeof(void*), 8));
  auto* pl = alloc<MPolyline>();
  const int n = static_cast<int>(lines.size());
  // Each line has five points, so two lines give a count of 10 and a size of 32 + 8 + 120 = 160.
  pl->header = {27, static_cast<int16_t>(5 * n), 32 + 4 * n + 12 * 5 * n};
  pl->number_of_spans = pl->n_spans = n;
  pl->spans = static_cast<int32_t*>(getmem(4 * n));
  pl->n_points = 15 * n;
  pl->points = static_cast<float*>(getmem(4 * 15 * n));
  for (int l = 0; l < n; ++l) {
    pl->spans[l] = 5;
    for (int k = 0; k < 15; ++k) pl->points[15 * l + k] = static_cast<float>(lines[static_cast<size_t>(l)][static_cast<size_t>(k)]);
    for (int k = 0; k < 15; k += 3) {
      h->outline[0][0] = std::fmin(h->outline[0][0], pl->points[15 * l + k]);
      h->outline[0][1] = std::fmin(h->outline[0][1], pl->points[15 * l + k + 1]);
      h->outline[1][0] = std::fmax(h->outline[1][0], pl->points[15 * l + k]);
      h->outline[1][1] = std::fmax(h->outline[1][1], pl->points[15 * l + k + 1]);
    }
  }
  // The lines are flat; without this the z limits would stay inverted.
  h->outline[0][2] = h->outline[1][2] = 0;
  XAR_APPEND(&h->list->ptr, 1, &pl);
  auto* end = alloc<MToken>();
  end->header = {0, 0, 12};
  XAR_APPEND(&h->list->ptr, 1, &end);
  h->token_contents = 0x2;
}

}  // namespace

// Gives two closed rectangles, the sheet's frame and the mesh's x-y box, both centred on the
// origin. The fifth point repeats the first.
std::array<std::array<double, 15>, 2> sheet_lines(const Mesh& mesh, const Sheet& sheet) {
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const Surface& s : mesh.surfaces)
    for (const auto& strip : s.strips)
      for (const Vertex& v : strip)
        for (int c = 0; c < 2; ++c) {
          lo[c] = std::min(lo[c], static_cast<double>(v.p[c]));
          hi[c] = std::max(hi[c], static_cast<double>(v.p[c]));
        }
  const double bx = sheet.size_x / 2 - kSheetMargin, by = sheet.size_y / 2 - kSheetMargin;
  const double mw = hi[0] - lo[0], mh = hi[1] - lo[1];
  // The view fills half the frame in its tighter direction. With a margin of 10, a 20-wide cube on
  // a 420 by 297 sheet gets 0.5 * min(400 / 20, 277 / 20) = 6.925, a square of 138.5. A mesh flat
  // in x or y gets 1 instead of a division by zero.
  const double scale = mw > 0 && mh > 0 ? 0.5 * std::min(2 * bx / mw, 2 * by / mh) : 1.0;
  const double vx = scale * mw / 2, vy = scale * mh / 2;
  return {{{-bx, -by, 0, bx, -by, 0, bx, by, 0, -bx, by, 0, -bx, -by, 0},
           {-vx, -vy, 0, vx, -vy, 0, vx, vy, 0, -vx, vy, 0, -vx, -vy, 0}}};
}

// Writes the picture record first and then one display list per sheet, under the tags
// "PictureData#0", "PictureData#1" and so on. The number in the tag is the sheet's index, one less
// than its user_id.
std::string write_old_drawing(const std::string& dir, const std::string& name, const Mesh& mesh,
                              const std::vector<Sheet>& sheets, std::string* error) {
  init_dicts();
  ugc_startup();
  constexpr int kRelease = 1250;
  g_write_release = kRelease;
  const std::string path = dir + "/" + lower(name) + ".drw";
  const std::u16string w = wchar16_from_narrow(path.c_str());
  ugc_file* f = ugc_open_output(w.c_str(), 4, kRelease, nullptr, nullptr, nullptr);
  if (!f) {
    if (error) *error = "cannot open " + path;
    return "";
  }
  // The picture itself lives on the stack; its items are allocated and released below.
  MPicture pic{};
  pic.obj_type = 4;  // the drawing's type, where these files keep it
  pic.id = -1;
  pic.num_items = static_cast<int32_t>(sheets.size());
  pic.items = static_cast<MItem**>(xar_alloc(0, sizeof(void*), 4));
  for (size_t i = 0; i < sheets.size(); ++i) {
    auto* it = alloc<MItem>();
    it->user_id = static_cast<int32_t>(i + 1);
    it->units = sheets[i].units;
    it->units_factor = 1.0;
    it->size_x = sheets[i].size_x;
    it->size_y = sheets[i].size_y;
    // The low corner stays 0, so the outline runs from 0 to half the sheet size, the same frame
    // the lines are moved into below.
    it->target_outline[1][0] = sheets[i].size_x / 2;
    it->target_outline[1][1] = sheets[i].size_y / 2;
    XAR_APPEND(&pic.items, 1, &it);
  }
  MPicHolder holder{&pic};
  int rc = ugc_write_tagstruct(f, u"PictureObj", &g_old_picture_holder, &holder, 0);
  for (size_t i = 0; rc == 0 && i < sheets.size(); ++i) {
    // Sheet point p lies at (p + size / 2) / 2 in the list's frame.
    std::vector<std::array<double, 15>> lines;
    for (auto line : sheet_lines(mesh, sheets[i])) {
      for (size_t k = 0; k < 15; k += 3) {
        // On a 420-wide sheet x = -210 becomes 0 and x = 210 becomes 210.
        line[k] = (line[k] + sheets[i].size_x / 2) / 2;
        line[k + 1] = (line[k + 1] + sheets[i].size_y / 2) / 2;
      }
      lines.push_back(line);
    }
    MHead head;
    fill_lines(&head, lines);
    const std::string tag = "PictureData#" + std::to_string(i);
    const std::u16string wtag(tag.begin(), tag.end());
    rc = ugc_write_tagstruct(f, wtag.c_str(), &g_head, &head, 0);
    // Released even if its tag failed, before the loop ends on rc.
    free_head(&head);
  }
  const int closed = ugc_close_write(f);
  for (int i = 0, n = XAR_COUNT(&pic.items); i < n; ++i) rlsmem(pic.items[i]);
  XAR_FREE(&pic.items);
  if (rc != 0 || closed != 0) {
    if (error) *error = "cannot write " + path;
    return "";
  }
  return path;
}

// ---- Meshes ----

namespace {

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The facet's normal: the file's when it is a unit vector, else the unit
// normal of the vertices in their order (counter-clockwise seen from
// outside, as STL lays them). Many writers leave the normal zero; lit
// without one, the facet would be black. A facet without area keeps what
// the file gave.
void facet_normal(const float given[3], const float v[3][3], float out[3]) {
  // Computed in double; a float product could overflow or vanish for extreme values.
  const double len = std::sqrt(double(given[0]) * given[0] + double(given[1]) * given[1] +
                               double(given[2]) * given[2]);
  // Lengths from 0.999 to 1.001 pass, which allows for normals rounded in text files.
  if (std::fabs(len - 1.0) <= 1e-3) {
    std::memcpy(out, given, 12);
    return;
  }
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = double(v[1][k]) - v[0][k];
    b[k] = double(v[2][k]) - v[0][k];
  }
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(area > 0.0) || !std::isfinite(area)) {
    std::memcpy(out, given, 12);
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(n[k] / area);
}

// A facet becomes a strip of its own with one normal at all three corners, so it is shaded flat.
// Neighbours are not joined here.
void add_facet(Surface* s, const float given[3], const float v[3][3]) {
  float n[3];
  facet_normal(given, v, n);
  std::vector<Vertex> strip(3);
  for (int i = 0; i < 3; ++i) {
    std::memcpy(strip[static_cast<size_t>(i)].p, v[i], 12);
    std::memcpy(strip[static_cast<size_t>(i)].n, n, 12);
  }
  s->strips.push_back(std::move(strip));
}

// The top byte is made unsigned before the shift, as it could otherwise reach the sign bit of an
// int.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
float lef(const unsigned char* p) {
  uint32_t u = le32(p);
  float f;
  // Copies the bits, which avoids reading an integer through a float pointer.
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace

// Replaces what out held by one surface with a strip per facet. After a failure out has no
// surfaces, so a half-read mesh is not used by mistake.
bool read_stl(const std::string& bytes, Mesh* out, std::string* error) {
  out->surfaces.assign(1, Surface{});
  Surface& s = out->surfaces[0];
  auto fail = [&](const std::string& m) {
    if (error) *error = m;
    out->surfaces.clear();
    return false;
  };
  // Some binary files begin their header with "solid" as well, so the word "facet" is asked for
  // too.
  bool ascii = bytes.compare(0, 5, "solid") == 0 && bytes.find("facet") != std::string::npos;
  if (!ascii) {
    if (bytes.size() < 84) return fail("binary STL shorter than its header");
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    uint64_t n = le32(b + 80);
    // A facet takes 50 bytes, twelve floats and two more bytes, so 12 facets make 684. The product
    // is taken in 64 bits, where the largest count cannot wrap. This check also keeps the reads
    // below inside the data.
    if (84 + 50 * n != bytes.size()) return fail("facet count does not match the file size");
    for (uint64_t i = 0; i < n; ++i) {
      const unsigned char* f = b + 84 + 50 * i;
      float nv[3], v[3][3];
      for (int k = 0; k < 3; ++k) nv[k] = lef(f + 4 * k);
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) v[j][k] = lef(f + 12 + 12 * j + 4 * k);
      if (!finite3(nv) || !finite3(v[0]) || !finite3(v[1]) || !finite3(v[2])) return fail("non-finite value");
      add_facet(&s, nv, v);
    }
    return true;
  }
  std::istringstream in(bytes);
  std::string word;
  in >> word;  // solid
  // Drops the rest of the first line, since the solid's name may have several words or none.
  std::getline(in, word);
  for (;;) {
    if (!(in >> word)) return fail("ASCII STL without endsolid");
    // What follows is not read, so a second solid in the same file is ignored.
    if (word == "endsolid") return true;
    if (word != "facet") return fail("expected facet");
    float nv[3], v[3][3];
    std::string w2;
    if (!(in >> w2) || w2 != "normal") return fail("expected normal");
    if (!(in >> nv[0] >> nv[1] >> nv[2])) return fail("bad normal");
    if (!(in >> w2) || w2 != "outer" || !(in >> w2) || w2 != "loop") return fail("expected outer loop");
    for (int j = 0; j < 3; ++j) {
      if (!(in >> w2) || w2 != "vertex" || !(in >> v[j][0] >> v[j][1] >> v[j][2])) return fail("bad vertex");
    }
    if (!(in >> w2) || w2 != "endloop" || !(in >> w2) || w2 != "endfacet") return fail("expected endfacet");
    if (!finite3(nv) || !finite3(v[0]) || !finite3(v[1]) || !finite3(v[2])) return fail("non-finite value");
    add_facet(&s, nv, v);
  }
}

// Splits the strips into triangles first, because STL has no strips. Shared corners are written
// again for each triangle, and surfaces and colours are lost.
std::string write_stl(const Mesh& mesh, bool binary) {
  std::vector<std::array<Vertex, 3>> tris;
  for (const Surface& s : mesh.surfaces)
    for (const auto& strip : s.strips)
      for (size_t k = 2; k < strip.size(); ++k) {
        // Alternate triangles of a strip turn the other way.
        if (k % 2 == 0)
          tris.push_back({strip[k - 2], strip[k - 1], strip[k]});
        else
          tris.push_back({strip[k - 1], strip[k - 2], strip[k]});
      }
  std::string out;
  if (binary) {
    // The header is blank, so it cannot begin with "solid" and read_stl takes the file as binary.
    out.assign(80, ' ');
    auto put32 = [&](uint32_t u) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    };
    auto putf = [&](float f) {
      uint32_t u;
      std::memcpy(&u, &f, 4);
      put32(u);
    };
    put32(static_cast<uint32_t>(tris.size()));
    for (const auto& t : tris) {
      // STL has one normal per facet; that of the triangle's first corner is used.
      for (int k = 0; k < 3; ++k) putf(t[0].n[k]);
      for (const Vertex& v : t)
        for (int k = 0; k < 3; ++k) putf(v.p[k]);
      out.push_back(0);
      out.push_back(0);
    }
    return out;
  }
  std::ostringstream s;
  // Nine significant digits are enough to get the same float back.
  s.precision(9);
  s << "solid mesh\n";
  for (const auto& t : tris) {
    s << " facet normal " << t[0].n[0] << " " << t[0].n[1] << " " << t[0].n[2] << "\n  outer loop\n";
    for (const Vertex& v : t) s << "   vertex " << v.p[0] << " " << v.p[1] << " " << v.p[2] << "\n";
    s << "  endloop\n endfacet\n";
  }
  s << "endsolid mesh\n";
  return s.str();
}

// The surfaces take colours 0 and 1 in turn, so the part's colour list should have at least two
// entries.
Mesh cube(float size) {
  Mesh m;
  float h = size / 2;
  // Six faces, each one strip of four vertices, each its own surface.
  const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
  for (int f = 0; f < 6; ++f) {
    Surface s;
    s.id = f + 1;
    s.color = f % 2;
    float sign = (f % 2) ? -1.0f : 1.0f;
    int a = axes[f][0], b = axes[f][1], c = axes[f][2];
    std::vector<Vertex> strip;
    const float uv[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
      Vertex v{};
      // The sign mirrors this axis on the negative faces. Without it their corners would run
      // clockwise seen from outside and the triangles would face inwards.
      v.p[a] = uv[k][0] * h * sign;
      v.p[b] = uv[k][1] * h;
      v.p[c] = h * sign;
      v.n[c] = sign;
      strip.push_back(v);
    }
    s.strips.push_back(strip);
    m.surfaces.push_back(s);
  }
  return m;
}

// Each band between two circles of latitude is one strip, from the pole at +z down to -z. segments
// must be above 0, as it is a divisor.
Mesh sphere(float radius, int bands, int segments) {
  Mesh m;
  Surface s;
  s.id = 1;
  s.color = 0;
  const double pi = 3.14159265358979323846;
  // The last segment closes on the first one's vertices exactly.
  auto vertex = [&](int band, int seg) {
    // Taking seg modulo segments gives the same angle, so the same bits; the sine of a full turn
    // is not exactly 0, and the seam would not weld.
    double th = pi * band / bands, ph = 2 * pi * (seg % segments) / segments;
    Vertex v;
    v.n[0] = static_cast<float>(std::sin(th) * std::cos(ph));
    v.n[1] = static_cast<float>(std::sin(th) * std::sin(ph));
    v.n[2] = static_cast<float>(std::cos(th));
    // On a sphere round the origin the unit normal is also the direction of the point.
    for (int k = 0; k < 3; ++k) v.p[k] = radius * v.n[k];
    return v;
  };
  for (int b = 0; b < bands; ++b) {
    std::vector<Vertex> strip;
    // Runs one step past the last segment to close the band: 8 segments give 18 corners and 16
    // triangles.
    for (int g = 0; g <= segments; ++g) {
      strip.push_back(vertex(b, g));
      strip.push_back(vertex(b + 1, g));
    }
    s.strips.push_back(strip);
  }
  m.surfaces.push_back(s);
  return m;
}

// major is the distance from the z axis to the middle of the tube, minor the tube's own radius.
// rings and sides are divisors and must be above 0.
Mesh torus(float major, float minor, int rings, int sides) {
  Mesh m;
  Surface s;
  s.id = 1;
  s.color = 0;
  const double pi = 3.14159265358979323846;
  // The last ring and side close on the first ones' vertices exactly.
  auto vertex = [&](int ring, int side) {
    double u = 2 * pi * (ring % rings) / rings, v = 2 * pi * (side % sides) / sides;
    Vertex x;
    x.n[0] = static_cast<float>(std::cos(v) * std::cos(u));
    x.n[1] = static_cast<float>(std::cos(v) * std::sin(u));
    x.n[2] = static_cast<float>(std::sin(v));
    // The point's distance from the z axis: major + minor on the outside, major - minor on the
    // inside.
    const double r = major + minor * std::cos(v);
    x.p[0] = static_cast<float>(r * std::cos(u));
    x.p[1] = static_cast<float>(r * std::sin(u));
    x.p[2] = static_cast<float>(minor * std::sin(v));
    return x;
  };
  // One strip around the tube per ring.
  for (int r = 0; r < rings; ++r) {
    std::vector<Vertex> strip;
    strip.reserve(2 * static_cast<size_t>(sides) + 2);
    for (int g = 0; g <= sides; ++g) {
      strip.push_back(vertex(r, g));
      strip.push_back(vertex(r + 1, g));
    }
    s.strips.push_back(std::move(strip));
  }
  m.surfaces.push_back(std::move(s));
  return m;
}

}  // namespace meshpart
