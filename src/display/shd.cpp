/*
 * Describes display shading data to a table-driven reader and writer, and manages that data in
 * memory. The tables near the middle map part, representation, level and surface onto file
 * members, and callbacks hooked into them check counts after a read and prepare counts and scratch
 * arrays before a write. Nested callbacks find their enclosing record through thread-local
 * pointers. A write first takes the selection from tvri_shd_set_write_selection; unselected
 * representations and levels are blanked in place for the write and then restored. The functions
 * after the tables count vertices, free levels and look for levels that hold surfaces.
 */
#include "display/shd.h"

#include <cstddef>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "display/color.h"
#include "display/dl_read.h"
#include "numerics/rot.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_settings.h"

// Works on true arrays only; given a pointer, sizeof would measure the pointer and the count would
// be wrong.
#define COUNT_OF(a) static_cast<int32_t>(sizeof(a) / sizeof((a)[0]))

namespace {

// Mode 1 writes all representations and levels. With another mode, only level `level` of
// representation `rep` keeps its surfaces, so the defaults select level 0 of representation 0.
struct WriteSelection {
  int mode = 0, rep = 0, level = 0;
};
WriteSelection g_selection;  // set before a write; writes run under the read lock

// The representation being read or written. Level callbacks need it for the surface count, which
// is held per representation.
thread_local shd_rep* t_rep = nullptr;
thread_local shd_parts* t_part = nullptr;
// Holds the real content of a blanked representation until rep_after_write puts it back. There is
// one slot, so each swap must be undone before the next one starts.
thread_local shd_rep t_saved_rep;
thread_local bool t_rep_swapped = false;
// Position of the next level within the current representation. The level callbacks receive no
// index, so it is counted here and restarted by rep_before_write.
thread_local int t_level_index = 0;
// Relay between the integer ids in the file and the colors in memory. The values belong to one
// surface at a time: mat_before_write fills them just before they are written, mat_after_read uses
// them just after they are read.
int32_t g_front_material = -1, g_back_material = -1;

// Frees the arrays a surface owns, not the surface itself. The last two are scratch for reading
// and writing, but a read that found damage leaves them allocated, so they are released here too.
void free_surface(shd_surface_data* s) {
  rlsmem_and_null(&s->strips_size_arr);
  rlsmem_and_null(&s->strips_arr);
  rlsmem_and_null(&s->tex_coords);
  rlsmem_and_null(&s->strips_edge_arr);
  rlsmem_and_null(&s->strips_area_arr);
  rlsmem_and_null(&s->internal_edges);
  rlsmem_and_null(&s->int_edge_refs);
  rlsmem_and_null(&s->int_edges);
}

// Leaves the level slot in place with no surfaces, so the indexes of the other levels do not
// shift.
void free_level(shd_level* l) {
  if (!l->surfaces) return;
  for (int i = 0; i < l->n_surfaces; ++i) free_surface(&l->surfaces[i]);
  rlsmem_and_null(&l->surfaces);
  l->n_surfaces = 0;
}

// Loops over n_surfaces, so it must run before that count is reset; otherwise the placements owned
// by each entry would leak.
void free_surface_infos(shd_rep* rep) {
  if (!rep->surf_info_arr) return;
  for (int i = 0; i < rep->n_surfaces; ++i) {
    rlsmem_and_null(&rep->surf_info_arr[i].mat_info.front_placement);
    rlsmem_and_null(&rep->surf_info_arr[i].mat_info.back_placement);
  }
  rlsmem_and_null(&rep->surf_info_arr);
}

// ---- Reading and writing callbacks ----

int surface_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* s = static_cast<shd_surface_data*>(record);
  // The array lengths must agree with the strips. With running totals 3 and 7 there are 2 strips
  // and 7 vertices: 42 floats, 2 areas and 2*7 - 3*2 = 8 edges, since a strip of k vertices has 2k
  // - 3 edges.
  int64_t v = tvri_shd_vertex_count(s);
  bool ok = v >= 0 && s->n_floats == 6 * v;
  if (ok && (s->format & SHD_FMT_SIZES)) ok = s->n_sizes == s->n_strips;
  if (ok && !(s->format & SHD_FMT_SIZES)) ok = s->n_sizes == 0;
  if (ok) ok = s->n_edges == ((s->format & SHD_FMT_EDGES) ? 2 * v - 3 * int64_t(s->n_strips) : 0);
  if (ok) ok = s->n_areas == ((s->format & SHD_FMT_AREAS) ? s->n_strips : 0);
  if (ok) ok = s->n_internal_edges >= 0 && s->n_edge_refs == s->n_internal_edges &&
               int64_t(s->n_edge_floats) == 6 * int64_t(s->n_internal_edges);
  // Damage is reported through the mark alone; the return value is 0 either way. Leaving here
  // keeps the internal edges from being built out of counts that do not match.
  if (!ok) {
    tvri_dl_mark_damaged("strip counts");
    return 0;
  }
  // The file keeps internal edges as two parallel arrays, six floats and one reference per edge.
  // They are merged into one struct per edge, after which the flat arrays are no longer needed.
  if (s->n_internal_edges > 0) {
    s->internal_edges =
        static_cast<shd_internal_edge*>(getmem(sizeof(shd_internal_edge) * static_cast<size_t>(s->n_internal_edges)));
    for (int i = 0; i < s->n_internal_edges; ++i) {
      std::memcpy(s->internal_edges[i].points, s->int_edges + 6 * i, 6 * sizeof(float));
      s->internal_edges[i].ref = s->int_edge_refs[i];
    }
  }
  rlsmem_and_null(&s->int_edges);
  rlsmem_and_null(&s->int_edge_refs);
  return 0;
}

// Derives the file-side counts afresh from format and n_strips, so code that changes a surface
// need not maintain them. It also splits the internal edges back into the two flat arrays, which
// surface_after_write frees.
int surface_before_write(void* record, DD_TABLE*, ugc_file*, int) {
  auto* s = static_cast<shd_surface_data*>(record);
  int64_t v = tvri_shd_vertex_count(s);
  if (v < 0) v = 0;
  s->n_sizes = (s->format & SHD_FMT_SIZES) ? s->n_strips : 0;
  s->n_floats = static_cast<int32_t>(6 * v);
  s->n_edges = (s->format & SHD_FMT_EDGES) ? static_cast<int32_t>(2 * v - 3 * int64_t(s->n_strips)) : 0;
  s->n_areas = (s->format & SHD_FMT_AREAS) ? s->n_strips : 0;
  // The count can be positive with no array behind it, as after a damaged read, so both are tested
  // before copying.
  int n = s->n_internal_edges > 0 && s->internal_edges ? s->n_internal_edges : 0;
  s->n_edge_refs = n;
  s->n_edge_floats = 6 * n;
  if (n) {
    s->int_edge_refs = static_cast<int32_t*>(getmem(4 * n));
    s->int_edges = static_cast<float*>(getmem(4 * 6 * n));
    for (int i = 0; i < n; ++i) {
      s->int_edge_refs[i] = s->internal_edges[i].ref;
      std::memcpy(s->int_edges + 6 * i, s->internal_edges[i].points, 6 * sizeof(float));
    }
  }
  return 0;
}

int surface_after_write(void* record, DD_TABLE*, ugc_file*, int) {
  auto* s = static_cast<shd_surface_data*>(record);
  rlsmem_and_null(&s->int_edges);
  rlsmem_and_null(&s->int_edge_refs);
  return 0;
}

#define S(nm, kind, field) {.name = nm, .flags = kind, .offset = offsetof(shd_surface_data, field)}
// For lengths that mean something only to the file form; surface_before_write recomputes them.
#define SHIDDEN(nm, field) {.name = nm, .flags = DD_INT | DD_NO_WALK, .offset = offsetof(shd_surface_data, field)}
#define SARR(nm, kind, field, len) \
  {.name = nm, .flags = kind | DD_COUNTED_PTR, .length_field = len, .offset = offsetof(shd_surface_data, field)}
// Each length member stands ahead of the array that names it in length_field. Keep that order when
// adding members, as it is also the layout of the file.
DD_TABLE g_surface_members[] = {
    S("format", DD_SHORT, format),
    S("n_strips", DD_INT, n_strips),
    SHIDDEN("n_sizes", n_sizes),
    SARR("strips_size_arr", DD_INT, strips_size_arr, "n_sizes"),
    SHIDDEN("n_floats", n_floats),
    SARR("strips_arr", DD_FLOAT, strips_arr, "n_floats"),
    SHIDDEN("n_edges", n_edges),
    SARR("strips_edge_arr", DD_INT, strips_edge_arr, "n_edges"),
    SHIDDEN("n_areas", n_areas),
    SARR("strips_area_arr", DD_FLOAT, strips_area_arr, "n_areas"),
    S("n_internal_edges", DD_INT, n_internal_edges),
    SHIDDEN("n_edge_refs", n_edge_refs),
    SARR("int_edge_refs", DD_INT, int_edge_refs, "n_edge_refs"),
    SHIDDEN("n_edge_floats", n_edge_floats),
    SARR("int_edges", DD_FLOAT, int_edges, "n_edge_floats"),
};

int level_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* l = static_cast<shd_level*>(record);
  // A level written without surfaces passes. One that has them must match the representation's
  // count, because surf_info_arr is sized by that count and shared by its levels.
  if (l->surfaces && (!t_rep || l->n_surfaces != t_rep->n_surfaces)) tvri_dl_mark_damaged("surfaces of a level");
  return 0;
}

// Levels other than the selected one are written without surfaces.
thread_local shd_level t_saved_level;
thread_local bool t_level_swapped = false;
int level_before_write(void* record, DD_TABLE*, ugc_file*, int) {
  auto* l = static_cast<shd_level*>(record);
  // Counted for skipped levels too, so that the index stays the true position. With mode 0 and
  // level 2 selected out of three, levels 0 and 1 go out empty and level 2 in full.
  int index = t_level_index++;
  if (g_selection.mode != 1 && index != g_selection.level) {
    // A shallow copy: the surfaces stay allocated and t_saved_level is their only holder until
    // level_after_write restores the record.
    t_saved_level = *l;
    t_level_swapped = true;
    l->surfaces = nullptr;
    l->n_surfaces = 0;
  } else if (l->surfaces && t_rep) {
    l->n_surfaces = t_rep->n_surfaces;
  }
  return 0;
}
int level_after_write(void* record, DD_TABLE*, ugc_file*, int) {
  if (t_level_swapped) *static_cast<shd_level*>(record) = t_saved_level;
  t_level_swapped = false;
  return 0;
}

DD_TABLE g_level_members[] = {
    {.name = "n_surfaces", .flags = DD_INT | DD_NO_WALK, .offset = offsetof(shd_level, n_surfaces)},
    {.name = "shd_surf_data_arr", .flags = DD_RECORD | DD_COUNTED_PTR, .length_field = "n_surfaces",
     .after_read = surface_after_read, .before_write = surface_before_write, .after_write = surface_after_write,
     .size = sizeof(shd_surface_data), .members = g_surface_members, .member_count = COUNT_OF(g_surface_members),
     .offset = offsetof(shd_level, surfaces)},
};

int placement_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* p = static_cast<shd_placement*>(record);
  // Builds the matrix from the scalar fields, since `frozen` is not among the members read. In
  // other cases the callback leaves `frozen` untouched.
  if (ugc_get_file_release() < 1149 || p->freeze_xform == 1) {
    // Rows 0 to 2 scale and row 3 moves, so points are row vectors. The unit square is scaled
    // about its centre, turned, then moved back by 0.5 plus the offsets. With width_scale 2,
    // rotate 0 and horizontal 0.25, m[9] is -1 + 0.75 = -0.25, and the centre x of 0.5 lands at
    // 2*0.5 - 0.25 = 0.75.
    double m[12] = {p->width_scale, 0, 0, 0, p->height_scale, 0, 0, 0, 1,
                    -0.5 * p->width_scale, -0.5 * p->height_scale, 0};
    const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    // The rotation angle is stored in degrees and converted to radians here. It has to precede the
    // final shift, or the offsets would be rotated as well.
    rotate_placement_about_axis(m, origin, z, p->rotate * 0.017453292519943295, m);
    m[9] += p->horizontal + 0.5;
    m[10] += p->vertical + 0.5;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) p->frozen[r][c] = m[3 * r + c];
      p->frozen[r][3] = r == 3 ? 1 : 0;
    }
    p->flip_horizontal = p->flip_vertical = 0;
    p->freeze_xform = 1;
    if (dbg_code_get()) out_printf("post_read_placement(...) - calculating frozen placement\n");
  }
  p->surfprop_ptr = nullptr;  // surface properties come with the graphics appearances
  return 0;
}

#define P(nm, kind, field) {.name = nm, .flags = kind | DD_TRANSIENT, .offset = offsetof(shd_placement, field)}
DD_TABLE g_placement_members[] = {
    P("type", DD_INT, type), P("copies", DD_INT, copies),
    {.name = "local_sys", .flags = DD_DOUBLE | DD_FIXED | DD_TRANSIENT, .dims = {4, 3},
     .offset = offsetof(shd_placement, local_sys)},
    P("freeze_xform", DD_INT, freeze_xform), P("horizontal", DD_FLOAT, horizontal),
    P("vertical", DD_FLOAT, vertical), P("rotate", DD_FLOAT, rotate),
    P("width_scale", DD_FLOAT, width_scale), P("height_scale", DD_FLOAT, height_scale),
    P("flip_horizontal", DD_INT, flip_horizontal), P("flip_vertical", DD_INT, flip_vertical),
};
// One table serves both the front and the back placement through DD_ALIAS, and is also handed out
// by tvri_shd_placement_dd, so a change here reaches all of them.
DD_TABLE g_placement_dd = {.name = "placement_ptr", .flags = DD_RECORD | DD_POINTER,
                           .after_read = placement_after_read, .size = sizeof(shd_placement),
                           .members = g_placement_members, .member_count = COUNT_OF(g_placement_members)};

int mat_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* m = static_cast<shd_mat_info*>(record);
  m->front_color = tvri_mdd_read_color(g_front_material, ugc_get_file_release());
  m->back_color = tvri_mdd_read_color(g_back_material, ugc_get_file_release());
  return 0;
}
int mat_before_write(void* record, DD_TABLE*, ugc_file*, int) {
  auto* m = static_cast<shd_mat_info*>(record);
  g_front_material = tvri_mdd_get_write_color_id(m->front_color);
  g_back_material = tvri_mdd_get_write_color_id(m->back_color);
  return 0;
}

DD_TABLE g_mat_members[] = {
    {.name = "front_material", .flags = DD_INT | DD_GLOBAL, .default_text = "-1", .global_addr = &g_front_material},
    {.name = "back_material", .flags = DD_INT | DD_GLOBAL, .default_text = "-1", .global_addr = &g_back_material},
    {.name = "front_placement", .flags = DD_RECORD | DD_POINTER | DD_ALIAS | DD_OPTIONAL, .members = &g_placement_dd,
     .offset = offsetof(shd_mat_info, front_placement)},
    {.name = "back_placement", .flags = DD_RECORD | DD_POINTER | DD_ALIAS | DD_OPTIONAL, .members = &g_placement_dd,
     .offset = offsetof(shd_mat_info, back_placement)},
};

#define I(nm, kind, field, def) {.name = nm, .flags = kind, .default_text = def, .offset = offsetof(shd_surface_info, field)}
DD_TABLE g_info_members[] = {
    I("id", DD_INT, id, "0"), I("feat_id", DD_INT, feat_id, "0"), I("type", DD_SHORT, type, "0"),
    I("geom_type", DD_SHORT, geom_type, "-1"),
    {.name = "mat_info", .flags = DD_RECORD, .after_read = mat_after_read, .before_write = mat_before_write,
     .size = sizeof(shd_mat_info), .members = g_mat_members, .member_count = COUNT_OF(g_mat_members),
     .offset = offsetof(shd_surface_info, mat_info)},
    {.name = "bvol", .flags = DD_FLOAT | DD_FIXED, .dims = {9}, .offset = offsetof(shd_surface_info, bvol)},
};

// Runs once the record exists but before its members are read, so level_after_read can already
// compare against it.
int rep_after_alloc(void* record, DD_TABLE*, ugc_file*, int) {
  t_rep = static_cast<shd_rep*>(record);
  return 0;
}
int rep_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* r = static_cast<shd_rep*>(record);
  if (r->n_lods < 0 || r->n_lods > SHD_MAX_LODS || r->n_surfaces < 0) tvri_dl_mark_damaged("levels");
  // A current level outside 0 to n_lods - 1 is dropped rather than treated as damage: with 3
  // levels, a stored 3 becomes SHD_NO_LOD.
  if (r->lod != SHD_NO_LOD && (r->lod < 0 || r->lod >= r->n_lods)) r->lod = SHD_NO_LOD;
  t_rep = nullptr;
  return 0;
}
int rep_before_write(void* record, DD_TABLE*, ugc_file*, int) {
  auto* r = static_cast<shd_rep*>(record);
  t_level_index = 0;
  // The index comes from the address, which works because reps is an array inside the part record.
  // Without a current part the representation counts as number 0.
  int index = t_part ? static_cast<int>(r - t_part->reps) : 0;
  if (g_selection.mode != 1 && index != g_selection.rep) {
    // tvri_shd_rep_init overwrites pointers without freeing them, so the copy must be taken first.
    // The blanked record has no levels and no surfaces, and therefore writes as an empty
    // representation.
    t_saved_rep = *r;
    t_rep_swapped = true;
    tvri_shd_rep_init(r, -1, 0);
    r->surf_data_arr = nullptr;
  }
  t_rep = r;
  return 0;
}
int rep_after_write(void* record, DD_TABLE*, ugc_file*, int) {
  if (t_rep_swapped) *static_cast<shd_rep*>(record) = t_saved_rep;
  t_rep_swapped = false;
  t_rep = nullptr;
  return 0;
}

#define R(nm, kind, field, def) {.name = nm, .flags = kind, .default_text = def, .offset = offsetof(shd_rep, field)}
// n_surfaces comes before surf_info_arr and also before the levels, whose check depends on it.
DD_TABLE g_rep_members[] = {
    R("revnum", DD_INT, revnum, "-1"),
    R("lod", DD_SHORT, lod, "127"),
    R("n_surfaces", DD_INT, n_surfaces, "0"),
    {.name = "surf_info_arr", .flags = DD_RECORD | DD_COUNTED_PTR, .length_field = "n_surfaces",
     .size = sizeof(shd_surface_info), .members = g_info_members, .member_count = COUNT_OF(g_info_members),
     .offset = offsetof(shd_rep, surf_info_arr)},
    R("n_lods", DD_SHORT, n_lods, "0"),
    {.name = "surf_data_arr", .flags = DD_RECORD | DD_COUNTED_PTR, .length_field = "n_lods",
     .after_read = level_after_read, .before_write = level_before_write, .after_write = level_after_write,
     .size = sizeof(shd_level), .members = g_level_members, .member_count = COUNT_OF(g_level_members),
     .offset = offsetof(shd_rep, surf_data_arr)},
};

int part_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* p = static_cast<shd_parts*>(record);
  // reps has a fixed SHD_REPS entries, so a larger count would lead loops past its end.
  if (p->n_reps < 0 || p->n_reps > SHD_REPS) tvri_dl_mark_damaged("n_reps");
  return 0;
}
int part_before_write(void* record, DD_TABLE*, ugc_file*, int) {
  t_part = static_cast<shd_parts*>(record);
  return 0;
}
int part_after_write(void*, DD_TABLE*, ugc_file*, int) {
  t_part = nullptr;
  return 0;
}

DD_TABLE g_part_members[] = {
    {.name = "n_reps", .flags = DD_SHORT, .default_text = "0", .offset = offsetof(shd_parts, n_reps)},
    {.name = "quality", .flags = DD_SHORT, .default_text = "3", .offset = offsetof(shd_parts, quality)},
    {.name = "reps", .flags = DD_RECORD | DD_FIXED, .dims = {SHD_REPS}, .after_alloc = rep_after_alloc,
     .after_read = rep_after_read, .before_write = rep_before_write, .after_write = rep_after_write,
     .size = sizeof(shd_rep), .members = g_rep_members, .member_count = COUNT_OF(g_rep_members),
     .offset = offsetof(shd_parts, reps)},
};
DD_TABLE g_part_dd = {.name = "shd_part", .flags = DD_RECORD, .after_read = part_after_read,
                      .before_write = part_before_write, .after_write = part_after_write,
                      .size = sizeof(shd_parts), .members = g_part_members, .member_count = COUNT_OF(g_part_members)};

// Files before release 965 hold one integer in its place.
int32_t g_no_entries = 0;
// The integer goes to g_no_entries through DD_GLOBAL, so no field of the shd_parts record is
// mapped.
DD_TABLE g_no_entries_members[] = {{.name = "no_entries", .flags = DD_INT | DD_GLOBAL, .global_addr = &g_no_entries}};
DD_TABLE g_no_entries_dd = {.name = "shd_part", .flags = DD_RECORD, .size = sizeof(shd_parts),
                            .members = g_no_entries_members, .member_count = 1};

}  // namespace

// Returns -1 for data that cannot be counted: null, a negative strip count, missing or falling
// totals, or too few vertices for the edges. Without SHD_FMT_SIZES each strip is a single
// triangle, so 4 strips give 12.
int64_t tvri_shd_vertex_count(const shd_surface_data* s) {
  if (!s || s->n_strips < 0) return -1;
  if (!(s->format & SHD_FMT_SIZES) || s->n_strips == 0) return 3 * int64_t(s->n_strips);
  if (!s->strips_size_arr) return -1;
  int32_t prev = 0;
  for (int i = 0; i < s->n_strips; ++i) {
    if (s->strips_size_arr[i] < prev) return -1;  // running totals never fall
    prev = s->strips_size_arr[i];
  }
  int64_t v = prev;
  // Rejects strips too short to have edges: totals 1 and 2 give 2*2 - 3*2 = -2, which would become
  // a negative array length.
  if (s->format & SHD_FMT_EDGES && 2 * v - 3 * int64_t(s->n_strips) < 0) return -1;
  return v;
}

// Frees nothing, so a representation that owns data must go through tvri_shd_rep_free first.
void tvri_shd_rep_init(shd_rep* rep, int revnum, int level_count) {
  if (!rep) return;
  rep->revnum = revnum;
  rep->lod = SHD_NO_LOD;
  rep->n_lods = static_cast<int16_t>(level_count);
  rep->n_surfaces = 0;
  rep->surf_info_arr = nullptr;
  rep->surf_data_arr = level_count > 0
                           ? static_cast<shd_level*>(getmem(sizeof(shd_level) * static_cast<size_t>(level_count)))
                           : nullptr;
}

void tvri_shd_reps_init(shd_parts* part) {
  if (!part) return;
  for (shd_rep& r : part->reps) tvri_shd_rep_init(&r, -1, 0);
}

// Frees the levels whose flag is nonzero and returns the highest one still holding surfaces, which
// also becomes the current level. With three filled levels and flags 0, 0, 1 the result is 1. The
// flags array needs an entry for each of the n_lods levels.
int tvri_shd_rep_free_levels(shd_rep* rep, const int* flags) {
  if (!rep) return -1;
  int last = -1;
  for (int i = 0; i < rep->n_lods && rep->surf_data_arr; ++i) {
    if (flags[i]) free_level(&rep->surf_data_arr[i]);
    if (rep->surf_data_arr[i].surfaces) last = i;
  }
  // With no surfaces left, the shared surface infos and the level array go too, and the
  // representation returns to its empty state with a result of -1.
  if (last < 0) {
    free_surface_infos(rep);
    rlsmem_and_null(&rep->surf_data_arr);
    rep->n_surfaces = 0;
    rep->n_lods = 0;
    rep->lod = SHD_NO_LOD;
    return -1;
  }
  rep->lod = static_cast<int16_t>(last);
  return last;
}

void tvri_shd_rep_free(shd_rep* rep) {
  if (!rep) return;
  int all[SHD_MAX_LODS];
  for (int& f : all) f = 1;
  // Keeps the loop over levels within the `all` array, which has SHD_MAX_LODS entries.
  if (rep->n_lods > SHD_MAX_LODS) rep->n_lods = SHD_MAX_LODS;
  tvri_shd_rep_free_levels(rep, all);
}

void tvri_shd_reps_free(shd_parts* part) {
  if (!part) return;
  for (shd_rep& r : part->reps) tvri_shd_rep_free(&r);
}

// Tests only the current level number and the level array. Use tvri_shd_find_level to learn
// whether a level really holds surfaces.
int tvri_shd_rep_has_data(const shd_rep* rep) {
  return rep && rep->lod != SHD_NO_LOD && rep->surf_data_arr ? 1 : 0;
}

// Finds the first level with surfaces, in ascending order and regardless of which level is
// current. Unless `all` is exactly 1, only representation 0 is searched. The outputs may be null
// and stay unchanged when the result is 0.
int tvri_shd_find_level(const shd_parts* part, int all, int* rep, int* level) {
  if (!part) return 0;
  int n = all == 1 ? part->n_reps : (part->n_reps > 0 ? 1 : 0);
  if (n > SHD_REPS) n = SHD_REPS;
  for (int r = 0; r < n; ++r) {
    const shd_rep& x = part->reps[r];
    if (x.lod == SHD_NO_LOD || !x.surf_data_arr) continue;
    for (int l = 0; l < x.n_lods; ++l)
      if (x.surf_data_arr[l].surfaces) {
        if (rep) *rep = r;
        if (level) *level = l;
        return 1;
      }
  }
  return 0;
}

int tvri_shd_has_levels(const shd_parts* part) { return tvri_shd_find_level(part, 1, nullptr, nullptr); }

int tvri_shd_transparent(const shd_parts* part) {
  if (!part) return 0;
  for (int r = 0; r < part->n_reps && r < SHD_REPS; ++r) {
    const shd_rep& x = part->reps[r];
    if (x.lod == SHD_NO_LOD || !x.surf_info_arr || x.n_lods < 1 || x.n_surfaces < 1) continue;
    // The first surface of the first usable representation decides for the whole part; later
    // surfaces and representations are not consulted.
    return (x.surf_info_arr[0].type & 0x80) ? 1 : 0;
  }
  return 0;
}

// The selection persists until the next call and is shared by all threads, unlike the record
// pointers used during a write.
void tvri_shd_set_write_selection(int mode, int representation, int level) {
  g_selection.mode = mode;
  g_selection.rep = representation;
  g_selection.level = level;
}

DD_TABLE* tvri_shd_part_dd() { return &g_part_dd; }
DD_TABLE* tvri_shd_no_entries_dd() { return &g_no_entries_dd; }
DD_TABLE* tvri_shd_placement_dd() { return &g_placement_dd; }
