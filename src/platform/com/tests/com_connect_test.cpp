#include <gtest/gtest.h>

#include <vector>

#include "platform/com/com.h"
#include "platform/com/com_connect.h"
#include "platform/com/tests/com_test_object.h"

namespace {

// A source with one point; its count is the test's.
class Source final : public ComTestObject<IConnectionPointContainer> {
 public:
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    *out = nullptr;
    if (iid != point.iid()) return CONNECT_E_NOCONNECTION;
    point.AddRef();
    *out = &point;
    return S_OK;
  }
  ComConnectionPoint point{this, com_guid("{11111111-2222-3333-4444-555555555555}")};
};

// A sink that may unadvise itself or advise another while an event runs.
class Sink final : public ComTestObject<IDispatch> {
 public:
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* p, VARIANT*, uint32_t*) override {
    seen.push_back(id);
    EXPECT_EQ(flags, DISPATCH_METHOD);
    if (p && p->cArgs) p->rgvarg[0].lVal += 1;  // answers travel back in the arguments
    if (leave) source->point.Unadvise(cookie);
    if (invite) {
      uint32_t k = 0;
      source->point.Advise(invite, &k);
      invite = nullptr;
    }
    return S_OK;
  }
  std::vector<DISPID> seen;
  Source* source = nullptr;
  uint32_t cookie = 0;
  bool leave = false;
  Sink* invite = nullptr;
};

TEST(ComConnect, SinksChangingWhileAnEventRuns) {
  Source src;
  Sink a, b, late;
  a.source = b.source = &src;
  ASSERT_EQ(com_connect(&src, src.point.iid(), &a, &a.cookie), S_OK);
  ASSERT_EQ(com_connect(&src, src.point.iid(), &b, &b.cookie), S_OK);
  EXPECT_NE(a.cookie, b.cookie);
  EXPECT_EQ(a.refs, 2u);
  a.leave = true;    // a leaves during the first event
  a.invite = &late;  // and brings another sink for the next ones
  VARIANT arg = com_variant_i4(0);
  src.point.fire(7, &arg, 1);
  EXPECT_EQ(arg.lVal, 2);  // both sinks ran on the snapshot
  EXPECT_EQ(a.seen.size(), 1u);
  EXPECT_EQ(b.seen.size(), 1u);
  EXPECT_TRUE(late.seen.empty());
  EXPECT_EQ(a.refs, 1u);
  src.point.fire(8, nullptr, 0);
  EXPECT_EQ(a.seen.size(), 1u);
  EXPECT_EQ(late.seen, std::vector<DISPID>{8});
  EXPECT_EQ(com_disconnect(&src, src.point.iid(), a.cookie), CONNECT_E_NOCONNECTION);
  uint32_t k = 0;
  EXPECT_EQ(com_connect(&src, IID_IDispatch, &b, &k), CONNECT_E_NOCONNECTION);
  src.point.clear();
  EXPECT_EQ(b.refs, 1u);
  EXPECT_EQ(late.refs, 1u);
  EXPECT_EQ(src.refs, 1u);
}

TEST(ComConnect, SinkMustBeADispatch) {
  Source src;
  ComTestObject<IUnknown> plain;
  uint32_t k = 5;
  EXPECT_EQ(src.point.Advise(&plain, &k), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(k, 0u);
  EXPECT_FALSE(src.point.connected());
}

}  // namespace
