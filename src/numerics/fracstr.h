// Decimal numbers as text of a whole number and a common fraction of a given
// largest denominator (2 1/2, 3/8), optionally with the whole number split
// into a larger unit and a remainder (2'6-1/2"). In mode 1 the joint
// between a whole part that ends in a unit separator and the fraction
// follows the host's answer through the function bound as
// "is_cur_dwg_version_attr_629843" (looked up once).
//
// Output buffers are 16-bit text of out_size units (terminator included);
// longer text is cut to fit.
#pragma once

#include "basictk/baselib/wchar16.h"

// 0, 154 (E_NOT_EXACT) when the fraction was rounded, 26 (QOR_E_ABORT) when
// the denominator is 0 or the value is not finite (out = "%lf" of the value).
// A negative value is written with its sign: -2 1/2, -1/4.
int decimal_to_fracstring(double value, int denominator, int group, const char *group_separator,
                          const char *suffix, int mode, wchar16 *out, int out_size);

// whole = sign * whole units of |value|, numerator/denominator the nearest
// fraction of the rest, reduced; a fraction that rounds up to 1 carries into
// the whole part. Outputs other than whole may be null. 0 exact, 154 not.
int split_fraction(double value, int denominator, double *whole, char *sign, int *numerator,
                   int *out_denominator);

// The whole-number text of whole (empty for 0), split by group when group >= 2
// and whole >= group; *ends_in_number tells whether it ends in a digit
// group (a remainder) rather than in the separator.
void format_whole_part(double whole, int group, const wchar16 *group_separator,
                       int *ends_in_number, int mode, wchar16 *out, int out_size);
