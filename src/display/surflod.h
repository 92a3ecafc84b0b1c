// Surface levels of detail: simplified replacement meshes of a model's most
// detailed shaded level, kept in class 1 GPUs whose flag word is 1.
//
// Triangles are taken from the tri-strip sets recorded under a key (16.0,
// the most detailed level) in windows of SURFLOD_WINDOW, numbered over all
// strips in GPU, segment and record order; each window of a part is
// simplified into its own mesh, the windows of an assembly's components
// into one. A replacement GPU has one segment 0 holding every output
// triangle as a strip of three vertices under the level's key.
#pragma once

#include <cstdint>
#include <vector>

struct TvrModel;
struct TvrMdlscheme;
struct lod_part;
struct lod_output;

enum { SURFLOD_WINDOW = 15000 };

int TvrModelCreateSurfaceLod(TvrModel* model);
int itvrModelRemoveReplacementsGPUs(TvrModel* model);
int itvrRemoveReplacementGPUs(TvrModel* model);
int itvrBuildSchemeLod(TvrModel* model, int level);
// Part key (7.0 below level 3, else 9.0) or assembly key (3.0, 5.0).
double itvrSurfaceLodKey(int assembly, int level);
// Appends the triangles (nine doubles each) of the window starting at
// *resume to *out; *resume becomes the next window's start or -1. The
// segment and triangle counts grow; box (six doubles) widens when given.
int itvrCollectTriangles(TvrModel* model, int gpu_class, double key, int32_t* resume,
                         int32_t* segments, int32_t* triangles, double* box,
                         std::vector<double>* out);
// The number of strip points under the key.
int itvrCountTriangles(TvrModel* model, int gpu_class, double key, int32_t* count);
int itvrTrnglnCreateGPU(lod_output* output, TvrMdlscheme* scheme, double key);
// The triangles of one level as a level-of-detail part (collected window
// by window); 0 or the collection's status (then *out is null).
int itvrBuildLodPart(TvrModel* model, double key, lod_part** out);
