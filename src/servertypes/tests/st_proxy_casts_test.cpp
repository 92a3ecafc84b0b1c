// The proxies' casts and references: the second cast by type name, the
// descriptor's proxy handler, and proxies made from a reply, which always
// take the address of the server the reply came from.
#include "servertypes/tests/st_proxy_support.h"

namespace {

using sttest::ProxyTest;

TEST_F(ProxyTest, TheSecondCastGivesTheInterfaceOrTheReference) {
  xptr<jzvc::JZV> jzv = sttest::workspaceProxy("http://server-a/soap");
  xptr<jzvcconfig::JZVConfigurable> config = sttest::configurationProxy("http://server-a/soap");
  struct Case {
    const char* what;
    xobject* proxy;
    void* interfacePart;
    const xrtti* interfaceType;
    const char* reference;
  };
  const Case kCases[] = {
      {"workspace", xobjectOf(jzv.get()), jzv.get(), jzvc::JZV::_rtti(), "jzv"},
      {"configuration", xobjectOf(config.get()), config.get(), jzvcconfig::JZVConfigurable::_rtti(), "jzvconfig"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.proxy->_castToImpl(c.interfaceType), c.interfacePart);
    auto* ref = static_cast<zazSoapProxyFacet*>(c.proxy->_castToImpl(zazSoapProxyType()));
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(ref->serverUrl().equalsNarrow("http://server-a/soap"));
    EXPECT_TRUE(ref->reference().equalsNarrow(c.reference));
    // Any other type, "object" included, gives nothing by name; the virtual
    // cast answers "object" with the object.
    EXPECT_EQ(c.proxy->_castToImpl(xrttibasic::objectType()), nullptr);
    EXPECT_EQ(c.proxy->_castToImpl(jzvc::WS::_rtti()), nullptr);
    EXPECT_EQ(c.proxy->_castTo(xrttibasic::objectType()), c.proxy);
    EXPECT_TRUE(c.proxy->_type()->equals(c.interfaceType));
    auto* handler = zazSoapTypeHandler::of(const_cast<xrtti*>(c.interfaceType));
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->isSoapProxy());
  }
  EXPECT_EQ(jzvc::JZV::_cast(xobjectOf(config.get())), nullptr);
}

TEST_F(ProxyTest, AReferenceInAReplyPointsAtTheServerThatSentIt) {
  const std::string message = sttest::envelope("<jzvc-JZV xsi:type=\"jzvc-JZV\" proxy=\"jzv2\"/>\n");
  std::stringbuf buf(message);
  zizIStream in;
  zizStreamAttach(in, &buf, zizTextFormat());
  zazXMLEnvelopeCodec codec;
  zazXMLSoapReader reader;
  reader.setServerUrl(xstring("http://server-a/soap"));
  xany v = codec.read(in, reader);
  reader.reset();
  jzvc::JZV* jzv = jzvc::JZV::_narrow(v.toObject());
  ASSERT_NE(jzv, nullptr);
  auto* ref = static_cast<zazSoapProxyFacet*>(xobjectOf(jzv)->_castToImpl(zazSoapProxyType()));
  ASSERT_NE(ref, nullptr);
  EXPECT_TRUE(ref->serverUrl().equalsNarrow("http://server-a/soap"));
  EXPECT_TRUE(ref->reference().equalsNarrow("jzv2"));
}

}  // namespace
