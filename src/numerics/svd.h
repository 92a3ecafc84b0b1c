// Singular value decomposition A = U diag(w) V^T of a real m x n matrix with
// m >= n (one-sided Golub-Reinsch: Householder bidiagonalisation, then
// implicit-shift QR on the bidiagonal).
//
// a is m x n row-major and is overwritten with U; w (n doubles) receives the
// singular values, each >= 0, unsorted (each at the bidiagonal position it
// converged at); v (n x n row-major) receives V itself, not its transpose.
// Entries below 1e-12 of the largest entry are taken as exact zeros first.
//
// Statuses: 0 success; 24 (E_DATA_INSUFFIC) when m < n, nothing touched;
// 33 (E_CONVERGENCE) when a value needs a 30th iteration; 26 (QOR_E_ABORT)
// when the shift cannot be formed or the split search finds no stop (only
// non-finite data does that). On 26 and 33 the arrays hold partial results.
#pragma once

int singular_value_decomposition(double *a, int m, int n, double *w, double *v);

// 1 when the Householder sign rule is to tolerate pivots that are negative
// only by rounding (within 1e-12): the answer of the function bound as
// "should_stabilize_sign", fetched on the first call and kept. Unbound: 0.
int svd_should_stabilize_sign();
