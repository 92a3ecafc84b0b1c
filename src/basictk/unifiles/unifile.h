// Buffered universal files: what the file-access layer holds for an open
// file of a universal name. A file owns the stream its drive handed out and
// reads through a read-ahead window (VYK_UNI_BUFSIZE bytes, default 133120;
// 0 turns read-ahead off). With VYK_UNI_STATISTICS set, files are made as
// uniStatFile, which times every stream access and prints an access report
// on standard output at close ("FULL" adds a trace line per access).
//
// Settings are read once per process, on first use. A file is used by one
// thread at a time; nothing is locked.
#pragma once

#include <cstdint>

#include "basictk/baselib/ziz_os.h"
#include "basictk/baselib/ziz_string.h"

class uniStream;

constexpr int32_t kUniDefaultBufferSize = 133120;  // 130 KB

class uniBufferedFile {
 public:
  uniBufferedFile() = default;
  uniBufferedFile(const uniBufferedFile&) = delete;
  uniBufferedFile& operator=(const uniBufferedFile&) = delete;

  virtual void beforeIo(int32_t kind) {}                     // 1 read, 0 write
  virtual void afterIo(int64_t offset, int64_t size) {}
  virtual ~uniBufferedFile();                                // closes when still open
  // mode bits: 1 read, 2 write or create. Files opened for reading get a
  // window of the process's buffer size; write-only files none.
  virtual bool open(const char* name, int32_t mode);
  virtual bool close();

  // Reading at the end answers true with count 0; a failing stream read
  // answers false and leaves count unset.
  bool read(void* buffer, int64_t length, int64_t& count);
  // At most length bytes, up to and including the stop byte.
  bool readLine(char* buffer, int64_t length, char stop, int64_t& count);
  bool write(const void* buffer, int64_t length);
  bool tell(int64_t& position);
  bool seek(int64_t position);
  bool rewind() { return seek(0); }
  bool unwind();  // to the end
  // The caller's memory becomes the window (not owned); size 0: unbuffered.
  // The buffering mode is not read.
  bool setBuffer(void* memory, int32_t mode, int32_t size);

  const zizCSBuf& name() const { return m_name; }
  int64_t position() const { return m_position; }
  int64_t delivered() const { return m_delivered; }
  int32_t bufferSize() const { return m_bufferSize; }
  bool buffered() const { return m_buffer != nullptr && m_bufferSize > 0; }

 protected:
  zizCSBuf m_name;
  int64_t m_position = 0;
  int64_t m_windowStart = 0;
  int64_t m_windowEnd = 0;

 private:
  void dropBuffer();
  bool fill();  // the window from the position; false when the stream read failed
  bool unbufferedLine(char* buffer, int64_t length, char stop, int64_t& count);

  char* m_buffer = nullptr;
  int32_t m_bufferSize = 0;
  uint8_t m_ownsBuffer = 0;
  uniStream* m_stream = nullptr;
  int64_t m_delivered = 0;
  bool m_lastFill = false;  // the last fill got less than a whole window
};

// A file that records and reports its stream accesses.
class uniStatFile : public uniBufferedFile {
 public:
  uniStatFile() = default;
  ~uniStatFile() override;

  void beforeIo(int32_t kind) override;
  void afterIo(int64_t offset, int64_t size) override;
  bool open(const char* name, int32_t mode) override;
  bool close() override;

  struct Block {
    int64_t offset;
    int64_t length;
    int32_t count;
    Block* next;
  };
  struct Kind {
    Block* blocks = nullptr;  // ordered by offset, no overlaps
    int32_t operations = 0;
    int64_t highest = 0;
    int64_t bytes = 0;
  };
  const Kind& reads() const { return m_kinds[1]; }
  const Kind& writes() const { return m_kinds[0]; }
  double ioTime() const { return m_ioTime; }

  // Enters [offset, offset + size) into the list (see the report).
  static void recordRange(Block*& head, int64_t offset, int64_t size);

 private:
  void freeBlocks();
  double m_ioTime = 0;
  zizTimeStamp m_start;
  int32_t m_kind = 1;
  Kind m_kinds[2];  // [0] writes, [1] reads
};

// ---- C interface of the file-access layer's stream methods ----
// The file argument is what uni_fopen returned. A null file answers 0
// (uni_fclose: 1).
int32_t uni_open_mode(int32_t hfzMode);  // 1 -> 2, 2 -> 3, else 1
uniBufferedFile* uni_fopen(const char* name, int32_t hfzMode);
int32_t uni_fclose(uniBufferedFile* file);
int32_t uni_fread(uniBufferedFile* file, void* buffer, int64_t length, int64_t* count);
// At most length - 1 bytes and always a terminator (length 0 or less: 0).
int32_t uni_fgets(uniBufferedFile* file, char* buffer, int64_t length, int64_t* count);
int32_t uni_fwrite(uniBufferedFile* file, const void* buffer, int64_t length);
int32_t uni_fflush(uniBufferedFile* file);  // nothing to flush: 0
int32_t uni_fseek(uniBufferedFile* file, int64_t position);
int32_t uni_ftell(uniBufferedFile* file, int64_t* position);
int32_t uni_rewind(uniBufferedFile* file);
int32_t uni_unwind(uniBufferedFile* file);
int32_t uni_setbuf(uniBufferedFile* file, void* memory, int32_t mode, int32_t size);
void uni_free(void* block);  // blocks the layer hands out (malloc); null ignored

// The process's read-ahead size (VYK_UNI_BUFSIZE, read once).
int32_t uni_buffer_size();
// The size a setting text gives: its decimal value (atoi); the default for
// no text or a negative value.
int32_t uni_buffer_size_from(const char* text);
