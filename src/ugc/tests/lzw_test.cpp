/*
 * Checks LZW streams from three sides: against the system's compress and gzip programs, against
 * the library's own decoder, and against damaged or awkwardly cut input. Builders make text-like
 * or random bytes from a seed, one pair of helpers wraps the whole-buffer compress and decode
 * calls, and another passes bytes through shell tools by way of temporary files. Tests that need
 * the compress program skip when it is not installed. The piecewise tests drive the decoder by
 * hand: state and memory start null, pieces go in stream order, and a finish call collects the
 * rest.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "testsupport/scratch_dir.h"
#include "ugc/ugc_lzw.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes mesh_like(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out;
  char line[96];
  while (out.size() < n) {
    // The longest line is 34 characters ("3 ", two numbers like 142.714286, one like 16.333333,
    // separators), so 96 bytes never truncate and len counts real bytes.
    int len = std::snprintf(line, sizeof line, "3 %.6f %.6f %.6f\n",
                            (rng() % 100000) / 997.0, (rng() % 1000) / 7.0, (rng() % 50) / 3.0);
    out.insert(out.end(), line, line + len);
  }
  // Whole lines were appended, so this cuts the last one to give exactly n bytes.
  out.resize(n);
  return out;
}

Bytes random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<unsigned char>(rng());
  return out;
}

Bytes ours(const Bytes& in, int kind) {
  int64_t n = 0;
  unsigned char* z = lzw_compress_all(in.data(), static_cast<int64_t>(in.size()), kind, &n);
  EXPECT_NE(z, nullptr);
  Bytes out(z, z + n);
  lzw_mem_free(&z);
  return out;
}

// False means the decoder returned null; out is then left as it was, so callers can tell a refusal
// from an empty result.
bool ours_back(const Bytes& z, Bytes* out) {
  int64_t n = 0;
  unsigned char* p = lzw_uncompress_all(z.data(), static_cast<int64_t>(z.size()), &n);
  if (!p) return false;
  out->assign(p, p + n);
  lzw_mem_free(&p);
  return true;
}

std::string temp_path(const char* stem) { return testsupport::process_scratch_dir().at(stem); }

// Returns void because ASSERT_NE needs it; a failed assertion leaves this helper only, and the
// caller carries on.
void write_file(const std::string& path, const Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

Bytes read_file(const std::string& path) {
  Bytes b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  return b;
}

// Runs the system program over `in` and answers its output.
Bytes run_tool(const char* command, const Bytes& in) {
  std::string src = temp_path("lzw_in"), dst = temp_path("lzw_out");
  write_file(src, in);
  // Redirection keeps file names from the tools, so gzip does not ask for a known suffix. The exit
  // status is dropped, and a failing tool shows up as output that differs from the expected bytes.
  std::string cmd = std::string(command) + " < " + src + " > " + dst;
  int rc = std::system(cmd.c_str());
  (void)rc;  // compress answers 2 when the output is larger than the input
  Bytes out = read_file(dst);
  std::remove(src.c_str());
  std::remove(dst.c_str());
  return out;
}

bool have_compress() { return std::system("command -v compress >/dev/null 2>&1") == 0; }

struct Case {
  const char* name;
  Bytes data;
};

// ncompress's own -C mode numbers codes from 257 without block mode, which
// its decoder cannot read back; the plain form is checked against both
// system decoders instead, and the block form byte for byte against
// `compress -b16` while its dictionary does not fill.
TEST(Lzw, PlainStreamBelowSmallLimitDecodesWithSystemTools) {
  if (!have_compress()) GTEST_SKIP() << "ncompress not installed";
  // 127999 bytes must still give the plain header for kinds 0 to 2, while the next test expects
  // block output from 128000 bytes.
  const Case kCases[] = {
      {"one byte", Bytes{'A'}},
      {"text 5000", mesh_like(5000, 1)},
      {"text 127999", mesh_like(127999, 2)},
      {"random 90000 (dictionary freezes)", random_bytes(90000, 3)},
      {"zeros 100000", Bytes(100000, 0)},
      {"random 700", random_bytes(700, 4)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int kind = 0; kind <= 2; ++kind) {
      Bytes z = ours(c.data, kind);
      ASSERT_GE(z.size(), 3u);
      // The third byte holds the maximum code width in its low five bits and the block flag in
      // 0x80: 0x10 is 16 bits without block mode.
      EXPECT_EQ(z[2], 0x10);
      EXPECT_EQ(run_tool("compress -d -c", z), c.data) << "kind " << kind;
      EXPECT_EQ(run_tool("gzip -d -c", z), c.data) << "kind " << kind;
    }
  }
}

TEST(Lzw, BlockStreamMatchesCompressWhileTheDictionaryHasRoom) {
  if (!have_compress()) GTEST_SKIP() << "ncompress not installed";
  Bytes text;
  const char* words = "#UGC:2 PART 1268 540 0 1 1 0 0 0 00000000 \\\n1 2 3 4 5 6 7 8\n";
  while (text.size() < 400000) text.insert(text.end(), words, words + std::strlen(words));
  // Zeros use up few codes, because each phrase is one byte longer than the last: 1,000,000 zeros
  // take about 1,414 codes, far from filling a 16-bit dictionary.
  const Case kCases[] = {
      {"zeros 128000", Bytes(128000, 0)},
      {"zeros 1000000", Bytes(1000000, 0)},
      {"repeated header text", text},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ours(c.data, LZW_KIND_BLOCK), run_tool("compress -b16 -c", c.data));
  }
}

// One input of 200,000 bytes, so the kind alone decides the flag: 0x90 is 0x80 plus 16 bits, 0x10
// the same width without it.
TEST(Lzw, HeaderByteFollowsKindAboveSmallLimit) {
  Bytes data = mesh_like(200000, 5);
  EXPECT_EQ(ours(data, LZW_KIND_BLOCK)[2], 0x90);
  EXPECT_EQ(ours(data, LZW_KIND_FIXED)[2], 0x10);
  EXPECT_EQ(ours(data, LZW_KIND_FREQUENT)[2], 0x10);
}

TEST(Lzw, OurStreamsDecodeWithUncompressAndBack) {
  if (!have_compress()) GTEST_SKIP() << "ncompress not installed";
  // The order matters: compressible text builds a good ratio first, random bytes then spoil it,
  // and the text after them must decode with whatever dictionary follows.
  Bytes mixed = mesh_like(1500000, 6);
  Bytes rnd = random_bytes(400000, 7);
  mixed.insert(mixed.end(), rnd.begin(), rnd.end());  // ratio drop: clear codes in block mode
  Bytes more = mesh_like(600000, 8);
  mixed.insert(mixed.end(), more.begin(), more.end());
  const Case kCases[] = {
      {"mixed", mixed},
      {"zeros 3 MB", Bytes(3000000, 0)},
      {"random 1 MB", random_bytes(1000000, 9)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int kind = 0; kind <= 2; ++kind) {
      Bytes z = ours(c.data, kind);
      EXPECT_EQ(run_tool("compress -d -c", z), c.data) << "kind " << kind;
      Bytes back;
      ASSERT_TRUE(ours_back(z, &back));
      EXPECT_EQ(back, c.data) << "kind " << kind;
    }
    // The opposite direction, a foreign stream through our decoder; it does not depend on our
    // kinds, so it runs once per case.
    Bytes theirs = run_tool("compress -b16 -c", c.data);
    Bytes back;
    ASSERT_TRUE(ours_back(theirs, &back));
    EXPECT_EQ(back, c.data);
  }
}

TEST(Lzw, StreamCutAnywhereDecodesTheSame) {
  Bytes data = mesh_like(300000, 10);
  Bytes z = ours(data, LZW_KIND_BLOCK);
  std::mt19937 rng(11);
  unsigned char* piece = static_cast<unsigned char*>(lzw_mem_realloc(nullptr, 16, nullptr));
  std::vector<unsigned char*> table(65537);
  unsigned char* memory = nullptr;
  LzwDecoder* d = nullptr;
  Bytes back;
  size_t off = 0;
  while (off < z.size()) {
    // Pieces of 1 to 37 bytes split the three-byte header and single codes across calls, so the
    // decoder has to carry partial input in its state.
    size_t n = std::min<size_t>(z.size() - off, 1 + rng() % 37);
    int64_t got = uncompress_buffer(z.data() + off, static_cast<int64_t>(n), &piece, &d,
                                    table.data(), &memory, lzw_mem_release, lzw_mem_realloc,
                                    nullptr);
    ASSERT_GE(got, 0);
    // Each call's output starts at piece again, so it is copied out before the next call. The
    // pointer is passed by address along with a realloc function, so it is read afresh here.
    back.insert(back.end(), piece, piece + got);
    off += n;
  }
  // Fetches output still held back after the last piece. It must also leave d and memory null,
  // whereas piece stays with the test and is freed below.
  int64_t got = lzw_decode_finish(&piece, &d, table.data(), &memory, lzw_mem_release,
                                  lzw_mem_realloc, nullptr);
  ASSERT_GE(got, 0);
  back.insert(back.end(), piece, piece + got);
  lzw_mem_free(&piece);
  EXPECT_EQ(back, data);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(memory, nullptr);
}

TEST(Lzw, DamagedStreamsEndInAnErrorOrShortOutput) {
  Bytes data = mesh_like(20000, 12);
  Bytes z = ours(data, LZW_KIND_FIXED);
  // Cuts at 0, 97, 194 and so on, the empty stream included. A prefix may be refused or decode,
  // but never to more than the original 20,000 bytes.
  for (size_t cut = 0; cut < z.size(); cut += 97) {
    Bytes part(z.begin(), z.begin() + static_cast<long>(cut));
    Bytes back;
    if (ours_back(part, &back)) {
      EXPECT_LE(back.size(), data.size());
    }
  }
  // Codes start 9 bits wide, so the 0xFF bytes read as code 511, while a stream's first code has
  // to be a plain byte.
  const Case kBad[] = {
      {"bad magic", Bytes{0x1F, 0x9E, 0x10, 1, 2, 3}},
      {"bits 20", Bytes{0x1F, 0x9D, 0x14, 1, 2, 3}},
      {"first code above 255", Bytes{0x1F, 0x9D, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF}},
  };
  for (const Case& c : kBad) {
    SCOPED_TRACE(c.name);
    Bytes back;
    EXPECT_FALSE(ours_back(c.data, &back));
  }
  // Unknown codes anywhere in a stream: flip bytes, never crash.
  std::mt19937 rng(13);
  for (int round = 0; round < 200; ++round) {
    Bytes broken = z;
    // The offset of 3 spares the header so the damage lands in the codes, and XOR with 1 to 255
    // always changes the byte.
    broken[3 + rng() % (broken.size() - 3)] ^= static_cast<unsigned char>(1 + rng() % 255);
    Bytes back;
    ours_back(broken, &back);
  }
}

TEST(Lzw, MissingArgumentsAreRefused) {
  unsigned char* piece = nullptr;
  LzwDecoder* d = nullptr;
  unsigned char* memory = nullptr;
  const unsigned char in[3] = {0x1F, 0x9D, 0x10};
  // The header bytes are valid and the table is the null argument, so the -1 answers the missing
  // table.
  EXPECT_EQ(uncompress_buffer(in, 3, &piece, &d, nullptr, &memory, lzw_mem_release,
                              lzw_mem_realloc, nullptr),
            -1);
  EXPECT_EQ(lzw_compress_finish(nullptr, nullptr), 0);
}

}  // namespace

namespace {

// The registry forms used by the whole-file calls: fixed output blocks of
// 1,572,864 bytes, never overrun, the stream decoded whole.
TEST(Lzw, RegistryFormsServeFixedOutputBlocks) {
  Bytes data = mesh_like(3000000, 21);
  Bytes zeros(20000000, 0);  // far more output per input block than one block holds
  const Case kCases[] = {{"mesh", data}, {"zeros", zeros}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes z = ours(c.data, LZW_KIND_BLOCK);
    // The 64 bytes past the block are a guard filled with 0xEE; a write beyond 1,572,864 changes
    // them and is caught after the finish call.
    std::vector<unsigned char> block(1572864 + 64, 0xEE);
    unsigned char* out = block.data();
    void* state = nullptr;
    void* memory = nullptr;
    Bytes back;
    bool failed = false;
    for (size_t off = 0; off < z.size(); off += 131072) {
      int n = static_cast<int>(std::min<size_t>(131072, z.size() - off));
      int got = host_lzw_uncompress_for_test(z.data() + off, n, &out, &state, &memory);
      if (got < 0) {
        failed = true;
        break;
      }
      ASSERT_LE(got, 1572864);
      back.insert(back.end(), out, out + got);
    }
    // Runs even after a failed call, since the state must end up null either way; the memory is
    // released separately below.
    int last = host_lzw_finish_for_test(&out, &state, &memory);
    for (size_t i = 1572864; i < block.size(); ++i) ASSERT_EQ(block[i], 0xEE);  // never overrun
    EXPECT_EQ(state, nullptr);
    lzw_decoder_free(reinterpret_cast<unsigned char**>(&memory));
    // Size picks out the zeros case. Its 20,000,000 bytes need about 6,325 codes of at most 13
    // bits, near 10 KB, so one input slice holds the whole stream and its output cannot fit one
    // block. An error passes, and so does complete output, but silently short output does not.
    if (c.data.size() == zeros.size()) {
      // 20 MB of zeros compress to a few blocks: more than fits is refused.
      EXPECT_TRUE(failed || last < 0 || back.size() + static_cast<size_t>(last) == c.data.size());
      continue;
    }
    ASSERT_FALSE(failed);
    ASSERT_GE(last, 0);
    back.insert(back.end(), out, out + last);
    EXPECT_EQ(back, c.data);
  }
}

}  // namespace
