// Memory streams: an in-memory file whose bytes live in equal blocks made
// when first touched, with independent read and write positions, seeking,
// and a size that grows with the furthest write.
//
// Three layers: zizBlockArray (a sparse table of blocks), zizWindowStreamBuf
// (a stream buffer that works through windows onto random-access storage)
// and zizBlockStreamBuf (that storage over a block array); zizMemoryStream
// binds it to the stream classes. Positions and sizes are 64-bit.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

#include "basictk/baselib/ziz_stream.h"
#include "basictk/baselib/ziz_string.h"

class zizBlockArray {
 public:
  zizBlockArray() = default;
  virtual ~zizBlockArray();
  zizBlockArray(const zizBlockArray&) = delete;
  zizBlockArray& operator=(const zizBlockArray&) = delete;

  // Sets the block size and resizes the table; on failure frees everything.
  bool reset(int64_t blockSize, int64_t entries);
  // The block's bytes, made (zeroed) when missing; the table grows to
  // 2 x index + 2 entries when the index lies beyond it. Null when memory
  // runs out.
  char* block(int64_t index);
  char* existing(int64_t index) const;  // never creates
  bool resize(int64_t entries);
  bool reserve(int64_t bytes);          // ceiling(bytes / block size) entries
  void freeRange(int64_t first, int64_t count);
  void clear();                         // all blocks and the table; block size 0

  // The block of an offset (made when missing) and the offset inside it.
  bool locate(int64_t offset, int64_t* index, int64_t* inBlock);
  // A pointer to the offset's byte and the room to the end of its block.
  bool window(int64_t offset, char** pointer, int64_t* room);

  int64_t blockSize() const { return m_blockSize; }
  int64_t capacity() const { return m_capacity; }
  int64_t blockCount() const;  // blocks that exist

 protected:
  // Called when a block is made and before it is freed; nothing here.
  virtual void blockCreated(int64_t index, char* data, uint32_t header) {}
  virtual void blockReleased(int64_t index, char* data, uint32_t header) {}

 private:
  void freeBlock(int64_t index);
  int64_t m_blockSize = 0;
  char** m_table = nullptr;  // each entry: a header word, then the block's bytes
  int64_t m_capacity = 0;
};

// A stream buffer over random-access storage seen through windows: the get
// area shows part of one region for reading, the put area part of one
// region for writing. Read and write positions are independent unless tied.
class zizWindowStreamBuf : public std::streambuf {
 public:
  zizWindowStreamBuf() = default;
  ~zizWindowStreamBuf() override = default;

  // The bytes at the storage offset were written.
  virtual void commitWrite(int64_t offset, const char* bytes, int64_t count) = 0;
  // A writable area at the offset.
  virtual bool writeWindow(int64_t offset, char** pointer, int64_t* room) = 0;
  // A readable area around the offset: *pointer is its start, the offset
  // lies *before bytes into it, *after bytes from the offset on are valid.
  virtual bool readWindow(int64_t offset, char** pointer, int64_t* before, int64_t* after) = 0;
  virtual void setSize(int64_t size) = 0;
  virtual int64_t size() const = 0;

  int64_t readPosition() const;
  int64_t writePosition() const;
  void setTie(bool tie) { m_tie = tie; }

 protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  int_type pbackfail(int_type c) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

  void closePut(int64_t newOffset);  // commits what the put area holds
  void resetGet(int64_t offset);

 private:
  int64_t m_readOffset = 0;   // storage offset of the get area's start
  int64_t m_writeOffset = 0;  // storage offset of the put area's start
  bool m_tie = false;
};

class zizBlockStreamBuf : public zizWindowStreamBuf {
 public:
  zizBlockStreamBuf() = default;
  ~zizBlockStreamBuf() override;

  // Null (and nothing kept) on failure.
  zizBlockStreamBuf* open(int64_t blockSize, int64_t initialBytes);

  void commitWrite(int64_t offset, const char* bytes, int64_t count) override;
  bool writeWindow(int64_t offset, char** pointer, int64_t* room) override;
  bool readWindow(int64_t offset, char** pointer, int64_t* before, int64_t* after) override;
  void setSize(int64_t size) override { m_size = size; }
  int64_t size() const override { return m_size; }

  // The stored bytes, blocks in order; bytes of untouched blocks are 0.
  std::string bytes();
  const zizBlockArray& blocks() const { return m_blocks; }

 private:
  int64_t m_size = 0;
  int64_t m_blockSize = 0;
  bool m_owns = false;
  zizBlockArray m_blocks;
};

class zizMemoryStream : public zizIOStream {
 public:
  zizMemoryStream() = default;
  ~zizMemoryStream() override;

  bool open(zizValueFormat* format);  // blocks of 1024 bytes
  // Null format: binary.
  bool openBlocks(int64_t blockSize, zizValueFormat* format);
  void attach(std::streambuf* sb, zizValueFormat* format);  // takes ownership
  bool closeResource() override;

  int64_t size();
  int64_t tell(std::ios_base::openmode mode);
  void seek(int64_t position, std::ios_base::openmode mode);
  void seekBy(int64_t offset, std::ios_base::seekdir direction, std::ios_base::openmode mode);
  // The whole content as one text (its byte count is the size; bytes of
  // untouched blocks are 0).
  zizCSBuf contents();
  std::string contentBytes();

  std::streambuf* buffer() const { return m_buf; }

 private:
  std::streambuf* m_buf = nullptr;
};
