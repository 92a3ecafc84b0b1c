// Identity tests of 4x4 transforms (row-major, 16 elements). A missing
// matrix counts as the identity; the last diagonal element may be 0, as
// placements without a projection part are stored.
#pragma once

int itvrTransformIsIdentity(const double* m);
int itvrTransformIsIdentityF(const float* m);
