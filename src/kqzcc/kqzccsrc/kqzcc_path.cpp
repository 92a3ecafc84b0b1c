#include "kqzcc/kqzccsrc/kqzcc_path.h"

#include <cstring>

#include <string>
#include <string_view>
#include <unordered_set>

xstring kqzcc_join_path(const xstring& name, const xstring& directory) {
  if (directory.isNull()) return name;
  xstring joined(directory);
  joined.appendNarrow("/");
  joined.appendNarrow(name.narrowText());
  return joined;
}

bool kqzcc_split_path(const xstring& path, xstring& name, xstring& directory) {
  name.reset();
  directory.reset();
  const char* text = path.narrowText();
  if (text == nullptr) return false;
  std::string_view parts[2];
  int count = 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty()) continue;
    if (count == 2) return false;  // more than two parts
    parts[count++] = part;
  }
  if (count == 1) {
    name = std::string(parts[0]).c_str();
  } else if (count == 2) {
    directory = std::string(parts[0]).c_str();
    name = std::string(parts[1]).c_str();
  }
  return !name.isNull();
}

bool kqzcc_same_text(const xstring& a, const xstring& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  return std::strcmp(a.narrowText(), b.narrowText()) == 0;
}

void kqzcc_append_unique_text(const xstring& text, stringseq* sequence) {
  if (text.isNull() || xisAbsent(sequence)) return;
  // Newest first: a name just added is the likeliest to come again.
  for (xint i = sequence->count(); i > 0; --i)
    if (sequence->get(i - 1).equalsNarrow(text.narrowText())) return;
  sequence->append(text);
}

void kqzcc_append_unique_texts(stringseq* texts, stringseq* sequence) {
  if (xisAbsent(texts) || xisAbsent(sequence)) return;
  // One set for the whole copy: a server's answer may name tens of
  // thousands of objects, and a search per name would be quadratic.
  std::unordered_set<std::string> seen;
  seen.reserve(static_cast<size_t>(sequence->count() + texts->count()));
  for (xint i = 0; i < sequence->count(); ++i) seen.insert(sequence->get(i).narrowText());
  for (xint i = 0; i < texts->count(); ++i) {
    const xstring text = texts->get(i);
    if (text.isNull()) continue;
    if (seen.insert(text.narrowText()).second) sequence->append(text);
  }
}
