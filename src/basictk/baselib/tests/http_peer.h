// A scripted HTTP peer for tests: starts http_peer.py on 127.0.0.1 with a
// JSON configuration and reads back the exact bytes of each request.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "testsupport/scratch_dir.h"

namespace httptest {

// A JSON string literal of the bytes (bytes 0x80-0xFF as \u0080-\u00FF).
std::string json(const std::string& bytes);

// The bytes of a file a test peer records, waiting for it to appear;
// empty when it did not come in time.
std::string recordedFile(const std::string& name, int waitMilliseconds);

class HttpPeer {
 public:
  // routes: the members of the "routes" object, e.g. "\"/a\": {\"raw\": ...}".
  explicit HttpPeer(const std::string& routes, double lifetimeSeconds = 60);
  ~HttpPeer();
  HttpPeer(const HttpPeer&) = delete;
  HttpPeer& operator=(const HttpPeer&) = delete;

  bool ok() const { return m_port > 0; }
  int32_t port() const { return m_port; }
  std::string url(const std::string& path) const;
  // The bytes of request n (from 0); empty when it did not come in time.
  std::string request(int n, int waitMilliseconds = 5000) const;
  // Requests the peer has recorded so far.
  int requestCount() const;

 private:
  testsupport::ScratchDir m_scratch{"httppeer"};
  std::string m_dir = m_scratch.path();
  pid_t m_pid = -1;
  int32_t m_port = 0;
};

}  // namespace httptest
