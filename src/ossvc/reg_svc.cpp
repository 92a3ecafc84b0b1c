#include "ossvc/reg_svc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "ossvc/host.h"

namespace {

constexpr const char* kPortmapKey = REG_QOR_KEY "\\volatile_portmap";
constexpr const char* kMutexListKey = REG_QOR_KEY "\\pmap_mutex_list";
constexpr const char* kPortmapMutex = "QOR_PORTMAP_MUTEX";
constexpr const char* kCommKey = "VYK_COMM_MSG_EXE";
constexpr const char* kCommSub = "CommVersion";

std::mutex g_root_mu;
bool g_root_done = false;
uintptr_t g_root = ZREG_CURRENT_USER;

// Mutexes named after programs that this process registered, held open.
std::mutex g_held_mu;
std::map<int, int> g_held;  // program -> locked descriptor

class Key {
 public:
  Key() = default;
  ~Key() {
    if (k_ != 0) zreg_close_key(k_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool open(uintptr_t root, const char* sub) { return zreg_open_key(root, sub, &k_) == ZREG_OK; }
  bool create(uintptr_t root, const char* sub, unsigned options = 0) {
    return zreg_create_key(root, sub, options, &k_, nullptr) == ZREG_OK;
  }
  ZregKey get() const { return k_; }

 private:
  ZregKey k_ = 0;
};

// The lock file of a named mutex; -1 when the store has no folder for it.
int open_mutex_file(const char* name, bool create) {
  const char* d = std::getenv("ZOM_REGISTRY_DIR");
  if (d == nullptr || *d == '\0') return -1;
  std::string dir = std::string(d) + "/#locks";
  if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  std::string path = dir + "/" + name;
  return open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
}

// Holds the port map's mutex for one change.
class PortmapLock {
 public:
  PortmapLock() {
    fd_ = open_mutex_file(kPortmapMutex, true);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~PortmapLock() {
    if (fd_ >= 0) close(fd_);
  }
  PortmapLock(const PortmapLock&) = delete;
  PortmapLock& operator=(const PortmapLock&) = delete;

 private:
  int fd_ = -1;
};

// True while some process (this one too) holds the program's mutex.
bool program_mutex_held(int program) {
  char name[16];
  snprintf(name, sizeof name, "%d", program);
  int fd = open_mutex_file(name, false);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

bool hold_program_mutex(int program) {
  std::lock_guard<std::mutex> lock(g_held_mu);
  if (g_held.count(program) != 0) return true;
  char name[16];
  snprintf(name, sizeof name, "%d", program);
  int fd = open_mutex_file(name, true);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  g_held[program] = fd;
  return true;
}

void drop_program_mutex(int program) {
  std::lock_guard<std::mutex> lock(g_held_mu);
  auto it = g_held.find(program);
  if (it == g_held.end()) return;
  close(it->second);
  g_held.erase(it);
}

bool set_dword(ZregKey k, const char* name, uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 24)};
  return zreg_set_value(k, name, ZREG_DWORD, b, 4) == ZREG_OK;
}

bool has_value(ZregKey k, const char* name) {
  size_t size = 0;
  return zreg_query_value(k, name, nullptr, nullptr, &size) == ZREG_OK;
}

// Writes the program's entry: its mutex, the mutex list, then the port map.
int write_entry(ZregKey pmap, int program, const char* rpc_name, int port) {
  Key list;
  if (!list.create(reg_qor_root(), kMutexListKey, ZREG_OPT_VOLATILE)) return 0;
  char prog[16];
  snprintf(prog, sizeof prog, "%d", program);
  if (!hold_program_mutex(program)) return 0;
  if (!set_dword(list.get(), prog, static_cast<uint32_t>(port))) return 0;
  if (!set_dword(pmap, rpc_name, static_cast<uint32_t>(port))) {
    zreg_delete_value(list.get(), prog);
    return 0;
  }
  return 1;
}

bool key_exists(uintptr_t root, const char* sub) {
  Key k;
  return k.open(root, sub);
}

}  // namespace

uintptr_t reg_qor_root() {
  std::lock_guard<std::mutex> lock(g_root_mu);
  if (g_root_done) return g_root;
  char user[258] = "";
  if (!os_user_name_low(user, sizeof user) || user[0] == '\0') snprintf(user, sizeof user, "anonymous");
  char probe[REG_QOR_BUFFER];
  snprintf(probe, sizeof probe, "%s\\%s", kPortmapKey, user);
  const uintptr_t kTries[] = {ZREG_LOCAL_MACHINE, ZREG_CURRENT_USER};
  for (uintptr_t root : kTries) {
    if (root == ZREG_LOCAL_MACHINE) {
      Key maker;
      maker.create(root, REG_QOR_KEY);
    }
    ZregKey k = 0;
    if (zreg_create_key(root, probe, ZREG_OPT_VOLATILE, &k, nullptr) == ZREG_OK) {
      zreg_close_key(k);
      zreg_delete_key(root, probe);
      g_root = root;
      g_root_done = true;
      return root;
    }
  }
  out_printf("Can not use registry for rpc mapping. portmapper must run\n");
  serious_error_exit();
  return ZREG_CURRENT_USER;
}

uintptr_t reg_qor_user_root(const char*) { return ZREG_CURRENT_USER; }

int reg_qor_get_string_shared(const char* key, const char* value, char* out) {
  return reg_qor_get_string_at(reg_qor_root(), key, value, out);
}

int reg_qor_set_string_shared(const char* key, const char* value, const char* text) {
  return reg_qor_set_string_at(reg_qor_root(), key, value, text);
}

int reg_qor_set_string_path(const char* key, const char* key_path, const char* value,
                            const char* text) {
  if (key == nullptr || *key == '\0' || value == nullptr || *value == '\0' || text == nullptr)
    return 0;
  char path[REG_QOR_BUFFER];
  if (!reg_qor_key_path(key, key_path, path)) return 0;
  Key k;
  if (!k.create(reg_qor_root(), path)) return 0;
  return zreg_set_value(k.get(), value, ZREG_EXPAND_SZ, text, strlen(text) + 1) == ZREG_OK ? 1 : 0;
}

int reg_qor_get_string2(const char* key, const char* second, const char* value, char* out) {
  if (key == nullptr || *key == '\0' || value == nullptr || *value == '\0' || out == nullptr)
    return 0;
  char path[REG_QOR_BUFFER];
  if (!reg_qor_key_path(key, second, path)) {
    out[0] = '\0';
    return 0;
  }
  return reg_read_string(reg_qor_root(), path, value, out);
}

int reg_qor_delete_key_at(uintptr_t root, const char* key) {
  char path[REG_QOR_BUFFER];
  if (!reg_qor_key_path(key, nullptr, path)) return 0;
  return zreg_delete_key(root, path) == ZREG_OK ? 1 : 0;
}
int reg_qor_delete_key_shared(const char* key) { return reg_qor_delete_key_at(reg_qor_root(), key); }
int reg_qor_delete_key_user(const char* key) {
  return reg_qor_delete_key_at(ZREG_CURRENT_USER, key);
}
int reg_qor_delete_value_shared(const char* key, const char* value) {
  return reg_qor_delete_value_at(reg_qor_root(), key, value);
}

int reg_add_to_user_path(const char* dir) {
  if (dir == nullptr) return 0;
  char path[REG_QOR_BUFFER];
  std::string text;
  if (reg_read_string(ZREG_CURRENT_USER, "Environment", "Path", path)) {
    if (strstr(path, dir) != nullptr) return 1;
    text = std::string(path) + ";" + dir;
  } else {
    text = std::string("%path%;") + dir;
  }
  if (text.size() >= static_cast<size_t>(REG_QOR_BUFFER)) return 0;  // would not read back
  return reg_write_string(ZREG_CURRENT_USER, "Environment", "Path", text.c_str());
}

int reg_pmap_set(int program, int version, int, int port) {
  Key pmap;
  if (!pmap.create(reg_qor_root(), kPortmapKey, ZREG_OPT_VOLATILE)) return 0;
  char rpc_name[48];
  snprintf(rpc_name, sizeof rpc_name, "rpc:%d:%d", program, version);
  PortmapLock lock;
  if (!has_value(pmap.get(), rpc_name)) return write_entry(pmap.get(), program, rpc_name, port);
  Key list;
  char prog[16];
  snprintf(prog, sizeof prog, "%d", program);
  // The earlier owner ended without releasing its entry: take it over.
  if (list.open(reg_qor_root(), kMutexListKey) && has_value(list.get(), prog) &&
      !program_mutex_held(program))
    write_entry(pmap.get(), program, rpc_name, port);
  return 0;
}

int reg_pmap_getport(int program, int version) {
  char rpc_name[48];
  snprintf(rpc_name, sizeof rpc_name, "rpc:%d:%d", program, version);
  uint32_t port = 0;
  return reg_get_dword(reg_qor_root(), kPortmapKey, rpc_name, &port) ? static_cast<int>(port) : 0;
}

void reg_pmap_release(int program) {
  char prog[16];
  snprintf(prog, sizeof prog, "%d", program);
  Key list;
  if (list.open(reg_qor_root(), kMutexListKey)) zreg_delete_value(list.get(), prog);
  drop_program_mutex(program);
}

int reg_pmap_unset(int program, int version) {
  reg_pmap_release(program);
  char rpc_name[48];
  snprintf(rpc_name, sizeof rpc_name, "rpc:%d:%d", program, version);
  Key pmap;
  if (!pmap.open(reg_qor_root(), kPortmapKey)) return 0;
  PortmapLock lock;
  return zreg_delete_value(pmap.get(), rpc_name) == ZREG_OK ? 1 : 0;
}

int comm_msg_exe_get(int version, char* out) {
  if (out == nullptr) return 0;
  char sub[32];
  snprintf(sub, sizeof sub, "%s%d", kCommSub, version);
  char path[REG_QOR_BUFFER];
  if (!reg_qor_key_path(kCommKey, sub, path)) return 0;
  return reg_read_string(reg_qor_root(), path, "FileName", out);
}

int comm_msg_exe_set(const char* path) {
  if (path == nullptr) return 0;
  char sub[32];
  snprintf(sub, sizeof sub, "%s%d", kCommSub, 2);
  return reg_qor_set_string_path(kCommKey, sub, "FileName", path);
}

int comm_msg_exe_clear() {
  char key[64];
  snprintf(key, sizeof key, "%s\\%s%d", kCommKey, kCommSub, 2);
  return reg_qor_delete_key_shared(key);
}

int svc_is_running(const char*) { return 0; }
int svc_exists(const char*) { return 0; }
int svc_query_state(const char*, int* state) {
  if (state != nullptr) *state = 0;
  return 0;
}
int svc_start(const char*) { return 1; }
int svc_stop(const char*) { return 1; }
int svc_create(const char*, const char*) { return 0; }
int svc_remove(const char*) { return 0; }

int reg_list_string_values(const char* key, char*** list) {
  if (list == nullptr) return 0;
  Key k;
  if (!k.open(ZREG_CURRENT_USER, key)) return *list != nullptr ? XAR_COUNT(list) : 0;
  char name[ZREG_MAX_NAME + 1];
  char data[257];
  for (uint32_t i = 0;; ++i) {
    uint32_t type = 0;
    size_t size = sizeof data - 1;
    int rc = zreg_enum_value(k.get(), i, name, sizeof name, &type, data, &size);
    if (rc == ZREG_E_NO_MORE || (rc != ZREG_OK && rc != ZREG_E_MORE_DATA)) break;
    if (rc != ZREG_OK || (type != ZREG_SZ && type != ZREG_EXPAND_SZ)) continue;
    data[size] = '\0';
    char* copy = strdup(data);
    if (copy == nullptr) break;
    xar_alloc_or_append(list, 1, sizeof(char*), 20, &copy);
  }
  return *list != nullptr ? XAR_COUNT(list) : 0;
}

int reg_disallow_run_list(char*** list) {
  return reg_list_string_values(
      "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\DisallowRun", list);
}

int reg_restrict_run_list(char*** list) {
  return reg_list_string_values(
      "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\RestrictRun", list);
}

void reg_free_string_list(char** list) {
  if (list == nullptr) return;
  for (int i = 0; i < XAR_COUNT(&list); ++i) {
    out_printf("free (%s)\n", list[i]);
    free(list[i]);
  }
  XAR_FREE(&list);
}

int os_may_run_cmd_exe() {
  int answer = 1;
  char** disallow = nullptr;
  char** restrict_list = nullptr;
  int n = reg_disallow_run_list(&disallow);
  for (int i = 0; i < n; ++i)
    if (strcmp(disallow[i], "cmd.exe") == 0) answer = 0;
  n = reg_restrict_run_list(&restrict_list);
  if (n > 0) {
    answer = 0;
    for (int i = 0; i < n; ++i)
      if (strcmp(restrict_list[i], "cmd.exe") == 0) answer = 1;
  }
  reg_free_string_list(disallow);
  reg_free_string_list(restrict_list);
  return answer;
}

int reg_register_mime_type(const char* content_type, const char* program, const char* description,
                           const char* class_key, const char* icon, const char (*extensions)[4],
                           int count) {
  constexpr int kFailed = 355;
  if (content_type == nullptr || program == nullptr || description == nullptr ||
      class_key == nullptr || (count > 0 && extensions == nullptr))
    return kFailed;
  auto write = [](const char* key, const char* value, const std::string& text) {
    return reg_set_string_value(ZREG_CLASSES_ROOT, key, value, static_cast<int>(text.size() + 1),
                                text.c_str()) == 1;
  };
  for (int i = count - 1; i >= 0; --i) {
    std::string ext = std::string(".") + std::string(extensions[i], strnlen(extensions[i], 4));
    if (key_exists(ZREG_CLASSES_ROOT, ext.c_str())) continue;
    if (!write(ext.c_str(), nullptr, class_key) || !write(ext.c_str(), "Content Type", content_type))
      return kFailed;
  }
  std::string mime = std::string("MIME\\Database\\Content Type\\") + content_type;
  if (count > 0 && !key_exists(ZREG_CLASSES_ROOT, mime.c_str()) &&
      !write(mime.c_str(), "Extension",
             std::string(".") + std::string(extensions[0], strnlen(extensions[0], 4))))
    return kFailed;
  std::string command = std::string(class_key) + "\\shell\\open\\command";
  if (!key_exists(ZREG_CLASSES_ROOT, command.c_str())) {
    if (!write(class_key, nullptr, description) ||
        !write(command.c_str(), nullptr, std::string("\"") + program + "\" %1"))
      return kFailed;
  }
  std::string icon_key = std::string(class_key) + "\\DefaultIcon";
  if (icon != nullptr && !key_exists(ZREG_CLASSES_ROOT, icon_key.c_str()) &&
      !write(icon_key.c_str(), nullptr, icon))
    return kFailed;
  return 0;
}
