// Command runners.
#include "ossvc/cmdrun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_process.h"
#include "coretools/vyk_fmt.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_scan.h"
#include "fileaccess/hzw_file.h"
#include "basictk/report/dbg_err.h"

extern char** environ;

namespace {

void no_hook() {}
OsSpawnHook g_pre = no_hook;
OsSpawnHook g_post = no_hook;

const char kShell[] = "/bin/sh";
constexpr int kMaxArgs = 31;

using Args = std::vector<std::string>;

// ---- Formatting, bounded ----

// The formatted command, or false (reported) for a bad format or one
// longer than max_chars.
bool format_command(const char* name, int max_chars, std::string* out, const char* format,
                    va_list args) {
  const char* text = format != nullptr ? vyk_vsprintf(nullptr, format, args) : nullptr;
  if (text == nullptr) {
    report_fatal_error(name, "bad format %s", format != nullptr ? format : "(null)");
    return false;
  }
  if (std::strlen(text) > static_cast<size_t>(max_chars)) {
    report_fatal_error(name, "resulting command string too long");
    return false;
  }
  *out = text;
  return true;
}

constexpr int kShortMax = OS_CMD_ROOM - 1;
constexpr int kLongMax = OS_CMD_LONG_ROOM - 2;

// ---- Spawning ----

// The temporary folder a child may work in; "" when none fits.
std::string temp_dir() {
  const std::string folder = zizTempFolder();
  return folder.size() < OS_ENV_ROOM ? folder : "/tmp";
}

// Starts argv; *pid the child. A program without '/' is looked up on PATH.
bool spawn(const Args& argv, const std::string& dir, pid_t* pid) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> v;
  for (const std::string& a : argv) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  int rc = argv[0].find('/') != std::string::npos
               ? posix_spawn(pid, v[0], &fa, nullptr, v.data(), environ)
               : posix_spawnp(pid, v[0], &fa, nullptr, v.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) errno = rc;
  return rc == 0;
}

// The exit code, or -1 for a child ended by a signal.
int wait_exit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A start that leaves no child behind: a shell starts argv in the
// background and ends at once, so the program is nobody's child to reap.
bool spawn_detached(const Args& argv, const std::string& dir) {
  Args wrapper = {kShell, "-c", "\"$@\" &", "sh"};
  wrapper.insert(wrapper.end(), argv.begin(), argv.end());
  pid_t pid = -1;
  if (!spawn(wrapper, dir, &pid)) return false;
  return wait_exit(pid) == 0;
}

Args program_args(const char* command) {
  std::vector<char> buffer(OS_CMD_LINE_MAX + 1);
  char* args[kMaxArgs + 1];
  Args out;
  if (os_split_args(command, buffer.data(), static_cast<int>(buffer.size()), args, kMaxArgs + 1) != 0)
    return out;
  for (char** a = args; *a; ++a) out.push_back(*a);
  return out;
}

// argv for a command: the shell with the line, or the line's own words.
Args command_args(const char* command, int use_shell) {
  if (use_shell) return Args{kShell, "-c", command};
  return program_args(command);
}

std::string quoted(const char* command) {
  char* q = nullptr;
  os_quote_command(command, &q);
  std::string s = q != nullptr ? q : command;
  std::free(q);
  return s;
}

}  // namespace

void os_set_pre_spawn_hook(OsSpawnHook hook) { g_pre = hook ? hook : no_hook; }
void os_set_post_spawn_hook(OsSpawnHook hook) { g_post = hook ? hook : no_hook; }

// ---- Helpers ----

void os_expand_env_refs(const char* text, char* out) {
  if (out == nullptr) return;
  std::string result;
  const char* p = text != nullptr ? text : "";
  while (*p) {
    const char* open = std::strchr(p, '%');
    if (open == nullptr) {
      result += p;
      break;
    }
    result.append(p, open);
    const char* close = std::strchr(open + 1, '%');
    if (close == nullptr) {  // a lone percent sign stays, with what follows
      result += open;
      break;
    }
    std::string name(open + 1, close);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    result += value != nullptr ? std::string(value) : "%" + name + "%";
    p = close + 1;
  }
  if (result.size() >= OS_ENV_ROOM) result.resize(OS_ENV_ROOM - 1);
  std::memcpy(out, result.c_str(), result.size() + 1);
}

int os_quote_program(const char* program, char** out) {
  if (out == nullptr || program == nullptr) return 2;
  std::string s = std::strchr(program, ' ') ? "\"" + std::string(program) + "\"" : program;
  *out = strdup(s.c_str());
  return *out != nullptr ? 0 : 2;
}

int os_is_program_file(const char* path) {
  VykFile* f = nullptr;
  if (path == nullptr || hfz_alloc_vyk_file(&f) != 0) return 0;
  int ok = hfz_set_path(f, path) == 0 && !hfz_is_directory(f) && hfz_set_type(f, HFZ_TYPE_NONE) == 0 &&
           hfz_access(f, 1) == 1;
  hfz_free_vyk_file(&f);
  return ok ? 1 : 0;
}

int os_quote_command(const char* command, char** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (command == nullptr) return 0;
  std::string cmd = command;
  if (cmd.find(' ') == std::string::npos || cmd.find('"') != std::string::npos) {
    *out = strdup(command);
    return 1;
  }
  // Candidates: the first word, the first two words, ... then the whole.
  for (size_t blank = cmd.find(' '); blank != std::string::npos; blank = cmd.find(' ', blank + 1)) {
    std::string candidate = cmd.substr(0, blank);
    if (!os_is_program_file(candidate.c_str())) continue;
    char* program = nullptr;
    if (os_quote_program(candidate.c_str(), &program) != 0) return 0;
    std::string s = std::string(program) + " " + cmd.substr(blank + 1);
    std::free(program);
    *out = strdup(s.c_str());
    return 1;
  }
  if (os_is_program_file(command)) {
    os_quote_program(command, out);
    return 1;
  }
  *out = strdup(command);
  return 0;
}

int os_split_args(const char* command, char* buffer, int buffer_size, char** args, int args_size) {
  if (command == nullptr || buffer == nullptr || args == nullptr || args_size < 1 || buffer_size < 1)
    return -1;
  int used = 0, count = 0;
  const char* p = command;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0) break;
    if (count + 1 >= args_size) return -1;
    args[count++] = buffer + used;
    bool quote = false;
    for (; *p && (quote || (*p != ' ' && *p != '\t')); ++p) {
      if (*p == '"') {
        quote = !quote;
        continue;
      }
      if (used + 1 >= buffer_size) return -1;
      buffer[used++] = *p;
    }
    if (used + 1 > buffer_size) return -1;
    buffer[used++] = 0;
  }
  args[count] = nullptr;
  return 0;
}

// ---- Starters ----

int os_start_process(const char* command, int use_shell, int use_temp_dir) {
  if (command == nullptr) return 0;
  std::string q = quoted(command);
  Args argv = command_args(q.c_str(), use_shell);
  std::string dir;
  if (use_temp_dir) {
    dir = temp_dir();
    if (access(dir.c_str(), W_OK) != 0) dir.clear();
  }
  return !argv.empty() && spawn_detached(argv, dir) ? 1 : 0;
}

HzwChild* os_start_process_handle(const char* command, int use_shell, int use_temp_dir) {
  if (command == nullptr) return nullptr;
  std::string q = quoted(command);
  Args argv = command_args(q.c_str(), use_shell);
  pid_t pid = -1;
  if (argv.empty() || !spawn(argv, use_temp_dir ? temp_dir() : std::string(), &pid)) return nullptr;
  // A pidfd lets the child be waited for along with others.
  int pfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pfd >= 0) fcntl(pfd, F_SETFD, FD_CLOEXEC);
  return hzw_new_child(HZW_CHILD_PROCESS, pid, pfd);
}

namespace {

int run_process(const std::string& command, int wait, int use_shell, int use_temp_dir,
                int* exit_code) {
  Args argv = command_args(command.c_str(), use_shell);
  std::string dir = use_temp_dir ? temp_dir() : std::string();
  g_pre();
  int started = 0;
  if (!wait) {
    started = !argv.empty() && spawn_detached(argv, dir) ? 1 : 0;
    if (exit_code) *exit_code = started;
  } else {
    pid_t pid = -1;
    started = !argv.empty() && spawn(argv, dir, &pid) ? 1 : 0;
    if (exit_code) *exit_code = started;
    if (started) {
      int code = wait_exit(pid);
      if (exit_code) *exit_code = code;
    }
  }
  g_post();
  return started;
}

}  // namespace

int os_run_detached(const char* command, int wait, int use_shell, int use_temp_dir,
                    int* exit_code) {
  if (command == nullptr) return 0;
  return run_process(command, wait, use_shell, use_temp_dir, exit_code);
}

int os_run_process(const char* command, int wait, int use_shell, int, int use_temp_dir,
                   int* exit_code, int) {
  if (command == nullptr) return 0;
  return run_process(quoted(command), wait, use_shell, use_temp_dir, exit_code);
}

int os_run_command(const char* command, int mode, int* status) {
  if (status) *status = 0;
  if (command == nullptr) return -1;
  std::string q = quoted(command);
  g_pre();
  int result;
  if (mode == OS_MODE_BACKGROUND) {
    result = os_start_process(command, 1, 0);
  } else {
    pid_t pid = -1;
    // The shell reads a line break as it reads a batch file's lines.
    result = spawn(Args{kShell, "-c", q}, std::string(), &pid) ? wait_exit(pid) : -1;
  }
  g_post();
  if (mode != OS_MODE_BACKGROUND && status) *status = result < 0 ? -1 : result;
  return result;
}

// ---- Public runners ----

int vyk_exec_command(int mode, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string cmd;
  bool ok = format_command("vyk_exec_command", kShortMax, &cmd, format, args);
  va_end(args);
  return ok ? os_run_command(cmd.c_str(), mode, nullptr) : -1;
}

int Dcl_com(const char* text) {
  if (dbg_code_is(98765)) out_printf("Dcl_com:  %s\n", text != nullptr ? text : "");
  return vyk_exec_command(1, "%s", text != nullptr ? text : "");
}

namespace {

int system_call(int* status, int mode, const std::string& cmd) {
  int s = 0;
  int result = os_run_command(cmd.c_str(), mode, &s);
  if (status) *status = result < 0 ? -1 : s;
  return result < 0 ? OS_SYSTEM_CALL_FAILED : 0;
}

}  // namespace

int vyk_system_call(int* status, int mode, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string cmd;
  bool ok = format_command("vyk_system_call", kLongMax, &cmd, format, args);
  va_end(args);
  if (!ok) {
    if (status) *status = -1;
    return OS_SYSTEM_CALL_FAILED;
  }
  return system_call(status, mode, cmd);
}

int vyk_system_call_win95(int* status, int mode, const char* command) {
  // The command is text: a percent sign in it must not be read as a format.
  if (command == nullptr || std::strlen(command) > static_cast<size_t>(kLongMax)) {
    report_fatal_error("vyk_system_call",
                       command ? "resulting command string too long" : "bad format (null)");
    if (status) *status = -1;
    return OS_SYSTEM_CALL_FAILED;
  }
  return system_call(status, mode, command);
}

int vyk_system_script_call(int mode, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string cmd;
  bool ok = format_command("vyk_system_script_call", kLongMax, &cmd, format, args);
  va_end(args);
  if (!ok) return 0;
  g_pre();
  bool ran = zizProcess::run(cmd.c_str(), mode != OS_MODE_BACKGROUND);
  g_post();
  return ran ? 1 : 0;
}

int vyk_exec_background_shell(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string cmd;
  bool ok = format_command("vyk_exec_background_shell", kShortMax, &cmd, format, args);
  va_end(args);
  return ok ? os_start_process(cmd.c_str(), 1, 0) : 0;
}

HzwChild* vyk_exec_background_shell_2(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string cmd;
  bool ok = format_command("vyk_exec_background_shell", kShortMax, &cmd, format, args);
  va_end(args);
  return ok ? os_start_process_handle(cmd.c_str(), 1, 0) : nullptr;
}

int vyk_start_background_process(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string cmd;
  bool ok = format_command("vyk_start_background_process", kShortMax, &cmd, format, args);
  va_end(args);
  return ok ? os_start_process(cmd.c_str(), 0, 1) : 0;
}

int vyk_exec_command_new(int wait, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string cmd;
  bool ok = format_command("vyk_exec_command_new", kShortMax, &cmd, format, args);
  va_end(args);
  if (!ok) return -1;
  int code = 0;
  return os_run_detached(cmd.c_str(), wait, 1, 0, &code);
}

int vyk_exec_command_new_2(int wait, int use_shell, int keep_shown, int use_temp_dir,
                           int* exit_code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string cmd;
  bool ok = format_command("vyk_exec_command_new", kShortMax, &cmd, format, args);
  va_end(args);
  if (!ok) return -1;
  return os_run_process(cmd.c_str(), wait, wait ? 0 : use_shell, keep_shown, use_temp_dir,
                        exit_code, 1);
}

int vyk_spawn_for_version_check(const char* program, const char* const* arguments) {
  if (program == nullptr) return -1;
  std::string prog = program;
  if (!prog.empty() && prog.front() == '"') prog.erase(0, 1);
  if (!prog.empty() && prog.back() == '"') prog.pop_back();
  Args argv = {prog};
  size_t line = prog.size();
  for (const char* const* a = arguments; a != nullptr && *a != nullptr; ++a) {
    line += 1 + std::strlen(*a);
    if (line > OS_CMD_LINE_MAX) break;  // the command line's limit
    argv.push_back(*a);
  }
  g_pre();
  int result = 0;
  pid_t pid = -1;
  if (!spawn(argv, std::string(), &pid)) {
    std::fprintf(stderr, "vyk_spawn_for_version_check() : SPAWN FAILED: %s\n", std::strerror(errno));
    result = -1;
  } else if (wait_exit(pid) != 0) {
    std::fprintf(stderr, "vyk_spawn_for_version_check() : %s\n", std::strerror(errno));
    std::fprintf(stderr, "SPAWNED PROCESS DID NOT EXIT NORMALLY\n");
  }
  g_post();
  return result;
}

int os_spawn_command_line(char* line) {
  if (line == nullptr) return -1;
  size_t blanks = 0;
  for (const char* p = line; *p; ++p) blanks += (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r');
  std::vector<const char*> args;
  args.reserve(blanks + 2);
  args.push_back(line);
  for (char* p = line; *p; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
      *p = 0;
      args.push_back(p + 1);  // runs of white space give empty arguments
    }
  }
  args.push_back(nullptr);
  return vyk_spawn_for_version_check(args[0], args.data() + 1);
}

int os_run_batch_file(const char* command, int* exit_code) {
  if (command == nullptr) return 0;
  std::string q = quoted(command);
  // A private folder: nobody else can place or swap the script.
  std::string folder = temp_dir() + "/zom-run-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return 0;
  std::string script = folder + "/~tempbatXXXXXX";
  int fd = mkstemp(script.data());
  int result = 0;
  if (fd >= 0) {
    std::string text = q + "\n";
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    pid_t pid = -1;
    g_pre();
    bool started = written && spawn(Args{kShell, script}, std::string(), &pid);
    g_post();
    if (started) {
      dbg_err_info("os_run_batch_file", "Process \"%s\" is called via %s %s\n", q.c_str(), kShell,
                   script.c_str());
      int code = wait_exit(pid);
      if (exit_code) *exit_code = code;
      result = 1;
    } else {
      dbg_err_info("os_run_batch_file", "Process \"%s\" failed\n", script.c_str());
    }
    unlink(script.c_str());
  }
  rmdir(folder.c_str());
  return result;
}

int os_run_batch(const char* command) {
  int code = -1;
  os_run_batch_file(command, &code);
  return code;
}

int os_run_capture(const char* command, char* buffer, int* length) {
  if (buffer == nullptr || length == nullptr) return -1;
  HzwHandle* from = nullptr;
  HzwChild* child = nullptr;
  int size = *length > 0 ? *length : 1;
  int rc = hzw_spawn(command, 0, 0, size, nullptr, &from, &child);
  if (rc != HZW_SUCCESS) return rc;
  int count = 0;
  rc = *length > 0 ? hzw_fread(from, *length, &count, buffer) : HZW_SUCCESS;
  // Closed before the wait: a child with more to say ends on the closed
  // pipe instead of waiting for a reader forever.
  hzw_fclose(&from);
  int code = 0;
  if (vyk_wait_for_subproc(1, &child, &code) >= 0) rc = HZW_TRAP;
  hzw_free_child(&child);
  *length = count;
  return rc;
}
