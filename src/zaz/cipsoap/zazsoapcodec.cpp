// Envelope codec over Xerces-C's SAX parser, and the standalone serializer.
#include "zaz/cipsoap/zazsoapcodec.h"

#include "basictk/baselib/wchar16.h"
#include "basictk/baselib/ziz_reason.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_stream.h"
#include "basictk/baselib/ziz_text.h"
#include "zaz/cipsoap/zazsoapruntimehandlers.h"
#include "zaz/cipsoap/zazxmlexception.h"
#include "zaz/cipsoap/zazxmltextwriter.h"

XERCES_CPP_NAMESPACE_USE

namespace {

std::mutex& platformLock() {
  static std::mutex m;
  return m;
}

// Names and attribute values are mostly ASCII: those units go in one pass,
// the rest of a text through the full conversion.
void appendUtf8(const XMLCh* text, std::string& out) {
  if (text == nullptr) return;
  size_t n = 0;
  while (text[n] != 0 && text[n] < 0x80) ++n;
  const size_t had = out.size();
  out.resize(had + n);
  char* to = out.data() + had;
  for (size_t i = 0; i < n; ++i) to[i] = static_cast<char>(text[i]);
  if (text[n] != 0) wchar16_append_utf8(text + n, XMLString::stringLen(text + n), out);
}

template <size_t N>
bool startsWith(const std::string& s, const char (&prefix)[N]) {
  return s.size() >= N - 1 && std::memcmp(s.data(), prefix, N - 1) == 0;
}

// Delivers the stream up to the end of the line that holds the envelope's
// end tag, skipping white space before the first data. Memory stays
// constant: bytes are passed on as they are read.
class zazXMLBinInputStream : public BinInputStream {
 public:
  zazXMLBinInputStream(zizIStream& in, int64_t limit) : m_in(in), m_limit(limit) {}
  XMLFilePos curPos() const override { return m_delivered; }
  const XMLCh* getContentType() const override { return nullptr; }

  XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
    std::streambuf* sb = m_in.inBuffer();
    if (sb == nullptr) return 0;
    typedef std::char_traits<char> T;
    XMLSize_t n = 0;
    while (n < maxToRead && !m_ended) {
      if (m_read >= m_limit) zazThrowSerialization(zazSoapTooLargeText(m_read + 1));
      // Past the leading white space, what the buffer holds already is taken
      // in one copy (as far as the answer's cap lets) and scanned for the
      // marker there; the bytes after the marker go back (they are still in
      // the buffer, so putting them back always succeeds) and its line is
      // finished as below.
      const std::streamsize held = m_atStart ? 0 : sb->in_avail();
      if (held > 0) {
        const XMLSize_t want = std::min<XMLSize_t>(
            {maxToRead - n, static_cast<XMLSize_t>(held), static_cast<XMLSize_t>(m_limit - m_read)});
        const XMLSize_t got = static_cast<XMLSize_t>(sb->sgetn(reinterpret_cast<char*>(toFill + n), static_cast<std::streamsize>(want)));
        XMLSize_t end = 0;
        if (scanForMarker(toFill + n, got, end)) {
          for (XMLSize_t i = got; i-- > end;) sb->sputbackc(static_cast<char>(toFill[n + i]));
          n += end;
          m_read += static_cast<int64_t>(end);
          finishMarkerLine(sb);
          break;
        }
        n += got;
        m_read += static_cast<int64_t>(got);
        if (got == 0) break;
        continue;
      }
      ++m_read;
      T::int_type c = sb->sbumpc();
      if (T::eq_int_type(c, T::eof())) {
        m_ended = true;
        break;
      }
      unsigned char b = static_cast<unsigned char>(T::to_char_type(c));
      if (m_atStart) {
        if (std::isspace(b)) continue;
        m_atStart = false;
      }
      toFill[n++] = b;
      if (matchMarker(b)) finishMarkerLine(sb);
    }
    m_delivered += n;
    return n;
  }

 private:
  static constexpr const char kMarker[] = "</SOAP-ENV:Envelope>";

  // One more byte through the marker's match; true when it completes it.
  bool matchMarker(unsigned char b) {
    if (b == static_cast<unsigned char>(kMarker[m_matched])) return kMarker[++m_matched] == '\0';
    m_matched = b == '<' ? 1 : 0;
    return false;
  }

  // True when the marker completes among the bytes; end receives their
  // count up to and with its last byte. A match begun before the bytes is
  // followed byte by byte; then the bytes are searched for the whole marker
  // at once, and a tail that could begin it is remembered.
  bool scanForMarker(const XMLByte* bytes, XMLSize_t count, XMLSize_t& end) {
    static constexpr XMLSize_t kLength = sizeof kMarker - 1;
    XMLSize_t i = 0;
    while (i < count && m_matched != 0) {
      if (matchMarker(bytes[i++])) {
        end = i;
        return true;
      }
    }
    if (i == count) return false;
    const void* hit = ::memmem(bytes + i, count - i, kMarker, kLength);
    if (hit != nullptr) {
      end = static_cast<XMLSize_t>(static_cast<const XMLByte*>(hit) - bytes) + kLength;
      return true;
    }
    // The longest tail that is a beginning of the marker.
    const XMLSize_t rest = count - i;
    for (XMLSize_t n = std::min<XMLSize_t>(rest, kLength - 1); n > 0; --n) {
      if (std::memcmp(bytes + count - n, kMarker, n) == 0) {
        m_matched = n;
        break;
      }
    }
    return false;
  }

  // The rest of the marker's line may hold only white space; it is read but
  // not delivered, and nothing after it is read.
  void finishMarkerLine(std::streambuf* sb) {
    typedef std::char_traits<char> T;
    m_ended = true;
    for (;;) {
      T::int_type c = sb->sgetc();
      if (T::eq_int_type(c, T::eof())) return;
      sb->sbumpc();
      unsigned char b = static_cast<unsigned char>(T::to_char_type(c));
      if (b == '\n') return;
      if (!std::isspace(b)) zazThrowSerialization(xstring("Data past end marker in zazXMLBinInputStream"));
    }
  }

  zizIStream& m_in;
  const int64_t m_limit;
  int64_t m_read = 0;  // bytes taken from the stream, white space included
  XMLFilePos m_delivered = 0;
  size_t m_matched = 0;
  bool m_ended = false;
  bool m_atStart = true;
};

class zazXMLSoapInputSource : public InputSource {
 public:
  zazXMLSoapInputSource(zizIStream& in, int64_t limit) : m_in(in), m_limit(limit) {}
  BinInputStream* makeStream() const override { return new zazXMLBinInputStream(m_in, m_limit); }

 private:
  zizIStream& m_in;
  int64_t m_limit;
};

class zazXMLSoapSAXHandler : public HandlerBase {
 public:
  zazXMLSoapSAXHandler(zazXMLSoapReader& reader, zazSoapResponse* response, zazSoapTypeEntry* call = nullptr)
      : m_reader(reader), m_response(response), m_call(call) {}

  void startElement(const XMLCh* const xmlName, AttributeList& attributes) override {
    const std::string& name = narrowName(xmlName);
    // The envelope's own elements, tested once for their prefix.
    if (startsWith(name, "SOAP-ENV:")) {
      if (startsWith(name, "SOAP-ENV:Body")) {
        // Only the first body starts the value: a later one would begin a
        // second root over the first, which then leaks.
        if (m_state == 0) m_state = 1;
        return;
      }
      if (!startsWith(name, "SOAP-ENV:Fault")) return;
    }
    m_attrs.clear();
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
      std::pair<std::string, std::string>& attr = m_attrs.next();
      appendUtf8(attributes.getName(i), attr.first);
      appendUtf8(attributes.getValue(i), attr.second);
    }
    if (m_state == 1) {
      m_state = 2;
      if (m_call != nullptr)
        m_reader.beginCall(name.c_str(), m_attrs, m_call);
      else if (m_response != nullptr)
        m_reader.beginResponse(name.c_str(), m_attrs, m_response);
      else
        m_reader.beginObject(name.c_str(), m_attrs);
      return;
    }
    m_reader.startElement(name.c_str(), m_attrs);
  }

  void endElement(const XMLCh* const name) override {
    static const XMLCh kPrefix[] = {'S', 'O', 'A', 'P', '-', 'E', 'N', 'V', ':', 0};
    if (XMLString::startsWith(name, kPrefix)) return;
    m_reader.endElement();
  }

  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    if (m_reader.currentKind() != zazXMLObjectHolder::kSimpleKind) return;
    // Text of units 1-127 (most of it) needs no mapping: it goes as it came.
    const XMLSize_t plain = m_reader.plainCharacters(chars, length);
    if (plain == length) return;
    if (m_units.size() < length) m_units.resize(length);
    XMLSize_t n = 0;
    for (; plain + n < length; ++n) {
      char16_t u = chars[plain + n];
      if (u == 0) break;
      // The writer's private-use form of the control bytes 1-31.
      if (u >= 0xE001 && u <= 0xE01F) u = static_cast<char16_t>(u & 0xFF);
      m_units[n] = u;
    }
    m_reader.characters(m_units.data(), n);
  }

  InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override {
    // External entities read as empty text: nothing outside the message.
    static const XMLByte kNothing[1] = {0};
    return new MemBufInputSource(kNothing, 0, "", false);
  }

  void warning(const SAXParseException& e) override { throw new SAXParseException(e); }
  void error(const SAXParseException& e) override { throw new SAXParseException(e); }
  void fatalError(const SAXParseException& e) override { throw new SAXParseException(e); }

 private:
  zazXMLSoapReader& m_reader;
  zazSoapResponse* m_response;
  zazSoapTypeEntry* m_call;
  int32_t m_state = 0;
  std::string m_name;
  zazXMLAttributes m_attrs;
  // Element names converted once per message: a message uses a few names
  // over and over, and Xerces mostly hands each at the same address (the
  // units are compared all the same). The name after the last one found is
  // tried first, since records repeat their elements' order.
  struct Name {
    const XMLCh* at;
    std::u16string units;
    std::string text;
  };
  static constexpr size_t kMaxNames = 64;
  std::vector<Name> m_names;
  size_t m_nextName = 0;

  static bool sameUnits(const std::u16string& units, const XMLCh* name) {
    const size_t n = units.size();
    for (size_t i = 0; i < n; ++i)
      if (name[i] != units[i]) return false;
    return name[n] == 0;
  }
  const std::string& narrowName(const XMLCh* name) {
    const size_t n = m_names.size();
    const size_t i =
        zazFindAround(m_names, m_nextName, [name](const Name& m) { return m.at == name && sameUnits(m.units, name); });
    if (i != kZazNotFound) {
      m_nextName = i + 1;
      return m_names[i].text;
    }
    m_name.clear();
    appendUtf8(name, m_name);
    if (n == kMaxNames) return m_name;
    m_names.push_back({name, std::u16string(name), m_name});
    m_nextName = n + 1;
    return m_names.back().text;
  }
  std::vector<char16_t> m_units;
};

// SOAP messages never carry a document type: one is refused where it
// starts, so no entity is ever declared and none expands.
class zazXMLSoapParser : public SAXParser {
 public:
  // The parser's own document-type callbacks are not installed by default.
  zazXMLSoapParser() { const_cast<XMLScanner&>(getScanner()).setDocTypeHandler(this); }
  void doctypeDecl(const DTDElementDecl&, const XMLCh* const, const XMLCh* const, const bool,
                   const bool) override {
    throw new SAXException("a SOAP message may not carry a document type declaration");
  }
};

void parse(zizIStream& in, zazXMLSoapSAXHandler& handler, int64_t limit = zazSoapReplyLimit()) {
  zazXMLSoapParser parser;
  parser.setDoNamespaces(false);
  parser.setValidationScheme(SAXParser::Val_Never);
  parser.setDoSchema(false);
  parser.setLoadExternalDTD(false);
  parser.setDisableDefaultEntityResolution(true);
  parser.setDocumentHandler(&handler);
  parser.setErrorHandler(&handler);
  parser.setEntityResolver(&handler);
  zazXMLSoapInputSource source(in, limit);
  parser.parse(source);
}

std::string parseErrorText(const SAXParseException& e) {
  char head[96];
  std::snprintf(head, sizeof head, "XML Parse Error (line %d, column %d) - ", static_cast<int>(e.getLineNumber()),
                static_cast<int>(e.getColumnNumber()));
  return head + wchar16_to_utf8(e.getMessage());
}

thrMutex& poolLock() {
  static thrMutex* m = new thrMutex(true);
  return *m;
}
std::vector<zazSoapSerializer*>& pool() {
  static auto* p = new std::vector<zazSoapSerializer*>;
  return *p;
}

}  // namespace

namespace {
std::atomic<int64_t> g_replyLimit{kZazDefaultSoapReplyLimit};
}  // namespace

void zazSetSoapReplyLimit(int64_t bytes) { g_replyLimit = bytes > 0 ? bytes : kZazDefaultSoapReplyLimit; }

int64_t zazSoapReplyLimit() { return g_replyLimit.load(); }

xstring zazSoapTooLargeText(int64_t size) {
  char text[160];
  std::snprintf(text, sizeof text, "SOAP answer too large: %" PRId64 " bytes or more, at most %" PRId64 " allowed",
                size, zazSoapReplyLimit());
  return xstring(text);
}

bool zazXMLTakeParserError(std::string& text) {
  try {
    throw;
  } catch (SAXParseException* e) {
    text = parseErrorText(*e);
    delete e;
  } catch (SAXException* e) {
    text = "XML Parse Error - " + wchar16_to_utf8(e->getMessage());
    delete e;
  } catch (const SAXParseException& e) {
    text = parseErrorText(e);
  } catch (const SAXException& e) {
    text = "XML Parse Error - " + wchar16_to_utf8(e.getMessage());
  } catch (const XMLException& e) {
    text = "XML Parse Error - " + wchar16_to_utf8(e.getMessage());
  } catch (...) {
    return false;
  }
  return true;
}

void zazXMLPrintSerializationError(const char* message) {
  zizDebugReport("ZAZ SOAP Serialization Error: %s", message ? message : "");
}

void zazXMLPlatformInitialize() {
  std::lock_guard<std::mutex> g(platformLock());
  XMLPlatformUtils::Initialize();
}

void zazXMLPlatformTerminate() {
  std::lock_guard<std::mutex> g(platformLock());
  XMLPlatformUtils::Terminate();
}

zazXMLEnvelopeCodec::zazXMLEnvelopeCodec() { zazXMLPlatformInitialize(); }

zazXMLEnvelopeCodec::~zazXMLEnvelopeCodec() { zazXMLPlatformTerminate(); }

void zazXMLEnvelopeCodec::writeObject(zizOStream& out, const xany& value, zazXMLSoapMessage& message) {
  if (!value.isNull()) message.addObject(value);
  zazXMLWriteEnvelope(out, message);
}

void zazXMLEnvelopeCodec::writeCall(zizOStream& out, const zazSoapTypeEntry& request, zazXMLSoapMessage& message) {
  message.setCall(&request);
  zazXMLWriteEnvelope(out, message);
}

xany zazXMLEnvelopeCodec::read(zizIStream& in, zazXMLSoapReader& reader, int64_t limit) {
  zazXMLSoapSAXHandler handler(reader, nullptr);
  parse(in, handler, limit > 0 ? limit : zazSoapReplyLimit());
  return reader.result();
}

void zazXMLEnvelopeCodec::readResponse(zizIStream& in, zazXMLSoapReader& reader, zazSoapResponse& response) {
  zazXMLSoapSAXHandler handler(reader, &response);
  parse(in, handler);
}

void zazXMLEnvelopeCodec::readCall(zizIStream& in, zazXMLSoapReader& reader, zazSoapTypeEntry& call) {
  zazXMLSoapSAXHandler handler(reader, nullptr, &call);
  parse(in, handler);
}

zazSoapSerializer* zazSoapSerializer::acquire() {
  thrLockGuard g(poolLock());
  for (zazSoapSerializer* s : pool()) {
    if (s->m_free) {
      s->m_free = false;
      return s;
    }
  }
  auto* s = new zazSoapSerializer;
  s->m_free = false;
  pool().push_back(s);
  return s;
}

void zazSoapSerializer::releaseToPool(zazSoapSerializer* serializer) {
  if (serializer == nullptr) return;
  thrLockGuard g(poolLock());
  serializer->m_free = true;
}

void zazSoapSerializer::serialize(zizOStream& out, const xany& value) {
  try {
    static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out.write(kDeclaration, sizeof kDeclaration - 1);
    out.flush();
    m_codec.writeObject(out, value, m_message);
  } catch (zazXMLSerializationException* e) {
    m_message.reset();
    zazXMLPrintSerializationError(e->text());
    throw;
  } catch (...) {
    m_message.reset();
    throw;
  }
}

std::string zazSoapSerializer::serializeText(const xany& value) {
  std::stringbuf text;
  zizOStream out;
  zizStreamAttach(out, &text, zizTextFormat());
  serialize(out, value);
  out.flush();
  return text.str();
}

xany zazSoapSerializer::deserialize(zizIStream& in, int64_t limit) {
  try {
    xany v = m_codec.read(in, m_reader, limit);
    m_reader.reset();
    return v;
  } catch (zazXMLSerializationException* e) {
    m_reader.reset();
    zazXMLPrintSerializationError(e->text());
    throw;
  } catch (...) {
    m_reader.reset();
    std::string text;
    if (!zazXMLTakeParserError(text)) throw;
    zizDebugReport("%s", text.c_str());
    zazThrowSerialization(xstring(text.c_str()));
  }
}
