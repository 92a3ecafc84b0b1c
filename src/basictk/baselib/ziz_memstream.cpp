/*
 * Stores bytes in memory as a table of equal blocks, each allocated on first use, and puts a
 * stream buffer over them. The buffer's get and put areas point straight into the blocks, so a
 * stream position is a base offset plus the distance the pointer has moved. Written bytes count
 * towards the size only once the put area is closed, which is why refilling the get area, syncing
 * and seeking to the end close it first. The memory stream on top owns its buffer and turns failed
 * seeks into the broken state.
 */
#include "basictk/baselib/ziz_memstream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
typedef std::streambuf::traits_type Traits;

// Each block is one allocation: a header word, padding to 8 bytes, the data.
constexpr size_t kBlockHeader = 8;
// The largest block table: a far seek fails instead of asking for an
// impossible table.
constexpr int64_t kMaxBlocks = int64_t(1) << 28;

// The table keeps the start of each allocation and users get the address 8 bytes on, so only the
// table's pointer may be passed to free.
char* dataOf(char* block) { return block + kBlockHeader; }
uint32_t headerOf(const char* block) {
  uint32_t h;
  std::memcpy(&h, block, sizeof h);
  return h;
}
}  // namespace

// ---- zizBlockArray ---------------------------------------------------------------

zizBlockArray::~zizBlockArray() { clear(); }

bool zizBlockArray::reset(int64_t blockSize, int64_t entries) {
  if (blockSize <= 0) return false;
  clear();
  // Set after clear(), which puts it to 0; the failure path clears again and leaves the array
  // unusable until the next reset.
  m_blockSize = blockSize;
  if (!resize(entries)) {
    clear();
    return false;
  }
  return true;
}

void zizBlockArray::freeBlock(int64_t index) {
  char* b = m_table[index];
  if (!b) return;
  // Called before the free, so the hook can still read the data and the header word.
  blockReleased(index, dataOf(b), headerOf(b));
  std::free(b);
  m_table[index] = nullptr;
}

// Sets the table to n entries and frees the blocks beyond: from 4 entries to 2, blocks 2 and 3 go.
// New entries are null, meaning no block yet. With n of 0 all blocks are freed but the table
// itself is kept.
bool zizBlockArray::resize(int64_t n) {
  if (n < 0) return false;
  for (int64_t i = n; i < m_capacity; ++i) freeBlock(i);
  if (n == 0) return true;
  if (n > kMaxBlocks) return false;
  char** table = static_cast<char**>(std::calloc(static_cast<size_t>(n), sizeof(char*)));
  if (!table) return false;
  if (m_table) std::memcpy(table, m_table, static_cast<size_t>(std::min(n, m_capacity)) * sizeof(char*));
  std::free(m_table);
  m_table = table;
  m_capacity = n;
  return true;
}

// Rounds up to whole blocks, so 1025 bytes in blocks of 1024 need 2 entries. It sizes only the
// table, and a count below the present capacity shrinks it and frees blocks.
bool zizBlockArray::reserve(int64_t bytes) {
  if (m_blockSize <= 0 || bytes < 0) return false;
  return resize((bytes + m_blockSize - 1) / m_blockSize);
}

char* zizBlockArray::block(int64_t index) {
  if (index < 0 || m_blockSize <= 0) return nullptr;
  // Grows to about twice the index asked for, so that writing onward seldom copies the table:
  // index 5 gives 12 entries.
  if (index >= m_capacity && !resize(2 * index + 2)) return nullptr;
  if (!m_table[index]) {
    // calloc makes bytes that were never written read as zero.
    char* b = static_cast<char*>(std::calloc(1, kBlockHeader + static_cast<size_t>(m_blockSize)));
    if (!b) return nullptr;
    m_table[index] = b;
    blockCreated(index, dataOf(b), 0);
  }
  return dataOf(m_table[index]);
}

char* zizBlockArray::existing(int64_t index) const {
  if (index < 0 || index >= m_capacity || !m_table[index]) return nullptr;
  return dataOf(m_table[index]);
}

void zizBlockArray::freeRange(int64_t first, int64_t count) {
  // A negative start is cut off along with its share of the count: first -2 with count 5 frees
  // blocks 0 to 2.
  if (first < 0) {
    count += first;
    first = 0;
  }
  int64_t end = std::min(m_capacity, first + std::max<int64_t>(count, 0));
  for (int64_t i = first; i < end; ++i) freeBlock(i);
}

void zizBlockArray::clear() {
  if (m_blockSize == 0 && !m_table) return;
  for (int64_t i = 0; i < m_capacity; ++i) freeBlock(i);
  std::free(m_table);
  m_table = nullptr;
  m_capacity = 0;
  m_blockSize = 0;
}

// Splits an offset and creates its block if needed: 2500 in blocks of 1024 is block 2, byte 452.
// window() then offers the remaining 572 bytes, never crossing into the next block.
bool zizBlockArray::locate(int64_t offset, int64_t* index, int64_t* inBlock) {
  if (offset < 0 || m_blockSize <= 0) return false;
  int64_t i = offset / m_blockSize;
  if (!block(i)) return false;
  *index = i;
  *inBlock = offset % m_blockSize;
  return true;
}

bool zizBlockArray::window(int64_t offset, char** pointer, int64_t* room) {
  int64_t index, in;
  if (!locate(offset, &index, &in)) return false;
  *pointer = existing(index) + in;
  *room = m_blockSize - in;
  return true;
}

int64_t zizBlockArray::blockCount() const {
  int64_t n = 0;
  for (int64_t i = 0; i < m_capacity; ++i) n += m_table[i] != nullptr;
  return n;
}

// ---- zizWindowStreamBuf ---------------------------------------------------------------

int64_t zizWindowStreamBuf::readPosition() const { return m_readOffset + (gptr() ? gptr() - eback() : 0); }
// Without an area the base offset alone is the position, as for reading.
int64_t zizWindowStreamBuf::writePosition() const { return m_writeOffset + (pptr() ? pptr() - pbase() : 0); }

void zizWindowStreamBuf::closePut(int64_t newOffset) {
  // Committed at the old offset before it is replaced. With the area gone, the next write goes
  // through overflow and fetches a window at the new offset.
  if (pptr() && pptr() > pbase()) commitWrite(m_writeOffset, pbase(), pptr() - pbase());
  m_writeOffset = newOffset;
  setp(nullptr, nullptr);
}

void zizWindowStreamBuf::resetGet(int64_t offset) {
  m_readOffset = offset;
  setg(nullptr, nullptr, nullptr);
}

zizWindowStreamBuf::int_type zizWindowStreamBuf::overflow(int_type c) {
  int64_t pos = writePosition();
  closePut(pos);
  if (Traits::eq_int_type(c, Traits::eof())) {
    setSize(pos);  // the storage ends here
    // A get area reaching past the new end would still hand out bytes that were cut off, so it is
    // dropped and the read position kept.
    if (egptr() && m_readOffset + (egptr() - eback()) > pos) resetGet(readPosition());
    return Traits::not_eof(c);
  }
  char* p;
  int64_t room;
  if (!writeWindow(pos, &p, &room) || room <= 0) return Traits::eof();
  setp(p, p + room);
  *pptr() = Traits::to_char_type(c);
  pbump(1);
  return c;
}

zizWindowStreamBuf::int_type zizWindowStreamBuf::underflow() {
  if (gptr() && gptr() < egptr()) return Traits::to_int_type(*gptr());
  closePut(writePosition());  // written bytes become visible
  int64_t pos = readPosition();
  char* p;
  int64_t before, after;
  if (!readWindow(pos, &p, &before, &after) || after <= 0) {
    resetGet(pos);
    return Traits::eof();
  }
  // The area starts at the block's first byte, so stepping back inside a block needs no call. At
  // position 1100 of 1500 bytes, in blocks of 1024, before is 76 and after 400, and m_readOffset
  // becomes 1024.
  setg(p, p + before, p + before + after);
  m_readOffset = pos - before;
  return Traits::to_int_type(*gptr());
}

// Opens the window holding the byte before the read position; from 1024 that is the last byte of
// block 0. A character given in c overwrites the stored byte.
zizWindowStreamBuf::int_type zizWindowStreamBuf::pbackfail(int_type c) {
  int64_t pos = readPosition();
  if (pos <= 0) return Traits::eof();
  closePut(writePosition());
  char* p;
  int64_t before, after;
  if (!readWindow(pos - 1, &p, &before, &after) || after <= 0) return Traits::eof();
  setg(p, p + before, p + before + after);
  m_readOffset = pos - 1 - before;
  if (!Traits::eq_int_type(c, Traits::eof())) *gptr() = Traits::to_char_type(c);
  return Traits::not_eof(c);
}

int zizWindowStreamBuf::sync() {
  closePut(writePosition());
  // Both positions survive as offsets; only the areas are dropped, so the next read or write asks
  // for a fresh window.
  resetGet(readPosition());
  return 0;
}

zizWindowStreamBuf::pos_type zizWindowStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
  const bool in = (which & std::ios_base::in) != 0, out = (which & std::ios_base::out) != 0;
  int64_t target;
  if (dir == std::ios_base::cur) {
    int64_t pos;
    if (in && !out)
      pos = readPosition();
    else if (out && !in)
      pos = writePosition();
    else
      return pos_type(off_type(-1));
    // Asking for the position leaves both areas untouched.
    if (off == 0) return pos_type(off_type(pos));
    target = pos + off;
  } else if (dir == std::ios_base::end) {
    // Bytes still in the put area have to be committed before size() counts them.
    sync();
    target = off + size();
  } else {
    target = off;
  }
  if (target < 0) return pos_type(off_type(-1));
  // Tied positions move together whichever side was named. A target past the end is accepted:
  // reads there meet the end, and a write extends the size.
  if (m_tie || in) resetGet(target);
  if (m_tie || out) closePut(target);
  return pos_type(off_type(target));
}

zizWindowStreamBuf::pos_type zizWindowStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

// ---- zizBlockStreamBuf --------------------------------------------------------------------

zizBlockStreamBuf::~zizBlockStreamBuf() {
  if (m_owns) m_blocks.clear();
}

zizBlockStreamBuf* zizBlockStreamBuf::open(int64_t blockSize, int64_t initialBytes) {
  // initialBytes sizes the block table only; the blocks come with the first use.
  if (!m_blocks.reset(blockSize, 0) || !m_blocks.reserve(initialBytes)) {
    m_blocks.clear();
    return nullptr;
  }
  m_blockSize = blockSize;
  m_size = 0;
  m_owns = true;
  resetGet(0);
  closePut(0);
  return this;
}

void zizBlockStreamBuf::commitWrite(int64_t offset, const char*, int64_t count) {
  // The bytes are already in the block, so only the end can move. Writing 10 bytes at offset 40 of
  // 100 leaves the size at 100.
  m_size = std::max(m_size, offset + count);
}

bool zizBlockStreamBuf::writeWindow(int64_t offset, char** pointer, int64_t* room) {
  return m_blocks.window(offset, pointer, room);
}

bool zizBlockStreamBuf::readWindow(int64_t offset, char** pointer, int64_t* before, int64_t* after) {
  if (offset < 0 || offset >= m_size || m_blockSize <= 0) return false;
  // block() rather than existing(), so a stretch skipped by a seek gets a zeroed block instead of
  // ending the read.
  char* data = m_blocks.block(offset / m_blockSize);
  if (!data) return false;
  *pointer = data;
  *before = offset % m_blockSize;
  *after = std::min(m_blockSize - *before, m_size - offset);
  return true;
}

std::string zizBlockStreamBuf::bytes() {
  sync();
  std::string out(static_cast<size_t>(m_size), '\0');
  for (int64_t i = 0; m_blockSize > 0 && i * m_blockSize < m_size; ++i) {
    const char* b = m_blocks.existing(i);
    // A block never touched stays as the zeros the string was filled with.
    if (!b) continue;
    int64_t n = std::min(m_blockSize, m_size - i * m_blockSize);
    std::memcpy(out.data() + i * m_blockSize, b, static_cast<size_t>(n));
  }
  return out;
}

// ---- zizMemoryStream -----------------------------------------------------------------------

zizMemoryStream::~zizMemoryStream() { close(); }

bool zizMemoryStream::open(zizValueFormat* format) { return openBlocks(1024, format); }

bool zizMemoryStream::openBlocks(int64_t blockSize, zizValueFormat* format) {
  zizBlockStreamBuf* b = new (std::nothrow) zizBlockStreamBuf;
  if (!b) return false;
  if (!b->open(blockSize, 0)) {
    delete b;
    return false;
  }
  // Attached only after a successful open, so a failure leaves the present buffer in place.
  attach(b, format);
  return true;
}

// Closes what was attached before and takes ownership of sb, which closeResource deletes. The
// cleared state bits let a stream that had ended or failed be used again.
void zizMemoryStream::attach(std::streambuf* sb, zizValueFormat* format) {
  close();
  clearState(kZizStateEnd | kZizStateForm | kZizStateBroken);
  m_buf = sb;
  zizIOStream::attach(sb, format ? format : zizBinaryFormat());
}

bool zizMemoryStream::closeResource() {
  delete m_buf;
  m_buf = nullptr;
  setInBuffer(nullptr);
  setOutBuffer(nullptr);
  return true;
}

int64_t zizMemoryStream::size() {
  if (!m_buf) return 0;
  std::streampos here = m_buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  // Seeking to the end commits waiting writes, so they are counted; the read position is then put
  // back.
  std::streampos end = m_buf->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  m_buf->pubseekpos(here, std::ios_base::in);
  return static_cast<int64_t>(end);
}

int64_t zizMemoryStream::tell(std::ios_base::openmode mode) {
  if (!m_buf) return -1;
  // Over a block buffer, mode must name one direction; both together give -1.
  return static_cast<int64_t>(m_buf->pubseekoff(0, std::ios_base::cur, mode));
}

void zizMemoryStream::seek(int64_t position, std::ios_base::openmode mode) {
  if (!m_buf || m_buf->pubseekpos(position, mode) == std::streampos(-1)) return setState(kZizStateBroken);
  // Reading can go on after a seek away from the end.
  clearState(kZizStateEnd);
}

void zizMemoryStream::seekBy(int64_t offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) {
  if (!m_buf || m_buf->pubseekoff(offset, direction, mode) == std::streampos(-1)) return setState(kZizStateBroken);
  clearState(kZizStateEnd);
}

std::string zizMemoryStream::contentBytes() {
  // Only a block buffer can give its bytes; with another kind attached, or none, the result is
  // empty.
  auto* blocks = dynamic_cast<zizBlockStreamBuf*>(m_buf);
  return blocks ? blocks->bytes() : std::string();
}

zizCSBuf zizMemoryStream::contents() {
  std::string b = contentBytes();
  // A text holds at most INT32_MAX - 1 bytes; larger contents only as bytes.
  if (b.empty() || b.size() >= static_cast<size_t>(INT32_MAX)) return zizCSBuf::empty();
  zizCSBuf out = zizCSBuf::withRoom(static_cast<int>(b.size()));
  std::memcpy(const_cast<char*>(out.data()), b.data(), b.size());
  return out;
}
