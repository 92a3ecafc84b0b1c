/*
 * Implements stream buffers whose areas are allocated on first use and filled or drained through
 * readSome and writeSome. From those two, a positive result is a byte count, 0 means try again and
 * a negative one means end or failure; the readAll and writeAll loops rely on this. gensbuf joins
 * both directions in one block, and the handle buffers connect one direction each to a system
 * handle. zizStrStream uses no handle: it reads and writes a growing text, or only reads a
 * caller's area.
 */
#include "basictk/baselib/ziz_gensbuf.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/ziz_base.h"

namespace {
const char kSource[] = "basictk\\baselib\\streamsrc\\gensbuf";
typedef std::streambuf::traits_type Traits;
}  // namespace

// ---- Input -------------------------------------------------------------------

zizIStreamBuf::zizIStreamBuf(int size) : zizBufBase(size) {}

zizIStreamBuf::~zizIStreamBuf() {
  if (m_ownsGetArea) std::free(m_getArea);
  m_getArea = nullptr;
  setg(nullptr, nullptr, nullptr);
}

bool zizIStreamBuf::makeGetArea() {
  if (m_getArea) return true;
  m_getArea = static_cast<char*>(std::malloc(static_cast<size_t>(bufferSize())));
  if (!m_getArea) return false;
  // All three pointers are equal, so the area starts empty and the first read goes to underflow.
  setg(m_getArea, m_getArea, m_getArea);
  return true;
}

int64_t zizIStreamBuf::readAll(char* buffer, int64_t n) {
  // Refusing an empty request keeps the loop from spinning on a read that could only ever answer
  // 0.
  if (n <= 0) return -1;
  int64_t r;
  do {
    r = readSome(buffer, n);
  } while (r == 0);
  return r > 0 ? r : -1;
}

zizIStreamBuf::int_type zizIStreamBuf::underflow() {
  if (gptr() && gptr() < egptr()) return Traits::to_int_type(*gptr());
  if (!makeGetArea()) return Traits::eof();
  int64_t kept = gptr() ? egptr() - gptr() : 0;
  if (kept > 0) std::memmove(m_getArea, gptr(), static_cast<size_t>(kept));
  // Unbuffered input asks for a single byte, so nothing is taken from the source ahead of the
  // reader.
  int64_t want = unbuffered() ? 1 : bufferSize() - kept;
  int64_t got = readAll(m_getArea + kept, want);
  // The end is not remembered here: the area is left empty, and the next call asks the source
  // again.
  if (got < 0) {
    setg(m_getArea, m_getArea, m_getArea + kept);
    return kept > 0 ? Traits::to_int_type(*m_getArea) : Traits::eof();
  }
  setg(m_getArea, m_getArea, m_getArea + kept + got);
  return Traits::to_int_type(*gptr());
}

zizIStreamBuf::int_type zizIStreamBuf::overflow(int_type) {
  zizFatalError("zizIStreamBuf::overflow () can not be called", kSource, 155);
  return 0;
}

// ---- Output ------------------------------------------------------------------

zizOStreamBuf::zizOStreamBuf(int size) : zizBufBase(size) {}

// Pending bytes are not written here, since a derived writeSome can no longer be reached from a
// base destructor. A derived class that wants them out must sync in its own destructor.
zizOStreamBuf::~zizOStreamBuf() {
  if (m_ownsPutArea) std::free(m_putArea);
  m_putArea = nullptr;
  setp(nullptr, nullptr);
}

bool zizOStreamBuf::makePutArea() {
  if (m_putArea) return true;
  m_putArea = static_cast<char*>(std::malloc(static_cast<size_t>(bufferSize())));
  if (!m_putArea) return false;
  setp(m_putArea, m_putArea + bufferSize());
  return true;
}

// May write only part of the bytes and answers how many. n must be at least 1, because a write of
// nothing that answers 0 would repeat forever; the callers here keep to that.
int64_t zizOStreamBuf::writeAll(const char* bytes, int64_t n) {
  int64_t r;
  do {
    r = writeSome(bytes, n);
  } while (r == 0);
  return r > 0 ? r : -1;
}

// Makes one successful write and moves what is left to the front. With 100 bytes waiting and 60
// accepted, 40 are moved, the next byte goes to offset 40 and the answer is 60.
int64_t zizOStreamBuf::flushSome() {
  if (!makePutArea()) return -1;
  int64_t n = pptr() - pbase();
  if (n < 1) {
    setp(m_putArea, m_putArea + bufferSize());  // (re)open the whole area
    return 0;
  }
  int64_t written = writeAll(pbase(), n);
  if (written < 0) return -1;
  int64_t rest = n - written;
  if (rest > 0) std::memmove(m_putArea, pbase() + written, static_cast<size_t>(rest));
  setp(m_putArea, m_putArea + bufferSize());
  // setp puts the write position back to the start, so it has to be advanced past the bytes that
  // were kept.
  pbump(static_cast<int>(rest));
  return written;
}

int zizOStreamBuf::sync() {
  if (!m_putArea) return 0;
  const char* p = pbase();
  int64_t left = pptr() - pbase();
  // Unlike flushSome, this goes on until the whole area has been written or a write fails.
  while (left > 0) {
    int64_t w = writeAll(p, left);
    if (w < 0) return -1;
    p += w;
    left -= w;
  }
  setp(m_putArea, m_putArea + bufferSize());
  return 0;
}

zizOStreamBuf::int_type zizOStreamBuf::overflow(int_type c) {
  // An end-of-file argument asks for a flush only. not_eof turns it into another value, so that
  // success does not look like failure.
  if (Traits::eq_int_type(c, Traits::eof())) return sync() == -1 ? Traits::eof() : Traits::not_eof(c);
  // Success means the area was empty or at least one byte left it, so there is room for the byte
  // stored below.
  if (flushSome() == -1) return Traits::eof();
  char ch = Traits::to_char_type(c);
  if (unbuffered()) {
    // Nothing waits in an unbuffered put area: the byte goes out at once,
    // and the area stays closed so that every byte comes through here.
    setp(m_putArea, m_putArea);
    return writeAll(&ch, 1) == 1 ? c : Traits::eof();
  }
  *pptr() = ch;
  pbump(1);
  return c;
}

zizOStreamBuf::int_type zizOStreamBuf::underflow() {
  zizFatalError("zizOStreamBuf::underflow () can not be called", kSource, 321);
  return 0;
}

// ---- Both ---------------------------------------------------------------------

gensbuf::gensbuf(int size) : zizBufBase(size), zizIStreamBuf(size), zizOStreamBuf(size) {
  // The put area points into the middle of m_block, where free must not be called, so the base
  // destructors are told to leave both areas alone.
  m_ownsGetArea = false;
  m_ownsPutArea = false;
}

gensbuf::~gensbuf() {
  std::free(m_block);
  m_block = nullptr;
  m_getArea = nullptr;
  m_putArea = nullptr;
}

bool gensbuf::makeBoth() {
  // Both halves come through here, and only the first call may set the pointers; a second setup
  // would discard bytes waiting in either area.
  if (m_block) return true;
  m_block = static_cast<char*>(std::malloc(2 * static_cast<size_t>(bufferSize())));
  if (!m_block) return false;
  m_getArea = m_block;
  // The block is split in two: with a buffer size of 1024, reading uses bytes 0 to 1023 and
  // writing 1024 to 2047.
  m_putArea = m_block + bufferSize();
  setg(m_getArea, m_getArea, m_getArea);
  setp(m_putArea, m_putArea + bufferSize());
  return true;
}

bool gensbuf::makeGetArea() { return makeBoth(); }
bool gensbuf::makePutArea() { return makeBoth(); }

// ---- Handle buffers --------------------------------------------------------------

zizHandleInputBuf::zizHandleInputBuf(zizOSHandle handle, bool ownsHandle, int size)
    : zizBufBase(size), zizIStreamBuf(size), m_handle(handle), m_owns(ownsHandle) {}

zizHandleInputBuf::~zizHandleInputBuf() {
  if (m_owns && m_handle >= 0) {
    sync();
    zizCloseHandle(m_handle);
  }
  m_handle = kZizNoHandle;
}

int64_t zizHandleInputBuf::readSome(char* buffer, int64_t n) {
  // The flag describes the latest read only, so an earlier timeout does not linger.
  m_timedOut = false;
  if (!m_timeout.isInfinite() && !zizPipeReadable(m_handle, m_timeout)) {
    m_timedOut = true;
    return -1;
  }
  int64_t r = zizReadHandle(m_handle, buffer, n);
  // A read of 0 bytes is the end of the data. It is noted in m_end and then reported as -1,
  // because readAll would repeat a 0 forever.
  if (r == 0) m_end = true;
  if (r <= 0) return -1;
  return r;
}

zizHandleOutputBuf::zizHandleOutputBuf(zizOSHandle handle, bool ownsHandle, int size)
    : zizBufBase(size), zizOStreamBuf(size), m_handle(handle), m_owns(ownsHandle) {}

zizHandleOutputBuf::~zizHandleOutputBuf() {
  // The flush must come before the close. A borrowed handle is neither flushed nor closed here.
  if (m_owns && m_handle >= 0) {
    sync();
    zizCloseHandle(m_handle);
  }
  m_handle = kZizNoHandle;
}

int64_t zizHandleOutputBuf::writeSome(const char* bytes, int64_t n) {
  int64_t r = zizWriteHandle(m_handle, bytes, n);
  return r < 0 ? -1 : r;
}

// ---- Text stream buffer -------------------------------------------------------------

zizStrStream::zizStrStream() {}

zizStrStream::zizStrStream(const char* area, int64_t length) {
  // A zero length installs no area, leaving the object as the default constructor makes it.
  if (length != 0) setArea(area, length);
}

// The area is viewed, not copied, so it must outlive its use by this stream. With no put area,
// writes arrive in overflow, which refuses them while m_fixed is set.
void zizStrStream::setArea(const char* area, int64_t length) {
  m_fixed = true;
  m_data.clear();
  m_readPos = 0;
  char* p = const_cast<char*>(area);  // read-only use: the get area never writes
  setg(p, p, p + length);
  setp(nullptr, nullptr);
}

std::string zizStrStream::str() const {
  // The text is counted from eback, so characters already read are included.
  if (m_fixed) return std::string(eback(), static_cast<size_t>(egptr() - eback()));
  return m_data;
}

zizStrStream::int_type zizStrStream::overflow(int_type c) {
  if (m_fixed || Traits::eq_int_type(c, Traits::eof())) return m_fixed ? Traits::eof() : Traits::not_eof(c);
  if (gptr()) {  // the view may move with the text: keep the read position only
    // After "abcdef" is written and two characters are read, a further write moves m_readPos from
    // 0 to 2, and the next refill starts at "c".
    m_readPos += gptr() - eback();
    setg(nullptr, nullptr, nullptr);
  }
  m_data.push_back(Traits::to_char_type(c));
  return c;
}

zizStrStream::int_type zizStrStream::underflow() {
  if (gptr() && gptr() < egptr()) return Traits::to_int_type(*gptr());
  if (m_fixed) return Traits::eof();
  // The old view is used up, so its full length is added to the position before a new one is made.
  if (gptr()) m_readPos += gptr() - eback();
  if (m_readPos >= static_cast<int64_t>(m_data.size())) {
    // Dropping the view keeps its length from being added again at the next call. The position
    // stays, so text written later can still be read.
    setg(nullptr, nullptr, nullptr);
    return Traits::eof();
  }
  // The get area is a view of what was written so far; a later write may
  // move the text, so the view is rebuilt at every refill.
  char* base = m_data.data() + m_readPos;
  setg(base, base, m_data.data() + m_data.size());
  return Traits::to_int_type(*gptr());
}
