// SOAP envelopes over the XML parser: standalone messages (values),
// replies to calls and (the server's side) calls, read from bytes. The
// first byte picks which.
#include <string>

#include "basictk/baselib/ziz_stream.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"
#include "zom_fuzz.h"

namespace {

std::string serialized(const xany& v) {
  zizStrStream sink;
  zizOStream out;
  zizStreamAttach(out, &sink, zizTextFormat());
  zazSoapSerializer s;
  s.serialize(out, v);
  out.flush();
  return sink.str();
}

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
  out.add("call", std::string("\x02", 1) + call());
  xany v;
  v.assignInt(-7);
  out.add("int", std::string("\x00", 1) + serialized(v));
  v.assignString("a\tb<&>\"'\r\n");
  out.add("string", std::string("\x00", 1) + serialized(v));
  v.assignReal(-1.5e300);
  out.add("real", std::string("\x00", 1) + serialized(v));
  v.assignBool(1);
  out.add("bool", std::string("\x00", 1) + serialized(v));
  v.setNull();
  out.add("null", std::string("\x00", 1) + serialized(v));
  // A reply: the writer's envelope with the value moved into a response.
  v.assignInt(3);
  std::string env = serialized(v);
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
  static zazXMLEnvelopeCodec* codec = new zazXMLEnvelopeCodec;
  zizStrStream sb(reinterpret_cast<const char*>(data + 1), static_cast<int64_t>(size - 1));
  zizIStream in;
  zizStreamAttach(in, &sb, zizTextFormat());
  zazXMLSoapReader reader;
  try {
    if (data[0] & 2) {
      zazSoapTypeEntry request("");
      codec->readCall(in, reader, request);
    } else if (data[0] & 1) {
      zazSoapResponse response;
      codec->readResponse(in, reader, response);
    } else {
      xany v = codec->read(in, reader);
    }
  } catch (zazXMLSerializationException* e) {
    delete e;
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
  } catch (...) {
    std::string text;
    if (!zazXMLTakeParserError(text)) throw;
  }
  reader.reset();
  return 0;
}
