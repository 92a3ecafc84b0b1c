#include "basictk/baselib/ziz_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "basictk/baselib/ziz_path.h"
#include "basictk/baselib/ziz_process.h"
#include "ziz_os_tempdir.h"

namespace {

std::string hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// A stream over a string buffer for the value-format tests.
struct StringStream : zizIOStream {
  std::stringbuf sb{std::ios::in | std::ios::out | std::ios::binary};
  explicit StringStream(zizValueFormat* f) { attach(&sb, f); }
  explicit StringStream(zizValueFormat* f, const std::string& bytes) : sb(bytes, std::ios::in | std::ios::out | std::ios::binary) {
    attach(&sb, f);
  }
  std::string bytes() const { return sb.str(); }
};

enum class Value { Int1, IntMinus2, CharA, Real, Text };

TEST(ZizValueFormat, ByteLayoutsBothWays) {
  struct Case {
    const char* name;
    zizValueFormat* format;
    Value value;
    const char* layout;
  };
  const Case kCases[] = {
      {"network int 1", zizNetworkFormat(), Value::Int1, "00 00 00 01"},
      {"network int -2", zizNetworkFormat(), Value::IntMinus2, "ff ff ff fe"},
      {"network char", zizNetworkFormat(), Value::CharA, "41"},
      {"network real", zizNetworkFormat(), Value::Real, "bf f8 00 00 00 00 00 00"},
      {"network string", zizNetworkFormat(), Value::Text, "00 00 00 02 68 69"},
      {"binary int 1", zizBinaryFormat(), Value::Int1, "01 00 00 00"},
      {"binary int -2", zizBinaryFormat(), Value::IntMinus2, "fe ff ff ff"},
      {"binary char", zizBinaryFormat(), Value::CharA, "41"},
      {"binary real", zizBinaryFormat(), Value::Real, "00 00 00 00 00 00 f8 bf"},
      {"binary string", zizBinaryFormat(), Value::Text, "02 00 00 00 68 69"},
      {"text int 1", zizTextFormat(), Value::Int1, "31"},
      {"text int -2", zizTextFormat(), Value::IntMinus2, "2d 32"},
      {"text char", zizTextFormat(), Value::CharA, "41"},
      {"text real", zizTextFormat(), Value::Real, "2d 31 2e 35"},
      {"text string", zizTextFormatBinary(), Value::Text, "68 69"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StringStream w(c.format);
    switch (c.value) {
      case Value::Int1: w.writeValue(1); break;
      case Value::IntMinus2: w.writeValue(-2); break;
      case Value::CharA: w.writeChar('A'); break;
      case Value::Real: w.writeReal(-1.5); break;
      case Value::Text: w.writeText("hi"); break;
    }
    EXPECT_TRUE(w.good());
    EXPECT_EQ(hex(w.bytes()), c.layout);

    StringStream r(c.format, w.bytes());
    int32_t i = 0;
    char ch = 0;
    double d = 0;
    zizCSBuf s;
    switch (c.value) {
      case Value::Int1: r.readInt(i); EXPECT_EQ(i, 1); break;
      case Value::IntMinus2: r.readInt(i); EXPECT_EQ(i, -2); break;
      case Value::CharA: r.readChar(ch); EXPECT_EQ(ch, 'A'); break;
      case Value::Real: r.readReal(d); EXPECT_EQ(d, -1.5); break;
      case Value::Text: r.readWord(s); EXPECT_STREQ(s.c_str(), "hi"); break;
    }
    EXPECT_TRUE(r.good());
  }
}

TEST(ZizValueFormat, ValuesReadBackInSequence) {
  const double kReals[] = {0.1, 1e300, -3.0e-310, 123456789.125};
  for (zizValueFormat* f : {zizBinaryFormat(), zizNetworkFormat(), zizTextFormat()}) {
    SCOPED_TRACE(f == zizTextFormat() ? "text" : f == zizBinaryFormat() ? "binary" : "network");
    const bool text = f == zizTextFormat();
    StringStream w(f);
    for (double v : kReals) {
      w.writeReal(v);
      if (text) w.writeChar(' ');
    }
    w.writeText("two words");
    if (!text) w.writeText("");
    EXPECT_EQ(f->sizeOfString("two words", 9), text ? 9 : 13);

    StringStream r(f, w.bytes());
    for (double v : kReals) {
      double got = 0;
      r.readReal(got);
      EXPECT_EQ(got, v);
    }
    zizCSBuf s;
    r.readWord(s);
    // Length-prefixed strings come back whole; text has no framing.
    EXPECT_STREQ(s.c_str(), text ? "two" : "two words");
    if (!text) {
      r.readWord(s);
      EXPECT_TRUE(s.isEmptyBuf());
      EXPECT_TRUE(r.good());
    }
  }
}

TEST(ZizValueFormat, DamagedLengthPrefixes) {
  struct Case {
    const char* name;
    zizValueFormat* format;
    std::string bytes;
    int32_t state;
  };
  const Case kCases[] = {
      {"negative length", zizNetworkFormat(), std::string("\xff\xff\xff\xfe", 4), kZizStateForm},
      {"huge length, few bytes", zizNetworkFormat(), std::string("\x7f\xff\xff\xff" "abc", 7), kZizStateEnd},
      {"short length", zizBinaryFormat(), std::string("\x05\x00", 2), kZizStateEnd},
      {"short body", zizBinaryFormat(), std::string("\x05\x00\x00\x00" "ab", 6), kZizStateEnd},
      {"empty", zizNetworkFormat(), std::string(), kZizStateEnd},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StringStream r(c.format, c.bytes);
    zizCSBuf s("untouched");
    r.readWord(s);
    EXPECT_EQ(r.state(), c.state);
    EXPECT_STREQ(s.c_str(), "untouched");
  }
}

TEST(ZizValueFormat, DelimitedReadsOnEveryFormat) {
  // A line up to its delimiter also reads from binary streams (heads kept in
  // memory streams are read this way).
  for (zizValueFormat* f : {zizTextFormat(), zizBinaryFormat(), zizNetworkFormat()}) {
    StringStream r(f, "HTTP/1.0 200 OK\r\nnext");
    zizCSBuf line;
    r.readLine(line, '\n');
    EXPECT_STREQ(line.c_str(), "HTTP/1.0 200 OK\r");
    r.readLine(line, '\n');
    EXPECT_STREQ(line.c_str(), "next");
    EXPECT_TRUE(r.good());
    r.readLine(line, '\n');
    EXPECT_EQ(r.state(), kZizStateEnd);
  }
}

// Input that never ends and never holds a delimiter or a blank.
struct EndlessBuf : std::streambuf {
  char c = 'x';
  int_type underflow() override {
    setg(&c, &c, &c + 1);
    return traits_type::to_int_type(c);
  }
};

TEST(ZizValueFormat, DelimitedReadsStopAtTheLimit) {
  for (int delimiter : {int{'\n'}, 0}) {
    SCOPED_TRACE(delimiter);
    EndlessBuf endless;
    zizIOStream s;
    s.attach(&endless, zizTextFormat());
    zizCSBuf got;
    s.readLine(got, delimiter);
    EXPECT_EQ(s.state(), kZizStateForm);
    EXPECT_EQ(got.bytes(), 0);
  }
  // Up to the limit a value is read whole.
  std::string word(static_cast<size_t>(kZizMaxDelimited), 'w');
  StringStream s(zizTextFormat(), word + " next");
  zizCSBuf got;
  s.readWord(got);
  EXPECT_TRUE(s.good());
  EXPECT_EQ(got.bytes(), kZizMaxDelimited);
  s.readWord(got);
  EXPECT_STREQ(got.c_str(), "next");
}

TEST(ZizStreamState, EndMakesTheStreamInert) {
  std::string word(300, 'w');
  StringStream s(zizTextFormat(), "  " + word + "  ");
  zizCSBuf got;
  s.readWord(got);
  EXPECT_EQ(got.bytes(), 300);
  s.readWord(got);
  EXPECT_EQ(s.state(), kZizStateEnd);
  EXPECT_EQ(got.bytes(), 300);  // untouched
  s.writeText("ignored");
  s.write("x", 1);
  EXPECT_EQ(s.bytes(), "  " + word + "  ");
  EXPECT_EQ(s.isGood(), nullptr);

  StringStream t(zizTextFormat());
  t.writeText("two");
  t.writeText("words");
  StringStream back(zizTextFormat(), t.bytes());
  back.readWord(got);
  EXPECT_STREQ(got.c_str(), "twowords");

  int32_t v = 0;
  StringStream bad(zizTextFormat(), "abc");
  bad.readInt(v);
  EXPECT_EQ(bad.state(), kZizStateForm);

  StringStream line(zizTextFormat());
  line.apply(zizEndLine);
  line.writeValue(7);
  line.apply(zizFlush);
  EXPECT_EQ(line.bytes(), "\n7");

  char buf[4];
  StringStream empty(zizBinaryFormat(), "");
  EXPECT_EQ(empty.read(buf, 0), 0);
  EXPECT_TRUE(empty.good());
  EXPECT_EQ(empty.read(buf, 4), 0);
  EXPECT_EQ(empty.state(), kZizStateEnd);
}

TEST(ZizStreamCopy, CopiesEverythingInPieces) {
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 7);
  StringStream in(zizBinaryFormat(), data), out(zizBinaryFormat());
  in.copyTo(out);
  EXPECT_EQ(out.bytes(), data);
}

TEST(ZizFileDevice, OpenModes) {
  ZizTempDir dir;
  const std::string f = dir.at("f.txt");
  zizFileDevice d;
  EXPECT_FALSE(d.open(f.c_str(), kZizIn, nullptr));  // read-only never creates
  struct stat st;
  EXPECT_NE(stat(f.c_str(), &st), 0);

  ASSERT_TRUE(d.openMode(f.c_str(), nullptr, true));
  EXPECT_FALSE(d.binaryMode());
  d.writeText("first");
  EXPECT_TRUE(d.close());
  EXPECT_EQ(ZizTempDir::read(f), "first");

  zizFileDevice again;
  EXPECT_FALSE(again.openMode(f.c_str(), nullptr, true));  // exists: no replacing
  EXPECT_EQ(ZizTempDir::read(f), "first");
  ASSERT_TRUE(again.openMode(f.c_str(), zizBinaryFormat(), false));  // truncates
  EXPECT_TRUE(again.binaryMode());
  again.close();
  EXPECT_EQ(ZizTempDir::read(f), "");

  dir.write("g", "abc");
  zizFileDevice app;
  ASSERT_TRUE(app.open(dir.at("g").c_str(), kZizOut | kZizAppend, nullptr));
  app.writeText("def");
  app.close();
  EXPECT_EQ(ZizTempDir::read(dir.at("g")), "abcdef");

  zizFileDevice ro;
  ASSERT_TRUE(ro.open(dir.at("g").c_str(), kZizIn, nullptr));
  EXPECT_GE(ro.readHandle(), 0);
  EXPECT_EQ(ro.writeHandle(), kZizNoHandle);
  EXPECT_STREQ(ro.fileName().c_str(), dir.at("g").c_str());
  ro.close();
  EXPECT_TRUE(ro.fileName().isEmptyBuf());
  EXPECT_EQ(ro.readHandle(), kZizNoHandle);
}

TEST(ZizFileDevice, MixedReadWriteSeekAndLargeOffsets) {
  ZizTempDir dir;
  zizFileDevice d;
  ASSERT_TRUE(d.openMode(dir.at("rw").c_str(), zizBinaryFormat(), false));
  d.write("0123456789", 10);
  d.seek(2);
  char buf[4] = {};
  EXPECT_EQ(d.read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "234");
  d.write("XY", 2);  // lands after what was read
  EXPECT_EQ(d.tell(), 7);
  d.seekBy(0, std::ios_base::beg);
  char all[16] = {};
  EXPECT_EQ(d.read(all, 16), 10);
  EXPECT_EQ(std::string(all, 10), "01234XY789");
  d.read(all, 1);
  EXPECT_EQ(d.state(), kZizStateEnd);
  d.seek(0);  // seeking clears the end
  EXPECT_TRUE(d.good());

  const int64_t far = 5000000000LL;  // beyond 32-bit positions
  d.seek(far);
  d.write("!", 1);
  EXPECT_EQ(d.tell(), far + 1);
  d.close();
  struct stat st;
  ASSERT_EQ(stat(dir.at("rw").c_str(), &st), 0);
  EXPECT_EQ(static_cast<int64_t>(st.st_size), far + 1);
}

// Reads of a buffer or more bypass the buffer: whatever the mix of sizes,
// positions and a write waiting in the buffer, the bytes are the file's.
TEST(ZizFileDevice, ReadsOfEverySizeAgainstTheBuffer) {
  ZizTempDir dir;
  std::string content(40000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  dir.write("big", content);
  struct Step {
    int64_t seekTo;  // -1: read on from here
    int64_t size;
  };
  // The buffer holds 4096 bytes.
  const Step steps[] = {{-1, 10},   {-1, 4096}, {-1, 4086},  {-1, 9000}, {100, 1},     {-1, 20000},
                        {4095, 2},  {-1, 8192}, {39990, 4096}, {0, 40000}, {12345, 4095}, {-1, 4097}};
  zizFileDevice d;
  ASSERT_TRUE(d.open(dir.at("big").c_str(), kZizIn, zizBinaryFormat()));
  int64_t at = 0;
  std::vector<char> buf(40000);
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.seekTo) + " " + std::to_string(step.size));
    if (step.seekTo >= 0) {
      d.clearState(~0);
      d.seek(step.seekTo);
      at = step.seekTo;
    }
    const int64_t want = std::min<int64_t>(step.size, static_cast<int64_t>(content.size()) - at);
    ASSERT_EQ(d.read(buf.data(), step.size), want);
    EXPECT_TRUE(std::memcmp(buf.data(), content.data() + at, static_cast<size_t>(want)) == 0);
    at += want;
    if (d.good()) {
      EXPECT_EQ(d.tell(), at);
    }
  }
  d.close();

  // A write still in the buffer reaches the file before a large read.
  zizFileDevice rw;
  ASSERT_TRUE(rw.open(dir.at("big").c_str(), kZizIn | kZizOut, zizBinaryFormat()));
  rw.write("XYZ", 3);
  ASSERT_EQ(rw.read(buf.data(), 5000), 5000);
  EXPECT_TRUE(std::memcmp(buf.data(), content.data() + 3, 5000) == 0);
  rw.seek(0);
  ASSERT_EQ(rw.read(buf.data(), 3), 3);
  EXPECT_EQ(std::string(buf.data(), 3), "XYZ");
  rw.close();
}

// Writes of a buffer or more go to the file at once: in order with the
// small ones waiting in the buffer, and after a read at the place it left.
TEST(ZizFileDevice, WritesOfEverySizeAgainstTheBuffer) {
  ZizTempDir dir;
  std::string expected;
  zizFileDevice d;
  ASSERT_TRUE(d.open(dir.at("out").c_str(), kZizIn | kZizOut | kZizTruncate, zizBinaryFormat()));
  int piece = 0;
  for (int64_t size : {3, 4096, 10, 9000, 4095, 4097, 1, 20000}) {
    const std::string bytes(static_cast<size_t>(size), static_cast<char>('a' + piece++));
    d.write(bytes.data(), size);
    expected += bytes;
    EXPECT_EQ(d.tell(), static_cast<int64_t>(expected.size()));
  }
  d.seek(5);
  char buf[8] = {};
  ASSERT_EQ(d.read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), expected.substr(5, 2));
  const std::string over(5000, 'Z');
  d.write(over.data(), static_cast<int64_t>(over.size()));  // after the read, not after its read-ahead
  expected.replace(7, over.size(), over);
  EXPECT_EQ(d.tell(), static_cast<int64_t>(7 + over.size()));
  EXPECT_TRUE(d.close());
  std::ifstream in(dir.at("out"), std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(got == expected);
}

// A file written behind (its write-out started every few MB) holds the
// same bytes: small writes through the buffer, large ones straight out, a
// seek back over what was already started.
TEST(ZizFileDevice, WritingBehindKeepsTheBytes) {
  ZizTempDir dir;
  std::string expected;
  zizFileDevice d;
  ASSERT_TRUE(d.open(dir.at("out").c_str(), kZizIn | kZizOut | kZizTruncate, zizBinaryFormat()));
  d.setWriteBehind(true);
  int piece = 0;
  for (int64_t size : {int64_t{100}, kZizWriteBehindStep - 1, int64_t{5000}, int64_t{1}, kZizWriteBehindStep + 7,
                       int64_t{3000000}}) {
    const std::string bytes(static_cast<size_t>(size), static_cast<char>('a' + piece++));
    d.write(bytes.data(), size);
    expected += bytes;
  }
  EXPECT_EQ(d.tell(), static_cast<int64_t>(expected.size()));
  d.seek(50);
  const std::string over(10000, 'Z');
  d.write(over.data(), static_cast<int64_t>(over.size()));
  expected.replace(50, over.size(), over);
  EXPECT_TRUE(d.close());
  std::ifstream in(dir.at("out"), std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST(ZizFileDevice, TakesOverATemporaryFile) {
  ZizTempDir dir;
  zizPath tmp;
  int fd = -1;
  ASSERT_TRUE(tmp.makeTempNameIn(zizPath(dir.path().c_str()), "body", &fd));
  zizFileDevice d;
  ASSERT_TRUE(d.openDescriptor(fd, tmp.text(), kZizIn | kZizOut, zizTextFormatBinary()));
  d.writeText("posted body");
  d.close();
  EXPECT_EQ(ZizTempDir::read(tmp.text()), "posted body");
}

// A connection over a string buffer; input is always there.
class StringConnection : public zizConnection {
 public:
  explicit StringConnection(const std::string& s, bool offer = true) : m_sb(s), m_offer(offer) { setBuffer(&m_sb); }
  zizEventSource* newEventSource() override { return new zizImmediateEvent; }
  std::string written() const { return m_sb.str(); }

 protected:
  std::streambuf* inputBuffer() override { return m_offer ? &m_sb : nullptr; }
  void releaseInput() override {}
  std::streambuf* outputBuffer() override { return &m_sb; }
  void releaseOutput() override {}

 private:
  std::stringbuf m_sb;
  bool m_offer;
};

// A source that is never ready.
class NeverEvent : public zizCustomEvent {
 public:
  bool test(const zizTimeStamp&) override {
    ++tests;
    return false;
  }
  int tests = 0;
};
class SilentConnection : public StringConnection {
 public:
  SilentConnection() : StringConnection("") {}
  zizEventSource* newEventSource() override { return new NeverEvent; }
};

TEST(ZizChannel, ReadsWaitsAndPairs) {
  StringConnection conn("alpha beta\n");
  zizChannel ch;
  ch.attach(&conn, zizTextFormat());
  zizCSBuf out;
  EXPECT_EQ(ch.readAt(out, 0), kZizFmtDone);
  EXPECT_STREQ(out.c_str(), "alpha");
  EXPECT_FALSE(conn.busy());
  EXPECT_TRUE(ch.zizTimedWait(zizTimeStamp::make(0, 0)));

  StringConnection none("x", false);
  zizChannel empty;
  empty.attach(&none, zizTextFormat());
  EXPECT_EQ(empty.readAt(out, 0), kZizFmtNoInput);

  SilentConnection silent;
  zizChannel waiter;
  waiter.attach(&silent, zizTextFormat());
  EXPECT_FALSE(waiter.zizTimedWait(zizTimeStamp::make(0, 30000)));
  waiter.setPollStep(zizTimeStamp::make(0, 10000));
  EXPECT_FALSE(waiter.zizTimedWait(zizTimeStamp::make(0, 30000)));
  EXPECT_TRUE(waiter.timeout().isInfinite());

  StringConnection both("");
  zizChannelPair pair;
  pair.attach(&both, zizNetworkFormat());
  pair.writeValue(258);
  EXPECT_EQ(hex(both.written()), "00 00 01 02");
  int32_t v = 0;
  pair.readInt(v);
  EXPECT_EQ(v, 258);
}

}  // namespace
