/*
 * Moves DWORDs and strings between the callers' buffers and the registry layer. The string readers
 * meet in read_string and the string writers in write_string; a reader needs the key to exist,
 * while a writer creates it. The getters, setters and deletes under the maker's key first build
 * their path with reg_qor_key_path and leave the registry alone when that fails. No state is kept
 * between calls: a local Key holds the handle for the length of one call.
 */
#include "fileaccess/hfz_reg.h"

#include <cstdio>
#include <cstring>

namespace {

// An open key that closes itself.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (k_ != 0) zreg_close_key(k_);
  }
  // A copy would close the same handle a second time.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool open(uintptr_t root, const char* subkey) {
    return zreg_open_key(root, subkey, &k_) == ZREG_OK;
  }
  bool create(uintptr_t root, const char* subkey) {
    return zreg_create_key(root, subkey, 0, &k_, nullptr) == ZREG_OK;
  }
  ZregKey get() const { return k_; }

 private:
  ZregKey k_ = 0;
};

// Reads a string value into buffer[size] with its NUL; false when it is not
// a string or does not fit.
bool read_string(uintptr_t root, const char* subkey, const char* value, char* buffer,
                 size_t size) {
  Key k;
  if (!k.open(root, subkey)) return false;
  uint32_t type = 0;
  size_t got = size;
  if (zreg_query_value(k.get(), value, &type, buffer, &got) != ZREG_OK) return false;
  // The query has filled the buffer before the type is known, so a false answer can leave bytes
  // behind; the callers empty the buffer themselves.
  if (type != ZREG_SZ && type != ZREG_EXPAND_SZ) return false;
  // Stored text may lack its NUL: it must still fit with one.
  const char* nul = static_cast<const char*>(memchr(buffer, '\0', got));
  if (nul == nullptr) {
    // In a buffer of 8, 7 stored bytes without a NUL get one at index 7, while 8 leave no room for
    // it.
    if (got >= size) return false;
    buffer[got] = '\0';
  }
  return true;
}

int write_string(uintptr_t root, const char* subkey, const char* value, uint32_t type,
                 const char* text, size_t bytes) {
  Key k;
  if (!k.create(root, subkey)) return 0;
  return zreg_set_value(k.get(), value, type, text, bytes) == ZREG_OK ? 1 : 0;
}

}  // namespace

int reg_get_dword(uintptr_t root, const char* subkey, const char* value, uint32_t* out) {
  if (out == nullptr) return 0;
  Key k;
  if (!k.open(root, subkey)) return 0;
  unsigned char b[4];
  uint32_t type = 0;
  size_t size = sizeof b;
  if (zreg_query_value(k.get(), value, &type, b, &size) != ZREG_OK) return 0;
  // The value is put together byte by byte, low byte first, so the host's byte order does not
  // matter: 78 56 34 12 reads as 0x12345678. reg_set_dword splits it the same way.
  if (type != ZREG_DWORD || size != 4) return 0;
  *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return 1;
}

int reg_set_dword(uintptr_t root, const char* subkey, const char* value, uint32_t data) {
  Key k;
  if (!k.create(root, subkey)) return 0;
  const unsigned char b[4] = {static_cast<unsigned char>(data), static_cast<unsigned char>(data >> 8),
                              static_cast<unsigned char>(data >> 16),
                              static_cast<unsigned char>(data >> 24)};
  return zreg_set_value(k.get(), value, ZREG_DWORD, b, sizeof b) == ZREG_OK ? 1 : 0;
}

int reg_get_string(uintptr_t root, const char* subkey, const char* value, int size, char* buffer) {
  if (buffer == nullptr || size <= 0) return 0;
  if (read_string(root, subkey, value, buffer, static_cast<size_t>(size)) && buffer[0] != '\0')
    return 1;
  buffer[0] = '\0';
  return 0;
}

int reg_set_string_value(uintptr_t root, const char* subkey, const char* value, int length,
                         const char* text) {
  if (text == nullptr || length < 0) return 0;
  // Never read past the text: a length beyond its NUL stops at the NUL.
  size_t bytes = strnlen(text, static_cast<size_t>(length));
  // A NUL found within the length is stored too: "abc" with length 10 writes 4 bytes. With length
  // 3 it writes 3 and no NUL, a form read_string completes when reading.
  if (bytes < static_cast<size_t>(length)) ++bytes;
  return write_string(root, subkey, value, ZREG_SZ, text, bytes);
}

int reg_qor_key_path(const char* key, const char* second, char* out) {
  if (key == nullptr || out == nullptr) return 0;
  int n = second != nullptr && *second != '\0'
              ? snprintf(out, REG_QOR_BUFFER, "%s\\%s\\%s", REG_QOR_KEY, key, second)
              : snprintf(out, REG_QOR_BUFFER, "%s\\%s", REG_QOR_KEY, key);
  // snprintf answers the length the whole path needs: 1023 characters fit with their NUL, 1024
  // would be cut. A cut path could name another key, so it is emptied.
  if (n < 0 || n >= REG_QOR_BUFFER) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

int reg_read_string(uintptr_t root, const char* key, const char* value, char* out) {
  if (out == nullptr) return 0;
  if (read_string(root, key, value, out, REG_QOR_BUFFER)) return 1;
  out[0] = '\0';
  return 0;
}

int reg_write_string(uintptr_t root, const char* key, const char* value, const char* text) {
  if (text == nullptr) return 0;
  // The extra byte stores the NUL with the text.
  return write_string(root, key, value, ZREG_SZ, text, strlen(text) + 1);
}

int reg_qor_get_string_at(uintptr_t root, const char* key, const char* value, char* out) {
  if (out == nullptr) return 0;
  char path[REG_QOR_BUFFER];
  if (reg_qor_key_path(key, nullptr, path)) return reg_read_string(root, path, value, out);
  out[0] = '\0';
  return 0;
}

int reg_qor_set_string_at(uintptr_t root, const char* key, const char* value, const char* text) {
  char path[REG_QOR_BUFFER];
  if (text == nullptr || !reg_qor_key_path(key, nullptr, path)) return 0;
  return write_string(root, path, value, ZREG_EXPAND_SZ, text, strlen(text) + 1);
}

int reg_qor_delete_value_at(uintptr_t root, const char* key, const char* value) {
  char path[REG_QOR_BUFFER];
  if (!reg_qor_key_path(key, nullptr, path)) return 0;
  Key k;
  if (!k.open(root, path)) return 0;
  return zreg_delete_value(k.get(), value) == ZREG_OK ? 1 : 0;
}

int reg_qor_get_string(const char* key, const char* value, char* out) {
  return reg_qor_get_string_at(ZREG_CURRENT_USER, key, value, out);
}
int reg_qor_set_string(const char* key, const char* value, const char* text) {
  return reg_qor_set_string_at(ZREG_CURRENT_USER, key, value, text);
}
int reg_qor_delete(const char* key, const char* value) {
  return reg_qor_delete_value_at(ZREG_CURRENT_USER, key, value);
}
