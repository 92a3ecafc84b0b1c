/*
 * Tests the SOAP call object without a network: a factory hands out channels that answer from one
 * global script and log what they were sent. A test fills the script, looks up a call by URL and
 * invokes it; the request goes into a string stream, endOutput() logs it and picks the answer, and
 * the reply is parsed from the script's text. Client failures are checked by the text of the
 * native exception they raise. Other tests cover the reuse of call objects, proxies, parallel
 * callers and the stripping of trailing slashes.
 */
#include "zaz/cipsoap/zazsoapcall.h"

#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <thread>

#include "basictk/baselib/thr.h"

#include "soap_test_streams.h"
#include "soap_test_types.h"
#include "zaz/cipstd/tests/xtest_types.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"

using namespace soaptest;

namespace {

const std::string kOpen =
    "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\">\n"
    "<SOAP-ENV:Body>\n";
const std::string kClose = "\n</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";

// What the scripted channel answers, and what it was sent.
struct Script {
  // As the tests use them, 0 goes on to the reply, 1 ends the call with the status and reason
  // below, and 2 makes it send the request again.
  std::vector<int> endOutput;  // answers in turn; 0 once used up
  int status = 200;
  std::string reason = "OK";
  std::string reply;
  std::vector<std::string> sent;
  int closes = 0;
};
// Global because the channels are created by the factory, out of the test's reach.
Script g_script;

// A channel that plays the script instead of talking HTTP.
class ScriptedBinding : public zazHTTPBinding {
 public:
  // Accepts a URL once and refuses later ones, as the HTTP channel does.
  bool setURL(const xstring& url) override {
    if (!m_url.isNull()) return false;
    m_url = url;
    return true;
  }
  zizOStream* beginOutput() override {
    // A new stream for every send, so that each logged text is one whole request and not the sum
    // of all attempts.
    m_out = std::make_unique<StringOut>();
    return &m_out->out;
  }
  int endOutput() override {
    // Logged before the answer is chosen, so attempts that fail or are repeated count as well.
    g_script.sent.push_back(m_out->text());
    // The position belongs to the channel but the answers belong to the script. Resetting g_script
    // does not rewind a channel that a call keeps: after one answer it goes on at index 1 of the
    // new list.
    if (m_turn < g_script.endOutput.size()) return g_script.endOutput[m_turn++];
    return 0;
  }
  int statusCode() override { return g_script.status; }
  xstring reason() override { return g_script.reason.c_str(); }
  zizIStream* beginInput() override {
    // Each read gets a new stream and so starts at the beginning of the reply.
    m_in = std::make_unique<StringIn>(g_script.reply);
    return &m_in->in;
  }
  bool close() override {
    ++g_script.closes;
    return true;
  }
  bool abort() override { return true; }

 private:
  xstring m_url;
  size_t m_turn = 0;
  std::unique_ptr<StringOut> m_out;
  std::unique_ptr<StringIn> m_in;
};

class ScriptedFactory : public zazHTTPBindingFactory {
 public:
  zazHTTPBinding* create() override { return new ScriptedBinding; }
};
ScriptedFactory g_factory;

class ZazSoapCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerTypes();
    g_script = Script();
    zazSoapSetBindingFactory(&g_factory);
  }
  // invoke() and invokeResult() give the call object back themselves, even when they throw. A test
  // that only looks one up has to call finish(), or this count is not 0.
  void TearDown() override { EXPECT_EQ(zazSoapCallsInUse(), 0); }

  // A fresh call object per test: each test has its own URL.
  zazSoapCall* call() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return zazSoapLookupTypeEntries((std::string("http://test/") + info->name()).c_str());
  }
  // The text of the native exception raised by f; "(none)" otherwise.
  template <class F>
  std::string nativeText(F&& f) {
    xrcptr held = xtest::catchTyped(f);
    auto* e = xtest::as<ciplib::XNativeException>(held);
    return e ? e->StringRep().narrowText() : "(none)";
  }
};

TEST_F(ZazSoapCallTest, ResultOfACall) {
  g_script.reply = kOpen + "<m-I-getResponse><return xsi:type=\"xsd:int\">41</return></m-I-getResponse>" + kClose;
  zazSoapTypeEntry request("m-I-get");
  xany n;
  n.assignInt(5);
  request.add("n", n);
  xany r = call()->invokeResult(request);
  EXPECT_EQ(r.toInt(), 41);
  ASSERT_EQ(g_script.sent.size(), 1u);
  const std::string& sent = g_script.sent[0];
  // Searches for the part from the body on, because the envelope's opening lines are not under
  // test here.
  EXPECT_NE(sent.find("<SOAP-ENV:Body>\n<m-I-get>\n<n xsi:type=\"xsd:int\">5</n>\n</m-I-get>\n</SOAP-ENV:Body>\n"
                      "</SOAP-ENV:Envelope>\n"),
            std::string::npos)
      << sent;
  EXPECT_EQ(g_script.closes, 1);
}

TEST_F(ZazSoapCallTest, ReplyChecks) {
  struct Case {
    const char* what;
    bool wantResult;
    std::string body;
    // The expected start of the message, not always the whole of it.
    const char* text;
  };
  // The operation is "op", so a good answer is named "opResponse", with a "return" element exactly
  // when a result is wanted. Each case breaks one of these rules, the form of a fault, a value or
  // the XML itself.
  const Case kCases[] = {
      {"void call with a result", false, "<opResponse><return xsi:type=\"xsd:int\">1</return></opResponse>",
       "SOAP Client: Invalid SOAP response type"},
      {"result call without one", true, "<opResponse/>", "SOAP Client: Invalid SOAP response type"},
      {"another operation", false, "<otherResponse/>", "SOAP Client: Invalid SOAP response name"},
      {"null fault", false, "<SOAP-ENV:Fault><return xsi:null=\"true\"/></SOAP-ENV:Fault>",
       "SOAP Client: Invalid SOAP fault response object"},
      {"fault that is no exception", false,
       "<SOAP-ENV:Fault><return xsi:type=\"soaptest-Point\"><count>1</count></return></SOAP-ENV:Fault>",
       "SOAP Client: Invalid SOAP fault response object"},
      {"fault name", false, "<SOAP-ENV:FaultX/>", "SOAP Client: Invalid SOAP fault response name"},
      {"bad value", true, "<opResponse><return xsi:type=\"xsd:int\">x</return></opResponse>",
       "SOAP Client: Invalid value of integer type: \"x\""},
      {"bad XML", true, "<opResponse><return xsi:type=\"xsd:int\">1</opResponse>", "SOAP Client: XML Parse Error (line 4, column"},
  };
  // Looked up and finished at once, just to learn which object the pool holds for this URL.
  // Getting it again in every round shows that the failed call before it was given back.
  zazSoapCall* c = call();
  c->finish();
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    g_script.reply = kOpen + k.body + kClose;
    zazSoapCall* again = call();
    EXPECT_EQ(again, c);  // the free object is reused
    zazSoapTypeEntry request("op");
    std::string text = nativeText([&] {
      if (k.wantResult)
        again->invokeResult(request);
      else
        again->invoke(request);
    });
    // Compares only the expected length, since the parse error goes on with a column and the
    // parser's own words.
    EXPECT_EQ(text.substr(0, std::strlen(k.text)), k.text);
  }
}

// A reply whose one entity would expand to 100 MB: its document type is
// refused before any text grows.
TEST_F(ZazSoapCallTest, ARepliesDocumentTypeIsRefused) {
  // The document type must stand after the XML declaration and before the root element, so the
  // opening text is split behind its first newline.
  const size_t decl = kOpen.find('\n') + 1;
  std::string reply = kOpen.substr(0, decl) + "<!DOCTYPE SOAP-ENV:Envelope [<!ENTITY big \"" +
                      std::string(100000, 'x') + "\">]>\n" + kOpen.substr(decl) + "<opResponse><return xsi:type=\"xsd:string\">";
  // 999 references to 100,000 characters each make the 100 MB.
  for (int i = 0; i < 999; ++i) reply += "&big;";
  g_script.reply = reply + "</return></opResponse>" + kClose;
  zazSoapCall* c = call();
  zazSoapTypeEntry request("op");
  std::string text = nativeText([&] { c->invokeResult(request); });
  // The 32 characters end with the first letter of the reason, so its exact wording is left open.
  EXPECT_EQ(text.substr(0, 32), "SOAP Client: XML Parse Error - a") << text;
}

// The type name in the fault uses "-" where the C++ name has "::". The client must build that very
// class, with its members, and throw it instead of a native exception.
TEST_F(ZazSoapCallTest, FaultIsRaisedAsTheServersException) {
  g_script.reply = kOpen +
                   "<SOAP-ENV:Fault><return xsi:type=\"ciplib-XInvalidSeqIndex\">"
                   "<Description>bad index</Description><Index>7</Index></return></SOAP-ENV:Fault>" +
                   kClose;
  zazSoapTypeEntry request("op");
  xrcptr held = xtest::catchTyped([&] { call()->invoke(request); });
  auto* e = xtest::as<ciplib::XInvalidSeqIndex>(held);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Index(), 7);
  EXPECT_STREQ(e->Description().narrowText(), "bad index");
  // The test's own reference is the only one left; a higher count would mean that the call path
  // had leaked the exception.
  EXPECT_EQ(held.get()->refCount(), 1);
}

TEST_F(ZazSoapCallTest, ResendsAfterNewCredentials) {
  // Two requests to send again and then success make three sends. The first and last must be
  // equal, so the request is written out in full each time.
  g_script.endOutput = {2, 2, 0};
  g_script.reply = kOpen + "<opResponse/>" + kClose;
  zazSoapTypeEntry request("op");
  call()->invoke(request);
  ASSERT_EQ(g_script.sent.size(), 3u);
  EXPECT_EQ(g_script.sent[0], g_script.sent[2]);
}

TEST_F(ZazSoapCallTest, ChannelFailures) {
  g_script.endOutput = {1};
  g_script.status = 500;
  g_script.reason = "Server Error";
  zazSoapTypeEntry request("op");
  EXPECT_EQ(nativeText([&] { call()->invoke(request); }),
            "SOAP Client: Failed to finish writing SOAP call request: RC=500 Reason=\"Server Error\"");
  // A server that asks for credentials without end gives up.
  g_script = Script();
  // Far more repeats than the call will follow: it has to stop by itself, with fewer than 20
  // sends, and report the last status.
  g_script.endOutput.assign(100, 2);
  g_script.status = 401;
  g_script.reason = "Unauthorized";
  EXPECT_EQ(nativeText([&] { call()->invoke(request); }),
            "SOAP Client: Failed to finish writing SOAP call request: RC=401 Reason=\"Unauthorized\"");
  EXPECT_LT(g_script.sent.size(), 20u);
  // A reason phrase of any length ends the call with its text, whole.
  for (int status : {404, 302, 401, 503}) {
    SCOPED_TRACE(status);
    g_script = Script();
    // One answer would not do: the kept channel has already moved on in its list and would find
    // the new one used up, which counts as success. A hundred entries cover any position reached
    // here.
    g_script.endOutput.assign(100, 1);  // the call keeps its channel and its turn
    g_script.status = status;
    g_script.reason = std::string(5000, 'r');
    EXPECT_EQ(nativeText([&] { call()->invoke(request); }),
              "SOAP Client: Failed to finish writing SOAP call request: RC=" + std::to_string(status) +
                  " Reason=\"" + g_script.reason + "\"");
  }
}

TEST_F(ZazSoapCallTest, AnswersBeyondTheLimitFail) {
  // With 4096 as the limit, 1000 characters plus the envelope fit, while 5000 are too many on
  // their own.
  zazSetSoapReplyLimit(4096);
  struct Case {
    const char* what;
    size_t text;
    bool fails;
  };
  const Case kCases[] = {
      {"within", 1000, false},
      {"beyond", 5000, true},
      {"far beyond", 1000000, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    g_script = Script();
    g_script.reply = kOpen + "<opResponse><return xsi:type=\"xsd:string\">" + std::string(k.text, 's') +
                     "</return></opResponse>" + kClose;
    zazSoapTypeEntry request("op");
    std::string text = nativeText([&] { call()->invokeResult(request); });
    if (k.fails)
      EXPECT_EQ(text.substr(0, 35), "SOAP Client: SOAP answer too large:") << text;
    else
      EXPECT_EQ(text, "(none)");
  }
  // Zero brings back the default. Without this, later tests would run under the small limit.
  zazSetSoapReplyLimit(0);
  EXPECT_EQ(zazSoapReplyLimit(), kZazDefaultSoapReplyLimit);
}

TEST_F(ZazSoapCallTest, PoolAndFactory) {
  zazSoapCall* a = zazSoapLookupTypeEntries("http://pool/");
  zazSoapCall* b = zazSoapLookupTypeEntries("http://pool/");
  // The first object is still in use, so the second lookup for the same URL must supply another.
  EXPECT_NE(a, b);
  EXPECT_EQ(zazSoapCallsInUse(), 2);
  // No new factory while calls are in use.
  zazSoapSetBindingFactory(nullptr);
  b->finish();
  a->finish();
  // b was finished first, yet a comes back: the order of creation decides, not the order of
  // release.
  EXPECT_EQ(zazSoapLookupTypeEntries("http://pool/"), a);
  a->finish();
  // With no call in use the factory can now be removed.
  zazSoapSetBindingFactory(nullptr);
  zazSoapTypeEntry request("op");
  // A URL not used before, so this call has no channel from an earlier factory to fall back on.
  zazSoapCall* c = zazSoapLookupTypeEntries("http://pool/nofactory");
  EXPECT_EQ(nativeText([&] { c->invoke(request); }), "SOAP Client: No HTTP binding factory set");
  zazSoapSetBindingFactory(&g_factory);
}

TEST_F(ZazSoapCallTest, ProxiesForTheURL) {
  zazSoapCall* c = call();
  xptr<xobject> p = c->proxyFor("soaptest::Remote", "root");
  auto* r = xcastTo<Remote>(p.get());
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->facet.reference().narrowText(), "root");
  EXPECT_EQ(std::string(r->facet.serverUrl().narrowText()), std::string(c->url().narrowText()));
  // proxyFor() throws the layer's own exception directly, so these texts lack the "SOAP Client:"
  // prefix seen after invoke().
  auto errorOf = [&](const char* type) { return serializationError([&] { c->proxyFor(type, "x"); }); };
  EXPECT_EQ(errorOf("soaptest::Nothing"), "No RTTI found for ZAZ type \"soaptest::Nothing\"");
  // Point is registered, but its handler was not made with a proxy factory; an unknown name fails
  // earlier, at the type lookup.
  EXPECT_EQ(errorOf("soaptest::Point"),
            "Invalid serialization RTTI for type: \"soaptest::Point\": SOAP proxy descriptor is missing");
  c->finish();
}

TEST_F(ZazSoapCallTest, ProxiesInARepliesUseTheCallsURL) {
  g_script.reply =
      kOpen + "<opResponse><return xsi:type=\"soaptest-Remote\" proxy=\"ws-1\"/></opResponse>" + kClose;
  zazSoapTypeEntry request("op");
  zazSoapCall* c = call();
  // Copied before the call, because the call object is free for reuse once invokeResult() returns.
  std::string url = c->url().narrowText();
  xany r = c->invokeResult(request);
  auto* remote = xcastTo<Remote>(r.toObject());
  ASSERT_NE(remote, nullptr);
  EXPECT_STREQ(remote->facet.reference().narrowText(), "ws-1");
  EXPECT_EQ(std::string(remote->facet.serverUrl().narrowText()), url);
}

}  // namespace

namespace {

// Stands outside the fixture, so it registers the types and sets the factory and script itself.
TEST(ZazSoapCallThreads, ParallelCallsUseTheirOwnObjects) {
  registerTypes();
  zazSoapSetBindingFactory(&g_factory);
  g_script = Script();
  const char* url = "http://threads/";
  zazSoapCall* held[2] = {nullptr, nullptr};
  std::barrier both(2);
  // Neither thread finishes before both have looked up. Without the barrier one could finish early
  // and the other would rightly get the same object, failing the check below.
  auto worker = [&](int i) {
    held[i] = zazSoapLookupTypeEntries(url);
    both.arrive_and_wait();  // both hold a call object now
    both.arrive_and_wait();
    held[i]->finish();
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  EXPECT_NE(held[0], held[1]);
  EXPECT_EQ(zazSoapCallsInUse(), 0);
  // The first free object in creation order is reused.
  zazSoapCall* next = zazSoapLookupTypeEntries(url);
  zazSoapCall* second = zazSoapLookupTypeEntries(url);
  // Either thread may have created its object first, so both orders are right; what counts is that
  // no third object appears.
  EXPECT_TRUE((next == held[0] && second == held[1]) || (next == held[1] && second == held[0]));
  next->finish();
  second->finish();
  // Both are free again and the earlier one is chosen, which confirms the fixed order.
  EXPECT_EQ(zazSoapLookupTypeEntries(url), next);
  next->finish();

  // Serializers claimed at the same time are different objects.
  zazSoapSerializer* s[2] = {nullptr, nullptr};
  // The barrier resets after each round and serves again here. It delays the release until both
  // threads hold a serializer, so the pool cannot hand one object to both in turn.
  auto claim = [&](int i) {
    s[i] = zazSoapSerializer::acquire();
    both.arrive_and_wait();
    zazSoapSerializer::releaseToPool(s[i]);
  };
  std::thread c(claim, 0), d(claim, 1);
  c.join();
  d.join();
  EXPECT_NE(s[0], s[1]);
}

}  // namespace

namespace {

TEST(ZazStripTrailingSlashes, AllOfThem) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Slashes and backslashes are stripped in any mix: the first input ends in slash, backslash,
  // slash and loses all three. Text made only of them becomes empty, and a slash inside stays.
  const Case kCases[] = {{"http://h/s/\\/", "http://h/s"}, {"//\\", ""}, {"a/b", "a/b"}, {"", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_STREQ(zazStripTrailingSlashes(c.in).narrowText(), c.out);
  }
  // Null stays null and does not turn into an empty string.
  EXPECT_TRUE(zazStripTrailingSlashes(nullptr).isNull());
}

}  // namespace
