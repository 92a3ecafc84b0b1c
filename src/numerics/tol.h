// Tolerant comparisons of doubles, rounding, clamping and small helpers.
// round_to_int rounds halves up (-2.5 -> -2); round_half_away (rot.h) rounds
// them away from zero. binomial_coefficient builds a table once per process
// (thread-safe).
#pragma once

// 1 when both |a|, |b| <= 1e-30; 0 when exactly one is; else |a-b| <= 1e-12|a|.
int real_equal_rel(double a, double b);
int real_equal_rel_tol(double a, double b, double tol);
int real_equal_abs_rel(double a, double b, double rel, double scale, double abs_tol);
int real_in_range_rel(double x, double lo, double hi);
int is_integer_rel(double x);
int round_to_int(double x);  // floor(x + 0.5)
double ceil_int_as_double(double x);
double ceil_tolerant(double x);  // forgives 1e-13 above a whole number
int clamp_to_int(double x);      // range +-1234567890
int keep_larger_magnitude(double *v, double x);
double integer_power(double x, int n);
double binomial_coefficient(int n, int k);
double max_abs_value(int count, const double *values);
double vector_length_or_one(const double *v);  // 1 for NULL
