// The stream log (QOR_DBG_STREAM_LOG): one record per opened stream,
// written to "browser_stream_NNNN.log" files in the current directory at
// exit. The files are private (0600) and made exclusively: a name already
// in use is skipped. Log-in and cookie header values are blanked.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "basictk/report/dbg_err.h"
#include "coretools/vyk_fmt.h"
#include "fileaccess/ptime.h"
#include "session/browser/browser_int.h"

namespace {

struct Stamp {
  int64_t seconds = 0, microseconds = 0;
  int hour = 0, minute = 0, second = 0;
};

struct LogRecord {
  BrowserStream* stream;
  std::u16string url;
  const char* operation;
  Stamp opened, closed;
  bool isClosed = false;
  std::vector<std::string> chunks;
  std::u16string response;
  bool haveResponse = false;
  std::u16string postCopy;
};

struct Log {
  std::mutex lock;
  std::vector<LogRecord*> records;
};

// Kept while the library is loaded: a stream closed after the transport's
// stop still logs. The library's unload frees it.
Log*& logSlot() {
  static Log* l = new Log();
  return l;
}
Log& theLog() { return *logSlot(); }

int g_level = -1;
std::once_flag g_levelOnce;

Stamp now() {
  Stamp s;
  time_of_day(&s.seconds, &s.microseconds);
  packed_time p{};
  int64_t t = s.seconds;
  local_time_parts(&p, &t);
  s.hour = p.hour;
  s.minute = p.min;
  s.second = p.sec;
  return s;
}

FILE* createPrivate(const char* name) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
}

// The head with the values of log-in and cookie fields blanked.
std::u16string blanked(const std::u16string& text) {
  static const char* const kSecret[] = {"Authorization:", "Proxy-Authorization:", "Cookie:", "Set-Cookie:"};
  std::u16string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find(u'\n', at);
    size_t end = nl == std::u16string::npos ? text.size() : nl + 1;
    std::u16string line = text.substr(at, end - at);
    std::string narrow = wchar16_to_narrow(line.c_str());
    for (const char* name : kSecret) {
      size_t n = std::char_traits<char>::length(name);
      if (narrow.size() >= n && strncasecmp(narrow.c_str(), name, n) == 0) {
        line = line.substr(0, n) + (nl == std::u16string::npos ? u"" : u"\r\n");
        break;
      }
    }
    out += line;
    at = end;
  }
  return out;
}

// A private copy of a posted file; "" when none was made.
std::u16string copyPosted(const wchar16* path) {
  static const char kName[] = "browser_stream_post.file";
  int in = ::open(wchar16_to_narrow(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::u16string();
  int out = ::open(kName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  char buffer[65536];
  while (ok) {
    ssize_t k = ::read(in, buffer, sizeof buffer);
    if (k <= 0) {
      ok = k == 0;
      break;
    }
    ok = ::write(out, buffer, static_cast<size_t>(k)) == k;
  }
  ::close(in);
  if (out >= 0) ::close(out);
  if (!ok) return std::u16string();
  char dir[4096];
  std::string full = getcwd(dir, sizeof dir) ? std::string(dir) + "/" + kName : std::string(kName);
  return browser_wide(full);
}

}  // namespace

int browser_log_level() {
  std::call_once(g_levelOnce, [] {
    const char* v = std::getenv("QOR_DBG_STREAM_LOG");
    g_level = v == nullptr ? 0 : v[0] == '2' ? 2 : 1;
  });
  return g_level;
}

void* browser_log_register(BrowserStream* stream, const wchar16* url, const char* operation,
                           const wchar16* postedFile) {
  auto* r = new LogRecord();
  r->stream = stream;
  r->url = url ? std::u16string(url) : std::u16string();
  r->operation = operation;
  if (postedFile) r->postCopy = copyPosted(postedFile);
  r->opened = now();
  Log& log = theLog();
  {
    std::lock_guard<std::mutex> hold(log.lock);
    log.records.push_back(r);
  }
  return r;
}

BrowserStream* browser_log_stream(void* handle) {
  if (!handle || browser_log_level() == 0) return static_cast<BrowserStream*>(handle);
  return static_cast<LogRecord*>(handle)->stream;
}

void browser_log_data(void* handle, const char* bytes, int count) {
  if (browser_log_level() != 2 || !handle || count <= 0) return;
  Log& log = theLog();
  std::lock_guard<std::mutex> hold(log.lock);
  static_cast<LogRecord*>(handle)->chunks.emplace_back(bytes, static_cast<size_t>(count));
}

void browser_log_response(void* handle, const wchar16* text) {
  if (browser_log_level() == 0 || !handle) return;
  Log& log = theLog();
  std::lock_guard<std::mutex> hold(log.lock);
  auto* r = static_cast<LogRecord*>(handle);
  r->haveResponse = text != nullptr;
  r->response = text ? std::u16string(text) : std::u16string();
}

void browser_log_closed(void* handle) {
  if (browser_log_level() == 0 || !handle) return;
  Stamp t = now();
  Log& log = theLog();
  std::lock_guard<std::mutex> hold(log.lock);
  auto* r = static_cast<LogRecord*>(handle);
  r->closed = t;
  r->isClosed = true;
}

void browser_log_unload() {
  Log*& log = logSlot();
  if (log == nullptr) return;
  for (LogRecord* r : log->records) delete r;
  delete log;
  log = nullptr;
}

void browser_log_write(int) {
  std::vector<LogRecord*> records;
  {
    Log& log = theLog();
    std::lock_guard<std::mutex> hold(log.lock);
    records.swap(log.records);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    LogRecord* r = records[i];
    char name[64];
    std::snprintf(name, sizeof name, "browser_stream_%04d.log", static_cast<int>(i + 1));
    if (FILE* f = createPrivate(name)) {
      vyk_fprintf(f, "%s\n", r->operation);
      vyk_fprintf(f, "Stream opened at %.2d:%.2d:%.2d (%ld.%06ld)\n", r->opened.hour, r->opened.minute,
                  r->opened.second, static_cast<long>(r->opened.seconds), static_cast<long>(r->opened.microseconds));
      if (r->isClosed)
        vyk_fprintf(f, "Stream closed at %.2d:%.2d:%.2d (%ld.%06ld)\n", r->closed.hour, r->closed.minute,
                    r->closed.second, static_cast<long>(r->closed.seconds),
                    static_cast<long>(r->closed.microseconds));
      else
        vyk_fprintf(f, "Stream was not closed\n");
      std::u16string response = r->haveResponse ? blanked(r->response) : std::u16string(u"NULL");
      vyk_fprintf(f, "%ws\nResponse:\n%ws\n", r->url.c_str(), response.c_str());
      if (!r->postCopy.empty()) vyk_fprintf(f, "Postfile: %ws\n", r->postCopy.c_str());
      if (!r->chunks.empty()) {
        std::fputs("\nData:\n", f);
        for (size_t j = 0; j < r->chunks.size(); ++j) {
          const std::string& c = r->chunks[j];
          std::fwrite(c.data(), 1, c.size(), f);
          char part[64];
          std::snprintf(part, sizeof part, "browser_stream_%04d_%04d.log", static_cast<int>(i + 1),
                        static_cast<int>(j + 1));
          if (FILE* p = createPrivate(part)) {
            std::fwrite(c.data(), 1, c.size(), p);
            std::fclose(p);
          }
        }
      }
      std::fclose(f);
    }
    delete r;
  }
}
