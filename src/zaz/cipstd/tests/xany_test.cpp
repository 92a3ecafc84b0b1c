/*
 * Checks how xany stores, converts, shares and hands over values. Reserved marks inside the basic
 * types stand for null and unset: the first tests fix their bits, then follow them into an xany,
 * where they become kinds, and back out through the conversions. Failed conversions and type
 * checks are caught as typed exceptions and examined for the wanted type and the offending value.
 * The object and string tests read reference counts after each step, so the order of their
 * statements is part of what they check.
 */
#include "zaz/cipstd/xany.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "basictk/baselib/ziz_strbuf.h"

#include "zaz/cipstd/tests/xtest_types.h"
#include "zaz/cipstd/xseq.h"

using namespace xtest;

namespace {

// Gives the double's exact pattern as an integer, so that a mark one unit off is noticed and shown
// in hex terms rather than as a rounded number.
uint64_t bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

TEST(XAnyMarks, ExactBitPatterns) {
  EXPECT_EQ(XBOOL_NULL, 0x80);
  EXPECT_EQ(XBOOL_UNSET, 0x81);
  EXPECT_EQ(static_cast<uint32_t>(XINT_NULL), 0x80000000u);
  // As a signed number this is -2147483647, the text zazXMLWriteValue writes for an unset value;
  // the mark and that text have to stay equal.
  EXPECT_EQ(static_cast<uint32_t>(XINT_UNSET), 0x80000001u);
  EXPECT_EQ(bits(XREAL_NULL), 0x5A17A2ECC414A040ull);
  EXPECT_EQ(bits(XREAL_UNSET), 0x5A1545D516DF5D06ull);
  // The null real is one unit above the double nearest 1e126; unset is 9e125.
  EXPECT_EQ(XREAL_NULL, std::nextafter(1e126, 1e127));
  // Both real marks are ordinary finite doubles. Assigning 9e125 therefore gives an unset value,
  // while 1e126 stays a real because the null mark lies one step above it.
  EXPECT_EQ(XREAL_UNSET, 9e125);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(XTEXT_NULL), 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(XTEXT_UNSET), 2u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(XOBJ_UNSET), 22u);
}

TEST(XAnyAssign, MarksBecomeKinds) {
  struct Case {
    const char* name;
    void (*assign)(xany&);
    int32_t kind;
  };
  const Case kCases[] = {
      {"int unset", [](xany& a) { a.assignInt(XINT_UNSET); }, xany::kUnset},
      {"int null", [](xany& a) { a.assignInt(XINT_NULL); }, xany::kNull},
      {"int", [](xany& a) { a.assignInt(-7); }, xany::kInt},
      {"bool unset", [](xany& a) { a.assignBool(XBOOL_UNSET); }, xany::kUnset},
      {"bool null", [](xany& a) { a.assignBool(XBOOL_NULL); }, xany::kNull},
      {"bool", [](xany& a) { a.assignBool(1); }, xany::kBool},
      {"real 9e125", [](xany& a) { a.assignReal(9e125); }, xany::kUnset},
      {"real null", [](xany& a) { a.assignReal(XREAL_NULL); }, xany::kNull},
      {"real nearest 1e126", [](xany& a) { a.assignReal(1e126); }, xany::kReal},
      {"null string", [](xany& a) { a.assignString(xstring()); }, xany::kNull},
      {"empty string", [](xany& a) { a.assignString(xstring("")); }, xany::kString},
      {"text unset", [](xany& a) { a.assignText(XTEXT_UNSET); }, xany::kUnset},
      {"text null", [](xany& a) { a.assignText(XTEXT_NULL); }, xany::kNull},
      {"object unset", [](xany& a) { a.assignObject(XOBJ_UNSET); }, xany::kUnset},
      {"object null", [](xany& a) { a.assignObject(static_cast<xobject*>(nullptr)); }, xany::kNull},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    xany a;
    // A new xany is already unset, so without this first value the unset cases would pass even if
    // the assignment did nothing.
    a.assignInt(5);
    c.assign(a);
    EXPECT_EQ(a.kind(), c.kind);
  }
}

TEST(XAnyConvert, AcceptedKindsAndMarks) {
  xany a;
  EXPECT_EQ(a.toInt(), XINT_UNSET);
  EXPECT_EQ(a.toBool(), XBOOL_UNSET);
  EXPECT_EQ(bits(a.toReal()), XREAL_UNSET_BITS);
  EXPECT_TRUE(a.toString().isNull());  // never a string read from an unset value
  EXPECT_EQ(a.toText(), XTEXT_UNSET);
  // Unset and null objects convert to different pointers: XOBJ_UNSET is a mark that must not be
  // dereferenced, while null gives nullptr, as checked below.
  EXPECT_EQ(a.toObject(), XOBJ_UNSET);

  a.setNull();
  EXPECT_EQ(a.toInt(), XINT_NULL);
  EXPECT_EQ(a.toBool(), XBOOL_NULL);
  EXPECT_EQ(bits(a.toReal()), XREAL_NULL_BITS);
  EXPECT_TRUE(a.toString().isNull());
  EXPECT_EQ(a.toText(), XTEXT_NULL);
  EXPECT_EQ(a.toObject(), nullptr);

  a.assignInt(XINT_NULL);
  EXPECT_EQ(a.kind(), xany::kNull);
  EXPECT_EQ(a.toInt(), XINT_NULL);

  static const char* const kColours[] = {"red", "green"};
  xrttienum colours("xtest::Colour", 2, kColours);
  // The value refers to the local descriptor, and _rtti gives back that same pointer instead of a
  // basic type. Further assignments replace the enum before the descriptor ends.
  a.assignEnum(1, &colours);
  EXPECT_EQ(a.kind(), xany::kEnum);
  EXPECT_EQ(a.toInt(), 1);
  EXPECT_EQ(a._rtti(), &colours);

  a.assignString(xstring(u"wide"));
  EXPECT_STREQ(a.toText(), "wide");
  EXPECT_TRUE(a.toString().equalsNarrow("wide"));
  a.assignReal(2.5);
  EXPECT_EQ(a.toReal(), 2.5);
  a.assignBool(0);
  EXPECT_EQ(a.toBool(), 0);
}

TEST(XAnyConvert, WrongKindRaisesTypeMismatch) {
  struct Case {
    const char* name;
    void (*convert)(const xany&);
    const char* typeName;
  };
  const Case kCases[] = {
      {"to int", [](const xany& a) { a.toInt(); }, "int"},
      {"to bool", [](const xany& a) { a.toBool(); }, "bool"},
      {"to real", [](const xany& a) { a.toReal(); }, "real"},
      {"to object", [](const xany& a) { a.toObject(); }, "object"},
  };
  xany s;
  s.assignString(xstring("text"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    xrcptr caught = catchTyped([&] { c.convert(s); });
    ciplib::XTypeMismatch* e = as<ciplib::XTypeMismatch>(caught);
    // Stops the test when nothing or another type was caught, since the next lines dereference e.
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->TypeName().equalsNarrow(c.typeName));
    EXPECT_STREQ(e->Object().toText(), "text");
  }
  xany i;
  i.assignInt(3);
  // The unary plus turns each lambda into a plain function pointer. Without it the two would have
  // different types and could not share one initializer list.
  for (auto f : {+[](const xany& a) { a.toString(); }, +[](const xany& a) { a.toText(); }}) {
    xrcptr caught = catchTyped([&] { f(i); });
    ciplib::XTypeMismatch* e = as<ciplib::XTypeMismatch>(caught);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->TypeName().equalsNarrow("string"));
    EXPECT_EQ(e->Object().toInt(), 3);
  }
}

TEST(XAnyType, DescriptorsAndCheckType) {
  xany a;
  EXPECT_EQ(a._rtti(), xrttibasic::anyType());
  a.assignInt(1);
  EXPECT_EQ(a._rtti(), xrttibasic::intType());
  xstring name;
  a.typeName(name);
  EXPECT_TRUE(name.equalsNarrow("int"));

  // The accepted checks need no expectation, because an exception from them would fail the test.
  a.checkType(xrttibasic::intType(), false);
  a.checkType(xrttibasic::anyType(), false);
  // The flag lets null through, as the checks on n show, but does not excuse a wrong type: an int
  // is refused as real even with true.
  xrcptr caught = catchTyped([&] { a.checkType(xrttibasic::realType(), true); });
  ciplib::XTypeMismatch* tm = as<ciplib::XTypeMismatch>(caught);
  ASSERT_NE(tm, nullptr);
  EXPECT_TRUE(tm->TypeName().equalsNarrow("real"));
  EXPECT_EQ(tm->Object().toInt(), 1);

  xany n;
  n.setNull();
  n.checkType(xrttibasic::intType(), true);
  caught = catchTyped([&] { n.checkType(xrttibasic::intType(), false); });
  ciplib::XNull* xn = as<ciplib::XNull>(caught);
  ASSERT_NE(xn, nullptr);
  EXPECT_TRUE(xn->Description().equalsNarrow("Attempt to assign null to non-optional object"));

  xany unset;  // unset is of kind "any": only "any" accepts it
  unset.checkType(xrttibasic::anyType(), false);
  caught = catchTyped([&] { unset.checkType(xrttibasic::stringType(), false); });
  EXPECT_NE(as<ciplib::XTypeMismatch>(caught), nullptr);
}

TEST(XAnyObjects, HoldsAreBalanced) {
  g_live = 0;
  {
    Counted* c = new Counted;
    xany a = xanyFromObject(c);
    EXPECT_EQ(c->refCount(), 1);
    EXPECT_EQ(a._rtti(), Counted::_rtti());
    xany b = a;
    EXPECT_EQ(c->refCount(), 2);
    // Assigning through a reference makes this a self-assignment, which must neither drop the hold
    // nor add one.
    xany& same = b;
    b = same;
    EXPECT_EQ(c->refCount(), 2);
    b.assignInt(4);
    EXPECT_EQ(c->refCount(), 1);
    // Reassigning the only holder with its own object keeps the object.
    a.assignObject(a.toObject());
    EXPECT_EQ(c->refCount(), 1);
    a.checkType(xrttibasic::objectType(), false);
    // A sequence as a value: an object like any other.
    intseq* s = intseq::create();
    a.assignObject(s);
    // Assigning the sequence released the last hold on c, so the Counted object is gone although a
    // lives on.
    EXPECT_EQ(g_live, 0);
    EXPECT_EQ(s->refCount(), 1);
    b = a;
    EXPECT_EQ(s->refCount(), 2);
  }
  EXPECT_EQ(g_live, 0);

  // Strings share one representation.
  xstring text("shared");
  {
    xany a;
    a.assignString(text);
    xany b(a);
    // Three holders: text, a and b. The two values end with the block, which leaves 1.
    EXPECT_EQ(text.rep()->count(), 3);
  }
  EXPECT_EQ(text.rep()->count(), 1);
}

// Taking a value moves its string share or object hold without a count
// change; the source becomes unset. Taking a string out leaves other kinds
// as they are.
TEST(XAnyTake, HoldsMoveAndSourcesEmpty) {
  g_live = 0;
  xstring text("taken");
  Counted* c = new Counted;
  xptr<Counted> keep(c);
  struct Case {
    const char* what;
    xany value;
  };
  std::vector<Case> cases(5);
  cases[0].what = "string";
  cases[0].value.assignString(text);
  cases[1].what = "object";
  cases[1].value.assignObject(c);
  cases[2].what = "int";
  cases[2].value.assignInt(7);
  cases[3].what = "null";
  cases[3].value.setNull();
  cases[4].what = "unset";
  int counted = c->refCount();  // the kept one and the case's
  // The order of the cases matters. The string case comes first, so its share is gone when the
  // later cases expect a count of 1 for text; counted starts at 2 and falls to 1 after the object
  // case.
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int32_t kind = k.value.kind();
    xany target;
    // Gives the target something to release, so that taking over a filled value is tested too.
    target.assignString(xstring("old"));
    target.takeFrom(k.value);
    EXPECT_EQ(target.kind(), kind);
    EXPECT_EQ(k.value.kind(), xany::kUnset);
    EXPECT_EQ(text.rep()->count(), kind == xany::kString ? 2 : 1);
    EXPECT_EQ(c->refCount(), counted);  // moved, not copied
    target.takeFrom(target);  // itself: nothing changes
    EXPECT_EQ(target.kind(), kind);
    EXPECT_EQ(target.heldString() != nullptr, kind == xany::kString);
    xstring out = target.takeString();
    EXPECT_EQ(out.rep(), kind == xany::kString ? text.rep() : nullptr);
    EXPECT_EQ(target.kind(), kind == xany::kString ? xany::kUnset : kind);
    // Still two holders for the string case: the share moved from target to out, and text keeps
    // its own.
    EXPECT_EQ(text.rep()->count(), kind == xany::kString ? 2 : 1);
    if (kind == xany::kObject) --counted;  // the case's hold goes with its target
  }
  EXPECT_EQ(text.rep()->count(), 1);
  EXPECT_EQ(c->refCount(), counted);
}

// An uncounted object ends on its own (an exception that names a Model the
// host has deleted since): values still holding it, and their copies, go
// without reading it.
TEST(XAnyObjects, UncountedObjectMayEndFirst) {
  Uncounted* u = new Uncounted;
  xany a = xanyFromObject(u);
  {
    xany copy(a);
    EXPECT_EQ(copy.toObject(), xobjectOf(u));
    // a and copy both still hold the object here. copy is destroyed at the end of this block,
    // later is copied from a afterwards, and the last assignment replaces a's stale pointer.
    xobjectDispose(xobjectOf(u));
  }
  xany later(a);
  a.assignInt(1);
}

TEST(XAnyConstants, NullAndUnset) {
  EXPECT_EQ(xanyNull().kind(), xany::kNull);
  EXPECT_EQ(xanyUnset().kind(), xany::kUnset);
}

}  // namespace
