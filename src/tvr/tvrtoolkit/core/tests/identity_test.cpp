// Identity tests of 4x4 transforms, double and float.
#include <gtest/gtest.h>

#include "tvr/tvrtoolkit/core/tvr_identity.h"

namespace {

TEST(TransformIdentity, DiagonalAndOffDiagonalElements) {
  struct Case {
    const char* what;
    int at;       // element changed from the identity, -1 none
    double value;
    int identity;
  };
  const Case kCases[] = {
      {"the identity", -1, 0, 1},
      {"last diagonal element 0", 15, 0, 1},
      {"last diagonal element 2", 15, 2, 0},
      {"a scaled axis", 5, 2, 0},
      {"a translation", 12, 1, 0},
      {"a projective part", 3, 0.5, 0},
      {"a tiny rotation", 1, 1e-12, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float f[16];
    if (c.at >= 0) m[c.at] = c.value;
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
    EXPECT_EQ(itvrTransformIsIdentity(m), c.identity);
    EXPECT_EQ(itvrTransformIsIdentityF(f), c.identity);
  }
  EXPECT_EQ(itvrTransformIsIdentity(nullptr), 1);
  EXPECT_EQ(itvrTransformIsIdentityF(nullptr), 1);
}

}  // namespace
