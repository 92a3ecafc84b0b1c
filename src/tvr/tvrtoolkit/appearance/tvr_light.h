// Lights and the light manager.
//
// A light (base type 23; ambient 25, directional 26, point 27, spot 28)
// belongs to a studio, scene, render room or camera, its parent. The light
// manager (type 45, the context's TVR_MGR_LIGHT slot) lists every light in
// creation order and gives each the smallest light number no other listed
// light has. Deleting a parent leaves its lights listed without a parent,
// so they take part in no set-up; deleting a light is TvrLightDelete.
//
// Every changing call raises the light's change count right after the
// handle check; a refusal changes nothing else. Host thread only.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

// Coordinate spaces a light can be given in.
enum TvrLightSpace : int32_t {
  TVR_LIGHT_SPACE_SCENE = 10,
  TVR_LIGHT_SPACE_ROOM = 15,
  TVR_LIGHT_SPACE_STUDIO = 20,
  TVR_LIGHT_SPACE_CAMERA = 30,
};

struct TvrLight {
  TvrHostedHeader hh;     // host: the parent, or null once it was deleted
  int32_t number;         // light number; -1 until assigned
  wchar16* name;          // lower case, 1-79 characters
  uint8_t name_hash;
  double color[3];
  double cone_angle;      // radians, 0..pi/2
  int32_t device_slot;    // driver slot of the last set-up, -1 for none
  int16_t on;
  int32_t space;          // TvrLightSpace
  double position[3];
  double direction[3];    // unit vector position -> target; 0 without target
  double target[3];
  double level;           // 0..100
  double second_angle;    // radians, 0..pi/2
  int16_t option;
  int16_t tag;
  int16_t local_option;   // point and spot lights
  int32_t local_mode;     // point and spot lights, 0..2
};

struct TvrLightMgr {
  TvrObjectHeader hdr;
  TvrChildList lights;    // creation order, one use each
};

constexpr double kTvrHalfPi = 1.5707963267948966;

// ---- Creation, lookup and deletion ----
// parent: a studio, scene, render room or camera (1005 otherwise, 1001 when
// null). 1009 for a bad name, 1006 without output, 1010 for a taken name.
TvrStatus TvrAmbientLightCreate(void* parent, const wchar16* name, TvrLight** out);
TvrStatus TvrDirectionalLightCreate(void* parent, const wchar16* name, const double* position,
                                    const double* target, TvrLight** out);
TvrStatus TvrPointLightCreate(void* parent, const wchar16* name, const double* position,
                              TvrLight** out);
// 1009 for a cone angle outside 0..pi/2.
TvrStatus TvrSpotLightCreate(void* parent, const wchar16* name, const double* position,
                             const double* target, double cone_angle, TvrLight** out);
TvrStatus itvrLightCreate(void* parent, int32_t type, const wchar16* name, const double* position,
                          const double* target, double red, double green, double blue,
                          double cone_angle, TvrLight** out);
TvrStatus itvrLightAlloc(int32_t type, const wchar16* name, const double* position,
                         const double* target, double red, double green, double blue,
                         double cone_angle, TvrLight** out);
void itvrLightSetGeometry(TvrLight* light, const double* position, const double* target);
TvrStatus TvrLightFind(const wchar16* name, TvrLight** out);
TvrStatus TvrLightMgrFind(void* unused, const wchar16* name, TvrLight** out);
TvrStatus itvrLightFindByName(const wchar16* lower_name, TvrLight** out);  // out may be null
TvrStatus itvrLightFindByNumber(int32_t number, TvrLight** out);
// The lights of parent (all lights for null) in list order, in a new
// dynamic array made at the first match (null and count 0 for none).
TvrStatus TvrLightMgrGetLights(void* parent, int32_t* count, TvrArray* out);
TvrStatus TvrLightMgrGetAllLights(int32_t* count, TvrArray* holder);
TvrStatus TvrLightDelete(TvrLight* light);
// A parent is being deleted: its lights keep no pointer to it.
void itvrLightMgrForgetParent(void* parent);
TvrStatus itvrLightKindToIndex(int32_t subtype, int32_t* out);  // 1..4 -> 0..3
TvrStatus itvrLightMgrInit(TvrLibraryContext* context);
TvrStatus itvrLightMgrTerminate(TvrLibraryContext* context);
void itvrLightInitTypes(TvrSession* session);
// A light's number (the property containers' light-number hook).
int32_t itvrLightNumber(const void* light);

// ---- Properties ----
// The name setter takes the handle check but counts no change; 1009 for a
// bad name, 1010 when taken.
TvrStatus TvrLightSetName(TvrLight* light, const wchar16* name);
TvrStatus TvrLightGetName(TvrLight* light, wchar16* buffer);  // 80 units
TvrStatus TvrLightSetPosition(TvrLight* light, const double* position);  // 1009 ambient
TvrStatus TvrLightGetPosition(TvrLight* light, double* out);
TvrStatus TvrLightGetDirection(TvrLight* light, double* out);
TvrStatus TvrLightSetTarget(TvrLight* light, const double* target);  // 1005 point, ambient
TvrStatus TvrLightGetTarget(TvrLight* light, double* out);
TvrStatus TvrLightSetColor(TvrLight* light, double red, double green, double blue);
TvrStatus TvrLightGetColor(TvrLight* light, double* red, double* green, double* blue);
TvrStatus TvrLightSetConeAngle(TvrLight* light, double angle);
TvrStatus TvrLightGetConeAngle(TvrLight* light, double* out);
TvrStatus TvrLightSetSecondAngle(TvrLight* light, double angle);
TvrStatus TvrLightGetSecondAngle(TvrLight* light, double* out);
TvrStatus TvrLightSetLevel(TvrLight* light, double level);
TvrStatus TvrLightGetLevel(TvrLight* light, double* out);
TvrStatus TvrLightSetOption(TvrLight* light, int16_t value);
TvrStatus TvrLightGetOption(TvrLight* light, int16_t* out);
TvrStatus TvrLightSetTag(TvrLight* light, int16_t value);
TvrStatus TvrLightGetTag(TvrLight* light, int16_t* out);
TvrStatus TvrLightSetMode(TvrLight* light, int32_t space);  // 1005 outside 10, 15, 20, 30
TvrStatus TvrLightGetMode(TvrLight* light, int32_t* out);
TvrStatus TvrLightSetOn(TvrLight* light, int16_t value);
TvrStatus TvrLightGetOn(TvrLight* light, int16_t* out);
TvrStatus TvrLightSetLocalOption(TvrLight* light, int16_t value);
TvrStatus TvrLightGetLocalOption(TvrLight* light, int16_t* out);
TvrStatus TvrLightSetLocalMode(TvrLight* light, int32_t mode);
TvrStatus TvrLightGetLocalMode(TvrLight* light, int32_t* out);
