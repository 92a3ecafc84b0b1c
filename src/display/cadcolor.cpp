/*
 * Turns colour records into graphics library objects and puts them on models. A record gives a
 * colour reference with its plain RGB and a surface property whose appearance holds the shading
 * values. The appearance carries the address of its record as app data, which is how a later
 * request for the same record finds the surface property already made. Records are therefore
 * matched by address and have to outlive the appearances. Texture placements get separate surface
 * properties, shared among equal ones.
 */
#include "display/cadcolor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "coretools/ct_status.h"
#include "coretools/wstr.h"
#include "display/color.h"
#include "display/convert.h"
#include "display/mdd.h"
#include "display/shd.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/appearance/tvr_scheme_color.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"

namespace {

// App data keys of an appearance: the address of its colour record, whether its transparency
// overrides the colour's, and whether the colour came without a name.
const wchar16 kRefColorKey[] = u"Ref_color_index";
const wchar16 kOverrideKey[] = u"Trans_Override_index";
const wchar16 kNoNameKey[] = u"Ref_color_no_name";
const int32_t kFaceClasses[3] = {0x1000000, 0x2000000, 0x6000000};

// Generated appearance names and the search that takes the first free one
// run under one lock: the host and the worker both convert.
std::mutex g_name_lock;
int g_name_counter = 0;

// Maps 0..1 to 0..255 with rounding: 0.5 gives floor(128.0) = 128. The negated test also turns a
// NaN into 0, which x < 0 would let through to the integer cast.
uint32_t channel(double x) {
  if (!(x > 0)) x = 0;
  if (x > 1) x = 1;
  return static_cast<uint32_t>(std::floor(x * 255 + 0.5));
}

ref_color* or_default(ref_color* c) { return c ? c : const_cast<ref_color*>(itvrDefaultRefColor()); }

bool is_default(const ref_color* c) { return !c || c == itvrDefaultRefColor(); }

bool close(double a, double b) { return std::fabs(a - b) < 0.01; }

// The first surface property made for this colour with this override.
TvrSurfprop* find_made(const ref_color* color, int16_t override_flag, double transparency) {
  // The caller holds g_name_lock across this search and the creation that follows, so two threads
  // asking for one colour cannot both miss it and make it twice.
  int32_t n = 0;
  TvrArray list = nullptr;
  if (TvrSurfpropMgrGetList(&n, &list) != 0) return nullptr;
  TvrSurfprop* found = nullptr;
  for (int32_t i = 0; i < tvri_array_count(list) && !found; ++i) {
    auto* sp = static_cast<TvrSurfprop*>(list[i]);
    TvrAppearance* a = nullptr;
    ref_color* c = nullptr;
    int16_t o = 0;
    if (TvrSurfpropGetAppearance(sp, &a) != 0 || !a) continue;
    if (itvrAppearanceGetRefColor(a, &c) != 0 || c != color) continue;
    TvrObjectGetAppdataBool(a, kOverrideKey, &o);
    if (o != override_flag) continue;
    // A plain appearance took its transparency from the colour, so the record alone identifies it.
    // With an override the value must match exactly: 0.3 and 0.5 on one colour need two surface
    // properties.
    if (override_flag) {
      double t = 0;
      TvrAppearanceGetTransparency(a, &t);
      if (t != transparency) continue;
    }
    found = sp;
  }
  TvrArrayFree(&list);
  return found;
}

}  // namespace

uint32_t itvrFullColorWord(const double rgb[3]) {
  return 0x7f000000u | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]);
}

// For rgb 1, 0.5, 0 the full word is 0x7fff8000; scaled to 0.4, 0.2, 0 the highlight word is
// 0x7f663300.
uint32_t itvrHighlightColorWord(const double rgb[3]) {
  const double h[3] = {0.4 * rgb[0], 0.4 * rgb[1], 0.4 * rgb[2]};
  return itvrFullColorWord(h);
}

// The graphics library's active default colour property as a colour record
// of the display data. The default changes with the colour scheme; every
// value it took keeps a record of its own that is never changed or freed,
// so a record handed out stays valid on every thread and stays comparable
// by address. The list holds distinct values only.
const ref_color* itvrDefaultRefColor() {
  TvrColorProp p{};
  tvri_copy_default_color_prop(&p);
  ref_color want;
  // Starts from a zeroed record with defaults because tvri_color_equal compares all 33 units of
  // the name, past the terminator; stray bytes there would make a known default look new.
  tvri_ref_color_defaults(&want);
  for (int i = 0; i < 3; ++i) {
    want.maximum[i] = p.maximum[i];
    want.highlight[i] = p.highlight[i];
  }
  want.ambient = p.ambient;
  want.diffuse = p.diffuse;
  want.specular = p.specular;
  want.spec_coef = p.spec_coef;
  want.transmission = p.transmission;
  want.threshold = p.threshold;
  want.gl_ind = p.gl_ind;
  want.reflection = p.reflection;
  want.bump_height = p.bump_height;
  want.decal_intensity = p.decal_intensity;
  if (p.name) wstr_ncopy(want.name, p.name, 33);
  want.name[32] = 0;
  if (p.bump) std::snprintf(want.bump, sizeof want.bump, "%s", p.bump);
  if (p.decal) std::snprintf(want.decal, sizeof want.decal, "%s", p.decal);
  if (p.texture) std::snprintf(want.texture, sizeof want.texture, "%s", p.texture);
  tvri_color_prop_free_texts(&p);

  static std::mutex lock;
  static auto* seen = new std::vector<const ref_color*>;  // lives as long as the process
  // Search and insertion share one lock; otherwise two threads could each add the same value and
  // hold different addresses for it.
  std::lock_guard<std::mutex> hold(lock);
  for (const ref_color* c : *seen)
    if (tvri_color_equal(c, &want)) return c;
  seen->push_back(new ref_color(want));
  return seen->back();
}

// The reference is identified by name, so gl_ind 7 gives "Ref_color7" and records with the same
// gl_ind use one reference, whose RGB is set by the last one converted. out may be null.
int itvrColorrefFromColorProp(const ref_color* color, TvrColorref** out) {
  const ref_color* c = color ? color : itvrDefaultRefColor();
  std::u16string name = u"Ref_color";
  for (char ch : std::to_string(c->gl_ind)) name += static_cast<char16_t>(ch);
  TvrColorref* ref = nullptr;
  int rc = TvrColorrefCreateRGB(name.c_str(), c->maximum[0], c->maximum[1], c->maximum[2], &ref);
  if (rc == TVR_EXISTS) {
    rc = TvrColorrefFind(name.c_str(), &ref);
    if (rc == 0) rc = TvrColorrefSetRGB(ref, c->maximum[0], c->maximum[1], c->maximum[2]);
  }
  if (out) *out = rc == 0 ? ref : nullptr;
  return rc;
}

int itvrAppearanceGetRefColor(TvrAppearance* a, ref_color** out) {
  void* p = nullptr;
  int rc = TvrObjectGetAppdataPointer(a, kRefColorKey, &p);
  *out = rc == 0 ? static_cast<ref_color*>(p) : nullptr;
  return rc;
}

int itvrSurfpropGetRefColor(TvrSurfprop* sp, ref_color** out) {
  TvrAppearance* a = nullptr;
  *out = nullptr;
  if (TvrSurfpropGetAppearance(sp, &a) != 0 || !a) return E_ERROR;
  return itvrAppearanceGetRefColor(a, out);
}

int itvrSurfpropGetTransOverride(TvrSurfprop* sp, int16_t* out) {
  TvrAppearance* a = nullptr;
  *out = 0;
  if (TvrSurfpropGetAppearance(sp, &a) != 0 || !a) return E_ERROR;
  return TvrObjectGetAppdataBool(a, kOverrideKey, out);
}

// maximum serves as both the ambient and the diffuse colour, each with its own intensity, and
// highlight as the specular colour. Threshold, bump, decal and texture are not carried over.
int itvrAppearanceFromColorProp(const ref_color* color, TvrSurfprop* sp) {
  TvrAppearance* a = nullptr;
  if (!sp || TvrSurfpropGetAppearance(sp, &a) != 0 || !a) return E_ERROR;
  const ref_color* c = color ? color : itvrDefaultRefColor();
  TvrAppearanceSetAmbient(a, c->maximum[0], c->maximum[1], c->maximum[2], c->ambient);
  TvrAppearanceSetDiffuse(a, c->maximum[0], c->maximum[1], c->maximum[2], c->diffuse);
  TvrAppearanceSetSpecular(a, c->highlight[0], c->highlight[1], c->highlight[2], c->specular);
  TvrAppearanceSetShine(a, c->spec_coef);
  TvrAppearanceSetTransparency(a, c->transmission);
  TvrAppearanceSetReflection(a, c->reflection);
  return 0;
}

int itvrColorPropFromAppearance(TvrSurfprop* sp, ref_color* c) {
  TvrAppearance* a = nullptr;
  if (!sp || !c || TvrSurfpropGetAppearance(sp, &a) != 0 || !a) return E_ERROR;
  wchar16 name[TVR_NAME_SIZE] = {};
  TvrAppearanceGetName(a, name);
  wstr_ncopy(c->name, name, 33);
  c->name[32] = 0;
  TvrAppearanceGetAmbient(a, &c->maximum[0], &c->maximum[1], &c->maximum[2], &c->ambient);
  // Ambient and diffuse both land in maximum; read second, the diffuse colour is the one that
  // stays.
  TvrAppearanceGetDiffuse(a, &c->maximum[0], &c->maximum[1], &c->maximum[2], &c->diffuse);
  TvrAppearanceGetSpecular(a, &c->highlight[0], &c->highlight[1], &c->highlight[2], &c->specular);
  TvrAppearanceGetShine(a, &c->spec_coef);
  TvrAppearanceGetTransparency(a, &c->transmission);
  TvrAppearanceGetReflection(a, &c->reflection);
  return 0;
}

// Single values match within 0.01: 0.9 and 0.905 do, 0.9 and 0.92 do not. Of the ambient part only
// the intensity is compared, and the name counts only when the colour has one.
int itvrAppearanceMatchesColorProp(TvrAppearance* a, const ref_color* color, int* equal) {
  *equal = 0;
  if (!a) return E_ERROR;
  const ref_color* c = color ? color : itvrDefaultRefColor();
  double amb[3], ai, dif[3], di, spec[3], si, shine = 0, trans = 0, refl = 0;
  TvrAppearanceGetAmbient(a, &amb[0], &amb[1], &amb[2], &ai);
  TvrAppearanceGetDiffuse(a, &dif[0], &dif[1], &dif[2], &di);
  TvrAppearanceGetSpecular(a, &spec[0], &spec[1], &spec[2], &si);
  TvrAppearanceGetShine(a, &shine);
  TvrAppearanceGetTransparency(a, &trans);
  TvrAppearanceGetReflection(a, &refl);
  wchar16 name[TVR_NAME_SIZE] = {};
  TvrAppearanceGetName(a, name);
  bool names = !c->name[0] || wstr_cmp(c->name, name) == 0;
  *equal = tvri_colors_close(dif, c->maximum) && close(ai, c->ambient) && close(di, c->diffuse) &&
           close(si, c->specular) && close(shine, c->spec_coef) && close(trans, c->transmission) &&
           close(refl, c->reflection) && names && tvri_colors_close(spec, c->highlight);
  return 0;
}

int itvrSurfpropMatchesColorProp(TvrSurfprop* sp, const ref_color* color, int* equal) {
  TvrAppearance* a = nullptr;
  *equal = 0;
  if (!sp || TvrSurfpropGetAppearance(sp, &a) != 0 || !a) return E_ERROR;
  return itvrAppearanceMatchesColorProp(a, color, equal);
}

// Looks first for a surface property already made for this record, then tries the colour's own
// name, then a generated one. When the name is taken, the existing appearance is used only if it
// matches the colour and a plain surface property is found for its record.
int itvrSurfpropCreateFromRefColor(ref_color* color, TvrSurfprop** out, double transparency) {
  *out = nullptr;
  ref_color* c = or_default(color);
  // Anything up to 1e-9 means no override, so itvrSurfpropFromColorProp can pass -1.0 for the
  // plain colour. A transparency of exactly 0 counts as plain too.
  int16_t override_flag = transparency > 1e-9 ? 1 : 0;
  std::lock_guard<std::mutex> hold(g_name_lock);
  if (TvrSurfprop* made = find_made(c, override_flag, transparency)) {
    *out = made;
    return 0;
  }
  TvrAppearance* a = nullptr;
  if (c->name[0]) {
    int rc = TvrAppearanceCreate(c->name, &a);
    if (rc == TVR_EXISTS) {
      a = nullptr;
      TvrAppearance* existing = nullptr;
      int equal = 0;
      ref_color* other = nullptr;
      // An override never takes the plain colour's surface property.
      if (!override_flag && TvrAppearanceFind(c->name, &existing) == 0 &&
          itvrAppearanceMatchesColorProp(existing, c, &equal) == 0 && equal &&
          itvrAppearanceGetRefColor(existing, &other) == 0 && other) {
        // The appearance leads to a colour record, not to a surface property, so the latter is
        // found by searching with that record.
        if (TvrSurfprop* sp = find_made(other, 0, 0)) {
          *out = sp;
          return 0;
        }
      }
    } else if (rc != 0) {
      a = nullptr;
    }
  }
  if (!a) {
    std::u16string name;
    for (;;) {
      name = u"ref_color";
      // The counter moves on with every try: if ref_color0 is taken, ref_color1 comes next and the
      // following request starts at 2.
      for (char ch : std::to_string(g_name_counter++)) name += static_cast<char16_t>(ch);
      TvrAppearance* taken = nullptr;
      if (TvrAppearanceFind(name.c_str(), &taken) != 0 || !taken) break;
    }
    int rc = TvrAppearanceCreate(name.c_str(), &a);
    if (rc != 0 || !a) {
      std::string narrow(name.begin(), name.end());
      out_printf("Appearance create '%s' failed %d\n", narrow.c_str(), rc);
      dbg_err_crash("itvrSurfpropCreateFromRefColor", "Can't create uniq appearance");
      return rc ? rc : TVR_FAILED;
    }
    if (!c->name[0]) TvrObjectSetAppdataBool(a, kNoNameKey, 1);
  }
  TvrSurfprop* sp = nullptr;
  if (TvrSurfpropCreate(&sp) != 0 || !sp) return TVR_FAILED;
  TvrSurfpropSetAppearance(sp, a);
  TvrObjectSetAppdataPointer(a, kRefColorKey, c);
  TvrObjectSetAppdataBool(a, kOverrideKey, override_flag);
  // A nameless record takes over the generated name, cut to 32 characters. The default record is
  // left out because other threads hold and compare it.
  if (!override_flag && !c->name[0] && c != itvrDefaultRefColor()) {
    wchar16 name[TVR_NAME_SIZE] = {};
    TvrAppearanceGetName(a, name);
    wstr_ncopy(c->name, name, 33);
    c->name[32] = 0;
  }
  itvrAppearanceFromColorProp(c, sp);
  // Has to follow itvrAppearanceFromColorProp, which sets the transparency from the colour's
  // transmission and would undo the override.
  if (override_flag) TvrAppearanceSetTransparency(a, transparency);
  *out = sp;
  return 0;
}

int itvrSurfpropFromColorProp(ref_color* color, TvrSurfprop** out) {
  return itvrSurfpropCreateFromRefColor(color, out, -1.0);
}

// The first face value is the index of the colour reference, the second a ready highlight word. If
// the reference cannot be made, the index stays 0 and the highlight is still set.
int itvrSetFaceColors(void* object, ref_color* color, int mode) {
  const ref_color* c = color ? color : itvrDefaultRefColor();
  TvrColorref* ref = nullptr;
  uint32_t index = 0;
  if (itvrColorrefFromColorProp(c, &ref) == 0) TvrColorrefGetIndex(ref, &index);
  uint32_t high = itvrHighlightColorWord(c->maximum);
  for (int32_t k : kFaceClasses) {
    TvrPCSetFaceValue(object, static_cast<int32_t>(index), k, 0, mode);
    TvrPCSetFaceValue2(object, static_cast<int32_t>(high), k, 0, mode);
  }
  return 0;
}

// The default colour is applied by clearing the object's colour settings. Other colours are set in
// three forms: reference, face values and surface property.
int itvrApplyObjectColor(void* object, ref_color* color, void*) {
  if (is_default(color)) {
    TvrPCClearSurfprop(object, 0);
    TvrPCClearSurfprop(object, 1);
    for (int32_t k : kFaceClasses) {
      TvrPCClearFaceValue(object, k);
      TvrPCClearFaceValue2(object, k);
    }
    TvrPCClearColorref(object);
    return 0;
  }
  TvrColorref* ref = nullptr;
  if (itvrColorrefFromColorProp(color, &ref) == 0) TvrPCSetColorref(object, ref, 0, 3);
  itvrSetFaceColors(object, color, 3);
  // Texture placements of the colour source come with the colour-source
  // calls of the graphics library; the plain colour is used meanwhile.
  TvrSurfprop* sp = nullptr;
  if (itvrSurfpropFromColorProp(color, &sp) == 0 && sp) {
    TvrPCSetSurfprop(object, 0, sp, 0, 3);
    TvrPCSetSurfprop(object, 1, sp, 0, 3);
  } else {
    // Keeps the surface property of an earlier colour from staying on under the new reference and
    // face values.
    TvrPCClearSurfprop(object, 0);
    TvrPCClearSurfprop(object, 1);
  }
  return 0;
}

// The default colour clears the object only with type 0 and flag 0; otherwise it is stored like
// other colours. Type 3 gives mode 3 with inherit 1, type 2 gives mode 1 with inherit 0, and type
// 0 gives mode 3 with inherit 0.
int itvrSetDefaultColors(void* object, int type, int flag, ref_color* color) {
  if (is_default(color) && type == 0 && flag == 0) {
    TvrPCClearColorref(object);
    TvrPCClearSurfprop(object, 0);
    TvrPCClearSurfprop(object, 1);
    return 0;
  }
  int mode = type == 1 || type == 2 ? 1 : 3;
  int inherit = type == 3 ? 1 : 0;
  TvrSurfprop* sp = nullptr;
  if (itvrSurfpropFromColorProp(color, &sp) == 0 && sp) {
    TvrPCSetSurfprop(object, 0, sp, inherit, mode);
    TvrPCSetSurfprop(object, 1, sp, inherit, mode);
  }
  TvrColorref* ref = nullptr;
  if (itvrColorrefFromColorProp(color, &ref) == 0) TvrPCSetColorref(object, ref, inherit, mode);
  itvrSetFaceColors(object, color, mode);
  return 0;
}

void itvrApplyModelColors(disp_data*, TvrMdlscheme* scheme, void*) {
  // Colours per segment come from an entry's colour placement record
  // through the colour-source calls, which the graphics library does not
  // have yet; the fixed colours of GPUs 21 and 22 need none.
  double rgb0[3], rgb8[3];
  // These go in as full colour words, not as reference indexes like in itvrSetFaceColors. On the
  // first GPU, class 0x1000000 gets colour 0 and the other two colour 8; the second GPU gets
  // colour 0 throughout.
  tvri_get_pack_rgb(0, rgb0);
  tvri_get_pack_rgb(8, rgb8);
  TvrGPU* gpu = nullptr;
  if (TvrGCFindGPU(scheme, CONV_GPU_BIT2, &gpu) == 0 && gpu) {
    for (int32_t k : kFaceClasses) {
      const double* rgb = k == 0x1000000 ? rgb0 : rgb8;
      TvrPCSetFaceValue(gpu, static_cast<int32_t>(itvrFullColorWord(rgb)), k, 0, 1);
      TvrPCSetFaceValue2(gpu, static_cast<int32_t>(itvrHighlightColorWord(rgb)), k, 0, 1);
    }
  }
  // Reset so that a failed search cannot leave the first GPU to be coloured again.
  gpu = nullptr;
  if (TvrGCFindGPU(scheme, CONV_GPU_BIT4, &gpu) == 0 && gpu) {
    for (int32_t k : kFaceClasses) {
      TvrPCSetFaceValue(gpu, static_cast<int32_t>(itvrFullColorWord(rgb0)), k, 0, 1);
      TvrPCSetFaceValue2(gpu, static_cast<int32_t>(itvrHighlightColorWord(rgb0)), k, 0, 1);
    }
  }
}

int itvrSurfpropFromPlacement(const shd_placement* pl, TvrSurfprop** out) {
  *out = nullptr;
  if (!pl) return TVR_INVALID;
  TvrSurfprop* sp = nullptr;
  TvrTexplace* tp = nullptr;
  int rc = TvrSurfpropCreate(&sp);
  if (rc == 0) rc = TvrTexplaceCreate(&tp);
  if (rc != 0) {
    if (sp) TvrSurfpropDelete(sp);
    return rc;
  }
  TvrTexplaceSetIndex(tp, -1);
  TvrTexplaceSetScale(tp, pl->width_scale, pl->height_scale);
  TvrTexplaceSetAngle(tp, pl->rotate);
  TvrTexplaceSetOffset(tp, pl->horizontal, pl->vertical);
  TvrTexplaceSetRepeat(tp, pl->flip_horizontal == 1 ? 1 : 0, pl->flip_vertical == 1 ? 1 : 0);
  // The placement's mode flag is its copies word.
  TvrTexplaceSetMode(tp, pl->copies == 1 ? 2 : 0);
  // Extends the 4 by 3 placement matrix to 4 by 4 in row order, with 0, 0, 0, 1 as last column:
  // local_sys[3][1] goes to m[13].
  double m[16] = {};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m[r * 4 + c] = pl->local_sys[r][c];
  m[15] = 1;
  // Types 1 to 4 become kinds 0 to 3, so type 3 gives 2; a type outside that range falls back to
  // 0.
  int kind = pl->type >= 1 && pl->type <= 4 ? pl->type - 1 : 0;
  TvrTexplaceSetProjection(tp, kind, m);
  rc = TvrSurfpropSetTexrefs(sp, 1, &tp);
  *out = sp;
  return rc;
}

namespace {

// Compares exactly, the matrix byte by byte. A new field that affects itvrSurfpropFromPlacement
// has to be added here too, or different placements would share one surface property.
bool same_placement(const shd_placement* a, const shd_placement* b) {
  return a->type == b->type && a->copies == b->copies &&
         std::memcmp(a->local_sys, b->local_sys, sizeof a->local_sys) == 0 &&
         a->freeze_xform == b->freeze_xform && a->horizontal == b->horizontal &&
         a->vertical == b->vertical && a->rotate == b->rotate && a->width_scale == b->width_scale &&
         a->height_scale == b->height_scale && a->flip_horizontal == b->flip_horizontal &&
         a->flip_vertical == b->flip_vertical;
}

}  // namespace

// Goes forward through the records, front before back, so an earlier equal placement is already
// filled when a later one looks for it. Pointers set beforehand are kept. Colours are compared by
// address, so two null colours are equal. After a failed creation the pointer stays null and the
// next equal placement tries again.
int itvrShareTextureSurfprops(shd_mat_info* records, int count) {
  if (!records || count <= 0) return 0;
  auto side = [&](int i, int s) { return s ? records[i].back_placement : records[i].front_placement; };
  auto color = [&](int i, int s) { return s ? records[i].back_color : records[i].front_color; };
  for (int i = 0; i < count; ++i) {
    for (int s = 0; s < 2; ++s) {
      shd_placement* p = side(i, s);
      if (!p || p->surfprop_ptr) continue;
      // An equal earlier placement of the same colour lends its own.
      for (int j = 0; j <= i && !p->surfprop_ptr; ++j)
        for (int t = 0; t < 2 && !p->surfprop_ptr; ++t) {
          // Stops before the slot being filled: the back of record 2 can borrow from the front of
          // record 2, not from itself.
          if (j == i && t >= s) break;
          shd_placement* q = side(j, t);
          if (q && q->surfprop_ptr && color(j, t) == color(i, s) && same_placement(q, p))
            p->surfprop_ptr = q->surfprop_ptr;
        }
      if (!p->surfprop_ptr) {
        TvrSurfprop* sp = nullptr;
        if (itvrSurfpropFromPlacement(p, &sp) == 0) p->surfprop_ptr = sp;
      }
    }
  }
  return 0;
}
