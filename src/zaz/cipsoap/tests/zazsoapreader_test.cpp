/*
 * Checks that values survive being written as SOAP text and read back, and that hand-written
 * messages give the expected value or the exact error. The fixture wraps a body in a fixed
 * envelope and keeps one serializer per test, so later messages in a test also show whether the
 * reader carries anything over from earlier ones. The last tests drop the serializer and drive the
 * envelope codec with a zazXMLSoapReader, for replies on the client's side and calls on the
 * server's. There the reader is reset after each message, also when reading failed.
 */
#include "zaz/cipsoap/zazsoapreader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "soap_test_streams.h"
#include "soap_test_types.h"
#include "zaz/cipstd/tests/xtest_types.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"

using namespace soaptest;

namespace {

const std::string kOpen =
    "<SOAP-ENV:Envelope xmlns:xsd=\"http://www.w3.org/2000/08/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\">\n<SOAP-ENV:Body>\n";
const std::string kClose = "\n</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";

// Both directions use the same serializer member, so a round trip checks writer and reader against
// each other; the tests with literal bodies pin the reader down on its own.
class ZazSoapReader : public ::testing::Test {
 protected:
  void SetUp() override { registerTypes(); }

  // The text is complete once serialize() returns, and the value that comes back is built from
  // that text alone.
  xany roundTrip(const xany& value) {
    StringOut out;
    serializer.serialize(out.out, value);
    StringIn in(out.text());
    return serializer.deserialize(in.in);
  }
  // Lets exceptions pass to the caller; a test that expects an error goes through errorOf()
  // instead.
  xany read(const std::string& body) {
    StringIn in(kOpen + body + kClose);
    return serializer.deserialize(in.in);
  }
  // The message of the layer's exception, or "(typed)" for a typed one.
  std::string errorOf(const std::string& body) {
    try {
      read(body);
    } catch (zazXMLSerializationException* e) {
      // Exceptions are thrown as pointers and belong to whoever catches them, so the message is
      // copied out before the delete.
      std::string m = e->text();
      delete e;
      return m;
    } catch (xobject* e) {
      // The adopting pointer takes over the thrown reference and releases the exception when the
      // handler is left.
      xrcptr held = xrcptr::adopting(e);
      return "(typed)";
    }
    return "(nothing thrown)";
  }

  zazSoapSerializer serializer;
};

TEST_F(ZazSoapReader, BasicValuesRoundTrip) {
  xany values[12];
  values[0].assignInt(0);
  // The lowest integer that is still a number: the two below it, -2147483647 and -2147483648, read
  // back as unset and null.
  values[1].assignInt(-2147483646);
  values[2].assignInt(2147483647);
  values[3].assignBool(1);
  values[4].assignBool(0);
  values[5].assignReal(0.1);
  // Seventeen significant digits are what a double may need to come back bit for bit, and the
  // exponent has three digits. The comparison below is exact, so a shorter text would fail.
  values[6].assignReal(-1.2345678901234567e-300);
  // An empty string must come back as a string and not turn into null.
  values[7].assignString("");
  // Holds markup characters, both line end characters and a tab, and \x01, which XML 1.0 does not
  // admit even as a character reference. The blank after \x01 ends the escape; without it the "e"
  // would count as a hex digit.
  values[8].assignString("a<b>&\"c'\r\n\t\x01 end");
  // The last two units are a surrogate pair for the single character U+1F600, so the text has to
  // be converted by pairs and not unit by unit.
  const char16_t wide[] = {u'\u00e9', u'\u20ac', 0xD83D, 0xDE00, 0};
  values[9].assignString(xstring(wide));
  values[10].setNull();
  values[11].setUnset();
  for (const xany& v : values) {
    xstring name;
    v.typeName(name);
    SCOPED_TRACE(name.narrowText());
    xany back = roundTrip(v);
    // Stops the test on a wrong kind, because the switch below picks the accessor for back by the
    // kind of v.
    ASSERT_EQ(back.kind(), v.kind());
    switch (v.kind()) {
      case xany::kInt: EXPECT_EQ(back.toInt(), v.toInt()); break;
      case xany::kBool: EXPECT_EQ(back.toBool(), v.toBool()); break;
      case xany::kReal: EXPECT_EQ(back.toReal(), v.toReal()); break;
      case xany::kString: EXPECT_TRUE(back.toString().equalsWide(v.toString().wideText())); break;
      // Null and unset carry nothing beyond their kind, which has been compared already.
      default: break;
    }
  }
}

TEST_F(ZazSoapReader, ContainersAndStructuresRoundTrip) {
  xptr<Point> inner(new Point);
  inner->count = 5;
  inner->size = 2.5;
  inner->flag = 1;
  inner->label = "in\nner";
  // The null sits between two numbers, so a reader that dropped it would show a wrong count and
  // shift the 3.
  inner->numbers = makeInts({1, XINT_NULL, 3});
  xptr<Tagged> outer(new Tagged);
  // Puts a structure with its own sequence inside a member, so the reader has to return to the
  // outer structure after two nested levels.
  outer->next = inner;
  outer->extra = "x";
  outer->hidden = 42;  // not serialised: comes back as the factory made it
  xany v;
  v.assignObject(outer.get());
  xany back = roundTrip(v);
  Tagged* t = xcastTo<Tagged>(back.toObject());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->extra.narrowText(), std::string("x"));
  EXPECT_EQ(t->hidden, 0);
  ASSERT_NE(t->next.get(), nullptr);
  EXPECT_EQ(t->next->count, 5);
  EXPECT_EQ(t->next->size, 2.5);
  EXPECT_EQ(t->next->flag, 1);
  EXPECT_STREQ(t->next->label.narrowText(), "in\nner");
  ASSERT_NE(t->next->numbers.get(), nullptr);
  ASSERT_EQ(t->next->numbers->count(), 3);
  EXPECT_EQ(t->next->numbers->get(1), XINT_NULL);
  EXPECT_EQ(t->next->numbers->get(2), 3);

  xptr<stringseq> strings(stringseq::create());
  strings->append("a");
  // A null string, which must stay apart from an empty one and keep its place between "a" and "c".
  strings->append(xstring());
  strings->append("c");
  v.assignObject(strings.get());
  xany backS = roundTrip(v);
  stringseq* s = stringseq::_narrow(backS.toObject());
  ASSERT_EQ(s->count(), 3);
  EXPECT_TRUE(s->get(1).isNull());
  EXPECT_STREQ(s->get(2).narrowText(), "c");

  xptr<realdict> reals(realdict::create());
  reals->set("pi", 3.141592653589793);
  // The smallest positive double; a conversion that rounds small numbers to zero would lose it.
  reals->set("tiny", 5e-324);
  v.assignObject(reals.get());
  xany backD = roundTrip(v);
  realdict* d = realdict::_narrow(backD.toObject());
  xreal r = 0;
  ASSERT_TRUE(d->get("pi", r));
  EXPECT_EQ(r, 3.141592653589793);
  ASSERT_TRUE(d->get("tiny", r));
  EXPECT_EQ(r, 5e-324);

  xptr<booldict> bools(booldict::create());
  bools->set("t", 1);
  bools->set("n", XBOOL_NULL);
  v.assignObject(bools.get());
  xany backB = roundTrip(v);
  booldict* b = booldict::_narrow(backB.toObject());
  xbool flag = 0;
  // The result of get() says whether the key exists and flag holds the value, so a null entry is
  // told apart from a missing one.
  ASSERT_TRUE(b->get("n", flag));
  EXPECT_EQ(flag, XBOOL_NULL);

  xptr<Choice> choice(new Choice);
  // The discriminator decides which member of the union is written and read; 3 stands for point.
  choice->discr = 3;
  choice->point = inner;
  v.assignObject(choice.get());
  xany backC = roundTrip(v);
  Choice* c = xcastTo<Choice>(backC.toObject());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->discr, 3);
  ASSERT_NE(c->point.get(), nullptr);
  EXPECT_EQ(c->point->count, 5);
}

TEST_F(ZazSoapReader, EveryContainerRoundTrips) {
  xptr<boolseq> bs(boolseq::create());
  bs->append(1);
  // Unset is a different mark from null, and the sequence has to keep it as an element.
  bs->append(XBOOL_UNSET);
  xptr<realseq> rs(realseq::create());
  rs->append(-0.0);
  rs->append(1e308);
  xptr<intdict> id(intdict::create());
  // An empty key is a valid key, and the next one contains markup characters that must be escaped
  // in keys as well as in values.
  id->set("", -1);
  id->set("k<&>", 2);
  xptr<stringdict> sd(stringdict::create());
  sd->set("a", "line\r\nnext");
  sd->set("b", xstring());
  // Plain pointers; the xptr variables above keep the objects alive through the loop.
  xobject* objects[] = {bs.get(), rs.get(), id.get(), sd.get()};
  for (xobject* o : objects) {
    SCOPED_TRACE(o->_type()->nameRef().narrowText());
    xany v;
    v.assignObject(o);
    xany back = roundTrip(v);
    ASSERT_EQ(back.kind(), xany::kObject);
    ASSERT_TRUE(back.toObject()->_type()->equals(o->_type()));
    // The same envelope once more: equal values write equal text.
    StringOut first, second;
    serializer.serialize(first.out, v);
    serializer.serialize(second.out, back);
    // Comparing texts covers all elements without a comparison per container type. It relies on a
    // dictionary writing its entries in the same order after the round trip.
    EXPECT_EQ(first.text(), second.text());
  }
  xany v;
  v.assignObject(rs.get());
  xany back = roundTrip(v);
  // -0.0 == 0.0 is true for doubles, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(realseq::_narrow(back.toObject())->get(0)));
}

TEST_F(ZazSoapReader, ExceptionsRoundTrip) {
  xany five;
  five.assignInt(5);
  // Here the exception is an ordinary value that is serialized, not thrown. Its third part is an
  // xany, so the integer has to bring its own type along.
  xptr<ciplib::XTypeMismatch> e(new ciplib::XTypeMismatch("mismatch", "jzvc::Thing", five));
  xany v;
  v.assignObject(e.get());
  xany back = roundTrip(v);
  auto* r = ciplib::XTypeMismatch::_narrow(back.toObject());
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->Description().narrowText(), "mismatch");
  EXPECT_STREQ(r->TypeName().narrowText(), "jzvc::Thing");
  EXPECT_EQ(r->Object().toInt(), 5);

  // Three objects nested in one another, the innermost without any arguments: it must come back as
  // an empty object and not as null.
  xptr<ciplib::XArgs> args(ciplib::XArgs::_create());
  xptr<ciplib::XFunc> func(new ciplib::XFunc("f", args.get()));
  xptr<ciplib::XExternFunc> ext(new ciplib::XExternFunc("extern", func.get()));
  v.assignObject(ext.get());
  back = roundTrip(v);
  auto* x = xcastTo<ciplib::XExternFunc>(back.toObject());
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->Func().get(), nullptr);
  EXPECT_STREQ(x->Func()->Name().narrowText(), "f");
  EXPECT_NE(x->Func()->Args().get(), nullptr);
}

TEST_F(ZazSoapReader, SimpleValueTexts) {
  struct Case {
    const char* body;
    int kind;
    double value;
  };
  // Numbers are read up to the first character that does not fit, after leading blanks: "12abc"
  // gives 12 and " +2.5e1x" gives 25. Some numbers stand for marks instead of values, such as
  // -2147483648 for null and -2147483647 for unset. For xsi:null both "1" and "true" count as set,
  // while "false" leaves the value to be read.
  const Case kCases[] = {
      {"<xsd:int xsi:type=\"xsd:int\">12abc</xsd:int>", xany::kInt, 12},
      {"<xsd:int xsi:type=\"xsd:int\"> 7</xsd:int>", xany::kInt, 7},
      {"<xsd:int xsi:type=\"xsd:int\">-2147483648</xsd:int>", xany::kNull, 0},
      {"<xsd:int xsi:type=\"xsd:int\">-2147483647</xsd:int>", xany::kUnset, 0},
      {"<xsd:double xsi:type=\"xsd:double\">9.0000000000000001e+125</xsd:double>", xany::kUnset, 0},
      {"<xsd:double xsi:type=\"xsd:double\">1.0000000000000001e+126</xsd:double>", xany::kNull, 0},
      {"<xsd:double xsi:type=\"xsd:double\"> +2.5e1x</xsd:double>", xany::kReal, 25},
      {"<xsd:string xsi:type=\"xsd:string\"/>", xany::kString, 0},
      {"<xsd:int xsi:type=\"xsd:int\" xsi:null=\"false\">3</xsd:int>", xany::kInt, 3},
      {"<xsd:int xsi:type=\"xsd:int\" xsi:null=\"1\"/>", xany::kNull, 0},
      {"<xsd:int xsi:null=\"true\"/>", xany::kNull, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    xany v = read(c.body);
    EXPECT_EQ(v.kind(), c.kind);
    // Only integers and reals have their value compared; in the other rows the 0 is a filler. A
    // double holds every 32-bit integer exactly, so one field serves both kinds.
    if (c.kind == xany::kInt) {
      EXPECT_EQ(v.toInt(), static_cast<xint>(c.value));
    } else if (c.kind == xany::kReal) {
      EXPECT_EQ(v.toReal(), c.value);
    }
  }
}

TEST_F(ZazSoapReader, ErrorMessages) {
  struct Case {
    std::string body;
    const char* message;
  };
  // Trailing characters are tolerated in a number, but a text without a leading number, or one out
  // of range like 99999999999, is refused. For containers the number in arrayType is an upper
  // limit: with xsd:int[2] the third entry fails. A union needs its discriminator before its
  // member, and the two must agree.
  const Case kCases[] = {
      {"<xsd:int xsi:type=\"xsd:int\">seven</xsd:int>", "Invalid value of integer type: \"seven\""},
      {"<xsd:int xsi:type=\"xsd:int\">99999999999</xsd:int>", "Invalid value of integer type: \"99999999999\""},
      {"<xsd:int xsi:type=\"xsd:int\"></xsd:int>", "Empty value of type \"int\""},
      {"<xsd:boolean xsi:type=\"xsd:boolean\">yes</xsd:boolean>", "Invalid value of boolean type: \"yes\""},
      {"<xsd:double xsi:type=\"xsd:double\">x</xsd:double>", "Invalid value of real type: \"x\""},
      {"<nosuch/>", "No type descriptor found for XML type \"nosuch\""},
      {"<intseq xsi:type=\"intseq\"/>",
       "Attribute \"SOAP-ENC:arrayType\" must be specified for sequence/dictionary \"intseq\""},
      {"<intseq xsi:type=\"intseq\" SOAP-ENC:arrayType=\"xsd:int[x]\"/>",
       "Invalid value for attribute \"SOAP-ENC:arrayType\": \"xsd:int[x]\" for sequence/dictionary \"intseq\""},
      {"<intseq xsi:type=\"intseq\" SOAP-ENC:arrayType=\"xsd:int[2]\">"
       "<entry>1</entry><entry>2</entry><entry>3</entry></intseq>",
       "Too many elements in sequence \"intseq\""},
      {"<intdict xsi:type=\"intdict\" SOAP-ENC:arrayType=\"xsd:int[1]\"><entry><key>a</key><value>1</value></entry>"
       "<entry><key>b</key><value>2</value></entry></intdict>",
       "Too many elements in dictionary \"intdict\""},
      {"<intdict xsi:type=\"intdict\" SOAP-ENC:arrayType=\"xsd:int[1]\"><entry><k>a</k></entry></intdict>",
       "Invalid dictionary entry subelement \"k\" in dictionary \"intdict\""},
      {"<soaptest-Point><nosuch>1</nosuch></soaptest-Point>",
       "Invalid attribute name \"nosuch\" for structure type \"soaptest::Point\""},
      {"<soaptest-Point><hidden>1</hidden></soaptest-Point>",
       "Missing serialization RTTI for attribute \"hidden\" of structure type \"soaptest::Point\""},
      {"<soaptest-Choice><number>1</number></soaptest-Choice>",
       "Discriminator element must be specified for union \"soaptest::Choice\""},
      {"<soaptest-Choice><discr>1</discr><text>a</text></soaptest-Choice>",
       "Discriminator value and attribute name mismatch for union type \"soaptest::Choice\""},
      {"<soaptest-Choice><discr>9</discr><text>a</text></soaptest-Choice>",
       "Invalid discriminator value for union type \"soaptest::Choice\""},
      {"<soaptest-Choice><discr xsi:type=\"xsd:string\">1</discr></soaptest-Choice>",
       "Invalid type \"string\" for discriminator of union type \"soaptest::Choice\""},
      {"<soaptest-TextChoice><discr>a</discr></soaptest-TextChoice>",
       "Invalid type \"string\" for discriminator of union type \"soaptest::TextChoice\": non-integer union "
       "discriminators are not supported"},
      {"<xsd:int xsi:type=\"xsd:int\"><x/></xsd:int>", "Simple object cannot have child objects"},
      {"<soaptest-Point><next xsi:null=\"true\"><x/></next></soaptest-Point>",
       "Null object cannot have child objects"},
      {"<soaptest-Remote proxy=\"r\"/>", "Failed to create client-side SOAP proxy: unknown server URL"},
      {"<soaptest-Point proxy=\"r\"/>", "Invalid serialization RTTI for type: \"soaptest::Point\""},
      // The element's type must fit the slot it fills.
      {"<soaptest-Point><next xsi:type=\"soaptest-Choice\"><discr>1</discr><number>1</number></next>"
       "</soaptest-Point>",
       "Type \"soaptest::Choice\" does not match element \"next\" of type \"soaptest::Point\""},
      {"<soaptest-Point><numbers xsi:type=\"stringseq\" SOAP-ENC:arrayType=\"xsd:string[0]\"/></soaptest-Point>",
       "Type \"stringseq\" does not match element \"numbers\" of type \"soaptest::Point\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    // Messages are compared whole, so a change of wording or of the quoted type name has to be
    // made here too.
    EXPECT_EQ(errorOf(c.body), c.message);
  }
}

TEST_F(ZazSoapReader, PartialContentsAndDerivedMembers) {
  // Members may come in any order or not at all; a member may hold a
  // derived type.
  xany v = read(
      "<soaptest-Point><label>z</label><count>4</count>"
      "<next xsi:type=\"soaptest-Tagged\"><extra>deep</extra></next></soaptest-Point>");
  Point* p = xcastTo<Point>(v.toObject());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, 4);
  EXPECT_STREQ(p->label.narrowText(), "z");
  // The member is declared as a Point; the cast succeeds only if the reader followed xsi:type and
  // created the derived type.
  Tagged* t = xcastTo<Tagged>(p->next.get());
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->extra.narrowText(), "deep");

  // A sequence declared with two entries that brings one.
  v = read("<intseq xsi:type=\"intseq\" SOAP-ENC:arrayType=\"xsd:int[2]\"><entry>8</entry></intseq>");
  intseq* s = intseq::_narrow(v.toObject());
  // The count follows the entries that arrived and not the two that were declared, so the sequence
  // is not padded.
  ASSERT_EQ(s->count(), 1);
  EXPECT_EQ(s->get(0), 8);

  // Text between the children of a structure is ignored.
  v = read("<soaptest-Point>noise<count>2</count>more</soaptest-Point>");
  EXPECT_EQ(xcastTo<Point>(v.toObject())->count, 2);
}

// The reader remembers each type's members by name and reuses its holders
// and its text buffer from one element to the next: members in another
// order, a structure inside one of its own type, texts longer and shorter
// than the one before, and a second message all keep their own values.
TEST_F(ZazSoapReader, RepeatedElementsKeepTheirOwnValues) {
  // The second pass sends the same message through the same serializer, when the reader has
  // already met the type.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    // The middle structure gets its label and count only after the structure inside it has ended.
    // Its values 2 and the long label must therefore go to the middle one, although 3 and "in"
    // were read just before.
    xany v = read(
        "<soaptest-Point><count>1</count><label>outer label</label>"
        "<next><flag>true</flag><next><size>2.5</size><label>in</label><count>3</count></next>"
        "<label>middle, the longest label</label><count>2</count></next></soaptest-Point>");
    Point* p = xcastTo<Point>(v.toObject());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 1);
    EXPECT_STREQ(p->label.narrowText(), "outer label");
    ASSERT_NE(p->next.get(), nullptr);
    EXPECT_EQ(p->next->count, 2);
    EXPECT_EQ(p->next->flag, 1);
    EXPECT_STREQ(p->next->label.narrowText(), "middle, the longest label");
    ASSERT_NE(p->next->next.get(), nullptr);
    EXPECT_EQ(p->next->next->count, 3);
    EXPECT_EQ(p->next->next->size, 2.5);
    EXPECT_STREQ(p->next->next->label.narrowText(), "in");
    // The innermost structure names no next, so a pointer left over from the level above would
    // show here.
    EXPECT_EQ(p->next->next->next.get(), nullptr);
  }

  // Lengths go down to zero and up again, so leftovers of a longer text would be seen in a shorter
  // one. The first text occurs twice: the sequence keeps both, the dictionary sets the same key
  // again.
  const char* const kTexts[] = {"a long first text", "b", "", "cc", "a long first text", "dd dd"};
  xptr<stringseq> strings(stringseq::create());
  xptr<stringdict> dict(stringdict::create());
  for (const char* t : kTexts) {
    strings->append(t);
    dict->set((std::string("key ") + t).c_str(), t);
  }
  const char16_t wide[] = {u'\u00e9', u'\u20ac', 0};
  strings->append(xstring(reinterpret_cast<const wchar16*>(wide)));
  strings->append("after the wide one");
  xany v;
  v.assignObject(strings.get());
  xany backS = roundTrip(v);
  stringseq* s = stringseq::_narrow(backS.toObject());
  // Six texts from the array, the wide one and the one after it.
  ASSERT_EQ(s->count(), 8);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(s->get(i).narrowText(), kTexts[i]);
  EXPECT_TRUE(s->get(6).equalsWide(reinterpret_cast<const wchar16*>(wide)));
  EXPECT_STREQ(s->get(7).narrowText(), "after the wide one");
  v.assignObject(dict.get());
  xany backD = roundTrip(v);
  stringdict* d = stringdict::_narrow(backD.toObject());
  for (const char* t : kTexts) {
    xstring got;
    ASSERT_TRUE(d->get((std::string("key ") + t).c_str(), got)) << t;
    EXPECT_STREQ(got.narrowText(), t);
  }

  // A member the type does not know fails where its element ends; the
  // reader then reads the next message as new.
  EXPECT_EQ(errorOf("<soaptest-Point><count>1</count><zzz xsi:type=\"xsd:int\">1</zzz></soaptest-Point>"),
            "Missing serialization RTTI for attribute \"zzz\" of structure type \"soaptest::Point\"");
  // The failed message had already read count as 1; the new one brings 4 and must not be mixed
  // with it.
  v = read("<soaptest-Point><label>x</label><count>4</count></soaptest-Point>");
  ASSERT_NE(xcastTo<Point>(v.toObject()), nullptr);
  EXPECT_EQ(xcastTo<Point>(v.toObject())->count, 4);
  EXPECT_STREQ(xcastTo<Point>(v.toObject())->label.narrowText(), "x");
}

// A string in an integer sequence is well-formed and names a known type, so the failure is not
// reported by the layer's own exception but by a typed one.
TEST_F(ZazSoapReader, WrongValueKindInAContainerIsATypedError) {
  EXPECT_EQ(errorOf("<intseq xsi:type=\"intseq\" SOAP-ENC:arrayType=\"xsd:int[1]\">"
                    "<entry xsi:type=\"xsd:string\">1</entry></intseq>"),
            "(typed)");
}

TEST_F(ZazSoapReader, DeepNestingIsRefused) {
  std::string body = "<soaptest-Point>";
  const int kDepth = 300;
  // Every level is a valid member of the one above, 301 structures in all, so depth is the only
  // thing to object to.
  for (int i = 0; i < kDepth; ++i) body += "<next xsi:type=\"soaptest-Point\">";
  for (int i = 0; i < kDepth; ++i) body += "</next>";
  body += "</soaptest-Point>";
  // The expected text has 16 characters and 17 are taken, so the comparison also fails if anything
  // follows it.
  EXPECT_EQ(errorOf(body).substr(0, 17), "Nesting too deep");
}

TEST_F(ZazSoapReader, ResponsesAndFaults) {
  struct Case {
    const char* body;
    int kind;
    const char* message;  // null when the reply reads
  };
  // An empty reply gives kind 0, a returned value 1 and a fault 2. The return element must state
  // its type, because nothing else in the reply tells the reader what to create. In rows with a
  // message the kind is not compared.
  const Case kCases[] = {
      {"<mResponse/>", 0, nullptr},
      {"<mResponse><return xsi:type=\"xsd:int\">3</return></mResponse>", 1, nullptr},
      {"<SOAP-ENV:Fault><return xsi:type=\"ciplib-XNativeException\"><Description>d</Description>"
       "<StringRep>s</StringRep></return></SOAP-ENV:Fault>",
       2, nullptr},
      {"<mResponse><return xsi:type=\"xsd:int\">3</return><return xsi:type=\"xsd:int\">4</return></mResponse>", 1,
       "Only one object can be returned in SOAP response"},
      {"<mResponse><result xsi:type=\"xsd:int\">3</result></mResponse>", 0,
       "Invalid SOAP response: \"return\" element expected"},
      {"<mResponse><return>3</return></mResponse>", 0, "Invalid SOAP response: \"return\" element has no type"},
  };
  zazXMLEnvelopeCodec codec;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    // Reader and response are new for each case, while the codec is shared between them.
    zazXMLSoapReader reader;
    zazSoapResponse response;
    StringIn in(kOpen + c.body + kClose);
    std::string error;
    try {
      codec.readResponse(in.in, reader, response);
    } catch (zazXMLSerializationException* e) {
      error = e->text();
      delete e;
    }
    // Done on both paths, before the checks, so that a reply that broke off half-way is cleared as
    // well.
    reader.reset();
    if (c.message != nullptr) {
      EXPECT_EQ(error, c.message);
      continue;
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(response.kind, c.kind);
    if (c.kind == 2) {
      EXPECT_STREQ(response.name.narrowText(), "SOAP-ENV:Fault");
      // The fault's content arrives as a typed exception object in result; it is handed over as a
      // value and not thrown.
      auto* e = ciplib::XNativeException::_narrow(response.result.toObject());
      ASSERT_NE(e, nullptr);
      EXPECT_STREQ(e->StringRep().narrowText(), "s");
    }
  }
}

// The server's side: a call written by our writer reads back as the same
// method and parameters, in order; a remote reference becomes a proxy of
// the reader's URL; damaged calls end with the layer's errors.
TEST_F(ZazSoapReader, CallsReadOnTheServersSide) {
  zazSoapTypeEntry sent("t-I-op");
  xany v;
  v.assignObject(static_cast<xobject*>(new Remote("http://client-side/", "r1")));
  sent.add("this", v);
  v.assignText("a<b");
  sent.add("s", v);
  // Given as a plain integer with the reserved value, yet expected back as unset and not as a
  // number.
  v.assignInt(XINT_UNSET);
  sent.add("unset", v);
  v.setNull();
  sent.add("none", v);
  // The temporary sequence ends with this statement, so v must hold a reference of its own by the
  // time it is added.
  v.assignObject(makeInts({4, 5}).get());
  sent.add("list", v);
  zazXMLEnvelopeCodec codec;
  StringOut out;
  zazXMLSoapMessage message;
  codec.writeCall(out.out, sent, message);

  zazXMLSoapReader reader;
  // Must be set before the call is read: the message supplies only the reference "r1", and without
  // a URL the reader cannot create a proxy.
  reader.setServerUrl(xstring("http://server-side/"));
  zazSoapTypeEntry got("");
  StringIn in(out.text());
  codec.readCall(in.in, reader, got);
  // The checks come after the reset, so got has to own its names and values independently of the
  // reader.
  reader.reset();
  EXPECT_STREQ(got.methodName().narrowText(), "t-I-op");
  ASSERT_EQ(got.count(), 5u);
  const char* kNames[] = {"this", "s", "unset", "none", "list"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(got.nameAt(i), kNames[i]);
  auto* self = dynamic_cast<Remote*>(got.valueAt(0).toObject());
  ASSERT_NE(self, nullptr);
  // The URL differs from the one the object was written with, which shows that it comes from the
  // reader and not from the message.
  EXPECT_TRUE(self->facet.serverUrl().equalsNarrow("http://server-side/"));
  EXPECT_TRUE(self->facet.reference().equalsNarrow("r1"));
  EXPECT_STREQ(got.valueAt(1).toText(), "a<b");
  EXPECT_TRUE(got.valueAt(2).isUnset());
  EXPECT_TRUE(got.valueAt(3).isNull());
  EXPECT_EQ(intseq::_narrow(got.valueAt(4).toObject())->get(1), 5);

  struct Case {
    const char* body;
    const char* message;
  };
  // A parameter has no declared type to fall back on, unlike a member of a structure, so it must
  // carry xsi:type.
  const Case kCases[] = {
      {"<t-I-op><a>1</a></t-I-op>", "Invalid SOAP call: parameter \"a\" has no type"},
      {"<t-I-op><a xsi:type=\"xsd:int\">x</a></t-I-op>", "Invalid value of integer type: \"x\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    zazSoapTypeEntry call("");
    StringIn bad(kOpen + c.body + kClose);
    std::string error;
    try {
      codec.readCall(bad.in, reader, call);
    } catch (zazXMLSerializationException* e) {
      error = e->text();
      delete e;
    }
    // The same reader serves the next case, so what the failed call left behind has to be cleared
    // first.
    reader.reset();
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
