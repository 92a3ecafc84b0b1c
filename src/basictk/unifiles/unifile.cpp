// Buffered universal files, their statistics variant and the C interface.
#include "basictk/unifiles/unifile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <vector>

#include "basictk/unifiles/unidrive.h"

namespace {

// Process-wide settings, read once.
struct Settings {
  int32_t bufferSize = kUniDefaultBufferSize;
  bool statistics = false;
  bool fullTrace = false;
};

// The function-local static is initialised once, even when several threads make the first call, so
// changes to the environment after that have no effect.
const Settings& settings() {
  static const Settings s = [] {
    Settings out;
    out.bufferSize = uni_buffer_size_from(std::getenv("VYK_UNI_BUFSIZE"));
    // Being set is enough: any value, even an empty one, turns statistics on. The trace needs
    // exactly "FULL"; "full" gives the closing report without trace lines.
    if (const char* v = std::getenv("VYK_UNI_STATISTICS")) {
      out.statistics = true;
      out.fullTrace = std::strcmp(v, "FULL") == 0;
    }
    return out;
  }();
  return s;
}

// Totals over every closed statistics file.
std::mutex g_totalsLock;
// Seconds and bytes, added up over the whole process. Both are touched only while g_totalsLock is
// held.
double g_totalIoTime = 0;
double g_totalDelivered = 0;

}  // namespace

int32_t uni_buffer_size() { return settings().bufferSize; }

// atoi stops at the first non-digit, so "64k" gives 64, and text with no leading number gives 0,
// which turns read-ahead off rather than choosing the default.
int32_t uni_buffer_size_from(const char* text) {
  if (text == nullptr) return kUniDefaultBufferSize;
  const int n = std::atoi(text);
  // A negative size means nothing sensible (and must not reach malloc).
  return n >= 0 ? n : kUniDefaultBufferSize;
}

// ---- uniBufferedFile ----

uniBufferedFile::~uniBufferedFile() {
  // The stream pointer doubles as the open flag. A uniStatFile destroyed without an explicit
  // close() prints no report, because only the base close runs here.
  if (m_stream != nullptr) uniBufferedFile::close();
}

// Answers false when no stream was obtained. The position starts at 0 without asking the stream,
// so a drive must hand out streams that stand at their start.
bool uniBufferedFile::open(const char* name, int32_t mode) {
  m_name = name ? name : "";
  m_stream = uni_open_stream(name, mode);
  if (m_stream == nullptr) return false;
  const int32_t size = uni_buffer_size();
  if (size > 0 && (mode & kUniRead)) {
    // A failed allocation leaves the file unbuffered.
    if (void* memory = std::malloc(static_cast<size_t>(size))) {
      // Ownership is marked after setBuffer, since that call goes through dropBuffer, which clears
      // the flag. In the other order the block would never be freed.
      setBuffer(memory, 0, size);
      m_ownsBuffer = 1;
    }
  }
  m_delivered = 0;
  m_position = 0;
  return true;
}

// Frees only memory that open() allocated; a caller's block from setBuffer is just forgotten.
// Emptying the window makes the next buffered read fill afresh.
void uniBufferedFile::dropBuffer() {
  if (m_ownsBuffer) std::free(m_buffer);
  m_ownsBuffer = 0;
  m_buffer = nullptr;
  m_windowStart = 0;
  m_windowEnd = 0;
}

bool uniBufferedFile::setBuffer(void* memory, int32_t, int32_t size) {
  // The stream sits at the window end; without this window the next
  // stream access must start at the file's position.
  if (m_stream != nullptr && buffered() && m_windowEnd != m_windowStart) m_stream->seek(m_position);
  dropBuffer();
  m_bufferSize = size > 0 ? size : 0;
  if (m_bufferSize != 0) m_buffer = static_cast<char*>(memory);
  return true;
}

// The stream is closed explicitly before the delete because the uniStream destructor reaches only
// the base close. With no stream this does nothing harmful and still answers true.
bool uniBufferedFile::close() {
  if (m_stream != nullptr) m_stream->closeIfOpen();
  dropBuffer();
  delete m_stream;
  m_stream = nullptr;
  return true;
}

// Reads at wherever the stream stands, so the stream must already be at m_position. That holds
// when the window is used up or the position lies outside it; seek() and write() restore the
// stream to keep it so. A short read counts as the end of the data.
bool uniBufferedFile::fill() {
  int64_t got = 0;
  beforeIo(1);
  if (!m_stream->read(m_buffer, m_bufferSize, got)) return false;
  afterIo(m_position, got);
  m_windowStart = m_position;
  m_windowEnd = m_position + got;
  m_lastFill = got != m_bufferSize;
  return true;
}

// Buffered reads copy what the window holds, then refill until the goal or a short fill. With a
// 10-byte window at position 0, asking for 25 bytes of an 18-byte file fills 10, copies 10, fills
// 8, copies 8 and answers count 18.
bool uniBufferedFile::read(void* buffer, int64_t length, int64_t& count) {
  if (m_stream == nullptr || length < 0 || (buffer == nullptr && length > 0)) return false;
  char* out = static_cast<char*>(buffer);
  if (!buffered()) {
    int64_t got = 0;
    beforeIo(1);
    if (!m_stream->read(out, length, got)) return false;
    afterIo(m_position, got);
    m_position += got;
    m_delivered += got;
    count = got;
    return true;
  }
  const int64_t goal = m_position + length;
  int64_t copied = 0;
  // Cleared on every call, so an end met by an earlier read does not stop this one from trying the
  // stream again.
  m_lastFill = false;
  for (;;) {
    const int64_t end = std::min(m_windowEnd, goal);
    if (m_position >= m_windowStart && end > m_position) {
      std::memcpy(out + copied, m_buffer + (m_position - m_windowStart), end - m_position);
      copied += end - m_position;
      m_position = end;
    }
    // Tested after the copy, so the bytes of a short last fill are still delivered before the loop
    // ends.
    if (m_lastFill || m_position >= goal) break;
    if (!fill()) return false;
  }
  count = copied;
  m_delivered += copied;
  return true;
}

// Reads one byte at a time so that the stream never runs past the stop byte; there is no window to
// keep surplus bytes in. The whole line is reported to afterIo as one access.
bool uniBufferedFile::unbufferedLine(char* buffer, int64_t length, char stop, int64_t& count) {
  int64_t n = 0;
  beforeIo(1);
  while (n < length) {
    int64_t got = 0;
    if (!m_stream->read(buffer + n, 1, got)) return false;
    if (got == 0) break;
    if (buffer[n++] == stop) break;
  }
  afterIo(m_position, n);
  m_position += n;
  m_delivered += n;
  count = n;
  return true;
}

bool uniBufferedFile::readLine(char* buffer, int64_t length, char stop, int64_t& count) {
  if (m_stream == nullptr || length < 0 || (buffer == nullptr && length > 0)) return false;
  if (!buffered()) return unbufferedLine(buffer, length, stop, count);
  const int64_t goal = m_position + length;
  int64_t copied = 0;
  bool metStop = false;
  m_lastFill = false;
  for (;;) {
    const int64_t end = std::min(m_windowEnd, goal);
    if (m_position >= m_windowStart && end > m_position) {
      const char* from = m_buffer + (m_position - m_windowStart);
      int64_t n = end - m_position;
      if (const void* hit = std::memchr(from, stop, static_cast<size_t>(n))) {
        // The +1 takes the stop byte along: in "ab\ncd" with stop '\n' the hit is at index 2, so 3
        // bytes are copied and the next read starts at 'c'.
        n = static_cast<const char*>(hit) - from + 1;
        metStop = true;
      }
      std::memcpy(buffer + copied, from, n);
      copied += n;
      m_position += n;
    }
    if (metStop || m_lastFill || m_position >= goal) break;
    if (!fill()) return false;
  }
  count = copied;
  m_delivered += copied;
  return true;
}

// Writes go straight through to the stream, and the window is only patched. With window [100, 200)
// and position 190, writing 20 bytes patches 190 to 199 and leaves the position at 210, outside
// the window. Writing 5 leaves it at 195, so the stream must go back to 200.
bool uniBufferedFile::write(const void* buffer, int64_t length) {
  if (m_stream == nullptr || length < 0 || (buffer == nullptr && length > 0)) return false;
  const bool windowed = buffered();
  if (windowed) {
    // Later reads of the window see the new bytes.
    const int64_t from = std::max(m_position, m_windowStart);
    const int64_t to = std::min(m_position + length, m_windowEnd);
    if (from < to)
      std::memcpy(m_buffer + (from - m_windowStart),
                  static_cast<const char*>(buffer) + (from - m_position), to - from);
    if (!m_stream->seek(m_position)) return false;
  }
  beforeIo(0);
  if (!m_stream->write(buffer, length)) return false;
  afterIo(m_position, length);
  m_position += length;
  // The next fill reads at the stream's position: when the position is
  // still inside the window that must be the window end again.
  if (windowed && m_position >= m_windowStart && m_position < m_windowEnd &&
      !m_stream->seek(m_windowEnd))
    return false;
  return true;
}

bool uniBufferedFile::tell(int64_t& position) {
  if (m_stream == nullptr) return false;
  // With a window the stream usually stands ahead of the reader, so its own position would be the
  // wrong answer.
  if (buffered()) {
    position = m_position;
    return true;
  }
  return m_stream->tell(position);
}

// Keeps the rule that fill() depends on: while the position is inside the window the stream stands
// at the window end, otherwise at the position itself. A move within the window therefore needs no
// stream access.
bool uniBufferedFile::seek(int64_t target) {
  if (m_stream == nullptr) return false;
  if (!buffered()) {
    if (!m_stream->seek(target)) return false;
    m_position = target;
    return true;
  }
  if (target == m_position) return true;
  // The window end itself counts as outside. Nothing is left to copy there, and the stream must
  // stand exactly at that point for the next fill.
  const bool targetIn = target >= m_windowStart && target < m_windowEnd;
  const bool hereIn = m_position >= m_windowStart && m_position < m_windowEnd;
  if (!targetIn) {
    if (!m_stream->seek(target)) return false;
  } else if (!hereIn) {
    if (!m_stream->seek(m_windowEnd)) return false;
  }
  m_position = target;
  return true;
}

// Asks the stream where its end is, because -1 is only a request to the stream and m_position must
// hold a real offset.
bool uniBufferedFile::unwind() {
  if (m_stream == nullptr) return false;
  int64_t at = 0;
  if (!m_stream->seek(-1) || !m_stream->tell(at)) return false;
  m_position = at;
  return true;
}

// ---- uniStatFile ----

uniStatFile::~uniStatFile() {
  freeBlocks();
}

void uniStatFile::freeBlocks() {
  for (Kind& k : m_kinds) {
    while (k.blocks) {
      Block* next = k.blocks->next;
      delete k.blocks;
      k.blocks = next;
    }
  }
}

// The start time and kind wait in members for the matching afterIo, so the calls must not nest.
// After a failed access afterIo is not called, and the next beforeIo simply overwrites them.
void uniStatFile::beforeIo(int32_t kind) {
  m_start = zizTimeStamp::now();
  m_kind = kind == 1 ? 1 : 0;
}

// Only successful accesses arrive here. A read at the end of the file counts as an operation with
// 0 bytes and adds no block.
void uniStatFile::afterIo(int64_t offset, int64_t size) {
  zizTimeStamp span = zizTimeStamp::difference(zizTimeStamp::now(), m_start);
  const double seconds = static_cast<double>(span.toMilliseconds()) / 1000.0;
  m_ioTime += seconds;
  if (settings().fullTrace)
    std::cout << (m_kind == 1 ? "read " : "write ") << "(ofs=" << offset << ",size=" << size
              << "). time = " << seconds << std::endl;
  Kind& k = m_kinds[m_kind];
  k.operations += 1;
  k.bytes += size;
  k.highest = std::max(k.highest, offset + size);
  recordRange(k.blocks, offset, size);
}

// Rebuilds the list with the new range laid over it, cutting blocks where the ranges meet. With
// 0-9 counted once, entering offset 5 and size 10 gives 0-4 once, 5-9 twice and 10-14 once.
// Neighbours with equal counts are not merged.
void uniStatFile::recordRange(Block*& head, int64_t offset, int64_t size) {
  if (size <= 0) return;
  struct Piece {
    int64_t offset, length;
    int32_t count;
  };
  std::vector<Piece> out;
  // cur is the start of the part of the new range not yet placed; it only moves forward, which
  // keeps the output ordered.
  int64_t cur = offset;
  const int64_t end = offset + size;
  for (Block* b = head; b; b = b->next) {
    const int64_t bEnd = b->offset + b->length;
    if (bEnd <= cur || b->offset >= end) {
      // The first block beyond the range: what is left of the range must go in before it to keep
      // the offset order.
      if (b->offset >= end && cur < end) {
        out.push_back({cur, end - cur, 1});
        cur = end;
      }
      out.push_back({b->offset, b->length, b->count});
      continue;
    }
    if (b->offset > cur) out.push_back({cur, b->offset - cur, 1});
    if (b->offset < cur) out.push_back({b->offset, cur - b->offset, b->count});
    const int64_t from = std::max(cur, b->offset);
    const int64_t to = std::min(bEnd, end);
    out.push_back({from, to - from, b->count + 1});
    if (bEnd > end) out.push_back({end, bEnd - end, b->count});
    cur = to;
  }
  if (cur < end) out.push_back({cur, end - cur, 1});
  while (head) {
    Block* next = head->next;
    delete head;
    head = next;
  }
  // Points at the link to fill next, so the first block is stored in the caller's head without a
  // special case.
  Block** tail = &head;
  for (const Piece& p : out) {
    *tail = new Block{p.offset, p.length, p.count, nullptr};
    tail = &(*tail)->next;
  }
}

// The old figures are dropped first, so an object can be opened again and report only its new
// accesses.
bool uniStatFile::open(const char* name, int32_t mode) {
  freeBlocks();
  m_kinds[0] = Kind{};
  m_kinds[1] = Kind{};
  m_ioTime = 0;
  if (!uniBufferedFile::open(name, mode)) return false;
  if (settings().fullTrace)
    std::cout << std::endl << "File \"" << (name ? name : "") << "\" opened" << std::endl;
  return true;
}

bool uniStatFile::close() {
  if (!uniBufferedFile::close()) return false;
  double totalTime, totalDelivered;
  {
    // The totals are copied under the lock and printed after it is released, so other closing
    // files do not wait for the output.
    std::lock_guard<std::mutex> hold(g_totalsLock);
    g_totalIoTime += m_ioTime;
    g_totalDelivered += static_cast<double>(delivered());
    totalTime = g_totalIoTime;
    totalDelivered = g_totalDelivered;
  }
  std::cout << "Access statistics for file \"" << m_name.c_str() << "\"" << std::endl;
  std::cout << "IO time: " << m_ioTime << " (total " << totalTime << ")" << std::endl;
  // This figure is the number of bytes handed to callers, not a number of calls. It can differ
  // from the bytes read from the stream, as read-ahead may fetch data nobody takes.
  std::cout << "Hfz Reads = " << delivered() << " (total " << totalDelivered << ")" << std::endl;
  if (settings().fullTrace) {
    const char* names[2] = {"Write", "Read"};
    for (int kind : {1, 0}) {
      const Kind& k = m_kinds[kind];
      if (k.operations == 0) continue;
      std::cout << names[kind] << ": " << k.bytes << " bytes (" << k.operations
                << "ops), highest offset=" << k.highest << std::endl;
      std::cout << "Blocks:" << std::endl;
      for (const Block* b = k.blocks; b; b = b->next)
        std::cout << b->offset << "-" << (b->offset + b->length - 1) << " (" << b->length
                  << " bytes) " << b->count << " times" << std::endl;
    }
    std::cout << "File \"" << m_name.c_str() << "\" closed" << std::endl;
  }
  freeBlocks();
  return true;
}

// ---- C interface ----

int32_t uni_open_mode(int32_t hfzMode) {
  switch (hfzMode) {
    case 1:
      return kUniWrite;
    case 2:
      return kUniRead | kUniWrite;
    // Any value other than 1 and 2 opens for reading only, so an unknown mode cannot create or
    // write a file.
    default:
      return kUniRead;
  }
}

uniBufferedFile* uni_fopen(const char* name, int32_t hfzMode) {
  uniBufferedFile* file = settings().statistics ? new uniStatFile : new uniBufferedFile;
  if (!file->open(name, uni_open_mode(hfzMode))) {
    delete file;
    return nullptr;
  }
  return file;
}

int32_t uni_fclose(uniBufferedFile* file) {
  if (file != nullptr) {
    // Called through the virtual close before the delete, as this is what makes a statistics file
    // print its report.
    file->close();
    delete file;
  }
  return 1;
}

int32_t uni_fread(uniBufferedFile* file, void* buffer, int64_t length, int64_t* count) {
  int64_t n = 0;
  if (file == nullptr || !file->read(buffer, length, n)) return 0;
  if (count) *count = n;
  return 1;
}

// At the end of the file this answers 1 with an empty string and count 0. An empty line differs,
// as its '\n' is kept and counted. A length of 1 leaves room for the terminator only, so nothing
// is read.
int32_t uni_fgets(uniBufferedFile* file, char* buffer, int64_t length, int64_t* count) {
  if (file == nullptr || buffer == nullptr || length <= 0) return 0;
  // One byte stays for the terminator.
  int64_t n = 0;
  if (!file->readLine(buffer, length - 1, '\n', n)) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[n] = '\0';
  if (count) *count = n;
  return 1;
}

int32_t uni_fwrite(uniBufferedFile* file, const void* buffer, int64_t length) {
  return file != nullptr && file->write(buffer, length) ? 1 : 0;
}

// No written data is ever held back, so 0 here does not signal lost data, although the other calls
// use 0 for failure.
int32_t uni_fflush(uniBufferedFile*) { return 0; }

int32_t uni_fseek(uniBufferedFile* file, int64_t position) {
  return file != nullptr && file->seek(position) ? 1 : 0;
}

int32_t uni_ftell(uniBufferedFile* file, int64_t* position) {
  int64_t at = 0;
  if (file == nullptr || !file->tell(at)) return 0;
  if (position) *position = at;
  return 1;
}

int32_t uni_rewind(uniBufferedFile* file) { return file != nullptr && file->rewind() ? 1 : 0; }
int32_t uni_unwind(uniBufferedFile* file) { return file != nullptr && file->unwind() ? 1 : 0; }

// The memory must hold size bytes and stay valid until the file is closed or given another buffer;
// the caller frees it.
int32_t uni_setbuf(uniBufferedFile* file, void* memory, int32_t mode, int32_t size) {
  if (file == nullptr) return 0;
  file->setBuffer(memory, mode, size);
  return 1;
}

void uni_free(void* block) { std::free(block); }
