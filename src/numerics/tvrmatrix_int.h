// Test seam of tvrmatrix.cpp: the 4x3 product's two builds, called directly
// whatever the processor would choose.
#pragma once

#include "numerics/tvrmatrix.h"

void tvri_m4x3_mult_plain(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out);
// False, and nothing done, where the processor lacks AVX.
bool tvri_m4x3_mult_wide(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out);
