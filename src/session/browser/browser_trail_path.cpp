// The trail's readers of path and index texts (lines come from trail files).
#include <iterator>

#include "session/browser/browser_trail.h"

bool browser_trail_parse_path(std::u16string_view p, BrowserTrailPath* t) {
  *t = BrowserTrailPath{};
  for (size_t at = 0; at <= p.size(); ++at) {
    if (at > 0 && p[at - 1] != u'.') continue;
    std::u16string_view rest = p.substr(at);
    if (rest.substr(0, kBrowserTrailDummy.size()) == kBrowserTrailDummy) return false;
    for (int key = 0; key < static_cast<int>(std::size(kBrowserTrailKeys)); ++key) {
      std::u16string_view prefix = kBrowserTrailKeys[key].prefix;
      if (rest.substr(0, prefix.size()) != prefix) continue;
      // The frame names before the key, each ended by '.'.
      std::u16string_view names = p.substr(0, at);
      for (size_t from = 0; from < names.size();) {
        const size_t dot = names.find(u'.', from);
        if (t->frames.size() >= kBrowserTrailMaxFrames) return false;
        t->frames.emplace_back(names.substr(from, dot - from));
        from = dot + 1;
      }
      t->key = key;
      std::u16string_view value = rest.substr(prefix.size());
      if (!value.empty() && value.back() == u']') {
        const size_t open = value.rfind(u'[');
        if (open == std::u16string_view::npos) return false;
        std::vector<int32_t> rank;
        if (!browser_trail_parse_indexes(value.substr(open + 1, value.size() - open - 2), &rank) || rank.size() != 1)
          return false;
        t->rank = rank[0];
        value = value.substr(0, open);
      }
      t->value = std::u16string(value);
      return !t->value.empty();
    }
  }
  return false;
}

bool browser_trail_parse_indexes(std::u16string_view text, std::vector<int32_t>* out) {
  out->clear();
  int32_t n = 0;
  size_t digits = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? text[i] : u',';
    if (c == u',') {
      if (digits == 0 || out->size() >= kBrowserTrailMaxIndexes) return false;
      out->push_back(n);
      n = 0;
      digits = 0;
    } else if (c >= u'0' && c <= u'9' && digits < 6) {
      n = n * 10 + (c - u'0');
      ++digits;
    } else {
      return false;
    }
  }
  return true;
}

