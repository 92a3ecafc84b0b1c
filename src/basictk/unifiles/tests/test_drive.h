// A drive of the tests' own: files are byte strings in a map, streams count
// the calls that reach them, and folder opens are recorded.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basictk/unifiles/unidrive.h"

// One set of counts is shared by the streams a TestDrive opens and outlives them, so a test can
// still read it after a stream is deleted. The counts are plain integers, meant for use from one
// thread at a time.
struct StreamCalls {
  int reads = 0;
  int writes = 0;
  int seeks = 0;
  std::vector<int64_t> readAt;  // stream position of every read
};

// Works directly on the drive's string and owns neither pointer: a write shows at once in the map
// and in other streams on the same file, and the drive has to outlive its streams.
class TestStream : public uniStream {
 public:
  TestStream(std::string* bytes, StreamCalls* calls) : m_bytes(bytes), m_calls(calls) {}
  ~TestStream() override { closeIfOpen(); }
  // The end of the data is a success with count 0. Failure comes only when the position lies past
  // the size, as after another open has emptied the file; count is then left untouched. With 10
  // bytes, reading 4 at position 8 gives 2.
  bool read(void* buffer, int64_t length, int64_t& count) override {
    m_calls->reads++;
    m_calls->readAt.push_back(m_at);
    if (m_at > static_cast<int64_t>(m_bytes->size())) return false;
    count = std::min<int64_t>(length, static_cast<int64_t>(m_bytes->size()) - m_at);
    m_bytes->copy(static_cast<char*>(buffer), count, m_at);
    m_at += count;
    return true;
  }
  bool write(const void* buffer, int64_t length) override {
    m_calls->writes++;
    // Grown first, so that replace() overwrites exactly length bytes: 4 bytes at position 8 of 10
    // make the file 12 long.
    if (m_at + length > static_cast<int64_t>(m_bytes->size())) m_bytes->resize(m_at + length);
    m_bytes->replace(m_at, length, static_cast<const char*>(buffer), length);
    m_at += length;
    return true;
  }
  bool tell(int64_t& position) override {
    position = m_at;
    return true;
  }
  // -1 stands for the end of the file. A refused position leaves the stream where it was, but the
  // call is counted all the same.
  bool seek(int64_t position) override {
    m_calls->seeks++;
    if (position == -1) position = static_cast<int64_t>(m_bytes->size());
    if (position < 0 || position > static_cast<int64_t>(m_bytes->size())) return false;
    m_at = position;
    return true;
  }
  int64_t at() const { return m_at; }

 private:
  std::string* m_bytes;
  StreamCalls* m_calls;
  int64_t m_at = 0;
};

class TestDrive : public uniDrive {
 public:
  explicit TestDrive(const char* name = "tdrv") : uniDrive(name) {}

  uniStream* openFile(const char* name, int32_t mode) override {
    auto it = files.find(name);
    // Write alone starts empty; read and write keeps the bytes.
    if (mode == kUniWrite || (mode & kUniWrite && it == files.end())) {
      files[name].clear();
      it = files.find(name);
    } else if (it == files.end()) {
      return nullptr;
    }
    // A map element keeps its address while others are added, so the stream may hold a pointer to
    // it.
    auto* s = new TestStream(&it->second, &calls);
    s->setOpened(name, mode);
    return s;
  }

  uniListingBase* openFolder(const char* name, const char* pattern, int32_t value) override {
    // Recorded before the look-up, so refused opens are listed too. A null pattern is stored as
    // "".
    opened.push_back({name, pattern ? pattern : "", value});
    auto it = folders.find(name);
    // Listings come from folders alone; a file put in files does not make its folder exist.
    if (it == folders.end()) return nullptr;
    auto* l = new uniListing;
    l->reset(name, pattern, value);
    for (const auto& [entry, isFolder] : it->second) {
      if (isFolder)
        l->addFolder(entry.c_str());
      else
        l->addFile(entry.c_str());
    }
    return l;
  }

  // The requested access is ignored: a name present in files passes.
  bool access(const char* name, int32_t) override { return files.count(name) != 0; }

  bool setContentHints(const char*, const uniContentHints&) override {
    ++hintSets;
    return true;
  }
  bool freeData(const char*) override {
    ++frees;
    return true;
  }

  struct Open {
    std::string name, pattern;
    int32_t value;
  };
  std::map<std::string, std::string> files;
  std::map<std::string, std::vector<std::pair<std::string, bool>>> folders;
  std::vector<Open> opened;
  StreamCalls calls;
  std::atomic<int> hintSets{0};  // counted from any thread
  std::atomic<int> frees{0};
};

// Registers a drive for one test and removes it afterwards.
class ScopedDrive {
 public:
  // The drive stays the caller's and is not deleted here. Declare this object after the drive, so
  // that the drive leaves the registry before it is destroyed.
  explicit ScopedDrive(uniDrive* d) : m_number(uni_register_drive(d)) {}
  ~ScopedDrive() { uni_remove_drive(m_number); }
  ScopedDrive(const ScopedDrive&) = delete;
  ScopedDrive& operator=(const ScopedDrive&) = delete;
  int32_t number() const { return m_number; }

 private:
  int32_t m_number;
};
