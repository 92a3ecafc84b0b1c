// The m72 transaction message: objects of types built on it are not freed
// by counting but by their handle, and no message can make one.
#include "servertypes/pdmlocm72/pdmlocm72.h"

#include <gtest/gtest.h>

#include "servertypes/tests/st_test_support.h"

namespace {

using pdmlocm72::pdmtxnmsg_m72;

// A message type of a location driver, built on pdmtxnmsg_m72 the way the
// server locations build theirs.
class DriverMsg : public virtual pdmtxnmsg_m72, public virtual pdmlocm72::pdmtxnmsg_m72_i {
 public:
  static xrttistruct* _rtti() {
    static xrttistruct* d = [] {
      static xrttiobject* bases[1] = {pdmtxnmsg_m72::_rtti()};
      auto* t = new xrttistruct;
      t->init("pdmtest::DriverMsg", false, 1, bases, 0, nullptr);
      return t;
    }();
    return d;
  }
  xrtti* _type() const override { return _rtti(); }
  void* _castTo(const xrtti* type) override {
    if (type != nullptr && type->equals(_rtti())) return this;
    return pdmlocm72::pdmtxnmsg_m72_i::_castTo(type);
  }
};

using TxnMsg = sttest::LiveBalanced;

TEST_F(TxnMsg, NotCountedFreedByItsHandle) {
  xrtti* t = xrtti::findType("pdmlocm72::pdmtxnmsg_m72");
  ASSERT_EQ(t, pdmtxnmsg_m72::_rtti());
  EXPECT_FALSE(t->isRefCounted());
  EXPECT_EQ(t->getProperty("s11n"), nullptr);
  EXPECT_EQ(pdmtxnmsg_m72::_rtti()->attrCount(), 0);

  int64_t live = stLiveObjects();
  auto* msg = new DriverMsg;
  {
    xptr<pdmtxnmsg_m72> held(pdmtxnmsg_m72::_narrow(msg));
    EXPECT_EQ(held.get(), static_cast<pdmtxnmsg_m72*>(msg));
    EXPECT_EQ(msg->refCount(), -1);
  }
  EXPECT_EQ(stLiveObjects(), live + 1) << "the last release frees nothing";
  msg->xdelete();
  EXPECT_EQ(stLiveObjects(), live);

  EXPECT_EQ(sttest::raised([] { sttest::read(sttest::envelope("<pdmlocm72-pdmtxnmsg_m72/>\n")); }),
            "Missing serialization RTTI for structure type \"pdmlocm72::pdmtxnmsg_m72\"");
}

}  // namespace
