// Texture placements: values, the coordinate transform, projections.
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// Holds texture placements: the factors that lay a texture out, the 4 x 4 coordinate matrix built
// from them, and an optional projection that derives coordinates from vertex positions. Setters
// for scale, angle, offset and repeat store their factors and rebuild the matrix, while
// TvrTexplaceSetMatrix writes it directly. Changing the projection also discards the cached UV
// outline and calls the installed window hook. RevNumber rises with changes, so a reader can
// compare it with an earlier value. The ID counter and the hook are shared by all placements and
// are atomic.
std::atomic<int32_t> g_next_id{0};
std::atomic<TvrMarkWindowsFn> g_mark_windows{nullptr};

constexpr double kRadiansPerDegree = 0.017453292519943295;

typedef double Mat[4][4];

void identity(Mat m) {
  memset(m, 0, sizeof(Mat));
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
}

// Builds the product in a local matrix, so out may be the same as a or b; then() relies on that.
void multiply(const Mat a, const Mat b, Mat out) {
  Mat r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
      r[i][j] = s;
    }
  memcpy(out, r, sizeof(Mat));
}

// Points are row vectors, so multiplying on the right makes step act after everything already in
// acc.
void then(Mat acc, const Mat step) { multiply(acc, step, acc); }

// The offsets sit in the last row, as row vectors require.
void translation(Mat m, double u, double v) {
  identity(m);
  m[3][0] = u;
  m[3][1] = v;
}

bool matrices_equal(const double* a, const double* b) {
  for (int i = 0; i < 16; ++i) {
    // The tolerance is relative for large entries and absolute below 1: 1000 and 1000.0000005
    // differ by 5e-7, within 1e-6, and match; 0 and 1e-8 do not.
    double scale = std::fmax(1.0, std::fmax(std::fabs(a[i]), std::fabs(b[i])));
    if (std::fabs(a[i] - b[i]) > 1e-9 * scale) return false;
  }
  return true;
}

TvrStatus begin(TvrTexplace* p) { return itvrObjectBeginChange(p, TVR_T_TEXPLACE); }
TvrStatus reading(const TvrTexplace* p) { return itvrObjectCheckReadable(p, TVR_T_TEXPLACE); }

void mark_windows() {
  // Loaded once into a local, so replacing the hook between the test and the call cannot lead to a
  // null call.
  if (TvrMarkWindowsFn fn = g_mark_windows.load()) fn();
}

// The projection part shared by the setter and the copy.
void apply_projection(TvrTexplace* p, int32_t kind, const double* matrix16) {
  // Returns before the matrix is looked at, since the setter allows a null one for this kind. The
  // stored coord_system stays as it was.
  if (kind == TVR_TEXGEN_NONE) {
    p->coord_gen_type = TVR_TEXGEN_NONE;
    return;
  }
  // An unchanged projection keeps the outline and the revision and does not call the hook.
  if (kind == p->coord_gen_type && matrices_equal(matrix16, &p->coord_system[0][0])) return;
  itvrTexplaceResetOutline(p);
  mark_windows();
  p->coord_gen_type = kind;
  memcpy(p->coord_system, matrix16, sizeof p->coord_system);
  p->RevNumber++;
}

}  // namespace

void itvrTexplaceSetMarkWindowsHook(TvrMarkWindowsFn fn) { g_mark_windows.store(fn); }

// Rebuilds the matrix from the factors alone, overwriting one stored by TvrTexplaceSetMatrix. The
// order is fixed: scale and rotate about the centre (0.5, 0.5), subtract the offset, then flip.
void itvrTexplaceUpdateTransform(TvrTexplace* p) {
  Mat acc, step;
  // Moves the centre to the origin. With scale 2 and nothing else, u = 1 becomes 0.5, then 1, then
  // 1.5 after moving back, so 0..1 maps to -0.5..1.5 and the centre stays put.
  translation(acc, -0.5, -0.5);
  identity(step);
  step[0][0] = p->scale[0];
  step[1][1] = p->scale[1];
  then(acc, step);
  // A positive angle turns u towards v: at 90 degrees (1, 0.5) goes to (0.5, 1).
  double a = p->rotation * kRadiansPerDegree;
  identity(step);
  step[0][0] = std::cos(a);
  step[0][1] = std::sin(a);
  step[1][0] = -std::sin(a);
  step[1][1] = std::cos(a);
  then(acc, step);
  translation(step, 0.5, 0.5);
  then(acc, step);
  // Subtracted, so an offset of 0.25 takes u = 0.25 to 0.
  translation(step, -p->translate[0], -p->translate[1]);
  then(acc, step);
  // Only the value 1 flips. Flips come after the offset: with offset 0.25 and a u flip, u = 0.25
  // becomes 0 and then 1.
  if (p->flip[1] == 1) {  // v := 1 - v
    identity(step);
    step[1][1] = -1.0;
    step[3][1] = 1.0;
    then(acc, step);
  }
  if (p->flip[0] == 1) {  // u := 1 - u
    identity(step);
    step[0][0] = -1.0;
    step[3][0] = 1.0;
    then(acc, step);
  }
  // Pins the last column to exact affine values.
  acc[0][3] = acc[1][3] = acc[2][3] = 0.0;
  acc[3][3] = 1.0;
  memcpy(p->texture_coord_transform, acc, sizeof acc);
}

void itvrTexplaceResetOutline(TvrTexplace* p) {
  p->UVOutlineValid = 0;
  p->UVRevNumber++;
  // An inverted box stands for empty: the first point merged by minimum and maximum replaces both
  // ends.
  p->UVOutline.umin = p->UVOutline.vmin = 1.0e8f;
  p->UVOutline.umax = p->UVOutline.vmax = -1.0e8f;
}

// Takes the position into the projection's own system, then derives u and v there. Angles are in
// radians and are not scaled to 0..1. Without a projection it fails and leaves u and v unwritten.
TvrStatus itvrTexplaceProjectVertex(const TvrTexplace* p, const float* position, float* u, float* v) {
  if (!p || !position || !u || !v) return TVR_FAILED;
  double q[3];
  for (int j = 0; j < 3; ++j)
    q[j] = position[0] * p->coord_system[0][j] + position[1] * p->coord_system[1][j] +
           position[2] * p->coord_system[2][j] + p->coord_system[3][j];
  switch (p->coord_gen_type) {
    case TVR_TEXGEN_PLANAR:
      *u = static_cast<float>(q[0]);
      *v = static_cast<float>(q[1]);
      return TVR_OK;
    case TVR_TEXGEN_SPHERICAL: {
      // On the axis the angle around it is undefined, so u is fixed at 0. For (0, 0, 5) that gives
      // u = 0 and v = pi/2; for (1, 1, 0) u is pi/4 and v is 0.
      bool axis = q[0] == 0.0 && q[1] == 0.0;
      *u = axis ? 0.0f : static_cast<float>(std::atan2(q[1], q[0]));
      *v = axis && q[2] == 0.0 ? 0.0f : static_cast<float>(std::atan2(q[2], std::hypot(q[0], q[1])));
      return TVR_OK;
    }
    case TVR_TEXGEN_CYLINDRICAL:
      *u = q[0] == 0.0 && q[1] == 0.0 ? 0.0f : static_cast<float>(std::atan2(q[1], q[0]));
      *v = static_cast<float>(q[2]);
      return TVR_OK;
    default:
      return TVR_FAILED;
  }
}

// ---- Calls ----

TvrStatus TvrTexplaceCreate(TvrTexplace** out) {
  // Past this check the output is nulled first, so a failed creation leaves null rather than a
  // stale pointer.
  if (!out) return TVR_FAILED;
  *out = nullptr;
  void* made = nullptr;
  if (itvrObjectInit(itvrGetContext(), &made, TVR_T_TEXPLACE) != TVR_OK) return TVR_FAILED;
  auto* p = static_cast<TvrTexplace*>(made);
  p->RevNumber = 1;
  p->ID = g_next_id.fetch_add(1);
  p->texref_id = -1;
  p->intensity = 1.0;
  // Must be set before the transform is built, as a scale of 0 would collapse all coordinates onto
  // one point.
  p->scale[0] = p->scale[1] = 1.0;
  p->coord_gen_type = TVR_TEXGEN_NONE;
  identity(p->coord_system);
  itvrTexplaceUpdateTransform(p);
  itvrTexplaceResetOutline(p);
  *out = p;
  return TVR_OK;
}

TvrStatus TvrTexplaceDelete(TvrTexplace* placement) {
  TvrStatus rc = begin(placement);
  if (rc != TVR_OK) return rc;
  void* h = placement;
  return itvrObjectFree(&h);
}

// Expects the placement parameter to be named p. The body may hold several statements, but a comma
// outside parentheses would split the macro argument. The revision rises even when the new value
// equals the old.
#define TEXPLACE_SETTER(body)          \
  TvrStatus rc = begin(p);             \
  if (rc != TVR_OK) return rc;         \
  body;                                \
  p->RevNumber++;                      \
  return TVR_OK

// The out argument is a condition, so paired getters pass u && v and write neither value if one
// pointer is null.
#define TEXPLACE_GETTER(out, body)     \
  TvrStatus rc = reading(p);           \
  if (rc != TVR_OK) return rc;         \
  if (!(out)) return TVR_NULL_OUTPUT;  \
  body;                                \
  return TVR_OK

TvrStatus TvrTexplaceSetFactor(TvrTexplace* p, double intensity) {
  TEXPLACE_SETTER(p->intensity = intensity);
}
TvrStatus TvrTexplaceGetFactor(const TvrTexplace* p, double* out) {
  TEXPLACE_GETTER(out, *out = p->intensity);
}
TvrStatus TvrTexplaceSetScale(TvrTexplace* p, double u, double v) {
  TEXPLACE_SETTER(p->scale[0] = u; p->scale[1] = v; itvrTexplaceUpdateTransform(p));
}
TvrStatus TvrTexplaceGetScale(const TvrTexplace* p, double* u, double* v) {
  TEXPLACE_GETTER(u && v, *u = p->scale[0]; *v = p->scale[1]);
}
TvrStatus TvrTexplaceSetAngle(TvrTexplace* p, double degrees) {
  TEXPLACE_SETTER(p->rotation = degrees; itvrTexplaceUpdateTransform(p));
}
TvrStatus TvrTexplaceGetAngle(const TvrTexplace* p, double* out) {
  TEXPLACE_GETTER(out, *out = p->rotation);
}
TvrStatus TvrTexplaceSetOffset(TvrTexplace* p, double u, double v) {
  TEXPLACE_SETTER(p->translate[0] = u; p->translate[1] = v; itvrTexplaceUpdateTransform(p));
}
TvrStatus TvrTexplaceGetOffset(const TvrTexplace* p, double* u, double* v) {
  TEXPLACE_GETTER(u && v, *u = p->translate[0]; *v = p->translate[1]);
}
TvrStatus TvrTexplaceSetRepeat(TvrTexplace* p, int16_t flip_u, int16_t flip_v) {
  TEXPLACE_SETTER(p->flip[0] = flip_u; p->flip[1] = flip_v; itvrTexplaceUpdateTransform(p));
}
TvrStatus TvrTexplaceGetRepeat(const TvrTexplace* p, int16_t* flip_u, int16_t* flip_v) {
  TEXPLACE_GETTER(flip_u && flip_v, *flip_u = p->flip[0]; *flip_v = p->flip[1]);
}
TvrStatus TvrTexplaceSetMode(TvrTexplace* p, int32_t boundary_type) {
  TEXPLACE_SETTER(p->boundary_type = boundary_type);
}
TvrStatus TvrTexplaceGetMode(const TvrTexplace* p, int32_t* out) {
  TEXPLACE_GETTER(out, *out = p->boundary_type);
}
TvrStatus TvrTexplaceSetIndex(TvrTexplace* p, int32_t texref_id) {
  TEXPLACE_SETTER(p->texref_id = texref_id);
}
TvrStatus TvrTexplaceGetIndex(const TvrTexplace* p, int32_t* out) {
  TEXPLACE_GETTER(out, *out = p->texref_id);
}

TvrStatus TvrTexplaceSetMatrix(TvrTexplace* p, const double* matrix16) {
  TvrStatus rc = begin(p);
  if (rc != TVR_OK) return rc;
  if (!matrix16) return TVR_INVALID;
  // A matching matrix leaves the revision alone. A stored one lasts until the next scale, angle,
  // offset or repeat call, and the factors are not updated to agree with it.
  if (matrices_equal(matrix16, &p->texture_coord_transform[0][0])) return TVR_OK;
  memcpy(p->texture_coord_transform, matrix16, sizeof p->texture_coord_transform);
  p->RevNumber++;
  return TVR_OK;
}

TvrStatus TvrTexplaceGetMatrix(const TvrTexplace* p, double* matrix16) {
  TEXPLACE_GETTER(matrix16, memcpy(matrix16, p->texture_coord_transform, sizeof p->texture_coord_transform));
}

TvrStatus TvrTexplaceSetProjection(TvrTexplace* p, int32_t kind, const double* matrix16) {
  TvrStatus rc = begin(p);
  if (rc != TVR_OK) return rc;
  // The range test relies on the planar kind being the lowest value and the none kind the highest.
  if (kind < TVR_TEXGEN_PLANAR || kind > TVR_TEXGEN_NONE) return TVR_INVALID;
  if (kind != TVR_TEXGEN_NONE && !matrix16) return TVR_INVALID;
  apply_projection(p, kind, matrix16);
  return TVR_OK;
}

TvrStatus TvrTexplaceGetProjection(const TvrTexplace* p, int32_t* kind, double* matrix16) {
  TvrStatus rc = reading(p);
  if (rc != TVR_OK) return rc;
  if (kind) *kind = p->coord_gen_type;
  // Without a projection the caller's matrix is left untouched, so kind should be checked before
  // using it.
  if (matrix16 && p->coord_gen_type != TVR_TEXGEN_NONE)
    memcpy(matrix16, p->coord_system, sizeof p->coord_system);
  return TVR_OK;
}

// Copies values but not the ID, so the target keeps its identity.
TvrStatus TvrTexplaceCopy(const TvrTexplace* source, TvrTexplace* target) {
  TvrStatus rc = reading(source);
  if (rc == TVR_OK) rc = reading(target);
  if (rc != TVR_OK) return rc;
  if (source == target) return TVR_OK;
  target->intensity = source->intensity;
  memcpy(target->scale, source->scale, sizeof target->scale);
  target->rotation = source->rotation;
  memcpy(target->flip, source->flip, sizeof target->flip);
  memcpy(target->translate, source->translate, sizeof target->translate);
  target->boundary_type = source->boundary_type;
  target->texref_id = source->texref_id;
  // Copied rather than rebuilt, so a matrix set by TvrTexplaceSetMatrix survives the copy.
  memcpy(target->texture_coord_transform, source->texture_coord_transform,
         sizeof target->texture_coord_transform);
  target->UVRevNumber = source->UVRevNumber;
  target->UVOutline = source->UVOutline;
  target->UVOutlineValid = source->UVOutlineValid;
  // Comes after the outline copy because a differing projection resets the outline, and that reset
  // has to win. RevNumber then rises by 2 in all, otherwise by 1.
  apply_projection(target, source->coord_gen_type, &source->coord_system[0][0]);
  target->RevNumber++;
  return TVR_OK;
}

void itvrTexplaceRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_TEXPLACE, "TVR_T_TEXPLACE", sizeof(TvrTexplace), 1);
}
