// Shaded representations of a model: up to five representations, each with
// levels of detail holding triangle strips per surface, with their
// dictionaries and the queries the conversion uses.
#pragma once

#include <cstdint>

struct DD_TABLE;
struct ref_color;

enum { SHD_REPS = 5, SHD_NO_LOD = 127, SHD_MAX_LODS = 64 };
enum : int16_t {
  SHD_FMT_SIZES = 0x1,
  SHD_FMT_EDGES = 0x8,
  SHD_FMT_TEXCOORDS = 0x20,
  SHD_FMT_AREAS = 0x100,
};

// Texture placement of a surface side.
struct shd_placement {
  int32_t type, copies;
  double local_sys[4][3];
  int32_t freeze_xform;
  float horizontal, vertical, rotate, width_scale, height_scale;
  int32_t flip_horizontal, flip_vertical;
  void* surfprop_ptr;
  double frozen[4][4];
};

struct shd_mat_info {
  ref_color* front_color;
  ref_color* back_color;
  shd_placement* front_placement;
  shd_placement* back_placement;
};

struct shd_surface_info {
  shd_mat_info mat_info;
  float bvol[9];
  int32_t id;
  int16_t type;  // 0x80 transparent
  int16_t geom_type;
  int32_t feat_id;
};

struct shd_internal_edge {
  float points[2][3];
  int32_t ref;
};

struct shd_surface_data {
  int32_t* strips_size_arr;  // n_strips running vertex totals (format 0x1)
  float* strips_arr;         // 6 floats per vertex: position, normal
  float* tex_coords;         // 2 floats per vertex; never from files
  int32_t* strips_edge_arr;  // 2V - 3 n_strips (format 0x8)
  float* strips_area_arr;    // n_strips (format 0x100)
  shd_internal_edge* internal_edges;
  int32_t n_internal_edges;
  int32_t n_strips;
  int16_t format;
  // While reading and writing: the counts of the arrays in the file.
  int32_t n_sizes, n_floats, n_edges, n_areas, n_edge_refs, n_edge_floats;
  int32_t* int_edge_refs;
  float* int_edges;
};

// One level: n_surfaces surface-data records.
struct shd_level {
  shd_surface_data* surfaces;
  int32_t n_surfaces;  // as read; the representation's count or 0 (absent)
};

struct shd_rep {
  shd_surface_info* surf_info_arr;
  shd_level* surf_data_arr;  // n_lods levels; a level without surfaces is absent
  int32_t revnum;
  int16_t lod;
  int16_t n_lods;
  int32_t n_surfaces;
};

struct shd_parts {
  shd_rep reps[SHD_REPS];
  int16_t n_reps;
  int16_t quality;
};

// Vertices of one surface's strips (the array-size rule); -1 when the
// counts are inconsistent.
int64_t tvri_shd_vertex_count(const shd_surface_data* s);

void tvri_shd_rep_init(shd_rep* rep, int revnum, int level_count);
void tvri_shd_reps_init(shd_parts* part);
int tvri_shd_rep_free_levels(shd_rep* rep, const int* flags_per_level);
void tvri_shd_rep_free(shd_rep* rep);
void tvri_shd_reps_free(shd_parts* part);
int tvri_shd_rep_has_data(const shd_rep* rep);
int tvri_shd_find_level(const shd_parts* part, int all, int* rep, int* level);
int tvri_shd_has_levels(const shd_parts* part);
int tvri_shd_transparent(const shd_parts* part);
void tvri_shd_set_write_selection(int mode, int representation, int level);

DD_TABLE* tvri_shd_part_dd();
DD_TABLE* tvri_shd_placement_dd();
DD_TABLE* tvri_shd_no_entries_dd();
