/*
 * Parses and writes HTTP request and response heads. A head line is split into a lower-case name
 * and a value, then offered to the general group, the request or response group and the entity
 * group in turn; a name that none of them knows lands in the extension list. Writing runs the same
 * groups in the same order after the first line. The word helpers at the top do the text splitting
 * and answer an empty string rather than fail. HttpResponse::readFrom drives the reading side: it
 * resets the response, takes the status line, then header lines up to the empty one.
 */
#include "basictk/baselib/ziz_httphead.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/ziz_base64.h"
#include "basictk/baselib/ziz_http_int.h"

const char kHttpUserAgent[] = "Mozilla/4.7 [en] (X11; U; SunOS 5.6 sun4u)";

namespace zizhttp {

namespace {
// The test of c comes first because strchr also finds the terminating null, which would let the
// scans run past the end of the text.
bool isDelimiter(char c, const char* delimiters) { return c && std::strchr(delimiters, c) != nullptr; }
// Start and end of word n; false when there is none.
bool findWord(const char* text, int n, const char* d, const char** start, const char** end) {
  // A null text or a negative n has no words, so the public helpers may be called with either.
  if (!text || n < 0) return false;
  const char* p = text;
  for (int i = 0;; ++i) {
    while (isDelimiter(*p, d)) ++p;
    if (!*p) return false;
    const char* e = p;
    while (*e && !isDelimiter(*e, d)) ++e;
    if (i == n) {
      *start = p;
      *end = e;
      return true;
    }
    p = e;
  }
}
}  // namespace

std::string word(const char* text, int n, const char* d) {
  const char *s, *e;
  if (!findWord(text, n, d, &s, &e)) return std::string();
  return std::string(s, e);
}

std::string wordsFrom(const char* text, int n, const char* d) {
  const char *s, *e;
  if (!findWord(text, n, d, &s, &e)) return std::string();
  // last moves only past non-delimiters, so inner delimiters stay and trailing ones go: from word
  // 1 on, "a b  c " gives "b  c".
  const char* last = e;
  for (const char* p = e; *p; ++p)
    if (!isDelimiter(*p, d)) last = p + 1;
  return std::string(s, last);
}

int wordCount(const char* text, const char* d) {
  int n = 0;
  const char* p = text ? text : "";
  for (;;) {
    while (isDelimiter(*p, d)) ++p;
    if (!*p) return n;
    ++n;
    while (*p && !isDelimiter(*p, d)) ++p;
  }
}

std::string lower(const std::string& text) {
  std::string out(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace zizhttp

using namespace zizhttp;

namespace {

bool oneOf(const zizCSBuf& name, const char* const* names) {
  for (const char* const* n = names; *n; ++n)
    if (name.equalsText(*n)) return true;
  return false;
}

void line(std::string& out, const char* label, const char* value) {
  out += label;
  out += value;
  out += "\r\n";
}

// HTTP dates travel in GMT.
std::string dateText(const zizTime& t) { return zizTime::httpDate(t).c_str(); }

void parseDate(const zizCSBuf& value, HttpOptional<zizTime>& slot) {
  zizTime t;
  // A date that does not parse leaves the slot untouched, and the header still counts as
  // recognized.
  if (zizTime::parse(value.c_str(), t)) slot.set(t);
}

// A decimal length: "not a number" reads as 0; a negative value or one
// beyond 63 bits is refused.
bool parseLength(const char* text, int64_t* out) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '-') return false;
  if (!std::isdigit(static_cast<unsigned char>(*text))) {
    *out = 0;
    return true;
  }
  // strtoll sets errno only on failure, so a stale ERANGE from an earlier call would otherwise
  // refuse a good length.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno == ERANGE || v < 0) return false;
  *out = v;
  return true;
}

// These tables hold lower-case names and end with null, which is where oneOf stops. A listed name
// is claimed by its group even when no field keeps its value: "via" is recognized and dropped, and
// does not reach the extension list.
const char* const kGeneralNames[] = {"cache-control", "connection", "date", "pragma", "transfer-encoding",
                                     "upgrade", "via", nullptr};
const char* const kRequestNames[] = {"accept", "accept-charset", "accept-encoding", "accept-language",
                                     "authorization", "from", "host", "if-modified-since", "if-match",
                                     "if-none-match", "if-range", "if-unmodified-since", "max-forwards",
                                     "proxy-authorisztion", "range", "referer", "user-agent", nullptr};
const char* const kResponseNames[] = {"age", "location", "proxy-authenticate", "public", "retry-after",
                                      "server", "vary", "warning", "www-authenticate", nullptr};
const char* const kEntityNames[] = {"allow", "content-base", "content-encoding", "content-language",
                                    "content-length", "content-location", "content-md5", "content-range",
                                    "content-type", "etag", "expires", "last-modified", nullptr};

const char kBlanks[] = " \t\n";

// Only a Basic challenge of the form realm="..." keeps its realm.
void parseChallenge(const zizCSBuf& value, HttpOptional<zizCSBuf>& realm) {
  if (lower(word(value.c_str(), 0, kBlanks)) != "basic") return;
  std::string params = wordsFrom(value.c_str(), 1, kBlanks);
  std::string low = lower(params);
  const char head[] = "realm=\"";
  // sizeof head counts the terminating null, so at least 8 characters are required: the 7 of the
  // prefix plus a closing quote. This keeps the opening quote from passing as the closing one.
  if (low.size() < sizeof head || low.compare(0, sizeof head - 1, head) != 0 || low.back() != '"') return;
  // The realm is cut from params, not from the lowered copy, so its case survives: Basic realm="My
  // Docs" gives My Docs. An empty pair of quotes sets an empty realm.
  realm.set(buf(word(params.c_str(), 1, "\"")));
}

}  // namespace

// ---- General -------------------------------------------------------------------

void HttpGeneralHeaders::reset() {
  date.clear();
  pragma.clear();
  transferEncoding.clear();
}

bool HttpGeneralHeaders::parse(const zizCSBuf& name, const zizCSBuf& value) {
  if (!oneOf(name, kGeneralNames)) return false;
  if (name.equalsText("date")) parseDate(value, date);
  else if (name.equalsText("pragma")) pragma.set(value);
  else if (name.equalsText("transfer-encoding")) transferEncoding.set(value);
  return true;
}

void HttpGeneralHeaders::appendTo(std::string& out) const {
  if (date.present()) line(out, "Date: ", dateText(date.value()).c_str());
  if (pragma.present()) line(out, "Pragma: ", pragma.value().c_str());
  if (transferEncoding.present()) line(out, "Transfer-encoding: ", transferEncoding.value().c_str());
}

// ---- Request -------------------------------------------------------------------

void HttpRequestHeaders::reset() {
  host.clear();
  userAgent.clear();
  clearAuthorization();
}

void HttpRequestHeaders::setAuthorization(const zizCSBuf& user, const zizCSBuf& password) {
  m_user = user;
  m_password = password;
  m_authorization = true;
}

// The stored user and password are emptied along with the flag, so no credentials linger after a
// reset.
void HttpRequestHeaders::clearAuthorization() {
  m_user = zizCSBuf();
  m_password = zizCSBuf();
  m_authorization = false;
}

bool HttpRequestHeaders::parse(const zizCSBuf& name, const zizCSBuf& value) {
  if (!oneOf(name, kRequestNames)) return false;
  if (name.equalsText("host")) {
    host.set(value);
  } else if (name.equalsText("user-agent")) {
    userAgent.set(value);
  } else if (name.equalsText("authorization")) {
    // Another scheme is accepted as a known header but changes nothing, so earlier credentials
    // stay in place.
    if (lower(word(value.c_str(), 0, kBlanks)) != "basic") return true;
    zizCSBuf decoded;
    http_base64_decode_text(wordsFrom(value.c_str(), 1, kBlanks).c_str(), decoded);
    // Only the first colon separates: "ann:x:y" gives user "ann" and password "x:y", because
    // wordsFrom keeps inner delimiters.
    setAuthorization(buf(word(decoded.c_str(), 0, ":")), buf(wordsFrom(decoded.c_str(), 1, ":")));
  }
  return true;
}

void HttpRequestHeaders::appendTo(std::string& out) const {
  if (userAgent.present()) line(out, "User-Agent: ", userAgent.value().c_str());
  if (host.present()) line(out, "Host: ", host.value().c_str());
  if (m_authorization) {
    std::string pair = std::string(m_user.c_str()) + ":" + m_password.c_str();
    line(out, "Authorization: Basic ", http_base64_text(pair.c_str()).c_str());
  }
}

// ---- Response ------------------------------------------------------------------

void HttpResponseHeaders::reset() {
  location.clear();
  server.clear();
  realm.clear();
}

bool HttpResponseHeaders::parse(const zizCSBuf& name, const zizCSBuf& value) {
  if (!oneOf(name, kResponseNames)) return false;
  if (name.equalsText("location")) location.set(value);
  else if (name.equalsText("server")) server.set(value);
  else if (name.equalsText("www-authenticate")) parseChallenge(value, realm);
  return true;
}

// The realm is read from a challenge but not written back.
void HttpResponseHeaders::appendTo(std::string& out) const {
  if (location.present()) line(out, "Location: ", location.value().c_str());
  if (server.present()) line(out, "Server: ", server.value().c_str());
}

// ---- Entity --------------------------------------------------------------------

void HttpEntityHeaders::reset() {
  contentLength.clear();
  contentType.clear();
  lastModified.clear();
}

// False has two meanings here: the name is not an entity header, or its length was refused. Only
// bad tells them apart, and it is set but not cleared here, so the caller must start it at false.
bool HttpEntityHeaders::parse(const zizCSBuf& name, const zizCSBuf& value, bool* bad) {
  if (!oneOf(name, kEntityNames)) return false;
  if (name.equalsText("content-length")) {
    int64_t n = 0;
    if (!parseLength(value.c_str(), &n)) {
      if (bad) *bad = true;
      return false;
    }
    contentLength.set(n);
  } else if (name.equalsText("content-type")) {
    contentType.set(value);
  } else if (name.equalsText("last-modified")) {
    parseDate(value, lastModified);
  }
  return true;
}

void HttpEntityHeaders::appendTo(std::string& out) const {
  if (contentLength.present()) {
    // A signed 64-bit number needs at most 20 characters and the null, so 32 bytes are enough.
    char number[32];
    std::snprintf(number, sizeof number, "%" PRId64, contentLength.value());
    line(out, "Content-Length: ", number);
  }
  if (contentType.present()) line(out, "Content-Type: ", contentType.value().c_str());
  if (lastModified.present()) line(out, "Last-Modified: ", dateText(lastModified.value()).c_str());
}

// ---- Extension list --------------------------------------------------------------

void HttpHeaderList::appendTo(std::string& out) const {
  for (const auto& item : m_items) {
    out += item.first.c_str();
    out += ": ";
    out += item.second.c_str();
    out += "\r\n";
  }
}

// The first match wins when a name occurs more than once. The answer points into the list, so it
// must not be used after the entry is gone.
const zizCSBuf* HttpHeaderList::find(const char* name) const {
  for (const auto& item : m_items)
    if (item.first.equalsText(name)) return &item.second;
  return nullptr;
}

bool http_split_header_line(const zizCSBuf& text, zizCSBuf& name, zizCSBuf& value) {
  // There must be a name and at least one character after the colon, else the line is refused.
  if (wordCount(text.c_str(), ":") < 2) return false;
  name = buf(lower(word(text.c_str(), 0, ":")));
  value = buf(wordsFrom(text.c_str(), 1, ": "));
  return true;
}

// ---- Request head ------------------------------------------------------------------

HttpRequest::HttpRequest() : version("HTTP/1.0") {}

// All three fields are overwritten even on failure; "GET /" sets method and path, empties version
// and answers false.
bool HttpRequest::parseFirstLine(const zizCSBuf& text) {
  method = buf(word(text.c_str(), 0, " "));
  path = buf(word(text.c_str(), 1, " "));
  version = buf(word(text.c_str(), 2, " "));
  return !version.isEmptyBuf();
}

namespace {

// The general group first, then the head's own group, then the entity
// group; any other name goes to the extension list.
template <class Middle>
bool dispatchHeader(HttpGeneralHeaders& general, Middle& middle, HttpEntityHeaders& entity,
                    HttpHeaderList& extensions, const zizCSBuf& name, const zizCSBuf& value) {
  bool bad = false;
  // The first group that claims the name ends the chain, so the order decides who gets it.
  if (general.parse(name, value) || middle.parse(name, value) || entity.parse(name, value, &bad)) return true;
  // Without this check a refused Content-Length would pass as an unknown header and be stored in
  // the extension list.
  if (bad) return false;
  extensions.append(name, value);
  return true;
}

}  // namespace

bool HttpRequest::parseHeader(const zizCSBuf& name, const zizCSBuf& value) {
  return dispatchHeader(general, request, entity, extensions, name, value);
}

// Only the header groups are emptied; method, path and version keep their values.
void HttpRequest::reset() {
  general.reset();
  request.reset();
  entity.reset();
  extensions.clear();
}

std::string HttpRequest::headText() const {
  std::string out;
  out += method.c_str();
  out += ' ';
  out += path.c_str();
  out += ' ';
  out += version.c_str();
  out += "\r\n";
  general.appendTo(out);
  request.appendTo(out);
  entity.appendTo(out);
  extensions.appendTo(out);
  // The empty line ends the head and must follow the last header.
  out += "\r\n";
  return out;
}

void HttpRequest::writeTo(zizOStream& out) const {
  std::string text = headText();
  out.write(text.data(), static_cast<int64_t>(text.size()));
}

// ---- Response head -------------------------------------------------------------------

HttpResponse::HttpResponse() = default;

bool HttpResponse::parseStatusLine(const zizCSBuf& text) {
  version = buf(word(text.c_str(), 0, " "));
  std::string code = word(text.c_str(), 1, " ");
  long v = 0;
  // Anything but a whole number from 1 to 999 becomes 0, which marks the line as bad. "HTTP/1.0
  // 404 Not Found" gives 404 and the reason "Not Found"; a missing reason is accepted.
  status = zizParseWholeLong(code.c_str(), &v) && v > 0 && v < 1000 ? static_cast<int32_t>(v) : 0;
  reason = buf(wordsFrom(text.c_str(), 2, " "));
  return status != 0;
}

bool HttpResponse::parseHeader(const zizCSBuf& name, const zizCSBuf& value) {
  return dispatchHeader(general, response, entity, extensions, name, value);
}

void HttpResponse::reset() {
  status = 0;
  lengthGiven = false;
  version = zizCSBuf();
  reason = zizCSBuf();
  general.reset();
  response.reset();
  entity.reset();
  extensions.clear();
}

namespace {

// One line up to LF, without the LF and without anything from its first CR
// on. False at the end of the input before a LF, or for an overlong line.
bool readHeadLine(std::streambuf* sb, std::string& out) {
  typedef std::streambuf::traits_type Traits;
  out.clear();
  for (;;) {
    // Bytes are taken one at a time from the buffer, so nothing beyond the LF is consumed and the
    // body's first byte is still there after the head.
    Traits::int_type c = sb->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) return false;
    char ch = Traits::to_char_type(c);
    if (ch == '\n') break;
    // Tested after the LF check, so a line of exactly kHttpMaxHeadLine bytes still passes. The CR
    // counts towards it.
    if (out.size() >= static_cast<size_t>(kHttpMaxHeadLine)) return false;
    out += ch;
  }
  // A line holding only a CR has no word and becomes empty, which is how the end of the head is
  // recognized.
  out = word(out.c_str(), 0, "\r");
  return true;
}

}  // namespace

// On false the response may be partly filled, since headers are stored as they are read; only true
// means a complete head.
bool HttpResponse::readFrom(zizIStream& in) {
  reset();
  std::streambuf* sb = in.inBuffer();
  if (!sb || !in.good()) return false;
  std::string text;
  if (!readHeadLine(sb, text) || !parseStatusLine(buf(text))) return false;
  for (int lines = 0;; ++lines) {
    // The count starts at 0 and is tested before the read, which allows kHttpMaxHeadLines headers
    // plus the closing empty line.
    if (lines > kHttpMaxHeadLines || !readHeadLine(sb, text)) return false;
    if (text.empty()) return true;
    zizCSBuf name, value;
    if (!http_split_header_line(buf(text), name, value) || !parseHeader(name, value)) return false;
    // Keeps a given length of 0 distinct from no length at all.
    lengthGiven = entity.contentLength.present();
  }
}
