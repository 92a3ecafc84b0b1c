/*
 * Checks how zazSoapSerializer picks one SOAP message out of a character stream, parses it and
 * leaves what follows unread. Messages are put together from a declaration, an opening, a value
 * and a closing, so a case can vary one piece at a time. Many go through read(), which turns the
 * outcome into an error text that is empty on success; others use a stream buffer that refills in
 * small pieces, or call the envelope codec directly. The types named in the messages must be
 * registered before anything is read, which the fixture does in SetUp().
 */
#include "zaz/cipsoap/zazsoapcodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <streambuf>

#include "soap_test_streams.h"
#include "soap_test_types.h"
#include "zaz/cipsoap/zazxmlexception.h"

using namespace soaptest;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kOpen =
    "<SOAP-ENV:Envelope xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\">\n<SOAP-ENV:Body>\n";
// Ends without a line break, so that a case can choose what follows the end tag.
const std::string kClose = "</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>";

class ZazSoapCodec : public ::testing::Test {
 protected:
  // Runs before each test, so registerTypes() has to bear being called again in the same process.
  void SetUp() override { registerTypes(); }

  // Reads a standalone message; the error text, or "" and the value.
  std::string read(const std::string& text, xany* value = nullptr, std::string* rest = nullptr) {
    StringIn in(text);
    std::string error = serializationError([&] {
      xany v = serializer.deserialize(in.in);
      // Reached only when deserialize() returns; after an error the caller's value keeps what it
      // held before.
      if (value) *value = v;
    });
    if (error == "(nothing thrown)") error.clear();
    if (rest) *rest = in.rest();
    return error;
  }

  zazSoapSerializer serializer;
};

const std::string kInt7 = "<xsd:int xsi:type=\"xsd:int\">7</xsd:int>\n";

TEST_F(ZazSoapCodec, WhatTheStreamAdapterDelivers) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // "" when the message reads as the int 7
    const char* rest;   // what stays unread
  };
  // Blank lines before the data are skipped. After the end tag only blanks may follow up to the
  // line break, which is consumed with them: "  \t\r\nnext line\n" leaves "next line\n", while "
  // x" on the same line is an error.
  const Case kCases[] = {
      {"blanks before the declaration", "   \t" + kDecl + kOpen + kInt7 + kClose + "\n", "", ""},
      {"blank lines before the data", "\n  \n\n" + kDecl + kOpen + kInt7 + kClose, "", ""},
      {"an empty line inside", kDecl + kOpen + "\n\n" + kInt7 + "\n" + kClose, "", ""},
      {"blanks after the marker", kDecl + kOpen + kInt7 + kClose + "  \t\r\nnext line\n", "", "next line\n"},
      {"later lines stay unread", kDecl + kOpen + kInt7 + kClose + "\n<more/>\n", "", "<more/>\n"},
      {"data after the marker", kDecl + kOpen + kInt7 + kClose + " x\n", "Data past end marker in zazXMLBinInputStream",
       nullptr},
      {"only blanks", "  \n \n", "XML Parse Error", nullptr},
      {"a second body inside the value",
       kDecl + kOpen + "<soaptest-Point xsi:type=\"soaptest-Point\">\n<SOAP-ENV:Body>\n" +
           "<soaptest-Point xsi:type=\"soaptest-Point\">\n</soaptest-Point>\n</SOAP-ENV:Body>\n</soaptest-Point>\n" +
           kClose,
       "Missing serialization RTTI for attribute \"soaptest-Point\"", nullptr},
      {"an element open above the body",
       kDecl + "<SOAP-ENV:Envelope xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\">\n" +
           "<soaptest-Point xsi:type=\"soaptest-Point\">\n<SOAP-ENV:Body>\n" + kInt7 +
           "</SOAP-ENV:Body>\n</soaptest-Point>\n</SOAP-ENV:Envelope>",
       "Missing serialization RTTI for attribute \"xsd:int\"", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    xany v;
    std::string rest;
    std::string error = read(c.text, &v, &rest);
    if (*c.error == '\0') {
      EXPECT_EQ(error, "");
      EXPECT_EQ(v.kind(), xany::kInt);
      EXPECT_EQ(v.toInt(), 7);
    } else {
      // A parse error goes on with a position, so only as many characters as the expected text has
      // are compared.
      EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error);
    }
    // Null makes no claim about the remainder, whereas "" claims that nothing is left.
    if (c.rest) {
      EXPECT_EQ(rest, c.rest);
    }
  }
}

// A stream buffer that holds the text a few bytes at a time, so that the
// envelope's end tag falls across refills.
class PieceBuf : public std::streambuf {
 public:
  // The empty get area makes the first read call underflow(). The piece must be at least 1, or
  // m_at would never move on.
  PieceBuf(const std::string& text, size_t piece) : m_text(text), m_piece(piece) { setg(nullptr, nullptr, nullptr); }
  std::string rest() {
    std::string r;
    for (int c = sbumpc(); c != traits_type::eof(); c = sbumpc()) r += static_cast<char>(c);
    return r;
  }

 protected:
  // Exposes the next window of m_text, with m_at as its end. Seven characters in pieces of 3 give
  // the windows 0-3, 3-6 and 6-7, the last one cut short by the min.
  int_type underflow() override {
    if (m_at >= m_text.size()) return traits_type::eof();
    char* start = m_text.data() + m_at;
    m_at = std::min(m_text.size(), m_at + m_piece);
    setg(start, start, m_text.data() + m_at);
    // Converted rather than returned as a plain char, so that a byte with its high bit set cannot
    // be taken for eof.
    return traits_type::to_int_type(*start);
  }

 private:
  std::string m_text;
  size_t m_piece;
  size_t m_at = 0;
};

TEST_F(ZazSoapCodec, TheEndTagIsFoundWhereverTheBufferBreaks) {
  const std::string message = "  \n" + kDecl + kOpen + kInt7 + kClose;
  // The tag </SOAP-ENV:Envelope> is 20 characters long, so 19, 20 and 21 lie just around its
  // length. Pieces of 1 split it at every character, and 4096 holds the whole message in one
  // window.
  for (size_t piece : {1, 2, 3, 7, 19, 20, 21, 64, 4096}) {
    SCOPED_TRACE(piece);
    {
      PieceBuf buf(message + " \r\n<more/>\n", piece);
      zizIStream in;
      zizStreamAttach(in, &buf, zizTextFormat());
      xany v;
      EXPECT_EQ(serializationError([&] { v = serializer.deserialize(in); }), "(nothing thrown)");
      EXPECT_EQ(v.toInt(), 7);
      // Drains the same buffer the reader used, so a reader that took characters beyond the line
      // break would show up here.
      EXPECT_EQ(buf.rest(), "<more/>\n");
    }
    PieceBuf buf(message + " x\n", piece);
    zizIStream in;
    zizStreamAttach(in, &buf, zizTextFormat());
    EXPECT_EQ(serializationError([&] { serializer.deserialize(in); }), "Data past end marker in zazXMLBinInputStream");
  }
}

TEST_F(ZazSoapCodec, SerializedText) {
  xany seven;
  seven.assignInt(7);
  const std::string text = serializer.serializeText(seven);
  std::stringbuf streamed;
  {
    // The block ends the stream before streamed is compared; streamed is declared outside because
    // the stream writes into it.
    zizOStream out;
    zizStreamAttach(out, &streamed, zizTextFormat());
    zazSoapSerializer other;
    other.serialize(out, seven);
    out.flush();
  }
  EXPECT_EQ(text, streamed.str());
  EXPECT_EQ(text.substr(0, kDecl.size()), kDecl);
  EXPECT_NE(text.find(kInt7), std::string::npos) << text;
  xany back;
  EXPECT_EQ(read(text, &back), "");
  EXPECT_EQ(back.kind(), xany::kInt);
  EXPECT_EQ(back.toInt(), 7);
  // The serializer stays usable: the same text again, not appended to.
  EXPECT_EQ(serializer.serializeText(seven), text);
}

// The literal is split before "b" because \x89b would be read as one hex escape. The line ends are
// written as character references, since an XML parser turns a literal carriage return into a line
// feed.
TEST_F(ZazSoapCodec, TextIsTranscoded) {
  xany v;
  // U+E009 is the writer's form of a tab; U+0142 and U+20AC are text.
  ASSERT_EQ(read(kOpen + "<xsd:string xsi:type=\"xsd:string\">a\xEE\x80\x89" "b\xC5\x82\xE2\x82\xAC&#xD;&#xA;"
                         "</xsd:string>\n" + kClose, &v), "");
  const char16_t expected[] = {u'a', u'\t', u'b', 0x0142, 0x20AC, u'\r', u'\n', 0};
  EXPECT_TRUE(v.toString().equalsWide(expected));
}

// These envelopes declare no namespaces, so the SOAP-ENV names have to be matched as written,
// prefix included.
TEST_F(ZazSoapCodec, HeadersAndEnvelopeNames) {
  xany v;
  // A header's own elements are read as ordinary elements and dropped.
  EXPECT_EQ(read("<SOAP-ENV:Envelope><SOAP-ENV:Header><soaptest-Point><count>1</count></soaptest-Point>"
                 "</SOAP-ENV:Header><SOAP-ENV:Body>" + kInt7 + kClose, &v),
            "");
  EXPECT_EQ(v.toInt(), 7);
  // A header element goes through the same type lookup as a value in the body, so an unregistered
  // name fails although the header would be dropped.
  EXPECT_EQ(read("<SOAP-ENV:Envelope><SOAP-ENV:Header><token>1</token></SOAP-ENV:Header><SOAP-ENV:Body>" + kInt7 +
                 kClose),
            "No type descriptor found for XML type \"token\"");
  // An empty body gives a null value.
  EXPECT_EQ(read("<SOAP-ENV:Envelope><SOAP-ENV:Body/></SOAP-ENV:Envelope>", &v), "");
  EXPECT_TRUE(v.isNull());
}

TEST_F(ZazSoapCodec, ParseErrorsCarryPosition) {
  std::string error = read(kOpen + "<xsd:int xsi:type=\"xsd:int\">7</xsd:inx>\n" + kClose);
  EXPECT_EQ(error.substr(0, 32), "XML Parse Error (line 3, column ") << error;
  // The reader is ready for the next message.
  xany v;
  EXPECT_EQ(read(kOpen + kInt7 + kClose, &v), "");
  EXPECT_EQ(v.toInt(), 7);
}

TEST_F(ZazSoapCodec, ExternalEntitiesAreNotRead) {
  // The entity points at a file that exists, so a reader that followed it would have text to show.
  std::string secret = std::string(ZOM_TEST_BINARY_DIR) + "/soap_secret.txt";
  {
    std::ofstream f(secret);
    f << "TOPSECRET";
  }
  xany v;
  std::string error = read("<?xml version=\"1.0\"?>\n<!DOCTYPE SOAP-ENV:Envelope [\n<!ENTITY x SYSTEM \"file://" +
                               secret + "\">\n]>\n" + kOpen +
                               "<xsd:string xsi:type=\"xsd:string\">[&x;]</xsd:string>\n" + kClose,
                           &v);
  // Two outcomes pass: an error, or a value in which the entity stands for nothing and only the
  // brackets remain.
  if (error.empty()) {
    const char* t = v.toString().narrowText();
    EXPECT_EQ(std::string(t ? t : ""), "[]");
  }
  // An external DTD is not even looked for: the document type is refused.
  error = read("<?xml version=\"1.0\"?>\n<!DOCTYPE SOAP-ENV:Envelope SYSTEM \"file:///nonexistent/x.dtd\">\n" + kOpen +
               kInt7 + kClose);
  EXPECT_EQ(error.substr(0, 15), "XML Parse Error") << error;
  std::remove(secret.c_str());
}

TEST_F(ZazSoapCodec, EntityExpansionIsCapped) {
  std::string dtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE SOAP-ENV:Envelope [\n<!ENTITY a0 \"xxxxxxxxxx\">\n";
  // Each entity is ten references to the one before. With a0 at 10 characters, a1 is 100 and a9
  // would be 10,000,000,000.
  for (int i = 1; i <= 9; ++i) {
    dtd += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) dtd += "&a" + std::to_string(i - 1) + ";";
    dtd += "\">\n";
  }
  dtd += "]>\n";
  std::string error = read(dtd + kOpen + "<xsd:string xsi:type=\"xsd:string\">&a9;</xsd:string>\n" + kClose);
  EXPECT_EQ(error.substr(0, 15), "XML Parse Error") << error;
}

// A message carries no document type, so no entity of its own expands:
// one large entity referenced many times would be 100 MB of text.
TEST_F(ZazSoapCodec, DocumentTypesAreRefused) {
  std::string wide = "<!DOCTYPE SOAP-ENV:Envelope [<!ENTITY big \"" + std::string(100000, 'x') + "\">]>\n" + kOpen +
                     "<xsd:string xsi:type=\"xsd:string\">";
  // 999 references to 100,000 characters make 99,900,000, from a message of only about 105,000.
  for (int i = 0; i < 999; ++i) wide += "&big;";
  wide += "</xsd:string>\n" + kClose;
  // The second reply declares no entities, so it is refused for the document type alone.
  const std::string kReplies[] = {wide, "<!DOCTYPE x>" + kOpen + kInt7 + kClose};
  for (const std::string& reply : kReplies) {
    std::string error = read(reply);
    EXPECT_EQ(error.substr(0, 15), "XML Parse Error") << error;
    EXPECT_NE(error.find("document type"), std::string::npos) << error;
  }
  // Through the reply reader too: the SOAP layer's exception.
  zazXMLEnvelopeCodec codec;
  zazXMLSoapReader reader;
  zazSoapResponse response;
  StringIn in(wide);
  std::string text;
  try {
    codec.readResponse(in.in, reader, response);
  } catch (...) {
    // The exception is not passed in, so the call stands inside the handler, while it is still
    // current.
    EXPECT_TRUE(zazXMLTakeParserError(text));
  }
  // Also catches a read that throws nothing, since text would then still be empty.
  EXPECT_NE(text.find("document type"), std::string::npos) << text;
  reader.reset();
}

}  // namespace
