// The compound-file layout of storage files: a tree of storages and
// streams in 512-byte sectors, with a sector allocation table, a directory
// of 128-byte entries and a mini stream of 64-byte sectors for streams
// under 4096 bytes. Drawings carry these bytes, so the reader takes them as
// outside input: every count, chain and size is checked against the bytes
// that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com.h"

struct CfbEntry {
  enum Type : uint8_t { kStorage = 1, kStream = 2, kRoot = 5 };
  std::u16string name;  // at most 31 characters
  Type type = kStorage;
  GUID clsid{};
  std::string data;  // streams only
  std::vector<CfbEntry> children;  // storages only

  CfbEntry* child(const std::u16string& childName);  // case-insensitive; null when absent
};

// Limits of what the reader accepts.
constexpr size_t kCfbMaxFileBytes = size_t{256} << 20;
constexpr size_t kCfbMaxEntries = 65536;
constexpr int kCfbMaxDepth = 64;

// Writes a tree (the root's type is taken as kRoot) as version-3 bytes.
// False for a name too long, or a tree past what 109 allocation sectors
// hold (about 7 MB).
bool cfb_write(const CfbEntry& root, std::string* out);

// Reads version-3 or version-4 bytes into a tree. False with a short
// reason for anything damaged: no root then.
bool cfb_read(const uint8_t* bytes, size_t size, CfbEntry* root, std::string* why);

// The directory's order of names: length first, then upper-cased units.
int cfb_compare_names(const std::u16string& a, const std::u16string& b);
