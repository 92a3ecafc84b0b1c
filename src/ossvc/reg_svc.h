// Registry values under the maker's key in the shared root, the RPC port
// map, services, run restrictions and the MIME registration.
//
// Everything goes through the registry layer (platform/registry) and the
// plain reads and writes of fileaccess/hfz_reg.h, where the current user's
// maker's-key calls (reg_qor_get_string, reg_qor_set_string,
// reg_qor_delete) and the general reg_read_string/reg_write_string live.
// Keys are the owner's only (the layer makes every key so); the port map is
// not opened to other users.
//
// Named mutexes (the port map's "QOR_PORTMAP_MUTEX" and one per registered
// program, held for the life of the process) are lock files in the folder
// "#locks" of the registry store, taken with flock.
//
// This system has no service manager: the service calls answer as they do
// when the manager cannot be opened.
#pragma once

#include <cstdint>

#include "fileaccess/hfz_reg.h"

// ---- Maker's key in the shared root ----
uintptr_t reg_qor_root();  // ends the program when no hive takes volatile keys
uintptr_t reg_qor_user_root(const char* key);
int reg_qor_get_string_shared(const char* key, const char* value, char* out);
int reg_qor_set_string_shared(const char* key, const char* value, const char* text);
int reg_qor_set_string_path(const char* key, const char* key_path, const char* value,
                            const char* text);
int reg_qor_get_string2(const char* key, const char* second, const char* value, char* out);
int reg_qor_delete_key_at(uintptr_t root, const char* key);
int reg_qor_delete_key_shared(const char* key);
int reg_qor_delete_key_user(const char* key);
int reg_qor_delete_value_shared(const char* key, const char* value);
// Appends the directory to the current user's "Environment" value "Path".
int reg_add_to_user_path(const char* dir);

// ---- Port map ----
int reg_pmap_set(int program, int version, int protocol, int port);  // 1 when a new entry
int reg_pmap_getport(int program, int version);                       // the port, or 0
int reg_pmap_unset(int program, int version);                         // 1 when removed
void reg_pmap_release(int program);

// ---- Communication message program ----
int comm_msg_exe_get(int version, char* out);  // out: REG_QOR_BUFFER bytes
int comm_msg_exe_set(const char* path);
int comm_msg_exe_clear();

// ---- Services (no service manager here) ----
int svc_is_running(const char* name);                // 0
int svc_exists(const char* name);                    // 0
int svc_query_state(const char* name, int* state);   // 0, *state 0
int svc_start(const char* name);                     // 1
int svc_stop(const char* name);                      // 1
int svc_create(const char* name, const char* path);  // 0
int svc_remove(const char* name);                    // 0

// ---- Run restrictions ----
// *list: an expandable array (xar) of malloc'ed copies of the key's string
// values, made at the first one; the count.
int reg_list_string_values(const char* key, char*** list);
int reg_disallow_run_list(char*** list);
int reg_restrict_run_list(char*** list);
void reg_free_string_list(char** list);
int os_may_run_cmd_exe();

// ---- MIME type ----
// extensions: count entries of four bytes (three letters and a NUL).
// 0, or 355 when a registry write fails.
int reg_register_mime_type(const char* content_type, const char* program, const char* description,
                           const char* class_key, const char* icon, const char (*extensions)[4],
                           int count);
