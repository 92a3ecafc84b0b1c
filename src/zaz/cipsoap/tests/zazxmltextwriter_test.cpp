#include "zaz/cipsoap/zazxmltextwriter.h"

#include <gtest/gtest.h>

#include "soap_test_streams.h"

using soaptest::StringOut;

namespace {

TEST(ZazXMLTextWriter, LayoutModes) {
  struct Case {
    int mode;
    const char* expected;
  };
  // <a x="1"><b>t</b><c/></a> in each mode.
  const Case kCases[] = {
      {0, "<a x=\"1\"><b>t</b><c/></a>"},
      {1, "<a x=\"1\">\n<b>t</b>\n<c/>\n</a>"},
      {2, "<a x=\"1\">\n <b>t</b>\n <c/>\n</a>"},
      {3, "<a x=\"1\">\n <b>\nt </b>\n <c/>\n</a>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    StringOut s;
    zazXMLTextWriter w(s.out, c.mode);
    w.startElement("a");
    w.attribute("x", "1");
    w.startElement("b");
    w.text("t");
    w.endElement();
    w.startElement("c");
    w.endElement();
    w.endElement();
    EXPECT_EQ(s.text(), c.expected);
  }
}

TEST(ZazXMLTextWriter, SecondTopLevelElementStartsANewLine) {
  StringOut s;
  zazXMLTextWriter w(s.out, 1);
  w.startElement("a");
  w.endElement();
  w.startElement("b");
  w.attribute("n", xstring());
  w.endElement();
  EXPECT_EQ(s.text(), "<a/>\n<b n=\"null\"/>");
}

TEST(ZazXMLTextWriter, EscapesTextAndAttributes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case kCases[] = {
      {"a<b>c&d\"e'f", "a&lt;b&gt;c&amp;d&quot;e'f"},
      {"l1\r\nl2", "l1&#xD;&#xA;l2"},
      {"a\tb", "a\xEE\x80\x89" "b"},
      {"\x01\x1F", "\xEE\x80\x81\xEE\x80\x9F"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    StringOut s;
    zazXMLTextWriter w(s.out, 1);
    w.startElement("e");
    w.attribute("v", c.in.c_str());
    w.text(c.in.c_str());
    w.endElement();
    EXPECT_EQ(s.text(), "<e v=\"" + c.out + "\">" + c.out + "</e>");
  }
}

TEST(ZazXMLTextWriter, NonAsciiTextIsWrittenAsUtf8) {
  StringOut s;
  zazXMLTextWriter w(s.out, 0);
  const char16_t text[] = {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0};
  w.startElement("e");
  w.text(xstring(text));
  w.endElement();
  EXPECT_EQ(s.text(), "<e>a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</e>");
}

TEST(ZazXMLTextWriter, LongTextGoesOutInBoundedPieces) {
  StringOut s;
  zazXMLTextWriter w(s.out, 0);
  std::string big(3000, 'x');
  w.text(big.c_str());
  ASSERT_EQ(s.buf.writes.size(), 2u);
  EXPECT_EQ(s.buf.writes[0], 2041);
  EXPECT_EQ(s.buf.writes[1], 959);
  // Escapes never straddle a piece.
  std::string amps(1000, '&');
  StringOut t;
  zazXMLTextWriter w2(t.out, 0);
  w2.text(amps.c_str());
  for (auto n : t.buf.writes) EXPECT_LE(n, 2046);
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "&amp;";
  EXPECT_EQ(t.text(), expected);
}

}  // namespace
