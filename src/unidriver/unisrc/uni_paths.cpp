// Path, name and time utilities of the server locations.
#include "unidriver/unisrc/uni_paths.h"

#include <ctime>
#include <vector>

#include "basictk/baselib/ziz_string.h"
#include "basictk/baselib/ziz_text.h"
#include "fileaccess/fname.h"
#include "fileaccess/ptime.h"

namespace unipath {

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The bare name and the extension (without its ".") of a file name.
void name_and_extension(std::string_view file, std::string& bare, std::string& extension) {
  const std::u16string w = wchar16_from_narrow(file);
  const wchar16* name = nullptr;
  const wchar16* ext = nullptr;
  bare.clear();
  extension.clear();
  if (parse_os_filename(w.c_str(), nullptr, &name, &ext, nullptr) != FNAME_E_NO_ERROR) {
    bare = std::string(file);
    return;
  }
  bare = wchar16_to_narrow(name);
  extension = wchar16_to_narrow(ext);
}

std::string with_extension(const std::string& bare, const std::string& extension) {
  return extension.empty() ? bare : bare + "." + extension;
}

}  // namespace

std::string directoryPart(std::string_view path) {
  const size_t last = path.rfind('/');
  if (last == std::string_view::npos) return std::string();
  if (last == 0) return "/";
  return std::string(path.substr(0, last));
}

std::string join(std::string_view a, std::string_view b) {
  if (b.empty()) return std::string(a);
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (out.back() != '/') out += '/';
  out += b;
  return out;
}

std::string removeVersionSuffix(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::string(name);
  for (char c : name.substr(dot + 1))
    if (c < '0' || c > '9') return std::string(name);
  return std::string(name.substr(0, dot));
}

bool underRoot(std::string_view text, std::string_view root) {
  if (text.substr(0, root.size()) != root) return false;
  return text.size() == root.size() || is_sep(text[root.size()]);
}

bool localNameUnder(std::string_view full, std::string_view rootText, std::string& local) {
  if (!underRoot(full, rootText)) return false;
  local = std::string(full.substr(rootText.size()));
  return true;
}

std::string locationText(std::string_view prefix, std::string_view root, std::string_view rootText,
                         std::string_view name) {
  if (name.empty()) return std::string(rootText);
  if (!root.empty() && underRoot(name, root)) return std::string(prefix) + "//" + std::string(name);
  std::string out(rootText);
  if (name.front() != '/') out += '/';
  out += name;
  return out;
}

bool genericAndInstance(std::string_view name, std::string& generic, std::string& instance) {
  generic = std::string(name);
  instance.clear();
  const std::u16string w = wchar16_from_narrow(name);
  if (!has_instance_brackets(w.c_str())) return false;
  std::vector<wchar16> rest(w.size() + 261), inst(w.size() + 261);
  if (split_instance_name(w.c_str(), rest.data(), inst.data()) != FNAME_E_NO_ERROR) return false;
  generic = wchar16_to_narrow(rest.data());
  std::string bare, extension;
  name_and_extension(generic, bare, extension);
  instance = with_extension(wchar16_to_narrow(inst.data()), extension);
  return true;
}

std::string combineNames(std::string_view first, const char* second) {
  if (second == nullptr) return std::string(first);
  std::string firstBare, extension, secondBare, unused;
  name_and_extension(first, firstBare, extension);
  name_and_extension(second, secondBare, unused);
  const std::u16string g = wchar16_from_narrow(firstBare), i = wchar16_from_narrow(secondBare);
  std::vector<wchar16> out(g.size() + i.size() + 264);
  format_object_name_no_type(g.c_str(), i.c_str(), out.data());
  return with_extension(wchar16_to_narrow(out.data()), extension);
}

std::string withExtensionOf(std::string_view base, std::string_view other) {
  std::string bare, extension;
  name_and_extension(other, bare, extension);
  return with_extension(std::string(base), extension);
}

bool millisecondsToSeconds(const char* text, int64_t& seconds) {
  if (text == nullptr) {
    seconds = 0;
    return true;
  }
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (*p == 0) return false;
  int64_t ms = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const int digit = *p - '0';
    if (__builtin_mul_overflow(ms, 10, &ms) || __builtin_add_overflow(ms, negative ? -digit : digit, &ms))
      return false;
  }
  seconds = ms / 1000;
  if (ms % 1000 < 0) --seconds;  // toward the earlier second
  return true;
}

bool parseSize(const char* text, int64_t& size) {
  if (text == nullptr || *text == 0) return false;
  int64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, *p - '0', &v)) return false;
  }
  size = v;
  return true;
}

bool isListableName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string_view::npos;
}

std::u16string dateText(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm parts{};
  if (localtime_r(&t, &parts) == nullptr) return std::u16string();
  wchar16 out[512] = {};
  if (!format_date_pattern(date_pattern(), parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, 24,
                           parts.tm_hour, parts.tm_min, parts.tm_sec, out))
    return std::u16string();
  return std::u16string(out);
}

}  // namespace unipath
