// Local stores of the universal file layer: memory files (shared by any
// number of streams, each with its own position), pipe files whose readers
// wait for a writer, streams over local files and self-removing temporary
// files, and the "mem" and "mempipe" drives that keep trees of memory
// files under universal names ("mem://a/b.txt").
//
// The two drives are made on first use and live until the process ends;
// nothing registers them: a client that wants them passes uni_mem_drive()
// or uni_mempipe_drive() to uni_register_drive.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "basictk/baselib/ziz_memstream.h"
#include "basictk/baselib/ziz_nametree.h"
#include "basictk/baselib/ziz_path.h"
#include "basictk/baselib/ziz_stream.h"
#include "basictk/unifiles/unidrive.h"

// The shared content of a memory file. Counted: the tree's file node holds
// one reference and every stream opened on it another, so that replacing
// or deleting a file never pulls the bytes from under an open stream.
// Not locked: streams on one memory file are used from one thread at a time.
class uniMemStore {
 public:
  uniMemStore();  // an empty, open memory stream; time = now
  uniMemStore(const uniMemStore&) = delete;
  uniMemStore& operator=(const uniMemStore&) = delete;

  void retain() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void release();  // deletes the store with its last reference

  virtual void lock() {}
  virtual void unlock() {}
  // readRaw at the position, which then advances by the count.
  virtual bool readAt(void* buffer, int64_t length, int64_t& position, int64_t& count);
  // Fails for a position beyond the size; reading at the end gives count 0.
  virtual bool readRaw(void* buffer, int64_t length, int64_t position, int64_t& count);
  virtual bool write(const void* buffer, int64_t length, int64_t& position);
  // -1: the end. Beyond the size fails.
  virtual bool seek(int64_t& position);

  int64_t size();
  int64_t time() const { return m_time; }  // seconds since 1970, at creation
  zizMemoryStream& stream() { return m_stream; }

 protected:
  virtual ~uniMemStore();

 private:
  zizMemoryStream m_stream;
  int64_t m_time;
  std::atomic<int32_t> m_refs{1};
};

// A memory store whose readers wait, once they have read everything, until
// a writer writes or closes the pipe. Every read, write and seek holds the
// store's lock; readers wait on a predicate under it and writers wake all.
// Before threading is enabled (thrEnableThreading) nobody waits: a reader
// that has caught up gets count 0.
class uniPipeStore : public uniMemStore {
 public:
  uniPipeStore() = default;

  void lock() override { m_mutex.lock(); }
  void unlock() override { m_mutex.unlock(); }
  bool readAt(void* buffer, int64_t length, int64_t& position, int64_t& count) override;
  bool write(const void* buffer, int64_t length, int64_t& position) override;
  void markClosed();  // never reset
  bool closed();

 private:
  std::recursive_mutex m_mutex;
  std::condition_variable_any m_changed;
  uint64_t m_writes = 0;  // bumped by every write
  uint8_t m_closed = 0;
};

// A stream on a memory store.
class uniMemStream : public uniStream {
 public:
  uniMemStream() = default;
  ~uniMemStream() override;

  bool read(void* buffer, int64_t length, int64_t& count) override;
  bool peek(void* buffer, int64_t length, int64_t& count) override;
  bool write(const void* buffer, int64_t length) override;
  bool tell(int64_t& position) override;  // answers the last operation's result
  bool seek(int64_t position) override;
  void close() override;  // drops the stream's reference to its store

  virtual uniMemStore* createStore();
  // A new store of the stream's own.
  bool openNew(const char* name, int32_t mode);
  // Shares the store (null: not opened).
  bool openOn(uniMemStore* store, const char* name, int32_t mode);
  // The node's store; a null name means the node's path in its tree.
  bool openOnNode(zizNameNode* node, const char* name, int32_t mode);

  uniMemStore* store() const { return m_store; }

 protected:
  int64_t m_position = 0;
  uint8_t m_ok = 0;
  uniMemStore* m_store = nullptr;
};

// A stream on a pipe store. Closing a stream opened for writing closes the pipe.
class uniPipeStream : public uniMemStream {
 public:
  uniPipeStream() = default;
  ~uniPipeStream() override;
  void close() override;
  uniMemStore* createStore() override;
};

// A new read-write memory stream of its own (for downloads).
uniMemStream* uni_new_mem_stream();

// A stream over a file of the local file system.
class uniFileStream : public uniStream {
 public:
  uniFileStream() = default;
  ~uniFileStream() override;

  // mode 1 read, 2 write (the file is emptied), 3 read and write (created when missing).
  bool open(const char* fileName, int32_t mode);
  bool read(void* buffer, int64_t length, int64_t& count) override;
  bool write(const void* buffer, int64_t length) override;
  bool tell(int64_t& position) override;
  bool seek(int64_t position) override;
  bool seekFrom(int32_t origin, int64_t offset) override;
  void close() override;

 protected:
  zizFileDevice* m_file = nullptr;
};

// A file stream on a temporary file that close removes.
class uniTempFileStream : public uniFileStream {
 public:
  uniTempFileStream() = default;
  ~uniTempFileStream() override;
  void close() override;
  const zizPath& path() const { return m_path; }

 private:
  friend uniTempFileStream* uni_new_temp_stream(const char* prefix);
  zizPath m_path;
};

// A new temporary file (prefix, in TEMP or TMP) opened for reading and
// writing; null when it cannot be made.
uniTempFileStream* uni_new_temp_stream(const char* prefix);

// The "mem" drive: a tree of memory files and folders. Local names are
// tree paths ("//a/b" and "\a\b" both name "/a/b").
class uniMemDrive : public uniDrive, private zizNameTreeListener {
 public:
  uniMemDrive() : uniMemDrive("mem") {}
  ~uniMemDrive() override;

  // Mode 2 (with or without 1) always starts an empty file, replacing a
  // file of the name; a folder in the way fails. Mode 1 opens an existing
  // file. A mode with neither bit is a programming error (fatal).
  uniStream* openFile(const char* name, int32_t mode) override;
  uniListingBase* openFolder(const char* name, const char* pattern, int32_t value) override;
  bool makeDir(const char* name) override;
  bool removeDir(const char* name) override;
  bool deleteFile(const char* name) override;
  bool access(const char* name, int32_t mode) override;  // exists and bit 1 clear
  bool fileTimes(const char* name, int64_t times[3]) override;
  bool fileSize(const char* name, int64_t& size) override;  // folders: 512

  // A new, unopened stream of the drive's kind.
  virtual uniMemStream* createStream();

 protected:
  explicit uniMemDrive(const char* driveName);
  virtual uniMemStore* createStoreForNode();
  static zizCSBuf treePath(const char* name);

 private:
  void nodeCreated(zizNameNode* node) override;    // createContent
  void nodeDestroyed(zizNameNode* node) override;  // releaseContent
  zizNameTree m_tree{this};
};

// The "mempipe" drive: the same tree, with pipe files.
class uniMemPipeDrive : public uniMemDrive {
 public:
  uniMemPipeDrive();
  ~uniMemPipeDrive() override;
  uniMemStream* createStream() override;

 protected:
  uniMemStore* createStoreForNode() override;
};

uniMemDrive* uni_mem_drive();
uniMemPipeDrive* uni_mempipe_drive();
