#include "fileaccess/hzw_proc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/ct_signal.h"
#include "basictk/life/zom_life.h"
#include "basictk/report/dbg_err.h"

extern char** environ;

namespace {

int pidfd_open_call(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int pidfd_kill_call(int pidfd, int sig) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// The command with leading blanks skipped, cut at its first line end and
// without trailing blanks.
std::string trimmed_command(const char* line) {
  std::string s = line != nullptr ? line : "";
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  s = s.substr(b);
  size_t eol = s.find_first_of("\r\n");
  if (eol != std::string::npos) s.resize(eol);
  size_t e = s.find_last_not_of(" \t");
  s.resize(e == std::string::npos ? 0 : e + 1);
  return s;
}

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Reaps the child when it has ended; wait without WNOHANG when block.
void reap(HzwChild* c, bool block) {
  if (c->ended) return;
  if (c->kind == HZW_CHILD_THREAD) {
    if (c->handle < 0) return;
    if (!block) {
      pollfd p{c->handle, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
    }
    uint64_t word = 0;
    ssize_t n;
    do {
      n = read(c->handle, &word, sizeof word);
    } while (n < 0 && errno == EINTR);
    if (n == sizeof word) {
      c->ended = 1;
      c->exit_code = static_cast<int32_t>(static_cast<uint32_t>(word));
    }
    return;
  }
  if (c->kind != HZW_CHILD_PROCESS) return;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(c->id, &st, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == c->id) {
    c->ended = 1;
    c->exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;  // a killed child reads as -1
  }
}

}  // namespace

HzwChild* hzw_new_child(int kind, int id, int handle) {
  auto* c = static_cast<HzwChild*>(calloc(1, sizeof(HzwChild)));
  c->kind = kind;
  c->id = id;
  c->handle = handle;
  return c;
}

void hzw_free_child(HzwChild** child) {
  if (child == nullptr || *child == nullptr) return;
  close_fd(&(*child)->handle);
  free(*child);
  *child = nullptr;
}

int hzw_getpid() { return static_cast<int>(getpid()); }
int hzw_child_pid(const HzwChild* child) { return child != nullptr ? child->id : hzw_getpid(); }

int hzw_create_process(const char* command_line, int in, int out, int err, HzwChild** child,
                       int) {
  if (child != nullptr) *child = nullptr;
  std::string cmd = trimmed_command(command_line);
  if (cmd.empty()) return HZW_INVALID_ARG;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const int fds[3] = {in, out, err};
  for (int i = 0; i < 3; ++i)
    if (fds[i] >= 0 && fds[i] != i) posix_spawn_file_actions_adddup2(&fa, fds[i], i);
  char sh[] = "/bin/sh", dash_c[] = "-c", detach[] = "/bin/sh -c \"$1\" &", name[] = "sh";
  char* argv[] = {sh, dash_c, cmd.data(), nullptr};
  // Without a child record nobody would reap the command: an outer shell
  // starts it in the background and ends at once, so it is not our child.
  char* detached_argv[] = {sh, dash_c, detach, name, cmd.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", &fa, nullptr, child != nullptr ? argv : detached_argv,
                       environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    errno = rc;
    return hzw_errno_status();
  }
  if (child == nullptr) {
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return HZW_SUCCESS;
  }
  int pfd = pidfd_open_call(pid);
  if (pfd >= 0) fcntl(pfd, F_SETFD, FD_CLOEXEC);
  *child = hzw_new_child(HZW_CHILD_PROCESS, pid, pfd);
  return HZW_SUCCESS;
}

int hzw_start_process(const char* command_line, HzwHandle* in, HzwHandle* out, HzwHandle* err,
                      HzwChild** child) {
  auto fd = [](HzwHandle* h) {
    return h == nullptr ? -1 : h->kind == HZW_INET_Socket ? h->socket : h->handle;
  };
  return hzw_create_process(command_line, fd(in), fd(out), fd(err), child, 1);
}

int hzw_create_pipe(int pair[2]) {
  if (pipe2(pair, O_CLOEXEC) != 0) return hzw_errno_status();
  return HZW_SUCCESS;
}

int hzw_spawn_ex(const char* command_line, int, int to_size, int from_size, HzwHandle** to_child,
                 HzwHandle** from_child, HzwChild** child, int flags) {
  int a[2] = {-1, -1}, b[2] = {-1, -1};
  int rc = HZW_SUCCESS;
  if (to_child != nullptr) *to_child = nullptr;
  if (from_child != nullptr) *from_child = nullptr;
  if (to_child != nullptr) rc = hzw_create_pipe(a);
  if (rc == HZW_SUCCESS && from_child != nullptr) rc = hzw_create_pipe(b);
  if (rc == HZW_SUCCESS) rc = hzw_create_process(command_line, a[0], b[1], b[1], child, flags);
  if (rc != HZW_SUCCESS) {
    for (int* fd : {&a[0], &a[1], &b[0], &b[1]}) close_fd(fd);
    return rc;
  }
  close_fd(&a[0]);
  close_fd(&b[1]);
  if (to_child != nullptr)
    hzw_fdopen(a[1], HZ_NULL_Descriptor, nullptr, 2, HZW_Pipe, HZW_TEXT, to_size, to_child);
  if (from_child != nullptr)
    hzw_fdopen(b[0], HZ_NULL_Descriptor, nullptr, 1, HZW_Pipe, HZW_TEXT, from_size, from_child);
  return HZW_SUCCESS;
}

int hzw_spawn(const char* command_line, int spare, int to_size, int from_size,
              HzwHandle** to_child, HzwHandle** from_child, HzwChild** child) {
  return hzw_spawn_ex(command_line, spare, to_size, from_size, to_child, from_child, child, 1);
}

int hzw_start_command(const char* command_line, HzwChild** child) {
  return hzw_spawn(command_line, 0, 0, 0, nullptr, nullptr, child);
}

namespace {

// What a thread of hzw_thread_create carries: its routine and the eventfd
// (a duplicate of the child record's) it signals once with its exit code.
// Shared with the creator until it has read the thread's id.
struct ThreadStart {
  int (*routine)(void*);
  void* parameter;
  int signal_fd;
  std::atomic<int> tid{0};
};

// Signals the exit code once and closes the thread's end; runs when the
// routine returns and while hzw_thread_exit unwinds the thread.
struct ThreadEnd {
  std::shared_ptr<ThreadStart> start;
  int code = -1;
  ~ThreadEnd() {
    uint64_t word = (1ull << 32) | static_cast<uint32_t>(code);
    ssize_t n;
    do {
      n = write(start->signal_fd, &word, sizeof word);
    } while (n < 0 && errno == EINTR);
    close(start->signal_fd);
  }
};

thread_local ThreadEnd* t_thread_end = nullptr;

void thread_main(std::shared_ptr<ThreadStart> start) {
  ThreadEnd end{start};
  t_thread_end = &end;
  start->tid.store(static_cast<int>(syscall(SYS_gettid)));
  start->tid.notify_all();
  end.code = start->routine(start->parameter);
  t_thread_end = nullptr;
}

}  // namespace

HzwChild* hzw_thread_create(int kind, int (*routine)(void*), void* parameter) {
  if (kind == HZW_CHILD_PROCESS) serious_error_exit();
  if (routine == nullptr) return nullptr;
  int efd = eventfd(0, EFD_CLOEXEC);
  if (efd < 0) return nullptr;
  // dup, not F_DUPFD: both ends then share one synchronisation object for
  // ThreadSanitizer, which sees the signal as the hand-over it is.
  int thread_fd = dup(efd);
  if (thread_fd >= 0) fcntl(thread_fd, F_SETFD, FD_CLOEXEC);
  if (thread_fd < 0) {
    close(efd);
    return nullptr;
  }
  auto start = std::make_shared<ThreadStart>();
  start->routine = routine;
  start->parameter = parameter;
  start->signal_fd = thread_fd;
  // The record outlives nothing of the thread's: the thread is left to
  // its row, whose stop joins it.
  ZomThread thread = zom_thread_start(ZOM_THREAD_CHILD_THREAD, [start] { thread_main(start); });
  if (!thread.joinable()) {
    close(thread_fd);
    close(efd);
    return nullptr;
  }
  thread.leave_to_row();
  int tid = 0;
  while ((tid = start->tid.load()) == 0) start->tid.wait(0);
  return hzw_new_child(HZW_CHILD_THREAD, tid, efd);
}

void hzw_thread_exit(int code) {
  // The exit code is signalled by the ThreadEnd that the unwinding runs.
  if (t_thread_end != nullptr) t_thread_end->code = code;
  pthread_exit(nullptr);
}

int hzw_kill_child(HzwChild* child) {
  if (child == nullptr || child->kind != HZW_CHILD_PROCESS || child->ended) return 0;
  int rc = child->handle >= 0 ? pidfd_kill_call(child->handle, SIGKILL)
                              : kill(child->id, SIGKILL);
  return rc == 0 ? 1 : 0;
}

int hzw_stop_child(HzwChild* child) { return hzw_kill_child(child); }

int hzw_child_running(HzwChild* child) {
  if (child == nullptr) return 0;
  reap(child, false);
  if (child->ended) return 0;
  if (child->handle < 0) return kill(child->id, 0) == 0 || errno == EPERM ? 1 : 0;
  pollfd p{child->handle, POLLIN, 0};
  int r = poll(&p, 1, 0);
  if (r < 0) serious_error_exit();
  return r == 0 ? 1 : 0;
}

int hzw_child_active(HzwChild* child) { return hzw_child_running(child); }

int vyk_wait_for_subproc(int count, HzwChild** children, int* exit_code) {
  if (count > HZW_MAX_WAIT_CHILDREN) {
    report_fatal_error("vyk_wait_for_subproc", "too many processes.");
    return -1;
  }
  if (count <= 0 || children == nullptr) return -1;
  std::vector<pollfd> fds(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    HzwChild* c = children[i];
    if (c == nullptr || c->handle < 0) {
      report_fatal_error("vyk_wait_for_subproc", "WaitForMultipleObjects () failed.");
      return -1;
    }
    if (c->ended) {
      if (exit_code != nullptr) *exit_code = c->exit_code;
      return i;
    }
    fds[static_cast<size_t>(i)] = pollfd{c->handle, POLLIN, 0};
  }
  int r;
  do {
    r = poll(fds.data(), fds.size(), -1);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) {
    report_fatal_error("vyk_wait_for_subproc", "WaitForMultipleObjects () failed.");
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    if (fds[static_cast<size_t>(i)].revents == 0) continue;
    reap(children[i], true);
    if (!children[i]->ended)
      report_fatal_error("vyk_wait_for_subproc", "GetExitCodeProcess () failed.");
    else if (exit_code != nullptr)
      *exit_code = children[i]->exit_code;
    return i;
  }
  return -1;
}

HzwChild* hzw_open_process(int id) {
  if (id <= 0) return nullptr;
  int pfd = pidfd_open_call(id);
  if (pfd < 0) return nullptr;
  fcntl(pfd, F_SETFD, FD_CLOEXEC);
  return hzw_new_child(HZW_CHILD_PROCESS, id, pfd);
}

int hzw_process_exists(int id) {
  HzwChild* c = hzw_open_process(id);
  if (c == nullptr) return 0;
  hzw_free_child(&c);
  return 1;
}

void hzw_no_fork() {
  serious_error_exit();
  abort();
}
void hzw_no_exec() {
  serious_error_exit();
  abort();
}

void hzw_set_interrupt_handler(void (*handler)(int)) {
  signal_install_simple(SIGINT, handler);
  signal_install_simple(SIGTERM, handler);
}

int hzw_pipe(int writer_text, int reader_text, int writer_size, int reader_size,
             HzwHandle** writer, HzwHandle** reader) {
  int pair[2];
  int rc = hzw_create_pipe(pair);
  if (rc != HZW_SUCCESS) return rc;
  hzw_fdopen(pair[1], HZ_NULL_Descriptor, nullptr, 2, HZW_Pipe, writer_text, writer_size, writer);
  hzw_fdopen(pair[0], HZ_NULL_Descriptor, nullptr, 1, HZW_Pipe, reader_text, reader_size, reader);
  return HZW_SUCCESS;
}

int hzw_listen_on(const char* address, int backlog, int* port, HzwListener** listener) {
  if (listener != nullptr) *listener = nullptr;
  if (port == nullptr || *port < 0 || *port > 65535) return HZW_INVALID_ARG;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(*port));
  if (inet_pton(AF_INET, address != nullptr ? address : "127.0.0.1", &sa.sin_addr) != 1)
    return HZW_INVALID_ARG;
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return hzw_errno_status();
  socklen_t len = sizeof sa;
  if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      (*port == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) ||
      listen(s, backlog) != 0) {
    int rc = hzw_errno_status();
    close(s);
    return rc;
  }
  *port = ntohs(sa.sin_port);
  auto* l = static_cast<HzwListener*>(calloc(1, sizeof(HzwListener)));
  l->socket = s;
  memcpy(l->address, &sa, std::min(sizeof l->address, sizeof sa));
  if (listener != nullptr)
    *listener = l;
  else
    hzw_close_listener(&l);
  return HZW_SUCCESS;
}

int hzw_listen(int backlog, int* port, HzwListener** listener) {
  return hzw_listen_on(nullptr, backlog, port, listener);
}

int hzw_accept(HzwListener* listener, int access, int text_mode, int buffer_size,
               HzwHandle** out) {
  if (out != nullptr) *out = nullptr;
  if (listener == nullptr || out == nullptr) return HZW_INVALID_ARG;
  int s;
  do {
    s = accept4(listener->socket, nullptr, nullptr, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) return hzw_errno_status();
  hzw_fdopen(HZ_NULL_Handle, s, nullptr, access, HZW_INET_Socket, text_mode, buffer_size, out);
  return HZW_SUCCESS;
}

int hzw_connect(const char* host, int port, int access, int text_mode, int buffer_size,
                HzwHandle** out) {
  if (out != nullptr) *out = nullptr;
  if (host == nullptr || out == nullptr || port <= 0 || port > 65535) return HZW_INVALID_ARG;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) return HZW_NO_ENTRY;
  sockaddr_in sa{};
  memcpy(&sa, res->ai_addr, sizeof sa);
  freeaddrinfo(res);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return hzw_errno_status();
  int r;
  do {
    r = connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    int rc = hzw_errno_status();
    close(s);
    return rc;
  }
  hzw_fdopen(HZ_NULL_Handle, s, nullptr, access, HZW_INET_Socket, text_mode, buffer_size, out);
  return HZW_SUCCESS;
}

int hzw_close_listener(HzwListener** listener) {
  if (listener == nullptr || *listener == nullptr) return HZW_SUCCESS;
  close((*listener)->socket);
  free(*listener);
  *listener = nullptr;
  return HZW_SUCCESS;
}

int hzw_default_number(int* number) {
  if (number != nullptr) *number = HZW_DEFAULT_NUMBER;
  return HZW_SUCCESS;
}
