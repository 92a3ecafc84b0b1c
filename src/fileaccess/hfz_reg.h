// Plain registry reads and writes, and string values under the maker's key.
//
// All go through the registry layer (platform/registry): roots are its hive
// handles (ZREG_CURRENT_USER, ZREG_LOCAL_MACHINE, ZREG_CLASSES_ROOT). Every
// call opens its key, acts and closes it again; answers are 1 (done) or 0
// (not done: no such key or value, a wrong type, a buffer too small, a
// write that failed, or no registry store at all).
#pragma once

#include <cstdint>

#include "platform/registry/registry.h"

// The maker's software key; its string values are read into and built in
// buffers of this size.
#define REG_QOR_KEY "Software\\QOR"
constexpr int REG_QOR_BUFFER = 1024;

// 1 with *out when the value exists as a 4-byte DWORD.
int reg_get_dword(uintptr_t root, const char* subkey, const char* value, uint32_t* out);
// 1 when written; the key is made when missing.
int reg_set_dword(uintptr_t root, const char* subkey, const char* value, uint32_t data);
// 1 when a string value (plain or expandable) was read into buffer[size]
// and is not empty; else 0 with the buffer emptied. A value that does not
// fit with its NUL is not read.
int reg_get_string(uintptr_t root, const char* subkey, const char* value, int size, char* buffer);
// 1 when the text's first length bytes (cut at its NUL) were written as a
// plain string value; the key is made when missing.
int reg_set_string_value(uintptr_t root, const char* subkey, const char* value, int length,
                         const char* text);

// Any string value, empty or not, into out[REG_QOR_BUFFER]: 1 when read;
// else 0 and the empty text.
int reg_read_string(uintptr_t root, const char* key, const char* value, char* out);
// Makes the key and writes the text as a plain string value.
int reg_write_string(uintptr_t root, const char* key, const char* value, const char* text);

// The maker's key REG_QOR_KEY "\\" key below root. out is a buffer of
// REG_QOR_BUFFER bytes: it receives the value, or the empty text.
int reg_qor_get_string_at(uintptr_t root, const char* key, const char* value, char* out);
// Makes the key and writes the text as an expandable string value.
int reg_qor_set_string_at(uintptr_t root, const char* key, const char* value, const char* text);
int reg_qor_delete_value_at(uintptr_t root, const char* key, const char* value);
// The same in the current user's hive.
int reg_qor_get_string(const char* key, const char* value, char* out);
int reg_qor_set_string(const char* key, const char* value, const char* text);
int reg_qor_delete(const char* key, const char* value);

// Builds REG_QOR_KEY "\\" key (and "\\" second when given and not empty)
// into out[REG_QOR_BUFFER]; 0 when it does not fit or key is null.
int reg_qor_key_path(const char* key, const char* second, char* out);
