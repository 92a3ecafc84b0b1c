#include "ugc/ugc22_code.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <type_traits>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_text.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define UGC22_BLOCKS 1
#endif

namespace {

// Format constants: the lead bytes below bind the stored bytes.
const uint64_t kCommonDoubles[22] = {
    0x3FBFFFFFFFFFFFFF, 0x3FEFFFFFFFFFFFFF, 0xBFF651EB851EB852, 0x3FF651EB851EB852,
    0x3F50624DD2F1A9FC, 0x3F689374BC6A7EFA, 0x3F747AE147AE147B, 0x3F847AE147AE147B,
    0x3FAEB851EB851EB8, 0x3FB9999999999999, 0x3FD0000000000000, 0x3FE0000000000000,
    0x3FF0000000000000, 0xBFF0000000000000, 0x400921FB54442D18, 0x3FF921FB54442D18,
    0x401921FB54442D18, 0x4012D97C7F3321D2, 0xC00921FB54442D18, 0xBFF921FB54442D18,
    0xC01921FB54442D18, 0x0000000000000000};
const uint8_t kDoubleTops[10] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0};
// Ranges of top-two-byte prefixes on consecutive leads from 75.
const uint16_t kDoublePrefixRanges[][2] = {
    {0x3FB0, 0x3FB1}, {0x3FB5, 0x3FB5}, {0x3FC0, 0x3FC5}, {0x3FC7, 0x3FCA}, {0x3FCC, 0x3FCD},
    {0x3FCF, 0x4018}, {0xBFC0, 0xBFC0}, {0xBFD0, 0xBFD1}, {0xBFD3, 0xBFDE}, {0xBFE0, 0xBFFC},
    {0xBFFE, 0xC00A}, {0xC00C, 0xC00C}, {0xC010, 0xC011}};
const uint32_t kCommonFloats[47] = {
    0x00000000, 0x23187CCF, 0x23987CCF, 0x3D6147AE, 0x3D8A3D71, 0x3DF1A9FC, 0x3E000000, 0x3E200000,
    0x3E46A7F0, 0x3E800000, 0x3EA66666, 0x3F800000, 0x3FEA1CAC, 0x3FF43958, 0x40003127, 0x40040831,
    0x40079DB2, 0x400A1CAC, 0x401B020C, 0x402051EC, 0x4023851F, 0x40490FDB, 0x407A8F5C, 0xA3187CCF,
    0xBD751D6E, 0xBD8A3D71, 0xBDFF98CB, 0xBE000000, 0xBE200000, 0xBE46A7F0, 0xBE48B439, 0xBE72B021,
    0xBE800000, 0xBEB27217, 0xBECFDF3B, 0xBEEE147B, 0xBEF5C28F, 0xBF600000, 0xBF666666, 0xBF7AE148,
    0xBF800000, 0xBF85F2D9, 0xBFB28F5C, 0xBFBB22D1, 0xBFD851EC, 0xC0875C29, 0xC08947AE};
const uint8_t kFloatTops[30] = {0x00, 0x23, 0x24, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                                0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0xA3, 0xA4, 0xA5, 0xB9,
                                0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3};
const uint16_t kFloatPrefixRanges[][2] = {
    {0x0000, 0x0000}, {0x2318, 0x2318}, {0x2398, 0x2398}, {0x3C75, 0x3C75}, {0x3CF5, 0x3CF5},
    {0x3D2D, 0x3D2D}, {0x3D4C, 0x3D4C}, {0x3D56, 0x3D57}, {0x3D61, 0x3D61}, {0x3D78, 0x3D79},
    {0x3D7F, 0x3D80}, {0x3D83, 0x3D83}, {0x3D86, 0x3D87}, {0x3D89, 0x3D8A}, {0x3DF1, 0x3DF1},
    {0x3DFF, 0x3E00}, {0x3E1D, 0x3E1D}, {0x3E20, 0x3E21}, {0x3E3B, 0x3E3B}, {0x3E46, 0x3E46},
    {0x3E80, 0x3E80}, {0x3E84, 0x3E84}, {0x3EA6, 0x3EA6}, {0x3EAE, 0x3EAE}, {0x3EC6, 0x3EC6},
    {0x3F08, 0x3F08}, {0x3F0A, 0x3F10}, {0x3F17, 0x3F17}, {0x3F21, 0x3F21}, {0x3F57, 0x3F57},
    {0x3F80, 0x3F80}, {0x3F94, 0x3F95}, {0x3F98, 0x3F98}, {0x3F9A, 0x3F9A}, {0x3FA1, 0x3FA5},
    {0x3FAE, 0x3FB0}, {0x3FB4, 0x3FB4}, {0x3FB6, 0x3FB9}, {0x3FBB, 0x3FBB}, {0x3FC9, 0x3FCA},
    {0x3FD0, 0x3FD0}, {0x3FD2, 0x3FD2}, {0x3FEA, 0x3FEA}, {0x3FF4, 0x3FF4}, {0x4000, 0x4000},
    {0x4004, 0x4004}, {0x4006, 0x4007}, {0x400A, 0x400A}, {0x400D, 0x400D}, {0x401B, 0x401B},
    {0x4020, 0x4020}, {0x4023, 0x4023}, {0x4037, 0x4037}, {0x403F, 0x403F}, {0x4049, 0x4049},
    {0x4050, 0x4050}, {0x407A, 0x407A}, {0x43C3, 0x43C3}, {0x451B, 0x451B}, {0x4583, 0x4583},
    {0x4597, 0x4597}, {0xA318, 0xA318}, {0xBC75, 0xBC75}, {0xBCF5, 0xBCF5}, {0xBD23, 0xBD23},
    {0xBD56, 0xBD57}, {0xBD61, 0xBD61}, {0xBD70, 0xBD70}, {0xBD75, 0xBD75}, {0xBD78, 0xBD79},
    {0xBD7F, 0xBD80}, {0xBD83, 0xBD83}, {0xBD86, 0xBD87}, {0xBD89, 0xBD8A}, {0xBDFF, 0xBE00},
    {0xBE16, 0xBE16}, {0xBE20, 0xBE20}, {0xBE46, 0xBE46}, {0xBE48, 0xBE48}, {0xBE72, 0xBE72},
    {0xBE80, 0xBE80}, {0xBE84, 0xBE84}, {0xBEB2, 0xBEB2}, {0xBECF, 0xBECF}, {0xBEE4, 0xBEE4},
    {0xBEEA, 0xBEEA}, {0xBEEE, 0xBEEE}, {0xBEF5, 0xBEF5}, {0xBF0A, 0xBF0A}, {0xBF1C, 0xBF1C},
    {0xBF20, 0xBF20}, {0xBF27, 0xBF27}, {0xBF32, 0xBF32}, {0xBF46, 0xBF46}, {0xBF60, 0xBF60},
    {0xBF66, 0xBF66}, {0xBF7A, 0xBF7A}, {0xBF80, 0xBF80}, {0xBF85, 0xBF85}, {0xBF8A, 0xBF8A},
    {0xBF8E, 0xBF8E}, {0xBF95, 0xBF95}, {0xBF98, 0xBF98}, {0xBF9A, 0xBF9A}, {0xBF9E, 0xBF9E},
    {0xBFA2, 0xBFA2}, {0xBFA5, 0xBFA5}, {0xBFB2, 0xBFB2}, {0xBFBB, 0xBFBB}, {0xBFC9, 0xBFC9},
    {0xBFCC, 0xBFCC}, {0xBFD8, 0xBFD8}, {0xC01A, 0xC01B}, {0xC087, 0xC087}, {0xC089, 0xC089}};

struct Tables {
  uint8_t d_common_by_prefix[65536];  // common double lead (3..24), 0 none
  uint8_t d_prefix_lead[65536];       // prefix lead (75..223), 0 none
  uint8_t d_group_lead[256];          // 25, 30, .. 70; 0 none
  uint16_t d_lead_prefix[256];
  uint8_t f_top_lead[256];            // 47..76, 0 none
  uint8_t f_prefix_lead[65536];       // 77..223, 0 none
  uint16_t f_lead_prefix[256];
  int d_prefix_count, f_prefix_count;
  // Per lead byte, the plain forms (fixed bits, then k bytes big-endian
  // shifted up by sh) for the bulk reader; the other forms take the
  // decoders below. The k bytes are kept from the 8 behind the lead, read
  // big-endian, by `keep`, and moved into place by one shift right.
  struct Lead {
    uint64_t hi = 0;
    uint64_t keep = 0;
    uint8_t down = 0, n = 0;
    bool plain = false;
  };
  Lead d_lead[256], f_lead[256], i_lead[256], c_lead[256];
  // Token length of each lead the bulk reader takes, 0 for the others
  // (repeats, escapes, negative integers, the rarer real forms).
  uint8_t d_len[256], f_len[256], i_len[256], c_len[256];
  // The one-byte leads of each kind as a range [lo, hi] (below the repeat
  // tokens), for the reader of one-byte runs by blocks; lo > hi: none.
  uint8_t d_one[2], f_one[2], i_one[2], c_one[2];
  // The values of the one-byte real tokens by lead (0 for the other leads),
  // for the block reader of one-byte runs.
  uint64_t d_one_value[256];
  uint32_t f_one_value[256];
  // For the block reader of doubles (below): the 3- and 4-byte leads of
  // the top-byte groups as bitmaps for a byte shuffle (row h, twice for the
  // two lanes, holds bit l & 7 of lead h:l; `lo` for l < 8, else `hi`), the
  // group's top byte by (lead - 27) / 4, and per pair of tokens (bit 0: the
  // first is 4 bytes, bit 1: the second) the shuffle that moves both into
  // place, each lead in its value's top byte.
  alignas(32) uint8_t d_lo3[32], d_hi3[32], d_lo4[32], d_hi4[32];
  alignas(16) uint8_t d_top_by_lead4[16];
  alignas(16) uint8_t d_pair[4][16];
  bool blocks = false;  // the processor has what the block reader needs
  // For the 256-bit reader of one-byte runs: by four bytes' extra elements
  // (two bits a byte: 0 for a value or a run of one, 1 and 2 for runs of
  // two and three), which of the four each element copies, and how many.
  alignas(16) uint8_t one_copy[256][16];
  uint8_t one_count[256];
  // For the window readers (below), on processors with 512-bit byte
  // permutes: for floats, per eight bits of the 4-byte-lead map and per
  // entry offset e (0-3) into those eight bytes, at bit 16e the token
  // starts among them and at bit 16e + 12 the entry offset into the next
  // eight; for doubles, by lead - 25 the form (1: top byte and 2 bytes, 2:
  // and 3 bytes, else 0) and the group's top byte.
  uint64_t d_walk[256];
  alignas(64) uint32_t f_common[48];  // kCommonFloats, for 512-bit permutes
  alignas(64) uint8_t d_form_by_lead[64];
  alignas(64) uint8_t d_top_by_lead[64];
  // The same for floats, by lead - 47: the value's top byte (the top-byte
  // forms' top, the prefix forms' prefix high byte) and the prefix low byte.
  alignas(64) uint8_t f_top_by_lead[192], f_next_by_lead[192];
  bool windows = false;
};

void set_rows(uint8_t* lo, uint8_t* hi, int a) {
  uint8_t* row = a & 8 ? hi : lo;
  row[a >> 4] |= static_cast<uint8_t>(1u << (a & 7));
  row[16 + (a >> 4)] |= static_cast<uint8_t>(1u << (a & 7));
}

void set_lead(Tables::Lead* l, uint64_t hi, int k, int sh) {
  l->hi = hi;
  l->keep = k ? ~uint64_t(0) << (64 - 8 * k) : 0;
  l->down = static_cast<uint8_t>(k ? 64 - 8 * k - sh : 0);
  l->n = static_cast<uint8_t>(1 + k);
  l->plain = true;
}

#ifdef UGC22_BLOCKS
// Not every compiler names lzcnt for __builtin_cpu_supports: the CPUID bit.
bool has_lzcnt() {
  unsigned a, b, c, d;
  return __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & bit_LZCNT) != 0;
}
#endif

Tables* build() {
  static Tables g_tables;
  Tables& t = g_tables;
  for (int i = 0; i < 22; ++i) t.d_common_by_prefix[kCommonDoubles[i] >> 48] = static_cast<uint8_t>(3 + i);
  for (int i = 0; i < 10; ++i) t.d_group_lead[kDoubleTops[i]] = static_cast<uint8_t>(25 + 5 * i);
  int lead = 75;
  for (const auto& r : kDoublePrefixRanges)
    for (int v = r[0]; v <= r[1]; ++v, ++lead) {
      t.d_prefix_lead[v] = static_cast<uint8_t>(lead);
      t.d_lead_prefix[lead] = static_cast<uint16_t>(v);
    }
  t.d_prefix_count = lead - 75;
  for (int i = 0; i < 30; ++i) t.f_top_lead[kFloatTops[i]] = static_cast<uint8_t>(47 + i);
  lead = 77;
  for (const auto& r : kFloatPrefixRanges)
    for (int v = r[0]; v <= r[1]; ++v, ++lead) {
      t.f_prefix_lead[v] = static_cast<uint8_t>(lead);
      t.f_lead_prefix[lead] = static_cast<uint16_t>(v);
    }
  t.f_prefix_count = lead - 77;
  for (int a = 3; a <= 24; ++a) set_lead(&t.d_lead[a], kCommonDoubles[a - 3], 0, 0);
  for (int a = 25; a <= 74; ++a) {
    uint64_t b7 = uint64_t(kDoubleTops[(a - 25) / 5]) << 56;
    switch ((a - 25) % 5) {
      case 0: set_lead(&t.d_lead[a], b7, 7, 0); break;
      case 2: set_lead(&t.d_lead[a], b7, 2, 40); break;
      case 3: set_lead(&t.d_lead[a], b7, 3, 32); break;
      case 4: set_lead(&t.d_lead[a], b7, 6, 8); break;
      default: break;
    }
  }
  for (int a = 75; a <= 223; ++a) set_lead(&t.d_lead[a], uint64_t(t.d_lead_prefix[a]) << 48, 6, 0);
  set_lead(&t.d_lead[0xEA], 0, 3, 40);
  set_lead(&t.d_lead[0xEB], 0, 4, 32);
  set_lead(&t.d_lead[0xEC], 0, 7, 8);
  set_lead(&t.d_lead[0xED], 0, 8, 0);
  for (int a = 0; a <= 46; ++a) set_lead(&t.f_lead[a], kCommonFloats[a], 0, 0);
  for (int a = 47; a <= 76; ++a) set_lead(&t.f_lead[a], uint64_t(kFloatTops[a - 47]) << 24, 3, 0);
  for (int a = 77; a <= 223; ++a) set_lead(&t.f_lead[a], uint64_t(t.f_lead_prefix[a]) << 16, 2, 0);
  set_lead(&t.f_lead[0xEA], 0, 3, 8);
  set_lead(&t.f_lead[0xEB], 0, 4, 0);
  // Unsigned integer forms; -1 and the negated form are left to the checked reader.
  for (int a = 0; a < 0xE0; ++a) {
    int k = a < 0x80 ? 0 : a < 0xC0 ? 1 : 2;
    set_lead(&t.i_lead[a], k ? uint64_t(a & 0x3F) << (8 * k) : uint64_t(a), k, 0);
    set_lead(&t.c_lead[a], uint64_t(a), 0, 0);
  }
  set_lead(&t.i_lead[0xEA], 0, 3, 0);
  set_lead(&t.i_lead[0xEB], 0, 4, 0);
  for (int a = 0; a < 256; ++a) {
    t.d_len[a] = t.d_lead[a].plain ? t.d_lead[a].n : 0;
    t.f_len[a] = t.f_lead[a].plain ? t.f_lead[a].n : 0;
    t.i_len[a] = t.i_lead[a].plain ? t.i_lead[a].n : 0;
    t.c_len[a] = t.c_lead[a].plain ? t.c_lead[a].n : 0;
  }
  auto one_range = [](const uint8_t* len, uint8_t* range) {
    int lo = 0;
    while (lo < 256 && len[lo] != 1) ++lo;
    int hi = lo;
    while (hi + 1 < 256 && len[hi + 1] == 1) ++hi;
    bool whole = lo < 256 && hi < 0xE4;
    for (int a = hi + 1; a < 256; ++a) whole = whole && len[a] != 1;
    range[0] = static_cast<uint8_t>(whole ? lo : 1);
    range[1] = static_cast<uint8_t>(whole ? hi : 0);
  };
  for (int a = 0; a < 256; ++a) {
    t.d_one_value[a] = t.d_len[a] == 1 ? t.d_lead[a].hi : 0;
    t.f_one_value[a] = t.f_len[a] == 1 ? static_cast<uint32_t>(t.f_lead[a].hi) : 0;
  }
  one_range(t.d_len, t.d_one);
  one_range(t.f_len, t.f_one);
  one_range(t.i_len, t.i_one);
  one_range(t.c_len, t.c_one);
  for (int i = 0; i < 10; ++i) {
    int a3 = 25 + 5 * i + 2, a4 = a3 + 1;  // top byte and 2, or 3, bytes
    set_rows(t.d_lo3, t.d_hi3, a3);
    set_rows(t.d_lo4, t.d_hi4, a4);
    t.d_top_by_lead4[(a3 - 27) / 4] = t.d_top_by_lead4[(a4 - 27) / 4] = kDoubleTops[i];
  }
  for (int c = 0; c < 4; ++c) {
    int second = 3 + (c & 1);
    for (int k = 0; k < 2; ++k) {
      int at = k ? second : 0;
      bool four = (c >> k) & 1;
      uint8_t* q = t.d_pair[c] + 8 * k;
      q[0] = q[1] = q[2] = q[3] = 0x80;  // 0x80: a zero byte
      q[4] = static_cast<uint8_t>(four ? at + 3 : 0x80);
      q[5] = static_cast<uint8_t>(at + 2);
      q[6] = static_cast<uint8_t>(at + 1);
      q[7] = static_cast<uint8_t>(at);
    }
  }
  for (int i = 0; i < 10; ++i)
    for (int k = 0; k < 5; ++k) {
      t.d_form_by_lead[5 * i + k] = static_cast<uint8_t>(k == 2 ? 1 : k == 3 ? 2 : 0);
      t.d_top_by_lead[5 * i + k] = kDoubleTops[i];
    }
  for (int a = 0; a < 47; ++a) t.f_common[a] = kCommonFloats[a];
  for (int a = 47; a <= 223; ++a) {
    uint32_t hi = t.f_lead[a].hi;  // the fixed bits of the lead's form
    t.f_top_by_lead[a - 47] = static_cast<uint8_t>(hi >> 24);
    t.f_next_by_lead[a - 47] = static_cast<uint8_t>(hi >> 16);
  }
  for (int pat = 0; pat < 256; ++pat) {
    int at = 0;
    std::memset(t.one_copy[pat], 0x80, 16);  // 0x80: a zero byte
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c <= std::min((pat >> (2 * k)) & 3, 2); ++c) t.one_copy[pat][at++] = static_cast<uint8_t>(k);
    t.one_count[pat] = static_cast<uint8_t>(at);
  }
  for (int f = 0; f < 256; ++f)
    for (int e = 0; e < 4; ++e) {
      int p = e;
      uint64_t starts = 0;
      while (p < 8) {
        starts |= uint64_t(1) << p;
        p += 3 + ((f >> p) & 1);
      }
      t.d_walk[f] |= (starts | uint64_t(p - 8) << 12) << (16 * e);
    }
#ifdef UGC22_BLOCKS
  __builtin_cpu_init();  // the tables may be built from a static constructor
  t.blocks = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("popcnt") && has_lzcnt();
  t.windows = t.blocks && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
              __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
              __builtin_cpu_supports("avx512vbmi2");
#endif
  return &t;
}

// A function-local static: its guard is one load on the hot path.
const Tables& tables() {
  static const Tables* t = build();
  return *t;
}

// The path chosen by ugc22_set_path; auto until then.
std::atomic<int> g_path{UGC22_PATH_AUTO};

int widest_path() {
  const Tables& t = tables();
  return t.windows ? UGC22_PATH_WIDE : t.blocks ? UGC22_PATH_NARROW : UGC22_PATH_BASE;
}

// The readers one read uses, taken once at its start.
struct Readers {
  bool blocks;   // the 256-bit block readers
  bool windows;  // the 512-bit window readers
};

Readers readers() {
  int p = g_path.load(std::memory_order_relaxed);
  if (p == UGC22_PATH_AUTO) p = widest_path();
  return {p >= UGC22_PATH_NARROW, p == UGC22_PATH_WIDE};
}

bool put(Ugc22Out* o, const unsigned char* b, int n) {
  if (o->end - o->p < n) return false;
  std::memcpy(o->p, b, static_cast<size_t>(n));
  o->p += n;
  return true;
}

int encode_unsigned(uint32_t v, unsigned char* b) {
  if (v < 0x80) { b[0] = static_cast<unsigned char>(v); return 1; }
  if (v <= 0x3FFF) { b[0] = static_cast<unsigned char>(0x80 | (v >> 8)); b[1] = v & 0xFF; return 2; }
  if (v <= 0x1FFFFF) {
    b[0] = static_cast<unsigned char>(0xC0 | (v >> 16));
    b[1] = (v >> 8) & 0xFF;
    b[2] = v & 0xFF;
    return 3;
  }
  if (v <= 0xFFFFFF) {
    b[0] = 0xEA; b[1] = (v >> 16) & 0xFF; b[2] = (v >> 8) & 0xFF; b[3] = v & 0xFF;
    return 4;
  }
  b[0] = 0xEB; b[1] = v >> 24; b[2] = (v >> 16) & 0xFF; b[3] = (v >> 8) & 0xFF; b[4] = v & 0xFF;
  return 5;
}

uint64_t be(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

int avail(const Ugc22In* in) { return static_cast<int>(in->end - in->p > 1 << 20 ? 1 << 20 : in->end - in->p); }

// Unsigned forms after a lead byte already checked to be one of them.
[[gnu::always_inline]] inline int decode_unsigned(Ugc22In* in, uint32_t* v, int offset) {
  const unsigned char* p = in->p + offset;
  int left = avail(in) - offset;
  if (left < 1) return UGC22_SHORT;
  unsigned a = p[0];
  int n;
  uint32_t r;
  if (a < 0x80) { n = 1; r = a; }
  else if (a < 0xC0) { n = 2; if (left < n) return UGC22_SHORT; r = ((a & 0x3F) << 8) | p[1]; }
  else if (a < 0xE0) { n = 3; if (left < n) return UGC22_SHORT; r = ((a & 0x3F) << 16) | (p[1] << 8) | p[2]; }
  else if (a == 0xEA) { n = 4; if (left < n) return UGC22_SHORT; r = static_cast<uint32_t>(be(p + 1, 3)); }
  else if (a == 0xEB) { n = 5; if (left < n) return UGC22_SHORT; r = static_cast<uint32_t>(be(p + 1, 4)); }
  else return UGC22_ILLEGAL;
  in->p += offset + n;
  *v = r;
  return UGC22_OK;
}

uint64_t bits_of(double d) { uint64_t u; std::memcpy(&u, &d, 8); return u; }
double double_of(uint64_t u) { double d; std::memcpy(&d, &u, 8); return d; }
uint32_t bits_of(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; }
float float_of(uint32_t u) { float f; std::memcpy(&f, &u, 4); return f; }

}  // namespace

void ugc22_init_tables() { (void)tables(); }

bool ugc22_path_runs(int path) {
  return path >= UGC22_PATH_AUTO && path <= UGC22_PATH_WIDE && (path == UGC22_PATH_AUTO || path <= widest_path());
}

bool ugc22_set_path(int path) {
  if (!ugc22_path_runs(path)) return false;
  g_path.store(path, std::memory_order_relaxed);
  return true;
}

int ugc22_get_path() {
  int p = g_path.load(std::memory_order_relaxed);
  return p == UGC22_PATH_AUTO ? widest_path() : p;
}

bool ugc22_write_unsigned_int(Ugc22Out* o, uint32_t v) {
  unsigned char b[5];
  return put(o, b, encode_unsigned(v, b));
}

bool ugc22_write_signed_int(Ugc22Out* o, int32_t v) {
  if (v >= 0) return ugc22_write_unsigned_int(o, static_cast<uint32_t>(v));
  unsigned char b[6];
  if (v == -1) { b[0] = 0xF6; return put(o, b, 1); }
  b[0] = 0xF5;
  int n = encode_unsigned(0u - static_cast<uint32_t>(v), b + 1);
  return put(o, b, n + 1);
}

bool ugc22_write_char(Ugc22Out* o, uint8_t c) {
  unsigned char b[2] = {0xE8, c};
  return c < 0xE0 ? put(o, &c, 1) : put(o, b, 2);
}

bool ugc22_write_string(Ugc22Out* o, const char* text, int64_t n) {
  if (n < 0 || n > UGC22_STRING_MAX) return false;
  bool esc = n > 0 && static_cast<unsigned char>(text[0]) >= 0xE0;
  if (o->end - o->p < n + 1 + (esc ? 1 : 0)) return false;
  if (esc) *o->p++ = 0xE8;
  if (n) std::memcpy(o->p, text, static_cast<size_t>(n));
  o->p += n;
  *o->p++ = 0;
  return true;
}

bool ugc22_write_double(Ugc22Out* o, const double* v) {
  const Tables& t = tables();
  uint64_t u = bits_of(*v);
  unsigned char B[8];
  for (int i = 0; i < 8; ++i) B[i] = static_cast<unsigned char>(u >> (8 * i));
  unsigned char b[10];
  int n = 0;
  unsigned top16 = static_cast<unsigned>(u >> 48);
  // A common value sharing the top five bytes.
  if (int k = t.d_common_by_prefix[top16]) {
    uint64_t c = kCommonDoubles[k - 3];
    if (((c >> 24) & 0xFFFFFF) == ((u >> 24) & 0xFFFFFF)) {
      unsigned char C[8];
      for (int i = 0; i < 8; ++i) C[i] = static_cast<unsigned char>(c >> (8 * i));
      if (C[2] != B[2]) { b[0] = 2; b[1] = k; b[2] = B[2]; b[3] = B[1]; b[4] = B[0]; n = 5; }
      else if (C[1] != B[1]) { b[0] = 1; b[1] = k; b[2] = B[1]; b[3] = B[0]; n = 4; }
      else if (C[0] != B[0]) { b[0] = 0; b[1] = k; b[2] = B[0]; n = 3; }
      else { b[0] = k; n = 1; }
      return put(o, b, n);
    }
  }
  int group = t.d_group_lead[B[7]];
  // Short forms, taken only where they restore every bit.
  if (B[3] == B[2] && B[2] == B[1] && (B[0] >> 4) == (B[1] >> 4)) {
    if (B[3] != 0 && B[5] == B[4] && B[4] == B[3] && B[0] == B[3]) {
      if (group) { b[0] = group + 1; b[1] = B[6]; b[2] = B[5]; n = 3; }
      else { b[0] = 0xEE; b[1] = B[7]; b[2] = B[6]; b[3] = B[5]; n = 4; }
      return put(o, b, n);
    }
    if (B[3] == 0 && B[0] == 0) {
      if (B[4] != 0) {
        if (group) { b[0] = group + 3; b[1] = B[6]; b[2] = B[5]; b[3] = B[4]; n = 4; }
        else { b[0] = 0xEB; b[1] = B[7]; b[2] = B[6]; b[3] = B[5]; b[4] = B[4]; n = 5; }
      } else {
        if (group) { b[0] = group + 2; b[1] = B[6]; b[2] = B[5]; n = 3; }
        else { b[0] = 0xEA; b[1] = B[7]; b[2] = B[6]; b[3] = B[5]; n = 4; }
      }
      return put(o, b, n);
    }
  }
  if (int p = t.d_prefix_lead[top16]) {
    b[0] = p;
    for (int i = 0; i < 6; ++i) b[1 + i] = B[5 - i];
    return put(o, b, 7);
  }
  if (B[0] != 0) {
    if (group) { b[0] = group; for (int i = 0; i < 7; ++i) b[1 + i] = B[6 - i]; n = 8; }
    else { b[0] = 0xED; for (int i = 0; i < 8; ++i) b[1 + i] = B[7 - i]; n = 9; }
  } else {
    if (group) { b[0] = group + 4; for (int i = 0; i < 6; ++i) b[1 + i] = B[6 - i]; n = 7; }
    else { b[0] = 0xEC; for (int i = 0; i < 7; ++i) b[1 + i] = B[7 - i]; n = 8; }
  }
  return put(o, b, n);
}

bool ugc22_write_float(Ugc22Out* o, const float* v) {
  const Tables& t = tables();
  uint32_t u = bits_of(*v);
  unsigned char E[4];
  for (int i = 0; i < 4; ++i) E[i] = static_cast<unsigned char>(u >> (8 * i));
  unsigned char b[5];
  int top = t.f_top_lead[E[3]];
  if (!top) {
    if (E[0] == 0) { b[0] = 0xEA; b[1] = E[3]; b[2] = E[2]; b[3] = E[1]; return put(o, b, 4); }
    if (E[0] == E[1]) { b[0] = 0xEE; b[1] = E[3]; b[2] = E[2]; b[3] = E[1]; return put(o, b, 4); }
    b[0] = 0xEB; b[1] = E[3]; b[2] = E[2]; b[3] = E[1]; b[4] = E[0];
    return put(o, b, 5);
  }
  for (int i = 0; i < 47; ++i)
    if (kCommonFloats[i] == u) { b[0] = static_cast<unsigned char>(i); return put(o, b, 1); }
  if (int p = t.f_prefix_lead[u >> 16]) {
    b[0] = p; b[1] = E[1]; b[2] = E[0];
    return put(o, b, 3);
  }
  b[0] = top; b[1] = E[2]; b[2] = E[1]; b[3] = E[0];
  return put(o, b, 4);
}

bool ugc22_write_repeat(Ugc22Out* o, uint32_t n) {
  if (n == 0) return true;
  if (n <= 3) {
    unsigned char b = static_cast<unsigned char>(0xE3 + n);
    return put(o, &b, 1);
  }
  unsigned char b[6];
  b[0] = 0xE7;
  int k = encode_unsigned(n, b + 1);
  return put(o, b, k + 1);
}

[[gnu::always_inline]] static inline int dec_unsigned_int(Ugc22In* in, uint32_t* v) {
  *v = 0;
  return decode_unsigned(in, v, 0);
}

[[gnu::always_inline]] static inline int dec_signed_int(Ugc22In* in, int32_t* v) {
  *v = 0;
  if (in->p >= in->end) return UGC22_SHORT;
  unsigned a = *in->p;
  if (a == 0xF6) { ++in->p; *v = -1; return UGC22_OK; }
  uint32_t u = 0;
  if (a == 0xF5) {
    int rc = decode_unsigned(in, &u, 1);
    if (rc != UGC22_OK) return rc;
    *v = static_cast<int32_t>(0u - u);
    return UGC22_OK;
  }
  int rc = decode_unsigned(in, &u, 0);
  if (rc == UGC22_OK) *v = static_cast<int32_t>(u);
  return rc;
}

[[gnu::always_inline]] static inline int dec_char(Ugc22In* in, uint8_t* c) {
  if (in->p >= in->end) return UGC22_SHORT;
  unsigned a = *in->p;
  if (a < 0xE0) { *c = static_cast<uint8_t>(a); ++in->p; return UGC22_OK; }
  if (a != 0xE8) return UGC22_ILLEGAL;
  if (in->end - in->p < 2) return UGC22_SHORT;
  *c = in->p[1];
  in->p += 2;
  return UGC22_OK;
}

int ugc22_read_string_buf(Ugc22In* in, char* buf, int cap, int* cut) {
  if (cut) *cut = 0;
  const unsigned char* p = in->p;
  if (p >= in->end) return UGC22_SHORT;
  if (*p >= 0xE0 && *p != 0xE8) return UGC22_ILLEGAL;
  if (*p == 0xE8) ++p;
  const unsigned char* limit = in->end;
  if (limit - p > UGC22_STRING_MAX + 1) limit = p + UGC22_STRING_MAX + 1;
  const void* z = p < limit ? std::memchr(p, 0, static_cast<size_t>(limit - p)) : nullptr;
  if (!z) return limit - p > UGC22_STRING_MAX ? UGC22_TOO_LONG : UGC22_SHORT;
  int64_t n = static_cast<const unsigned char*>(z) - p;
  if (cap > 0) {
    int64_t k = n < cap - 1 ? n : cap - 1;
    if (k < n && cut) *cut = 1;
    std::memcpy(buf, p, static_cast<size_t>(k));
    buf[k] = 0;
  }
  in->p = p + n + 1;
  return UGC22_OK;
}

[[gnu::always_inline]] static inline int dec_double(Ugc22In* in, double* v) {
  const Tables& t = tables();
  *v = 0.0;
  int left = avail(in);
  if (left < 1) return UGC22_SHORT;
  const unsigned char* p = in->p;
  unsigned a = p[0];
  uint64_t u;
  int n;
  auto need = [&](int k) { return left >= k; };
  if (a <= 2) {
    n = 3 + static_cast<int>(a);
    if (!need(n)) return UGC22_SHORT;
    unsigned k = p[1];
    if (k < 3 || k > 24) return UGC22_ILLEGAL;
    int tail = static_cast<int>(a) + 1;
    uint64_t mask = (uint64_t(1) << (8 * tail)) - 1;
    u = (kCommonDoubles[k - 3] & ~mask) | be(p + 2, tail);
  } else if (a <= 24) {
    n = 1;
    u = kCommonDoubles[a - 3];
  } else if (a <= 74) {
    uint64_t b7 = uint64_t(kDoubleTops[(a - 25) / 5]) << 56;
    switch ((a - 25) % 5) {
      case 0: n = 8; if (!need(n)) return UGC22_SHORT; u = b7 | be(p + 1, 7); break;
      case 1: {
        n = 3; if (!need(n)) return UGC22_SHORT;
        uint64_t r = p[2];
        u = b7 | (uint64_t(p[1]) << 48);
        for (int i = 0; i < 6; ++i) u |= r << (8 * i);
        break;
      }
      case 2: n = 3; if (!need(n)) return UGC22_SHORT; u = b7 | (be(p + 1, 2) << 40); break;
      case 3: n = 4; if (!need(n)) return UGC22_SHORT; u = b7 | (be(p + 1, 3) << 32); break;
      default: n = 7; if (!need(n)) return UGC22_SHORT; u = b7 | (be(p + 1, 6) << 8); break;
    }
  } else if (a <= 223) {
    n = 7;
    if (!need(n)) return UGC22_SHORT;
    u = (uint64_t(t.d_lead_prefix[a]) << 48) | be(p + 1, 6);
  } else if (a == 0xEA) {
    n = 4; if (!need(n)) return UGC22_SHORT; u = be(p + 1, 3) << 40;
  } else if (a == 0xEB) {
    n = 5; if (!need(n)) return UGC22_SHORT; u = be(p + 1, 4) << 32;
  } else if (a == 0xEC) {
    n = 8; if (!need(n)) return UGC22_SHORT; u = be(p + 1, 7) << 8;
  } else if (a == 0xED) {
    n = 9; if (!need(n)) return UGC22_SHORT; u = be(p + 1, 8);
  } else if (a == 0xEE) {
    n = 4; if (!need(n)) return UGC22_SHORT;
    uint64_t r = p[3];
    u = be(p + 1, 2) << 48;
    for (int i = 0; i < 6; ++i) u |= r << (8 * i);
  } else {
    return UGC22_ILLEGAL;
  }
  in->p += n;
  *v = double_of(u);
  return UGC22_OK;
}

[[gnu::always_inline]] static inline int dec_float(Ugc22In* in, float* v) {
  const Tables& t = tables();
  *v = 0.0f;
  int left = avail(in);
  if (left < 1) return UGC22_SHORT;
  const unsigned char* p = in->p;
  unsigned a = p[0];
  uint32_t u;
  int n;
  if (a <= 46) { n = 1; u = kCommonFloats[a]; }
  else if (a <= 76) {
    n = 4; if (left < n) return UGC22_SHORT;
    u = (uint32_t(kFloatTops[a - 47]) << 24) | static_cast<uint32_t>(be(p + 1, 3));
  } else if (a <= 223) {
    n = 3; if (left < n) return UGC22_SHORT;
    u = (uint32_t(t.f_lead_prefix[a]) << 16) | static_cast<uint32_t>(be(p + 1, 2));
  } else if (a == 0xEA) {
    n = 4; if (left < n) return UGC22_SHORT; u = static_cast<uint32_t>(be(p + 1, 3)) << 8;
  } else if (a == 0xEB) {
    n = 5; if (left < n) return UGC22_SHORT; u = static_cast<uint32_t>(be(p + 1, 4));
  } else if (a == 0xEE) {
    n = 4; if (left < n) return UGC22_SHORT; u = (static_cast<uint32_t>(be(p + 1, 3)) << 8) | p[3];
  } else {
    return UGC22_ILLEGAL;
  }
  in->p += n;
  *v = float_of(u);
  return UGC22_OK;
}

[[gnu::always_inline]] static inline int dec_repeat(Ugc22In* in, uint32_t* n) {
  *n = 0;
  if (in->p >= in->end) return UGC22_SHORT;
  unsigned a = *in->p;
  if (a >= 0xE4 && a <= 0xE6) { *n = a - 0xE3; ++in->p; return UGC22_OK; }
  if (a != 0xE7) return UGC22_ILLEGAL;
  return decode_unsigned(in, n, 1);
}

int ugc22_read_unsigned_int(Ugc22In* in, uint32_t* v) { return dec_unsigned_int(in, v); }
int ugc22_read_signed_int(Ugc22In* in, int32_t* v) { return dec_signed_int(in, v); }
int ugc22_read_char(Ugc22In* in, uint8_t* c) { return dec_char(in, c); }
int ugc22_read_double(Ugc22In* in, double* v) { return dec_double(in, v); }
int ugc22_read_float(Ugc22In* in, float* v) { return dec_float(in, v); }
int ugc22_read_repeat(Ugc22In* in, uint32_t* n) { return dec_repeat(in, n); }

int ugc22_kind_size(uint32_t flags) {
  if (flags & DD_POINTER) return 4;
  switch (flags & DD_KIND_MASK) {
    case DD_INT: case DD_FLOAT: case DD_UINT: return 4;
    case DD_DOUBLE: return 8;
    case DD_CHAR: case DD_BYTE: return 1;
    case DD_SHORT: case DD_USHORT: return 2;
    default: return 0;
  }
}

bool ugc22_write_value(Ugc22Out* o, uint32_t flags, const void* elem, int len) {
  bool ptr = (flags & DD_POINTER) != 0;
  switch (flags & DD_KIND_MASK) {
    case DD_INT: case DD_INT2: { int32_t v; std::memcpy(&v, elem, 4); return ugc22_write_signed_int(o, v); }
    case DD_UINT: { uint32_t v; std::memcpy(&v, elem, 4); return ugc22_write_unsigned_int(o, v); }
    case DD_SHORT: { int16_t v; std::memcpy(&v, elem, 2); return ugc22_write_signed_int(o, v); }
    case DD_USHORT: { uint16_t v; std::memcpy(&v, elem, 2); return ugc22_write_unsigned_int(o, v); }
    case DD_CHAR: case DD_BYTE: return ugc22_write_char(o, *static_cast<const uint8_t*>(elem));
    case DD_DOUBLE: { double v; std::memcpy(&v, elem, 8); return ugc22_write_double(o, &v); }
    case DD_FLOAT: { float v; std::memcpy(&v, elem, 4); return ugc22_write_float(o, &v); }
    case DD_STRING: {
      const char* s = ptr ? *static_cast<const char* const*>(elem) : static_cast<const char*>(elem);
      if (!s) s = "";
      int64_t n = ptr ? static_cast<int64_t>(std::strlen(s))
                      : static_cast<int64_t>(strnlen(s, static_cast<size_t>(len > 0 ? len : 0)));
      if (n > UGC22_STRING_MAX) n = UGC22_STRING_MAX;
      return ugc22_write_string(o, s, n);
    }
    case DD_WSTRING: {
      const wchar16* w = ptr ? *static_cast<const wchar16* const*>(elem) : static_cast<const wchar16*>(elem);
      std::u16string tmp;
      if (w) {
        size_t cap = ptr ? SIZE_MAX : static_cast<size_t>(len > 0 ? len : 0);
        size_t n = 0;
        while (n < cap && w[n]) ++n;
        tmp.assign(reinterpret_cast<const char16_t*>(w), n);
      }
      std::string s = ugc_wstr_to_text(reinterpret_cast<const wchar16*>(tmp.c_str()));
      int64_t n = static_cast<int64_t>(s.size());
      if (n > UGC22_STRING_MAX) n = UGC22_STRING_MAX;
      return ugc22_write_string(o, s.data(), n);
    }
    default:
      return false;
  }
}

int ugc22_read_value(Ugc22In* in, uint32_t flags, void* elem, int len, int* cut) {
  if (cut) *cut = 0;
  bool ptr = (flags & DD_POINTER) != 0;
  int rc;
  switch (flags & DD_KIND_MASK) {
    case DD_INT: case DD_INT2: { int32_t v; rc = dec_signed_int(in, &v); if (!rc) std::memcpy(elem, &v, 4); return rc; }
    case DD_UINT: { uint32_t v; rc = dec_unsigned_int(in, &v); if (!rc) std::memcpy(elem, &v, 4); return rc; }
    case DD_SHORT: { int32_t v; rc = dec_signed_int(in, &v); int16_t s = static_cast<int16_t>(v); if (!rc) std::memcpy(elem, &s, 2); return rc; }
    case DD_USHORT: { uint32_t v; rc = dec_unsigned_int(in, &v); uint16_t s = static_cast<uint16_t>(v); if (!rc) std::memcpy(elem, &s, 2); return rc; }
    case DD_CHAR: case DD_BYTE: return dec_char(in, static_cast<uint8_t*>(elem));
    case DD_DOUBLE: { double v; rc = dec_double(in, &v); if (!rc) std::memcpy(elem, &v, 8); return rc; }
    case DD_FLOAT: { float v; rc = dec_float(in, &v); if (!rc) std::memcpy(elem, &v, 4); return rc; }
    case DD_STRING: {
      if (!ptr) return ugc22_read_string_buf(in, static_cast<char*>(elem), len, cut);
      char buf[UGC22_PTR_STRING_MAX + 1];
      rc = ugc22_read_string_buf(in, buf, sizeof buf, cut);
      if (rc) return rc;
      size_t n = std::strlen(buf);
      char* s = static_cast<char*>(getmem(static_cast<int>(n + 1)));
      std::memcpy(s, buf, n + 1);
      *static_cast<char**>(elem) = s;
      return UGC22_OK;
    }
    case DD_WSTRING: {
      char buf[UGC22_STRING_MAX + 1];
      rc = ugc22_read_string_buf(in, buf, ptr ? UGC22_PTR_STRING_MAX * 4 + 1 : sizeof buf, cut);
      if (rc) return rc;
      if (!ptr) {
        ugc_text_to_wstr(buf, static_cast<wchar16*>(elem), len);
        return UGC22_OK;
      }
      wchar16 w[UGC22_PTR_STRING_MAX + 1];
      ugc_text_to_wstr(buf, w, UGC22_PTR_STRING_MAX + 1);
      size_t n = 0;
      while (w[n]) ++n;
      auto* d = static_cast<wchar16*>(getmem(static_cast<int>((n + 1) * sizeof(wchar16))));
      std::memcpy(d, w, (n + 1) * sizeof(wchar16));
      *static_cast<wchar16**>(elem) = d;
      return UGC22_OK;
    }
    default:
      return UGC22_ILLEGAL;
  }
}

namespace {

// Runs of numbers. Going from one token to the next is a chain of two
// dependent loads (the lead, then its length), which would bound the whole
// read. While the leads keep one length the loop advances by the length it
// expects and the processor runs ahead on the predicted branch; where the
// lengths are mixed it follows them, on two chains at once (below). Forms
// the fast part does not take (length 0 in the kind's table), a counted
// repeat, and the last tokens before the end of the input or of the room
// are left to the checked readers. Bytes and room are compared once per
// token against limits that leave space for the longest token, its repeat
// byte and the 8-byte load behind its lead.
constexpr int kFastSlack = 16;
constexpr int kFastRunMax = 4;  // elements one token and a short repeat store

uint64_t load_be64(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return __builtin_bswap64(w);
}

// A value by its lead's fixed bits and operand bytes (Tables::Lead): reals
// by their bits, integers converted as the one-value readers do.
template <class U, class T>
struct LeadForm {
  const Tables::Lead* leads;
  const uint8_t* ones;  // the kind's one-byte leads, Tables::d_one and so on
  [[gnu::always_inline]] T get(const unsigned char* q) const {
    const Tables::Lead& l = leads[*q];
    U u = static_cast<U>(l.hi | ((load_be64(q + 1) & l.keep) >> l.down));
    T x;
    if constexpr (std::is_floating_point_v<T>) std::memcpy(&x, &u, sizeof u);
    else x = static_cast<T>(u);
    return x;
  }
  // The value of a one-byte token.
  [[gnu::always_inline]] T one(unsigned lead) const {
    U u = static_cast<U>(leads[lead].hi);
    T x;
    if constexpr (std::is_floating_point_v<T>) std::memcpy(&x, &u, sizeof u);
    else x = static_cast<T>(u);
    return x;
  }
};

// A value the compiler cannot see through, so that an advance by the
// expected length is not rewritten as an advance by the loaded one.
template <class V>
[[gnu::always_inline]] inline V opaque(V v) {
  asm("" : "+r"(v));
  return v;
}

struct Guess {
  unsigned len = 0;     // the length expected next
  unsigned misses = 0;  // wrong in a row
  int wrong = 0;        // wrong in this stretch
};

// One token at *q that the fast part takes: its elements at *d, both moved
// past it. With a guess the advance is the expected length where it is
// right. False (nothing moved) for a lead the fast part does not take and
// for a counted repeat behind the token.
template <bool kGuess, class T, class Form>
[[gnu::always_inline]] inline bool take_token(const uint8_t* len, const Form& form, const unsigned char** q,
                                              T** d, Guess* g) {
  const unsigned char* p = *q;
  unsigned n = len[*p];
  if (n == 0) return false;
  T v = form.get(p);
  const unsigned char* e;
  if (!kGuess) {
    e = p + n;
  } else if (__builtin_expect(n == g->len, 1)) {
    e = p + opaque(g->len);
    g->misses = 0;
  } else {
    e = p + n;
    ++g->wrong;
    if (++g->misses >= 2) g->len = n;  // a second miss in a row: the lengths changed
  }
  unsigned r = static_cast<unsigned>(*e) - 0xE4u;  // a repeat after it: 0..3
  if (__builtin_expect(r <= 3, 0)) {
    if (r == 3) return false;  // counted: the token and its count go the checked way
    for (unsigned c = 0; c <= r + 1; ++c) std::memcpy(*d + c, &v, sizeof v);
    *d += r + 2;
    *q = e + 1;
  } else {
    std::memcpy(*d, &v, sizeof v);
    *d += 1;
    *q = e;
  }
  return true;
}

// Up to `tokens` tokens while the limits hold. False when the fast part
// must stop.
template <bool kGuess, class T, class Form>
[[gnu::always_inline]] inline bool take_tokens(const uint8_t* len, const Form& form, const unsigned char** at,
                                               T** out, const unsigned char* qlim, T* dlim, int tokens, Guess* g) {
  // Locals, so that the stores of values cannot be taken to change them.
  const unsigned char* q = *at;
  T* d = *out;
  Guess local = *g;
  bool go = true;
  for (int k = 0; k < tokens; ++k)
    if (!take_token<kGuess>(len, form, &q, &d, &local) || q > qlim || d > dlim) {
      go = false;
      break;
    }
  *g = local;
  *at = q;
  *out = d;
  return go;
}

// One-byte tokens (small integers, common reals) and the short repeats
// between them, a byte at a time: the next token is always the next byte,
// so nothing waits for a length. Stops before any other byte, before a
// value with a counted repeat behind it (the checked way takes both) and
// before a repeat after a repeat. False when the limits end the fast part.
#if defined(__SSE2__)
// Bit i for each byte i of the 32 at p in [lo, lo + span].
inline uint32_t in_range32(const unsigned char* p, unsigned lo, unsigned span) {
  const __m128i l = _mm_set1_epi8(static_cast<char>(lo)), w = _mm_set1_epi8(static_cast<char>(span));
  __m128i a = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), l);
  __m128i b = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), l);
  uint32_t ma = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, w), a)));
  uint32_t mb = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, w), b)));
  return ma | mb << 16;
}

// Every byte of a block of values and short repeats stores one element; a
// run of two or three, one or two more: their sum over the 32 bytes at p.
inline int extra_elements32(const unsigned char* p) {
  const __m128i e4 = _mm_set1_epi8(static_cast<char>(0xE4));
  __m128i a = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), e4);
  __m128i b = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), e4);
  __m128i s = _mm_sad_epu8(_mm_add_epi8(a, b), _mm_setzero_si128());
  return _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
}

// For the 32 bytes at p (values and short repeats, none after a repeat):
// each one's value byte, which for a repeat is the byte before it (`before`
// for the first), and the elements it stores.
inline void one_byte_sources(const unsigned char* p, unsigned before, uint8_t* src, uint8_t* count) {
  const __m128i e4 = _mm_set1_epi8(static_cast<char>(0xE4)), two = _mm_set1_epi8(2);
  const __m128i ones = _mm_set1_epi8(1);
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i pa = _mm_or_si128(_mm_slli_si128(a, 1), _mm_cvtsi32_si128(static_cast<int>(before)));
  __m128i pb = _mm_or_si128(_mm_slli_si128(b, 1), _mm_srli_si128(a, 15));
  __m128i ra = _mm_sub_epi8(a, e4), rb = _mm_sub_epi8(b, e4);
  __m128i ma = _mm_cmpeq_epi8(_mm_min_epu8(ra, two), ra), mb = _mm_cmpeq_epi8(_mm_min_epu8(rb, two), rb);
  _mm_store_si128(reinterpret_cast<__m128i*>(src), _mm_or_si128(_mm_and_si128(ma, pa), _mm_andnot_si128(ma, a)));
  _mm_store_si128(reinterpret_cast<__m128i*>(src + 16), _mm_or_si128(_mm_and_si128(mb, pb), _mm_andnot_si128(mb, b)));
  _mm_store_si128(reinterpret_cast<__m128i*>(count), _mm_add_epi8(ones, _mm_subs_epu8(a, e4)));
  _mm_store_si128(reinterpret_cast<__m128i*>(count + 16), _mm_add_epi8(ones, _mm_subs_epu8(b, e4)));
}

#endif

#ifdef UGC22_BLOCKS
#define UGC22_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt,lzcnt")))
#define UGC22_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt")))

// GCC 12's 512-bit intrinsics start some results from an undefined
// register, which its flow analysis reports as uninitialised.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Bit i for each byte i of v in [lo, lo + span].
inline uint32_t in_range16(__m128i v, unsigned lo, unsigned span) {
  __m128i a = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, _mm_set1_epi8(static_cast<char>(span))), a)));
}

// One-byte runs by blocks of 32 bytes (16 at the end of a run), with
// 512-bit byte expansion: each byte's value byte (its own, or for a repeat
// the one before it) is put at the first of the elements it stores, and
// copied into the one or two elements of a run behind it; the leads then
// become values by a permute. Where the elements start follows from the
// runs of two and three by one bit deposit and one bit extract per 16
// bytes: three places per byte, of which a byte fills one, two or three.
// As no repeat follows a repeat, 16 bytes store at most 32 elements, 32
// bytes at most 64, one byte expansion. Blocks as for one_byte_blocks
// below.

// Bit i for each byte i of v in [lo, lo + span].
UGC22_WIDE inline uint32_t in_range32v(__m256i v, unsigned lo, unsigned span) {
  __m256i a = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(lo)));
  return _mm256_cmple_epu8_mask(a, _mm256_set1_epi8(static_cast<char>(span)));
}

// The first element of each of 16 bytes among the elements they store
// (bit k of the answer for element k), and their count.
UGC22_WIDE inline uint64_t first_places(uint32_t two, uint32_t three, int* n) {
  const uint64_t kThirds = 0x249249249249ull;  // the first place of each byte
  uint64_t places = kThirds | _pdep_u64(two, kThirds) << 1 | _pdep_u64(three, kThirds) << 2;
  *n = static_cast<int>(_mm_popcnt_u64(places));
  return _pext_u64(kThirds, places);
}

// The value bytes of src at their first elements, copied into the rest of
// their runs.
UGC22_WIDE inline __m512i fill_runs(uint64_t first, __m512i src) {
  const __m512i back = _mm512_set_epi8(62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44,
                                       43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25,
                                       24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,
                                       4, 3, 2, 1, 0, 0);
  __m512i x = _mm512_maskz_expand_epi8(first, src);
  x = _mm512_mask_permutexvar_epi8(x, ~first, back, x);
  return _mm512_mask_permutexvar_epi8(x, ~first, back, x);
}

// Stores the n <= 64 elements whose leads x holds, from d.
template <class T>
UGC22_WIDE inline void put_ones(const Tables& t, __m512i x, int n, T* d) {
  if constexpr (sizeof(T) == 1) {
    _mm512_mask_storeu_epi8(d, _bzhi_u64(~uint64_t(0), static_cast<unsigned>(n)), x);
  } else if constexpr (sizeof(T) == 2) {
    _mm512_mask_storeu_epi16(d, static_cast<__mmask32>(_bzhi_u64(~uint64_t(0), static_cast<unsigned>(n))),
                             _mm512_cvtepu8_epi16(_mm512_castsi512_si256(x)));
    if (n > 32)
      _mm512_mask_storeu_epi16(d + 32, static_cast<__mmask32>(_bzhi_u64(~uint64_t(0), static_cast<unsigned>(n - 32))),
                               _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(x, 1)));
  } else {
    static_assert(sizeof(T) == 4, "one-byte values of four bytes");
    for (int k = 0; k < n; k += 16) {
      __m128i part = k == 0 ? _mm512_castsi512_si128(x)
                     : k == 16 ? _mm512_extracti32x4_epi32(x, 1)
                     : k == 32 ? _mm512_extracti32x4_epi32(x, 2)
                               : _mm512_extracti32x4_epi32(x, 3);
      __m512i idx = _mm512_cvtepu8_epi32(part);
      __m512i w = idx;
      if constexpr (std::is_same_v<T, float>) {
        const __m512i* ft = reinterpret_cast<const __m512i*>(t.f_common);
        w = _mm512_permutex2var_epi32(_mm512_load_si512(ft), idx, _mm512_load_si512(ft + 1));
        __mmask16 high = _mm512_cmpge_epu32_mask(idx, _mm512_set1_epi32(32));
        w = _mm512_mask_permutexvar_epi32(w, high, idx, _mm512_load_si512(ft + 2));
      }
      int c = n - k < 16 ? n - k : 16;
      _mm512_mask_storeu_epi32(d + k, static_cast<__mmask16>((1u << c) - 1), w);
    }
  }
}

template <class T>
UGC22_WIDE void one_byte_wide(const Tables& t, const uint8_t* ones, const unsigned char** at, T** out,
                              const unsigned char* qlim, T* dlim, bool* after) {
  const unsigned lo = ones[0], hi = ones[1];
  const unsigned char* q = *at;
  T* d = *out;
  uint32_t carry = *after ? 1 : 0;
  __m256i before = _mm256_setzero_si256();  // the 32 bytes before q, once taken
  // A block stores 32 elements and more for its runs: it is taken while
  // the room holds as many as it stores, up to the room's last elements.
  while (qlim - q >= 31 && dlim - d >= 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    uint32_t val = in_range32v(v, lo, hi - lo);
    uint32_t rep = in_range32v(v, 0xE4, 2);
    uint32_t bad = ~(val | rep) | (rep & (rep << 1 | carry));
    if (bad || ((val >> 31) && q[32] == 0xE7)) break;
    // A repeat takes the byte before it.
    __m256i prev = _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 15);
    __m256i src = _mm256_mask_mov_epi8(v, rep, prev);
    // The elements go to memory the caches do not hold yet: its lines are
    // asked for ahead of the stores.
    __builtin_prefetch(reinterpret_cast<char*>(d) + 1024, 1);
    uint32_t two = in_range32v(v, 0xE5, 1);  // runs of two and three
    if (two == 0) {
      // No run longer than one: a byte, an element.
      put_ones(t, _mm512_castsi256_si512(src), 32, d);
      d += 32;
    } else {
      uint32_t three = in_range32v(v, 0xE6, 0);
      int n0, n1;
      uint64_t first0 = first_places(two & 0xFFFF, three & 0xFFFF, &n0);
      uint64_t first1 = first_places(two >> 16, three >> 16, &n1);
      if (n0 + n1 > dlim - d) break;
      put_ones(t, fill_runs(first0 | first1 << n0, _mm512_castsi256_si512(src)), n0 + n1, d);
      d += n0 + n1;
    }
    carry = rep >> 31;
    before = v;
    q += 32;
  }
  // The last bytes of the run, 16 at a time.
  while (qlim - q >= 15 && dlim - d >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    uint32_t val = in_range16(v, lo, hi - lo);
    uint32_t rep = in_range16(v, 0xE4, 2);
    uint32_t bad = (~(val | rep) & 0xFFFF) | (rep & (rep << 1 | carry));
    if (bad || ((val >> 15) && q[16] == 0xE7)) break;
    uint32_t two = in_range16(v, 0xE5, 1), three = in_range16(v, 0xE6, 0);
    int n;
    uint64_t first = first_places(two, three, &n);
    if (n > dlim - d) break;
    __m128i src = _mm_mask_mov_epi8(v, static_cast<__mmask16>(rep),
                                    _mm_alignr_epi8(v, _mm256_extracti128_si256(before, 1), 15));
    put_ones(t, fill_runs(first, _mm512_castsi128_si512(src)), n, d);
    d += n;
    carry = rep >> 15;
    before = _mm256_inserti128_si256(before, v, 1);  // only its high half is read
    q += 16;
  }
  *at = q;
  *out = d;
  *after = carry != 0;
}
#pragma GCC diagnostic pop

// The elements of the first 16 value bytes of x (12 for elements of four
// bytes); the caller counts those that hold and puts back what lies past.
template <class T>
UGC22_TARGET inline void put_narrow(__m128i x, T* d) {
  if constexpr (sizeof(T) == 1) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), x);
  } else if constexpr (sizeof(T) == 2) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_cvtepu8_epi16(x));
  } else {
    static_assert(sizeof(T) == 4, "one-byte values of four bytes");
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_cvtepu8_epi32(x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_cvtepu8_epi32(_mm_srli_si128(x, 8)));
  }
}

// The common floats of eight one-byte leads (0-46), by permutes over the
// table in rows of eight.
UGC22_TARGET inline __m256i common_floats(const Tables& t, __m256i lead) {
  const __m256i* rows = reinterpret_cast<const __m256i*>(t.f_common);
  __m256i r = _mm256_permutevar8x32_epi32(_mm256_load_si256(rows), lead);
  for (int k = 1; k < 6; ++k) {
    __m256i past = _mm256_cmpgt_epi32(lead, _mm256_set1_epi32(8 * k - 1));
    r = _mm256_blendv_epi8(r, _mm256_permutevar8x32_epi32(_mm256_load_si256(rows + k), lead), past);
  }
  return r;
}

// One-byte runs by blocks of 32 bytes with 256-bit vectors: each byte's
// value byte (a repeat's is the one before it), then per four bytes their
// elements by one byte shuffle from a table, chosen by the four bytes' run
// lengths; each four store at most 12 elements, a block at most 64, and the
// stores of 16 that reach past the block's last element are put back.
// Blocks as for one_byte_blocks below.
template <class T>
UGC22_TARGET void one_byte_narrow(const Tables& t, const uint8_t* ones, const unsigned char** at, T** out,
                                  const unsigned char* qlim, T* dlim, bool* after) {
  const __m256i lo = _mm256_set1_epi8(static_cast<char>(ones[0]));
  const __m256i span = _mm256_set1_epi8(static_cast<char>(ones[1] - ones[0]));
  const __m256i e4 = _mm256_set1_epi8(static_cast<char>(0xE4)), two = _mm256_set1_epi8(2);
  const unsigned char* q = *at;
  T* d = *out;
  uint32_t carry = *after ? 1 : 0;
  // The 32 bytes before q, of which only the last is read: the value a
  // repeat first in the block copies.
  __m256i before = _mm256_set1_epi8(static_cast<char>(carry ? 0 : q[-1]));
  while (qlim - q >= 31 && dlim - d >= 80) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    __m256i a = _mm256_sub_epi8(v, lo), r = _mm256_sub_epi8(v, e4);
    __m256i is_val = _mm256_cmpeq_epi8(_mm256_min_epu8(a, span), a);
    __m256i is_rep = _mm256_cmpeq_epi8(_mm256_min_epu8(r, two), r);
    uint32_t val = static_cast<uint32_t>(_mm256_movemask_epi8(is_val));
    uint32_t rep = static_cast<uint32_t>(_mm256_movemask_epi8(is_rep));
    uint32_t bad = ~(val | rep) | (rep & (rep << 1 | carry));
    if (bad || ((val >> 31) && q[32] == 0xE7)) break;
    __m256i prev = _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 15);
    __m256i src = _mm256_blendv_epi8(v, prev, is_rep);
    // Extra elements per byte, 0-2, as two bits a byte.
    __m256i extra = _mm256_subs_epu8(v, e4);
    uint32_t x1 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(extra, 7)));
    uint32_t x2 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(extra, 6)));
    const __m128i half[2] = {_mm256_castsi256_si128(src), _mm256_extracti128_si256(src, 1)};
    __m256i f[4];  // for floats, the 32 bytes' values
    if constexpr (std::is_same_v<T, float>)
      for (int k = 0; k < 4; ++k)
        f[k] = common_floats(t, _mm256_cvtepu8_epi32(k & 1 ? _mm_srli_si128(half[k >> 1], 8) : half[k >> 1]));
    if ((x1 | x2) == 0) {
      // No run longer than one: a byte, an element.
      if constexpr (sizeof(T) == 1) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), src);
      } else if constexpr (sizeof(T) == 2) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_cvtepu8_epi16(half[0]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16), _mm256_cvtepu8_epi16(half[1]));
      } else {
        for (int k = 0; k < 4; ++k) {
          __m256i w = f[k];
          if constexpr (!std::is_same_v<T, float>)
            w = _mm256_cvtepu8_epi32(k & 1 ? _mm_srli_si128(half[k >> 1], 8) : half[k >> 1]);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 8 * k), w);
        }
      }
      d += 32;
      carry = rep >> 31;
      before = v;
      q += 32;
      continue;
    }
    uint64_t pattern = _pdep_u64(x1, 0x5555555555555555ull) | _pdep_u64(x2, 0xAAAAAAAAAAAAAAAAull);
    const int n = 32 + __builtin_popcount(x1) + 2 * __builtin_popcount(x2);
    T keep[16];
    std::memcpy(keep, d + n, sizeof keep);
    if constexpr (std::is_same_v<T, float>) {
      // Each four's elements among the eight values of their half.
      for (int g = 0; g < 8; ++g) {
        const unsigned p = static_cast<unsigned>(pattern >> (8 * g)) & 0xFF;
        __m128i copy = _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(t.one_copy[p])),
                                    _mm_set1_epi8(static_cast<char>(4 * (g & 1))));
        __m256i first = _mm256_permutevar8x32_epi32(f[g >> 1], _mm256_cvtepu8_epi32(copy));
        __m256i next = _mm256_permutevar8x32_epi32(f[g >> 1], _mm256_cvtepu8_epi32(_mm_srli_si128(copy, 8)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm256_castsi256_si128(next));
        d += t.one_count[p];
      }
    } else {
      for (int g = 0; g < 8; ++g) {
        const unsigned p = static_cast<unsigned>(pattern >> (8 * g)) & 0xFF;
        __m128i copy = _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(t.one_copy[p])),
                                    _mm_set1_epi8(static_cast<char>(4 * (g & 3))));
        put_narrow(_mm_shuffle_epi8(half[g >> 2], copy), d);
        d += t.one_count[p];
      }
    }
    std::memcpy(d, keep, sizeof keep);
    carry = rep >> 31;
    before = v;
    q += 32;
  }
  *at = q;
  *out = d;
  *after = carry != 0;
}
#endif

// One-byte runs by blocks of 32 bytes made of nothing but one-byte values
// and short repeats, none after a repeat: the block is classified at once
// and then taken without a branch per byte (a token's length is not
// waited for, nor guessed). Any other block is left to the loop below.
// `prev` and `after` carry the value to repeat and whether the byte before
// was a repeat (or there is no value yet).
template <class T, class Form>
[[gnu::always_inline]] inline void one_byte_blocks(const Form& form, const unsigned char** at, T** out,
                                                   const unsigned char* qlim, T* dlim, T* prev, bool* after) {
#if defined(__SSE2__)
  const unsigned lo = form.ones[0], hi = form.ones[1];
  if (lo > hi) return;
  const Tables& t = tables();
  const unsigned char* q = *at;
  T* d = *out;
  T x = *prev;
  uint32_t carry = *after ? 1 : 0;
  // A block stores at most 64 elements (a value and a run of three, 16
  // times) and at most three more copies past them, which are put back.
  while (qlim - q >= 31 && dlim - d >= 64) {
    uint32_t val = in_range32(q, lo, hi - lo);
    uint32_t rep = in_range32(q, 0xE4, 2);
    uint32_t bad = ~(val | rep) | (rep & (rep << 1 | carry));
    // A value whose counted repeat follows goes the checked way with it.
    if (bad || ((val >> 31) && q[32] == 0xE7)) break;
    int64_t n = 32 + extra_elements32(q);
    T keep[3];
    std::memcpy(keep, d + n, sizeof keep);
    // A repeat stands right after its value (in this block or, first, as
    // the last byte of the one before), so no element waits for another.
    // Each byte's value byte (its own, or a repeat's the one before it)
    // and the elements it stores, for all 32 at once.
    alignas(16) uint8_t src[32], count[32];
    one_byte_sources(q, rep & 1 ? q[-1] : 0, src, count);
    for (int i = 0; i < 32; ++i) {
      // An integer's one-byte token is its value; a real's, by a table.
      T v;
      if constexpr (std::is_same_v<T, float>) v = float_of(t.f_one_value[src[i]]);
      else if constexpr (std::is_same_v<T, double>) v = double_of(t.d_one_value[src[i]]);
      else v = static_cast<T>(src[i]);
      T four[4] = {v, v, v, v};
      std::memcpy(d, four, sizeof four);
      d += count[i];
    }
    std::memcpy(d, keep, sizeof keep);
    x = form.one(q[31 - (q[31] >= 0xE4)]);
    carry = rep >> 31;
    q += 32;
  }
  *at = q;
  *out = d;
  *prev = x;
  *after = carry != 0;
#else
  (void)form, (void)at, (void)out, (void)qlim, (void)dlim, (void)prev, (void)after;
#endif
}

template <class T, class Form>
[[gnu::always_inline]] inline bool one_byte_run(const uint8_t* len, const Form& form, const unsigned char** at,
                                                T** out, const unsigned char* qlim, T* dlim, Readers use) {
  T prev{};
  bool rep = true;  // no value yet to repeat
#ifdef UGC22_BLOCKS
  if constexpr (!std::is_same_v<T, double>) {
    const Tables& t = tables();
    if (use.blocks && form.ones[0] <= form.ones[1]) {
      const unsigned char* from = *at;
      if (use.windows)
        one_byte_wide(t, form.ones, at, out, qlim, dlim, &rep);
      else
        one_byte_narrow(t, form.ones, at, out, qlim, dlim, &rep);
      // The value a repeat next would copy: the last value byte taken.
      if (*at != from) prev = form.one((*at)[-1] >= 0xE4 ? (*at)[-2] : (*at)[-1]);
    }
  }
#endif
  one_byte_blocks(form, at, out, qlim, dlim, &prev, &rep);
  const unsigned char* q = *at;
  T* d = *out;
  bool go = true;
  for (;;) {
    unsigned b = *q;
    if (__builtin_expect(len[b] == 1, 1)) {
      // Limits before a value only: its repeat is taken with it.
      if (q > qlim || d > dlim) {
        go = false;
        break;
      }
      if (__builtin_expect(q[1] == 0xE7, 0)) break;  // a counted repeat: the checked way
      prev = form.one(b);
      std::memcpy(d, &prev, sizeof prev);
      ++d;
      rep = false;
    } else {
      unsigned r = b - 0xE3u;  // 1..3 for a short repeat
      if (r - 1 > 2 || rep) {
        go = q <= qlim && d <= dlim;
        break;
      }
      for (unsigned c = 0; c < r; ++c) std::memcpy(d + c, &prev, sizeof prev);
      d += r;
      rep = true;
    }
    ++q;
  }
  *at = q;
  *out = d;
  return go;
}

// Following the lengths is one chain of loads, so two chains go at once: A
// from *at over the first half of a span, B from the middle of it as if a
// token started there. B's tokens count once A lands on a place where one
// of them started: from there on both read the same tokens, and B's
// elements are copied behind A's. Without such a place B's work is dropped.
// False when the fast part must stop.
constexpr int kSpan = 1024;
constexpr int kHalf = kSpan / 2;

template <class T, class Form>
bool two_chains(const uint8_t* len, const Form& form, const unsigned char** at, T** out,
                const unsigned char* qlim, T* dlim) {
  const unsigned char* a = *at;
  T* da = *out;
  Guess none;
  if (qlim - a < kSpan || dlim - da < 4 * kHalf)  // too little left: A alone
    return take_tokens<false>(len, form, at, out, qlim, dlim, kHalf, &none);
  const unsigned char* mid = a + kHalf;
  const unsigned char* b = mid;
  const unsigned char* bend = a + kSpan;
  T buf[4 * kHalf + 4];
  uint16_t pos[kHalf + 1], cnt[kHalf + 1];  // each B token's start (from mid) and first element
  int nb = 0;
  T* db = buf;
  bool a_on = true, b_on = true;
  while (a_on && b_on && a < mid && b < bend) {
    pos[nb] = static_cast<uint16_t>(b - mid);
    cnt[nb] = static_cast<uint16_t>(db - buf);
    a_on = take_token<false>(len, form, &a, &da, &none);
    b_on = take_token<false>(len, form, &b, &db, &none);
    nb += b_on;
  }
  while (a_on && a < mid) a_on = take_token<false>(len, form, &a, &da, &none);
  while (b_on && b < bend) {
    pos[nb] = static_cast<uint16_t>(b - mid);
    cnt[nb] = static_cast<uint16_t>(db - buf);
    b_on = take_token<false>(len, form, &b, &db, &none);
    nb += b_on;
  }
  pos[nb] = static_cast<uint16_t>(b - mid);
  cnt[nb] = static_cast<uint16_t>(db - buf);
  // A stands on a token at or past mid (or stopped). Walk both to a common start.
  int j = 0;
  while (a_on) {
    while (j < nb && mid + pos[j] < a) ++j;
    if (j == nb) break;
    if (mid + pos[j] == a) {
      // Same tokens from B's j on: as many as the room takes.
      int k = nb;
      while (k > j && da + (cnt[k] - cnt[j]) > dlim) --k;
      std::memcpy(da, buf + cnt[j], static_cast<size_t>(cnt[k] - cnt[j]) * sizeof(T));
      da += cnt[k] - cnt[j];
      a = mid + pos[k];
      break;
    }
    a_on = take_token<false>(len, form, &a, &da, &none) && a <= qlim && da <= dlim;
  }
  *at = a;
  *out = da;
  return a_on && a <= qlim && da <= dlim;
}

#ifdef UGC22_BLOCKS
// Doubles of the two forms a top byte and 2 or 3 bytes, mixed at random as
// coordinates are, without a chain of table loads: the leads of both forms
// are classified for every byte of a stretch by byte shuffles, into
// bitmaps; the walk from token to token is then a bit test and an add, and
// the tokens are decoded two by one shuffle, with the lead's top byte put
// in by another. A start on any other byte ends the block reader, and the
// token before it is left as well, since that byte may be its repeat; the
// start past each twelve tokens is looked at, so that the next twelve begin
// on one of the two forms. Stops short of the input's last 64 bytes and of
// the room's limit, leaving them to the other readers.

UGC22_TARGET inline uint32_t in_rows(__m256i hi, __m256i sel, __m256i pick, const uint8_t* lo_rows,
                                     const uint8_t* hi_rows) {
  __m256i a = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(lo_rows)), hi);
  __m256i b = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(hi_rows)), hi);
  __m256i row = _mm256_blendv_epi8(a, b, pick);
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(row, sel), sel)));
}

// Four values with their leads in the top bytes: the leads become the tops.
UGC22_TARGET inline __m256i put_tops(__m256i v, __m256i tops, __m256i top_bytes) {
  __m256i idx = _mm256_and_si256(_mm256_srli_epi16(_mm256_sub_epi8(v, _mm256_set1_epi8(27)), 2),
                                 _mm256_set1_epi8(0x0F));
  return _mm256_blendv_epi8(v, _mm256_shuffle_epi8(tops, idx), top_bytes);
}

// The two forms' leads among 64 bytes at p: bit i of *good for p[i] of
// either form, of *four for the 4-byte form.
UGC22_TARGET inline void classify64(const Tables& t, const unsigned char* p, uint64_t* good, uint64_t* four) {
  const __m256i nib = _mm256_set1_epi8(0x0F);
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                                        16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  uint64_t g = 0, f = 0;
  for (int h = 0; h < 2; ++h) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * h));
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nib);
    __m256i sel = _mm256_shuffle_epi8(bits, _mm256_and_si256(v, nib));
    __m256i pick = _mm256_slli_epi16(v, 4);  // bit 3 of each byte to its top bit
    uint64_t m3 = in_rows(hi, sel, pick, t.d_lo3, t.d_hi3);
    uint64_t m4 = in_rows(hi, sel, pick, t.d_lo4, t.d_hi4);
    g |= (m3 | m4) << (32 * h);
    f |= m4 << (32 * h);
  }
  *good = g;
  *four = f;
}

// 64 bits from bit `at` of a bitmap.
inline uint64_t bits_at(const uint64_t* map, unsigned at) {
  unsigned w = at >> 6, sh = at & 63;
  unsigned __int128 x = (static_cast<unsigned __int128>(map[w + 1]) << 64) | map[w];
  return static_cast<uint64_t>(x >> sh);
}

// Stretches of up to kStretch bytes are classified first (so that the
// classifying is not on the chain from token to token); then twelve tokens
// at a time are walked, by steps of four (the step's lengths are four bits
// at its start, in maps made from the 4-byte map by shifts), and decoded.
constexpr int kStretch = 4096;

UGC22_TARGET void read_double_blocks(const unsigned char** at, double** out, const unsigned char* end,
                                     double* dlim) {
  const Tables& t = tables();
  const uint8_t* len = t.d_len;
  const LeadForm<uint64_t, double> form{t.d_lead, t.d_one};
  const unsigned char* q = *at;
  double* d = *out;
  if (len[*q] - 3u > 1u) return;
  const __m256i tops = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.d_top_by_lead4)));
  const __m256i top_bytes = _mm256_set1_epi64x(int64_t(0x8000000000000000ull));
  uint64_t good_map[kStretch / 64 + 1], four_map[kStretch / 64 + 1];
  bool more = true;
  // Short at first, so that little is classified in vain where the run of
  // these forms soon ends.
  int64_t stretch = 256;
  while (more && end - q >= 128 && dlim - d >= 12) {
    // Classified bytes: a multiple of 64, and 64 bytes more in the input.
    int64_t span = std::min<int64_t>(stretch, (end - q - 64) & ~int64_t(63));
    stretch = std::min<int64_t>(2 * stretch, kStretch);
    for (int64_t w = 0; w < span / 64; ++w) classify64(t, q + 64 * w, &good_map[w], &four_map[w]);
    good_map[span / 64] = four_map[span / 64] = 0;
    unsigned off = 0;
    while (off + 56 <= span) {
      if (dlim - d < 12) { more = false; break; }
      // From a start p, bit p of m tells whether the token is 4 bytes (else
      // 3), of m2 whether the one after it is, of m3 and m4 the same for
      // the two after those: twelve tokens are three steps of four.
      uint64_t g = bits_at(good_map, off), m = bits_at(four_map, off);
      uint64_t m2 = (~m & (m >> 3)) | (m & (m >> 4));
      uint64_t six = ~(m | m2), seven = m ^ m2, eight = m & m2;  // the first two tokens' bytes
      uint64_t m3 = (six & (m >> 6)) | (seven & (m >> 7)) | (eight & (m >> 8));
      uint64_t m4 = (six & (m2 >> 6)) | (seven & (m2 >> 7)) | (eight & (m2 >> 8));
      const unsigned char* b = q + off;
      unsigned p = 0;
      uint64_t in = 0;
      __m128i pair[6];
      for (int j = 0; j < 3; ++j) {
        unsigned b0 = static_cast<unsigned>(m >> p) & 1, b1 = static_cast<unsigned>(m2 >> p) & 1;
        unsigned b2 = static_cast<unsigned>(m3 >> p) & 1, b3 = static_cast<unsigned>(m4 >> p) & 1;
        unsigned p2 = p + 6 + b0 + b1;
        pair[2 * j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p)),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(t.d_pair[b0 | b1 << 1])));
        pair[2 * j + 1] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p2)),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(t.d_pair[b2 | b3 << 1])));
        in |= uint64_t(1) << p | uint64_t(1) << (p + 3 + b0) | uint64_t(1) << p2 | uint64_t(1) << (p2 + 3 + b2);
        p = p2 + 6 + b2 + b3;
      }
      in |= uint64_t(1) << p;  // the start after them, at most 48 on
      uint64_t bad = in & ~g;
      if (__builtin_expect(bad != 0, 0)) {
        uint64_t before = in & ((bad & (0 - bad)) - 1);
        more = false;
        if (before == 0) break;  // only on entry (the 4-byte form without a top byte)
        unsigned last = 63u - static_cast<unsigned>(__builtin_clzll(before));
        for (uint64_t s = before & ~(uint64_t(1) << last); s; s &= s - 1) {
          double x = form.get(b + __builtin_ctzll(s));
          std::memcpy(d++, &x, sizeof x);
        }
        off += last;
        break;
      }
      for (int j = 0; j < 3; ++j)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * j),
                            put_tops(_mm256_set_m128i(pair[2 * j + 1], pair[2 * j]), tops, top_bytes));
      d += 12;
      off += p;
    }
    q += off;
  }
  *at = q;
  *out = d;
}

// The two forms of floats of a top or prefix byte and 2 or 3 bytes, by
// windows of 64 bytes, with 512-bit byte permutes: the leads of the window
// are classified at once; the token starts follow from the map of 4-byte
// leads eight bytes at a time by a table (the chain from token to token is
// one short step per eight bytes); the starts are packed into a list of
// offsets, and sixteen floats are gathered into place by one permute. As above, a
// start on any other byte ends the reader and the token before it is
// left; the start after a window's last token is looked at before that
// token is taken. Stops short of the input's last 128 bytes and of the
// room's limit.

// As above: GCC 12's undefined starting registers.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Entries 0-191 of a byte table, by the bytes of idx.
UGC22_WIDE inline __m512i lookup192(const uint8_t* table, __m512i idx) {
  const __m512i* t = reinterpret_cast<const __m512i*>(table);
  __m512i r = _mm512_permutex2var_epi8(_mm512_load_si512(t), idx, _mm512_load_si512(t + 1));
  __mmask64 high = _mm512_cmpge_epu8_mask(idx, _mm512_set1_epi8(static_cast<char>(128)));
  return _mm512_mask_permutexvar_epi8(r, high, idx, _mm512_load_si512(t + 2));
}

// The float forms: byte 3 of the value from the lead, then either the 3
// bytes behind it, or byte 2 from the lead too and the 2 bytes behind it.
UGC22_WIDE inline void put_float_window(const Tables& t, __m512i lo, __m512i hi, __m512i pos, uint64_t four,
                                        int n, float* d) {
  const __m512i spread = _mm512_set_epi8(
      15, 15, 15, 15, 14, 14, 14, 14, 13, 13, 13, 13, 12, 12, 12, 12, 11, 11, 11, 11, 10, 10, 10, 10,
      9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2,
      1, 1, 1, 1, 0, 0, 0, 0);
  const __m512i step3 = _mm512_set1_epi32(0x00000102), step4 = _mm512_set1_epi32(0x00010203);
  const __m512i sixteen = _mm512_set1_epi8(16), lead0 = _mm512_set1_epi8(47);
  __m512i sel = spread;
  for (int k = 0; k < n; k += 16) {
    __mmask16 f4 = static_cast<__mmask16>(four >> k);
    __m512i at = _mm512_add_epi8(_mm512_permutexvar_epi8(sel, pos), _mm512_mask_blend_epi32(f4, step3, step4));
    __m512i v = _mm512_permutex2var_epi8(lo, at, hi);
    __m512i lead = _mm512_sub_epi8(v, lead0);
    v = _mm512_mask_mov_epi8(v, 0x8888888888888888ull, lookup192(t.f_top_by_lead, lead));
    uint64_t second = 0x4444444444444444ull & ~_pdep_u64(f4, 0x4444444444444444ull);
    v = _mm512_mask_mov_epi8(v, second, lookup192(t.f_next_by_lead, lead));
    if (n - k >= 16)
      _mm512_storeu_si512(d + k, v);
    else
      _mm512_mask_storeu_epi32(d + k, static_cast<__mmask16>((1u << (n - k)) - 1), v);
    sel = _mm512_add_epi8(sel, sixteen);
  }
}

// The double forms by windows of 48 bytes, without a walk from token to
// token: from each of the four places a window can start on (the token
// before it ran 0-3 bytes into it), the token starts are found for all
// four at once by doubling the step to the next start (byte permutes over
// the window's next-start table, in which places 48 and up stay put), 16
// tokens a place at most. What a window leaves, and where the next one
// starts from each place, is fixed by its bytes alone: only the choice of
// place waits for the window before, by a shift, without a trip through
// memory. As above, a start on any other byte ends the reader and the
// token before it is left; the start after a window's last token is
// looked at before that token is taken. Stops short of the input's last
// 64 bytes and of the room's limit.
//
// A place's 16 lanes hold its tokens in the order 0 1 8 9 2 3 10 11 ..,
// so that one gather puts the top halves of all 16 values in order for
// interleaving with zeros: tokens 0-7 by the low halves of each 128-bit
// lane, 8-15 by the high ones.
constexpr unsigned window_token(unsigned lane) {
  return (lane & 3) < 2 ? 2 * (lane >> 2) + (lane & 3) : 8 + 2 * (lane >> 2) + (lane & 3) - 2;
}
constexpr unsigned window_lane(unsigned token) {
  return token < 8 ? 4 * (token >> 1) + (token & 1) : 4 * ((token - 8) >> 1) + 2 + (token & 1);
}
// The lanes whose token has bit b set, in all four places.
constexpr uint64_t window_bit(unsigned b) {
  uint64_t m = 0;
  for (unsigned lane = 0; lane < 64; ++lane)
    if ((window_token(lane & 15) >> b) & 1) m |= uint64_t(1) << lane;
  return m;
}
// A place's lane bits in token order.
UGC22_WIDE inline unsigned window_tokens(unsigned lanes) {
  return static_cast<unsigned>(_pext_u32(lanes, 0x3333) | _pext_u32(lanes, 0xCCCC) << 8);
}

// A window's 16 values at d, of which the first n hold: all 16 where the
// room takes them and what lies past the n is written again after, else
// the n alone.
UGC22_WIDE inline void put_held(const __m512i* v, double* d, unsigned n, bool whole) {
  if (whole) {
    _mm512_storeu_si512(d, v[0]);
    _mm512_storeu_si512(d + 8, v[1]);
    return;
  }
  uint32_t put = (1u << n) - 1;
  _mm512_mask_storeu_epi64(d, static_cast<__mmask8>(put), v[0]);
  _mm512_mask_storeu_epi64(d + 8, static_cast<__mmask8>(put >> 8), v[1]);
}

UGC22_WIDE void read_double_windows(const unsigned char** at, double** out, const unsigned char* end,
                                    double* dlim) {
  const Tables& t = tables();
  const unsigned char* q = *at;
  double* d = *out;
  const __m512i form = _mm512_load_si512(t.d_form_by_lead), top = _mm512_load_si512(t.d_top_by_lead);
  const __m512i lead0 = _mm512_set1_epi8(25), leads = _mm512_set1_epi8(50);
  const __m512i one = _mm512_set1_epi8(1), two = _mm512_set1_epi8(2);
  const __m512i iota = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                                       45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28,
                                       27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
                                       9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // The step to the next start from each place below 48, by the byte there
  // as a lead (its low six bits index a table of lead - 25): 4 for the
  // 4-byte form, else 3, whatever the byte, as a start on any other byte
  // ends the reader anyway. Places 48 and up stay put, so that a walk stays
  // on the first start past the window. Taken from the byte itself, not
  // its form, the steps stand at the head of the longest chain of the
  // window (the walk, the gather, the stores), which bounds how many
  // windows the processor keeps under way.
  const __mmask64 inside = (uint64_t(1) << 48) - 1;
  const __m512i steps = _mm512_maskz_permutexvar_epi8(
      ~uint64_t(0), _mm512_sub_epi8(iota, lead0),
      _mm512_mask_add_epi8(_mm512_set1_epi8(3), _mm512_test_epi8_mask(form, two), _mm512_set1_epi8(3), one));
  // Lanes 16g to 16g + 15: place g's tokens, the first at g itself.
  const __m512i place = _mm512_srli_epi16(_mm512_and_si512(iota, _mm512_set1_epi8(0x30)), 4);
  // Byte 4j + i: lane j of the place; the token's lead, +1, +2 go to bytes
  // 3, 2, 1 of its top half, the lead's byte from the second table, the
  // top bytes, and byte 0 by `fourth` below.
  const __m512i spread = _mm512_srli_epi16(_mm512_and_si512(iota, _mm512_set1_epi8(0x3C)), 2);
  const __m512i step = _mm512_set1_epi32(0x40010203);
  const __m512i zero = _mm512_setzero_si512();
  unsigned e8 = 0;  // 8 times the place the window starts on
  // A window's values are stored once the next window's count is known.
  __m512i held[2];
  double* held_at = nullptr;
  unsigned held_n = 0;
  for (;;) {
    if (end - q < 64 || dlim - d < 16) break;
    __m512i lo = _mm512_loadu_si512(q);
    __m512i l = _mm512_sub_epi8(lo, lead0);
    __m512i f = _mm512_permutexvar_epi8(l, form);
    __mmask64 in = _mm512_cmplt_epu8_mask(l, leads);
    __mmask64 four = in & _mm512_test_epi8_mask(f, two);
    __mmask64 good = in & (_mm512_test_epi8_mask(f, one) | four);
    __m512i next = _mm512_mask_add_epi8(iota, inside, iota, _mm512_permutexvar_epi8(lo, steps));
    // Where a token's fourth byte comes from: the byte 3 on for the 4-byte
    // form, else the last top byte, which is kept zero (no token starts
    // there).
    __m512i fourth =
        _mm512_mask_blend_epi8(four, _mm512_set1_epi8(127), _mm512_add_epi8(iota, _mm512_set1_epi8(3)));
    __m512i j2 = _mm512_permutexvar_epi8(next, next);
    __m512i j4 = _mm512_permutexvar_epi8(j2, j2);
    __m512i j8 = _mm512_permutexvar_epi8(j4, j4);
    // From any place 0-3 the 16th step is past the window: where the next
    // window starts, 48-51, from each place, as two bits at bit 8 * place.
    __m512i j16 = _mm512_permutexvar_epi8(j8, j8);
    uint32_t exits = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(j16)));
    __m512i pos = _mm512_mask_permutexvar_epi8(place, window_bit(0), place, next);
    pos = _mm512_mask_permutexvar_epi8(pos, window_bit(1), pos, j2);
    pos = _mm512_mask_permutexvar_epi8(pos, window_bit(2), pos, j4);
    pos = _mm512_mask_permutexvar_epi8(pos, window_bit(3), pos, j8);
    uint64_t valid = _mm512_cmplt_epu8_mask(pos, _mm512_set1_epi8(48));
    // Per token its form: 1 or 2 on a good lead, else 0.
    __m512i forms = _mm512_permutexvar_epi8(pos, _mm512_maskz_mov_epi8(in, f));
    uint64_t bad_lead = valid & ~_mm512_test_epi8_mask(forms, forms);
    unsigned sh = 2 * e8;
    unsigned n = static_cast<unsigned>(__builtin_popcountll((valid >> sh) & 0xFFFF));
    unsigned e8_next = ((exits & 0x03030303u) << 3) >> e8 & 0x18;
    unsigned bad_here = static_cast<unsigned>((bad_lead >> sh) & 0xFFFF);
    bool exit_bad = ((good >> (48 + e8_next / 8)) & 1) == 0;
    if (__builtin_expect(bad_here != 0 || exit_bad, 0)) {
      // Bit k: start k is bad. The token before the bad start is left:
      // that byte may be its repeat.
      uint32_t bad = window_tokens(bad_here) | static_cast<uint32_t>(exit_bad) << n;
      unsigned k = static_cast<unsigned>(__builtin_ctz(bad));
      n = k ? k - 1 : 0;
      alignas(64) uint8_t starts[64];
      _mm512_store_si512(starts, pos);
      e8_next = 8u * starts[sh + window_lane(n)];
    }
    // As in one_byte_wide: the output's lines are asked for ahead.
    __builtin_prefetch(reinterpret_cast<char*>(d) + 1024, 1);
    __m512i tops = _mm512_maskz_permutexvar_epi8(~(uint64_t(1) << 63), l, top);
    __m512i lanes =
        _mm512_permutexvar_epi8(_mm512_add_epi8(spread, _mm512_set1_epi8(static_cast<char>(sh))), pos);
    __m512i idx =
        _mm512_mask_permutexvar_epi8(_mm512_add_epi8(lanes, step), 0x1111111111111111ull, lanes, fourth);
    __m512i v = _mm512_permutex2var_epi8(lo, idx, tops);
    // The window before is stored now, whole where this window's elements
    // cover what it runs past.
    if (held_at) put_held(held, held_at, held_n, held_n + n >= 16);
    held[0] = _mm512_unpacklo_epi32(zero, v);
    held[1] = _mm512_unpackhi_epi32(zero, v);
    held_at = d;
    held_n = n;
    d += n;
    e8 = e8_next;
    if (n == 0 || bad_here != 0 || exit_bad) break;
    q += 48;
  }
  if (held_at) put_held(held, held_at, held_n, false);
  *at = q + e8 / 8;
  *out = d;
}

UGC22_WIDE void read_float_windows(const unsigned char** at, float** out, const unsigned char* end, float* dlim) {
  const Tables& t = tables();
  const unsigned char* q = *at;
  float* d = *out;
  __m512i iota = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44,
                                 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24,
                                 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                 1, 0);
  unsigned e = 0;  // offset of the first start in the window
  for (;;) {
    if (end - q < 128 || dlim - d < 22) break;
    __m512i lo = _mm512_loadu_si512(q), hi = _mm512_loadu_si512(q + 64);
    // 47-76 the top-byte form, 77-223 the prefix form.
    __m512i l = _mm512_sub_epi8(lo, _mm512_set1_epi8(47));
    uint64_t good = _mm512_cmplt_epu8_mask(l, _mm512_set1_epi8(static_cast<char>(177)));
    uint64_t four = _mm512_cmplt_epu8_mask(l, _mm512_set1_epi8(30));
    uint64_t starts = 0;
    // The shift takes the low six bits of e16 only, which past the first
    // step are the next entry's 16e (bits 12-15 of the entry, put down by 8).
    uint64_t e16 = 16 * e;
    for (int b = 0; b < 8; ++b) {
      uint64_t x = t.d_walk[(four >> (8 * b)) & 0xFF] >> (e16 & 63);
      starts |= (x & 0xFF) << (8 * b);
      e16 = x >> 8;
    }
    unsigned next = static_cast<unsigned>(e16 & 0x30) / 16;
    // The start after the last token, in the next window.
    unsigned nb = q[64 + next];
    bool next_good = nb - 47u < 177u;
    uint64_t bad = starts & ~good;
    uint64_t take = starts;
    bool stop = bad || !next_good;
    if (stop) {
      if (bad) take = starts & ((bad & (0 - bad)) - 1);
      if (take == 0) {
        e = static_cast<unsigned>(__builtin_ctzll(starts));
        break;
      }
      // The token before the bad start is left: that byte may be its repeat.
      unsigned last = 63u - static_cast<unsigned>(__builtin_clzll(take));
      take &= ~(uint64_t(1) << last);
      e = last;
    }
    int n = __builtin_popcountll(take);
    if (n) {
      __m512i pos = _mm512_maskz_compress_epi8(take, iota);
      put_float_window(t, lo, hi, pos, _pext_u64(four, take), n, d);
      d += n;
    }
    if (stop) break;
    q += 64;
    e = next;
  }
  *at = q + e;
  *out = d;
}
#pragma GCC diagnostic pop
#endif

// Elements stored by the fast part from *at; *at moves past their tokens.
// Lengths mixed at random make many guesses wrong, and a wrong guess costs
// more than waiting for the length: after a stretch with more than one
// miss in eight the lengths are followed for a while, by two chains.
template <class T, class Form>
int64_t fast_numbers(const uint8_t* len, const Form& form, const unsigned char** at,
                     const unsigned char* end, T* dst, int64_t room) {
  if (end - *at <= kFastSlack || room < kFastRunMax) return 0;
  const unsigned char* q = *at;
  const unsigned char* qlim = end - kFastSlack;
  T* d = dst;
  T* dlim = dst + (room - kFastRunMax);
  Guess g;
  g.len = len[*q];
  constexpr int kProbe = 256, kFollowSpans = 32;
  // Where a block reader takes the kind, what stopped it (another form, a
  // run) is taken a few tokens at a time, and the block reader tried again.
  const Readers use = readers();
  bool blocks = false;
#ifdef UGC22_BLOCKS
  blocks = use.blocks && (std::is_same_v<T, double> || (std::is_same_v<T, float> && use.windows));
#endif
  for (;;) {
    if (len[*q] == 1 && !one_byte_run(len, form, &q, &d, qlim, dlim, use)) break;
#ifdef UGC22_BLOCKS
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
      if (use.blocks && len[*q] - 3u <= 1u) {
        T* from = d;
        if constexpr (std::is_same_v<T, double>) {
          if (use.windows)
            read_double_windows(&q, &d, end, dlim);
          else
            read_double_blocks(&q, &d, end, dlim);
        } else if (use.windows) {
          read_float_windows(&q, &d, end, dlim);
        }
        if (d - from >= kProbe) continue;  // else the guesses take the next stretch
      }
    }
#endif
    if (blocks) {
      if (!take_tokens<true>(len, form, &q, &d, qlim, dlim, 16, &g)) break;
      continue;
    }
    g.wrong = 0;
    if (!take_tokens<true>(len, form, &q, &d, qlim, dlim, kProbe, &g)) break;
    if (g.wrong * 8 <= kProbe) continue;
    bool go = true;
    for (int k = 0; k < kFollowSpans && go; ++k) go = two_chains(len, form, &q, &d, qlim, dlim);
    if (!go) break;
  }
  *at = q;
  return d - dst;
}

template <class T, class Form, class Dec>
int64_t read_numbers(Ugc22In* in, T* dst, int64_t room, const uint8_t* len, const Form& form, Dec dec) {
  const unsigned char* p = in->p;
  const unsigned char* end = in->end;
  int64_t i = 0;
  while (i < room) {
    i += fast_numbers(len, form, &p, end, dst + i, room - i);
    if (i >= room) break;
    Ugc22In v{p, end};
    T x;
    if (dec(&v, &x) != UGC22_OK || v.p >= end) break;  // a repeat token may follow unseen
    uint32_t n = 0;
    if (*v.p >= 0xE4 && *v.p <= 0xE7 && (dec_repeat(&v, &n) != UGC22_OK || n > room - i - 1))
      break;
    for (uint32_t k = 0; k <= n; ++k) std::memcpy(dst + i + k, &x, sizeof x);
    i += int64_t(n) + 1;
    p = v.p;
  }
  in->p = p;
  return i;
}

template <class T>
[[gnu::always_inline]] inline int read_narrow(Ugc22In* in, T* v) {
  if constexpr (std::is_signed_v<T>) {
    int32_t w;
    int rc = dec_signed_int(in, &w);
    *v = static_cast<T>(w);
    return rc;
  } else {
    uint32_t w;
    int rc = dec_unsigned_int(in, &w);
    *v = static_cast<T>(w);
    return rc;
  }
}

template <class T>
int64_t read_ints(Ugc22In* in, void* dst, int64_t room) {
  const Tables& t = tables();
  return read_numbers(in, static_cast<T*>(dst), room, t.i_len, LeadForm<uint32_t, T>{t.i_lead, t.i_one},
                         [](Ugc22In* i, T* v) { return read_narrow(i, v); });
}

}  // namespace

int64_t ugc22_read_numbers(Ugc22In* in, uint32_t flags, void* dst, int64_t room) {
  if (flags & DD_POINTER) return 0;
  const Tables& t = tables();
  switch (flags & DD_KIND_MASK) {
    case DD_INT: case DD_INT2: return read_ints<int32_t>(in, dst, room);
    case DD_UINT: return read_ints<uint32_t>(in, dst, room);
    case DD_SHORT: return read_ints<int16_t>(in, dst, room);
    case DD_USHORT: return read_ints<uint16_t>(in, dst, room);
    case DD_CHAR: case DD_BYTE:
      return read_numbers(in, static_cast<uint8_t*>(dst), room, t.c_len, LeadForm<uint32_t, uint8_t>{t.c_lead, t.c_one},
                             [](Ugc22In* i, uint8_t* v) { return dec_char(i, v); });
    case DD_DOUBLE:
      return read_numbers(in, static_cast<double*>(dst), room, t.d_len, LeadForm<uint64_t, double>{t.d_lead, t.d_one},
                             [](Ugc22In* i, double* v) { return dec_double(i, v); });
    case DD_FLOAT:
      return read_numbers(in, static_cast<float*>(dst), room, t.f_len, LeadForm<uint32_t, float>{t.f_lead, t.f_one},
                             [](Ugc22In* i, float* v) { return dec_float(i, v); });
    default: return 0;
  }
}

bool ugc22_equal(uint32_t flags, const void* a, const void* b) {
  if (flags & DD_POINTER) return false;
  switch (flags & DD_KIND_MASK) {
    case DD_INT: case DD_INT2: case DD_UINT: return std::memcmp(a, b, 4) == 0;
    case DD_SHORT: case DD_USHORT: return std::memcmp(a, b, 2) == 0;
    case DD_CHAR: case DD_BYTE: return std::memcmp(a, b, 1) == 0;
    // Bit-equal only, so that a run restores -0.0 and NaN payloads as well.
    case DD_DOUBLE: return std::memcmp(a, b, 8) == 0;
    case DD_FLOAT: return std::memcmp(a, b, 4) == 0;
    default: return false;
  }
}
