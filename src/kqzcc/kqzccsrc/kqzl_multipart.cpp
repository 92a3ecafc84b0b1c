#include "kqzcc/kqzccsrc/kqzl_multipart.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <string>

#include "basictk/baselib/ds_stringpair.h"
#include "basictk/baselib/ziz_http.h"

namespace {

constexpr int kDashes = 27;
constexpr int kRandomChars = 24;
constexpr int64_t kPiece = 1024;

// Texts that go into a quoted parameter as they are.
bool quotable(const char* text) { return !std::strpbrk(text, "\r\n\""); }

}  // namespace

zizCSBuf mpNewBoundary() {
  std::string out(kDashes, '-');
  while (out.size() < static_cast<size_t>(kDashes + kRandomChars)) {
    zizCSBuf r = mime_random_boundary();
    for (const char* p = r.c_str(); *p && out.size() < static_cast<size_t>(kDashes + kRandomChars); ++p)
      if (std::isalnum(static_cast<unsigned char>(*p))) out += *p;
  }
  return zizCSBuf(out.c_str());
}

void mpSetFormDataContentType(HttpConnection* connection, const char* boundary) {
  std::string value = std::string("multipart/form-data;boundary=") + (boundary ? boundary : "");
  connection->request().entity.contentType.set(zizCSBuf(value.c_str()));
}

// ---- MultipartWriter ----

MultipartWriter::Buffer::Buffer(zizOStream* output) : m_output(output) { setp(m_data, m_data + sizeof m_data); }

bool MultipartWriter::Buffer::flushOut() {
  std::ptrdiff_t n = pptr() - pbase();
  if (n > 0) m_output->write(pbase(), n);
  setp(m_data, m_data + sizeof m_data);
  return m_output->good();
}

MultipartWriter::Buffer::int_type MultipartWriter::Buffer::overflow(int_type c) {
  if (!flushOut()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize MultipartWriter::Buffer::xsputn(const char* s, std::streamsize n) {
  std::streamsize room = epptr() - pptr();
  if (n <= room) {
    std::memcpy(pptr(), s, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  if (!flushOut()) return 0;
  if (n >= static_cast<std::streamsize>(sizeof m_data)) {
    // Large pieces go straight through.
    m_output->write(s, n);
    return m_output->good() ? n : 0;
  }
  std::memcpy(pptr(), s, static_cast<size_t>(n));
  pbump(static_cast<int>(n));
  return n;
}

MultipartWriter::MultipartWriter(zizOStream* output, const char* boundary)
    : m_output(output), m_buffer(output), m_boundary(boundary ? boundary : "") {
  zizStreamAttach(*this, &m_buffer, zizTextFormatBinary());
}

MultipartWriter::~MultipartWriter() {
  // A writer whose caller wants the outcome is closed before it goes.
  (void)close();
  m_buffer.flushOut();
}

void MultipartWriter::writeRaw(const char* text) { m_buffer.sputn(text, static_cast<std::streamsize>(std::strlen(text))); }

bool MultipartWriter::flushEntry() { return m_buffer.flushOut() && good(); }

bool MultipartWriter::beginEntry(const char* name, const char* fileName) {
  if (m_entryCount < 0 || !name || !quotable(name) || (fileName && !quotable(fileName))) return false;
  if (m_entryOpen) {
    m_entryOpen = false;
    if (!flushEntry()) {
      m_entryCount = -1;
      return false;
    }
  }
  MimeHeaderList headers;
  dsStringPairMap* params = new dsStringPairMap;
  params->set(zizCSBuf("name"), zizCSBuf(name));
  if (fileName) params->set(zizCSBuf("filename"), zizCSBuf(fileName));
  headers.add("content-disposition", "form-data", params);
  writeRaw("\r\n--");
  writeRaw(m_boundary.c_str());
  writeRaw("\r\n");
  writeRaw(headers.text().c_str());
  writeRaw("\r\n");
  if (!ok()) {
    m_entryCount = -1;
    return false;
  }
  ++m_entryCount;
  m_entryOpen = true;
  return true;
}

bool MultipartWriter::close() {
  if (m_entryCount < 0 || !m_entryOpen) return false;
  m_entryOpen = false;
  writeRaw("\r\n--");
  writeRaw(m_boundary.c_str());
  writeRaw("--\r\n");
  if (!flushEntry()) {
    m_entryCount = -1;
    return false;
  }
  m_output->flush();
  return m_output->good();
}

MultipartWriter* mpOpenWriter(zizOStream* output, const char* boundary) { return new MultipartWriter(output, boundary); }

// ---- MultipartReader ----

MultipartReader::MultipartReader(zizIStream* input, const char* boundary) : m_input(input) {
  if (!input || !input->inBuffer() || !boundary || !*boundary) {
    m_position = -2;
    return;
  }
  m_parts.open(input->inBuffer(), boundary);
}

MultipartReader::~MultipartReader() { closeEntry(); }

void MultipartReader::attachEntry(std::streambuf* contents) {
  // A stream that met the end of the entry before stays at the end unless
  // its state is cleared first.
  m_entry.clearState(kZizStateEnd | kZizStateForm | kZizStateBroken);
  zizStreamAttach(m_entry, contents, zizTextFormatBinary());
}

const char* MultipartReader::text(const zizCSBuf& t) const {
  if (t.isEmptyBuf() || !m_entryOpen || !ok() || m_position < 0) return nullptr;
  return t.c_str();
}

void MultipartReader::closeEntry() {
  if (m_entryOpen) {
    char piece[kPiece];
    while (m_entry.read(piece, kPiece) > 0) {
    }
  }
  m_name = "";
  m_fileName = "";
  m_contentType = "";
  m_entryOpen = false;
}

bool MultipartReader::next() {
  if (m_position < 0) return false;
  closeEntry();
  // The first call skips the preamble, every later one the rest of the
  // entry before.
  if (!m_parts.nextPart()) {
    finish();
    return false;
  }
  attachEntry(&m_parts);
  MimeHeaderList headers;
  if (!headers.readFrom(m_entry) || !ok()) {
    finish();
    return false;
  }
  // Header names in any case (as curl and browsers write them), parameter
  // names exact.
  auto param = [&](const char* header, const char* name) -> zizCSBuf {
    for (int i = 0; i < headers.count(); ++i) {
      const MimeHeader& h = headers.at(i);
      if (strcasecmp(h.name.c_str(), header) != 0) continue;
      const zizCSBuf* v = h.params ? h.params->find(zizCSBuf(name)) : nullptr;
      return v ? *v : zizCSBuf("");
    }
    return zizCSBuf("");
  };
  const zizCSBuf* type = headers.valueOf("content-type");
  m_contentType = type ? *type : zizCSBuf("");
  m_name = param("content-disposition", "name");
  if (m_name.isEmptyBuf()) m_name = param("content-type", "name");
  if (m_name.isEmptyBuf()) {
    const zizCSBuf* id = headers.valueOf("content-id");
    m_name = id ? *id : zizCSBuf("");
  }
  m_fileName = param("content-disposition", "filename");
  const zizCSBuf* encoding = headers.valueOf("content-transfer-encoding");
  if (encoding && encoding->equalsText("BASE64")) {
    m_decoder.open(&m_parts, static_cast<int>(kPiece));
    attachEntry(&m_decoder);
  } else {
    attachEntry(&m_parts);
  }
  m_entryOpen = true;
  return true;
}

bool MultipartReader::copyEntry(zizOStream& output) {
  if (!m_entryOpen) return false;
  char piece[kPiece];
  for (;;) {
    int64_t n = m_entry.read(piece, kPiece);
    if (n <= 0) break;
    output.write(piece, n);
    if (!output.good()) return false;
  }
  output.flush();
  return output.good() && entryComplete();
}

MultipartReader* mpOpenResponseReader(HttpConnection* connection) {
  zizIStream* body = connection ? connection->inputStream() : nullptr;
  zizCSBuf type;
  if (!connection || !connection->response().entity.contentType.get(type)) return new MultipartReader(body, nullptr);
  MimeHeaderList line;
  std::string text = std::string("content-type: ") + type.c_str();
  zizCSBuf boundary;
  if (line.parseLine(text.c_str())) {
    dsStringPairMap* params = line.paramsOf("content-type");
    const zizCSBuf* b = params ? params->find(zizCSBuf("boundary")) : nullptr;
    if (b) boundary = *b;
  }
  return new MultipartReader(body, boundary.isEmptyBuf() ? nullptr : boundary.c_str());
}
