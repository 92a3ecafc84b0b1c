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

}  // namespace benchsoap
