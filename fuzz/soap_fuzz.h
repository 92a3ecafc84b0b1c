// The SOAP side of the fuzz targets: our writer's text of an object (for
// seeds) and one read through the codec that accepts every error the reader
// may end with, so that only crashes, leaks and sanitizer reports remain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "basictk/baselib/ziz_stream.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"

inline std::string zomFuzzSerialized(const xany& v) {
  zizStrStream sink;
  zizOStream out;
  zizStreamAttach(out, &sink, zizTextFormat());
  zazSoapSerializer s;
  s.serialize(out, v);
  out.flush();
  return sink.str();
}
inline std::string zomFuzzSerialized(xobject* o) { return zomFuzzSerialized(xanyFromObject(o)); }

enum class ZomSoapRead { message, response, call };

// A standalone message, a reply, or (the server's side) a call; use, when
// given, gets the value of a standalone message that was read.
inline void zomFuzzReadSoap(zazXMLEnvelopeCodec* codec, const uint8_t* data, size_t size, ZomSoapRead what,
                            void (*use)(const xany& value) = nullptr) {
  zizStrStream sb(reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
  zizIStream in;
  zizStreamAttach(in, &sb, zizTextFormat());
  zazXMLSoapReader reader;
  try {
    if (what == ZomSoapRead::call) {
      zazSoapTypeEntry request("");
      codec->readCall(in, reader, request);
    } else if (what == ZomSoapRead::response) {
      zazSoapResponse response;
      codec->readResponse(in, reader, response);
    } else {
      xany v = codec->read(in, reader);
      if (use != nullptr) use(v);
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
}
