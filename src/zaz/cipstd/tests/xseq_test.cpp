#include "zaz/cipstd/xseq.h"

#include <gtest/gtest.h>

#include <vector>

#include "basictk/baselib/ziz_strbuf.h"
#include "zaz/cipstd/tests/xtest_types.h"

using namespace xtest;

namespace {

std::vector<xint> contents(intseq* s) {
  std::vector<xint> v;
  for (xint i = 0; i < s->count(); ++i) v.push_back(s->get(i));
  return v;
}

struct IntSeqFixture : ::testing::Test {
  void SetUp() override {
    seq = xptr<intseq>(intseq::create());
    for (xint i = 0; i < 8; ++i) seq->append(i);
  }
  xptr<intseq> seq;
};

TEST_F(IntSeqFixture, Remove) {
  struct Case {
    xint a, b;
    std::vector<xint> expected;
  };
  const Case kCases[] = {
      {5, 2, {0, 1, 5, 6, 7}},
      {2, 100, {0, 1}},
      {9, 12, {0, 1, 2, 3, 4, 5, 6, 7}},
      {3, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
      {0, 8, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b);
    SetUp();
    seq->remove(c.a, c.b);
    EXPECT_EQ(contents(seq.get()), c.expected);
  }
}

TEST_F(IntSeqFixture, SetInsertAndIndexErrors) {
  seq->set(seq->count(), 8);  // set at the end appends
  EXPECT_EQ(seq->count(), 9);
  seq->set(11, 11);  // far beyond: grows, the gap is zero
  EXPECT_EQ(contents(seq.get()), (std::vector<xint>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 11}));
  seq->insert(0, -1);
  seq->insert(14, 99);  // beyond the end: grows to 14 first
  EXPECT_EQ(seq->count(), 15);
  EXPECT_EQ(seq->get(13), 0);
  EXPECT_EQ(seq->get(14), 99);

  xrcptr caught = catchTyped([&] { seq->get(seq->count()); });
  ciplib::XInvalidSeqIndex* e = as<ciplib::XInvalidSeqIndex>(caught);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Index(), 15);
  EXPECT_EQ(e->Object().toObject(), static_cast<xobject*>(seq.get()));
  caught = catchTyped([&] { seq->get(-1); });
  EXPECT_EQ(as<ciplib::XNegativeIndex>(caught)->Index(), -1);
  for (auto op : {+[](intseq* s) { s->set(-2, 0); }, +[](intseq* s) { s->insert(-2, 0); },
                  +[](intseq* s) { s->remove(0, -2); }, +[](intseq* s) { s->insertAll(-2, s); }}) {
    caught = catchTyped([&] { op(seq.get()); });
    ASSERT_NE(as<ciplib::XNegativeIndex>(caught), nullptr);
    EXPECT_EQ(as<ciplib::XNegativeIndex>(caught)->Index(), -2);
  }
  caught.release();
  EXPECT_EQ(seq->refCount(), 1);
}

TEST_F(IntSeqFixture, InsertIntoItself) {
  seq->remove(3, 8);
  seq->insertAll(1, seq.get());
  EXPECT_EQ(contents(seq.get()), (std::vector<xint>{0, 0, 1, 2, 1, 2}));
  xptr<intseq> other(intseq::create());
  other->append(7);
  seq->insertAll(6, other.get());
  EXPECT_EQ(seq->get(6), 7);
}

TEST(XSeqStorage, GrowsInStepsAndNeverShrinks) {
  xptr<intseq> s(intseq::create());
  EXPECT_EQ(s->storage().capacity(), 0u);
  s->append(1);
  EXPECT_EQ(s->storage().capacity(), 256u);
  for (int i = 1; i < 65; ++i) s->append(i);
  EXPECT_EQ(s->storage().capacity(), 512u);
  EXPECT_EQ(s->storage().size(), 260u);
  s->clear();
  EXPECT_EQ(s->count(), 0);
  EXPECT_EQ(s->storage().capacity(), 512u);
  s->append(5);
  EXPECT_EQ(s->storage().capacity(), 512u);

  // A long run of appends reallocates a number of times that grows with
  // the logarithm of its length, not with the length.
  xptr<stringseq> strings(stringseq::create());
  int reallocations = 0;
  uint32_t capacity = 0;
  for (int i = 0; i < 100000; ++i) {
    strings->append(xstring("x"));
    if (strings->storage().capacity() != capacity) ++reallocations;
    capacity = strings->storage().capacity();
    ASSERT_EQ(capacity % 256, 0u);
  }
  EXPECT_LT(reallocations, 40);

  xptr<realseq> r(realseq::create());
  r->append(XREAL_NULL);
  r->add(1.5);
  EXPECT_EQ(r->get(1), 1.5);
  xptr<boolseq> b(boolseq::create());
  b->append(XBOOL_UNSET);
  EXPECT_EQ(b->get(0), XBOOL_UNSET);
}

TEST(XSeqStrings, SharesAreBalanced) {
  xstring text("shared");
  {
    xptr<stringseq> s(stringseq::create());
    for (int i = 0; i < 30; ++i) s->append(text);  // more than one granule: reallocates
    EXPECT_EQ(text.rep()->count(), 31);
    s->insert(0, s->get(5));
    s->set(40, text);
    EXPECT_TRUE(s->get(35).isNull());  // gap slots are null strings
    s->remove(0, 10);
    EXPECT_EQ(text.rep()->count(), 1 + 22);
    xptr<stringseq> t(stringseq::create());
    t->insertAll(0, s.get());
    t->insertAll(3, t.get());
    EXPECT_EQ(t->count(), 62);
    s->clear();
    EXPECT_EQ(text.rep()->count(), 1 + 44);
  }
  EXPECT_EQ(text.rep()->count(), 1);
}

// A sequence of counted pointers, as the generated object sequences make them.
class CountedSeq : public xtypedseq<xptr<Counted>, CountedSeq> {
 public:
  static constexpr const char* kTypeName = "xtest::CountedSeq";
  static xrttisequence* _rtti() {
    static xrttisequence* d = [] {
      auto* s = new xrttisequence;
      s->init(kTypeName, true, Counted::_rtti(), false, nullptr, nullptr);
      return s;
    }();
    return d;
  }
};

TEST(XSeqObjects, HoldsAreBalanced) {
  g_live = 0;
  {
    xptr<CountedSeq> s(CountedSeq::create());
    xptr<Counted> c(new Counted);
    for (int i = 0; i < 40; ++i) s->append(c);
    EXPECT_EQ(c->refCount(), 41);
    s->remove(10, 40);
    EXPECT_EQ(c->refCount(), 11);
    s->set(0, xptr<Counted>(new Counted));
    EXPECT_EQ(g_live, 2);
    EXPECT_EQ(c->refCount(), 10);
  }
  EXPECT_EQ(g_live, 0);
}

TEST(XSeqCasts, NarrowAndDescriptors) {
  xptr<intseq> i(intseq::create());
  EXPECT_EQ(intseq::_narrow(i.get()), i.get());
  EXPECT_EQ(intseq::_narrow(nullptr), nullptr);
  EXPECT_EQ(boolseq::_narrow(XOBJ_UNSET), reinterpret_cast<boolseq*>(XOBJ_UNSET_VALUE));
  xrcptr caught = catchTyped([&] { boolseq::_narrow(i.get()); });
  ciplib::XTypeMismatch* e = as<ciplib::XTypeMismatch>(caught);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->TypeName().equalsNarrow("boolseq"));
  EXPECT_EQ(boolseq::_cast(i.get()), nullptr);
  EXPECT_EQ(intseq::_rtti()->count(XOBJ_UNSET), 0);
  EXPECT_EQ(intseq::_rtti()->elementAt(XOBJ_UNSET, 0).kind(), xany::kUnset);

  struct Case {
    const char* name;
    xrttisequence* d;
    xrtti* element;
  };
  const Case kCases[] = {{"boolseq", boolseq::_rtti(), xrttibasic::boolType()},
                         {"intseq", intseq::_rtti(), xrttibasic::intType()},
                         {"realseq", realseq::_rtti(), xrttibasic::realType()},
                         {"stringseq", stringseq::_rtti(), xrttibasic::stringType()}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.d->nameRef().equalsNarrow(c.name));
    EXPECT_TRUE(c.d->isRefCounted());
    EXPECT_EQ(c.d->elementType(), c.element);
    EXPECT_FALSE(c.d->flag());
    EXPECT_EQ(xrtti::findType(c.name), c.d);
  }
  i->append(XINT_NULL);
  i->append(3);
  EXPECT_EQ(intseq::_rtti()->count(i.get()), 2);
  EXPECT_EQ(intseq::_rtti()->elementAt(i.get(), 0).kind(), xany::kNull);
  EXPECT_EQ(intseq::_rtti()->elementAt(i.get(), 1).toInt(), 3);
  xptr<stringseq> s(stringseq::create());
  s->append("x");
  EXPECT_STREQ(stringseq::_rtti()->elementAt(s.get(), 0).toText(), "x");
}

}  // namespace
