// A small streaming writer of XML text onto a base-library output stream.
//
// It keeps a stack of open elements so that an element without content is
// closed by "/>", places line ends and indentation by a layout mode, and
// escapes element text and attribute values. It writes no XML declaration.
//
// Text goes out as UTF-8: an all-ASCII string as it stands, any other string
// through its wide form. Control bytes 1-31 other than CR and LF become the
// private-use characters U+E000 + byte so that they survive a parse; the
// reader maps them back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zaz/cipstd/xstring.h"

class zizOStream;

class zazXMLTextWriter {
 public:
  // Layout modes: 0 no line ends, 1 line ends, 2 line ends and indentation
  // outside text, 3 line ends and indentation everywhere.
  zazXMLTextWriter(zizOStream& out, int32_t mode) : m_out(out), m_mode(mode) {}
  zazXMLTextWriter(const zazXMLTextWriter&) = delete;
  zazXMLTextWriter& operator=(const zazXMLTextWriter&) = delete;

  void startElement(const char* name);
  void startElement(const xstring& name) { startElement(textOf(name)); }
  // Right after startElement, before any child or text. A null value is
  // written as "null".
  void attribute(const char* name, const xstring& value);
  void text(const xstring& value);
  void endElement();

  size_t depth() const { return m_stack.size(); }

  // The escaped UTF-8 bytes of the text, handed to sink in pieces of at most
  // 2046 bytes. Exposed for the tests of the escaping rules.
  template <class Sink>
  static void escape(const char* text, size_t length, Sink&& sink);

 private:
  struct Entry {
    std::string name;
    bool closed;
  };
  static const char* textOf(const xstring& s) {
    const char* t = s.narrowText();
    return t ? t : "";
  }
  void closePending();
  void newline();
  void indent();
  void writeEscaped(const xstring& value);
  void put(const char* bytes, size_t n);

  zizOStream& m_out;
  int32_t m_mode;
  bool m_inText = false;
  bool m_atStart = true;
  std::vector<Entry> m_stack;
};

template <class Sink>
void zazXMLTextWriter::escape(const char* text, size_t length, Sink&& sink) {
  constexpr size_t kSize = 2048;
  char buf[kSize];
  size_t pos = 0;
  for (size_t i = 0; i < length; ++i) {
    if (pos + 7 >= kSize) {
      sink(buf, pos);
      pos = 0;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    const char* rep = nullptr;
    switch (c) {
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '&': rep = "&amp;"; break;
      case '"': rep = "&quot;"; break;
      case '\r': rep = "&#xD;"; break;
      case '\n': rep = "&#xA;"; break;
      default: break;
    }
    if (rep != nullptr) {
      while (*rep) buf[pos++] = *rep++;
    } else if (c >= 1 && c < 32) {
      buf[pos++] = static_cast<char>(0xEE);
      buf[pos++] = static_cast<char>(0x80);
      buf[pos++] = static_cast<char>(0x80 + c);
    } else {
      buf[pos++] = static_cast<char>(c);
    }
  }
  if (pos > 0) sink(buf, pos);
}
