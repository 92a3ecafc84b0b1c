/*
 * Turns each registry call into work on plain folders and files. A call resolves its handle to a
 * folder through key_dir, takes a StoreLock on the whole store, then walks the key folders or
 * reads the key's value file whole, searches or changes the list in memory and writes it back
 * whole. Nothing about keys or values is cached, so a change made by another process is seen by
 * the next call. The state kept between calls is the table of open handles, guarded by its own
 * mutex. key_dir must come before the lock, because it yields the root in which the lock file
 * lives.
 */
#include "platform/registry/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"

namespace {

// What a handle points to. It holds a relative folder and no descriptor, so an open key does not
// stop its folder from being deleted; key_dir checks again on each use.
struct OpenKey {
  std::string rel;  // folder below the store: "<hive>/<elem>/..."
};

// Guards g_handles and the life of the OpenKey objects in it. It covers this process only; the
// files are covered by StoreLock.
std::mutex g_handles_mu;
std::unordered_set<OpenKey*> g_handles;

const char* hive_folder(ZregKey k) {
  switch (k) {
    case ZREG_CLASSES_ROOT: return "classes_root";
    case ZREG_CURRENT_USER: return "current_user";
    case ZREG_LOCAL_MACHINE: return "local_machine";
    default: return nullptr;
  }
}

// The folder of a handle below the store; false for an unknown handle.
bool key_rel(ZregKey k, std::string* rel) {
  if (const char* h = hive_folder(k)) {
    *rel = h;
    return true;
  }
  // The word is looked up before it is used as a pointer, so a made-up or closed handle is refused
  // without being dereferenced. The folder is copied out under the mutex because a concurrent
  // close could free the OpenKey right after.
  std::lock_guard<std::mutex> lock(g_handles_mu);
  auto* p = reinterpret_cast<OpenKey*>(k);
  if (g_handles.count(p) == 0) return false;
  *rel = p->rel;
  return true;
}

// The handle is the address of the OpenKey itself. The table owns the object until zreg_close_key
// erases and deletes it.
ZregKey new_handle(const std::string& rel) {
  auto* p = new OpenKey{rel};
  std::lock_guard<std::mutex> lock(g_handles_mu);
  g_handles.insert(p);
  return reinterpret_cast<ZregKey>(p);
}

// Makes the last folder of the path if needed, but not its parents. EEXIST can also mean a plain
// file, hence the stat after it; stat follows links, so the store itself may be a link to a
// folder.
int store_root(std::string* root) {
  const char* d = std::getenv("ZOM_REGISTRY_DIR");
  if (d == nullptr || *d == '\0') return ZREG_E_UNAVAILABLE;
  if (mkdir(d, 0700) != 0 && errno != EEXIST) return ZREG_E_UNAVAILABLE;
  struct stat st;
  if (stat(d, &st) != 0 || !S_ISDIR(st.st_mode)) return ZREG_E_UNAVAILABLE;
  *root = d;
  return ZREG_OK;
}

bool name_ok(const char* s, size_t n) { return n <= ZREG_MAX_NAME && memchr(s, '\0', n) == nullptr; }

// Lower-cased element with every byte outside [a-z0-9._-] as %XX; "." and
// ".." are escaped too so no element can step out of its folder.
std::string escape_elem(const char* s, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // True for "", "." and ".." only. So ".." becomes "%2e%2e", while "..." and "a.b" keep their
  // dots.
  bool dots = n <= 2 && std::string(s, n).find_first_not_of('.') == std::string::npos;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                 (c == '.' && !dots);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      // "a/b" becomes "a%2fb", one folder and not two. '%' and '#' are escaped as well: the first
      // keeps escapes unambiguous, the second keeps key folders apart from the store's own "#"
      // files.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Splits a subkey path at backslashes into escaped elements.
int subkey_elems(const char* subkey, std::vector<std::string>* elems) {
  // Null and "" both give no elements, which the callers read as the parent key itself.
  if (subkey == nullptr) return ZREG_OK;
  size_t len = strlen(subkey);
  if (len > ZREG_MAX_PATH) return ZREG_E_INVALID;
  size_t start = 0;
  while (start < len) {
    const char* bs = static_cast<const char*>(memchr(subkey + start, '\\', len - start));
    size_t end = bs != nullptr ? static_cast<size_t>(bs - subkey) : len;
    // An empty element is refused, which covers a leading backslash and two in a row.
    if (end == start || end - start > ZREG_MAX_NAME) return ZREG_E_INVALID;
    elems->push_back(escape_elem(subkey + start, end - start));
    // Steps over the backslash. For "x\y" start goes 0, 2, 4 and the loop ends past len 3; for
    // "a\" it lands exactly on len 2 with a backslash found, which the next check refuses.
    start = end + 1;
    if (bs != nullptr && start == len) return ZREG_E_INVALID;  // trailing backslash
  }
  return ZREG_OK;
}

// Uses lstat, so a symbolic link in the store does not count as a key.
bool is_dir(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Holds the store's advisory lock for one change or one read.
class StoreLock {
 public:
  // Each lock opens the file anew, and flock belongs to that open file, so two threads of one
  // process exclude each other as two processes do. For the same reason a thread must not take a
  // second lock while holding an exclusive one: it would wait for itself.
  StoreLock(const std::string& root, int how) {
    fd_ = open((root + "/#lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, how);
  }
  ~StoreLock() {
    // Closing the descriptor releases the lock, so it is held to the end of the caller's scope.
    if (fd_ >= 0) close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

// One value in memory. The name keeps the caller's spelling, and data may hold NULs and line ends.
struct Value {
  std::string name;
  uint32_t type = 0;
  std::string data;
};

// Takes lower-case digits only, the form tohex writes.
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// On failure out may hold the bytes decoded so far, so callers must drop it.
bool unhex(const std::string& s, std::string* out) {
  if (s.size() % 2 != 0) return false;
  out->clear();
  out->reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = hexval(s[i]), lo = hexval(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

std::string tohex(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// One line a value: "<hex name> <type> <hex data>". Damaged lines are
// skipped, so a broken file loses only what is broken.
void read_values(const std::string& dir, std::vector<Value>* values) {
  // A key without a value file simply has no values.
  values->clear();
  FILE* f = fopen((dir + "/#values").c_str(), "rb");
  if (f == nullptr) return;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < ZREG_MAX_VALUES_FILE)
    text.append(buf, n);
  fclose(f);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    // The last line counts even without its line end.
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // Hex text holds no spaces, so the first two spaces bound the fields. "64 1 6f6b00" is the
    // name "d", type 1 and the data "ok" with its NUL. The default value has an empty name, so its
    // line starts with the space and s1 is 0.
    size_t s1 = line.find(' ');
    size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
    if (s2 == std::string::npos) continue;
    Value v;
    std::string type = line.substr(s1 + 1, s2 - s1 - 1);
    if (type.empty() || type.size() > 10 || type.find_first_not_of("0123456789") != std::string::npos)
      continue;
    v.type = static_cast<uint32_t>(strtoul(type.c_str(), nullptr, 10));
    if (!unhex(line.substr(0, s1), &v.name) || !unhex(line.substr(s2 + 1), &v.data)) continue;
    if (v.name.size() > ZREG_MAX_NAME || v.data.size() > ZREG_MAX_VALUE) continue;
    values->push_back(std::move(v));
  }
}

// Rewrites every value of the key, so the caller must have read the current list under the same
// exclusive lock, or another writer's change would be lost.
int write_values(const std::string& dir, const std::vector<Value>& values) {
  std::string text;
  for (const Value& v : values)
    text += tohex(v.name) + " " + std::to_string(v.type) + " " + tohex(v.data) + "\n";
  // Crash-safe: a reader or a power loss sees the old values or the new.
  zizReplacement file(dir + "/#values", dir + "/#values.XXXXXX");
  return file.write(text) && file.commit() ? ZREG_OK : ZREG_E_ACCESS;
}

bool same_name(const std::string& a, const char* b, size_t n) {
  // Sizes are compared first, so b need not end at n. Bytes above 127 must match exactly.
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The folder of an open key, checked to exist (a key deleted under an open
// handle answers NOT_FOUND).
int key_dir(ZregKey key, std::string* root, std::string* dir) {
  std::string rel;
  if (!key_rel(key, &rel)) return ZREG_E_BAD_KEY;
  int rc = store_root(root);
  if (rc != ZREG_OK) return rc;
  *dir = *root + "/" + rel;
  if (hive_folder(key) != nullptr) {
    // A hive's folder is made on first use, even by a read, so a fixed hive answers as an empty
    // key in a new store. Other keys are made only by open_or_create.
    if (mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST) return ZREG_E_ACCESS;
    return ZREG_OK;
  }
  return is_dir(*dir) ? ZREG_OK : ZREG_E_NOT_FOUND;
}

int open_or_create(ZregKey parent, const char* subkey, bool create, unsigned options,
                   ZregKey* key, int* created) {
  // The outputs are cleared before any check, so each later failure leaves the caller with a zero
  // handle.
  if (key != nullptr) *key = 0;
  if (created != nullptr) *created = 0;
  if (key == nullptr) return ZREG_E_INVALID;
  std::string rel;
  if (!key_rel(parent, &rel)) return ZREG_E_BAD_KEY;
  std::vector<std::string> elems;
  int rc = subkey_elems(subkey, &elems);
  if (rc != ZREG_OK) return rc;
  std::string root, dir;
  rc = key_dir(parent, &root, &dir);
  if (rc != ZREG_OK) return rc;
  // Creating needs the exclusive lock over the whole walk, so that the existence test and mkdir
  // for each element are one step to other lock holders.
  StoreLock lock(root, create ? LOCK_EX : LOCK_SH);
  bool made = false;
  for (const std::string& e : elems) {
    dir += "/" + e;
    // dir is the path used on disk, rel the same place without the root, kept for the handle.
    rel += "/" + e;
    if (is_dir(dir)) continue;
    if (!create) return ZREG_E_NOT_FOUND;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return ZREG_E_ACCESS;
    made = true;
  }
  // Once one element is new, those below it are new too, so the mark goes to the last folder.
  // Parents made on the way stay unmarked, and an existing key is never marked later.
  if (made && (options & ZREG_OPT_VOLATILE) != 0) {
    int fd = open((dir + "/#volatile").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  if (created != nullptr) *created = made ? 1 : 0;
  *key = new_handle(rel);
  return ZREG_OK;
}

// Finds a value by name; the null or empty name is the default value.
int find_value(const std::vector<Value>& values, const char* name) {
  size_t n = name != nullptr ? strlen(name) : 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (same_name(values[i].name, name != nullptr ? name : "", n)) return static_cast<int>(i);
  return -1;
}

int copy_out(const Value& v, uint32_t* type, void* data, size_t* size) {
  // The type is given even when the data does not fit.
  if (type != nullptr) *type = v.type;
  if (size == nullptr) return data == nullptr ? ZREG_OK : ZREG_E_INVALID;
  // The caller's room must be saved before *size is overwritten. With room 3 and a 7-byte value,
  // *size becomes 7 and nothing is copied.
  size_t room = *size;
  *size = v.data.size();
  if (data == nullptr) return ZREG_OK;
  if (room < v.data.size()) return ZREG_E_MORE_DATA;
  memcpy(data, v.data.data(), v.data.size());
  return ZREG_OK;
}

}  // namespace

int zreg_open_key(ZregKey parent, const char* subkey, ZregKey* key) {
  return open_or_create(parent, subkey, false, 0, key, nullptr);
}

int zreg_create_key(ZregKey parent, const char* subkey, unsigned options, ZregKey* key,
                    int* created) {
  return open_or_create(parent, subkey, true, options, key, created);
}

int zreg_close_key(ZregKey key) {
  if (hive_folder(key) != nullptr) return ZREG_OK;
  auto* p = reinterpret_cast<OpenKey*>(key);
  {
    std::lock_guard<std::mutex> lock(g_handles_mu);
    // The erase decides which of two racing closes owns the object; the loser gets BAD_KEY and
    // does not delete.
    if (g_handles.erase(p) == 0) return ZREG_E_BAD_KEY;
  }
  delete p;
  return ZREG_OK;
}

int zreg_delete_key(ZregKey parent, const char* subkey) {
  std::vector<std::string> elems;
  int rc = subkey_elems(subkey, &elems);
  if (rc != ZREG_OK) return rc;
  if (elems.empty()) return ZREG_E_INVALID;  // a hive or the parent itself
  std::string root, dir;
  rc = key_dir(parent, &root, &dir);
  if (rc != ZREG_OK) return rc;
  for (const std::string& e : elems) dir += "/" + e;
  StoreLock lock(root, LOCK_EX);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? ZREG_E_NOT_FOUND : ZREG_E_ACCESS;
  std::vector<std::string> files;
  bool subkeys = false;
  while (dirent* ent = readdir(d)) {
    std::string n = ent->d_name;
    if (n == "." || n == "..") continue;
    // Names with '#' are the key's own files, including any leftover temporary value file;
    // anything else counts as a subkey.
    if (n[0] == '#')
      files.push_back(n);
    else
      subkeys = true;
  }
  closedir(d);
  // Checked before the first unlink, so a refused delete leaves the values intact.
  if (subkeys) return ZREG_E_HAS_SUBKEYS;
  // rmdir needs an empty folder, so the key's own files go first.
  for (const std::string& f : files) unlink((dir + "/" + f).c_str());
  return rmdir(dir.c_str()) == 0 ? ZREG_OK : ZREG_E_ACCESS;
}

int zreg_key_is_volatile(ZregKey key) {
  std::string root, dir;
  int rc = key_dir(key, &root, &dir);
  if (rc != ZREG_OK) return -rc;
  return access((dir + "/#volatile").c_str(), F_OK) == 0 ? 1 : 0;
}

int zreg_set_value(ZregKey key, const char* name, uint32_t type, const void* data, size_t size) {
  size_t n = name != nullptr ? strlen(name) : 0;
  if (!name_ok(name != nullptr ? name : "", n) || size > ZREG_MAX_VALUE ||
      (data == nullptr && size != 0))
    return ZREG_E_INVALID;
  std::string root, dir;
  int rc = key_dir(key, &root, &dir);
  if (rc != ZREG_OK) return rc;
  StoreLock lock(root, LOCK_EX);
  std::vector<Value> values;
  read_values(dir, &values);
  int i = find_value(values, name);
  Value v{std::string(name != nullptr ? name : ""), type,
          std::string(static_cast<const char*>(data), size)};
  if (data == nullptr) v.data.clear();
  if (i >= 0) {
    v.name = values[static_cast<size_t>(i)].name;  // keep the first spelling
    // Replaced in place, so the value keeps its index in zreg_enum_value.
    values[static_cast<size_t>(i)] = std::move(v);
  } else {
    values.push_back(std::move(v));
  }
  return write_values(dir, values);
}

int zreg_query_value(ZregKey key, const char* name, uint32_t* type, void* data, size_t* size) {
  std::string root, dir;
  int rc = key_dir(key, &root, &dir);
  if (rc != ZREG_OK) return rc;
  StoreLock lock(root, LOCK_SH);
  std::vector<Value> values;
  read_values(dir, &values);
  int i = find_value(values, name);
  if (i < 0) return ZREG_E_NOT_FOUND;
  return copy_out(values[static_cast<size_t>(i)], type, data, size);
}

int zreg_delete_value(ZregKey key, const char* name) {
  std::string root, dir;
  int rc = key_dir(key, &root, &dir);
  if (rc != ZREG_OK) return rc;
  StoreLock lock(root, LOCK_EX);
  std::vector<Value> values;
  read_values(dir, &values);
  int i = find_value(values, name);
  if (i < 0) return ZREG_E_NOT_FOUND;
  // Later values move down by one index: after index 0 is deleted, the old index 1 is the new 0. A
  // caller deleting while it enumerates must allow for that.
  values.erase(values.begin() + i);
  return write_values(dir, values);
}

int zreg_enum_value(ZregKey key, uint32_t index, char* name, size_t name_size, uint32_t* type,
                    void* data, size_t* size) {
  std::string root, dir;
  int rc = key_dir(key, &root, &dir);
  if (rc != ZREG_OK) return rc;
  StoreLock lock(root, LOCK_SH);
  std::vector<Value> values;
  read_values(dir, &values);
  if (index >= values.size()) return ZREG_E_NO_MORE;
  const Value& v = values[index];
  // The name needs room for its NUL: a 4-byte name needs name_size 5.
  if (name == nullptr || name_size <= v.name.size()) return ZREG_E_MORE_DATA;
  memcpy(name, v.name.c_str(), v.name.size() + 1);
  return copy_out(v, type, data, size);
}
