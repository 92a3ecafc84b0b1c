#include "basictk/baselib/ziz_mime.h"

#include <cctype>
#include <cstring>
#include <random>
#include <sys/random.h>

namespace {

const char kBoundaryChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'()+,./:=?";
constexpr int kBoundaryLength = 40;

std::string lowerText(const char* t) {
  std::string s = t ? t : "";
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t skipBlanks(const std::string& s, size_t p) {
  while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
  return p;
}

typedef std::streambuf::traits_type Traits;

// One line up to LF without it and without a trailing CR; false at the end
// of the input before anything was read, or for an overlong line.
bool readLine(std::streambuf* sb, std::string& out, bool* overlong) {
  out.clear();
  bool any = false;
  for (;;) {
    Traits::int_type c = sb->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) break;
    any = true;
    char ch = Traits::to_char_type(c);
    if (ch == '\n') break;
    if (out.size() >= static_cast<size_t>(kMimeMaxHeaderLine)) {
      *overlong = true;
      return false;
    }
    out += ch;
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return any;
}

}  // namespace

// ---- MimeHeaderList ---------------------------------------------------------------

MimeHeaderList::MimeHeaderList() : m_entries(sizeof(MimeHeader*)) {}

MimeHeaderList::~MimeHeaderList() { clear(); }

void MimeHeaderList::add(const char* name, const char* value, dsStringPairMap* params) {
  MimeHeader* h = new MimeHeader;
  h->name = name ? name : "";
  h->value = value ? value : "";
  h->params = params;
  m_entries.append(&h);
}

const zizCSBuf* MimeHeaderList::valueOf(const char* name) const {
  std::string want = lowerText(name);
  for (int i = 0; i < count(); ++i)
    if (lowerText(at(i).name.c_str()) == want) return &at(i).value;
  return nullptr;
}

dsStringPairMap* MimeHeaderList::paramsOf(const char* name) const {
  for (int i = 0; i < count(); ++i)
    if (at(i).name.equalsText(name)) return at(i).params;
  return nullptr;
}

bool MimeHeaderList::parseLine(const char* line) {
  std::string s = line ? line : "";
  size_t colon = s.find(':');
  if (colon == std::string::npos) return false;
  std::string name = s.substr(0, colon);
  std::string rest = s.substr(skipBlanks(s, colon + 1));
  size_t semi = rest.find(';');
  if (semi == std::string::npos) {
    add(name.c_str(), rest.c_str(), nullptr);
    return true;
  }
  std::string value = rest.substr(0, semi);
  dsStringPairMap* params = new dsStringPairMap;
  size_t p = semi + 1;
  for (;;) {
    p = skipBlanks(rest, p);
    size_t eq = rest.find('=', p);
    if (eq == std::string::npos) break;
    zizCSBuf key(rest.substr(p, eq - p).c_str());
    size_t v = eq + 1;
    if (v < rest.size() && rest[v] == '"') {
      size_t close = rest.find('"', v + 1);
      if (close == std::string::npos) close = rest.size();  // unclosed: to the end
      params->set(key, zizCSBuf(rest.substr(v + 1, close - v - 1).c_str()));
      // Past the closing mark and the separator after it, never past the end.
      p = close + 2 < rest.size() ? close + 2 : rest.size();
      if (p >= rest.size()) break;
    } else {
      size_t next = rest.find(';', v);
      params->set(key, zizCSBuf(rest.substr(v, next == std::string::npos ? std::string::npos : next - v).c_str()));
      if (next == std::string::npos) break;
      p = next + 1;
    }
  }
  add(name.c_str(), value.c_str(), params);
  return true;
}

bool MimeHeaderList::readFrom(zizIStream& in) {
  std::streambuf* sb = in.inBuffer();
  if (!sb) return false;
  std::string line;
  for (;;) {
    bool overlong = false;
    if (!readLine(sb, line, &overlong)) return overlong ? false : count() > 0;
    if (count() >= kMimeMaxHeaders) return false;
    if (!parseLine(line.c_str())) break;
  }
  return count() > 0;
}

std::string MimeHeaderList::text() const {
  std::string out;
  for (int i = 0; i < count(); ++i) {
    const MimeHeader& h = at(i);
    out += h.name.c_str();
    out += ": ";
    out += h.value.c_str();
    if (h.params) {
      for (int k = 0; k < h.params->count(); ++k) {
        const dsStringPair* pair = h.params->entry(k);
        out += "; ";
        out += pair->key.c_str();
        out += "=\"";
        out += pair->value.c_str();
        out += "\"";
      }
    }
    out += "\r\n";
  }
  return out;
}

void MimeHeaderList::writeTo(zizOStream& out) const {
  std::string t = text();
  out.write(t.data(), static_cast<int64_t>(t.size()));
}

void MimeHeaderList::clear() {
  for (int i = 0; i < count(); ++i) {
    MimeHeader* h = static_cast<MimeHeader**>(m_entries.at(i))[0];
    delete h->params;
    delete h;
  }
  m_entries.reset();
}

zizCSBuf mime_random_boundary() {
  const int n = static_cast<int>(sizeof kBoundaryChars) - 1;  // 72
  const int limit = 256 / n * n;                              // no bias
  char out[kBoundaryLength + 1];
  int filled = 0;
  std::random_device fallback;
  while (filled < kBoundaryLength) {
    unsigned char bytes[64];
    ssize_t got = getrandom(bytes, sizeof bytes, 0);
    if (got <= 0) {
      for (auto& b : bytes) b = static_cast<unsigned char>(fallback());
      got = sizeof bytes;
    }
    for (ssize_t i = 0; i < got && filled < kBoundaryLength; ++i)
      if (bytes[i] < limit) out[filled++] = kBoundaryChars[bytes[i] % n];
  }
  out[kBoundaryLength] = '\0';
  return zizCSBuf(out);
}

// ---- MultipartOutputStream --------------------------------------------------------

MultipartOutputStream::~MultipartOutputStream() {
  if (m_encoding) m_encoder.finish();
}

void MultipartOutputStream::open(zizOStream* raw, const char* boundary) {
  m_raw = raw;
  m_rawFormat = raw ? raw->format() : nullptr;
  m_boundary = boundary ? zizCSBuf(boundary) : mime_random_boundary();
  m_encoder.open(raw ? raw->outBuffer() : nullptr, 4096);
  m_encoding = false;
  m_topWritten = false;
  clearState(kZizStateEnd | kZizStateForm | kZizStateBroken);
  setOutBuffer(raw ? raw->outBuffer() : nullptr);
  zizDevice::open(m_rawFormat ? m_rawFormat : zizTextFormat());
}

void MultipartOutputStream::toRaw() {
  if (m_encoding && !m_encoder.finish() && m_raw) m_raw->setState(kZizStateBroken);
  m_encoding = false;
  setOutBuffer(m_raw ? m_raw->outBuffer() : nullptr);
}

bool MultipartOutputStream::beginPart(MimeHeaderList* headers, bool base64) {
  if (!m_raw) return false;
  toRaw();
  if (!m_topWritten && m_topHeaders) {
    for (int i = 0; i < m_topHeaders->count(); ++i) {
      MimeHeader& h = m_topHeaders->entry(i);
      if (!h.name.equalsText("content-type")) continue;
      if (!h.params) h.params = new dsStringPairMap;
      bool has = false;
      for (int k = 0; k < h.params->count() && !has; ++k)
        has = lowerText(h.params->entry(k)->key.c_str()) == "boundary";
      if (!has) h.params->set("boundary", m_boundary);
      break;
    }
    m_topHeaders->writeTo(*m_raw);
  }
  m_topWritten = true;
  if (base64 && headers) headers->add("content-transfer-encoding", "BASE64", nullptr);
  std::string open = std::string("\r\n--") + m_boundary.c_str() + "\r\n";
  m_raw->write(open.data(), static_cast<int64_t>(open.size()));
  if (headers) headers->writeTo(*m_raw);
  m_raw->write("\r\n", 2);
  if (base64) {
    m_raw->flush();
    m_encoder.open(m_raw->outBuffer(), 4096);
    setOutBuffer(&m_encoder);
    m_encoding = true;
  }
  return m_raw->good();
}

bool MultipartOutputStream::endPart(bool last) {
  if (!m_raw) return false;
  toRaw();
  if (last) {
    std::string close = std::string("\r\n--") + m_boundary.c_str() + "--\r\n";
    m_raw->write(close.data(), static_cast<int64_t>(close.size()));
    m_raw->flush();
    zizDevice::close();
  }
  return m_raw->good();
}

// ---- MultipartInputStream ------------------------------------------------------------

void MultipartInputStream::readPart() {
  clearState(kZizStateEnd | kZizStateForm | kZizStateBroken);
  setInBuffer(&m_parts);
  zizDevice::open(zizTextFormat());
}

bool MultipartInputStream::open(zizIStream* raw, const char* boundary) {
  m_parts.open(raw ? raw->inBuffer() : nullptr, boundary);
  m_decoder.open(&m_parts, 4096);
  readPart();
  // What stands before the first delimiter is no part.
  return nextPart();
}

void MultipartInputStream::decodeBase64() {
  m_decoder.open(&m_parts, 4096);
  setInBuffer(&m_decoder);
}

bool MultipartInputStream::nextPart() {
  m_skipping = true;
  bool more = m_parts.nextPart();
  m_skipping = false;
  if (!more) {
    setState(kZizStateEnd);
    return false;
  }
  readPart();
  return true;
}
