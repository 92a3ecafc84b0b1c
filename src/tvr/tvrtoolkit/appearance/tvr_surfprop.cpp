// Surface properties and their manager.
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"

namespace {

// Makes, edits, copies, purges and deletes surface property records and tracks the created ones in
// a manager that hangs off the library context. A record enters the list in TvrSurfpropCreate and
// leaves it in TvrSurfpropDelete, which then frees it with its placements. The two defaults bypass
// that path, so start-up allocates and shutdown frees them directly. The appearance manager has to
// be in the context before this one starts, because the defaults borrow its appearances. Setters
// go through begin and getters through reading, which turn away a bad record before a field is
// touched.
TvrStatus begin(TvrSurfprop* r) { return itvrObjectBeginChange(r, TVR_T_SURFPROP); }
TvrStatus reading(const TvrSurfprop* r) { return itvrObjectCheckReadable(r, TVR_T_SURFPROP); }

// Zeroing the count along with the array lets this run twice: a free after itvrSurfpropPurge finds
// nothing left to delete. Null slots are skipped.
void delete_placements(TvrSurfprop* r) {
  for (int32_t i = 0; i < r->num_texplaces; ++i)
    if (r->pp_texplaces[i]) TvrTexplaceDelete(r->pp_texplaces[i]);
  rlsmem_and_null(reinterpret_cast<void**>(&r->pp_texplaces));
  r->num_texplaces = 0;
}

// Copies the pointers, not the placements, and releases only the old array. A caller that wants
// the old placements gone must run delete_placements first. A count of 0 leaves the array null.
void set_array(TvrSurfprop* r, int32_t count, TvrTexplace* const* placements) {
  rlsmem_and_null(reinterpret_cast<void**>(&r->pp_texplaces));
  r->num_texplaces = count;
  if (count > 0) {
    r->pp_texplaces = static_cast<TvrTexplace**>(getmem(sizeof(TvrTexplace*) * count));
    memcpy(r->pp_texplaces, placements, sizeof(TvrTexplace*) * count);
  }
}

}  // namespace

TvrSurfpropMgr* itvrSurfpropMgr() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? static_cast<TvrSurfpropMgr*>(c->managers[TVR_MGR_SURFPROP]) : nullptr;
}

// ---- Records ----

TvrStatus itvrSurfpropAlloc(TvrSurfprop** out) {
  if (!out) return TVR_FAILED;
  // Starts null so that an init that fails without setting it still hands out null.
  void* made = nullptr;
  TvrStatus rc = itvrObjectInit(itvrGetContext(), &made, TVR_T_SURFPROP);
  *out = static_cast<TvrSurfprop*>(made);
  return rc;
}

// Does not touch the manager's list, so a listed record must be taken out first or the list would
// keep a dangling pointer.
TvrStatus itvrSurfpropFree(TvrSurfprop* record) {
  if (!record) return TVR_FAILED;
  delete_placements(record);
  void* h = record;
  return itvrObjectFree(&h);
}

TvrStatus TvrSurfpropCreate(TvrSurfprop** out) {
  // Looked up before allocating, so nothing has to be undone when the library is not started.
  TvrSurfpropMgr* m = itvrSurfpropMgr();
  if (!m) return TVR_NOT_STARTED;
  TvrSurfprop* r = nullptr;
  TvrStatus rc = itvrSurfpropAlloc(&r);
  if (rc != TVR_OK) return rc;
  {
    std::lock_guard<std::recursive_mutex> hold(m->lock);
    itvrRefarrayAdd(reinterpret_cast<void***>(&m->list), &m->count, r);
  }
  if (out) *out = r;
  return TVR_OK;
}

TvrStatus itvrSurfpropMgrRemove(TvrSurfprop* record) {
  TvrSurfpropMgr* m = itvrSurfpropMgr();
  if (!m) return TVR_FAILED;
  std::lock_guard<std::recursive_mutex> hold(m->lock);
  return itvrRefarrayRemove(reinterpret_cast<void***>(&m->list), &m->count, record) == TVR_OK
             ? TVR_OK
             : TVR_FAILED;
}

TvrStatus TvrSurfpropDelete(TvrSurfprop* record) {
  TvrStatus rc = begin(record);
  if (rc != TVR_OK) return rc;
  // Unlisting comes before freeing, so a walk under the lock cannot meet a freed record. If it
  // fails, the record is left alive.
  if (itvrSurfpropMgrRemove(record) != TVR_OK) return TVR_FAILED;
  return itvrSurfpropFree(record);
}

TvrStatus TvrSurfpropSetAppearance(TvrSurfprop* record, TvrAppearance* appearance) {
  TvrStatus rc = begin(record);
  if (rc != TVR_OK) return rc;
  // A rejected appearance leaves the old one in place. The stored pointer is borrowed, so the
  // appearance must outlive its use here.
  rc = itvrObjectCheckReadable(appearance, TVR_T_APPEARANCE);
  if (rc != TVR_OK) return rc;
  record->p_appearance = appearance;
  return TVR_OK;
}

TvrStatus TvrSurfpropGetAppearance(const TvrSurfprop* record, TvrAppearance** out) {
  TvrStatus rc = reading(record);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = record->p_appearance;
  return TVR_OK;
}

TvrStatus TvrSurfpropSetTexrefs(TvrSurfprop* record, int32_t count, TvrTexplace* const* placements) {
  TvrStatus rc = begin(record);
  if (rc != TVR_OK) return rc;
  // A count of 0 with null placements is valid and empties the record.
  if (count < 0 || (count > 0 && !placements)) return TVR_INVALID;
  set_array(record, count, placements);
  return TVR_OK;
}

TvrStatus TvrSurfpropGetTexrefs(const TvrSurfprop* record, int32_t* count, TvrArray* holder) {
  TvrStatus rc = reading(record);
  if (rc != TVR_OK) return rc;
  if (!count && !holder) return TVR_NULL_OUTPUT;
  // With a holder the count is optional, hence the local n; without one, only the count is
  // answered.
  if (holder) {
    int32_t n = 0;
    rc = tvri_ptr_array_set(holder, &n, reinterpret_cast<void* const*>(record->pp_texplaces),
                            record->num_texplaces);
    if (count) *count = n;
    return rc;
  }
  *count = record->num_texplaces;
  return TVR_OK;
}

TvrStatus TvrSurfpropCopy(const TvrSurfprop* source, TvrSurfprop* target) {
  TvrStatus rc = reading(source);
  if (rc != TVR_OK) return rc;
  rc = begin(target);
  if (rc != TVR_OK) return rc;
  if (source == target) return TVR_OK;
  target->p_appearance = source->p_appearance;
  int32_t n = source->num_texplaces;
  // Equal counts copy values in place, so pointers to the target's placements stay valid. With 2
  // and 2, two placements are overwritten; with 3 against 2, three are made and the two old ones
  // deleted.
  if (n > 0 && n == target->num_texplaces) {
    for (int32_t i = 0; i < n; ++i) TvrTexplaceCopy(source->pp_texplaces[i], target->pp_texplaces[i]);
    return TVR_OK;
  }
  if (n == 0 && target->num_texplaces == 0) return TVR_OK;
  TvrTexplace** made = n > 0 ? static_cast<TvrTexplace**>(getmem(sizeof(TvrTexplace*) * n)) : nullptr;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    TvrTexplace* p = nullptr;
    if (TvrTexplaceCreate(&p) != TVR_OK) continue;
    TvrTexplaceCopy(source->pp_texplaces[i], p);
    // The kept index packs the array, so a placement that could not be made leaves no null slot.
    made[kept++] = p;
  }
  // The record owns its placements: the replaced ones go with the array.
  delete_placements(target);
  set_array(target, kept, made);
  // Only the scratch array goes; set_array has put the same pointers into the target's own array.
  rlsmem(made);
  return TVR_OK;
}

TvrStatus TvrSurfpropMgrGetList(int32_t* count, TvrArray* holder) {
  if (tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  if (!count) return TVR_NULL_OUTPUT;
  TvrSurfpropMgr* m = itvrSurfpropMgr();
  if (!m) return TVR_NOT_STARTED;
  // Held across the copy so that the count and the pointers describe the same moment.
  std::lock_guard<std::recursive_mutex> hold(m->lock);
  if (holder) return tvri_ptr_array_set(holder, count, reinterpret_cast<void* const*>(m->list), m->count);
  *count = m->count;
  return TVR_OK;
}

// Works from the outside in: textures are reached through the appearance's references, so they go
// before the appearance. No other record may still use that appearance or those textures. The
// record itself stays, and its placements go even when the appearance could not be deleted.
TvrStatus itvrSurfpropPurge(TvrSurfprop* record) {
  if (!record) return TVR_FAILED;
  TvrStatus result = TVR_OK;
  TvrAppearance* a = nullptr;
  if (TvrSurfpropGetAppearance(record, &a) == TVR_OK && a) {
    TvrArray refs = nullptr;
    int32_t n = 0;
    result = TvrAppearanceGetTexrefs(a, &n, &refs);
    // Two references may name one texture: it goes once.
    std::vector<void*> gone;
    for (int32_t i = 0; result == TVR_OK && i < n; ++i) {
      void* target = nullptr;
      // The order of the tests matters: the list of deleted textures is searched before
      // itvrObjectIsA looks at the target. For references to A, B, A, the third stops at the
      // search and the freed A is not inspected.
      if (TvrTexrefGetTexture(static_cast<TvrTexref*>(refs[i]), &target) != TVR_OK || !target ||
          std::find(gone.begin(), gone.end(), target) != gone.end() ||
          !itvrObjectIsA(target, TVR_T_TEXTURE))
        continue;
      gone.push_back(target);
      TvrTextureDelete(static_cast<TvrTexture*>(target));
    }
    if (refs) TvrArrayFree(&refs);
    result = TvrAppearanceDelete(a);
    if (result != TVR_OK)
      tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Could not delete appearance from surfprop");
    else
      record->p_appearance = nullptr;
  }
  delete_placements(record);
  return result;
}

// Answers 1 when at least one placement generates its coordinates by projection, else 0.
TvrStatus itvrSurfpropUsesTexgen(const TvrSurfprop* record, int16_t* out) {
  if (!record) return TVR_INVALID;
  int16_t uses = 0;
  for (int32_t i = 0; i < record->num_texplaces; ++i)
    if (record->pp_texplaces[i] && record->pp_texplaces[i]->coord_gen_type != TVR_TEXGEN_NONE) uses = 1;
  if (out) *out = uses;
  return TVR_OK;
}

TvrStatus itvrSurfpropMgrForEach(TvrSurfpropFn fn, void* word1, void* word2) {
  TvrSurfpropMgr* m = itvrSurfpropMgr();
  if (!m || !fn) return TVR_OK;
  // Held for the whole walk. The lock is recursive, so the callback may call the locking functions
  // here on the same thread, while other threads wait.
  std::lock_guard<std::recursive_mutex> hold(m->lock);
  // A non-zero answer ends the walk and becomes the result: if the second record answers 7, the
  // third is not visited and 7 is returned.
  for (int32_t i = 0; i < m->count; ++i)
    if (int rc = fn(m->list[i], word1, word2)) return rc;
  return TVR_OK;
}

TvrStatus itvrGetStandardSurfprop(TvrSurfprop** out) {
  TvrSurfpropMgr* m = itvrSurfpropMgr();
  // The result is OK even without a manager, so callers must test the pointer.
  if (out) *out = m ? m->standard : nullptr;
  return TVR_OK;
}

TvrStatus itvrGetDefaultSurfprop(TvrSurfprop** out) {
  TvrSurfpropMgr* m = itvrSurfpropMgr();
  if (out) *out = m ? m->default_black : nullptr;
  return TVR_OK;
}

// ---- Manager ----

TvrStatus itvrSurfpropMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  // The braces zero the count and pointers, which lets shutdown test each default for null.
  auto* m = new TvrSurfpropMgr{};
  m->list = static_cast<TvrSurfprop**>(xar_alloc(0, sizeof(TvrSurfprop*), 1));
  context->managers[TVR_MGR_SURFPROP] = m;
  auto* am = static_cast<TvrAppearanceMgr*>(context->managers[TVR_MGR_APPEARANCE]);
  // Allocated without TvrSurfpropCreate to stay off the list. A failure sets the status but does
  // not stop start-up.
  if (itvrSurfpropAlloc(&m->standard) != TVR_OK)
    tvrSetStatus(TVR_NO_DEFAULTS, "Cannot init default surface props");
  else
    m->standard->p_appearance = am ? am->default_appearance : nullptr;
  if (itvrSurfpropAlloc(&m->default_black) != TVR_OK)
    tvrSetStatus(TVR_NO_DEFAULTS, "Cannot init default Black surface props");
  else
    m->default_black->p_appearance = am ? am->default_black : nullptr;
  return TVR_OK;
}

TvrStatus itvrSurfpropMgrTerminate(TvrLibraryContext* context) {
  auto* m = context ? static_cast<TvrSurfpropMgr*>(context->managers[TVR_MGR_SURFPROP]) : nullptr;
  if (!m) return TVR_OK;
  // Takes the head each time because every pass shortens the list.
  for (;;) {
    TvrSurfprop* first = nullptr;
    {
      std::lock_guard<std::recursive_mutex> hold(m->lock);
      if (m->count == 0) break;
      first = m->list[0];
    }
    // A record that will not go is dropped from the list all the same, so
    // shutdown ends.
    if (TvrSurfpropDelete(first) != TVR_OK) {
      std::lock_guard<std::recursive_mutex> hold(m->lock);
      // TvrSurfpropDelete can fail before or after unlisting. With A, B listed, a failure before
      // leaves A at the head, to be dropped here; a failure after has B there, which must stay for
      // the next pass.
      if (m->count > 0 && m->list[0] == first) {
        xar_remove(&m->list, 0, 1);
        m->count--;
      }
    }
  }
  if (m->list) XAR_FREE(&m->list);
  if (m->standard) itvrSurfpropFree(m->standard);
  if (m->default_black) itvrSurfpropFree(m->default_black);
  // Cleared before the delete so that itvrSurfpropMgr answers null rather than a freed manager.
  context->managers[TVR_MGR_SURFPROP] = nullptr;
  delete m;
  return TVR_OK;
}

// ---- Rows ----

void itvrSurfpropRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_SURFPROP, "TVR_T_SURFPROP", sizeof(TvrSurfprop), 1);
}
