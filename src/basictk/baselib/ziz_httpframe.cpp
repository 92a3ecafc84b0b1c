/*
 * Settles how a response body is delimited and decodes the chunked coding as its bytes arrive.
 * http_body_frame picks the framing from the request kind, the status and two head values, and the
 * decoder is meant for kChunked. The decoder cycles through size line, data and the line end after
 * the data until a size of zero leads to the trailer. Its step, remaining count and half-read line
 * stay in the object between calls and are not reset, so one object serves one body.
 */
#include "basictk/baselib/ziz_httpframe.h"

#include <cctype>
#include <cstring>

namespace {

std::string lowerTrimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  std::string out = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

HttpBodyFrame http_body_frame(bool headRequest, int status, const char* transferEncoding, int64_t contentLength) {
  HttpBodyFrame f;
  if (headRequest || (status >= 100 && status < 200) || status == 204 || status == 304) {
    f.kind = HttpFraming::kNone;
    return f;
  }
  if (transferEncoding) {
    // Only "chunked" alone is ours; "identity" entries (an old spelling of
    // none) are passed over.
    bool chunked = false, other = false;
    const std::string all = transferEncoding;
    size_t at = 0;
    while (at <= all.size()) {
      size_t comma = all.find(',', at);
      std::string coding = lowerTrimmed(all.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      at = comma == std::string::npos ? all.size() + 1 : comma + 1;
      if (coding.empty() || coding == "identity") continue;
      // A second "chunked" counts as other, so "chunked, chunked" is refused just like "gzip,
      // chunked", while "identity, chunked" is decoded.
      if (coding == "chunked" && !chunked) chunked = true;
      else other = true;
    }
    if (other) f.kind = HttpFraming::kRefused;
    else if (chunked) f.kind = HttpFraming::kChunked;
    // A value of only empty or identity entries falls through to the Content-Length.
    if (other || chunked) return f;
  }
  if (contentLength >= 0) {
    f.kind = HttpFraming::kLength;
    f.length = contentLength;
  }
  return f;
}

bool HttpChunkDecoder::fail(const char* why) {
  m_status = kBad;
  m_failure = why;
  return false;
}

// "size[;extensions]": the size in hex, at most 15 digits.
bool HttpChunkDecoder::sizeLine(const std::string& line) {
  size_t i = 0;
  int64_t size = 0;
  while (i < line.size() && hexDigit(line[i]) >= 0) {
    // Fifteen digits fill at most 60 bits, so the signed size cannot overflow. "1a;x=y" gives 1 *
    // 16 + 10 = 26.
    if (i == 15) return fail("a chunk size of more than 15 hex digits");
    size = size * 16 + hexDigit(line[i]);
    ++i;
  }
  if (i == 0) return fail("a chunk size line without a size");
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] != ';') return fail("a chunk size line with bytes after the size");
  m_left = size;
  m_step = size == 0 ? kTrailer : kData;
  return true;
}

// "5\r\nhello\r\n0\r\n\r\n" uses all 15 bytes, appends "hello" and ends in kDone.
size_t HttpChunkDecoder::feed(const char* in, size_t n, std::string& out) {
  size_t used = 0;
  while (used < n && m_status == kMore) {
    if (m_step == kData) {
      size_t take = n - used;
      if (static_cast<uint64_t>(take) > static_cast<uint64_t>(m_left)) take = static_cast<size_t>(m_left);
      out.append(in + used, take);
      used += take;
      m_left -= static_cast<int64_t>(take);
      m_decoded += static_cast<int64_t>(take);
      if (m_left == 0) m_step = kDataEnd;
      continue;
    }
    // A line: the size line, the end of a chunk's data, or a trailer line.
    const char* nl = static_cast<const char*>(std::memchr(in + used, '\n', n - used));
    const size_t piece = nl ? static_cast<size_t>(nl - (in + used)) : n - used;
    // Tested before appending, so m_line stays bounded even when a line trickles in over many
    // calls. The CR counts, the LF does not.
    if (m_line.size() + piece > kMaxLine) {
      fail("a chunk line beyond 4096 bytes");
      break;
    }
    m_line.append(in + used, piece);
    used += piece;
    if (!nl) break;
    ++used;  // the LF
    if (m_step == kTrailer) m_trailerBytes += m_line.size() + 1;
    if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
    const std::string line = m_line;
    m_line.clear();
    if (m_step == kSizeLine) {
      sizeLine(line);
    } else if (m_step == kDataEnd) {
      if (!line.empty()) fail("chunk data longer than its size");
      else m_step = kSizeLine;
    } else if (line.empty()) {
      // The empty line ends the body; trailer fields before it are dropped.
      m_status = kDone;
    } else if (m_trailerBytes > kMaxTrailer) {
      fail("a chunk trailer beyond 64 KiB");
    }
  }
  return used;
}
