// Texture placements: how one texture of a surface property's appearance is
// laid onto the geometry (type 43).
//
// A placement generates texture coordinates from vertex positions (planar,
// spherical or cylindrical projection through a coordinate system, or none)
// and maps them through a 4x4 transform built from scale, rotation about the
// texture's centre, offset and flips. Its UV outline (the range of the raw
// projected coordinates over the vertices it textures) is computed before a
// draw by the window layer; every reset of it raises UVRevNumber, which
// primitives stamp their cached coordinates with.
//
// Matrices are row-vector matrices: a point p maps to p·M, translation in
// the fourth row. Surface properties own their placements.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_object.h"

enum TvrCoordGen { TVR_TEXGEN_PLANAR = 0, TVR_TEXGEN_SPHERICAL = 1, TVR_TEXGEN_CYLINDRICAL = 2,
                   TVR_TEXGEN_NONE = 3 };

struct TvrUVOutline {
  float umin, umax, vmin, vmax;
};

struct TvrTexplace {
  TvrObjectHeader hdr;
  int32_t RevNumber;                  // 1 at creation; every setter and copy adds one
  int32_t ID;                         // library-wide counter from 0
  int32_t texref_id;                  // -1 at creation
  int32_t boundary_type;
  double intensity;
  double rotation;                    // degrees
  double translate[2];
  double scale[2];
  int16_t flip[2];                    // a flag acts only when it is 1
  double texture_coord_transform[4][4];
  int32_t coord_gen_type;             // TvrCoordGen, 3 at creation
  double coord_system[4][4];
  TvrUVOutline UVOutline;
  int16_t UVOutlineValid;
  int32_t UVRevNumber;
};

// Setters are changing calls (1001 null handle or status above 2000, 1005
// another type, change_count + 1, then RevNumber + 1); getters reading calls
// (1006 for a null output).
TvrStatus TvrTexplaceCreate(TvrTexplace** out);
TvrStatus TvrTexplaceDelete(TvrTexplace* placement);
TvrStatus TvrTexplaceSetFactor(TvrTexplace* p, double intensity);
TvrStatus TvrTexplaceGetFactor(const TvrTexplace* p, double* out);
TvrStatus TvrTexplaceSetScale(TvrTexplace* p, double u, double v);
TvrStatus TvrTexplaceGetScale(const TvrTexplace* p, double* u, double* v);
TvrStatus TvrTexplaceSetAngle(TvrTexplace* p, double degrees);
TvrStatus TvrTexplaceGetAngle(const TvrTexplace* p, double* out);
TvrStatus TvrTexplaceSetOffset(TvrTexplace* p, double u, double v);
TvrStatus TvrTexplaceGetOffset(const TvrTexplace* p, double* u, double* v);
TvrStatus TvrTexplaceSetRepeat(TvrTexplace* p, int16_t flip_u, int16_t flip_v);
TvrStatus TvrTexplaceGetRepeat(const TvrTexplace* p, int16_t* flip_u, int16_t* flip_v);
TvrStatus TvrTexplaceSetMode(TvrTexplace* p, int32_t boundary_type);
TvrStatus TvrTexplaceGetMode(const TvrTexplace* p, int32_t* out);
TvrStatus TvrTexplaceSetIndex(TvrTexplace* p, int32_t texref_id);
TvrStatus TvrTexplaceGetIndex(const TvrTexplace* p, int32_t* out);
// Counts the revision only when the matrix differs (relative 1e-9).
TvrStatus TvrTexplaceSetMatrix(TvrTexplace* p, const double* matrix16);
TvrStatus TvrTexplaceGetMatrix(const TvrTexplace* p, double* matrix16);
// Kind 3 sets only the kind. Another kind (0-2; others 1009) that differs,
// or a different matrix, resets the outline, marks every window for a
// texture refresh, sets both and counts the revision.
TvrStatus TvrTexplaceSetProjection(TvrTexplace* p, int32_t kind, const double* matrix16);
TvrStatus TvrTexplaceGetProjection(const TvrTexplace* p, int32_t* kind, double* matrix16);
TvrStatus TvrTexplaceCopy(const TvrTexplace* source, TvrTexplace* target);

// ---- Inner ----
void itvrTexplaceUpdateTransform(TvrTexplace* p);
void itvrTexplaceResetOutline(TvrTexplace* p);
// Raw (u, v) of a vertex position; 1001 for a placement without projection.
TvrStatus itvrTexplaceProjectVertex(const TvrTexplace* p, const float* position, float* u, float* v);
// Marks every window of the library for a texture refresh; installed by the
// window layer (no windows exist before it).
typedef void (*TvrMarkWindowsFn)();
void itvrTexplaceSetMarkWindowsHook(TvrMarkWindowsFn fn);
void itvrTexplaceRegisterType(TvrSession* session);
