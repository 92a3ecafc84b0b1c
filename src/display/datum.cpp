/*
 * Turns datum features and dimensions into primitives recorded in a GPU segment. The public
 * recording functions copy their input into a record on the stack, and record() adds kind,
 * identifier, name and font. itvrDatumRecord then checks the kind, makes the segment and passes
 * the record with its draw function to TvrSegmentRecordPrimdata. Since the record is a local, the
 * draw function must be done with it before that call returns. The draw functions stop at the
 * first non-zero status and return it. itvrVykdlInitialize has to run earlier, because points
 * refer to symbol 2 and colours are looked up by name.
 */
#include "display/datum.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "display/conv_rd.h"
#include "display/picture.h"
#include "numerics/angle.h"
#include "numerics/rot.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "tvr/tvrtoolkit/scene/tvr_symbol.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"

namespace {

// The output must not be the same array as an input: out[0] is written before a[0] and b[0] are
// read for the other components.
void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double norm2(const double v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

int line(TvrPrimdataGroup* g, const double a[3], const double b[3]) {
  const double p[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
  const int32_t n = 2;
  return itvrConvRDCreateMultiPolyline(g, 1, &n, p);
}

// The output needs room for DATUM_NAME (80) characters. At most 79 are kept, as the last element
// is forced to zero, and a null input gives an empty string.
void copy_name(wchar16* out, const wchar16* in) {
  out[0] = 0;
  if (in) wstr_ncopy(out, in, DATUM_NAME);
  out[DATUM_NAME - 1] = 0;
}

// Identity axes times scale, origin at.
void placed_at(const double at[3], double scale, double m[4][3]) {
  // Clears twelve doubles, so the caller must pass a full 4 by 3 matrix. Rows 0 to 2 are the axes
  // and row 3 the origin: scale 0.1 at (1, 2, 3) gives (0.1, 0, 0), (0, 0.1, 0), (0, 0, 0.1), (1,
  // 2, 3).
  std::memset(m, 0, sizeof(double) * 12);
  for (int c = 0; c < 3; ++c) {
    m[c][c] = scale;
    m[3][c] = at[c];
  }
}

// An unknown colour name is not an error here; the word is then 0.
uint32_t color_index(const wchar16* name) {
  TvrColorref* c = nullptr;
  uint32_t word = 0;
  if (TvrColorrefFind(name, &c) == 0 && c) TvrColorrefGetIndex(c, &word);
  return word;
}

int draw_label(TvrPrimdataGroup* g, void* font, const wchar16* text, const double anchor[3],
               const double* offset) {
  double m[4][3];
  placed_at(anchor, 1.0, m);
  int rc = itvrConvRDSetMSSpec(g, 0, offset ? 0 : 1, 1, 70, m);
  if (rc == 0) rc = itvrConvRDSetTextFont(g, font);
  if (rc == 0) rc = itvrConvRDSetTextColor(g, color_index(u"DatumColor"));
  if (rc == 0) rc = itvrConvRDSetTextHeight(g, offset ? 0.15 : 0.1);
  if (rc == 0) rc = itvrConvRDCreateText(g, text, offset ? offset : anchor);
  return rc;
}

// " " and the name, with a font and a name only.
int name_label(TvrPrimdataGroup* g, const TvrDatumRecord* r, const double anchor[3]) {
  // A missing font or empty name counts as success, so callers can end with this call
  // unconditionally.
  if (!r->font || !r->name[0]) return 0;
  // One element longer than a name: the blank takes index 0 and copy_name fills the 80 elements
  // after it.
  wchar16 text[DATUM_NAME + 1] = {u' '};
  copy_name(text + 1, r->name);
  return draw_label(g, r->font, text, anchor, nullptr);
}

int draw_csys(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* rec) {
  auto* r = static_cast<TvrDatumRecord*>(rec);
  double m[4][3];
  placed_at(r->origin, 1.0, m);
  // The placement moves the origin to the feature's own, so the axis lines and letter offsets
  // below are relative to it.
  if (int rc = itvrConvRDSetMSSpec(g, 0, 0, 1, 70, m)) return rc;
  for (const double* v : {r->x_dir, r->y_dir, r->z_dir}) {
    double a[3], b[3];
    for (int c = 0; c < 3; ++c) {
      a[c] = -0.25 * v[c];
      b[c] = 0.25 * v[c];
    }
    if (int rc = line(g, a, b)) return rc;
  }
  // Without a font the three lines are the whole drawing. The letters come after the lines because
  // draw_label sets a placement of its own.
  if (!r->font) return 0;
  const wchar16* names[3] = {u"x", u"y", u"z"};
  const double* axes[3] = {r->x_dir, r->y_dir, r->z_dir};
  for (int k = 0; k < 3; ++k) {
    const double end[3] = {0.25 * axes[k][0], 0.25 * axes[k][1], 0.25 * axes[k][2]};
    if (int rc = draw_label(g, r->font, names[k], r->origin, end)) return rc;
  }
  return name_label(g, r, r->origin);
}

int draw_point(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* rec) {
  auto* r = static_cast<TvrDatumRecord*>(rec);
  int rc = itvrConvRDSetPointSize(g, 0.05, 70);
  if (rc == 0) rc = itvrConvRDCreatePoints(g, 1, r->point);
  if (rc == 0) rc = itvrConvRDSetTextColor(g, 0x7fffff00u);
  // This local hides the cross() function for the rest of the body. Symbol 2 must have been
  // registered by itvrVykdlInitialize; if the lookup fails, its status ends the drawing before the
  // name.
  TvrSegment* cross = nullptr;
  if (rc == 0) rc = TvrSymbolFind(2, &cross);
  if (rc == 0) {
    double m[4][3];
    // Symbol 2 spans -0.5 to 0.5 in its own units, so a scale of 0.1 makes it reach 0.05 either
    // side of the point.
    placed_at(r->point, 0.1, m);
    rc = itvrConvRDCreateSymbolRef(g, 0, 1, 1, 70, m, cross);
  }
  return rc ? rc : name_label(g, r, r->point);
}

int draw_plane(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* rec) {
  auto* r = static_cast<TvrDatumRecord*>(rec);
  // Pairs of corner indices for the four edges, beginning with the closing edge from corner 3 to
  // corner 0. The corners must therefore be given in order around the outline.
  const int order[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
  for (const auto& e : order)
    if (int rc = line(g, r->corners[e[0]], r->corners[e[1]])) return rc;
  return name_label(g, r, r->corners[0]);
}

int draw_axis(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* rec) {
  auto* r = static_cast<TvrDatumRecord*>(rec);
  TvrLinestyle* style = nullptr;
  // The line style has to exist: if it is not found, neither the axis nor its name is recorded.
  int rc = TvrLinestyleFind(u"__tvr_predefined_linestyle_ctrlfont__", &style);
  if (rc == 0) rc = itvrConvRDSetLinestyle(g, style, 70);
  if (rc == 0) rc = itvrConvRDCreatePolyline(g, 2, &r->axis[0][0]);
  return rc ? rc : name_label(g, r, r->axis[1]);
}

int draw_curve(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* rec) {
  auto* r = static_cast<TvrDatumRecord*>(rec);
  // An empty curve succeeds with no primitives, and this test also keeps the index of the last
  // point below from going negative.
  if (r->point_count < 1 || !r->points) return 0;
  int rc = itvrConvRDCreatePolyline(g, r->point_count, r->points);
  // The name sits at the last point: with 3 points its coordinates start at element 6.
  return rc ? rc : name_label(g, r, r->points + 3 * static_cast<size_t>(r->point_count - 1));
}

// An arrow at `at` along `dir`, its other axes from `second`, drawn under a
// placement that is reset to the identity afterwards.
int draw_arrow(TvrPrimdataGroup* g, const double at[3], const double dir[3],
               const double second[3], bool tail) {
  double m[4][3];
  // Builds a right-handed frame with x along dir. For dir (1, 0, 0) and second (0, 1, 0), z is (0,
  // 0, 1) and y is (0, 1, 0). Neither vector need be of unit length, but they must not be
  // parallel, or z and y stay zero; the length tests only prevent a division by zero.
  double x[3] = {dir[0], dir[1], dir[2]}, z[3], y[3];
  double n = std::sqrt(norm2(x));
  if (n > 0)
    for (double& c : x) c /= n;
  cross(x, second, z);
  double nz = std::sqrt(norm2(z));
  if (nz > 0)
    for (double& c : z) c /= nz;
  cross(z, x, y);
  for (int c = 0; c < 3; ++c) {
    m[0][c] = x[c];
    m[1][c] = y[c];
    m[2][c] = z[c];
    m[3][c] = at[c];
  }
  int rc = itvrConvRDSetMSSpec(g, 0, 0, 1, 70, m);
  // Two closed triangles, one in the xy plane and one in the xz plane, so the head shows from more
  // than one side. The tip is at the origin and the barbs lie at x = 0.1, so the arrow points
  // against dir, and callers pass the direction from the tip back along the shaft.
  const double heads[24] = {0, 0, 0, 0.1, 0.02, 0, 0.1, -0.02, 0, 0, 0, 0,
                            0, 0, 0, 0.1, 0, 0.02, 0.1, 0, -0.02, 0, 0, 0};
  const int32_t four[2] = {4, 4};
  if (rc == 0) rc = itvrConvRDCreateMultiPolyline(g, 2, four, heads);
  if (rc == 0 && tail) {
    // The tail starts at the tip and runs 0.3 along dir, 0.2 past the end of the head.
    const double t[6] = {0, 0, 0, 0.3, 0, 0};
    rc = itvrConvRDCreatePolyline(g, 2, t);
  }
  // Callers go on to draw lines in model coordinates, which would otherwise be taken in the
  // arrow's frame.
  const double origin[3] = {0, 0, 0};
  placed_at(origin, 1.0, m);
  return rc ? rc : itvrConvRDSetMSSpec(g, 0, 0, 0, 70, m);
}

double distance(const double a[3], const double b[3]) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(norm2(d));
}

// The value text at the anchor: centred inside, beside a short leader
// outside (to the right for s >= 0).
int dimension_text(TvrPrimdataGroup* g, const TvrDatumRecord* r, const double anchor[3],
                   bool outside) {
  if (!r->font || !r->text[0]) return 0;
  double m[4][3];
  placed_at(anchor, 1.0, m);
  int rc = itvrConvRDSetMSSpec(g, 0, 1, 1, 70, m);
  if (rc != 0) return rc;
  auto* font = static_cast<TvrFont*>(r->font);
  double corners[12] = {};
  // The extent is measured at height 0.1, which must match the height set before the text is
  // created, or the centring and side offsets no longer fit. Corners 0 to 1 give the width and 1
  // to 2 the height.
  if ((rc = TvrFontGetTextExtent(r->text, font, 0.1, 0, 0, 1, 0, corners)) != 0) return rc;
  double width = distance(corners, corners + 3), height = distance(corners + 3, corners + 6);
  double at[3] = {-width / 2, -height / 2, 0};
  if (outside) {
    double space[12] = {};
    if ((rc = TvrFontGetTextExtent(u" ", font, 0.1, 0, 0, 1, 0, space)) != 0) return rc;
    double w = distance(space, space + 3);
    const double sign = r->s >= 0 ? 1 : -1;
    const double leader[6] = {0, 0, 0, sign * w, 0, 0};
    if ((rc = itvrConvRDCreatePolyline(g, 2, leader)) != 0) return rc;
    // The leader is one blank wide, and a third of a blank separates it from the text. On the left
    // the text's own width is subtracted too, so that it ends at the gap: with a blank of 0.03 and
    // a width of 0.3, x is 0.04 on the right and -0.34 on the left.
    at[0] = r->s >= 0 ? 4.0 / 3.0 * w : -4.0 / 3.0 * w - width;
  }
  if ((rc = itvrConvRDSetTextFont(g, r->font)) != 0) return rc;
  if ((rc = itvrConvRDSetTextColor(g, color_index(u"DimensionColor"))) != 0) return rc;
  if ((rc = itvrConvRDSetTextHeight(g, 0.1)) != 0) return rc;
  return itvrConvRDCreateText(g, r->text, at);
}

// The value -1 in a or b means "not given", and the offset is then derived so both feet lie on one
// arc around p3. With p1 at distance 2, p2 at 2.5, a = 1 and b = -1, the radius is 3 and b becomes
// 0.5. A given a decides the radius. The derived offset is written back to the record. dir1 and
// dir2 must be unit vectors pointing away from p3.
int angular(TvrPrimdataGroup* g, TvrDatumRecord* r) {
  double d1 = distance(r->p1, r->p3), d2 = distance(r->p2, r->p3), radius;
  if (r->a != -1) {
    radius = d1 + r->a;
    if (r->b == -1) r->b = radius - d2;
  } else {
    radius = d2 + r->b;
    r->a = radius - d1;
  }
  double w1[3], w2[3], c[3], j[3];
  for (int k = 0; k < 3; ++k) {
    // Witness lines overshoot the arc by a tenth of the offset; c and j are the feet on the arc
    // itself.
    w1[k] = r->p1[k] + 1.1 * r->a * r->dir1[k];
    w2[k] = r->p2[k] + 1.1 * r->b * r->dir2[k];
    c[k] = r->p1[k] + r->a * r->dir1[k];
    j[k] = r->p2[k] + r->b * r->dir2[k];
  }
  int rc = line(g, r->p1, w1);
  if (rc == 0) rc = line(g, r->p2, w2);
  // Tangents that lead from each foot into the angle, since an arrow's barbs extend along its
  // direction. With dir1 = x, dir2 = y and normal = z, t1 is (0, 1, 0) and t2 is (1, 0, 0).
  double back[3] = {-r->dir1[0], -r->dir1[1], -r->dir1[2]}, t1[3], t2[3];
  cross(back, r->normal, t1);
  cross(r->dir2, r->normal, t2);
  if (rc == 0) rc = draw_arrow(g, c, t1, r->normal, false);
  if (rc == 0) rc = draw_arrow(g, j, t2, r->normal, false);
  double angle = signed_angle_between_vectors(r->normal, r->dir1, r->dir2);
  double start = 0, end = angle, turn = 0;
  const double* from = c;
  if (r->t > 1) {
    end = r->t - 1;
    turn = r->t - 1;
    from = j;
  } else if (r->t < 0) {
    start = r->t;
    end = r->t + angle;
    turn = r->t;
  } else {
    turn = r->t * angle;
  }
  // The arc's frame has its x axis on dir1, so angle 0 is at the first foot and angles grow
  // towards dir2 about the normal.
  double place[4][3], y[3];
  cross(r->normal, r->dir1, y);
  for (int k = 0; k < 3; ++k) {
    place[0][k] = r->dir1[k];
    place[1][k] = y[k];
    place[2][k] = r->normal[k];
    place[3][k] = r->p3[k];
  }
  if (rc == 0) rc = itvrConvRDCreateArc(g, place, radius, start, end);
  double anchor[3];
  // The text anchor is a foot turned about the normal through p3. For t from 0 to 1 it is c turned
  // by that fraction of the angle, so t = 0.5 puts the text halfway along.
  rotate_point_about_axis(r->p3, r->normal, turn, from, anchor);
  return rc ? rc : dimension_text(g, r, anchor, r->t < 0 || r->t > 1);
}

int draw_dimension(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* rec) {
  auto* r = static_cast<TvrDatumRecord*>(rec);
  switch (r->subkind) {
    // Subkind -1 succeeds and leaves the segment without primitives, whereas an unlisted subkind
    // is an error.
    case -1: return 0;
    case 1: case 2: case 3: case 4: break;
    default: return TVR_UNKNOWN_KIND;
  }
  if (r->subkind == 2 || r->subkind == 3) {
    double n[3];
    // The result goes to a separate array because itvrRadialNormal copies its input to its output
    // with memcpy, which does not allow overlap. It is then stored in the record, as the arrows
    // below take their second axis from it.
    itvrRadialNormal(r->normal, r->dir1, n);
    std::memcpy(r->normal, n, sizeof n);
    int rc = 0;
    if (r->subkind == 3) {
      double start[3];
      // Subkind 3 has two arrows: the line starts a back from p1 along dir1, and the arrow there
      // faces the opposite way to the one at p2. Subkind 2 draws from p2 to p3 with one arrow.
      for (int k = 0; k < 3; ++k) start[k] = r->p1[k] - r->a * r->dir1[k];
      rc = line(g, start, r->p3);
      if (rc == 0) rc = draw_arrow(g, start, r->dir1, r->normal, false);
    } else {
      rc = line(g, r->p2, r->p3);
    }
    // The arrow at p2 has its barbs along dir1, or against it for subkind 3 or a negative b.
    const double sign = r->subkind == 3 || r->b < 0 ? -1 : 1;
    const double dir[3] = {sign * r->dir1[0], sign * r->dir1[1], sign * r->dir1[2]};
    if (rc == 0) rc = draw_arrow(g, r->p2, dir, r->normal, false);
    return rc ? rc : dimension_text(g, r, r->p3, true);
  }
  if (r->subkind == 4) return angular(g, r);
  TvrLinearDimension d;
  // Subkind 1, the only one left at this point. All geometry is computed first and the record is
  // not changed.
  itvrLinearDimension(r, &d);
  int rc = line(g, r->p1, d.witness_end[0]);
  if (rc == 0) rc = line(g, r->p2, d.witness_end[1]);
  if (rc == 0) rc = draw_arrow(g, d.c, d.arrow_dir[0], r->dir1, d.tail[0] != 0);
  if (rc == 0) rc = draw_arrow(g, d.j, d.arrow_dir[1], r->dir1, d.tail[1] != 0);
  if (rc == 0) rc = line(g, d.c, d.j);
  return rc ? rc : dimension_text(g, r, d.anchor, d.outside != 0);
}

// The eleven symbols, in symbol units; handle symbols (4 to 11) in colours A
// and B.
int draw_symbol(TvrPrimdataGroup* g, int32_t id, void*) {
  // The arrays hold point pairs or a closed outline within -0.5 to 0.5, so the placement of a
  // symbol reference sets its final size. The local cross hides the function of that name.
  const double plus[12] = {0, 0.5, 0, 0, -0.5, 0, 0.5, 0, 0, -0.5, 0, 0};
  const double cross[12] = {0.5, 0.5, 0, -0.5, -0.5, 0, 0.5, -0.5, 0, -0.5, 0.5, 0};
  const double square[15] = {-0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, -0.5, 0.5, 0, -0.5, -0.5, 0};
  const double origin[3] = {0, 0, 0};
  double circle_at[4][3];
  placed_at(origin, 1.0, circle_at);
  auto point = [&](double size) {
    int rc = itvrConvRDSetPointSize(g, size, 70);
    return rc ? rc : itvrConvRDCreatePoints(g, 1, origin);
  };
  auto circle = [&](double radius) {
    return itvrConvRDCreateArc(g, circle_at, radius, 0.0, 6.283185307179586);
  };
  // Phase 1 colours the body and phase 0 the outline, ring or inner dot. The colour stays in force
  // for what is recorded next, so each call must come just before its shape.
  auto color = [&](int phase) { return set_handle_color(g, id, phase); };
  int rc = 0;
  switch (id) {
    case 1: return itvrConvRDCreateMultiline(g, 2, plus);
    case 2: return itvrConvRDCreateMultiline(g, 2, cross);
    case 3: {
      double p[18];
      // Symbol 3 is the plus sign of symbol 1 with a third line along z: 12 doubles copied, then 6
      // more.
      std::memcpy(p, plus, sizeof plus);
      const double z[6] = {0, 0, 0.5, 0, 0, -0.5};
      std::memcpy(p + 12, z, sizeof z);
      return itvrConvRDCreateMultiline(g, 3, p);
    }
    case 4: case 5:
      if ((rc = color(1)) == 0) rc = itvrConvRDCreatePolygon(g, 4, square);
      if (rc == 0) rc = color(0);
      return rc ? rc : itvrConvRDCreatePolyline(g, 5, square);
    case 6: case 7:
      if ((rc = color(1)) == 0) rc = point(0.1);
      if (rc == 0) rc = color(0);
      return rc ? rc : circle(0.6);
    case 8: case 9:
      if ((rc = color(1)) == 0) rc = itvrConvRDCreatePolygon(g, 4, square);
      if (rc == 0) rc = color(0);
      return rc ? rc : point(0.05);
    case 10: case 11:
      // The large dot is recorded before the smaller one in the other colour, and the ring then
      // shares the small dot's colour.
      if ((rc = color(1)) == 0) rc = point(0.1);
      if (rc == 0) rc = color(0);
      if (rc == 0) rc = point(0.05);
      return rc ? rc : circle(0.61);
    // An identifier without a shape gives an empty symbol, not an error.
    default: return 0;
  }
}

// Fills in the fields common to all kinds, so callers set only their geometry. The name is copied,
// but the font pointer is stored as it is.
int record(TvrGPU* gpu, int32_t id, const wchar16* name, void* font, int kind, TvrDatumDrawFn fn,
           TvrDatumRecord* r) {
  r->kind = kind;
  r->segment_id = id;
  copy_name(r->name, name);
  r->font = font;
  return itvrDatumRecord(gpu, fn, r);
}

}  // namespace

void itvrLinearDimension(const TvrDatumRecord* r, TvrLinearDimension* o) {
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  double d1[3], d2[3];
  for (int k = 0; k < 3; ++k) {
    d1[k] = r->p3[k] - r->p1[k];
    d2[k] = r->p3[k] - r->p2[k];
  }
  // Distances from p1 and p2 to the dimension line through p3, measured along dir1, which must be
  // a unit vector. With p1 (0, 0, 0), p2 (4, 1, 0), p3 (2, 3, 0) and dir1 (0, 1, 0), g1 is 3 and
  // g2 is 2. The feet are then (0, 3, 0) and (4, 3, 0), and the witness lines end at y = 3.3 and
  // 3.2.
  double g1 = dot(r->dir1, d1), g2 = dot(r->dir1, d2);
  for (int k = 0; k < 3; ++k) {
    o->c[k] = r->p1[k] + g1 * r->dir1[k];
    o->j[k] = r->p2[k] + g2 * r->dir1[k];
    o->witness_end[0][k] = r->p1[k] + 1.1 * g1 * r->dir1[k];
    o->witness_end[1][k] = r->p2[k] + 1.1 * g2 * r->dir1[k];
  }
  // The limits t = 0 and t = 1 still count as inside.
  o->outside = r->t < 0 || r->t > 1;
  double sign = o->outside ? -1 : 1;
  for (int k = 0; k < 3; ++k) {
    // Inside, the barbs lead from each foot towards the other, given dir2 running from c to j;
    // outside, both are turned round.
    o->arrow_dir[0][k] = sign * r->dir2[k];
    o->arrow_dir[1][k] = -sign * r->dir2[k];
  }
  o->tail[0] = r->t < 0;
  o->tail[1] = r->t > 1;
  // The length is taken here, while c and j are still the true feet; one of them may be replaced
  // by the anchor at the end.
  double cj[3] = {o->j[0] - o->c[0], o->j[1] - o->c[1], o->j[2] - o->c[2]};
  double len = std::sqrt(norm2(cj));
  for (int k = 0; k < 3; ++k) {
    if (r->t >= 0 && r->t <= 1) o->anchor[k] = o->c[k] + r->t * len * r->dir2[k];
    else if (r->t > 1) o->anchor[k] = o->c[k] + (r->t - 1) * r->dir2[k];
    else o->anchor[k] = o->j[k] - r->t * r->dir2[k];
  }
  if (r->t > 1) std::memcpy(o->c, o->anchor, sizeof o->c);
  else if (r->t < 0) std::memcpy(o->j, o->anchor, sizeof o->j);
}

void itvrRadialNormal(const double normal[3], const double dir1[3], double out[3]) {
  std::memcpy(out, normal, sizeof(double) * 3);
  // The limit applies to the squared length, so a normal shorter than 1e-8 counts as missing. For
  // dir1 = (1, 0, 0) the first product is zero as well and the second gives (0, 0, -1). A zero
  // dir1 leaves the result zero, and the length test below avoids dividing by it.
  if (norm2(out) < 1e-16) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    cross(x, dir1, out);
    if (norm2(out) < 1e-16) cross(y, dir1, out);
  }
  double n = std::sqrt(norm2(out));
  if (n > 0)
    for (int c = 0; c < 3; ++c) out[c] /= n;
}

int set_handle_color(TvrPrimdataGroup* g, int32_t symbol, int phase) {
  // Even symbols are white in phase 1 and black in phase 0, odd ones the reverse. Symbols 4 and 5
  // thus share one shape with the colours swapped, as do 6 and 7, 8 and 9, 10 and 11.
  bool white = (symbol % 2 == 0) == (phase == 1);
  const double rgb[3] = {white ? 1.0 : 0.0, white ? 1.0 : 0.0, white ? 1.0 : 0.0};
  return itvrConvRDSetColorRGB(g, rgb);
}

int itvrVykdlInitialize() {
  // TvrIsInitialized answers 0 when the library is running, so non-zero is the failure case.
  if (TvrIsInitialized() != 0) return TVR_NOT_STARTED;
  tvri_picture_register_type();
  for (int id = 1; id <= DATUM_SYMBOLS; ++id) {
    TvrSegment* s = nullptr;
    // Symbols and colours are created only when the lookup fails, so a repeated call keeps those
    // already there.
    if (TvrSymbolFind(id, &s) != 0) TvrSymbolCreate(id, draw_symbol, nullptr, &s);
  }
  TvrColorref* c = nullptr;
  if (TvrColorrefFind(u"DatumColor", &c) != 0) TvrColorrefCreateRGB(u"DatumColor", 1, 1, 0, &c);
  if (TvrColorrefFind(u"DimensionColor", &c) != 0) TvrColorrefCreateRGB(u"DimensionColor", 1, 1, 1, &c);
  return 0;
}

// Releases nothing; it only reports whether the library is running.
int itvrVykdlTerminate() { return TvrIsInitialized() != 0 ? TVR_NOT_STARTED : 0; }

int itvrDatumRecord(TvrGPU* gpu, TvrDatumDrawFn fn, TvrDatumRecord* r) {
  if (!gpu || !r) return TVR_INVALID;
  int32_t kind = -1;
  int rc = TvrGPUGetKind(gpu, &kind);
  if (rc != 0) return rc;
  // The GPU must have been created with the same kind as the record. This is tested before the
  // kind itself, so an unsupported kind is reported as such only when both agree on it.
  if (kind != r->kind) return TVR_NO_SPACE_BELOW;  // 1016: a kind mismatch
  // Accepts kinds 5 to 9 and 15.
  if (r->kind < DATUM_CSYS || (r->kind >= 10 && r->kind <= 14) || r->kind > DATUM_DIMENSION)
    return TVR_NOT_FOUND;
  TvrSegment* seg = nullptr;
  if ((rc = TvrGPUCreateSegment(gpu, r->segment_id, &seg)) != 0) return rc;
  TvrColorref* color = nullptr;
  TvrColorrefFind(r->kind == DATUM_DIMENSION ? u"DimensionColor" : u"DatumColor", &color);
  // A colour that cannot be found is skipped and recording goes on, but failing to set one that
  // was found ends the call.
  if (color && (rc = TvrSegmentSetColorref(seg, color)) != 0) return rc;
  return TvrSegmentRecordPrimdata(seg, 16.0, fn, r);
}

int TvrDatumRecordCsys(TvrGPU* gpu, int32_t id, const wchar16* name, void* font,
                       const double origin[3], const double x_dir[3], const double y_dir[3]) {
  TvrDatumRecord r{};
  std::memcpy(r.origin, origin, sizeof r.origin);
  std::memcpy(r.x_dir, x_dir, sizeof r.x_dir);
  std::memcpy(r.y_dir, y_dir, sizeof r.y_dir);
  // The z axis is derived and not normalised, so x_dir and y_dir should be perpendicular unit
  // vectors for three axes of equal length.
  cross(x_dir, y_dir, r.z_dir);
  return record(gpu, id, name, font, DATUM_CSYS, draw_csys, &r);
}

int TvrDatumRecordPoint(TvrGPU* gpu, int32_t id, const wchar16* name, void* font, const double p[3]) {
  TvrDatumRecord r{};
  std::memcpy(r.point, p, sizeof r.point);
  return record(gpu, id, name, font, DATUM_POINT, draw_point, &r);
}

int TvrDatumRecordPlane(TvrGPU* gpu, int32_t id, const wchar16* name, void* font,
                        const double corners[4][3]) {
  TvrDatumRecord r{};
  std::memcpy(r.corners, corners, sizeof r.corners);
  return record(gpu, id, name, font, DATUM_PLANE, draw_plane, &r);
}

int TvrDatumRecordAxis(TvrGPU* gpu, int32_t id, const wchar16* name, void* font, const double p[2][3]) {
  TvrDatumRecord r{};
  std::memcpy(r.axis, p, sizeof r.axis);
  return record(gpu, id, name, font, DATUM_AXIS, draw_axis, &r);
}

int TvrDatumRecordCurve(TvrGPU* gpu, int32_t id, const wchar16* name, void* font, int32_t count,
                        const double* points) {
  // A count of zero is allowed, even with null points, and leads to a segment with no primitives.
  if (count < 0 || (count > 0 && !points)) return TVR_INVALID;
  TvrDatumRecord r{};
  // The record's pointer is not const, so it refers to a private copy, which lives until record()
  // has returned.
  std::vector<double> copy(points, points + static_cast<size_t>(count) * 3);
  r.point_count = count;
  r.points = copy.data();
  return record(gpu, id, name, font, DATUM_CURVE, draw_curve, &r);
}

int TvrDimensionRecord(TvrGPU* gpu, int32_t id, const wchar16* name, void* font, int32_t,
                       int32_t subkind, int32_t, const double p1[3], const double p2[3],
                       const double p3[3], const double dir1[3], const double dir2[3],
                       const double normal[3], double a, double b, double t, double s,
                       const wchar16* text) {
  // Drawing may overwrite a, b and normal, which affects this local record and not the caller's
  // arrays. The text is cut to 79 characters, like a name.
  TvrDatumRecord r{};
  r.subkind = subkind;
  std::memcpy(r.p1, p1, sizeof r.p1);
  std::memcpy(r.p2, p2, sizeof r.p2);
  std::memcpy(r.p3, p3, sizeof r.p3);
  std::memcpy(r.dir1, dir1, sizeof r.dir1);
  std::memcpy(r.dir2, dir2, sizeof r.dir2);
  std::memcpy(r.normal, normal, sizeof r.normal);
  r.a = a;
  r.b = b;
  r.t = t;
  r.s = s;
  copy_name(r.text, text);
  return record(gpu, id, name, font, DATUM_DIMENSION, draw_dimension, &r);
}
