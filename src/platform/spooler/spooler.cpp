#include "platform/spooler/spooler.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>
#include <sys/stat.h>

#include "basictk/baselib/ziz_fileops.h"

namespace {

struct Job {
  FILE* data = nullptr;
  bool in_page = false;
};

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_dir(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_dir(path));
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Printer names become one folder name: no separators, no dot-only names.
bool valid_name(const char* name) {
  if (!name || !*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0)
    return false;
  return true;
}

std::string printer_dir(const char* name) {
  return std::string(spl_spool_dir()) + "/printers/" + name;
}

std::string profile_path() { return std::string(spl_spool_dir()) + "/win.ini"; }

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return lines;
  char buf[1024];
  std::string line;
  while (std::fgets(buf, sizeof buf, f)) {
    line += buf;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::fclose(f);
  return lines;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool same_icase(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Index of the section header line, or -1.
int find_section(const std::vector<std::string>& lines, const char* section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string t = trim(lines[i]);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']' &&
        same_icase(trim(t.substr(1, t.size() - 2)), section))
      return int(i);
  }
  return -1;
}

bool is_section_line(const std::string& line) {
  std::string t = trim(line);
  return !t.empty() && t.front() == '[';
}

}  // namespace

struct SplPrinter {
  std::string name;
  std::string dir;
  std::string job_path;
  Job job;
  bool in_doc = false;
};

const char* spl_spool_dir() {
  static std::string dir;
  const char* env = std::getenv("ZOM_SPOOLER_DIR");
  if (env && *env) {
    dir = env;
  } else {
    dir = zizTempFolder() + "/zom-spooler";
  }
  return dir.c_str();
}

int spl_add_printer(const char* name) {
  if (!valid_name(name)) return 0;
  std::string root = spl_spool_dir();
  if (!make_dir(root) || !make_dir(root + "/printers")) return 0;
  return make_dir(printer_dir(name)) ? 1 : 0;
}

int spl_open_printer(const char* name, SplPrinter** printer) {
  if (!printer) return 0;
  *printer = nullptr;
  if (!valid_name(name)) return 0;
  std::string dir = printer_dir(name);
  if (!is_dir(dir)) return 0;
  SplPrinter* p = new SplPrinter;
  p->name = name;
  p->dir = dir;
  *printer = p;
  return 1;
}

int spl_close_printer(SplPrinter* printer) {
  if (!printer) return 0;
  if (printer->in_doc) spl_end_doc(printer);
  delete printer;
  return 1;
}

int spl_start_doc(SplPrinter* printer, const char* doc_name, const char* data_type) {
  if (!printer || printer->in_doc || !doc_name) return 0;
  // The next free job number in the printer's folder.
  int n = 1;
  std::string base;
  for (;; ++n) {
    base = printer->dir + "/job-" + std::to_string(n);
    if (!file_exists(base + ".prn") && !file_exists(base + ".doc")) break;
  }
  FILE* doc = std::fopen((base + ".doc").c_str(), "w");
  if (!doc) return 0;
  std::fprintf(doc, "%s\n%s\n", doc_name, data_type ? data_type : "");
  std::fclose(doc);
  FILE* data = std::fopen((base + ".prn").c_str(), "wb");
  if (!data) {
    std::remove((base + ".doc").c_str());
    return 0;
  }
  printer->job.data = data;
  printer->job.in_page = false;
  printer->job_path = base + ".prn";
  printer->in_doc = true;
  return n;
}

int spl_start_page(SplPrinter* printer) {
  if (!printer || !printer->in_doc || printer->job.in_page) return 0;
  printer->job.in_page = true;
  return 1;
}

int spl_end_page(SplPrinter* printer) {
  if (!printer || !printer->in_doc || !printer->job.in_page) return 0;
  printer->job.in_page = false;
  return std::fflush(printer->job.data) == 0 ? 1 : 0;
}

int spl_end_doc(SplPrinter* printer) {
  if (!printer || !printer->in_doc) return 0;
  printer->job.in_page = false;
  int ok = std::fclose(printer->job.data) == 0;
  printer->job.data = nullptr;
  printer->in_doc = false;
  return ok ? 1 : 0;
}

int spl_write(SplPrinter* printer, const void* bytes, int64_t count, int64_t* written) {
  if (written) *written = 0;
  if (!printer || !printer->in_doc || !printer->job.in_page || count < 0 ||
      (!bytes && count > 0))
    return 0;
  size_t n = count > 0 ? std::fwrite(bytes, 1, size_t(count), printer->job.data) : 0;
  if (written) *written = int64_t(n);
  return int64_t(n) == count ? 1 : 0;
}

const char* spl_job_path(const SplPrinter* printer) {
  return printer ? printer->job_path.c_str() : "";
}

int spl_get_profile_string(const char* section, const char* key, const char* def, char* out,
                           int size) {
  if (!out || size <= 0) return 0;
  std::string value = def ? def : "";
  if (section && key) {
    std::vector<std::string> lines = read_lines(profile_path());
    int at = find_section(lines, section);
    if (at >= 0) {
      for (size_t i = size_t(at) + 1; i < lines.size() && !is_section_line(lines[i]); ++i) {
        size_t eq = lines[i].find('=');
        if (eq != std::string::npos && same_icase(trim(lines[i].substr(0, eq)), key)) {
          value = trim(lines[i].substr(eq + 1));
          break;
        }
      }
    }
  }
  size_t n = value.size() < size_t(size - 1) ? value.size() : size_t(size - 1);
  std::memcpy(out, value.data(), n);
  out[n] = 0;
  return int(n);
}

int spl_write_profile_string(const char* section, const char* key, const char* value) {
  if (!section || !key || !*key || std::strchr(key, '=') || std::strchr(key, '\n') ||
      (value && std::strchr(value, '\n')))
    return 0;
  std::string root = spl_spool_dir();
  if (!make_dir(root)) return 0;
  std::vector<std::string> lines = read_lines(profile_path());
  int at = find_section(lines, section);
  if (at < 0) {
    if (!value) return 1;
    lines.push_back(std::string("[") + section + "]");
    at = int(lines.size()) - 1;
  }
  size_t end = size_t(at) + 1;
  bool done = false;
  for (; end < lines.size() && !is_section_line(lines[end]); ++end) {
    size_t eq = lines[end].find('=');
    if (!done && eq != std::string::npos && same_icase(trim(lines[end].substr(0, eq)), key)) {
      if (value) {
        lines[end] = std::string(key) + "=" + value;
      } else {
        lines.erase(lines.begin() + long(end));
        --end;
      }
      done = true;
    }
  }
  if (!done && value) lines.insert(lines.begin() + long(end), std::string(key) + "=" + value);
  FILE* f = std::fopen(profile_path().c_str(), "w");
  if (!f) return 0;
  for (const std::string& l : lines) std::fprintf(f, "%s\n", l.c_str());
  return std::fclose(f) == 0 ? 1 : 0;
}

// ---- Device modes ----

namespace {

SplDevMode default_mode(const char* name) {
  SplDevMode m{};
  std::snprintf(m.device_name, sizeof m.device_name, "%s", name ? name : "");
  m.size = static_cast<int32_t>(sizeof(SplDevMode));
  m.orientation = SPL_DMORIENT_PORTRAIT;
  m.paper_size = 9;
  m.copies = 1;
  m.print_quality = 300;
  m.color = 2;
  m.page_width_dots = 2480;   // 210 mm at 300 dpi
  m.page_height_dots = 3508;  // 297 mm
  m.offset_x_dots = 0;
  return m;
}

// Reads "key=value" lines over the defaults; unknown keys and bad numbers
// are skipped, values are range-checked.
SplDevMode read_mode(const std::string& dir, const char* name) {
  SplDevMode m = default_mode(name);
  FILE* f = std::fopen((dir + "/devmode").c_str(), "r");
  if (!f) return m;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = 0;
    char* end = nullptr;
    long v = std::strtol(eq + 1, &end, 10);
    if (end == eq + 1 || v < 0 || v > 1000000) continue;
    std::string key(line);
    if (key == "orientation" && (v == 1 || v == 2)) m.orientation = static_cast<int16_t>(v);
    else if (key == "paper_size" && v < 32768) m.paper_size = static_cast<int16_t>(v);
    else if (key == "copies" && v > 0 && v < 32768) m.copies = static_cast<int16_t>(v);
    else if (key == "print_quality" && v > 0 && v < 32768) m.print_quality = static_cast<int16_t>(v);
    else if (key == "color" && (v == 1 || v == 2)) m.color = static_cast<int16_t>(v);
    else if (key == "page_width_dots" && v > 0) m.page_width_dots = static_cast<int32_t>(v);
    else if (key == "page_height_dots" && v > 0) m.page_height_dots = static_cast<int32_t>(v);
    else if (key == "offset_x_dots") m.offset_x_dots = static_cast<int32_t>(v);
  }
  std::fclose(f);
  return m;
}

}  // namespace

int32_t spl_document_properties(SplPrinter* printer, const char* device_name, void* out,
                                const void* input, int32_t mode) {
  if (!printer) return -1;
  if (mode == 0) return static_cast<int32_t>(sizeof(SplDevMode));
  if (!(mode & SPL_DM_OUT_BUFFER) || !out) return -1;
  SplDevMode m = read_mode(printer->dir, device_name ? device_name : printer->name.c_str());
  if (mode & SPL_DM_IN_BUFFER) {
    if (!input) return -1;
    SplDevMode in;
    std::memcpy(&in, input, sizeof in);
    if (in.size != static_cast<int32_t>(sizeof(SplDevMode))) return -1;
    in.device_name[SPL_DEVICE_NAME_SIZE - 1] = 0;
    m = in;
  }
  std::memcpy(out, &m, sizeof m);
  return SPL_IDOK;
}

int spl_set_device_mode(const char* name, const SplDevMode* mode) {
  if (!valid_name(name) || !mode) return 0;
  std::string dir = printer_dir(name);
  if (!is_dir(dir)) return 0;
  FILE* f = std::fopen((dir + "/devmode").c_str(), "w");
  if (!f) return 0;
  std::fprintf(f, "orientation=%d\npaper_size=%d\ncopies=%d\nprint_quality=%d\ncolor=%d\n",
               mode->orientation, mode->paper_size, mode->copies, mode->print_quality,
               mode->color);
  std::fprintf(f, "page_width_dots=%d\npage_height_dots=%d\noffset_x_dots=%d\n",
               mode->page_width_dots, mode->page_height_dots, mode->offset_x_dots);
  return std::fclose(f) == 0 ? 1 : 0;
}
