// The software renderer's polygon pipeline: one triangle projected, lit at
// its vertices (Gouraud) as OpenGL's fixed-function lighting does, pushed
// back by a slope-dependent depth offset and handed in device coordinates to
// a rasteriser, which covers what OpenGL covers.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/device/tvr_soft_int.h"
#include "basictk/life/zom_life.h"
#include "basictk/parts/zom_parts.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "basictk/baselib/ziz_thread_kept.h"

using namespace tvri_soft;

namespace {

// p as the row vector (x, y, z, 1) times a 4x4 matrix, with the perspective
// divide; false when w is not above 0 or a result is not finite.
inline __attribute__((always_inline)) bool to_device(const double* p, const TvrM4x4& m, bool perspective, double* out) {
  const auto& a = m.matrix;
  for (int c = 0; c < 3; ++c) out[c] = p[0] * a[0][c] + p[1] * a[1][c] + p[2] * a[2][c] + a[3][c];
  if (perspective) {
    const double w = p[0] * a[0][3] + p[1] * a[1][3] + p[2] * a[2][3] + a[3][3];
    if (!(w > 0.0)) return false;
    for (int c = 0; c < 3; ++c) out[c] /= w;
  }
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

void to_eye(const double* p, const TvrM4x3& m, double* out) {
  const auto& a = m.matrix;
  for (int c = 0; c < 3; ++c) out[c] = p[0] * a[0][c] + p[1] * a[1][c] + p[2] * a[2][c] + a[3][c];
}

void depth_cue(const TvrRenderState* rs, double eye_z, double* c) {
  const double d = -eye_z;
  double f;
  if (d < rs->depth_cue_near)
    f = 1.0;
  else if (d > rs->depth_cue_far)
    f = 0.0;
  else
    f = 1.0 - (d - rs->depth_cue_near) / (rs->depth_cue_far - rs->depth_cue_near);
  for (int k = 0; k < 3; ++k) c[k] = f * c[k] + (1.0 - f) * rs->depth_cue_color[k];
}

void clamp_top(double* c) {
  for (int k = 0; k < 3; ++k)
    if (c[k] > 1.0) c[k] = 1.0;
}

// The guard band around the pixel bounds that device coordinates are kept
// within: the rasteriser cuts triangles to the bounds itself, and the band
// keeps its edge arithmetic exact for anything that reaches the picture.
struct GuardBand {
  double x0, x1, y0, y1;
  void set(const int32_t* b) {
    constexpr double kBand = 1048576.0;
    x0 = b[0] - kBand, x1 = b[1] + 1.0 + kBand;
    y0 = b[2] - kBand, y1 = b[3] + 1.0 + kBand;
  }
  static double keep(double v, double a, double b) { return v < a ? a : (v > b ? b : v); }
  double x(double v) const { return keep(v, x0, x1); }
  double y(double v) const { return keep(v, y0, y1); }
};

double slope(double n, double nz) {
  return 8000000000.0 * nz > n ? n / nz : 8000000000.0;
}

// The side's material block as the lighting reads it.
struct Material {
  double ambient[3], diffuse[3], specular[3];
  double shininess;  // the exponent OpenGL is given: the block's shine x 1.28
  // Some specular channel is not 0. Without one the specular terms are
  // spot x spec x Lc x 0 whatever the power comes to (spec is finite), so
  // the power is not worked out.
  bool specular_on;
};

Material material_of(const TvrRenderState* rs, bool front) {
  const uint32_t* colors = front ? rs->front_colors : rs->back_colors;
  Material m;
  unpack(colors[0], m.ambient);
  unpack(colors[1], m.diffuse);
  unpack(colors[2], m.specular);
  m.shininess = (front ? rs->front_shine : rs->back_shine) * 1.28;
  m.specular_on = m.specular[0] != 0.0 || m.specular[1] != 0.0 || m.specular[2] != 0.0;
  return m;
}

// OpenGL's spot exponent for every spot light the OpenGL driver defines.
constexpr int kSpotExponent = 10;

// The lights as OpenGL's fixed-function lighting evaluates them with the
// state the OpenGL driver sets: a unit normal and unit light directions,
// a viewer at infinity, no attenuation, light colours as diffuse and
// specular, the half-vector cosine to the shininess, a spot cone with
// exponent 10. Ambient lights go to the diffuse sum.
//
// The lights that are on, in table order, with what does not depend on the
// vertex worked out once: a directional light's unit direction and the
// length of its half vector. The same operations on the same numbers as
// per vertex, so the results are the same to the bit.
struct LightSet {
  struct Entry {
    const tvri_soft_light* light;
    double L[3];      // directional: unit vector toward the light
    double root_h2;   // directional: |L + V|, 0 when too short to use
  };
  Entry on[TVRI_SOFT_LIGHTS];
  int count = 0;
  bool any = false;  // a light table was given

  void prepare(const tvri_soft_light* lights) {
    count = 0;
    any = lights != nullptr;
    if (!lights) return;
    for (int i = 0; i < TVRI_SOFT_LIGHTS; ++i) {
      const tvri_soft_light& light = lights[i];
      if (!light.on) continue;
      Entry e{&light, {0, 0, 0}, 0};
      switch (light.kind) {
        case TVRI_LIGHT_AMBIENT:
        case TVRI_LIGHT_POINT:
        case TVRI_LIGHT_SPOT:
          break;
        case TVRI_LIGHT_DIRECTIONAL: {
          for (int k = 0; k < 3; ++k) e.L[k] = light.vector[k];
          const double d = std::sqrt(e.L[0] * e.L[0] + e.L[1] * e.L[1] + e.L[2] * e.L[2]);
          if (!(d > 0.0)) continue;
          for (double& v : e.L) v /= d;
          const double h2 = 2.0 * (1.0 + e.L[2]);
          e.root_h2 = h2 >= 0.01 ? std::sqrt(h2) : 0.0;
          break;
        }
        default:
          continue;
      }
      on[count++] = e;
    }
  }
};

inline __attribute__((always_inline)) void light_vertex(const LightSet& set, const float* eye, const double* normal,
                  const Material& m, double* diffuse, double* specular) {
  for (int k = 0; k < 3; ++k) diffuse[k] = specular[k] = 0.0;
  if (!set.any) return;
  const double* Ma = m.ambient;
  const double* Md = m.diffuse;
  const double* Ms = m.specular;
  double N[3] = {normal[0], normal[1], normal[2]};
  const double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
  if (len > 0.0 && len != 1.0)
    for (double& c : N) c /= len;
  for (int i = 0; i < set.count; ++i) {
    const LightSet::Entry& entry = set.on[i];
    const tvri_soft_light& light = *entry.light;
    const double* Lc = light.color;
    double L[3];
    double spot = 1.0;
    double root_h2;
    if (light.kind == TVRI_LIGHT_AMBIENT) {
      for (int k = 0; k < 3; ++k) diffuse[k] += Lc[k] * Ma[k];
      continue;
    }
    if (light.kind == TVRI_LIGHT_DIRECTIONAL) {
      for (int k = 0; k < 3; ++k) L[k] = entry.L[k];
      root_h2 = entry.root_h2;
    } else {
      for (int k = 0; k < 3; ++k) L[k] = double(light.vector[k]) - eye[k];
      const double d = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
      if (d > 0.000000001) {
        for (double& v : L) v /= d;
      } else {
        L[0] = 0.0, L[1] = 0.0, L[2] = -1.0;
      }
      if (light.kind == TVRI_LIGHT_SPOT) {
        const float* s = light.spot_direction;
        const double sl = std::sqrt(double(s[0]) * s[0] + double(s[1]) * s[1] + double(s[2]) * s[2]);
        const double c = sl > 0.0 ? -(s[0] * L[0] + s[1] * L[1] + s[2] * L[2]) / sl : 0.0;
        if (light.spot_cos > c || c <= 0.0) continue;
        spot = 1.0;
        for (int e = 0; e < kSpotExponent; ++e) spot *= c;
      }
      const double h2 = 2.0 * (1.0 + L[2]);
      root_h2 = h2 >= 0.01 ? std::sqrt(h2) : 0.0;
    }
    const double nl = L[0] * N[0] + L[1] * N[1] + L[2] * N[2];
    if (nl <= 0.0) continue;
    // The half vector L + V with V = (0, 0, 1) toward the viewer.
    double spec = 1.0;
    if (!m.specular_on) {
      spec = 0.0;
    } else if (root_h2 != 0.0) {
      const double nh = (nl + N[2]) / root_h2;
      spec = nh > 0.0 ? (m.shininess != 0.0 ? std::pow(nh, m.shininess) : 1.0) : 0.0;
    }
    for (int c = 0; c < 3; ++c) {
      diffuse[c] += spot * nl * Lc[c] * Md[c];
      specular[c] += spot * spec * Lc[c] * Ms[c];
    }
  }
}

// Bytewise differences as memcmp finds them, gathered 16 bytes a step (two
// words in one vector register) over any number of blocks and tested once:
// the cache compares its state, some 400 bytes in several blocks, once a
// triangle and a vertex three times, and a test and a branch after each
// block cost a large part of that check.
struct ByteDiff {
  typedef uint64_t Pair __attribute__((vector_size(16)));
  Pair wide = {0, 0};
  uint64_t narrow = 0;

  template <size_t N>
  inline __attribute__((always_inline)) void add(const void* a, const void* b) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    size_t i = 0;
#pragma GCC unroll 32
    for (; i + 16 <= N; i += 16) {
      Pair x, y;
      std::memcpy(&x, p + i, 16);
      std::memcpy(&y, q + i, 16);
      wide |= x ^ y;
    }
    // The rest by a word, a half word and bytes.
    auto step = [&](auto word) {
      decltype(word) x, y;
      std::memcpy(&x, p + i, sizeof x);
      std::memcpy(&y, q + i, sizeof y);
      narrow |= x ^ y;
      i += sizeof x;
    };
    if constexpr (N % 16 >= 8) step(uint64_t{});
    if constexpr (N % 8 >= 4) step(uint32_t{});
    for (; i < N; ++i) narrow |= static_cast<uint64_t>(p[i] ^ q[i]);
  }
  bool none() const { return (wide[0] | wide[1] | narrow) == 0; }
};

}  // namespace

void tvri_softshade_light_vertex(const tvri_soft_light* lights, const float* eye,
                                 const double* normal, const TvrPad* pad, int32_t side,
                                 double* diffuse, double* specular) {
  if (!pad) {
    for (int k = 0; k < 3; ++k) diffuse[k] = specular[k] = 0.0;
    return;
  }
  LightSet set;
  set.prepare(lights);
  const TvrRenderState* rs = pad->current_block ? pad->current_block
                                                : &pad->blocks[TVR_PAD_DRAW_BLOCK];
  light_vertex(set, eye, normal, material_of(rs, side & 1), diffuse, specular);
}

namespace {

// What a vertex stage result depends on besides the vertex and its side:
// the matrices, the lights, both materials, the pass and the depth cue. Kept
// as values, so that a change made without a device call is seen too.
struct StageState {
  TvrM4x4 composite, device;
  TvrM4x3 model;
  tvri_soft_light lights[TVRI_SOFT_LIGHTS];
  uint32_t colors[6];
  int32_t shine[2];
  double cue[5];
  int32_t pass;
  int16_t no_color;
  bool perspective, has_lights, depth_cue;
};

// A vertex's device position and colour. Its texture coordinates are the
// side's as they stand (or 0), so they are read from the vertex, not kept.
struct StageResult {
  double pos[3];  // pos[0] NaN: the vertex cannot be placed
  double color[3];
  bool ok() const { return pos[0] == pos[0]; }
};

// The post-transform cache: the results of recent vertices, found by the
// vertex's address and confirmed by the fields the stage reads of it (for
// the side and pass it was made in), its side, lighting and colour mask, and
// the stage state they were made in. A vertex that
// several triangles share (strips, indexed sets) is transformed and lit once
// while it stays in the cache; the result is the same numbers a fresh stage
// gives. One cache per drawing thread.
struct StageCache {
  enum { kSlots = 4096 };
  // What the stage reads of a vertex: its position and normal, and the side's
  // texture coordinates and colour (pass 4 reads the front colour on either
  // side). The other side's fields and the spare ones stay out: a slot is
  // smaller to keep and quicker to confirm.
  struct Key {
    double position_normal[6];
    double uv[2];
    double color[3];
  };
  static_assert(offsetof(TvrPipeVertex, normal) == offsetof(TvrPipeVertex, position) + 3 * sizeof(double));
  struct Fields {
    const double* uv;
    const double* color;
  };
  static Fields fields_of(const TvrPipeVertex& v, bool front, int32_t pass) {
    return {front ? v.front_uv : v.back_uv, front || pass == 4 ? v.front_color : v.back_color};
  }
  // 152 bytes: with a slot for each of two rows of a large grid, slots and
  // the rows' vertices together stay about within a core's second-level
  // cache.
  struct Slot {
    uint64_t epoch;  // valid while equal to the cache's
    uint32_t mask;
    int16_t front, lit;
    Key in;
    StageResult out;
  };
  static_assert(sizeof(Slot) == 152);
  StageState state;
  uint64_t epoch = 0;  // 0: no state recorded yet
  // Made from the recorded state for its epoch: the lights that are on and
  // both sides' materials (back 0, front 1).
  LightSet lights;
  Material materials[2];
  // The same with vertex colours: the colour stands for the ambient and
  // diffuse material (OpenGL's colour material), so those terms are summed
  // at 1 and multiplied by the colour.
  Material coloured[2];
  Slot slots[kSlots];

  // Starts a new epoch when the state differs from the recorded one,
  // compared in place: the check runs once a triangle.
  void use(const TvrM4x4& composite, const TvrM4x4& device, const TvrM4x3& model,
           const tvri_soft_light* lights, const TvrRenderState* rs, int32_t pass, int16_t no_color,
           bool perspective) {
    StageState& s = state;
    const bool cue_on = rs->depth_cue != 0;
    bool same = epoch != 0 && s.pass == pass && s.no_color == no_color && s.perspective == perspective &&
                s.has_lights == (lights != nullptr) && s.depth_cue == cue_on &&
                s.shine[0] == rs->front_shine && s.shine[1] == rs->back_shine;
    if (same) {
      ByteDiff d;
      d.add<3 * sizeof(uint32_t)>(s.colors, rs->front_colors);
      d.add<3 * sizeof(uint32_t)>(s.colors + 3, rs->back_colors);
      // Without the cue its values are recorded as 0 and read by no vertex.
      if (cue_on) {
        d.add<sizeof(double)>(&s.cue[0], &rs->depth_cue_near);
        d.add<sizeof(double)>(&s.cue[1], &rs->depth_cue_far);
        d.add<sizeof rs->depth_cue_color>(&s.cue[2], rs->depth_cue_color);
      }
      d.add<sizeof composite.matrix>(s.composite.matrix, composite.matrix);
      d.add<sizeof device.matrix>(s.device.matrix, device.matrix);
      d.add<sizeof model.matrix>(s.model.matrix, model.matrix);
      d.add<sizeof model.scale>(&s.model.scale, &model.scale);
      // Lights that are off count only as off: their other fields light nothing.
      if (lights)
        for (int i = 0; i < TVRI_SOFT_LIGHTS; ++i) {
          const tvri_soft_light &a = s.lights[i], &b = lights[i];
          d.narrow |= static_cast<uint32_t>(a.on ^ b.on);
          if (b.on) d.add<sizeof a>(&a, &b);
        }
      same = d.none();
    }
    if (same) return;
    std::memcpy(s.composite.matrix, composite.matrix, sizeof composite.matrix);
    std::memcpy(s.device.matrix, device.matrix, sizeof device.matrix);
    std::memcpy(s.model.matrix, model.matrix, sizeof model.matrix);
    std::memcpy(&s.model.scale, &model.scale, sizeof model.scale);
    if (lights) std::memcpy(s.lights, lights, sizeof s.lights);
    std::memcpy(s.colors, rs->front_colors, 3 * sizeof(uint32_t));
    std::memcpy(s.colors + 3, rs->back_colors, 3 * sizeof(uint32_t));
    const double cue[5] = {cue_on ? rs->depth_cue_near : 0.0, cue_on ? rs->depth_cue_far : 0.0,
                           cue_on ? rs->depth_cue_color[0] : 0.0, cue_on ? rs->depth_cue_color[1] : 0.0,
                           cue_on ? rs->depth_cue_color[2] : 0.0};
    std::memcpy(s.cue, cue, sizeof cue);
    s.shine[0] = rs->front_shine;
    s.shine[1] = rs->back_shine;
    s.pass = pass;
    s.no_color = no_color;
    s.perspective = perspective;
    s.has_lights = lights != nullptr;
    s.depth_cue = cue_on;
    this->lights.prepare(lights ? s.lights : nullptr);
    materials[0] = material_of(rs, false);
    materials[1] = material_of(rs, true);
    for (int side = 0; side < 2; ++side) {
      coloured[side] = materials[side];
      for (int k = 0; k < 3; ++k) coloured[side].ambient[k] = coloured[side].diffuse[k] = 1.0;
    }
    ++epoch;
  }
  Slot& slot_of(const TvrPipeVertex* v) {
    return slots[(reinterpret_cast<uintptr_t>(v) / sizeof(TvrPipeVertex)) % kSlots];
  }

  // A run's vertices are found by their index, or the names the run gives
  // them: the array stands still while the run is drawn, so a result made
  // for a name and side in this run (or a run it continues, in the same
  // state) is the vertex's, with nothing to confirm. Each run that does not
  // continue takes a new serial.
  struct RunSlot {
    uint64_t serial_side;  // the run's serial << 1 | the side: valid while equal
    uint64_t name;
    StageResult out;
    double snapped[2];  // snap_corner of out, when the run asks for it
  };
  uint64_t run_serial = 0;
  uint64_t run_epoch = 0;  // the state the serial's results were made in
  int32_t run_bounds[4] = {0, 0, 0, 0};  // the pixel bounds its corners were snapped in
  bool run_snapped = false;               // its slots hold snapped corners
  RunSlot run_slots[kSlots];
};

StageCache& stage_cache() {
  // Made zeroed on first use: no slot is valid before the first state.
  thread_local ZizThreadKept<StageCache> t_cache;
  return *t_cache;
}

// What a call reads of the pad and its window, the same for each triangle.
struct Call {
  TvrPad* pad;
  GuardBand band;
  TvrRenderState* rs;
  const TvrWindow* window;
  const TvrM4x4* composite;
  const TvrSpaceRecord* record;
  const TvrM4x3* model;
  const TvrM4x4* device;
  bool perspective;
  int16_t no_color;
  int32_t pass;
  bool untextured;  // triangles go to raster_triangle (foreground drawing is never textured)
  bool coverage;    // with the software rasteriser's set-up, a triangle ends early where it covers no pixel
  StageCache* cache;
};

// TVR_OK with *ready false: nothing to draw on.
TvrStatus begin_call(TvrPad* pad, Call* c, bool* ready) {
  *ready = false;
  if (!pad || !pad->window || !pad->window->current_frame) return TVR_OK;
  c->composite = model_to_raster(pad);
  c->record = space_record(pad);
  if (!c->composite || !c->record) return TVR_NOT_SUPPORTED;
  c->pad = pad;
  c->rs = block_of(pad);
  c->window = pad->window;
  c->model = &c->window->current_frame->modelling;
  c->device = &c->record->to_raster;
  c->band.set(c->record->pixel_bounds);
  c->perspective = c->record->perspective != 0;
  c->no_color = tvri_soft_target().color_writes_off;
  c->pass = c->rs->pass_kind;
  c->untextured = c->no_color || !(c->rs->texture_flags & 0x2u) ||
                  (c->window->current && c->window->current->activity == TVR_ACTIVITY_DRAW_FOREGROUND);
  c->coverage = c->untextured && c->pass != 512;
  c->cache = &stage_cache();
  c->cache->use(*c->composite, *c->device, *c->model, tvri_soft_window_lights(pad), c->rs, c->pass,
                c->no_color, c->perspective);
  *ready = true;
  return TVR_OK;
}

// What the triangles of one side, lit flag and colour mask share.
struct SideSetup {
  int16_t side, lit;
  uint32_t mask;
  bool front, has_color, vertex_lit, textured;
  const Material* material;
  double opacity;
};

SideSetup side_setup(const Call& c, int16_t side, int16_t lit, uint32_t mask) {
  SideSetup s;
  s.side = side;
  s.lit = lit;
  s.mask = mask;
  s.front = side != 0;
  const uint32_t tex_bit = s.front ? 0x8u : 0x10u;
  s.has_color = (mask & (s.front ? 0x220u : 0x440u)) != 0;
  s.vertex_lit = lit || (mask & tex_bit);
  // Only the textured case hands on texture coordinates: the side's.
  s.textured = !(c.no_color || c.pass == 512) && c.pass != 4 && (mask & tex_bit);
  s.material = s.has_color ? &c.cache->coloured[s.front] : &c.cache->materials[s.front];
  s.opacity = s.front ? c.rs->front_alpha : c.rs->back_alpha;
  return s;
}

// The vertex stage: device position and colour.
inline __attribute__((always_inline)) void stage(const Call& c, const SideSetup& s, const TvrPipeVertex& v,
                                                 StageResult* r) {
  double* color = r->color;
  for (int k = 0; k < 3; ++k) color[k] = 0.0;
  const TvrRenderState* rs = c.rs;
  const TvrM4x3& model = *c.model;
  bool ok;
  if (c.no_color || c.pass == 512) {
    ok = to_device(v.position, *c.composite, c.perspective, r->pos);
  } else if (c.pass == 4) {
    ok = to_device(v.position, *c.device, c.perspective, r->pos);
    for (int k = 0; k < 3; ++k) color[k] = v.front_color[k];
  } else {
    const double* side_color = s.front ? v.front_color : v.back_color;
    if (s.vertex_lit) {
      double e[3];
      to_eye(v.position, model, e);
      ok = to_device(e, *c.device, c.perspective, r->pos);
      const float ef[3] = {static_cast<float>(e[0]), static_cast<float>(e[1]), static_cast<float>(e[2])};
      const auto& a = model.matrix;
      double n[3];
      for (int k = 0; k < 3; ++k) n[k] = v.normal[0] * a[0][k] + v.normal[1] * a[1][k] + v.normal[2] * a[2][k];
      // Dividing by 1 changes nothing; by -1 it only negates.
      if (model.scale == 1.0) {
        if (!s.front) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
      } else {
        const double scale = s.front ? model.scale : -model.scale;
        for (double& x : n) x /= scale;
      }
      double D[3], S[3];
      light_vertex(c.cache->lights, ef, n, *s.material, D, S);
      for (int k = 0; k < 3; ++k) color[k] = s.has_color ? S[k] + D[k] * side_color[k] : D[k] + S[k];
      if (rs->depth_cue) depth_cue(rs, e[2], color);
      clamp_top(color);
    } else {
      ok = to_device(v.position, *c.composite, c.perspective, r->pos);
      for (int k = 0; k < 3; ++k) color[k] = side_color[k];
      if (rs->depth_cue) {
        double e[3];
        to_eye(v.position, model, e);
        depth_cue(rs, e[2], color);
        clamp_top(color);
      }
    }
  }
  if (!ok) r->pos[0] = std::numeric_limits<double>::quiet_NaN();
}

// The side's texture coordinates of a vertex as the textured rasteriser
// takes them: 0 unless textured.
inline void texture_of(const SideSetup& s, const double* uv, TvriSoftTexVertex* out) {
  out->st[0] = s.textured ? uv[0] : 0.0;
  out->st[1] = s.textured ? uv[1] : 0.0;
}

// A staged vertex's device x and y kept within the guard band and snapped
// as the rasteriser snaps them, for a cache slot: once a vertex, not once
// a corner.
void snap_corner(const GuardBand& band, const StageResult& r, double* snapped) {
  snapped[0] = snap_subpixel(band.x(r.pos[0]));
  snapped[1] = snap_subpixel(band.y(r.pos[1]));
}

// The staged corners to the rasteriser. out holds each corner's texture
// coordinates; a corner that cannot be placed (behind the eye or off every
// number) drops the triangle, as clamping it into the bounds would draw a
// distorted one. direct: the software rasteriser's setup when it is the
// table's, so that it is not made again for each triangle. snapped: each
// corner's snap_corner when the triangle is to end early where it covers
// no pixel (with direct, where c.coverage holds), else null.
// The corners placed for the rasteriser into points, cover set with
// snapped: false when the triangle is dropped.
inline __attribute__((always_inline)) bool place(const Call& c, const StageResult* const* r,
                                                 const double* const* snapped, const RasterSetup* direct,
                                                 RowCover* cover, TvrRasterPoint* points) {
  if (!r[0]->ok() || !r[1]->ok() || !r[2]->ok()) return false;
  // What the software rasteriser would leave out ends before the depth
  // offset: at a million triangles and more, most cover no pixel centre.
  if (snapped) {
    const double x[3] = {snapped[0][0], snapped[1][0], snapped[2][0]};
    const double y[3] = {snapped[0][1], snapped[1][1], snapped[2][1]};
    if (!cover->set_snapped(x, y, direct->box) || cover->covers_nothing(direct->box)) return false;
  }
  // Push the triangle back by its depth slope, the same for all vertices.
  double e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = r[1]->pos[k] - r[0]->pos[k];
    e2[k] = r[2]->pos[k] - r[0]->pos[k];
  }
  const double nx = std::fabs(e1[1] * e2[2] - e1[2] * e2[1]);
  const double ny = std::fabs(e1[2] * e2[0] - e1[0] * e2[2]);
  const double nz = std::fabs(e1[0] * e2[1] - e1[1] * e2[0]);
  double offset;
  if (c.pass == 1024 || c.pass == 2048) {
    const double T = c.pad->caps.depth_words[0];
    const auto bounded = [&](double n) { return n < nz ? 8.0 * T * n / nz : 8.0 * T; };
    offset = 64.0 * T + bounded(nx) + bounded(ny);
  } else {
    offset = 1024.0 + slope(nx, nz) + slope(ny, nz);
  }
  for (int i = 0; i < 3; ++i) {
    points[i].x = c.band.x(r[i]->pos[0]);
    points[i].y = c.band.y(r[i]->pos[1]);
    points[i].depth = r[i]->pos[2] + offset;
    for (int k = 0; k < 3; ++k) points[i].color[k] = r[i]->color[k];
  }
  return true;
}

inline __attribute__((always_inline)) void finish(const Call& c, const StageResult* const* r,
                                                  const double* const* snapped, TvriSoftTexVertex* out,
                                                  const RasterSetup* direct, double opacity) {
  RowCover cover;
  TvrRasterPoint points[3];
  if (!place(c, r, snapped, direct, &cover, points)) return;
  TvrPad* pad = c.pad;
  if (c.pass == 512) {
    tvri_soft_far_fill_triangle(pad, points);
  } else if (c.untextured) {
    if (direct)
      raster_with(*direct, pad, points, c.no_color, opacity, snapped ? &cover : nullptr);
    else
      pad->ops.raster_triangle(pad, points, c.no_color);
  } else {
    for (int i = 0; i < 3; ++i) {
      out[i].x = points[i].x;
      out[i].y = points[i].y;
      out[i].depth = points[i].depth;
      for (int k = 0; k < 3; ++k) out[i].color[k] = points[i].color[k];
    }
    tvri_softshade_textured_triangle(pad, out);
  }
}

}  // namespace

TvrStatus tvri_softshade_draw_triangle(TvrPad* pad, int16_t side, int16_t lit, uint32_t mask,
                                       const TvrPipeVertex* v0, const TvrPipeVertex* v1,
                                       const TvrPipeVertex* v2) {
  if (!v0 || !v1 || !v2) return TVR_OK;
  Call c;
  bool ready;
  const TvrStatus rc = begin_call(pad, &c, &ready);
  if (!ready) return rc;
  const SideSetup s = side_setup(c, side, lit, mask);
  tvri_soft_opacity() = s.opacity;
  StageCache& cache = *c.cache;
  const TvrPipeVertex* in[3] = {v0, v1, v2};
  StageResult r[3];
  TvriSoftTexVertex out[3];  // every field is set before use
  for (int i = 0; i < 3; ++i) {
    StageCache::Slot& slot = cache.slot_of(in[i]);
    const StageCache::Fields f = StageCache::fields_of(*in[i], s.front, c.pass);
    ByteDiff d;
    d.add<sizeof slot.in.position_normal>(slot.in.position_normal, in[i]->position);
    d.add<sizeof slot.in.color>(slot.in.color, f.color);
    d.add<sizeof slot.in.uv>(slot.in.uv, f.uv);
    if (slot.epoch != cache.epoch || slot.mask != mask || slot.front != side || slot.lit != lit || !d.none()) {
      stage(c, s, *in[i], &slot.out);
      std::memcpy(slot.in.position_normal, in[i]->position, sizeof slot.in.position_normal);
      std::memcpy(slot.in.uv, f.uv, sizeof slot.in.uv);
      std::memcpy(slot.in.color, f.color, sizeof slot.in.color);
      slot.epoch = cache.epoch;
      slot.mask = mask;
      slot.front = side;
      slot.lit = lit;
    }
    r[i] = slot.out;
    texture_of(s, slot.in.uv, &out[i]);
  }
  const StageResult* corners[3] = {&r[0], &r[1], &r[2]};
  finish(c, corners, nullptr, out, nullptr, s.opacity);
  return TVR_OK;
}

namespace {

// Where a run's triangles go: drawn as they come.
struct DrawNow {
  const Call& c;
  const RasterSetup* direct;
  void side(double opacity) { tvri_soft_opacity() = opacity; }
  inline __attribute__((always_inline)) void triangle(const StageResult* const* r, const double* const* snapped,
                                                      TvriSoftTexVertex* out, double opacity) {
    finish(c, r, snapped, out, direct, opacity);
  }
};

// The run's triangles through the stage cache to out. setup: the software
// rasteriser's when it is the table's; snap: with it, triangles are to end
// early where they cover no pixel.
template <class Out>
void draw_run(const Call& c, const SideSetup* sides, const RasterSetup* setup, bool snap, const TvrTriangleRun* run,
              Out& to) {
  StageCache& cache = *c.cache;
  const bool textured = !c.untextured;
  const int32_t* bounds = c.record->pixel_bounds;
  if (!run->continues || !run->names || cache.run_epoch != cache.epoch || cache.run_snapped != snap ||
      std::memcmp(cache.run_bounds, bounds, sizeof cache.run_bounds) != 0)
    ++cache.run_serial;
  cache.run_epoch = cache.epoch;
  cache.run_snapped = snap;
  std::memcpy(cache.run_bounds, bounds, sizeof cache.run_bounds);
  const uint64_t serial = cache.run_serial;
  int last_side = -1;
  const uint32_t* corner = run->corners;
  for (int32_t t = 0; t < run->count; ++t, corner += 3) {
    const int side = run->sides[t] ? 1 : 0;
    const SideSetup& s = sides[side];
    if (side != last_side) to.side(s.opacity), last_side = side;
    uint64_t names[3];
    size_t at[3];
    for (int i = 0; i < 3; ++i) {
      names[i] = run->names ? run->names[corner[i]] : corner[i];
      at[i] = names[i] % StageCache::kSlots;
    }
    // Corners in three slots are read in place; two in one slot are
    // copied, as staging the second may overwrite the first.
    const bool apart = at[0] != at[1] && at[0] != at[2] && at[1] != at[2];
    StageResult copies[3];
    double copied[3][2];
    const StageResult* r[3];
    const double* snapped[3];
    TvriSoftTexVertex out[3];  // every field is set before use
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
      StageCache::RunSlot& slot = cache.run_slots[at[i]];
      const uint64_t serial_side = serial << 1 | static_cast<uint64_t>(side);
      if (slot.serial_side != serial_side || slot.name != names[i]) {
        stage(c, s, run->vertices[corner[i]], &slot.out);
        if (snap) snap_corner(c.band, slot.out, slot.snapped);
        slot.serial_side = serial_side;
        slot.name = names[i];
      }
      if (apart) {
        r[i] = &slot.out;
        snapped[i] = slot.snapped;
      } else {
        copies[i] = slot.out;
        copied[i][0] = slot.snapped[0];
        copied[i][1] = slot.snapped[1];
        r[i] = &copies[i];
        snapped[i] = copied[i];
      }
      if (textured) {
        const TvrPipeVertex& v = run->vertices[corner[i]];
        texture_of(s, s.front ? v.front_uv : v.back_uv, &out[i]);
      }
    }
    to.triangle(r, snap ? snapped : nullptr, out, s.opacity);
  }
}

bool run_drawable(const TvrTriangleRun* run) {
  return run && run->vertices && run->corners && run->sides && run->count > 0;
}

}  // namespace

TvrStatus tvri_softshade_draw_triangles(TvrPad* pad, const TvrTriangleRun* run) {
  if (!run_drawable(run)) return TVR_OK;
  Call c;
  bool ready;
  const TvrStatus rc = begin_call(pad, &c, &ready);
  if (!ready) return rc;
  const SideSetup sides[2] = {side_setup(c, 0, run->lit[0], run->color_mask[0]),
                              side_setup(c, 1, run->lit[1], run->color_mask[1])};
  RasterSetup setup;
  const bool direct = pad->ops.raster_triangle == tvri_softshade_raster_triangle;
  if (direct) setup = raster_setup(pad);
  DrawNow to{c, direct ? &setup : nullptr};
  draw_run(c, sides, direct ? &setup : nullptr, direct && c.coverage, run, to);
  return TVR_OK;
}

// ---- A draw in parts ----
//
// Parts are made on helper threads and the calling thread, each with its
// own stage cache: a part's triangles are staged and placed there, and
// those that cover a pixel are kept, with their side's opacity, in the
// part's slot. The calling thread alone draws, the slots' triangles in part
// order, so the pixels are the order's of one thread drawing every run.

namespace {

struct Placed {
  TvrRasterPoint points[3];
  double opacity;
};

struct PartDraw {
  const TvrTriangleParts* parts;
  const Call* call;  // the calling thread's, begun on it
  const RasterSetup* setup;
  int32_t window;  // parts made ahead of the drawing, each in slot part % window
  struct Slot {
    std::vector<Placed> placed;
    double last_opacity = 0;  // the side of the part's last triangle, when any
    bool any = false;
    int32_t part = -1;  // the part made or being made here
    enum State { kFree, kMaking, kReady } state = kFree;
  };
  std::vector<Slot> slots;
  std::mutex lock;
  std::condition_variable changed;
  int32_t next = 0;   // the next part to make
  int32_t drawn = 0;  // parts drawn
};

// A part's triangles into its slot.
struct Keep {
  const Call& c;
  const RasterSetup* direct;
  PartDraw::Slot& slot;
  void side(double opacity) {
    slot.last_opacity = opacity;
    slot.any = true;
  }
  inline __attribute__((always_inline)) void triangle(const StageResult* const* r, const double* const* snapped,
                                                      TvriSoftTexVertex*, double opacity) {
    RowCover cover;
    Placed p;
    if (!place(c, r, snapped, direct, &cover, p.points)) return;
    p.opacity = opacity;
    slot.placed.push_back(p);
  }
};

// What a thread making parts holds: its copy of the call, on its own cache.
struct PartMaker {
  PartDraw& d;
  Call c;
  SideSetup sides[2];
  int16_t lit[2] = {-1, -1};
  uint32_t masks[2] = {0, 0};
  PartDraw::Slot* slot = nullptr;

  explicit PartMaker(PartDraw& draw) : d(draw), c(*draw.call) {
    c.cache = &stage_cache();
    if (c.cache != draw.call->cache)
      c.cache->use(*c.composite, *c.device, *c.model, tvri_soft_window_lights(c.pad), c.rs, c.pass, c.no_color,
                   c.perspective);
  }
  static void take(void* sink, const TvrTriangleRun* run) {
    auto* m = static_cast<PartMaker*>(sink);
    if (!run_drawable(run)) return;
    // The sides' set-up as the run gives it, kept while runs agree.
    for (int side = 0; side < 2; ++side)
      if (run->lit[side] != m->lit[side] || run->color_mask[side] != m->masks[side]) {
        m->sides[side] = side_setup(m->c, static_cast<int16_t>(side), run->lit[side], run->color_mask[side]);
        m->lit[side] = run->lit[side];
        m->masks[side] = run->color_mask[side];
      }
    Keep to{m->c, m->d.setup, *m->slot};
    draw_run(m->c, m->sides, m->d.setup, true, run, to);
  }
  // Claims the next part when its slot is free and makes it there; wait:
  // until one can be claimed or none is left. False when none was made.
  bool make_one(bool wait) {
    int32_t part;
    PartDraw::Slot* s;
    {
      std::unique_lock<std::mutex> hold(d.lock);
      for (;;) {
        if (d.next >= d.parts->count) return false;
        s = &d.slots[d.next % d.window];
        if (d.next < d.drawn + d.window && s->state == PartDraw::Slot::kFree) break;
        if (!wait) return false;
        d.changed.wait(hold);
      }
      part = d.next++;
      s->state = PartDraw::Slot::kMaking;
      s->part = part;
    }
    make_into(part, *s);
    {
      // A part the drawing made itself meanwhile is thrown away.
      std::lock_guard<std::mutex> hold(d.lock);
      s->state = part < d.drawn ? PartDraw::Slot::kFree : PartDraw::Slot::kReady;
    }
    d.changed.notify_all();
    return true;
  }
  void make_into(int32_t part, PartDraw::Slot& into) {
    slot = &into;
    into.placed.clear();
    into.any = false;
    d.parts->make(d.parts->data, part, part + 1, take, this);
  }
};

void helper_main(PartDraw* d) {
  PartMaker maker(*d);
  while (maker.make_one(true)) {
  }
}

}  // namespace

TvrStatus tvri_softshade_draw_triangle_parts(TvrPad* pad, const TvrTriangleParts* parts) {
  if (!pad || !parts || !parts->make || parts->count <= 0) return TVR_OK;
  Call c;
  bool ready;
  const TvrStatus rc = begin_call(pad, &c, &ready);
  if (!ready) return rc;
  const bool direct = pad->ops.raster_triangle == tvri_softshade_raster_triangle &&
                      pad->ops.draw_triangles == tvri_softshade_draw_triangles;
  // Past eight threads in all, the reads of the vertex arrays take what
  // more threads would bring: the split passes' own limit serves.
  const int32_t helpers = direct && c.coverage ? zom_part_helpers(parts->count) : 0;
  if (helpers == 0) {
    // One thread: the parts made in one go, each run as the table draws it.
    TvrTriangleRunEmit to_table = [](void* sink, const TvrTriangleRun* run) {
      auto* p = static_cast<TvrPad*>(sink);
      if (p->ops.draw_triangles) p->ops.draw_triangles(p, run);
    };
    parts->make(parts->data, 0, parts->count, to_table, pad);
    return TVR_OK;
  }
  const RasterSetup setup = raster_setup(pad);
  PartDraw d;
  d.parts = parts;
  d.call = &c;
  d.setup = &setup;
  d.window = std::min(parts->count, 4 * (helpers + 1));
  d.slots.resize(static_cast<size_t>(d.window));
  std::vector<ZomThread> threads;
  threads.reserve(static_cast<size_t>(helpers));
  // A thread the system refuses leaves the parts to the others.
  for (int32_t i = 0; i < helpers; ++i) {
    threads.push_back(zom_thread_start(ZOM_THREAD_DRAW_HELPER, [&d] { helper_main(&d); }));
    if (!threads.back().joinable()) break;
  }
  PartMaker own(d);
  PartDraw::Slot spare;  // a part the drawing thread makes again itself
  bool any = false;
  double last_opacity = 0;
  while (d.drawn < parts->count) {
    const int32_t part = d.drawn;
    PartDraw::Slot& slot = d.slots[part % d.window];
    const PartDraw::Slot* from = &slot;
    {
      std::unique_lock<std::mutex> hold(d.lock);
      auto made = [&] { return slot.part == part && slot.state == PartDraw::Slot::kReady; };
      if (!made()) {
        hold.unlock();
        // While the part is being made, make the next one free; else wait a
        // little for it and then make it here, as a thread the system put
        // aside must not hold up the drawing.
        if (own.make_one(false)) continue;
        hold.lock();
        if (!d.changed.wait_for(hold, std::chrono::milliseconds(2), made)) {
          if (d.next == part) ++d.next;
          hold.unlock();
          own.make_into(part, spare);
          from = &spare;
        }
      }
    }
    for (const Placed& p : from->placed) raster_with(setup, pad, p.points, c.no_color, p.opacity);
    if (from->any) any = true, last_opacity = from->last_opacity;
    {
      std::lock_guard<std::mutex> hold(d.lock);
      if (from == &slot) slot.state = PartDraw::Slot::kFree;
      ++d.drawn;
    }
    d.changed.notify_all();
  }
  for (ZomThread& t : threads) t.join();
  // The opacity in force after the draw, as after the runs drawn one by one.
  if (any) tvri_soft_opacity() = last_opacity;
  return TVR_OK;
}
