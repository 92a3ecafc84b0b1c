#include "ugc/ugc_buf.h"

#include <gcrypt.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/life/zom_life.h"
#include "coretools/ct_status.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_hooks.h"
#include "ugc/ugc_keys.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_settings.h"

namespace {

// Process settings of the buffer layer (see ugc_buf.h).
struct BufSettings {
  std::atomic<int> thread_mode{UGC_THREAD_WHEN_WORTH};
};
BufSettings g_settings;

// A portion at least this long is worth a thread when it comes from a
// stream or a remote volume.
constexpr int64_t kThreadMinPortion = 0xA0000;
// A portion of a local file this long is worth one too: its decoding or
// parsing takes several times the kernel's copy, which the thread then does
// beside it.
constexpr int64_t kThreadMinLocal = int64_t(4) << 20;
// Largest piece one call of the file layer reads or writes.
constexpr int64_t kMaxIoPiece = int64_t(1) << 30;
// The buffer grows to this while the first enciphered block of a portion
// waits for its bytes.
constexpr int64_t kCipherWaitSize = 0x40000;
constexpr int64_t kDecodePiece = 64;  // compressed bytes per decoder call
constexpr int kRing = 16;  // blocks the read-ahead thread may read ahead of the caller
constexpr int kBatch = kRing / 2;  // free slots a thread waiting for the caller wakes for
// Bytes a thread that the caller outpaces leaves the caller to read before
// it tries again (doubling up to the most).
constexpr int64_t kBackoffMin = 16 * UGC_READ_SIZE;
constexpr int64_t kBackoffMax = 256 * UGC_READ_SIZE;
// Reads of at least this much go straight into the caller's memory where
// they can: a system call costs less than copying it.
constexpr int64_t kDirectMin = 0x8000;
constexpr int64_t kLineCap = int64_t(1) << 28;

VykFile* vf(ugc_file* f) { return static_cast<VykFile*>(f->file); }

bool remote_volume(ugc_file* f) {
  return !f->stream_mode && f->file && (vf(f)->flags & HFZ_FLAG_REMOTE_KNOWN) &&
         (vf(f)->flags & HFZ_FLAG_REMOTE_MOUNTED);
}

void* xmalloc(int64_t n) { return std::malloc(static_cast<size_t>(n > 0 ? n : 1)); }

// Buffers that file reads fill start on a page boundary. The kernel's copy
// from the page cache is several times slower on some processors when the
// destination lies a few bytes past the source's place in its page (4 KiB
// aliasing); malloc puts large blocks 16 bytes past a page, which hits this
// for every read from a page-aligned offset (the start of a file, and the
// blocks after it). All are released with std::free.
constexpr size_t kPage = 4096;

size_t page_round(int64_t n) {
  return (static_cast<size_t>(n > 0 ? n : 1) + kPage - 1) / kPage * kPage;
}

unsigned char* page_alloc(int64_t n) {
  return static_cast<unsigned char*>(std::aligned_alloc(kPage, page_round(n)));
}

// Moves the first min(old_n, new_n) bytes into a block of new_n; null (p
// kept) when out of memory.
unsigned char* page_realloc(unsigned char* p, int64_t old_n, int64_t new_n) {
  if (p && page_round(old_n) >= page_round(new_n)) return p;
  unsigned char* q = page_alloc(new_n);
  if (!q) return nullptr;
  if (p) std::memcpy(q, p, static_cast<size_t>(old_n < new_n ? old_n : new_n));
  std::free(p);
  return q;
}

void ensure_gcrypt() {
  static const bool ready = [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  (void)ready;
}

void report_dirty_read(ugc_file* f) {
  dbg_err_crash("ugc_read_buffer_low", "Flush the buffer before read!");
  ugc_flush(f);
}

}  // namespace

// The read-ahead ring. Blocks of the portion go to the slots in turn (block
// n to slot n mod kRing) and the caller takes them in the same turn, so the
// thread reads on while the caller parses, waiting for it only when the ring
// is full. `filled` counts the blocks the thread handed over and `taken` those
// the caller gave back (the caller's used buffer goes into the slot in
// exchange): slots of blocks from `taken` up to `filled` are the caller's,
// the others the thread's, and storing a count hands a slot over with all its
// fields.
//
// `file` says who reads the next block: the file, the portion count, the
// decoder and `ended` belong to the side that holds it, and to nobody
// between blocks. A caller that finds the ring empty while the thread is not
// reading takes the file and reads the block itself (into its own buffer, or
// straight into the memory a large read asked for): a thread that is not
// ahead, because the caller is faster or the thread is not running, does
// not hold the caller up. A thread whose block the caller had to wait for
// is slower than the caller; where reading costs little more than taking a
// block (no decoding, no stream or remote volume) and the caller's use of
// it may cost less (not a binary body, whose decoding takes several times
// the read: there the thread only waited at the start), it then steps aside
// until the caller has read a stretch itself, twice as long each time this
// happens again and back to the shortest once it gets ahead of the caller.
// `busy` is 1 while the thread works on a portion; the caller sets it to
// start the thread, the thread clears it when it stops (after the portion's
// last block, read by either side, or at `halt`).
//
// A side that waits sleeps, without spinning: a spinning processor slows the
// reader beside it (threads of one core), or keeps it from running at all
// when both share one. The thread waits for half a ring of free slots, not
// one, since each wake-up costs a system call and a rescheduling. A sleeper
// states what it waits for, then sleeps on its bell; the other side rings
// the bell once it has got there (or gave the file back, or halts). The
// operations are sequentially consistent, so a count stored on one side and
// a wish stored on the other are never both missed.
struct UgcRaSlot {
  unsigned char* buf = nullptr;
  int64_t size = 0;       // capacity (one more byte is allocated, for a NUL)
  int64_t read_size = 0;  // read size of the fill
  int64_t bytes = 0;      // valid bytes
  int64_t file_pos = -1;  // file offset of byte 0
  int64_t taken = 0;      // portion bytes the fill used, given back when dropped
  int done = 0;           // the portion's data ends with this block
  int last = 0;           // the portion's last block: the thread stopped
};

enum { kFileFree = 0, kFileThread = 1, kFileCaller = 2 };
constexpr int64_t kWantsFile = -2;  // the thread sleeps until the file is free

struct UgcReadAhead {
  UgcRaSlot slot[kRing];
  // The thread's side.
  alignas(64) std::atomic<uint32_t> filled{0};
  std::atomic<int64_t> thread_wants{-1};  // the `taken` count the thread sleeps for, or kWantsFile
  std::atomic<uint32_t> thread_bell{0};
  // The caller's side.
  alignas(64) std::atomic<uint32_t> taken{0};
  std::atomic<int> caller_waits{0};  // 1 while the caller sleeps for a block or the file
  std::atomic<uint32_t> caller_bell{0};
  alignas(64) std::atomic<int> file{kFileFree};
  std::atomic<int> busy{0};
  std::atomic<int> halt{0};
  std::atomic<int> ended{0};  // the portion's last block was read (stored by the file holder)
  // The caller's own reads, in bytes, and the count at which a thread that
  // stepped aside reads on (-1: it does not wait for that).
  std::atomic<int64_t> own_bytes{0};
  std::atomic<int64_t> resume_at{-1};
  // The portion is neither decoded nor read from a stream or a remote
  // volume, nor a binary body: reading a block costs the caller little
  // more than taking one.
  int steps_aside = 0;
  int stop = 0;  // set by the caller before it wakes the thread to end
};

namespace {

// Counts wrap; a portion's blocks number far fewer than 2^31.
bool reached(uint32_t count, int64_t wanted) {
  return static_cast<int32_t>(count - static_cast<uint32_t>(wanted)) >= 0;
}

void ring_bell(std::atomic<uint32_t>& bell) {
  bell.fetch_add(1);
  bell.notify_one();
}

// Sleeps on `bell` until ready().
template <class Ready>
void sleep_on(std::atomic<uint32_t>& bell, Ready ready) {
  for (;;) {
    uint32_t b = bell.load();
    if (ready()) return;
    bell.wait(b);
  }
}

void thread_gives_file(UgcReadAhead* ra) {
  ra->file.store(kFileFree);
  if (ra->caller_waits.load()) ring_bell(ra->caller_bell);
}

void caller_gives_file(UgcReadAhead* ra) {
  ra->file.store(kFileFree);
  if (ra->thread_wants.load() == kWantsFile) ring_bell(ra->thread_bell);
}

// Whether the ring holds a block for the caller.
bool block_ready(UgcReadAhead* ra) { return ra->filled.load() != ra->taken.load(); }

// The caller's way to its next block: true when the ring holds it, false
// when the caller took the file to read it. Waits while the thread reads it.
bool next_block_in_ring(UgcReadAhead* ra) {
  for (;;) {
    if (block_ready(ra)) return true;
    int expected = kFileFree;
    if (ra->file.compare_exchange_strong(expected, kFileCaller)) {
      if (!block_ready(ra)) return false;
      caller_gives_file(ra);  // handed over just before
      return true;
    }
    ra->caller_waits.store(1);
    sleep_on(ra->caller_bell, [&] { return block_ready(ra) || ra->file.load() == kFileFree; });
    ra->caller_waits.store(0);
  }
}

}  // namespace

// ---- Underlying I/O ----

int ugc_raw_getpos(ugc_file* f, int64_t* pos) {
  if (f->stream_mode) {
    const auto getpos = ugc_hooks().getpos_stream;
    return getpos ? getpos(f->file, pos) : -1;
  }
  return hfz_get_file_position(vf(f), pos);
}

int ugc_raw_setpos(ugc_file* f, int64_t pos) {
  if (f->stream_mode) {
    const auto seek = ugc_hooks().seek_stream;
    return seek ? seek(f->file, pos, 0) : -1;
  }
  return hfz_set_file_position(vf(f), pos);
}

// Reads up to count bytes, going on after short reads until the end.
int64_t ugc_raw_read(ugc_file* f, void* dst, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    int want = static_cast<int>(std::min(count - done, kMaxIoPiece));
    int got = 0;
    int rc;
    if (f->stream_mode) {
      const auto read = ugc_hooks().read_stream;
      if (!read) return -1;
      rc = read(f->file, static_cast<char*>(dst) + done, want, &got);
    } else {
      rc = hfz_read_file(vf(f), want, &got, static_cast<char*>(dst) + done);
      if (rc == HFZ_E_QUIT) rc = 0;  // a short read at the end
    }
    if (rc != 0 && got <= 0) return done > 0 ? done : -1;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

int ugc_raw_write(ugc_file* f, const void* src, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    int want = static_cast<int>(std::min(count - done, kMaxIoPiece));
    if (f->stream_mode) {
      const auto write = ugc_hooks().write_stream;
      if (!write) return -1;
      int got = 0;
      int rc = write(f->file, const_cast<char*>(static_cast<const char*>(src)) + done, want, &got);
      if (rc != 0 || got != want) return -1;
    } else {
      if (hfz_write_file(vf(f), want, static_cast<const char*>(src) + done) != 0) return -1;
    }
    done += want;
  }
  return 0;
}

namespace {

// The end of the input by a seek there and back; -1 when it can not tell.
int64_t seek_size(ugc_file* f) {
  int64_t at = 0, end = -1;
  if (ugc_raw_getpos(f, &at) != 0) return -1;
  int rc;
  if (f->stream_mode) {
    const auto seek = ugc_hooks().seek_stream;
    rc = seek ? seek(f->file, 0, 2) : -1;
  } else {
    rc = hfz_unwind_file(vf(f));
  }
  if (rc != 0 || ugc_raw_getpos(f, &end) != 0) end = -1;
  if (ugc_raw_setpos(f, at) != 0) end = -1;
  return end;
}

}  // namespace

int ugc_raw_size(ugc_file* f, int64_t* size) {
  FILE* s = f->stream_mode ? nullptr : hfz_get_borrowed_stream(vf(f));
  if (s) {
    std::fflush(s);
    struct stat st;
    if (fstat(fileno(s), &st) != 0) return -1;
    *size = st.st_size;
    return 0;
  }
  // Streams and other locations (a download, a database) tell their size by
  // a seek to the end, asked once: they are read, not written, and the
  // read-ahead thread may own the position later.
  if (!f->size_asked && f->ra_state != UGC_RA_RUNNING && f->mode[0] == 'r' && !std::strchr(f->mode, '+')) {
    f->size_asked = 1;
    f->told_size = seek_size(f);
  }
  if (!f->size_asked || f->told_size < 0) return -1;
  *size = f->told_size;
  return 0;
}

bool ugc_input_compressed(const ugc_file* f) {
  return f->compressing && f->zctx && f->zctx->compress;
}

int64_t ugc_input_bound(ugc_file* f) {
  int64_t size = 0;
  if (ugc_raw_size(f, &size) != 0) return kLzwExpandCap;
  return ugc_input_compressed(f) ? lzw_expansion_bound(size) : size;
}

bool ugc_array_fits(int64_t input_left, int64_t elements, int64_t width) {
  if (elements <= 0) return true;
  if (width < 1) width = 1;
  const int64_t left = input_left < 0 ? 0 : input_left;
  if (left > (INT64_MAX - kUgcArraySlackBytes) / kUgcArrayBytesPerByte) return true;
  return elements <= (left * kUgcArrayBytesPerByte + kUgcArraySlackBytes) / width;
}

// ---- Buffer and position ----

int ugc_alloc_buffer(ugc_file* f) {
  if (!f) return 0;
  if (!f->buf) f->buf = page_alloc(UGC_BUF_SIZE + 1);
  if (!f->buf) return 0;
  f->buf_size = UGC_BUF_SIZE;
  f->read_size = UGC_READ_SIZE;
  f->buf_pos = f->buf_end = f->buf_cur = 0;
  f->cur = 0;
  f->guard = 0;
  f->buf[0] = 0;
  if (!f->line) {
    f->line_cap = UGC_LINE_MAX;
    f->line = static_cast<char*>(xmalloc(f->line_cap + 1));
    f->line[0] = 0;
  }
  return 1;
}

void ugc_free_buffers(ugc_file* f) {
  ugc_stop_read_ahead(f);
  std::free(f->buf);
  f->buf = nullptr;
  std::free(f->line);
  f->line = nullptr;
  f->line_cap = 0;
}

void ugc_reset_buffer(ugc_file* f) {
  if (!f) return;
  f->buf_cur = f->buf_end = 0;
  f->cur = 0;
  if (f->buf) f->buf[0] = 0;
}

int ugc_grow_buffer(ugc_file* f, int64_t n) {
  if (!f || n <= f->buf_size) return 1;
  auto* grown = page_realloc(f->buf, f->buf_size + 1, n + 1);
  if (!grown) return 0;
  f->buf = grown;
  f->buf_size = n;
  return 1;
}

int ugc_read_buffer(ugc_file* f, int64_t size) {
  if (!f || !f->buf || size <= 0) return 0;
  if (f->flags & UGC_F_DIRTY) report_dirty_read(f);
  f->read_size = size;
  f->guard = size > UGC_GUARD ? size - UGC_GUARD : 0;
  if (!ugc_grow_buffer(f, size)) return 0;
  f->buf[f->buf_size] = 0;
  return 1;
}

void ugc_temp_set_buffer_size(ugc_file* f, int64_t size, int* changed, int64_t* old) {
  *changed = 0;
  *old = f->read_size;
  if (size < f->read_size) {
    f->read_size = size;
    *changed = 1;
  }
}

void ugc_temp_restore_buffer_size(ugc_file* f, int64_t /*size*/, int changed, int64_t old) {
  if (!changed) return;
  if (old > f->buf_size) {
    dbg_err_crash("ugc_temp_restore_buffer_size", "incoming size too big");
    old = f->buf_size;
  }
  if (old < f->read_size) {
    dbg_err_crash("ugc_temp_restore_buffer_size", "incoming size strangely small");
    f->read_size = old;
    ugc_reset_buffer(f);
    return;
  }
  f->read_size = old;
}

void reset_ugc_buffer_size(ugc_file* f) {
  if (f->flags & UGC_F_DIRTY) report_dirty_read(f);
  if (!(f->flags & UGC_F_NO_POSITION)) ugc_seek(f, ugc_tell64(f));
  f->read_size = UGC_READ_SIZE;
}

int64_t ugc_tell64(ugc_file* f) {
  int64_t cur = (f->flags & UGC_F_BINARY) ? f->cur : f->buf_cur;
  return f->buf_pos + cur;
}

int ugc_tell(ugc_file* f, int64_t* position) {
  if (position) *position = ugc_tell64(f);
  return 1;
}

namespace {

bool decoding(const ugc_file* f) { return f->zctx && f->compressing && f->zctx->compress; }

// Stops the thread's reading and drops the blocks it read ahead, so that
// the caller owns the file again; the thread stays for the next portion.
void drain_read_ahead(ugc_file* f) {
  if (f->ra_state != UGC_RA_RUNNING) return;
  UgcReadAhead* ra = f->ra;
  // A read in flight ends first; a thread that sleeps wakes, sees the halt
  // and reads no more.
  ra->halt.store(1);
  ring_bell(ra->thread_bell);
  while (ra->busy.load()) ra->busy.wait(1);
  int64_t dropped = 0;
  for (uint32_t n = ra->taken.load(); n != ra->filled.load(); ++n) dropped += ra->slot[n % kRing].taken;
  ra->filled.store(0);
  ra->taken.store(0);
  ra->ended.store(0);
  ra->halt.store(0);
  // Undecoded bytes read ahead count as unread again, and the position goes
  // back to the end of the caller's block, as if the caller had read alone;
  // a decoder's state cannot go back.
  int64_t at;
  if (dropped > 0 && f->portion_left >= 0 && !decoding(f) && ugc_raw_getpos(f, &at) == 0 &&
      ugc_raw_setpos(f, at - dropped) == 0)
    f->portion_left += dropped;
  f->ra_state = f->portion_left > 0 ? UGC_RA_WANTED : UGC_RA_NONE;
}

// A portion's count follows a seek, so that bytes read again (a peek back
// across a refill, the binary reader giving bytes back) are not lost at the
// portion's end. Not for a decoded stretch, whose positions are not file
// offsets.
void move_portion_count(ugc_file* f, int64_t offset) {
  int64_t at;
  if (f->portion_left < 0 || (f->flags & UGC_F_NO_POSITION) || decoding(f) ||
      ugc_raw_getpos(f, &at) != 0)
    return;
  int64_t left = f->portion_left + at - offset;
  f->portion_left = left > 0 ? left : 0;
}

}  // namespace

int ugc_seek(ugc_file* f, int64_t offset) {
  if (!f || offset < 0) return 0;
  if (f->flags & UGC_F_DIRTY) ugc_flush(f);
  if (!(f->flags & UGC_F_DIRTY) && offset >= f->buf_pos && offset <= f->buf_pos + f->buf_end &&
      f->buf_end > 0) {
    if (f->flags & UGC_F_BINARY)
      f->cur = offset - f->buf_pos;
    else
      f->buf_cur = offset - f->buf_pos;
    return 1;
  }
  drain_read_ahead(f);
  move_portion_count(f, offset);
  ugc_reset_buffer(f);
  f->buf_pos = offset;
  return ugc_raw_setpos(f, offset) == 0 ? 1 : 0;
}

int ugc_seek_exact(ugc_file* f, int64_t offset) {
  if (!f || offset < 0) return 0;
  if (f->flags & UGC_F_DIRTY) ugc_flush(f);
  drain_read_ahead(f);
  move_portion_count(f, offset);
  ugc_reset_buffer(f);
  f->buf_pos = offset;
  return ugc_raw_setpos(f, offset) == 0 ? 1 : 0;
}

int ugc_sync_position(ugc_file* f) { return ugc_raw_setpos(f, f->buf_pos + f->buf_end) == 0; }

int ugc_seek_end(ugc_file* f) {
  if (f->flags & UGC_F_DIRTY) ugc_flush(f);
  drain_read_ahead(f);
  int64_t end = 0;
  if (f->stream_mode) {
    const auto seek = ugc_hooks().seek_stream;
    if (!seek || seek(f->file, 0, 2) != 0) return 0;
    if (ugc_raw_getpos(f, &end) != 0) return 0;
  } else {
    if (hfz_unwind_file(vf(f)) != 0) return 0;
    if (hfz_get_file_position(vf(f), &end) != 0) return 0;
  }
  ugc_reset_buffer(f);
  f->buf_pos = end;
  return 1;
}

int ugc_truncate_file(ugc_file* f, int64_t length) {
  if (f->stream_mode) {
    dbg_err_crash("ugc_truncate_file", "Not done yet!!");
    return -1;
  }
  if (f->flags & UGC_F_DIRTY) ugc_flush(f);
  FILE* s = hfz_get_borrowed_stream(vf(f));
  if (!s) return -1;
  std::fflush(s);
  if (ftruncate(fileno(s), length) != 0) return -1;
  return 0;
}

// ---- Cipher ----

int ugc_set_cipher_key(ugc_file* f, int bits, const void* key, int encipher) {
  UgcZctx* z = f->zctx;
  if (!z) return -1;
  z->total = 0;
  if (z->cipher) {
    gcry_cipher_close(static_cast<gcry_cipher_hd_t>(z->cipher));
    z->cipher = nullptr;
  }
  z->cipher_on = 0;
  if (!key) return 0;
  if (bits != 128 && bits != 256) return -1;
  ensure_gcrypt();
  gcry_cipher_hd_t h;
  if (gcry_cipher_open(&h, bits == 256 ? GCRY_CIPHER_TWOFISH : GCRY_CIPHER_TWOFISH128,
                       GCRY_CIPHER_MODE_ECB, 0) != 0)
    return -1;
  if (gcry_cipher_setkey(h, key, static_cast<size_t>(bits / 8)) != 0) {
    gcry_cipher_close(h);
    return -1;
  }
  z->cipher = h;
  z->cipher_on = 1;
  z->cipher_dir = encipher ? 1 : 0;
  return 0;
}

namespace {

int cipher_first_block_impl(UgcZctx* z, unsigned char* block, int64_t length) {
  int64_t span = std::min<int64_t>(length, UGC_CIPHER_BLOCK) - 4;
  span = span > 0 ? ugc_round16(span) : 0;
  int rc = 0;
  auto h = static_cast<gcry_cipher_hd_t>(z->cipher);
  if (span > 0 && h) {
    gcry_error_t e = z->cipher_dir ? gcry_cipher_encrypt(h, block + 4, static_cast<size_t>(span), nullptr, 0)
                                   : gcry_cipher_decrypt(h, block + 4, static_cast<size_t>(span), nullptr, 0);
    if (e != 0) rc = -1;
  }
  if (h) gcry_cipher_close(h);
  z->cipher = nullptr;
  z->cipher_on = 0;
  z->total = 0;
  return rc;
}

}  // namespace

int ugc_cipher_first_block(ugc_file* f, unsigned char* block, int64_t length) {
  return f->zctx ? cipher_first_block_impl(f->zctx, block, length) : -1;
}

// ---- Compression context ----

int ugc_zctx_setup(ugc_file* f, int reading) {
  if (!f->zctx) {
    f->zctx = static_cast<UgcZctx*>(std::calloc(1, sizeof(UgcZctx)));
    if (!f->zctx) return 0;
  }
  UgcZctx* z = f->zctx;
  if (!z->out) {
    z->out_size = 262400;
    z->out = static_cast<unsigned char*>(xmalloc(z->out_size));
  }
  z->compress = 1;
  z->first = 1;
  z->block = UGC_READ_SIZE;
  if (reading) {
    if (!z->dec_table)
      z->dec_table = static_cast<unsigned char**>(std::calloc(65537, sizeof(unsigned char*)));
    if (!z->in) z->in = page_alloc(UGC_CIPHER_BLOCK);
    z->in_len = z->in_pos = 0;
    z->dec_done = 0;
    z->dec_total = z->dec_bound = 0;
  }
  return 1;
}

int ugc_start_compress_write(ugc_file* f, int compress) {
  if (!ugc_zctx_setup(f, 0)) return 0;
  f->zctx->max_ratio = 2;
  f->compressing = 1;
  f->zctx->compress = compress ? 1 : 0;
  ugc_create_keys(f);
  return 1;
}

int ugc_start_compress_read(ugc_file* f, int ratio) {
  if (!ugc_zctx_setup(f, 1)) return 0;
  f->compressing = 1;
  f->zctx->compress = ratio > 0 ? 1 : 0;
  f->zctx->block = UGC_READ_SIZE;
  int factor = ratio < 1 ? 1 : (ratio > 99 ? 99 : ratio);
  ugc_read_buffer(f, int64_t(factor) * UGC_READ_SIZE);
  return 1;
}

void ugc_end_compress(ugc_file* f, int save_keys) {
  if (save_keys) ugc_save_keys(f);
  f->compressing = 0;
  UgcZctx* z = f->zctx;
  if (!z) return;
  if (z->enc) {
    unsigned char* o = z->out;
    lzw_compress_finish(&o, &z->enc);
  }
  if (z->dec || z->dec_memory)
    lzw_decode_finish(&z->dec_out, &z->dec, z->dec_table, &z->dec_memory, lzw_mem_release,
                      lzw_mem_realloc, nullptr);
  if (z->cipher) gcry_cipher_close(static_cast<gcry_cipher_hd_t>(z->cipher));
  std::free(z->out);
  std::free(z->dec_table);
  std::free(z->in);
  lzw_mem_free(&z->dec_out);
  std::free(z);
  f->zctx = nullptr;
}

int ugc_finish_compress(ugc_file* f) {
  if (!f->compressing) {
    dbg_err_crash("ugc_finish_compress", "not compressing");
    return 0;
  }
  if (f->zctx && f->zctx->enc) dbg_err_crash("ugc_finish_compress", "not finished!");
  ugc_end_compress(f, 0);
  return 1;
}

// ---- Reading ----

namespace {

bool grow_to(unsigned char** buf, int64_t* cap, int64_t need) {
  if (need <= *cap) return true;
  int64_t n = *cap * 2 > need ? *cap * 2 : need;
  auto* g = page_realloc(*buf, *cap + 1, n + 1);
  if (!g) return false;
  *buf = g;
  *cap = n;
  return true;
}

// A stretch that decodes to more than its bound is damage.
bool within_bound(ugc_file* f, int64_t m) {
  UgcZctx* z = f->zctx;
  if (z->dec_bound == 0) {
    int64_t size = 0;
    const int64_t compressed = f->portion_left >= 0 ? f->portion_left + z->in_len - z->in_pos
                               : ugc_raw_size(f, &size) == 0 ? size
                                                             : kLzwExpandCap;
    z->dec_bound = lzw_expansion_bound(compressed);
  }
  if ((z->dec_total += m) <= z->dec_bound) return true;
  ugc_set_error(UGC_E_DAMAGED);
  return false;
}

// Decodes compressed portion bytes behind `at` until `want` bytes came or
// the stretch ended. The buffer grows when one decoder step overshoots.
int64_t read_compressed(ugc_file* f, unsigned char** bufp, int64_t* capp, int64_t at, int64_t want) {
  UgcZctx* z = f->zctx;
  int64_t produced = 0;
  if (z->dec_bound == 0) within_bound(f, 0);
  if (!z->dec_out) z->dec_out = static_cast<unsigned char*>(lzw_mem_realloc(nullptr, 65536, nullptr));
  while (produced < want && !z->dec_done) {
    if (z->in_pos >= z->in_len) {
      int64_t count = z->block;
      if (f->portion_left >= 0 && f->portion_left < count) count = f->portion_left;
      int64_t n = count > 0 ? ugc_raw_read(f, z->in, count) : 0;
      if (n < 0) return -1;
      if (n > 0 && z->cipher_on && cipher_first_block_impl(z, z->in, n) != 0) return -1;
      if (f->portion_left >= 0) f->portion_left -= n;
      z->in_len = n;
      z->in_pos = 0;
      if (n == 0) {
        int64_t m = lzw_decode_finish(&z->dec_out, &z->dec, z->dec_table, &z->dec_memory,
                                      lzw_mem_release, lzw_mem_realloc, nullptr);
        z->dec_done = 1;
        if (m < 0 || !within_bound(f, m)) return -1;
        if (!grow_to(bufp, capp, at + produced + m)) return -1;
        std::memcpy(*bufp + at + produced, z->dec_out, static_cast<size_t>(m));
        produced += m;
        break;
      }
    }
    int64_t piece = z->in_len - z->in_pos < kDecodePiece ? z->in_len - z->in_pos : kDecodePiece;
    int64_t m = uncompress_buffer(z->in + z->in_pos, piece, &z->dec_out, &z->dec, z->dec_table,
                                  &z->dec_memory, lzw_mem_release, lzw_mem_realloc, nullptr);
    if (m < 0) {
      lzw_decode_finish(&z->dec_out, &z->dec, z->dec_table, &z->dec_memory, lzw_mem_release,
                        lzw_mem_realloc, nullptr);
      z->dec_done = 1;
      return -1;
    }
    z->in_pos += piece;
    if (m > 0) {
      if (!within_bound(f, m) || !grow_to(bufp, capp, at + produced + m)) return -1;
      std::memcpy(*bufp + at + produced, z->dec_out, static_cast<size_t>(m));
      produced += m;
    }
  }
  return produced;
}

// One block read into *bufp behind the carry; answers the valid bytes.
// A text portion's data is used up: reads answer the end marker.
bool portion_done(const ugc_file* f) {
  return !(f->flags & UGC_F_BINARY) && f->portion_left == 0 &&
         !(f->zctx && f->compressing && f->zctx->compress && !f->zctx->dec_done);
}

int64_t read_buffer_low(ugc_file* f, unsigned char** bufp, int64_t* capp, int64_t read_size,
                        const unsigned char* carry, int64_t carry_n) {
  if (portion_done(f)) {
    if (f->flags & UGC_F_RAW) return 0;
    std::memcpy(*bufp, "#END_OF_UGC", 12);
    return 11;
  }
  if (carry_n > 0 && carry != *bufp) std::memmove(*bufp, carry, static_cast<size_t>(carry_n));
  int64_t room = read_size - carry_n;
  if (room < 1) room = 1;
  UgcZctx* z = (f->zctx && f->compressing) ? f->zctx : nullptr;
  int64_t got;
  if (z && z->compress) {
    got = read_compressed(f, bufp, capp, carry_n, room);
    if (got < 0) return -1;
  } else {
    int64_t count = room;
    if (f->portion_left >= 0 && f->portion_left < count) count = f->portion_left;
    if (z && count > z->block) count = z->block;
    if (!grow_to(bufp, capp, carry_n + count)) return -1;
    got = count > 0 ? ugc_raw_read(f, *bufp + carry_n, count) : 0;
    if (got < 0) return -1;
    int deciphered = 0;
    if (z && z->cipher_on && got > 0) {
      if (cipher_first_block_impl(z, *bufp + carry_n, got) != 0) return -1;
      deciphered = 1;
    }
    if (z && !z->compress) ugc_scramble(*bufp + carry_n, got, deciphered);
    if (f->portion_left >= 0) f->portion_left -= got;
  }
  int64_t result = carry_n + got;
  if (result < *capp) (*bufp)[result] = 0;
  return result;
}

// One block into a slot the thread owns. No carry: the caller's fills carry
// nothing (the binary body keeps its own window), and a block is the same
// whoever reads it. The thread stops after the block that uses the portion
// up, as the caller's next fill then reads alone (a decoder's last output,
// the end marker), and after a failed or empty read.
void fill_slot(ugc_file* f, UgcRaSlot* s) {
  int64_t before = f->portion_left;
  if (ugc_raw_getpos(f, &s->file_pos) != 0) s->file_pos = -1;
  s->bytes = s->file_pos < 0 ? 0 : read_buffer_low(f, &s->buf, &s->size, s->read_size, nullptr, 0);
  if (s->bytes < 0) s->bytes = 0;
  s->taken = before - f->portion_left;
  s->done = portion_done(f);
  s->last = f->portion_left <= 0 || s->bytes == 0;
}

// The caller is faster: the thread leaves it to read for itself for a
// while, twice as long each time up to the most.
void step_aside(UgcReadAhead* ra, int64_t* backoff) {
  int64_t until = ra->own_bytes.load() + *backoff;
  *backoff = *backoff * 2 < kBackoffMax ? *backoff * 2 : kBackoffMax;
  ra->resume_at.store(until);
  sleep_on(ra->thread_bell,
           [&] { return ra->own_bytes.load() >= until || ra->halt.load() || ra->ended.load(); });
  ra->resume_at.store(-1);
}

// The ring is full after block n: waits until the caller gave back half.
void wait_for_room(UgcReadAhead* ra, uint32_t n) {
  int64_t want = static_cast<uint32_t>(n - kRing + kBatch);
  ra->thread_wants.store(want);
  sleep_on(ra->thread_bell, [&] { return reached(ra->taken.load(), want) || ra->halt.load(); });
  ra->thread_wants.store(-1);
}

// The caller reads: waits until it gives the file back.
void wait_for_file(UgcReadAhead* ra) {
  ra->thread_wants.store(kWantsFile);
  sleep_on(ra->thread_bell, [&] { return ra->file.load() == kFileFree || ra->halt.load(); });
  ra->thread_wants.store(-1);
}

// Reads the current portion ahead of the caller until its last block, a
// halt, or the caller's reading of the last block.
void read_portion_ahead(ugc_file* f, UgcReadAhead* ra) {
  uint32_t n = ra->filled.load();
  int64_t backoff = kBackoffMin;
  while (!ra->halt.load()) {
    if (n - ra->taken.load() == kRing) {
      wait_for_room(ra, n);
      continue;
    }
    int expected = kFileFree;
    if (!ra->file.compare_exchange_strong(expected, kFileThread)) {  // the caller reads
      if (ra->steps_aside)
        step_aside(ra, &backoff);
      else
        wait_for_file(ra);
      continue;
    }
    if (ra->ended.load()) {  // the caller read the portion's last block
      thread_gives_file(ra);
      return;
    }
    UgcRaSlot& s = ra->slot[n % kRing];
    fill_slot(f, &s);
    ra->ended.store(s.last);
    bool outpaced = ra->caller_waits.load() != 0;  // the caller waits for this block
    bool ahead = n != ra->taken.load();
    ra->filled.store(++n);
    thread_gives_file(ra);
    if (s.last) return;
    if (ahead)
      backoff = kBackoffMin;
    else if (outpaced && ra->steps_aside)
      step_aside(ra, &backoff);
  }
}

void read_ahead_main(ugc_file* f) {
  UgcReadAhead* ra = f->ra;
  for (;;) {
    while (!ra->busy.load()) ra->busy.wait(0);
    if (ra->stop) break;
    read_portion_ahead(f, ra);
    ra->busy.store(0);
    ra->busy.notify_all();
  }
}

// Waits until a thread that stopped by itself has said so.
void wait_idle(UgcReadAhead* ra) {
  while (ra->busy.load()) ra->busy.wait(1);
}

// Starts the idle thread on the current portion.
void run_read_ahead(ugc_file* f) {
  UgcReadAhead* ra = f->ra;
  ra->filled.store(0);
  ra->taken.store(0);
  ra->ended.store(0);
  ra->own_bytes.store(0);
  ra->steps_aside = !(f->compressing || f->stream_mode || remote_volume(f) || (f->flags & UGC_F_BINARY));
  for (UgcRaSlot& s : ra->slot) {
    s.read_size = f->read_size;
    if (!s.buf && (s.buf = page_alloc(f->buf_size + 1)) != nullptr) s.size = f->buf_size;
  }
  f->ra_state = UGC_RA_RUNNING;
  ra->busy.store(1);
  ra->busy.notify_all();
}

}  // namespace

int ugc_set_thread_mode(int mode) { return g_settings.thread_mode.exchange(mode); }
int ugc_get_thread_mode() { return g_settings.thread_mode.load(); }

namespace {

// Whether the portion about to be read is worth a read-ahead thread.
bool thread_wanted(ugc_file* f) {
  if (f->portion_left <= 0 || !thrIsThreadingEnabled()) return false;
  switch (g_settings.thread_mode.load(std::memory_order_relaxed)) {
    case UGC_THREAD_NEVER:
      return false;
    case UGC_THREAD_WHEN_WORTH:
      return std::thread::hardware_concurrency() >= 2 &&
             (f->compressing ||
              (f->portion_left >= kThreadMinPortion && (f->stream_mode || remote_volume(f))) ||
              f->portion_left >= kThreadMinLocal);
    default:
      return true;
  }
}

}  // namespace

bool ugc_begin_rest_portion(ugc_file* f) {
  int64_t size = 0, at = 0;
  if (f->portion_left >= 0 || f->ra_state != UGC_RA_NONE || f->stream_mode || f->zctx ||
      (f->flags & (UGC_F_DIRTY | UGC_F_NO_POSITION)) || f->mode[0] != 'r' || std::strchr(f->mode, '+') ||
      ugc_raw_size(f, &size) != 0 || ugc_raw_getpos(f, &at) != 0 || size - at < kThreadMinLocal)
    return false;
  f->portion_left = size - at;
  if (!thread_wanted(f)) {
    f->portion_left = -1;
    return false;
  }
  f->ra_state = UGC_RA_WANTED;
  return true;
}

void ugc_end_rest_portion(ugc_file* f) {
  drain_read_ahead(f);
  f->ra_state = UGC_RA_NONE;
  f->portion_left = -1;
}

void ugc_maybe_start_thread(ugc_file* f) {
  if (!thread_wanted(f)) {
    f->ra_state = UGC_RA_NONE;
    return;
  }
  // A size only a seek can tell is asked now, while the position is ours
  // (the thread is idle or not made yet).
  int64_t size = 0;
  if (f->ra_thread) {
    wait_idle(f->ra);
    (void)ugc_raw_size(f, &size);
    run_read_ahead(f);
    return;
  }
  (void)ugc_raw_size(f, &size);
  auto* ra = new UgcReadAhead();
  f->ra = ra;
  ZomThread t = zom_thread_start(ZOM_THREAD_READ_AHEAD, [f] { read_ahead_main(f); });
  if (!t.joinable()) {
    dbg_err_info("ugc_maybe_start_thread", "failed to start thread");
    f->ra = nullptr;
    delete ra;
    f->ra_state = UGC_RA_NONE;
    return;
  }
  f->ra_thread = new ZomThread(std::move(t));
  run_read_ahead(f);
}

void ugc_stop_read_ahead(ugc_file* f) {
  if (!f->ra_thread) return;
  UgcReadAhead* ra = f->ra;
  if (f->ra_state == UGC_RA_RUNNING) drain_read_ahead(f);
  wait_idle(ra);
  ra->stop = 1;
  ra->busy.store(1);
  ra->busy.notify_all();
  delete f->ra_thread;  // joins
  f->ra_thread = nullptr;
  for (UgcRaSlot& s : ra->slot) std::free(s.buf);
  delete ra;
  f->ra = nullptr;
  f->ra_state = UGC_RA_NONE;
}

namespace {

// The caller holds the file for a read of its own: the thread is let go
// when that read was the portion's last.
void caller_read_done(ugc_file* f, int64_t n) {
  UgcReadAhead* ra = f->ra;
  bool ended = f->portion_left <= 0 || n <= 0;
  ra->ended.store(ended);
  int64_t own = ra->own_bytes.load() + (n > 0 ? n : 0);
  ra->own_bytes.store(own);
  caller_gives_file(ra);
  // The thread that stepped aside is woken once (its wish is taken).
  int64_t resume = ra->resume_at.load();
  if (ended || (resume >= 0 && own >= resume && ra->resume_at.compare_exchange_strong(resume, -1)))
    ring_bell(ra->thread_bell);
  if (ended) {
    wait_idle(ra);
    f->ra_state = UGC_RA_WANTED;  // the thread waits for the next portion
  }
}

// The caller's own read of the next block into its buffer.
int64_t fill_alone(ugc_file* f) {
  if (ugc_raw_getpos(f, &f->buf_pos) != 0) f->buf_pos = -1;
  int64_t n = f->buf_pos < 0 ? -1 : read_buffer_low(f, &f->buf, &f->buf_size, f->read_size, nullptr, 0);
  f->buf_end = n < 0 ? 0 : n;
  f->buf_done = portion_done(f);
  caller_read_done(f, n);
  return n < 0 ? -1 : f->buf_end;
}

// Whether the kernel's copy of file bytes from `pos` on to dst would be
// slow: a destination up to a cache line past the source's place in its
// page (4 KiB aliasing) makes it several times slower on some processors.
// The place of the caller's memory is the caller's; the buffer is not.
bool aliased(const unsigned char* dst, int64_t pos) {
  uintptr_t d = (reinterpret_cast<uintptr_t>(dst) - static_cast<uintptr_t>(pos)) % kPage;
  return d > 0 && d < 64;
}

// Reads up to count bytes of the portion straight into dst, as a fill
// would, when they need no decoding and the read-ahead has no block for the
// caller and is not reading one. kNotNow when it can not.
constexpr int64_t kNotNow = -2;

int64_t read_direct(ugc_file* f, unsigned char* dst, int64_t count) {
  if ((f->flags & (UGC_F_BINARY | UGC_F_DIRTY)) || (f->zctx && f->compressing) ||
      aliased(dst, f->buf_pos + f->buf_end))
    return kNotNow;
  UgcReadAhead* ra = f->ra_state == UGC_RA_RUNNING ? f->ra : nullptr;
  if (ra) {
    int expected = kFileFree;
    if (block_ready(ra) || !ra->file.compare_exchange_strong(expected, kFileCaller)) return kNotNow;
  }
  // The portion's count is the caller's now. A portion used up ends as a
  // fill ends it.
  if ((ra && block_ready(ra)) || portion_done(f) || f->portion_left == 0) {
    if (ra) caller_gives_file(ra);
    return kNotNow;
  }
  f->buf_pos += f->buf_end;
  ugc_reset_buffer(f);
  int64_t n = 0;
  if ((f->stream_mode || !(f->flags & UGC_F_NO_POSITION)) && ugc_raw_getpos(f, &f->buf_pos) != 0) {
    n = -1;
  } else {
    if (f->portion_left >= 0 && f->portion_left < count) count = f->portion_left;
    n = ugc_raw_read(f, dst, count);
    if (n > 0) {
      if (f->portion_left >= 0) f->portion_left -= n;
      f->buf_pos += n;
    }
  }
  f->buf_done = portion_done(f);
  if (ra)
    caller_read_done(f, n);
  else if (n > 0 && f->ra_state == UGC_RA_WANTED)
    ugc_maybe_start_thread(f);
  return n;
}

}  // namespace

namespace {

// The caller's next block from the read-ahead ring (or read by itself when
// the ring has none and the thread does not read it).
int64_t fill_from_ring(ugc_file* f) {
  UgcReadAhead* ra = f->ra;
  if (!next_block_in_ring(ra)) return fill_alone(f);
  uint32_t n = ra->taken.load();
  UgcRaSlot& s = ra->slot[n % kRing];
  // The caller's used buffer goes back into the slot for a later block.
  std::swap(f->buf, s.buf);
  std::swap(f->buf_size, s.size);
  std::swap(f->read_size, s.read_size);
  f->buf_pos = s.file_pos;
  f->buf_end = s.bytes;
  f->buf_done = s.done;
  if (s.last) f->ra_state = UGC_RA_WANTED;  // the thread stopped: it waits for the next portion
  ra->taken.store(++n);
  int64_t w = ra->thread_wants.load();
  if (w >= 0 && reached(n, w)) ring_bell(ra->thread_bell);
  return f->buf_end;
}

}  // namespace

int64_t ugc_fill(ugc_file* f, const unsigned char* carry, int64_t carry_n) {
  if (f->ra_state == UGC_RA_RUNNING) return fill_from_ring(f);
  if (f->stream_mode || !(f->flags & UGC_F_NO_POSITION)) {
    if (ugc_raw_getpos(f, &f->buf_pos) != 0) return -1;
  } else {
    f->buf_pos += f->buf_end;
  }
  int64_t n = read_buffer_low(f, &f->buf, &f->buf_size, f->read_size, carry, carry_n);
  f->buf_end = n < 0 ? 0 : n;
  f->buf_done = portion_done(f);
  if (n >= 0 && f->ra_state == UGC_RA_WANTED) ugc_maybe_start_thread(f);
  return n;
}

int64_t ugc_refill(ugc_file* f, int* eof) {
  if (f->flags & UGC_F_DIRTY) report_dirty_read(f);
  f->buf_pos += f->buf_end;
  ugc_reset_buffer(f);
  int64_t n = ugc_fill(f, nullptr, 0);
  if (n == 0 && eof) *eof = 1;
  return n;
}

int64_t ugc_read_bytes(ugc_file* f, void* dst, int64_t count, int peek) {
  if (f->flags & UGC_F_DIRTY) report_dirty_read(f);
  int64_t start = ugc_tell64(f);
  bool refilled = false;
  int64_t done = 0;
  auto* out = static_cast<unsigned char*>(dst);
  while (done < count) {
    int64_t avail = f->buf_end - f->buf_cur;
    if (avail <= 0 && count - done >= kDirectMin) {
      int64_t n = read_direct(f, out + done, count - done);
      if (n != kNotNow) {
        refilled = true;
        if (n < 0) return done > 0 ? done : n;
        if (n == 0) break;
        done += n;
        continue;
      }
    }
    if (avail <= 0) {
      int eof = 0;
      int64_t n = ugc_refill(f, &eof);
      refilled = true;
      if (n < 0) return done > 0 ? done : n;
      if (n == 0) break;
      continue;
    }
    int64_t take = avail < count - done ? avail : count - done;
    std::memcpy(out + done, f->buf + f->buf_cur, static_cast<size_t>(take));
    f->buf_cur += take;
    done += take;
  }
  if (peek) {
    if (refilled)
      ugc_seek(f, start);
    else
      f->buf_cur -= done;
  }
  return done;
}

namespace {

// Room for a line of `need` bytes of which n are there; false (the line
// ended at n) when it would pass the longest line or memory runs out.
bool grow_line(ugc_file* f, int64_t n, int64_t need) {
  int64_t cap = f->line_cap * 2;
  while (cap < need) cap *= 2;
  if (cap > kLineCap) {
    ugc_debug(f, "line too long at line", nullptr);
    f->line[n] = 0;
    return false;
  }
  auto* g = static_cast<char*>(std::realloc(f->line, static_cast<size_t>(cap + 1)));
  if (!g) return false;
  f->line = g;
  f->line_cap = cap;
  return true;
}

}  // namespace

int ugc_bgets(ugc_file* f, int* eof, int64_t* length) {
  if (f->flags & UGC_F_BINARY) return 0;
  if (f->flags & UGC_F_DIRTY) report_dirty_read(f);
  if (!f->line && !ugc_alloc_buffer(f)) return 0;
  int64_t n = 0;
  for (;;) {
    if (f->buf_cur >= f->buf_end) {
      if (n >= 11 && std::memcmp(f->line, "#END_OF_UGC", 11) == 0) break;
      // A portion cut inside a line: the line ends with the data, and the
      // end marker comes as a line of its own (never appended again and
      // again to the unfinished line).
      // While the read-ahead thread reads on, the portion's state is the
      // one recorded with the buffer in hand.
      bool done = f->ra_state == UGC_RA_RUNNING ? f->buf_done != 0 : portion_done(f);
      if (n > 0 && !(f->flags & UGC_F_RAW) && done) break;
      int e = 0;
      int64_t got = ugc_refill(f, &e);
      if (got <= 0) {
        if (eof) *eof = 1;
        break;
      }
    }
    const unsigned char* start = f->buf + f->buf_cur;
    int64_t avail = f->buf_end - f->buf_cur;
    const void* nl = std::memchr(start, '\n', static_cast<size_t>(avail));
    int64_t take = nl ? static_cast<const unsigned char*>(nl) - start + 1 : avail;
    if (n + take > f->line_cap && !grow_line(f, n, n + take)) {
      if (length) *length = n;
      return 0;
    }
    std::memcpy(f->line + n, start, static_cast<size_t>(take));
    n += take;
    f->buf_cur += take;
    if (nl) {
      f->line[n] = 0;
      f->line_len = n;
      if (length) *length = n;
      return 1;
    }
  }
  f->line[n] = 0;
  f->line_len = n;
  if (length) *length = n;
  return 0;
}

char* ugc_gets(ugc_file* f, char* dst, int cap, int64_t* length) {
  if (cap <= 1) return nullptr;
  int eof = 0;
  int64_t n = 0;
  int r = ugc_bgets(f, &eof, &n);
  if (!r && n == 0) return nullptr;
  int64_t keep = n < cap - 1 ? n : cap - 1;
  std::memcpy(dst, f->line, static_cast<size_t>(keep));
  dst[keep] = 0;
  if (length) *length = keep;
  return dst;
}

char* ugc_gets_raw(ugc_file* f, char* dst, int max) {
  if (max == -1) max = 1023;
  if (max > 1024 || max < 1) return nullptr;
  int n = 0;
  for (;;) {
    if (f->buf_cur >= f->buf_end) {
      int64_t saved = f->portion_left;
      f->portion_left = max - n;  // read no byte beyond this line
      int eof = 0;
      int64_t got = ugc_refill(f, &eof);
      f->portion_left = saved < 0 ? -1 : saved - got;
      if (got <= 0) {
        dst[n] = 0;
        return n > 0 ? dst : nullptr;
      }
    }
    char c = static_cast<char>(f->buf[f->buf_cur++]);
    if (n >= max) return nullptr;
    dst[n++] = c;
    if (c == '\n') {
      dst[n] = 0;
      return dst;
    }
  }
}

int ugc_line_has_end_marker(const char* line) {
  return !std::strncmp(line, "#END_OF_UGC", 11) || !std::strncmp(line, "#END_OF_P_OBJECT", 16) ||
         !std::strncmp(line, "#INST_P_OBJ", 11);
}

// ---- Writing ----

int64_t ugc_scramble(unsigned char* block, int64_t length, int skip4) {
  for (int64_t i = skip4 ? 4 : 0; i < length; ++i) block[i] ^= UGC_SCRAMBLE_BYTE;
  return length;
}

int64_t ugc_round16(int64_t n) { return n / 16 * 16; }

void ugc_update_sums(ugc_file* f, const unsigned char* bytes, int64_t count) {
  uint32_t b = f->sum_b, a = f->sum_a;
  for (int64_t i = 0; i < count; ++i) {
    b = (b + bytes[i]) & 0xFFFF;
    a = (a + b) & 0xFFFF;
  }
  f->sum_b = static_cast<uint16_t>(b);
  f->sum_a = static_cast<uint16_t>(a);
}

namespace {

int write_out(ugc_file* f, const unsigned char* block, int64_t n) {
  if (n <= 0) return 0;
  int rc = ugc_raw_write(f, block, n);
  if (rc == 0) {
    ugc_update_sums(f, block, n);
    if (f->stream_mode)
      ugc_raw_getpos(f, &f->buf_pos);
    else
      f->buf_pos += n;
  }
  return rc;
}

bool out_room(UgcZctx* z, int64_t need) {
  if (need <= z->out_size) return true;
  auto* g = static_cast<unsigned char*>(std::realloc(z->out, static_cast<size_t>(need)));
  if (!g) return false;
  z->out = g;
  z->out_size = need;
  return true;
}

}  // namespace

namespace {

// Compresses the buffer's n bytes into the output behind what the first
// enciphered block collected so far; the compressed length in *m. -1 on
// failure.
int compress_buffer(ugc_file* f, UgcZctx* z, int64_t n, int final_block, int64_t* m) {
  int64_t base = z->cipher_on ? z->total : 0;
  if (!out_room(z, base + 2 * n + 512)) return -1;
  unsigned char* o = z->out + base;
  *m = 0;
  if (n > 0) {
    *m = lzw_compress_buffer(&o, f->buf, &z->enc, n, LZW_KIND_FREQUENT);
    if (*m < 0) return -1;
  }
  if (final_block) {
    unsigned char* o2 = z->out + base + *m;
    int64_t k = lzw_compress_finish(&o2, &z->enc);
    if (k < 0) return -1;
    *m += k;
  }
  return 0;
}

// A stretch whose first block does not shrink below 90% goes on
// uncompressed.
bool not_worth_compressing(const UgcZctx* z, int64_t n, int64_t m) {
  return z->first && n > 0 && m * 10 > n * 9;
}

void note_ratio(UgcZctx* z, int64_t n, int64_t m) {
  if (m <= 0 || n <= 0) return;
  int ratio = static_cast<int>(n / m + 1);
  if (ratio > z->max_ratio) z->max_ratio = ratio;
}

// A block of a protected or compressed stretch: the first one enciphered,
// then written whole and flushed, so that a reader may come right after.
int write_stretch_block(ugc_file* f, UgcZctx* z, unsigned char* block, int64_t len) {
  if (z->cipher_on && cipher_first_block_impl(z, block, len) != 0) return E_ERROR;
  int rc = write_out(f, block, len);
  if (rc == 0 && f->stream_mode == 0) hfz_fflush(vf(f));
  return rc;
}

int write_scrambled(ugc_file* f, UgcZctx* z, int64_t n) {
  ugc_scramble(f->buf, n, z->cipher_on);
  return write_stretch_block(f, z, f->buf, n);
}

int write_compressed(ugc_file* f, UgcZctx* z, int64_t n, int final_block) {
  int64_t m = 0;
  if (compress_buffer(f, z, n, final_block, &m) != 0) return -1;
  if (not_worth_compressing(z, n, m)) {
    unsigned char* scratch = z->out;
    if (z->enc) lzw_compress_finish(&scratch, &z->enc);
    z->compress = 0;
    if (!z->cipher_on) {
      ugc_end_compress(f, 0);
      return write_out(f, f->buf, n);
    }
    if (!final_block && n < UGC_CIPHER_BLOCK) return UGC_E_CONTINUE;
    return write_scrambled(f, z, n);
  }
  z->first = 0;
  note_ratio(z, n, m);
  if (!z->cipher_on) return write_out(f, z->out, m);
  z->total += m;
  if (z->total < UGC_CIPHER_BLOCK && !final_block) return 0;
  return write_stretch_block(f, z, z->out, z->total);
}

}  // namespace

int ugc_write_block(ugc_file* f, int final_block) {
  int64_t n = f->buf_cur;
  UgcZctx* z = f->zctx;
  if (!z || !f->compressing) return write_out(f, f->buf, n);
  return z->compress ? write_compressed(f, z, n, final_block) : write_scrambled(f, z, n);
}

void ugc_flush(ugc_file* f) {
  if (!f || !f->buf) return;
  if (!(f->flags & UGC_F_DIRTY) || f->buf_cur == 0) {
    f->flags &= ~UGC_F_DIRTY;
    return;
  }
  UgcZctx* z = f->zctx;
  if (z && f->compressing && z->cipher_on && !z->compress && f->buf_cur < UGC_CIPHER_BLOCK) {
    ugc_grow_buffer(f, kCipherWaitSize);
    return;  // the first enciphered block waits for its bytes
  }
  f->flags &= ~UGC_F_DIRTY;
  int rc = ugc_write_block(f, 0);
  if (rc == UGC_E_CONTINUE) {
    f->flags |= UGC_F_DIRTY;
    ugc_grow_buffer(f, kCipherWaitSize);
    return;
  }
  if (rc != 0) {
    f->error = -1;
    ugc_set_write_failed();
  }
  f->buf_cur = f->buf_end = 0;
}

int ugc_write_final_block(ugc_file* f) {
  if (!f->compressing || !f->zctx) return 0;
  if ((f->flags & UGC_F_DIRTY) && f->buf_cur > 0 && !(f->zctx->cipher_on && !f->zctx->compress))
    ugc_flush(f);
  f->flags &= ~UGC_F_DIRTY;
  int rc = ugc_write_block(f, 1);
  if (rc == UGC_E_CONTINUE) rc = 0;
  if (rc != 0) {
    f->error = -1;
    ugc_set_write_failed();
  }
  f->buf_cur = f->buf_end = 0;
  return rc;
}

int ugc_finish_blocks(ugc_file* f, int always) {
  int rc = 0;
  if (f->compressing) rc = ugc_write_final_block(f);
  if (f->compressing || always) ugc_end_compress(f, ugc_get_close_option());
  return rc;
}

int64_t ugc_put_bytes(ugc_file* f, const void* bytes, int64_t count) {
  if (!f || !f->buf || count < 0) return 0;
  if (!(f->flags & UGC_F_DIRTY) && f->buf_end > 0) {
    // Unread input in the buffer: switch to output at the current offset.
    int64_t at = ugc_tell64(f);
    ugc_reset_buffer(f);
    f->buf_pos = at;
    ugc_raw_setpos(f, at);
  }
  auto* src = static_cast<const unsigned char*>(bytes);
  int64_t done = 0;
  while (done < count) {
    int64_t space = f->buf_size - f->buf_cur;
    if (space <= 0) {
      ugc_flush(f);
      space = f->buf_size - f->buf_cur;
      if (space <= 0) {
        if (!ugc_grow_buffer(f, f->buf_size * 2)) return done;
        space = f->buf_size - f->buf_cur;
      }
    }
    int64_t take = space < count - done ? space : count - done;
    std::memcpy(f->buf + f->buf_cur, src + done, static_cast<size_t>(take));
    f->buf_cur += take;
    f->buf_end = f->buf_cur;
    f->flags |= UGC_F_DIRTY;
    done += take;
    if (f->buf_cur >= UGC_READ_SIZE) ugc_flush(f);
  }
  return count;
}

int64_t ugc_put_text(ugc_file* f, const char* text) {
  if (!text) return 0;
  return ugc_put_bytes(f, text, static_cast<int64_t>(std::strlen(text)));
}

int ugc_comment(ugc_file* f, const char* text) {
  ugc_put_bytes(f, "#", 1);
  ugc_put_text(f, text);
  ugc_put_bytes(f, "\n", 1);
  return 0;
}

// ---- Debug channel ----

int ugc_debug(ugc_file* f, const char* message, const char* detail) {
  static const bool silent = [] {
    const char* v = std::getenv("UGC_DEBUG");
    return v && strcasecmp(v, "FALSE") == 0;
  }();
  if (silent || dbg_code_get() == 0) return 0;
  if (f) {
    size_t n = 0;
    while (n < UGC_NAME_MAX - 1 && f->name[n]) ++n;
    const std::string name = wchar16_to_narrow(std::u16string_view(f->name, n));
    out_printf("UGC file %s(%d):%s %s\n", name.c_str(), f->line_no, message ? message : "", detail ? detail : "");
  } else {
    out_printf("UGC:%s %s\n", message ? message : "", detail ? detail : "");
  }
  return 1;
}

int ugc_report_read_error(ugc_file* f, const char* message, const char* detail) {
  return ugc_debug(f, message, detail);
}
