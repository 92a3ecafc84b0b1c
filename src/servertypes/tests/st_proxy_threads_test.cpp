// Threads on the proxies: eight threads calling one proxy at once, and two
// proxies of one address sharing the address's client pool. Also run under
// ThreadSanitizer.
#include <atomic>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "servertypes/tests/st_proxy_support.h"

namespace {

// Callers that share objects between threads enable the runtime's locks
// first, as the server session does.
class ProxyThreads : public sttest::ProxyTest {
 protected:
  void SetUp() override {
    sttest::ProxyTest::SetUp();
  }
};

TEST_F(ProxyThreads, EightThreadsShareOneProxy) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  xany id;
  id.assignText("conn-1");
  server.script("jzvc-JZV-getWSConnectionID", id);
  xptr<stringseq> names(stringseq::create());
  names->append(xstring("a.prt"));
  server.script("jzvc-JZV-listWSDocNames", xanyFromObject(names.get()));
  xptr<jzvc::XJZVC_i> fault(jzvc::XJZVC::_create());
  fault->Code("E1");
  server.script("jzvc-JZV-getObjidByUnikey", xanyFromObject(static_cast<xobject*>(fault.get())));

  xptr<jzvc::JZV> jzv = sttest::workspaceProxy(server.url());
  xptr<jzvc::WS> ws(new jzvc::WS_i("ws1"));
  constexpr int kThreads = 8, kRounds = 12;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (jzv->getWSConnectionID(ws).equalsNarrow("conn-1") == false) ++wrong;
        xptr<stringseq> got = jzv->listWSDocNames(ws);
        if (!got || got->count() != 1) ++wrong;
        if (sttest::outcome([&] { jzv->getObjidByUnikey("k"); }) != "jzvc::XJZVC E1") ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(ws->refCount(), 1);
  EXPECT_EQ(jzv->refCount(), 1);
}

TEST_F(ProxyThreads, TwoProxiesOfOneAddressShareItsClients) {
  sttest::ZomServer server({"--slow-body", "400"});
  ASSERT_TRUE(server.ok());
  xany id;
  id.assignText("conn-1");
  server.script("jzvc-JZV-getWSConnectionID", id);
  xptr<jzvc::JZV> first = sttest::workspaceProxy(server.url());
  xptr<jzvc::JZV> second = sttest::workspaceProxy(server.url());

  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::thread watch([&] {
    while (!done.load()) {
      int n = zazSoapCallsInUse();
      if (n > most.load()) most.store(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // One after the other: one client serves both proxies.
  EXPECT_TRUE(first->getWSConnectionID(nullptr).equalsNarrow("conn-1"));
  EXPECT_TRUE(second->getWSConnectionID(nullptr).equalsNarrow("conn-1"));
  EXPECT_EQ(most.load(), 1);
  // A call while another is in progress gets a second client.
  std::thread a([&] { first->getWSConnectionID(nullptr); });
  while (zazSoapCallsInUse() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  second->getWSConnectionID(nullptr);
  a.join();
  done.store(true);
  watch.join();
  EXPECT_EQ(most.load(), 2);
  // Both clients are back in the address's pool and are taken again.
  zazSoapCall* c1 = zazSoapLookupTypeEntries(server.url().c_str());
  zazSoapCall* c2 = zazSoapLookupTypeEntries(server.url().c_str());
  EXPECT_NE(c1, c2);
  c2->finish();
  c1->finish();
  EXPECT_EQ(zazSoapLookupTypeEntries(server.url().c_str()), c1);
  c1->finish();
}

}  // namespace
