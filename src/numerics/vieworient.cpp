// Standard view orientations.
#include "numerics/vieworient.h"

#include <cmath>

#include "numerics/dmat.h"
#include "numerics/vec.h"

namespace {
// Builds a view rotation from two successive axis rotations, chosen by a stored mode. The fixed
// views pass constants, while the custom view reads the stored axes and angles on each call.
// Setting a custom rotation does not select the custom mode; that takes a separate call, in either
// order.
int g_mode = VIEW_ORIENTATION_TRIMETRIC;
double g_axis1[3] = {1.0, 0.0, 0.0};
double g_axis2[3] = {0.0, 1.0, 0.0};
double g_angle1 = 0.0;
double g_angle2 = 0.0;

// out = R(a1, t1) * R(a2, t2): the first rotation applies first.
void two_rotations(const double *a1, double t1, const double *a2, double t2, double *out) {
  double r1[16], r2[16];
  axis_rotation_matrix4(a1, std::sin(t1), std::cos(t1), r1);
  axis_rotation_matrix4(a2, std::sin(t2), std::cos(t2), r2);
  matrix4_x_matrix4(r1, r2, out);
}

const double kX[3] = {1.0, 0.0, 0.0};
const double kY[3] = {0.0, 1.0, 0.0};
}  // namespace

void make_trimetric_matrix(double *out) { two_rotations(kX, 0.9, kY, -0.4, out); }

void make_isometric_matrix(double *out) { two_rotations(kY, -0.785394, kX, 0.6154696, out); }

int make_view_orientation_matrix(double *out) {
  switch (g_mode) {
    case VIEW_ORIENTATION_CUSTOM:
      two_rotations(g_axis1, g_angle1, g_axis2, g_angle2, out);
      break;
    case VIEW_ORIENTATION_ISOMETRIC:
      make_isometric_matrix(out);
      break;
    case VIEW_ORIENTATION_TRIMETRIC:
      make_trimetric_matrix(out);
      break;
    // An unknown mode also returns 0, so the caller cannot tell from the status that out was not
    // written.
    default:
      break;
  }
  return 0;
}

void set_custom_view_rotation(double angle, const double *axis, int which) {
  if (which != 1 && which != 2) return;
  copy_vector3(axis, which == 1 ? g_axis1 : g_axis2);
  (which == 1 ? g_angle1 : g_angle2) = angle * 0.017453;
}

int get_view_orientation_mode() { return g_mode; }

// Other values are stored unchecked.
void set_view_orientation_mode(int mode) { g_mode = mode == 2 ? VIEW_ORIENTATION_CUSTOM : mode; }
