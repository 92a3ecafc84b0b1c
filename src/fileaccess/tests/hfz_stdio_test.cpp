// The standard-stream location.
#include "fileaccess/hfz_stdio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_wrap.h"

namespace {

// A claim needs the exact lower-case prefix followed by one whole stream name. An extra letter as
// in "errx", a single slash, upper-case letters or a missing name all answer HFZ_E_INVALID_INPUT.
TEST(HfzStdio, Claims) {
  struct Case {
    const char* text;
    int answer;
  } const kCases[] = {
      {"stdio://err", 0},         {"stdio://in", 0},           {"stdio://out", 0},
      {"stdio://errx", HFZ_E_INVALID_INPUT}, {"stdio:/err", HFZ_E_INVALID_INPUT},
      {"STDIO://err", HFZ_E_INVALID_INPUT},  {"stdio://", HFZ_E_INVALID_INPUT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    VykFile* f = nullptr;
    ASSERT_EQ(hfz_alloc_vyk_file(&f), 0);
    int consumed = -1;
    EXPECT_EQ(hfz_claim_by_locations(f, c.text, &consumed, HfzStdio), c.answer);
    if (c.answer == 0) {
      EXPECT_EQ(consumed, 8);
    }
    hfz_free_vyk_file(&f);
  }
  // Building from a path has to choose the location from the text alone, and the path must read
  // back unchanged.
  VykFile* f = hfz_new_from_path("stdio://err");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->location, HfzStdio);
  char text[HFZ_PATH_MAX];
  EXPECT_EQ(hfz_get_path(f, text), 0);
  EXPECT_STREQ(text, "stdio://err");
  EXPECT_EQ(hfz_stdio_stream_of(f), stderr);
  hfz_free_vyk_file(&f);
}

// The input stream opens only for reading, and the output stream only for writing. The error
// stream accepts appending.
TEST(HfzStdio, OpensFollowTheStreamDirection) {
  struct Case {
    const char* path;
    const char* mode;
    int answer;
  } const kCases[] = {
      {"stdio://in", "r", 0},  {"stdio://in", "w", HFZ_E_CANT_OPEN},
      {"stdio://out", "r", HFZ_E_CANT_OPEN}, {"stdio://out", "w", 0},
      {"stdio://err", "a", 0}, {"stdio://err", "R", HFZ_E_CANT_OPEN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.path << " " << c.mode);
    VykFile* f = hfz_new_from_path(c.path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(hfz_open(f, 0, c.mode), c.answer);
    // Also frees the objects whose open was refused, so every row can end the same way.
    hfz_close_and_free(&f);
  }
  // A refused open must not spoil the object: the same one opens for reading straight after its
  // write-only open failed.
  VykFile* in = hfz_new_from_path("stdio://in");
  EXPECT_EQ(hfz_open_ex(in, 0, HFZ_O_WRONLY, 0), HFZ_E_CANT_OPEN);
  EXPECT_EQ(hfz_open_ex(in, 0, HFZ_O_RDONLY, 0), 0);
  hfz_close_and_free(&in);
}

// Closing the object must not close the process's stdout. If round 0 closed it, the text of round
// 1 and the shared line would be absent from the capture.
TEST(HfzStdio, ClosingLeavesTheStreamUsable) {
  testing::internal::CaptureStdout();
  for (int round = 0; round < 2; ++round) {
    VykFile* out = hfz_new_from_path("stdio://out");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(hfz_open(out, 0, "w"), 0);
    EXPECT_EQ(hfz_fprintf(out, "round %d\n", round), 0);
    EXPECT_EQ(hfz_close_and_free(&out), 0);
  }
  // The shared object writes to the same stream as the two objects before it, so its line has to
  // come last in the captured text. The test neither opens nor frees it.
  EXPECT_EQ(hfz_fputs(hfz_stdout(), "shared\n"), 0);
  hfz_fflush(hfz_stdout());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "round 0\nround 1\nshared\n");
  EXPECT_NE(hfz_stderr(), nullptr);
  EXPECT_NE(hfz_stdin(), nullptr);
}

// Access answers 1 for yes, not 0 for success. Mode 4 gives 1 for the input stream and mode 2 for
// the two output streams, while mode 0 gives 0 for all three.
TEST(HfzStdio, AccessAndDirectoryReading) {
  struct Case {
    const char* path;
    int mode;
    int answer;
  } const kCases[] = {
      {"stdio://in", 0, 0},  {"stdio://out", 0, 0}, {"stdio://err", 0, 0},
      {"stdio://in", 4, 1},  {"stdio://in", 2, 0},  {"stdio://out", 2, 1},
      {"stdio://err", 2, 1}, {"stdio://out", 4, 0},
  };
  for (const Case& c : kCases) {
    VykFile* f = hfz_new_from_path(c.path);
    EXPECT_EQ(hfzloc_call_FII(f, HfzAccess, c.mode, 0), c.answer) << c.path << " " << c.mode;
    hfz_free_vyk_file(&f);
  }
  VykFile* dir = hfz_new_from_path("stdio://out");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(hfzloc_call_F(dir, HfzDirCanOpenSubset), 0);
  // Opened with "x", the listing holds exactly one entry, named "x". The second read then answers
  // HFZ_E_QUIT, which marks the end rather than a failure.
  EXPECT_EQ(hfzloc_call_FLPPPI(dir, HfzDirOpen, const_cast<char*>("stdio://"), const_cast<char*>("x"),
                               nullptr, 0),
            0);
  VykFile* entry = nullptr;
  ASSERT_EQ(hfz_alloc_vyk_file(&entry), 0);
  EXPECT_EQ(hfzloc_call_FLPPPI(dir, HfzDirReadNext, entry, nullptr, nullptr, 0), 0);
  EXPECT_EQ(hfz_part_cmp(entry, HFZ_PART_NAME, "x", -1), 0);
  EXPECT_EQ(hfzloc_call_FLPPPI(dir, HfzDirReadNext, entry, nullptr, nullptr, 0), HFZ_E_QUIT);
  EXPECT_EQ(hfzloc_call_FL(dir, HfzDirClose), 0);
  hfz_free_vyk_file(&entry);
  hfz_free_vyk_file(&dir);
}

}  // namespace
