// Frames of the Preview layer on OSMesa: render styles, drawing sheets and
// their fit, camera operations, the frame callbacks and the background
// merge, fly-through with scripted events, drawing navigation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "coretools/wstr.h"
#include "display/picture.h"
#include "preview_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

using namespace ptest;

namespace {

std::vector<double> studio(TvrView* view) {
  TvrStudio* s = nullptr;
  EXPECT_EQ(TvrViewGetStudio(view, &s), 0);
  std::vector<double> m(12);
  TvrStudioGetTransform(s, m.data());
  return m;
}

std::vector<double> camera_m(TvrView* view) {
  TvrCamera* c = nullptr;
  EXPECT_EQ(TvrViewGetCamera(view, &c), 0);
  std::vector<double> m(12);
  TvrCameraGetTransform(c, m.data());
  return m;
}

void set_camera(TvrView* view, const std::vector<double>& m) {
  TvrCamera* c = nullptr;
  ASSERT_EQ(TvrViewGetCamera(view, &c), 0);
  ASSERT_EQ(TvrCameraSetTransform(c, m.data()), 0);
}

struct Projection {
  int16_t kind;
  double eye, near_plane, far_plane;
};
Projection projection(TvrView* view) {
  TvrCamera* c = nullptr;
  EXPECT_EQ(TvrViewGetCamera(view, &c), 0);
  Projection p{};
  TvrCameraGetProjectionParams(c, &p.kind, &p.eye, &p.near_plane, &p.far_plane);
  return p;
}

// Calls a callback object's function as the window's dispatch would.
int fire(TvrWindow* w, TvrCallback* cb, double x, double y, uint32_t bits, int32_t modifiers) {
  TvrCallbackFn fn = nullptr;
  void* data = nullptr;
  EXPECT_EQ(TvrCallbackGetEventFunction(cb, &fn, &data), 0);
  const double p[2] = {x, y};
  return reinterpret_cast<TvrInputCallbackFn>(reinterpret_cast<void (*)()>(fn))(w, p, bits, modifiers, cb);
}

class PreviewFrames : public PreviewGL {
 protected:
  Image background_for(int is_model) {
    rec_->isModel = is_model;
    PreviewSetupWindowForModel(rec_);
    EXPECT_EQ(StWindowRedraw(rec_->window), 0);
    return read();
  }
  void show_sample_part() {
    ASSERT_EQ(show(dtest::sample_dir() + "sample.prt"), 0);
    ASSERT_GT(frames_until_empty(), 0);
  }
};

TEST_F(PreviewFrames, APartInTheGradientFittedToTheWindow) {
  const Image background = background_for(1);
  // The two-colour gradient: the top and bottom rows differ, each row is even.
  EXPECT_GT(channel_diff(background.at(5, 5), background.at(5, kH - 5)), 20);
  EXPECT_LE(channel_diff(background.at(5, 5), background.at(kW - 5, 5)), 2);
  show_sample_part();
  int32_t kind = -1;
  ASSERT_EQ(TvrWindowGetBackgroundType(rec_->window, &kind), 0);
  EXPECT_EQ(kind, 1);
  const Image frame = read();
  const Coverage c = differing(frame, background);
  EXPECT_GT(channel_diff(frame.at(kW / 2, kH / 2), background.at(kW / 2, kH / 2)), 12);
  for (auto [x, y] : {std::pair{2, 2}, {kW - 3, 2}, {2, kH - 3}, {kW - 3, kH - 3}})
    EXPECT_LE(channel_diff(frame.at(x, y), background.at(x, y)), 2) << x << "," << y;
  // The outline's extent in the studio frame is 0.85 of the limiting side.
  const double width = c.x1 - c.x0 + 1, height = c.y1 - c.y0 + 1;
  EXPECT_TRUE(std::fabs(width - 0.85 * kW) < 12 || std::fabs(height - 0.85 * kH) < 12) << width << " x " << height;
  EXPECT_NEAR((c.x0 + c.x1) / 2.0, kW / 2.0, 8);
  EXPECT_NEAR((c.y0 + c.y1) / 2.0, kH / 2.0, 8);

  // The host's refit puts a moved view back: fitted again, and for a
  // perspective record with a perspective camera.
  TvrStudio* s = nullptr;
  ASSERT_EQ(TvrViewGetStudio(rec_->view, &s), 0);
  const double moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, -2, 1};
  ASSERT_EQ(TvrStudioSetTransform(s, moved), 0);
  // The refit keeps the orientation and drops the translation before it fits.
  ASSERT_EQ(PreviewRefitView(rec_), 0);
  const std::vector<double> refitted = studio(rec_->view);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(refitted[i], moved[i] * refitted[0], 1e-9) << i;
  rec_->perspective = 1;
  ASSERT_EQ(PreviewRefitView(rec_), 0);
  EXPECT_EQ(projection(rec_->view).kind, 1);
  ASSERT_EQ(StWindowRedraw(rec_->window), 0);
  EXPECT_GT(differing(read(), background).count, 1000);
}

TEST_F(PreviewFrames, RenderStyles) {
  const Image background = background_for(1);
  // The sample's cube with its strips' edges: the hidden-line styles draw
  // edges, and the surfaces only hide them.
  meshpart::PartOptions o;
  o.edge_flags = true;
  std::string error;
  const std::string part = meshpart::write_part(dir_, "Edged", meshpart::cube(20), o, &error);
  ASSERT_FALSE(part.empty()) << error;
  ASSERT_EQ(show(part), 0);
  ASSERT_GT(frames_until_empty(), 0);
  const int64_t shaded = differing(read(), background).count;
  ASSERT_GT(shaded, 50000);
  enum Look { kShaded, kLines };  // lines: far fewer pixels than the shaded part
  struct Case {
    const char* style;
    int status;
    Look look;
  };
  const Case kCases[] = {
      {"Wireframe", 0, kLines}, {"Shading", 0, kShaded},   {"Hidden Line", 0, kLines},
      {"Shading", 0, kShaded},  {"No Hidden", 0, kLines},  {"Wireframe", 0, kLines},
      {"Shading", 0, kShaded},  {"Cartoon", 1001, kShaded},
  };
  int64_t hidden_line = 0, no_hidden = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(PreviewSetRenderstyle(rec_, c.style), c.status);
    if (c.status != 0) {
      EXPECT_STREQ(rec_->state->renderStyle, "Shading");  // unchanged
      continue;
    }
    EXPECT_STREQ(rec_->state->renderStyle, c.style);
    ASSERT_EQ(StWindowRedraw(rec_->window), 0);
    const Image im = read();
    const int64_t n = differing(im, background).count;
    if (c.look == kLines) {
      EXPECT_GT(n, 100);
      EXPECT_LT(n, shaded / 4);
    } else {
      EXPECT_GT(n, shaded * 9 / 10);
    }
    int32_t value = 0;
    const int rc = TvrPCGetRenderStyle(rec_->view, &value, nullptr, nullptr);
    if (std::string(c.style) == "Hidden Line") {
      EXPECT_EQ(value, 3);
      hidden_line = n;
    }
    if (std::string(c.style) == "No Hidden") {
      EXPECT_EQ(value, 2);
      no_hidden = n;
    }
    if (std::string(c.style) == "Shading") { EXPECT_EQ(rc, 1011); }  // the entry is gone
  }
  // Hidden lines shows the edges behind the surfaces too, dimmed; no hidden
  // leaves them out.
  EXPECT_GT(hidden_line, no_hidden);
}

TEST_F(PreviewFrames, WireframeOfAConvertedMeshShowsItsEdges) {
  const Image background = background_for(1);
  // A cube turned 45 degrees about z, as mesh2part converts it from STL,
  // and the box of the same bounds: both are fitted alike, and a wire list
  // of the bounding box would draw them alike.
  const double c = std::sqrt(0.5);
  auto placed = [](meshpart::Mesh m, double xx, double xy, double yx, double yy, double zz) {
    for (auto& s : m.surfaces)
      for (auto& strip : s.strips)
        for (auto& v : strip) {
          const float x = v.p[0], y = v.p[1];
          v.p[0] = static_cast<float>(xx * x + yx * y);
          v.p[1] = static_cast<float>(xy * x + yy * y);
          v.p[2] = static_cast<float>(zz * v.p[2]);
        }
    return m;
  };
  std::string error;
  meshpart::Mesh turned, box;
  ASSERT_TRUE(meshpart::read_stl(meshpart::write_stl(placed(meshpart::cube(20), c, c, -c, c, 1), true), &turned,
                                 &error)) << error;
  ASSERT_TRUE(meshpart::read_stl(meshpart::write_stl(placed(meshpart::cube(2), 10 / c, 0, 0, 10 / c, 10), true), &box,
                                 &error)) << error;
  meshpart::PartOptions o;
  o.separate = true;  // facets are single triangles
  o.edge_flags = true;
  Image frames[2];
  int i = 0;
  for (const auto& [name, mesh] : {std::pair{"Turned", turned}, std::pair{"Box", box}}) {
    SCOPED_TRACE(name);
    const std::string part = meshpart::write_part(dir_, name, mesh, o, &error);
    ASSERT_FALSE(part.empty()) << error;
    ASSERT_EQ(show(part), 0);
    ASSERT_GT(frames_until_empty(), 0);
    ASSERT_EQ(PreviewSetRenderstyle(rec_, "Wireframe"), 0);
    ASSERT_EQ(StWindowRedraw(rec_->window), 0);
    frames[i] = read();
    EXPECT_GT(differing(frames[i], background).count, 100);
    // The hidden-line styles draw the edges the strips' edge words mark:
    // the same feature edges, never a face's diagonal.
    for (const char* style : {"Hidden Line", "No Hidden"}) {
      SCOPED_TRACE(style);
      ASSERT_EQ(PreviewSetRenderstyle(rec_, style), 0);
      ASSERT_EQ(StWindowRedraw(rec_->window), 0);
      const Image lines = read();
      int64_t drawn = 0, off_the_edges = 0;
      for (int y = 0; y < lines.h; ++y)
        for (int x = 0; x < lines.w; ++x) {
          if (channel_diff(lines.at(x, y), background.at(x, y)) <= 12) continue;
          ++drawn;
          bool near = false;
          for (int dy = -2; dy <= 2 && !near; ++dy)
            for (int dx = -2; dx <= 2 && !near; ++dx) {
              const int u = std::clamp(x + dx, 0, lines.w - 1), v = std::clamp(y + dy, 0, lines.h - 1);
              near = channel_diff(frames[i].at(u, v), background.at(u, v)) > 12;
            }
          if (!near) ++off_the_edges;
        }
      EXPECT_GT(drawn, 100);
      EXPECT_LT(off_the_edges, 20);
    }
    ++i;
  }
  EXPECT_GT(differing(frames[0], frames[1]).count, 100);
}

TEST_F(PreviewFrames, DrawingSheetsFitAndAreReused) {
  // A private copy: the file is moved away below, and other tests read the
  // sample at the same time.
  const std::string drw = dir_ + "/sample.drw";
  std::filesystem::copy_file(dtest::sample_dir() + "sample.drw.1", drw + ".1");
  ASSERT_EQ(show(drw), 0);
  EXPECT_EQ(rec_->isModel, 0);
  int32_t kind = -1;
  ASSERT_EQ(TvrWindowGetBackgroundType(rec_->window, &kind), 0);
  EXPECT_EQ(kind, 0);
  ASSERT_NE(rec_->picDocData, nullptr);
  ASSERT_EQ(rec_->picDocData->count, 2);
  const PicSheetSize a3 = rec_->picDocData->sizes[0];
  EXPECT_NEAR(a3.width / a3.height, 420.0 / 297.0, 1e-9);

  struct Case {
    const char* name;
    double w, h;  // window extent in sheet sizes
    double scale;
  };
  // Small windows keep the buffers small.
  const Case kCases[] = {
      {"twice as wide", 2.0, 1.0, 1.0},
      {"twice as high, a quarter", 0.25, 0.5, 0.25},
      {"an eighth of the sheet", 0.125, 0.125, 0.125},
      {"wide and low", 0.75, 0.0625, 0.0625},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(TvrWindowSetExtent(rec_->window, c.w * a3.width, c.h * a3.height), 0);
    ASSERT_EQ(PreviewFitSheet(rec_), 0);
    TvrViewMap map{};
    ASSERT_EQ(TvrWindowGetViewport(rec_->window, &map), 0);
    EXPECT_NEAR(map.scale, c.scale, c.scale * 2e-3);  // the extent is kept in whole pixels
    EXPECT_EQ(map.orientation, 0);
    EXPECT_EQ(map.x_offset, 0);
  }
  ASSERT_EQ(StWindowRedraw(rec_->window), 0);

  TvrDocument* first = rec_->document;
  ASSERT_EQ(PreviewSetCurrentSheet(rec_, 2), 0);
  EXPECT_EQ(rec_->currentSheet, 1);
  TvrDocument* second = rec_->document;
  EXPECT_NE(second, first);
  // The file is not read again for a sheet seen before.
  ASSERT_EQ(std::rename((drw + ".1").c_str(), (drw + ".moved").c_str()), 0);
  EXPECT_EQ(PreviewSetCurrentSheet(rec_, 1), 0);
  EXPECT_EQ(rec_->document, first);
  EXPECT_EQ(PreviewSetCurrentSheet(rec_, 2), 0);
  EXPECT_EQ(rec_->document, second);
  ASSERT_EQ(std::rename((drw + ".moved").c_str(), (drw + ".1").c_str()), 0);
  EXPECT_EQ(PreviewSetCurrentSheet(rec_, 0), 1001);
  EXPECT_EQ(PreviewSetCurrentSheet(rec_, 3), 1001);

  // A sheet size that is zero or not finite is refused, not divided by.
  for (double bad : {0.0, std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(bad);
    rec_->picDocData->sizes[1].width = bad;
    EXPECT_EQ(PreviewFitSheet(rec_), 1001);
  }
}

TEST_F(PreviewFrames, OlderSheetsWithoutItemRecordsAreRefused) {
  TvrPicObject* p = nullptr;
  ASSERT_EQ(tvri_picture_create(4, &p), 0);
  TvrDocument* doc = nullptr;
  ASSERT_EQ(TvrDocumentCreate(u"oldsheet", &doc), 0);
  EXPECT_EQ(itvrConvertOldPictureSheet(u"/tmp/none.drw", 0, doc, p, nullptr), 1019);
  // With an item record whose target outline is empty: no division by zero.
  PicItemData item{};
  item.size_x = 420;
  item.size_y = 297;
  p->ItemData = &item;
  p->num_items = 1;
  EXPECT_EQ(itvrConvertOldPictureSheet(u"/tmp/none.drw", 0, doc, p, nullptr), 1001);
  EXPECT_EQ(itvrConvertOldPictureSheet(u"/tmp/none.drw", 1, doc, p, nullptr), 1019);
  p->ItemData = nullptr;
  p->num_items = 0;
  tvri_picture_delete(p);
}

TEST_F(PreviewFrames, CameraOperations) {
  show_sample_part();
  // Perspective: a refit turns the projection to kind 1 with both planes in
  // front of the eye; a refit of a perspective camera makes it orthographic.
  ASSERT_EQ(PreviewSetProjection(rec_, "Perspective"), 0);
  EXPECT_EQ(rec_->perspective, 1);
  EXPECT_STREQ(rec_->state->projection, "Perspective");
  Projection p = projection(rec_->view);
  EXPECT_EQ(p.kind, 1);
  EXPECT_LE(p.near_plane, -0.001);
  EXPECT_LT(p.far_plane, p.near_plane);
  ASSERT_EQ(StWindowRedraw(rec_->window), 0);
  ASSERT_EQ(StCamRefit(rec_->view), 0);
  EXPECT_EQ(projection(rec_->view).kind, 0);
  ASSERT_EQ(PreviewSetProjection(rec_, "Orthographic"), 0);
  EXPECT_EQ(rec_->perspective, 0);
  EXPECT_EQ(projection(rec_->view).kind, 0);

  double range = 0;
  ASSERT_EQ(StSpinZoomRange(rec_->window, &range), 0);
  double ew = 0, eh = 0;
  ASSERT_EQ(TvrWindowGetExtent(rec_->window, &ew, &eh), 0);
  EXPECT_NEAR(range, (ew + eh) / 1.4, 1e-9) << "in window units, as pointer positions come";

  struct Box {
    const char* name;
    double box[6], picture[6];
    int status;
    double factor;
  };
  const Box kBoxes[] = {
      {"both sides", {0, 0, 0, 2, 1, 0}, {0, 0, 0, 8, 6, 0}, 0, 4.0},
      {"no width", {0, 0, 0, 0, 3, 0}, {0, 0, 0, 8, 6, 0}, 0, 2.0},
      {"no height", {0, 0, 0, 4, 0, 0}, {0, 0, 0, 8, 6, 0}, 0, 2.0},
      {"empty", {0, 0, 0, 1e-10, 0, 0}, {0, 0, 0, 8, 6, 0}, 1001, 0.0},
  };
  for (const Box& b : kBoxes) {
    SCOPED_TRACE(b.name);
    double f = -1;
    EXPECT_EQ(StCamZoomFactor(b.box, b.picture, &f), b.status);
    EXPECT_DOUBLE_EQ(f, b.factor);
  }
  double r = 0;
  const double unit[6] = {0, 0, 0, 1, 2, 0.5};
  ASSERT_EQ(StBoxRadius(unit, &r), 0);
  EXPECT_DOUBLE_EQ(r, 2 * 0.8660254);

  uint32_t word = 0;
  EXPECT_EQ(StPackRGB(1.0, 0.5, 0.0, &word), 0);
  EXPECT_EQ(word, 0xFF8000u);
  EXPECT_EQ(StPackRGB(1.2, 0, 0, &word), 1009);
  EXPECT_EQ(StPackRGB(0, 0, 0, nullptr), 1006);
  double rr = 0, gg = 0, bb = 0;
  EXPECT_EQ(StUnpackRGB(0xFF0080, &rr, &gg, &bb), 0);
  EXPECT_DOUBLE_EQ(gg, 0.0);
  EXPECT_DOUBLE_EQ(bb, 128 / 255.0);
}

int record_point(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  const double p[3] = {0, 0, 0};
  return TvrRDCreateLine(g, p, p) == 0 ? 0 : 1;
}

TEST_F(PreviewFrames, PerspectiveClippingOfAnEmptyExtent) {
  // A scene of one point and a render room of no size: near, far and the
  // eye parameter all come out zero.
  TvrModel* m = nullptr;
  ASSERT_EQ(TvrModelCreate(u"point.prt", &m), 0);
  TvrMdlscheme* scheme = nullptr;
  ASSERT_EQ(TvrModelFindMdlscheme(m, nullptr, &scheme), 0);
  ASSERT_EQ(StGCRecordPrims(scheme, 0, record_point, nullptr, nullptr), 0);
  TvrScene* scene = nullptr;
  TvrView* view = nullptr;
  ASSERT_EQ(StWindowSetupSceneView(rec_->window, m, &scene, &view), 0);
  TvrRenderRoom* room = nullptr;
  ASSERT_EQ(TvrViewGetRenderRoom(view, &room), 0);
  const double none[6] = {0, 0, 0, 0, 0, 0};
  ASSERT_EQ(TvrRenderRoomSetBox(room, none), 0);
  set_camera(view, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  double n = 0, f = 0;
  ASSERT_EQ(StCamSetClippingRange(view, 1, &n, &f), 0);
  const Projection p = projection(view);
  EXPECT_EQ(p.kind, 1);
  EXPECT_DOUBLE_EQ(p.near_plane, -0.001);
  EXPECT_DOUBLE_EQ(p.far_plane, -1.001);
  EXPECT_DOUBLE_EQ(p.eye, -0.501);
  EXPECT_DOUBLE_EQ(n, -0.001);
  EXPECT_DOUBLE_EQ(f, -1.001);
}

// Frame callbacks run in order around the frame, and over a copy of the
// list: a callback that adds or removes callbacks changes the next frame.
std::vector<std::string>* g_calls;
void note_a(void* data, void*) { g_calls->push_back(std::string("a") + static_cast<const char*>(data)); }
void note_b(void* data, void*) { g_calls->push_back(std::string("b") + static_cast<const char*>(data)); }
void remover(void*, void*) {
  g_calls->push_back("remover");
  StRemoveFrameCallback(note_a);
  StRemoveFrameCallback(remover);
  StAddPostFrameCallback(note_b, const_cast<char*>("late"), nullptr);
}

TEST_F(PreviewFrames, FrameCallbacks) {
  std::vector<std::string> calls;
  g_calls = &calls;
  EXPECT_EQ(StAddFrameCallback(nullptr, nullptr, nullptr, 1), 1006);
  EXPECT_EQ(StRemoveFrameCallback(note_b), 1011);
  ASSERT_EQ(StAddPreFrameCallback(note_a, const_cast<char*>("pre"), nullptr), 0);
  ASSERT_EQ(StAddPostFrameCallback(note_b, const_cast<char*>("post"), nullptr), 0);
  ASSERT_EQ(StAddPreFrameCallback(remover, nullptr, nullptr), 0);
  StWindowRedraw(rec_->window);
  // Added before the frame's post callbacks: it runs with them.
  EXPECT_EQ(calls, (std::vector<std::string>{"apre", "remover", "bpost", "blate"}));
  calls.clear();
  StWindowRedraw(rec_->window);
  EXPECT_EQ(calls, (std::vector<std::string>{"bpost", "blate"}));
  EXPECT_EQ(StRemoveFrameCallback(note_b), 0);
  EXPECT_EQ(StRemoveFrameCallback(note_b), 0);
  EXPECT_EQ(StRemoveFrameCallback(note_b), 1011);
}

TEST_F(PreviewFrames, BackgroundMergesRefitOnlyWhenAsked) {
  std::string error;
  const std::string part = meshpart::write_part(dir_, "Merged", meshpart::cube(10), {}, &error);
  ASSERT_FALSE(part.empty()) << error;
  std::vector<meshpart::Placement> places;
  for (int i = 0; i < 2; ++i) places.push_back({"merged", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {20.0 * i, 0, 0}}});
  const std::string a = meshpart::write_assembly(dir_, "MergeTop", places, {}, &error);
  const std::string b = meshpart::write_assembly(dir_, "MergeOther", places, {}, &error);

  // Refit set by the load: a frame that merges fits the camera again.
  ASSERT_EQ(show(a), 0);
  TvrStudio* s = nullptr;
  ASSERT_EQ(TvrViewGetStudio(rec_->view, &s), 0);
  const double moved[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 1, 0};
  ASSERT_EQ(TvrStudioSetTransform(s, moved), 0);
  ASSERT_GT(frames_until_empty(), 0);
  EXPECT_NE(studio(rec_->view)[9], moved[9]);
  EXPECT_NE(studio(rec_->view)[0], moved[0]);
  // A frame that merges nothing neither re-centres nor refits.
  ASSERT_EQ(TvrStudioSetTransform(s, moved), 0);
  ASSERT_EQ(StWindowRedraw(rec_->window), 0);
  std::vector<double> now = studio(rec_->view);
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(now[i], moved[i]);

  // Refit cleared after the load: merges come in without a fit.
  ASSERT_EQ(PreviewSetFilename(rec_, dtest::wide(b).c_str(), 1), 0);
  ASSERT_EQ(PreviewShowCurrentFile(rec_), 0);
  ASSERT_EQ(StWindowSetRefit(rec_->window, 0), 0);
  ASSERT_EQ(TvrViewGetStudio(rec_->view, &s), 0);
  ASSERT_EQ(TvrStudioSetTransform(s, moved), 0);
  ASSERT_GT(frames_until_empty(), 0);
  now = studio(rec_->view);
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(now[i], moved[i]);
  int32_t refit = -1;
  EXPECT_EQ(StWindowGetRefit(rec_->window, &refit), 0);
  EXPECT_EQ(refit, 0);
  // A window without the entry reads 0 with 1001.
  TvrWindow* bare = nullptr;
  ASSERT_EQ(TvrWindowCreate(&bare, 0, 1.0, 1.0, 0, 0, 0), 0);
  refit = 7;
  EXPECT_EQ(StWindowGetRefit(bare, &refit), 1001);
  EXPECT_EQ(refit, 0);
  TvrWindowDelete(bare);
}

TEST_F(PreviewFrames, FlyThroughFromScriptedEvents) {
  show_sample_part();
  ASSERT_EQ(PreviewSetSpinMode(rec_, 1), 0);
  StAltNavData* fly = rec_->flyData;
  ASSERT_NE(fly, nullptr);
  EXPECT_EQ(fly->stepScale, 0.002);
  EXPECT_EQ(fly->savedRealTime, -1);
  constexpr int32_t kCtrl = 0x20000, kShift = 0x10000;
  // An orthographic view never activates.
  EXPECT_EQ(fire(rec_->window, fly->buttonCallback, 0, 0, 2, kCtrl), 1);
  EXPECT_EQ(fly->active, 0);
  EXPECT_EQ(fly->speed, 0);

  ASSERT_EQ(PreviewSetProjection(rec_, "Perspective"), 0);
  // Shift with Ctrl does not activate.
  EXPECT_EQ(fire(rec_->window, fly->buttonCallback, 0, 0, 2, kCtrl | kShift), 1);
  EXPECT_EQ(fly->active, 0);

  struct Case {
    const char* name;
    int presses;
    double speed;
    int32_t step;
  };
  const Case kCases[] = {{"ten presses", 10, 10, 46}, {"forty stop at 35", 40, 35, 35 + 31 * 31}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.presses; ++i) EXPECT_EQ(fire(rec_->window, fly->buttonCallback, 0, 0, 2, kCtrl), 0);
    EXPECT_EQ(fly->active, 1);
    EXPECT_EQ(fly->speed, c.speed);
    EXPECT_EQ(fly->stepScale, 0.01);
    EXPECT_EQ(fly->motionAttached, 1);
    // The eye inside the scene's depth: ratio 1.2, no turns.
    std::vector<double> m = camera_m(rec_->view);
    m[9] = m[10] = m[11] = 0;
    set_camera(rec_->view, m);
    EXPECT_EQ(StWindowRedrawAltNav(rec_->window, fly), 1);
    const std::vector<double> after = camera_m(rec_->view);
    EXPECT_NEAR(after[11], -c.step * 0.01 / 1.2, 1e-9);
    // Releasing Ctrl ends it.
    EXPECT_EQ(fire(rec_->window, fly->buttonCallback, 0, 0, 0x10, 0), 1);
    EXPECT_EQ(fly->active, 0);
    EXPECT_EQ(fly->speed, 0);
    EXPECT_EQ(fly->savedRealTime, -1);
  }

  // With speed 0 the middle button turns without moving; its release stops
  // the turning and is used.
  EXPECT_EQ(fire(rec_->window, fly->buttonCallback, 0, 0, 4, kCtrl), 0);
  EXPECT_EQ(fly->turning, 1);
  EXPECT_EQ(fly->speed, 0);
  EXPECT_EQ(fire(rec_->window, fly->motionCallback, 2.0, 0, 0x40, kCtrl), 1);
  EXPECT_GT(fly->turnX, 0);
  EXPECT_EQ(fire(rec_->window, fly->buttonCallback, 0, 0, 0x20, kCtrl), 0);
  EXPECT_EQ(fly->turning, 0);
  EXPECT_EQ(fly->turnX, 0);

  ASSERT_EQ(PreviewSetSpinMode(rec_, 0), 0);
  EXPECT_EQ(rec_->flyData, nullptr);
  EXPECT_NE(rec_->spinData, nullptr);
}

TEST_F(PreviewFrames, DrawingNavigationPansAndZooms) {
  StDrawNavData* nav = nullptr;
  EXPECT_EQ(StDrawNavCreate(rec_->window, nullptr), 1006);
  ASSERT_EQ(StDrawNavCreate(rec_->window, &nav), 0);
  constexpr int32_t kCtrl = 0x20000;
  struct Case {
    const char* name;
    double dx, dy;
    double factor;
  };
  const Case kCases[] = {{"a drag of -2 units doubles", -1, -1, 2.0}, {"+2 units halves", 1, 1, 0.5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TvrViewMap start{1.5, 0, 0.2, -0.4};
    ASSERT_EQ(TvrWindowSetViewport(rec_->window, &start), 0);
    fire(rec_->window, nav->mode, 0, 0, 0x40, kCtrl);
    EXPECT_EQ(fire(rec_->window, nav->button, 1, 1, 1, kCtrl), 0);
    EXPECT_EQ(fire(rec_->window, nav->zoom, 1 + c.dx, 1 + c.dy, 0x40, kCtrl), 0);
    TvrViewMap map{};
    ASSERT_EQ(TvrWindowGetViewport(rec_->window, &map), 0);
    EXPECT_NEAR(map.scale, c.factor * 1.5, 1e-12);
    EXPECT_NEAR(map.x_offset, c.factor * 0.2, 1e-12);
    EXPECT_NEAR(map.y_offset, c.factor * -0.4, 1e-12);
    EXPECT_EQ(fire(rec_->window, nav->button, 0, 0, 8, kCtrl), 0);
  }
  // A pan moves the offsets by the pointer's movement.
  const TvrViewMap start{1.0, 0, 0, 0};
  ASSERT_EQ(TvrWindowSetViewport(rec_->window, &start), 0);
  EXPECT_EQ(fire(rec_->window, nav->button, 0.5, 0.5, 4, kCtrl), 0);
  EXPECT_EQ(fire(rec_->window, nav->pan, 0.75, 0.25, 0x40, kCtrl), 0);
  TvrViewMap map{};
  ASSERT_EQ(TvrWindowGetViewport(rec_->window, &map), 0);
  EXPECT_NEAR(map.x_offset, 0.25, 1e-12);
  EXPECT_NEAR(map.y_offset, -0.25, 1e-12);
  EXPECT_EQ(StDrawNavRelease(rec_->window, &nav), 0);
  EXPECT_EQ(nav, nullptr);
  EXPECT_EQ(StDrawNavRelease(rec_->window, &nav), 1001);
}

}  // namespace
