// Texture placement outlines refreshed before a frame.
#include <algorithm>
#include <vector>

#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/frames/tvr_visitprims.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Rebuilds texture outlines by visiting the window's scene once and projecting strip vertices
// through the placements in force. The surface property callback chooses, per side, whose
// placements grow; the strip callback then feeds them positions, so it depends on the property
// having been reported first. Both share one Walk, which lives only for the visit.
enum { kVisitSurfprop = 20 };

bool stale(const TvrTexplace* p) {
  return p && p->UVOutlineValid == 0 && p->coord_gen_type != TVR_TEXGEN_NONE;
}

struct Walk {
  std::vector<TvrTexplace*> touched;
  const TvrSurfprop* current[2] = {};  // whose placements grow, per side
};

// A surface property put in force: its placements grow while it has one
// whose outline is stale.
void on_surfprop(TvrSurfprop* sp, int32_t side, TvrWindow*, void* client) {
  auto* walk = static_cast<Walk*>(client);
  const int s = side ? 1 : 0;
  // Cleared first, so a null property, or one with nothing stale, stops the growth begun by its
  // predecessor.
  walk->current[s] = nullptr;
  if (!sp) return;
  bool any = false;
  for (int32_t i = 0; i < sp->num_texplaces; ++i) {
    TvrTexplace* p = sp->pp_texplaces[i];
    if (!stale(p)) continue;
    any = true;
    // Properties can share a placement, and one property can come into force repeatedly; each
    // placement is listed once.
    if (std::find(walk->touched.begin(), walk->touched.end(), p) == walk->touched.end())
      walk->touched.push_back(p);
  }
  if (any) walk->current[s] = sp;
}

void grow(TvrTexplace* p, const float* position) {
  float u = 0, v = 0;
  // A vertex that cannot be projected leaves the outline as it is.
  if (!p || itvrTexplaceProjectVertex(p, position, &u, &v) != TVR_OK) return;
  TvrUVOutline& o = p->UVOutline;
  o.umin = std::min(o.umin, u);
  o.umax = std::max(o.umax, u);
  o.vmin = std::min(o.vmin, v);
  o.vmax = std::max(o.vmax, v);
}

void on_strips(void* record, int32_t, void* client) {
  auto* walk = static_cast<Walk*>(client);
  if (!walk->current[0] && !walk->current[1]) return;
  TvrTriStripVertices sv;
  if (!itvrTriStripVertices(static_cast<TvrTriStripSet*>(record), &sv)) return;
  // Strips lie end to end in one position array: counts of 4 and 6 give 10 vertices, read at k = 0
  // to 9.
  int64_t total = 0;
  for (int32_t s = 0; s < sv.strips; ++s) total += sv.counts[s];
  for (const TvrSurfprop* sp : walk->current) {
    if (!sp) continue;
    for (int32_t i = 0; i < sp->num_texplaces; ++i)
      for (int64_t k = 0; k < total; ++k) grow(sp->pp_texplaces[i], sv.positions + sv.stride * k);
  }
  itvrTriStripVerticesFree(&sv);
}

// Whether some surface property's first placement waits for its outline.
bool any_stale() {
  TvrSurfpropMgr* m = itvrSurfpropMgr();
  if (!m) return false;
  std::lock_guard<std::recursive_mutex> hold(m->lock);
  for (int32_t i = 0; i < m->count; ++i) {
    const TvrSurfprop* sp = m->list[i];
    if (sp && sp->num_texplaces > 0 && sp->pp_texplaces && sp->pp_texplaces[0] &&
        sp->pp_texplaces[0]->UVOutlineValid != 1 &&
        sp->pp_texplaces[0]->coord_gen_type != TVR_TEXGEN_NONE)
      return true;
  }
  return false;
}

}  // namespace

TvrStatus itvrWindowReloadTextures(TvrWindow* w) {
  if (!w || !w->texture_refresh) return TVR_OK;
  // A visit cannot run inside another: the next frame outside it reloads.
  if (w->client_output) return TVR_OK;
  // The scan spares the scene a whole visit when no outline is waiting.
  if (any_stale()) {
    Walk walk;
    TvrVisitCallbacks block;
    itvrVisitBlockClear(&block);
    block.words[0].data = &walk;
    block.words[kVisitSurfprop].fn = reinterpret_cast<TvrVisitFn>(on_surfprop);
    block.words[TVR_VISIT_TRI_STRIPS].fn =
        reinterpret_cast<TvrVisitFn>(static_cast<TvrVisitRecordFn>(on_strips));
    itvrWindowVisit(w, &block);
    // Marked only after the visit: set earlier, the flag would make later uses of the same
    // placement look fresh, and their geometry would be left out.
    for (TvrTexplace* p : walk.touched) p->UVOutlineValid = 1;
  }
  // Cleared on this path only; the return during a visit keeps the request pending.
  w->texture_refresh = 0;
  return TVR_OK;
}
