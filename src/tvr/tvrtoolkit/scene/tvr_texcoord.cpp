// Texture coordinates of primitives.
#include "tvr/tvrtoolkit/scene/tvr_texcoord.h"

#include <climits>
#include <cstdint>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"

// Both axes are divided by the larger extent, which keeps the aspect ratio. With u from 2 to 6 and
// v from 1 to 3 the range is 4, so a projection at (4, 2) becomes (0.5, 0.25) and v never passes
// 0.5 inside the outline.
void itvrTexplaceFillUV(const TvrTexplace* p, int32_t count, const float* positions,
                        int32_t stride, float* uv) {
  const TvrUVOutline& o = p->UVOutline;
  double du = static_cast<double>(o.umax) - o.umin, dv = static_cast<double>(o.vmax) - o.vmin;
  double range = du > dv ? du : dv;
  for (int32_t i = 0; i < count; ++i) {
    float u = 0.0f, v = 0.0f;
    // Zeros go in first, so both early continues below leave (0, 0).
    uv[2 * i] = uv[2 * i + 1] = 0.0f;
    // Written as a negated comparison so that a NaN range is skipped too.
    if (!(range > 0.0)) continue;
    if (itvrTexplaceProjectVertex(p, positions + static_cast<int64_t>(i) * stride, &u, &v) !=
        TVR_OK)
      continue;
    uv[2 * i] = static_cast<float>((u - o.umin) / range);
    uv[2 * i + 1] = static_cast<float>((v - o.vmin) / range);
  }
}

TvrStatus itvrTexplaceComputeUV(const TvrTexplace* p, TvrTexCoordCache* cache,
                                int32_t strip_count, const int32_t* strip_ends,
                                const float* positions, int32_t stride, int32_t vertex_count) {
  if (p->coord_gen_type == TVR_TEXGEN_NONE) return 0;
  // A stride below 3 could not hold a position.
  if (!cache || strip_count < 0 || (strip_count > 0 && (!strip_ends || !positions)) || stride < 3)
    return TVR_INVALID;
  int32_t previous = 0;
  // Ends are cumulative and may repeat: 4, 4, 10 means an empty second strip and 10 vertices,
  // while 4, 3 is refused. All of them are checked before the cache is touched.
  for (int32_t i = 0; i < strip_count; ++i) {
    if (strip_ends[i] < previous || strip_ends[i] > vertex_count) return TVR_INVALID;
    previous = strip_ends[i];
  }
  int32_t total = previous;
  // Eight bytes per vertex must fit an int, which allows at most 268435455 vertices.
  if (total > INT32_MAX / static_cast<int32_t>(2 * sizeof(float))) return TVR_INVALID;
  // A hit goes by stamp and count alone; positions and placement are not compared.
  if (cache->uv && cache->stamp == p->UVRevNumber && cache->count == total) return 1;
  if (!cache->uv || cache->count != total) {
    rlsmem(cache->uv);
    int bytes = total * static_cast<int>(2 * sizeof(float));
    cache->uv = total > 0 ? static_cast<float*>(getmem(bytes)) : nullptr;
    cache->count = total;
  }
  if (total > 0) itvrTexplaceFillUV(p, total, positions, stride, cache->uv);
  // Stamped only after the fill, so the stamp describes coordinates that are really there.
  cache->stamp = p->UVRevNumber;
  return 1;
}

namespace {

// Wraps the set's buffer and revision in a temporary cache and writes both back, since the
// computation may have freed the old buffer. A revision of -1 opts the set out.
const float* set_uv(TvrTriStripSet* r, const TvrTexplace* p, const float* interleaved) {
  if (!p || !interleaved || r->calc_uv_revision == -1 || r->n_strips <= 0 || !r->p_accum_set_size)
    return nullptr;
  const uint32_t total = r->p_accum_set_size[r->n_strips - 1];
  // Beyond this limit the signed view of the counts would turn negative.
  if (total > static_cast<uint32_t>(INT32_MAX)) return nullptr;
  TvrTexCoordCache cache{r->uv_cache, r->uv_cache ? static_cast<int32_t>(total) : 0,
                         r->calc_uv_revision};
  // The cumulative counts are the strip ends the computation checks.
  const TvrStatus rc = itvrTexplaceComputeUV(p, &cache, r->n_strips,
                                             reinterpret_cast<const int32_t*>(r->p_accum_set_size),
                                             interleaved, 6, static_cast<int32_t>(total));
  r->uv_cache = cache.uv;
  r->calc_uv_revision = cache.stamp;
  return rc == 1 ? cache.uv : nullptr;
}

}  // namespace

void itvrStripAttributesComputeUV(TvrTriStripSet* set, TvrStripAttributes* sa, uint32_t sides,
                                  const TvrTexplace* front, const TvrTexplace* back) {
  // set_uv steps six floats per vertex through the interleaved array, a layout expected only with
  // the normals flag.
  if (!set || !sa || !(sa->flags & TVR_ATT_NORMALS)) return;
  const TvrTexplace* taken = nullptr;
  if ((sides & 1) && !(sa->flags & TVR_ATT_FRONT_UV)) {
    if (const float* uv = set_uv(set, front, sa->interleaved)) {
      sa->front_uv = const_cast<float*>(uv);
      sa->flags |= TVR_ATT_FRONT_UV;
      taken = front;
    }
  }
  // Both sides may share the buffer only for the same placement, where the second call is a cache
  // hit. Another placement would overwrite the values front_uv already points at.
  if ((sides & 2) && !(sa->flags & TVR_ATT_BACK_UV) && (!taken || taken == back)) {
    if (const float* uv = set_uv(set, back, sa->interleaved)) {
      sa->back_uv = const_cast<float*>(uv);
      sa->flags |= TVR_ATT_BACK_UV;
    }
  }
}

// The stamp can stay, because a null buffer already rules out a hit.
void itvrTexCoordCacheFree(TvrTexCoordCache* cache) {
  rlsmem(cache->uv);
  cache->uv = nullptr;
  cache->count = 0;
}
