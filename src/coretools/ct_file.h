// Files of the core runtime: message files and the regression log.
//
// The core sits under the file-access layer; that layer installs its calls
// here when it starts (fileaccess/hfz_core_hooks.h), so the core then opens
// files as file-access objects. Until then, and for a program without file
// access, the core uses C streams.
#pragma once

#include <cstdint>
#include <cstdio>

struct CtFileOps {
  void* (*open)(const char* path, const char* mode);  // null on failure
  void (*close)(void* file);
  int (*read)(void* file, int size, int* count, void* buffer);  // 0; count 0 at the end
  int (*seek)(void* file, int64_t offset);                      // 0
  int64_t (*size)(void* file);                                  // -1 when unknown
  int (*rewind)(void* file);                                    // 0
  FILE* (*stream)(void* file);                                  // null when none
  char* (*gets)(void* file, char* buf, int n);                  // fgets manner
  int (*puts)(void* file, const char* text);                    // 0
};

// Copied; null goes back to C streams. Files already open keep their calls.
void ct_file_set_ops(const CtFileOps* ops);
// The library unloads: the calls' lock goes (C streams again).
void ct_file_ops_unload();
