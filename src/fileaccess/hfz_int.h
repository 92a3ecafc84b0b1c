// Internals shared by the file-access object's source files.
#pragma once

#include <cstring>

#include "fileaccess/hfz.h"

// The separator of native directory texts on this platform.
constexpr char kHfzNativeSep = '/';

inline bool hfz_valid(const VykFile* f) { return f != nullptr && f->magic == HFZ_MAGIC; }

inline int hfz_slice_start(const VykFile* f, int part) { return f->parts[part][0]; }
inline int hfz_slice_len(const VykFile* f, int part) { return f->parts[part][1] - f->parts[part][0]; }
inline const char* hfz_slice(const VykFile* f, int part) { return f->path + f->parts[part][0]; }

// Copies a slice into buffer (room characters with the terminator); false
// when it does not fit (buffer then empty).
inline bool hfz_slice_copy(const VykFile* f, int part, char* buffer, int room) {
  int n = hfz_slice_len(f, part);
  if (n >= room) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, hfz_slice(f, part), n);
  buffer[n] = '\0';
  return true;
}

// magic, empty path, all slices 0, type -4, version 0, location 1, the rest
// 0. Drops nothing: callers release first.
void hfz_make_fresh(VykFile* f);

// The attachment kind of content hints (registered on first use).
int hfz_content_hints_kind();

// The slice the location keeps for host, device or directory; -1 none.
int hfz_host_idx(VykFile* f);
int hfz_device_idx(VykFile* f);
int hfz_path_idx(VykFile* f);
