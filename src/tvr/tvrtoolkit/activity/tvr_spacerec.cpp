// Space records: one builder per space, each from the record of the space
// above it, from the window inwards.
#include <cmath>
#include <cstring>

#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The cast alone would cut toward zero.
int32_t round_away(double v) { return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5); }

// Elements are written directly in many places here, so the matrix's derived data must be
// recomputed before the matrix is multiplied or inverted.
void finish(TvrM4x3* m) { tvrM4x3ComputeData(m, 1, 0.0); }

// m = a x b with both summaries in order.
void product(const TvrM4x3& a, const TvrM4x3& b, TvrM4x3* out) {
  // The result is built in a local, so out may be the same matrix as a or b. Translation sits in
  // row 3, so a acts on a point first and b second.
  TvrM4x3 r;
  tvrM4x3MultM4x3(&a, &b, &r);
  *out = r;
}

// Keeps matrix and inverse in step. Code that edits r->matrix afterwards has to repeat the last
// two steps, as the perspective branch of itvrSpaceFrameCamera does.
void set_matrix(TvrSpaceRecord* r, const TvrM4x3& m) {
  r->matrix = m;
  finish(&r->matrix);
  tvrM4x3Inverse(&r->matrix, &r->inverse);
}

// Measures the first row only, so the answer stands for the whole matrix only when all axes scale
// alike. A first row of (0, 2, 0) gives 2.
double uniform_scale(const TvrM4x3& m) {
  const double* row = m.matrix[0];
  return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
}

// zMax maps to the second depth word, zMin to the third: the front of the
// range gets the small depth value.
void depth_mapping(const TvrPad* pad, TvrSpaceRecord* r) {
  double a = pad->caps.depth_words[1], b = pad->caps.depth_words[2];
  double zmin = r->box[4], zmax = r->box[5];
  // Starts again from the pad's matrices, so the depth terms copied from the parent's record are
  // replaced and not compounded.
  r->device = pad->matrices.to_device;
  r->device_inverse = pad->matrices.from_device;
  // An empty depth range or equal depth words would divide by zero; the pad's own depth terms stay
  // in that case. With a = 0, b = 100, zmin = -10 and zmax = 10, k is -5 and the offset 50, so z =
  // 10 lands on 0 and z = -10 on 100.
  if (zmax != zmin && a != b) {
    double k = (a - b) / (zmax - zmin);
    r->device.matrix[2][2] = k;
    r->device.matrix[3][2] = a - zmax * k;
    double ki = (zmax - zmin) / (a - b);
    r->device_inverse.matrix[2][2] = ki;
    r->device_inverse.matrix[3][2] = zmax - a * ki;
  }
  tvrM4x4ComputeData(&r->device);
  tvrM4x4ComputeData(&r->device_inverse);
  // Both raster matrices depend on to_device and from_device, so those must be set before this
  // function runs, and it must run again whenever they or the depth limits change.
  tvrM4x4MultM4x4(&r->to_device, &r->device, &r->to_raster);
  tvrM4x4MultM4x4(&r->device_inverse, &r->from_device, &r->from_raster);
  r->y_sign = r->device.matrix[1][1];
}

// Box entries 4 and 5 and planes 5 and 4 hold the same limits and must change together. With
// normals (0, 0, 1) and (0, 0, -1), the plane values are z - zmin and zmax - z, both positive
// inside the range.
void set_depth(TvrSpaceRecord* r, double zmin, double zmax) {
  r->box[4] = zmin;
  r->box[5] = zmax;
  r->planes[5].plane[3] = -zmin;
  r->planes[4].plane[3] = zmax;
}
// Depth limits of the space, in device units.
void depth_range(TvrSpaceRecord* r, double lower, double upper) {
  // Reads the z scale from the record's matrix, so set_matrix has to come first. Limits -5 and 5
  // under a z scale of 2 become -10 and 10.
  double k = r->matrix.matrix[2][2];
  set_depth(r, lower * k, upper * k);
}

// A visible device rectangle (x0, x1, y0, y1) into box, planes, pixels.
void set_rectangle(TvrSpaceRecord* r, const double* rect) {
  // Copies four doubles only, leaving the depth limits in box[4] and box[5] alone. The plane
  // offsets assume the axis-aligned normals from itvrSpaceFrameSetupWindow: plane 0 gives x1 - x,
  // plane 1 gives x - x0, and likewise for y.
  memcpy(r->box, rect, 4 * sizeof(double));
  r->planes[0].plane[3] = rect[1];
  r->planes[1].plane[3] = -rect[0];
  r->planes[2].plane[3] = rect[3];
  r->planes[3].plane[3] = -rect[2];
  double pixels[4];
  // Uses r->device, so depth_mapping must already have filled it for this record.
  tvrRectangleMultM4x4(rect, &r->device, pixels);
  memcpy(r->viewport, pixels, sizeof pixels);
  r->pixel_bounds[0] = round_away(pixels[0]);
  // Upper pixel bounds are inclusive, hence the minus one: edges 0 and 640 give bounds 0 and 639.
  r->pixel_bounds[1] = round_away(pixels[1] - 1.0);
  r->pixel_bounds[2] = round_away(pixels[2]);
  r->pixel_bounds[3] = round_away(pixels[3] - 1.0);
}

// rect (x0, x1, y0, y1) cut by the record's own; false when apart.
bool clip_to(const TvrSpaceRecord* r, double* rect) {
  // The cut rectangle overwrites rect, so a caller that still needs the uncut one must keep a
  // copy.
  return tvri_rect_intersect2(r->box, rect, rect) != 0;
}

// A centred w x h rectangle of the space, mapped and clipped against the
// parent's visible rectangle.
void centred_region(TvrSpaceRecord* r, double w, double h) {
  // A parent that is not visible makes its child not visible too. The box still holds the parent's
  // rectangle copied by begin, which is what the clip below cuts against.
  if (!r->visible) return;
  const double local[4] = {-w / 2, w / 2, -h / 2, h / 2};
  double rect[4];
  tvrRectangleMultM4x3(local, &r->matrix, rect);
  r->visible = clip_to(r, rect) ? 1 : 0;
  // When nothing is left, the box, planes and pixel bounds keep the parent's values, so readers
  // must test visible first.
  if (r->visible) set_rectangle(r, rect);
}

TvrView* view_of(const TvrPad* pad) {
  auto* ref = static_cast<TvrViewref*>(pad->view_ref);
  return ref ? ref->view : nullptr;
}
TvrCamera* camera_of(const TvrPad* pad, TvrView* view) {
  // A camera set on the window takes precedence over the view's first camera; the result may be
  // null when neither exists.
  if (pad->window && pad->window->camera) return static_cast<TvrCamera*>(pad->window->camera);
  return view ? view->cameras[0] : nullptr;
}

// Checks, then the parent's builder, then the copy to start from.
TvrStatus begin(TvrPad* pad, int32_t kind, TvrStatus (*parent)(TvrPad*), int32_t parent_kind,
                TvrSpaceRecord** out) {
  // Callers test out, not the status: null with TVR_OK means the record was already built, null
  // with another status means the parent failed. Either way they return the status at once.
  TvrSpaceRecord* r = itvrPadSpaceRecord(pad, kind);
  *out = nullptr;
  if (r->prepared) return TVR_OK;
  TvrStatus rc = parent(pad);
  if (rc != TVR_OK) return rc;
  *r = *itvrPadSpaceRecord(pad, parent_kind);
  // The copy brings the parent's set flag along. It is cleared here and set again by the builder
  // as its last step, so a half-built record never counts as prepared.
  r->prepared = 0;
  *out = r;
  return TVR_OK;
}

}  // namespace

// Root of the chain: it rebuilds the draw block's record on each call without testing prepared.
// itvrSpaceFrameWindowDepth copies that record, so this has to run before it.
TvrStatus itvrSpaceFrameSetupWindow(TvrPad* pad) {
  TvrSpaceRecord* r = &pad->blocks[TVR_PAD_DRAW_BLOCK].window_space;
  *r = TvrSpaceRecord{};
  r->space = TVR_SPACE_WINDOW;
  TvrM4x3 m;
  tvrViewMapToM4x3(&pad->viewport.view_map, &m);
  set_matrix(r, m);
  static const double kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
                                        {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
  // These six normals point into the box, in the order upper x, lower x, upper y, lower y, upper
  // z, lower z. set_rectangle and set_depth rely on that order when they fill in the offsets.
  for (int i = 0; i < 6; ++i) {
    memcpy(r->planes[i].plane, kNormals[i], sizeof kNormals[i]);
    r->planes[i].id = 1;
  }
  depth_range(r, -1000000.0, 1000000.0);
  // depth_mapping multiplies by these two, so they must be identity before it runs. They stay
  // identity down the chain until a perspective camera replaces them.
  tvrM4x4Identity(&r->to_device);
  tvrM4x4Identity(&r->from_device);
  depth_mapping(pad, r);
  const TvrScreenMap& v = pad->viewport;
  // The viewport ends may be stored in either order; the smaller goes first so that the rectangle
  // is well formed.
  const double pixels[4] = {std::fmin(v.window_x[0], v.window_x[1]),
                            std::fmax(v.window_x[0], v.window_x[1]),
                            std::fmin(v.window_y[0], v.window_y[1]),
                            std::fmax(v.window_y[0], v.window_y[1])};
  double rect[4];
  tvrRectangleMultM4x4(pixels, &r->device_inverse, rect);
  r->visible = 1;
  const TvrWindow* w = pad->window;
  if (w && w->clip_rect_on) {
    // The window keeps its clip as x0, y0, x1, y1, while rectangles here are x0, x1, y0, y1, hence
    // the swapped middle entries.
    const double clip[4] = {w->clip_rect[0], w->clip_rect[2], w->clip_rect[1], w->clip_rect[3]};
    double mapped[4];
    tvrRectangleMultM4x3(clip, &r->matrix, mapped);
    // r->box has no rectangle yet, so a scratch copy carries the full window rectangle for clip_to
    // to cut against.
    TvrSpaceRecord whole = *r;
    memcpy(whole.box, rect, sizeof rect);
    r->visible = clip_to(&whole, mapped) ? 1 : 0;
    memcpy(rect, mapped, sizeof rect);
  }
  if (r->visible) set_rectangle(r, rect);
  r->prepared = 1;
  pad->window_frame_marker = -1;
  return TVR_OK;
}

TvrStatus itvrSpaceFrameWindowDepth(TvrPad* pad) {
  TvrSpaceRecord* r = &pad->blocks[TVR_PAD_FRAME_BLOCK].window_space;
  // Later calls reuse the record until its prepared flag is cleared. Only the depth part differs
  // from the draw block's record; the visible rectangle and side planes are copied as they are.
  if (r->prepared) return TVR_OK;
  *r = pad->blocks[TVR_PAD_DRAW_BLOCK].window_space;
  r->space = TVR_SPACE_WINDOW;
  const TvrWindow* w = pad->window;
  depth_range(r, w ? w->near_depth : -1000000.0, w ? w->far_depth : 1000000.0);
  depth_mapping(pad, r);
  r->prepared = 1;
  return TVR_OK;
}

TvrStatus itvrSpaceFrameDocument(TvrPad* pad) {
  const TvrWindow* w = pad->window;
  auto* doc = w ? static_cast<TvrDocument*>(w->document) : nullptr;
  // Checked before begin, so a pad without a window document fails without building any parent
  // records.
  if (!doc) return TVR_FAILED;
  TvrSpaceRecord* r = nullptr;
  TvrStatus rc = begin(
      pad, TVR_KIND_DOCUMENT, [](TvrPad* p) { return itvrSpaceFrameWindowDepth(p); },
      TVR_KIND_WINDOW, &r);
  if (!r) return rc;
  r->space = TVR_SPACE_DOCUMENT;
  TvrM4x3 map, m;
  tvrViewMapToM4x3(&w->view_map, &map);
  product(map, itvrPadSpaceRecord(pad, TVR_KIND_WINDOW)->matrix, &m);
  set_matrix(r, m);
  // Order matters from here: the limits need the new matrix, the mapping needs the limits, and the
  // region needs the mapping to find its pixels.
  depth_range(r, doc->lower, doc->upper);
  depth_mapping(pad, r);
  centred_region(r, doc->width, doc->height);
  r->prepared = 1;
  return TVR_OK;
}

TvrStatus itvrSpaceFramePicture(TvrPad* pad) {
  TvrView* view = view_of(pad);
  if (!view || !view->picture) return TVR_FAILED;
  TvrSpaceRecord* r = nullptr;
  TvrStatus rc = begin(pad, TVR_KIND_PICTURE, itvrSpaceFrameDocument, TVR_KIND_DOCUMENT, &r);
  if (!r) return rc;
  r->space = TVR_SPACE_PICTURE;
  TvrM4x3 map, m;
  tvrViewMapToM4x3(&static_cast<TvrViewref*>(pad->view_ref)->viewport, &map);
  product(map, pad->spaces[TVR_KIND_DOCUMENT].matrix, &m);
  set_matrix(r, m);
  depth_range(r, view->picture->lower, view->picture->upper);
  // No centred_region follows, so the picture record keeps the document's visible rectangle. The
  // picture's own size is applied one step later, in itvrSpaceFrame3DImage.
  depth_mapping(pad, r);
  r->prepared = 1;
  return TVR_OK;
}

TvrStatus itvrSpaceFrame3DImage(TvrPad* pad) {
  TvrView* view = view_of(pad);
  if (!view || !view->picture) return TVR_FAILED;
  TvrSpaceRecord* r = nullptr;
  TvrStatus rc = begin(pad, TVR_KIND_3DIMAGE, itvrSpaceFramePicture, TVR_KIND_PICTURE, &r);
  if (!r) return rc;
  r->space = TVR_SPACE_3DIMAGE;
  TvrM4x3 pic, m;
  itvrViewComputePictureMatrix(view, pad->window ? pad->window->stereo_eye : 0, &pic);
  product(pic, pad->spaces[TVR_KIND_PICTURE].matrix, &m);
  set_matrix(r, m);
  double s = uniform_scale(r->matrix);
  TvrCamera* cam = camera_of(pad, view);
  // Without a camera the depth runs from -1 to 1 in units of the matrix scale.
  double focal = cam ? cam->focal : 0.0, near_d = cam ? cam->near_distance : 1.0;
  double far_d = cam ? cam->far_distance : -1.0;
  // Perspective limits are scaled by focal over near, which puts the near limit at scale times
  // focal. Scale 2, focal -5, near -10 and far -20 give s = 1 and limits -20 and -10. A near
  // distance of zero skips the division.
  if (cam && cam->kind == 1 && near_d != 0.0) s *= focal / near_d;
  set_depth(r, s * far_d, s * near_d);
  depth_mapping(pad, r);
  centred_region(r, view->picture->width, view->picture->height);
  r->prepared = 1;
  return TVR_OK;
}

TvrStatus itvrSpaceFrameCamera(TvrPad* pad) {
  TvrView* view = view_of(pad);
  if (!view) return TVR_FAILED;
  TvrSpaceRecord* r = nullptr;
  TvrStatus rc = begin(pad, TVR_KIND_CAMERA, itvrSpaceFrame3DImage, TVR_KIND_3DIMAGE, &r);
  if (!r) return rc;
  r->space = TVR_SPACE_CAMERA;
  TvrCamera* cam = camera_of(pad, view);
  // Uses the same test as the depth scaling in itvrSpaceFrame3DImage; the two must agree, or the
  // limits and the matrix would be in different scales.
  bool persp = cam && cam->kind == 1 && cam->near_distance != 0.0;
  r->perspective = persp ? 1 : 0;
  TvrM4x3 m = r->matrix;
  if (persp) {
    TvrM4x3 s;
    tvrM4x3Identity(&s);
    double k = cam->focal / cam->near_distance;
    s.matrix[0][0] = s.matrix[1][1] = s.matrix[2][2] = k;
    finish(&s);
    product(s, r->matrix, &m);
  }
  const TvrWindow* w = pad->window;
  // itvrSpaceFrameStudio always places with the view's first camera. Putting that camera's inverse
  // and then the eye camera's placement in front makes the first placement cancel there, leaving
  // the eye camera's in effect.
  if (w && w->stereo_eye != 0 && cam && view->cameras[0]) {
    TvrM4x3 centre_inv, a, b;
    tvrM4x3Inverse(&view->cameras[0]->placement, &centre_inv);
    product(centre_inv, cam->placement, &a);
    product(a, m, &b);
    m = b;
  }
  set_matrix(r, m);
  if (persp) {
    // Copied from the 3D image record; the side planes and projection below are all built from
    // these limits.
    double zmin = r->box[4], zmax = r->box[5];
    // The x and y translation moves out of the matrix into eye, so that the view axis passes
    // through the origin. The inverse must then be rebuilt from the changed matrix.
    r->eye[0] = -r->matrix.matrix[3][0];
    r->eye[1] = -r->matrix.matrix[3][1];
    r->matrix.matrix[3][0] = r->matrix.matrix[3][1] = 0.0;
    finish(&r->matrix);
    tvrM4x3Inverse(&r->matrix, &r->inverse);
    if (r->visible) {
      double* b = r->box;
      b[0] += r->eye[0], b[1] += r->eye[0], b[2] += r->eye[1], b[3] += r->eye[1];
      double d = zmax;
      // Each side plane passes through the origin and one edge of the rectangle at z = zmax, so
      // its offset is zero. For x from -2 to 2, y from -1 to 1 and zmax -10, the first normal is
      // (-20, 0, -4): the point (2, 0, -10) gives 0 and (0, 0, -10) gives 40, which is inside.
      double n[4][3] = {{d * (b[3] - b[2]), 0, (b[2] - b[3]) * b[1]},
                        {d * (b[2] - b[3]), 0, (b[3] - b[2]) * b[0]},
                        {0, d * (b[1] - b[0]), (b[0] - b[1]) * b[3]},
                        {0, d * (b[0] - b[1]), (b[1] - b[0]) * b[2]}};
      for (int i = 0; i < 4; ++i) {
        double len = std::sqrt(n[i][0] * n[i][0] + n[i][1] * n[i][1] + n[i][2] * n[i][2]);
        // A rectangle with no width or height can give a zero-length normal, which is stored as
        // zeros instead of being divided.
        for (int k = 0; k < 3; ++k) r->planes[i].plane[k] = len > 0 ? n[i][k] / len : 0.0;
        r->planes[i].plane[3] = 0.0;
      }
    }
    TvrM4x4 t, p, q, ti;
    tvrM4x4Identity(&t);
    t.matrix[3][0] = -r->eye[0];
    t.matrix[3][1] = -r->eye[1];
    tvrM4x4Identity(&p);
    // Both depth limits map to themselves after the divide by w. With zmin -20 and zmax -10, z =
    // -10 gives -10 with w = 1, and z = -20 gives -40 with w = 2, so -20 again.
    p.matrix[2][2] = (zmax + zmin) / zmax;
    p.matrix[2][3] = 1.0 / zmax;
    p.matrix[3][2] = -zmin;
    p.matrix[3][3] = 0.0;
    // q is the exact inverse of p, written out by hand; a change to p's terms needs the matching
    // change here.
    tvrM4x4Identity(&q);
    q.matrix[2][2] = 0.0;
    q.matrix[2][3] = -1.0 / zmin;
    q.matrix[3][2] = zmax;
    q.matrix[3][3] = (zmax + zmin) / zmin;
    tvrM4x4Identity(&ti);
    ti.matrix[3][0] = r->eye[0];
    ti.matrix[3][1] = r->eye[1];
    for (TvrM4x4* x : {&t, &p, &q, &ti}) tvrM4x4ComputeData(x);
    tvrM4x4MultM4x4(&t, &p, &r->to_device);
    tvrM4x4MultM4x4(&q, &ti, &r->from_device);
    // Needed again although the depth limits are unchanged, because the raster matrices still hold
    // the products with the parent's to_device and from_device.
    depth_mapping(pad, r);
  }
  r->prepared = 1;
  return TVR_OK;
}

namespace {
// Studio, render room and scene: one matrix before the parent's.
TvrStatus placed_record(TvrPad* pad, int32_t kind, int32_t space, TvrStatus (*parent)(TvrPad*),
                        int32_t parent_kind, const TvrM4x3& placement) {
  // Only the matrix pair and the space tag are new; box, planes, depth mapping and raster matrices
  // remain as copied from the parent.
  TvrSpaceRecord* r = nullptr;
  TvrStatus rc = begin(pad, kind, parent, parent_kind, &r);
  if (!r) return rc;
  r->space = space;
  TvrM4x3 m;
  product(placement, itvrPadSpaceRecord(pad, parent_kind)->matrix, &m);
  set_matrix(r, m);
  r->prepared = 1;
  return TVR_OK;
}
}  // namespace

TvrStatus itvrSpaceFrameStudio(TvrPad* pad) {
  TvrView* view = view_of(pad);
  TvrCamera* cam = view ? view->cameras[0] : nullptr;
  if (!cam) return TVR_FAILED;
  return placed_record(pad, TVR_KIND_STUDIO, TVR_SPACE_STUDIO, itvrSpaceFrameCamera,
                       TVR_KIND_CAMERA, cam->placement);
}

TvrStatus itvrSpaceFrameRenderRoom(TvrPad* pad) {
  TvrView* view = view_of(pad);
  if (!view || !view->room || !view->studio) return TVR_FAILED;
  return placed_record(pad, TVR_KIND_RENDER_ROOM, TVR_SPACE_RENDER_ROOM, itvrSpaceFrameStudio,
                       TVR_KIND_STUDIO, view->studio->derived);
}

TvrStatus itvrSpaceFrameScene(TvrPad* pad) {
  TvrView* view = view_of(pad);
  if (!view || !view->scene || !view->studio) return TVR_FAILED;
  // placed_record answers TVR_OK for a finished record too, so without this test the user planes
  // would be worked out again on each call.
  if (pad->spaces[TVR_KIND_SCENE].prepared) return TVR_OK;
  TvrStatus rc = placed_record(pad, TVR_KIND_SCENE, TVR_SPACE_SCENE, itvrSpaceFrameStudio,
                               TVR_KIND_STUDIO, view->studio->placement);
  if (rc != TVR_OK) return rc;
  TvrSpaceRecord* r = &pad->spaces[TVR_KIND_SCENE];
  const TvrScene* scene = view->scene;
  int32_t n = scene->num_planes;
  // The count is held between zero and the room left after the six box planes, so the writes to
  // planes[6 + i] stay in range.
  if (n < 0) n = 0;
  if (n > TVR_SPACE_USER_PLANES) n = TVR_SPACE_USER_PLANES;
  r->user_plane_count = n;
  r->user_plane_mask = 0;
  // Planes transform by the inverse, which also scales their normals. With a matrix scale of 2 the
  // inverse scale is 0.5, a unit normal becomes 0.5 long, and the division restores it to 1.
  double scale = uniform_scale(r->inverse);
  if (scale == 0.0) scale = 1.0;
  for (int32_t i = 0; i < n; ++i) {
    double out[4];
    tvrM4x3MultV4x1(&r->inverse, scene->planes[i], out);
    TvrSpacePlane& p = r->planes[6 + i];
    for (int k = 0; k < 4; ++k) p.plane[k] = out[k] / scale;
    p.id = i;
    // Two mask bits per plane: plane 0 sets 0x3000 and plane 1 sets 0xC000. With another
    // capability value the mask stays 0, though the planes are still stored.
    if (pad->caps.words[TVR_CAP_USER_PLANES] == 3) r->user_plane_mask |= 0x3000u << (2 * i);
  }
  return TVR_OK;
}

TvrStatus itvrViewportMatricesFromBounds(const int32_t* px, const int32_t* py, const double* ex,
                                         const double* ey, int32_t phys_width, double* scale_x,
                                         double* scale_y, double* matrix, double* inverse) {
  double W = phys_width;
  double dex = ex[0] - ex[1], dey = ey[0] - ey[1];
  // Rejects divisors of zero before any output is written. Pixel ranges are not tested; equal ends
  // simply give a scale of zero.
  if (dex == 0.0 || dey == 0.0 || W == 0.0) return TVR_INVALID;
  // The height follows from the width and the shape of the extents: width 200 with extents 4 by 2
  // gives 100. Absolute values keep reversed extents from turning it negative.
  double H = W * std::fabs(dey) / std::fabs(dex);
  // In double: the pixel ranges may come from a trail line.
  const double p0 = px[0], p1 = px[1], q0 = py[0], q1 = py[1];
  if (scale_x) *scale_x = W * (p0 - p1) / dex;
  if (scale_y) *scale_y = H * (q0 - q1) / dey;
  TvrM4x4 m, mi;
  tvrM4x4Identity(&m);
  m.matrix[0][0] = dex / W;
  m.matrix[3][0] = (p0 + p1) / 2.0;
  m.matrix[1][1] = dey / H;
  m.matrix[3][1] = (q0 + q1) / 2.0;
  tvrM4x4Identity(&mi);
  mi.matrix[0][0] = 1.0 / m.matrix[0][0];
  mi.matrix[3][0] = -m.matrix[3][0] / m.matrix[0][0];
  mi.matrix[1][1] = 1.0 / m.matrix[1][1];
  mi.matrix[3][1] = -m.matrix[3][1] / m.matrix[1][1];
  tvrM4x4ComputeData(&m);
  tvrM4x4ComputeData(&mi);
  // Each output may be null and is then skipped.
  if (matrix) tvrM4x4ToAppM4x4(&m, matrix);
  if (inverse) tvrM4x4ToAppM4x4(&mi, inverse);
  return TVR_OK;
}
