// Appearances: named material descriptions (colours with intensities,
// shininess, transparency, reflection, refraction index, texture references
// and LW shaders).
//
// The appearance manager keeps every named appearance in one list ordered
// by name (case-insensitive), so a name denotes one appearance in the whole
// library; being listed counts one use. Two defaults, "Default Appearance"
// and "Default Black Appearance", live outside the list.
//
// Ownership: an appearance owns its name, its texture-reference array and
// the references in it, and its shader array and the shaders in it; its
// delete handler releases them all. TvrAppearanceSetTexrefs releases only
// the old array, not the references it held.
//
// Threads: the background worker makes appearances while loading, so the
// manager's list is locked; one appearance is used by one thread at a time.
#pragma once

#include <cstdint>
#include <mutex>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/appearance/tvr_lwshader.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrTexref;  // tvr_texture.h

enum { TVR_NAME_SIZE = 80 };

struct TvrAppearance {
  TvrObjectHeader hdr;
  wchar16* name;               // owned; empty text when made without a name
  double ambient[3];
  double ambient_intensity;
  double diffuse[3];
  double diffuse_intensity;
  double highlight[3];
  double highlight_intensity;
  double shininess;
  uint32_t transparency_cmmask;
  double transparency;
  int32_t num_texrefs;
  TvrTexref** pp_texrefs;      // owned array (getmem), null when empty
  TvrLwShader** lw_shaders;    // expandable array, null until the first shader
  double reflection;
  uint16_t fresnel_reflection;
  double refraction_index;
};

// The appearance manager (context slot TVR_MGR_APPEARANCE). The shader
// creation callback lives here so that every start begins without one.
struct TvrAppearanceMgr {
  TvrObjectHeader hdr;          // type 46
  std::recursive_mutex lock;    // guards count and list
  int32_t count;
  TvrAppearance** list;         // expandable array, ordered by name
  TvrAppearance* default_appearance;
  TvrAppearance* default_black;
  TvrLwShaderCreateFn shader_callback;
};
TvrAppearanceMgr* itvrAppearanceMgr();  // null before start-up

TvrStatus itvrAppearanceMgrInit(TvrLibraryContext* context);
TvrStatus itvrAppearanceMgrTerminate(TvrLibraryContext* context);

// 0 new; 1010 with the existing appearance when the name is taken; 1009 for
// an invalid name (null output).
TvrStatus TvrAppearanceCreate(const wchar16* name, TvrAppearance** out);
// 1006 null output; 1009 name null, empty or of 80+ characters; 1011 absent.
TvrStatus TvrAppearanceFind(const wchar16* name, TvrAppearance** out);
// Not listed; an empty or null name gives an empty name.
TvrStatus itvrAppearanceCreate(TvrLibraryContext* context, const wchar16* name, TvrAppearance** out);
// 1001 for an unnamed or unlisted appearance (left alive).
TvrStatus TvrAppearanceDelete(TvrAppearance* appearance);
TvrStatus TvrAppearanceSetName(TvrAppearance* appearance, const wchar16* name);
TvrStatus TvrAppearanceGetName(const TvrAppearance* appearance, wchar16* buffer);  // 80 units
TvrStatus TvrAppearanceGetDefault(TvrAppearance** out);
TvrStatus TvrAppearanceGetDefaultBlack(TvrAppearance** out);
TvrStatus TvrAppearanceGetTexrefs(const TvrAppearance* appearance, int32_t* count, TvrArray* holder);
TvrStatus TvrAppearanceSetTexrefs(TvrAppearance* appearance, int32_t count, TvrTexref* const* refs);
// Every property through the getters and setters; the destination's former
// texture references are deleted. Answers the shader query's status (1024).
TvrStatus itvrAppearanceCopyProperties(const TvrAppearance* source, TvrAppearance* destination);

TvrStatus TvrAppearanceAddLwShader(TvrAppearance* appearance, TvrLwShader* shader);  // 1024
TvrStatus TvrAppearanceGetLwShaders(const TvrAppearance* appearance, int32_t* count,
                                    TvrLwShader*** out);  // 1024
TvrStatus TvrAppearanceRemoveLwShader(TvrAppearance* appearance, TvrLwShader* shader);  // 1024
TvrStatus itvrAppearanceAppendLwShader(TvrAppearance* appearance, TvrLwShader* shader);
TvrStatus itvrAppearanceGetLwShaders(const TvrAppearance* appearance, int32_t* count, TvrArray* holder);
TvrStatus itvrAppearanceUpdateLwShaders(TvrAppearance* appearance);  // 0, no effect

// ---- Properties ----
// Colour setters check red, green, blue in 0..1 (1009, nothing stored);
// getters write each non-null output.
TvrStatus TvrAppearanceSetAmbient(TvrAppearance* a, double r, double g, double b, double intensity);
TvrStatus TvrAppearanceGetAmbient(const TvrAppearance* a, double* r, double* g, double* b, double* intensity);
TvrStatus TvrAppearanceSetDiffuse(TvrAppearance* a, double r, double g, double b, double intensity);
TvrStatus TvrAppearanceGetDiffuse(const TvrAppearance* a, double* r, double* g, double* b, double* intensity);
TvrStatus TvrAppearanceSetSpecular(TvrAppearance* a, double r, double g, double b, double intensity);
TvrStatus TvrAppearanceGetSpecular(const TvrAppearance* a, double* r, double* g, double* b, double* intensity);
TvrStatus TvrAppearanceSetShine(TvrAppearance* a, double value);          // 0..1
TvrStatus TvrAppearanceGetShine(const TvrAppearance* a, double* out);
TvrStatus TvrAppearanceSetTransparency(TvrAppearance* a, double value);   // 0..1
TvrStatus TvrAppearanceGetTransparency(const TvrAppearance* a, double* out);
TvrStatus TvrAppearanceSetFlags(TvrAppearance* a, uint32_t value);
TvrStatus TvrAppearanceGetFlags(const TvrAppearance* a, uint32_t* out);
TvrStatus TvrAppearanceSetReflection(TvrAppearance* a, double value);     // 0..1
TvrStatus TvrAppearanceGetReflection(const TvrAppearance* a, double* out);
TvrStatus TvrAppearanceSetRefractionIndex(TvrAppearance* a, double value);  // 1..3.5
TvrStatus TvrAppearanceGetRefractionIndex(const TvrAppearance* a, double* out);
TvrStatus TvrAppearanceSetFresnelReflection(TvrAppearance* a, uint16_t value);
TvrStatus TvrAppearanceGetFresnelReflection(const TvrAppearance* a, uint16_t* out);

// ---- Rectangles ----
// a, b: x0, y0, x1, y1. Touching rectangles intersect.
int tvri_rect_intersect(const double* a, const double* b, double* out);
// a, b: x0, x1, y0, y1.
int tvri_rect_intersect2(const double* a, const double* b, double* out);

// ---- Inner ----
int itvrAppearanceCompareNames(const void* a, const void* b);
TvrStatus itvrAppearanceListRemove(TvrAppearance* appearance);
TvrStatus itvrAppearanceListResort(TvrAppearance* appearance);
int itvrAppearanceDeleteHandler(void** handle);
void itvrAppearanceInitType(TvrSession* session);
