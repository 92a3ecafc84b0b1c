// Streams, devices and value formats.
//
// A stream is a device (state shared by its input and output halves, a
// virtual base) plus the stream buffer each half reads or writes, and a
// value format that decides how characters, integers, reals and strings
// look in the buffer: text, native binary, or network byte order. Every
// value written by a format reads back through the same format.
//
// Nothing throws: a failed operation sets state bits, after which the
// stream does nothing until its owner replaces it.
#pragma once

#include <cstdint>
#include <streambuf>

#include "basictk/baselib/ziz_error.h"
#include "basictk/baselib/ziz_gensbuf.h"
#include "basictk/baselib/ziz_os.h"
#include "basictk/baselib/ziz_string.h"

// Results of the value-format operations.
enum : int {
  kZizFmtDone = 0,
  kZizFmtEnd = 2,        // nothing, or not enough, could be read
  kZizFmtBroken = 3,     // write failure or broken buffer
  kZizFmtBadForm = 4,    // the data did not have the expected form
  kZizFmtNoInput = 5,    // a channel whose owner gave no input buffer
};

// The longest text value one delimited read gives (readLine, readWord);
// longer text ends the read with kZizFmtBadForm, the rest left unread.
enum : int64_t { kZizMaxDelimited = int64_t{1} << 22 };

// Device state bits.
enum : int32_t {
  kZizStateEnd = 1,
  kZizStateForm = 2,
  kZizStateBroken = 4,
};

// State bits for a format result (0 for kZizFmtDone).
int32_t zizStateBitsFor(int formatResult);

class zizValueFormat {
 public:
  explicit zizValueFormat(int binaryFile) : m_binaryFile(binaryFile) {}
  virtual ~zizValueFormat() = default;
  zizValueFormat(const zizValueFormat&) = delete;
  zizValueFormat& operator=(const zizValueFormat&) = delete;

  // 1: a file stream using this format must be in binary mode.
  int binaryFile() const { return m_binaryFile; }

  virtual int64_t readBytes(char* buffer, int64_t count, std::streambuf* sb) const;  // bytes read
  virtual int writeBytes(const char* bytes, int64_t count, std::streambuf* sb) const;
  virtual int readChar(char& c, std::streambuf* sb) const = 0;
  virtual int writeChar(char c, std::streambuf* sb) const = 0;
  virtual int sizeOfChar(char c) const = 0;
  virtual int readInt(int32_t& v, std::streambuf* sb) const = 0;
  virtual int writeInt(int32_t v, std::streambuf* sb) const = 0;
  virtual int sizeOfInt(int32_t v) const = 0;
  virtual int readReal(double& v, std::streambuf* sb) const = 0;
  virtual int writeReal(double v, std::streambuf* sb) const = 0;
  virtual int sizeOfReal(double v) const = 0;
  // Delimiter 0: the next value (text: a white-space separated word;
  // binary and network: a string as writeString wrote it). Any other
  // delimiter: the text up to it (consumed), or to the end of the buffer.
  virtual int readString(zizCSBuf& out, std::streambuf* sb, int delimiter) const = 0;
  virtual int writeString(const char* text, int64_t length, std::streambuf* sb) const = 0;
  virtual int64_t sizeOfString(const char* text, int64_t length) const = 0;

 protected:
  // The delimited read of the text format: skips white space first when the
  // delimiter is 0; 2 at the end of the buffer, 4 past kZizMaxDelimited.
  static int readDelimited(zizCSBuf& out, std::streambuf* sb, int delimiter);

 private:
  int m_binaryFile;
};

// The four shared formats, made on first use, alive until the process ends.
zizValueFormat* zizTextFormat();        // text
zizValueFormat* zizTextFormatBinary();  // text, binary file mode
zizValueFormat* zizBinaryFormat();      // host byte order; strings length-prefixed
zizValueFormat* zizNetworkFormat();     // big-endian; strings length-prefixed, neutral code set

// The state shared by a stream's halves.
class zizDevice : public zizObject {
 public:
  zizDevice() = default;
  virtual ~zizDevice();  // concrete devices close themselves first
  zizDevice(const zizDevice&) = delete;
  zizDevice& operator=(const zizDevice&) = delete;

  virtual bool query(int) { return false; }
  // Closes the concrete resource; true when it closed cleanly.
  virtual bool closeResource() { return true; }
  virtual void formatChanged(zizValueFormat*) {}

  void open(zizValueFormat* format);  // null changes nothing
  void setFormat(zizValueFormat* format);
  bool close();                       // closeResource once; true when already closed
  zizDevice* isGood() { return m_open && m_state == 0 ? this : nullptr; }
  bool good() const { return m_state == 0; }
  bool isOpen() const { return m_open; }
  int32_t state() const { return m_state; }
  void setState(int32_t bits) { m_state |= bits; }
  void clearState(int32_t bits) { m_state &= ~bits; }
  zizValueFormat* format() const { return m_format; }
  void* ownerWord() const { return m_ownerWord; }
  void setOwnerWord(void* w) { m_ownerWord = w; }

 protected:
  // The format in use, never null (the text format when none was set).
  zizValueFormat* fmt() const { return m_format ? m_format : zizTextFormat(); }
  // Records a format result in the state; answers the result.
  int record(int result) {
    m_state |= zizStateBitsFor(result);
    return result;
  }

 private:
  void* m_ownerWord = nullptr;
  zizValueFormat* m_format = nullptr;
  bool m_open = false;
  int32_t m_state = 0;
};

class zizOStream;

class zizIStream : public virtual zizDevice {
 public:
  zizIStream() = default;
  std::streambuf* inBuffer() const { return m_in; }
  void setInBuffer(std::streambuf* sb) { m_in = sb; }

  int64_t read(char* buffer, int64_t count);  // 0 bytes sets the end bit
  void readLine(zizCSBuf& out, int delimiter = '\n');
  void readWord(zizCSBuf& out);  // the next string value (delimiter 0)
  void readChar(char& c);
  void readInt(int32_t& v);
  void readReal(double& v);
  void copyTo(zizOStream& out);  // pieces of 1024 bytes until a read gives 0

 protected:
  std::streambuf* m_in = nullptr;
};

class zizOStream : public virtual zizDevice {
 public:
  typedef zizOStream& (*Manipulator)(zizOStream&);

  zizOStream() = default;
  std::streambuf* outBuffer() const { return m_out; }
  void setOutBuffer(std::streambuf* sb) { m_out = sb; }

  void write(const char* bytes, int64_t count);
  void writeChar(char c);
  void writeValue(int32_t v);
  void writeReal(double v);
  void writeText(const char* text);
  void writeBuf(const zizCSBuf& text);
  zizOStream& apply(Manipulator m);
  void flush();

 protected:
  std::streambuf* m_out = nullptr;
};

zizOStream& zizFlush(zizOStream& s);    // syncs the half's buffer
zizOStream& zizEndLine(zizOStream& s);  // a line feed, then zizFlush

// The half uses the buffer; the device is opened with the format.
void zizStreamAttach(zizIStream& half, std::streambuf* sb, zizValueFormat* format);
void zizStreamAttach(zizOStream& half, std::streambuf* sb, zizValueFormat* format);

class zizIOStream : public zizIStream, public zizOStream {
 public:
  zizIOStream() = default;
  void attach(std::streambuf* sb, zizValueFormat* format);
};

// Ends of streams that a child process can use directly.
class zizReadEnd {
 public:
  virtual ~zizReadEnd() = default;
  virtual zizOSHandle readHandle() = 0;  // -1 when there is none
};
class zizWriteEnd {
 public:
  virtual ~zizWriteEnd() = default;
  virtual zizOSHandle writeHandle() = 0;
};

// A stream buffer over a file descriptor with seeking; reads see earlier
// writes. Owns the descriptor when asked.
class zizFileStreamBuf : public gensbuf {
 public:
  zizFileStreamBuf(int fd, bool owns, int size = 4096);
  ~zizFileStreamBuf() override;
  int fd() const { return m_fd; }
  bool closeFile();  // writes out, closes; false when either failed

  int64_t readSome(char* buffer, int64_t n) override;
  int64_t writeSome(const char* bytes, int64_t n) override;
  // For a file its writer syncs when done: the kernel starts writing out
  // every kZizWriteBehindStep bytes written, so that the sync waits only
  // for the last of them.
  void setWriteBehind(bool on) { m_writeBehind = on; }

 protected:
  // After what the buffer holds, a request of a whole buffer or more is
  // read from the file straight into the caller's memory.
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  // Likewise a write of a whole buffer or more goes to the file at once,
  // after what waits in the buffer, instead of a buffer at a time.
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type underflow() override;
  int_type overflow(int_type c) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
  // The put area stays closed between writes, so that the first write
  // after a read goes through overflow and drops the read-ahead.
  bool makeGetArea() override;
  bool makePutArea() override;

 private:
  void dropReadAhead();
  int m_fd;
  bool m_owns;
  bool m_writeBehind = false;
  int64_t m_unstarted = 0;  // bytes written since the last write-out began
};

inline constexpr int64_t kZizWriteBehindStep = int64_t{8} << 20;

// Mode bits of zizFileDevice::open.
enum : int {
  kZizIn = 0x01,
  kZizOut = 0x02,
  kZizAtEnd = 0x04,
  kZizAppend = 0x08,
  kZizTruncate = 0x10,
  kZizNoCreate = 0x20,
  kZizNoReplace = 0x40,  // fails when the file exists
  kZizBinary = 0x80,
};

class zizFileDevice : public zizIOStream, public zizReadEnd, public zizWriteEnd {
 public:
  zizFileDevice() = default;
  ~zizFileDevice() override;

  // A read-only open never creates the file; an output open without
  // kZizIn, kZizAppend or kZizAtEnd truncates. Null format: text.
  bool open(const char* name, int mode, zizValueFormat* format);
  // Read, write, truncate; with the exclusive flag also no-replace.
  bool openMode(const char* name, zizValueFormat* format, bool exclusive);
  // Takes over an open descriptor (for example from zizPath::makeTempName).
  bool openDescriptor(int fd, const char* name, int mode, zizValueFormat* format);
  void attachBuf(std::streambuf* sb, zizValueFormat* format);
  void formatChanged(zizValueFormat* format) override;
  bool closeResource() override { return closeFile(); }
  bool closeFile();
  // See zizFileStreamBuf::setWriteBehind; for an open file.
  void setWriteBehind(bool on) {
    if (m_buf != nullptr) m_buf->setWriteBehind(on);
  }

  int64_t tell();
  void seek(int64_t position);
  void seekBy(int64_t offset, std::ios_base::seekdir origin);

  zizOSHandle readHandle() override;
  zizOSHandle writeHandle() override;
  const zizCSBuf& fileName() const { return m_name; }
  int mode() const { return m_mode; }
  bool binaryMode() const { return m_binary; }

 private:
  zizFileStreamBuf* m_buf = nullptr;
  int m_mode = 0;
  bool m_binary = false;
  zizCSBuf m_name;
};

class zizEventSource;

// The owner of a channel: holds the real source or sink and its buffer.
class zizConnection {
 public:
  zizConnection() = default;
  virtual ~zizConnection() = default;
  zizConnection(const zizConnection&) = delete;
  zizConnection& operator=(const zizConnection&) = delete;

  virtual std::streambuf* beginInput();  // inputBuffer; busy when it answers one
  virtual void endInput();
  // A new event source (the caller owns it) for waiting until input is
  // available; null when the connection cannot be waited for.
  virtual zizEventSource* newEventSource() = 0;
  virtual std::streambuf* beginOutput();
  virtual void endOutput();
  virtual void setTimeout(const zizTimeStamp&) {}
  virtual zizTimeStamp timeout() const { return zizTimeStamp::infinite(); }
  virtual bool timedOut() const { return false; }

  std::streambuf* buffer() const { return m_buffer; }
  void setBuffer(std::streambuf* sb) {
    m_buffer = sb;
    m_closed = false;
  }
  bool busy() const { return m_busy; }
  bool closed() const { return m_closed; }
  void setClosed(bool c) { m_closed = c; }

 protected:
  virtual std::streambuf* inputBuffer() = 0;
  virtual void releaseInput() = 0;
  virtual std::streambuf* outputBuffer() = 0;
  virtual void releaseOutput() = 0;

 private:
  std::streambuf* m_buffer = nullptr;
  bool m_busy = false;
  bool m_closed = false;
};

// An input stream over a connection's buffer, with a time-out and a poll step.
class zizChannel : public zizIStream {
 public:
  zizChannel() = default;
  ~zizChannel() override;

  virtual bool keepWaiting() { return true; }

  void attach(zizConnection* owner, zizValueFormat* format);
  zizConnection* owner() const { return m_owner; }
  void setTimeout(const zizTimeStamp& t);
  zizTimeStamp timeout() const { return m_timeout; }
  void setPollStep(const zizTimeStamp& t) { m_pollStep = t; }
  zizTimeStamp pollStep() const { return m_pollStep; }

  // Reads a string through the device's format from the owner's input
  // buffer; kZizFmtNoInput when the owner gives none.
  int readAt(zizCSBuf& out, int delimiter);
  // Waits until the owner has input or the limit passes.
  bool zizTimedWait(const zizTimeStamp& limit);

 private:
  zizConnection* m_owner = nullptr;
  zizTimeStamp m_timeout = zizTimeStamp::infinite();
  bool m_flag = false;
  zizTimeStamp m_pollStep = zizTimeStamp::infinite();
  zizEventSource* m_source = nullptr;     // made for m_sourceOwner
  zizConnection* m_sourceOwner = nullptr;
};

// An input channel and an output stream over the same owner and device.
class zizChannelPair : public zizChannel, public zizOStream {
 public:
  zizChannelPair() = default;
  void attach(zizConnection* owner, zizValueFormat* format);
};
