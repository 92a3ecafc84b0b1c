// The peers of the https tests, each started on 127.0.0.1 by the test and
// stopped with it: certificates made at run time with OpenSSL (a trusted
// CA, an unknown one, server certificates good, for another name and
// expired), `openssl s_server -WWW` serving a folder, nginx in front of a
// plain server, and a forward proxy of our own (CONNECT tunnels and plain
// requests with a whole URL) that counts what it carried.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tlstest {

// Binds fd to a port of 127.0.0.1 that the system picks; answers the port,
// 0 when it cannot.
inline int bindLoopback(int fd) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 0;
  return ntohs(a.sin_port);
}

// A port held bound and never listened on: connections to it are refused,
// and no other server can take it while this lives.
class RefusingPort {
 public:
  RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_port(bindLoopback(m_fd)) {}
  ~RefusingPort() {
    if (m_fd >= 0) ::close(m_fd);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return m_port; }

 private:
  int m_fd;
  int m_port;
};

// A port nothing listens on now (given back at once: another process may
// take it before the caller binds it).
inline int freePort() { return RefusingPort().port(); }

// A port whose connects hang: it listens with the smallest backlog and
// never accepts, and the queue is filled at once, so the system drops
// every further connection request and the client waits for an answer.
class HangingPort {
 public:
  HangingPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_port(bindLoopback(m_fd)) {
    if (m_port == 0 || ::listen(m_fd, 0) != 0) {
      m_port = 0;
      return;
    }
    // Fill the queue: connects that finish (or stay pending) without an accept.
    for (int i = 0; i < 4; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(m_port));
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      m_fillers.push_back(fd);
    }
  }
  ~HangingPort() {
    for (int fd : m_fillers) ::close(fd);
    if (m_fd >= 0) ::close(m_fd);
  }
  HangingPort(const HangingPort&) = delete;
  HangingPort& operator=(const HangingPort&) = delete;
  int port() const { return m_port; }
  // Whether a connect to it really hangs on this system (for the wait given).
  bool hangs(int waitMs) const {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(m_port));
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    bool hung = false;
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p = {fd, POLLOUT, 0};
      hung = ::poll(&p, 1, waitMs) == 0;
    }
    ::close(fd);
    return hung;
  }

 private:
  int m_fd;
  int m_port;
  std::vector<int> m_fillers;
};

// A plain server that answers whatever comes with an HTTP 400 at once and
// closes, as a plain http server does when a TLS handshake reaches it;
// counts the connections it took.
class PlainAnswerer {
 public:
  PlainAnswerer() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_port(bindLoopback(m_fd)) {
    if (m_port == 0 || ::listen(m_fd, 16) != 0) {
      m_port = 0;
      return;
    }
    m_thread = std::thread([this] {
      for (;;) {
        pollfd p = {m_fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
          if (m_stop) return;
          continue;
        }
        int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ++m_connections;
        char buffer[4096];
        pollfd q = {c, POLLIN, 0};
        if (::poll(&q, 1, 2000) > 0) (void)::recv(c, buffer, sizeof buffer, 0);
        const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)::send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~PlainAnswerer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
  }
  PlainAnswerer(const PlainAnswerer&) = delete;
  PlainAnswerer& operator=(const PlainAnswerer&) = delete;
  bool ok() const { return m_port > 0; }
  int port() const { return m_port; }
  int connections() const { return m_connections.load(); }

 private:
  int m_fd;
  int m_port;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
};

inline int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

// ---- Certificates -----------------------------------------------------------------
// A key and its certificate, written as PEM files into a folder.
struct Issued {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::string certFile, keyFile;
};

class Pki {
 public:
  // Makes the trusted CA ("ca.pem"), the unknown CA and the server
  // certificates: "good" (localhost and 127.0.0.1), "othername"
  // (elsewhere.test only), "expired" (both names, ended yesterday) and
  // "stranger" (both names, from the unknown CA), "cnOnly" (localhost in
  // its subject's CN, no subjectAltName).
  explicit Pki(const std::string& folder) : m_folder(folder) {
    ca = make("ca", "Test Root", nullptr, -86400, 86400 * 30, nullptr, true);
    unknownCa = make("unknownca", "Stranger Root", nullptr, -86400, 86400 * 30, nullptr, true);
    const char* both = "DNS:localhost,IP:127.0.0.1";
    good = make("good", "localhost", &ca, -3600, 86400 * 7, both, false);
    otherName = make("othername", "elsewhere.test", &ca, -3600, 86400 * 7, "DNS:elsewhere.test", false);
    expired = make("expired", "localhost", &ca, -86400 * 10, -86400, both, false);
    stranger = make("stranger", "localhost", &unknownCa, -3600, 86400 * 7, both, false);
    cnOnly = make("cnonly", "localhost", &ca, -3600, 86400 * 7, nullptr, false);
  }
  ~Pki() {
    for (Issued* i : {&ca, &unknownCa, &good, &otherName, &expired, &stranger, &cnOnly}) {
      X509_free(i->cert);
      EVP_PKEY_free(i->key);
    }
  }
  Pki(const Pki&) = delete;
  Pki& operator=(const Pki&) = delete;
  bool ok() const { return m_ok; }

  Issued ca, unknownCa, good, otherName, expired, stranger, cnOnly;

 private:
  void extension(X509* x, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!e || X509_add_ext(x, e, -1) != 1) m_ok = false;
    X509_EXTENSION_free(e);
  }
  Issued make(const char* name, const char* cn, const Issued* issuer, long from, long to, const char* san, bool isCa) {
    Issued out;
    out.key = EVP_EC_gen("P-256");
    out.cert = X509_new();
    X509* x = out.cert;
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), ++m_serial);
    X509_gmtime_adj(X509_getm_notBefore(x), from);
    X509_gmtime_adj(X509_getm_notAfter(x), to);
    X509_set_pubkey(x, out.key);
    X509_NAME* subject = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* by = issuer ? issuer->cert : x;
    X509_set_issuer_name(x, X509_get_subject_name(by));
    extension(x, by, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "critical,CA:FALSE");
    extension(x, by, NID_key_usage, isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    extension(x, by, NID_subject_key_identifier, "hash");
    if (issuer) extension(x, by, NID_authority_key_identifier, "keyid");
    if (!isCa) extension(x, by, NID_ext_key_usage, "serverAuth");
    if (san) extension(x, by, NID_subject_alt_name, san);
    if (X509_sign(x, issuer ? issuer->key : out.key, EVP_sha256()) <= 0) m_ok = false;
    out.certFile = m_folder + "/" + name + ".pem";
    out.keyFile = m_folder + "/" + name + ".key";
    FILE* c = std::fopen(out.certFile.c_str(), "w");
    FILE* k = std::fopen(out.keyFile.c_str(), "w");
    if (!c || !k || PEM_write_X509(c, x) != 1 ||
        PEM_write_PrivateKey(k, out.key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
      m_ok = false;
    if (c) std::fclose(c);
    if (k) std::fclose(k);
    return out;
  }

  std::string m_folder;
  long m_serial = 0;
  bool m_ok = true;
};

// ---- Processes --------------------------------------------------------------------
// A program started with its output to a file in the folder, ended by
// SIGTERM when it goes.
class Process {
 public:
  Process(std::vector<std::string> args, const std::string& folder) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder + "/" + args[0].substr(args[0].rfind('/') + 1) + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&m_pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  bool started() const { return m_pid > 0; }
  // Whether the program still runs (one that ended is reaped here).
  bool running() {
    if (m_pid <= 0) return false;
    if (waitpid(m_pid, nullptr, WNOHANG) == 0) return true;
    m_pid = -1;
    return false;
  }
  // Whether this program holds the socket that listens on 127.0.0.1:port.
  bool listens(int port) const {
    const unsigned long inode = listeningInode(port);
    if (m_pid <= 0 || inode == 0) return false;
    const std::string want = "socket:[" + std::to_string(inode) + "]";
    const std::string fds = "/proc/" + std::to_string(m_pid) + "/fd";
    for (int fd = 0; fd < 256; ++fd) {
      char link[64];
      const ssize_t n = readlink((fds + "/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
      if (n > 0 && want.compare(0, std::string::npos, link, static_cast<size_t>(n)) == 0) return true;
    }
    return false;
  }

 private:
  // The inode of the socket listening on 127.0.0.1:port, 0 when none does.
  static unsigned long listeningInode(int port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // the heading
    while (std::getline(tcp, line)) {
      unsigned address = 0, localPort = 0, state = 0;
      unsigned long inode = 0;
      if (std::sscanf(line.c_str(), " %*d: %x:%x %*x:%*x %x %*x:%*x %*x:%*x %*x %*u %*u %lu", &address, &localPort,
                      &state, &inode) == 4 &&
          state == 0x0A && static_cast<int>(localPort) == port && (address == 0x0100007F || address == 0))
        return inode;
    }
    return 0;
  }
  pid_t m_pid = -1;
};

// Starts a server program on a free port and answers it once the program
// itself listens there, the port in port: between our look for a free port
// and the program's bind another test's server can take it (and would then
// answer in the program's place), so a program that lost its port is
// started again on another.
inline std::unique_ptr<Process> startListening(const std::function<std::vector<std::string>(int)>& args,
                                               const std::string& folder, int& port) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = freePort();
    auto process = std::make_unique<Process>(args(port), folder);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (process->running() && std::chrono::steady_clock::now() < until) {
      if (process->listens(port)) return process;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  port = 0;
  return nullptr;
}

// openssl s_server answering GET /name with the file of that name in the
// folder, over the certificate given.
class SServer {
 public:
  SServer(const std::string& folder, const Issued& cert) {
    m_process = startListening(
        [&](int port) {
          return std::vector<std::string>{"openssl", "s_server", "-quiet", "-WWW", "-accept",
                                          "127.0.0.1:" + std::to_string(port), "-cert", cert.certFile, "-key",
                                          cert.keyFile};
        },
        folder, m_port);
  }
  bool ok() const { return m_process != nullptr; }
  int port() const { return m_port; }

 private:
  int m_port = 0;
  std::unique_ptr<Process> m_process;
};

// nginx on https in front of a plain server on the backend port; every
// request it passes on carries "X-Came-By: tls".
class TlsFront {
 public:
  TlsFront(const std::string& folder, const Issued& cert, int backend) {
    m_process = startListening(
        [&](int port) {
          std::ofstream conf(folder + "/nginx.conf");
          conf << "daemon off; master_process off; worker_processes 1;\n"
               << "error_log " << folder << "/nginx-error.log; pid " << folder << "/nginx.pid;\n"
               << "events { worker_connections 64; }\n"
               << "http {\n  access_log off;\n"
               << "  client_body_temp_path " << folder << "/body; proxy_temp_path " << folder << "/proxy;\n"
               << "  fastcgi_temp_path " << folder << "/fcgi; uwsgi_temp_path " << folder << "/uwsgi; scgi_temp_path "
               << folder << "/scgi;\n"
               << "  server {\n    listen 127.0.0.1:" << port << " ssl;\n"
               << "    ssl_certificate " << cert.certFile << "; ssl_certificate_key " << cert.keyFile << ";\n"
               << "    client_max_body_size 0;\n"
               << "    location / {\n      proxy_pass http://127.0.0.1:" << backend << ";\n"
               << "      proxy_http_version 1.0; proxy_buffering off; proxy_request_buffering off;\n"
               << "      proxy_set_header Host $http_host; proxy_set_header X-Came-By tls;\n    }\n  }\n}\n";
          return std::vector<std::string>{"nginx", "-p", folder, "-e", folder + "/nginx-error.log", "-c",
                                          folder + "/nginx.conf"};
        },
        folder, m_port);
  }
  bool ok() const { return m_process != nullptr; }
  int port() const { return m_port; }

 private:
  int m_port = 0;
  std::unique_ptr<Process> m_process;
};

// ---- The forward proxy ------------------------------------------------------------
class ConnectProxy {
 public:
  ConnectProxy() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int port = bindLoopback(m_listen);
    if (port == 0 || listen(m_listen, 16) != 0) return;
    m_port = port;
    m_acceptor = std::thread([this] { acceptLoop(); });
  }
  ~ConnectProxy() {
    m_stop = true;
    if (m_acceptor.joinable()) m_acceptor.join();
    for (std::thread& t : m_clients) t.join();
    ::close(m_listen);
  }
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  bool ok() const { return m_port > 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  int tunnels() const { return m_tunnels; }
  int forwarded() const { return m_forwarded; }

 private:
  void acceptLoop() {
    while (!m_stop) {
      pollfd p = {m_listen, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) m_clients.emplace_back([this, fd] { serve(fd); });
    }
  }
  static bool sendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
      ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }
  // Copies both ways until one side ends (or the proxy stops).
  void relay(int a, int b) {
    char buffer[16384];
    while (!m_stop) {
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t k = ::recv(p[i].fd, buffer, sizeof buffer, 0);
        if (k <= 0 || !sendAll(p[1 - i].fd, buffer, static_cast<size_t>(k))) return;
      }
    }
  }
  void serve(int client) {
    std::string head;
    char c[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd p = {client, POLLIN, 0};
      if (poll(&p, 1, 5000) != 1) break;
      ssize_t k = ::recv(client, c, sizeof c, 0);
      if (k <= 0) break;
      head.append(c, static_cast<size_t>(k));
    }
    size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    std::string method = line.substr(0, sp1);
    std::string target = sp1 == std::string::npos || sp2 <= sp1 ? "" : line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string rest = lineEnd == std::string::npos ? "" : head.substr(lineEnd);
    std::string path = "/";
    if (method != "CONNECT") {
      if (target.compare(0, 7, "http://") != 0) target.clear();
      else target = target.substr(7);
      size_t slash = target.find('/');
      if (slash != std::string::npos) {
        path = target.substr(slash);
        target.erase(slash);
      }
    }
    size_t colon = target.rfind(':');
    int port = colon == std::string::npos ? 80 : std::atoi(target.c_str() + colon + 1);
    std::string host = target.substr(0, colon);
    int server = -1;
    if ((host == "127.0.0.1" || host == "localhost") && port > 0) server = connectLoopback(port);
    if (server < 0) {
      const char no[] = "HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      sendAll(client, no, sizeof no - 1);
    } else if (method == "CONNECT") {
      const char yes[] = "HTTP/1.0 200 Connection established\r\n\r\n";
      ++m_tunnels;
      if (sendAll(client, yes, sizeof yes - 1)) relay(client, server);
    } else {
      ++m_forwarded;
      std::string request = method + " " + path + " HTTP/1.0" + rest;
      if (sendAll(server, request.data(), request.size())) relay(client, server);
    }
    if (server >= 0) ::close(server);
    ::close(client);
  }

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_tunnels{0}, m_forwarded{0};
  std::thread m_acceptor;
  std::vector<std::thread> m_clients;  // only the acceptor adds, joined after it
};

}  // namespace tlstest
