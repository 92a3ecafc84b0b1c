// The roads of a binding to its server: the proxy the environment names,
// and TLS for https.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "basictk/baselib/ziz_http.h"
#include "basictk/life/zom_life.h"
#include "platform/urlmon/urlmon.h"
#include "platform/urlmon/urlmon_int.h"

namespace {

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool isAddress(const std::string& host) {
  unsigned char a[16];
  std::string h = host;
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return inet_pton(AF_INET, h.c_str(), a) == 1 || inet_pton(AF_INET6, h.c_str(), a) == 1;
}

}  // namespace

// ---- Proxies ------------------------------------------------------------------

bool urlmon_no_proxy_matches(const std::string& list, const std::string& host) {
  const std::string h = lowered(host);
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    std::string entry = lowered(trimmed(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
    at = comma == std::string::npos ? list.size() + 1 : comma + 1;
    if (entry == "*") return true;
    if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
    if (entry.empty()) continue;
    if (h == entry) return true;
    if (isAddress(h)) continue;  // "0.0.1" is no domain of 127.0.0.1
    if (h.size() > entry.size() && h.compare(h.size() - entry.size(), entry.size(), entry) == 0 &&
        h[h.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

bool urlmon_route_for(const std::string& scheme, const std::string& host, int32_t port, UrlmonRoute& route,
                      std::string& reason) {
  route = UrlmonRoute();
  route.host = host;
  route.port = port;
  const ZomProcessSettings& settings = zom_settings();
  const std::string& proxy = scheme == "https" ? settings.https_proxy : settings.http_proxy;
  if (proxy.empty()) return true;
  if (!settings.no_proxy.empty() && urlmon_no_proxy_matches(settings.no_proxy, host)) return true;
  std::string text = trimmed(proxy);
  if (text.find("://") == std::string::npos) text = "http://" + text;
  zizCSBuf s, h, user, password, path;
  int32_t p = -1;
  // The splitter skips empty words: "http://:3128" gives the host ":3128".
  if (!http_split_url(text.c_str(), s, h, p, user, password, path) || h.isEmptyBuf() || std::strchr(h.c_str(), ':') ||
      p == 0) {
    reason = "the proxy setting \"" + proxy + "\" names no host";
    return false;
  }
  if (lowered(s.c_str()) != "http") {
    reason = "the proxy setting \"" + proxy + "\" is not an http proxy";
    return false;
  }
  route.viaProxy = true;
  route.host = lowered(h.c_str());
  route.port = p < 0 ? 1080 : p;
  return true;
}

// ---- TLS ------------------------------------------------------------------------

namespace {

// One context per extra CA file: made when the setting is first seen or
// has changed; a binding's connection holds its own reference.
struct Contexts {
  std::mutex lock;
  SSL_CTX* ctx = nullptr;
  std::string caFile;
  std::string failure;  // why ctx could not be made
};
Contexts& contexts() {
  static Contexts* c = new Contexts();
  return *c;
}

std::string openSslError(const char* what) {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return what;
  char text[256];
  ERR_error_string_n(e, text, sizeof text);
  return std::string(what) + " (" + text + ")";
}

// Under the lock: the context for the current setting, or null with the reason.
SSL_CTX* currentContext(std::string& reason) {
  Contexts& c = contexts();
  const std::string& caFile = zom_settings().ca_file;
  if ((c.ctx || !c.failure.empty()) && caFile == c.caFile) {
    reason = c.failure;
    return c.ctx;
  }
  if (c.ctx) SSL_CTX_free(c.ctx);
  c.ctx = nullptr;
  c.failure.clear();
  c.caFile = caFile;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    c.failure = openSslError("no TLS context");
  } else if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 || SSL_CTX_set_default_verify_paths(ctx) != 1) {
    c.failure = openSslError("the system's trust store cannot be read");
  } else if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
    c.failure = openSslError(("the CA file " + caFile + " (ZOM_CA_FILE) cannot be read").c_str());
  } else {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    c.ctx = ctx;
    ctx = nullptr;
  }
  if (ctx) SSL_CTX_free(ctx);
  reason = c.failure;
  return c.ctx;
}

// The first bytes the server sent during the handshake: a TLS record
// starts with a content type of 20 to 24 and a major version of 3, so
// anything else ("HTTP/1.0 400", "<html>") says the server does not speak
// TLS at all.
struct FirstBytes {
  unsigned char bytes[5];
  size_t count = 0;
  bool speaksTls() const { return count < 2 || (bytes[0] >= 20 && bytes[0] <= 24 && bytes[1] == 3); }
};

long recordFirstBytes(BIO* bio, int operation, const char* data, size_t, int, long, int result, size_t* processed) {
  if (operation == (BIO_CB_READ | BIO_CB_RETURN) && result > 0 && processed && data) {
    auto* first = reinterpret_cast<FirstBytes*>(BIO_get_callback_arg(bio));
    for (size_t i = 0; first && i < *processed && first->count < sizeof first->bytes; ++i)
      first->bytes[first->count++] = static_cast<unsigned char>(data[i]);
  }
  return result;
}

}  // namespace

UrlmonTlsLink::~UrlmonTlsLink() {
  if (ssl_) SSL_free(ssl_);
}

HRESULT UrlmonTlsLink::start(int fd, const std::string& host, int32_t port, int silenceMs, std::string& reason) {
  {
    Contexts& c = contexts();
    std::lock_guard<std::mutex> hold(c.lock);
    SSL_CTX* ctx = currentContext(reason);
    if (!ctx) return INET_E_SECURITY_PROBLEM;
    ssl_ = SSL_new(ctx);
  }
  if (!ssl_) {
    reason = openSslError("no TLS connection");
    return INET_E_SECURITY_PROBLEM;
  }
  // Blocking reads and writes that give up after the silence: SSL_read
  // may answer from its own buffer, so a poll on the socket cannot decide.
  if (silenceMs >= 0) {
    timeval quiet{silenceMs / 1000, (silenceMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &quiet, sizeof quiet);
  }
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
  bool named;
  if (isAddress(host)) {
    named = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
  } else {
    // The subject's CN never stands in for a missing DNS name (RFC 6125).
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    named = SSL_set1_host(ssl_, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1;
  }
  if (!named || SSL_set_fd(ssl_, fd) != 1) {
    reason = openSslError("the host name cannot be checked");
    return INET_E_SECURITY_PROBLEM;
  }
  ERR_clear_error();
  FirstBytes first;
  BIO* wire = SSL_get_rbio(ssl_);
  if (wire) {
    BIO_set_callback_arg(wire, reinterpret_cast<char*>(&first));
    BIO_set_callback_ex(wire, recordFirstBytes);
  }
  errno = 0;
  const int connected = SSL_connect(ssl_);
  const int quiet = errno == EAGAIN || errno == EWOULDBLOCK;
  if (wire) BIO_set_callback_ex(wire, nullptr);
  if (connected == 1) return S_OK;
  const std::string server = host + ":" + std::to_string(port);
  if (!first.speaksTls()) {
    reason = server + " does not speak TLS (it answered in plain text; is it an http server?)";
    ERR_clear_error();
    return INET_E_SECURITY_PROBLEM;
  }
  if (first.count == 0) {
    // Nothing came back: a plain server waiting for the rest of a request
    // it cannot read, until it or we give up.
    unanswered_ = true;
    reason = quiet ? server + " gave no answer to the TLS handshake within " + std::to_string(silenceMs / 1000) +
                         " s (does it speak TLS?)"
                   : server + " closed the connection without answering the TLS handshake (does it speak TLS?)";
    ERR_clear_error();
    return INET_E_SECURITY_PROBLEM;
  }
  const long verified = SSL_get_verify_result(ssl_);
  if (verified != X509_V_OK) {
    reason = "the certificate of " + host + " is not trusted: " + X509_verify_cert_error_string(verified);
    ERR_clear_error();
    return INET_E_INVALID_CERTIFICATE;
  }
  reason = openSslError(("the TLS handshake with " + host + " failed").c_str());
  return INET_E_SECURITY_PROBLEM;
}

bool UrlmonTlsLink::send(const char* bytes, size_t n) {
  while (n > 0) {
    size_t written = 0;
    if (SSL_write_ex(ssl_, bytes, n, &written) != 1) {
      ERR_clear_error();
      return false;
    }
    bytes += written;
    n -= written;
  }
  return true;
}

long UrlmonTlsLink::receive(char* buffer, size_t room) {
  size_t got = 0;
  silenced_ = false;
  errno = 0;
  if (SSL_read_ex(ssl_, buffer, room, &got) == 1) return static_cast<long>(got);
  const int e = SSL_get_error(ssl_, 0);
  silenced_ = e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK);
  ERR_clear_error();
  return e == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}
