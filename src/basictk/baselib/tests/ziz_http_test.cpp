// The HTTP client: URL and escape operations, Base64, heads, and whole
// exchanges against a scripted peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <atomic>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "basictk/baselib/ziz_base64.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_httpsock.h"
#include "http_peer.h"

using httptest::HttpPeer;
using httptest::json;

namespace {

// Builds one member of the peer's JSON script, the path as key and the exact answer bytes as
// value. Callers join several members with commas.
std::string route(const std::string& path, const std::string& raw) {
  return json(path) + ": {\"raw\": " + json(raw) + "}";
}

// A missing stream gives an empty string. A read of 0 ends the loop after a failure just as after
// a normal end, so callers who care must ask bodyFailed() or timedOut() afterwards.
std::string readAll(HttpConnection& c) {
  std::string out;
  zizIStream* in = c.inputStream();
  if (!in) return out;
  char buffer[1000];
  for (;;) {
    int64_t n = in->read(buffer, sizeof buffer);
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// Writes the port out in full. http_host_value leaves port 80 out, so this matches for a peer on
// some other port.
std::string hostLine(const HttpPeer& peer) { return "Host: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n"; }

// What the client sends when a test sets no agent of its own. It is compared byte for byte, so a
// change of the default has to be made here too.
const char kAgent[] = "User-Agent: Mozilla/4.7 [en] (X11; U; SunOS 5.6 sun4u)\r\n";

// ---- URLs --------------------------------------------------------------------------

TEST(HttpUrl, SplitAndParse) {
  struct Case {
    const char* url;
    bool splits;
    const char* scheme;
    const char* host;
    int32_t port;  // after http_parse_url; 0 when it fails
    const char* path;
    const char* user;
    const char* password;
  };
  // An address in brackets may be followed by a port. Text such as "x" after the bracket still
  // splits but leaves no port, while an unclosed, empty or non-IPv6 bracket does not split.
  const Case kCases[] = {
      {"http://h:8080/a/b/", true, "http", "h", 8080, "/a/b/", "", ""},
      {"http://h", true, "http", "h", 80, "/", "", ""},
      {"http://h/", true, "http", "h", 80, "/", "", ""},
      {"HTTP://h/x", true, "HTTP", "h", 80, "/x", "", ""},
      {"https://h/x", true, "https", "h", 443, "/x", "", ""},
      {"ftp://h/x", true, "ftp", "h", 21, "/x", "", ""},
      {"gopher://h/x", true, "gopher", "h", 0, "/x", "", ""},
      {"http://h:0/x", true, "http", "h", 0, "/x", "", ""},
      {"http://h:abc/x", true, "http", "h", 0, "/x", "", ""},
      {"http://u:p@h/x", true, "http", "h", 80, "/x", "u", "p"},
      {"http://u@h:81/x?q=1", true, "http", "h", 81, "/x?q=1", "u", ""},
      {"http://[::1]:8642/x", true, "http", "::1", 8642, "/x", "", ""},
      {"https://u@[fe80::1:2]", true, "https", "fe80::1:2", 443, "/", "u", ""},
      {"http://[::1]x/", true, "http", "::1", 0, "/", "", ""},
      {"http://[::1:8642/", false, "", "", 0, "", "", ""},
      {"http://[]:80/", false, "", "", 0, "", "", ""},
      {"http://[h]:80/", false, "", "", 0, "", "", ""},
      {"http:", false, "", "", 0, "", "", ""},
      {"nothing", false, "", "", 0, "", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    zizCSBuf scheme, host, user, password, path;
    int32_t port = 0;
    // An ASSERT here ends the whole test, not just this row, so later rows go unchecked after a
    // mismatch.
    ASSERT_EQ(c.splits, http_split_url(c.url, scheme, host, port, user, password, path));
    if (!c.splits) continue;
    EXPECT_STREQ(c.scheme, scheme.c_str());
    EXPECT_STREQ(c.host, host.c_str());
    EXPECT_STREQ(c.path, path.c_str());
    EXPECT_STREQ(c.user, user.c_str());
    EXPECT_STREQ(c.password, password.c_str());
    // Writes into the same buffers as the split above, so those results have to be checked before
    // this call.
    bool parses = http_parse_url(c.url, scheme, host, port, path);
    // Port 0 doubles as the mark for a URL that must not parse, which covers ":0", ":abc" and
    // schemes with no known port.
    EXPECT_EQ(c.port != 0, parses);
    if (parses) {
      EXPECT_EQ(c.port, port);
      EXPECT_STREQ(c.host, host.c_str());  // never the user information
    }
  }
}

TEST(HttpUrl, SetUrlTakesHttpOnlyAndSplitsCredentials) {
  HttpSocketConnection c;
  EXPECT_TRUE(c.setUrl("HTTP://h:8080/a"));
  EXPECT_STREQ("h", c.host().c_str());
  EXPECT_EQ(8080, c.port());
  EXPECT_FALSE(c.setUrl("https://other/x"));
  EXPECT_FALSE(c.setUrl("http://other:0/x"));
  EXPECT_STREQ("h", c.host().c_str());  // a refused URL keeps the target
  EXPECT_FALSE(c.authenticates());
  // The user information is taken out of the URL and becomes the connection's credentials; the
  // host is "h2" alone.
  EXPECT_TRUE(c.setUrl("http://u:p@h2/x"));
  EXPECT_STREQ("h2", c.host().c_str());
  EXPECT_TRUE(c.authenticates());
  EXPECT_STREQ("u", c.user().c_str());
}

TEST(HttpUrl, MakeUrlAndHostValue) {
  EXPECT_STREQ("http://h/a", http_make_url("h", 80, "/a").c_str());
  // A path without a leading slash gets one, so "a" becomes "/a".
  EXPECT_STREQ("http://h:8080/a", http_make_url("h", 8080, "a").c_str());
  EXPECT_STREQ("h", http_host_value("h", 80).c_str());
  EXPECT_STREQ("h:8080", http_host_value("h", 8080).c_str());
  // An IPv6 address is held without brackets and gets them back here; otherwise its colons could
  // not be told from the one before the port.
  EXPECT_STREQ("[::1]:8642", http_host_value("::1", 8642).c_str());
  EXPECT_STREQ("http://[::1]/a", http_make_url("::1", 80, "/a").c_str());
  // Far longer than ordinary host names, so a cut at some fixed buffer size would show in the
  // comparison.
  std::string longName(700, 'n');
  EXPECT_EQ(longName + ":81", http_host_value(longName.c_str(), 81).c_str());
}

TEST(HttpUrl, ResolveLocation) {
  // RFC 3986 section 5.4's examples, over the base http://a/b/c/d;p?q.
  struct Case {
    const char* location;
    const char* want;
  };
  // A relative name replaces what follows the last slash of the base path, so "../g" starts from
  // /b/c/ and gives /b/g. Steps above the root stop there, which turns "../../../g" into /g.
  // Fragments are dropped, so "#s" gives the same result as an empty location: the base with its
  // query.
  const Case kCases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g/../h", "http://a/b/c/h"},
      {"HTTP://other:81/z", "HTTP://other:81/z"},
      {"https://other/z", "https://other/z"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(c.want, http_resolve_location("a", 80, "/b/c/d;p?q", c.location));
  }
  // The base port is carried over and written out, as it is not the scheme's default.
  EXPECT_EQ("http://h:8080/x", http_resolve_location("h", 8080, "/", "x"));
}

TEST(HttpUrl, ReferencesKeepTheSchemeAndLoseDotSegments) {
  struct Case {
    const char* scheme;
    int32_t port;
    const char* location;
    const char* want;
  };
  const Case kCases[] = {
      {"http", 80, "//localhost:81/a/../b/./c", "http://localhost:81/b/c"},
      {"http", 80, "//g/a/b/../../..?q#f", "http://g/?q"},
      {"http", 80, "//g", "http://g"},
      {"https", 443, "//g/./x", "https://g/x"},
      {"https", 443, "/p/../q", "https://a/q"},
      {"https", 8443, "q", "https://a:8443/b/q"},
      {"HTTPS", 443, "http://plain/x", "http://plain/x"},  // absolute: as it stands
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(c.want, http_resolve_reference(c.scheme, "a", c.port, "/b/c", c.location));
  }
  // A step from http may stay or go up to https, but https may not go down to another scheme. The
  // case of the scheme does not matter. "//x/" names no scheme and is refused, so a location has
  // to be resolved before it is put to this check.
  EXPECT_TRUE(http_scheme_step_allowed("http", "http://x/"));
  EXPECT_TRUE(http_scheme_step_allowed("http", "https://x/"));
  EXPECT_TRUE(http_scheme_step_allowed("HTTPS", "HTTPS://x/"));
  EXPECT_FALSE(http_scheme_step_allowed("https", "http://x/"));
  EXPECT_FALSE(http_scheme_step_allowed("https", "ftp://x/"));
  EXPECT_FALSE(http_scheme_step_allowed("https", "//x/"));
}

TEST(HttpFrame, BodiesAreFramedAsTheHeadSays) {
  struct Case {
    const char* name;
    // True when the answer belongs to a HEAD request, which has no body whatever its headers say.
    bool head;
    int status;
    const char* coding;
    // -1 means that the head gave no length.
    int64_t length;
    HttpFraming kind;
  };
  // The order of precedence: HEAD, 204 and 304 have no body even with a length or a coding. Next
  // comes the coding, where chunked beats a length, identity counts as none and anything else is
  // refused. Then the length decides, and without one the body runs until the connection closes.
  const Case kCases[] = {
      {"length", false, 200, nullptr, 5, HttpFraming::kLength},
      {"close", false, 200, nullptr, -1, HttpFraming::kUntilClose},
      {"chunked over a length", false, 200, "Chunked", 5, HttpFraming::kChunked},
      {"identity", false, 200, "identity", 5, HttpFraming::kLength},
      {"gzip", false, 200, "gzip, chunked", -1, HttpFraming::kRefused},
      {"chunked twice", false, 200, "chunked,chunked", -1, HttpFraming::kRefused},
      {"unknown", false, 200, "x-strange", -1, HttpFraming::kRefused},
      {"HEAD", true, 200, "chunked", 5, HttpFraming::kNone},
      {"204", false, 204, nullptr, 5, HttpFraming::kNone},
      {"304", false, 304, "chunked", -1, HttpFraming::kNone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kind, http_body_frame(c.head, c.status, c.coding, c.length).kind);
  }
}

TEST(HttpFrame, ChunkedBodiesDecodeInAnyPiecesAndBadOnesFail) {
  struct Case {
    const char* name;
    std::string wire;
    HttpChunkDecoder::Status status;
    std::string body;
  };
  // Sizes are hexadecimal, so "A" announces 10 bytes and "1F" 31. For a bad body the last column
  // holds what was decoded before the fault: "2\r\nabc" delivers "ab" and then fails where a line
  // end was due.
  const Case kCases[] = {
      {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", HttpChunkDecoder::kDone, "hello world"},
      {"extensions, a trailer, bare LF", "A;x=1\n0123456789\n0;y\nTrailer: v\n\n", HttpChunkDecoder::kDone,
       "0123456789"},
      {"upper-case size", "1F\r\n" + std::string(31, 'z') + "\r\n0\r\n\r\n", HttpChunkDecoder::kDone,
       std::string(31, 'z')},
      {"not finished", "5\r\nhel", HttpChunkDecoder::kMore, "hel"},
      {"no size", "\r\nhello\r\n", HttpChunkDecoder::kBad, ""},
      {"bad size", "5x\r\nhello\r\n0\r\n\r\n", HttpChunkDecoder::kBad, ""},
      {"negative size", "-5\r\nhello\r\n", HttpChunkDecoder::kBad, ""},
      {"16 hex digits", "1000000000000000\r\nx", HttpChunkDecoder::kBad, ""},
      {"data beyond its size", "2\r\nabc\r\n0\r\n\r\n", HttpChunkDecoder::kBad, "ab"},
      {"endless size line", std::string(5000, '1'), HttpChunkDecoder::kBad, ""},
      {"endless trailer", "0\r\n" + std::string(70, 'T') + [] {
         std::string t;
         // Every line is of modest length, but the sum is about 109,000 bytes, so the trailer as a
         // whole has to be bounded.
         for (int i = 0; i < 1000; ++i) t += "X-Pad: " + std::string(100, 'p') + "\r\n";
         return t;
       }(),
       HttpChunkDecoder::kBad, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The same wire text goes in whole, byte by byte and in threes. Sizes, line ends and data are
    // then cut at different points, so the decoder must carry its state from one feed to the next.
    for (size_t piece : {c.wire.size(), size_t{1}, size_t{3}}) {
      HttpChunkDecoder d;
      std::string out;
      size_t at = 0;
      while (at < c.wire.size() && d.status() == HttpChunkDecoder::kMore) {
        const size_t n = std::min(piece, c.wire.size() - at);
        const size_t used = d.feed(c.wire.data() + at, n, out);
        ASSERT_LE(used, n);
        at += used;
        // Bytes left over mean that the decoder has stopped. The break also keeps the loop from
        // spinning if it took nothing while still reporting kMore.
        if (used < n) break;
      }
      EXPECT_EQ(c.status, d.status()) << piece << " " << d.failure();
      EXPECT_EQ(c.body, out) << piece;
      // The failure text is set exactly when the status is kBad; an unfinished body is no failure
      // yet.
      EXPECT_EQ(c.status == HttpChunkDecoder::kBad, !d.failure().empty());
    }
  }
}

TEST(HttpUrl, EscapeAndUnescape) {
  zizCSBuf out;
  EXPECT_FALSE(http_url_escape(nullptr, out));
  ASSERT_TRUE(http_url_escape("a b%&<>\xe9", out));
  EXPECT_STREQ("a%20b%25%26%3C%3E%E9", out.c_str());
  ASSERT_TRUE(http_url_unescape("%41%9f%4a", out));
  EXPECT_EQ(std::string("\x41\x9f\x4a"), out.c_str());
  // Not just cut and non-hexadecimal escapes: a raw space, "&", "<" or byte above 0x7f is refused
  // too, because http_url_escape would have encoded it.
  const char* kBad[] = {"a b", "%4", "%zz", "a&b", "a<", "\xe9"};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    // Filled beforehand, to show that a failed call empties the output and leaves no earlier value
    // behind.
    out = "x";
    EXPECT_FALSE(http_url_unescape(bad, out));
    EXPECT_STREQ("", out.c_str());
  }
}

// ---- Base64 ------------------------------------------------------------------------

TEST(HttpBase64, EncodeDecode) {
  struct Case {
    const char* plain;
    const char* coded;
  };
  // One byte left over gives two characters and "==", two give three and "=". The last row has
  // bytes above 0x7f, which would come out wrong if they were taken as negative numbers.
  const Case kCases[] = {{"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"},
                         {"user:secret", "dXNlcjpzZWNyZXQ="}, {"\xff\xfe\xfd\x01", "//79AQ=="}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.plain);
    EXPECT_STREQ(c.coded, http_base64_text(c.plain).c_str());
    zizCSBuf back;
    ASSERT_TRUE(http_base64_decode_text(c.coded, back));
    EXPECT_STREQ(c.plain, back.c_str());
  }
}

TEST(HttpBase64, DecodeRefusesBadText) {
  // Refused are a length that is not a multiple of four, data after the padding, padding too
  // early, and foreign characters. A space is foreign, unlike the line breaks accepted further
  // down.
  const char* kBad[] = {"QUJ", "QQ==QUJD", "=QUJ", "Q===", "QU=D", "QU J", "QUJ*"};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    char out[16];
    // Goes in as the room in out and comes back as the decoded length, so it has to be set again
    // before every call.
    int64_t n = sizeof out;
    EXPECT_FALSE(http_base64_decode(bad, out, &n));
  }
  // Line breaks are skipped; room limits what is stored, not what is counted.
  char out[2];
  // Room for two, while "QUJD" decodes to the three bytes "ABC": the call succeeds, stores A and
  // B, and reports 3. A caller must compare the count with its room before using the bytes.
  int64_t n = sizeof out;
  ASSERT_TRUE(http_base64_decode("QU\r\nJD\n", out, &n));
  EXPECT_EQ(3, n);
  EXPECT_EQ('A', out[0]);
  EXPECT_EQ('B', out[1]);
}

// ---- Heads ---------------------------------------------------------------------------

bool parseHead(const std::string& text, HttpResponse& r) {
  zizStrStream sb(text.data(), static_cast<int64_t>(text.size()));
  zizIStream in;
  zizStreamAttach(in, &sb, zizTextFormat());
  // Both the buffer and the stream end with this call, so what followed the head in the text is
  // out of the caller's reach.
  return r.readFrom(in);
}

TEST(HttpHead, ReadsResponseHeads) {
  HttpResponse r;
  ASSERT_TRUE(parseHead("HTTP/1.0 302 Moved  Away\r\nLocation:   /x  \r\nX-Thing: a: b\r\n"
                        "CONTENT-LENGTH: 12\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                        "WWW-Authenticate: Basic realm=\"Docs\"\r\nVary: x\r\n\r\nbody",
                        r));
  EXPECT_EQ(302, r.status);
  EXPECT_STREQ("HTTP/1.0", r.version.c_str());
  // Spaces inside the reason are kept as sent, while those around a header value are trimmed, as
  // the next check shows.
  EXPECT_STREQ("Moved  Away", r.reason.c_str());
  EXPECT_STREQ("/x", r.response.location.value().c_str());
  EXPECT_EQ(12, r.entity.contentLength.value());
  EXPECT_EQ(784111777, r.entity.lastModified.value().seconds());
  EXPECT_STREQ("Docs", r.response.realm.value().c_str());
  // Of the six header lines, X-Thing alone lands among the extensions, with its name in lower
  // case. The value is cut at the first colon, so "a: b" stays whole.
  ASSERT_EQ(1, r.extensions.count());
  EXPECT_STREQ("x-thing", r.extensions.nameAt(0).c_str());
  EXPECT_STREQ("a: b", r.extensions.valueAt(0).c_str());
}

TEST(HttpHead, RefusesBadHeads) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Input that ends before the empty line is a failure, never a short but valid head. The overlong
  // line holds kHttpMaxHeadLine characters of value after "A: ", which puts it just past the
  // limit.
  const Case kCases[] = {
      {"status not a number", "HTTP/1.0 abc OK\r\n\r\n"},
      {"line without colon", "HTTP/1.0 200 OK\r\nNoColonHere\r\n\r\n"},
      {"no empty line", "HTTP/1.0 200 OK\r\nA: b\r\n"},
      {"cut in a line", "HTTP/1.0 200 OK\r\nA: b"},
      {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n"},
      {"overflowing length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n"},
      {"overlong line", "HTTP/1.0 200 OK\r\nA: " + std::string(kHttpMaxHeadLine, 'a') + "\r\n\r\n"},
      {"too many lines", [] {
         std::string t = "HTTP/1.0 200 OK\r\n";
         // The "<=" makes one line more than the limit allows.
         for (int i = 0; i <= kHttpMaxHeadLines; ++i) t += "X-" + std::to_string(i) + ": v\r\n";
         return t + "\r\n";
       }()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HttpResponse r;
    EXPECT_FALSE(parseHead(c.text, r));
  }
}

TEST(HttpHead, ChallengesAndLengths) {
  struct Case {
    const char* header;
    bool hasRealm;
    const char* realm;
  };
  // A realm is taken from a Basic challenge with a quoted value; the case of scheme and parameter
  // does not matter. A challenge of another kind leaves the realm absent but does not fail the
  // head.
  const Case kCases[] = {
      {"WWW-Authenticate: basic REALM=\"My Docs\"", true, "My Docs"},
      {"WWW-Authenticate: Digest realm=\"x\"", false, ""},
      {"WWW-Authenticate: Basic realm=x", false, ""},
      {"WWW-Authenticate: Basic", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.header);
    HttpResponse r;
    ASSERT_TRUE(parseHead(std::string("HTTP/1.0 401 No\r\n") + c.header + "\r\n\r\n", r));
    EXPECT_EQ(c.hasRealm, r.response.realm.present());
    if (c.hasRealm) {
      EXPECT_STREQ(c.realm, r.response.realm.value().c_str());
    }
  }
  HttpResponse r;
  ASSERT_TRUE(parseHead("HTTP/1.0 200 OK\r\nContent-Length: many\r\nDate: not a date\r\n\r\n", r));
  // A length that is no number reads as 0 and the head stays valid, whereas a negative or
  // overflowing one refuses the whole head. A bad date is simply left absent.
  EXPECT_EQ(0, r.entity.contentLength.value());
  EXPECT_FALSE(r.general.date.present());
}

TEST(HttpHead, RequestHeadText) {
  HttpRequest q;
  q.method = "POST";
  q.path = "/p";
  q.request.userAgent.set("ua");
  q.request.host.set("h:81");
  q.request.setAuthorization("user", "secret");
  // Zero is still written to the head: having been set is what counts, not the value.
  q.entity.contentLength.set(0);
  q.entity.contentType.set("text/xml");
  q.general.date.set(zizTime(784111777));
  q.extensions.append("SOAPAction", "\"x\"");
  // The order comes from the groups and not from the calls above: general fields, request fields,
  // entity fields, then extensions. Date is therefore first, although it was set late.
  EXPECT_EQ(
      "POST /p HTTP/1.0\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\nUser-Agent: ua\r\nHost: h:81\r\n"
      "Authorization: Basic dXNlcjpzZWNyZXQ=\r\nContent-Length: 0\r\nContent-Type: text/xml\r\n"
      "SOAPAction: \"x\"\r\n\r\n",
      q.headText());
  // The request side reads Basic authorization back.
  HttpRequest back;
  // The name is given in lower case, so header names have to match without regard to case.
  ASSERT_TRUE(back.parseHeader("authorization", "Basic dXNlcjpzZWNyZXQ="));
  EXPECT_TRUE(back.request.hasAuthorization());
  EXPECT_STREQ("user", back.request.user().c_str());
  EXPECT_STREQ("secret", back.request.password().c_str());
}

// ---- Sockets -------------------------------------------------------------------------

// Records what each send is given; sends at most limit bytes a call, and
// fails from the failAt'th call on (0: never).
class RecordingSocket : public HttpSocket {
 public:
  int64_t send(const char* bytes, int64_t count) override {
    // A failed call records no piece, so the count stays put and later calls fail as well. With
    // failAt 2 the first send succeeds and the second one fails.
    if (failAt > 0 && static_cast<int>(pieces.size()) + 1 >= failAt) return -1;
    int64_t n = limit > 0 && count > limit ? limit : count;
    // Records the size offered, not the part taken; sent holds what really went out.
    pieces.push_back(count);
    sent.append(bytes, static_cast<size_t>(n));
    return n;
  }
  int64_t limit = 0;
  int failAt = 0;
  std::vector<int64_t> pieces;
  std::string sent;
};

// "head", then the large piece, then "tail" through the socket's stream:
// whether the stream stayed good.
bool writeThrough(RecordingSocket& socket, const std::string& big) {
  // Declared before the stream that uses it, so it is destroyed after it.
  HttpSocketStreamBuf buf(&socket);
  zizOStream out;
  zizStreamAttach(out, &buf, zizTextFormatBinary());
  out.write("head", 4);
  out.write(big.data(), static_cast<int64_t>(big.size()));
  out.write("tail", 4);
  // "tail" is still waiting in the buffer here. Without the flush it would be missing from the
  // stream's state below, and so would a failure to send it.
  out.flush();
  return out.good();
}

TEST(HttpSocket, LargeWritesLeaveAtOnceAfterWhatWaits) {
  std::string big(100000, ' ');
  // The pattern repeats every 251 bytes, which matches no usual buffer size, so a lost, doubled or
  // shifted block changes the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 % 251);
  RecordingSocket whole;
  EXPECT_TRUE(writeThrough(whole, big));
  EXPECT_EQ(whole.sent, "head" + big + "tail");
  // The waiting "head" has to leave first to keep the order. The large piece then goes out in one
  // send, not in buffer-sized parts, and "tail" follows at the flush.
  EXPECT_EQ(whole.pieces, (std::vector<int64_t>{4, 100000, 4}));
  // A socket that takes only part of each piece: the rest follows.
  RecordingSocket partial;
  // The 100,000 bytes need at least four sends at this limit, three of 30,000 and one of 10,000.
  partial.limit = 30000;
  EXPECT_TRUE(writeThrough(partial, big));
  EXPECT_EQ(partial.sent, "head" + big + "tail");
  RecordingSocket failing;
  failing.failAt = 2;
  EXPECT_FALSE(writeThrough(failing, big));
  // The large piece was the second send. After its failure "tail" must not go out either, or the
  // peer would get a stream with a hole in it.
  EXPECT_EQ(failing.sent, "head");
}

TEST(HttpSocket, DottedAddresses) {
  struct Case {
    const char* text;
    bool dotted;
    unsigned char bytes[4];
  };
  // Parts are read as C numbers: a leading 0 means octal, so "010" is 8, and "0x7f" is 127. Four
  // parts up to 255 are needed, with nothing after them.
  const Case kCases[] = {
      {"127.0.0.1", true, {127, 0, 0, 1}}, {"010.0.0.1", true, {8, 0, 0, 1}},
      {"0x7f.0.0.1", true, {127, 0, 0, 1}}, {"127.0.0.1x", false, {}},
      {"1.2.3", false, {}},                 {"256.1.1.1", false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    unsigned char a[4] = {};
    ASSERT_EQ(c.dotted, http_parse_dotted(c.text, a));
    for (int i = 0; c.dotted && i < 4; ++i) EXPECT_EQ(c.bytes[i], a[i]);
  }
  unsigned char a[4];
  EXPECT_TRUE(http_resolve_host("localhost", a));
  // The .invalid top-level domain is reserved and never resolves, so the result does not depend on
  // the network.
  EXPECT_FALSE(http_resolve_host("no-such-host.invalid", a));
  EXPECT_FALSE(http_resolve_host("::1", a)) << "an IPv6 address is no IPv4 one";
}

// An IPv6 address is connected to as it stands: a listener on ::1 is
// reached, and a port nobody listens on there is refused.
TEST(HttpSocket, ConnectsToAnIPv6Address) {
  int s = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a = {};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  socklen_t len = sizeof a;
  // Port 0 in the zeroed address lets the system choose a free one, which getsockname reads back.
  // A machine without IPv6 loopback skips the test and does not fail it.
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (s >= 0) close(s);
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  ASSERT_EQ(0, getsockname(s, reinterpret_cast<sockaddr*>(&a), &len));
  const int port = ntohs(a.sin6_port);
  // Cleared first, so that the value checked below comes from this connection attempt.
  errno = 0;
  EXPECT_EQ(-1, http_connect_tcp("::1", port, zizTimeStamp::make(5, 0)));
  EXPECT_EQ(ECONNREFUSED, errno);
  // From here on the system completes connections by itself, so the connect succeeds without an
  // accept.
  ASSERT_EQ(0, listen(s, 1));
  const int h = http_connect_tcp("::1", port, zizTimeStamp::make(5, 0));
  EXPECT_GE(h, 0);
  if (h >= 0) close(h);
  close(s);
}

TEST(HttpSocket, FailuresToConnect) {
  HttpSocketConnection c;
  c.setGet();
  EXPECT_FALSE(c.sendTo("no-such-host.invalid", 80, "/"));
  // The same object is used for a second attempt below, so a failed lookup must leave it ready for
  // another request.
  EXPECT_EQ(kHttpFailed, c.resultCode());
  // A port nobody listens on: bind one and connect to it.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, getsockname(s, reinterpret_cast<sockaddr*>(&a), &len));
  // Kept bound, never listened on: refused, and no other test's server can
  // take the port meanwhile.
  EXPECT_FALSE(c.sendTo("127.0.0.1", ntohs(a.sin_port), "/"));
  EXPECT_EQ(kHttpFailed, c.resultCode());
  EXPECT_EQ(kHttpIdle, c.state());
  close(s);
  // No method, wrong state.
  HttpSocketConnection d;
  // A target but no setGet: sending has to fail without a method, even though the address is
  // complete.
  d.setTarget("127.0.0.1", 80, "/");
  EXPECT_FALSE(d.sendRequest());
  EXPECT_EQ(kHttpFailed, d.resultCode());
  // True does not mean success here. Nothing was sent, so the call returns at once in spite of the
  // infinite limit, and the result code tells what happened.
  EXPECT_TRUE(d.receive(zizTimeStamp::infinite()));
  EXPECT_EQ(kHttpWrongState, d.resultCode());
}

// ---- Exchanges --------------------------------------------------------------------------

TEST(HttpExchange, ExactRequestBytes) {
  HttpPeer peer(route("*", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  ASSERT_TRUE(peer.ok());

  HttpSocketConnection get;
  ASSERT_TRUE(get.setUrl(peer.url("/a/b?x=1").c_str()));
  ASSERT_TRUE(get.checkOk());
  EXPECT_EQ("ok", readAll(get));
  get.closeStream();
  // The peer numbers its requests from 0 in order of arrival, so the indices below depend on the
  // order of these exchanges.
  EXPECT_EQ("GET /a/b?x=1 HTTP/1.0\r\n" + std::string(kAgent) + hostLine(peer) + "\r\n", peer.request(0));

  HttpSocketConnection head;
  // Credentials set beforehand go out with the first request, without waiting for a 401.
  head.setCredentials("user", "secret");
  ASSERT_TRUE(head.checkHeadUrl(peer.url("/h").c_str()));
  // A HEAD answer has no body to read, so the connection is idle again without closeStream.
  EXPECT_EQ(kHttpIdle, head.state());
  EXPECT_EQ("HEAD /h HTTP/1.0\r\n" + std::string(kAgent) + hostLine(peer) +
                "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n",
            peer.request(1));

  HttpSocketConnection post;
  // Contains a line break, a control character and a byte above 0x7f, so a conversion of the body
  // on its way out would show.
  const std::string body = "<body>\r\n\x01\xff</body>";
  post.request().entity.contentType.set("text/xml");
  // The length is given before the body is written, because Content-Length goes out ahead of it.
  // It has to match the bytes written below.
  ASSERT_TRUE(post.open(peer.url("/p").c_str(), static_cast<int64_t>(body.size())));
  ASSERT_NE(nullptr, post.outputStream());
  post.outputStream()->write(body.data(), static_cast<int64_t>(body.size()));
  ASSERT_TRUE(post.checkPosted(true));
  EXPECT_EQ("ok", readAll(post));
  post.closeStream();
  EXPECT_EQ("POST /p HTTP/1.0\r\n" + std::string(kAgent) + hostLine(peer) + "Content-Length: " +
                std::to_string(body.size()) + "\r\nContent-Type: text/xml\r\n\r\n" + body,
            peer.request(2));

  // A GET after the POST on the same connection carries no length.
  ASSERT_TRUE(post.checkOk());
  post.closeStream();
  // Request 3 is the GET just made. The entity fields of the POST must not carry over, or the
  // server would wait for a body that never comes.
  EXPECT_EQ(std::string::npos, peer.request(3).find("Content-Length"));
}

TEST(HttpExchange, BodiesAndTruncation) {
  std::string big(100000, '\0');
  // Runs through all 256 byte values, zeros and line breaks included, so the body must be handled
  // as bytes and not as text.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  // In "/chunks" the first part stops before the empty line, which arrives 50 ms later together
  // with "abc"; the head has to be put together across reads. The size "40" in "/cutchunk" is
  // hexadecimal and announces 64 bytes, of which 4 come.
  HttpPeer peer(route("/nolength", "HTTP/1.0 200 OK\r\n\r\n" + big) + "," +
                json("/chunks") + ": {\"raw\": " + json("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n") +
                ", \"chunks\": [[" + json("\r\nabc") + ", 0.05], [" + json("def") + ", 0.05], [" +
                json("ghi") + ", 0.05]]}," +
                route("/short", "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nonly this") + "," +
                route("/long", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello and more") + "," +
                route("/nocontent", "HTTP/1.0 204 None\r\nContent-Length: 5\r\n\r\nhello") + "," +
                route("/cuthead", "HTTP/1.0 200 OK\r\nContent-Le") + "," +
                route("/nostatus", "garbage\r\n\r\n") + "," +
                route("/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
                                  "4\r\nabcd\r\n3;ext\r\nefg\r\n0\r\n\r\nafter") + "," +
                route("/badchunk",
                      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\nzz\r\nmore\r\n") + "," +
                route("/cutchunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\nabcd") + "," +
                route("/gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n\x1f\x8b raw") + "," +
                json("/stall") + ": {\"raw\": " + json("HTTP/1.0 200 OK\r\n\r\nfirst") +
                ", \"chunks\": [[" + json("late") + ", 3]]}");
  ASSERT_TRUE(peer.ok());
  struct Case {
    const char* path;
    bool ok;
    int32_t code;
    std::string body;
    // Compared just for rows with ok set. 0 stands where the answer gave no length or where
    // chunked framing overrides it.
    int64_t contentLength;
    bool bodyFailed = false;
  };
  const Case kCases[] = {
      {"/nolength", true, 200, big, 0},
      {"/chunks", true, 200, "abcdefghi", 9},
      {"/short", true, 200, "only this", 50, true},  // a cut body is no normal end
      {"/long", true, 200, "hello", 5},              // nothing past the length is read
      {"/nocontent", true, 204, "", 5},
      // Chunked framing is decoded, never handed on as content.
      {"/chunked", true, 200, "abcdefg", 0},  // its Content-Length is not the body's
      {"/badchunk", true, 200, "abcd", 0, true},
      {"/cutchunk", true, 200, "abcd", 0, true},
      {"/gzip", true, 200, "", 0, true},
      {"/cuthead", false, kHttpFailed, "", -1},
      {"/nostatus", false, kHttpFailed, "", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    HttpSocketConnection conn;
    ASSERT_TRUE(conn.setUrl(peer.url(c.path).c_str()));
    // checkOk is true for 200 alone. The 204 row gets false here and still has a valid answer,
    // which is checked further down.
    EXPECT_EQ(c.code == 200, conn.checkOk());
    EXPECT_EQ(c.code, conn.resultCode());
    if (!c.ok) {
      // An answer without a readable head ends the exchange by itself, so there is no stream to
      // close.
      EXPECT_EQ(kHttpIdle, conn.state());
      continue;
    }
    EXPECT_EQ(c.body, readAll(conn));
    EXPECT_EQ(c.bodyFailed, conn.bodyFailed());
    // A failed body also marks the stream as broken, so code that sees nothing but the stream can
    // tell a cut body from a complete one.
    EXPECT_EQ(c.bodyFailed, (conn.inputStream()->state() & kZizStateBroken) != 0);
    EXPECT_FALSE(conn.timedOut());
    EXPECT_EQ(c.contentLength, conn.response().entity.contentLength.value());
    // No answer here sends Last-Modified, so the field is filled in by the client once the head
    // has been read.
    EXPECT_TRUE(conn.response().entity.lastModified.present());
    EXPECT_TRUE(conn.closeStream());
    EXPECT_EQ(kHttpIdle, conn.state());
  }
  // A body that stalls longer than the read time-out ends there.
  HttpSocketConnection slow;
  // Half a second, against the three seconds the peer waits before "late".
  slow.setReadTimeout(zizTimeStamp::make(0, 500000));
  ASSERT_TRUE(slow.setUrl(peer.url("/stall").c_str()));
  ASSERT_TRUE(slow.checkOk());
  // What came before the stall is still handed over; the failure shows in the flags and not in the
  // data.
  EXPECT_EQ("first", readAll(slow));
  EXPECT_TRUE(slow.bodyFailed());
  EXPECT_TRUE(slow.timedOut());
}

TEST(HttpExchange, LeastRateEndsADrip) {
  // One byte every 50 ms: never silent for long, but far below the rate.
  std::string drip;
  // 60 pieces at 0.05 s make about three seconds in all, or roughly 20 bytes a second.
  for (int i = 0; i < 60; ++i) drip += std::string(i ? ", " : "") + "[\"x\", 0.05]";
  HttpPeer peer(json("/drip") + ": {\"raw\": " + json("HTTP/1.0 200 OK\r\n\r\n") + ", \"chunks\": [" + drip +
                "]}," + json("/driphead") + ": {\"raw\": " + json("HTTP/1.0 200 OK\r\n") + ", \"chunks\": [" +
                drip + "]}," + route("/fast", "HTTP/1.0 200 OK\r\n\r\n" + std::string(300000, 'y')));
  ASSERT_TRUE(peer.ok());
  struct Case {
    const char* path;
    bool headRead;
    size_t body;
    bool timedOut;
  };
  const Case kCases[] = {
      {"/drip", true, 0, true},
      {"/driphead", false, 0, true},
      {"/fast", true, 300000, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    HttpSocketConnection conn;
    // Longer than the whole drip, and a byte arrives every 50 ms, so this limit cannot be what
    // ends it.
    conn.setReadTimeout(zizTimeStamp::make(5, 0));
    conn.setLeastRate(1000, zizTimeStamp::make(0, 200000));
    ASSERT_TRUE(conn.setUrl(peer.url(c.path).c_str()));
    const zizTimeStamp start = zizTimeStamp::now();
    EXPECT_EQ(c.headRead, conn.checkOk());
    std::string body = readAll(conn);
    // How many bytes slip through before the cut depends on timing, so the rows that time out
    // check an upper bound and leave the body column unused.
    if (c.timedOut) EXPECT_LT(body.size(), 20u);
    else EXPECT_EQ(c.body, body.size());
    EXPECT_EQ(c.timedOut, conn.timedOut());
    EXPECT_FALSE(zizTimeStamp::compare(zizTimeStamp::difference(zizTimeStamp::now(), start),
                                       zizTimeStamp::make(2, 0)))
        << "ended by the rate, long before the drip's end";
    conn.closeStream();
  }
}

TEST(HttpExchange, WaitLimitsAndAbort) {
  HttpPeer peer(json("/silent") + ": {\"silent\": true}");
  ASSERT_TRUE(peer.ok());
  HttpSocketConnection c;
  ASSERT_TRUE(c.setUrl(peer.url("/silent").c_str()));
  c.setGet();
  ASSERT_TRUE(c.sendRequest());
  // The limit ends this wait and not the exchange: the state stays at sent, and closeStream is
  // what gives the request up.
  EXPECT_FALSE(c.receive(zizTimeStamp::make(0, 300000)));
  EXPECT_EQ(kHttpSent, c.state());
  c.closeStream();

  // Without a limit the read time-out still ends the wait.
  HttpSocketConnection quiet;
  quiet.setReadTimeout(zizTimeStamp::make(0, 300000));
  ASSERT_TRUE(quiet.setUrl(peer.url("/silent").c_str()));
  EXPECT_FALSE(quiet.checkOk());

  // abort from another thread ends a wait without limit.
  HttpSocketConnection waiting;
  // With no time-out left, abort is the one thing that can end this wait.
  waiting.setReadTimeout(zizTimeStamp::infinite());
  ASSERT_TRUE(waiting.setUrl(peer.url("/silent").c_str()));
  std::atomic<bool> done{false};
  std::thread t([&] {
    waiting.checkOk();
    done = true;
  });
  // Gives the thread 200 ms to reach its wait; the check that follows shows that it has not
  // returned by itself.
  usleep(200000);
  EXPECT_FALSE(done.load());
  waiting.abort();
  // The join has to come before the result is read, since the other thread writes it. If abort
  // failed to wake the wait, the test would hang here.
  t.join();
  EXPECT_EQ(kHttpFailed, waiting.resultCode());
}

TEST(HttpRedirect, FollowsAndStops) {
  HttpPeer peer(std::string("\"/other\": {\"raw\": ") + json("HTTP/1.0 200 OK\r\n\r\nother body") + "}");
  ASSERT_TRUE(peer.ok());
  std::string elsewhere = "http://localhost:" + std::to_string(peer.port()) + "/other";
  HttpPeer first(route("/302", "HTTP/1.0 302 Found\r\nLocation: " + elsewhere + "\r\n\r\n") + "," +
                 route("/305", "HTTP/1.0 305 Proxy\r\nLocation: " + elsewhere + "\r\n\r\n") + "," +
                 route("/301", "HTTP/1.0 301 Moved\r\nLocation: /x\r\n\r\n") + "," +
                 route("/a/b/rel", "HTTP/1.0 302 Found\r\nLocation: ../x?q=1#frag\r\n\r\n") + "," +
                 route("/x", "HTTP/1.0 200 OK\r\n\r\nmoved here") + "," +
                 route("/a/x?q=1", "HTTP/1.0 200 OK\r\n\r\nrelative here") + "," +
                 route("/303", "HTTP/1.0 303 See\r\nLocation: https://h/x\r\n\r\n") + "," +
                 route("/300", "HTTP/1.0 300 Choose\r\n\r\n") + "," +
                 route("/307", "HTTP/1.0 307 Temp\r\nLocation: /x\r\n\r\nkept"));
  ASSERT_TRUE(first.ok());
  struct Case {
    const char* path;
    int32_t code;
    bool unfollowed;
    std::string redirectUrl;
    std::string body;
  };
  const std::string base = "http://127.0.0.1:" + std::to_string(first.port());
  // 301, 302 and 305 are followed. From /a/b/rel, "../x?q=1#frag" leads to /a/x?q=1, without the
  // fragment. The 303 points to https, which this connection does not take, so it is reported
  // along with its URL. The 300 has no location, and the 307 is handed over as an ordinary answer
  // with its body.
  const Case kCases[] = {
      {"/302", 200, false, "", "other body"},
      {"/305", 200, false, "", "other body"},
      {"/301", 200, false, "", "moved here"},
      {"/a/b/rel", 200, false, "", "relative here"},
      {"/303", 303, true, "https://h/x", ""},
      {"/300", 300, false, "", ""},
      {"/307", 307, false, "", "kept"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    HttpSocketConnection conn;
    ASSERT_TRUE(conn.setUrl((base + c.path).c_str()));
    // The return value is ignored because some rows end in a code other than 200; the result code
    // is checked instead.
    conn.checkOk();
    EXPECT_EQ(c.code, conn.resultCode());
    EXPECT_EQ(c.unfollowed, conn.isUnfollowedRedirect());
    if (c.unfollowed) {
      EXPECT_EQ(c.redirectUrl, conn.redirectUrl().c_str());
    }
    EXPECT_EQ(c.body, readAll(conn));
    conn.closeStream();
  }
}

TEST(HttpRedirect, LimitCredentialsAndPost) {
  HttpPeer target(route("*", "HTTP/1.0 200 OK\r\n\r\nthere"));
  ASSERT_TRUE(target.ok());
  const std::string tp = std::to_string(target.port());
  HttpPeer peer(route("/cross", "HTTP/1.0 302 Found\r\nLocation: http://localhost:" + tp + "/c\r\n\r\n") + "," +
                route("/same", "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + tp + "/s\r\n\r\n") + "," +
                route("/post", "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + tp + "/p\r\n\r\n"));
  ASSERT_TRUE(peer.ok());

  // Credentials go with a redirect that keeps host and port, never to another.
  HttpSocketConnection cross;
  cross.setCredentials("user", "secret");
  ASSERT_TRUE(cross.setUrl(peer.url("/cross").c_str()));
  ASSERT_TRUE(cross.checkOk());
  cross.closeStream();
  EXPECT_NE(std::string::npos, peer.request(0).find("Authorization: Basic"));
  // Both names lead to the same machine, but hosts are compared by name and the port differs too,
  // so the credentials stay behind. The Host line must carry the new name.
  EXPECT_EQ(std::string::npos, target.request(0).find("Authorization"));
  EXPECT_NE(std::string::npos, target.request(0).find("Host: localhost:" + tp + "\r\n"));

  // A POST's redirect is left to the caller: its body cannot be sent again.
  HttpSocketConnection post;
  ASSERT_TRUE(post.open(peer.url("/post").c_str(), 2));
  post.outputStream()->write("hi", 2);
  EXPECT_FALSE(post.checkPosted(true));
  EXPECT_EQ(302, post.resultCode());
  EXPECT_TRUE(post.isUnfollowedRedirect());
  // The one request is the earlier "/cross" exchange, which shows that the POST was not followed.
  EXPECT_EQ(1, target.requestCount());

  // A server that keeps redirecting is followed a bounded number of times.
  HttpPeer loop(route("*", "HTTP/1.0 302 Again\r\nLocation: http://127.0.0.1:@PORT@/again\r\n\r\n"));
  ASSERT_TRUE(loop.ok());
  HttpSocketConnection c;
  ASSERT_TRUE(c.setUrl(loop.url("/start").c_str()));
  EXPECT_FALSE(c.checkOk());
  EXPECT_EQ(302, c.resultCode());
  EXPECT_TRUE(c.isUnfollowedRedirect());
  loop.request(kHttpMaxRedirects);
  // The first request plus one for each redirect followed. The last 302 is then handed to the
  // caller as unfollowed.
  EXPECT_EQ(kHttpMaxRedirects + 1, loop.requestCount());
}

// A connection whose credentials request answers from a list.
class AskingConnection : public HttpSocketConnection {
 public:
  struct Ask {
    std::string url, realm;
    bool retry;
  };
  // User and password pairs, handed out in order, one per question.
  std::vector<std::pair<std::string, std::string>> answers;
  // Holds every question, including one that gets no answer.
  std::vector<Ask> asks;

  bool askCredentials(const zizCSBuf& url, const zizCSBuf& realm, zizCSBuf& user, zizCSBuf& password,
                      bool retry) override {
    asks.push_back({url.c_str(), realm.c_str(), retry});
    // The question was recorded just above, so its number is asks.size() and its answer sits one
    // below. Once the list is used up, false tells the connection to give up.
    if (asks.size() > answers.size()) return false;
    user = answers[asks.size() - 1].first.c_str();
    password = answers[asks.size() - 1].second.c_str();
    return true;
  }
};

TEST(HttpAuth, ChallengeCredentialsRetry) {
  // Already JSON text, so it is put into the routes below without another json() call.
  const std::string challenge = json("HTTP/1.0 401 No\r\nWWW-Authenticate: Basic realm=\"Docs\"\r\n\r\n");
  HttpPeer peer(json("/docs") + ": {\"auth\": \"user:secret\", \"ok\": {\"raw\": " +
                json("HTTP/1.0 200 OK\r\n\r\nsecret page") + "}, \"challenge\": {\"raw\": " + challenge + "}}," +
                route("/digest", "HTTP/1.0 401 No\r\nWWW-Authenticate: Digest realm=\"Docs\"\r\n\r\n") + "," +
                route("/bare", "HTTP/1.0 401 No\r\n\r\n") + "," +
                json("/forever") + ": {\"raw\": " + challenge + "}");
  ASSERT_TRUE(peer.ok());

  AskingConnection c;
  // Makes three requests: one without credentials, one with "wrong" and one with "secret". That is
  // why the accepted header is looked for in request 2.
  c.answers = {{"user", "wrong"}, {"user", "secret"}};
  ASSERT_TRUE(c.setUrl(peer.url("/docs").c_str()));
  ASSERT_TRUE(c.checkOk());
  EXPECT_EQ("secret page", readAll(c));
  c.closeStream();
  ASSERT_EQ(2u, c.asks.size());
  EXPECT_EQ(peer.url("/docs"), c.asks[0].url);
  EXPECT_EQ("Docs", c.asks[0].realm);
  EXPECT_FALSE(c.asks[0].retry);
  // The flag tells the second question from the first, so a user can learn that the previous
  // answer was refused.
  EXPECT_TRUE(c.asks[1].retry);
  EXPECT_EQ(std::string::npos, peer.request(0).find("Authorization"));
  EXPECT_NE(std::string::npos, peer.request(2).find("Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"));

  struct Case {
    const char* path;
    size_t asks;
  };
  // Neither a Digest challenge nor a 401 without one yields a Basic realm, so no question is
  // asked. "/forever" refuses every answer and is stopped by the retry limit.
  const Case kCases[] = {{"/digest", 0}, {"/bare", 0}, {"/forever", kHttpMaxAuthRetries}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.path);
    AskingConnection d;
    // The list must be at least kHttpMaxAuthRetries long; otherwise "/forever" would end for want
    // of answers and not by the limit.
    d.answers.assign(10, {"u", "p"});
    ASSERT_TRUE(d.setUrl(peer.url(k.path).c_str()));
    EXPECT_FALSE(d.checkOk());
    EXPECT_EQ(401, d.resultCode());
    EXPECT_EQ(k.asks, d.asks.size());
    // Giving up on a 401 also ends the exchange, with no closeStream needed.
    EXPECT_EQ(kHttpIdle, d.state());
  }

  // The plain connection gives up at the first 401.
  HttpSocketConnection plain;
  ASSERT_TRUE(plain.setUrl(peer.url("/docs").c_str()));
  EXPECT_FALSE(plain.checkOk());
  EXPECT_EQ(401, plain.resultCode());
}

}  // namespace
