// Opening, closing and stream input and output through the standard location.
#include "fileaccess/hfz_io.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "coretools/lang.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_std.h"
#include "fileaccess/hfz_wrap.h"
#include "hfz_std_test_util.h"
#include "hfz_test_util.h"

namespace {

// Holds a copy of the pointer, so a test that uses it keeps working with its own variable but must
// not free the object as well.
struct Closer {
  VykFile* f;
  ~Closer() { hfz_close_and_free(&f); }
};

TEST(HfzOpen, ReadFallsBackToTheUnversionedName) {
  TempDir dir;
  write_file(dir / "part.prt", "body\n");
  VykFile* f = hfz_fopen((dir / "part.prt.1").c_str(), "r");
  ASSERT_NE(f, nullptr);
  Closer c{f};
  // Version 1 was asked for, but only part.prt exists. The object's version is set to 0 to tell
  // which file was really opened.
  EXPECT_EQ(hfz_get_version(f), 0);  // ".1" did not exist
  char line[32];
  int n = 0;
  EXPECT_EQ(hfz_fgets(f, sizeof line, &n, line), 0);
  EXPECT_STREQ(line, "body\n");
}

TEST(HfzOpen, FallbackOnlyForOneDigitVersionsOfReads) {
  TempDir dir;
  write_file(dir / "part.prt", "x");
  struct Case {
    const char* name;
    int version;
    const char* mode;
    int fallback;
    int expect;
  } const kCases[] = {
      {"version 1 read", 1, "r", 1, 0},
      {"two-digit version", 12, "r", 1, HFZ_E_ERROR},
      {"fallback flag off", 1, "r", 0, HFZ_E_ERROR},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VykFile* f = hfz_new_from_path((dir / "part.prt").c_str());
    ASSERT_NE(f, nullptr);
    // Sets the version on the object alone; no file with that suffix exists on disk. Version 1 is
    // then looked for as part.prt.1, missed and retried as part.prt, while 12 gets no retry.
    hfz_set_version(f, c.version);
    char path[HFZ_PATH_MAX] = "";
    // Calls the location's open method directly, so that the fallback flag can be chosen. The path
    // buffer receives the name that was finally opened.
    int rc = hfzloc_call_FLPPIPII(f, HfzFopen, path, const_cast<char*>(c.mode), c.fallback, nullptr,
                                  0, 0);
    EXPECT_EQ(rc, c.expect);
    if (rc == 0) {
      EXPECT_EQ(hfz_get_version(f), 0);
      EXPECT_EQ(std::string(path), dir / "part.prt");
      // Opened through the method table and therefore closed through it too.
      hfzloc_call_FL(f, HfzCloseFile);
    }
    hfz_free_vyk_file(&f);
  }
}

// Out of descriptors: 18, and no retry without the version suffix.
TEST(HfzOpen, TooManyOpenFiles) {
  TempDir dir;
  write_file(dir / "part.prt", "x");
  // Everything the first open sets up is set up before descriptors run out.
  VykFile* f = hfz_new_from_path((dir / "part.prt.1").c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(hfz_open(f, 0, "r"), 0);
  hfz_close(f);
  // The open above fell back to part.prt and left version 0 behind. Version 1 has to be set again,
  // or the later check that no retry took place would prove nothing.
  hfz_set_version(f, 1);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  std::vector<int> held;
  struct rlimit low = old;
  // A low limit lets the loop below use up the descriptors after a few dozen opens.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  held.reserve(64);
  // Runs until open fails, so not a single descriptor is left for the two calls under test.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
  int rc_stream = hfz_open(f, 0, "r");
  int rc_descriptor = hfz_open_ex(f, 0, HFZ_O_RDONLY, 0);
  // Descriptors and limit are given back before anything is checked, because the checks and the
  // cleanup of the directory may need to open files themselves.
  for (int fd : held) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(rc_stream, HFZ_E_TOO_MANY_OPEN);
  EXPECT_EQ(rc_descriptor, HFZ_E_TOO_MANY_OPEN);
  EXPECT_EQ(hfz_get_version(f), 1);  // never retried
  EXPECT_EQ(hfz_is_open(f), 0);
  hfz_free_vyk_file(&f);
}

TEST(HfzOpen, RefusalsBeforeTheLocationIsAsked) {
  TempDir dir;
  VykFile* f = hfz_new_from_path((dir / "new.txt").c_str());
  ASSERT_NE(f, nullptr);
  // The second argument 2 is refused by both kinds of open, and the file is not created on the
  // way.
  EXPECT_EQ(hfz_open(f, 2, "r"), HFZ_E_CANT_OPEN);
  EXPECT_EQ(hfz_open_ex(f, 2, HFZ_O_RDONLY, 0), HFZ_E_CANT_OPEN);
  EXPECT_FALSE(exists(dir / "new.txt"));
  int count = -1;
  char buffer[4];
  // A size of 0 succeeds even on an object that is not open; with a size of 4 the same object
  // reports HFZ_E_INACTIVE.
  EXPECT_EQ(hfz_read_file(f, 0, &count, buffer), 0);  // size 0 before the open test
  EXPECT_EQ(count, 0);
  EXPECT_EQ(hfz_read_file(f, 4, &count, buffer), HFZ_E_INACTIVE);
  EXPECT_EQ(hfz_write_file(f, 0, "x"), 0);
  EXPECT_EQ(hfz_write_file(f, 1, "x"), HFZ_E_INACTIVE);
  EXPECT_EQ(hfz_close(f), HFZ_E_INACTIVE);
  // A null object is told apart from a closed one: HFZ_E_NOT_VALID instead of HFZ_E_INACTIVE.
  EXPECT_EQ(hfz_read_file(nullptr, 4, &count, buffer), HFZ_E_NOT_VALID);
  hfz_free_vyk_file(&f);
}

TEST(HfzStreams, WriteThenReadThroughTheMethodTable) {
  TempDir dir;
  std::string path = dir / "data.txt";
  VykFile* w = hfz_open_path(path.c_str(), "w", 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(hfz_fputs(w, "alpha 1\n"), 0);
  EXPECT_EQ(hfz_fprintf(w, "%s %d\n", "beta", 22), 0);
  EXPECT_EQ(hfz_write_file(w, 9, "gamma 333"), 0);
  EXPECT_EQ(hfz_close_and_free(&w), 0);
  EXPECT_EQ(read_file(path), "alpha 1\nbeta 22\ngamma 333");

  VykFile* r = hfz_fopen(path.c_str(), "r");
  ASSERT_NE(r, nullptr);
  Closer c{r};
  char word[16];
  int value = 0;
  // The next hfz_fgets returns "beta 22", so this scan has also taken the newline behind the 1,
  // which the C library's fscanf would leave unread.
  EXPECT_EQ(hfz_fscanf(r, "%s %d", word, &value), 0);
  EXPECT_STREQ(word, "alpha");
  EXPECT_EQ(value, 1);
  char line[64];
  int n = 0;
  EXPECT_EQ(hfz_fgets(r, sizeof line, &n, line), 0);
  EXPECT_STREQ(line, "beta 22\n");
  EXPECT_EQ(n, 8);
  int64_t at = 0;
  EXPECT_EQ(hfz_get_file_position(r, &at), 0);
  // Two lines of 8 bytes each have been read, so the position is 16.
  EXPECT_EQ(at, 16);
  char bytes[64] = {};
  int count = 0;
  // Only 9 bytes are left of the 64 asked for. A short read is a success with the smaller count;
  // the end is reported by the next read, with HFZ_E_QUIT and count 0.
  EXPECT_EQ(hfz_read_file(r, sizeof bytes, &count, bytes), 0);
  EXPECT_EQ(std::string(bytes, count), "gamma 333");
  EXPECT_EQ(hfz_read_file(r, sizeof bytes, &count, bytes), HFZ_E_QUIT);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(hfz_fgets(r, sizeof line, &n, line), HFZ_E_QUIT);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(hfz_set_file_position(r, -1), HFZ_E_INVALID_INPUT);
  // Offset 6 is the digit in "alpha 1\n". A size of 4 would allow three bytes, but the line ends
  // after two.
  EXPECT_EQ(hfz_set_file_position(r, 6), 0);
  EXPECT_EQ(hfz_fgets(r, 4, &n, line), 0);  // size - 1 bytes at most
  EXPECT_STREQ(line, "1\n");
  EXPECT_EQ(hfz_rewind(r), 0);
  EXPECT_EQ(hfz_fgets(r, 4, &n, line), 0);
  EXPECT_STREQ(line, "alp");
}

TEST(HfzStreams, DescriptorLinesAndPositions) {
  TempDir dir;
  std::string path = dir / "lines.txt";
  VykFile* w = hfz_open_path_ex(path.c_str(), HFZ_O_WRONLY | HFZ_O_CREAT | HFZ_O_TRUNC, 0644, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(hfz_write_file(w, 12, "one\ntwo\nend\n"), 0);
  EXPECT_EQ(hfz_fputs(w, "tail"), 0);
  EXPECT_EQ(hfz_close_and_free(&w), 0);
  EXPECT_EQ(read_file(path), "one\ntwo\nend\ntail");

  VykFile* r = hfz_open_flags(path.c_str(), HFZ_O_RDONLY, 0);
  ASSERT_NE(r, nullptr);
  Closer c{r};
  // The last line has no newline and is still returned as a line. The positions after the four
  // reads are 4, 8, 12 and 16, so bytes read ahead for finding the newline may not count.
  const char* const kLines[] = {"one\n", "two\n", "end\n", "tail"};
  int64_t expect_at = 0;
  for (const char* want : kLines) {
    char line[32];
    int n = 0;
    ASSERT_EQ(hfz_fgets(r, sizeof line, &n, line), 0);
    EXPECT_STREQ(line, want);
    expect_at += static_cast<int64_t>(std::strlen(want));
    int64_t at = -1;
    EXPECT_EQ(hfz_get_file_position(r, &at), 0);
    EXPECT_EQ(at, expect_at);  // just after the newline
  }
  char line[8];
  // The count pointer may be null.
  EXPECT_EQ(hfz_fgets(r, sizeof line, nullptr, line), HFZ_E_QUIT);
}

// The open flags keep their C-runtime numbers and are mapped by meaning.
TEST(HfzStreams, LayerOpenFlagsMapByMeaning) {
  TempDir dir;
  std::string path = dir / "flags.bin";
  write_file(path, "old");
  // Appending must survive the mapping to the system's flags: were it lost, "new" would overwrite
  // "old" instead of following it.
  VykFile* f = hfz_open_flags(path.c_str(), hfz_binary_flags(HFZ_O_WRONLY | HFZ_O_APPEND), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(hfz_write_file(f, 3, "new"), 0);
  hfz_close_and_free(&f);
  EXPECT_EQ(read_file(path), "oldnew");
  // The file exists, so exclusive creation fails. The answer is a null pointer, and there is
  // nothing to free.
  EXPECT_EQ(hfz_open_path_ex(path.c_str(), HFZ_O_WRONLY | HFZ_O_CREAT | HFZ_O_EXCL, 0644, 0), nullptr);
}

TEST(HfzStreams, TruncateKeepsTheStreamOpen) {
  TempDir dir;
  std::string path = dir / "cut.txt";
  VykFile* f = hfz_open_path(path.c_str(), "w+", 0);
  ASSERT_NE(f, nullptr);
  Closer c{f};
  EXPECT_EQ(hfz_write_file(f, 10, "0123456789"), 0);  // still buffered
  int64_t size = 4;
  // The ten digits have to leave the buffer before the cut. If they were written later, they would
  // bring back the bytes behind the fourth.
  EXPECT_EQ(hfzloc_call_FLP(f, HfzTruncateFile, &size), 0);
  EXPECT_EQ(read_file(path), "0123");
  EXPECT_EQ(hfz_rewind(f), 0);
  char bytes[16] = {};
  int count = 0;
  EXPECT_EQ(hfz_read_file(f, sizeof bytes, &count, bytes), 0);
  EXPECT_EQ(std::string(bytes, count), "0123");
  // The read before this reached the end of the file, which is what allows a write to follow on
  // the same stream. It continues at offset 4 and gives "0123ab".
  EXPECT_EQ(hfz_write_file(f, 2, "ab"), 0);
  // read_file looks at the file itself, so the two new bytes must be flushed first.
  EXPECT_EQ(hfz_fflush(f), 0);
  EXPECT_EQ(read_file(path), "0123ab");
  size = 0;
  EXPECT_EQ(hfzloc_call_FLP(f, HfzTruncateFile, &size), 0);
  EXPECT_EQ(read_file(path), "");
}

TEST(HfzStreams, FseekReportsTheSeekAndTheRead) {
  TempDir dir;
  std::string path = dir / "seek.txt";
  write_file(path, "abcdef");
  VykFile* f = hfz_fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  Closer c{f};
  char bytes[8] = {};
  // Seeks to offset 2 and reads 3 bytes: "cde" out of "abcdef".
  EXPECT_EQ(hfz_fseek(f, bytes, 0, 2, 3), 0);
  EXPECT_EQ(std::string(bytes, 3), "cde");
  EXPECT_EQ(hfz_fseek(f, bytes, 0, 4, 3), 1);  // only two bytes left
  // Here the seek fails, as the position would lie before the start. The answer is the same 1 as
  // for the short read above.
  EXPECT_EQ(hfz_fseek(f, bytes, 0, -5, 1), 1);
}

TEST(HfzStreams, CopyThroughCookie) {
  struct Case {
    const char* name;
    std::string source;
    std::string copied;
    int answer;
    int end_of_data;
  } const kCases[] = {
      {"stops before the cookie", "headXYtail", "head", 0, 0},
      {"no cookie: whole source", "no cookie here", "no cookie here", HFZ_E_NOT_FOUND, 1},
      {"empty source", "", "", HFZ_E_NOT_FOUND, 1},
      {"a NUL stops too", std::string("ab\0cd", 5), "a", 0, 0},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "src", c.source);
    VykFile* in = hfz_fopen((dir / "src").c_str(), "r");
    VykFile* out = hfz_open_path((dir / "dst").c_str(), "w", 0);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    int eod = -1;
    EXPECT_EQ(hfz_copy_through_cookie(in, out, "XY", &eod), c.answer);
    EXPECT_EQ(eod, c.end_of_data);
    hfz_close_and_free(&in);
    hfz_close_and_free(&out);
    // Compared only after out is closed, when its buffered bytes have reached the file.
    EXPECT_EQ(read_file(dir / "dst"), c.copied);
  }
}

TEST(HfzStreams, CookieCopyWithinOneLocationOnly) {
  TempDir dir;
  write_file(dir / "src", "abc");
  VykFile* in = hfz_fopen((dir / "src").c_str(), "r");
  ASSERT_NE(in, nullptr);
  int eod = -1;
  {
    ReportCapture reports;
    // Standard output belongs to another location than the file, so the copy is refused and a
    // report names both locations.
    EXPECT_EQ(hfz_copy_through_cookie(in, hfz_stdout(), "XY", &eod), HFZ_E_NOT_VALID);
    EXPECT_TRUE(reports.saw("tried to call with different locations 1 and 8"));
  }
  EXPECT_EQ(hfz_copy_through_cookie(in, nullptr, "XY", &eod), HFZ_E_NOT_VALID);
  hfz_close_and_free(&in);
}

TEST(HfzStreams, BinaryModes) {
  const char* const kModes[][2] = {{"r", "rb"},   {"w", "wb"},   {"a", "ab"},  {"r+", "rb+"},
                                   {"w+", "wb+"}, {"a+", "ab+"}, {"rb", "rb"}, {"rt", "rt"}};
  // The b goes right behind the first letter, so "r+" becomes "rb+". A mode that already has b or
  // t stays as it is.
  for (const auto& m : kModes) EXPECT_STREQ(hfz_binary_mode(m[0]), m[1]) << m[0];
  // The binary bit 0x8000 is added and the other bits are kept: 0x101 becomes 0x8101.
  EXPECT_EQ(hfz_binary_flags(0x101), 0x8101);
}

// EUC in memory, Shift-JIS in the file.
constexpr char kEucKanji[] = "\xB0\xA1";    // JIS 0x3021
// EUC adds 0x80 to both JIS bytes: 0x30 and 0x21 become 0xB0 and 0xA1. Shift-JIS folds the rows
// differently, so both bytes change in the conversion.
constexpr char kSjisKanji[] = "\x88\x9F";   // the same character
// EUC puts 0x8E in front of the byte that Shift-JIS uses alone, so this character is two bytes in
// memory and one in the file.
constexpr char kEucKana[] = "\x8E\xB1";     // half-width katakana
constexpr char kSjisKana[] = "\xB1";

TEST(HfzEncode, WritesShiftJisAndReadsEuc) {
  TempDir dir;
  std::string path = dir / "jp.txt";
  VykFile* w = hfz_open_path(path.c_str(), "w", 0);
  ASSERT_NE(w, nullptr);
  // Set before the first write, so that the whole text is converted on its way to the file.
  hfz_set_encode(w, 3);
  std::string euc = std::string("A") + kEucKanji + kEucKana + "z\n";
  EXPECT_EQ(hfz_fputs(w, euc.c_str()), 0);
  EXPECT_EQ(hfz_fputs(w, ""), HFZ_E_INVALID_INPUT);  // an empty chunk
  hfz_close_and_free(&w);
  EXPECT_EQ(read_file(path), std::string("A") + kSjisKanji + kSjisKana + "z\n");

  VykFile* r = hfz_fopen(path.c_str(), "r");
  ASSERT_NE(r, nullptr);
  Closer c{r};
  hfz_set_encode(r, 3);
  char line[32];
  int n = 0;
  EXPECT_EQ(hfz_fgets(r, sizeof line, &n, line), 0);
  // The count is that of the converted text: 7 bytes in memory from the 6 bytes in the file,
  // because the kana grows by one.
  EXPECT_EQ(std::string(line, n), euc);
}

TEST(HfzEncode, CharacterThatDoesNotFitIsReadNextTime) {
  TempDir dir;
  std::string path = dir / "cut.txt";
  write_file(path, std::string("ab") + kSjisKanji + "c\n");
  VykFile* r = hfz_fopen(path.c_str(), "r");
  ASSERT_NE(r, nullptr);
  Closer c{r};
  hfz_set_encode(r, 3);
  char line[8];
  int n = 0;
  // After "ab" one byte is free, but the kanji needs two. It is kept back whole, and the next call
  // begins with it.
  EXPECT_EQ(hfz_fgets(r, 4, &n, line), 0);  // room for three bytes
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(hfz_fgets(r, sizeof line, &n, line), 0);
  EXPECT_EQ(std::string(line), std::string(kEucKanji) + "c\n");
}

// A Shift-JIS pair split by the end of the 1024-byte raw read.
TEST(HfzEncode, PairCutByTheRawBufferEnd) {
  TempDir dir;
  std::string path = dir / "long.txt";
  // Puts the first byte of the pair at offset 1023, the last one of the raw read, and its second
  // byte at the start of the next. Converting each read by itself would spoil the character.
  std::string raw(1023, 'x');
  raw += kSjisKanji;
  raw += "tail";
  write_file(path, raw);
  VykFile* r = hfz_fopen(path.c_str(), "r");
  ASSERT_NE(r, nullptr);
  Closer c{r};
  hfz_set_encode(r, 3);
  std::string out(2048, '\0');
  int count = 0;
  EXPECT_EQ(hfz_read_file(r, static_cast<int>(out.size()), &count, out.data()), 0);
  out.resize(count);
  EXPECT_EQ(out, std::string(1023, 'x') + kEucKanji + "tail");
}

TEST(HfzEncode, EucModeLineCutInsideACharacter) {
  // The language mode is process-wide, so the old value is kept and set again at the end of the
  // test.
  int old = lang_set_mode(1);
  TempDir dir;
  std::string path = dir / "euc.txt";
  write_file(path, std::string("ab") + kEucKanji + "cd\n");
  VykFile* r = hfz_fopen(path.c_str(), "r");
  ASSERT_NE(r, nullptr);
  char line[8];
  int n = 0;
  EXPECT_EQ(hfz_fgets(r, 4, &n, line), 0);  // "ab" and half a character read
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(line, "ab");
  int64_t at = 0;
  // Three bytes were read, but the lone 0xB0 was given back: the position is 2, and the next call
  // gets the whole character and the c.
  EXPECT_EQ(hfz_get_file_position(r, &at), 0);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(hfz_fgets(r, 4, &n, line), 0);
  EXPECT_EQ(std::string(line), std::string(kEucKanji) + "c");
  hfz_close_and_free(&r);
  write_file(path, kEucKanji);
  r = hfz_fopen(path.c_str(), "r");
  ASSERT_NE(r, nullptr);
  // With room for one byte no whole character fits. An error is returned, as an empty success
  // would let a reading loop go on without moving forward.
  EXPECT_EQ(hfz_fgets(r, 2, &n, line), HFZ_E_NOT_VALID);  // the first character is cut
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(line, "");
  hfz_close_and_free(&r);
  lang_set_mode(old);
}

TEST(HfzEncode, FileNameConverter) {
  char text[HFZ_PATH_MAX] = "plain/name.txt";
  // Without an output buffer the same encoding on both sides is accepted, and the text stays
  // unchanged.
  EXPECT_EQ(hfz_filename_converter(text, 0, nullptr, 0), 0);
  EXPECT_STREQ(text, "plain/name.txt");
  char out[HFZ_PATH_MAX];
  std::string euc = std::string("d/") + kEucKanji;
  EXPECT_EQ(hfz_filename_converter(euc.c_str(), 0, out, 3), 0);
  EXPECT_EQ(std::string(out), std::string("d/") + kSjisKanji);
  char back[HFZ_PATH_MAX];
  EXPECT_EQ(hfz_filename_converter(out, 3, back, 0), 0);
  EXPECT_EQ(std::string(back), euc);
  // Shift-JIS to Shift-JIS is refused, unlike 0 to 0 above.
  EXPECT_EQ(hfz_filename_converter(text, 3, out, 3), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_filename_converter(nullptr, 0, out, 3), HFZ_E_INVALID_INPUT);
}

TEST(HfzScanBuffer, ManySmallScans) {
  HfzScanBuffer* s = nullptr;
  // The second number must be smaller than the buffer size: 16 with 16 is refused, 16 with 15
  // below is the largest that works.
  EXPECT_EQ(hfz_scanbuf_create(&s, 16, 16), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_scanbuf_create(&s, 0, 1), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_scanbuf_create(nullptr, 16, 4), HFZ_E_INVALID_INPUT);
  // Topped up whenever the scan position comes within 15 bytes of the end.
  ASSERT_EQ(hfz_scanbuf_create(&s, 16, 15), 0);
  TempDir dir;
  write_file(dir / "nums.txt", "1 2 3\n40 50\n");
  VykFile* r = hfz_fopen((dir / "nums.txt").c_str(), "r");
  ASSERT_NE(r, nullptr);
  int values[5] = {};
  // The third and fourth numbers are on different lines, so the scan has to pass over the newline
  // as it does over blanks.
  for (int& v : values) EXPECT_EQ(hfz_scanbuf_scanf(r, s, "%d", &v), 0);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[2], 3);
  EXPECT_EQ(values[3], 40);
  EXPECT_EQ(values[4], 50);
  int more = 0;
  // No number is left, which gives -1 and sets at_end.
  EXPECT_EQ(hfz_scanbuf_scanf(r, s, "%d", &more), -1);
  EXPECT_EQ(s->at_end, 1);
  hfz_close_and_free(&r);
  EXPECT_EQ(hfz_scanbuf_free(&s), 0);
  // Freeing clears the caller's pointer, so the second call sees null and is refused instead of
  // freeing the buffer twice.
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(hfz_scanbuf_free(&s), HFZ_E_INVALID_INPUT);
}

}  // namespace
