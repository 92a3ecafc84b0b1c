// Functions the data-file layer reaches in other layers and hosts, by name.
//
// They are bound in the named-function registry; this table stands in
// front of it so that no open, close or stream read looks a name up while
// it runs, on the caller's thread or a read-ahead thread. ugc_startup fills
// it from the registry before any file is opened; from then on it is
// read-only. A binding made after start-up is seen only by a later
// ugc_startup (tests rebind and start again; the product starts once).
//
// Every slot is the bound function, or null meaning "not available";
// callers check the slot and answer their own "not available" status.
#pragma once

#include <cstdint>

struct ugc_file;
struct VykFile;
struct DD_TABLE;

struct UgcHooks {
  // Stream factory and stream functions (memory and workspace streams).
  int (*create_stream_in_memory)(ugc_file* file);  // "CreateStreamInMemory": 0 made
  int (*read_stream)(void* stream, void* buffer, int count, int* got);    // "readFileStream"
  int (*write_stream)(void* stream, void* buffer, int count, int* put);  // "writeFileStream"
  int (*seek_stream)(void* stream, int64_t position, int origin);        // "seekFileStream"
  int (*getpos_stream)(void* stream, int64_t* position);                 // "getposFileStream"
  int (*delete_stream)(ugc_file* file);                                   // "deleteFileStream"
  // "rem_fcopy": copies a local file to a remote name (local, 0, remote, 0); 0 copied.
  int (*rem_fcopy)(const char* local, int, const char* remote, int);
  // "vykrem_copy_update_file": copies a remote file to a local object
  // (remote, local); 0 copied.
  int (*copy_remote_file)(VykFile* remote, VykFile* local);
  // "correctfile_main": whether a file with CR LF line ends may be repaired
  // (the record, out flag set non-zero to allow); 0 when it answered.
  int (*correctfile_main)(void* file, int* allow);
  // "ugc_set_uobjid": the host's meta data into a new file's header.
  int (*set_uobjid)(ugc_file* file, void* meta);
  // "load_user_data": the host's user data behind the end marker.
  int (*load_user_data)(ugc_file* file, VykFile* object);
  // "making_instance": non-zero while the host makes an instance of the
  // file's part (no key table is written then).
  int (*making_instance)(ugc_file* file);
  // "get_ugc_dl_data": for a dictionary entry of display-list memory, the
  // holder of the current list's blocks, their size and the bytes kept in
  // reserve (null: no list being read).
  void* (*get_dl_data)(DD_TABLE* entry, int* block_size, int* reserve);
  // The host's XML document cursor (ugc_xml.h), under their own names.
  int (*xml_pop_active_node)(ugc_file* file);
  int (*xml_add_ent_and_value)(ugc_file* file, const char* name, const char* value, int flags,
                               DD_TABLE* entry);
  int (*xml_move_to_next_node)(ugc_file* file, int flag);
  int (*xml_get_cur_element_name)(ugc_file* file, char* name);
  int (*xml_get_cur_element_value)(ugc_file* file, char* value);
  int (*xml_get_active_arrlen_attr)(ugc_file* file, char* text);
  int (*xml_visit_array_nodes)(ugc_file* file,
                               int (*visit)(const char* text, int index, DD_TABLE* entry, void* structure),
                               DD_TABLE* entry, void* structure);
};

const UgcHooks& ugc_hooks();

// Fills the table from the registry (ugc_startup calls it).
void ugc_hooks_install();
