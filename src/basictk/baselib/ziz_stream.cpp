/*
 * Converts values to bytes and back over std::streambuf and puts streams, files and channels on
 * top. A text, a native binary and a network format implement one interface and answer kZizFmt
 * codes. The stream halves check their state, hand their buffer to the current format and record
 * its code, so typed calls do nothing once good() is false. A file device uses one buffer whose
 * reads and writes share a single descriptor position, which is why changing direction first
 * writes out pending bytes or gives back read-ahead. Channels borrow a connection's buffer and
 * wait on an event source the connection makes.
 */
#include "basictk/baselib/ziz_stream.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "basictk/baselib/ziz_process.h"
#include "basictk/baselib/ziz_strlib.h"

namespace {

typedef std::streambuf::traits_type Traits;

// Longest run read in one piece of a length-prefixed string: memory grows
// with the bytes that actually arrive, not with the length a peer claims.
constexpr int64_t kStringPiece = 65536;

// fail() is tested first because eof alone is no error: reading the int "12" at the very end of
// the input sets eof but still delivers 12. End comes before bad form, since running out of input
// sets both eof and fail.
int mapInput(const std::istream& is) {
  if (!is.fail()) return kZizFmtDone;
  if (is.eof()) return kZizFmtEnd;
  if (is.bad()) return kZizFmtBroken;
  return kZizFmtBadForm;
}


// Shortest text that reads back as the same double.
std::string realText(double v) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  // to_chars writes no terminating zero, so the end pointer bounds the string. The shortest form
  // of a double needs far fewer than 64 bytes, hence no check of the error code.
  return std::string(buffer, r.ptr);
}

// Loops because sgetn may deliver less than asked. On false the bytes that did arrive are already
// consumed and stand in p, so callers must not go on from the same position.
bool readExactly(std::streambuf* sb, char* p, int64_t n) {
  while (n > 0) {
    std::streamsize got = sb->sgetn(p, static_cast<std::streamsize>(n));
    if (got <= 0) return false;
    p += got;
    n -= got;
  }
  return true;
}

// A short count is a failure, though part of the bytes may already be in the buffer or written.
bool writeExactly(std::streambuf* sb, const char* p, int64_t n) {
  return sb->sputn(p, static_cast<std::streamsize>(n)) == static_cast<std::streamsize>(n);
}

// Reads n bytes piecewise; false (out untouched) on a short read.
bool readCounted(std::streambuf* sb, int64_t n, std::string& out) {
  std::string bytes;
  while (static_cast<int64_t>(bytes.size()) < n) {
    // For n = 100000 the string grows to 65536 bytes, then by the remaining 34464; the second step
    // is taken only if the first piece arrived in full.
    int64_t piece = n - static_cast<int64_t>(bytes.size());
    if (piece > kStringPiece) piece = kStringPiece;
    size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(piece));
    if (!readExactly(sb, bytes.data() + at, piece)) return false;
  }
  out.swap(bytes);
  return true;
}

class TextFormat : public zizValueFormat {
 public:
  explicit TextFormat(int binaryFile) : zizValueFormat(binaryFile) {}

  int readChar(char& c, std::streambuf* sb) const override {
    // The istream lives for one call, so its error bits vanish with it while the read position
    // stays in sb. The classic locale keeps a global locale's decimal comma or digit grouping out
    // of the stream. Extraction skips leading blanks, so a blank is never the character read here.
    std::istream is(sb);
    is.imbue(std::locale::classic());
    is >> c;
    return mapInput(is);
  }
  int writeChar(char c, std::streambuf* sb) const override {
    return Traits::eq_int_type(sb->sputc(c), Traits::eof()) ? kZizFmtBroken : kZizFmtDone;
  }
  int sizeOfChar(char) const override { return 1; }
  // A failed extraction may still change v: "abc" leaves 0, and a number too large for 32 bits
  // leaves the nearest limit. Use v only after kZizFmtDone.
  int readInt(int32_t& v, std::streambuf* sb) const override {
    std::istream is(sb);
    is.imbue(std::locale::classic());
    is >> v;
    return mapInput(is);
  }
  // No separator is written: 1 followed by 2 gives "12", which reads back as twelve. The caller
  // writes a blank or line end between values.
  int writeInt(int32_t v, std::streambuf* sb) const override {
    std::string t = std::to_string(v);
    return writeExactly(sb, t.data(), static_cast<int64_t>(t.size())) ? kZizFmtDone : kZizFmtBroken;
  }
  int sizeOfInt(int32_t v) const override { return static_cast<int>(std::to_string(v).size()); }
  int readReal(double& v, std::streambuf* sb) const override {
    std::istream is(sb);
    is.imbue(std::locale::classic());
    is >> v;
    return mapInput(is);
  }
  int writeReal(double v, std::streambuf* sb) const override {
    std::string t = realText(v);
    return writeExactly(sb, t.data(), static_cast<int64_t>(t.size())) ? kZizFmtDone : kZizFmtBroken;
  }
  int sizeOfReal(double v) const override { return static_cast<int>(realText(v).size()); }
  int readString(zizCSBuf& out, std::streambuf* sb, int delimiter) const override {
    return readDelimited(out, sb, delimiter);
  }
  // Neither length nor delimiter goes out, so the text can be read back only up to a delimiter the
  // caller writes after it.
  int writeString(const char* text, int64_t length, std::streambuf* sb) const override {
    return writeExactly(sb, text, length) ? kZizFmtDone : kZizFmtBroken;
  }
  int64_t sizeOfString(const char*, int64_t length) const override { return length; }
};

// Fixed-width values; byte order chosen by the derived format.
class BinaryFormatBase : public zizValueFormat {
 public:
  // The 1 is what binaryFile() answers; zizFileDevice::formatChanged() derives m_binary from it.
  BinaryFormatBase() : zizValueFormat(1) {}

  int readChar(char& c, std::streambuf* sb) const override {
    int_type r = sb->sbumpc();
    if (Traits::eq_int_type(r, Traits::eof())) return kZizFmtEnd;
    c = Traits::to_char_type(r);
    return kZizFmtDone;
  }
  int writeChar(char c, std::streambuf* sb) const override {
    return Traits::eq_int_type(sb->sputc(c), Traits::eof()) ? kZizFmtBroken : kZizFmtDone;
  }
  int sizeOfChar(char) const override { return 1; }
  int readInt(int32_t& v, std::streambuf* sb) const override {
    unsigned char b[4];
    // A value cut short counts as the end of input. v stays untouched, but the bytes of the
    // partial value are consumed.
    if (!readExactly(sb, reinterpret_cast<char*>(b), 4)) return kZizFmtEnd;
    v = static_cast<int32_t>(fromBytes(b, 4));
    return kZizFmtDone;
  }
  int writeInt(int32_t v, std::streambuf* sb) const override {
    unsigned char b[4];
    toBytes(static_cast<uint32_t>(v), b, 4);
    return writeExactly(sb, reinterpret_cast<char*>(b), 4) ? kZizFmtDone : kZizFmtBroken;
  }
  int sizeOfInt(int32_t) const override { return 4; }
  int readReal(double& v, std::streambuf* sb) const override {
    unsigned char b[8];
    if (!readExactly(sb, reinterpret_cast<char*>(b), 8)) return kZizFmtEnd;
    uint64_t bits = fromBytes(b, 8);
    // Copying the bit pattern keeps every double exact, including NaN and negative zero, and
    // avoids reading the integer through a pointer of the wrong type.
    std::memcpy(&v, &bits, 8);
    return kZizFmtDone;
  }
  int writeReal(double v, std::streambuf* sb) const override {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    unsigned char b[8];
    toBytes(bits, b, 8);
    return writeExactly(sb, reinterpret_cast<char*>(b), 8) ? kZizFmtDone : kZizFmtBroken;
  }
  int sizeOfReal(double) const override { return 8; }

  // Delimiter 0 reads the length-prefixed form that writeString writes.
  int readString(zizCSBuf& out, std::streambuf* sb, int delimiter) const override {
    if (delimiter != 0) return readDelimited(out, sb, delimiter);
    int32_t n = 0;
    int r = readInt(n, sb);
    if (r != kZizFmtDone) return r;
    // Without this test a negative length would pass: readCounted's loop would not run and an
    // empty text would be reported as read.
    if (n < 0) return kZizFmtBadForm;
    std::string bytes;
    if (!readCounted(sb, n, bytes)) return kZizFmtEnd;
    assignReceived(out, bytes);
    return kZizFmtDone;
  }
  int writeString(const char* text, int64_t length, std::streambuf* sb) const override {
    // The conversion comes before the prefix because the prefix counts the bytes sent, which can
    // differ from length.
    std::string bytes = outgoing(text, length);
    // The prefix is a signed 32-bit value; a longer text is refused before anything is written, so
    // the stream holds no prefix without its text.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return kZizFmtBroken;
    int r = writeInt(static_cast<int32_t>(bytes.size()), sb);
    if (r != kZizFmtDone) return r;
    return writeExactly(sb, bytes.data(), static_cast<int64_t>(bytes.size())) ? kZizFmtDone : kZizFmtBroken;
  }
  int64_t sizeOfString(const char* text, int64_t length) const override {
    // Must use the same outgoing() as writeString to match it: three converted bytes give 4 + 3 =
    // 7.
    return 4 + static_cast<int64_t>(outgoing(text, length).size());
  }

 protected:
  typedef std::streambuf::int_type int_type;
  virtual uint64_t fromBytes(const unsigned char* b, int n) const = 0;
  virtual void toBytes(uint64_t v, unsigned char* b, int n) const = 0;
  // The bytes that represent the text on the wire, and their reading back.
  virtual std::string outgoing(const char* text, int64_t length) const { return std::string(text, static_cast<size_t>(length)); }
  virtual void assignReceived(zizCSBuf& out, const std::string& bytes) const { out.assignText(bytes.c_str()); }
};

// Values in the byte order of the running machine. n is 4 or 8; anything but 4 is handled as 8.
class NativeBinaryFormat : public BinaryFormatBase {
 protected:
  uint64_t fromBytes(const unsigned char* b, int n) const override {
    uint64_t v = 0;
    if (n == 4) {
      uint32_t w;
      std::memcpy(&w, b, 4);
      // Widened without sign: -2 comes back as 0xFFFFFFFE, and readInt's cast to int32_t restores
      // the sign.
      return w;
    }
    std::memcpy(&v, b, 8);
    return v;
  }
  void toBytes(uint64_t v, unsigned char* b, int n) const override {
    if (n == 4) {
      uint32_t w = static_cast<uint32_t>(v);
      std::memcpy(b, &w, 4);
    } else {
      std::memcpy(b, &v, 8);
    }
  }
};

// Most significant byte first on any machine: 258 is written as 0, 0, 1, 2, and reading shifts
// back through 0, 0, 1 and 1 * 256 + 2 = 258.
class NetworkFormat : public BinaryFormatBase {
 protected:
  uint64_t fromBytes(const unsigned char* b, int n) const override {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[i];
    return v;
  }
  void toBytes(uint64_t v, unsigned char* b, int n) const override {
    for (int i = n - 1; i >= 0; --i) {
      b[i] = static_cast<unsigned char>(v & 0xff);
      v >>= 8;
    }
  }
  // Texts travel in the neutral code set; a text that does not convert
  // travels as it is.
  std::string outgoing(const char* text, int64_t length) const override {
    std::string native(text, static_cast<size_t>(length));
    std::vector<char> buffer(native.size() + 1);
    int rc = zizNativeToNeutral(native.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    // A positive answer is taken as the buffer size needed, and the conversion is tried once more
    // with that room. Anything but 0 after that sends the native bytes.
    if (rc > 0) {
      buffer.resize(static_cast<size_t>(rc));
      rc = zizNativeToNeutral(native.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    }
    if (rc != 0) return native;
    return std::string(buffer.data());
  }
  void assignReceived(zizCSBuf& out, const std::string& bytes) const override {
    std::vector<char> buffer(bytes.size() + 1);
    int rc = zizNeutralToNative(bytes.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    if (rc > 0) {
      buffer.resize(static_cast<size_t>(rc));
      rc = zizNeutralToNative(bytes.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    }
    // As in outgoing(), a failed conversion falls back to the bytes as they came, so the reader
    // still gets a text.
    out.assignText(rc == 0 ? buffer.data() : bytes.c_str());
  }
};

}  // namespace

int32_t zizStateBitsFor(int r) {
  switch (r) {
    case kZizFmtDone: return 0;
    case kZizFmtEnd: return kZizStateEnd;
    case kZizFmtBadForm: return kZizStateForm;
    // Any code without a case of its own counts as broken.
    default: return kZizStateBroken;
  }
}

// May answer fewer bytes than asked; zizIStream::read() passes the short count on and sets the end
// state only for none.
int64_t zizValueFormat::readBytes(char* buffer, int64_t count, std::streambuf* sb) const {
  return sb->sgetn(buffer, static_cast<std::streamsize>(count));
}

int zizValueFormat::writeBytes(const char* bytes, int64_t count, std::streambuf* sb) const {
  return writeExactly(sb, bytes, count) ? kZizFmtDone : kZizFmtBroken;
}

// With delimiter 0, "  ab cd" gives "ab" and the next call starts at "cd". With '\n', leading
// blanks stay and "ab\n\n" gives "ab", then an empty text, then kZizFmtEnd. Input that ends after
// at least one character is a complete text, so a last line needs no line end.
int zizValueFormat::readDelimited(zizCSBuf& out, std::streambuf* sb, int delimiter) {
  auto isBlank = [](int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  Traits::int_type c = sb->sgetc();
  if (delimiter == 0)
    while (!Traits::eq_int_type(c, Traits::eof()) && isBlank(c)) c = sb->snextc();
  if (Traits::eq_int_type(c, Traits::eof())) return kZizFmtEnd;
  std::string text;
  while (!Traits::eq_int_type(c, Traits::eof())) {
    if (delimiter == 0 ? isBlank(c) : Traits::to_char_type(c) == static_cast<char>(delimiter)) {
      // Takes the delimiter out of the stream; left there, the next read with it would give an
      // empty text.
      sb->sbumpc();
      break;
    }
    // Bounds the memory a missing delimiter can cost. A text of exactly kZizMaxDelimited
    // characters still passes; on one more, out is untouched and the rest stays unread.
    if (static_cast<int64_t>(text.size()) >= kZizMaxDelimited) return kZizFmtBadForm;
    text += Traits::to_char_type(c);
    c = sb->snextc();
  }
  out.assignText(text.c_str());
  return kZizFmtDone;
}

// Never destroyed: streams still format at exit (exit handlers write
// their last files), after the statics made later than them have gone.
zizValueFormat* zizTextFormat() {
  static auto* format = new TextFormat(0);
  return format;
}
// Formats exactly as zizTextFormat() does; only binaryFile() answers differently.
zizValueFormat* zizTextFormatBinary() {
  static auto* format = new TextFormat(1);
  return format;
}
zizValueFormat* zizBinaryFormat() {
  static auto* format = new NativeBinaryFormat;
  return format;
}
zizValueFormat* zizNetworkFormat() {
  static auto* format = new NetworkFormat;
  return format;
}

// ---- Device and halves ----------------------------------------------------------

zizDevice::~zizDevice() { m_open = false; }

// Clears earlier error states. A null format changes nothing, and formatChanged() is not called
// here, so zizFileDevice::attachBuf() calls it itself.
void zizDevice::open(zizValueFormat* format) {
  if (!format) return;
  m_open = true;
  m_state = 0;
  m_format = format;
}

void zizDevice::setFormat(zizValueFormat* format) {
  m_format = format;
  formatChanged(format);
}

bool zizDevice::close() {
  if (!m_open) return true;
  bool r = closeResource();
  // The device counts as closed even when closing failed: the failure is answered once, and a
  // further close() answers true.
  m_open = false;
  return r;
}

// 0 stands for the end, a failed stream and a missing buffer alike; the state tells them apart. A
// count of 0 or less leaves the state alone.
int64_t zizIStream::read(char* buffer, int64_t count) {
  if (!good() || count <= 0) return 0;
  if (!m_in) {
    setState(kZizStateBroken);
    return 0;
  }
  int64_t n = fmt()->readBytes(buffer, count, m_in);
  if (n <= 0) {
    setState(kZizStateEnd);
    return 0;
  }
  return n;
}

void zizIStream::readLine(zizCSBuf& out, int delimiter) {
  if (!good()) return;
  if (!m_in) return setState(kZizStateBroken);
  record(fmt()->readString(out, m_in, delimiter));
}

// Delimiter 0 depends on the format: a blank-separated word in text, a length-prefixed string in
// the binary formats.
void zizIStream::readWord(zizCSBuf& out) { readLine(out, 0); }

void zizIStream::readChar(char& c) {
  if (!good()) return;
  if (!m_in) return setState(kZizStateBroken);
  record(fmt()->readChar(c, m_in));
}

void zizIStream::readInt(int32_t& v) {
  if (!good()) return;
  if (!m_in) return setState(kZizStateBroken);
  record(fmt()->readInt(v, m_in));
}

void zizIStream::readReal(double& v) {
  if (!good()) return;
  if (!m_in) return setState(kZizStateBroken);
  record(fmt()->readReal(v, m_in));
}

// Leaves this stream in the end state after a full copy. A failed write shows only in the state of
// out, so check both.
void zizIStream::copyTo(zizOStream& out) {
  char buffer[1024];
  for (;;) {
    int64_t n = read(buffer, sizeof buffer);
    if (n == 0) break;
    out.write(buffer, n);
  }
}

// Returns from the calling method, so it fits only void methods and must stand as a statement of
// its own. A good stream without a buffer becomes broken.
#define ZIZ_OUT_GUARD()                              \
  if (!good()) return;                               \
  if (!m_out) return setState(kZizStateBroken)

void zizOStream::write(const char* bytes, int64_t count) {
  // Stands before the guard so that an empty write does not mark a stream without a buffer as
  // broken.
  if (count <= 0) return;
  ZIZ_OUT_GUARD();
  record(fmt()->writeBytes(bytes, count, m_out));
}

void zizOStream::writeChar(char c) {
  ZIZ_OUT_GUARD();
  record(fmt()->writeChar(c, m_out));
}

void zizOStream::writeValue(int32_t v) {
  ZIZ_OUT_GUARD();
  record(fmt()->writeInt(v, m_out));
}

void zizOStream::writeReal(double v) {
  ZIZ_OUT_GUARD();
  record(fmt()->writeReal(v, m_out));
}

void zizOStream::writeText(const char* text) {
  ZIZ_OUT_GUARD();
  // Null is written as an empty text, which in the binary formats still puts out a zero length
  // prefix.
  const char* t = text ? text : "";
  record(fmt()->writeString(t, static_cast<int64_t>(std::strlen(t)), m_out));
}

void zizOStream::writeBuf(const zizCSBuf& text) {
  ZIZ_OUT_GUARD();
  record(fmt()->writeString(text.c_str(), text.bytes(), m_out));
}

#undef ZIZ_OUT_GUARD

// Does not ask good(), so bytes buffered before a failure can still be written out.
void zizOStream::flush() {
  if (m_out && m_out->pubsync() == -1) setState(kZizStateBroken);
}

zizOStream& zizOStream::apply(Manipulator m) {
  if (good() && m) m(*this);
  return *this;
}

zizOStream& zizFlush(zizOStream& s) {
  s.flush();
  return s;
}

zizOStream& zizEndLine(zizOStream& s) {
  s.writeChar('\n');
  return zizFlush(s);
}

// A half that is not good keeps its old buffer and format; clear its state first, as
// openDescriptor() does.
void zizStreamAttach(zizIStream& half, std::streambuf* sb, zizValueFormat* format) {
  if (!half.good()) return;
  half.setInBuffer(sb);
  half.open(format);
}

void zizStreamAttach(zizOStream& half, std::streambuf* sb, zizValueFormat* format) {
  if (!half.good()) return;
  half.setOutBuffer(sb);
  half.open(format);
}

void zizIOStream::attach(std::streambuf* sb, zizValueFormat* format) {
  if (!good()) return;
  setInBuffer(sb);
  setOutBuffer(sb);
  open(format);
}

// ---- File streams -------------------------------------------------------------------

zizFileStreamBuf::zizFileStreamBuf(int fd, bool owns, int size)
    : zizBufBase(size), gensbuf(size), m_fd(fd), m_owns(owns) {}

zizFileStreamBuf::~zizFileStreamBuf() { closeFile(); }

bool zizFileStreamBuf::closeFile() {
  // Written out while the descriptor is still valid. m_fd is then dropped even if closing failed,
  // so the destructor's second call closes nothing; a descriptor not owned stays open for its
  // owner.
  bool ok = sync() == 0;
  if (m_owns && m_fd >= 0 && ::close(m_fd) != 0) ok = false;
  m_fd = -1;
  return ok;
}

int64_t zizFileStreamBuf::readSome(char* buffer, int64_t n) {
  int64_t r = zizReadHandle(m_fd, buffer, n);
  // End of file and error both become -1, so callers cannot tell them apart here.
  return r > 0 ? r : -1;
}

int64_t zizFileStreamBuf::writeSome(const char* bytes, int64_t n) {
  int64_t r = zizWriteHandle(m_fd, bytes, n);
  if (r < 0) return -1;
  // Counts the bytes actually taken, which may be fewer than n, and only while write-behind is on.
  if (m_writeBehind && (m_unstarted += r) >= kZizWriteBehindStep) {
    // Only starts the write-out of what is dirty; a failure here is seen
    // by the writer's own sync.
    (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    m_unstarted = 0;
  }
  return r;
}

bool zizFileStreamBuf::makeGetArea() {
  bool fresh = !m_getArea;
  bool ok = gensbuf::makeGetArea();
  // An empty put area sends the next write through overflow(), which gives back the read-ahead
  // before anything is written.
  if (ok && fresh) setp(m_putArea, m_putArea);
  return ok;
}

bool zizFileStreamBuf::makePutArea() {
  bool fresh = !m_putArea;
  bool ok = gensbuf::makePutArea();
  if (ok && fresh) setp(m_putArea, m_putArea);
  return ok;
}

void zizFileStreamBuf::dropReadAhead() {
  if (!m_getArea) return;
  // The descriptor stands past what the reader has consumed. With 4096 bytes read ahead and 100
  // taken, 3996 are unread, and moving back by that puts the next write at byte 100.
  int64_t unread = egptr() - gptr();
  if (unread > 0) lseek(m_fd, -unread, SEEK_CUR);
  setg(m_getArea, m_getArea, m_getArea);
}

std::streamsize zizFileStreamBuf::xsgetn(char* s, std::streamsize n) {
  if (n <= 0) return 0;
  std::streamsize done = 0;
  // Buffered bytes come first, as they precede whatever the descriptor delivers next.
  if (gptr() != nullptr && gptr() < egptr()) {
    done = std::min<std::streamsize>(n, egptr() - gptr());
    std::memcpy(s, gptr(), static_cast<size_t>(done));
    gbump(static_cast<int>(done));
  }
  // Large remainders skip the buffer and its extra copy. With a 4096-byte buffer, 1000 bytes in it
  // and 10000 asked for, 9000 are read straight into s; once less than a full buffer is missing,
  // the base class fetches the tail through underflow().
  if (n - done >= bufferSize() && m_fd >= 0) {
    // Pending output goes out first, since it belongs before the current position and reading
    // would move that position.
    if (pptr() > pbase() && sync() != 0) return done;
    while (n - done >= bufferSize()) {
      const int64_t got = readAll(s + done, n - done);
      if (got < 0) return done;
      done += static_cast<std::streamsize>(got);
    }
  }
  return done + std::streambuf::xsgetn(s + done, n - done);
}

std::streamsize zizFileStreamBuf::xsputn(const char* s, std::streamsize n) {
  if (n < bufferSize() || m_fd < 0) return std::streambuf::xsputn(s, n);
  // The order matters: give back the read-ahead, write out older buffered bytes, then write s
  // directly. Otherwise the new bytes would land at the wrong offset or ahead of earlier ones.
  dropReadAhead();
  if (pptr() > pbase() && sync() != 0) return 0;
  std::streamsize done = 0;
  while (done < n) {
    const int64_t put = writeAll(s + done, n - done);
    // The answer is the count written so far; writeExactly() sees it is short and reports failure.
    if (put < 0) break;
    done += static_cast<std::streamsize>(put);
  }
  return done;
}

zizFileStreamBuf::int_type zizFileStreamBuf::underflow() {
  if (gptr() && gptr() < egptr()) return Traits::to_int_type(*gptr());
  // Changing from writing to reading: if the pending bytes cannot be written, the read fails
  // rather than go on from a wrong position.
  if (pptr() > pbase() && sync() != 0) return Traits::eof();
  return zizIStreamBuf::underflow();
}

zizFileStreamBuf::int_type zizFileStreamBuf::overflow(int_type c) {
  dropReadAhead();
  return zizOStreamBuf::overflow(c);
}

int zizFileStreamBuf::sync() {
  int r = zizOStreamBuf::sync();
  // Emptied again so that a write after later reads passes through overflow() and its
  // dropReadAhead().
  if (m_putArea) setp(m_putArea, m_putArea);
  return r;
}

zizFileStreamBuf::pos_type zizFileStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode) {
  // Writing out and giving back read-ahead first bring the descriptor to the position the user
  // sees; only then is an offset from SEEK_CUR right.
  if (m_fd < 0 || sync() != 0) return pos_type(off_type(-1));
  dropReadAhead();
  int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
  off_t r = lseek(m_fd, static_cast<off_t>(off), whence);
  return pos_type(off_type(r));
}

zizFileStreamBuf::pos_type zizFileStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

zizFileDevice::~zizFileDevice() { close(); }

bool zizFileDevice::open(const char* name, int mode, zizValueFormat* format) {
  if (!name || !(mode & (kZizIn | kZizOut))) return false;
  int flags = O_CLOEXEC;
  bool in = mode & kZizIn, out = mode & kZizOut;
  flags |= in && out ? O_RDWR : out ? O_WRONLY : O_RDONLY;
  if (out && !(mode & kZizNoCreate)) flags |= O_CREAT;
  // Plain output empties the file; kZizIn, kZizAppend or kZizAtEnd keeps its content unless
  // kZizTruncate is given too.
  if (out && ((mode & kZizTruncate) || !(mode & (kZizIn | kZizAppend | kZizAtEnd)))) flags |= O_TRUNC;
  if (mode & kZizAppend) flags |= O_APPEND;
  // O_EXCL needs O_CREAT to take effect, so this creates the file even under kZizNoCreate, and
  // fails when the name exists.
  if (out && (mode & kZizNoReplace)) flags |= O_CREAT | O_EXCL;
  int fd = ::open(name, flags, 0666);
  if (fd < 0) return false;
  // Moves to the end once, at opening, whereas O_APPEND does so before each write.
  if ((mode & kZizAtEnd) && lseek(fd, 0, SEEK_END) < 0) {
    ::close(fd);
    return false;
  }
  return openDescriptor(fd, name, mode, format);
}

bool zizFileDevice::openMode(const char* name, zizValueFormat* format, bool exclusive) {
  return open(name, exclusive ? 0x53 : 0x13, format);
}

bool zizFileDevice::openDescriptor(int fd, const char* name, int mode, zizValueFormat* format) {
  if (fd < 0) return false;
  // Only a valid descriptor replaces the current file, so a failed open() leaves it in use. The
  // state is cleared next because attach() refuses a stream that is not good. The new buffer owns
  // fd and closes it.
  close();
  clearState(kZizStateEnd | kZizStateForm | kZizStateBroken);
  m_buf = new zizFileStreamBuf(fd, true);
  m_mode = mode & (kZizIn | kZizOut);
  m_name.assignText(name ? name : "");
  attachBuf(m_buf, format);
  return true;
}

void zizFileDevice::attachBuf(std::streambuf* sb, zizValueFormat* format) {
  if (!format) format = zizTextFormat();
  attach(sb, format);
  formatChanged(format);
}

void zizFileDevice::formatChanged(zizValueFormat* format) { m_binary = format && format->binaryFile() == 1; }

bool zizFileDevice::closeFile() {
  bool ok = true;
  if (m_buf) {
    // Closed explicitly before the delete, since the destructor could not report a failed
    // write-out.
    ok = m_buf->closeFile();
    delete m_buf;
  }
  m_buf = nullptr;
  // Both halves must forget the deleted buffer; a later read or write then finds null and marks
  // the stream broken.
  setInBuffer(nullptr);
  setOutBuffer(nullptr);
  m_mode = 0;
  m_name = zizCSBuf::empty();
  return ok;
}

// Not a pure query: seekoff() writes out pending output and drops the read-ahead on the way.
int64_t zizFileDevice::tell() {
  if (!m_buf) return -1;
  return static_cast<int64_t>(m_buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in | std::ios_base::out));
}

void zizFileDevice::seek(int64_t position) {
  if (!m_buf || m_buf->pubseekpos(position, std::ios_base::in | std::ios_base::out) == std::streampos(-1))
    return setState(kZizStateBroken);
  // Only the end state is lifted, as there may be data at the new position; bad form and broken
  // stay.
  clearState(kZizStateEnd);
}

void zizFileDevice::seekBy(int64_t offset, std::ios_base::seekdir origin) {
  if (!m_buf || m_buf->pubseekoff(offset, origin, std::ios_base::in | std::ios_base::out) == std::streampos(-1))
    return setState(kZizStateBroken);
  clearState(kZizStateEnd);
}

zizOSHandle zizFileDevice::readHandle() {
  if (!(m_mode & kZizIn) || !m_buf) return kZizNoHandle;
  m_buf->pubsync();
  return m_buf->fd();
}

zizOSHandle zizFileDevice::writeHandle() {
  if (!(m_mode & kZizOut) || !m_buf) return kZizNoHandle;
  // Earlier buffered output goes out first, so that bytes the caller writes to the descriptor come
  // after it.
  m_buf->pubsync();
  return m_buf->fd();
}

// ---- Connections and channels --------------------------------------------------------

std::streambuf* zizConnection::beginInput() {
  std::streambuf* sb = inputBuffer();
  // Busy only when there is a buffer: after a null answer no endInput() is due. Input and output
  // share this one flag.
  if (sb) m_busy = true;
  return sb;
}

void zizConnection::endInput() {
  m_busy = false;
  releaseInput();
}

std::streambuf* zizConnection::beginOutput() {
  std::streambuf* sb = outputBuffer();
  if (sb) m_busy = true;
  return sb;
}

void zizConnection::endOutput() {
  m_busy = false;
  releaseOutput();
}

zizChannel::~zizChannel() { delete m_source; }

void zizChannel::attach(zizConnection* owner, zizValueFormat* format) {
  delete m_source;  // made for the previous owner
  m_source = nullptr;
  m_sourceOwner = nullptr;
  m_owner = owner;
  zizStreamAttach(*this, owner ? owner->buffer() : nullptr, format);
  m_flag = false;
}

void zizChannel::setTimeout(const zizTimeStamp& t) {
  m_timeout = t;
  if (m_owner) m_owner->setTimeout(t);
}

// Reads from the connection's buffer, not the one attached to the stream, and answers the code
// without recording it in the stream's state. Each successful beginInput() is matched by
// endInput(), whatever the read gave.
int zizChannel::readAt(zizCSBuf& out, int delimiter) {
  std::streambuf* sb = m_owner ? m_owner->beginInput() : nullptr;
  if (!sb) return kZizFmtNoInput;
  int r = fmt()->readString(out, sb, delimiter);
  m_owner->endInput();
  return r;
}

bool zizChannel::zizTimedWait(const zizTimeStamp& limit) {
  if (!m_owner) return false;
  // The source is made on first use and kept while the owner stays the same. A null source is
  // remembered too, so the owner is not asked again.
  if (m_sourceOwner != m_owner) {
    delete m_source;
    m_source = m_owner->newEventSource();
    m_sourceOwner = m_owner;
  }
  if (!m_source) return false;
  // Does not own the source, which must outlive this wait for the next call.
  zizWaitable waitable(m_source);
  if (m_pollStep.isInfinite()) return zizWaitEvent(waitable, limit);
  int64_t steps;
  zizTimeStamp each = m_pollStep;
  if (limit.isInfinite()) {
    // -1 never counts down, so only input or keepWaiting() ends the loop.
    steps = -1;
  } else if (zizTimeStamp::compare(m_pollStep, limit)) {
    steps = 1;
    each = limit;
  } else {
    // If ratio() answers 3, up to four waits of m_pollStep follow, with keepWaiting() asked three
    // times between them; after the last it is not asked.
    steps = zizTimeStamp::ratio(limit, m_pollStep) + 1;
  }
  for (;;) {
    if (zizWaitEvent(waitable, each)) return true;
    if (steps > 0 && --steps == 0) return false;
    if (!keepWaiting()) return false;
  }
}

void zizChannelPair::attach(zizConnection* owner, zizValueFormat* format) {
  zizChannel::attach(owner, format);
  // Input and output share the owner's single buffer. Without an owner, writes find null and mark
  // the stream broken.
  setOutBuffer(owner ? owner->buffer() : nullptr);
}
