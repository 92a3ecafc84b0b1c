/*
 * Finds the first OBJECT element in a page's text and takes its class identifier, size and PARAMs,
 * with a TITLE that stands before it. The file reader loads the text up to a cap and hands it to
 * the parser, which jumps from one "<" to the next and lets read_tag split each tag. Tags and
 * attributes are views into that text, so it must outlive them; values are decoded into strings of
 * their own only when they are used. Results gather in a local page that is moved to the caller on
 * success alone.
 */
#include "launch/pagehost/page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "launch/pagewriter/pagewriter.h"

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The first place at or after from where needle (short, lower case) starts,
// ASCII case ignored; npos when none. Cost: text length times needle length.
size_t ifind(std::string_view text, std::string_view needle, size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// The callers' range check matters here, as cp is not tested again. Example: 0xE9 takes the
// two-byte form, 0xC0 | 3 and 0x80 | 0x29, which gives C3 A9.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One character reference at text[0] == '&'. OUT *used: its length.
bool decode_reference(std::string_view text, std::string& out, size_t* used) {
  // The longest reference we decode is "&#x10FFFF;"; looking no further
  // keeps the scan linear.
  constexpr size_t kLongest = 10;
  size_t semi = text.substr(0, kLongest + 1).find(';');
  if (semi == std::string_view::npos) return false;
  // The text starts with "&", so semi is at least 1 and the length cannot wrap; "&;" gives an
  // empty body, which is refused below.
  std::string_view body = text.substr(1, semi - 1);
  struct Named {
    const char* name;
    char ch;
  } static const kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const Named& n : kNamed)
    if (ieq(body, n.name)) {
      out += n.ch;
      *used = semi + 1;
      return true;
    }
  if (body.size() < 2 || body[0] != '#') return false;
  bool hex = body[1] == 'x' || body[1] == 'X';
  std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  uint32_t cp = 0;
  for (char c : digits) {
    int d = hex ? hex_digit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) return false;
    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    // Testing after each digit keeps cp small enough that the next multiplication cannot overflow,
    // however many leading digits there are.
    if (cp > 0x10FFFF) return false;
  }
  // Surrogates have no valid UTF-8 form and a NUL would end the text early for C string users, so
  // both stay as written.
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  append_utf8(out, cp);
  *used = semi + 1;
  return true;
}

// Both views point into the page text. An attribute without "=" has an empty value, the same as
// one written with empty quotes.
struct Attr {
  std::string_view name;
  std::string_view value;  // raw, not yet decoded
};

struct Tag {
  std::string_view name;
  bool closing = false;
  std::vector<Attr> attrs;
};

// Reads the tag whose name starts at text[i] (just after "<" or "</"). OUT
// *end: the position after its ">", or npos when the text ends first.
Tag read_tag(std::string_view text, size_t i, size_t* end) {
  Tag tag;
  const size_t n = text.size();
  size_t start = i;
  while (i < n && is_alnum(text[i])) ++i;
  tag.name = text.substr(start, i - start);
  while (i < n) {
    while (i < n && (is_space(text[i]) || text[i] == '/')) ++i;
    if (i >= n) break;
    if (text[i] == '>') {
      *end = i + 1;
      return tag;
    }
    size_t ns = i;
    while (i < n && !is_space(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
    if (i == ns) {  // a lone "=": no name to give it
      ++i;
      continue;
    }
    Attr a{text.substr(ns, i - ns), {}};
    // The search for "=" runs ahead in j, and i moves only when a value is found. In "a b=1" the
    // word after the space is thus read as a name of its own, not as the value of a.
    size_t j = i;
    while (j < n && is_space(text[j])) ++j;
    if (j < n && text[j] == '=') {
      ++j;
      while (j < n && is_space(text[j])) ++j;
      if (j < n && (text[j] == '"' || text[j] == '\'')) {
        // The value runs to the same kind of quote that opened it, so a ">" or the other quote
        // inside it does not end the tag.
        size_t q = text.find(text[j], j + 1);
        if (q == std::string_view::npos) break;  // the tag never ends
        a.value = text.substr(j + 1, q - j - 1);
        i = q + 1;
      } else {
        // A bare value ends at white space or ">" only; a slash belongs to it, so an unquoted path
        // stays in one piece.
        size_t vs = j;
        while (j < n && !is_space(text[j]) && text[j] != '>') ++j;
        a.value = text.substr(vs, j - vs);
        i = j;
      }
    }
    // Attributes after the 64th are still read, since the end of the tag must be found, but they
    // are not kept.
    if (tag.attrs.size() < 64) tag.attrs.push_back(a);
  }
  *end = std::string_view::npos;
  return tag;
}

// The first attribute of a name wins when it is repeated. The pointer leads into tag.attrs and is
// good only while the tag lives and its list does not change.
const Attr* find_attr(const Tag& tag, std::string_view name) {
  for (const Attr& a : tag.attrs)
    if (ieq(a.name, name)) return &a;
  return nullptr;
}

bool parse_side(std::string_view raw, int* out) {
  std::string v = pagehost_decode_entities(raw);
  std::string_view s = trim(v);
  // At most six digits means value stays below 1000000, so the int cannot overflow before the
  // range test. Leading zeros pass: "000640" is 640, while "100%" and "-5" fail at their first
  // character that is no digit.
  if (s.empty() || s.size() > 6) return false;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kPageMaxSide) return false;
  *out = value;
  return true;
}

bool parse_clsid(std::string_view raw, std::string* out) {
  std::string v = pagehost_decode_entities(raw);
  std::string_view s = trim(v);
  if (s.size() < 6 || !ieq(s.substr(0, 6), "clsid:")) return false;
  s = trim(s.substr(6));
  // 38 characters are the 36 of the identifier and its two braces. A single brace leaves a length
  // of 37, which the next test refuses.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) return false;
  std::string id;
  for (size_t i = 0; i < s.size(); ++i) {
    // The groups have 8, 4, 4, 4 and 12 digits, which puts the dashes at 8, 13, 18 and 23.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : hex_digit(s[i]) < 0) return false;
    id += (s[i] >= 'a' && s[i] <= 'f') ? static_cast<char>(s[i] - 'a' + 'A') : s[i];
  }
  *out = id;
  return true;
}

}  // namespace

const std::string* PagehostPage::param(std::string_view name) const {
  for (const PagehostParam& p : params)
    if (ieq(p.name, name)) return &p.value;
  return nullptr;
}

std::string pagehost_decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass, with decoded text never read again: "&amp;lt;" becomes "&lt;" and not "<". An "&"
  // that starts no valid reference is copied alone, and the scan goes on right behind it.
  for (size_t i = 0; i < text.size();) {
    size_t used = 0;
    if (text[i] == '&' && decode_reference(text.substr(i), out, &used)) {
      i += used;
    } else {
      out += text[i++];
    }
  }
  return out;
}

int pagehost_parse_page(std::string_view text, PagehostPage* page) {
  if (text.size() > kPageMaxBytes) return PAGEHOST_PAGE_E_TOO_LARGE;
  // Elements whose contents a browser that creates the control never
  // reads as markup here.
  static const char* const kSkipped[] = {"comment", "noembed", "script", "style"};
  // Every error return leaves the caller's page as it was, because only this local one is filled
  // on the way.
  PagehostPage found;
  bool in_object = false;
  int depth = 0;  // nested OBJECT elements are fallback content
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) break;
    // The scan goes on behind the "<" by default; the branches below move i further when they
    // recognise something.
    i = lt + 1;
    if (text.substr(i, 3) == "!--") {
      size_t e = text.find("-->", i + 3);
      if (e == std::string_view::npos) break;
      i = e + 3;
      continue;
    }
    if (i < n && (text[i] == '!' || text[i] == '?')) {  // doctype, processing text
      size_t e = text.find('>', i);
      if (e == std::string_view::npos) break;
      i = e + 1;
      continue;
    }
    bool closing = i < n && text[i] == '/';
    size_t name_at = closing ? i + 1 : i;
    if (name_at >= n || !is_alnum(text[name_at])) continue;  // a "<" in text
    size_t end = 0;
    Tag tag = read_tag(text, name_at, &end);
    tag.closing = closing;
    // A tag cut off by the end of the text is not used, so a page that ends inside its OBJECT tag
    // counts as having no OBJECT.
    if (end == std::string_view::npos) break;
    i = end;
    if (!closing) {
      bool skipped = false;
      for (const char* s : kSkipped)
        if (ieq(tag.name, s)) {
          // The scan resumes at the closing tag, not behind it, and that tag is then read as an
          // ordinary one without effect. An element that is never closed swallows the rest of the
          // page.
          std::string close = std::string("</") + s;
          size_t e = ifind(text, close, i);
          i = e == std::string_view::npos ? n : e;
          skipped = true;
          break;
        }
      if (skipped) continue;
      if (!in_object && found.title.empty() && ieq(tag.name, "title")) {
        size_t e = ifind(text, "</title", i);
        if (e == std::string_view::npos) e = n;
        // The raw title is capped before it is decoded, at eight bytes for each byte kept, so a
        // huge or unclosed TITLE is not decoded whole.
        std::string t = pagehost_decode_entities(trim(text.substr(i, std::min(e - i, kPageMaxTitle * 8))));
        if (t.size() > kPageMaxTitle) {  // cut at a character's start
          // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills bytes
          // 1023 and 1024, the cut moves from 1024 back to 1023 and drops it whole.
          size_t cut = kPageMaxTitle;
          while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
          t.resize(cut);
        }
        found.title = std::move(t);
        i = e;
        continue;
      }
    }
    if (ieq(tag.name, "object")) {
      if (closing) {
        // The end of the outer OBJECT ends the scan, so later objects are not looked at. in_object
        // stays true, which tells this case from a page without an OBJECT; an OBJECT that is never
        // closed is accepted too.
        if (in_object && --depth == 0) break;
        continue;
      }
      if (in_object) {
        ++depth;
        continue;
      }
      in_object = true;
      depth = 1;
      const Attr* id = find_attr(tag, "classid");
      if (!id || !parse_clsid(id->value, &found.clsid)) return PAGEHOST_PAGE_E_BAD_CLASSID;
      const Attr* w = find_attr(tag, "width");
      const Attr* h = find_attr(tag, "height");
      if (!w || !h || !parse_side(w->value, &found.width) || !parse_side(h->value, &found.height))
        return PAGEHOST_PAGE_E_BAD_SIZE;
      continue;
    }
    // At depth 2 or more a PARAM belongs to a nested OBJECT and must not mix with the outer one's.
    if (in_object && depth == 1 && !closing && ieq(tag.name, "param")) {
      const Attr* name = find_attr(tag, "name");
      if (!name) continue;
      // A PARAM without a name is passed over before this test and does not count. The 257th named
      // one refuses the whole page instead of being dropped.
      if (found.params.size() >= kPageMaxParams) return PAGEHOST_PAGE_E_TOO_MANY_PARAMS;
      const Attr* value = find_attr(tag, "value");
      found.params.push_back(PagehostParam{pagehost_decode_entities(name->value),
                                           value ? pagehost_decode_entities(value->value) : ""});
    }
  }
  if (!in_object) return PAGEHOST_PAGE_E_NO_OBJECT;
  *page = std::move(found);
  return PAGEHOST_PAGE_OK;
}

std::string pagehost_page_path(const std::string& location) {
  return zeq::convert_location(location);
}

int pagehost_read_page(const std::string& location, PagehostPage* page) {
  const std::string path = pagehost_page_path(location);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PAGEHOST_PAGE_E_UNREADABLE;
  struct stat st;
  // Folders and devices can be opened as well, so the kind is tested on the open descriptor, which
  // is the very file that is read below.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return PAGEHOST_PAGE_E_UNREADABLE;
  }
  // One byte past the cap tells a page that is too large from one that
  // just fits, whatever the size the file claims.
  std::string text;
  char buf[65536];
  int rc = PAGEHOST_PAGE_OK;
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0) {
      rc = PAGEHOST_PAGE_E_UNREADABLE;
      break;
    }
    if (got == 0) break;
    text.append(buf, static_cast<size_t>(got));
    // The test runs after each block, so text holds at most one block of 64 KiB more than the cap.
    if (text.size() > kPageMaxBytes) {
      rc = PAGEHOST_PAGE_E_TOO_LARGE;
      break;
    }
  }
  close(fd);
  if (rc != PAGEHOST_PAGE_OK) return rc;
  PagehostPage parsed;
  rc = pagehost_parse_page(text, &parsed);
  if (rc != PAGEHOST_PAGE_OK) return rc;
  // The parser sees only text, so the path is set here, in its local form and not as the URL that
  // was given.
  parsed.path = path;
  *page = std::move(parsed);
  return PAGEHOST_PAGE_OK;
}

const char* pagehost_page_status_text(int status) {
  switch (status) {
    case PAGEHOST_PAGE_OK: return "page read";
    case PAGEHOST_PAGE_E_UNREADABLE: return "the page cannot be read";
    // The sizes in these texts are written by hand and must follow kPageMaxBytes and kPageMaxSide
    // when those change.
    case PAGEHOST_PAGE_E_TOO_LARGE: return "the page is larger than 1 MiB";
    case PAGEHOST_PAGE_E_NO_OBJECT: return "the page holds no OBJECT element";
    case PAGEHOST_PAGE_E_BAD_CLASSID: return "the OBJECT element has no valid CLASSID";
    case PAGEHOST_PAGE_E_BAD_SIZE: return "the OBJECT element's WIDTH or HEIGHT is not 1 to 4096";
    case PAGEHOST_PAGE_E_TOO_MANY_PARAMS: return "the OBJECT element has too many PARAMs";
  }
  return "unknown page status";
}
