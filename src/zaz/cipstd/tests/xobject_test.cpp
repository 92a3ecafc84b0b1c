/*
 * Tests the life of runtime objects: how holds are counted, when an object is destroyed, and how
 * casts treat odd pointers. A counted object starts at 0, each attach adds one, and the release
 * that returns it to 0 destroys it unless the object refuses. An uncounted object stays at -1 and
 * ends only by explicit destruction. The helper types keep global tallies of live and
 * pre-destroyed objects, which the fixture resets before each test and checks afterwards.
 */
#include "zaz/cipstd/xobject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"

#include "zaz/cipstd/tests/xtest_types.h"

using namespace xtest;

namespace {

class XObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_live = 0;
    g_preDestroyed = 0;
  }
  // Runs after the test body's locals are gone, so holders declared there have released by now.
  // Objects kept by raw pointer must be ended by the test itself.
  void TearDown() override { EXPECT_EQ(g_live, 0) << "objects leaked or destroyed twice"; }
};

TEST_F(XObjectTest, CountedObjectDiesOnLastRelease) {
  Counted* c = new Counted;
  EXPECT_EQ(c->refCount(), 0);
  xattach(c);
  EXPECT_EQ(c->refCount(), 1);
  xattach(c);
  EXPECT_EQ(c->refCount(), 2);
  xrelease(c);
  EXPECT_EQ(c->refCount(), 1);
  EXPECT_EQ(g_preDestroyed, 0);
  xrelease(c);
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(g_preDestroyed, 1);
}

TEST_F(XObjectTest, UncountedObjectSurvivesReleases) {
  Uncounted* u = new Uncounted;
  for (int i = 0; i < 3; ++i) xattach(u);
  EXPECT_EQ(u->refCount(), -1);
  for (int i = 0; i < 5; ++i) xrelease(u);
  EXPECT_EQ(u->refCount(), -1);
  EXPECT_EQ(g_live, 1);
  {
    xrcptr held(u);
    EXPECT_FALSE(held.isCounted());
  }  // an xrcptr never releases an uncounted object
  EXPECT_EQ(g_live, 1);
  u->xdelete();
}

TEST_F(XObjectTest, ReleaseAtZeroAndRefusedDestroyKeepObject) {
  Counted* c = new Counted;
  // A release at 0 must neither destroy the object nor take the count down to -1, which is the
  // mark of an uncounted object.
  xrelease(c);  // never attached
  EXPECT_EQ(c->refCount(), 0);
  EXPECT_EQ(g_live, 1);
  c->m_canDestroy = false;
  xattach(c);
  xrelease(c);  // last release refused: back to 0, alive, may be attached again
  EXPECT_EQ(c->refCount(), 0);
  EXPECT_EQ(g_live, 1);
  c->m_canDestroy = true;
  xattach(c);
  xrelease(c);
}

TEST_F(XObjectTest, InvalidCountsAreFatal) {
  struct Case {
    const char* name;
    bool attach;
    const char* message;
    int line;
  };
  const Case kCases[] = {
      {"attach", true, "xrcattach: Invalid value of refcount.", 455},
      {"release", false, "xrcrelease: Invalid value of refcount.", 510},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FatalCatcher fatal;
    Counted* o = new Counted;
    // -2 is neither a valid count nor the uncounted mark -1, so both calls must report it and
    // leave it as it is.
    o->forceCount(-2);
    if (c.attach) o->xrcattach(); else o->xrcrelease();
    ASSERT_EQ(fatal.reports().size(), 1u);
    EXPECT_EQ(fatal.reports()[0].message, c.message);
    EXPECT_EQ(fatal.reports()[0].file, "zaz\\cipstd\\services\\xobject");
    EXPECT_EQ(fatal.reports()[0].line, c.line);
    EXPECT_EQ(o->refCount(), -2);  // not repaired
    // Puts back a valid count so that the release can destroy the object; left at -2 it would fail
    // the check in TearDown.
    o->forceCount(1);
    xrelease(o);
  }
}

TEST_F(XObjectTest, UnsetMarkerIsNeverTouched) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(XOBJ_UNSET), 22u);
  // The marker is the number 22 in a pointer's place. Each call below has to compare the pointer
  // before using it, since reading through it would access invalid memory.
  Counted* unset = reinterpret_cast<Counted*>(XOBJ_UNSET_VALUE);
  xattach(unset);
  xrelease(unset);
  xattachHeld(XOBJ_UNSET);
  xreleaseHeld(XOBJ_UNSET);
  {
    xptr<Counted> p(unset);
    xptr<Counted> q = p;
    xptr<xobject> r = q;  // conversion to the base must not look through it
    EXPECT_EQ(r.get(), XOBJ_UNSET);
    xrcptr h(XOBJ_UNSET);
    EXPECT_FALSE(h.isCounted());
  }
  EXPECT_EQ(xobjectOf(unset), XOBJ_UNSET);
  EXPECT_EQ(xcastTo<Counted>(XOBJ_UNSET), reinterpret_cast<Counted*>(XOBJ_UNSET_VALUE));
  EXPECT_EQ(xnarrowTo<Counted>(nullptr), nullptr);
  // Starts with some text, so that a null result proves typeName cleared the string and did not
  // just leave it alone.
  xstring name("x");
  xobject::typeName(XOBJ_UNSET, name);
  EXPECT_TRUE(name.isNull());
  EXPECT_FALSE(xobject::isRefCountable(XOBJ_UNSET));
  EXPECT_FALSE(xobject::isKindOf(XOBJ_UNSET, xrttibasic::anyType()));
  xrttiattr* description = ciplib::XException::_rtti()->findAttr("Description", false);
  EXPECT_EQ(description->get(XOBJ_UNSET).kind(), xany::kUnset);
  EXPECT_EQ(description->get(nullptr).kind(), xany::kUnset);
}

TEST_F(XObjectTest, XptrBalancesCounts) {
  Counted* c = new Counted;
  {
    xptr<Counted> a(c);
    EXPECT_EQ(c->refCount(), 1);
    xptr<Counted> b = a;
    EXPECT_EQ(c->refCount(), 2);
    xptr<xobject> base = a;
    EXPECT_EQ(c->refCount(), 3);
    xptr<Counted>& same = b;
    b = same;  // self-assignment keeps the object
    EXPECT_EQ(c->refCount(), 3);
    b.release();
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(c->refCount(), 2);
    xptr<Counted> moved = std::move(a);
    EXPECT_EQ(c->refCount(), 2);
    a = moved.get();  // raw assignment attaches
    EXPECT_EQ(c->refCount(), 3);
  }
  EXPECT_EQ(g_live, 0);

  // Assigning an object that the holder keeps alive alone is safe.
  xptr<Counted> only(new Counted);
  // The order inside the assignment matters: releasing the old pointer first would take the count
  // from 1 to 0 and destroy the object before it is attached again.
  only = only.get();
  EXPECT_EQ(only->refCount(), 1);
  only = nullptr;
  EXPECT_EQ(g_live, 0);

  // adopt takes over a hold; clear drops the pointer without releasing.
  Counted* d = new Counted;
  xattach(d);
  xptr<Counted> adopted = xptr<Counted>::adopt(d);
  EXPECT_EQ(d->refCount(), 1);
  // The hold outlives the cleared pointer, so the count stays at 1 and the release below must give
  // it back by hand.
  adopted.clear();
  EXPECT_EQ(d->refCount(), 1);
  xrelease(d);
}

TEST_F(XObjectTest, HeldAttachAndRelease) {
  Counted* c = new Counted;
  xattachHeld(c);
  xattachHeld(c);
  EXPECT_EQ(c->refCount(), 2);
  xreleaseHeld(c);
  EXPECT_EQ(c->refCount(), 1);
  xreleaseHeld(c);
  EXPECT_EQ(g_live, 0);
  xattachHeld(nullptr);
  xreleaseHeld(nullptr);
}

TEST_F(XObjectTest, ExplicitDestruction) {
  // A counted object may only end through its count.
  Counted* c = new Counted;
  xptr<Counted> hold(c);
  xrcptr caught = catchTyped([&] { c->xdelete(); });
  ciplib::XRefCountable* e = as<ciplib::XRefCountable>(caught);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Object().toObject(), static_cast<xobject*>(c));
  // The exception holds the object it complains about, so it is dropped before the count is
  // compared with the single hold of the test.
  caught.release();
  EXPECT_EQ(c->refCount(), 1);
  hold.release();

  Uncounted* u = new Uncounted;
  u->m_canDestroy = false;
  u->xdelete();  // refused: nothing happens
  EXPECT_EQ(g_live, 1);
  u->m_canDestroy = true;
  xobjectDispose(u);
  EXPECT_EQ(g_live, 0);

  xobjectDispose(nullptr);
  // Null is quietly accepted, but the unset marker raises.
  xrcptr unset = catchTyped([] { xobjectDispose(XOBJ_UNSET); });
  ciplib::XNotInitialized* ni = as<ciplib::XNotInitialized>(unset);
  ASSERT_NE(ni, nullptr);
  EXPECT_TRUE(ni->Description().equalsNarrow("Object is not initialized or has been destroyed"));
}

TEST_F(XObjectTest, ThrownExceptionCarriesOneHoldForTheCatcher) {
  ciplib::XException* seen = nullptr;
  try {
    xraiseNegativeIndex(-4);
  } catch (xobject* e) {
    EXPECT_EQ(e->refCount(), 1);
    seen = xcastTo<ciplib::XException>(e);
    // Takes over the hold that came with the throw instead of adding one, so the count stays at 1
    // and the exception is destroyed at the end of the catch block.
    xrcptr held = xrcptr::adopting(e);
    EXPECT_TRUE(held.isCounted());
    EXPECT_EQ(e->refCount(), 1);
  }
  // The exception is already gone here; the pointer may be compared with null but not followed.
  EXPECT_NE(seen, nullptr);
}

TEST_F(XObjectTest, CastsAndTypeQueries) {
  xptr<Counted> c(new Counted);
  xstring name;
  xobject::typeName(c.get(), name);
  EXPECT_TRUE(name.equalsNarrow("xtest::Counted"));
  EXPECT_TRUE(xobject::isKindOf(c.get(), xrttibasic::objectType()));
  EXPECT_TRUE(xobject::isKindOf(c.get(), xrttibasic::anyType()));
  EXPECT_FALSE(xobject::isKindOf(c.get(), Uncounted::_rtti()));
  EXPECT_TRUE(xobject::isRefCountable(c.get()));
  EXPECT_EQ(c->_castTo(xrttibasic::objectType()), static_cast<void*>(static_cast<xobject*>(c.get())));
  // xcastTo answers a mismatch with null, while xnarrowTo below raises for the same pair of types.
  EXPECT_EQ(xcastTo<Uncounted>(c.get()), nullptr);

  xrcptr caught = catchTyped([&] { xnarrowTo<Uncounted>(c.get()); });
  ciplib::XTypeMismatch* tm = as<ciplib::XTypeMismatch>(caught);
  ASSERT_NE(tm, nullptr);
  EXPECT_TRUE(tm->Description().equalsNarrow("Object type mismatch."));
  EXPECT_TRUE(tm->TypeName().equalsNarrow("xtest::Uncounted"));
  EXPECT_EQ(tm->Object().toObject(), static_cast<xobject*>(c.get()));
}

TEST_F(XObjectTest, CastToImplIsRefusedByTheBase) {
  FatalCatcher fatal;
  xptr<Counted> c(new Counted);
  EXPECT_EQ(c->_castToImpl(xrttibasic::objectType()), nullptr);
  ASSERT_EQ(fatal.reports().size(), 1u);
  EXPECT_EQ(fatal.reports()[0].message, "Not Implemented");
  EXPECT_EQ(fatal.reports()[0].line, 383);
}

TEST_F(XObjectTest, CountsStayBalancedAcrossThreads) {
  Counted* c = new Counted;
  // This hold keeps the count above 0 while the threads run. Without it a thread could release the
  // last hold and destroy the object under the others.
  xattach(c);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([c] {
      for (int i = 0; i < 20000; ++i) {
        xptr<Counted> p(c);
        xptr<Counted> q = p;
      }
    });
  }
  // Joining first makes the count final. The threads made 4 * 20000 * 2 = 160000 attaches and as
  // many releases, so a single lost update would leave something other than 1.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(c->refCount(), 1);
  xrelease(c);
}

}  // namespace
