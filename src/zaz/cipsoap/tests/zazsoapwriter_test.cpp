#include "zaz/cipsoap/zazsoapwriter.h"

#include <gtest/gtest.h>

#include "soap_test_streams.h"
#include "soap_test_types.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"

using namespace soaptest;

namespace {

const std::string kEnvelope =
    "<SOAP-ENV:Envelope xmlns:xsd=\"http://www.w3.org/2000/08/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\" "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding\">\n";
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

class ZazSoapWriter : public ::testing::Test {
 protected:
  void SetUp() override { registerTypes(); }

  std::string call(const zazSoapTypeEntry& request) {
    StringOut s;
    zazXMLSoapMessage message;
    codec.writeCall(s.out, request, message);
    return s.text();
  }
  std::string standalone(const xany& value) {
    StringOut s;
    zazSoapSerializer serializer;
    serializer.serialize(s.out, value);
    return s.text();
  }
  template <class F>
  std::string errorOf(F&& f) {
    return serializationError(f);
  }

  zazXMLEnvelopeCodec codec;
};

TEST_F(ZazSoapWriter, CallEnvelopeText) {
  xptr<Remote> remote(new Remote("http://h/s", "ref1"));
  xptr<intseq> seq = makeInts({1, 2, 3});
  xptr<stringdict> dict(stringdict::create());
  dict->set("k", "v");
  xptr<Choice> choice(new Choice);
  choice->discr = 2;
  choice->text = "x";
  xptr<Point> point(new Point);
  point->count = 7;
  point->size = 1.5;
  point->label = "p";
  point->hidden = 9;

  zazSoapTypeEntry request("jzvc-JZV-op");
  xany v;
  v.assignObject(remote.get());
  request.add("this", v);
  v.assignInt(5);
  request.add("n", v);
  v.assignReal(0.1);
  request.add("r", v);
  v.assignBool(1);
  request.add("b", v);
  v.assignString("a<b");
  request.add("s", v);
  request.add("nul", xanyNull());
  request.add("u", xanyUnset());
  v.assignObject(seq.get());
  request.add("seq", v);
  v.assignObject(dict.get());
  request.add("d", v);
  v.assignObject(choice.get());
  request.add("c", v);
  v.assignObject(point.get());
  request.add("p", v);

  EXPECT_EQ(call(request), kEnvelope +
                               "<SOAP-ENV:Body>\n"
                               "<jzvc-JZV-op>\n"
                               "<this xsi:type=\"soaptest-Remote\" proxy=\"ref1\"/>\n"
                               "<n xsi:type=\"xsd:int\">5</n>\n"
                               "<r xsi:type=\"xsd:double\">0.10000000000000001</r>\n"
                               "<b xsi:type=\"xsd:boolean\">true</b>\n"
                               "<s xsi:type=\"xsd:string\">a&lt;b</s>\n"
                               "<nul xsi:null=\"true\"/>\n"
                               "<u xsi:type=\"xsd:int\">-2147483647</u>\n"
                               "<seq xsi:type=\"intseq\" SOAP-ENC:arrayType=\"xsd:int[3]\">\n"
                               "<entry>1</entry>\n<entry>2</entry>\n<entry>3</entry>\n"
                               "</seq>\n"
                               "<d xsi:type=\"stringdict\" SOAP-ENC:arrayType=\"xsd:string[1]\">\n"
                               "<entry>\n<key>k</key>\n<value>v</value>\n</entry>\n"
                               "</d>\n"
                               "<c xsi:type=\"soaptest-Choice\">\n<discr>2</discr>\n<text>x</text>\n</c>\n"
                               "<p xsi:type=\"soaptest-Point\">\n"
                               "<count>7</count>\n<size>1.5</size>\n<flag>false</flag>\n<label>p</label>\n"
                               "<next xsi:null=\"true\"/>\n<numbers xsi:null=\"true\"/>\n"
                               "</p>\n"
                               "</jzvc-JZV-op>\n"
                               "</SOAP-ENV:Body>\n"
                               "</SOAP-ENV:Envelope>\n");
}

TEST_F(ZazSoapWriter, StandaloneMessages) {
  struct Case {
    const char* what;
    xany value;
    std::string body;
  };
  xany i7, empty, structure, tagged;
  i7.assignInt(7);
  xptr<intseq> none(intseq::create());
  empty.assignObject(none.get());
  xptr<Point> inner(new Point);
  inner->count = -3;
  inner->numbers = makeInts({4});
  xptr<Point> outer(new Point);
  outer->next = inner;
  structure.assignObject(outer.get());
  xptr<Tagged> t(new Tagged);
  t->extra = "e";
  tagged.assignObject(t.get());
  const Case kCases[] = {
      {"null", xanyNull(), "<SOAP-ENV:Body/>\n"},
      {"int", i7, "<SOAP-ENV:Body>\n<xsd:int xsi:type=\"xsd:int\">7</xsd:int>\n</SOAP-ENV:Body>\n"},
      {"empty sequence", empty,
       "<SOAP-ENV:Body>\n<intseq xsi:type=\"intseq\" SOAP-ENC:arrayType=\"xsd:int[0]\"/>\n</SOAP-ENV:Body>\n"},
      {"nested structure", structure,
       "<SOAP-ENV:Body>\n<soaptest-Point xsi:type=\"soaptest-Point\">\n"
       "<count>0</count>\n<size>0</size>\n<flag>false</flag>\n<label></label>\n"
       "<next xsi:type=\"soaptest-Point\">\n"
       "<count>-3</count>\n<size>0</size>\n<flag>false</flag>\n<label></label>\n<next xsi:null=\"true\"/>\n"
       "<numbers SOAP-ENC:arrayType=\"xsd:int[1]\">\n<entry>4</entry>\n</numbers>\n"
       "</next>\n<numbers xsi:null=\"true\"/>\n"
       "</soaptest-Point>\n</SOAP-ENV:Body>\n"},
      {"bases first", tagged,
       "<SOAP-ENV:Body>\n<soaptest-Tagged xsi:type=\"soaptest-Tagged\">\n"
       "<count>0</count>\n<size>0</size>\n<flag>false</flag>\n<label></label>\n"
       "<next xsi:null=\"true\"/>\n<numbers xsi:null=\"true\"/>\n<extra>e</extra>\n"
       "</soaptest-Tagged>\n</SOAP-ENV:Body>\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(standalone(c.value), kDeclaration + kEnvelope + c.body + "</SOAP-ENV:Envelope>\n");
  }
}

TEST_F(ZazSoapWriter, DictionaryEntriesInSlotOrder) {
  xptr<intdict> d(intdict::create());
  d->set("a", 1);
  d->set("b", 2);
  xany v;
  v.assignObject(d.get());
  std::string text = standalone(v);
  EXPECT_NE(text.find("SOAP-ENC:arrayType=\"xsd:int[2]\""), std::string::npos);
  std::string expected;
  xstring key;
  for (xint slot = 0; slot < d->count(); ++slot) {
    if (!d->keyAt(slot, key)) continue;
    xint value = 0;
    d->valueAt(slot, value);
    expected += std::string("<entry>\n<key>") + key.narrowText() + "</key>\n<value>" + std::to_string(value) +
                "</value>\n</entry>\n";
  }
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(ZazSoapWriter, Errors) {
  xptr<TextChoice> textChoice(new TextChoice);
  xptr<Choice> badCase(new Choice);
  badCase->discr = 99;
  static const char* const kNames[] = {"one"};
  static xrttienum enumType("soaptest::Kind", 1, kNames);
  struct Case {
    const char* what;
    xany value;
    const char* message;
  };
  xany textUnion, badUnion, enumValue;
  textUnion.assignObject(textChoice.get());
  badUnion.assignObject(badCase.get());
  enumValue.assignEnum(0, &enumType);
  const Case kCases[] = {
      {"text discriminator", textUnion, "Non-integer union discriminators are not supported"},
      {"no case", badUnion, "Invalid union discriminator value"},
      {"enumeration", enumValue, "Unknown ZAZ type: soaptest::Kind"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorOf([&] { standalone(c.value); }), c.message);
  }
  // One envelope carries one call or values, never both.
  zazXMLSoapMessage message;
  zazSoapTypeEntry request("m");
  message.setCall(&request);
  EXPECT_EQ(errorOf([&] { message.addObject(xanyNull()); }),
            "Serialization of several objects in the same SOAP envelope is not supported");
  EXPECT_EQ(errorOf([&] { message.setCall(&request); }),
            "Serialization of several objects in the same SOAP envelope is not supported");
}

TEST_F(ZazSoapWriter, CycleOfObjectsIsRefused) {
  xptr<Point> p(new Point);
  p->next = p;
  xany v;
  v.assignObject(p.get());
  EXPECT_EQ(errorOf([&] { standalone(v); }), "Nesting too deep");
  p->next = nullptr;
}

TEST(ZazSoapTypeNames, BothWays) {
  struct Case {
    const char* type;
    const char* xml;
  };
  const Case kCases[] = {{"bool", "xsd:boolean"}, {"int", "xsd:int"},     {"real", "xsd:double"},
                         {"string", "xsd:string"}, {"jzvc::Conflict", "jzvc-Conflict"}, {"a::b::c", "a-b-c"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(zazXMLToXmlTypeName(c.type), c.xml);
    EXPECT_EQ(zazXMLFromXmlTypeName(c.xml), c.type);
  }
}

}  // namespace
