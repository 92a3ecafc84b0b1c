// Lights and the light manager.
#include "tvr/tvrtoolkit/appearance/tvr_light.h"

#include <cmath>
#include <cstddef>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "numerics/vec.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// Each row ties an object type to its registered name and its subtype within the light family;
// itvrLightInitTypes walks the table to register the kinds.
struct KindRow {
  int32_t type;
  const char* name;
  int16_t subtype;
};
// The subtypes run from 1 to 4 without a gap, which itvrLightKindToIndex relies on when it turns
// them into indices 0 to 3.
constexpr KindRow kKinds[] = {
    {TVR_T_AMBIENT_LIGHT, "TVR_T_AMBIENT_LIGHT", 1},
    {TVR_T_DIRECTIONAL_LIGHT, "TVR_T_DIRECTIONAL_LIGHT", 2},
    {TVR_T_POINT_LIGHT, "TVR_T_POINT_LIGHT", 3},
    {TVR_T_SPOT_LIGHT, "TVR_T_SPOT_LIGHT", 4},
};

// Fetches the manager from the current context at each call. The result is null without a context
// or while the slot is empty, so callers test it before touching the list.
TvrLightMgr* light_mgr() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? static_cast<TvrLightMgr*>(c->managers[TVR_MGR_LIGHT]) : nullptr;
}

int32_t kind_of(const TvrLight* light) { return light->hh.hdr.obj_type; }
// Directional and spot lights aim at a target. TvrLightSetTarget refuses the other kinds, and
// TvrLightSetPosition drops the target for them.
bool has_target(const TvrLight* l) {
  return kind_of(l) == TVR_T_DIRECTIONAL_LIGHT || kind_of(l) == TVR_T_SPOT_LIGHT;
}
bool is_local_kind(const TvrLight* l) {
  return kind_of(l) == TVR_T_POINT_LIGHT || kind_of(l) == TVR_T_SPOT_LIGHT;
}

TvrStatus begin(TvrLight* l) { return itvrObjectBeginChange(l, TVR_T_LIGHT); }
TvrStatus read(TvrLight* l) { return itvrObjectCheckReadable(l, TVR_T_LIGHT); }

// Both bounds are allowed. A NaN fails both comparisons and is refused as well.
bool angle_ok(double a) { return a >= 0.0 && a <= kTvrHalfPi; }

// A null source writes zeros, which is how itvrLightSetGeometry clears a vector.
void set3(double* dst, const double* src) {
  for (int i = 0; i < 3; ++i) dst[i] = src ? src[i] : 0.0;
}

// The getters pass a null field when the light is null, so the handle check has to come before any
// use of field.
TvrStatus get3(TvrLight* light, const double* field, double* out) {
  TvrStatus rc = read(light);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  set3(out, field);
  return TVR_OK;
}

// Scalar counterpart of get3. Here field is dereferenced directly, so the order of handle check,
// output check and copy matters.
template <class T>
TvrStatus get_value(TvrLight* light, const T* field, T* out) {
  TvrStatus rc = read(light);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = *field;
  return TVR_OK;
}

// 0 while the light itself is being made (not listed yet).
}  // namespace

// ---- The manager ----

TvrStatus itvrLightMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  auto* mgr = static_cast<TvrLightMgr*>(getmem_or_null(sizeof(TvrLightMgr)));
  if (!mgr) return TVR_FAILED;
  // Until the header is set up the block is plain memory, so a failure here releases it with
  // rlsmem and not with itvrObjectFree.
  if (itvrObjectInitHeader(mgr, TVR_T_LIGHT_MGR) != TVR_OK) {
    rlsmem(mgr);
    return TVR_FAILED;
  }
  itvrChildListInit(&mgr->lights, mgr, TVR_T_ANY);
  // The slot is filled last, so a failed start leaves the context's slot as it was.
  context->managers[TVR_MGR_LIGHT] = mgr;
  return TVR_OK;
}

// Having no context or no manager counts as success, so a second call after a completed one does
// nothing.
TvrStatus itvrLightMgrTerminate(TvrLibraryContext* context) {
  auto* mgr = context ? static_cast<TvrLightMgr*>(context->managers[TVR_MGR_LIGHT]) : nullptr;
  if (!mgr) return TVR_OK;
  // Each deletion takes the light out of the list, so entry 0 is read afresh on every pass.
  // TvrLightDelete finds the manager through the current context, so the slot must stay set until
  // the list is empty. If one deletion fails, the manager stays in place with the lights that
  // remain.
  while (mgr->lights.count > 0)
    if (TvrLightDelete(static_cast<TvrLight*>(mgr->lights.array[0])) != TVR_OK) return TVR_FAILED;
  itvrChildListFree(&mgr->lights);
  context->managers[TVR_MGR_LIGHT] = nullptr;
  // itvrObjectFree takes the address of a void pointer, hence the local copy.
  void* h = mgr;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

void itvrLightInitTypes(TvrSession* session) {
  // The base type is registered before the loop makes each kind a variant of it. All kinds share
  // the TvrLight layout, so one size serves every row.
  itvrTypeRowSet(session, TVR_T_LIGHT, "TVR_T_LIGHT", sizeof(TvrLight), 1);
  for (const KindRow& k : kKinds) {
    itvrTypeRowSet(session, k.type, k.name, sizeof(TvrLight), 1);
    itvrTypeRowSetVariant(session, k.type, TVR_T_LIGHT, k.subtype);
  }
  // The list is registered by its byte offset within TvrLightMgr, so the offset must be taken from
  // the member itself and follows any change of layout.
  itvrChildListRegister(TVR_T_LIGHT_MGR, TVR_T_ANY, offsetof(TvrLightMgr, lights));
}

int32_t itvrLightNumber(const void* light) { return static_cast<const TvrLight*>(light)->number; }

TvrStatus itvrLightKindToIndex(int32_t subtype, int32_t* out) {
  // Subtype 3, the point light, gives index 2; 0 and 5 are refused with out untouched. With a null
  // out the call is just a range check.
  if (subtype < 1 || subtype > 4) return TVR_FAILED;
  if (out) *out = subtype - 1;
  return TVR_OK;
}

void itvrLightMgrForgetParent(void* parent) {
  TvrLightMgr* mgr = light_mgr();
  if (!mgr || !parent) return;
  // One parent can have several lights, so the scan goes on after a match. The lights keep their
  // list places and numbers, but TvrLightMgrGetLights no longer finds them under that parent.
  for (int32_t i = 0; i < mgr->lights.count; ++i) {
    auto* l = static_cast<TvrLight*>(mgr->lights.array[i]);
    if (l->hh.p_host_object == parent) l->hh.p_host_object = nullptr;
  }
}

// ---- Creation, lookup and deletion ----

void itvrLightSetGeometry(TvrLight* light, const double* position, const double* target) {
  // Without a position the target is ignored and all three vectors become zero.
  if (!position) {
    set3(light->position, nullptr);
    set3(light->direction, nullptr);
    set3(light->target, nullptr);
    return;
  }
  set3(light->position, position);
  // With a position but no target there is nothing to aim at, so direction is zeroed along with
  // target and no stale aim remains.
  if (!target) {
    set3(light->target, nullptr);
    set3(light->direction, nullptr);
    return;
  }
  set3(light->target, target);
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = light->target[i] - light->position[i];
  // The direction is divided by its length below, so a near-zero length must be dealt with first.
  // With position and target both at (0, 0, 0), z is raised to 0.00001, d becomes (0, 0, -0.00001)
  // and the direction comes out as (0, 0, -1). The stored position therefore differs slightly from
  // the one passed in.
  if (vector_length(d) < 0.00001) {
    // A light onto its own position: raised a little so it has a direction.
    light->position[2] += 0.00001;
    for (int i = 0; i < 3; ++i) d[i] = light->target[i] - light->position[i];
  }
  double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int i = 0; i < 3; ++i) light->direction[i] = d[i] / len;
}

// Builds a light without listing it or giving it a number or parent; itvrLightCreate does that
// afterwards. The name is stored as passed, so the caller supplies it in lower case, and
// cone_angle is stored without a range check.
TvrStatus itvrLightAlloc(int32_t type, const wchar16* name, const double* position,
                         const double* target, double red, double green, double blue,
                         double cone_angle, TvrLight** out) {
  // 79 characters plus the terminator fill the 80-unit name buffers used elsewhere.
  if (!name || wstr_len(name) > 79 || !out) return TVR_INVALID;
  *out = nullptr;
  auto* l = static_cast<TvrLight*>(getmem_or_null(sizeof(TvrLight)));
  if (!l) return TVR_FAILED;
  if (itvrObjectInitHeader(l, type) != TVR_OK) {
    rlsmem(l);
    return TVR_FAILED;
  }
  // -1 cannot match the numbers tried by itvrLightCreate, which start at 0.
  l->number = -1;
  l->name = static_cast<wchar16*>(getmem(static_cast<int>(sizeof(wchar16)) * (wstr_len(name) + 1)));
  wstr_copy(l->name, name);
  l->name_hash = itvrNameHash(l->name);
  l->color[0] = red;
  l->color[1] = green;
  l->color[2] = blue;
  l->cone_angle = cone_angle;
  l->device_slot = -1;
  l->on = 1;
  l->space = TVR_LIGHT_SPACE_STUDIO;
  // This is pi/8 radians, or 22.5 degrees, within the range TvrLightSetSecondAngle accepts.
  l->second_angle = 0.39269908169872414;
  // A target without a position still goes through here and ends with all three vectors zero.
  if (position || target) itvrLightSetGeometry(l, position, target);
  *out = l;
  return TVR_OK;
}

TvrStatus itvrLightFindByName(const wchar16* lower_name, TvrLight** out) {
  if (out) *out = nullptr;
  TvrLightMgr* mgr = light_mgr();
  if (!mgr || !lower_name) return TVR_NOT_FOUND;
  // Names are compared exactly, so the argument must already be in lower case, as itvrNameCopy
  // leaves it for the public calls. A null out turns the search into a test for a taken name.
  for (int32_t i = 0; i < mgr->lights.count; ++i) {
    auto* l = static_cast<TvrLight*>(mgr->lights.array[i]);
    if (wstr_cmp(l->name, lower_name) == 0) {
      if (out) *out = l;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

TvrStatus itvrLightFindByNumber(int32_t number, TvrLight** out) {
  if (out) *out = nullptr;
  TvrLightMgr* mgr = light_mgr();
  if (!mgr) return TVR_NOT_FOUND;
  // The scan takes the first match; itvrLightCreate keeps numbers distinct by asking here before
  // it assigns one.
  for (int32_t i = 0; i < mgr->lights.count; ++i) {
    auto* l = static_cast<TvrLight*>(mgr->lights.array[i]);
    if (l->number == number) {
      if (out) *out = l;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

// Shared path of the four public creators. Name, output and parent are checked before anything is
// allocated, so those refusals leave no light behind.
TvrStatus itvrLightCreate(void* parent, int32_t type, const wchar16* name, const double* position,
                          const double* target, double red, double green, double blue,
                          double cone_angle, TvrLight** out) {
  if (tvrGetStatus() > TVR_GATE_CHANGE) return TVR_FAILED;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  // The lowered name is what gets compared, so names that differ just in case count as the same.
  if (itvrLightFindByName(lower, nullptr) == TVR_OK) return TVR_EXISTS;
  if (!parent) return TVR_FAILED;
  if (!itvrObjectIsA(parent, TVR_T_STUDIO) && !itvrObjectIsA(parent, TVR_T_SCENE) &&
      !itvrObjectIsA(parent, TVR_T_RENDER_ROOM) && !itvrObjectIsA(parent, TVR_T_CAMERA))
    return TVR_WRONG_TYPE;
  TvrLightMgr* mgr = light_mgr();
  if (!mgr) return TVR_FAILED;
  TvrLight* l = nullptr;
  if (itvrLightAlloc(type, lower, position, target, red, green, blue, cone_angle, &l) != TVR_OK)
    return TVR_FAILED;
  itvrRefarrayAdd(&mgr->lights.array, &mgr->lights.count, l);
  // Finds the smallest free number: with 0, 1 and 3 in use, the loop stops at 2. The new light is
  // already listed but still holds -1, so it does not disturb the search. Numbers of deleted
  // lights are used again.
  int32_t n = 0;
  while (itvrLightFindByNumber(n, nullptr) == TVR_OK) ++n;
  l->number = n;
  l->hh.p_host_object = parent;
  *out = l;
  return TVR_OK;
}

TvrStatus TvrAmbientLightCreate(void* parent, const wchar16* name, TvrLight** out) {
  return itvrLightCreate(parent, TVR_T_AMBIENT_LIGHT, name, nullptr, nullptr, 1, 1, 1, 0, out);
}

TvrStatus TvrDirectionalLightCreate(void* parent, const wchar16* name, const double* position,
                                    const double* target, TvrLight** out) {
  return itvrLightCreate(parent, TVR_T_DIRECTIONAL_LIGHT, name, position, target, 1, 1, 1, 0, out);
}

TvrStatus TvrPointLightCreate(void* parent, const wchar16* name, const double* position,
                              TvrLight** out) {
  return itvrLightCreate(parent, TVR_T_POINT_LIGHT, name, position, nullptr, 1, 1, 1, 0, out);
}

TvrStatus TvrSpotLightCreate(void* parent, const wchar16* name, const double* position,
                             const double* target, double cone_angle, TvrLight** out) {
  // The angle is tested here because itvrLightCreate and itvrLightAlloc store it unchecked. A bad
  // angle is thus answered before the name or parent is looked at.
  if (!angle_ok(cone_angle)) return TVR_INVALID;
  return itvrLightCreate(parent, TVR_T_SPOT_LIGHT, name, position, target, 1, 1, 1, cone_angle,
                         out);
}

TvrStatus TvrLightFind(const wchar16* name, TvrLight** out) {
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  // The length is tested before the copy into the 80-unit buffer. A bad name leaves *out
  // untouched, while an unknown one sets it to null.
  if (!name || wstr_len(name) == 0 || wstr_len(name) >= 80) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  return itvrLightFindByName(lower, out);
}

TvrStatus TvrLightMgrFind(void*, const wchar16* name, TvrLight** out) {
  return TvrLightFind(name, out);
}

TvrStatus TvrLightMgrGetLights(void* parent, int32_t* count, TvrArray* out) {
  // Both outputs are cleared first, so a missing manager reads as an empty result with TVR_OK.
  if (count) *count = 0;
  if (out) *out = nullptr;
  TvrLightMgr* mgr = light_mgr();
  if (!mgr) return TVR_OK;
  TvrArray made = nullptr;
  int32_t n = 0;
  for (int32_t i = 0; i < mgr->lights.count; ++i) {
    auto* l = static_cast<TvrLight*>(mgr->lights.array[i]);
    if (parent && l->hh.p_host_object != parent) continue;
    // The array is created at the first match, so a parent without lights yields null and not an
    // empty array.
    if (!made && TvrArrayCreate(&made) != TVR_OK) return TVR_FAILED;
    TvrArrayAppendUnique(&made, l);
    ++n;
  }
  if (count) *count = n;
  // The caller takes over the array. When just the count was wanted, the array is freed here
  // again.
  if (out)
    *out = made;
  else if (made)
    TvrArrayFree(&made);
  return TVR_OK;
}

TvrStatus TvrLightMgrGetAllLights(int32_t* count, TvrArray* holder) {
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  TvrLightMgr* mgr = light_mgr();
  // Unlike TvrLightMgrGetLights, a missing manager is an error here.
  if (!mgr) return TVR_NOT_STARTED;
  return tvri_ptr_array_set(holder, count, mgr->lights.array, mgr->lights.count);
}

TvrStatus TvrLightDelete(TvrLight* light) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  TvrLightMgr* mgr = light_mgr();
  // The light leaves the list before its memory goes, so searches cannot meet a freed entry. If
  // the removal fails, nothing has been released yet.
  if (!mgr || itvrRefarrayRemove(&mgr->lights.array, &mgr->lights.count, light) != TVR_OK)
    return TVR_FAILED;
  // The name is a block of its own and has to be released while the light still exists to reach
  // it.
  rlsmem_and_null(&light->name);
  void* h = light;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

// ---- Properties ----

TvrStatus TvrLightSetName(TvrLight* light, const wchar16* name) {
  // Checked, but a rename counts no change.
  TvrStatus rc = itvrObjectCheckWritable(light, TVR_T_LIGHT);
  if (rc != TVR_OK) return rc;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  // The search covers this light too, so its present name also counts as taken.
  if (itvrLightFindByName(lower, nullptr) == TVR_OK) return TVR_EXISTS;
  // The old name is released after all checks have passed, so a refused rename keeps it. The hash
  // is then recomputed to stay in step with the new text.
  rlsmem_and_null(&light->name);
  light->name = static_cast<wchar16*>(getmem(static_cast<int>(sizeof(wchar16)) * (wstr_len(lower) + 1)));
  wstr_copy(light->name, lower);
  light->name_hash = itvrNameHash(light->name);
  return TVR_OK;
}

TvrStatus TvrLightGetName(TvrLight* light, wchar16* buffer) {
  TvrStatus rc = read(light);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  // No length is passed, so the buffer must have room for 79 characters and the terminator.
  wstr_copy(buffer, light->name);
  return TVR_OK;
}

TvrStatus TvrLightSetPosition(TvrLight* light, const double* position) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  if (!position || kind_of(light) == TVR_T_AMBIENT_LIGHT) return TVR_INVALID;
  // Only the kinds that aim keep a target to aim at.
  double target[3];
  set3(target, light->target);
  // An aiming light keeps its target and gets a new direction. One created with a position but no
  // target has (0, 0, 0) stored, so moving it to (0, 0, 5) aims it along (0, 0, -1). A point light
  // passes null, which keeps target and direction zero.
  itvrLightSetGeometry(light, position, has_target(light) ? target : nullptr);
  return TVR_OK;
}

TvrStatus TvrLightGetPosition(TvrLight* light, double* out) {
  return get3(light, light ? light->position : nullptr, out);
}
TvrStatus TvrLightGetDirection(TvrLight* light, double* out) {
  return get3(light, light ? light->direction : nullptr, out);
}
TvrStatus TvrLightGetTarget(TvrLight* light, double* out) {
  return get3(light, light ? light->target : nullptr, out);
}

TvrStatus TvrLightSetTarget(TvrLight* light, const double* target) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  if (!target) return TVR_INVALID;
  if (!has_target(light)) return TVR_WRONG_TYPE;
  double position[3];
  set3(position, light->position);
  // Going through itvrLightSetGeometry keeps direction in step with the target. If the new target
  // coincides with the position, the stored position is raised slightly.
  itvrLightSetGeometry(light, position, target);
  return TVR_OK;
}

TvrStatus TvrLightSetColor(TvrLight* light, double red, double green, double blue) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  light->color[0] = red;
  light->color[1] = green;
  light->color[2] = blue;
  return TVR_OK;
}

TvrStatus TvrLightGetColor(TvrLight* light, double* red, double* green, double* blue) {
  TvrStatus rc = read(light);
  if (rc != TVR_OK) return rc;
  // One output is enough; the components without one are skipped.
  if (!red && !green && !blue) return TVR_NULL_OUTPUT;
  if (red) *red = light->color[0];
  if (green) *green = light->color[1];
  if (blue) *blue = light->color[2];
  return TVR_OK;
}

TvrStatus TvrLightSetConeAngle(TvrLight* light, double angle) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  // The kind is not tested, so a light other than a spot light stores the angle too.
  if (!angle_ok(angle)) return TVR_INVALID;
  light->cone_angle = angle;
  return TVR_OK;
}
TvrStatus TvrLightGetConeAngle(TvrLight* light, double* out) {
  return get_value(light, light ? &light->cone_angle : nullptr, out);
}

TvrStatus TvrLightSetSecondAngle(TvrLight* light, double angle) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  if (!angle_ok(angle)) return TVR_INVALID;
  light->second_angle = angle;
  return TVR_OK;
}
TvrStatus TvrLightGetSecondAngle(TvrLight* light, double* out) {
  return get_value(light, light ? &light->second_angle : nullptr, out);
}

TvrStatus TvrLightSetLevel(TvrLight* light, double level) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  // Written as a negated range so that NaN, which fails every comparison, is refused.
  if (!(level >= 0.0 && level <= 100.0)) return TVR_INVALID;
  light->level = level;
  return TVR_OK;
}
TvrStatus TvrLightGetLevel(TvrLight* light, double* out) {
  return get_value(light, light ? &light->level : nullptr, out);
}

TvrStatus TvrLightSetOption(TvrLight* light, int16_t value) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  // Any non-zero value becomes 1, so -1 and 2 both read back as 1.
  light->option = value != 0 ? 1 : 0;
  return TVR_OK;
}
TvrStatus TvrLightGetOption(TvrLight* light, int16_t* out) {
  return get_value(light, light ? &light->option : nullptr, out);
}

TvrStatus TvrLightSetTag(TvrLight* light, int16_t value) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  light->tag = value;
  return TVR_OK;
}
TvrStatus TvrLightGetTag(TvrLight* light, int16_t* out) {
  return get_value(light, light ? &light->tag : nullptr, out);
}

TvrStatus TvrLightSetMode(TvrLight* light, int32_t space) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  if (space != TVR_LIGHT_SPACE_SCENE && space != TVR_LIGHT_SPACE_ROOM &&
      space != TVR_LIGHT_SPACE_STUDIO && space != TVR_LIGHT_SPACE_CAMERA)
    return TVR_WRONG_TYPE;
  // Just the space is stored; position, target and direction keep their numbers and are not
  // converted.
  light->space = space;
  return TVR_OK;
}
TvrStatus TvrLightGetMode(TvrLight* light, int32_t* out) {
  return get_value(light, light ? &light->space : nullptr, out);
}

TvrStatus TvrLightSetOn(TvrLight* light, int16_t value) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  // Here 1 alone switches the light on; 2 or -1 switches it off, unlike in TvrLightSetOption.
  light->on = value == 1 ? 1 : 0;
  return TVR_OK;
}
TvrStatus TvrLightGetOn(TvrLight* light, int16_t* out) {
  return get_value(light, light ? &light->on : nullptr, out);
}

TvrStatus TvrLightSetLocalOption(TvrLight* light, int16_t value) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  // For ambient and directional lights the value is ignored and the answer is still TVR_OK,
  // whereas TvrLightSetLocalMode refuses those kinds.
  if (is_local_kind(light)) light->local_option = value == 1 ? 1 : 0;
  return TVR_OK;
}
TvrStatus TvrLightGetLocalOption(TvrLight* light, int16_t* out) {
  return get_value(light, light ? &light->local_option : nullptr, out);
}

TvrStatus TvrLightSetLocalMode(TvrLight* light, int32_t mode) {
  TvrStatus rc = begin(light);
  if (rc != TVR_OK) return rc;
  if (!is_local_kind(light)) return TVR_WRONG_TYPE;
  // The kind is tested first, so a directional light with mode 5 answers TVR_WRONG_TYPE, and a
  // point light with mode 5 answers TVR_FAILED.
  if (mode < 0 || mode > 2) return TVR_FAILED;
  light->local_mode = mode;
  return TVR_OK;
}
TvrStatus TvrLightGetLocalMode(TvrLight* light, int32_t* out) {
  return get_value(light, light ? &light->local_mode : nullptr, out);
}
