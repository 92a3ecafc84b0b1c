// HTTP response heads: the status line, header lines and the four header
// groups, read from a received head; what was read is written back out.
#include <string>

#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_httphead.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  // Heads written by the request writer's header groups, turned into replies.
  HttpRequest req;
  req.method = "GET";
  req.path = "/x";
  req.version = "HTTP/1.0";
  req.request.host.set("example.test");
  req.request.setAuthorization("user", "pass");
  req.entity.contentLength.set(12);
  req.entity.contentType.set("text/plain");
  req.extensions.append("X-Thing", "a: b");
  std::string text = req.headText();
  out.add("from-request", "HTTP/1.0 200 OK\r\n" + text.substr(text.find("\r\n") + 2));
  out.add("redirect",
          "HTTP/1.0 302 Moved  Away\r\nLocation:   /x  \r\nServer: s\r\n"
          "CONTENT-LENGTH: 12\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
          "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\nPragma: no-cache\r\n\r\nbody");
  out.add("challenge", "HTTP/1.0 401 No\nWWW-Authenticate: Basic realm=\"r\"\n\n");
  out.add("relative", "HTTP/1.0 301 Moved\r\nLocation: ../x/./y/..?z#f\r\n\r\n");
  out.add("bad-length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n");
  out.add("huge-length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n");
  out.add("no-status", "HTTP/1.0 x\r\n\r\n");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  zizStrStream sb(reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
  zizIStream in;
  zizStreamAttach(in, &sb, zizTextFormat());
  HttpResponse r;
  if (r.readFrom(in)) {
    std::string text;
    r.general.appendTo(text);
    r.response.appendTo(text);
    r.entity.appendTo(text);
    r.extensions.appendTo(text);
    r.extensions.find("content-type");
    zizCSBuf location;
    if (r.response.location.get(location)) http_resolve_location("h.test", 8080, "/a/b/c?q", location.c_str());
  }
  // Single lines through the splitter and the request side's groups.
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t nl = all.find('\n');
  zizCSBuf line(all.substr(0, nl == std::string::npos ? all.size() : nl).c_str());
  zizCSBuf name, value;
  HttpRequest req;
  req.parseFirstLine(line);
  if (http_split_header_line(line, name, value)) {
    req.parseHeader(name, value);
    req.headText();
  }
  return 0;
}
