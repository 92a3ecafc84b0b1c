// Code pages over iconv, and the fixed map of Windows locale names.
#include "coretools/codeset_int.h"
#include "basictk/baselib/ziz_thread_kept.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <strings.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "wchar16 is carried as UTF-16LE");

namespace {

// The one table of the platform's code sets: each Windows code page the
// core names, the iconv code set that carries it, and the Windows locale
// name the core passes to the runtime for it with the Linux locales that
// stand for that name (the first one installed is taken). Code page 0 is
// the system's default ANSI page, Windows-1252 here: the first row.
struct PlatformCodeSet {
  int codepage;
  const char* iconv_name;
  const char* windows_locale;
  const char* linux_locales[3];
};
constexpr PlatformCodeSet kCodeSets[] = {
    {1252, "CP1252", "usascii", {"C", nullptr, nullptr}},
    {932, "CP932", "japanese", {"ja_JP.eucJP", "ja_JP.EUC-JP", "ja_JP.UTF-8"}},
    {936, "CP936", "chs", {"zh_CN.GBK", "zh_CN.GB2312", "zh_CN.UTF-8"}},
    {949, "CP949", "korean", {"ko_KR.CP949", "ko_KR.eucKR", "ko_KR.UTF-8"}},
    {950, "CP950", "cht", {"zh_TW.Big5", "zh_TW.BIG5", "zh_TW.UTF-8"}},
};
constexpr int kPageCount = sizeof kCodeSets / sizeof kCodeSets[0];

int page_index(int codepage) {
  for (int i = 0; i < kPageCount; ++i)
    if (kCodeSets[i].codepage == codepage) return i;
  return 0;
}

// Bytes that Windows-1252 leaves undefined; the platform passes them
// through as the same code point, iconv refuses them.
bool cp1252_undefined(unsigned v) {
  return v == 0x81 || v == 0x8D || v == 0x8F || v == 0x90 || v == 0x9D;
}

// The platform gives the C1 controls U+0080 to U+009F the bytes of the
// same value (iconv refuses those 1252 assigns to other characters): text
// widened byte by byte, such as a UTF-8 path, narrows back to its bytes.
bool cp1252_c1_control(unsigned u) { return u >= 0x80 && u <= 0x9F; }

// iconv descriptors are not safe to share: one set per thread.
struct Handles {
  iconv_t to_wide[kPageCount];
  iconv_t from_wide[kPageCount];
  Handles() {
    for (int i = 0; i < kPageCount; ++i) to_wide[i] = from_wide[i] = (iconv_t)-1;
  }
  ~Handles() {
    for (int i = 0; i < kPageCount; ++i) {
      if (to_wide[i] != (iconv_t)-1) iconv_close(to_wide[i]);
      if (from_wide[i] != (iconv_t)-1) iconv_close(from_wide[i]);
    }
  }
};
thread_local ZizThreadKept<Handles> t_handles;

iconv_t handle(int codepage, bool to_wide) {
  int i = page_index(codepage);
  Handles& all = *t_handles;
  iconv_t& h = to_wide ? all.to_wide[i] : all.from_wide[i];
  if (h == (iconv_t)-1)
    h = to_wide ? iconv_open("UTF-16LE", kCodeSets[i].iconv_name)
                : iconv_open(kCodeSets[i].iconv_name, "UTF-16LE");
  else
    iconv(h, nullptr, nullptr, nullptr, nullptr);  // reset shift state
  return h;
}

}  // namespace

const char* cp_iconv_name(int codepage) { return kCodeSets[page_index(codepage)].iconv_name; }

int cp_is_lead_byte(int codepage, unsigned char b) {
  switch (codepage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return 0;
  }
}

int cp_to_wide(int codepage, const char* src, size_t n, wchar16* dst, size_t room,
               bool substitute) {
  iconv_t h = handle(codepage, true);
  if (h == (iconv_t)-1) { errno = EINVAL; return -1; }
  char* in = const_cast<char*>(src);
  size_t in_left = n;
  char* out = reinterpret_cast<char*>(dst);
  size_t out_left = room * sizeof(wchar16);
  while (in_left > 0) {
    if (iconv(h, &in, &in_left, &out, &out_left) != (size_t)-1) break;
    unsigned char b = static_cast<unsigned char>(*in);
    bool passthrough = page_index(codepage) == 0 && cp1252_undefined(b);
    if (errno == E2BIG || !(passthrough || (substitute && (errno == EILSEQ || errno == EINVAL))))
      return -1;
    if (out_left < sizeof(wchar16)) { errno = E2BIG; return -1; }
    wchar16 u = passthrough ? b : u'?';
    std::memcpy(out, &u, sizeof u);
    out += sizeof u;
    out_left -= sizeof u;
    // Skip the bad character: two bytes when it starts a double-byte one.
    // A lead byte cut off by the end of the text (or its terminator) is one
    // bad character on its own: the terminator is never swallowed.
    size_t skip = (cp_is_lead_byte(codepage, b) && in_left > 1 && in[1] != 0) ? 2 : 1;
    in += skip;
    in_left -= skip;
    iconv(h, nullptr, nullptr, nullptr, nullptr);
  }
  return static_cast<int>((out - reinterpret_cast<char*>(dst)) / sizeof(wchar16));
}

int cp_from_wide(int codepage, const wchar16* src, size_t n, char* dst, size_t room,
                 bool substitute) {
  iconv_t h = handle(codepage, false);
  if (h == (iconv_t)-1) { errno = EINVAL; return -1; }
  char* in = reinterpret_cast<char*>(const_cast<wchar16*>(src));
  size_t in_left = n * sizeof(wchar16);
  char* out = dst;
  size_t out_left = room;
  while (in_left > 0) {
    if (iconv(h, &in, &in_left, &out, &out_left) != (size_t)-1) break;
    wchar16 u;
    std::memcpy(&u, in, sizeof u);
    bool passthrough = page_index(codepage) == 0 && cp1252_c1_control(u);
    if (errno == E2BIG || !(passthrough || (substitute && (errno == EILSEQ || errno == EINVAL))))
      return -1;
    if (out_left < 1) { errno = E2BIG; return -1; }
    *out++ = passthrough ? static_cast<char>(u) : '?';
    --out_left;
    in += sizeof u;
    in_left -= sizeof u;
    iconv(h, nullptr, nullptr, nullptr, nullptr);
  }
  return static_cast<int>(out - dst);
}

int lang_platform_setlocale(const char* name) {
  if (!name) return 0;
  if (strcasecmp(name, "C") == 0) return std::setlocale(LC_ALL, "C") != nullptr;
  for (const PlatformCodeSet& c : kCodeSets) {
    if (strcasecmp(c.windows_locale, name) != 0) continue;
    for (const char* linux_name : c.linux_locales)
      if (linux_name && std::setlocale(LC_ALL, linux_name)) return 1;
    std::setlocale(LC_ALL, "C");
    return 1;
  }
  return std::setlocale(LC_ALL, name) != nullptr;
}
