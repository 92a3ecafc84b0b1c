// The pipelines' clip stage served by the point-set and polygon clippers.
// The pipelines keep their vertices as TvrPipeVertex; the clippers work on
// TvrClipperVertex, which differs only in its last two words (the cut
// plane as an integer, an edge tag the pipelines do not use).
#include <algorithm>

#include "tvr/tvrtoolkit/draw/tvr_clip.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"

namespace {

TvrClipperVertex to_clip(const TvrPipeVertex& v) {
  TvrClipperVertex c{};
  std::copy(v.position, v.position + 3, c.position);
  std::copy(v.normal, v.normal + 3, c.normal);
  std::copy(v.front_uv, v.front_uv + 2, c.front_uv);
  std::copy(v.back_uv, v.back_uv + 2, c.back_uv);
  std::copy(v.front_color, v.front_color + 3, c.front_color);
  std::copy(v.back_color, v.back_color + 3, c.back_color);
  c.plane_index = static_cast<int32_t>(v.cut_plane);
  return c;
}

TvrPipeVertex to_pipe(const TvrClipperVertex& c) {
  TvrPipeVertex v{};
  std::copy(c.position, c.position + 3, v.position);
  std::copy(c.normal, c.normal + 3, v.normal);
  std::copy(c.front_uv, c.front_uv + 2, v.front_uv);
  std::copy(c.back_uv, c.back_uv + 2, v.back_uv);
  std::copy(c.front_color, c.front_color + 3, v.front_color);
  std::copy(c.back_color, c.back_color + 3, v.back_color);
  v.cut_plane = c.plane_index;
  return v;
}

// The pipelines test spheres in the planes' own space (they pass no
// matrix).
TvrStatus classify_sphere(int32_t planes, const TvrSpacePlane* plane, uint32_t mask,
                          const double*, const float* centre, double radius, int16_t* visible,
                          uint32_t* out_mask) {
  int32_t result = TVR_CLIP_INSIDE;
  TvrStatus rc =
      itvrClipClassifySphere(planes, plane, mask, nullptr, centre, radius, &result, out_mask);
  *visible = static_cast<int16_t>(result);
  return rc;
}

TvrStatus float_segment(int32_t planes, const TvrSpacePlane* plane, uint32_t mask, float* p0,
                        float* p1, int16_t* visible) {
  int32_t result = TVR_CLIP_INSIDE;
  TvrStatus rc = itvrClipClassifyPoints(planes, plane, mask, p0, p1, &result);
  *visible = static_cast<int16_t>(result);
  return rc;
}

TvrStatus vertex_pair(int32_t planes, const TvrSpacePlane* plane, uint32_t mask,
                      const TvrPipeVertex* a, const TvrPipeVertex* b, uint32_t attributes,
                      int16_t* visible, TvrPipeVertex* out) {
  const TvrClipperVertex in[2] = {to_clip(*a), to_clip(*b)};
  TvrClipperVertex cut[2];
  int32_t result = TVR_CLIP_OUTSIDE;
  TvrStatus rc = itvrClipClassifyBox(planes, plane, mask, in, attributes, &result, cut);
  *visible = static_cast<int16_t>(result);
  if (result != TVR_CLIP_OUTSIDE) {
    out[0] = to_pipe(cut[0]);
    out[1] = to_pipe(cut[1]);
  }
  return rc;
}

// The caller's out has room for count + planes vertices; the clipper's
// result (at most its own fixed room) is copied within that.
TvrStatus geometry(int32_t planes, const TvrSpacePlane* plane, uint32_t mask, int32_t count,
                   const TvrPipeVertex* in, uint32_t attributes, int16_t* visible,
                   int32_t* out_count, TvrPipeVertex* out) {
  *visible = 0;
  *out_count = 0;
  if (count < 0 || count > TVR_CLIP_MAX_VERTICES) return TVR_OK;  // beyond the clipper's room
  TvrClipperVertex src[TVR_CLIP_MAX_VERTICES], dst[TVR_CLIP_MAX_VERTICES];
  for (int32_t i = 0; i < count; ++i) src[i] = to_clip(in[i]);
  int32_t result = TVR_CLIP_OUTSIDE, n = 0;
  TvrStatus rc = itvrClipGeometry(planes, plane, mask, count, src, attributes, &result, &n, dst);
  if (result == TVR_CLIP_OUTSIDE) return rc;
  if (result == TVR_CLIP_INSIDE) {
    std::copy(in, in + count, out);
    *out_count = count;
  } else {
    const int32_t room = std::min<int32_t>(count + std::max<int32_t>(planes, 0),
                                           TVR_CLIP_MAX_VERTICES);
    n = std::min(n, room);
    for (int32_t i = 0; i < n; ++i) out[i] = to_pipe(dst[i]);
    *out_count = n;
  }
  *visible = static_cast<int16_t>(result);
  return rc;
}

}  // namespace

void itvrPipeInstallClippers() {
  const TvrPipeClippers clippers{classify_sphere, float_segment, vertex_pair, geometry};
  itvrPipeSetClippers(&clippers);
}
