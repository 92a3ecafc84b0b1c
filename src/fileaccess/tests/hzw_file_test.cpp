/*
 * Exercises buffered file handles and the whole-file helpers built around them, using real files
 * in a scratch directory. The tests mostly prepare bytes with put, run the hzw calls and compare
 * the result through get, which goes round the library and so sees what really reached the disk. A
 * handle comes from hzw_fopen and goes back through hzw_fclose, which sets the caller's pointer to
 * null. Between reading and writing on one handle a seek is required. The debug list is state
 * shared by the whole process, so the test that turns it on turns it off again.
 */
#include "fileaccess/hzw_file.h"

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "testsupport/scratch_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class HzwFileTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return dir_ + "/" + name; }
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before the
  // library opens the file.
  void put(const char* name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // A missing file also reads as an empty string; use exists to tell the two apart.
  std::string get(const char* name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  bool exists(const char* name) const { return std::filesystem::exists(path(name)); }

  // Must stay declared before dir_, whose initializer calls it: members are initialized in the
  // order of their declaration.
  testsupport::ScratchDir scratch_{"zom-hzw"};
  std::string dir_ = scratch_.path();
};

TEST_F(HzwFileTest, AccessCodesOpenCreateAndEmpty) {
  HzwHandle* h = nullptr;
  EXPECT_EQ(hzw_fopen(path("missing").c_str(), 1, HZW_BINARY, 64, &h), HZW_NO_ENTRY)
      << "a read never creates the file";
  EXPECT_FALSE(exists("missing"));
  EXPECT_EQ(h, nullptr);
  // In these rows codes 2 and 3 write from the start without emptying the file, 6 and 7 empty it
  // first, and 10 and 11 append. Where before is null, the open has to create the file.
  struct Case {
    int access;
    const char* before;
    const char* write;
    const char* after;
  } const kCases[] = {
      {2, "abcdef", "XY", "XYcdef"},  // overwrites from the start, keeps the tail
      {3, nullptr, "XY", "XY"},
      {6, "abcdef", "XY", "XY"},
      {7, "abcdef", "XY", "XY"},
      {10, "abc", "XY", "abcXY"},
      {11, nullptr, "XY", "XY"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.access);
    std::filesystem::remove(path("f"));
    if (c.before) put("f", c.before);
    ASSERT_EQ(hzw_fopen(path("f").c_str(), c.access, HZW_BINARY, 64, &h), HZW_SUCCESS);
    char stored[4096];
    hzw_get_path(h, stored);
    EXPECT_EQ(std::string(stored), path("f"));
    ASSERT_EQ(hzw_puts(h, c.write), HZW_SUCCESS);
    ASSERT_EQ(hzw_fclose(&h), HZW_SUCCESS);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(get("f"), c.after);
  }
  // Code 16 only creates: it fails if the file is there, and on success it makes the file but
  // hands back no handle.
  EXPECT_EQ(hzw_fopen(path("f").c_str(), 16, HZW_BINARY, 64, &h), HZW_EXISTS);
  EXPECT_EQ(hzw_fopen(path("g").c_str(), 16, HZW_BINARY, 64, &h), HZW_SUCCESS);
  EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(exists("g"));
  // An access code or a translation mode outside the accepted ones is answered with HZW_TRAP.
  EXPECT_EQ(hzw_fopen(path("g").c_str(), 4, HZW_BINARY, 64, &h), HZW_TRAP);
  EXPECT_EQ(hzw_fopen(path("g").c_str(), 1, 3, 64, &h), HZW_TRAP);
  EXPECT_EQ(hzw_fclose(&h), HZW_NO_CHANGE);
}

TEST_F(HzwFileTest, TextModeTranslatesLineEndsBothWays) {
  HzwHandle* h = nullptr;
  ASSERT_EQ(hzw_fopen(path("t").c_str(), 6, HZW_TEXT, 64, &h), HZW_SUCCESS);
  // The \r\n already present is not doubled, while the bare \n gains its \r: five bytes in, six in
  // the file.
  ASSERT_EQ(hzw_fwrite(h, 5, "a\r\nb\n"), HZW_SUCCESS);
  ASSERT_EQ(hzw_fclose(&h), HZW_SUCCESS);
  EXPECT_EQ(get("t"), "a\r\nb\r\n");

  // Both carriage returns before the newline are dropped, so four bytes read as "x\n".
  put("r", "x\r\r\n");
  ASSERT_EQ(hzw_fopen(path("r").c_str(), 1, HZW_TEXT, 64, &h), HZW_SUCCESS);
  char buf[16];
  int n = 0;
  ASSERT_EQ(hzw_fread(h, sizeof buf, &n, buf), HZW_SUCCESS);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "x\n");
  // A short read still counts as success; the end of the file is reported only by the next read,
  // which finds nothing.
  EXPECT_EQ(hzw_fread(h, sizeof buf, &n, buf), HZW_EOF);
  hzw_fclose(&h);

  // Requests beyond half the buffer go straight to the system and must
  // translate the same way.
  std::string big, want;
  for (int i = 0; i < 300; ++i) big += "ab\r\n", want += "ab\n";
  put("big", big);
  ASSERT_EQ(hzw_fopen(path("big").c_str(), 1, HZW_TEXT, 64, &h), HZW_SUCCESS);
  std::string got(big.size(), '\0');
  // The request is 1200 bytes against a buffer of 64. Dropping 300 carriage returns leaves n at
  // 900, so only that much of got is compared.
  ASSERT_EQ(hzw_fread(h, static_cast<int>(got.size()), &n, got.data()), HZW_SUCCESS);
  EXPECT_EQ(got.substr(0, static_cast<size_t>(n)), want);
  hzw_fclose(&h);

  // Big writes in text mode too.
  ASSERT_EQ(hzw_fopen(path("bw").c_str(), 6, HZW_TEXT, 64, &h), HZW_SUCCESS);
  ASSERT_EQ(hzw_puts(h, want.c_str()), HZW_SUCCESS);
  hzw_fclose(&h);
  EXPECT_EQ(get("bw"), big);
}

TEST_F(HzwFileTest, BufferStateSeekTellAndTruncate) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>('a' + i % 26);
  put("d", data);
  HzwHandle* h = nullptr;
  ASSERT_EQ(hzw_fopen(path("d").c_str(), 3, HZW_BINARY, 512, &h), HZW_SUCCESS);
  char buf[200];
  int n = 0;
  ASSERT_EQ(hzw_fread(h, 100, &n, buf), HZW_SUCCESS);
  // The position is the caller's, 100, however far the buffer has read ahead. The relative seek
  // below counts from it too: 100 + 10 = 110.
  EXPECT_EQ(hzw_ftell(h), 100);
  EXPECT_EQ(hzw_fwrite(h, 1, "Z"), HZW_TRAP) << "write after read needs a seek";
  ASSERT_EQ(hzw_fseek(h, 10, 1), HZW_SUCCESS) << "relative to where the caller is";
  EXPECT_EQ(hzw_ftell(h), 110);
  int c = 0;
  ASSERT_EQ(hzw_getc(h, &c), HZW_SUCCESS);
  EXPECT_EQ(c, data[110]);
  // This seek is what permits the change from reading to writing on the same handle.
  ASSERT_EQ(hzw_fseek(h, 0, 0), HZW_SUCCESS);
  ASSERT_EQ(hzw_fwrite(h, 3, "XYZ"), HZW_SUCCESS);
  EXPECT_EQ(hzw_ftell(h), 3);
  EXPECT_EQ(hzw_fread(h, 1, &n, buf), HZW_TRAP) << "read after write needs a seek";
  ASSERT_EQ(hzw_fwrite(h, 3, "PQR"), HZW_SUCCESS);
  // Both writes together put XYZPQR at the start, and cutting at 4 leaves XYZP. If the cut came
  // before the buffered bytes went out, they would lengthen the file again.
  ASSERT_EQ(hzw_ftruncate(h, 4), HZW_SUCCESS);
  ASSERT_EQ(hzw_fclose(&h), HZW_SUCCESS);
  EXPECT_EQ(get("d"), "XYZP") << "buffered bytes go out before the cut";
}

TEST_F(HzwFileTest, LinesCharactersAndFormatting) {
  put("l", "abcdefg\nxy");
  HzwHandle* h = nullptr;
  ASSERT_EQ(hzw_fopen(path("l").c_str(), 1, HZW_TEXT, 16, &h), HZW_SUCCESS);
  char buf[16];
  // Room for 5 holds four characters and the terminator. The rest of the line stays unread and
  // comes with the next call.
  EXPECT_EQ(hzw_gets(h, buf, 5), HZW_TOO_LONG);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(hzw_gets(h, buf, sizeof buf), HZW_SUCCESS);
  EXPECT_STREQ(buf, "efg\n");
  // A last line without a newline arrives together with HZW_EOF, so a caller must use the buffer
  // before it stops.
  EXPECT_EQ(hzw_gets(h, buf, sizeof buf), HZW_EOF);
  EXPECT_STREQ(buf, "xy");
  hzw_fclose(&h);

  ASSERT_EQ(hzw_fopen(path("p").c_str(), 6, HZW_BINARY, 16, &h), HZW_SUCCESS);
  ASSERT_EQ(hzw_printf(h, "%d-%s", 42, "x"), HZW_SUCCESS);
  ASSERT_EQ(hzw_putc(h, '!'), HZW_SUCCESS);
  hzw_fclose(&h);
  EXPECT_EQ(get("p"), "42-x!");
}

TEST_F(HzwFileTest, CopiesReplaceAndChecksum) {
  EXPECT_EQ(hzw_copy_contents(path("none").c_str(), path("out").c_str()), HZW_NO_ENTRY);
  EXPECT_FALSE(exists("out"));
  put("abc", "abc");
  uint32_t word = 0;
  ASSERT_EQ(hzw_checksum_file(path("abc").c_str(), &word), HZW_SUCCESS);
  EXPECT_EQ(word, 0x32660u);

  // An occurrence that straddles two 511-byte passes, and NULs on the way.
  std::string src = std::string(509, 'x') + "NEEDLE" + std::string("a\0b", 3) + "NEEDLE";
  put("src", src);
  ASSERT_EQ(hzw_replace_string("NEEDLE", "pin", path("src").c_str(), path("dst").c_str()),
            HZW_SUCCESS);
  EXPECT_EQ(get("dst"), std::string(509, 'x') + "pin" + std::string("a\0b", 3) + "pin");
  // An empty search string matches nothing and gives a plain copy. One of 512 bytes, longer than a
  // pass, is refused below.
  ASSERT_EQ(hzw_replace_string("", "pin", path("src").c_str(), path("dst2").c_str()), HZW_SUCCESS);
  EXPECT_EQ(get("dst2"), src);
  EXPECT_EQ(hzw_replace_string(std::string(512, 'o').c_str(), "", path("src").c_str(),
                               path("dst3").c_str()),
            HZW_TRAP);

  put("big", std::string(2000, 'q'));
  ASSERT_EQ(hzw_copy_contents(path("big").c_str(), path("copy").c_str()), HZW_SUCCESS);
  EXPECT_EQ(get("copy"), std::string(2000, 'q'));

  HzwHandle *in = nullptr, *out = nullptr;
  ASSERT_EQ(hzw_fopen(path("abc").c_str(), 1, HZW_BINARY, 16, &in), HZW_SUCCESS);
  ASSERT_EQ(hzw_fopen(path("fc").c_str(), 6, HZW_BINARY, 16, &out), HZW_SUCCESS);
  int64_t copied = 0;
  // Ten bytes are asked for and three exist: the answer is HZW_EOF, yet the three are copied and
  // counted.
  EXPECT_EQ(hzw_fcopy(in, out, 10, &copied), HZW_EOF);
  EXPECT_EQ(copied, 3);
  hzw_fclose(&in);
  hzw_fclose(&out);
  EXPECT_EQ(get("fc"), "abc");
}

TEST_F(HzwFileTest, EndOfTransmissionProtocol) {
  put("ab", "ab");
  put("bad", std::string("a\x04z", 3));
  // The literal is split because a hex escape takes every hex digit that follows, and c would be
  // one of them.
  put("stream", std::string("ab\x04" "c", 4));
  HzwHandle* out = nullptr;
  ASSERT_EQ(hzw_fopen(path("sent").c_str(), 6, HZW_BINARY, 16, &out), HZW_SUCCESS);
  EXPECT_EQ(hzw_fsend_file(path("ab").c_str(), out), HZW_SUCCESS);
  // The byte 4 marks the end of a sent file, so content that holds it cannot be sent. The a before
  // it has already gone out by then, and no end mark follows it.
  EXPECT_EQ(hzw_fsend_file(path("bad").c_str(), out), HZW_TRAP);
  hzw_fclose(&out);
  EXPECT_EQ(get("sent"), std::string("ab\x04" "a", 4));

  HzwHandle* in = nullptr;
  ASSERT_EQ(hzw_fopen(path("stream").c_str(), 1, HZW_BINARY, 16, &in), HZW_SUCCESS);
  EXPECT_EQ(hzw_freceive_file(in, path("got").c_str()), HZW_SUCCESS);
  int c = 0;
  EXPECT_EQ(hzw_getc(in, &c), HZW_SUCCESS);
  EXPECT_EQ(c, 'c') << "the byte after ^D stays unread";
  hzw_fclose(&in);
  EXPECT_EQ(get("got"), "ab");
}

TEST_F(HzwFileTest, StatusesAndDebugList) {
  EXPECT_STREQ(hzw_status_to_msg(1), "Success");
  EXPECT_STREQ(hzw_status_to_msg(35), "Trans-Bomb Exploded");
  EXPECT_STREQ(hzw_status_to_msg(36), "UNDEFINED STATUS");
  EXPECT_STREQ(hzw_status_to_msg(-1), "UNDEFINED STATUS");
  struct Case {
    int err;
    int status;
  } const kCases[] = {{ENOENT, 5}, {ENOTDIR, 14}, {EDEADLK, 24}, {ENAMETOOLONG, 11},
                      {ENOLCK, 26}, {EACCES, 8}, {ENOSPC, 12}, {EPIPE, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.err);
    // The status is taken from errno, so it is set directly before the call, where nothing else
    // can change it.
    errno = c.err;
    EXPECT_EQ(hzw_errno_status(), c.status);
  }
  EXPECT_EQ(hzw_fflush(nullptr), HZW_TRAP);
  EXPECT_EQ(hzw_ftell(nullptr), -1);

  // Switched on before the opens so that both handles are recorded. Closing a then leaves b as the
  // one entry.
  hzw_set_dbg_list(1);
  HzwHandle *a = nullptr, *b = nullptr;
  ASSERT_EQ(hzw_fopen(path("a").c_str(), 6, HZW_BINARY, 0, &a), HZW_SUCCESS);
  ASSERT_EQ(hzw_fopen(path("b").c_str(), 6, HZW_BINARY, 0, &b), HZW_SUCCESS);
  hzw_fclose(&a);
  char** names = hzw_open_file_names();
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(XAR_COUNT(&names), 1);
  EXPECT_EQ(std::string(names[0]), path("b"));
  // The caller owns each name as well as the array, and the names must go first.
  rlsmem(names[0]);
  XAR_FREE(&names);
  hzw_fclose(&b);
  hzw_set_dbg_list(0);
  EXPECT_EQ(hzw_open_file_names(), nullptr);
}

}  // namespace
