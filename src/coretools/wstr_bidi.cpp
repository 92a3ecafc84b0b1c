// Display order of Hebrew lines: right-to-left runs reversed for a
// left-to-right display, numbers kept in reading order.
#include <cstring>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "coretools/wstr.h"

namespace {

bool latin(wchar16 c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool digit(wchar16 c) { return c >= u'0' && c <= u'9'; }
bool number_separator(wchar16 c) { return c && std::strchr("#$%,./:", static_cast<char>(c)) && c < 128; }

// End (exclusive) of the attribute sequence starting at i: 0x0001 up to the
// next 0x0002 that comes before any further 0x0001; 0 when there is none.
size_t attribute_end(const std::u16string& s, size_t i, size_t end) {
  if (s[i] != 1) return 0;
  for (size_t j = i + 1; j < end; ++j) {
    if (s[j] == 1) return 0;
    if (s[j] == 2) return j + 1;
  }
  return 0;
}

// Reverses s[from, to) keeping attribute sequences whole.
void reverse_piece(std::u16string& s, size_t from, size_t to) {
  std::vector<std::u16string> tokens;
  for (size_t i = from; i < to;) {
    size_t e = attribute_end(s, i, to);
    if (!e) e = i + 1;
    tokens.emplace_back(s, i, e - i);
    i = e;
  }
  std::u16string out;
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) out += *it;
  s.replace(from, to - from, out);
}

}  // namespace

int wstr_visual_order(const wchar16* line, wchar16** out) {
  if (out) *out = nullptr;
  if (!line || !out || lang_get_mode() != LANG_HEBREW) return 0;
  std::u16string text = line;
  size_t end = text.find(u'\n');
  if (end == std::u16string::npos) end = text.size();

  // Runs alternate left-to-right / right-to-left; starts[0] is the line start.
  std::vector<size_t> starts{0};
  bool rtl = false;
  bool neutral_open = false;
  size_t neutral_start = 0;
  bool seen_letter_or_neutral = false;
  for (size_t i = 0; i < end; ++i) {
    wchar16 c = text[i];
    if (c == u'\t') continue;
    if (digit(c)) {
      neutral_open = false;
      continue;
    }
    size_t attr = attribute_end(text, i, end);
    if (attr) {
      if (!neutral_open) {
        neutral_open = true;
        neutral_start = i;
      }
      seen_letter_or_neutral = true;
      i = attr - 1;
      continue;
    }
    int dir = latin(c) ? 0 : (wchar_is_hebrew(c, 0) ? 1 : -1);
    if (dir < 0) {
      if (!neutral_open) {
        neutral_open = true;
        neutral_start = i;
      }
      seen_letter_or_neutral = true;
      continue;
    }
    if ((dir == 1) != rtl) {
      size_t at = i;
      if (dir == 0 && neutral_open)
        at = neutral_start;
      else if (!seen_letter_or_neutral)
        at = 0;
      starts.push_back(at);
      rtl = dir == 1;
    }
    neutral_open = false;
    seen_letter_or_neutral = true;
  }
  if (rtl && neutral_open) starts.push_back(neutral_start);
  if (starts.size() == 1) return 0;
  starts.push_back(end);

  // Numbers in right-to-left runs are reversed first, so that reversing the
  // run puts them back in reading order.
  for (size_t r = 1; r + 1 < starts.size(); r += 2) {
    size_t i = starts[r], run_end = starts[r + 1];
    while (i < run_end) {
      if (!digit(text[i])) {
        ++i;
        continue;
      }
      size_t j = i + 1, last_digit = i;
      while (j < run_end && (digit(text[j]) || number_separator(text[j]))) {
        if (digit(text[j])) last_digit = j;
        ++j;
      }
      if (last_digit > i) reverse_piece(text, i, last_digit + 1);
      i = last_digit + 1;
    }
  }

  for (size_t r = 1; r + 1 < starts.size(); r += 2) {
    size_t from = starts[r], to = starts[r + 1];
    for (size_t p = from; p <= to; ++p) {
      if (p == to || text[p] == u'\t') {
        reverse_piece(text, from, p);
        from = p + 1;
      }
    }
    static const char16_t kPairs[][2] = {{u'(', u')'}, {u'<', u'>'}, {u'[', u']'}, {u'{', u'}'}};
    for (size_t p = starts[r]; p < to; ++p)
      for (const auto& pair : kPairs) {
        if (text[p] == pair[0]) {
          text[p] = pair[1];
          break;
        }
        if (text[p] == pair[1]) {
          text[p] = pair[0];
          break;
        }
      }
  }
  wchar16* copy = static_cast<wchar16*>(getmem(static_cast<int>((text.size() + 1) * 2)));
  std::memcpy(copy, text.c_str(), (text.size() + 1) * 2);
  *out = copy;
  return 1;
}
