// The generated object sequences and dictionaries, on instantiations of the
// workspace module: index errors, growth, insertion, removal ranges,
// self-insertion, slot-indexed dictionaries, name-comparing casts, the
// element setters, and counts balanced after copies and release; the
// borrowing getters of sequences and structures.
#include <gtest/gtest.h>

#include <vector>

#include "basictk/baselib/ziz_strbuf.h"
#include "servertypes/jzvc/jzvc.h"
#include "st_test_support.h"

namespace {

using jzvc::Conflict;
using jzvc::SeqConflict;

class StContainers : public sttest::LiveBalanced {
 protected:
  static xptr<Conflict> conflict(xint severity) {
    return xptr<Conflict>(new jzvc::Conflict_i(severity, "C", "m", nullptr, nullptr));
  }
  // Severities of the elements, -1 for null.
  static std::vector<int> severities(SeqConflict* s) {
    std::vector<int> out;
    for (xint i = 0; i < s->getarraysize(); ++i) {
      xptr<Conflict> c = s->get(i);
      out.push_back(c ? c->Severity() : -1);
    }
    return out;
  }
  static xptr<SeqConflict> seqOf(std::initializer_list<int> values) {
    xptr<SeqConflict> s(SeqConflict::_create());
    for (int v : values) s->append(conflict(v));
    return s;
  }
};

TEST_F(StContainers, SequenceOperations) {
  using V = std::vector<int>;
  struct Case {
    const char* name;
    std::initializer_list<int> start;
    void (*op)(SeqConflict*);
    V expected;
  };
  const Case kCases[] = {
      {"set past the end grows with nulls", {}, [](SeqConflict* s) { s->set(5, conflict(9)); }, {-1, -1, -1, -1, -1, 9}},
      {"set replaces", {1, 2}, [](SeqConflict* s) { s->set(0, conflict(7)); }, {7, 2}},
      {"insert past the end", {1}, [](SeqConflict* s) { s->insert(3, conflict(9)); }, {1, -1, -1, 9}},
      {"insert inside", {1, 2}, [](SeqConflict* s) { s->insert(1, conflict(9)); }, {1, 9, 2}},
      {"removerange reversed", {0, 1, 2, 3}, [](SeqConflict* s) { s->removerange(2, 0); }, {2, 3}},
      {"removerange empty", {0, 1, 2}, [](SeqConflict* s) { s->removerange(1, 1); }, {0, 1, 2}},
      {"removerange past the end", {0, 1, 2, 3, 4}, [](SeqConflict* s) { s->removerange(3, 10); }, {0, 1, 2}},
      {"removerange wholly past the end", {0, 1, 2, 3, 4}, [](SeqConflict* s) { s->removerange(7, 9); }, {0, 1, 2, 3, 4}},
      {"insertseq into itself", {1, 2}, [](SeqConflict* s) { s->insertseq(1, s); }, {1, 1, 2, 2}},
      {"insertseq past the end", {1}, [](SeqConflict* s) { s->insertseq(2, seqOf({5, 6}).get()); }, {1, -1, 5, 6}},
      {"append of a plain pointer", {1}, [](SeqConflict* s) { s->append(new jzvc::Conflict_i(4, "C", "m", nullptr, nullptr)); }, {1, 4}},
      {"clear", {1, 2}, [](SeqConflict* s) { s->clear(); }, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    xptr<SeqConflict> s = seqOf(c.start);
    c.op(s.get());
    EXPECT_EQ(severities(s.get()), c.expected);
  }
}

TEST_F(StContainers, SequenceIndexErrorsChangeNothing) {
  struct Case {
    const char* name;
    void (*op)(SeqConflict*);
    const char* raised;
  };
  const Case kCases[] = {
      {"get(-1)", [](SeqConflict* s) { s->get(-1); }, "ciplib::XNegativeIndex"},
      {"get(length)", [](SeqConflict* s) { s->get(2); }, "ciplib::XInvalidSeqIndex"},
      {"getRef(-1)", [](SeqConflict* s) { s->getRef(-1); }, "ciplib::XNegativeIndex"},
      {"getRef(length)", [](SeqConflict* s) { s->getRef(2); }, "ciplib::XInvalidSeqIndex"},
      {"set(-1)", [](SeqConflict* s) { s->set(-1, conflict(1)); }, "ciplib::XNegativeIndex"},
      {"insert(-2)", [](SeqConflict* s) { s->insert(-2, conflict(1)); }, "ciplib::XNegativeIndex"},
      {"insertseq(-1)", [](SeqConflict* s) { s->insertseq(-1, s); }, "ciplib::XNegativeIndex"},
      {"removerange(-1, 1)", [](SeqConflict* s) { s->removerange(-1, 1); }, "ciplib::XNegativeIndex"},
      {"removerange(1, -1)", [](SeqConflict* s) { s->removerange(1, -1); }, "ciplib::XNegativeIndex"},
      // Where 32-bit byte positions of pointer elements wrapped to 0.
      {"set(2^29)", [](SeqConflict* s) { s->set(1 << 29, conflict(1)); }, "ciplib::XInvalidSeqIndex"},
      {"insert(2^31-1)", [](SeqConflict* s) { s->insert(0x7fffffff, conflict(1)); }, "ciplib::XInvalidSeqIndex"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    xptr<SeqConflict> s = seqOf({1, 2});
    EXPECT_EQ(sttest::raised([&] { c.op(s.get()); }), c.raised);
    EXPECT_EQ(severities(s.get()), (std::vector<int>{1, 2}));
  }
}

TEST_F(StContainers, ElementsAreHeldOnce) {
  xptr<Conflict> c = conflict(3);
  {
    xptr<SeqConflict> s(SeqConflict::_create());
    EXPECT_EQ(s->refCount(), 1);
    for (int i = 0; i < 1000; ++i) s->append(c);  // many reallocations
    EXPECT_EQ(c->refCount(), 1001);
    s->set(10, c);  // replacing an element with itself
    EXPECT_EQ(c->refCount(), 1001);
    EXPECT_EQ(s->getRef(10), c.get());  // lent, not held
    EXPECT_EQ(c->refCount(), 1001);
    s->removerange(0, 500);
    EXPECT_EQ(c->refCount(), 501);
    xptr<SeqConflict> same(s);
    EXPECT_EQ(s->refCount(), 2);
  }
  EXPECT_EQ(c->refCount(), 1);
}

// A borrowing getter answers the member the copying getter copies, and
// changes no count.
TEST_F(StContainers, BorrowingGettersLendTheMembers) {
  xptr<jzvc::SeqItem> items(new jzvc::SeqItem());
  xptr<jzvc::DXRDocInfo> info(
      new jzvc::DXRWSDocInfo_i("m.prt", xstring(), "O1", "part", "1000", xptr<stringdict>(), items, false, false));
  const xstring& model = info->ModelNameRef();
  const int texts = model.rep()->count();
  EXPECT_EQ(&model, &info->ModelNameRef());
  EXPECT_STREQ(model.narrowText(), "m.prt");
  EXPECT_EQ(model.rep(), info->ModelName().rep());
  EXPECT_EQ(model.rep()->count(), texts);
  EXPECT_TRUE(info->GenericNameRef().isNull());
  EXPECT_STREQ(info->TimeStampRef().narrowText(), "1000");
  EXPECT_EQ(info->ContentItemsRef().get(), items.get());
  EXPECT_EQ(items->refCount(), 2);  // this test's and the structure's
  EXPECT_FALSE(info->PropertiesRef());
}

TEST_F(StContainers, DictionarySlots) {
  using jzvc::DictDocNamingInstruction;
  xptr<DictDocNamingInstruction> d(DictDocNamingInstruction::_create());
  EXPECT_EQ(d->getmapsize(), 0);
  xptr<stringdict> a(stringdict::create()), b(stringdict::create());
  d->set("doc.prt", a);
  EXPECT_EQ(d->getmapsize(), 32) << "the first table, not the key count";
  d->set("doc.prt", b);
  int keys = 0, slot = -1;
  for (xint i = 0; i < d->getmapsize(); ++i) {
    xstring k;
    if (d->getkeybyindex(i, k)) {
      ++keys;
      slot = i;
    }
  }
  EXPECT_EQ(keys, 1);
  xptr<stringdict> found;
  ASSERT_TRUE(d->find("doc.prt", found));
  EXPECT_EQ(found.get(), b.get());
  EXPECT_EQ(a->refCount(), 1) << "the replaced element is released";
  EXPECT_FALSE(d->find("other", found));
  found.release();

  xstring k;
  EXPECT_EQ(sttest::raised([&] { d->getkeybyindex(-1, k); }), "ciplib::XNegativeIndex");
  EXPECT_FALSE(d->getkeybyindex(32, k));
  EXPECT_EQ(sttest::raised([&] { d->setbyindex(32, a); }), "ciplib::XInvalidDictIndex");
  EXPECT_EQ(sttest::raised([&] { d->removebyindex(40); }), "ciplib::XInvalidDictIndex");
  EXPECT_EQ(sttest::raised([&] { d->removebyindex(-3); }), "ciplib::XNegativeIndex");
  int freeSlot = slot == 0 ? 1 : 0;
  EXPECT_FALSE(d->setbyindex(freeSlot, a));
  EXPECT_TRUE(d->setbyindex(slot, a));
  EXPECT_EQ(b->refCount(), 1);
  EXPECT_FALSE(d->removebyindex(freeSlot));
  EXPECT_TRUE(d->removebyindex(slot));
  EXPECT_EQ(a->refCount(), 1);
  EXPECT_FALSE(d->remove("doc.prt"));
}

TEST_F(StContainers, CastsCompareNames) {
  xptr<SeqConflict> s(SeqConflict::_create());
  EXPECT_EQ(SeqConflict::_cast(s.get()), s.get());
  EXPECT_EQ(SeqConflict::_cast(nullptr), nullptr);
  EXPECT_EQ(xobjectOf(SeqConflict::_narrow(XOBJ_UNSET)), XOBJ_UNSET);
  EXPECT_EQ(jzvc::SeqResolution::_cast(s.get()), nullptr);
  EXPECT_EQ(sttest::raised([&] { jzvc::SeqResolution::_narrow(s.get()); }),
            "ciplib::XTypeMismatch jzvc::SeqResolution");
  // The container's own virtual cast answers only "object".
  EXPECT_EQ(s->_castTo(SeqConflict::_rtti()), nullptr);
  EXPECT_EQ(s->_castTo(xrttibasic::objectType()), static_cast<xobject*>(s.get()));
}

TEST_F(StContainers, ElementSetterNarrowsToTheElementType) {
  zazSoapTypeHandler* h = zazSoapTypeHandler::of(SeqConflict::_rtti());
  ASSERT_NE(h, nullptr);
  void* raw = h->create();
  xrcptr held = h->wrap(raw);
  EXPECT_EQ(held.get()->refCount(), 1) << "the holder took over the factory's hold";
  xptr<jzvc::Resolution> wrong(new jzvc::Resolution_i("a", "b", nullptr));
  EXPECT_EQ(sttest::raised([&] { h->setAt(raw, 0, xanyFromObject(wrong.get())); }),
            "ciplib::XTypeMismatch jzvc::Conflict");
  h->setAt(raw, 2, xanyFromObject(conflict(4).get()));
  xany unset;
  h->setAt(raw, 0, unset);
  EXPECT_EQ(severities(SeqConflict::_narrow(held.get())), (std::vector<int>{-1, -1, 4}));
  xany text;
  text.assignText("no object");
  EXPECT_EQ(sttest::raised([&] { h->setAt(raw, 1, text); }), "ciplib::XTypeMismatch jzvc::Conflict");
}

}  // namespace
