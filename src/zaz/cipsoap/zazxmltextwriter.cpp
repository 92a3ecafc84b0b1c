// XML text writer.
#include "zaz/cipsoap/zazxmltextwriter.h"

#include <cstring>

#include "basictk/baselib/ziz_stream.h"
#include "zaz/cipsoap/zazxmlexception.h"

void zazThrowSerialization(const char* first, const char* middle, const char* last) {
  xstring m(first);
  m = m + (middle ? middle : "");
  m = m + (last ? last : "");
  zazThrowSerialization(m);
}

void zazXMLTextWriter::put(const char* bytes, size_t n) { m_out.write(bytes, static_cast<int64_t>(n)); }

void zazXMLTextWriter::newline() {
  // Inside text a line end would become part of the value, so modes 1 and 2 skip it there.
  if (m_mode == 3 || (!m_inText && (m_mode == 1 || m_mode == 2))) put("\n", 1);
}

void zazXMLTextWriter::indent() {
  // One space per open element. startElement calls this before its push and endElement after its
  // pop, so both tags of an element line up.
  if (m_mode == 3 || (m_mode == 2 && !m_inText))
    for (size_t i = 0; i < m_stack.size(); ++i) put(" ", 1);
}

void zazXMLTextWriter::closePending() {
  if (m_stack.empty() || m_stack.back().closed) return;
  put(">", 1);
  newline();
  m_stack.back().closed = true;
}

void zazXMLTextWriter::startElement(const char* name) {
  closePending();
  if (m_stack.empty() && !m_atStart) newline();
  m_atStart = false;
  indent();
  put("<", 1);
  put(name, std::strlen(name));
  m_stack.push_back({name, false});
}

void zazXMLTextWriter::attribute(const char* name, const xstring& value) {
  put(" ", 1);
  put(name, std::strlen(name));
  put("=\"", 2);
  if (value.isNull())
    put("null", 4);
  else
    writeEscaped(value);
  put("\"", 1);
}

void zazXMLTextWriter::text(const xstring& value) {
  // Set before closePending, so that in modes 1 and 2 no line end follows the ">". An empty text
  // still closes the start tag, and the element ends with an end tag instead of "/>".
  m_inText = true;
  closePending();
  writeEscaped(value);
}

void zazXMLTextWriter::endElement() {
  if (m_stack.empty()) return;
  // Moved out before the pop, which destroys the entry whose name the end tag needs.
  Entry top = std::move(m_stack.back());
  m_stack.pop_back();
  if (top.closed) {
    indent();
    put("</", 2);
    put(top.name.data(), top.name.size());
    put(">", 1);
  } else {
    put("/>", 2);
  }
  // Reset after the end tag, which therefore follows the text directly in modes 1 and 2.
  m_inText = false;
  if (!m_stack.empty()) newline();
}

void zazXMLTextWriter::writeEscaped(const xstring& value) {
  auto sink = [this](const char* b, size_t n) { put(b, n); };
  const char* narrow = value.narrowText();
  if (narrow != nullptr) {
    size_t n = std::strlen(narrow);
    bool ascii = true;
    // A single byte from 0x80 up sends the whole string through the wide form.
    for (size_t i = 0; i < n && ascii; ++i) ascii = static_cast<unsigned char>(narrow[i]) < 0x80;
    if (ascii) {
      escape(narrow, n, sink);
      return;
    }
  }
  const wchar16* wide = value.wideText();
  if (wide == nullptr) return;
  std::string utf8;
  wchar16_append_utf8(reinterpret_cast<const char16_t*>(wide), static_cast<size_t>(value.wideLength()), utf8);
  escape(utf8.data(), utf8.size(), sink);
}
