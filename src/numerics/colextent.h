// The column extent linear program: the largest value of e*s + f*t over the
// part of the triangle domain s >= 0, t >= 0, s + t <= 1 that lies between
// u_lo <= a*s + b*t <= u_hi and v_lo <= c*s + d*t <= v_hi.
#pragma once

// Returns 0 with *out = the maximum; 4 (E_NOT_FOUND) when the region is
// empty as far as the pivoting can tell or the iteration limit (20 pivots)
// is reached. *out is written only on 0. No allocation.
int tq_simplex(double a, double b, double c, double d, double e, double f,
               double u_lo, double u_hi, double v_lo, double v_hi, double *out);
