// SOAP envelopes over the XML parser: standalone messages (values),
// replies to calls and (the server's side) calls, read from bytes. The
// first byte picks which.
#include <string>

#include "soap_fuzz.h"
#include "zaz/cipsoap/zazsoapruntimehandlers.h"
#include "zom_fuzz.h"

namespace {

// A call as our writer sends it.
std::string call() {
  zazSoapTypeEntry request("t-I-op");
  xany v;
  v.assignText("a<b");
  request.add("s", v);
  v.assignInt(XINT_UNSET);
  request.add("n", v);
  v.setNull();
  request.add("none", v);
  zizStrStream sink;
  zizOStream out;
  zizStreamAttach(out, &sink, zizTextFormat());
  zazXMLEnvelopeCodec codec;
  zazXMLSoapMessage message;
  codec.writeCall(out, request, message);
  out.flush();
  return sink.str();
}

void seeds(ZomSeeds& out) {
  zom_life_start(kZazSoapLayer);
  out.add("call", std::string("\x02", 1) + call());
  xany v;
  v.assignInt(-7);
  out.add("int", std::string("\x00", 1) + zomFuzzSerialized(v));
  v.assignString("a\tb<&>\"'\r\n");
  out.add("string", std::string("\x00", 1) + zomFuzzSerialized(v));
  v.assignReal(-1.5e300);
  out.add("real", std::string("\x00", 1) + zomFuzzSerialized(v));
  v.assignBool(1);
  out.add("bool", std::string("\x00", 1) + zomFuzzSerialized(v));
  v.setNull();
  out.add("null", std::string("\x00", 1) + zomFuzzSerialized(v));
  // A reply: the writer's envelope with the value moved into a response.
  v.assignInt(3);
  std::string env = zomFuzzSerialized(v);
  size_t body = env.find("<SOAP-ENV:Body>");
  size_t close = env.find("</SOAP-ENV:Body>");
  if (body != std::string::npos && close != std::string::npos) {
    body += 15;
    std::string value = env.substr(body, close - body);
    size_t lt = value.find('<');
    size_t sp = value.find_first_of(" >", lt);
    size_t end = value.rfind("</");
    if (lt != std::string::npos && sp != std::string::npos && end != std::string::npos) {
      std::string tag = value.substr(lt + 1, sp - lt - 1);
      std::string inner = value.substr(sp, end - sp);
      std::string reply = env.substr(0, body) + "<mResponse><return" + inner + "</return></mResponse>\n" +
                          env.substr(close);
      out.add("reply", std::string("\x01", 1) + reply);
      // Entities of a document type, which the reader refuses.
      std::string doctype = "<!DOCTYPE SOAP-ENV:Envelope [<!ENTITY e \"" + std::string(64, 'x') + "\">]>\n";
      std::string expanded = reply;
      size_t ret = expanded.find("<return");
      if (ret != std::string::npos) expanded.insert(expanded.find('>', ret) + 1, "&e;&e;&e;");
      size_t decl = expanded.find("?>\n");
      expanded.insert(decl == std::string::npos ? 0 : decl + 3, doctype);
      out.add("doctype_entities", std::string("\x01", 1) + expanded);
      out.add("fault", std::string("\x01", 1) + env.substr(0, body) +
                           "<SOAP-ENV:Fault><return xsi:type=\"ciplib-XNativeException\"><Description>d"
                           "</Description><StringRep>s</StringRep></return></SOAP-ENV:Fault>\n" +
                           env.substr(close));
    }
  }
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  // The runtime's handlers are the table's: a message may name a container
  // or an exception.
  static zazXMLEnvelopeCodec* codec = [] {
    zom_life_start(kZazSoapLayer);
    return new zazXMLEnvelopeCodec;
  }();
  const ZomSoapRead what = (data[0] & 2)   ? ZomSoapRead::call
                          : (data[0] & 1) ? ZomSoapRead::response
                                          : ZomSoapRead::message;
  zomFuzzReadSoap(codec, data + 1, size - 1, what);
  return 0;
}
