// "Open this document": type hooks, the registry's open command, and the
// command run as an argument list.
#include "platform/shell/shell.h"

#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/registry/registry.h"

extern char** environ;

namespace {

struct Hook {
  ZshellOpenHook fn = nullptr;
  void* ctx = nullptr;
};

struct Hooks {
  std::mutex lock;
  std::map<std::string, Hook> by_type;  // lower-cased extensions
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The extension of the path's last component with its dot, lower-cased;
// empty when it has none.
std::string extension_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return lower(path.substr(dot));
}

int status_of(int zreg) {
  if (zreg == ZREG_E_UNAVAILABLE) return ZSHELL_E_UNAVAILABLE;
  return ZSHELL_E_NO_ASSOCIATION;
}

// The default value of HKEY_CLASSES_ROOT\subkey as text (up to its NUL).
int default_text(const std::string& subkey, std::string* out) {
  ZregKey key = 0;
  int rc = zreg_open_key(ZREG_CLASSES_ROOT, subkey.c_str(), &key);
  if (rc != ZREG_OK) return status_of(rc);
  size_t size = 0;
  uint32_t type = 0;
  rc = zreg_query_value(key, nullptr, &type, nullptr, &size);
  std::string data(size, '\0');
  if (rc == ZREG_OK && size > 0) rc = zreg_query_value(key, nullptr, &type, data.data(), &size);
  zreg_close_key(key);
  if (rc != ZREG_OK || (type != ZREG_SZ && type != ZREG_EXPAND_SZ)) return ZSHELL_E_NO_ASSOCIATION;
  data.resize(std::min(size, data.size()));
  size_t nul = data.find('\0');
  if (nul != std::string::npos) data.resize(nul);
  if (data.empty()) return ZSHELL_E_NO_ASSOCIATION;
  *out = data;
  return ZSHELL_OK;
}

// Words of a command text; "%1" in a word becomes the path.
std::vector<std::string> command_words(const std::string& command, const std::string& path) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false, placed = false;
  auto finish = [&] {
    if (!in_word) return;
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '1') {
        out += path;
        placed = true;
        ++i;
      } else {
        out.push_back(word[i]);
      }
    }
    words.push_back(out);
    word.clear();
    in_word = false;
  };
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      finish();
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  finish();
  if (!words.empty() && !placed) words.push_back(path);
  return words;
}

int run_words(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return ZSHELL_E_SPAWN;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ZSHELL_E_FAILED;
  }
  // posix_spawnp reports a missing program as exit status 127 of the child.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return ZSHELL_E_SPAWN;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ZSHELL_OK : ZSHELL_E_FAILED;
}

}  // namespace

void zshell_set_type_hook(const char* extension, ZshellOpenHook hook, void* ctx) {
  if (!extension) return;
  Hooks& h = hooks();
  std::lock_guard<std::mutex> hold(h.lock);
  if (hook)
    h.by_type[lower(extension)] = Hook{hook, ctx};
  else
    h.by_type.erase(lower(extension));
}

int zshell_open_command(const char* path, std::vector<std::string>* argv) {
  if (!path || !*path || !argv) return ZSHELL_E_INVALID;
  std::string ext = extension_of(path);
  if (ext.empty()) return ZSHELL_E_NO_ASSOCIATION;
  std::string cls, command;
  int rc = default_text(ext, &cls);
  if (rc == ZSHELL_OK) rc = default_text(cls + "\\shell\\open\\command", &command);
  if (rc != ZSHELL_OK) return rc;
  *argv = command_words(command, path);
  return argv->empty() ? ZSHELL_E_NO_ASSOCIATION : ZSHELL_OK;
}

int zshell_execute(const char* verb, const char* path) {
  if (verb && strcasecmp(verb, "open") != 0) return ZSHELL_E_NOT_SUPPORTED;
  if (!path || !*path) return ZSHELL_E_INVALID;
  struct stat st;
  if (stat(path, &st) != 0) return ZSHELL_E_FILE_NOT_FOUND;
  Hook hook;
  {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> hold(h.lock);
    auto it = h.by_type.find(extension_of(path));
    if (it != h.by_type.end()) hook = it->second;
  }
  if (hook.fn) return hook.fn("open", path, hook.ctx);
  std::vector<std::string> words;
  int rc = zshell_open_command(path, &words);
  if (rc != ZSHELL_OK) return rc;
  return run_words(words);
}

const char* zshell_status_text(int status) {
  switch (status) {
    case ZSHELL_OK: return "opened";
    case ZSHELL_E_FILE_NOT_FOUND: return "no such file";
    case ZSHELL_E_NO_ASSOCIATION: return "no handler for this type of document";
    case ZSHELL_E_NOT_SUPPORTED: return "verb not supported";
    case ZSHELL_E_INVALID: return "no document given";
    case ZSHELL_E_SPAWN: return "the handler program could not be started";
    case ZSHELL_E_FAILED: return "the handler reported failure";
    case ZSHELL_E_UNAVAILABLE: return "not available: no registry store";
    default: return "unknown status";
  }
}
