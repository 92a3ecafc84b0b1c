// A listening socket on 127.0.0.1 at a port the system chose, serving each
// connection on a thread of its own until the listener ends or the
// benchmarks' table stops, whichever comes first.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "basictk/life/zom_life.h"
#include "main/zom_bench_table.h"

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
    {
      std::lock_guard<std::mutex> hold(livesLock());
      if (lives().empty() && !stopRegistered()) {
        zom_bench_at_stop(&stopAll);
        stopRegistered() = true;
      }
      lives().insert(this);
    }
    m_accepting = zom_thread_start(ZOM_THREAD_BENCH_PEER, [this] { run(); });
  }
  ~LoopbackListener() {
    {
      std::lock_guard<std::mutex> hold(livesLock());
      lives().erase(this);
    }
    stop();
    close(m_listen);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // "http://127.0.0.1:PORT"
  std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

 private:
  // Ends the accepting thread and every connection: their sockets are shut,
  // so that a peer thread blocked on one returns.
  void stop() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stopping = true;
      for (int c : m_open) shutdown(c, SHUT_RDWR);
    }
    shutdown(m_listen, SHUT_RDWR);
    m_accepting.join();
    std::unique_lock<std::mutex> hold(m_lock);
    m_ended.wait(hold, [this] { return m_open.empty(); });
  }
  // The table's stop ends the listeners the benchmarks keep for the run.
  static void stopAll() {
    std::set<LoopbackListener*> all;
    {
      std::lock_guard<std::mutex> hold(livesLock());
      all = lives();
    }
    for (LoopbackListener* l : all) l->stop();
  }
  static std::set<LoopbackListener*>& lives() {
    static std::set<LoopbackListener*> s;
    return s;
  }
  static std::mutex& livesLock() {
    static std::mutex m;
    return m;
  }
  static bool& stopRegistered() {
    static bool done = false;
    return done;
  }

  void run() {
    for (;;) {
      int c = accept(m_listen, nullptr, nullptr);
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_stopping) {
        if (c >= 0) close(c);
        return;
      }
      if (c < 0) continue;
      m_open.insert(c);
      // Left to its row: the listener's stop waits for its end instead.
      ZomThread t = zom_thread_start(ZOM_THREAD_BENCH_PEER, [this, c] {
        m_serve(c);
        std::lock_guard<std::mutex> done(m_lock);
        m_open.erase(c);
        m_ended.notify_all();
      });
      if (!t.joinable()) {
        m_open.erase(c);
        close(c);
      }
      t.leave_to_row();
    }
  }
  std::function<void(int)> m_serve;
  int m_listen = -1;
  int m_port = 0;
  ZomThread m_accepting;
  std::mutex m_lock;
  std::condition_variable m_ended;  // a connection ended
  std::set<int> m_open;             // the connections being served
  bool m_stopping = false;
};

}  // namespace benchnet
