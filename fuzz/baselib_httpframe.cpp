// HTTP body framing: the chunked coding as servers send it, in pieces cut
// where the input says, and references resolved against an https base.
// The decoder must end in one of its three states without ever growing
// beyond the body it decoded.
#include <cstdio>
#include <string>

#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_httpframe.h"
#include "zom_fuzz.h"

namespace {

std::string chunked(const std::string& body, size_t piece) {
  std::string out;
  for (size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    char size[32];
    std::snprintf(size, sizeof size, "%zx;n=%zu\r\n", part.size(), at);
    out += size + part + "\r\n";
  }
  return out + "0\r\nX-Trailer: t\r\n\r\n";
}

void seeds(ZomSeeds& out) {
  // The first byte picks the piece size of the feeding.
  out.add("small-chunks", "\x03" + chunked("hello, chunked world", 4));
  out.add("one-chunk", "\x40" + chunked(std::string(300, 'b'), 300));
  out.add("bare-lf", std::string("\x01") + "5\nhello\n0\n\n");
  out.add("bad-size", std::string("\x07") + "5\r\nhello\r\nzz\r\n");
  out.add("long-size", std::string("\x07") + "00000000000000000001\r\nx\r\n0\r\n\r\n");
  out.add("references", std::string("\x10") + "//h:1/a/../b/./c?q#f\n../x\n?y\nhttp://plain/\n");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const size_t piece = data[0] ? data[0] : 1;
  const char* in = reinterpret_cast<const char*>(data) + 1;
  const size_t n = size - 1;
  HttpChunkDecoder d;
  std::string body;
  size_t at = 0;
  while (at < n && d.status() == HttpChunkDecoder::kMore) {
    const size_t take = n - at < piece ? n - at : piece;
    const size_t used = d.feed(in + at, take, body);
    if (used > take) __builtin_trap();
    at += used;
    if (used < take) break;
  }
  if (body.size() > n || static_cast<int64_t>(body.size()) != d.decoded()) __builtin_trap();
  if ((d.status() == HttpChunkDecoder::kBad) == d.failure().empty()) __builtin_trap();
  // Each line as a Location against an https base, and as a coding.
  const std::string all(in, n);
  for (size_t from = 0; from < all.size();) {
    size_t nl = all.find('\n', from);
    const std::string line = all.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    from = nl == std::string::npos ? all.size() : nl + 1;
    const std::string to = http_resolve_reference("https", "h.test", 8443, "/a/b?q", line.c_str());
    http_scheme_step_allowed("https", to.c_str());
    http_body_frame(false, 200, line.c_str(), -1);
  }
  return 0;
}
