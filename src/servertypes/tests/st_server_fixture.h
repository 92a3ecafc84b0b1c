// The loopback server (build/tools/zomserver) for the proxies' tests: a
// process started on a fixture folder of scripted answers, with a folder of
// recorded requests; it ends when its standard input closes (the
// destructor closes it and waits). Answers are written with our own SOAP
// serializer.
#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "basictk/baselib/tests/http_peer.h"
#include "basictk/baselib/tests/zomserver_process.h"
#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_path.h"
#include "servertypes/tests/st_test_support.h"
#include "zaz/cipsoap/zazhttpchannel.h"
#include "zaz/cipsoap/zazsoapcall.h"

extern char** environ;

namespace sttest {

inline constexpr const char kSoapPath[] = "/servlet/RavenlockAuthGW/com.qor.ykv.impl.GWJZVCS/doSoapAction";

class ZomServer : public httptest::ZomServer {
 public:
  using httptest::ZomServer::ZomServer;
  std::string url(const char* path = kSoapPath) const { return httptest::ZomServer::url(path); }
  // The scripted answer of a SOAP method: the value as our serializer writes it.
  void script(const std::string& method, const xany& value) const { put(method + ".xml", write(value)); }
  // The body of request n.
  std::string requestBody(int n) const {
    std::string r = request(n);
    size_t at = r.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : r.substr(at + 4);
  }
};

// Client side: sockets and a credentials factory, installed once per
// process (channels keep their factory for good).
inline HttpConnection* socketSource(const char*) { return http_create_connection(); }
inline zazHTTPCredentials& clientFactory() {
  static zazHTTPCredentials* f = new zazHTTPCredentials(7);
  return *f;
}
inline void installClient() {
  zazSetHttpConnectionSource(&socketSource);
  zazSoapSetBindingFactory(&clientFactory());
}

}  // namespace sttest
