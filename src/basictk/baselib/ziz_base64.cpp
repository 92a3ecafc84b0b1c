/*
 * Encodes bytes as padded base64 and decodes it strictly, with text wrappers that size the buffers
 * and treat null as empty text. Decoding looks up each character in a table built at compile time
 * and gathers four values before it writes up to three bytes. Line breaks are skipped wherever
 * they stand, while other characters outside the alphabet make it fail.
 */
#include "basictk/baselib/ziz_base64.h"

#include <cstring>
#include <string>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int8_t kSkip = -2;
constexpr int8_t kBad = -1;
// One above the largest six-bit value, so padding can be stored in a group and still be told from
// data.
constexpr int8_t kPad = 64;

struct DecodeTable {
  int8_t value[256];
  constexpr DecodeTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = kBad;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    value[static_cast<unsigned char>('=')] = kPad;
    value[static_cast<unsigned char>('\r')] = kSkip;
    value[static_cast<unsigned char>('\n')] = kSkip;
  }
};
constexpr DecodeTable kTable;

}  // namespace

// out must have room for the padded text and a final zero. Two bytes, "Ma", become "TWE=": the 16
// bits fill three characters, the last padded with zero bits. A count of 0 writes just the zero.
int64_t http_base64_encode(const void* bytes, int64_t count, char* out) {
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  char* o = out;
  int64_t i = 0;
  for (; i + 3 <= count; i += 3) {
    uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  int64_t rest = count - i;
  if (rest > 0) {
    uint32_t v = uint32_t(in[i]) << 16;
    if (rest == 2) v |= uint32_t(in[i + 1]) << 8;
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  *o = '\0';
  return o - out;
}

zizCSBuf http_base64_text(const char* text) {
  const char* t = text ? text : "";
  int64_t n = static_cast<int64_t>(std::strlen(t));
  std::string out(static_cast<size_t>(http_base64_length(n)) + 1, '\0');
  http_base64_encode(t, n, out.data());
  return zizCSBuf(out.c_str());
}

bool http_base64_decode(const char* text, void* out, int64_t* count) {
  if (!text || !count) return false;
  unsigned char* o = static_cast<unsigned char*>(out);
  // On entry *count is the room in out; on success it becomes the full decoded size, even if that
  // is larger. Bytes beyond the room are counted but not written, so a null out measures the text.
  int64_t room = *count > 0 && out ? *count : 0;
  int64_t n = 0;
  int group[4];
  int filled = 0;
  bool padded = false;  // a group with "=" has ended: nothing may follow
  auto put = [&](int v) {
    if (n < room) o[n] = static_cast<unsigned char>(v);
    ++n;
  };
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    int v = kTable.value[*p];
    if (v == kSkip) continue;
    if (v == kBad || padded) return false;
    // One character holds only six bits, less than a byte, so padding cannot start before the
    // third place.
    if (v == kPad && filled < 2) return false;
    // After "=" in the third place the fourth must be "=" too: "TQ=A" is refused.
    if (v != kPad && filled == 3 && group[2] == kPad) return false;
    group[filled++] = v;
    if (filled < 4) continue;
    filled = 0;
    put((group[0] << 2) | (group[1] >> 4));
    if (group[2] == kPad) {
      padded = true;
      continue;
    }
    put(((group[1] & 15) << 4) | (group[2] >> 2));
    if (group[3] == kPad) {
      padded = true;
      continue;
    }
    put(((group[2] & 3) << 6) | group[3]);
  }
  // Characters left over from an unfinished group mean the text was cut short; *count keeps its
  // entry value.
  if (filled != 0) return false;
  *count = n;
  return true;
}

bool http_base64_decode_text(const char* text, zizCSBuf& out) {
  const char* t = text ? text : "";
  // Four characters give at most three bytes, and skipped line breaks only lower that, so the
  // decoded bytes always fit.
  std::string bytes(std::strlen(t) / 4 * 3 + 1, '\0');
  int64_t n = static_cast<int64_t>(bytes.size()) - 1;
  if (!http_base64_decode(t, bytes.data(), &n)) {
    out = zizCSBuf::empty();
    return false;
  }
  bytes.resize(static_cast<size_t>(n));
  out = bytes.c_str();
  return true;
}
