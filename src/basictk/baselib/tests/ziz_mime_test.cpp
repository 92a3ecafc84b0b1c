// MIME part reading, Base64 stream buffers, header lists and multipart
// streams.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_base64.h"
#include "basictk/baselib/ziz_mime.h"
#include "basictk/baselib/ziz_mimebuf.h"

namespace {

// A source that hands out its bytes a few at a time, so that delimiters
// and groups fall across reads.
class TrickleBuf : public std::streambuf {
 public:
  TrickleBuf(std::string data, size_t step) : m_data(std::move(data)), m_step(step) {}

 protected:
  int_type underflow() override {
    if (gptr() && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (m_at >= m_data.size()) return traits_type::eof();
    size_t n = std::min(m_step, m_data.size() - m_at);
    char* p = &m_data[m_at];
    setg(p, p, p + n);
    m_at += n;
    return traits_type::to_int_type(*p);
  }

 private:
  std::string m_data;
  size_t m_step;
  size_t m_at = 0;
};

std::string drain(std::streambuf& sb) {
  std::string out;
  for (int c = sb.sbumpc(); c != std::char_traits<char>::eof(); c = sb.sbumpc()) out += static_cast<char>(c);
  return out;
}

// A binary body of n bytes with line ends, lone CRs and dashes in it.
std::string awkwardBytes(size_t n) {
  std::string s;
  const char kPieces[][6] = {"\r\n", "\r", "\n-", "--", "\r\n-", "x"};
  for (size_t i = 0; s.size() < n; ++i) {
    s += static_cast<char>(i * 31 % 256);
    if (i % 13 == 0) s += kPieces[i % 6];
  }
  s.resize(n);
  return s;
}

TEST(MimePartBuf, PartsAndDelimiters) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> parts;
    bool truncated;
  };
  const std::string big = awkwardBytes(20000);
  const Case kCases[] = {
      {"part then delimiter line", "hello\r\n--B\r\n", {"hello", ""}, true},
      {"closing delimiter", "hello\r\n--B--", {"hello"}, false},
      {"inner line ends kept", "a\r\nb\r\n\r\n-c\r\n--B--\r\n", {"a\r\nb\r\n\r\n-c"}, false},
      {"bare LF delimiters", "one\n--B\ntwo\r\n--B  \r\nthree\n--B--", {"one", "two", "three"}, false},
      {"delimiter at the start", "--B\r\nfirst\r\n--B--", {"", "first"}, false},
      {"source ends inside a part", "abc\r\n--B\r\ncut sho", {"abc", "cut sho"}, true},
      {"long binary parts", "\r\n--B\r\n" + big + "\r\n--B\r\n" + big + "\r\n--B--\r\n", {"", big, big}, false},
  };
  for (const Case& c : kCases) {
    for (size_t step : {1, 3, 4096}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      TrickleBuf source(c.body, step);
      zizTextStreamBuf parts;
      parts.open(&source, "B");
      std::vector<std::string> got;
      do {
        got.push_back(drain(parts));
      } while (parts.nextPart());
      EXPECT_EQ(c.parts, got);
      EXPECT_EQ(c.truncated, parts.truncated());
    }
  }
}

TEST(MimeEncodedBuf, ChunksAndTail) {
  zizStrStream sink;
  {
    zizEncodedStreamBuf enc;
    enc.open(&sink, 3);
    enc.sputn("ABC", 3);
    EXPECT_EQ("", sink.str());  // a full chunk waits for the next byte
    enc.sputc('D');
    EXPECT_EQ("QUJD", sink.str());
    enc.sputc('E');
    EXPECT_EQ(0, enc.pubsync());
    EXPECT_EQ("QUJD", sink.str());  // a partial group is never written early
  }
  EXPECT_EQ("QUJDREU=", sink.str());  // the tail is written at destruction
}

TEST(MimeEncodedBuf, RoundTripsThroughLineBreaks) {
  for (size_t n : {0, 1, 2, 3, 4, 4095, 4096, 4097, 30001}) {
    SCOPED_TRACE(n);
    std::string data = awkwardBytes(n);
    zizStrStream sink;
    zizEncodedStreamBuf enc;
    enc.open(&sink, 4096);
    enc.sputn(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(enc.finish());
    std::string text = sink.str();
    ASSERT_EQ(static_cast<size_t>(http_base64_length(static_cast<int64_t>(n))), text.size());
    // MIME breaks Base64 into lines of 76.
    std::string lines;
    for (size_t i = 0; i < text.size(); i += 76) lines += text.substr(i, 76) + "\r\n";
    TrickleBuf source(lines, 100);
    zizEncodedStreamBuf dec;
    dec.open(&source, 4096);
    EXPECT_EQ(data, drain(dec));
  }
  TrickleBuf bad("QUJDR", 3);  // ends inside a group
  zizEncodedStreamBuf dec;
  dec.open(&bad, 4096);
  EXPECT_EQ("ABC", drain(dec));
}

TEST(MimeHeaders, ParseLine) {
  struct Case {
    const char* line;
    bool ok;
    const char* name;
    const char* value;
    std::vector<std::pair<std::string, std::string>> params;  // in key order
    bool hasParams;
  };
  const Case kCases[] = {
      {"Content-Type: multipart/form-data; boundary=\"abc\"; x=1", true, "Content-Type", "multipart/form-data",
       {{"boundary", "abc"}, {"x", "1"}}, true},
      {"a: v; b", true, "a", "v", {}, true},
      {"a:   plain value", true, "a", "plain value", {}, false},
      {"a: v; q=\"end\"", true, "a", "v", {{"q", "end"}}, true},
      {"a: v; q=\"unclosed", true, "a", "v", {{"q", "unclosed"}}, true},
      {"a: v;  k=1;k=2", true, "a", "v", {{"k", "2"}}, true},
      {"no colon", false, "", "", {}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    MimeHeaderList list;
    ASSERT_EQ(c.ok, list.parseLine(c.line));
    if (!c.ok) {
      EXPECT_EQ(0, list.count());
      continue;
    }
    ASSERT_EQ(1, list.count());
    EXPECT_STREQ(c.name, list.at(0).name.c_str());
    EXPECT_STREQ(c.value, list.at(0).value.c_str());
    dsStringPairMap* params = list.paramsOf(c.name);
    ASSERT_EQ(c.hasParams, params != nullptr);
    std::vector<std::pair<std::string, std::string>> got;
    for (int i = 0; params && i < params->count(); ++i)
      got.emplace_back(params->entry(i)->key.c_str(), params->entry(i)->value.c_str());
    EXPECT_EQ(c.params, got);
  }
  MimeHeaderList list;
  list.parseLine("Content-Type: text/plain");
  EXPECT_STREQ("text/plain", list.valueOf("CONTENT-type")->c_str());
  EXPECT_EQ(nullptr, list.paramsOf("content-type"));
  EXPECT_EQ(nullptr, list.valueOf("missing"));
}

TEST(MimeHeaders, ReadAndWrite) {
  std::string text = "Content-Type: text/plain; charset=\"x\"\r\nX-A: 1\nbody";
  zizStrStream sb(text.data(), static_cast<int64_t>(text.size()));
  zizIStream in;
  zizStreamAttach(in, &sb, zizTextFormat());
  MimeHeaderList list;
  ASSERT_TRUE(list.readFrom(in));
  EXPECT_EQ(2, list.count());
  EXPECT_EQ("Content-Type: text/plain; charset=\"x\"\r\nX-A: 1\r\n", list.text());

  std::string many;
  for (int i = 0; i <= kMimeMaxHeaders; ++i) many += "H" + std::to_string(i) + ": v\r\n";
  zizStrStream sb2(many.data(), static_cast<int64_t>(many.size()));
  zizIStream in2;
  zizStreamAttach(in2, &sb2, zizTextFormat());
  MimeHeaderList capped;
  EXPECT_FALSE(capped.readFrom(in2));
}

TEST(MimeBoundary, RandomAndFromTheSet) {
  const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'()+,./:=?";
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string b = mime_random_boundary().c_str();
    ASSERT_EQ(40u, b.size());
    EXPECT_EQ(std::string::npos, b.find_first_not_of(allowed));
    seen.insert(b);
  }
  EXPECT_EQ(50u, seen.size());
}

TEST(Multipart, WritesAndReadsBack) {
  zizStrStream sink;
  zizOStream raw;
  zizStreamAttach(raw, &sink, zizTextFormat());
  MultipartOutputStream out;
  out.open(&raw, "BND");
  MimeHeaderList top;
  top.parseLine("content-type: multipart/mixed");
  out.setTopHeaders(&top);

  const std::string binary = awkwardBytes(10000);
  MimeHeaderList a, b;
  a.parseLine("Content-Disposition: form-data; name=\"a\"");
  b.parseLine("Content-Type: application/octet-stream");
  ASSERT_TRUE(out.beginPart(&a, false));
  out.write("text of a", 9);
  ASSERT_TRUE(out.endPart(false));
  ASSERT_TRUE(out.beginPart(&b, true));
  out.write(binary.data(), static_cast<int64_t>(binary.size()));
  ASSERT_TRUE(out.endPart(true));

  std::string body = sink.str();
  const std::string head =
      "content-type: multipart/mixed; boundary=\"BND\"\r\n"
      "\r\n--BND\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\ntext of a"
      "\r\n--BND\r\nContent-Type: application/octet-stream\r\ncontent-transfer-encoding: BASE64\r\n\r\n";
  ASSERT_EQ(head, body.substr(0, head.size()));
  EXPECT_EQ("\r\n--BND--\r\n", body.substr(body.size() - 11));

  // Read it back (after the top headers), a few bytes at a time.
  TrickleBuf source(body.substr(body.find("\r\n\r\n") + 2), 5);
  zizIStream rawIn;
  zizStreamAttach(rawIn, &source, zizTextFormat());
  MultipartInputStream in;
  ASSERT_TRUE(in.open(&rawIn, "BND"));
  MimeHeaderList ha;
  ASSERT_TRUE(ha.readFrom(in));
  EXPECT_STREQ("form-data", ha.valueOf("content-disposition")->c_str());
  EXPECT_EQ("text of a", drain(*in.inBuffer()));
  ASSERT_TRUE(in.nextPart());
  MimeHeaderList hb;
  ASSERT_TRUE(hb.readFrom(in));
  ASSERT_NE(nullptr, hb.valueOf("Content-Transfer-Encoding"));
  in.decodeBase64();
  EXPECT_EQ(binary, drain(*in.inBuffer()));
  EXPECT_FALSE(in.nextPart());
  EXPECT_FALSE(in.truncated());
}

TEST(Multipart, KeepsAnExistingBoundaryParameter) {
  zizStrStream sink;
  zizOStream raw;
  zizStreamAttach(raw, &sink, zizTextFormat());
  MultipartOutputStream out;
  out.open(&raw, nullptr);
  EXPECT_EQ(40, out.boundary().length());
  MimeHeaderList top;
  top.parseLine("content-type: multipart/mixed; Boundary=\"given\"");
  out.setTopHeaders(&top);
  ASSERT_TRUE(out.beginPart(nullptr, false));
  ASSERT_TRUE(out.endPart(true));
  std::string body = sink.str();
  EXPECT_EQ(0u, body.find("content-type: multipart/mixed; Boundary=\"given\"\r\n\r\n--"));
  EXPECT_EQ(std::string::npos, body.find("boundary="));
}

}  // namespace
