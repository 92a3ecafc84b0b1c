// The proxies' requests byte by byte, as the loopback server recorded them,
// against envelopes written by hand from the operations' wire contract:
// every argument kind, the text, bool and int marks, a null object, and
// "this" as a proxy reference.
#include <cstring>
#include <functional>

#include "servertypes/tests/st_proxy_support.h"

namespace {

using sttest::ProxyTest;

// The envelope around a call, as our writer puts it (no XML declaration
// before a request).
std::string request(const std::string& call) {
  static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  return std::string(sttest::kEnvelopeHead).substr(std::strlen(kDeclaration)) + call + sttest::kEnvelopeTail;
}

xptr<jzvc::WS> ws(const char* name) { return xptr<jzvc::WS>(new jzvc::WS_i(name)); }

xptr<jzvc::SeqDocAddInstruction> addInstructions() {
  xptr<stringdict> options(stringdict::create());
  options->set("k", "v");
  xptr<jzvc::SeqDocAddInstruction> docs(new jzvc::SeqDocAddInstruction);
  docs->append(xptr<jzvc::DocAddInstruction>(new jzvc::DocAddInstruction_i(options, 1)));
  return docs;
}

xptr<jzvc::SeqResolution> resolutions() {
  xptr<stringseq> applies(stringseq::create());
  applies->append(xstring("a.prt"));
  xptr<jzvc::SeqResolution> r(new jzvc::SeqResolution);
  r->append(xptr<jzvc::Resolution>(new jzvc::Resolution_i(xstring("C1"), xstring("R1"), applies)));
  return r;
}

xptr<jzvcconfig::SeqJZVIteratedObjectQuery> docQueries() {
  xptr<jzvcconfig::SeqJZVIteratedObjectQuery> q(new jzvcconfig::SeqJZVIteratedObjectQuery);
  q->append(xptr<jzvcconfig::JZVIteratedObjectQuery>(
      new jzvcconfig::DXRDocQuery_i(xstring("m.asm"), xstring("J1"), xstring("A.1"), xstring())));
  return q;
}

xptr<jzvcconfig::ObjectConfiguration> workspaceConfig() {
  return xptr<jzvcconfig::ObjectConfiguration>(new jzvcconfig::WorkspaceObjectConfiguration_i(xstring("ws1")));
}

const char kThisJzv[] = "<this xsi:type=\"jzvc-JZV\" proxy=\"jzv\"/>\n";
const char kThisConfig[] = "<this xsi:type=\"jzvcconfig-JZVConfigurable\" proxy=\"jzvconfig\"/>\n";
const char kWs1[] = "<ws xsi:type=\"jzvc-WS\">\n<Name>ws1</Name>\n</ws>\n";
const char kUnsetMark[] = "xsi:type=\"xsd:int\">-2147483647<";

struct Case {
  const char* what;
  const char* method;  // scripted answer: null
  std::function<void(jzvc::JZV&, jzvcconfig::JZVConfigurable&)> call;
  std::string body;
};

TEST_F(ProxyTest, RequestsCarryTheWireContract) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  const Case kCases[] = {
      {"wsAddDocs with marks and a null object", "jzvc-JZV-wsAddDocs",
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&) {
         j.wsAddDocs(ws("ws1"), addInstructions(), XINT_UNSET, XBOOL_NULL, nullptr);
       },
       std::string("<jzvc-JZV-wsAddDocs>\n") + kThisJzv + kWs1 +
           "<docs xsi:type=\"jzvc-SeqDocAddInstruction\" SOAP-ENC:arrayType=\"xsd:anyType[1]\">\n"
           "<entry xsi:type=\"jzvc-DocAddInstruction\">\n"
           "<Options SOAP-ENC:arrayType=\"xsd:string[1]\">\n<entry>\n<key>k</key>\n<value>v</value>\n</entry>\n"
           "</Options>\n<DoCheckOut>true</DoCheckOut>\n</entry>\n</docs>\n"
           "<regPopulate " + kUnsetMark + "/regPopulate>\n"
           "<withAllInstances xsi:null=\"true\"/>\n"
           "<resolutions xsi:null=\"true\"/>\n"
           "</jzvc-JZV-wsAddDocs>\n"},
      {"wsAddDocs with values, a null workspace and resolutions", "jzvc-JZV-wsAddDocs",
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&) {
         j.wsAddDocs(nullptr, nullptr, XINT_NULL, 0, resolutions());
       },
       std::string("<jzvc-JZV-wsAddDocs>\n") + kThisJzv +
           "<ws xsi:null=\"true\"/>\n<docs xsi:null=\"true\"/>\n<regPopulate xsi:null=\"true\"/>\n"
           "<withAllInstances xsi:type=\"xsd:boolean\">false</withAllInstances>\n"
           "<resolutions xsi:type=\"jzvc-SeqResolution\" SOAP-ENC:arrayType=\"xsd:anyType[1]\">\n"
           "<entry xsi:type=\"jzvc-Resolution\">\n<CodeConflict>C1</CodeConflict>\n"
           "<CodeResolOption>R1</CodeResolOption>\n"
           "<AppliesTo SOAP-ENC:arrayType=\"xsd:string[1]\">\n<entry>a.prt</entry>\n</AppliesTo>\n"
           "</entry>\n</resolutions>\n"
           "</jzvc-JZV-wsAddDocs>\n"},
      {"wsUpdateDocs with an int and true", "jzvc-JZV-wsUpdateDocs",
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&) { j.wsUpdateDocs(ws("ws1"), nullptr, 3, 1, nullptr); },
       std::string("<jzvc-JZV-wsUpdateDocs>\n") + kThisJzv + kWs1 +
           "<docs xsi:null=\"true\"/>\n<regPopulate xsi:type=\"xsd:int\">3</regPopulate>\n"
           "<withAllInstances xsi:type=\"xsd:boolean\">true</withAllInstances>\n"
           "<resolutions xsi:null=\"true\"/>\n</jzvc-JZV-wsUpdateDocs>\n"},
      {"setWSConnectionID, text null mark", "jzvc-JZV-setWSConnectionID",
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&) { j.setWSConnectionID(ws("ws1"), XTEXT_NULL); },
       std::string("<jzvc-JZV-setWSConnectionID>\n") + kThisJzv + kWs1 +
           "<wsid xsi:null=\"true\"/>\n</jzvc-JZV-setWSConnectionID>\n"},
      {"setWSConnectionID, text unset mark", "jzvc-JZV-setWSConnectionID",
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&) { j.setWSConnectionID(ws("ws1"), XTEXT_UNSET); },
       std::string("<jzvc-JZV-setWSConnectionID>\n") + kThisJzv + kWs1 + "<wsid " + kUnsetMark +
           "/wsid>\n</jzvc-JZV-setWSConnectionID>\n"},
      {"setWSConnectionID, text to escape", "jzvc-JZV-setWSConnectionID",
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&) { j.setWSConnectionID(ws("ws1"), "a<b&c"); },
       std::string("<jzvc-JZV-setWSConnectionID>\n") + kThisJzv + kWs1 +
           "<wsid xsi:type=\"xsd:string\">a&lt;b&amp;c</wsid>\n</jzvc-JZV-setWSConnectionID>\n"},
      {"getAssociatedJZVParts, workspace null", "jzvcconfig-JZVConfigurable-getAssociatedJZVParts",
       [](jzvc::JZV&, jzvcconfig::JZVConfigurable& c) {
         c.getAssociatedJZVParts(docQueries(), XTEXT_NULL, XBOOL_UNSET, workspaceConfig());
       },
       std::string("<jzvcconfig-JZVConfigurable-getAssociatedJZVParts>\n") + kThisConfig +
           "<docs xsi:type=\"jzvcconfig-SeqJZVIteratedObjectQuery\" SOAP-ENC:arrayType=\"xsd:anyType[1]\">\n"
           "<entry xsi:type=\"jzvcconfig-DXRDocQuery\">\n<ObjReference xsi:null=\"true\"/>\n"
           "<JZVNumber>J1</JZVNumber>\n<Version>A.1</Version>\n<ModelName>m.asm</ModelName>\n</entry>\n</docs>\n"
           "<workspace xsi:null=\"true\"/>\n<includeProperties " + kUnsetMark + "/includeProperties>\n"
           "<config xsi:type=\"jzvcconfig-WorkspaceObjectConfiguration\">\n<Workspace>ws1</Workspace>\n</config>\n"
           "</jzvcconfig-JZVConfigurable-getAssociatedJZVParts>\n"},
      {"getAssociatedJZVParts, workspace unset", "jzvcconfig-JZVConfigurable-getAssociatedJZVParts",
       [](jzvc::JZV&, jzvcconfig::JZVConfigurable& c) {
         c.getAssociatedJZVParts(nullptr, XTEXT_UNSET, 1, nullptr);
       },
       std::string("<jzvcconfig-JZVConfigurable-getAssociatedJZVParts>\n") + kThisConfig +
           "<docs xsi:null=\"true\"/>\n<workspace " + kUnsetMark + "/workspace>\n"
           "<includeProperties xsi:type=\"xsd:boolean\">true</includeProperties>\n<config xsi:null=\"true\"/>\n"
           "</jzvcconfig-JZVConfigurable-getAssociatedJZVParts>\n"},
  };
  // Answers that satisfy every operation above.
  server.script("jzvc-JZV-wsAddDocs", xanyFromObject(new jzvc::Result_i(1, nullptr, nullptr)));
  server.script("jzvc-JZV-wsUpdateDocs", xanyFromObject(new jzvc::Result_i(1, nullptr, nullptr)));
  server.script("jzvc-JZV-setWSConnectionID", xanyNull());
  server.script("jzvcconfig-JZVConfigurable-getAssociatedJZVParts",
                xanyFromObject(new jzvcconfig::SeqDependencyGraph));

  xptr<jzvc::JZV> jzv = sttest::workspaceProxy(server.url());
  xptr<jzvcconfig::JZVConfigurable> config = sttest::configurationProxy(server.url());
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sttest::outcome([&] { c.call(*jzv, *config); }), "");
    std::string bytes = server.request(n++);
    size_t at = bytes.find("\r\n\r\n");
    ASSERT_NE(at, std::string::npos);
    std::string head = bytes.substr(0, at + 4), body = bytes.substr(at + 4);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), std::string("POST ") + sttest::kSoapPath + " HTTP/1.0");
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << head;
    EXPECT_EQ(body, request(c.body));
  }
}

}  // namespace
