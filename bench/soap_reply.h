// Replies for the SOAP decoding benchmarks, written by our own writer, and
// their peer: a bare Xerces-C SAX parse of the same bytes with an empty
// handler.
#pragma once

#include <sstream>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include "basictk/baselib/ziz_stream.h"
#include "zaz/cipsoap/zazhttpbinding.h"
#include "zaz/cipsoap/zazsoapcall.h"
#include "zaz/cipsoap/zazsoapwriter.h"

namespace benchsoap {

// The envelope our writer makes for the value, its element moved into
// "<method>Response" as the one "return" value (the shape of a server's reply).
inline std::string replyOf(const xany& result, const std::string& method) {
  std::stringbuf body;
  zizOStream out;
  zizStreamAttach(out, &body, zizTextFormat());
  zazXMLSoapMessage message;
  message.addObject(result);
  zazXMLWriteEnvelope(out, message);
  std::string text = body.str();
  size_t open = text.find("<SOAP-ENV:Body>\n") + 16;
  size_t close = text.rfind("</SOAP-ENV:Body>");
  std::string element = text.substr(open, close - open);
  size_t nameEnd = element.find_first_of(" >");
  std::string name = element.substr(1, nameEnd - 1);
  element = "<return" + element.substr(nameEnd);
  element = element.substr(0, element.rfind("</" + name + ">")) + "</return>\n";
  return text.substr(0, open) + "<" + method + "Response>\n" + element + "</" + method + "Response>\n" +
         text.substr(close);
}

// The peer: the caller keeps Xerces-C initialised.
inline void bareParse(const std::string& bytes) {
  XERCES_CPP_NAMESPACE_USE
  HandlerBase handler;
  SAXParser parser;
  parser.setDoNamespaces(false);
  parser.setDocumentHandler(&handler);
  parser.setErrorHandler(&handler);
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "reply", false);
  parser.parse(source);
}

// The reply that canned channels answer (see answerWith).
inline const std::string*& cannedReply() {
  static const std::string* reply = nullptr;
  return reply;
}

// A channel that swallows the request and answers the canned reply, so a
// row measures the client's own work and not the network.
class CannedChannel : public zazHTTPBinding {
 public:
  bool setURL(const xstring&) override { return true; }
  zizOStream* beginOutput() override {
    m_sink.str(std::string());
    zizStreamAttach(m_out, &m_sink, zizTextFormat());
    return &m_out;
  }
  int endOutput() override { return 0; }
  int statusCode() override { return 200; }
  xstring reason() override { return xstring("OK"); }
  zizIStream* beginInput() override {
    m_source.str(*cannedReply());
    zizStreamAttach(m_in, &m_source, zizTextFormat());
    return &m_in;
  }
  bool close() override { return true; }
  bool abort() override { return true; }

 private:
  std::stringbuf m_sink, m_source;
  zizOStream m_out;
  zizIStream m_in;
};

class CannedFactory : public zazHTTPBindingFactory {
 public:
  zazHTTPBinding* create() override { return new CannedChannel; }
};

// Every SOAP call answers the bytes from now on (they must outlive the
// calls). The client keeps the first factory it is given for good and pools
// its channels: one factory serves the process, and every channel reads the
// reply of the running benchmark.
inline void answerWith(const std::string& bytes) {
  static CannedFactory* factory = new CannedFactory;
  cannedReply() = &bytes;
  zazSoapSetBindingFactory(factory);
}

}  // namespace benchsoap
