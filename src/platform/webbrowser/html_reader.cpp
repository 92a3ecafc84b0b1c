/*
 * Turns the bytes of an HTML page into a tree of element and text nodes, tolerating malformed
 * markup instead of reporting errors. The bytes first become UTF-16, then one forward pass moves a
 * cursor over the text while a stack of open elements decides where each new node is attached.
 * Text between tags is added before the next tag is handled, because that tag may change the
 * stack. Limits on elements, depth and attributes mark the tree as capped, and reading goes on.
 * The remaining functions look up attributes, gather text and compare names without regard to
 * ASCII case.
 */
#include "platform/webbrowser/html_reader.h"

#include <array>

namespace {

bool is_space(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_alpha(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Changes ASCII letters only, so the length stays the same and other alphabets keep their case.
char16_t lower(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

// Elements without content: start_tag adds them to the tree but never leaves them open.
constexpr std::array<std::u16string_view, 14> kVoid = {
    u"area", u"base", u"br", u"col", u"embed", u"frame", u"hr",
    u"img",  u"input", u"link", u"meta", u"param", u"source", u"wbr"};
// Elements whose content is text up to their own end tag.
constexpr std::array<std::u16string_view, 5> kRawText = {u"script", u"style", u"title", u"textarea",
                                                         u"xmp"};
// A new element of one of these tags ends an open one of the same tag.
constexpr std::array<std::u16string_view, 8> kSelfEnding = {u"option", u"li", u"p", u"tr",
                                                            u"td", u"th", u"dt", u"dd"};

template <size_t N>
bool one_of(const std::array<std::u16string_view, N>& set, std::u16string_view tag) {
  for (auto s : set)
    if (s == tag) return true;
  return false;
}

// Zero, surrogate values and anything above 0x10FFFF become U+FFFD. Above 0xFFFF a pair is
// written: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give 0xD83D and whose low ten
// bits 0x200 give 0xDE00.
void append_code_point(std::u16string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Character references in text and attribute values. Unknown or
// unterminated references stay as written.
std::u16string decode_references(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char16_t c = s[i];
    if (c != '&') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t j = i + 1;
    if (j < s.size() && s[j] == '#') {
      ++j;
      bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
      if (hex) ++j;
      uint32_t v = 0;
      size_t digits = 0;
      // Eight digits at most keep v within 32 bits, even in hex; further digits stay in the text.
      while (j < s.size() && digits < 8) {
        char16_t d = s[j];
        int n = -1;
        if (d >= '0' && d <= '9') n = d - '0';
        else if (hex && d >= 'a' && d <= 'f') n = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') n = d - 'A' + 10;
        if (n < 0) break;
        v = v * (hex ? 16 : 10) + static_cast<uint32_t>(n);
        ++digits;
        ++j;
      }
      if (digits > 0) {
        // The semicolon is optional after a number, but the named references below need it.
        if (j < s.size() && s[j] == ';') ++j;
        append_code_point(out, v);
        i = j;
        continue;
      }
    } else {
      static const struct {
        std::u16string_view name;
        char16_t ch;
      } kNamed[] = {{u"amp", '&'}, {u"lt", '<'}, {u"gt", '>'}, {u"quot", '"'},
                    {u"apos", '\''}, {u"nbsp", 0xA0}};
      bool done = false;
      for (auto& n : kNamed) {
        // Names match with their case, and the ';' must follow directly. The decoded character is
        // not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
        if (s.substr(j, n.name.size()) == n.name && j + n.name.size() < s.size() &&
            s[j + n.name.size()] == ';') {
          out.push_back(n.ch);
          i = j + n.name.size() + 1;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    // No reference was recognised: only the '&' is copied, and the characters after it are read as
    // ordinary text.
    out.push_back('&');
    ++i;
  }
  return out;
}

// Good for one run() only, which moves the finished tree out. The cursor i_ only moves forward,
// and open_ runs from the root to the innermost open element.
class Reader {
 public:
  explicit Reader(std::u16string text) : s_(std::move(text)) {}

  HtmlTree run() {
    tree_.root = std::make_unique<HtmlNode>();
    tree_.root->tag = u"html";
    tree_.root->source_index = 0;
    // The root takes place 0 in elements, so an element's source_index is its position in that
    // list.
    tree_.elements.push_back(tree_.root.get());
    open_.push_back(tree_.root.get());
    size_t text_start = 0;
    while (i_ < s_.size()) {
      if (s_[i_] != '<') {
        ++i_;
        continue;
      }
      size_t lt = i_;
      char16_t n = lt + 1 < s_.size() ? s_[lt + 1] : 0;
      // A '<' that starts no tag stays in the text, as in "a < b". The test also assures markup()
      // that a character follows the '<'.
      if (!(is_alpha(n) || n == '/' || n == '!' || n == '?')) {
        ++i_;
        continue;
      }
      // Must come before markup(), which may open or close elements and so change the parent this
      // text belongs to.
      add_text(text_start, lt);
      markup();
      text_start = i_;
    }
    add_text(text_start, s_.size());
    return std::move(tree_);
  }

 private:
  HtmlNode* current() { return open_.back(); }

  void add_text(size_t from, size_t to) {
    if (to <= from) return;
    append_text(current(), decode_references(std::u16string_view(s_).substr(from, to - from)));
  }
  void append_text(HtmlNode* parent, std::u16string text) {
    if (text.empty()) return;
    // Text joins a text node directly before it, so "a<!-- x -->b" gives the single node "ab": the
    // comment leaves nothing in the tree.
    if (!parent->children.empty() && !parent->children.back()->is_element()) {
      parent->children.back()->text += text;
      return;
    }
    auto node = std::make_unique<HtmlNode>();
    node->text = std::move(text);
    node->parent = parent;
    parent->children.push_back(std::move(node));
  }

  // Skips to just past the first occurrence of the end text (or the end).
  void skip_past(std::u16string_view end) {
    size_t at = s_.find(end, i_);
    // If the end text is missing, the rest of the input is skipped, so an unterminated comment
    // swallows everything after it.
    i_ = at == std::u16string::npos ? s_.size() : at + end.size();
  }

  // Expects i_ on a '<' and leaves it past the construct, including the content and end tag of a
  // raw-text element.
  void markup() {
    size_t lt = i_;
    char16_t n = s_[lt + 1];
    if (n == '!') {
      if (s_.compare(lt, 4, u"<!--") == 0) {
        i_ = lt + 4;
        skip_past(u"-->");
      } else {
        i_ = lt + 2;
        skip_past(u">");
      }
      return;
    }
    if (n == '?') {
      i_ = lt + 2;
      skip_past(u">");
      return;
    }
    if (n == '/') {
      i_ = lt + 2;
      if (i_ >= s_.size() || !is_alpha(s_[i_])) {
        skip_past(u">");
        return;
      }
      std::u16string tag = read_name();
      // Anything after the name in an end tag is ignored.
      skip_past(u">");
      end_tag(tag);
      return;
    }
    i_ = lt + 1;
    std::u16string tag = read_name();
    // The attributes are collected on a throwaway node, because start_tag decides later whether
    // they go to a new node, to the root or nowhere.
    HtmlNode scratch;
    bool self_closing = read_attributes(&scratch);
    start_tag(std::move(tag), std::move(scratch.attributes), self_closing);
  }

  // A tag or attribute name, lower case, cut at kHtmlMaxNameChars.
  std::u16string read_name() {
    std::u16string name;
    while (i_ < s_.size()) {
      char16_t c = s_[i_];
      // A '=' ends a name only once the name has a character; a leading one becomes part of the
      // name.
      if (is_space(c) || c == '/' || c == '>' || (c == '=' && !name.empty())) break;
      // Characters over the limit are dropped but still consumed, so the cursor ends up after the
      // whole name.
      if (name.size() < kHtmlMaxNameChars) name.push_back(lower(c));
      ++i_;
    }
    return name;
  }

  // Attributes up to and past the closing '>'. True for "/>".
  bool read_attributes(HtmlNode* into) {
    bool self_closing = false;
    while (i_ < s_.size()) {
      char16_t c = s_[i_];
      if (c == '>') {
        ++i_;
        return self_closing;
      }
      if (is_space(c)) {
        ++i_;
        continue;
      }
      if (c == '/') {
        self_closing = true;
        ++i_;
        continue;
      }
      // A '/' counts only when no attribute follows it: "<a / b>" is not self-closing, while "<a b
      // / >" is.
      self_closing = false;
      std::u16string name = read_name();
      while (i_ < s_.size() && is_space(s_[i_])) ++i_;
      std::u16string value;
      if (i_ < s_.size() && s_[i_] == '=') {
        ++i_;
        while (i_ < s_.size() && is_space(s_[i_])) ++i_;
        size_t from = i_, to = i_;
        // A quoted value may contain '>' and, without its closing quote, runs to the end of the
        // input. An unquoted one stops at a space or '>' but not at '/', so "<br x=1/>" gives x
        // the value "1/" and is not self-closing.
        if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'')) {
          char16_t q = s_[i_];
          from = i_ + 1;
          size_t at = s_.find(q, from);
          to = at == std::u16string::npos ? s_.size() : at;
          i_ = at == std::u16string::npos ? s_.size() : at + 1;
        } else {
          while (i_ < s_.size() && !is_space(s_[i_]) && s_[i_] != '>') ++i_;
          to = i_;
        }
        value = decode_references(std::u16string_view(s_).substr(from, to - from));
      }
      if (name.empty()) {
        ++i_;  // a stray '=' or quote
        continue;
      }
      // The first of several attributes with the same name is kept.
      if (into->attribute(name)) continue;
      // Past the limit the loop still parses attributes, so that the cursor reaches the closing
      // '>'.
      if (into->attributes.size() >= kHtmlMaxAttributes) {
        tree_.capped = true;
        continue;
      }
      into->attributes.push_back({std::move(name), std::move(value)});
    }
    return self_closing;
  }

  void start_tag(std::u16string tag, std::vector<HtmlAttribute> attributes, bool self_closing) {
    // The root already stands for html, so such a tag only adds attributes the root does not have
    // yet.
    if (tag == u"html") {
      for (auto& a : attributes)
        if (!tree_.root->attribute(a.name)) tree_.root->attributes.push_back(std::move(a));
      return;
    }
    // Must be worked out before tag is moved into the new node.
    bool raw = one_of(kRawText, tag);
    // Only the innermost open element is checked: "<li>a<li>b" gives siblings, but in
    // "<li><b>a<li>b" the open b keeps the first li open, and the second nests inside it.
    if (one_of(kSelfEnding, tag) && current()->tag == tag && open_.size() > 1) open_.pop_back();
    HtmlNode* node = nullptr;
    if (tree_.elements.size() < kHtmlMaxElements) {
      auto made = std::make_unique<HtmlNode>();
      made->tag = std::move(tag);
      made->attributes = std::move(attributes);
      made->parent = current();
      made->source_index = static_cast<int32_t>(tree_.elements.size());
      node = made.get();
      tree_.elements.push_back(node);
      current()->children.push_back(std::move(made));
    } else {
      tree_.capped = true;
    }
    // tag has been moved from only when a node was made, so the name comes from whichever of the
    // two still holds it.
    const std::u16string& name = node ? node->tag : tag;
    // Runs even without a node, so that the content of a script over the element limit is not read
    // as markup. It also comes before the self-closing test: "<script/>" still takes the text
    // after it as its content.
    if (raw) {
      raw_text(name, node);
      return;
    }
    if (!node || self_closing || one_of(kVoid, name)) return;
    if (open_.size() >= kHtmlMaxDepth) {
      tree_.capped = true;  // deeper content goes into the deepest open element
      return;
    }
    open_.push_back(node);
  }

  // The content of a raw-text element: everything up to "</tag" followed
  // by a space, '/' or '>'.
  void raw_text(const std::u16string& tag, HtmlNode* node) {
    size_t from = i_;
    size_t end = s_.size();
    size_t at = i_;
    // Looks for the element's own end tag, ignoring case: within a script, "</b>" and "</scripts>"
    // are content. If none is found, the rest of the input is the content.
    while ((at = s_.find(u"</", at)) != std::u16string::npos) {
      size_t k = 0;
      while (k < tag.size() && at + 2 + k < s_.size() && lower(s_[at + 2 + k]) == tag[k]) ++k;
      size_t after = at + 2 + k;
      if (k == tag.size() &&
          (after >= s_.size() || is_space(s_[after]) || s_[after] == '/' || s_[after] == '>')) {
        end = at;
        break;
      }
      at += 2;
    }
    if (node) {
      std::u16string_view body = std::u16string_view(s_).substr(from, end - from);
      // Script and style keep their text as written; the others decode it.
      append_text(node, tag == u"script" || tag == u"style" || tag == u"xmp"
                            ? std::u16string(body)
                            : decode_references(body));
    }
    i_ = end;
    if (end < s_.size()) {
      i_ = end + 2;
      skip_past(u">");
    }
  }

  void end_tag(const std::u16string& tag) {
    // Searches from the innermost element outwards and closes everything opened inside the match:
    // in "<div><b>x</div>" both b and div end. Stopping at k > 1 keeps the root open, so current()
    // always has an element, and an end tag that matches nothing is ignored.
    for (size_t k = open_.size(); k > 1; --k)
      if (open_[k - 1]->tag == tag) {
        open_.resize(k - 1);
        return;
      }
  }

  std::u16string s_;
  size_t i_ = 0;
  HtmlTree tree_;
  std::vector<HtmlNode*> open_;
};

}  // namespace

// Null means the attribute is absent; one written without a value gives a pointer to an empty
// string. The comparison is exact, so names from a page must be asked for in lower case. Adding
// attributes can invalidate the pointer.
const std::u16string* HtmlNode::attribute(std::u16string_view name) const {
  for (auto& a : attributes)
    if (a.name == name) return &a.value;
  return nullptr;
}

void HtmlNode::set_attribute(std::u16string_view name, std::u16string value) {
  for (auto& a : attributes)
    if (a.name == name) {
      a.value = std::move(value);
      return;
    }
  attributes.push_back({std::u16string(name), std::move(value)});
}

// Joins the text below this node in document order, with no separators. Each stack entry pairs a
// node with the index of the child to visit next.
std::u16string HtmlNode::inner_text() const {
  std::u16string out;
  // Iterative: trees are at most kHtmlMaxDepth deep, but walking them
  // without recursion costs nothing.
  std::vector<std::pair<const HtmlNode*, size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (!node->is_element()) {
      out += node->text;
      stack.pop_back();
      continue;
    }
    if (next >= node->children.size()) {
      stack.pop_back();
      continue;
    }
    // next is advanced before the push, because emplace_back may move the stack's storage and
    // leave node and next dangling.
    const HtmlNode* child = node->children[next++].get();
    stack.emplace_back(child, 0);
  }
  return out;
}

// Decodes UTF-8 leniently: a byte that starts no valid sequence becomes the character of the same
// value, and reading resumes at the next byte. So C3 A9 gives U+00E9, and a lone E9 gives the same
// character.
std::u16string html_decode_utf8(std::string_view b) {
  std::u16string out;
  out.reserve(b.size());
  size_t i = 0;
  if (b.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < b.size()) {
    auto c = static_cast<unsigned char>(b[i]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + len <= b.size();
    for (size_t k = 1; ok && k < len; ++k) {
      auto d = static_cast<unsigned char>(b[i + k]);
      if ((d >> 6) != 2) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms by the least value for each length: C0 80 decodes to 0, which is
    // below 0x80, so its two bytes are taken singly.
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    append_code_point(out, cp);
    i += len;
  }
  return out;
}

std::u16string html_lower(std::u16string_view t) {
  std::u16string out(t);
  for (auto& c : out) c = lower(c);
  return out;
}

// Only ASCII letters are compared without case, as in html_lower; other characters must be
// identical.
bool html_iequal(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

HtmlTree html_read(std::string_view bytes) { return Reader(html_decode_utf8(bytes)).run(); }
