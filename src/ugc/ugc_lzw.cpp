/*
 * Compresses bytes into an LZW code stream and decodes such streams, step by step or a whole
 * buffer at once. lzw_compress_buffer extends a pending prefix through a hash table and emits a
 * code when a pair is new; lzw_compress_finish must follow to write the last prefix and free the
 * state. uncompress_buffer splits its input into groups of eight codes, decode_code rebuilds the
 * strings, and lzw_decode_finish takes the remainder and returns the tables to a pool shared under
 * a lock. Both sides must widen codes and pad groups at the same point, or the stream is misread.
 */
#include "ugc/ugc_lzw.h"

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"

namespace {

// The encoder below ignores this flag, so a writer has to ask lzw_compression_enabled itself.
int g_compression = 0;  // writers compress when nonzero

// The dictionary holds at most 65280 pairs, so these 262144 slots stay under a quarter full and a
// probe always ends at an empty one.
constexpr int kHashBits = 18;
constexpr uint32_t kHashSize = 1u << kHashBits;
// First value past the 16-bit codes. next_code stops here, and as maxcode for width 16 it is never
// exceeded, so no 17th bit is asked for.
constexpr uint32_t kFrozen = 65536;

inline uint32_t pair_hash(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kHashBits); }

}  // namespace

// State carried from one lzw_compress_buffer call to the next. prefix, acc and group_n run on
// across calls, so a match or even a byte may begin in one buffer and end in the next.
struct LzwEncoder {
  int block_mode;
  int width;
  uint32_t maxcode;
  uint32_t next_code;
  int width_flag;
  int32_t prefix;  // -1: no byte yet
  int frozen;
  // Bits not yet written, lowest first. Fewer than 8 remain between codes, so up to 16 more fit
  // easily.
  uint64_t acc;
  int acc_bits;
  int group_n;  // codes written since the last group boundary
  int64_t best_ratio;
  int clear_pending;
  // The + 1 keeps the pair (0, 0) distinct from an empty slot.
  uint32_t* keys;  // (prefix << 8 | byte) + 1, 0 empty
  uint16_t* codes;
};

int lzw_compression_enabled() { return g_compression; }
int lzw_set_compression(int value) {
  int old = g_compression;
  g_compression = value;
  return old;
}

// Leaves prefix, acc and group_n alone, since they belong to the stream and not to the dictionary.
// In block mode 256 is the clear code, so pairs start at 257. codes is not wiped, as a slot counts
// only when its key is set.
static void enc_reset_dictionary(LzwEncoder* e) {
  std::memset(e->keys, 0, sizeof(uint32_t) * kHashSize);
  e->width = 9;
  e->maxcode = 511;
  e->next_code = e->block_mode ? 257 : 256;
  e->width_flag = 0;
  e->frozen = 0;
  e->best_ratio = 0;
  e->clear_pending = 0;
}

// Packs codes from the low bit up and writes out whole bytes. Three 9-bit codes make 27 bits:
// three bytes go out and 3 bits stay in acc.
static inline unsigned char* enc_emit(LzwEncoder* e, unsigned char* o, uint32_t code) {
  e->acc |= static_cast<uint64_t>(code) << e->acc_bits;
  e->acc_bits += e->width;
  while (e->acc_bits >= 8) {
    *o++ = static_cast<unsigned char>(e->acc);
    e->acc >>= 8;
    e->acc_bits -= 8;
  }
  // Eight codes of width bits fill exactly width bytes, so at 0 the output sits on a byte
  // boundary.
  e->group_n = (e->group_n + 1) & 7;
  return o;
}

// Must run before width changes: the filler codes have the old width, and the decoder skips the
// group by that size.
static inline unsigned char* enc_pad_group(LzwEncoder* e, unsigned char* o) {
  while (e->group_n != 0) o = enc_emit(e, o, 0);
  return o;
}

// Writes prefix and, when the dictionary is not full, gives the pair a code.
static inline unsigned char* enc_new_pair(LzwEncoder* e, unsigned char* o, uint32_t slot,
                                          uint32_t key) {
  o = enc_emit(e, o, static_cast<uint32_t>(e->prefix));
  // The width grows one code late because the decoder can complete an entry only after seeing the
  // following code. Once entry 511 is made, the next code still goes out with 9 bits, and then
  // both sides move to 10.
  if (e->width_flag) {
    e->width_flag = 0;
    o = enc_pad_group(e, o);
    e->width++;
    e->maxcode = e->width >= 16 ? kFrozen : (1u << e->width) - 1;
  }
  // Codes have run out: this pair gets none, and from here on the caller only looks up.
  if (e->next_code >= kFrozen) {
    e->frozen = 1;
    return o;
  }
  e->keys[slot] = key;
  e->codes[slot] = static_cast<uint16_t>(e->next_code);
  e->next_code++;
  if (e->maxcode < e->next_code) e->width_flag = 1;
  return o;
}

// While prefix plus the next byte is a known pair, prefix becomes that pair's code; otherwise
// prefix is written and the byte starts a new one. In the plain form "aaa" emits 97, gives "aa"
// the code 256 and leaves 256 as prefix for lzw_compress_finish. The output therefore lags behind
// the input, and a later call may return 0.
int64_t lzw_compress_buffer(unsigned char** out, const unsigned char* input, LzwEncoder** state,
                            int64_t length, int kind) {
  if (!out || !*out || !state || length < 0 || (length > 0 && !input)) return -1;
  unsigned char* o = *out;
  LzwEncoder* e = *state;
  int64_t i = 0;
  if (!e) {
    e = static_cast<LzwEncoder*>(std::calloc(1, sizeof(LzwEncoder)));
    if (!e) return -1;
    e->keys = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * kHashSize));
    e->codes = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * kHashSize));
    if (!e->keys || !e->codes) {
      std::free(e->keys);
      std::free(e->codes);
      std::free(e);
      return -1;
    }
    // Decided by the first call for the whole stream, since the header announces it.
    e->block_mode = (kind == LZW_KIND_BLOCK && length >= LZW_SMALL_LIMIT) ? 1 : 0;
    enc_reset_dictionary(e);
    e->prefix = -1;
    *state = e;
    *o++ = 0x1F;
    *o++ = 0x9D;
    *o++ = static_cast<unsigned char>(16 | (e->block_mode ? 0x80 : 0));
  } else if (e->block_mode && e->clear_pending && length > 64000) {
    // The ratio fell while the dictionary was full: start a fresh one.
    o = enc_emit(e, o, static_cast<uint32_t>(e->prefix));
    // The pending prefix has gone out, so no input is lost. The clear code and its padding still
    // use the old width, so the reset to 9 bits must come after them.
    o = enc_emit(e, o, 256);
    o = enc_pad_group(e, o);
    enc_reset_dictionary(e);
    e->prefix = input[0];
    i = 1;
  }
  // prefix is negative only until the first byte arrives; an empty first buffer leaves it so and
  // writes just the header.
  if (e->prefix < 0 && i < length) e->prefix = input[i++];
  uint32_t* keys = e->keys;
  uint16_t* codes = e->codes;
  while (i < length && !e->frozen) {
    uint32_t b = input[i++];
    uint32_t key = ((static_cast<uint32_t>(e->prefix) << 8) | b) + 1;
    uint32_t slot = pair_hash(key);
    for (;;) {
      uint32_t k = keys[slot];
      if (k == key) {
        e->prefix = codes[slot];
        goto next_byte;
      }
      if (k == 0) break;
      slot = (slot + 1) & (kHashSize - 1);
    }
    // slot is the empty place where the probe ended, so the pair is stored without a second
    // search.
    o = enc_new_pair(e, o, slot, key);
    e->prefix = static_cast<int32_t>(b);
  next_byte:;
  }
  while (i < length) {  // frozen dictionary: lookups only
    uint32_t b = input[i++];
    uint32_t key = ((static_cast<uint32_t>(e->prefix) << 8) | b) + 1;
    uint32_t slot = pair_hash(key);
    int32_t found = -1;
    for (;;) {
      uint32_t k = keys[slot];
      if (k == key) {
        found = codes[slot];
        break;
      }
      if (k == 0) break;
      slot = (slot + 1) & (kHashSize - 1);
    }
    if (found >= 0) {
      e->prefix = found;
    } else {
      o = enc_emit(e, o, static_cast<uint32_t>(e->prefix));
      e->prefix = static_cast<int32_t>(b);
    }
  }
  int64_t written = o - *out;
  // The ratio is a whole number per call: 131072 bytes into 50000 give 2. If an earlier call gave
  // 3, this drop requests a clear, which a later call carries out before its own input. An equal
  // ratio keeps the dictionary.
  if (e->block_mode && e->frozen && written > 0) {
    int64_t ratio = length / written;
    if (ratio >= e->best_ratio && ratio != 0)
      e->best_ratio = ratio;
    else
      e->clear_pending = 1;
  }
  return written;
}

// Without an output block the state is still freed, but the last codes are dropped and 0 is
// returned.
int64_t lzw_compress_finish(unsigned char** out, LzwEncoder** state) {
  if (!state || !*state) return 0;
  LzwEncoder* e = *state;
  int64_t written = 0;
  if (out && *out) {
    unsigned char* o = *out;
    if (e->prefix >= 0) o = enc_emit(e, o, static_cast<uint32_t>(e->prefix));
    // The last code may be the one after which the width grows; its group is then filled up just
    // as in mid-stream.
    if (e->group_n != 0 && e->width_flag) o = enc_pad_group(e, o);
    // enc_emit leaves fewer than 8 bits, so one byte takes them all.
    if (e->acc_bits > 0) {
      *o++ = static_cast<unsigned char>(e->acc);
      e->acc = 0;
      e->acc_bits = 0;
    }
    written = o - *out;
  }
  std::free(e->keys);
  std::free(e->codes);
  std::free(e);
  *state = nullptr;
  return written;
}

// ---- Decoder ----

namespace {

// The arrays take 16 bytes per code, and 65536 * 16 = 1048576 fills a pool block exactly: one more
// array would fail the assertion below.
struct DecoderTables {  // laid out in the pooled block
  uint16_t prefix[65536];
  uint32_t length[65536];
  uint8_t suffix[65536];
  uint8_t first[65536];
  // Where a code's string was last written in the current call's output:
  // copied from there instead of following the prefix links.
  uint32_t pos[65536];
  // pos[code] counts only while epoch[code] equals the running call's number. That spares clearing
  // the table for a new call or for a pooled block that still holds another stream's entries.
  uint32_t epoch[65536];
};
static_assert(sizeof(DecoderTables) <= LZW_POOL_BLOCK, "decoder tables fit a pool block");

std::mutex g_pool_lock;
// One counter for all decoders, because pooled blocks pass between them. 0 is kept to mean "no
// position".
std::atomic<uint32_t> g_epoch{0};
// Never destroyed: pooled blocks stay reachable until the process ends.
std::vector<unsigned char*>& pool() {
  static auto* blocks = new std::vector<unsigned char*>;
  return *blocks;
}

}  // namespace

// What a stream keeps between calls. The dictionary itself lies in the pooled block, so the caller
// must pass the same memory until lzw_decode_finish.
struct LzwDecoder {
  int header_n;  // header bytes seen (3 when done)
  unsigned char header[3];
  int block_mode;
  int max_bits;
  int width;
  uint32_t maxcode;
  uint32_t next_code;
  uint32_t limit;  // codes given out below this
  // -1 at the start and after a clear code.
  int32_t prev;
  // Start of a group that the input cut off. Fewer than width bytes are left over, and width is at
  // most 16, so they fit.
  uint8_t carry[16];
  int carry_n;
  // Cleared at the first damage and never set again, so later uncompress_buffer calls answer -1.
  int ok;
  uint32_t epoch;     // of the current call
  uint32_t prev_pos;  // where the previous code's string starts
  uint32_t prev_epoch;
};

// A reused block keeps its old contents; decode_code looks up no code at or above next_code, so
// stale entries are never read. When calloc fails *out is null, which the caller must check.
void lzw_arena_get(unsigned char** out) {
  if (!out) return;
  {
    std::lock_guard<std::mutex> lock(g_pool_lock);
    if (!pool().empty()) {
      *out = pool().back();
      pool().pop_back();
      return;
    }
  }
  *out = static_cast<unsigned char*>(std::calloc(1, LZW_POOL_BLOCK));
}

// Clears the caller's pointer too, so a second call through it does nothing.
void lzw_decoder_free(unsigned char** memory) {
  if (!memory || !*memory) return;
  std::lock_guard<std::mutex> lock(g_pool_lock);
  pool().push_back(*memory);
  *memory = nullptr;
}

namespace {

// The pointer handed out lies 16 bytes into the allocation, and the size sits in front of it.
// Growing from 100 to 300 with zero set clears bytes 100 to 299. If realloc fails, the old block
// stays valid and still belongs to the caller.
void* resize_block(void* block, size_t size, bool zero) {
  constexpr size_t kHead = 16;
  if (size > SIZE_MAX - kHead) return nullptr;
  unsigned char* base = block ? static_cast<unsigned char*>(block) - kHead : nullptr;
  size_t old = block ? *reinterpret_cast<size_t*>(base) : 0;
  unsigned char* grown = static_cast<unsigned char*>(std::realloc(base, size + kHead));
  if (!grown) return nullptr;
  if (zero && size > old) std::memset(grown + kHead + old, 0, size - old);
  *reinterpret_cast<size_t*>(grown) = size;
  return grown + kHead;
}

}  // namespace

void* lzw_mem_realloc(void* block, size_t size, void* /*user*/) { return resize_block(block, size, true); }

// Reads the size and frees nothing; lzw_mem_free does the freeing.
size_t lzw_mem_release(void* block, void* /*user*/) {
  if (!block) return 0;
  return *reinterpret_cast<size_t*>(static_cast<unsigned char*>(block) - 16);
}

void lzw_mem_free(void* holder) {
  void** p = static_cast<void**>(holder);
  if (!p || !*p) return;
  std::free(static_cast<unsigned char*>(*p) - 16);
  *p = nullptr;
}

namespace {

// Where the current call writes. pos is an offset from *out and not a pointer, because growing may
// move the block.
struct OutCursor {
  unsigned char** out;
  size_t pos;
  size_t cap;
  LzwSizeFn size_fn;
  LzwGrowFn grow_fn;
  void* user;
};

bool grow_out(OutCursor* c, size_t need);

inline bool out_room(OutCursor* c, size_t need) { return c->pos + need <= c->cap || grow_out(c, need); }

// Asks for a quarter more than now, or ten times the need if that is larger: an empty block with
// need 1 asks for 11 bytes. cap is read back through size_fn because grow_fn may give more than
// asked, as tail_grow does.
bool grow_out(OutCursor* c, size_t need) {
  double grow = (static_cast<double>(c->cap) + 4) * 1.25;
  size_t want = grow > 10.0 * need ? static_cast<size_t>(grow) : 10 * need;
  want += 1;
  if (want < c->pos + need) want = c->pos + need;
  void* block = c->grow_fn(*c->out, want, c->user);
  if (!block) return false;
  *c->out = static_cast<unsigned char*>(block);
  c->cap = c->size_fn(block, c->user);
  return c->cap >= c->pos + need;
}

enum { CODE_OK = 0, CODE_END_GROUP = 1, CODE_BAD = -1 };

// Writes the string of one code, then adds the entry the encoder made one code earlier: the
// previous string plus the first byte of this one. CODE_END_GROUP tells decode_group that the rest
// of the group is filler.
int decode_code(LzwDecoder* d, DecoderTables* t, OutCursor* c, uint32_t code) {
  if (d->block_mode && code == 256) {
    d->next_code = 257;
    d->width = 9;
    d->maxcode = 511;
    d->prev = -1;
    return CODE_END_GROUP;
  }
  // First code of the stream or after a clear: nothing precedes it, so it must be a plain byte and
  // makes no entry.
  if (d->prev < 0) {
    if (code > 255) return CODE_BAD;
    if (!out_room(c, 1)) return CODE_BAD;
    d->prev_pos = static_cast<uint32_t>(c->pos);
    // Positions are 32-bit; a string beyond their range is marked 0 and later rebuilt from the
    // links.
    d->prev_epoch = c->pos <= UINT32_MAX - 1 ? d->epoch : 0;
    (*c->out)[c->pos++] = static_cast<unsigned char>(code);
    d->prev = static_cast<int32_t>(code);
    return CODE_OK;
  }
  uint32_t prev = static_cast<uint32_t>(d->prev);
  uint32_t len;
  uint8_t first;
  size_t at = c->pos;
  if (code < d->next_code) {
    len = code < 256 ? 1 : t->length[code];
    if (!out_room(c, len)) return CODE_BAD;
    // Fetched only after out_room, which may have moved the block.
    unsigned char* base = *c->out;
    if (code >= 256 && t->epoch[code] == d->epoch) {
      // Most strings are short: one 16-byte move where the block has room
      // (the earlier copy ends at or before `at`, so the two never overlap
      // in the bytes that count).
      if (len <= 16 && c->cap - at >= 16) {
        unsigned char tmp[16];
        std::memcpy(tmp, base + t->pos[code], 16);
        std::memcpy(base + at, tmp, 16);
      } else {
        std::memcpy(base + at, base + t->pos[code], len);
      }
      first = base[at];
    } else {
      // The links run from the last byte to the first, so the string is filled in from its end.
      unsigned char* p = base + at + len;
      uint32_t x = code;
      while (x >= 256) {
        *--p = t->suffix[x];
        x = t->prefix[x];
      }
      *--p = static_cast<unsigned char>(x);
      first = static_cast<uint8_t>(x);
    }
  } else if (code == d->next_code && d->next_code < d->limit) {
    // This code is the very entry about to be made, so its string is the previous one plus that
    // string's own first byte. In a plain stream 256 right after 97 has plen 1 and writes "aa".
    uint32_t plen = prev < 256 ? 1 : t->length[prev];
    len = plen + 1;
    if (!out_room(c, len)) return CODE_BAD;
    unsigned char* base = *c->out + at;
    if (d->prev_epoch == d->epoch) {
      // The previous string stands just before: copy it.
      std::memcpy(base, *c->out + d->prev_pos, plen);
      first = base[0];
    } else {
      unsigned char* p = base + plen;
      uint32_t x = prev;
      while (x >= 256) {
        *--p = t->suffix[x];
        x = t->prefix[x];
      }
      *--p = static_cast<unsigned char>(x);
      first = static_cast<uint8_t>(x);
    }
    base[plen] = first;
  } else {
    return CODE_BAD;
  }
  c->pos += len;
  bool here = at <= UINT32_MAX - len;
  if (d->next_code < d->limit) {
    uint32_t n = d->next_code++;
    t->prefix[n] = static_cast<uint16_t>(prev);
    t->suffix[n] = first;
    t->length[n] = (prev < 256 ? 1 : t->length[prev]) + 1;
    // The new entry is the previous string followed by this one's first
    // byte: both stand together in this call's output.
    t->epoch[n] = d->prev_epoch == d->epoch ? d->epoch : 0;
    t->pos[n] = d->prev_pos;
  }
  // Notes the newest copy, so a string rebuilt from links once can be copied for the rest of this
  // call.
  if (code >= 256 && here) {
    t->pos[code] = static_cast<uint32_t>(at);
    t->epoch[code] = d->epoch;
  }
  d->prev_pos = static_cast<uint32_t>(at);
  d->prev_epoch = here ? d->epoch : 0;
  d->prev = static_cast<int32_t>(code);
  // When next_code reaches 512, width goes from 9 to 10 and maxcode to 1023. At max_bits the width
  // stays.
  if (d->next_code > d->maxcode && d->width < d->max_bits) {
    d->width++;
    d->maxcode = (1u << d->width) - 1;
    return CODE_END_GROUP;  // the rest of this group is padding
  }
  return CODE_OK;
}

// Decodes the first `count` codes of one group of d->width bytes.
int decode_group(LzwDecoder* d, DecoderTables* t, OutCursor* c, const unsigned char* g,
                 int nbytes, int count) {
  // The zeroed tail lets the three-byte read below pass the end of the group: the last 16-bit code
  // starts at byte 14 and the read touches byte 16.
  unsigned char local[24] = {};
  std::memcpy(local, g, static_cast<size_t>(nbytes));
  int w = d->width;
  uint32_t mask = (1u << w) - 1;
  for (int i = 0; i < count; ++i) {
    // At width 9, code number 3 starts at bit 27, that is byte 3 with a shift of 3. A shift of 7
    // plus 16 code bits is 23, so three bytes are enough.
    int bit = i * w;
    int b = bit >> 3;
    uint32_t v = local[b] | (static_cast<uint32_t>(local[b + 1]) << 8) |
                 (static_cast<uint32_t>(local[b + 2]) << 16);
    uint32_t code = (v >> (bit & 7)) & mask;
    int r = decode_code(d, t, c, code);
    if (r == CODE_BAD) return CODE_BAD;
    if (r == CODE_END_GROUP) break;
  }
  return CODE_OK;
}

}  // namespace

// Tests the size by division, so a huge one cannot overflow the product. 1000 bytes give 1000 *
// 256 + 65536 = 321536.
int64_t lzw_expansion_bound(int64_t compressed) {
  if (compressed < 0) compressed = 0;
  if (compressed >= kLzwExpandCap / kLzwExpandRatio) return kLzwExpandCap;
  return compressed * kLzwExpandRatio + 65536;
}

// Each call writes from the start of *out again, so the caller must take the bytes before the next
// call.
int64_t uncompress_buffer(const unsigned char* input, int64_t length, unsigned char** out,
                          LzwDecoder** state, unsigned char** table, unsigned char** memory,
                          LzwSizeFn size_fn, LzwGrowFn grow_fn, void* user) {
  if (!out || !state || !table || !memory || !size_fn || !grow_fn || length < 0 ||
      (length > 0 && !input)) {
    dbg_err_crash("uncompress_buffer", "Invalid args");
    return -1;
  }
  LzwDecoder* d = *state;
  if (!d) {
    d = static_cast<LzwDecoder*>(std::calloc(1, sizeof(LzwDecoder)));
    if (!d) return -1;
    d->ok = 1;
    d->prev = -1;
    *state = d;
  }
  if (!d->ok) return -1;
  if (!*memory) lzw_arena_get(memory);
  if (!*memory) return -1;
  auto* t = reinterpret_cast<DecoderTables*>(*memory);
  int64_t i = 0;
  while (d->header_n < 3 && i < length) d->header[d->header_n++] = input[i++];
  if (d->header_n < 3) return 0;
  // max_bits is 0 until the header is complete, so this setup happens once per stream.
  if (d->max_bits == 0) {
    int bits = d->header[2] & 0x1F;
    if (d->header[0] != 0x1F || d->header[1] != 0x9D || bits < 9 || bits > 16) {
      d->ok = 0;
      dbg_err_crash("uncompress_buffer", "bad things happened");
      return -1;
    }
    d->max_bits = bits;
    d->block_mode = (d->header[2] & 0x80) ? 1 : 0;
    d->width = 9;
    d->maxcode = 511;
    d->next_code = d->block_mode ? 257 : 256;
    d->limit = 1u << bits;
  }
  OutCursor c{out, 0, size_fn(*out, user), size_fn, grow_fn, user};
  d->epoch = ++g_epoch;
  if (d->epoch == 0) d->epoch = ++g_epoch;
  // The previous code's string went into an earlier call's output, which may be gone, so it must
  // come from the links.
  d->prev_epoch = 0;
  if (d->carry_n > 0) {
    // A group is width bytes, and width never passes the 16 of max_bits.
    const int group = d->width < int(sizeof d->carry) ? d->width : int(sizeof d->carry);
    while (d->carry_n < group && i < length) d->carry[d->carry_n++] = input[i++];
    // The group is still incomplete; its bytes wait for more input or for lzw_decode_finish.
    if (d->carry_n < d->width) return 0;
    int n = d->carry_n;
    d->carry_n = 0;
    if (decode_group(d, t, &c, d->carry, n, 8) == CODE_BAD) goto bad;
  }
  while (length - i >= d->width) {
    // decode_group may raise d->width, but the group just read has the old size.
    int w = d->width;
    if (decode_group(d, t, &c, input + i, w, 8) == CODE_BAD) goto bad;
    i += w;
  }
  while (i < length) d->carry[d->carry_n++] = input[i++];
  return static_cast<int64_t>(c.pos);
bad:
  d->ok = 0;
  dbg_err_crash("uncompress_buffer", "bad things happened");
  return -1;
}

int64_t lzw_decode_finish(unsigned char** out, LzwDecoder** state, unsigned char** table,
                          unsigned char** memory, LzwSizeFn size_fn, LzwGrowFn grow_fn,
                          void* user) {
  (void)table;
  if (!state || !*state) {
    if (memory) lzw_decoder_free(memory);
    return 0;
  }
  LzwDecoder* d = *state;
  int64_t result = 0;
  if (d->ok && d->carry_n > 0 && out && memory && *memory && size_fn && grow_fn) {
    OutCursor c{out, 0, size_fn(*out, user), size_fn, grow_fn, user};
    d->epoch = ++g_epoch;
    d->prev_epoch = 0;
    // Only whole codes count: 5 bytes at width 9 hold 40 bits, which is 4 codes with 4 bits over.
    int count = d->carry_n * 8 / d->width;
    if (decode_group(d, reinterpret_cast<DecoderTables*>(*memory), &c, d->carry, d->carry_n,
                     count) == CODE_BAD)
      result = -1;
    else
      result = static_cast<int64_t>(c.pos);
  }
  std::free(d);
  *state = nullptr;
  if (memory) lzw_decoder_free(memory);
  return result;
}

// ---- Whole buffers ----

namespace {

// Output collected in one block that doubles as it fills.
struct Collected {
  unsigned char* data = nullptr;
  size_t used = 0, cap = 0;
  bool append(const unsigned char* bytes, int64_t n) {
    if (n < 0) return false;
    // Keeps one spare byte behind the content, which also gives empty content a real block.
    size_t need = used + static_cast<size_t>(n) + 1;
    if (need > cap) {
      size_t want = cap * 2 > need ? cap * 2 : need;
      void* grown = lzw_mem_realloc(data, want, nullptr);
      if (!grown) return false;
      data = static_cast<unsigned char*>(grown);
      cap = want;
    }
    std::memcpy(data + used, bytes, static_cast<size_t>(n));
    used += static_cast<size_t>(n);
    return true;
  }
  // On success the block passes to the caller, who frees it with lzw_mem_free. There is no
  // destructor, so leaving without this call would leak it.
  unsigned char* finish(bool ok, int64_t* length) {
    if (!ok) {
      lzw_mem_free(&data);
      return nullptr;
    }
    if (length) *length = static_cast<int64_t>(used);
    return data;
  }
};

}  // namespace

unsigned char* lzw_compress_all(const unsigned char* input, int64_t length, int kind,
                                int64_t* out_length) {
  // A full block exceeds LZW_SMALL_LIMIT, so block mode can start, and also the 64000 bytes a
  // clear needs.
  constexpr int64_t kBlock = 131072;
  // An input byte causes at most one code of two bytes; the extra 256 cover the header, a clear
  // code and group padding.
  std::vector<unsigned char> scratch(2 * kBlock + 256);
  Collected out;
  LzwEncoder* e = nullptr;
  auto append = [&](int64_t n) { return out.append(scratch.data(), n); };
  int64_t off = 0;
  // Runs once even for length 0, so empty input still gets its 3-byte header.
  do {
    int64_t n = length - off < kBlock ? length - off : kBlock;
    unsigned char* o = scratch.data();
    if (!append(lzw_compress_buffer(&o, input + off, &e, n, kind))) break;
    off += n;
  } while (off < length);
  unsigned char* o = scratch.data();
  bool ok = off >= length && append(lzw_compress_finish(&o, &e));
  // e is still set only when the loop stopped early; this frees the state.
  if (e) lzw_compress_finish(&o, &e);
  return out.finish(ok, out_length);
}

namespace {

// The decoder writes straight behind what is collected: its block is the
// free tail of the collected one, grown in place.
size_t tail_size(void* block, void* user) {
  auto* c = static_cast<Collected*>(user);
  return block ? c->cap - c->used : 0;
}

// size counts from the tail, so used is added. With used 100, cap 120 and size 50 the need is 150,
// doubling makes it 240, and the new tail has 140 bytes.
void* tail_grow(void* /*block*/, size_t size, void* user) {
  auto* c = static_cast<Collected*>(user);
  if (size > SIZE_MAX / 2 - c->used) return nullptr;
  size_t want = c->used + size;
  if (want < c->cap * 2) want = c->cap * 2;
  // Not zero-filled: the decoder writes every byte it hands back.
  void* grown = resize_block(c->data, want, false);
  if (!grown) return nullptr;
  c->data = static_cast<unsigned char*>(grown);
  c->cap = want;
  return c->data + c->used;
}

}  // namespace

unsigned char* lzw_uncompress_all(const unsigned char* input, int64_t length,
                                  int64_t* out_length) {
  Collected out;
  std::vector<unsigned char*> table(65537);
  unsigned char* memory = nullptr;
  LzwDecoder* d = nullptr;
  bool ok = tail_grow(nullptr, 1572864, &out) != nullptr;
  auto taken = [&](int64_t n) {
    if (n < 0) return false;
    out.used += static_cast<size_t>(n);
    return true;
  };
  // One call over the whole input: the output is one block, so every
  // string stays at hand to copy from (the decoder keeps positions per call).
  if (ok) {
    unsigned char* tail = out.data;
    ok = taken(uncompress_buffer(input, length, &tail, &d, table.data(), &memory, tail_size, tail_grow,
                                 &out));
  }
  // used has moved on and the block may have too, so the tail is worked out afresh.
  unsigned char* tail = out.data ? out.data + out.used : nullptr;
  // Needed after a failure as well, since it frees the decoder and returns its memory to the pool.
  int64_t last = lzw_decode_finish(&tail, &d, table.data(), &memory, tail_size, tail_grow, &out);
  if (ok) ok = taken(last);
  if (ok && out.cap <= out.used) ok = tail_grow(nullptr, 1, &out) != nullptr;  // a spare byte, as append keeps
  return out.finish(ok, out_length);
}

// ---- Registry forms ----
//
// The whole-file calls of the file-access layer reach the stream by name
// with 32-bit lengths, an output block of fixed size (kHostOut bytes: the
// 1,572,864 bytes those calls give) and callbacks in the order (user,
// block[, size]). These forms serve exactly that: the decoder's output is
// collected here and handed out at most kHostOut bytes per call, so the
// caller's block is never overrun; what does not fit by the final call is a
// decoder error (-1), never a cut stream.

namespace {

constexpr int64_t kHostOut = 1572864;
typedef void* (*HostAlloc)(void* user, void* block, int size);
typedef void (*HostRelease)(void* user, void* block);

// The decoder rewrites out from its start on each call, so host_collect copies the bytes to
// pending first. pending_pos marks how far they have been handed out.
struct HostDecoder {
  LzwDecoder* dec = nullptr;
  unsigned char* out = nullptr;  // lzw_mem_realloc block
  std::vector<unsigned char> pending;
  size_t pending_pos = 0;
};

// Only has to be non-null to pass the argument check of uncompress_buffer.
unsigned char* g_unused_table[1];  // the decoder keeps no pointer table

int host_compress_buffer(unsigned char** output, const unsigned char* input, void** state,
                         int length, int kind) {
  return static_cast<int>(
      lzw_compress_buffer(output, input, reinterpret_cast<LzwEncoder**>(state), length, kind));
}

int host_compress_finish(unsigned char** output, void** state) {
  return static_cast<int>(lzw_compress_finish(output, reinterpret_cast<LzwEncoder**>(state)));
}

// With 2000000 bytes waiting, one call gives 1572864 and leaves 427136 for the next.
int host_hand_out(HostDecoder* h, unsigned char* output) {
  size_t left = h->pending.size() - h->pending_pos;
  size_t give = left < static_cast<size_t>(kHostOut) ? left : static_cast<size_t>(kHostOut);
  if (give) std::memcpy(output, h->pending.data() + h->pending_pos, give);
  h->pending_pos += give;
  if (h->pending_pos == h->pending.size()) {
    h->pending.clear();
    h->pending_pos = 0;
  }
  return static_cast<int>(give);
}

// Refuses to let more than 1 GiB wait undelivered, and passes on a decoder error as false.
bool host_collect(HostDecoder* h, int64_t n) {
  if (n < 0) return false;
  if (h->pending.size() - h->pending_pos + static_cast<size_t>(n) > (size_t(1) << 30)) return false;
  h->pending.insert(h->pending.end(), h->out, h->out + n);
  return true;
}

int host_uncompress_buffer(const unsigned char* input, int length, unsigned char** output,
                           void** state, void** /*work*/, void** memory, HostRelease, HostAlloc,
                           void*) {
  if (!output || !*output || !state || !memory || length < 0) {
    dbg_err_crash("uncompress_buffer", "Invalid args");
    return -1;
  }
  auto* h = static_cast<HostDecoder*>(*state);
  if (!h) {
    h = new HostDecoder();
    h->out = static_cast<unsigned char*>(lzw_mem_realloc(nullptr, 65536, nullptr));
    *state = h;
  }
  int64_t n = uncompress_buffer(input, length, &h->out, &h->dec, g_unused_table,
                                reinterpret_cast<unsigned char**>(memory), lzw_mem_release,
                                lzw_mem_realloc, nullptr);
  // The state outlives a failure; host_decode_finish must still be called to delete it.
  if (!host_collect(h, n)) return -1;
  // A call with length 0 adds nothing and hands out the next waiting block, so a caller can drain
  // pending before the final call.
  return host_hand_out(h, *output);
}

int host_decode_finish(unsigned char** output, void** state, void** /*work*/, void** memory,
                       HostRelease, HostAlloc, void*) {
  if (!state || !*state) return 0;
  auto* h = static_cast<HostDecoder*>(*state);
  int64_t n = lzw_decode_finish(&h->out, &h->dec, g_unused_table,
                                reinterpret_cast<unsigned char**>(memory), lzw_mem_release,
                                lzw_mem_realloc, nullptr);
  int rc;
  if (!output || !*output || !host_collect(h, n))
    rc = -1;
  else {
    rc = host_hand_out(h, *output);
    if (!h->pending.empty()) rc = -1;  // more than one block left: refuse, never cut
  }
  // Reached with rc -1 too, so the state is released whatever the result.
  lzw_mem_free(&h->out);
  delete h;
  *state = nullptr;
  return rc;
}

void host_decoder_free(void** memory) { lzw_decoder_free(reinterpret_cast<unsigned char**>(memory)); }

void* host_mem_realloc(void* user, void* block, int size) {
  // A negative size is refused before the cast could turn it into a huge one.
  return size < 0 ? nullptr : lzw_mem_realloc(block, static_cast<size_t>(size), user);
}

// Bound as "lzw_mem_release", this frees the block, while the C++ function lzw_mem_release only
// reports its size.
void host_mem_release(void* /*user*/, void* block) {
  void* b = block;
  lzw_mem_free(&b);
}

}  // namespace

int host_lzw_uncompress_for_test(const unsigned char* input, int length, unsigned char** output,
                                 void** state, void** memory) {
  return host_uncompress_buffer(input, length, output, state, nullptr, memory, nullptr, nullptr,
                                nullptr);
}
int host_lzw_finish_for_test(unsigned char** output, void** state, void** memory) {
  return host_decode_finish(output, state, nullptr, memory, nullptr, nullptr, nullptr);
}

void lzw_bind_names() {
  vyk_bind_as("lzw_compress_buffer", &host_compress_buffer);
  vyk_bind_as("lzw_compress_finish", &host_compress_finish);
  vyk_bind_as("uncompress_buffer", &host_uncompress_buffer);
  vyk_bind_as("lzw_decode_finish", &host_decode_finish);
  vyk_bind_as("lzw_decoder_free", &host_decoder_free);
  vyk_bind_as("lzw_mem_realloc", &host_mem_realloc);
  // Bound without a wrapper, so callers pass the address of a block pointer here, not the block
  // itself.
  vyk_bind_as("lzw_mem_free", &lzw_mem_free);
  vyk_bind_as("lzw_mem_release", &host_mem_release);
}
