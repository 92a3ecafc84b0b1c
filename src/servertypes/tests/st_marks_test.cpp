// The in-band marks of plain members as the accessors and setters of the
// generated code carry them (no structure of the interface modules has a
// real member, so the helpers are tested directly).
#include <gtest/gtest.h>

#include <bit>

#include "st_test_support.h"

namespace {

TEST(StMarks, RealMarksByBitPattern) {
  struct Case {
    uint64_t bits;
    int kind;
  };
  const Case kCases[] = {
      {0x5A1545D516DF5D06ull, xany::kUnset},
      {0x5A17A2ECC414A040ull, xany::kNull},
      {std::bit_cast<uint64_t>(1.5), xany::kReal},
      {0x5A17A2ECC414A041ull, xany::kReal},  // one unit above the null mark
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bits);
    xany v;
    stPut(v, std::bit_cast<xreal>(c.bits));
    EXPECT_EQ(v.kind(), c.kind);
    EXPECT_EQ(std::bit_cast<uint64_t>(stToReal(v)), c.bits) << "a mark survives the trip";
  }
}

TEST(StMarks, PlainMarksBothWays) {
  const xint kInts[] = {XINT_NULL, XINT_UNSET, 0, -1};
  for (xint i : kInts) {
    xany v;
    stPut(v, i);
    EXPECT_EQ(stToInt(v), i);
  }
  const xbool kBools[] = {XBOOL_NULL, XBOOL_UNSET, 0, 1};
  for (xbool b : kBools) {
    xany v;
    stPut(v, b);
    EXPECT_EQ(stToBool(v), b);
  }
  xany v;
  v.assignInt(1);
  EXPECT_EQ(sttest::raised([&] { stToBool(v); }), "ciplib::XTypeMismatch bool");
  EXPECT_EQ(sttest::raised([&] { stToReal(v); }), "ciplib::XTypeMismatch real");
  EXPECT_EQ(sttest::raised([&] { stToString(v); }), "ciplib::XTypeMismatch string");
  EXPECT_EQ(stNarrow(xstring()), nullptr);
}

}  // namespace
