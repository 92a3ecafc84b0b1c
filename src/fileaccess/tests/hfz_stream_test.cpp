// C streams handed to and taken from file objects.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_wrap.h"
#include "hfz_std_test_util.h"

namespace {

// F_GETFD fails with EBADF when the number is not an open descriptor. Ask straight after the
// close, because the system hands out the lowest free number again at the next open.
bool descriptor_is_closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Adoption moves ownership: from then on the object reads, writes and closes the caller's stream,
// so the test never calls fclose itself.
TEST(HfzCStream, AdoptedStreamServesTheStreamCallsAndIsClosedWithTheObject) {
  TempDir dir;
  const std::string path = dir / "notes.txt";
  FILE* fp = std::fopen(path.c_str(), "w+");
  ASSERT_NE(fp, nullptr);
  // Taken while the stream is open, since fp may no longer be used once the object has closed it.
  const int fd = fileno(fp);
  VykFile* f = hfz_new_from_path(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(hfz_get_borrowed_stream(f), nullptr);  // not open yet

  ASSERT_EQ(hfz_adopt_stream(f, fp), 0);
  EXPECT_TRUE(hfz_is_open(f));
  EXPECT_EQ(hfz_get_borrowed_stream(f), fp);
  EXPECT_EQ(hfz_adopt_stream(f, fp), 0);  // the same stream again changes nothing

  EXPECT_EQ(hfz_fputs(f, "first line\n"), 0);
  EXPECT_EQ(hfz_write_file(f, 7, "second\n"), 0);
  // C requires a repositioning or a flush between writing and reading on an update stream, so the
  // rewind is needed for more than getting back to the first line.
  EXPECT_EQ(hfz_rewind(f), 0);
  char line[32];
  int n = 0;
  ASSERT_EQ(hfz_fgets(f, sizeof line, &n, line), 0);
  EXPECT_STREQ(line, "first line\n");

  EXPECT_EQ(hfz_close_and_free(&f), 0);
  EXPECT_EQ(f, nullptr);
  EXPECT_TRUE(descriptor_is_closed(fd));
  // Both writes must be on disk by now, the 11 bytes of the first line and the 7 of the second,
  // which shows that the close flushed them.
  EXPECT_EQ(read_file(path), "first line\nsecond\n");
}

// Ownership passes along a chain here: the stream owns the descriptor, the object owns the stream,
// and one close of the object ends all three.
TEST(HfzCStream, NewObjectFromAStreamOverADescriptor) {
  TempDir dir;
  const std::string path = dir / "data.bin";
  write_file(path, "abcdef");
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  FILE* fp = fdopen(fd, "r");
  ASSERT_NE(fp, nullptr);

  VykFile* f = hfz_new_from_stream(fp);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(hfz_is_open(f));
  EXPECT_TRUE(hfz_is_location_type(f, HfzStdFilesystem));
  EXPECT_EQ(hfz_get_borrowed_stream(f), fp);
  char buffer[16] = {};
  int count = 0;
  // A short read is a success: 16 bytes are asked for, 6 arrive, and count says so. Only the next
  // read, with nothing left, answers HFZ_E_QUIT.
  EXPECT_EQ(hfz_read_file(f, sizeof buffer, &count, buffer), 0);
  EXPECT_EQ(std::string(buffer, count), "abcdef");
  EXPECT_EQ(hfz_read_file(f, sizeof buffer, &count, buffer), HFZ_E_QUIT);

  EXPECT_EQ(hfz_free_vyk_file(&f), HFZ_E_NOT_ALLOWED);  // open: refused, stream kept
  // The refused free left f set, so the object can still be closed. Closing ends the stream but
  // not the object, which needs its own free afterwards.
  EXPECT_EQ(hfz_close(f), 0);
  EXPECT_TRUE(descriptor_is_closed(fd));
  EXPECT_EQ(hfz_get_borrowed_stream(f), nullptr);
  EXPECT_EQ(hfz_free_vyk_file(&f), 0);

  EXPECT_EQ(hfz_new_from_stream(nullptr), nullptr);
}

// A stdio object only flushes at close: the stream stays the caller's.
TEST(HfzCStream, StdioObjectLeavesTheAdoptedStreamOpen) {
  TempDir dir;
  const std::string path = dir / "log.txt";
  FILE* fp = std::fopen(path.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  VykFile* f = hfz_new_from_path("stdio://out");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(hfz_is_location_type(f, HfzStdio));
  ASSERT_EQ(hfz_adopt_stream(f, fp), 0);
  EXPECT_EQ(hfz_get_borrowed_stream(f), fp);
  EXPECT_EQ(hfz_fprintf(f, "%d items\n", 3), 0);
  // The object goes away but fp must survive. The text is read back through a second stream, which
  // would miss it if it were still in fp's buffer.
  EXPECT_EQ(hfz_close_and_free(&f), 0);
  EXPECT_EQ(read_file(path), "3 items\n");  // flushed
  EXPECT_GE(std::fputs("more\n", fp), 0);
  // The caller still owns the stream and closes it, which also writes out the last line.
  EXPECT_EQ(std::fclose(fp), 0);
  EXPECT_EQ(read_file(path), "3 items\nmore\n");
}

// Each row breaks one condition of adoption. A refusal must neither change the open state of the
// object nor let fp become its stream.
TEST(HfzCStream, RefusalsLeaveObjectAndStreamUntouched) {
  TempDir dir;
  write_file(dir / "a.txt", "a");
  FILE* fp = std::fopen((dir / "a.txt").c_str(), "r");
  ASSERT_NE(fp, nullptr);

  VykFile* plain = hfz_new_from_path((dir / "b.txt").c_str());
  VykFile* folder = hfz_new_dir_from_path(dir.path().c_str());
  VykFile* other = hfz_new_from_path((dir / "c.txt").c_str());
  // Two kinds of open object: this one has a C stream of its own, the next only a descriptor. Both
  // refuse a second stream, but only this one has a stream to lend.
  VykFile* opened = hfz_fopen((dir / "a.txt").c_str(), "r");
  VykFile* by_descriptor = hfz_open_flags((dir / "a.txt").c_str(), HFZ_O_RDONLY, 0);
  ASSERT_TRUE(plain && folder && other && opened && by_descriptor);
  ASSERT_EQ(hfz_set_location_type(other, HfzUNC), 0);

  struct Case {
    const char* what;
    VykFile* file;
    FILE* stream;
    int expected;
  };
  const Case kCases[] = {
      {"null object", nullptr, fp, HFZ_E_NOT_VALID},
      {"null stream", plain, nullptr, HFZ_E_INVALID_INPUT},
      {"directory", folder, fp, HFZ_E_INVALID_INPUT},
      {"another location", other, fp, HFZ_E_INVALID_INPUT},
      {"open on its own stream", opened, fp, HFZ_E_CANT_OPEN},
      {"open on a descriptor", by_descriptor, fp, HFZ_E_CANT_OPEN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Recorded before the call, since some rows start open and others closed. The null row has no
    // state to compare.
    const bool was_open = c.file != nullptr && hfz_is_open(c.file);
    EXPECT_EQ(hfz_adopt_stream(c.file, c.stream), c.expected);
    if (c.file != nullptr) {
      EXPECT_EQ(hfz_is_open(c.file), was_open);
      EXPECT_NE(hfz_get_borrowed_stream(c.file), fp);
    }
  }

  // What each object hands out.
  FILE* own = hfz_get_borrowed_stream(opened);
  EXPECT_NE(own, nullptr);
  // This stream and fp are open on the same file but keep separate positions. Reading here does
  // not move fp, which must still deliver its own first 'a' at the end.
  EXPECT_EQ(std::fgetc(own), 'a');
  EXPECT_EQ(hfz_get_borrowed_stream(by_descriptor), nullptr);
  EXPECT_EQ(hfz_get_borrowed_stream(plain), nullptr);
  EXPECT_EQ(hfz_get_borrowed_stream(nullptr), nullptr);

  for (VykFile** f : {&plain, &folder, &other, &opened, &by_descriptor}) EXPECT_EQ(hfz_close_and_free(f), 0);
  EXPECT_EQ(std::fgetc(fp), 'a');  // never taken over
  EXPECT_EQ(std::fclose(fp), 0);
}

}  // namespace
