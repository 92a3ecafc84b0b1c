// Conversion of a model's display data into graphics objects of its model
// scheme: wire GPUs (class 0) from the display lists, shaded GPUs (class 1,
// identifiers 20 to 23) of tri-strip sets per surface and level of detail,
// and the operations on an entry's GPUs.
#pragma once

#include <cstdint>
#include <vector>

#include "display/conv_rd.h"
#include "display/dl.h"
#include "display/shd.h"

struct disp_data;
struct TvrGPU;
struct TvrMdlscheme;
struct TvrColorref;
struct TvrPrimdataGroup;
struct lod_part;

enum {
  CONV_GPU_WIRE = 0,
  CONV_GPU_SHADED = 1,
  CONV_GPU_PLAIN = 20,
  CONV_GPU_BIT2 = 21,
  CONV_GPU_BIT4 = 22,
  CONV_GPU_BIT100 = 23,
};
constexpr double kConvWireKey = 16.0;

// The key of level 1..10 of table A (table_b 0) or B (1).
double itvrLodThreshold(int table_b, int level);
int itvrSetConvertedLevels(disp_data* e, int revision, int all);

// fn(entry, GPU, its class, data, user) for each GPU of the default scheme
// of the entry's model until one answers non-zero (that answer); 1011 when
// the entry has no model.
typedef int (*itvrEntryGPUFn)(disp_data* e, TvrGPU* gpu, int32_t kind, void* data, void* user);
int itvrForEachGPU(disp_data* e, itvrEntryGPUFn fn, void* data, void* user);

// ---- Wire ----
struct itvrConvState {
  const disp_list_head* list;
  double transform[4][3];  // rows: x, y, z axes, origin
  double scale;            // of widths and sizes
  dl_clump* clump;
  int16_t highlight;
  TvrColorref* drawing_colorref;
  uint32_t color_word;
  TvrColorref* current_colorref;
  int16_t strict;
  int16_t color_set;
};

int itvrConvertTokens(dl_token* first, TvrPrimdataGroup* group, itvrConvState* state);
int itvrConvertClumpRange(dl_clump* first, dl_clump* last, TvrPrimdataGroup* group,
                          itvrConvState* state);
int itvrConvertListPrims(TvrPrimdataGroup* group, int32_t id, uint32_t low, uint32_t high,
                         void* state);
int itvrConvertClumpPrims(TvrPrimdataGroup* group, int32_t id, uint32_t low, uint32_t high,
                          void* state);
// The colour reference "BasicDrovikColor<code>" of a colour code 0..24,
// found or made (with the colour-pack colour of the code) under one lock.
int itvrBasicColorref(int code, TvrColorref** out);
int itvrDisplayListToGPU(disp_list_head* list, int kind, const double transform[4][3]);
int _convert_one_old_model(disp_data* e, TvrMdlscheme* scheme);
// Releases the entry's display lists once converted.
void itvrReleaseEntryLists(disp_data* e);

// ---- Shaded ----
struct itvrSurfaceRun {
  int16_t quality;
  int32_t start;
  int32_t n_surfaces;
  shd_surface_data* level;
  shd_surface_info* info;
};

// A tri-strip set ready for the recorder (kept in a per-thread pool).
struct itvrStripSet {
  itvrStripSetDesc desc;
  uint32_t mask;
  std::vector<int32_t> lengths;
  bool lengths_threes = false;  // every length is 3 (separate triangles)
  int64_t vertex_count = 0;
  // 6 per vertex, and 2 per vertex or null: the source's own arrays (for
  // separate triangles in the source's order; desc.swapped_corners says the
  // record swaps them).
  const float* vertices = nullptr;
  const float* tex_coords = nullptr;
  std::vector<int32_t> edge_classes; // 2n - 3 per strip, when given
  // Separate triangles: their edge words, when given; their classes
  // (itvrTriangleEdgeClasses) are made as the record is written, and
  // edge_classes stays empty.
  const int32_t* edge_words = nullptr;
};
// 0 with the set; 1 for nothing to record; 1019 for inconsistent counts.
int itvrPrepareStripSet(int quality, const shd_surface_data* data, const shd_surface_info* info,
                        itvrStripSet* out);
int32_t itvrEdgeClass(int32_t word);
// The classes of separate triangles' edges [first, last) from their words
// (each triangle's second and third swapped, as its corners are), to
// out[0, last - first). words: const int32_t*, three a triangle.
void itvrTriangleEdgeClasses(const void* words, int32_t* out, int64_t first, int64_t last);
// The record may keep the surface's vertex array instead of a copy of it:
// data->strips_arr is null then.
int itvrConvertStripSet(TvrPrimdataGroup* group, int quality, shd_surface_data* data,
                        const shd_surface_info* info);
int itvrRecordSurfaceRun(TvrPrimdataGroup* group, int32_t id, uint32_t low, uint32_t high,
                         void* run);
int itvrCreateShadedGPUs(disp_data* e, TvrMdlscheme* scheme, shd_parts* part);
void itvrConvertOtherReps(disp_data* e, shd_parts* part, TvrMdlscheme* scheme);
int itvrConvertShadedData(disp_data* e, TvrMdlscheme* scheme);

// ---- Operations on an entry's GPUs ----
int tvri_mdd_drop_level(disp_data* e, int level);
int tvri_mdd_gpu_outline(disp_data* e, double box[6]);
int tvri_mdd_level_point_count(disp_data* e, int level);
lod_part* tvri_mdd_build_lod_part(disp_data* e, int level, int* result);
