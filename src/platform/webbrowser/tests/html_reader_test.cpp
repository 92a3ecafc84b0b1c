/*
 * Feeds byte strings to html_read and compares the resulting tree, printed as one line by show,
 * with an expected string. Further tests cover decoding of stray bytes, the behaviour past the
 * caps, and long inputs built by repeating an unclosed fragment. The last test turns to the URL
 * helpers in webbrowser_int.h, which work on strings alone and need neither a control nor a page.
 */
#include <gtest/gtest.h>

#include <string>

#include "basictk/baselib/ziz_text.h"
#include "platform/webbrowser/html_reader.h"
#include "platform/webbrowser/webbrowser_int.h"

namespace {

// The tree as one line: tag[name=value,...](children), text as "quoted".
std::string show(const HtmlNode& n) {
  // Text goes out unescaped between the quotes, so a page text that starts with a quote shows two
  // in a row, as the "references" case expects.
  if (!n.is_element()) return "\"" + wchar16_to_utf8(n.text) + "\"";
  std::string s = wchar16_to_utf8(n.tag);
  if (!n.attributes.empty()) {
    s += "[";
    for (size_t i = 0; i < n.attributes.size(); ++i)
      s += (i ? "," : "") + wchar16_to_utf8(n.attributes[i].name) + "=" +
           wchar16_to_utf8(n.attributes[i].value);
    s += "]";
  }
  if (!n.children.empty()) {
    s += "(";
    for (auto& c : n.children) s += show(*c);
    s += ")";
  }
  return s;
}

TEST(HtmlReader, Trees) {
  struct Case {
    const char* name;
    const char* html;
    const char* tree;
  } const kCases[] = {
      {"attributes", "<A HREF=x.html id='i' class=\"c d\" checked>t</a>",
       "html(a[href=x.html,id=i,class=c d,checked=](\"t\"))"},
      {"first of equal names", "<p id=a ID=b>", "html(p[id=a])"},
      {"references", "<p title='&lt;&#65;&#x42;&amp;&bogus;&'>&quot;x&nbsp;</p>",
       "html(p[title=<AB&&bogus;&](\"\"x\xC2\xA0\"))"},
      {"comments and doctypes", "<!DOCTYPE html><!-- <b> -->a<?x?>b", "html(\"ab\")"},
      {"raw text", "<script>if (a</b) x='</scriptx>';</script>c",
       "html(script(\"if (a</b) x='</scriptx>';\")\"c\")"},
      {"text area decodes", "<textarea name=t>&lt;b&gt;</TEXTAREA>", "html(textarea[name=t](\"<b>\"))"},
      {"implied ends", "<select><option>a<option value=2>b</select>",
       "html(select(option(\"a\")option[value=2](\"b\")))"},
      {"void and self-closing", "<input name=a><br/><div/>x", "html(input[name=a]brdiv\"x\")"},
      {"stray end tags", "</b><i>x</p></i>y", "html(i(\"x\")\"y\")"},
      {"unclosed", "<form><input", "html(form(input))"},
      {"html lends attributes", "<html lang=en><body>x", "html[lang=en](body(\"x\"))"},
      {"lone less-than", "a < b <3", "html(\"a < b <3\")"},
      {"unterminated quote", "<a href='x>y", "html(a[href=x>y])"},
  };
  for (auto& c : kCases) {
    SCOPED_TRACE(c.name);
    HtmlTree t = html_read(c.html);
    EXPECT_EQ(show(*t.root), c.tree);
    // These inputs stay far below the limits, so a set flag here would mean a miscounted cap.
    EXPECT_FALSE(t.capped);
    for (size_t i = 0; i < t.elements.size(); ++i) EXPECT_EQ(t.elements[i]->source_index, static_cast<int32_t>(i));
  }
}

TEST(HtmlReader, Utf8AndStrayBytes) {
  // The byte order mark vanishes, C3 A9 is U+00E9 and the four bytes from F0 are U+1F600. FF
  // starts no sequence, and the last C3 is followed by '<' instead of a continuation byte, so both
  // become Latin-1 characters and the end tag is still seen.
  HtmlTree t = html_read("\xEF\xBB\xBF<p>\xC3\xA9\xF0\x9F\x98\x80\xFF\xC3</p>");
  std::u16string text = t.elements[1]->inner_text();
  EXPECT_EQ(text, std::u16string(u"\u00E9\U0001F600\u00FF\u00C3"));
}

TEST(HtmlReader, CapsKeepReading) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<div>";
  deep += "end";
  HtmlTree d = html_read(deep);
  EXPECT_TRUE(d.capped);
  EXPECT_EQ(d.elements.size(), 1001u);  // every element is kept, nesting stops at the cap
  size_t depth = 0;
  // Counts parent links from the last div up to the root, which has none.
  for (const HtmlNode* n = d.elements.back(); n->parent; n = n->parent) ++depth;
  EXPECT_LE(depth, kHtmlMaxDepth);
  EXPECT_EQ(d.root->inner_text(), u"end");

  std::string many;
  for (size_t i = 0; i < kHtmlMaxElements + 10; ++i) many += "<br>";
  HtmlTree m = html_read(many);
  EXPECT_TRUE(m.capped);
  // The root takes one of the places, so 65535 br elements fit and the rest are dropped.
  EXPECT_EQ(m.elements.size(), kHtmlMaxElements);

  std::string attrs = "<p";
  for (int i = 0; i < 300; ++i) attrs += " a" + std::to_string(i) + "=1";
  attrs += ">";
  HtmlTree a = html_read(attrs);
  EXPECT_TRUE(a.capped);
  EXPECT_EQ(a.elements[1]->attributes.size(), kHtmlMaxAttributes);
}

TEST(HtmlReader, HostileShapesEndQuickly) {
  // Each of these made naive readers quadratic: one pass must do.
  for (const char* unit : {"<a ", "<!--", "</", "<script>", "<p x='", "&#", "<textarea></textare"}) {
    SCOPED_TRACE(unit);
    std::string s;
    while (s.size() < (1u << 18)) s += unit;
    // Each input is at least 256 KiB. No time is measured: a quadratic reader would show up as a
    // test that hardly ends.
    HtmlTree t = html_read(s);
    EXPECT_NE(t.root, nullptr);
  }
}

TEST(WebUrl, Resolve) {
  struct Case {
    const char16_t* base;
    const char16_t* ref;
    const char16_t* want;
  } const kCases[] = {
      {u"file:///a/b/c.html", u"d.html", u"file:///a/b/d.html"},
      {u"file:///a/b/c.html", u"../x/./y.html", u"file:///a/x/y.html"},
      {u"file:///a/b/c.html", u"/top.html", u"file:///top.html"},
      {u"file:///a/b/c.html?q#f", u"#g", u"file:///a/b/c.html?q#g"},
      {u"file:///a/b/c.html", u"?p=1", u"file:///a/b/c.html?p=1"},
      {u"file:///a/b/c.html#f", u"", u"file:///a/b/c.html"},
      {u"http://h:8/p/q", u"r?s", u"http://h:8/p/r?s"},
      {u"file:///a/b.html", u"HTTP://x/y", u"HTTP://x/y"},
      {u"file:///a/b.html", u"//h/x", u"file://h/x"},
      {u"about:blank", u"x.html", u"x.html"},
      {u"file:///a/b.html", u"javascript:f('a')", u"javascript:f('a')"},
      {u"file:///a/b.html", u"../../../../x", u"file:///x"},
  };
  for (auto& c : kCases) {
    SCOPED_TRACE(wchar16_to_utf8(c.ref));
    EXPECT_EQ(webbrowser::resolve_url(c.base, c.ref), c.want);
  }
  // Escapes decode to bytes that are then read as UTF-8, so %C3%A9 gives one character. %zz and
  // the cut-off %4 are not two hex digits and stay as written.
  EXPECT_EQ(webbrowser::percent_decode(u"a%20b%C3%A9%zz%4"), u"a b\u00E9%zz%4");
  EXPECT_EQ(webbrowser::form_encode(u"a b&c=\u00E9"), "a+b%26c%3D%C3%A9");
}

}  // namespace
