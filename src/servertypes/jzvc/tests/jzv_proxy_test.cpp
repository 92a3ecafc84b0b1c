// The workspace service proxy against the loopback server and the scripted
// HTTP peer.
#include "servertypes/jzvc/jzv_soapproxy.h"

#include <gtest/gtest.h>

#include "servertypes/tests/st_server_fixture.h"

#pragma GCC diagnostic ignored "-Warray-bounds"

namespace {

// Runs the proxy against a local scripted server. The base SetUp comes first so that the types are
// registered before the client is installed, and TearDown counts calls in use before the base
// takes the set-up down again.
class JzvProxy : public sttest::LiveBalanced<&jzvcRegisterTypes> {
 protected:
  void SetUp() override {
    sttest::LiveBalanced<&jzvcRegisterTypes>::SetUp();
    sttest::installClient();
  }
  void TearDown() override {
    EXPECT_EQ(zazSoapCallsInUse(), 0);
    sttest::LiveBalanced<&jzvcRegisterTypes>::TearDown();
  }
  static xptr<jzvc::JZV> proxy(const std::string& url) {
    zazSoapCall* c = zazSoapLookupTypeEntries(url.c_str());
    xptr<xobject> p = c->proxyFor("jzvc::JZV", "jzv");
    c->finish();
    // _narrow gives a raw pointer into the object p holds; the returned xptr takes its own
    // reference before p lets go at the end of the function.
    return xptr<jzvc::JZV>(jzvc::JZV::_narrow(p.get()));
  }
};

TEST_F(JzvProxy, Dump) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  xptr<jzvc::Result> r(new jzvc::Result_i(3, nullptr, nullptr));
  server.script("jzvc-JZV-wsAddDocs", xanyFromObject(r.get()));
  xptr<jzvc::JZV> jzv = proxy(server.url());
  xptr<jzvc::SeqDocAddInstruction> docs(new jzvc::SeqDocAddInstruction);
  xptr<stringdict> opts(stringdict::create());
  opts->set("k", "v");
  docs->append(xptr<jzvc::DocAddInstruction>(new jzvc::DocAddInstruction_i(opts, 1)));
  // An unset integer, a null flag and a null sequence go out in one request, beside arguments that
  // have values.
  xptr<jzvc::Result> got = jzv->wsAddDocs(xptr<jzvc::WS>(new jzvc::WS_i("ws1")), docs, XINT_UNSET, XBOOL_NULL, nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->TransactionCount(), 3);
  printf("%s\n", server.request(0).c_str());
}

}  // namespace
