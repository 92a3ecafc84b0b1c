#include "basictk/unifiles/unimem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_base.h"
#include "basictk/unifiles/tests/test_drive.h"
#include "basictk/unifiles/unifile.h"
#include "basictk/life/testmain/zom_test_main.h"
#include "testsupport/scoped_env.h"

namespace {

std::string read_all(uniStream* s) {
  std::string out;
  char b[7];
  int64_t n = 0;
  while (s->read(b, sizeof b, n) && n > 0) out.append(b, n);
  return out;
}

void write_text(uniStream* s, const std::string& text) {
  ASSERT_TRUE(s->write(text.data(), static_cast<int64_t>(text.size())));
}

TEST(UniMemDrive, WriteCreatesFoldersAndAccessFollowsTheModeBit) {
  uniMemDrive drive;
  uniStream* w = drive.openFile("//a/b.txt", kUniWrite);
  ASSERT_NE(w, nullptr);
  write_text(w, "hello");
  delete w;
  EXPECT_TRUE(drive.isFolder("//a"));
  EXPECT_TRUE(drive.access("//a/b.txt", 0));
  EXPECT_FALSE(drive.access("//a/b.txt", 1));
  EXPECT_FALSE(drive.access("//a/c.txt", 0));
  int64_t size = 0;
  ASSERT_TRUE(drive.fileSize("//a/b.txt", size));
  EXPECT_EQ(size, 5);
  ASSERT_TRUE(drive.fileSize("//a", size));
  EXPECT_EQ(size, 512);
  int64_t times[3] = {};
  ASSERT_TRUE(drive.fileTimes("\\a\\b.txt", times));
  EXPECT_GT(times[0], 0);
  EXPECT_EQ(times[0], times[2]);
  EXPECT_EQ(drive.openFile("//a", kUniWrite), nullptr);   // a folder is in the way
  EXPECT_EQ(drive.openFile("//a/none", kUniRead), nullptr);
  // Writing again empties the file.
  delete drive.openFile("//a/b.txt", kUniWrite);
  ASSERT_TRUE(drive.fileSize("//a/b.txt", size));
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(drive.deleteFile("//a/b.txt"));
  EXPECT_FALSE(drive.access("//a/b.txt", 0));
}

TEST(UniMemDrive, ReadersKeepTheirOwnPositions) {
  uniMemDrive drive;
  uniStream* w = drive.openFile("//f", kUniWrite);
  write_text(w, "0123456789");
  delete w;
  uniStream* r1 = drive.openFile("//f", kUniRead);
  uniStream* r2 = drive.openFile("//f", kUniRead);
  char b[4];
  int64_t n = 0;
  ASSERT_TRUE(r1->read(b, 4, n));
  EXPECT_EQ(std::string(b, n), "0123");
  ASSERT_TRUE(r2->read(b, 2, n));
  EXPECT_EQ(std::string(b, n), "01");
  EXPECT_EQ(read_all(r1), "456789");
  EXPECT_FALSE(r2->seek(11));  // beyond the size
  ASSERT_TRUE(r2->seek(-1));
  int64_t at = 0;
  ASSERT_TRUE(r2->tell(at));
  EXPECT_EQ(at, 10);
  ASSERT_TRUE(r2->read(b, 4, n));  // exactly at the end
  EXPECT_EQ(n, 0);
  delete r1;
  delete r2;
}

TEST(UniMemDrive, ReplacingAFileLeavesOpenReadersTheirBytes) {
  uniMemDrive drive;
  uniStream* w = drive.openFile("//r", kUniWrite);
  write_text(w, "old bytes");
  delete w;
  uniStream* reader = drive.openFile("//r", kUniRead);
  uniStream* again = drive.openFile("//r", kUniWrite);
  write_text(again, "new");
  EXPECT_EQ(read_all(reader), "old bytes");
  delete reader;
  delete again;
  uniStream* fresh = drive.openFile("//r", kUniRead);
  EXPECT_EQ(read_all(fresh), "new");
  delete fresh;
}

TEST(UniMemDrive, ListsChildrenByPattern) {
  uniMemDrive drive;
  delete drive.openFile("//d/a1", kUniWrite);
  delete drive.openFile("//d/b1", kUniWrite);
  ASSERT_TRUE(drive.makeDir("//d/a2/deep"));
  uniListingBase* l = drive.openFolder("//d/", "a*", 0);
  ASSERT_NE(l, nullptr);
  std::string seen;
  zizCSBuf name;
  uint8_t folder = 0;
  while (l->next(name, folder) && !name.isEmptyBuf()) seen += std::string(name.c_str()) + (folder ? "/ " : " ");
  EXPECT_EQ(seen, "a1 a2/ ");
  delete l;
  EXPECT_EQ(drive.openFolder("//d/a1", nullptr, 0), nullptr);
  EXPECT_TRUE(drive.removeDir("//d/a2"));
  EXPECT_FALSE(drive.isFolder("//d/a2/deep"));
}

int32_t g_fatalCalls = 0;
int32_t count_fatal(const char* message, const char*, int) {
  if (message && std::string(message) == "Unrecognized OpenMode") ++g_fatalCalls;
  return 0;
}

TEST(UniMemDrive, AModeWithoutReadOrWriteIsFatal) {
  uniMemDrive drive;
  zizFatalHook old = zizSetFatalHook(count_fatal);
  g_fatalCalls = 0;
  EXPECT_EQ(drive.openFile("//x", 0), nullptr);
  EXPECT_EQ(g_fatalCalls, 1);
  zizSetFatalHook(old);
}

TEST(UniMemDrive, RegisteredDriveWorksThroughBufferedFiles) {
  ScopedDrive reg(uni_mem_drive());
  uniBufferedFile* w = uni_fopen("mem://dir/file.txt", 1);
  ASSERT_NE(w, nullptr);
  const std::string text = "line one\nline two\n";
  ASSERT_EQ(uni_fwrite(w, text.data(), static_cast<int64_t>(text.size())), 1);
  uni_fclose(w);
  uniBufferedFile* r = uni_fopen("mem://dir/file.txt", 0);
  ASSERT_NE(r, nullptr);
  char b[64];
  int64_t n = 0;
  ASSERT_EQ(uni_fgets(r, b, sizeof b, &n), 1);
  EXPECT_STREQ(b, "line one\n");
  ASSERT_EQ(uni_fgets(r, b, sizeof b, &n), 1);
  EXPECT_STREQ(b, "line two\n");
  uni_fclose(r);
}

TEST(UniMemStream, NewStreamsOwnTheirStore) {
  uniMemStream* s = uni_new_mem_stream();
  ASSERT_TRUE(s->isOpen());
  write_text(s, "abc");
  ASSERT_TRUE(s->seek(0));
  char b[4];
  int64_t n = 0;
  ASSERT_TRUE(s->peek(b, 3, n));
  EXPECT_EQ(std::string(b, n), "abc");
  EXPECT_EQ(read_all(s), "abc");
  delete s;
}

TEST(UniTempStream, LeavesNoFileBehind) {
  uniTempFileStream* s = uni_new_temp_stream("http");
  ASSERT_NE(s, nullptr);
  const std::string path = s->path().text();
  EXPECT_TRUE(zizPath(path.c_str()).exists());
  write_text(s, "0123456789");
  ASSERT_TRUE(s->seekFrom(2, -3));
  EXPECT_EQ(read_all(s), "789");
  ASSERT_TRUE(s->seek(0));
  EXPECT_EQ(read_all(s), "0123456789");
  s->close();
  EXPECT_FALSE(zizPath(path.c_str()).exists());
  delete s;
}

// Before threading is enabled nobody waits: a caught-up reader gets 0.
// A process whose settings turn threading off: no writer can come while
// the reader waits, so a caught-up reader gets nothing instead of waiting.
[[noreturn]] void caughtUpReadWithoutThreads() {
  if (thrIsThreadingEnabled()) std::_Exit(2);
  uniMemPipeDrive drive;
  uniStream* w = drive.openFile("//p", kUniWrite);
  uniStream* r = drive.openFile("//p", kUniRead);
  char b[4];
  int64_t n = 5;
  const bool read = r->read(b, 4, n);
  delete r;
  delete w;
  std::exit(read && n == 0 ? 0 : 3);
}

TEST(UniMemPipeDeathTest, WithoutThreadsACaughtUpReaderGetsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::ScopedEnv unthreaded(kZomTestUnthreaded, "1");
  EXPECT_EXIT(caughtUpReadWithoutThreads(), ::testing::ExitedWithCode(0), "");
}

TEST(UniMemPipe, ReaderAndWriterThreadsLoseNothing) {
  ScopedDrive reg(uni_mempipe_drive());
  uniBufferedFile* w = uni_fopen("mempipe://pipe/p1", 1);
  ASSERT_NE(w, nullptr);
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "chunk " + std::to_string(i) + "\n";
  std::string got;
  std::thread reader([&] {
    // Unbuffered, so that every read waits for the writer.
    uniStream* r = uni_open_stream("mempipe://pipe/p1", kUniRead);
    ASSERT_NE(r, nullptr);
    got = read_all(r);
    delete r;
  });
  for (size_t at = 0; at < expected.size(); at += 97) {
    const size_t n = std::min<size_t>(97, expected.size() - at);
    ASSERT_EQ(uni_fwrite(w, expected.data() + at, static_cast<int64_t>(n)), 1);
    if (at % (97 * 50) == 0) std::this_thread::yield();
  }
  uni_fclose(w);  // closes the pipe: the reader ends after the last byte
  reader.join();
  EXPECT_EQ(got, expected);
}

TEST(UniMemPipe, AWaitingReaderWakesOnClose) {
  uniMemPipeDrive drive;
  uniStream* w = drive.openFile("//q", kUniWrite);
  uniStream* r = drive.openFile("//q", kUniRead);
  int64_t n = -1;
  std::thread reader([&] {
    char b[4];
    r->read(b, 4, n);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  delete w;
  reader.join();
  EXPECT_EQ(n, 0);
  delete r;
}

}  // namespace
