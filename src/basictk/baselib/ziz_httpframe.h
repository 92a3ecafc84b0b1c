// How an HTTP response body is delimited on the wire, for both HTTP
// clients (the socket client of this library and the browser streams):
// nothing (HEAD, 1xx, 204, 304), a Content-Length, the chunked transfer
// coding, or the server's close. The rules are RFC 9112 section 6.3's.
//
// We ask for HTTP/1.0, so a chunked answer comes only from a server that
// ignores that; it is decoded all the same, since storing its framing as
// content would be worse than refusing it. Any other transfer coding
// (gzip, compress, a coding we do not know) is refused: its bytes are not
// the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class HttpFraming {
  kNone,        // no body, whatever the head says
  kLength,      // exactly length bytes
  kChunked,     // the chunked coding: decode with HttpChunkDecoder
  kUntilClose,  // up to the server's close
  kRefused,     // a transfer coding we do not decode: no usable body
};

struct HttpBodyFrame {
  HttpFraming kind = HttpFraming::kUntilClose;
  int64_t length = -1;  // kLength only
};

// The frame of a response. transferEncoding: the Transfer-Encoding value
// (several fields joined by ","), null when there is none; contentLength -1
// when none was given. A Transfer-Encoding overrides a Content-Length.
HttpBodyFrame http_body_frame(bool headRequest, int status, const char* transferEncoding, int64_t contentLength);

// The chunked coding decoded as it arrives, in pieces of any size. Every
// line it reads is bounded (kMaxLine), a chunk size has at most 15 hex
// digits, and the trailer section is bounded too, so memory never grows
// with what a server sends beyond the body itself.
class HttpChunkDecoder {
 public:
  static constexpr size_t kMaxLine = 4096;
  static constexpr size_t kMaxTrailer = 64 * 1024;

  enum Status { kMore, kDone, kBad };

  // Decodes from the front of in, appending body bytes to out; answers how
  // many bytes of in it used. After the last chunk and the trailer
  // (kDone) nothing more is used; after kBad neither.
  size_t feed(const char* in, size_t n, std::string& out);
  Status status() const { return m_status; }
  // Why the coding is bad ("" unless kBad).
  const std::string& failure() const { return m_failure; }
  // Body bytes decoded so far.
  int64_t decoded() const { return m_decoded; }

 private:
  enum Step { kSizeLine, kData, kDataEnd, kTrailer };
  bool fail(const char* why);
  bool sizeLine(const std::string& line);
  Step m_step = kSizeLine;
  Status m_status = kMore;
  std::string m_line;       // the line being read (without its LF)
  int64_t m_left = 0;       // bytes of the current chunk still to come
  size_t m_trailerBytes = 0;
  int64_t m_decoded = 0;
  std::string m_failure;
};
