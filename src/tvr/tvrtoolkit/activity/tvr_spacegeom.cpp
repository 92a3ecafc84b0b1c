// The geometry of spaces: view and viewport matrices, which space an object
// lives in, whether two objects lie on one chain, and the transform between
// their spaces.
#include <cmath>

#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Maps a derived type to its base through the type table, so that callers can compare with base
// types alone; a type without a row stands for itself. The object must not be null.
int32_t base_type(void* object) {
  int32_t type = tvrHeader(object)->obj_type;
  TvrTypeInfo* row = tvrTypeRow(type);
  return row ? row->base_type : type;
}

// Unchecked cast: the object must be non-null and begin with a TvrHostedHeader.
void* host_of(void* object) { return static_cast<TvrHostedHeader*>(object)->p_host_object; }

// False for null, which is what ends the climbs along the hosts in this file.
bool is_node(void* object) { return object && base_type(object) == TVR_T_NODE; }

// The rectangle is centred on the origin and given by two opposite corners, which is enough as
// long as m keeps its sides parallel to the axes. Minimum and maximum put mirrored corners back in
// order: 4 by 2, mirrored in x and shifted by 10, maps (2, 1) to (8, 1) and (-2, -1) to (12, -1),
// giving 8, -1, 12, 1.
int intersect_mapped(double width, double height, const TvrM4x3* m, double* rect) {
  const double a[3] = {width / 2, height / 2, 0}, b[3] = {-width / 2, -height / 2, 0};
  double pa[3], pb[3];
  tvrV1x3MultM4x3(a, m, pa);
  tvrV1x3MultM4x3(b, m, pb);
  const double r[4] = {std::fmin(pa[0], pb[0]), std::fmin(pa[1], pb[1]), std::fmax(pa[0], pb[0]),
                       std::fmax(pa[1], pb[1])};
  return tvri_rect_intersect(r, rect, rect);
}

TvrM4x4 to4x4(const TvrM4x3& m) {
  TvrM4x4 r;
  tvrM4x3ToM4x4(&m, &r);
  return r;
}

// Points are row vectors, so in the product a acts first and b second; mult3 follows the same
// rule.
TvrM4x4 mult(const TvrM4x4& a, const TvrM4x4& b) {
  TvrM4x4 r;
  tvrM4x4MultM4x4(&a, &b, &r);
  return r;
}

TvrM4x3 mult3(const TvrM4x3& a, const TvrM4x3& b) {
  TvrM4x3 r;
  tvrM4x3MultM4x3(&a, &b, &r);
  return r;
}

TvrM4x3 inverse3(const TvrM4x3& m) {
  TvrM4x3 r;
  tvrM4x3Inverse(&m, &r);
  return r;
}

TvrCamera* first_camera(TvrView* view) { return view ? view->cameras[0] : nullptr; }

// The three parts of a transform from space a up to space b: the
// perspective block, the node and studio chain D, and the page chain P.
struct Parts {
  bool perspective = false;
  double s = 1, N = 1, F = 1;
  TvrM4x3 D;
  TvrM4x3 P;
};

// Collects the steps between the two space numbers, each taken only if its boundary lies between a
// and b. A missing view, studio, camera or map leaves its step at identity, so callers establish
// the path first. The forward and inverse transforms both build on the result.
Parts parts_of(void* lower, int32_t a, void* higher, int32_t b, TvrView* view,
               const TvrViewMap* map) {
  Parts r;
  tvrM4x3Identity(&r.D);
  tvrM4x3Identity(&r.P);
  TvrCamera* cam = first_camera(view);
  // Crossing from camera (30) to 3-D image (40) needs the perspective block only for a camera of
  // kind 1. A near distance of 0 is excluded because it is a divisor here and in the matrix.
  if (a < 40 && 40 <= b && cam && cam->kind == 1 && cam->near_distance != 0.0) {
    r.perspective = true;
    r.N = cam->near_distance;
    r.F = cam->far_distance;
    r.s = cam->focal / r.N;
  }
  if (a < 30) {
    if (a <= 0) {
      void* obj = lower;
      // Space numbers of nodes count depth, so the counter climbs with the hosts. From -2 to 0 the
      // nodes at -2 and -1 are multiplied and the target node is not; from -2 to the scene (10)
      // the node at 0 is included too.
      for (int32_t counter = a; counter != b && counter <= 0 && is_node(obj); ++counter) {
        auto* node = static_cast<TvrNode*>(obj);
        if (node->ref) r.D = mult3(r.D, node->ref->placement);
        if (node->placement) r.D = mult3(r.D, *node->placement);
        obj = host_of(node);
      }
    }
    TvrStudio* studio = view ? view->studio : nullptr;
    if (studio) {
      // The derived matrix leads from render room to studio, the placement from scene to studio. A
      // path from scene to render room therefore goes up by the placement and back down by the
      // inverse of derived.
      if (a == 15) r.D = mult3(r.D, studio->derived);
      if (a <= 14 && b > 14) r.D = mult3(r.D, studio->placement);
      if (b == 15) r.D = mult3(r.D, inverse3(studio->derived));
    }
    if (b >= 30 && cam) r.D = mult3(r.D, cam->placement);
  }
  if (b > 40) {
    // Eye 0 is used, so stereo offsets do not enter the transform.
    if (a < 50 && 50 <= b && view) {
      TvrM4x3 pic;
      itvrViewComputePictureMatrix(view, 0, &pic);
      r.P = mult3(r.P, pic);
    }
    if (a < 60 && 60 <= b && map) {
      TvrM4x3 m;
      tvrViewMapToM4x3(map, &m);
      r.P = mult3(r.P, m);
    }
    if (b == 70 && base_type(higher) == TVR_T_WINDOW) {
      TvrM4x3 m;
      itvrWindowApplyViewportMatrix(static_cast<TvrWindow*>(higher), &m);
      r.P = mult3(r.P, m);
    }
  }
  return r;
}

// Settles which view joins the two objects, then checks that each link of the chain really leads
// from lower to higher. A view already found is left in view_out even when a later check fails, so
// callers have to go by the status.
TvrStatus find_path(void* lower, int32_t ls, void* higher, int32_t hs, TvrViewref* ref,
                    TvrView** view_out) {
  *view_out = nullptr;
  if (hs < ls || (hs == ls && lower != higher)) return TVR_INVALID;
  auto* lower_view = static_cast<TvrView*>(itvrObjectGetView(lower));
  auto* higher_view = static_cast<TvrView*>(itvrObjectGetView(higher));
  TvrView* view = higher_view;
  void* document = nullptr;
  if (higher_view) {
    // An object that belongs to a view itself, such as a camera or picture, must belong to the
    // same one as the other object.
    if (lower_view && lower_view != higher_view) return TVR_INVALID;
  } else if (!(ls >= 60 || hs < 60)) {
    // Going from inside a view to a document or window needs the view reference: it names the view
    // and, through its host, the document the view is placed on.
    if (!ref || !ref->view) return TVR_INVALID;
    if (lower_view && lower_view != ref->view) return TVR_INVALID;
    view = ref->view;
    document = host_of(ref);
  }
  *view_out = view;
  if (hs == ls) return TVR_OK;
  // Between two nodes the higher one must be found among the hosts of the lower; reaching
  // something that is not a node means it is no ancestor.
  if (hs <= 0) {
    void* obj = lower;
    while (obj != higher) {
      if (!is_node(obj)) return TVR_INVALID;
      obj = host_of(obj);
      if (!obj) return TVR_INVALID;
    }
    return TVR_OK;
  }
  void* scene = nullptr;
  if (ls <= 0) {
    void* obj = lower;
    while (is_node(obj)) obj = host_of(obj);
    // The first host that is not a node is taken as the scene. For lower objects from the render
    // room upwards scene stays null, and the comparison with the view's scene is skipped.
    scene = obj;
  } else if (ls == 10) {
    scene = lower;
  }
  if (hs == 10 && higher != scene) return TVR_INVALID;
  if (scene && view && scene != view->scene) return TVR_INVALID;
  if (hs == 60 && higher != document) return TVR_INVALID;
  if (hs == 70) {
    // The window must show the document the path passes through: the lower object itself, or else
    // the host of the view reference.
    void* expected = ls == 60 ? lower : document;
    if (static_cast<TvrWindow*>(higher)->document != expected) return TVR_INVALID;
  }
  return TVR_OK;
}

}  // namespace

// ---- View and viewport matrices ----

void itvrViewComputePictureMatrix(const TvrView* view, int32_t eye, TvrM4x3* out) {
  tvrM4x3Identity(out);
  if (!view) return;
  double x = 0.0, y = 0.0;
  if (view->picture) {
    x = -view->picture->centre_x;
    y = -view->picture->centre_y;
  }
  if ((eye == 1 || eye == 2) && view->images[eye]) {
    x += view->images[eye]->offset[0];
    y += view->images[eye]->offset[1];
  }
  out->matrix[3][0] = x;
  out->matrix[3][1] = y;
  out->matrix[3][2] = 0.0;
  // The elements were written directly, so the data kept beside them has to be computed again.
  tvrM4x3ComputeData(out, 0, 1.0);
}

void itvrViewRefComputeViewportMatrix(const TvrViewref* ref, TvrM4x3* out) {
  tvrViewMapToM4x3(&ref->viewport, out);
}

void itvrWindowApplyViewportMatrix(const TvrWindow* window, TvrM4x3* out) {
  tvrViewMapToM4x3(&window->view_map, out);
}

void itvrWindowGetViewRefMatrix(const TvrWindow* window, const TvrViewref* ref,
                                TvrM4x3* window_out, TvrM4x3* composite) {
  TvrM4x3 w;
  itvrWindowApplyViewportMatrix(window, &w);
  if (window_out) tvrM4x3ToM4x3(&w, window_out);
  // The reference is read only for the composite; a caller wanting just the window matrix may pass
  // null for it.
  if (composite) {
    TvrM4x3 r;
    itvrViewRefComputeViewportMatrix(ref, &r);
    tvrM4x3MultM4x3(&r, &w, composite);
  }
}

int itvrWindowIntersectExtent(const TvrWindow* window, double* rect) {
  double w = window->matrices.extent[0], h = window->matrices.extent[1];
  const double extent[4] = {-w / 2, -h / 2, w / 2, h / 2};
  return tvri_rect_intersect(extent, rect, rect);
}

int itvrWindowIntersectDocument(const TvrWindow* window, const TvrM4x3* m, double* rect) {
  auto* doc = static_cast<const TvrDocument*>(window->document);
  return doc ? intersect_mapped(doc->width, doc->height, m, rect) : 0;
}

int itvrViewIntersectPicture(const TvrView* view, const TvrM4x3* m, double* rect) {
  return view->picture ? intersect_mapped(view->picture->width, view->picture->height, m, rect) : 0;
}

// Starts from the window's extent around the origin and cuts it down in turn by the redraw region,
// the document and the picture. An extent of 200 by 100 gives -100, -50, 100, 50, and a redraw
// region of 0, 0, 300, 300 leaves 0, 0, 100, 50. Both matrices must lead to window coordinates.
TvrStatus itvrWindowViewRefVisibleRect(const TvrWindow* window, const TvrView* view,
                                       const TvrM4x3* document_matrix,
                                       const TvrM4x3* picture_matrix, double* out) {
  double w = window->matrices.extent[0], h = window->matrices.extent[1];
  double rect[4] = {-w / 2, -h / 2, w / 2, h / 2};
  const double region[4] = {window->redraw_rect[0], window->redraw_rect[1],
                            window->redraw_rect[2], window->redraw_rect[3]};
  if (!tvri_rect_intersect(region, rect, rect) || !itvrWindowIntersectDocument(window, document_matrix, rect) ||
      !itvrViewIntersectPicture(view, picture_matrix, rect))
    return TVR_NOT_FOUND;
  // Copied only at the end, so a failed test leaves the caller's array untouched.
  for (int i = 0; i < 4; ++i) out[i] = rect[i];
  return TVR_OK;
}

// ---- Spaces of objects ----

int32_t itvrObjectGetSpace(void* object) {
  if (!object) return TVR_SPACE_NULL;
  switch (base_type(object)) {
    case TVR_T_WINDOW: return TVR_SPACE_WINDOW;
    case TVR_T_DOCUMENT: return TVR_SPACE_DOCUMENT;
    case TVR_T_PICTURE: return TVR_SPACE_PICTURE;
    case TVR_T_3DIMAGE: return TVR_SPACE_3DIMAGE;
    case TVR_T_CAMERA: return TVR_SPACE_CAMERA;
    case TVR_T_STUDIO: return TVR_SPACE_STUDIO;
    case TVR_T_RENDER_ROOM: return TVR_SPACE_RENDER_ROOM;
    case TVR_T_SCENE: case TVR_T_MDLSCHEME: return TVR_SPACE_SCENE;
    case TVR_T_NODE: {
      // One less for each node above it: a node hosted by the scene is 0, its child -1, a
      // grandchild -2. parts_of relies on this count for its climb.
      int32_t space = 0;
      for (void* p = host_of(object); is_node(p); p = host_of(p)) --space;
      return space;
    }
    default: return TVR_SPACE_NULL;
  }
}

// Scenes and nodes give null, as their hosts are not views; find_path ties them to a view by
// comparing their scene with the view's.
void* itvrObjectGetView(void* object) {
  if (!object) return nullptr;
  switch (base_type(object)) {
    case TVR_T_PICTURE: case TVR_T_CAMERA: case TVR_T_STUDIO: case TVR_T_3DIMAGE:
    case TVR_T_RENDER_ROOM:
      return host_of(object);
    default:
      return nullptr;
  }
}

TvrStatus itvrSpaceFindPath(void* lower, int32_t ls, void* higher, int32_t hs, TvrViewref* ref,
                            TvrView** view) {
  TvrView* v = nullptr;
  TvrStatus rc = find_path(lower, ls, higher, hs, ref, &v);
  if (view) *view = v;
  return rc;
}

// The result is D, then the perspective block, then P, in the order a point meets them on the way
// up.
void itvrSpaceTransformBetween(void* lower, int32_t a, void* higher, int32_t b, TvrView* view,
                               const TvrViewMap* map, TvrM4x4* out) {
  tvrM4x4Identity(out);
  if (a == b) return;
  Parts p = parts_of(lower, a, higher, b, view, map);
  TvrM4x4 m;
  tvrM4x4Identity(&m);
  if (p.perspective) {
    // A point at depth z gets w = z / N. With near 10, far 100 and focal 50, s is 5: depth 10 maps
    // to (55 * 10 - 500) / 1 = 50 and depth 100 to (5500 - 500) / 10 = 500, while x = 2 becomes 10
    // at the near depth and 1 at the far one.
    m.matrix[0][0] = m.matrix[1][1] = p.s;
    m.matrix[2][2] = (p.N + p.F) * p.s / p.N;
    m.matrix[2][3] = 1.0 / p.N;
    m.matrix[3][2] = -p.s * p.F;
    m.matrix[3][3] = 0.0;
    tvrM4x4ComputeData(&m);
  }
  m = mult(to4x4(p.D), m);
  *out = mult(m, to4x4(p.P));
}

// Each part is inverted by itself and the order is reversed: the page chain is undone first, then
// the perspective, then D.
void itvrSpaceTransformBetweenInverse(void* lower, int32_t a, void* higher, int32_t b,
                                      TvrView* view, const TvrViewMap* map, TvrM4x4* out) {
  tvrM4x4Identity(out);
  if (a == b) return;
  Parts p = parts_of(lower, a, higher, b, view, map);
  TvrM4x4 m;
  tvrM4x4Identity(&m);
  if (p.perspective) {
    // The exact inverse of the forward block. With the same numbers, x = 10 at depth 50 gives x =
    // 2, z = 10 and w = -50 / 500 + 1.1 = 1, the point it came from.
    m.matrix[0][0] = m.matrix[1][1] = 1.0 / p.s;
    m.matrix[2][2] = 0.0;
    m.matrix[2][3] = -1.0 / (p.s * p.F);
    m.matrix[3][2] = p.N;
    m.matrix[3][3] = (p.N + p.F) / p.F;
    tvrM4x4ComputeData(&m);
  }
  m = mult(m, to4x4(inverse3(p.D)));
  *out = mult(to4x4(inverse3(p.P)), m);
}

TvrStatus TvrObjectGetSpaceTransform(void* object, void* other, void* view_ref, double* out) {
  if (tvrGetStatus() > 3000) return TVR_FAILED;
  if (!object || !other || !out) return TVR_INVALID;
  int32_t s1 = itvrObjectGetSpace(object), s2 = itvrObjectGetSpace(other);
  if (s1 == TVR_SPACE_NULL || s2 == TVR_SPACE_NULL) return TVR_INVALID;
  // The transform is built from the view's first camera and the eye 0 picture matrix, so another
  // camera or image would get a result that is not its own.
  for (void* o : {object, other}) {
    int32_t t = base_type(o);
    auto* view = static_cast<TvrView*>(itvrObjectGetView(o));
    if (t == TVR_T_3DIMAGE && (!view || view->images[0] != o)) return TVR_INVALID;
    if (t == TVR_T_CAMERA && (!view || view->cameras[0] != o)) return TVR_INVALID;
  }
  auto* ref = static_cast<TvrViewref*>(view_ref);
  // Checked before find_path reads the view and the host from the reference.
  if (ref && tvrHeader(ref)->obj_type != TVR_T_VIEW_REF) return TVR_INVALID;
  TvrView* view = nullptr;
  TvrM4x4 m;
  // The path is always worked out from the smaller space number to the larger, and the inverse
  // serves the other direction. From window (70) to document (60), lower is the document and the
  // window matrix is inverted. Equal numbers pass only for the same object and give the identity.
  bool down = s2 < s1;
  void* lower = down ? other : object;
  void* higher = down ? object : other;
  int32_t ls = down ? s2 : s1, hs = down ? s1 : s2;
  TvrStatus rc = find_path(lower, ls, higher, hs, ref, &view);
  if (rc != TVR_OK) return rc;
  // The viewport applies only if the path runs through the reference's view; a reference to
  // another view does not affect the result.
  const TvrViewMap* map = ref && view == ref->view ? &ref->viewport : nullptr;
  if (down)
    itvrSpaceTransformBetweenInverse(lower, ls, higher, hs, view, map, &m);
  else
    itvrSpaceTransformBetween(lower, ls, higher, hs, view, map, &m);
  tvrM4x4ToAppM4x4(&m, out);
  return TVR_OK;
}
