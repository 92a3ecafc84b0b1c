// Print commands: expansion of the print-manager form, raw copies to the
// printer, and configured print programs run without a shell.
#include "ossvc/print_cmd.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "ossvc/hio.h"
#include "ossvc/slots.h"

extern char** environ;

namespace {

constexpr char kKeyword[] = "WINDOWS_PRINT_MANAGER";
constexpr size_t kKeywordLen = sizeof kKeyword - 1;
constexpr int kBlock = 4096;

char g_expanded[PRINT_COMMAND_MAX];

bool is_print_manager(const char* command) {
  return std::strncmp(command, kKeyword, kKeywordLen) == 0;
}

// Copies the file to the printer raw; the printer's close status.
int print_raw(const std::string& printer_name, const std::string& file_name) {
  os_printer printer = nullptr;
  if (!WIN32_open_printer(printer_name.c_str(), file_name.c_str(), &printer)) return 0;
  VykFile* file = hfz_new_from_path(file_name.c_str());
  if (file == nullptr || hfz_open(file, 1, "rb") != 0) {
    hfz_close_and_free(&file);
    WIN32_close_printer(&printer);
    return 0;
  }
  char block[kBlock];
  for (;;) {
    int got = 0;
    int rc = hfz_read_file(file, kBlock, &got, block);
    if (got > 0 && WIN32_write_printer(&printer, block, got) < got) break;
    if (rc != 0 || got < kBlock) break;
  }
  hfz_close_and_free(&file);
  return WIN32_close_printer(&printer);
}

// "WINDOWS_PRINT_MANAGER !printer! file": the printer and the file name.
bool split_print_manager(const char* command, std::string* printer, std::string* file) {
  size_t n = std::strlen(command);
  if (n <= 22) return false;
  const char* first = std::strchr(command + 22, '!');
  if (first == nullptr) return false;
  const char* second = std::strchr(first + 1, '!');
  if (second == nullptr) return false;
  *printer = std::string(first + 1, second);
  const char* name = second[1] == '\0' ? second + 1 : second + 2;
  *file = name;
  return true;
}

// Runs argv to its end; 1 when it ended with status 0.
int run_program(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > PRINT_COMMAND_MAX_ARGS) return 0;
  char program[SLOT_PATH];
  if (path_find_program(args[0].c_str(), program) != 0) return 0;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

std::vector<std::string> split_words(const char* command) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = command;; ++p) {
    if (*p == '\0' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return words;
}

}  // namespace

int print_command_expand(char* command, const char** out) {
  if (command == nullptr) return 0;
  if (std::strlen(command) >= PRINT_COMMAND_MAX) return 0;
  std::memset(g_expanded, 0, sizeof g_expanded);
  for (size_t i = 0; command[i]; ++i)
    g_expanded[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(command[i])));
  if (!is_print_manager(g_expanded)) {
    char* percent = std::strchr(command, '%');
    if (percent != nullptr && (percent[1] == 's' || percent[1] == 'S')) percent[1] = 's';
    if (out) *out = command;
    return 1;
  }
  const char* rest = g_expanded + kKeywordLen;
  if (*rest) ++rest;
  while (*rest == ' ') ++rest;
  char printer[256] = "";
  if (*rest == '\0' || std::strncmp(rest, "DEFAULT", 7) == 0) {
    if (!os_get_default_printer(printer)) return 0;
  } else {
    std::snprintf(printer, sizeof printer, "%s", rest);
  }
  std::string text = std::string(kKeyword) + " !" + printer + "! %s";
  if (text.size() >= PRINT_COMMAND_MAX) return 0;
  std::memcpy(g_expanded, text.c_str(), text.size() + 1);
  if (out) *out = g_expanded;
  return 1;
}

int print_command_run(const char* command) {
  if (command == nullptr) return 0;
  if (!is_print_manager(command)) return run_program(split_words(command));
  std::string printer, file;
  if (!split_print_manager(command, &printer, &file)) return 0;
  return print_raw(printer, file);
}

int print_command_run_file(const char* expanded, const char* file) {
  if (expanded == nullptr || file == nullptr) return 0;
  if (is_print_manager(expanded)) {
    std::string printer, ignored;
    if (!split_print_manager(expanded, &printer, &ignored)) return 0;
    return print_raw(printer, file);
  }
  std::vector<std::string> args = split_words(expanded);
  for (std::string& a : args) {
    size_t at = a.find("%s");
    if (at != std::string::npos) a.replace(at, 2, file);
  }
  return run_program(args);
}
