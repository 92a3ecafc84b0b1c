// URLs of pages: resolving references, decoding, and reading about: and
// file: pages.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "basictk/baselib/ziz_text.h"
#include "platform/webbrowser/webbrowser_int.h"

namespace webbrowser {

std::u16string widen(std::string_view s) { return html_decode_utf8(s); }

// Copies up to the first zero unit, so the result does not depend on the caller's buffer.
std::u16string text_of(const OLECHAR* s) {
  if (!s) return {};
  size_t n = 0;
  while (s[n]) ++n;
  return std::u16string(s, n);
}

// The length is passed along, so the view needs no terminating zero. The caller owns the BSTR.
BSTR bstr_of(std::u16string_view s) { return com_bstr_alloc_len(s.data(), s.size()); }

namespace {

bool is_alpha(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme's length (up to ':'), 0 when the text has none. One letter
// before ':' is not taken as a scheme.
size_t scheme_length(std::u16string_view u) {
  if (u.empty() || !is_alpha(u[0])) return 0;
  for (size_t i = 1; i < u.size(); ++i) {
    char16_t c = u[i];
    // "file:" gives 4, while "c:/x" gives 0 and is treated as a relative reference.
    if (c == ':') return i > 1 ? i : 0;
    // A '/', '?' or '#' before the colon ends the search, so "a/b:c" has no scheme.
    if (!(is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return 0;
  }
  return 0;
}

// Removes "." and ".." segments of a path (RFC 3986, 5.2.4), in one pass.
std::u16string remove_dots(std::u16string_view path) {
  std::vector<std::u16string_view> out;
  bool absolute = !path.empty() && path[0] == '/';
  size_t i = absolute ? 1 : 0;
  bool trailing = false;
  // The bound includes path.size() so that the empty segment after a final '/' is kept: "/a/"
  // splits into "a" and "" and joins back to "/a/".
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::u16string_view::npos) j = path.size();
    std::u16string_view seg = path.substr(i, j - i);
    trailing = false;
    if (seg == u".") {
      trailing = true;
    } else if (seg == u"..") {
      // A ".." with nothing left to remove is dropped, so "/../a" becomes "/a" and never climbs
      // above the root.
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::u16string r = absolute ? u"/" : u"";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) r += u'/';
    r += out[k];
  }
  // A path ending in a dot segment names a directory: "/a/b/.." leaves "a" and becomes "/a/". The
  // flag is reset for each segment, so only the last one matters.
  if (trailing && !r.empty() && r.back() != '/') r += u'/';
  return r;
}

int hex_value(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool has_scheme(std::u16string_view url, std::u16string_view scheme) {
  size_t n = scheme_length(url);
  return n == scheme.size() && html_iequal(url.substr(0, n), scheme);
}

std::u16string resolve_url(std::u16string_view base, std::u16string_view ref) {
  if (scheme_length(ref)) return std::u16string(ref);
  size_t bs = scheme_length(base);
  // Without a '/' right after the scheme there is no path to merge with, so for "about:blank" the
  // reference comes back as it is.
  if (!bs || base.size() <= bs + 1 || base[bs + 1] != '/') return std::u16string(ref);
  std::u16string_view scheme = base.substr(0, bs + 1);  // with ':'
  std::u16string_view rest = base.substr(bs + 1);
  std::u16string_view authority;
  std::u16string_view path = rest;
  if (rest.substr(0, 2) == u"//") {
    size_t end = rest.find_first_of(u"/?#", 2);
    if (end == std::u16string_view::npos) end = rest.size();
    authority = rest.substr(0, end);
    path = rest.substr(end);
  }
  // Cut off before the path is merged; otherwise a '/' inside a query such as "?x=/y" would be
  // taken for the last directory.
  size_t cut = path.find_first_of(u"?#");
  std::u16string_view query_and_fragment =
      cut == std::u16string_view::npos ? std::u16string_view() : path.substr(cut);
  if (cut != std::u16string_view::npos) path = path.substr(0, cut);
  std::u16string head = std::u16string(scheme) + std::u16string(authority);
  // An empty reference means the base itself, query included but without its fragment.
  if (ref.empty()) {
    size_t f = query_and_fragment.find('#');
    return head + std::u16string(path) +
           std::u16string(f == std::u16string_view::npos ? query_and_fragment
                                                         : query_and_fragment.substr(0, f));
  }
  if (ref.substr(0, 2) == u"//") return std::u16string(scheme) + std::u16string(ref);
  if (ref[0] == '#') {
    size_t f = query_and_fragment.find('#');
    return head + std::u16string(path) +
           std::u16string(f == std::u16string_view::npos ? query_and_fragment
                                                         : query_and_fragment.substr(0, f)) +
           std::u16string(ref);
  }
  // Replaces the query and drops the old fragment, but keeps the file name of the path.
  if (ref[0] == '?') return head + std::u16string(path) + std::u16string(ref);
  size_t rcut = ref.find_first_of(u"?#");
  std::u16string_view rpath = ref.substr(0, rcut == std::u16string_view::npos ? ref.size() : rcut);
  std::u16string_view rtail =
      rcut == std::u16string_view::npos ? std::u16string_view() : ref.substr(rcut);
  std::u16string merged;
  if (rpath.empty()) {
    merged = std::u16string(path);
  } else if (rpath[0] == '/') {
    merged = std::u16string(rpath);
  } else {
    // Everything after the last '/' is the base's file name and gives way to the reference.
    size_t slash = path.rfind('/');
    merged = (slash == std::u16string_view::npos ? std::u16string(u"/")
                                                 : std::u16string(path.substr(0, slash + 1))) +
             std::u16string(rpath);
  }
  // Dots are removed from the path alone; "?p=../x" keeps its own.
  return head + remove_dots(merged) + std::u16string(rtail);
}

// Collects bytes first and decodes them together at the end, because one character may span
// several escapes: "%C3%A9" is two bytes but a single "é". A '+' stays a '+'.
std::u16string percent_decode(std::u16string_view s) {
  std::string bytes;
  bytes.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Two more characters must follow. An incomplete or non-hex escape, such as "%4" or "%zz", is
    // kept as written.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]);
      int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    std::string one = wchar16_to_utf8(s.substr(i, 1));
    // A surrogate pair is encoded from both halves.
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size()) {
      one = wchar16_to_utf8(s.substr(i, 2));
      // Steps over the low half, which was encoded together with the high one.
      ++i;
    }
    bytes += one;
  }
  return html_decode_utf8(bytes);
}

std::string form_encode(std::u16string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Works on UTF-8 bytes, so "é" becomes "%C3%A9". The unsigned type matters: with a signed char,
  // c >> 4 could be negative and index outside kHex.
  for (unsigned char c : wchar16_to_utf8(s)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '*') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Each failure returns before bytes is filled, so *bytes is empty unless the result is S_OK.
// *message is written only on failure.
HRESULT load_url(std::u16string_view url, size_t budget, std::string* bytes, std::string* message) {
  bytes->clear();
  if (has_scheme(url, u"about")) {
    // The whole URL is compared, so "about:blank#x" counts as unknown. The blank page succeeds
    // with no bytes.
    if (html_iequal(url, u"about:blank")) return S_OK;
    *message = "unknown about: page";
    return INET_E_UNKNOWN_PROTOCOL;
  }
  if (has_scheme(url, u"http") || has_scheme(url, u"https")) {
    *message = "http: frames are not loaded";
    return INET_E_UNKNOWN_PROTOCOL;
  }
  if (!has_scheme(url, u"file")) {
    *message = "unknown protocol";
    return INET_E_UNKNOWN_PROTOCOL;
  }
  // 5 is the length of "file:", whose presence was just checked.
  std::u16string_view rest = url.substr(5);
  // Done before decoding, so an escaped "%23" stays part of the file name instead of starting a
  // fragment.
  size_t cut = rest.find_first_of(u"?#");
  if (cut != std::u16string_view::npos) rest = rest.substr(0, cut);
  if (rest.substr(0, 2) == u"//") {
    size_t end = rest.find('/', 2);
    std::u16string_view host = rest.substr(2, (end == std::u16string_view::npos ? rest.size() : end) - 2);
    if (!host.empty() && !html_iequal(host, u"localhost")) {
      *message = "file: on another host";
      return INET_E_RESOURCE_NOT_FOUND;
    }
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end);
  }
  std::string path = wchar16_to_utf8(percent_decode(rest));
  // A decoded "%00" would end the name early in fopen, which would then open a different path from
  // the one in the URL.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
    *message = "not an absolute file path";
    return INET_E_RESOURCE_NOT_FOUND;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  struct stat st {};
  // Asks the open file rather than the path, so type and size describe the very file that is read.
  // Directories are refused here.
  if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (f) std::fclose(f);
    *message = "no such page: " + path;
    return INET_E_RESOURCE_NOT_FOUND;
  }
  // A file of exactly budget bytes is still accepted.
  if (static_cast<uint64_t>(st.st_size) > budget) {
    std::fclose(f);
    *message = "page too large: " + path;
    return INET_E_DOWNLOAD_FAILURE;
  }
  bytes->resize(static_cast<size_t>(st.st_size));
  // Reads no more than the size checked above, so a file that grows meanwhile can't exceed the
  // budget.
  size_t got = bytes->empty() ? 0 : std::fread(bytes->data(), 1, bytes->size(), f);
  std::fclose(f);
  bytes->resize(got);  // a file that shrank meanwhile gives what was read
  return S_OK;
}

}  // namespace webbrowser
