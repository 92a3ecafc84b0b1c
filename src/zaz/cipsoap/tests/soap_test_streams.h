// Streams over strings for the SOAP tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_stream.h"
#include "zaz/cipsoap/zazxmlexception.h"

namespace soaptest {

// A string buffer that records the size of every write it receives.
class RecordingBuf : public std::stringbuf {
 public:
  std::vector<std::streamsize> writes;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    writes.push_back(n);
    return std::stringbuf::xsputn(s, n);
  }
};

// An output stream into a string.
struct StringOut {
  RecordingBuf buf;
  zizOStream out;
  StringOut() { zizStreamAttach(out, &buf, zizTextFormat()); }
  std::string text() const { return buf.str(); }
};

// An input stream over a string.
struct StringIn {
  std::stringbuf buf;
  zizIStream in;
  explicit StringIn(const std::string& text) : buf(text) { zizStreamAttach(in, &buf, zizTextFormat()); }
  // What is left unread.
  std::string rest() {
    std::string r;
    for (int c = buf.sbumpc(); c != std::char_traits<char>::eof(); c = buf.sbumpc()) r += static_cast<char>(c);
    return r;
  }
};

// Runs f; the message of the layer's exception it throws (deleted), or
// "(nothing thrown)".
template <class F>
std::string serializationError(F&& f) {
  try {
    f();
  } catch (zazXMLSerializationException* e) {
    std::string m = e->text();
    delete e;
    return m;
  }
  return "(nothing thrown)";
}

}  // namespace soaptest
