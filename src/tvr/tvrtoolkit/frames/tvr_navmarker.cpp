// The navigation marker: shapes at the spin centre and at the end of the
// last step, the step and axis lines, a roll circle and the model-centre
// disc, recorded into the marker segment of the window after every step.
#include "tvr/tvrtoolkit/frames/tvr_navmarker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fileaccess/hfz_ospath.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"

namespace {

// Shape sizes by shape index: diamond 1, octagon 2, square 3 (0 unused).
const double kOuter[4] = {0.1183, 0.09555, 0.1092, 0.09555};
// Smaller than the outer size of the same shape, so the black outer polygon stays visible as a
// border around the middle one.
const double kMiddle[4] = {0.091, 0.0735, 0.084, 0.0735};
const double kInner[4] = {0.0546, 0.042, 0.0462, 0.0399};

// Both buffers are zero-filled, so an unset variable reads as an empty string: default scale and
// no element hidden.
struct MarkerSettings {
  bool read = false;
  char scale[2] = {0, 0};    // the one character of "SMART_SCALE" that counts
  char display[8] = {0};     // the seven of "SMART_DISPLAY"
};
MarkerSettings g_marker;

// The flag is set first, so the environment is consulted once, and changes made to it later in the
// process have no effect.
void read_settings() {
  if (g_marker.read) return;
  g_marker.read = true;
  if (const char* v = std::getenv("SMART_SCALE")) g_marker.scale[0] = v[0];
  if (const char* v = std::getenv("SMART_DISPLAY")) {
    // strncpy writes no terminator when the value has seven or more characters, so the next line
    // adds it.
    std::strncpy(g_marker.display, v, 7);
    g_marker.display[7] = 0;
  }
}


// Nine values of an identity rotation followed by the translation: the shape is moved to p and not
// turned.
void placed_at(const double* p, double* m) {
  const double id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, p[0], p[1], p[2]};
  std::memcpy(m, id, sizeof id);
}

int shape_of(int32_t style) { return style == 0 ? 1 : style == 1 ? 3 : 2; }

// Unit vertices of the style's shape (before the table size).
int unit_vertices(int32_t style, double s, double* v) {
  const double c = 0.70710678;
  if (style == 0) {
    // The corners lie 1.414 * s from the centre, as far out as the corners (s, s) of the square
    // below, so the diamond is that square turned by 45 degrees.
    const double k = 1.414 * s;
    const double d[4][2] = {{k, 0}, {0, k}, {-k, 0}, {0, -k}};
    for (int i = 0; i < 4; ++i) v[3 * i] = d[i][0], v[3 * i + 1] = d[i][1], v[3 * i + 2] = 0;
    return 4;
  }
  if (style == 1) {
    const double d[4][2] = {{s, s}, {-s, s}, {-s, -s}, {s, -s}};
    for (int i = 0; i < 4; ++i) v[3 * i] = d[i][0], v[3 * i + 1] = d[i][1], v[3 * i + 2] = 0;
    return 4;
  }
  const double d[8][2] = {{1, 0}, {c, c}, {0, 1}, {-c, c}, {-1, 0}, {-c, -c}, {0, -1}, {c, -c}};
  for (int i = 0; i < 8; ++i) v[3 * i] = d[i][0] * s, v[3 * i + 1] = d[i][1] * s, v[3 * i + 2] = 0;
  return 8;
}

void scaled(const double* unit, int n, double size, double* out) {
  for (int i = 0; i < 3 * n; ++i) out[i] = unit[i] * size;
}

// Asks as if the navigation were hot, which is why the callers add "|| cold" to draw the element
// regardless of the setting otherwise.
bool switch_on(const char* display, int i) { return itvrSpMarkerElementShown(display, i, 1); }

}  // namespace

double itvrSpMarkerScaleOf(const char* value) {
  const char c = value ? value[0] : 0;
  // "3" gives 0.3 and "9" gives 0.9; "0", a letter, an empty value or null gives 0.6. Characters
  // after the first are ignored.
  return c >= '1' && c <= '9' ? (c - '0') / 10.0 : 0.6;
}

int itvrSpMarkerElementShown(const char* display, int element, int32_t hot) {
  // With "10" in a hot navigation, element 0 is shown, element 1 is hidden, and element 2 is shown
  // because the value ends before it.
  if (!hot || !display) return 1;
  // Characters past the end of the value leave their element on.
  return static_cast<int>(std::strlen(display)) <= element || display[element] != '0';
}

double itvrSpMarkerScale() {
  read_settings();
  return itvrSpMarkerScaleOf(g_marker.scale);
}

double itvrSpInnerShapeSize(const TvrSpinData* spin, double s) {
  const TvrSpinMotion* m = spin->motion;
  const int shape = shape_of(m->style);
  if (m->style != TVR_SP_STYLE_FLY) return kInner[shape] * s;
  // In the fly style the inner shape shrinks with the distance of the speed from 1.0. A speed of
  // 1.002 gives 1.6 - 1 = 0.6; from a difference of 0.0032 on, the min holds the factor at 0, so
  // it never turns negative.
  const double f = m->fly_speed == 1.0 ? 1.6 : 1.6 - std::min(1.6, std::fabs(1.0 - m->fly_speed) / 0.002);
  return f * kInner[shape] * s;
}

// The output is set to the origin first, so a missing view, scene, root node or outline still
// gives a defined point together with TVR_OK.
TvrStatus itvrSpModelCentre(TvrSpinData* spin, double* out) {
  out[0] = out[1] = out[2] = 0.0;
  if (!spin->client.allow_3d) return TVR_OK;
  TvrScene* scene = nullptr;
  TvrNode* root = nullptr;
  double box[6];
  if (spin->view && TvrViewGetScene(spin->view, &scene) == TVR_OK && scene &&
      TvrSceneGetRootNode(scene, &root) == TVR_OK && root && TvrNodeGetOutline(root, box) == TVR_OK)
    for (int i = 0; i < 3; ++i) out[i] = (box[i] + box[3 + i]) / 2.0;
  return TVR_OK;
}

// Three filled polygons are drawn from the largest to the smallest, each over the one before.
// Another order would let a large one cover the smaller ones.
TvrStatus itvrSpMarkerShape(void* target, TvrSpinData* spin, const double* at, double s) {
  const TvrSpinMotion* m = spin->motion;
  const int shape = shape_of(m->style);
  // Room for the largest shape, the octagon: 8 vertices of 3 values.
  double unit[24], v[24], place[12];
  const int n = unit_vertices(m->style, s, unit);
  placed_at(at, place);
  // The unit vertices already carry s; the table sizes scale them.
  scaled(unit, n, kOuter[shape], v);
  TvrRDSetColor(target, 0, 0, 0);
  TvrRDCreatePolygon(target, place, n, v);
  scaled(unit, n, kMiddle[shape], v);
  // The middle shape shows the fly speed: blue below 1.0, red above it, white at exactly 1.0 and
  // in the other styles.
  if (m->style == TVR_SP_STYLE_FLY && m->fly_speed != 1.0)
    m->fly_speed < 1.0 ? TvrRDSetColor(target, 0, 0.4, 1.0) : TvrRDSetColor(target, 1, 0, 0);
  else
    TvrRDSetColor(target, 1, 1, 1);
  TvrRDCreatePolygon(target, place, n, v);
  // v is overwritten by the inner shape next, while the cross lines below still need the corners
  // of the middle one.
  double middle[24];
  std::memcpy(middle, v, sizeof middle);
  scaled(unit, n, itvrSpInnerShapeSize(spin, 1.0), v);
  if (m->style == TVR_SP_STYLE_FLY) {
    const bool white = m->fly_speed == 1.0 && m->active && !m->fly_running;
    white ? TvrRDSetColor(target, 1, 1, 1) : TvrRDSetColor(target, 0, 0, 0);
  } else {
    m->step_flag == 0 ? TvrRDSetColor(target, 0, 1, 0) : TvrRDSetColor(target, 1, 0, 0);
  }
  TvrRDCreatePolygon(target, place, n, v);
  if (m->style != TVR_SP_STYLE_FLY && m->centre_saved) {
    TvrRDSetColor(target, 0, 0, 0);
    // Picks two opposite vertex pairs. With four vertices they are 0-2 and 1-3, an upright cross
    // in the diamond and a diagonal one in the square; in the octagon 1-5 and 3-7 are the
    // diagonals.
    const int a = n == 4 ? 0 : 1, b = n == 4 ? 2 : 5, c = n == 4 ? 1 : 3, d = n == 4 ? 3 : 7;
    const auto line = [&](int i, int j) {
      // The polygons are moved by their placement matrix, but a line takes end points directly, so
      // the marker position is added here.
      const double p[3] = {middle[3 * i] + at[0], middle[3 * i + 1] + at[1], at[2]};
      const double q[3] = {middle[3 * j] + at[0], middle[3 * j + 1] + at[1], at[2]};
      TvrRDCreateLine(target, p, q);
    };
    line(a, b);
    line(c, d);
  }
  return TVR_OK;
}

// Reads model_centre_world, so that field must be current before the call. A centre with positive
// camera z is skipped unless the projection kind is 0.
TvrStatus itvrSpDrawCentreDisc(void* target, TvrSpinData* spin, const double* point,
                               int16_t kind) {
  double cam[3];
  itvrSpWorldToCamera(spin, spin->motion->model_centre_world, cam);
  if (cam[2] > 0.0 && kind != 0) return TVR_OK;
  double unit[24], v[24], place[12];
  const int n = unit_vertices(TVR_SP_STYLE_RATE, 1.0, unit);
  placed_at(point, place);
  scaled(unit, n, kInner[2], v);
  TvrRDSetColor(target, 0, 0, 0);
  TvrRDCreatePolygon(target, place, n, v);
  scaled(unit, n, kInner[2] / 2, v);
  TvrRDSetColor(target, 1, 1, 1);
  TvrRDCreatePolygon(target, place, n, v);
  return TVR_OK;
}

// Runs as the recording callback started by itvrSpRecordMarker and draws from the motion state at
// that moment. Later primitives are recorded over earlier ones: disc, step line, roll circle, axis
// line, then the shapes at the start and end of the step.
int itvrSpDrawMarker(TvrPrimdataGroup* group, int32_t, uint32_t, uint32_t, void* user) {
  auto* spin = static_cast<TvrSpinData*>(user);
  TvrSpinMotion* m = spin->motion;
  void* t = group;
  // Must come before display is used: this call is what reads the environment settings into
  // g_marker.
  const double s = itvrSpMarkerScale();
  const char* display = g_marker.display;
  const bool cold = !m->hot;
  const double c[3] = {m->centre_window[0], m->centre_window[1], 0};
  const double* a = m->motion_direction;
  // A zero direction means there is no axis, and the axis line is left out.
  const bool axis = a[0] * a[0] + a[1] * a[1] + a[2] * a[2] != 0.0;
  double circle[12], p[3], e[3];
  placed_at(c, circle);
  std::memcpy(p, c, sizeof p);
  // For a roll the step starts at the top of the circle drawn below, whose radius is the same
  // 0.125 * s, and not at its centre.
  if (m->step_roll) p[1] += 0.125 * s;
  for (int i = 0; i < 3; ++i) e[i] = p[i] + m->step_magnitude * m->step_direction[i];
  const int16_t kind = itvrSpProjectionKind(spin);
  // Refreshed on every recording and stored in the record, because itvrSpDrawCentreDisc and the
  // window position below both depend on it.
  itvrSpModelCentre(spin, m->model_centre_world);
  itvrSpWorldToWindow(spin, m->model_centre_world, m->model_centre_window);
  if ((switch_on(display, 6) || cold) && spin->client.allow_3d) {
    double given[3];
    // A client hook that answers 0 takes over the model centre, and the built-in disc is then left
    // out. The point it returns is not used here.
    const bool client_centre =
        spin->ops->model_centre &&
        spin->ops->model_centre(spin->window, spin->view, &spin->client, given) == 0;
    if (!client_centre) itvrSpDrawCentreDisc(t, spin, m->model_centre_window, kind);
  }
  TvrRDSetColor(t, 1, 0, 0);
  if (switch_on(display, 3) || cold) TvrRDCreateLine(t, p, e);
  if (m->step_roll) {
    TvrRDSetColor(t, 1, 0, 0);
    if (switch_on(display, 1) || cold) TvrRDCreateArc(t, circle, 0.125 * s, 0.0, 6.283185307179586);
  }
  if (m->style != TVR_SP_STYLE_FLY) {
    if (axis) {
      TvrRDSetColor(t, 1, 0, 0);
      const double a0[3] = {c[0] + s * a[0], c[1] + s * a[1], c[2] + s * a[2]};
      const double a1[3] = {c[0] - s * a[0], c[1] - s * a[1], c[2] - s * a[2]};
      if (switch_on(display, 2) || cold) TvrRDCreateLine(t, a0, a1);
    }
    if (switch_on(display, 0) || cold) itvrSpMarkerShape(t, spin, p, s);
  }
  const bool camera_pan = m->sub_motion == TVR_SP_SUB_PAN && m->style == TVR_SP_STYLE_DIRECT &&
                          m->target_picked && m->target_locked;
  if (!camera_pan && (switch_on(display, 4) || cold)) itvrSpMarkerShape(t, spin, e, s);
  return 0;
}

// The segment pointer is cleared even when there was nothing to delete, so repeated calls do not
// delete a segment twice.
TvrStatus itvrSpDeleteMarkerSegment(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  if (m->marker_gpu && m->marker_segment) TvrSegmentDelete(m->marker_segment);
  m->marker_segment = nullptr;
  return TVR_OK;
}

TvrStatus itvrSpRecordMarker(TvrWindow* window, TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  if (!m->marker_gpu)
    TvrGCCreateGPU(window, 1, -1, 0, &m->marker_gpu);
  else
    itvrSpDeleteMarkerSegment(spin);
  // A segment is recorded only while a navigation runs. Called after motion_running was cleared,
  // this function just deletes the old segment, and that is how the marker disappears at the end.
  if (m->marker_gpu && spin->client.motion_running &&
      TvrGPUCreateSegment(m->marker_gpu, -1, &m->marker_segment) == TVR_OK)
    TvrSegmentRecordPrimdata(m->marker_segment, 16.0, itvrSpDrawMarker, spin);
  return TVR_OK;
}
