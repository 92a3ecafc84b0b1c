// Dumps of primitive records as text, and the objects their persistence
// handlers add.
#include <gtest/gtest.h>

#include <string>

#include "tvr/tvrtoolkit/tests/prim_test_util.h"
#include "tvr/tvrtoolkit/tvr_propc.h"

namespace {

// Compares the text that itvrObjectDumpDefault prints for a record with the exact text expected.
// The dump goes to standard output, so dump() captures it; the check inside is a non-fatal EXPECT,
// which lets the capture end even when the call fails.
std::string dump(void* record) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(itvrObjectDumpDefault(record, 1), TVR_OK);
  return testing::internal::GetCapturedStdout();
}

TEST_F(PrimTest, RecordDumpsAsText) {
  TvrPrimWord blue{TVR_T_PRIM_ECOLOR, 0x7f0000ffu};
  // The low three bytes are red, green and blue: 0x80ffff05 gives ff, ff and 05, and 5 / 255
  // prints as 0.019608.
  TvrPrimWord missing{TVR_T_PRIM_TEXT_COLOR, 0x80ffff05u};
  TvrPrimLine line{TVR_T_PRIM_LINE, {1, 2, 3}, {4, 5, 6}};
  TvrPrimSize width{TVR_T_PRIM_LINEWIDTH, 0.5f, 60};
  TvrPrimMultiPoint points{};
  // Only the type is set, as the expected dump is empty, without even a heading line.
  points.obj_type = TVR_T_PRIM_MULTI_POINT;
  struct Case {
    const char* name;
    void* record;
    const char* text;
  };
  const Case kCases[] = {
      {"pure blue", &blue,
       "  ---------- TVR_T_PRIM_ECOLOR ----------\n  r:0.000000, g:0.000000, b:1.000000 \n\n"},
      {"a colour reference that is gone decodes the word", &missing,
       "  ---------- TVR_T_PRIM_TEXT_COLOR ----------\n"
       "  r:1.000000, g:1.000000, b:0.019608 \n\n"},
      {"a line", &line,
       "  ---------- TVR_T_PRIM_LINE ----------\n"
       "  pts: (1.000000, 2.000000, 3.000000) - (4.000000, 5.000000, 6.000000)\n\n"},
      {"a line width", &width,
       "  ---------- TVR_T_PRIM_LINEWIDTH ----------\n  width:0.500000\n  space:60\n\n"},
      {"a multi-point says nothing", &points, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dump(c.record), c.text);
  }
}

}  // namespace
