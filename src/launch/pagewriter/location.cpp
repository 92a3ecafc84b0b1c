// Texts derived from a model location: part name, file: conversion, the
// stored name of a file, escaping for the page and the log.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "launch/pagewriter/pagewriter.h"

namespace zeq {

namespace {

// Turns a model location into the texts the page and the log need. The page writer takes the
// page's file name from part_name, then passes the location through convert_location and
// stored_name, in that order because the folder lookup needs a decoded path. html_escape comes
// last, as text enters the page, while redact covers what is logged or reported. No state is kept
// between calls, and stored_name alone looks at the file system.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX; a malformed escape stays as written. False for a decoded NUL,
// which no path can hold.
bool percent_decode(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    // Two characters must follow the percent sign: "%2F" decodes to 2 * 16 + 15 = 47, a slash,
    // while "%2" at the end of the text is copied as it stands.
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]);
      int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') return false;
        out->push_back(c);
        i += 2;
        continue;
      }
    }
    out->push_back(in[i]);
  }
  return true;
}

}  // namespace

std::string part_name(const std::string& location) {
  size_t cut = location.find_last_of("/\\");
  if (cut == std::string::npos) return "pqorvwrtmp1";
  return location.substr(cut + 1);
}

bool is_model_name(const std::string& name) {
  size_t dot = name.find_last_of('.');
  size_t slash = name.find_last_of('/');
  // A dot before the last slash belongs to a folder, so "/v1.2/bolt" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = name.substr(dot + 1);
  if (ext.empty()) return false;
  const std::string words = kZeqFileExtents;
  for (size_t at = 0; at <= words.size();) {
    size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    // Lengths are compared first, so a listed word must match whole: "bolt.prt.12" matches "12",
    // not "1", and "bolt.pr" matches nothing.
    if (end - at == ext.size() && strncasecmp(words.c_str() + at, ext.c_str(), ext.size()) == 0)
      return true;
    at = end + 1;
  }
  return false;
}

std::string convert_location(const std::string& location) {
  if (location.compare(0, 5, "file:") != 0) return location;
  std::string rest = location.substr(5);
  std::string path;
  if (rest.compare(0, 2, "//") == 0) {
    size_t slash = rest.find('/', 2);
    if (slash == std::string::npos) return location;
    std::string host = rest.substr(2, slash - 2);
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return location;
    // The slash that ends the host is kept, since it is the root of the path.
    path = rest.substr(slash);
  } else if (rest.compare(0, 1, "/") == 0) {
    path = rest;
  } else {
    return location;
  }
  std::string decoded;
  if (!percent_decode(path, &decoded)) return location;
  return decoded;
}

std::string stored_name(const std::string& path) {
  struct stat st;
  // A name that exists exactly as given is returned before any search, even when the folder also
  // holds it in other letter case.
  if (path.empty() || stat(path.c_str(), &st) == 0) return path;
  size_t slash = path.find_last_of('/');
  std::string folder = zizFolderOf(path);
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty()) return path;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return path;
  std::string best;
  while (dirent* e = readdir(dir)) {
    // The first name in byte order wins, so the answer never depends on the
    // order in which the folder lists its entries.
    if (strcasecmp(e->d_name, last.c_str()) == 0 && (best.empty() || best > e->d_name))
      best = e->d_name;
  }
  closedir(dir);
  if (best.empty()) return path;
  // The folder part is kept as written and a bare name stays bare: "/m/BOLT.PRT" becomes
  // "/m/bolt.prt" when the folder holds that name. Letter case in the folder part is not
  // corrected.
  return slash == std::string::npos ? best : path.substr(0, slash + 1) + best;
}

std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Each input character is looked at once, so the ampersand of an added reference is not escaped
  // again. Text that is already escaped would be: "&amp;" becomes "&amp;amp;". Call this once for
  // each text.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string file_url(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // The byte is taken as unsigned so that both halves index kHex within 0 to 15; a negative char
  // would shift to a negative index. A space, 32, gives 2 and 0, so "%20".
  for (unsigned char c : path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string redact(const std::string& text) {
  std::string out = text;
  size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    size_t host = scheme + 3;
    size_t end = out.find_first_of("/?#", host);
    size_t at = out.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= host) out.replace(host, at - host, "***");
  }
  size_t query = out.find('?');
  if (query != std::string::npos) {
    size_t frag = out.find('#', query);
    // The fragment survives: "p?a=1#f" becomes "p?***#f".
    out.replace(query + 1, (frag == std::string::npos ? out.size() : frag) - query - 1, "***");
  }
  return out;
}

std::string fixed2(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  // A value whose digits overflow the buffer, such as 1e70, ends here.
  if (r.ec != std::errc()) return "0.00";
  return std::string(buf, r.ptr);
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // The measuring pass uses up ap, so the second pass needs a copy made before it.
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    // The extra byte holds the terminating NUL that vsnprintf writes; it is not copied into the
    // result.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    vsnprintf(buf.data(), buf.size(), fmt, again);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace zeq
