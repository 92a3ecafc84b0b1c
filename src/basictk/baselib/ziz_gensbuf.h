// Buffered stream buffers over a single read or write operation.
//
// A derived class supplies readSome (input) and/or writeSome (output); the
// family does the buffering, refill, flushing and the retry of zero-length
// transfers. std::streambuf is a virtual base (through zizBufBase), so one
// object can be an input buffer, an output buffer, or both (gensbuf).
//
// Also here: the handle buffers over pipe descriptors and zizStrStream, a
// small text stream buffer (growing, or over a caller's area).
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

#include "basictk/baselib/ziz_os.h"

// Shared by both directions: the buffer size and the unbuffered flag.
class zizBufBase : public std::streambuf {
 public:
  int bufferSize() const { return m_size; }
  bool unbuffered() const { return m_unbuffered; }
  // Unbuffered input reads one byte per refill; unbuffered output writes
  // each byte at once.
  void setUnbuffered(bool on) { m_unbuffered = on; }

 protected:
  explicit zizBufBase(int size) : m_size(size > 0 ? size : 1) {}
  ~zizBufBase() override = default;

 private:
  int m_size;
  bool m_unbuffered = false;
};

class zizIStreamBuf : public virtual zizBufBase {
 public:
  explicit zizIStreamBuf(int size);
  ~zizIStreamBuf() override;  // frees the area; no flushing

  // Reads at most n bytes: the count, 0 when nothing could be read yet (the
  // caller tries again), negative for end or failure.
  virtual int64_t readSome(char* buffer, int64_t n) = 0;

 protected:
  int_type underflow() override;
  int_type overflow(int_type c) override;  // misuse: fatal
  // readSome until it answers nonzero; -1 for end, failure or n <= 0.
  int64_t readAll(char* buffer, int64_t n);
  virtual bool makeGetArea();

  char* m_getArea = nullptr;
  bool m_ownsGetArea = true;
};

class zizOStreamBuf : public virtual zizBufBase {
 public:
  explicit zizOStreamBuf(int size);
  ~zizOStreamBuf() override;  // frees the area; no flushing

  // Writes at most n bytes: the count, 0 when nothing could be written yet
  // (the caller tries again), -1 for failure.
  virtual int64_t writeSome(const char* bytes, int64_t n) = 0;

  // Writes once what is waiting (partial writes keep the rest at the
  // front); the count written, -1 on failure.
  int64_t flushSome();

 protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;  // misuse: fatal
  int sync() override;            // writes out the whole put area
  int64_t writeAll(const char* bytes, int64_t n);  // one write, retried on 0
  virtual bool makePutArea();

  char* m_putArea = nullptr;
  bool m_ownsPutArea = true;
};

// Both directions over one allocation of twice the buffer size.
class gensbuf : public zizIStreamBuf, public zizOStreamBuf {
 public:
  explicit gensbuf(int size);
  ~gensbuf() override;

 protected:
  int_type underflow() override { return zizIStreamBuf::underflow(); }
  int_type overflow(int_type c) override { return zizOStreamBuf::overflow(c); }
  int sync() override { return zizOStreamBuf::sync(); }
  bool makeGetArea() override;
  bool makePutArea() override;

 private:
  bool makeBoth();
  char* m_block = nullptr;
};

// Input over a descriptor with an optional read time-out.
class zizHandleInputBuf : public zizIStreamBuf {
 public:
  explicit zizHandleInputBuf(zizOSHandle handle, bool ownsHandle = false, int size = 4096);
  ~zizHandleInputBuf() override;  // closes the handle when owned

  int64_t readSome(char* buffer, int64_t n) override;

  zizOSHandle handle() const { return m_handle; }
  void setOwnsHandle(bool owns) { m_owns = owns; }
  void setTimeout(const zizTimeStamp& t) { m_timeout = t; }
  zizTimeStamp timeout() const { return m_timeout; }
  bool timedOut() const { return m_timedOut; }
  bool reachedEnd() const { return m_end; }  // the writer closed its end
  int64_t buffered() const { return egptr() - gptr(); }

 private:
  zizOSHandle m_handle;
  bool m_owns;
  zizTimeStamp m_timeout = zizTimeStamp::infinite();
  bool m_timedOut = false;
  bool m_end = false;
};

// Output over a descriptor.
class zizHandleOutputBuf : public zizOStreamBuf {
 public:
  explicit zizHandleOutputBuf(zizOSHandle handle, bool ownsHandle = false, int size = 4096);
  ~zizHandleOutputBuf() override;  // when owned: writes out what it holds, closes

  int64_t writeSome(const char* bytes, int64_t n) override;

  zizOSHandle handle() const { return m_handle; }
  void setOwnsHandle(bool owns) { m_owns = owns; }

 private:
  zizOSHandle m_handle;
  bool m_owns;
};

// A text stream buffer: dynamic (grows as written, reads back what was
// written) or fixed over a caller's area (read-only; the area must outlive it).
class zizStrStream : public std::streambuf {
 public:
  zizStrStream();
  zizStrStream(const char* area, int64_t length);  // length 0: dynamic
  void freeze() {}                                   // the buffer is never frozen
  void setArea(const char* area, int64_t length);    // becomes fixed over the area
  std::string str() const;                           // what it holds

 protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;

 private:
  bool m_fixed = false;
  std::string m_data;
  int64_t m_readPos = 0;
};
