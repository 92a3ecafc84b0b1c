// A listening socket on 127.0.0.1 at a port the system chose, serving each
// connection on a thread of its own until the process ends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace benchnet {

class LoopbackListener {
 public:
  // serve gets the connected socket and closes it.
  LoopbackListener(int backlog, std::function<void(int)> serve) : m_serve(std::move(serve)) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    listen(m_listen, backlog);
    std::thread([this] { run(); }).detach();
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // "http://127.0.0.1:PORT"
  std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

 private:
  void run() {
    for (;;) {
      int c = accept(m_listen, nullptr, nullptr);
      if (c < 0) continue;
      std::thread([this, c] { m_serve(c); }).detach();
    }
  }
  std::function<void(int)> m_serve;
  int m_listen = -1;
  int m_port = 0;
};

}  // namespace benchnet
