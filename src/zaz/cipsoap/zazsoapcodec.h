// The envelope codec (writing and reading whole SOAP envelopes) and the
// standalone serializer through which typed objects are kept in files and
// streams.
//
// Reading runs the Xerces-C SAX parser over a base-library input stream
// that is delivered up to the line holding "</SOAP-ENV:Envelope>"; later
// lines stay unread. The parser loads no DTD and resolves no external
// entity, and entity expansion is capped.
#pragma once

#include <cstdint>
#include <string>

#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xstring.h"
#include "zaz/cipsoap/zazsoapreader.h"
#include "zaz/cipsoap/zazsoapwriter.h"

class zizIStream;
class zizOStream;

// The largest SOAP message read (a process setting, 32 MB unless set at
// start-up): reading past it fails with a zazXMLSerializationException
// whose text says so, long before the parsed values would fill the memory.
constexpr int64_t kZazDefaultSoapReplyLimit = int64_t(32) << 20;
void zazSetSoapReplyLimit(int64_t bytes);  // 0 or less: the default
int64_t zazSoapReplyLimit();
// The text of that failure for a message of at least size bytes.
xstring zazSoapTooLargeText(int64_t size);

// The parser's platform support, counted: each initialise is matched by
// one terminate. Under the same lock as the codecs' own.
void zazXMLPlatformInitialize();
void zazXMLPlatformTerminate();

class zazXMLEnvelopeCodec {
 public:
  // Keeps the parser's platform support initialised while it lives.
  zazXMLEnvelopeCodec();
  ~zazXMLEnvelopeCodec();
  zazXMLEnvelopeCodec(const zazXMLEnvelopeCodec&) = delete;
  zazXMLEnvelopeCodec& operator=(const zazXMLEnvelopeCodec&) = delete;

  // An envelope around the value (an empty body for a null value).
  void writeObject(zizOStream& out, const xany& value, zazXMLSoapMessage& message);
  // An envelope around the call.
  void writeCall(zizOStream& out, const zazSoapTypeEntry& request, zazXMLSoapMessage& message);

  // A standalone message: its value. Parser errors leave as SAXParseException*
  // or SAXException*, the layer's own as zazXMLSerializationException*.
  // limit as for zazSoapSerializer::deserialize.
  xany read(zizIStream& in, zazXMLSoapReader& reader, int64_t limit = 0);
  // A reply, into the record.
  void readResponse(zizIStream& in, zazXMLSoapReader& reader, zazSoapResponse& response);
  // A request (the server's side): method name and parameters into call,
  // which must be empty. Errors as read.
  void readCall(zizIStream& in, zazXMLSoapReader& reader, zazSoapTypeEntry& call);
};

// Inside a catch block: when the exception in flight is one of the XML
// parser's, its text ("XML Parse Error (line %d, column %d) - %s" or
// "XML Parse Error - %s"), deleting a thrown pointer; false for any other
// exception.
bool zazXMLTakeParserError(std::string& text);

// Writes "ZAZ SOAP Serialization Error: " and the message to standard output.
void zazXMLPrintSerializationError(const char* message);

class zazSoapSerializer {
 public:
  zazSoapSerializer() = default;
  zazSoapSerializer(const zazSoapSerializer&) = delete;
  zazSoapSerializer& operator=(const zazSoapSerializer&) = delete;

  // A pooled serializer claimed for the caller, who gives it back with
  // releaseToPool.
  static zazSoapSerializer* acquire();
  static void releaseToPool(zazSoapSerializer* serializer);

  // The XML declaration, then the envelope around the value.
  void serialize(zizOStream& out, const xany& value);
  // What serialize writes, as text.
  std::string serializeText(const xany& value);
  // The value of a standalone message. Errors of the layer and of the parser
  // are zazXMLSerializationException* (reported on standard output); a
  // typed exception raised while filling an object passes unchanged. limit
  // caps the message's bytes: 0 is the answer cap (zazSoapReplyLimit), for
  // what a server sent; a file read whole under its own cap passes its size,
  // since a local list may well be larger than any one answer.
  xany deserialize(zizIStream& in, int64_t limit = 0);

  bool isFree() const { return m_free; }

 private:
  zazXMLEnvelopeCodec m_codec;
  zazXMLSoapMessage m_message;
  zazXMLSoapReader m_reader;
  bool m_free = true;
};

// A pooled serializer given back to the pool however the scope is left.
class zazPooledSerializer {
 public:
  zazPooledSerializer() : m_s(zazSoapSerializer::acquire()) {}
  ~zazPooledSerializer() { zazSoapSerializer::releaseToPool(m_s); }
  zazPooledSerializer(const zazPooledSerializer&) = delete;
  zazPooledSerializer& operator=(const zazPooledSerializer&) = delete;
  zazSoapSerializer* operator->() const { return m_s; }
  zazSoapSerializer* get() const { return m_s; }

 private:
  zazSoapSerializer* m_s;
};
