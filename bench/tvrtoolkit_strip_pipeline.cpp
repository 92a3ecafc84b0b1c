// The triangle-strip pipeline: about a million triangles in strips, one
// user clip plane through the middle, through itvrPipeRenderTriStrips into
// a triangle entry that only counts, against Mesa's llvmpipe on the calling
// thread (LP_NUM_THREADS=0) drawing the same strips with glClipPlane into a
// 1 x 1 viewport (transform and clip, next to no rasterising), same run.
// Goal: within 1.5x.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "pair.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// 2000 strips of 502 vertices: 2000 x 500 = 1,000,000 triangles on a sheet
// from x = 0 to 1, the clip plane at x = 0.5.
constexpr int kStrips = 2000, kStripVertices = 502;

struct Mesh {
  std::vector<float> interleaved;  // position, normal
  std::vector<uint32_t> accum;
  Mesh() {
    const int columns = kStripVertices / 2;
    for (int s = 0; s < kStrips; ++s) {
      for (int c = 0; c < columns; ++c)
        for (int row = 0; row < 2; ++row) {
          const float x = static_cast<float>(c) / (columns - 1);
          const float y = static_cast<float>(s + row) / kStrips;
          interleaved.insert(interleaved.end(), {x, y, 0.0f, 0.0f, 0.0f, 1.0f});
        }
      accum.push_back(static_cast<uint32_t>((s + 1) * kStripVertices));
    }
  }
  int64_t triangles() const { return int64_t{kStrips} * (kStripVertices - 2); }
};

int64_t g_drawn = 0;
TvrStatus count_triangle(TvrPad*, int16_t, int16_t, uint32_t, const TvrPipeVertex*,
                         const TvrPipeVertex*, const TvrPipeVertex*) {
  ++g_drawn;
  return TVR_OK;
}

// An activity over a window whose one space frame is the identity, with
// user plane 0 (space plane 6) keeping x <= 0.5.
struct Ours {
  std::unique_ptr<TvrWindow> window = std::make_unique<TvrWindow>();
  std::unique_ptr<TvrPad> pad = std::make_unique<TvrPad>();
  std::unique_ptr<TvrSpaceRecord> record = std::make_unique<TvrSpaceRecord>();
  TvrStripAttributes sa{};
  TvrPipeStrips strips{};
  static constexpr uint32_t kUserPlane0 = 1u << 12;
  explicit Ours(Mesh& mesh) {
    zom_life_start(kTvrLibraryLayer);
    TvrWindow& w = *window;
    w.current_frame = &w.frames[0];
    w.current = pad.get();
    w.frames[0].record = record.get();
    tvrM4x3Identity(&w.frames[0].modelling);
    w.frames[0].inverse = w.frames[0].modelling;
    w.frames[0].inverse_valid = 1;
    w.frames[0].classes_visible = 1;  // as a reset frame starts
    w.frames[0].clip_state_in_use = TVR_CLIP_STATE_WITHIN;  // a segment within every plane
    record->user_plane_count = 1;
    pad->window = window.get();
    pad->context = itvrGetContext();
    itvrNodevInitActivityFunctions(pad.get());
    pad->ops.draw_triangle = count_triangle;
    pad->current_block = &pad->blocks[TVR_PAD_DRAW_BLOCK];
    TvrRenderState& rs = *pad->current_block;
    itvrRenderStateInitDevice(&rs);
    rs.stale_bits = 0;
    tvrM4x4Identity(&rs.model_to_device);
    tvrM4x4Identity(&rs.device_to_model);
    rs.view_direction[2] = 1.0;
    rs.pass_kind = 1;
    rs.face_selection = 3;
    rs.clip_planes[6].plane[0] = -1.0;
    rs.clip_planes[6].plane[3] = 0.5;
    rs.clip_planes[6].id = 1;
    itvrPipeInstallClippers();
    sa.directives = 0x1000c;
    sa.flags = TVR_ATT_NORMALS;
    sa.interleaved = mesh.interleaved.data();
    strips.strips = kStrips;
    strips.accum = mesh.accum.data();
  }
  ~Ours() {
    window.reset();
    zom_life_stop();
  }
  void frame() { itvrPipeRenderTriStrips(pad.get(), &strips, &sa, kUserPlane0); }
};

struct Peer {
  OSMesaContext context = nullptr;
  unsigned char pixel[4] = {};
  const Mesh& mesh;
  explicit Peer(const Mesh& m) : mesh(m) {
    context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
  }
  ~Peer() {
    if (context) OSMesaDestroyContext(context);
  }
  bool frame() {
    if (!context || !OSMesaMakeCurrent(context, pixel, GL_UNSIGNED_BYTE, 1, 1)) return false;
    glViewport(0, 0, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLdouble plane[4] = {-1.0, 0.0, 0.0, 0.5};
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), mesh.interleaved.data());
    glNormalPointer(GL_FLOAT, 6 * sizeof(float), mesh.interleaved.data() + 3);
    GLint first = 0;
    for (uint32_t end : mesh.accum) {
      glDrawArrays(GL_TRIANGLE_STRIP, first, static_cast<GLsizei>(end) - first);
      first = static_cast<GLint>(end);
    }
    glFinish();
    return true;
  }
};

void BM_StripsClippedByOnePlane(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "0", 1);
  Mesh mesh;
  Ours ours(mesh);
  Peer peer(mesh);
  if (!peer.frame()) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  benchpair::Pair pair(benchpair::Side::Peer);
  for (auto _ : state) {
    g_drawn = 0;
    pair.run([&] { ours.frame(); }, [&] { peer.frame(); }, static_cast<double>(mesh.triangles()));
  }
  pair.report(state);
  // The kept half, as single triangles (cut ones may come as two).
  state.counters["drawn_per_input"] = static_cast<double>(g_drawn) / mesh.triangles();
}

BENCHMARK(BM_StripsClippedByOnePlane)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
