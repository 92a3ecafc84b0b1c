#include "basictk/baselib/ziz_mimebuf.h"

#include <cstring>

#include "basictk/baselib/ziz_base64.h"

namespace {
constexpr size_t kReadPiece = 65536;
typedef std::streambuf::traits_type Traits;
}  // namespace

// ---- zizTextStreamBuf ----------------------------------------------------------------

void zizTextStreamBuf::open(std::streambuf* source, const char* boundary) {
  m_source = source;
  m_boundary = std::string("--") + (boundary ? boundary : "");
  m_data.clear();
  m_pos = 0;
  m_sourceEnded = !source;
  m_ended = m_final = m_truncated = false;
  m_atStart = true;
  setg(nullptr, nullptr, nullptr);
}

void zizTextStreamBuf::compact() {
  if (m_pos > 0 && m_pos >= m_data.size() / 2) {
    m_data.erase(0, m_pos);
    m_pos = 0;
  }
}

bool zizTextStreamBuf::fill(size_t want) {
  while (m_data.size() - m_pos < want) {
    if (m_sourceEnded) return false;
    compact();
    size_t at = m_data.size();
    m_data.resize(at + kReadPiece);
    std::streamsize got = m_source->sgetn(&m_data[at], static_cast<std::streamsize>(kReadPiece));
    m_data.resize(at + static_cast<size_t>(got > 0 ? got : 0));
    if (got <= 0) m_sourceEnded = true;
  }
  return true;
}

size_t zizTextStreamBuf::findDelimiter(size_t from, bool* sure) {
  *sure = true;
  const size_t end = m_data.size();
  const size_t b = m_boundary.size();
  auto matchAt = [&](size_t at) -> int {  // 1 match, 0 no, -1 needs more
    size_t have = end - at;
    size_t n = have < b ? have : b;
    if (std::memcmp(&m_data[at], m_boundary.data(), n) != 0) return 0;
    return n == b ? 1 : -1;
  };
  if (m_atStart && from == m_pos) {
    int r = matchAt(from);
    if (r != 0) {
      *sure = r == 1;
      return from;
    }
  }
  for (size_t i = from; i < end; ++i) {
    const void* hit = std::memchr(&m_data[i], '\n', end - i);
    if (!hit) {
      // A CR at the very end may begin "CR LF --".
      if (m_data[end - 1] == '\r') {
        *sure = false;
        return end - 1;
      }
      return std::string::npos;
    }
    size_t lf = static_cast<size_t>(static_cast<const char*>(hit) - m_data.data());
    size_t start = lf > from && m_data[lf - 1] == '\r' ? lf - 1 : lf;
    if (lf + 1 >= end) {
      *sure = false;
      return start;
    }
    int r = matchAt(lf + 1);
    if (r == 1) return start;
    if (r == -1) {
      *sure = false;
      return start;
    }
    i = lf;
  }
  return std::string::npos;
}

void zizTextStreamBuf::endPart(size_t at) {
  // at: where the delimiter starts; skip it and the rest of its line.
  size_t p = at;
  if (m_data[p] == '\r') ++p;
  if (m_data[p] == '\n') ++p;
  p += m_boundary.size();
  m_pos = p;
  m_ended = true;
  m_atStart = false;
  setg(nullptr, nullptr, nullptr);
  if (fill(2) && m_data.compare(m_pos, 2, "--") == 0) {
    m_final = true;
    return;
  }
  // Transport padding, then the line end.
  for (;;) {
    if (!fill(1)) {
      m_truncated = true;
      m_final = true;
      return;
    }
    char c = m_data[m_pos++];
    if (c == '\n') return;
  }
}

zizTextStreamBuf::int_type zizTextStreamBuf::underflow() {
  if (m_ended) return Traits::eof();
  if (gptr() && gptr() < egptr()) return Traits::to_int_type(*gptr());
  if (!m_source) return Traits::eof();
  m_pos = static_cast<size_t>(gptr() ? gptr() - m_data.data() : static_cast<std::ptrdiff_t>(m_pos));
  for (;;) {
    fill(m_boundary.size() + 2);
    if (m_pos >= m_data.size()) {
      // The source ended inside the part.
      m_truncated = m_ended = m_final = true;
      return Traits::eof();
    }
    bool sure = true;
    size_t at = findDelimiter(m_pos, &sure);
    if (at == m_pos && sure) {
      endPart(at);
      return Traits::eof();
    }
    if (at == m_pos && !sure) {
      // Too few bytes to tell: read on, or deliver them when the source ended.
      size_t have = m_data.size() - m_pos;
      fill(have + 1);
      if (m_data.size() - m_pos > have) continue;
      at = std::string::npos;
    }
    size_t stop = at == std::string::npos ? m_data.size() : at;
    m_atStart = false;
    char* base = &m_data[0];
    setg(base + m_pos, base + m_pos, base + stop);
    m_pos = stop;
    return Traits::to_int_type(*gptr());
  }
}

bool zizTextStreamBuf::nextPart() {
  while (!m_ended) {
    setg(nullptr, nullptr, nullptr);
    if (Traits::eq_int_type(underflow(), Traits::eof())) break;
  }
  if (m_final || !m_ended) return false;
  m_ended = false;
  return true;
}

// ---- zizEncodedStreamBuf ----------------------------------------------------------------

zizEncodedStreamBuf::~zizEncodedStreamBuf() {
  if (m_other && pending() > 0) finish();
}

void zizEncodedStreamBuf::open(std::streambuf* other, int chunkSize) {
  m_other = other;
  m_groups = chunkSize > 0 ? (chunkSize - 1) / 3 + 1 : 1;
  m_raw.assign(static_cast<size_t>(3 * m_groups), '\0');
  m_encoded.assign(static_cast<size_t>(4 * m_groups + 1), '\0');
  m_decoded.clear();
  m_carry.clear();
  m_bad = false;
  setp(&m_raw[0], &m_raw[0] + m_raw.size());
  setg(nullptr, nullptr, nullptr);
}

bool zizEncodedStreamBuf::encode(int64_t count) {
  if (count <= 0) return true;
  int64_t n = http_base64_encode(pbase(), count, &m_encoded[0]);
  bool ok = m_other && m_other->sputn(m_encoded.data(), n) == n;
  int64_t rest = pending() - count;
  if (rest > 0) std::memmove(&m_raw[0], pbase() + count, static_cast<size_t>(rest));
  setp(&m_raw[0], &m_raw[0] + m_raw.size());
  pbump(static_cast<int>(rest));
  return ok;
}

bool zizEncodedStreamBuf::finish() {
  if (!m_other) return false;
  bool ok = encode(pending());
  return m_other->pubsync() == 0 && ok;
}

int zizEncodedStreamBuf::sync() {
  if (!m_other) return -1;
  bool ok = encode(pending() / 3 * 3);
  return ok && m_other->pubsync() == 0 ? 0 : -1;
}

zizEncodedStreamBuf::int_type zizEncodedStreamBuf::overflow(int_type c) {
  if (!m_other) return Traits::eof();
  if (Traits::eq_int_type(c, Traits::eof())) {
    encode(pending());
    return Traits::eof();
  }
  if (!encode(pending() / 3 * 3)) return Traits::eof();
  *pptr() = Traits::to_char_type(c);
  pbump(1);
  return c;
}

zizEncodedStreamBuf::int_type zizEncodedStreamBuf::underflow() {
  if (gptr() && gptr() < egptr()) return Traits::to_int_type(*gptr());
  if (!m_other || m_bad) return Traits::eof();
  const size_t chunk = static_cast<size_t>(4 * m_groups);
  std::string text;
  for (;;) {
    text.assign(chunk, '\0');
    std::streamsize got = m_other->sgetn(&text[0], static_cast<std::streamsize>(chunk));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    // Line breaks are dropped here so that groups can be counted.
    for (char ch : text)
      if (ch != '\r' && ch != '\n') m_carry += ch;
    size_t whole = m_carry.size() / 4 * 4;
    if (got <= 0 && whole != m_carry.size()) m_bad = true;  // ends inside a group
    if (whole > 0) {
      std::string groups = m_carry.substr(0, whole);
      m_carry.erase(0, whole);
      m_decoded.assign(whole / 4 * 3, '\0');
      int64_t n = static_cast<int64_t>(m_decoded.size());
      if (!http_base64_decode(groups.c_str(), &m_decoded[0], &n)) {
        m_bad = true;
        setg(nullptr, nullptr, nullptr);
        return Traits::eof();
      }
      m_decoded.resize(static_cast<size_t>(n));
      if (n > 0) {
        setg(&m_decoded[0], &m_decoded[0], &m_decoded[0] + n);
        return Traits::to_int_type(*gptr());
      }
    }
    if (got <= 0 || m_bad) {
      setg(nullptr, nullptr, nullptr);
      return Traits::eof();
    }
  }
}
