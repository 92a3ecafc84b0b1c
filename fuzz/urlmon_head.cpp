// The urlmon binding engine's response heads: the head end, the status and
// fields, and the cookies a head sets, stored and sent back.
#include <string>

#include "basictk/baselib/ziz_httphead.h"
#include "platform/urlmon/urlmon_int.h"
#include "zom_fuzz.h"

namespace {

// Each input is treated as the start of a reply: the end of the head is located, the head is
// parsed, and its cookies are stored for one host and path. Cookie headers are then built for a
// deeper path on that host and for a subdomain. The cookie calls take no store argument, so
// cookies may carry over between inputs.
void seeds(ZomSeeds& out) {
  // Header groups from the HTTP client's writer, turned into replies.
  HttpRequest req;
  req.method = "GET";
  req.path = "/x";
  req.version = "HTTP/1.0";
  req.request.host.set("example.test");
  req.entity.contentLength.set(12);
  req.entity.contentType.set("text/plain");
  std::string text = req.headText();
  // Drops the request line up to its CR LF and puts a status line in its place. The length field
  // says 12 while only the 4 bytes of "body" follow.
  out.add("from-request", "HTTP/1.0 200 OK\r\n" + text.substr(text.find("\r\n") + 2) + "body");
  out.add("redirect", "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n");
  // Bare LF line ends instead of CR LF.
  out.add("challenge", "HTTP/1.0 401 No\nWWW-Authenticate: Basic realm=\"r\"\n\n");
  // A cookie with a lifetime, one with an empty value that expires at once, and one without a
  // name.
  out.add("cookies",
          "HTTP/1.0 200 OK\r\nSet-Cookie: a=1; Path=/p; Max-Age=10\r\nSet-Cookie: b=; Max-Age=0\r\n"
          "Set-Cookie: =x\r\n\r\n");
  out.add("cookie-domains",
          "HTTP/1.0 200 OK\r\nSet-Cookie: d=1; Domain=.fuzz.test; Expires=Wed, 09 Jun 2100 10:18:14 GMT\r\n"
          "Set-Cookie: o=1; Domain=other.test\r\nSet-Cookie: e=1; expires=Thursday, 01-Jan-70 00:00:00 GMT\r\n\r\n");
  // A continuation line, then two length fields that disagree.
  out.add("folded", "HTTP/1.0 200 OK\r\nX-A: one\r\n  two\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n");
  // Twenty nines, beyond the range of a 64-bit integer.
  out.add("huge-length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 17) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  int64_t end = urlmon_head_end(text, size);
  UrlmonResponseHead head;
  // Without a found end the whole input is parsed as the head, so cut-off heads reach the parser
  // too.
  if (urlmon_parse_head(text, end > 0 ? static_cast<size_t>(end) : size, head)) {
    for (const std::string& c : head.setCookies) urlmon_cookie_store("www.fuzz.test", "/a/b", c);
    urlmon_cookie_header("www.fuzz.test", "/a/b/c");
    urlmon_cookie_header("deep.www.fuzz.test", "/a");
  }
  return 0;
}
