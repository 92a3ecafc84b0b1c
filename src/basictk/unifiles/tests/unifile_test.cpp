/*
 * Checks the buffered file calls and the access statistics against a drive whose files are plain
 * strings in a map. Tests on the fixture put text into drive.files, open it under the "tdrv:"
 * prefix and compare what comes back with that text. drive.calls counts what reaches the stream,
 * which tells a read answered from the window from one that went further. The last two tests work
 * as a pair across processes: one starts this binary again with full statistics switched on and
 * examines the trace that the other one prints.
 */
#include "basictk/unifiles/unifile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "basictk/unifiles/tests/test_drive.h"

namespace {

// The i / 251 term shifts the 26-letter cycle by one letter every 251 bytes, so data taken from a
// wrong window offset is likely to differ. Byte 0 is 'a', byte 1 is 'h', and byte 251 is 'q'
// because (1757 + 1) % 26 is 16.
std::string pattern_bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

class UniFileTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so drive exists before reg uses it and outlives reg at
  // the end.
  UniFileTest() : reg(&drive) {}
  uniBufferedFile* open(const char* local, int32_t hfzMode = 0) {
    return uni_fopen((std::string("tdrv:") + local).c_str(), hfzMode);
  }
  TestDrive drive;
  ScopedDrive reg;
};

TEST_F(UniFileTest, OpenModesAndBuffering) {
  drive.files["//a"] = "xyz";
  EXPECT_EQ(uni_open_mode(1), 2);
  EXPECT_EQ(uni_open_mode(2), 3);
  EXPECT_EQ(uni_open_mode(0), 1);
  // An unknown mode such as 7 is treated like 0.
  EXPECT_EQ(uni_open_mode(7), 1);
  EXPECT_EQ(open("//missing"), nullptr);
  EXPECT_EQ(uni_fopen("nodrive:x", 0), nullptr);
  uniBufferedFile* r = open("//a");
  ASSERT_NE(r, nullptr);
  // The window size is a setting that may be 0, so the expectation follows it instead of being
  // fixed to true.
  EXPECT_EQ(r->buffered(), uni_buffer_size() > 0);
  uni_fclose(r);
  uniBufferedFile* w = open("//b", 1);  // write only: never buffered
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->buffered());
  uni_fclose(w);
  // Closing a null file counts as success, while reading or seeking one reports failure.
  EXPECT_EQ(uni_fclose(nullptr), 1);
  EXPECT_EQ(uni_fread(nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(uni_fseek(nullptr, 0), 0);
}

TEST_F(UniFileTest, ReadsAcrossTheDefaultWindow) {
  // Three full windows and a partial one. With a window of 133120 bytes, the chunk at 133000 to
  // 133999 crosses the first edge.
  const size_t size = 3 * kUniDefaultBufferSize + 100;
  drive.files["//big"] = pattern_bytes(size);
  uniBufferedFile* f = open("//big");
  ASSERT_NE(f, nullptr);
  std::string got;
  std::vector<char> chunk(1000);
  int64_t n = 0;
  // A failed read ends the loop just as the end of the file does; the comparison below tells them
  // apart.
  while (uni_fread(f, chunk.data(), static_cast<int64_t>(chunk.size()), &n) && n > 0)
    got.append(chunk.data(), n);
  EXPECT_EQ(got, drive.files["//big"]);
  // Reading at the end succeeds with a count of 0.
  EXPECT_EQ(uni_fread(f, chunk.data(), 10, &n), 1);
  EXPECT_EQ(n, 0);
  // Back to the start after the first window is gone.
  ASSERT_EQ(uni_rewind(f), 1);
  ASSERT_EQ(uni_fread(f, chunk.data(), 5, &n), 1);
  EXPECT_EQ(std::string(chunk.data(), n), drive.files["//big"].substr(0, 5));
  // delivered() adds up the bytes handed out and is not a position, so the rewind does not lower
  // it.
  EXPECT_EQ(f->delivered(), static_cast<int64_t>(size) + 5);
  uni_fclose(f);
}

TEST_F(UniFileTest, ShortReadAtTheEnd) {
  drive.files["//s"] = "0123456789";
  uniBufferedFile* f = open("//s");
  ASSERT_NE(f, nullptr);
  char b[16];
  int64_t n = 0;
  ASSERT_EQ(uni_fseek(f, 5), 1);
  ASSERT_EQ(uni_fread(f, b, 10, &n), 1);
  EXPECT_EQ(std::string(b, n), "56789");
  ASSERT_EQ(uni_fread(f, b, 10, &n), 1);
  EXPECT_EQ(n, 0);
  uni_fclose(f);
}

TEST_F(UniFileTest, SeekInsideTheWindowDoesNotReachTheStream) {
  drive.files["//s"] = pattern_bytes(5000);
  uniBufferedFile* f = open("//s");
  ASSERT_NE(f, nullptr);
  char b[8];
  int64_t n = 0;
  ASSERT_EQ(uni_fread(f, b, 8, &n), 1);
  // The first read has filled the window, so both counts must stay as they are while the position
  // moves within it.
  const int seeks = drive.calls.seeks, reads = drive.calls.reads;
  ASSERT_EQ(uni_fseek(f, 1000), 1);
  ASSERT_EQ(uni_fread(f, b, 8, &n), 1);
  EXPECT_EQ(std::string(b, 8), drive.files["//s"].substr(1000, 8));
  EXPECT_EQ(drive.calls.seeks, seeks);
  EXPECT_EQ(drive.calls.reads, reads);
  int64_t at = 0;
  ASSERT_EQ(uni_ftell(f, &at), 1);
  EXPECT_EQ(at, 1008);
  ASSERT_EQ(uni_unwind(f), 1);
  ASSERT_EQ(uni_ftell(f, &at), 1);
  // uni_unwind goes to the end of the file, the opposite of uni_rewind.
  EXPECT_EQ(at, 5000);
  uni_fclose(f);
}

// A small window of the test's own shows what happens at its edges.
TEST_F(UniFileTest, ReadAfterWriteAtTheWindowEdge) {
  const std::string original = pattern_bytes(100);
  struct Case {
    const char* name;
    int64_t writeAt;
    std::string data;
  };
  // With a window over bytes 0 to 29, "across the edge" writes 28 to 31: two bytes inside the
  // window and two beyond it.
  const Case kCases[] = {
      {"inside", 10, "XYZ"},
      {"up to the edge", 29, "Q"},
      {"across the edge", 28, "ABCD"},
      {"past the window", 40, "MN"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The write changes the drive's copy, so each case starts from the original text again.
    drive.files["//w"] = original;
    uniBufferedFile* f = open("//w", 2);
    ASSERT_NE(f, nullptr);
    char window[30];
    ASSERT_EQ(uni_setbuf(f, window, 0, sizeof window), 1);
    char b[200];
    int64_t n = 0;
    ASSERT_EQ(uni_fread(f, b, 5, &n), 1);  // window [0, 30)
    ASSERT_EQ(uni_fseek(f, c.writeAt), 1);
    ASSERT_EQ(uni_fwrite(f, c.data.data(), static_cast<int64_t>(c.data.size())), 1);
    std::string expected = original;
    expected.replace(c.writeAt, c.data.size(), c.data);
    // The write moves the position: for "across the edge" it is 28 + 4 = 32, and the next read,
    // made without a seek, must return the 68 bytes left.
    const int64_t after = c.writeAt + static_cast<int64_t>(c.data.size());
    ASSERT_EQ(uni_fread(f, b, 200, &n), 1);
    EXPECT_EQ(std::string(b, n), expected.substr(after));
    // Reading again from the start would expose a window that still held the bytes from before the
    // write.
    ASSERT_EQ(uni_rewind(f), 1);
    ASSERT_EQ(uni_fread(f, b, 200, &n), 1);
    EXPECT_EQ(std::string(b, n), expected);
    uni_fclose(f);
  }
}

TEST_F(UniFileTest, LineReads) {
  drive.files["//l"] = "ab\ncd";
  // The sizes cover a window holding the whole file, no window at all, and one shorter than the
  // first line.
  for (int32_t window : {512, 0, 2}) {
    SCOPED_TRACE(window);
    uniBufferedFile* f = open("//l");
    ASSERT_NE(f, nullptr);
    char memory[512];
    uni_setbuf(f, memory, 0, window);
    char b[10];
    int64_t n = 0;
    ASSERT_TRUE(f->readLine(b, 10, '\n', n));
    EXPECT_EQ(std::string(b, n), "ab\n");
    ASSERT_TRUE(f->readLine(b, 10, '\n', n));
    EXPECT_EQ(std::string(b, n), "cd");
    // The end shows as success with a count of 0, not as a false result.
    ASSERT_TRUE(f->readLine(b, 10, '\n', n));
    EXPECT_EQ(n, 0);
    uni_fclose(f);
  }
}

TEST_F(UniFileTest, FgetsAlwaysTerminates) {
  drive.files["//g"] = "abc\nxy\n";
  struct Case {
    int64_t size;
    int32_t ok;
    const char* text;
  };
  // The size includes the terminator: 3 leaves room for "ab", 5 also fits the newline, 1 gives an
  // empty text, and 0 fails because not even the terminator fits.
  const Case kCases[] = {{3, 1, "ab"}, {4, 1, "abc"}, {5, 1, "abc\n"}, {1, 1, ""}, {0, 0, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    uniBufferedFile* f = open("//g");
    ASSERT_NE(f, nullptr);
    char b[16];
    // The filler makes a missing terminator visible, as no byte of the buffer starts out as zero.
    std::memset(b, '#', sizeof b);
    int64_t n = -1;
    ASSERT_EQ(uni_fgets(f, b, c.size, &n), c.ok);
    if (c.ok) {
      EXPECT_STREQ(b, c.text);
      EXPECT_EQ(n, static_cast<int64_t>(std::strlen(c.text)));
    }
    uni_fclose(f);
  }
}

TEST_F(UniFileTest, UnbufferedReadsGoStraightToTheStream) {
  drive.files["//u"] = "0123456789";
  uniBufferedFile* f = open("//u");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(uni_setbuf(f, nullptr, 0, 0), 1);
  EXPECT_FALSE(f->buffered());
  char b[4];
  int64_t n = 0;
  const int reads = drive.calls.reads;
  ASSERT_EQ(uni_fread(f, b, 3, &n), 1);
  ASSERT_EQ(uni_fread(f, b, 3, &n), 1);
  EXPECT_EQ(std::string(b, 3), "345");
  // Without a window, each uni_fread costs one read of the stream.
  EXPECT_EQ(drive.calls.reads, reads + 2);
  uni_fclose(f);
}

TEST_F(UniFileTest, DroppingTheWindowKeepsThePosition) {
  drive.files["//d"] = pattern_bytes(100);
  uniBufferedFile* f = open("//d");
  ASSERT_NE(f, nullptr);
  char b[10];
  int64_t n = 0;
  ASSERT_EQ(uni_fread(f, b, 10, &n), 1);  // the stream is past the whole file now
  // The stream stands at 100 but the caller at 10, so changing the buffer must carry the caller's
  // position over.
  ASSERT_EQ(uni_setbuf(f, nullptr, 0, 512), 1);
  ASSERT_EQ(uni_fread(f, b, 10, &n), 1);
  EXPECT_EQ(std::string(b, n), drive.files["//d"].substr(10, 10));
  uni_fclose(f);
}

TEST(UniBufferSize, SettingTexts) {
  struct Case {
    const char* text;
    int32_t size;
  };
  // A negative number falls back to the default size, but text that is no number gives 0, which
  // means no window.
  const Case kCases[] = {{nullptr, 133120}, {"0", 0}, {"512", 512}, {"-5", 133120}, {"x", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    EXPECT_EQ(uni_buffer_size_from(c.text), c.size);
  }
}

TEST(UniStatFile, BlocksSplitAtRangeEdges) {
  uniStatFile::Block* head = nullptr;
  uniStatFile::recordRange(head, 0, 100);
  uniStatFile::recordRange(head, 50, 100);
  uniStatFile::recordRange(head, 300, 0);  // nothing
  uniStatFile::recordRange(head, 200, 10);
  // This range overlaps everything recorded so far: it raises the counts of the existing blocks
  // and adds new ones for the gaps at 150 to 199 and 210 to 299.
  uniStatFile::recordRange(head, 0, 300);
  struct Want {
    int64_t offset, length;
    int32_t count;
  };
  const Want kWant[] = {{0, 50, 2}, {50, 50, 3}, {100, 50, 2}, {150, 50, 1}, {200, 10, 2}, {210, 90, 1}};
  const uniStatFile::Block* b = head;
  for (const Want& w : kWant) {
    SCOPED_TRACE(w.offset);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->offset, w.offset);
    EXPECT_EQ(b->length, w.length);
    EXPECT_EQ(b->count, w.count);
    b = b->next;
  }
  EXPECT_EQ(b, nullptr);
  // The caller owns the blocks, and next has to be read before its block is deleted.
  while (head) {
    auto* next = head->next;
    delete head;
    head = next;
  }
}

TEST_F(UniFileTest, StatisticsFileReportsAtClose) {
  drive.files["//st"] = pattern_bytes(1000);
  uniStatFile f;
  ASSERT_TRUE(f.open("tdrv://st", kUniRead));
  char memory[400];
  // A window of 400 bytes turns the one read of 1000 into three stream operations, of 400, 400 and
  // 200 bytes.
  f.setBuffer(memory, 0, sizeof memory);
  std::vector<char> b(1000);
  int64_t n = 0;
  ASSERT_TRUE(f.read(b.data(), 1000, n));
  EXPECT_EQ(n, 1000);
  EXPECT_EQ(f.reads().operations, 3);
  EXPECT_EQ(f.reads().bytes, 1000);
  EXPECT_EQ(f.reads().highest, 1000);
  // The report is printed by close(), so capturing has to start before it.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(f.close());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Access statistics for file \"tdrv://st\""), std::string::npos);
  EXPECT_NE(out.find("Hfz Reads = 1000"), std::string::npos);
  EXPECT_NE(out.find("IO time: "), std::string::npos);
}

}  // namespace

namespace {

// Runs in a child process started with VYK_UNI_STATISTICS=FULL (the
// setting is read once per process).
TEST(UniStatTrace, Child) {
  const char* v = std::getenv("VYK_UNI_STATISTICS");
  // In an ordinary run the setting is absent and this test steps aside.
  if (v == nullptr || std::string(v) != "FULL") GTEST_SKIP() << "runs as the child of FullTrace";
  TestDrive drive;
  ScopedDrive reg(&drive);
  drive.files["//t"] = std::string(300000, 'z');
  uniBufferedFile* f = uni_fopen("tdrv://t", 0);
  ASSERT_NE(f, nullptr);
  std::vector<char> b(300000);
  int64_t n = 0;
  ASSERT_EQ(uni_fread(f, b.data(), 300000, &n), 1);
  uni_fclose(f);
}

TEST(UniStatTrace, FullTrace) {
  if (std::getenv("VYK_UNI_STATISTICS") != nullptr) GTEST_SKIP() << "the child itself";
  char self[4096] = {};
  // readlink adds no terminator; the zeroed array and the size less one guarantee it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // The assignment in front of the command sets the variable for the child alone, and the quotes
  // keep a path with spaces in one piece.
  const std::string command =
      std::string("VYK_UNI_STATISTICS=FULL '") + self + "' --gtest_filter=UniStatTrace.Child";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string out;
  char b[512];
  while (size_t n = std::fread(b, 1, sizeof b, child)) out.append(b, n);
  // The pipe has been read to its end by now, so the child cannot be stuck writing to it while
  // pclose waits.
  ASSERT_EQ(pclose(child), 0) << out;
  auto count = [&](const std::string& what) {
    size_t k = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++k;
    return k;
  };
  // 300000 bytes through a window of 133120 take three reads.
  EXPECT_EQ(count("read (ofs="), 3u) << out;
  EXPECT_NE(out.find("read (ofs=0,size=133120). time = "), std::string::npos);
  EXPECT_NE(out.find("File \"tdrv://t\" opened"), std::string::npos);
  EXPECT_NE(out.find("Read: 300000 bytes (3ops), highest offset=300000"), std::string::npos) << out;
  // The third window starts at 2 * 133120 = 266240. The range names its last byte, 299999, while
  // the highest offset above is one past it.
  EXPECT_NE(out.find("266240-299999 (33760 bytes) 1 times"), std::string::npos) << out;
  EXPECT_NE(out.find("File \"tdrv://t\" closed"), std::string::npos);
}

}  // namespace
