// Standard view orientations as pure rotation matrix4s (row vectors): the
// trimetric and isometric views and a custom pair of rotations.
//
// The angles are fixed constants used exactly as written (the isometric view
// is therefore not exactly onto the z axis), and the custom angles are
// stored with the degree factor 0.017453. The mode and the custom rotations
// are process-wide plain data without a lock: one thread at a time.
#pragma once

enum {
  VIEW_ORIENTATION_CUSTOM = -1,
  VIEW_ORIENTATION_ISOMETRIC = 0,
  VIEW_ORIENTATION_TRIMETRIC = 1,
};

void make_trimetric_matrix(double *out);
void make_isometric_matrix(double *out);
// By the stored mode; any other mode leaves out untouched. Returns 0.
int make_view_orientation_matrix(double *out);
// which 1 or 2 selects the rotation; angle in degrees; NULL axis stores 0.
void set_custom_view_rotation(double angle, const double *axis, int which);
int get_view_orientation_mode();
void set_view_orientation_mode(int mode);  // 2 stores -1
