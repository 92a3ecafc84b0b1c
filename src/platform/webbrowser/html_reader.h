// A bounded HTML reader: page bytes to an element tree.
//
// Pages come from outside (files, written documents), so the reader is one
// linear pass with every count capped: it never backtracks, an end tag
// looks at most kHtmlMaxDepth open elements, and past a cap it keeps
// reading but makes no more of what is capped. It knows what the browser
// control's documents need: elements with attributes, text, comments and
// doctypes skipped, raw text inside script, style, title and textarea,
// character references, void elements and the end tags a new option, list
// item, paragraph, row or cell implies. Bytes are UTF-8; a byte that does
// not start a valid sequence is taken as one Latin-1 character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "basictk/baselib/ziz_text.h"

constexpr size_t kHtmlMaxElements = 65536;
constexpr size_t kHtmlMaxDepth = 256;
constexpr size_t kHtmlMaxAttributes = 256;  // per element
constexpr size_t kHtmlMaxNameChars = 256;   // tag and attribute names are cut there

struct HtmlAttribute {
  std::u16string name;  // lower case
  std::u16string value;
};

// One node: an element (tag not empty, lower case) or a run of text.
// The tree owns its nodes; parent is null for the root.
struct HtmlNode {
  std::u16string tag;
  std::u16string text;
  std::vector<HtmlAttribute> attributes;  // in source order, first of equal names kept
  std::vector<std::unique_ptr<HtmlNode>> children;
  HtmlNode* parent = nullptr;
  int32_t source_index = -1;  // the element's place in document order (the root is 0)

  bool is_element() const { return !tag.empty(); }
  // The value of a name (lower case), or null when absent.
  const std::u16string* attribute(std::u16string_view name) const;
  // Sets or adds the value.
  void set_attribute(std::u16string_view name, std::u16string value);
  // The text of all text nodes below, in order.
  std::u16string inner_text() const;
};

struct HtmlTree {
  // The root is always an "html" element; an <html> tag of the page lends
  // it its attributes.
  std::unique_ptr<HtmlNode> root;
  // Every element in document order, the root first (source_index = place).
  std::vector<HtmlNode*> elements;
  // Something was dropped at a cap.
  bool capped = false;
};

// Reads the bytes into a new tree (never fails: any input is a page).
HtmlTree html_read(std::string_view bytes);

// UTF-8 to 16-bit text as the reader decodes it (a bad sequence is one
// U+FFFD); the way back is wchar16_to_utf8.
std::u16string html_decode_utf8(std::string_view bytes);
// ASCII lower case.
std::u16string html_lower(std::u16string_view text);
bool html_iequal(std::u16string_view a, std::u16string_view b);
