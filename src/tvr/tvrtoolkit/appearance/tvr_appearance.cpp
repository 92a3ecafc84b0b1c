// Appearances: records, properties, the manager's name-ordered list and the
// rectangle helpers of the window layer.
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"

#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"

namespace {

// Always hands back a string of its own, so the name field is not left null by this path. A null
// or empty name, or one itvrNameCopy refuses, gives a single terminator. That empty text matters
// later: TvrAppearanceDelete and TvrAppearanceSetName both refuse an appearance whose name is
// empty.
wchar16* copy_name(const wchar16* name) {
  wchar16 folded[TVR_NAME_SIZE];
  if (name && name[0] && itvrNameCopy(name, folded) == TVR_OK) return wstr_dup(folded);
  auto* empty = static_cast<wchar16*>(getmem(sizeof(wchar16)));
  empty[0] = 0;
  return empty;
}

// The limit leaves room for the terminator: 79 characters fit in a TVR_NAME_SIZE buffer, 80 do
// not.
bool name_valid(const wchar16* name) {
  if (!name) return false;
  int n = wstr_len(name);
  return n > 0 && n < TVR_NAME_SIZE;
}

TvrStatus begin(TvrAppearance* a) { return itvrObjectBeginChange(a, TVR_T_APPEARANCE); }
TvrStatus reading(const TvrAppearance* a) { return itvrObjectCheckReadable(a, TVR_T_APPEARANCE); }

bool unit(double v) { return !std::isnan(v) && v >= 0.0 && v <= 1.0; }

TvrStatus set_colour(TvrAppearance* a, double* colour, double* intensity, double r, double g,
                     double b, double k) {
  // All three parts are checked before the first store, so 0.5, 0.5, 1.2 leaves the old colour
  // whole instead of changing red and green. The intensity has no range check and is stored as
  // given.
  if (!unit(r) || !unit(g) || !unit(b)) return TVR_INVALID;
  colour[0] = r;
  colour[1] = g;
  colour[2] = b;
  *intensity = k;
  (void)a;
  return TVR_OK;
}

void get_colour(const double* colour, double intensity, double* r, double* g, double* b, double* k) {
  if (r) *r = colour[0];
  if (g) *g = colour[1];
  if (b) *b = colour[2];
  if (k) *k = intensity;
}

// Callers pass a null field together with a null appearance, so the status of begin has to be
// tested before the field is touched. Both bounds are inclusive.
TvrStatus set_ranged(TvrAppearance* a, double* field, double value, double lo, double hi) {
  TvrStatus rc = begin(a);
  if (rc != TVR_OK) return rc;
  // NaN needs its own test: it compares false against both bounds and would otherwise be stored.
  if (std::isnan(value) || value < lo || value > hi) return TVR_INVALID;
  *field = value;
  return TVR_OK;
}

template <class T>
TvrStatus get_field(const TvrAppearance* a, const T* field, T* out) {
  // As in set_ranged, the field may be null when the appearance is, so this check must stay ahead
  // of the read.
  TvrStatus rc = reading(a);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = *field;
  return TVR_OK;
}

// For records that are not in the manager's list, which TvrAppearanceDelete would refuse. The
// handle is a local copy, so the caller's own pointer is not cleared and must not be used
// afterwards.
void free_record(TvrAppearance* a) {
  void* h = a;
  itvrObjectDelete(&h);
}

}  // namespace

TvrAppearanceMgr* itvrAppearanceMgr() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? static_cast<TvrAppearanceMgr*>(c->managers[TVR_MGR_APPEARANCE]) : nullptr;
}

// Reads nothing of a record but its name, which lets TvrAppearanceFind pass a key with no other
// field filled in. The list order and the search both depend on this one function; a change to it
// must suit both.
int itvrAppearanceCompareNames(const void* a, const void* b) {
  if (a == b) return 0;
  return wstr_icmp(static_cast<const TvrAppearance*>(a)->name,
                   static_cast<const TvrAppearance*>(b)->name);
}

// ---- Manager ----

TvrStatus itvrAppearanceMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  // The braces zero the count, the pointers and the shader callback, so the list starts empty.
  auto* m = new TvrAppearanceMgr{};
  if (itvrObjectInitHeader(m, TVR_T_APPEARANCE_MGR) != TVR_OK) {
    delete m;
    return TVR_FAILED;
  }
  m->list = static_cast<TvrAppearance**>(xar_alloc(0, sizeof(TvrAppearance*), 1));
  context->managers[TVR_MGR_APPEARANCE] = m;
  // The inner create is used here so that the defaults stay out of the list. A failure is recorded
  // as a status but does not stop start-up; the default pointer is then null, and
  // TvrAppearanceGetDefault hands out that null with TVR_OK.
  if (itvrAppearanceCreate(context, u"Default Appearance", &m->default_appearance) != TVR_OK)
    tvrSetStatus(TVR_NO_DEFAULTS, "Cannot init default appearance");
  TvrAppearance* black = nullptr;
  if (itvrAppearanceCreate(context, u"Default Black Appearance", &black) != TVR_OK) {
    tvrSetStatus(TVR_NO_DEFAULTS, "Cannot init default Black appearance");
  } else {
    // Black differs from the ordinary default in its colours, intensities and shininess. The rest
    // keeps the values from itvrAppearanceCreate, such as a reflection of 0.25.
    for (double* d : {black->ambient, black->diffuse, black->highlight})
      d[0] = d[1] = d[2] = 0.0;
    black->ambient_intensity = black->diffuse_intensity = black->highlight_intensity = 0.0;
    black->shininess = 0.0;
  }
  m->default_black = black;
  return TVR_OK;
}

// Deletes the listed appearances first, then the list, the two defaults and the manager.
// TvrAppearanceDelete finds the manager through itvrGetContext, so the context given here must be
// the current one while the list still has entries.
TvrStatus itvrAppearanceMgrTerminate(TvrLibraryContext* context) {
  auto* m = context ? static_cast<TvrAppearanceMgr*>(context->managers[TVR_MGR_APPEARANCE]) : nullptr;
  if (!m) return TVR_OK;
  for (;;) {
    TvrAppearance* first = nullptr;
    {
      // The lock covers just the look at the first entry; TvrAppearanceDelete takes it again for
      // the removal. The loop ends because each successful delete takes its entry out of the list.
      std::lock_guard<std::recursive_mutex> hold(m->lock);
      if (m->count == 0) break;
      first = m->list[0];
    }
    // One refused delete stops the shutdown, with the manager still in its slot and the remaining
    // entries still listed.
    if (TvrAppearanceDelete(first) != TVR_OK) return TVR_FAILED;
  }
  if (m->list) XAR_FREE(&m->list);
  // The defaults are unlisted, so they go through free_record.
  if (m->default_appearance) free_record(m->default_appearance);
  if (m->default_black) free_record(m->default_black);
  itvrObjectUncountInstance(m);
  context->managers[TVR_MGR_APPEARANCE] = nullptr;
  delete m;
  return TVR_OK;
}

// ---- Life ----

TvrStatus itvrAppearanceCreate(TvrLibraryContext* context, const wchar16* name, TvrAppearance** out) {
  if (!out) return TVR_FAILED;
  *out = nullptr;
  void* made = nullptr;
  // The texture-reference and shader fields are not set in this function, yet the delete handler
  // reads them, so the storage has to arrive from itvrObjectInit with those fields zeroed.
  if (itvrObjectInit(context, &made, TVR_T_APPEARANCE) != TVR_OK) return TVR_FAILED;
  auto* a = static_cast<TvrAppearance*>(made);
  a->name = copy_name(name);
  for (double* d : {a->ambient, a->diffuse}) d[0] = d[1] = d[2] = 0.9;
  a->highlight[0] = a->highlight[1] = a->highlight[2] = 0.8;
  a->ambient_intensity = a->diffuse_intensity = a->highlight_intensity = 1.0;
  a->shininess = 0.5;
  a->transparency_cmmask = 0x80000000u;
  a->transparency = 0.0;
  a->reflection = 0.25;
  a->fresnel_reflection = 0;
  a->refraction_index = 1.0;
  *out = a;
  return TVR_OK;
}

TvrStatus TvrAppearanceFind(const wchar16* name, TvrAppearance** out) {
  if (!out) return TVR_NULL_OUTPUT;
  if (!name_valid(name)) return TVR_INVALID;
  TvrAppearanceMgr* m = itvrAppearanceMgr();
  if (!m) return TVR_NOT_FOUND;
  wchar16 folded[TVR_NAME_SIZE];
  // The search key goes through the same itvrNameCopy as stored names do in copy_name, so both
  // sides are compared in the same form.
  itvrNameCopy(name, folded);
  TvrAppearance key{};
  key.name = folded;
  std::lock_guard<std::recursive_mutex> hold(m->lock);
  // Binary search over the ordered list. With three entries it looks at index 1 first, then at 0
  // or 2; with an empty list hi is -1 and the loop does not run. When nothing matches, the output
  // is left as it was.
  int lo = 0, hi = m->count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = itvrAppearanceCompareNames(&key, m->list[mid]);
    if (c == 0) {
      *out = m->list[mid];
      return TVR_OK;
    }
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return TVR_NOT_FOUND;
}

TvrStatus TvrAppearanceCreate(const wchar16* name, TvrAppearance** out) {
  TvrAppearanceMgr* m = itvrAppearanceMgr();
  if (!m) return TVR_NOT_STARTED;
  // Lookup and insertion are one step: the worker creates appearances too.
  std::lock_guard<std::recursive_mutex> hold(m->lock);
  TvrAppearance* found = nullptr;
  // Find locks the same mutex again on this thread, which is why the manager's lock is recursive.
  TvrStatus rc = TvrAppearanceFind(name, &found);
  if (rc == TVR_OK) {
    if (out) *out = found;
    return TVR_EXISTS;
  }
  if (out) *out = nullptr;
  // Just "not found" leads on to creation; an invalid name returns here with a null output.
  if (rc != TVR_NOT_FOUND) return rc;
  TvrAppearance* a = nullptr;
  rc = itvrAppearanceCreate(itvrGetContext(), name, &a);
  if (rc != TVR_OK) return rc;
  rc = itvrSortedListInsert(reinterpret_cast<void***>(&m->list), &m->count, a,
                            itvrAppearanceCompareNames);
  if (rc != TVR_OK) {
    tvrSetStatus(TVR_INTERNAL, "TvrAppearanceCreate: Appearance found");
    // The record never got into the list, so it is freed directly.
    free_record(a);
    return rc;
  }
  if (out) *out = a;
  return TVR_OK;
}

TvrStatus itvrAppearanceListRemove(TvrAppearance* appearance) {
  TvrAppearanceMgr* m = itvrAppearanceMgr();
  if (!m) return TVR_NOT_FOUND;
  std::lock_guard<std::recursive_mutex> hold(m->lock);
  // No comparison function is passed, so names play no part in the removal. The record itself is
  // not freed here.
  return itvrRefarrayRemove(reinterpret_cast<void***>(&m->list), &m->count, appearance);
}

TvrStatus itvrAppearanceListResort(TvrAppearance* appearance) {
  TvrAppearanceMgr* m = itvrAppearanceMgr();
  if (!m) return TVR_NOT_FOUND;
  std::lock_guard<std::recursive_mutex> hold(m->lock);
  return itvrSortedListRemove(reinterpret_cast<void***>(&m->list), &m->count, appearance,
                              itvrAppearanceCompareNames);
}

TvrStatus TvrAppearanceDelete(TvrAppearance* appearance) {
  TvrStatus rc = begin(appearance);
  if (rc != TVR_OK) return rc;
  // Unnamed records are turned away before the list is searched. Removal comes before the delete,
  // so the list does not keep a pointer to a dead record.
  if (!appearance->name || !appearance->name[0]) return TVR_FAILED;
  if (itvrAppearanceListRemove(appearance) != TVR_OK) return TVR_FAILED;
  void* h = appearance;
  itvrObjectDelete(&h);
  return TVR_OK;
}

// Reached through the type row that itvrAppearanceInitType fills. The references and shaders are
// deleted before the arrays that point to them are released, and null reference slots are skipped.
int itvrAppearanceDeleteHandler(void** handle) {
  auto* a = static_cast<TvrAppearance*>(*handle);
  for (int32_t i = 0; i < a->num_texrefs; ++i)
    if (a->pp_texrefs[i]) TvrTexrefDelete(a->pp_texrefs[i]);
  if (a->lw_shaders) {
    int32_t n = XAR_COUNT(&a->lw_shaders);
    for (int32_t i = 0; i < n; ++i) TvrLwShaderDelete(a->lw_shaders[i]);
    XAR_FREE(&a->lw_shaders);
  }
  rlsmem_and_null(reinterpret_cast<void**>(&a->pp_texrefs));
  a->num_texrefs = 0;
  rlsmem_and_null(reinterpret_cast<void**>(&a->name));
  return 0;
}

TvrStatus TvrAppearanceSetName(TvrAppearance* appearance, const wchar16* name) {
  TvrStatus rc = begin(appearance);
  if (rc != TVR_OK) return rc;
  if (!appearance->name || !appearance->name[0]) return TVR_FAILED;
  if (!name_valid(name)) return TVR_INVALID;
  TvrAppearanceMgr* m = itvrAppearanceMgr();
  if (!m) return TVR_NOT_STARTED;
  std::lock_guard<std::recursive_mutex> hold(m->lock);
  TvrAppearance* found = nullptr;
  // The search also finds the appearance being renamed, so giving a listed appearance its present
  // name, or the same name in other case, answers TVR_EXISTS.
  if (TvrAppearanceFind(name, &found) == TVR_OK) return TVR_EXISTS;
  rlsmem(appearance->name);
  appearance->name = copy_name(name);
  itvrAppearanceListResort(appearance);
  return TVR_OK;
}

TvrStatus TvrAppearanceGetName(const TvrAppearance* appearance, wchar16* buffer) {
  TvrStatus rc = reading(appearance);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  wstr_copy(buffer, appearance->name ? appearance->name : u"");
  return TVR_OK;
}

TvrStatus TvrAppearanceGetDefault(TvrAppearance** out) {
  TvrAppearanceMgr* m = itvrAppearanceMgr();
  if (out) *out = m ? m->default_appearance : nullptr;
  return TVR_OK;
}

TvrStatus TvrAppearanceGetDefaultBlack(TvrAppearance** out) {
  TvrAppearanceMgr* m = itvrAppearanceMgr();
  if (out) *out = m ? m->default_black : nullptr;
  return TVR_OK;
}

// ---- Texture references and shaders ----

TvrStatus TvrAppearanceGetTexrefs(const TvrAppearance* appearance, int32_t* count, TvrArray* holder) {
  TvrStatus rc = reading(appearance);
  if (rc != TVR_OK) return rc;
  if (!count) return TVR_NULL_OUTPUT;
  // Without a holder this is a plain count query.
  if (!holder) {
    *count = appearance->num_texrefs;
    return TVR_OK;
  }
  return tvri_ptr_array_set(holder, count, reinterpret_cast<void* const*>(appearance->pp_texrefs),
                            appearance->num_texrefs);
}

// The references pass to the appearance, whose delete handler will delete them, so one reference
// must not be given to two appearances. The array is copied and stays the caller's.
TvrStatus TvrAppearanceSetTexrefs(TvrAppearance* appearance, int32_t count, TvrTexref* const* refs) {
  TvrStatus rc = begin(appearance);
  if (rc != TVR_OK) return rc;
  if (count < 0 || (count > 0 && !refs)) return TVR_INVALID;
  // The old array is released before refs is read, so refs must not be the appearance's own array.
  // With a count of 0 the pointer simply stays null.
  rlsmem_and_null(reinterpret_cast<void**>(&appearance->pp_texrefs));
  appearance->num_texrefs = count;
  if (count > 0) {
    appearance->pp_texrefs = static_cast<TvrTexref**>(getmem(sizeof(TvrTexref*) * count));
    memcpy(appearance->pp_texrefs, refs, sizeof(TvrTexref*) * count);
  }
  return TVR_OK;
}

// The public shader calls do nothing and leave their outputs alone. The working pair is
// itvrAppearanceAppendLwShader and itvrAppearanceGetLwShaders below.
TvrStatus TvrAppearanceAddLwShader(TvrAppearance*, TvrLwShader*) { return TVR_NOT_SUPPORTED; }
TvrStatus TvrAppearanceGetLwShaders(const TvrAppearance*, int32_t*, TvrLwShader***) {
  return TVR_NOT_SUPPORTED;
}
TvrStatus TvrAppearanceRemoveLwShader(TvrAppearance*, TvrLwShader*) { return TVR_NOT_SUPPORTED; }
TvrStatus itvrAppearanceUpdateLwShaders(TvrAppearance*) { return TVR_OK; }

TvrStatus itvrAppearanceAppendLwShader(TvrAppearance* appearance, TvrLwShader* shader) {
  if (!appearance) return TVR_FAILED;
  // The elements are pointers, hence the address of the parameter. The shader now belongs to the
  // appearance, and the delete handler will delete it.
  xar_alloc_or_append(&appearance->lw_shaders, 1, sizeof(TvrLwShader*), 1, &shader);
  return TVR_OK;
}

TvrStatus itvrAppearanceGetLwShaders(const TvrAppearance* appearance, int32_t* count, TvrArray* holder) {
  if (!appearance) return TVR_FAILED;
  if (!count) return TVR_NULL_OUTPUT;
  // The array is null until the first shader is appended, so that case is answered as 0 without
  // asking for its count.
  int32_t n = appearance->lw_shaders ? XAR_COUNT(&appearance->lw_shaders) : 0;
  if (!holder) {
    *count = n;
    return TVR_OK;
  }
  tvri_ptr_array_set(holder, count, reinterpret_cast<void* const*>(appearance->lw_shaders), n);
  return TVR_OK;
}

// The name is not copied, so the destination keeps its identity and its place in the list.
TvrStatus itvrAppearanceCopyProperties(const TvrAppearance* source, TvrAppearance* destination) {
  TvrStatus rc = reading(source);
  if (rc != TVR_OK) return rc;
  rc = begin(destination);
  if (rc != TVR_OK) return rc;
  double r, g, b, k, d;
  TvrAppearanceGetAmbient(source, &r, &g, &b, &k);
  TvrAppearanceSetAmbient(destination, r, g, b, k);
  TvrAppearanceGetDiffuse(source, &r, &g, &b, &k);
  TvrAppearanceSetDiffuse(destination, r, g, b, k);
  TvrAppearanceGetSpecular(source, &r, &g, &b, &k);
  TvrAppearanceSetSpecular(destination, r, g, b, k);
  TvrAppearanceGetShine(source, &d);
  TvrAppearanceSetShine(destination, d);
  uint32_t flags = 0;
  TvrAppearanceGetFlags(source, &flags);
  TvrAppearanceSetFlags(destination, flags);
  TvrAppearanceGetTransparency(source, &d);
  TvrAppearanceSetTransparency(destination, d);
  TvrAppearanceGetReflection(source, &d);
  TvrAppearanceSetReflection(destination, d);
  TvrAppearanceGetRefractionIndex(source, &d);
  TvrAppearanceSetRefractionIndex(destination, d);
  uint16_t fresnel = 0;
  TvrAppearanceGetFresnelReflection(source, &fresnel);
  TvrAppearanceSetFresnelReflection(destination, fresnel);

  // The destination owns its references: the ones replaced here go.
  if (source != destination) {
    // Copying an appearance onto itself must skip this block, which would otherwise delete the
    // references it has just read from.
    int32_t n = source->num_texrefs;
    TvrTexref** made = n > 0 ? static_cast<TvrTexref**>(getmem(sizeof(TvrTexref*) * n)) : nullptr;
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
      TvrTexref* t = nullptr;
      // A reference that cannot be created is left out and the rest close up: if the second of
      // three fails, kept ends at 2 with slots 0 and 1 filled.
      if (TvrTexrefCreate(&t) != TVR_OK) continue;
      TvrTexrefCopy(source->pp_texrefs[i], t);
      made[kept++] = t;
    }
    // This has to come before TvrAppearanceSetTexrefs, which drops the old array and with it the
    // last pointers to these references.
    for (int32_t i = 0; i < destination->num_texrefs; ++i)
      if (destination->pp_texrefs[i]) TvrTexrefDelete(destination->pp_texrefs[i]);
    TvrAppearanceSetTexrefs(destination, kept, made);
    // TvrAppearanceSetTexrefs made its own copy of the array, so this one goes; the new references
    // live on in the destination.
    rlsmem(made);
  }

  int32_t shaders = 0;
  TvrLwShader** list = nullptr;
  rc = TvrAppearanceGetLwShaders(source, &shaders, &list);
  if (rc == TVR_OK && shaders > 0) itvrAppearanceCopyLwShaders(source, destination);
  return rc;
}

// ---- Properties ----

TvrStatus TvrAppearanceSetAmbient(TvrAppearance* a, double r, double g, double b, double k) {
  TvrStatus rc = begin(a);
  // The fields are not touched until begin has accepted the appearance.
  return rc != TVR_OK ? rc : set_colour(a, a->ambient, &a->ambient_intensity, r, g, b, k);
}
TvrStatus TvrAppearanceGetAmbient(const TvrAppearance* a, double* r, double* g, double* b, double* k) {
  TvrStatus rc = reading(a);
  if (rc == TVR_OK) get_colour(a->ambient, a->ambient_intensity, r, g, b, k);
  return rc;
}
TvrStatus TvrAppearanceSetDiffuse(TvrAppearance* a, double r, double g, double b, double k) {
  TvrStatus rc = begin(a);
  return rc != TVR_OK ? rc : set_colour(a, a->diffuse, &a->diffuse_intensity, r, g, b, k);
}
TvrStatus TvrAppearanceGetDiffuse(const TvrAppearance* a, double* r, double* g, double* b, double* k) {
  TvrStatus rc = reading(a);
  if (rc == TVR_OK) get_colour(a->diffuse, a->diffuse_intensity, r, g, b, k);
  return rc;
}
// The specular colour is kept in the highlight fields.
TvrStatus TvrAppearanceSetSpecular(TvrAppearance* a, double r, double g, double b, double k) {
  TvrStatus rc = begin(a);
  return rc != TVR_OK ? rc : set_colour(a, a->highlight, &a->highlight_intensity, r, g, b, k);
}
TvrStatus TvrAppearanceGetSpecular(const TvrAppearance* a, double* r, double* g, double* b, double* k) {
  TvrStatus rc = reading(a);
  if (rc == TVR_OK) get_colour(a->highlight, a->highlight_intensity, r, g, b, k);
  return rc;
}
TvrStatus TvrAppearanceSetShine(TvrAppearance* a, double v) {
  // The conditional avoids forming a member address from a null appearance; set_ranged still
  // receives the null and calls begin on it. The other single-value accessors follow the same
  // pattern.
  return set_ranged(a, a ? &a->shininess : nullptr, v, 0.0, 1.0);
}
TvrStatus TvrAppearanceGetShine(const TvrAppearance* a, double* out) {
  return get_field(a, a ? &a->shininess : nullptr, out);
}
TvrStatus TvrAppearanceSetTransparency(TvrAppearance* a, double v) {
  return set_ranged(a, a ? &a->transparency : nullptr, v, 0.0, 1.0);
}
TvrStatus TvrAppearanceGetTransparency(const TvrAppearance* a, double* out) {
  return get_field(a, a ? &a->transparency : nullptr, out);
}
TvrStatus TvrAppearanceSetFlags(TvrAppearance* a, uint32_t v) {
  TvrStatus rc = begin(a);
  // Any 32-bit value is stored without a check.
  if (rc == TVR_OK) a->transparency_cmmask = v;
  return rc;
}
TvrStatus TvrAppearanceGetFlags(const TvrAppearance* a, uint32_t* out) {
  return get_field(a, a ? &a->transparency_cmmask : nullptr, out);
}
TvrStatus TvrAppearanceSetReflection(TvrAppearance* a, double v) {
  return set_ranged(a, a ? &a->reflection : nullptr, v, 0.0, 1.0);
}
TvrStatus TvrAppearanceGetReflection(const TvrAppearance* a, double* out) {
  return get_field(a, a ? &a->reflection : nullptr, out);
}
TvrStatus TvrAppearanceSetRefractionIndex(TvrAppearance* a, double v) {
  // The lower bound, 1.0, is also the value a new appearance starts with.
  return set_ranged(a, a ? &a->refraction_index : nullptr, v, 1.0, 3.5);
}
TvrStatus TvrAppearanceGetRefractionIndex(const TvrAppearance* a, double* out) {
  return get_field(a, a ? &a->refraction_index : nullptr, out);
}
TvrStatus TvrAppearanceSetFresnelReflection(TvrAppearance* a, uint16_t v) {
  TvrStatus rc = begin(a);
  if (rc == TVR_OK) a->fresnel_reflection = v;
  return rc;
}
TvrStatus TvrAppearanceGetFresnelReflection(const TvrAppearance* a, uint16_t* out) {
  return get_field(a, a ? &a->fresnel_reflection : nullptr, out);
}

// ---- Rectangles ----

int tvri_rect_intersect(const double* a, const double* b, double* out) {
  // a, b: x0, y0, x1, y1
  if (a[0] > b[2] || a[2] < b[0] || a[1] > b[3] || a[3] < b[1]) return 0;
  // The output is optional, and it is not written when the rectangles are apart.
  if (out) {
    // The overlap runs from the larger of the lower corners to the smaller of the upper ones:
    // 0,0,4,4 and 2,1,6,3 give 2,1,4,3. Rectangles that merely touch give one of zero width or
    // height. The result is built in a local array, so out may be the same array as a or b. Both
    // inputs need x0 <= x1 and y0 <= y1.
    double r[4] = {a[0] >= b[0] ? a[0] : b[0], a[1] >= b[1] ? a[1] : b[1],
                   a[2] > b[2] ? b[2] : a[2], a[3] > b[3] ? b[3] : a[3]};
    memcpy(out, r, sizeof r);
  }
  return 1;
}

int tvri_rect_intersect2(const double* a, const double* b, double* out) {
  // a, b: x0, x1, y0, y1
  double pa[4] = {a[0], a[2], a[1], a[3]}, pb[4] = {b[0], b[2], b[1], b[3]}, r[4];
  // Both inputs were reordered to x0, y0, x1, y1 for the shared test, and the result is put back
  // below: 0,4,0,4 and 2,6,1,3 give 2,1,4,3 inside and 2,4,1,3 outside.
  if (!tvri_rect_intersect(pa, pb, r)) return 0;
  if (out) {
    out[0] = r[0];
    out[1] = r[2];
    out[2] = r[1];
    out[3] = r[3];
  }
  return 1;
}

// ---- Rows ----

void itvrAppearanceInitType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_APPEARANCE, "TVR_T_APPEARANCE", sizeof(TvrAppearance), 1);
  // This ties the release of the name, references and shaders to the type. A new owned field in
  // TvrAppearance needs its release added to that handler.
  session->type_table[TVR_T_APPEARANCE].delete_handler = itvrAppearanceDeleteHandler;
}
