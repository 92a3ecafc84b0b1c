// An X server of the test's own: Xvfb on a free display number (it picks
// one and tells it through -displayfd), without TCP, stopped when the
// object goes. Tests of real windows run against it, never against a
// display of the machine.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { stop(); }

  // Starts the server with a screen of that many bits a pixel; false with
  // the reason when it cannot.
  bool start(std::string* why, int depth = 24) {
    int fds[2];
    if (pipe(fds) != 0) return *why = "no pipe", false;
    pid_ = fork();
    if (pid_ < 0) return *why = "no fork", false;
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]), screen = "1024x768x" + std::to_string(depth);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
             screen.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (char c = 0; number.empty() || c != '\n';) {
      if (poll(&p, 1, 20000) <= 0 || read(fds[0], &c, 1) != 1) break;
      if (c >= '0' && c <= '9') number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
      stop();
      return *why = "Xvfb did not start (is the package xvfb installed?)", false;
    }
    name_ = ":" + number;
    return true;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};
