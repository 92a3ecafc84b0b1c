// Registry: a key/value store laid out like the Windows registry.
//
// The store lives in the directory named by ZOM_REGISTRY_DIR (read on every
// call, so tests can point it at a temporary folder); without it every call
// answers ZREG_E_UNAVAILABLE. Each hive is a folder below it, each key a
// folder below its parent, and a key's values are one file "#values" in its
// folder. Key and value names compare without regard to ASCII case, as on
// Windows; a key's folder name is its lower-cased name with every byte
// outside [a-z0-9._-] written as %XX. Folders are made 0700 and files 0600:
// keys are the owner's only. A value file is replaced by rename, under an
// advisory lock on the store, so readers never see half a write.
//
// Handles are opaque words: the three hives are fixed, other keys are made
// by zreg_open_key/zreg_create_key and freed by zreg_close_key. Calls answer
// ZREG_OK (0) or one of the ZREG_E_* codes.
#pragma once

#include <cstddef>
#include <cstdint>

using ZregKey = uintptr_t;

constexpr ZregKey ZREG_CLASSES_ROOT = 0x80000000u;
constexpr ZregKey ZREG_CURRENT_USER = 0x80000001u;
constexpr ZregKey ZREG_LOCAL_MACHINE = 0x80000002u;

enum ZregType : uint32_t {
  ZREG_NONE = 0,
  ZREG_SZ = 1,         // text with its terminating NUL
  ZREG_EXPAND_SZ = 2,  // the same, holding %VAR% references
  ZREG_BINARY = 3,
  ZREG_DWORD = 4,      // 4 bytes, little-endian
};

enum ZregStatus : int {
  ZREG_OK = 0,
  ZREG_E_NOT_FOUND = 2,     // no such key or value
  ZREG_E_ACCESS = 5,        // the store's files refused the operation
  ZREG_E_BAD_KEY = 6,       // not a hive nor an open key
  ZREG_E_INVALID = 87,      // a bad name or argument
  ZREG_E_MORE_DATA = 234,   // the caller's buffer is too small
  ZREG_E_NO_MORE = 259,     // enumeration is past the last value
  ZREG_E_HAS_SUBKEYS = 1020,  // a key with subkeys cannot be deleted
  ZREG_E_UNAVAILABLE = 1021,  // ZOM_REGISTRY_DIR is not set or unusable
};

constexpr unsigned ZREG_OPT_VOLATILE = 1;  // kept like any other key; marked

// Limits that keep a damaged store from costing memory.
constexpr size_t ZREG_MAX_NAME = 255;         // bytes of a key element or value name
constexpr size_t ZREG_MAX_PATH = 1023;        // bytes of a subkey path
constexpr size_t ZREG_MAX_VALUE = 1 << 20;    // bytes of one value
constexpr size_t ZREG_MAX_VALUES_FILE = 4 << 20;

// Opens an existing key below parent (subkey null or "" opens parent again
// as a new handle). Subkey elements are separated by backslashes.
// OUT *key: the new handle, 0 on failure. ZREG_OK, NOT_FOUND, BAD_KEY,
// INVALID, UNAVAILABLE.
int zreg_open_key(ZregKey parent, const char* subkey, ZregKey* key);
// Opens the key, making it and any missing parents. OUT *created (may be
// null): 1 when the key was new. Options: ZREG_OPT_VOLATILE.
int zreg_create_key(ZregKey parent, const char* subkey, unsigned options, ZregKey* key,
                    int* created);
int zreg_close_key(ZregKey key);  // hives close as a no-op; BAD_KEY for others
// Deletes a key that has no subkeys (its values go with it).
int zreg_delete_key(ZregKey parent, const char* subkey);
// 1 when the key was made volatile, 0 when not, a negated status on failure.
int zreg_key_is_volatile(ZregKey key);

// Values. A null or empty name is the key's default value.
int zreg_set_value(ZregKey key, const char* name, uint32_t type, const void* data, size_t size);
// IN/OUT *size: the buffer's size, then the value's size (also with
// MORE_DATA, when nothing is copied). data may be null to ask the size;
// type (may be null) receives the type.
int zreg_query_value(ZregKey key, const char* name, uint32_t* type, void* data, size_t* size);
int zreg_delete_value(ZregKey key, const char* name);
// The index-th value in the order the values were first written. The name
// (NUL-terminated) goes to name[name_size]; data as for zreg_query_value.
int zreg_enum_value(ZregKey key, uint32_t index, char* name, size_t name_size, uint32_t* type,
                    void* data, size_t* size);
