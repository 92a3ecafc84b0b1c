// The "http" drive: names, downloads, listings and HEAD queries.
#include "basictk/unifiles/unihttp.h"

#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/ziz_time.h"
#include "basictk/life/zom_life.h"
#include "basictk/unifiles/unimem.h"

namespace {

// Turns web-server names into file reads, folder listings and HEAD answers for the universal drive
// layer. A name is split into host, port and path, encoded, and sent over a connection from a
// virtual factory. A read hands that connection to a download thread which fills a local store,
// while the reader's stream waits on a shared condition for its bytes; closing the stream ends the
// thread before the store goes. Listings consult a process-wide page memo before asking the
// server. Redirects go back through the universal layer and are counted per thread, so a chain of
// them ends.
std::string trimSlashes(const std::string& s) {
  size_t b = s.find_first_not_of('/');
  // A name made of slashes alone has no other character to start from and gives an empty string;
  // "//a/b/" gives "a/b".
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of('/');
  return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
  // tolower is undefined for negative values other than EOF, so the byte goes through unsigned
  // char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Redirect hops followed through other drives by the calling thread.
thread_local int t_hops = 0;

// Counts one level of redirect nesting for as long as it lives. Starting from 0, ten nested guards
// are allowed; the eleventh finds t_hops at 10 and is refused. The count goes up even then, so
// that the destructor's decrement balances it.
struct HopGuard {
  bool allowed;
  HopGuard() : allowed(t_hops < kUniHttpMaxHops) { ++t_hops; }
  ~HopGuard() { --t_hops; }
};

// The location of a redirect the client left to us, when it is an http URL.
bool httpRedirect(HttpConnection& c, zizCSBuf& url) {
  if (!c.isUnfollowedRedirect()) return false;
  // url is filled before the scheme is checked, so it may hold another scheme's address when the
  // result is false. The colon in the compared prefix keeps "https:" out.
  url = c.redirectUrl();
  return lower(url.c_str()).compare(0, 5, "http:") == 0;
}

// The full URL of a local name (credentials dropped, the path encoded).
zizCSBuf urlOf(const char* localName) {
  zizCSBuf host, path;
  int32_t port = 80;
  uni_http_parse_location(localName, host, port, path);
  return http_make_url(host.c_str(), port, uni_http_encode_path(path.c_str()).c_str());
}

// Folder pages fetched lately, whether the GET succeeded or not. Opening one
// document asks for the same folders many times over (is the name a folder,
// which versions does its folder hold), each a round trip: one answer
// serves them all for a short while.
struct PageMemo {
  // One remembered answer. The key comes from pageKey, the time is in microseconds of
  // zizClockNowUs, and the page is empty when the GET failed.
  struct Entry {
    std::string key;
    int64_t at;
    bool ok;
    std::string page;
  };
  std::mutex lock;
  std::deque<Entry> entries;
};

PageMemo& pageMemo() {
  static PageMemo memo;
  return memo;
}

std::string pageKey(const char* host, int32_t port, const std::string& request) {
  // Host "srv", port 80 and request "/dir/" give "srv:80/dir/". The host's case is kept, so two
  // spellings of it make two entries.
  return std::string(host) + ":" + std::to_string(port) + request;
}

bool rememberedPage(const std::string& key, bool& ok, std::string& page) {
  PageMemo& m = pageMemo();
  // Read before the lock is taken. An entry stored while this thread waited may carry a later
  // stamp; the difference is then negative and the entry counts as fresh.
  const int64_t now = zizClockNowUs();
  std::lock_guard<std::mutex> hold(m.lock);
  while (!m.entries.empty() && now - m.entries.front().at > kUniHttpPageMemoUs) m.entries.pop_front();
  // Two threads that fetched the same page at once may both have stored it; the older entry
  // answers until it expires.
  for (const PageMemo::Entry& e : m.entries)
    if (e.key == key) {
      ok = e.ok;
      page = e.page;
      return true;
    }
  return false;
}

void rememberPage(const std::string& key, bool ok, const std::string& page) {
  PageMemo& m = pageMemo();
  // A page over the limit is not kept, so the next question about its folder goes to the server
  // again.
  if (page.size() > kUniHttpPageMemoSize) return;
  std::lock_guard<std::mutex> hold(m.lock);
  // Makes room before adding, so the memo does not grow past kUniHttpPageMemoCount entries. The
  // front is the oldest.
  if (m.entries.size() >= kUniHttpPageMemoCount) m.entries.pop_front();
  // The stamp is taken under the lock, which keeps the entries in order of time. Expiry looks at
  // the front alone and depends on that order.
  m.entries.push_back({key, zizClockNowUs(), ok, page});
}

// Why a GET was not answered with the body, on the calling thread.
void failureReason(const HttpConnection& c, const char* host, int32_t port, const char* path) {
  const int32_t code = c.resultCode();
  const char* reason = c.response().reason.c_str();
  // Tested before the general case, which would also match a 401 that comes with a reason text.
  if (code == 401) {
    zizReasonSet("log-in refused by http://%s:%d", host, static_cast<int>(port));
  } else if (code > 0 && reason && *reason) {
    zizReasonSet("the server answered %d %s for %s", static_cast<int>(code), reason,
                 http_make_url(host, port, path).c_str());
  } else {
    // The transport knows the socket's error better.
    zizReasonSetIfNone("no answer from %s:%d", host, static_cast<int>(port));
  }
}

}  // namespace

void uni_http_forget_pages() {
  PageMemo& m = pageMemo();
  // A fetch already under way on another thread may still store its page after this.
  std::lock_guard<std::mutex> hold(m.lock);
  m.entries.clear();
}

// Skips the leading slashes, takes the authority up to the next slash and makes the remainder the
// path. "//u:p@srv:8080/dir/a.prt/" gives host "srv", port 8080 and path "/dir/a.prt". A null or
// empty name gives an empty host, port 80 and path "/".
bool uni_http_parse_location(const char* localName, zizCSBuf& host, int32_t& port, zizCSBuf& path) {
  std::string name = localName ? localName : "";
  for (char& c : name)
    if (c == '\\') c = '/';
  size_t start = name.find_first_not_of('/');
  std::string authority, rest;
  if (start != std::string::npos) {
    size_t slash = name.find('/', start);
    authority = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    rest = slash == std::string::npos ? std::string() : name.substr(slash);
  }
  std::string hostPart = authority;
  // Credentials are cut off first, since their own colon would otherwise be taken for the one
  // before the port.
  size_t at = authority.find('@');
  if (at != std::string::npos) hostPart = authority.substr(at + 1);  // credentials are never used
  size_t colon = hostPart.find(':');
  port = -1;
  std::string h = hostPart;
  if (colon != std::string::npos) {
    port = std::atoi(hostPart.c_str() + colon + 1);
    h = hostPart.substr(0, colon);
  }
  // Without a host the rest is dropped as well: "//:80/dir" yields the path "/".
  std::string p = h.empty() ? std::string() : trimSlashes(rest);
  host = h.c_str();
  path = ("/" + trimSlashes(p)).c_str();
  if (port == -1) port = 80;
  return true;
}

// Sets the query aside, then gathers characters into a component and escapes it when a separator
// arrives, so the slashes themselves are not escaped. "/a//b/?x=1" becomes "/a/b/?x=1".
zizCSBuf uni_http_encode_path(const char* pathText) {
  std::string path = pathText ? pathText : "";
  std::string query;
  size_t q = path.find('?');
  // A "?" at position 0 does not start a query and stays part of the first component.
  if (q != std::string::npos && q > 0) {
    query = path.substr(q);
    path.resize(q);
  }
  std::string lead;
  if (path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\')) lead = "//";
  else if (!path.empty() && (path[0] == '/' || path[0] == '\\')) lead = "/";
  // A path that is nothing but its lead has no trailing slash of its own, so "/" stays "/" and
  // does not grow to "//".
  bool trailing = path.size() > lead.size() && (path.back() == '/' || path.back() == '\\');
  std::string out = lead;
  std::string component;
  bool first = true;
  auto flush = [&] {
    if (component.empty()) return;
    zizCSBuf escaped;
    http_url_escape(component.c_str(), escaped);
    if (!first) out += '/';
    out += escaped.c_str();
    first = false;
    component.clear();
  };
  for (char c : path) {
    if (c == '/' || c == '\\') flush();
    else component += c;
  }
  // A path that does not end in a separator still has its last component pending here.
  flush();
  if (trailing && !first) out += '/';
  return zizCSBuf((out + query).c_str());
}

// Works on words instead of parsing the HTML. For the word href="x.prt">x the pieces are href=,
// x.prt and >x, and the second is the target. An anchor whose first attribute is something else
// adds no target.
void uni_http_page_links(const char* page, std::vector<std::string>& targets) {
  // Words separated by white space.
  std::vector<std::string> words;
  const char* p = page ? page : "";
  while (*p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* s = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p > s) words.emplace_back(s, p);
  }
  for (size_t i = 0; i < words.size(); ++i) {
    // A link's tag may follow others in one word ("<li><a"), as plain
    // servers write their folder pages.
    const std::string word = lower(words[i]);
    if (word.size() < 2 || word.compare(word.size() - 2, 2, "<a") != 0) continue;
    // The index moves on to the href word itself, so words used up here are not examined again as
    // tags.
    if (++i >= words.size()) break;
    std::string w = words[i];
    if (lower(w).compare(0, 4, "href") != 0) continue;
    if (lower(w) == "href") {
      if (++i >= words.size()) break;
      w = words[i];
    }
    if (w == "href=" || w == "=") {
      if (++i >= words.size()) break;
      w = words[i];
    }
    // Pieces between runs of double quotes (nothing before a leading quote
    // is a piece); the target is the second.
    std::vector<std::string> pieces;
    size_t k = 0;
    while (k < w.size()) {
      size_t e = w.find('"', k);
      if (e == std::string::npos) e = w.size();
      if (e > k) pieces.push_back(w.substr(k, e - k));
      k = w.find_first_not_of('"', e);
      if (k == std::string::npos) break;
    }
    // An href without quotes has a single piece and adds an empty target, which
    // uniHttpListing::open passes over.
    targets.push_back(pieces.size() >= 2 ? pieces[1] : std::string());
  }
}

zizCSBuf uni_http_size_text(int64_t size) {
  char text[64];
  if (size == -1) return zizCSBuf("undefined");
  // Integer division rounds down: 2047 gives "1 KB" and 1048576 gives "1 MB".
  if (size <= 1023) std::snprintf(text, sizeof text, "%" PRId64, size);
  else if (size <= 1048575) std::snprintf(text, sizeof text, "%" PRId64 " KB", size / 1024);
  else std::snprintf(text, sizeof text, "%" PRId64 " MB", size / 1048576);
  return zizCSBuf(text);
}

// ---- The download ------------------------------------------------------------------

namespace {

// Copies a response body into a store on its own thread. Readers and the
// download meet under the condition's lock: the download holds it only
// while it writes a chunk, readers while they touch the store.
class uniHttpDownload : public thrThread {
 public:
  class Condition : public thrCondition {
   public:
    explicit Condition(uniHttpDownload* d) : m_d(d) {}
    // A reader may go on once its bytes are in the store or once no more will come. Without
    // m_done, a request past the end of the body would wait forever.
    bool predicate(int) override { return m_d->m_done || m_d->m_delivered >= m_d->m_wantedEnd; }

   private:
    uniHttpDownload* m_d;
  };

  // where: "host:port", for the reason of a body that ends short.
  uniHttpDownload(uniStream* store, HttpConnection* connection, bool inFile, std::string where)
      : m_condition(this), m_store(store), m_connection(connection), m_inFile(inFile), m_where(std::move(where)) {
    // Without an announced length m_length keeps its -1, and run can then recognise a cut-off body
    // by the broken state alone.
    m_connection->response().entity.contentLength.get(m_length);
  }

  ~uniHttpDownload() override {
    // The thread must have ended before the store is closed and deleted, since run writes to it.
    stop();
    if (m_store) {
      m_store->closeIfOpen();
      delete m_store;
    }
    // Null after a finished run, which deletes the connection itself. What can be left here is the
    // connection of a download whose thread did not start.
    delete m_connection;
  }

  bool startThreaded() {
    // Set ahead of start and taken back on failure, so that stop does not join a thread that is
    // not there.
    m_threaded = true;
    setRole(ZOM_THREAD_HTTP_BINDING);
    if (start(thrJoinable)) return true;
    m_threaded = false;
    return false;
  }

  // Ends the download after its current chunk; a read blocked on the server
  // is cut short by shutting the connection down.
  void stop() {
    if (!m_threaded) return;
    m_condition.lock();
    m_stop = true;
    // run deletes the connection and clears the pointer under this same lock, so abort meets a
    // live connection or is skipped.
    if (m_connection) m_connection->abort();
    m_condition.unlock();
    // Joined after the lock is given back, because run takes it again to finish; joining with it
    // held would deadlock.
    join();
    m_threaded = false;
  }

  void run() override {
    char chunk[4096];
    zizIStream* body = m_connection->inputStream();
    for (;;) {
      // The read is done outside the lock, so readers can use what has arrived while the server is
      // slow. A missing body counts as an immediate end.
      int64_t n = body && !m_stop ? body->read(chunk, sizeof chunk) : 0;
      // stop may have come during the read; the chunk just read is then dropped.
      if (n == 0 || m_stop) break;
      m_condition.lock();
      // Readers move the store's position between chunks, so the place to write is set anew before
      // each write.
      bool ok = m_store->seek(m_delivered) && m_store->write(chunk, n);
      if (ok) m_delivered += n;
      m_condition.signal();
      m_condition.unlock();
      if (!ok) break;
    }
    // A body cut off (a reset, fewer bytes than announced): the readers
    // are told why on their threads.
    const bool broken = body && (body->state() & kZizStateBroken) != 0;
    std::string failure;
    // A download ended by stop is no failure. With 100 bytes announced and 60 delivered the text
    // names both numbers.
    if (!m_stop && (broken || (m_length > 0 && m_delivered < m_length))) {
      char text[256];
      if (m_length > 0)
        std::snprintf(text, sizeof text, "the connection to %s was lost after %" PRId64 " of %" PRId64 " bytes",
                      m_where.c_str(), m_delivered, m_length);
      else
        std::snprintf(text, sizeof text, "the connection to %s was lost after %" PRId64 " bytes", m_where.c_str(),
                      m_delivered);
      failure = text;
    }
    // The failure text, the connection's end and m_done change in one locked step, so a reader
    // woken by the signal finds the reason already in place.
    m_condition.lock();
    m_failure = failure;
    m_connection->closeStream();
    delete m_connection;
    m_connection = nullptr;
    m_done = true;
    m_condition.signal();
    m_condition.unlock();
  }

  // Holds the lock on return; the caller unlocks. Without a thread the
  // store holds everything there is.
  void waitFor(int64_t end) {
    m_wantedEnd = end;
    if (m_threaded) m_condition.wait();
    else m_condition.lock();
  }
  void release() {
    m_condition.signal();
    m_condition.unlock();
  }

  uniStream* store() const { return m_store; }
  bool inFile() const { return m_inFile; }
  // Why the body ended short, "" when it arrived whole (or is still
  // coming); under the lock.
  const std::string& failure() const { return m_failure; }

 private:
  friend class Condition;
  Condition m_condition;
  uniStream* m_store;
  HttpConnection* m_connection;
  bool m_inFile;
  bool m_threaded = false;
  std::atomic<bool> m_stop{false};  // read by the download without the lock
  bool m_done = false;
  // Bytes in the store, counted without a gap from the start of the body, and so also the place of
  // the next write.
  int64_t m_delivered = 0;
  int64_t m_wantedEnd = 0;
  int64_t m_length = -1;  // announced, -1 for none
  std::string m_where;
  std::string m_failure;
};

// The stream readers use; it owns the download.
class uniHttpDownloadStream : public uniStream {
 public:
  explicit uniHttpDownloadStream(uniHttpDownload* d) : m_download(d) {}
  ~uniHttpDownloadStream() override { close(); }

  bool read(void* buffer, int64_t length, int64_t& count) override {
    return transfer(length, [&](uniStream* s) { return s->read(buffer, length, count); }, count);
  }
  // The wait in transfer applies to writes too: the download has then passed this range or ended,
  // and does not overwrite it later.
  bool write(const void* buffer, int64_t length) override {
    int64_t count = length;
    return transfer(length, [&](uniStream* s) { return s->write(buffer, length); }, count);
  }
  bool tell(int64_t& position) override {
    // The stream keeps its own position, because the download moves the store's.
    position = m_position;
    return m_download != nullptr;
  }
  // seek(-1) waits for the whole body, so that the end is the body's end.
  bool seek(int64_t target) override {
    if (!m_download) return false;
    // A forward seek waits as well, since the store does not yet reach the target. No body
    // delivers INT64_MAX bytes, so seek(-1) is released by the end of the download.
    m_download->waitFor(target == -1 ? INT64_MAX : target);
    uniStream* s = m_download->store();
    bool ok = s->seek(target);
    int64_t at = target;
    if (ok && target == -1) ok = s->tell(at);
    if (ok) m_position = at;
    m_download->release();
    return ok;
  }
  bool seekFrom(int32_t origin, int64_t offset) override {
    if (origin == 1) return seek(m_position + offset);
    return uniStream::seekFrom(origin, offset);
  }
  void close() override {
    // Deleting the download stops and joins its thread. The null pointer makes later calls fail
    // and a second close harmless.
    delete m_download;
    m_download = nullptr;
    uniStream::close();
  }
  bool inFile() const { return m_download && m_download->inFile(); }

 private:
  template <class Op>
  bool transfer(int64_t length, Op op, int64_t& count) {
    if (!m_download) return false;
    // At position 1000 a request for 500 bytes waits until 1500 have been delivered, or until the
    // download ends.
    m_download->waitFor(m_position + length);
    uniStream* s = m_download->store();
    // The lock is still held, so the download cannot move the store between the seek and the
    // operation.
    bool ok = s->seek(m_position) && op(s);
    if (ok) m_position += count;
    // A short read that succeeds also gets a reason when the body broke off; a regular end has no
    // failure text and leaves the reason alone.
    if ((!ok || count < length) && !m_download->failure().empty()) zizReasonSet("%s", m_download->failure().c_str());
    m_download->release();
    return ok;
  }

  uniHttpDownload* m_download;
  int64_t m_position = 0;
};

}  // namespace

// ---- uniHttpFile ----------------------------------------------------------------------

uniHttpFile::~uniHttpFile() { closeIfOpen(); }

HttpConnection* uniHttpFile::createConnection() { return http_create_connection(); }

void uniHttpFile::close() {
  // The path is forgotten on closing, while host and port keep their last values.
  m_path = zizCSBuf::empty();
  uniForwardStream::close();
}

bool uniHttpFile::storedInFile() const {
  // An inner stream that is not a download part, such as one opened through a redirect, fails the
  // cast and gives false.
  auto* d = dynamic_cast<uniHttpDownloadStream*>(inner());
  return d && d->inFile();
}

bool uniHttpFile::open(const char* name, int32_t mode) {
  zizCSBuf path;
  uni_http_parse_location(name, m_host, m_port, path);
  m_path = uni_http_encode_path(path.c_str());
  // The drive cannot write, and a redirect never takes a write elsewhere.
  if (mode & kUniWrite) return false;
  if (!(mode & kUniRead)) return false;
  HttpConnection* c = createConnection();
  if (!c) return false;
  uniStream* inner = nullptr;
  if (c->checkOkAt(m_host.c_str(), m_port, m_path.c_str())) {
    int64_t length = 0;
    c->response().entity.contentLength.get(length);
    // Without a Content-Length the value stays 0, so the body goes to memory whatever its real
    // size.
    bool inFile = length >= kUniHttpFileStoreSize;
    uniStream* store = inFile ? static_cast<uniStream*>(uni_new_temp_stream("http"))
                              : static_cast<uniStream*>(uni_new_mem_stream());
    if (!store) {
      delete c;
      return false;
    }
    // From here the download owns the store and the connection, and the part owns the download, so
    // deleting the part releases the whole chain.
    auto* download = new uniHttpDownload(store, c, inFile, std::string(m_host.c_str()) + ":" + std::to_string(m_port));
    auto* part = new uniHttpDownloadStream(download);
    part->setOpened("dummyname", kUniRead);
    if (!download->startThreaded()) {
      delete part;
      return false;
    }
    inner = part;
  } else {
    zizCSBuf url;
    bool redirect = httpRedirect(*c, url);
    // The redirect address and the failure reason both come from the connection, so they are taken
    // before it is deleted.
    if (!redirect) failureReason(*c, m_host.c_str(), m_port, m_path.c_str());
    delete c;
    HopGuard hop;
    if (!redirect || !hop.allowed) return false;
    // This may lead back into this very method for another http address; hop stays alive during
    // the call, which is what makes nested redirects count.
    inner = uni_open_stream(url.c_str(), mode);
    if (!inner) return false;
  }
  attach(inner, name, mode);
  return true;
}

// ---- uniHttpListing -----------------------------------------------------------------------

HttpConnection* uniHttpListing::createConnection() { return http_create_connection(); }

bool uniHttpListing::open(const char* name, const char* pattern) {
  zizCSBuf host, path;
  int32_t port = 80;
  uni_http_parse_location(name, host, port, path);
  // Done before the host is checked, so that an empty host returns a listing already set up with
  // its name and pattern.
  reset(name, pattern, 0);
  if (host.isEmptyBuf()) return true;
  std::string request = uni_http_encode_path(path.c_str()).c_str();
  if (request.empty() || request.back() != '/') request += '/';
  const std::string key = pageKey(host.c_str(), port, request);
  std::string page;
  bool ok = false;
  if (!rememberedPage(key, ok, page)) {
    HttpConnection* c = createConnection();
    if (!c) {
      close();
      return false;
    }
    ok = c->checkOkAt(host.c_str(), port, request.c_str());
    if (ok) {
      char buffer[4096];
      zizIStream* in = c->inputStream();
      // The limit is tested before a read, so the page can pass it by less than one buffer.
      while (in && static_cast<int64_t>(page.size()) < kUniHttpMaxPage) {
        int64_t n = in->read(buffer, sizeof buffer);
        if (n == 0) break;
        page.append(buffer, static_cast<size_t>(n));
      }
      c->closeStream();
    }
    // A redirect is asked again: where it leads may answer otherwise.
    if (ok || !c->isUnfollowedRedirect()) rememberPage(key, ok, page);
    delete c;
  }
  if (!ok) {
    close();
    return false;
  }

  std::string requestPath = path.c_str();  // "/" + components, no trailing "/"
  size_t cut = requestPath.find_last_of('/');
  std::string parent = cut == std::string::npos ? std::string() : requestPath.substr(0, cut);
  std::vector<std::string> targets;
  uni_http_page_links(page.c_str(), targets);
  for (const std::string& target : targets) {
    // A "?" marks a query and a ":" a scheme or port; such links are not taken as entries of the
    // folder.
    if (target.empty() || target.find_first_of("?:") != std::string::npos) continue;
    // For the folder "/a/b" the parent is "/a", so links to "/a" and "/a/" are the way up and not
    // entries.
    if (target == parent || target == parent + "/") continue;
    std::string t = target;
    if (!t.empty() && t.back() == '/') t.pop_back();
    // "/a/b/sub/" has lost its slash by now and gives "sub"; "part.prt" has none and is taken
    // whole.
    std::string last = t.substr(t.find_last_of('/') == std::string::npos ? 0 : t.find_last_of('/') + 1);
    if (t == "/" || t.empty() || last == "." || last == "..") continue;
    zizCSBuf entry;
    // A component that does not decode is left out rather than listed
    // without a name.
    if (!http_url_unescape(last.empty() ? target.c_str() : last.c_str(), entry) || entry.isEmptyBuf()) continue;
    // The link's trailing slash alone decides between folder and file; no request is made to find
    // out.
    if (target.back() == '/') addFolder(entry.c_str());
    else addFile(entry.c_str());
  }
  return true;
}

bool uniHttpListing::entryInfo(const char* name, int32_t, int32_t column, zizWSBuf& text) {
  std::string local = name ? name : "";
  // A bare entry name is placed below the listing's folder, while a name starting with a slash is
  // used as it stands.
  if (local.compare(0, 1, "/") != 0) local = std::string(folder().c_str()) + "/" + local;
  // Other columns succeed and leave the text as it was.
  if (column != 0 && column != 1) return true;
  if (column == 0 && !local.empty() && local.back() == '/') {
    text.assignNarrow("<DIR>");
    return true;
  }
  HttpConnection* c = createConnection();
  if (!c) return false;
  bool ok = c->checkHeadUrl(urlOf(local.c_str()).c_str());
  zizCSBuf url;
  bool redirect = !ok && httpRedirect(*c, url);
  int64_t size = -1;
  zizTime modified;
  bool haveTime = false;
  // Size and time are copied out before the connection that holds the response is deleted.
  if (ok) {
    if (c->response().lengthGiven) c->response().entity.contentLength.get(size);
    zizTime t;
    if (c->response().entity.lastModified.get(t)) modified = t;
    haveTime = true;
  }
  delete c;
  if (redirect) {
    HopGuard hop;
    uniDrive* other = hop.allowed ? uni_drive_of(url.c_str()) : nullptr;
    zizCSBuf otherLocal;
    if (other) uni_find_drive(url.c_str(), otherLocal);
    if (column == 0) {
      if (!other || !other->fileSize(otherLocal.c_str(), size)) size = -1;
      text.assignNarrow(uni_http_size_text(size).c_str());
    } else {
      int64_t times[3] = {0, 0, 0};
      if (other && other->fileTimes(otherLocal.c_str(), times))
        text.assignNarrow(zizTime::format(zizTime(times[1]), "%x %X", false).c_str());
      else
        text.assignNarrow("undefined");
    }
    return true;
  }
  if (column == 0) {
    text.assignNarrow(uni_http_size_text(ok ? size : -1).c_str());
  } else if (haveTime) {
    text.assignNarrow(zizTime::format(modified, "%x %X", false).c_str());
  }
  return true;
}

// ---- The drive ------------------------------------------------------------------------

namespace {

class HttpColumn : public uniDetailColumn {
 public:
  HttpColumn(const char* name, const char16_t* title, int32_t first, int32_t second)
      : m_name(name), m_title(title), m_first(first), m_second(second) {}
  zizCSBuf name() override { return zizCSBuf(m_name); }
  zizWSBuf title() override { return zizWSBuf(m_title); }
  int32_t secondValue() override { return m_second; }
  int32_t firstValue() override { return m_first; }

 private:
  const char* m_name;
  const char16_t* m_title;
  int32_t m_first, m_second;
};

// The column order must match uniHttpListing::entryInfo, where 0 is the size and 1 the time.
// m_columns points at the object's own members, so a copy would still point into the original.
class HttpConfig : public uniDetailConfig {
 public:
  HttpConfig() : m_size("size", u" Size", 991, 8), m_time("modtime", u" Modified", 991, 12) {
    m_columns[0] = &m_size;
    m_columns[1] = &m_time;
  }
  zizCSBuf name() override { return zizCSBuf(""); }
  zizWSBuf title() override { return zizWSBuf(u""); }
  uniDetailColumn** columns() override { return m_columns; }
  int32_t columnCount() override { return 2; }

 private:
  HttpColumn m_size, m_time;
  uniDetailColumn* m_columns[2];
};

// The answer of a HEAD query: the response, or the drive a redirect led to.
enum class HeadResult { Ok, Redirected, Failed };
// response counts for Ok, and other with otherLocal for Redirected. The drive is borrowed and not
// deleted here.
struct HeadAnswer {
  HeadResult result = HeadResult::Failed;
  HttpResponse response;
  uniDrive* other = nullptr;
  zizCSBuf otherLocal;
};

// The hop guard lives in the caller, around the redirected drive's call too.
HeadAnswer headQuery(uniHttpDrive* drive, const char* name, const HopGuard& hop) {
  HeadAnswer a;
  // A refused hop sends no request and leaves the answer at Failed.
  HttpConnection* c = hop.allowed ? drive->createConnection() : nullptr;
  if (!c) return a;
  zizCSBuf url;
  if (c->checkHeadUrl(urlOf(name).c_str())) {
    a.response = c->response();
    a.result = HeadResult::Ok;
  } else if (httpRedirect(*c, url)) {
    a.other = uni_find_drive(url.c_str(), a.otherLocal);
    if (a.other) a.result = HeadResult::Redirected;
  }
  delete c;
  return a;
}

}  // namespace

uniHttpDrive::uniHttpDrive() : uniDrive("http") {}
uniHttpDrive::~uniHttpDrive() = default;

void uniHttpDrive::reset() { uni_http_forget_pages(); }

HttpConnection* uniHttpDrive::createConnection() { return http_create_connection(); }
uniHttpFile* uniHttpDrive::createFile() { return new uniHttpFile; }
uniHttpListing* uniHttpDrive::createListing() { return new uniHttpListing; }

uniStream* uniHttpDrive::openFile(const char* name, int32_t mode) {
  // The file comes from a virtual factory, so a derived drive can supply its own class. It is
  // handed out after a successful open and deleted otherwise.
  uniHttpFile* f = createFile();
  if (f->open(name, mode)) return f;
  delete f;
  return nullptr;
}

uniListingBase* uniHttpDrive::openFolder(const char* name, const char* pattern, int32_t) {
  uniHttpListing* l = createListing();
  if (l->open(name, pattern)) return l;
  delete l;
  return nullptr;
}

bool uniHttpDrive::access(const char* name, int32_t mode) {
  HopGuard hop;
  HeadAnswer a = headQuery(this, name, hop);
  switch (a.result) {
    // Mode 0 or 4 passes once the HEAD has succeeded; mode 6 has bit 2 set and fails.
    case HeadResult::Ok: return (mode & 3) == 0;
    case HeadResult::Redirected: return a.other->access(a.otherLocal.c_str(), mode);
    default: return false;
  }
}

bool uniHttpDrive::fileTimes(const char* name, int64_t times[3]) {
  HopGuard hop;
  HeadAnswer a = headQuery(this, name, hop);
  switch (a.result) {
    case HeadResult::Ok: {
      zizTime t;
      int64_t seconds = a.response.entity.lastModified.get(t) ? t.seconds() : 0;
      times[0] = times[1] = times[2] = seconds;
      return true;
    }
    case HeadResult::Redirected: return a.other->fileTimes(a.otherLocal.c_str(), times);
    default: return false;
  }
}

bool uniHttpDrive::fileSize(const char* name, int64_t& size) {
  HopGuard hop;
  HeadAnswer a = headQuery(this, name, hop);
  switch (a.result) {
    case HeadResult::Ok:
      // An unknown length is still a success, with -1, whereas a failed query returns false and
      // leaves size untouched.
      if (!a.response.lengthGiven || !a.response.entity.contentLength.get(size)) size = -1;
      return true;
    case HeadResult::Redirected:
      if (a.other->fileSize(a.otherLocal.c_str(), size)) return true;
      size = -1;
      return false;
    default: return false;
  }
}

bool uniHttpDrive::uiInfo(const char* name, zizCSBuf& outName, zizCSBuf& icon, zizWSBuf& label) {
  std::string n = name ? name : "";
  outName = n.c_str();
  zizCSBuf parent;
  // A name that is its own top parent is the root of the drive.
  if (topParentName(n.c_str(), parent) && parent.equalsText(n.c_str())) {
    icon = "http_root";
    label.assignNarrow("HTTP");
    return true;
  }
  std::vector<std::string> parts;
  std::string part;
  for (char c : n) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  // A single component is a host by itself: "//u:p@srv:80" gets the label "srv:80". "//srv/dir"
  // returns false with outName already filled.
  if (parts.size() != 1) return false;
  std::string host = parts[0].substr(parts[0].find('@') == std::string::npos ? 0 : parts[0].find('@') + 1);
  if (host.empty()) return false;
  icon = "folder";
  label.assignNarrow(host.c_str());
  return true;
}

uniDetailConfig** uniHttpDrive::detailConfigs() {
  // Both statics last until the program ends, so the returned array stays valid, and all drives of
  // this class share the one configuration.
  static HttpConfig config;
  static uniDetailConfig* configs[1] = {&config};
  return configs;
}

uniHttpDrive* uni_http_drive() {
  // The language runs this initialiser once even when several threads call, so the configuration
  // is chosen before a caller gets the drive.
  static uniHttpDrive* drive = [] {
    static uniHttpDrive d;
    d.setDetailConfig("");  // configuration 0 current
    return &d;
  }();
  return drive;
}

int32_t uni_register_http_drive() { return uni_register_drive(uni_http_drive()); }
