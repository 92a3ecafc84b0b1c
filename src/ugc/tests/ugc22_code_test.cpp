#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ugc/ugc22_code.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_startup.h"

namespace {

using Bytes = std::vector<unsigned char>;

template <class F>
Bytes encode(F f) {
  unsigned char buf[64];
  Ugc22Out o{buf, buf + sizeof buf};
  EXPECT_TRUE(f(&o));
  return Bytes(buf, o.p);
}

uint64_t dbits(double d) { uint64_t u; std::memcpy(&u, &d, 8); return u; }
double dval(uint64_t u) { double d; std::memcpy(&d, &u, 8); return d; }
uint32_t fbits(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; }
float fval(uint32_t u) { float f; std::memcpy(&f, &u, 4); return f; }

// The readers of runs of numbers, each forced in turn: every one must store
// what the others store, so that the readers a processor picks never change
// a record.
struct Path {
  const char* name;
  int path;
};
const Path kPaths[] = {{"base", UGC22_PATH_BASE}, {"narrow", UGC22_PATH_NARROW}, {"wide", UGC22_PATH_WIDE}};
void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }

// A path per test; one this processor cannot run is skipped, saying so.
class Ugc22Paths : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!ugc22_path_runs(GetParam().path))
      GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " readers";
    ASSERT_TRUE(ugc22_set_path(GetParam().path));
    ASSERT_EQ(ugc22_get_path(), GetParam().path);
  }
  void TearDown() override { ugc22_set_path(UGC22_PATH_AUTO); }
};

INSTANTIATE_TEST_SUITE_P(EveryPath, Ugc22Paths, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path>& p) { return std::string(p.param.name); });

TEST(Ugc22Code, IntegerForms) {
  struct Case { int64_t v; bool is_signed; Bytes bytes; };
  const Case kCases[] = {
      {127, false, {0x7F}}, {128, false, {0x80, 0x80}}, {16383, false, {0xBF, 0xFF}},
      {16384, false, {0xC0, 0x40, 0x00}}, {2097151, false, {0xDF, 0xFF, 0xFF}},
      {2097152, false, {0xEA, 0x20, 0x00, 0x00}}, {16777216, false, {0xEB, 0x01, 0x00, 0x00, 0x00}},
      {-1, true, {0xF6}}, {-2, true, {0xF5, 0x02}}, {-200, true, {0xF5, 0x80, 0xC8}},
      {INT32_MIN, true, {0xF5, 0xEB, 0x80, 0x00, 0x00, 0x00}}, {INT32_MAX, true, {0xEB, 0x7F, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.v);
    Bytes b = c.is_signed ? encode([&](Ugc22Out* o) { return ugc22_write_signed_int(o, int32_t(c.v)); })
                          : encode([&](Ugc22Out* o) { return ugc22_write_unsigned_int(o, uint32_t(c.v)); });
    EXPECT_EQ(b, c.bytes);
    Ugc22In in{b.data(), b.data() + b.size()};
    int32_t s = 0;
    ASSERT_EQ(ugc22_read_signed_int(&in, &s), UGC22_OK);
    EXPECT_EQ(s, int32_t(c.v));
    EXPECT_EQ(in.p, in.end);
    // Cut anywhere: short, cursor unmoved.
    for (size_t k = 0; k < b.size(); ++k) {
      Ugc22In cut{b.data(), b.data() + k};
      EXPECT_EQ(ugc22_read_signed_int(&cut, &s), UGC22_SHORT);
      EXPECT_EQ(cut.p, b.data());
    }
  }
  const unsigned char bad[] = {0xE3, 0};
  Ugc22In in{bad, bad + 2};
  uint32_t u;
  EXPECT_EQ(ugc22_read_unsigned_int(&in, &u), UGC22_ILLEGAL);
}

TEST(Ugc22Code, CharactersAndStrings) {
  EXPECT_EQ(encode([](Ugc22Out* o) { return ugc22_write_char(o, 0xE5); }), (Bytes{0xE8, 0xE5}));
  EXPECT_EQ(encode([](Ugc22Out* o) { return ugc22_write_string(o, "", 0); }), (Bytes{0x00}));
  EXPECT_EQ(encode([](Ugc22Out* o) { return ugc22_write_string(o, "\xE9z", 2); }),
            (Bytes{0xE8, 0xE9, 'z', 0}));
  // A string read into a small buffer is cut, never overrun, and consumed whole.
  Bytes b = encode([](Ugc22Out* o) { return ugc22_write_string(o, "abcdefgh", 8); });
  b.push_back(0x05);
  char buf[5];
  std::memset(buf, 'X', sizeof buf);
  int cut = 0;
  Ugc22In in{b.data(), b.data() + b.size()};
  ASSERT_EQ(ugc22_read_string_buf(&in, buf, 4, &cut), UGC22_OK);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 'X');
  EXPECT_EQ(cut, 1);
  EXPECT_EQ(*in.p, 0x05);
  // No terminator within the limit: refused, not scanned on.
  Bytes longtext(UGC22_STRING_MAX + 10, 'a');
  Ugc22In lin{longtext.data(), longtext.data() + longtext.size()};
  EXPECT_EQ(ugc22_read_string_buf(&lin, buf, 4, &cut), UGC22_TOO_LONG);
  Ugc22In sin{b.data(), b.data() + 3};
  EXPECT_EQ(ugc22_read_string_buf(&sin, buf, 4, &cut), UGC22_SHORT);
  // Room is checked per token.
  unsigned char small[3];
  Ugc22Out o{small, small + 3};
  EXPECT_FALSE(ugc22_write_string(&o, "abc", 3));
  EXPECT_EQ(o.p, small);
}

TEST(Ugc22Code, DoubleForms) {
  struct Case { double v; Bytes bytes; };
  const Case kCases[] = {
      {1.0, {0x0F}},
      {0.1, {0x00, 0x0C, 0x9A}},
      {100.0, {0x2F, 0x59, 0x00}},
      {1.5, {0x2A, 0xF8, 0x00}},
      {-2.5, {0x48, 0x04, 0x00}},
      {0.0, {0x18}},
      {M_PI, {0x11}},
      {1e300, {0xED, 0x7E, 0x37, 0xE4, 0x3C, 0x88, 0x00, 0x75, 0x9C}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(encode([&](Ugc22Out* o) { return ugc22_write_double(o, &c.v); }), c.bytes);
  }
  // The short forms that lose low bits are read as stored ...
  const unsigned char lossy[] = {0x29, 0xC9, 0x99};
  Ugc22In in{lossy, lossy + 3};
  double d;
  ASSERT_EQ(ugc22_read_double(&in, &d), UGC22_OK);
  EXPECT_EQ(dbits(d), 0x3FC9999999999999u);
  // ... but never chosen by the writer: every value comes back bit for bit.
  std::mt19937_64 rng(7);
  std::vector<double> values = {0.2, -0.0, 1e-16, -1e-16, 5e-324, std::numeric_limits<double>::infinity(),
                                dval(0x7FF8000000000123), dval(0x3FC9999999999990),
                                dval(0x3FF5555555555555), dval(0x4010000000000000)};
  for (int i = 0; i < 20000; ++i) {
    uint64_t u = rng();
    if (i % 3 == 0) u &= 0xFFFFFF0000000000ull;
    if (i % 5 == 0) u = (u & 0xFFFF000000000000ull) | 0x0000333333333333ull;
    values.push_back(dval(u));
  }
  for (double v : values) {
    Bytes b = encode([&](Ugc22Out* o) { return ugc22_write_double(o, &v); });
    ASSERT_LE(b.size(), 9u);
    Ugc22In r{b.data(), b.data() + b.size()};
    double back = 1.0;
    ASSERT_EQ(ugc22_read_double(&r, &back), UGC22_OK);
    ASSERT_EQ(dbits(back), dbits(v)) << std::hex << dbits(v);
    ASSERT_EQ(r.p, r.end);
    for (size_t k = 0; k < b.size(); ++k) {
      Ugc22In cut{b.data(), b.data() + k};
      ASSERT_EQ(ugc22_read_double(&cut, &back), UGC22_SHORT);
    }
  }
}

TEST(Ugc22Code, FloatForms) {
  struct Case { float v; Bytes bytes; };
  const Case kCases[] = {
      {1.0f, {0x0B}},
      {0.5f, {0x38, 0x00, 0x00, 0x00}},
      {7.0f, {0x39, 0xE0, 0x00, 0x00}},
      {1e30f, {0xEB, 0x71, 0x49, 0xF2, 0xCA}},
      {float(M_PI), {0x15}},
      {-1.0f, {0x28}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(encode([&](Ugc22Out* o) { return ugc22_write_float(o, &c.v); }), c.bytes);
  }
  std::mt19937 rng(3);
  std::vector<float> values = {-0.0f, 1e-20f, fval(0x7FC00001), 1e-40f};
  for (int i = 0; i < 20000; ++i) values.push_back(fval(rng()));
  for (float v : values) {
    Bytes b = encode([&](Ugc22Out* o) { return ugc22_write_float(o, &v); });
    Ugc22In r{b.data(), b.data() + b.size()};
    float back = 1.0f;
    ASSERT_EQ(ugc22_read_float(&r, &back), UGC22_OK);
    ASSERT_EQ(fbits(back), fbits(v)) << std::hex << fbits(v);
    ASSERT_EQ(r.p, r.end);
  }
}

TEST(Ugc22Code, RepeatTokens) {
  const uint32_t kCounts[] = {1, 2, 3, 4, 200, 70000};
  for (uint32_t n : kCounts) {
    SCOPED_TRACE(n);
    Bytes b = encode([&](Ugc22Out* o) { return ugc22_write_repeat(o, n); });
    Ugc22In in{b.data(), b.data() + b.size()};
    uint32_t back = 0;
    ASSERT_EQ(ugc22_read_repeat(&in, &back), UGC22_OK);
    EXPECT_EQ(back, n);
  }
  EXPECT_EQ(encode([](Ugc22Out* o) { return ugc22_write_repeat(o, 4); }), (Bytes{0xE7, 0x04}));
  EXPECT_EQ(encode([](Ugc22Out* o) { return ugc22_write_repeat(o, 2); }), (Bytes{0xE5}));
}

// The bulk reader answers what the one-value readers answer, for every lead
// byte, and stops cleanly at a cut, an illegal token or a run past the room.
TEST_P(Ugc22Paths, BulkNumbersMatchSingleValues) {
  std::mt19937 rng(11);
  struct Case { uint32_t kind; int width; };
  const Case kCases[] = {{DD_DOUBLE, 8}, {DD_FLOAT, 4}, {DD_SHORT, 2}, {DD_INT, 4}, {DD_CHAR, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    for (int lead = 0; lead < 256; ++lead) {
      if (lead >= 0xE4 && lead <= 0xE7) continue;
      Bytes b(32);
      for (auto& x : b) x = static_cast<unsigned char>(rng() % 0xE0);
      b[0] = static_cast<unsigned char>(lead);
      Ugc22In one{b.data(), b.data() + b.size()};
      unsigned char want[8] = {}, got[16] = {};
      int rc = ugc22_read_value(&one, c.kind, want, 1, nullptr);
      Ugc22In bulk{b.data(), b.data() + b.size()};
      int64_t n = ugc22_read_numbers(&bulk, c.kind, got, 1);
      ASSERT_EQ(n, rc == UGC22_OK ? 1 : 0) << lead;
      if (n) {
        EXPECT_EQ(std::memcmp(want, got, static_cast<size_t>(c.width)), 0) << lead;
        EXPECT_EQ(bulk.p, one.p) << lead;
      }
    }
  }
  // A stream from the writer, with runs, read whole and cut anywhere.
  std::vector<double> values;
  Bytes stream;
  auto put = [&](double v, uint32_t run) {
    unsigned char buf[16];
    Ugc22Out o{buf, buf + 16};
    ASSERT_TRUE(ugc22_write_double(&o, &v));
    if (run) { ASSERT_TRUE(ugc22_write_repeat(&o, run)); }
    stream.insert(stream.end(), buf, o.p);
    values.insert(values.end(), run + 1, v);
  };
  for (int i = 0; i < 3000; ++i) {
    uint64_t u = (uint64_t(rng()) << 32) | rng();
    if (i % 3 == 0) u &= 0xFFFFFF0000000000ull;
    if (i % 7 == 0) u = dbits((rng() % 100000) / 64.0);
    put(dval(u), i % 11 == 0 ? rng() % 6 : 0);
  }
  std::vector<double> back(values.size() + 1, -1.0);
  Ugc22In all{stream.data(), stream.data() + stream.size()};
  // A read stops before the last value, whose repeat token may yet follow.
  int64_t n = ugc22_read_numbers(&all, DD_DOUBLE, back.data(), static_cast<int64_t>(values.size()));
  ASSERT_GT(n, 0);
  for (int64_t i = 0; i < n; ++i) ASSERT_EQ(dbits(back[i]), dbits(values[i])) << i;
  for (size_t cut = 0; cut < stream.size(); cut += 97) {
    Ugc22In part{stream.data(), stream.data() + cut};
    int64_t k = ugc22_read_numbers(&part, DD_DOUBLE, back.data(), static_cast<int64_t>(values.size()));
    for (int64_t i = 0; i < k; ++i) ASSERT_EQ(dbits(back[i]), dbits(values[i])) << i;
    // The rest reads on one by one from where the bulk read stopped.
    int64_t i = k;
    while (part.p < part.end && i < static_cast<int64_t>(values.size())) {
      double v;
      if (ugc22_read_double(&part, &v) != UGC22_OK) break;
      ASSERT_EQ(dbits(v), dbits(values[i])) << i;
      uint32_t r = 0;
      if (part.p < part.end && *part.p >= 0xE4 && *part.p <= 0xE7 && ugc22_read_repeat(&part, &r) != UGC22_OK)
        break;  // cut inside the repeat token
      i += 1 + r;
    }
  }
  // A run longer than the room is left to the checked reader.
  const unsigned char over[] = {0x0F, 0xE6, 0x0F, 0x0F};
  Ugc22In o{over, over + sizeof over};
  EXPECT_EQ(ugc22_read_numbers(&o, DD_DOUBLE, back.data(), 3), 0);
  EXPECT_EQ(o.p, over);
}

// Floats go by stretches of many tokens at a time: a writer's stream of
// every form (common values, short and raw forms, runs) reads back bit for
// bit through the bulk reader and the one-value readers after it, for any
// room and any cut, never storing past the room.
TEST_P(Ugc22Paths, BulkFloatsReadBackWhateverTheRoomAndCut) {
  std::mt19937 rng(5);
  std::vector<float> values;
  Bytes stream;
  auto put = [&](float v, uint32_t run) {
    unsigned char buf[16];
    Ugc22Out o{buf, buf + 16};
    ASSERT_TRUE(ugc22_write_float(&o, &v));
    if (run) { ASSERT_TRUE(ugc22_write_repeat(&o, run)); }
    stream.insert(stream.end(), buf, o.p);
    values.insert(values.end(), run + 1, v);
  };
  for (int i = 0; i < 6000; ++i) {
    float v = std::sin(i * 0.37f) * (i % 2 ? 10.0f : 1.0f);  // mesh-like: prefix and top forms
    if (i % 13 == 0) v = fval(rng());                        // raw forms among them
    if (i % 17 == 0) v = 1.0f;                               // a common value
    if (i % 29 == 0) v = 1e30f;
    uint32_t run = i % 37 == 0 ? rng() % 6 : i % 101 == 0 ? 300 : 0;
    put(v, run);
  }
  const int64_t total = static_cast<int64_t>(values.size());
  // Reads from `in` into `room` elements as the body reader does: bulk, then
  // one value (and its run) by the checked readers, then bulk again; without
  // `bulk`, by the checked readers alone.
  auto read_all = [&](Ugc22In in, int64_t room, std::vector<float>* back, bool bulk = true) {
    int64_t i = 0;
    while (i < room) {
      if (bulk) i += ugc22_read_numbers(&in, DD_FLOAT, back->data() + i, room - i);
      if (i >= room || in.p >= in.end) break;
      float v;
      if (ugc22_read_float(&in, &v) != UGC22_OK) break;
      uint32_t r = 0;
      if (in.p < in.end && *in.p >= 0xE4 && *in.p <= 0xE7 && ugc22_read_repeat(&in, &r) != UGC22_OK)
        break;
      for (uint32_t k = 0; k <= r && i < room; ++k) (*back)[static_cast<size_t>(i++)] = v;
    }
    return i;
  };
  const float kGuard = -12345.0f;
  for (int64_t room : {total, total - 1, int64_t(1), int64_t(15), int64_t(16), int64_t(17), int64_t(1000)}) {
    SCOPED_TRACE(room);
    std::vector<float> back(static_cast<size_t>(total) + 1, kGuard);
    ASSERT_EQ(read_all({stream.data(), stream.data() + stream.size()}, room, &back), room);
    for (int64_t i = 0; i < room; ++i) ASSERT_EQ(fbits(back[i]), fbits(values[i])) << i;
    EXPECT_EQ(back[static_cast<size_t>(room)], kGuard);
  }
  for (size_t cut = 0; cut < stream.size(); cut += 61) {
    std::vector<float> back(static_cast<size_t>(total) + 1, kGuard);
    int64_t n = read_all({stream.data(), stream.data() + cut}, total, &back);
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(fbits(back[i]), fbits(values[i])) << cut << " " << i;
  }
  // Runs inside a stretch: one to three more after a token, a counted run, a
  // run after a run (illegal), a run first: the bulk reader followed by the
  // one-value readers stores what the one-value readers alone store, for
  // every room.
  {
    Bytes normals;
    for (int k = 0; k < 40; ++k) normals.insert(normals.end(), {0x00, 0xE4, 0x0B});
    const struct Runs {
      const char* name;
      Bytes tail;
    } kRuns[] = {
        {"short runs", {0x0B, 0xE6, 0x00, 0xE5, 0x0B}},
        {"counted run", {0x0B, 0xE7, 0x05, 0x00}},
        {"run after a run", {0x0B, 0xE4, 0xE4, 0x00}},
        {"run after a counted run", {0x0B, 0xE7, 0x02, 0xE5, 0x00}},
        {"run first", {0xE5, 0x00}},
    };
    for (const Runs& c : kRuns)
      for (int where : {0, 30, 100}) {
        Bytes b = normals;
        b.insert(b.begin() + where, c.tail.begin(), c.tail.end());
        for (int64_t room = 1; room <= 140; ++room) {
          SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(where) + " room " + std::to_string(room));
          std::vector<float> want(200, kGuard), got(200, kGuard);
          int64_t w = read_all({b.data(), b.data() + b.size()}, room, &want, false);
          int64_t g = read_all({b.data(), b.data() + b.size()}, room, &got);
          ASSERT_EQ(g, w);
          for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(fbits(got[i]), fbits(want[i])) << i;
        }
      }
  }
  // Every lead byte at each place of a stretch: the bulk reader agrees with
  // the one-value reader as far as it goes.
  for (int place = 0; place < 20; ++place)
    for (int lead = 0; lead < 256; ++lead) {
      Bytes b(stream.begin(), stream.begin() + 200);
      Ugc22In scan{b.data(), b.data() + b.size()};
      for (int k = 0; k < place; ++k) {
        float v;
        ASSERT_EQ(ugc22_read_float(&scan, &v), UGC22_OK);
        if (*scan.p >= 0xE4 && *scan.p <= 0xE7) break;
      }
      b[static_cast<size_t>(scan.p - b.data())] = static_cast<unsigned char>(lead);
      std::vector<float> want(64, kGuard), got(64, kGuard);
      Ugc22In one{b.data(), b.data() + b.size()};
      int64_t w = 0;
      bool bad = false;
      while (w < 32) {
        const unsigned char* at = one.p;
        if (ugc22_read_float(&one, &want[static_cast<size_t>(w)]) != UGC22_OK) {
          bad = true;
          break;
        }
        if (one.p < one.end && *one.p >= 0xE4 && *one.p <= 0xE7) {
          one.p = at;  // the bulk reader leaves runs it cannot place
          break;
        }
        ++w;
      }
      Ugc22In bulk{b.data(), b.data() + b.size()};
      int64_t g = ugc22_read_numbers(&bulk, DD_FLOAT, got.data(), 32);
      ASSERT_LE(g, 32);
      if (bad) { ASSERT_LE(g, w) << place << " " << lead; }  // nothing past a bad token
      for (int64_t i = 0; i < std::min(g, w); ++i)
        ASSERT_EQ(fbits(got[i]), fbits(want[i])) << place << " " << lead << " " << i;
      EXPECT_EQ(got[32], kGuard);
    }
}

// The bulk reader against the plain one (one checked value, then its
// repeat token, as the body reader goes) on crafted runs of every kind.
// Both read `room` elements from the same bytes; they must store the same
// elements, stop at the same byte and agree whether the stop was clean.
struct Outcome {
  std::vector<unsigned char> stored;
  int64_t count = 0;
  size_t at = 0;
  bool stopped = false;  // a token that is cut, bad or runs past the room
};

// A fill that differs from place to place, so that a stray store shows
// even where it puts back what a neighbouring place held. Made once and
// copied: filled byte by byte it was most of the time of the reads.
const Bytes& fill_pattern(size_t n) {
  static Bytes fill;
  while (fill.size() < n) fill.push_back(static_cast<unsigned char>(0xA5 ^ (fill.size() * 7)));
  return fill;
}

// Into `r`, whose store is reused: a fresh one of every read is as costly.
void read_run(Outcome* r, const Bytes& b, size_t cut, uint32_t kind, int width, int64_t room, bool bulk) {
  const size_t size = static_cast<size_t>((room + 1) * width);
  const Bytes& fill = fill_pattern(size);
  r->stored.assign(fill.begin(), fill.begin() + static_cast<long>(size));
  r->stopped = false;
  unsigned char* dst = r->stored.data();
  Ugc22In in{b.data(), b.data() + cut};
  int64_t i = 0;
  while (i < room) {
    if (bulk) i += ugc22_read_numbers(&in, kind, dst + i * width, room - i);
    if (i >= room) break;
    Ugc22In v = in;
    unsigned char x[8];
    uint32_t n = 0;
    if (ugc22_read_value(&v, kind, x, 1, nullptr) != UGC22_OK ||
        (v.p < v.end && *v.p >= 0xE4 && *v.p <= 0xE7 && ugc22_read_repeat(&v, &n) != UGC22_OK) ||
        n > room - i - 1) {
      r->stopped = true;
      break;
    }
    for (uint32_t k = 0; k <= n; ++k) std::memcpy(dst + (i + k) * width, x, static_cast<size_t>(width));
    i += int64_t(n) + 1;
    in.p = v.p;
  }
  r->count = i;
  r->at = static_cast<size_t>(in.p - b.data());
}

Outcome read_run(const Bytes& b, size_t cut, uint32_t kind, int width, int64_t room, bool bulk) {
  Outcome r;
  read_run(&r, b, cut, kind, width, room, bulk);
  return r;
}

void expect_outcome(const Outcome& got, const Outcome& want) {
  ASSERT_EQ(got.count, want.count);
  ASSERT_EQ(got.at, want.at);
  ASSERT_EQ(got.stopped, want.stopped);
  ASSERT_EQ(got.stored, want.stored);  // nothing stored past the room either
}

// The bulk reader by every path this processor runs against the plain one.
void expect_same(const Bytes& b, size_t cut, uint32_t kind, int width, int64_t room) {
  static Outcome plain, fast;
  read_run(&plain, b, cut, kind, width, room, false);
  for (const Path& p : kPaths) {
    if (!ugc22_set_path(p.path)) continue;  // the table test below says which
    SCOPED_TRACE(p.name);
    read_run(&fast, b, cut, kind, width, room, true);
    ugc22_set_path(UGC22_PATH_AUTO);
    expect_outcome(fast, plain);
  }
}

// Runs of the two plain float forms go by windows of 64 bytes, entered at
// whichever of four offsets the token before left: a foreign token at each
// of the first windows' token starts, a cut at each of their bytes and
// rooms around a window's tokens must stop every path where the plain
// reader stops, with the same elements.
TEST(Ugc22Code, FloatWindowsStopWhereThePlainReaderStops) {
  std::mt19937 rng(41);
  Bytes base;
  std::vector<size_t> bounds;
  int fours = 0;
  for (int i = 0; i < 120; ++i) {
    // Mesh-like values take the 4-byte form; those just above 1, the 3-byte.
    float f = rng() % 2 ? std::sin(float(rng() % 10000) * 0.37f) * 10.0f : 1.0f + float(rng() % 1000) * 1e-5f;
    unsigned char buf[8];
    Ugc22Out o{buf, buf + 8};
    ASSERT_TRUE(ugc22_write_float(&o, &f));
    bounds.push_back(base.size());
    fours += o.p - buf == 4;
    base.insert(base.end(), buf, o.p);
  }
  ASSERT_GT(fours, 10);  // both forms, mixed
  ASSERT_LT(fours, 110);
  for (size_t j = 0; j < 40; ++j)
    for (int lead = 0; lead < 256; ++lead) {
      Bytes b(base.begin(), base.begin() + static_cast<long>(bounds[j]));
      b.push_back(static_cast<unsigned char>(lead));
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(rng() % 0xE0));
      b.insert(b.end(), base.begin() + static_cast<long>(bounds[j]), base.end());
      SCOPED_TRACE(testing::Message() << "token " << j << " lead " << lead);
      expect_same(b, b.size(), DD_FLOAT, 4, 400);
    }
  for (size_t cut = 0; cut <= 200; ++cut) {
    SCOPED_TRACE(testing::Message() << "cut " << cut);
    expect_same(base, cut, DD_FLOAT, 4, 400);
  }
  for (int64_t room = 1; room <= 70; ++room) {
    SCOPED_TRACE(testing::Message() << "room " << room);
    expect_same(base, base.size(), DD_FLOAT, 4, room);
  }
}

TEST(Ugc22Code, BulkReaderMatchesPlainReaderOnCraftedRuns) {
  struct Kind {
    const char* name;
    uint32_t kind;
    int width;
  };
  const Kind kKinds[] = {{"double", DD_DOUBLE, 8}, {"float", DD_FLOAT, 4}, {"int", DD_INT, 4},
                         {"uint", DD_UINT, 4},     {"short", DD_SHORT, 2}, {"ushort", DD_USHORT, 2},
                         {"char", DD_CHAR, 1}};
  std::mt19937 rng(23);
  // A writer's stream of n values of the kind, one in `every` repeated a
  // little, the forms chosen by `spread` (0: short forms, 2: all forms).
  auto stream = [&](const Kind& k, int n, int spread, int every = 3) {
    Bytes b(static_cast<size_t>(n) * 16);
    Ugc22Out o{b.data(), b.data() + b.size()};
    for (int i = 0; i < n; ++i) {
      uint64_t u = (uint64_t(rng()) << 32) | rng();
      if (spread == 0) u &= 0x3F;
      if (spread == 1) u = (u & 0xFFFFF) + 1;
      bool ok = false;
      switch (k.kind) {
        case DD_DOUBLE: {
          double d = spread == 0 ? double(u % 4) : spread == 1 ? double(u) / 64.0 : dval(u);
          if (std::isnan(d)) d = 2.5;
          ok = ugc22_write_double(&o, &d);
          break;
        }
        case DD_FLOAT: {
          float f = spread == 0 ? float(u % 4) : spread == 1 ? float(u) / 64.0f : fval(uint32_t(u));
          if (std::isnan(f)) f = 2.5f;
          ok = ugc22_write_float(&o, &f);
          break;
        }
        case DD_INT: case DD_SHORT: ok = ugc22_write_signed_int(&o, int32_t(u)); break;
        case DD_UINT: case DD_USHORT: ok = ugc22_write_unsigned_int(&o, uint32_t(u)); break;
        default: ok = ugc22_write_char(&o, uint8_t(u)); break;
      }
      EXPECT_TRUE(ok);
      if (i % every == 0) { EXPECT_TRUE(ugc22_write_repeat(&o, rng() % 5)); }
    }
    b.resize(static_cast<size_t>(o.p - b.data()));
    return b;
  };
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    for (int spread = 0; spread < 3; ++spread) {
      Bytes base = stream(k, 60, spread);
      // Every lead byte, with random operand bytes, at a token boundary
      // early, in the middle and near the end of the run.
      std::vector<size_t> bounds;
      Ugc22In scan{base.data(), base.data() + base.size()};
      while (scan.p < scan.end) {
        bounds.push_back(static_cast<size_t>(scan.p - base.data()));
        unsigned char x[8];
        uint32_t n;
        ASSERT_EQ(ugc22_read_value(&scan, k.kind, x, 1, nullptr), UGC22_OK);
        if (scan.p < scan.end && *scan.p >= 0xE4 && *scan.p <= 0xE7) { ASSERT_EQ(ugc22_read_repeat(&scan, &n), UGC22_OK); }
      }
      for (size_t place : {bounds[0], bounds[bounds.size() / 2], bounds[bounds.size() - 3]})
        for (int lead = 0; lead < 256; ++lead) {
          Bytes b(base.begin(), base.begin() + static_cast<long>(place));
          b.push_back(static_cast<unsigned char>(lead));
          for (int j = 0; j < 9; ++j) b.push_back(static_cast<unsigned char>(rng() % 0xE0));
          b.insert(b.end(), base.begin() + static_cast<long>(place), base.end());
          SCOPED_TRACE(testing::Message() << "spread " << spread << " place " << place << " lead " << lead);
          expect_same(b, b.size(), k.kind, k.width, 400);
        }
      // Cut at every byte, and every room up to past the whole run.
      for (size_t cut = 0; cut <= base.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "spread " << spread << " cut " << cut);
        expect_same(base, cut, k.kind, k.width, 400);
      }
      for (int64_t room = 1; room <= 300; ++room) {
        SCOPED_TRACE(testing::Message() << "spread " << spread << " room " << room);
        expect_same(base, base.size(), k.kind, k.width, room);
      }
    }
  }
  // Long runs, where the reader follows two chains of tokens at once when
  // the lengths are mixed: cut anywhere, any room.
  for (const Kind& k : kKinds)
    for (int spread = 1; spread < 3; ++spread) {
      Bytes base = stream(k, 6000, spread, 997);
      for (size_t cut = 0; cut <= base.size(); cut += 997) {
        SCOPED_TRACE(testing::Message() << k.name << " spread " << spread << " cut " << cut);
        expect_same(base, cut, k.kind, k.width, 20000);
      }
      for (int64_t room : {4, 5, 100, 2051, 2052, 2053, 5000, 7999, 20000}) {
        SCOPED_TRACE(testing::Message() << k.name << " spread " << spread << " room " << room);
        expect_same(base, base.size(), k.kind, k.width, room);
      }
    }
  // One-byte values with short runs behind many of them, as normals and
  // colour indices are, long enough for the reader's blocks: alone, and
  // with now and then a counted run, a run after a run, a run first or a
  // longer token among them; and a run of three behind every value, the
  // most elements a block of bytes can store. Cut anywhere, any room.
  for (const Kind& k : kKinds) {
    Bytes ones;  // the kind's leads that are a whole value
    for (int lead = 0; lead < 256; ++lead) {
      const unsigned char b[16] = {static_cast<unsigned char>(lead)};
      Ugc22In in{b, b + sizeof b};
      unsigned char x[8];
      if (ugc22_read_value(&in, k.kind, x, 1, nullptr) == UGC22_OK && in.p == b + 1)
        ones.push_back(static_cast<unsigned char>(lead));
    }
    ASSERT_FALSE(ones.empty()) << k.name;
    Bytes longer = stream(k, 8, 2, 1000);
    struct Mix {
      int rare;  // another token before one value in `rare`, 0: none
      // 0: a run of one to three behind a third of the values; 1: of one
      // behind half, now and then a longer one (blocks of runs of one
      // between the others); 3: a run of three behind every value
      int runs;
    };
    for (Mix mix : {Mix{0, 0}, Mix{200, 0}, Mix{25, 0}, Mix{0, 3}, Mix{0, 1}}) {
      int rare = mix.rare;
      Bytes b;
      for (int i = 0; i < 3000; ++i) {
        if (rare && rng() % rare == 0) {
          switch (rng() % 4) {
            case 0: b.insert(b.end(), {0xE7, static_cast<unsigned char>(4 + rng() % 60)}); break;
            case 1: b.insert(b.end(), {0xE4, 0xE5}); break;
            case 2: b.push_back(0xE6); break;  // after a run or first: illegal
            default: b.insert(b.end(), longer.begin(), longer.end()); break;
          }
        }
        b.push_back(ones[rng() % ones.size()]);
        if (mix.runs == 3)
          b.push_back(0xE6);
        else if (mix.runs == 0 && rng() % 3 == 0)
          b.push_back(static_cast<unsigned char>(0xE4 + rng() % 3));
        else if (mix.runs != 0 && rng() % 2 == 0)
          b.push_back(static_cast<unsigned char>(rng() % 40 == 0 ? 0xE5 + rng() % 2 : 0xE4));
      }
      for (size_t cut = 0; cut <= b.size(); cut += cut < 200 || cut + 200 > b.size() ? 1 : 61) {
        SCOPED_TRACE(testing::Message() << k.name << " one-byte values, rare " << rare << " runs " << mix.runs
                                        << " cut " << cut);
        expect_same(b, cut, k.kind, k.width, 20000);
      }
      for (int64_t room : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 67, 68, 69, 72, 76, 79, 83, 84, 85, 100, 1000, 3999, 20000}) {
        SCOPED_TRACE(testing::Message() << k.name << " one-byte values, rare " << rare << " runs " << mix.runs
                                        << " room " << room);
        expect_same(b, b.size(), k.kind, k.width, room);
      }
      // Where the read stops at a bad token right behind a block, nothing
      // of the block's work may show past the last element.
      if (rare == 0)
        for (size_t place = 0; place < 160; ++place) {
          Bytes c(b.begin(), b.begin() + 400);
          c.insert(c.begin() + static_cast<long>(place), {0xE4, 0xE4});
          SCOPED_TRACE(testing::Message() << k.name << " one-byte values, bad run at " << place);
          expect_same(c, c.size(), k.kind, k.width, 20000);
        }
    }
  }
  // Coordinates: doubles of the two short forms (a top byte and 2 or 3
  // bytes) mixed at random over every top byte, as the reader takes them
  // by blocks of bytes; alone, and with other forms (the 4-byte form
  // without a top byte, a common value, any bits) and repeats among them
  // now and then or often. The shorter form in one of four, or in most or
  // all (the most tokens a block can hold). Cut anywhere, any room.
  {
    const uint64_t kTops[] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0};
    struct Mix {
      int rare;
      unsigned shorter;  // in four
    };
    for (Mix mix : {Mix{0, 1}, Mix{300, 1}, Mix{40, 1}, Mix{6, 1}, Mix{0, 4}, Mix{40, 3}}) {
      int rare = mix.rare;
      Bytes b(4000 * 16);
      Ugc22Out o{b.data(), b.data() + b.size()};
      for (int i = 0; i < 4000; ++i) {
        uint64_t u = kTops[rng() % 10] << 56;
        u |= rng() % 4 < mix.shorter ? uint64_t(rng() & 0xFFFF) << 40 : uint64_t(rng() & 0xFFFFFF) << 32;
        if (rare && rng() % rare == 0) {
          switch (rng() % 3) {
            case 0: u = uint64_t(0x41 + rng() % 0x3B) << 56 | uint64_t(rng() & 0xFFFF) << 40; break;
            case 1: u = 0x3FF0000000000000; break;
            default: u = (uint64_t(rng()) << 32 | rng()) & ~(uint64_t(1) << 62); break;
          }
        }
        double d = dval(u);
        ASSERT_TRUE(ugc22_write_double(&o, &d));
        if (rare && rng() % rare == 0) { ASSERT_TRUE(ugc22_write_repeat(&o, rng() % 5)); }
      }
      b.resize(static_cast<size_t>(o.p - b.data()));
      for (size_t cut = 0; cut <= b.size(); cut += cut < 400 || cut + 400 > b.size() ? 1 : 97) {
        SCOPED_TRACE(testing::Message() << "coordinates, rare " << rare << " shorter " << mix.shorter
                                        << " cut " << cut);
        expect_same(b, cut, DD_DOUBLE, 8, 20000);
      }
      // Rooms about the windows' limits: a window needs room for 16 values
      // and the 4 a value and its run may store.
      for (int64_t room : {1, 7, 8, 9, 15, 16, 17, 19, 20, 21, 27, 28, 29, 32, 35, 36, 37, 100, 255, 256, 257, 1000, 3999,
                           4000, 20000}) {
        SCOPED_TRACE(testing::Message() << "coordinates, rare " << rare << " shorter " << mix.shorter
                                        << " room " << room);
        expect_same(b, b.size(), DD_DOUBLE, 8, room);
      }
    }
  }
  // Mesh floats: the top-byte form and the prefix form (a top or prefix
  // byte and 3 or 2 bytes) mixed at random, as the reader takes them by
  // windows of bytes; alone, and with other forms and repeats among them
  // now and then or often. Cut anywhere, any room.
  {
    std::vector<uint32_t> tops, prefixes;  // top bytes and prefixes of those forms
    for (uint32_t v = 0; v < 65536; ++v) {
      unsigned char buf[8];
      Ugc22Out o{buf, buf + sizeof buf};
      float f = fval(v << 16 | 0x2B5E);
      ASSERT_TRUE(ugc22_write_float(&o, &f));
      if (o.p - buf == 3) prefixes.push_back(v);
      if (o.p - buf == 4 && buf[0] >= 47 && buf[0] <= 76 && (v & 0xFF) == 0x5A) tops.push_back(v >> 8);
    }
    ASSERT_FALSE(prefixes.empty());
    ASSERT_FALSE(tops.empty());
    for (int rare : {0, 300, 40, 6}) {
      Bytes b(4000 * 16);
      Ugc22Out o{b.data(), b.data() + b.size()};
      for (int i = 0; i < 4000; ++i) {
        uint32_t u = rng() % 5 == 0 ? prefixes[rng() % prefixes.size()] << 16 | (rng() & 0xFFFF)
                                    : tops[rng() % tops.size()] << 24 | (rng() & 0xFFFFFF);
        if (rare && rng() % rare == 0) u = rng() % 2 ? 0x3F800000 : rng();  // a common value, any bits
        float f = fval(u);
        if (std::isnan(f)) f = 2.5f;
        ASSERT_TRUE(ugc22_write_float(&o, &f));
        if (rare && rng() % rare == 0) { ASSERT_TRUE(ugc22_write_repeat(&o, rng() % 5)); }
      }
      b.resize(static_cast<size_t>(o.p - b.data()));
      for (size_t cut = 0; cut <= b.size(); cut += cut < 400 || cut + 400 > b.size() ? 1 : 97) {
        SCOPED_TRACE(testing::Message() << "mesh floats, rare " << rare << " cut " << cut);
        expect_same(b, cut, DD_FLOAT, 4, 20000);
      }
      for (int64_t room : {1, 15, 16, 17, 31, 32, 33, 100, 255, 256, 257, 1000, 3999, 4000, 20000}) {
        SCOPED_TRACE(testing::Message() << "mesh floats, rare " << rare << " room " << room);
        expect_same(b, b.size(), DD_FLOAT, 4, room);
      }
    }
  }
  // Runs of different kinds back to back, as fields with implied headers
  // follow each other: each read stops exactly where the next kind begins.
  for (const Kind& a : kKinds)
    for (const Kind& c : kKinds) {
      SCOPED_TRACE(testing::Message() << a.name << " then " << c.name);
      Bytes first = stream(a, 50, 2), second = stream(c, 50, 1);
      Outcome whole = read_run(first, first.size(), a.kind, a.width, 1000, false);
      ASSERT_EQ(whole.at, first.size());  // all of it, then the end
      Bytes b = first;
      b.insert(b.end(), second.begin(), second.end());
      Outcome got = read_run(b, b.size(), a.kind, a.width, whole.count, true);
      EXPECT_EQ(got.count, whole.count);
      EXPECT_EQ(got.at, first.size());
      expect_same(b, b.size(), a.kind, a.width, whole.count);
    }
}

// One table of streams as writers make them (coordinates, mesh floats,
// normals and colour indices, mixed integers, any bits with runs), read
// whole and cut, by the path under test, by the base readers and by the
// one-value readers alone: the same elements, the same stop.
TEST_P(Ugc22Paths, StoresWhatTheBaseReadersStore) {
  std::mt19937 rng(31);
  auto write = [&](Ugc22Out* o, uint32_t kind, uint64_t u) {
    switch (kind) {
      case DD_DOUBLE: { double d = dval(u); return ugc22_write_double(o, &d); }
      case DD_FLOAT: {
        float f = fval(static_cast<uint32_t>(u));
        if (std::isnan(f)) f = 2.5f;
        return ugc22_write_float(o, &f);
      }
      case DD_INT: case DD_SHORT: return ugc22_write_signed_int(o, static_cast<int32_t>(u));
      case DD_UINT: case DD_USHORT: return ugc22_write_unsigned_int(o, static_cast<uint32_t>(u));
      default: return ugc22_write_char(o, static_cast<uint8_t>(u));
    }
  };
  const uint64_t kTops[] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0};
  const struct Case {
    const char* name;
    uint32_t kind;
    int width;
    uint64_t (*value)(std::mt19937&, const uint64_t*);
    int repeat_every;  // a short run behind one value in this many, 0: none
  } kCases[] = {
      {"coordinates", DD_DOUBLE, 8,
       [](std::mt19937& r, const uint64_t* tops) {
         return tops[r() % 10] << 56 | (r() % 4 ? uint64_t(r() & 0xFFFFFF) << 32 : uint64_t(r() & 0xFFFF) << 40);
       },
       0},
      {"coordinates with runs", DD_DOUBLE, 8,
       [](std::mt19937& r, const uint64_t* tops) { return tops[r() % 10] << 56 | uint64_t(r() & 0xFFFFFF) << 32; },
       40},
      {"mesh floats", DD_FLOAT, 4,
       [](std::mt19937& r, const uint64_t*) { return uint64_t(fbits(std::sin(float(r() % 10000) * 0.37f) * 10.0f)); },
       0},
      {"mesh floats with runs", DD_FLOAT, 4,
       [](std::mt19937& r, const uint64_t*) { return uint64_t(fbits(float(r() % 4096) / 64.0f)); }, 25},
      {"normals", DD_FLOAT, 4, [](std::mt19937& r, const uint64_t*) { return uint64_t(fbits(float(r() % 3) - 1.0f)); },
       3},
      {"colour indices", DD_CHAR, 1, [](std::mt19937& r, const uint64_t*) { return uint64_t(r() % 16); }, 3},
      {"short indices", DD_SHORT, 2, [](std::mt19937& r, const uint64_t*) { return uint64_t(r() % 100); }, 5},
      {"mixed integers", DD_INT, 4,
       [](std::mt19937& r, const uint64_t*) { return uint64_t(int64_t(int32_t(r())) >> (r() % 32)); }, 7},
      {"any doubles", DD_DOUBLE, 8,
       [](std::mt19937& r, const uint64_t*) { return (uint64_t(r()) << 32 | r()) & ~(uint64_t(1) << 62); }, 11},
      {"any floats", DD_FLOAT, 4, [](std::mt19937& r, const uint64_t*) { return uint64_t(r()); }, 11},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes b(3000 * 16);
    Ugc22Out o{b.data(), b.data() + b.size()};
    for (int i = 0; i < 3000; ++i) {
      ASSERT_TRUE(write(&o, c.kind, c.value(rng, kTops)));
      if (c.repeat_every && rng() % c.repeat_every == 0) { ASSERT_TRUE(ugc22_write_repeat(&o, rng() % 5)); }
    }
    b.resize(static_cast<size_t>(o.p - b.data()));
    for (size_t cut : {b.size(), b.size() - 1, b.size() / 2 + 1, size_t(200)})
      for (int64_t room : {int64_t(20000), int64_t(1000), int64_t(17)}) {
        SCOPED_TRACE(testing::Message() << "cut " << cut << " room " << room);
        Outcome got = read_run(b, cut, c.kind, c.width, room, true);
        ASSERT_TRUE(ugc22_set_path(UGC22_PATH_BASE));
        Outcome want = read_run(b, cut, c.kind, c.width, room, true);
        ASSERT_TRUE(ugc22_set_path(GetParam().path));
        expect_outcome(got, want);
        expect_outcome(got, read_run(b, cut, c.kind, c.width, room, false));
        if (cut == b.size() && room == 20000) { EXPECT_EQ(got.at, b.size()); }  // read to the end
      }
  }
}

// Start-up takes the path from ZOM_UGC22_PATH; a name it does not know, or
// a path this processor cannot run, leaves the widest it runs.
TEST(Ugc22Code, StartupTakesThePathFromTheEnvironment) {
  const char* outside = std::getenv("ZOM_UGC22_PATH");
  const std::string kept = outside ? outside : "";
  ugc22_set_path(UGC22_PATH_AUTO);
  const int widest = ugc22_get_path();
  const struct Case {
    const char* value;
    int want;
  } kCases[] = {
      {"base", UGC22_PATH_BASE},
      {"narrow", ugc22_path_runs(UGC22_PATH_NARROW) ? UGC22_PATH_NARROW : widest},
      {"wide", ugc22_path_runs(UGC22_PATH_WIDE) ? UGC22_PATH_WIDE : widest},
      {"auto", widest},
      {"widest", widest},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(setenv("ZOM_UGC22_PATH", c.value, 1), 0);
    ugc22_set_path(UGC22_PATH_BASE);  // a choice start-up must replace
    ugc_startup();
    EXPECT_EQ(ugc22_get_path(), c.want);
  }
  if (outside) setenv("ZOM_UGC22_PATH", kept.c_str(), 1);
  else unsetenv("ZOM_UGC22_PATH");
  ugc22_set_path(UGC22_PATH_AUTO);
}

}  // namespace
