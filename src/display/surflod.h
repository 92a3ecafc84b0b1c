// Surface levels of detail: simplified replacement meshes of a model's most
// detailed shaded level, kept in class 1 GPUs whose flag word is 1.
//
// Collecting triangles walks recorded primitive data with the primitive
// visitor, and recording the output uses the tri-strip call of the
// primitives layer; neither exists in this build, so the calls that need
// them answer 1024 (not available) and build nothing. Removing replacement
// GPUs works.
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
int itvrCollectTriangles(TvrModel* model, int gpu_class, double key, int32_t* resume,
                         int32_t* segments, int32_t* triangles, double* box,
                         std::vector<double>* out);
int itvrCountTriangles(TvrModel* model, int gpu_class, double key, int32_t* count);
int itvrTrnglnCreateGPU(lod_output* output, TvrMdlscheme* scheme, double key);
// The triangles of one level as a level-of-detail part (collected window
// by window); 0 or the collection's status.
int itvrBuildLodPart(TvrModel* model, double key, lod_part** out);
