// zomserver: the loopback server the server road's tests run against, and a
// demonstration server over an imitation database (usage in kUsage).
//
// Listens on 127.0.0.1, on the port of --port or a free one, printed alone
// on the first line of standard output; ends when standard input closes.
// HTTP/1.0, one request per connection, each connection on its own thread.
// The bytes of request n (head and body) go to RECORD/req-n.bin.
//
// Routes:
//   /servlet/RavenlockAuthGW/com.qor.ykv.impl.GWJZVCS/doSoapAction
//       the SOAP endpoint (soap_endpoint.h) over the scripted services
//       (scripted.h) of the fixture folder; with --imitation the workspace
//       service is an imitation database whose cache folder is DIR (its
//       documents in DIR/DB), so the server road answers as "local" does,
//       downloads answer its documents' contents and uploads store into it
//   /servlet/YkvGW?CodebaseURL&SolutionTypes&GatewayURLs
//       the probe: the fixture's "probe.txt" ("key:value" lines); serving
//       an imitation database without one, the routes of this server
//   .../DownloadND, .../UploadInit, .../Upload2, .../UploadNDTransact,
//   .../files/NAME
//       the content transfer (transfer.h)
// Modes, for every request: --auth asks for Basic credentials (realm
// "Ravenlock") on every route but the probe, which a server answers before
// any log-in, --always-401 refuses every request so, --redirect answers
// 302 to the same path on 127.0.0.1:PORT; --slow-head and --slow-body pause
// inside the head or the body, --short-body sends half the body its length
// announces, --reset ends the connection with a reset instead of a reply,
// --silent never answers, --status answers every request with that status
// (and an empty body), --401-first refuses the first N requests with 401.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basictk/life/zom_life.h"
#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_reason.h"
#include "kqzctst/kqzctstsrc/kqzctst_db.h"
#include "scripted.h"
#include "soap_endpoint.h"
#include "transfer.h"
#include "servertypes/ozvupload/ozvupload.h"

namespace {

constexpr const char kSoapPath[] = "/servlet/RavenlockAuthGW/com.qor.ykv.impl.GWJZVCS/doSoapAction";
constexpr const char kProbePath[] = "/servlet/YkvGW?CodebaseURL&SolutionTypes&GatewayURLs";
// Requests larger than these are refused. A body is held in memory as it
// arrives; an upload of a large part (a million triangles is some 75 MB)
// fits.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 512 * 1024 * 1024;

constexpr const char kUsage[] =
    "usage: zomserver --imitation DIR [--port N] [--auth USER:PASSWORD]\n"
    "       zomserver --fixture DIR [--imitation DIR] [--port N] [--record DIR] [--auth USER:PASSWORD]\n"
    "                 [--always-401] [--redirect PORT] [--slow-head MS] [--slow-body MS]\n"
    "                 [--short-body] [--reset] [--silent] [--status CODE] [--401-first N]\n"
    "A test and demonstration server on 127.0.0.1, not a data-management server: it\n"
    "answers the server road (log-in, workspace operations, downloads, uploads) from\n"
    "an imitation database kept in DIR (its documents in DIR/DB), or from the scripted\n"
    "answers of a fixture folder. Its first line of output is the port it listens on\n"
    "(--port N, else a free one); it ends when its standard input closes (Ctrl-D).\n"
    "--auth asks every request but the probe for that Basic log-in (realm \"Ravenlock\").\n"
    "Exit status: 0 ended, 1 failed to start (the database does not open, the port is\n"
    "taken), 2 usage error.\n";

// A usage error is one line.
constexpr const char kSeeHelp[] = " (zomserver --help gives the usage)\n";

// The probe's answer serving an imitation database without a fixture: the
// routes of this server, as a real server names its own.
constexpr const char kImitationProbe[] =
    "ykv.url.GWJZVCS:servlet/RavenlockAuthGW/com.qor.ykv.impl.GWJZVCS/doSoapAction\n"
    "ykv.url.DownloadND:servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.download.DownloadND/download\n"
    "ykv.url.UploadInit:servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.upload.UploadInit/"
    "getCacheDescriptor?fileno=<%s>\n"
    "ykv.url.UploadNDTransact:servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.upload.UploadNDTransact/upload\n";

struct Options {
  std::string fixture, imitation, record, auth;
  bool always401 = false, shortBody = false, reset = false, silent = false;
  int redirect = 0, slowHeadMs = 0, slowBodyMs = 0, status = 0, first401 = 0, port = 0;
};

struct Server {
  Options opt;
  int port = 0;
  std::atomic<int> requests{0};
  std::atomic<bool> ending{false};
  zomServices* services = nullptr;
  jzvcTestDB* imitation = nullptr;  // with --imitation: also answers downloads
};

std::string base64(const std::string& in) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
  }
  if (i < in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    if (i + 1 < in.size()) v |= uint8_t(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool sendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t k = send(fd, data, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    data += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}
bool sendAll(int fd, const std::string& s) { return sendAll(fd, s.data(), s.size()); }

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The value of a head field (case-insensitive name), or empty.
std::string field(const std::string& head, const char* name) {
  size_t n = std::strlen(name);
  size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    size_t start = at + 2, end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.size() > n && line[n] == ':' && strncasecmp(line.c_str(), name, n) == 0) {
      size_t v = n + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    at = end;
  }
  return std::string();
}

// Reads one request: false when the peer went or it is too large.
bool readRequest(int fd, std::string& head, std::string& body) {
  std::string data;
  char buf[8192];
  size_t end;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxHead) return false;
    ssize_t k = recv(fd, buf, sizeof buf, 0);
    if (k <= 0) return false;
    data.append(buf, static_cast<size_t>(k));
  }
  head = data.substr(0, end + 4);
  body = data.substr(end + 4);
  std::string length = field(head, "Content-Length");
  char* stop = nullptr;
  unsigned long long want = length.empty() ? 0 : std::strtoull(length.c_str(), &stop, 10);
  if (want > kMaxBody) return false;
  while (body.size() < want) {
    ssize_t k = recv(fd, buf, std::min(sizeof buf, static_cast<size_t>(want - body.size())), 0);
    if (k <= 0) return false;
    body.append(buf, static_cast<size_t>(k));
  }
  return true;
}

void record(Server& s, int n, const std::string& bytes) {
  if (s.opt.record.empty()) return;
  std::string name = s.opt.record + "/req-" + std::to_string(n);
  // A reader sees a request whole or not at all; a failure records nothing.
  zizReplacement f(name + ".bin", name + ".tmp", 0666);
  if (f.write(bytes)) (void)f.commit();
}

void reply(Server& s, int fd, const char* status, const std::string& type, const std::string& body,
           const std::string& extra = std::string()) {
  std::string head = std::string("HTTP/1.0 ") + status + "\r\n";
  std::string rest = extra;
  if (!type.empty()) rest += "Content-Type: " + type + "\r\n";
  rest += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  if (s.opt.slowHeadMs > 0) {
    if (!sendAll(fd, head)) return;
    pause(s.opt.slowHeadMs);
    head.clear();
  }
  if (!sendAll(fd, head + rest)) return;
  size_t half = body.size() / 2;
  if (s.opt.shortBody) {
    sendAll(fd, body.data(), half);
    return;
  }
  if (s.opt.slowBodyMs > 0) {
    if (!sendAll(fd, body.data(), half)) return;
    pause(s.opt.slowBodyMs);
    sendAll(fd, body.data() + half, body.size() - half);
    return;
  }
  sendAll(fd, body);
}

std::string readFile(const std::string& path, bool* found) {
  std::ifstream f(path, std::ios::binary);
  *found = static_cast<bool>(f);
  std::stringstream text;
  if (f) text << f.rdbuf();
  return text.str();
}

void serve(Server& s, int fd) {
  std::string head, body;
  if (readRequest(fd, head, body)) {
    int n = s.requests.fetch_add(1);
    record(s, n, head + body);
    std::string line = head.substr(0, head.find("\r\n"));
    size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
    std::string method = line.substr(0, sp1);
    std::string path = sp1 == std::string::npos ? std::string() : line.substr(sp1 + 1, sp2 - sp1 - 1);
    const char* kChallenge = "WWW-Authenticate: Basic realm=\"Ravenlock\"\r\n";
    zomTransferReply transfer;
    if (s.opt.silent) {
      // Until the client goes or the server ends.
      pollfd p = {fd, POLLIN, 0};
      char c[256];
      while (!s.ending.load()) {
        int r = poll(&p, 1, 100);
        if (r < 0 || (r > 0 && recv(fd, c, sizeof c, 0) <= 0)) break;
      }
    } else if (s.opt.reset) {
      linger l = {1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    } else if (s.opt.always401 || n < s.opt.first401 ||
               (!s.opt.auth.empty() && path != kProbePath &&
                field(head, "Authorization") != "Basic " + base64(s.opt.auth))) {
      reply(s, fd, "401 Unauthorized", "text/plain", "", kChallenge);
    } else if (s.opt.status > 0) {
      const char* reason = s.opt.status == 201 ? " Created" : s.opt.status == 500 ? " Internal Server Error" : " Scripted";
      reply(s, fd, (std::to_string(s.opt.status) + reason).c_str(), "text/plain", "");
    } else if (s.opt.redirect > 0) {
      reply(s, fd, "302 Found", "text/plain", "",
            "Location: http://127.0.0.1:" + std::to_string(s.opt.redirect) + path + "\r\n");
    } else if (path == kSoapPath && method == "POST") {
      std::string self = "http://127.0.0.1:" + std::to_string(s.port) + kSoapPath;
      reply(s, fd, "200 OK", "text/xml; charset=utf-8", zomSoapAnswer(body, self, *s.services));
    } else if (zomTransferAnswer(s.opt.fixture, s.port, s.imitation, method, path, head, body, transfer)) {
      reply(s, fd, transfer.status.c_str(), transfer.type, transfer.body);
    } else if (path == kProbePath) {
      bool found = false;
      std::string text = s.opt.fixture.empty() ? std::string() : readFile(s.opt.fixture + "/probe.txt", &found);
      if (!found && s.imitation != nullptr) {
        text = kImitationProbe;
        found = true;
      }
      if (found)
        reply(s, fd, "200 OK", "text/plain", text);
      else
        reply(s, fd, "404 Not Found", "text/plain", "");
    } else {
      reply(s, fd, "404 Not Found", "text/plain", "");
    }
  }
  shutdown(fd, SHUT_WR);
  close(fd);
}

// 0: options read; 2: a usage error (its line written).
int parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    auto number = [&](int& out) {
      std::string t;
      if (!value(t)) return false;
      char* end = nullptr;
      const long n = std::strtol(t.c_str(), &end, 10);
      if (t.empty() || *end != 0 || n <= 0 || n > 1000000) return false;
      out = static_cast<int>(n);
      return true;
    };
    bool ok = true;
    if (a == "--fixture") ok = value(o.fixture);
    else if (a == "--imitation") ok = value(o.imitation);
    else if (a == "--record") ok = value(o.record);
    else if (a == "--port") ok = number(o.port) && o.port <= 65535;
    else if (a == "--auth") ok = value(o.auth);
    else if (a == "--always-401") o.always401 = true;
    else if (a == "--redirect") ok = number(o.redirect);
    else if (a == "--slow-head") ok = number(o.slowHeadMs);
    else if (a == "--slow-body") ok = number(o.slowBodyMs);
    else if (a == "--short-body") o.shortBody = true;
    else if (a == "--reset") o.reset = true;
    else if (a == "--silent") o.silent = true;
    else if (a == "--status") ok = number(o.status);
    else if (a == "--401-first") ok = number(o.first401);
    else {
      std::fprintf(stderr, "zomserver: unknown option %s%s", a.c_str(), kSeeHelp);
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "zomserver: %s needs a %s%s", a.c_str(),
                   a == "--fixture" || a == "--imitation" || a == "--record" ? "folder"
                   : a == "--auth"                                           ? "USER:PASSWORD"
                                                                             : "number in range",
                   kSeeHelp);
      return 2;
    }
  }
  if (o.fixture.empty() && o.imitation.empty()) {
    std::fprintf(stderr, "zomserver: give --imitation DIR or --fixture DIR%s", kSeeHelp);
    return 2;
  }
  return 0;
}

// The base layer and the types the server's messages name.
constexpr const ZomLayer* kServerBelow[] = {&jzvcTypesLayer, &ozvuploadTypesLayer, &jzvcconfigTypesLayer, nullptr};
constexpr ZomLayer kServerTable = {"zomserver", &kZomBaseLayer, nullptr, 0, kServerBelow};

}  // namespace

int main(int argc, char** argv) {
  Server s;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (const int bad = parseOptions(argc, argv, s.opt); bad != 0) return bad;
  // Connections run on their own threads: the typed-object runtime's locks
  // must work from the start.
  // The table switches threading on; it stops when main returns.
  struct Table {
    ~Table() { zom_life_stop(); }
  } table;
  if (!zom_life_start(kServerTable)) {
    std::fprintf(stderr, "zomserver: the start-up table did not start: %s\n", zom_life_failure());
    return 1;
  }
  xptr<jzvc::JZV> workspace;
  xptr<jzvcTestDB> db;
  if (s.opt.imitation.empty()) {
    workspace = xptr<jzvc::JZV>(new zomScriptedWorkspace(s.opt.fixture));
  } else {
    db = xptr<jzvcTestDB>(new jzvcTestDB(true));
    // What the database says as it opens goes to standard error: the first
    // line of standard output is the port.
    std::fflush(stdout);
    const int out = dup(1);
    dup2(2, 1);
    bool opened = true;
    try {
      db->open(xstring(s.opt.imitation.c_str()));
    } catch (xobject* e) {
      xrcptr held = xrcptr::adopting(e);
      opened = false;
    }
    std::fflush(stdout);
    if (out >= 0) {
      dup2(out, 1);
      close(out);
    }
    if (!opened) {
      if (*zizReason())
        std::fprintf(stderr, "zomserver: %s\n", zizReason());
      else
        std::fprintf(stderr, "zomserver: the imitation database in %s does not open\n", s.opt.imitation.c_str());
      return 1;
    }
    workspace = db;
    s.imitation = db.get();
  }
  xptr<jzvcconfig::JZVConfigurable> configuration(new zomScriptedConfiguration(s.opt.fixture));
  zomServices services(workspace.get(), configuration.get());
  s.services = &services;

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  // A restarted server takes its port again at once: its origin, and so the
  // clients' cache of it, stays the same.
  const int reuse = 1;
  if (listener >= 0) setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(s.opt.port));
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 64) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::fprintf(stderr, "zomserver: cannot listen on 127.0.0.1:%d: %s\n", s.opt.port, std::strerror(errno));
    return 1;
  }
  s.port = ntohs(addr.sin_port);
  std::printf("%d\n", s.port);
  std::fflush(stdout);

  std::vector<ZomThread> workers;
  pollfd fds[2] = {{listener, POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) {
      char c[256];
      if (read(0, c, sizeof c) <= 0) break;
    }
    if (fds[0].revents & POLLIN) {
      int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      // A client that connects and sends nothing must not keep the server
      // from ending.
      timeval patience = {10, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
      ZomThread worker = zom_thread_start(ZOM_THREAD_SERVER_CONNECTION, [&s, fd] { serve(s, fd); });
      if (!worker.joinable()) {
        std::fprintf(stderr, "zomserver: no thread for a connection\n");
        close(fd);
        continue;
      }
      workers.push_back(std::move(worker));
    }
  }
  s.ending.store(true);
  close(listener);
  for (ZomThread& t : workers) t.join();
  zomTransferEnd();
  return 0;
}
