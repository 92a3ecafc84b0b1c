#include "http_peer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Other modules' tests compile this file too and say where the script is.
#ifndef HTTP_PEER_SCRIPT_DIR
#define HTTP_PEER_SCRIPT_DIR ZOM_TEST_SOURCE_DIR
#endif

namespace httptest {

std::string json(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      out += u;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

HttpPeer::HttpPeer(const std::string& routes, double lifetime) {
  std::string config = m_dir + "/config.json";
  {
    std::ofstream f(config);
    f << "{\"lifetime\": " << lifetime << ", \"routes\": {" << routes << "}}";
  }
  int out[2];
  if (pipe(out) != 0) return;
  std::string script = std::string(HTTP_PEER_SCRIPT_DIR) + "/http_peer.py";
  m_pid = fork();
  if (m_pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // The system's interpreter when there is one (it starts fastest).
    execl("/usr/bin/python3", "python3", script.c_str(), config.c_str(), m_dir.c_str(), static_cast<char*>(nullptr));
    execlp("python3", "python3", script.c_str(), config.c_str(), m_dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  pollfd p = {out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
    char c[64];
    ssize_t n = read(out[0], c, sizeof c);
    if (n <= 0) break;
    line.append(c, static_cast<size_t>(n));
  }
  close(out[0]);
  m_port = std::atoi(line.c_str());
}

HttpPeer::~HttpPeer() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
}

std::string HttpPeer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string recordedFile(const std::string& name, int waitMilliseconds) {
  for (int waited = 0;; waited += 10) {
    std::ifstream f(name, std::ios::binary);
    if (f) {
      std::ostringstream s;
      s << f.rdbuf();
      return s.str();
    }
    if (waited >= waitMilliseconds) return std::string();
    usleep(10000);
  }
}

std::string HttpPeer::request(int n, int waitMs) const {
  return recordedFile(m_dir + "/req-" + std::to_string(n) + ".bin", waitMs);
}

int HttpPeer::requestCount() const {
  int n = 0;
  struct stat st;
  while (stat((m_dir + "/req-" + std::to_string(n) + ".bin").c_str(), &st) == 0) ++n;
  return n;
}

}  // namespace httptest
