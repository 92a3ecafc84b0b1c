/*
 * Drives the stream buffers through standard streams and direct streambuf calls, with small areas
 * so that refills and flushes happen at known bytes. Scripted sources and sinks stand at the far
 * end and record what they were asked for, which lets the tests check the calls as well as the
 * data. Further tests cover misuse of a one-way buffer, one object serving both directions, pipe
 * handles with time-outs, and memory streams.
 */
#include "basictk/baselib/ziz_gensbuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_base.h"

namespace {

// A source that answers a script of read results: a count of bytes taken
// from the data, 0 ("nothing yet") or -1 (end).
class ScriptedSource : public zizIStreamBuf {
 public:
  // zizBufBase is a virtual base, so the most derived class has to construct it itself; that is
  // why the size is passed twice.
  ScriptedSource(int size, std::string data, std::deque<int64_t> script)
      : zizBufBase(size), zizIStreamBuf(size), m_data(std::move(data)), m_script(std::move(script)) {}
  int64_t readSome(char* buffer, int64_t n) override {
    requests.push_back(n);
    // An exhausted script answers -1, so a buffer that keeps asking meets the end instead of
    // looping.
    int64_t r = m_script.empty() ? -1 : m_script.front();
    if (!m_script.empty()) m_script.pop_front();
    if (r > 0) {
      // Clamped to the room offered and the data left: a scripted 8 against a request for 1
      // delivers one byte.
      r = std::min<int64_t>({r, n, static_cast<int64_t>(m_data.size())});
      std::memcpy(buffer, m_data.data(), static_cast<size_t>(r));
      m_data.erase(0, static_cast<size_t>(r));
    }
    return r;
  }
  std::vector<int64_t> requests;

 private:
  std::string m_data;
  std::deque<int64_t> m_script;
};

// A sink that takes at most `limit` bytes per write, after `zeros` zero answers.
class PartialSink : public zizOStreamBuf {
 public:
  PartialSink(int size, int64_t limit, int zeros = 0) : zizBufBase(size), zizOStreamBuf(size), m_limit(limit), m_zeros(zeros) {}
  int64_t writeSome(const char* bytes, int64_t n) override {
    // Counts zero answers and failures too, so an unchanged count means the sink was not called.
    ++calls;
    if (m_zeros > 0) {
      --m_zeros;
      return 0;
    }
    if (failing) return -1;
    int64_t w = std::min(n, m_limit);
    out.append(bytes, static_cast<size_t>(w));
    return w;
  }
  std::string out;
  int calls = 0;
  bool failing = false;

 private:
  int64_t m_limit;
  int m_zeros;
};

TEST(ZizIStreamBuf, RefillRetriesZeroAndStopsAtEnd) {
  ScriptedSource src(16, "hello", {0, 0, 5, -1});
  std::istream in(&src);
  std::string word;
  in >> word;
  EXPECT_EQ(word, "hello");
  // Two zero answers, the five bytes, then the end: extraction has to look past "hello" for a
  // space, which causes the fourth request.
  EXPECT_EQ(src.requests, (std::vector<int64_t>{16, 16, 16, 16}));
  EXPECT_TRUE(in.eof());
}

TEST(ZizIStreamBuf, UnbufferedReadsOneBytePerRefill) {
  ScriptedSource src(16, "abc", {8, 8, 8, -1});
  src.setUnbuffered(true);
  std::string got;
  for (int c; (c = src.sbumpc()) != EOF;) got += static_cast<char>(c);
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(src.requests, (std::vector<int64_t>{1, 1, 1, 1}));
}

TEST(ZizOStreamBuf, PartialWritesKeepTheRestInFront) {
  PartialSink sink(8, 3, 1);
  std::ostream out(&sink);
  out << "abcdefgh";  // fills the area
  EXPECT_EQ(sink.out, "");
  out << "i";  // overflow: one flush of at most 3 bytes (after one zero answer)
  EXPECT_EQ(sink.out, "abc");
  // The five bytes "defgh" moved to the front and "i" followed them, so "jk" fills the area to
  // exactly 8 and nothing is written before the flush.
  out << "jk";
  out.flush();  // sync writes everything, in order
  EXPECT_EQ(sink.out, "abcdefghijk");
  int calls = sink.calls;
  EXPECT_EQ(sink.pubsync(), 0);  // nothing waiting: no write
  EXPECT_EQ(sink.calls, calls);
  sink.sputc('z');
  sink.failing = true;
  EXPECT_EQ(sink.pubsync(), -1);
}

TEST(ZizOStreamBuf, UnbufferedWritesEachByte) {
  PartialSink sink(8, 100);
  sink.setUnbuffered(true);
  sink.sputc('a');
  EXPECT_EQ(sink.out, "a");
  sink.sputc('b');
  EXPECT_EQ(sink.out, "ab");
}

// Keeps the latest message in a string of its own and returns, so the test runs on after a fatal
// call.
struct FatalCapture {
  static std::string message;
  static int32_t hook(const char* m, const char*, int) {
    message = m ? m : "";
    return 0;
  }
};
std::string FatalCapture::message;

TEST(ZizStreamBufDirections, MisuseIsFatal) {
  // The hook is global. Use EXPECT until it is restored below: an ASSERT that returned early would
  // leave it installed for later tests.
  zizFatalHook old = zizSetFatalHook(&FatalCapture::hook);
  ScriptedSource src(8, "", {});
  src.sputc('x');
  EXPECT_EQ(FatalCapture::message, "zizIStreamBuf::overflow () can not be called");
  PartialSink sink(8, 8);
  sink.sputc('a');
  sink.pubsync();
  sink.sgetc();
  EXPECT_EQ(FatalCapture::message, "zizOStreamBuf::underflow () can not be called");
  zizSetFatalHook(old);
}

// Both directions over one object: an echo that reads what it wrote.
class Loop : public gensbuf {
 public:
  Loop() : zizBufBase(4), gensbuf(4) {}
  int64_t readSome(char* b, int64_t n) override {
    // Answers the end, not 0: a zero would be retried, and nothing could arrive while the reader
    // waits.
    if (m_pending.empty()) return -1;
    int64_t k = std::min<int64_t>(n, static_cast<int64_t>(m_pending.size()));
    std::memcpy(b, m_pending.data(), static_cast<size_t>(k));
    m_pending.erase(0, static_cast<size_t>(k));
    return k;
  }
  int64_t writeSome(const char* b, int64_t n) override {
    m_pending.append(b, static_cast<size_t>(n));
    return n;
  }

 private:
  std::string m_pending;
};

TEST(ZizGensbuf, BothDirectionsOverOneArea) {
  Loop loop;
  std::ostream out(&loop);
  std::istream in(&loop);
  // Without the flush the last bytes would still sit in the 4-byte area, and the reader would meet
  // the end before "three" was whole.
  out << "one two three" << std::flush;
  std::string a, b, c;
  in >> a >> b >> c;
  EXPECT_EQ(a + "," + b + "," + c, "one,two,three");
}

TEST(ZizHandleBuffers, PipeRoundTripTimeoutAndOwnedClose) {
  int w, r;
  ASSERT_TRUE(zizCreatePipe(&w, &r, false));
  {
    zizHandleOutputBuf out(w, true);
    std::ostream os(&out);
    os << "line one\nline two\n";
  }  // owned: written out, then closed
  // The writing end is closed by now, which is what lets the third getline see the end of input.
  // The 18 bytes wait in the pipe meanwhile.
  zizHandleInputBuf in(r, true);
  std::istream is(&in);
  std::string l1, l2, l3;
  std::getline(is, l1);
  std::getline(is, l2);
  EXPECT_EQ(l1, "line one");
  EXPECT_EQ(l2, "line two");
  EXPECT_FALSE(std::getline(is, l3));
  EXPECT_TRUE(in.reachedEnd());
  EXPECT_FALSE(in.timedOut());

  ASSERT_TRUE(zizCreatePipe(&w, &r, false));
  zizHandleInputBuf silent(r, true);
  // A tenth of a second. The writing end w stays open, so the silence is a time-out and not an
  // end, although sgetc answers EOF for both.
  silent.setTimeout(zizTimeStamp::make(0, 100000));
  EXPECT_EQ(silent.sgetc(), EOF);
  EXPECT_TRUE(silent.timedOut());
  EXPECT_FALSE(silent.reachedEnd());
  zizWriteHandle(w, "x", 1);
  // A time-out is not final: the next read tries again and clears the flag.
  EXPECT_EQ(silent.sgetc(), 'x');
  EXPECT_FALSE(silent.timedOut());
  zizCloseHandle(w);
}

TEST(ZizStrStream, DynamicAndFixed) {
  zizStrStream dyn;
  std::ostream os(&dyn);
  std::istream is(&dyn);
  os << "alpha ";
  std::string w;
  is >> w;
  EXPECT_EQ(w, "alpha");
  os << std::string(5000, 'b');  // grows while a read view exists
  is >> w;
  EXPECT_EQ(w.size(), 5000u);
  // The 6 bytes of "alpha " and the 5000 that follow: str() keeps what has already been read.
  EXPECT_EQ(dyn.str().size(), 5006u);

  const char area[] = "fixed text";
  // Takes the first 5 of the 10 characters, so reading must stop at the given length and not at
  // the terminating zero.
  zizStrStream fixed(area, 5);
  std::string got;
  for (int c; (c = fixed.sbumpc()) != EOF;) got += static_cast<char>(c);
  EXPECT_EQ(got, "fixed");
  EXPECT_EQ(fixed.sputc('x'), EOF);  // read-only
}

}  // namespace
