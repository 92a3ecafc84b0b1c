// MIME multipart bodies: part headers with parameters, the part stream and
// Base64 bodies, plus Base64 text on its own. The first byte picks how the
// parts are read; the rest is the body with the boundary "BND".
#include <string>

#include "basictk/baselib/ziz_base64.h"
#include "basictk/baselib/ziz_mime.h"
#include "zom_fuzz.h"

namespace {

std::string written(bool base64Second) {
  zizStrStream sink;
  zizOStream raw;
  zizStreamAttach(raw, &sink, zizTextFormat());
  MultipartOutputStream out;
  out.open(&raw, "BND");
  MimeHeaderList a, b;
  a.parseLine("Content-Disposition: form-data; name=\"a\"; filename=\"f.txt\"");
  b.parseLine("Content-Type: application/octet-stream");
  out.beginPart(&a, false);
  out.write("text of a\r\n-- not it\r\n", 22);
  out.endPart(false);
  out.beginPart(&b, base64Second);
  std::string bin;
  for (int i = 0; i < 300; ++i) bin += static_cast<char>(i * 7);
  out.write(bin.data(), static_cast<int64_t>(bin.size()));
  out.endPart(true);
  return sink.str();
}

void seeds(ZomSeeds& out) {
  out.add("plain", std::string("\x00", 1) + written(false));
  out.add("base64", std::string("\x01", 1) + written(true));
  out.add("truncated", std::string("\x01", 1) + written(true).substr(0, 200));
  out.add("lf-only", std::string("\x02", 1) + "pre\n--BND\nA: 1; p=v\n\nx\n--BND  \nB: 2\n\ny\n--BND--");
  std::string text = http_base64_text("Aladdin:open sesame").c_str();
  out.add("b64-text", std::string("\x03", 1) + text);
  out.add("b64-bad", std::string("\x03", 1) + "QU=J\r\nQUJD=x");
}

std::string drain(std::streambuf* sb) {
  std::string s;
  for (int c = sb->sbumpc(); c != std::char_traits<char>::eof() && s.size() < (1 << 20); c = sb->sbumpc())
    s += static_cast<char>(c);
  return s;
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const int pick = data[0];
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((pick & 3) == 3) {
    zizCSBuf text;
    http_base64_decode_text(body.c_str(), text);
    char small[5];
    int64_t n = sizeof small;
    http_base64_decode(body.c_str(), small, &n);
    return 0;
  }
  zizStrStream sb(body.data(), static_cast<int64_t>(body.size()));
  zizIStream raw;
  zizStreamAttach(raw, &sb, zizTextFormat());
  MultipartInputStream in;
  if (!in.open(&raw, "BND")) return 0;
  for (int part = 0; part < 64; ++part) {
    MimeHeaderList headers;
    if (headers.readFrom(in)) {
      headers.text();
      headers.valueOf("content-transfer-encoding");
      headers.paramsOf("Content-Disposition");
    }
    if ((pick & 1) || headers.valueOf("content-transfer-encoding")) in.decodeBase64();
    // Part of the time leave the rest of the part for nextPart to skip.
    if (!(pick & 2) || part & 1) drain(in.inBuffer());
    if (!in.nextPart()) break;
  }
  return 0;
}
