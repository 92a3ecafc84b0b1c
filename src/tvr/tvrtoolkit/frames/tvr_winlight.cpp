// Window light set-up.
#include "tvr/tvrtoolkit/frames/tvr_winlight.h"

#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// The list belongs to the library context, not to a window or view, so callers must pick out the
// lights that concern them. Null before the context or its light manager exists.
TvrChildList* light_list() {
  TvrLibraryContext* c = itvrGetContext();
  auto* mgr = c ? static_cast<TvrLightMgr*>(c->managers[TVR_MGR_LIGHT]) : nullptr;
  return mgr ? &mgr->lights : nullptr;
}

TvrLight* light_at(TvrChildList* list, int32_t i) { return static_cast<TvrLight*>(list->array[i]); }

TvrPad* pad_of(TvrWindow* w) { return w ? w->current : nullptr; }

// Does nothing without a pad or a driver handler. Switching carries no geometry or colour, so
// zeros fill those arguments.
void switch_slot(TvrPad* pad, int32_t slot, int32_t on) {
  if (!pad || !pad->ops.set_light) return;
  static const double kZero[3] = {0, 0, 0};
  pad->ops.set_light(pad, slot, TVR_LIGHT_OP_SWITCH, 0, on, kZero, kZero, kZero, 0.0);
}

}  // namespace

// w, light and m must not be null. The subtype is checked before anything is written, so a failure
// leaves the light's slot and the window's mask as they were. Without a pad both are still updated
// and only the driver call is left out.
TvrStatus itvrWindowDefineLight(TvrWindow* w, TvrLight* light, const TvrM4x3* m, int32_t slot) {
  TvrTypeInfo* row = tvrTypeRow(light->hh.hdr.obj_type);
  int32_t kind = 0;
  if (!row || itvrLightKindToIndex(row->subtype, &kind) != TVR_OK) return TVR_FAILED;
  double position[3] = {0, 0, 0}, direction[3] = {0, 0, 0};
  // An ambient light has neither place nor direction, so both stay zero.
  if (light->hh.hdr.obj_type != TVR_T_AMBIENT_LIGHT) {
    tvrV1x3MultM4x3(light->position, m, position);
    int32_t type = light->hh.hdr.obj_type;
    if (type == TVR_T_DIRECTIONAL_LIGHT || type == TVR_T_SPOT_LIGHT) {
      tvrDir1x3MultM4x3(light->direction, m, direction);
      // A zero scale leaves the direction as transformed.
      if (m->scale != 0.0)
        for (double& d : direction) d /= m->scale;
    }
  }
  light->device_slot = slot;
  TvrPad* pad = pad_of(w);
  if (pad && pad->ops.set_light)
    pad->ops.set_light(pad, slot, TVR_LIGHT_OP_DEFINE, kind, 1, light->color, position, direction,
                       light->cone_angle);
  // Numbers 32 apart share a bit: 1 and 33 both set bit 1.
  w->enabled_lights |= 1u << (static_cast<uint32_t>(light->number) % 32u);
  return TVR_OK;
}

TvrStatus itvrWindowSetupLights(TvrWindow* w, TvrView* view) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  TvrPad* pad = pad_of(w);
  TvrChildList* list = light_list();
  if (!w || !view || !list) return TVR_OK;
  TvrM4x3 camera, studio, scene, room;
  tvrM4x3Identity(&camera);
  studio = scene = room = camera;
  if (pad) {
    // These matrices stay identity when there is no pad; scene and room do too when the view lacks
    // that object, and lights given in those spaces are then skipped below.
    camera = pad->spaces[TVR_KIND_CAMERA].matrix;
    studio = pad->spaces[TVR_KIND_STUDIO].matrix;
    if (view->scene) scene = pad->spaces[TVR_KIND_SCENE].matrix;
    if (view->room) room = pad->spaces[TVR_KIND_RENDER_ROOM].matrix;
  }
  // Slot 0 is kept for the ambient light, so counting starts at 1.
  int32_t next = 1;
  bool ambient = false;
  for (int32_t i = 0; i < list->count; ++i) {
    TvrLight* light = light_at(list, i);
    if (!light->on) {
      light->device_slot = -1;
      continue;
    }
    void* parent = light->hh.p_host_object;
    // Lights without a host, or hosted outside this view, are passed over and keep the device_slot
    // they had.
    if (!parent) continue;
    int32_t pt = tvrHeader(parent)->obj_type;
    bool ours = (pt == TVR_T_SCENE && parent == view->scene) ||
                (pt == TVR_T_CAMERA && parent == view->cameras[0]) ||
                (pt == TVR_T_STUDIO && parent == view->studio) ||
                (pt == TVR_T_RENDER_ROOM && parent == view->room);
    if (!ours) continue;
    if (light->hh.hdr.obj_type == TVR_T_AMBIENT_LIGHT) {
      // Ambient lights use no numbered slot. When several are on, each overwrites slot 0 and the
      // last in the list stays.
      itvrWindowDefineLight(w, light, &studio, 0);
      ambient = true;
      continue;
    }
    if (next >= TVR_LIGHT_SLOTS) {
      // The slots are full; -1 makes a later itvrWindowSwitchLight leave the driver alone instead
      // of switching another light's slot.
      light->device_slot = -1;
      continue;
    }
    const TvrM4x3* m = &studio;
    if (light->space == TVR_LIGHT_SPACE_SCENE) {
      // Skipping comes before next is raised, so an unusable light takes no slot from those after
      // it.
      if (!view->scene) continue;
      m = &scene;
    } else if (light->space == TVR_LIGHT_SPACE_ROOM) {
      if (!view->room) continue;
      m = &room;
    } else if (light->space == TVR_LIGHT_SPACE_CAMERA) {
      m = &camera;
    }
    itvrWindowDefineLight(w, light, m, next++);
  }
  // Slots this view did not fill may still hold lights from an earlier set-up. With two numbered
  // lights next is 3, and slots 3 to 7 go off.
  for (int32_t s = next; s < TVR_LIGHT_SLOTS; ++s) switch_slot(pad, s, 0);
  if (!ambient) switch_slot(pad, 0, 0);
  return TVR_OK;
}

TvrStatus itvrWindowSwitchLight(TvrWindow* w, TvrLight* light, int16_t on) {
  TvrStatus rc = itvrObjectBeginChange(light, TVR_T_LIGHT);
  if (rc != TVR_OK) return rc;
  // A light without a slot is no error: nothing is sent and the answer is still 0.
  if (light->device_slot >= 0) switch_slot(pad_of(w), light->device_slot, on ? 1 : 0);
  return TVR_OK;
}

TvrStatus itvrWindowEnableLights(TvrWindow* w, uint32_t mask) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  TvrChildList* list = light_list();
  if (!w || !list) return TVR_OK;
  for (int32_t i = 0; i < list->count; ++i) {
    TvrLight* light = light_at(list, i);
    uint32_t bit = 1u << (static_cast<uint32_t>(light->number) % 32u);
    // With a window mask of 6 and a new mask of 2, light 2 is switched off and light 1 is left
    // alone. Lights that share a bit are switched together.
    if ((mask & bit) != (w->enabled_lights & bit))
      itvrWindowSwitchLight(w, light, (mask & bit) ? 1 : 0);
  }
  return TVR_OK;
}

TvrStatus itvrWindowLightsOff(TvrWindow* w) {
  // A null window yields no pad, so every switch does nothing.
  for (int32_t s = 0; s < TVR_LIGHT_SLOTS; ++s) switch_slot(pad_of(w), s, 0);
  return TVR_OK;
}
