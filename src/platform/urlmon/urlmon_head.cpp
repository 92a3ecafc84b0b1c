/*
 * Measures the head at the front of received bytes, then splits it into a status, a field list and
 * a few values picked out of the fields. Neither function keeps state between calls, so a caller
 * can measure again as more bytes arrive. Parsing stops at the blank line, so bytes after it are
 * not read as fields.
 */
#include <cctype>
#include <cstring>
#include <strings.h>

#include "platform/urlmon/urlmon_int.h"

namespace {

std::string trim(const char* b, const char* e) {
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r')) --e;
  return std::string(b, e);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int64_t urlmon_head_end(const char* data, size_t size) {
  size_t limit = size < kUrlmonMaxHead ? size : kUrlmonMaxHead;
  for (size_t i = 0; i + 1 < limit; ++i) {
    if (data[i] != '\n') continue;
    if (data[i + 1] == '\n') return static_cast<int64_t>(i + 2);
    // For "HTTP/1.1 200 OK" followed by CR LF CR LF, the first LF is at index 16, CR at 17 and LF
    // at 18, so the result is 19.
    if (data[i + 1] == '\r' && i + 2 < limit && data[i + 2] == '\n') return static_cast<int64_t>(i + 3);
  }
  return size >= kUrlmonMaxHead ? -1 : 0;
}

bool urlmon_parse_head(const char* data, size_t size, UrlmonResponseHead& out) {
  // Old contents are cleared first; after a false return, out may still hold the part read so far.
  out = UrlmonResponseHead();
  if (size > kUrlmonMaxHead) return false;
  const char* p = data;
  const char* end = data + size;
  bool first = true;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* le = nl ? nl : end;
    const char* next = nl ? nl + 1 : end;
    const char* te = le > p && le[-1] == '\r' ? le - 1 : le;
    if (te == p) break;  // the blank line
    if (first) {
      // HTTP/d.d NNN [reason]
      std::string line(p, te);
      if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0 || !isDigit(line[5]) || line[6] != '.' ||
          !isDigit(line[7]) || line[8] != ' ' || !isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11]) ||
          (line.size() > 12 && line[12] != ' '))
        return false;
      out.status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
      if (out.status < 100) return false;
      out.statusLine = line;
      first = false;
    } else if (*p == ' ' || *p == '\t') {
      // A folded line continues the previous value.
      if (out.fields.empty()) return false;
      std::string more = trim(p, te);
      std::string& v = out.fields.back().second;
      if (!more.empty()) v += (v.empty() ? "" : " ") + more;
    } else {
      const char* colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(te - p)));
      if (!colon || colon == p) return false;
      // Bytes from 0x80 up fail here whether char is signed (negative, so below ' ') or unsigned
      // (above 127).
      for (const char* c = p; c < colon; ++c)
        if (*c <= ' ' || *c >= 127) return false;
      if (out.fields.size() >= kUrlmonMaxFields) return false;
      out.fields.emplace_back(std::string(p, colon), trim(colon + 1, te));
    }
    p = next;
  }
  if (first) return false;
  for (const auto& [name, value] : out.fields) {
    if (strcasecmp(name.c_str(), "Content-Length") == 0) {
      // Eighteen digits stay below the int64_t maximum of about 9.2e18, so the sum below cannot
      // overflow.
      if (value.empty() || value.size() > 18) return false;
      int64_t n = 0;
      for (char c : value) {
        if (!isDigit(c)) return false;
        n = n * 10 + (c - '0');
      }
      // A repeated length is accepted only when it gives the same number.
      if (out.contentLength >= 0 && out.contentLength != n) return false;
      out.contentLength = n;
    } else if (strcasecmp(name.c_str(), "Location") == 0) {
      // With several Location fields the last one wins.
      out.location = value;
    } else if (strcasecmp(name.c_str(), "Set-Cookie") == 0) {
      out.setCookies.push_back(value);
    } else if (strcasecmp(name.c_str(), "WWW-Authenticate") == 0) {
      if (value.size() >= 5 && strncasecmp(value.c_str(), "Basic", 5) == 0 &&
          (value.size() == 5 || value[5] == ' '))
        out.basicChallenge = true;
    }
  }
  return true;
}
