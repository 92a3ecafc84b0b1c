/*
 * Writes records through dictionaries into binary bodies and reads them back, checking exact
 * bytes, values, positions and statuses. Most tests go through write_binary and read_binary, which
 * open a file, switch the binary flag on around a callback and close the file again. The
 * dictionaries describe the structs by member name and offset, and the one for Link must be filled
 * by init before a list is walked, which the fixture does. Other tests vary the size of reads and
 * stream pieces, damage the bytes, or replace the heap to expose memory that was never written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "basictk/baselib/thr.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/ctmemmgr_int.h"  // a heap that leaves its memory dirty
#include "basictk/ctmemmgr/xar.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_walk.h"
#include "ugc/ugc22_body.h"
#include "basictk/report/dbg_err.h"
#include "ugc_test_util.h"

using namespace ugctest;

namespace {

struct Pt {
  float xy[2];
  int32_t c;
};
// The list element refers to its own type, so its dictionary row has to refer to its own table.
struct Link {
  int32_t id;
  Link* next;
};
// Collects scalars, texts, fixed and counted arrays, an expandable array and a list in one record,
// so a single round trip covers them. The pointers own memory from getmem or xar_alloc, and
// ugc_free_struct releases it by walking the dictionary; a pointer member without a row would be
// neither written nor freed.
struct Rec {
  int32_t i;
  double d;
  float fl;
  char s[16];
  wchar16* w;
  int16_t sh;
  uint16_t us;
  uint32_t u;
  uint8_t b;
  char c;
  int32_t i2;
  char* note;
  int32_t n;
  int32_t* arr;
  int32_t fixed[5];
  double m[2][3];
  Pt* pts;
  Link* list;
  wchar16 wname[8];
};

DD_TABLE g_pt_members[] = {
    {.name = "xy", .flags = DD_FLOAT | DD_FIXED, .dims = {2}, .offset = offsetof(Pt, xy)},
    {.name = "c", .flags = DD_INT, .offset = offsetof(Pt, c)},
};
// Both rows are empty until init runs. g_rec_members holds only the address of this table, so it
// sees the rows once they are filled.
DD_TABLE g_link_members[2];
// arr takes its element count from the member named "n", so the two must agree before a write.
// Member names are part of the body, and tests look for some of them in the file.
DD_TABLE g_rec_members[] = {
    {.name = "i", .flags = DD_INT, .offset = offsetof(Rec, i)},
    {.name = "d", .flags = DD_DOUBLE, .offset = offsetof(Rec, d)},
    {.name = "fl", .flags = DD_FLOAT, .offset = offsetof(Rec, fl)},
    {.name = "s", .flags = DD_STRING | DD_FIXED, .dims = {16}, .offset = offsetof(Rec, s)},
    {.name = "w", .flags = DD_WSTRING | DD_POINTER, .offset = offsetof(Rec, w)},
    {.name = "sh", .flags = DD_SHORT, .offset = offsetof(Rec, sh)},
    {.name = "us", .flags = DD_USHORT, .offset = offsetof(Rec, us)},
    {.name = "u", .flags = DD_UINT, .offset = offsetof(Rec, u)},
    {.name = "b", .flags = DD_BYTE, .offset = offsetof(Rec, b)},
    {.name = "c", .flags = DD_CHAR, .offset = offsetof(Rec, c)},
    {.name = "i2", .flags = DD_INT2, .offset = offsetof(Rec, i2)},
    {.name = "note", .flags = DD_STRING | DD_POINTER, .offset = offsetof(Rec, note)},
    {.name = "n", .flags = DD_INT, .offset = offsetof(Rec, n)},
    {.name = "arr", .flags = DD_INT | DD_COUNTED_PTR, .length_field = "n", .offset = offsetof(Rec, arr)},
    {.name = "fixed", .flags = DD_INT | DD_FIXED, .dims = {5}, .offset = offsetof(Rec, fixed)},
    {.name = "m", .flags = DD_DOUBLE | DD_FIXED, .dims = {2, 3}, .offset = offsetof(Rec, m)},
    {.name = "pts", .flags = DD_RECORD | DD_XAR, .dims = {4}, .size = sizeof(Pt), .members = g_pt_members,
     .member_count = 2, .offset = offsetof(Rec, pts)},
    {.name = "list", .flags = DD_RECORD | DD_POINTER, .size = sizeof(Link), .members = g_link_members,
     .member_count = 2, .offset = offsetof(Rec, list)},
    {.name = "wname", .flags = DD_WSTRING | DD_FIXED, .dims = {8}, .offset = offsetof(Rec, wname)},
};
DD_TABLE g_rec = {.name = "Rec", .flags = DD_RECORD, .size = sizeof(Rec), .members = g_rec_members,
                  .member_count = sizeof g_rec_members / sizeof g_rec_members[0]};
// Same members as g_rec, but for a record reached through a pointer: the reader is given the
// address of a pointer and allocates the record itself. The count is worked out from the table, so
// an added row joins both dictionaries.
DD_TABLE g_rec_ptr = {.name = "Rec", .flags = DD_RECORD | DD_POINTER, .size = sizeof(Rec),
                      .members = g_rec_members,
                      .member_count = sizeof g_rec_members / sizeof g_rec_members[0]};

// One struct serves two dictionaries with the same record name "R": g_five sees only v and g_arr
// sees only a, which keeps the expected bytes of each short.
struct Five {
  int32_t v;
  int32_t a[5];
};
DD_TABLE g_five_members[] = {{.name = "v", .flags = DD_INT, .offset = offsetof(Five, v)}};
DD_TABLE g_five = {.name = "R", .flags = DD_RECORD, .size = sizeof(Five), .members = g_five_members,
                   .member_count = 1};
DD_TABLE g_arr_members[] = {{.name = "a", .flags = DD_INT | DD_FIXED, .dims = {5}, .offset = offsetof(Five, a)}};
DD_TABLE g_arr = {.name = "R", .flags = DD_RECORD, .size = sizeof(Five), .members = g_arr_members,
                  .member_count = 1};

// The next row points back at g_link_members, so a walk handles a list of any length with these
// two rows. Running it again before each test assigns the same values.
void init() {
  g_link_members[0] = DD_TABLE{.name = "id", .flags = DD_INT, .offset = offsetof(Link, id)};
  g_link_members[1] = DD_TABLE{.name = "next", .flags = DD_RECORD | DD_POINTER | DD_LINKED, .size = sizeof(Link),
                               .members = g_link_members, .member_count = 2, .offset = offsetof(Link, next)};
}

// Fills a record with values at the edges of their kinds. The caller owns what it allocates and
// frees it with ugc_free_struct.
void fill(Rec* r) {
  std::memset(r, 0, sizeof *r);
  r->i = -200;
  r->d = 0.1;
  r->fl = 7.0f;
  std::strcpy(r->s, "\xE9name");
  r->w = static_cast<wchar16*>(getmem(8 * sizeof(wchar16)));
  std::memcpy(r->w, u"wide", 5 * sizeof(wchar16));
  r->sh = -3;
  r->us = 65535;
  r->u = 0xFFFFFFFFu;
  r->b = 0xE5;
  r->c = 'q';
  r->i2 = INT32_MIN;
  r->note = static_cast<char*>(getmem(4));
  // An empty text that is not null: the read must give back an empty string here, not a null
  // pointer.
  std::strcpy(r->note, "");
  r->n = 4;
  r->arr = static_cast<int32_t*>(getmem(4 * 4));
  // A short run of 9 followed by a different value, so the array mixes repeated and single
  // elements.
  const int32_t arr[4] = {9, 9, 9, 10};
  std::memcpy(r->arr, arr, sizeof arr);
  for (int k = 0; k < 5; ++k) r->fixed[k] = 7;
  // The negative zero and the NaN cannot be checked with ==, so the tests compare this matrix by
  // its bits.
  const double m[2][3] = {{1.0, -0.0, 1e-16}, {std::numeric_limits<double>::quiet_NaN(), 0.2, 1e300}};
  std::memcpy(r->m, m, sizeof m);
  r->pts = static_cast<Pt*>(xar_alloc(0, sizeof(Pt), 4));
  for (int k = 0; k < 3; ++k) {
    Pt p{{k * 0.5f, -1.0f}, k};
    XAR_APPEND(&r->pts, 1, &p);
  }
  Link* prev = nullptr;
  // The list is built from its tail: 3 is made first with a null next, then 2 and 1 are put before
  // it, so the list reads 1, 2, 3.
  for (int k = 3; k >= 1; --k) {
    auto* l = static_cast<Link*>(getmem(sizeof(Link)));
    l->id = k;
    l->next = prev;
    prev = l;
  }
  r->list = prev;
  std::memcpy(r->wname, u"abc", 4 * sizeof(wchar16));
}

// Writes records into a binary body; answers the whole file.
template <class Fn>
std::string write_binary(const std::string& name, Fn body) {
  std::u16string p = wide(path_of(name));
  ugc_file* f = ugc_open_output(p.c_str(), 7, 1268, nullptr, nullptr, nullptr);
  EXPECT_NE(f, nullptr);
  if (!f) return "";
  ugc_put_text(f, "0 binary\n");  // the input open stops behind the first record line
  // The flag is on only while the callback writes records; the text lines before and after the
  // body are written without it.
  f->flags |= UGC_F_BINARY;
  body(f);
  f->flags &= ~UGC_F_BINARY;
  ugc_put_text(f, "\n");  // the end marker keeps a line of its own
  // The close comes before the file is read back, so that everything buffered has reached it.
  EXPECT_EQ(ugc_close_write(f), 0);
  return read_all(path_of(name));
}

template <class Fn>
int read_binary(const std::string& name, Fn body) {
  std::u16string p = wide(path_of(name));
  ugc_file* f = ugc_open_input(p.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
  if (!f) return -1;
  // The open has already passed the first record line, so the callback starts at the body. The
  // answer is the callback's own status, or -1 when the file could not be opened.
  f->flags |= UGC_F_BINARY;
  int rc = body(f);
  f->flags &= ~UGC_F_BINARY;
  ugc_close(f);
  return rc;
}

// Comparing the bits tells -0.0 from 0.0, which == does not, and lets a NaN equal itself.
uint64_t dbits(double d) { uint64_t u; std::memcpy(&u, &d, 8); return u; }

// Each test starts with the library set up, the list dictionary filled and the error state
// cleared, so an error left by a damaged file in one test does not reach the next.
class Ugc22Body : public ::testing::Test {
 protected:
  void SetUp() override {
    ugc_startup();
    init();
    ugc_set_error(0);
  }
};

TEST_F(Ugc22Body, LiteralRecordForms) {
  Five five{5, {7, 7, 7, 7, 7}};
  std::string a = write_binary("int5.ugc", [&](ugc_file* f) { EXPECT_EQ(ugc_writestruct(f, 0, &g_five, &five, 0), 0); });
  // The length is given because the bytes contain zeros; without it the string would end at the
  // first one.
  const std::string int5("\xE0\x00R\x00\xE2\xE0\x01v\x00\x05\xF1", 11);
  EXPECT_NE(a.find(int5), std::string::npos);
  std::string b = write_binary("run5.ugc", [&](ugc_file* f) { EXPECT_EQ(ugc_writestruct(f, 0, &g_arr, &five, 0), 0); });
  // The literal is split before "a" because a hexadecimal escape takes as many digits as follow,
  // and \x01a would become one escape. The adjoining pieces are joined after the escapes are read,
  // giving 15 bytes.
  const std::string run5("\xE0\x00R\x00\xE2\xE0\x01" "a\x00\xF8\x05\x07\xE7\x04\xF1", 15);
  EXPECT_NE(b.find(run5), std::string::npos);
  // Read back, two records in a row.
  write_binary("two.ugc", [&](ugc_file* f) {
    EXPECT_EQ(ugc_writestruct(f, 0, &g_five, &five, 0), 0);
    // The second record holds another value, so reading it correctly shows that the first read
    // stopped exactly at its end.
    Five other{-1, {}};
    EXPECT_EQ(ugc_writestruct(f, 0, &g_five, &other, 0), 0);
  });
  int rc = read_binary("two.ugc", [](ugc_file* f) {
    Five x{}, y{};
    int r1 = ugc_readstruct(f, 1, &g_five, &x);
    int r2 = ugc_readstruct(f, 1, &g_five, &y);
    EXPECT_EQ(x.v, 5);
    EXPECT_EQ(y.v, -1);
    return r1 | r2;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(Ugc22Body, EveryKindAndFlagRoundTrips) {
  Rec r;
  fill(&r);
  std::string bytes = write_binary("all.ugc", [&](ugc_file* f) {
    EXPECT_EQ(ugc_writestruct(f, 0, &g_rec, &r, 0), 0);
    // The same data goes out a second time through the pointer dictionary. The writer takes the
    // record's address here, whereas the reader below takes the address of a pointer to it.
    EXPECT_EQ(ugc_writestruct(f, 0, &g_rec_ptr, &r, 0) , 0);
  });
  Rec back{};
  Rec* viaptr = nullptr;
  int rc = read_binary("all.ugc", [&](ugc_file* f) {
    int a = ugc_readstruct(f, 1, &g_rec, &back);
    int b = ugc_readstruct(f, 1, &g_rec_ptr, &viaptr);
    return a | b;
  });
  ASSERT_EQ(rc, 0);
  ASSERT_NE(viaptr, nullptr);
  for (Rec* x : {&back, viaptr}) {
    EXPECT_EQ(ugc_diff_structs(&g_rec, &r, x, 1, 0), 0);
    EXPECT_STREQ(x->s, "\xE9name");
    EXPECT_EQ(x->n, 4);
    ASSERT_NE(x->arr, nullptr);
    EXPECT_EQ(x->arr[3], 10);
    EXPECT_EQ(x->fixed[4], 7);
    // The six doubles are walked as one flat run from the first element, and compared by bits
    // because of the NaN and the negative zero.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(dbits((&x->m[0][0])[k]), dbits((&r.m[0][0])[k])) << k;
    ASSERT_NE(x->list, nullptr);
    ASSERT_NE(x->list->next, nullptr);
    ASSERT_NE(x->list->next->next, nullptr);
    EXPECT_EQ(x->list->next->next->id, 3);
    EXPECT_EQ(x->list->next->next->next, nullptr);
    ASSERT_NE(x->note, nullptr);
    EXPECT_STREQ(x->note, "");
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(x->wname)), u"abc");
    EXPECT_EQ(XAR_COUNT(&x->pts), 3);
  }
  ugc_free_struct(&g_rec, &back, 0);
  // The last argument 1 also frees the record itself, which the reader allocated; back and r are
  // local variables, so only what they point to may be freed.
  ugc_free_struct(&g_rec, viaptr, 1);
  ugc_free_struct(&g_rec, &r, 0);
}

// Numbers in bulk, with every kind of token among them, in a record
// array; the reader takes them from the file's buffer and carries tokens
// cut by its end into the next one.
struct Strip {
  // Three counted arrays, each with its count just before it, and one text. A strip therefore
  // mixes long runs of numbers with short fields, and arrays follow one another inside a record
  // array.
  int32_t nd;
  double* d;
  int32_t nf;
  float* fl;
  int32_t ns;
  int16_t* sh;
  char* tag;
};
struct Mesh {
  int32_t n;
  Strip* strips;
};
DD_TABLE g_strip_members[] = {
    {.name = "nd", .flags = DD_INT, .offset = offsetof(Strip, nd)},
    {.name = "d", .flags = DD_DOUBLE | DD_COUNTED_PTR, .length_field = "nd", .offset = offsetof(Strip, d)},
    {.name = "nf", .flags = DD_INT, .offset = offsetof(Strip, nf)},
    {.name = "fl", .flags = DD_FLOAT | DD_COUNTED_PTR, .length_field = "nf", .offset = offsetof(Strip, fl)},
    {.name = "ns", .flags = DD_INT, .offset = offsetof(Strip, ns)},
    {.name = "sh", .flags = DD_SHORT | DD_COUNTED_PTR, .length_field = "ns", .offset = offsetof(Strip, sh)},
    {.name = "tag", .flags = DD_STRING | DD_POINTER, .offset = offsetof(Strip, tag)},
};
DD_TABLE g_mesh_members[] = {
    {.name = "n", .flags = DD_INT, .offset = offsetof(Mesh, n)},
    {.name = "strips", .flags = DD_RECORD | DD_COUNTED_PTR, .length_field = "n", .size = sizeof(Strip),
     .members = g_strip_members, .member_count = 7, .offset = offsetof(Mesh, strips)},
};
DD_TABLE g_mesh = {.name = "Mesh", .flags = DD_RECORD, .size = sizeof(Mesh), .members = g_mesh_members,
                   .member_count = 2};

// The fixed seed gives the same mesh in each run, so a failure can be repeated. The default of 12
// strips suits the tests that read the body many times; the read-ahead test asks for 400 to reach
// several megabytes.
void fill_mesh(Mesh* m, int strips = 12) {
  std::mt19937 rng(3);
  m->n = strips;  // 12: well past the first buffer
  m->strips = static_cast<Strip*>(getmem(m->n * static_cast<int>(sizeof(Strip))));
  for (int s = 0; s < m->n; ++s) {
    Strip& st = m->strips[s];
    // The last strip's arrays, past the first buffer, are longer than the
    // bytes a small read has at hand can account for: their counts are
    // checked against the file.
    st.nd = st.nf = s == m->n - 1 ? 20000 : 3000;
    st.ns = 1000;
    st.d = static_cast<double*>(getmem(st.nd * 8));
    st.fl = static_cast<float*>(getmem(st.nf * 4));
    st.sh = static_cast<int16_t*>(getmem(st.ns * 2));
    for (int i = 0; i < st.nd; ++i) {
      uint64_t u = (uint64_t(rng()) << 32) | rng();
      // Later conditions override earlier ones. The base value is a multiple of 1/64 up to 99999 /
      // 64 = 1562.484375, which a double holds exactly; at i = 35 the random bits of the i % 5
      // case are replaced by 1.0, and at i = 77 that in turn by element 76.
      double v = (rng() % 100000) / 64.0;                // three and four bytes
      if (i % 5 == 0) std::memcpy(&v, &u, 8);            // the long forms
      if (i % 7 == 0) v = 1.0;                           // a common value
      if (i % 11 == 0 && i) v = st.d[i - 1];             // runs
      // Random bits can form a NaN, which is replaced before it is stored; since runs copy stored
      // elements, none enters the array that way either.
      if (std::isnan(v)) v = 0.5;
      st.d[i] = v;
      // Two of every three floats are 1.0 or 0.0 by position, with the double's value mixed in: i
      // = 26 gives 1.0 because 26 % 3 is 2, while i = 13 takes v.
      st.fl[i] = i % 3 == 2 ? 1.0f : i % 13 == 0 ? static_cast<float>(v) : 0.0f;
    }
    // Every ninth short is far from zero, such as -2991 at i = 9, and the others are 0 to 15, so
    // small and larger numbers alternate.
    for (int i = 0; i < st.ns; ++i) st.sh[i] = static_cast<int16_t>(i % 9 == 0 ? -3000 + i : rng() % 16);
    // Strip 1 gets a text of 1000 letters, longer than many of the read sizes tried. The letter
    // wraps when there are many strips: at s = 159 the sum 97 + 159 = 256 becomes zero as a char,
    // and the text ends right after its first byte.
    std::string tag(s == 1 ? 1000 : 5, static_cast<char>('a' + s));
    tag[0] = static_cast<char>(0xE9);  // escaped first byte
    st.tag = static_cast<char*>(getmem(static_cast<int>(tag.size() + 1)));
    std::memcpy(st.tag, tag.c_str(), tag.size() + 1);
  }
}

// The count of strips and of doubles is asserted before the elements are touched, and a differing
// double is reported with its strip and index. A failed ASSERT leaves only this helper; the
// calling test goes on.
void expect_same_mesh(const Mesh& want, const Mesh& got) {
  ASSERT_EQ(got.n, want.n);
  for (int s = 0; s < want.n; ++s) {
    const Strip &w = want.strips[s], &g = got.strips[s];
    ASSERT_EQ(g.nd, w.nd);
    for (int i = 0; i < w.nd; ++i) ASSERT_EQ(dbits(g.d[i]), dbits(w.d[i])) << s << " " << i;
    EXPECT_EQ(std::memcmp(g.fl, w.fl, static_cast<size_t>(w.nf) * 4), 0) << s;
    EXPECT_EQ(std::memcmp(g.sh, w.sh, static_cast<size_t>(w.ns) * 2), 0) << s;
    EXPECT_STREQ(g.tag, w.tag);
  }
}

// A body of several megabytes in a whole file (no portion) is read ahead by
// the file's thread where threads are worth it: the records and the
// position after each body must be those of a read without the thread (the
// bytes read ahead past a body are dropped and read again for the next).
TEST_F(Ugc22Body, LargeBodyOfAWholeFileReadsTheSameAhead) {
  Rec r;
  fill(&r);
  Mesh m{};
  // 399 strips of 3000 doubles and a last one of 20000 make 1217000 doubles, besides the floats
  // and shorts.
  fill_mesh(&m, 400);
  write_binary("ahead.ugc", [&](ugc_file* f) {
    EXPECT_EQ(ugc_writestruct(f, 0, &g_mesh, &m, 0), 0);
    EXPECT_EQ(ugc_writestruct(f, 0, &g_rec, &r, 0), 0);
    EXPECT_EQ(ugc_writestruct(f, 0, &g_mesh, &m, 0), 0);
  });
  // Guards the premise of the test: if the mesh data ever packed into less than 8 MiB, the reads
  // below might no longer be large enough to involve the thread.
  ASSERT_GT(read_all(path_of("ahead.ugc")).size(), size_t(8) << 20);
  int64_t at[2][3] = {};
  bool threaded[2] = {};
  for (int mode : {UGC_THREAD_NEVER, UGC_THREAD_WHEN_WORTH}) {
    SCOPED_TRACE(mode);
    // Slot 0 keeps the results of the run without a thread and slot 1 those of the run that may
    // use one, so they can be compared after the loop.
    const int k = mode != UGC_THREAD_NEVER;
    int old = ugc_set_thread_mode(mode);
    Mesh a{}, c{};
    Rec b{};
    int rc = read_binary("ahead.ugc", [&](ugc_file* f) {
      int rc = ugc_readstruct(f, 1, &g_mesh, &a);
      at[k][0] = ugc_tell64(f);
      // Looked at while the file is still open, after the first large body, which is where a
      // reading thread would have been started.
      threaded[k] = f->ra_thread != nullptr;
      rc |= ugc_readstruct(f, 1, &g_rec, &b);
      at[k][1] = ugc_tell64(f);
      rc |= ugc_readstruct(f, 1, &g_mesh, &c);
      at[k][2] = ugc_tell64(f);
      return rc;
    });
    // The thread mode is not tied to a file, so the old one is put back before anything is
    // checked.
    ugc_set_thread_mode(old);
    EXPECT_EQ(rc, 0);
    expect_same_mesh(m, a);
    EXPECT_EQ(ugc_diff_structs(&g_rec, &r, &b, 1, 0), 0);
    expect_same_mesh(m, c);
    ugc_free_struct(&g_mesh, &a, 0);
    ugc_free_struct(&g_rec, &b, 0);
    ugc_free_struct(&g_mesh, &c, 0);
  }
  EXPECT_FALSE(threaded[0]);
  // A thread is expected only where threading is enabled and the machine reports at least two
  // hardware threads. Elsewhere both runs read without one, and the comparison of positions still
  // has to hold.
  EXPECT_EQ(threaded[1], thrIsThreadingEnabled() && std::thread::hardware_concurrency() >= 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(at[1][i], at[0][i]) << i;
  ugc_free_struct(&g_rec, &r, 0);
  ugc_free_struct(&g_mesh, &m, 0);
}

TEST_F(Ugc22Body, RecordsReadBackWhateverTheReadSize) {
  Rec r;
  fill(&r);
  Mesh m{};
  fill_mesh(&m);
  write_binary("sizes.ugc", [&](ugc_file* f) {
    EXPECT_EQ(ugc_writestruct(f, 0, &g_rec, &r, 0), 0);
    EXPECT_EQ(ugc_writestruct(f, 0, &g_mesh, &m, 0), 0);
    EXPECT_EQ(ugc_writestruct(f, 0, &g_rec, &r, 0), 0);
  });
  // The sizes of the reads behind the first buffer, which the open fills.
  int mode = ugc_set_thread_mode(0);
  // The sizes run from a single byte, which cuts any value longer than that, to 70001; odd sizes
  // such as 1023 and 4099 move the cuts through the data from one read to the next.
  for (int64_t size : {1, 2, 3, 7, 16, 17, 100, 1023, 4099, 70001}) {
    SCOPED_TRACE(size);
    Rec a{}, c{};
    Mesh back{};
    int rc = read_binary("sizes.ugc", [&](ugc_file* f) {
      int changed = 0;
      int64_t old = 0;
      // The size is changed after the open, so the bytes already buffered by the open are
      // unaffected and only the later reads use it.
      ugc_temp_set_buffer_size(f, size, &changed, &old);
      return ugc_readstruct(f, 1, &g_rec, &a) | ugc_readstruct(f, 1, &g_mesh, &back) |
             ugc_readstruct(f, 1, &g_rec, &c);
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ugc_diff_structs(&g_rec, &r, &a, 1, 0), 0);
    EXPECT_EQ(ugc_diff_structs(&g_rec, &r, &c, 1, 0), 0);
    expect_same_mesh(m, back);
    ugc_free_struct(&g_rec, &a, 0);
    ugc_free_struct(&g_rec, &c, 0);
    ugc_free_struct(&g_mesh, &back, 0);
  }
  ugc_set_thread_mode(mode);
  ugc_free_struct(&g_rec, &r, 0);
  ugc_free_struct(&g_mesh, &m, 0);
}

// A body read from a stream gives the same records however the stream's
// pieces fall: the reader takes one piece per read, so every value kind and
// every array's header is cut at every place, and arrays much larger than
// the bytes at hand are checked against the stream's size.
TEST_F(Ugc22Body, RecordsReadBackFromAStreamWhateverItsPieces) {
  Rec r;
  fill(&r);
  Mesh m{};
  fill_mesh(&m);
  const std::string bytes = write_binary("pieces.ugc", [&](ugc_file* f) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(ugc_writestruct(f, 0, &g_rec, &r, 0), 0);
      EXPECT_EQ(ugc_writestruct(f, 0, &g_mesh, &m, 0), 0);
    }
  });
  PieceStreamBinding binding;
  std::vector<size_t> pieces;
  // The run from 1 to 160 moves the cuts through each position of the short fields, and the sizes
  // added below sit on and beside powers of two, such as 4095, 4096 and 4097, where an off-by-one
  // at a buffer's end would show.
  for (size_t p = 1; p <= 160; ++p) pieces.push_back(p);
  for (size_t p : {255, 256, 257, 1000, 1599, 1600, 1601, 4095, 4096, 4097, 65536, 100000, 131071, 131072,
                   131073, 1 << 20})
    pieces.push_back(p);
  for (size_t piece : pieces) {
    SCOPED_TRACE(testing::Message() << "piece " << piece);
    PieceStream in{bytes, 0, piece};
    ugc_file* f = ugc_open_stream_input_on(u"mem", 7, &in, nullptr);
    ASSERT_NE(f, nullptr);
    int changed = 0;
    int64_t old = 0;
    // The buffer size is set to the piece size, so a read asks for no more than one piece.
    ugc_temp_set_buffer_size(f, static_cast<int64_t>(piece), &changed, &old);
    f->flags |= UGC_F_BINARY;
    int rc = 0;
    // Three pairs of records are read in a row, and the loop stops at the first failed status, so
    // the position reported below is where that read ended.
    for (int k = 0; k < 3 && rc == 0; ++k) {
      Rec a{};
      Mesh back{};
      rc = ugc_readstruct(f, 1, &g_rec, &a);
      if (rc == 0) rc = ugc_readstruct(f, 1, &g_mesh, &back);
      EXPECT_EQ(ugc_diff_structs(&g_rec, &r, &a, 1, 0), 0) << k;
      EXPECT_EQ(ugc_diff_structs(&g_mesh, &m, &back, 1, 0), 0) << k;
      ugc_free_struct(&g_rec, &a, 0);
      ugc_free_struct(&g_mesh, &back, 0);
    }
    EXPECT_EQ(rc, 0) << "stopped at byte " << ugc_tell64(f);
    f->flags &= ~UGC_F_BINARY;
    f->file = nullptr;  // the stream is this test's
    ugc_close(f);
    // Many piece sizes are tried, so the first one that fails ends the loop instead of repeating
    // the same failure for the rest; the two source records below are still freed.
    if (HasFailure()) break;
  }
  ugc_free_struct(&g_rec, &r, 0);
  ugc_free_struct(&g_mesh, &m, 0);
}

TEST_F(Ugc22Body, NullTopLevelPointerReadsBackAsNull) {
  write_binary("null.ugc", [&](ugc_file* f) {
    EXPECT_EQ(ugc_writestruct(f, 0, &g_rec_ptr, nullptr, 0), 0);
    Five five{5, {}};
    EXPECT_EQ(ugc_writestruct(f, 0, &g_five, &five, 0), 0);
  });
  int rc = read_binary("null.ugc", [&](ugc_file* f) {
    // The pointer starts as a value that is not null, so a reader that merely leaves it alone
    // fails the check below.
    Rec* p = reinterpret_cast<Rec*>(1);
    Five five{};
    int a = ugc_readstruct(f, 1, &g_rec_ptr, &p);
    EXPECT_EQ(p, nullptr);
    // Reading the next record shows that the null one took up exactly its own bytes.
    int b = ugc_readstruct(f, 1, &g_five, &five);
    EXPECT_EQ(five.v, 5);
    return a | b;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(Ugc22Body, UnknownAndChangedFieldsAreSkipped) {
  Rec r;
  fill(&r);
  write_binary("skip.ugc", [&](ugc_file* f) {
    EXPECT_EQ(ugc_writestruct(f, 0, &g_rec, &r, 0), 0);
    Five five{5, {}};
    EXPECT_EQ(ugc_writestruct(f, 0, &g_five, &five, 0), 0);
  });
  // A dictionary that knows only "c" (with another kind) and "fixed".
  DD_TABLE few[] = {
      {.name = "c", .flags = DD_DOUBLE, .offset = offsetof(Rec, d)},
      {.name = "fixed", .flags = DD_INT | DD_FIXED, .dims = {3}, .offset = offsetof(Rec, fixed)},
  };
  // Both names exist in the file, but "c" is declared with another kind and placed on d, and
  // "fixed" has room for three of the five stored elements. The other fields of the file are
  // unknown to this dictionary.
  DD_TABLE dd = {.name = "Rec", .flags = DD_RECORD, .size = sizeof(Rec), .members = few, .member_count = 2};
  int rc = read_binary("skip.ugc", [&](ugc_file* f) {
    Rec x;
    std::memset(&x, 0, sizeof x);
    // Marks in the record show where the reader wrote: d must keep 42.0, and fixed[3] its -5,
    // while fixed[0] to fixed[2] take the stored 7.
    x.d = 42.0;
    x.fixed[3] = -5;
    Five five{};
    int a = ugc_readstruct(f, 1, &dd, &x);
    EXPECT_EQ(x.d, 42.0);        // kind changed: skipped
    EXPECT_EQ(x.fixed[2], 7);
    EXPECT_EQ(x.fixed[3], -5);   // clamped to the declared room
    // The record behind the skipped fields must still be found, which fails if a skip consumed too
    // few or too many bytes.
    int b = ugc_readstruct(f, 1, &g_five, &five);
    EXPECT_EQ(five.v, 5);
    return a | b;
  });
  EXPECT_EQ(rc, 0);
  ugc_free_struct(&g_rec, &r, 0);
}

TEST_F(Ugc22Body, DamagedInputEndsInAStatus) {
  Rec r;
  fill(&r);
  std::string bytes = write_binary("dmg.ugc", [&](ugc_file* f) { EXPECT_EQ(ugc_writestruct(f, 0, &g_rec, &r, 0), 0); });
  ugc_free_struct(&g_rec, &r, 0);
  // The damage starts at the record itself, so the text lines that the open needs stay whole.
  size_t body = bytes.find(std::string("\xE0\x00Rec\x00", 6));
  ASSERT_NE(body, std::string::npos);
  size_t record_end = bytes.rfind("\n#END");  // the record's last byte stands before it
  ASSERT_NE(record_end, std::string::npos);
  // The position runs through the body to the end of the file; at cut equal to the size, the three
  // modes leave the file undamaged.
  for (size_t cut = body; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Mode 0 ends the file at the cut, mode 1 drops the one byte there, and mode 2 keeps the
    // length and changes that byte. An exclusive or with a number other than zero always alters
    // it.
    for (int mode = 0; mode < 3; ++mode) {
      std::string d = bytes.substr(0, cut);
      if (mode == 1 && cut < bytes.size()) d += bytes.substr(cut + 1);             // a byte lost
      if (mode == 2 && cut < bytes.size()) { d = bytes; d[cut] = static_cast<char>(0xFA ^ d[cut]); }
      write_all(path_of("dmg_cut.ugc"), d);
      ugc_set_error(0);
      Rec back{};
      int rc = read_binary("dmg_cut.ugc", [&](ugc_file* f) { return ugc_readstruct(f, 1, &g_rec, &back); });
      // Only a file that ends inside the record must give an error. A lost or changed byte can
      // still leave a readable record, so there the test asks only that the read returns and that
      // the result can be freed.
      if (mode == 0 && cut < record_end) { EXPECT_NE(rc, 0); }
      // The record is freed after failed reads too, so whatever the reader had allocated by then
      // must be left in a state that ugc_free_struct can walk.
      ugc_free_struct(&g_rec, &back, 0);
    }
  }
  ugc_set_error(0);
}

// Arrays of numbers are decoded into memory the heap hands out as it is:
// whatever stops a read, an element holds its value or zero, never what
// the heap left there.
struct Numbers {
  // n counts the doubles and m the shorts; a read that stops early may have filled one array and
  // not the other.
  int32_t n;
  double* v;
  int32_t m;
  int16_t* s;
};
DD_TABLE g_numbers_members[] = {
    {.name = "n", .flags = DD_INT, .offset = offsetof(Numbers, n)},
    {.name = "v", .flags = DD_DOUBLE | DD_COUNTED_PTR, .length_field = "n", .offset = offsetof(Numbers, v)},
    {.name = "m", .flags = DD_INT, .offset = offsetof(Numbers, m)},
    {.name = "s", .flags = DD_SHORT | DD_COUNTED_PTR, .length_field = "m", .offset = offsetof(Numbers, s)},
};
DD_TABLE g_numbers = {.name = "Numbers", .flags = DD_RECORD, .size = sizeof(Numbers),
                      .members = g_numbers_members, .member_count = 4};

// Fills new memory with 0xAB, so an element the reader never wrote shows as 0xABAB repeated
// instead of a zero that the heap happened to hold.
void* dirty_alloc(size_t n) {
  void* p = malloc(n);
  if (p) std::memset(p, 0xAB, n);
  return p;
}

// A run of equal values is a few bytes in the body, however long: the
// reader takes the array as the writer wrote it (the edge words of a large
// converted mesh are such a run).
TEST_F(Ugc22Body, LongRunsOfEqualValuesReadBack) {
  for (int count : {1000, 80000, 3000000}) {
    SCOPED_TRACE(count);
    Numbers w{count, static_cast<double*>(getmem(count * 8)), 1, static_cast<int16_t*>(getmem(2))};
    for (int k = 0; k < count; ++k) w.v[k] = -1.0;
    // The different last value ends the run inside the array, so the reader has to leave the
    // repeat at the right element: with count 1000, elements 0 to 998 are -1.0 and element 999 is
    // 2.0.
    w.v[count - 1] = 2.0;
    w.s[0] = 7;
    std::string bytes = write_binary("run.ugc", [&](ugc_file* f) {
      EXPECT_EQ(ugc_writestruct(f, 0, &g_numbers, &w, 0), 0);
    });
    // At the largest count the doubles take 24000000 bytes in memory, so a file this small leaves
    // the reader far fewer bytes than the count alone would suggest, and the read must accept it.
    EXPECT_LT(bytes.size(), 4096u) << "the run is a repeat token";
    Numbers back{};
    ugc_set_error(0);
    EXPECT_EQ(read_binary("run.ugc", [&](ugc_file* f) { return ugc_readstruct(f, 1, &g_numbers, &back); }), 0);
    ASSERT_EQ(back.n, count);
    ASSERT_NE(back.v, nullptr);
    EXPECT_EQ(back.v[count / 2], -1.0);
    EXPECT_EQ(back.v[count - 1], 2.0);
    ugc_free_struct(&g_numbers, &w, 0);
    ugc_free_struct(&g_numbers, &back, 0);
  }
}

TEST_F(Ugc22Body, ArraysCutAnywhereHoldValuesOrZero) {
  constexpr int kDoubles = 300, kShorts = 700;
  // Integer division gives runs of five: elements 0 to 4 are 0.5 and 5 to 9 are 1.5. Neither this
  // nor the shorts below, which lie between 1 and 50, is ever zero, so a zero found later can only
  // be an element that was not read.
  auto value = [](int k) { return (k / 5) + 0.5; };  // runs of repeats
  auto shortv = [](int k) { return static_cast<int16_t>((k / 7) % 50 + 1); };
  Numbers w{kDoubles, static_cast<double*>(getmem(kDoubles * 8)), kShorts,
            static_cast<int16_t*>(getmem(kShorts * 2))};
  for (int k = 0; k < kDoubles; ++k) w.v[k] = value(k);
  for (int k = 0; k < kShorts; ++k) w.s[k] = shortv(k);
  std::string bytes = write_binary("num.ugc", [&](ugc_file* f) {
    EXPECT_EQ(ugc_writestruct(f, 0, &g_numbers, &w, 0), 0);
  });
  ugc_free_struct(&g_numbers, &w, 0);
  size_t body = bytes.find(std::string("\xE0\x00Numbers\x00", 10));
  ASSERT_NE(body, std::string::npos);
  // Only allocation is replaced; realloc and free remain the C library's, which fits because
  // dirty_alloc takes its blocks from malloc.
  MemSystemHeap old = mem_set_system_heap({&dirty_alloc, &realloc, &free});
  for (size_t cut = body; cut <= bytes.size(); ++cut) {
    for (int flip = 0; flip < 2; ++flip) {
      SCOPED_TRACE(testing::Message() << cut << (flip ? " flipped" : " cut"));
      std::string d = bytes.substr(0, cut);
      if (flip && cut < bytes.size()) {
        d = bytes;
        d[cut] = static_cast<char>(0x5A ^ d[cut]);
      }
      write_all(path_of("num_cut.ugc"), d);
      ugc_set_error(0);
      Numbers back{};
      // The status is not checked, since some changes still leave a readable body; this test is
      // about what the arrays hold afterwards.
      read_binary("num_cut.ugc", [&](ugc_file* f) { return ugc_readstruct(f, 1, &g_numbers, &back); });
      // A changed byte can alter the count that was read, so the loop is also bounded by the
      // number of elements written, and a null array is skipped.
      for (int k = 0; back.v && k < std::min(back.n, kDoubles); ++k) {
        ASSERT_NE(dbits(back.v[k]), 0xABABABABABABABABull) << k;
        // After a plain cut, an element is the written value or zero. A changed byte may decode to
        // some other number, so in that case only the fill pattern is ruled out.
        if (!flip) { ASSERT_TRUE(back.v[k] == value(k) || dbits(back.v[k]) == 0) << k; }
      }
      for (int k = 0; back.s && k < std::min(back.m, kShorts); ++k) {
        ASSERT_NE(static_cast<uint16_t>(back.s[k]), 0xABABu) << k;
        if (!flip) { ASSERT_TRUE(back.s[k] == shortv(k) || back.s[k] == 0) << k; }
      }
      ugc_free_struct(&g_numbers, &back, 0);
    }
  }
  mem_set_system_heap(old);
  ugc_set_error(0);
}

TEST_F(Ugc22Body, ForgedShapesAndIdsAreRefused) {
  // The body is a string object with an explicit length because the bytes contain zeros.
  struct Case {
    const char* what;
    std::string body;
  };
  const Case kCases[] = {
      {"undeclared field id", std::string("\xE0\x00R\x00\xE2\xF7\x09\x05\xF1", 10)},
      {"huge shape", std::string("\xE0\x00R\x00\xE2\xE0\x01" "a\x00\xFA\x04\xEB\xFF\xFF\xFF\xFF\xEB\xFF\xFF\xFF\xFF"
                                 "\xEB\xFF\xFF\xFF\xFF\xEB\xFF\xFF\xFF\xFF\x07\xF1", 31)},
      {"run past the shape", std::string("\xE0\x00R\x00\xE2\xE0\x01" "a\x00\xF8\x05\x07\xE7\x09\xF1", 15)},
      {"no record token", std::string("\xE0\x00R\x00\x05\xF1", 6)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string file = write_binary("forge.ugc", [](ugc_file*) {});
    size_t at = file.find("\n", file.find("\n") + 1);
    write_all(path_of("forge2.ugc"), file + c.body);
    ugc_set_error(0);
    // The record starts as zeros and must still be zeros after the refusal, so no element from a
    // rejected body may have been stored.
    Five x{};
    int rc = read_binary("forge2.ugc", [&](ugc_file* f) { return ugc_readstruct(f, 1, &g_arr, &x); });
    (void)at;
    EXPECT_NE(rc, 0);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(x.a[k], 0);
  }
  ugc_set_error(0);
}

TEST_F(Ugc22Body, StructDataSizeAddsTheValuesAWriteWouldWalk) {
  // A list seen from outside: the head is reached through a pointer, and the next pointers come
  // from the shared link rows.
  DD_TABLE list = {.name = "Link", .flags = DD_RECORD | DD_POINTER, .size = sizeof(Link),
                   .members = g_link_members, .member_count = 2};
  // The nodes are local and declared from the tail, so each can take the address of the one after
  // it; nothing here is to be freed.
  Link c{3, nullptr}, b{2, &c}, a{1, &b};
  Five five{5, {1, 2, 3, 4, 5}};
  const struct Case {
    const char* what;
    DD_TABLE* dd;
    void* data;
    int64_t size;
  } kCases[] = {{"one int", &g_five, &five, 4}, {"five ints", &g_arr, &five, 20},
                {"a list of three", &list, &a, 12}, {"a null record", &list, nullptr, 0}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    // Starting at -1 shows that the size is set even when the answer is 0, as for the null record.
    // The list counts its three ids, 3 * 4 = 12, and not the pointers between them.
    int64_t size = -1;
    EXPECT_EQ(ugc22_struct_data_size(nullptr, 0, k.dd, k.data, nullptr, &size), 0);
    EXPECT_EQ(size, k.size);
  }
}

int g_hook_calls = 0;
// A hook for ugc_write_struct_file that counts its calls and selects body mode 0, whose text form
// holds the line "1 v 5" that the test looks for. Its 0 lets the write go on.
int named_body(ugc_file* f) {
  ++g_hook_calls;
  f->body_mode = 0;
  return 0;
}

TEST_F(Ugc22Body, StructFilesGoToANewFileOrStandardOutput) {
  Five five{5, {}};
  std::u16string p = wide(path_of("struct_file.ugc"));
  g_hook_calls = 0;
  ASSERT_EQ(ugc_write_struct_file(p.c_str(), &g_five, &five, named_body), 0);
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_NE(read_all(path_of("struct_file.ugc")).find("1 v 5\n"), std::string::npos);
  testing::internal::CaptureStdout();
  int rc = ugc_write_struct_file(nullptr, &g_five, &five, named_body);
  // Text still in the stdio buffer has to be flushed before the capture ends, or it would be
  // missing from the captured string.
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("1 v 5\n"), std::string::npos) << out;
  std::printf("%s", "");  // standard output is still open
  EXPECT_NE(std::fflush(stdout), EOF);
  // The directory does not exist, so the file cannot be created and the answer is 13 instead of 0.
  EXPECT_EQ(ugc_write_struct_file(u"/nonexistent-dir/x.ugc", &g_five, &five, nullptr), 13);
}

// The records being read are listed under the debug code that keeps them.
int g_seen_depth = 0;
std::string g_listing;
// Installed as an after_alloc hook, so it runs in the middle of a read, while the records around
// the allocation are still on the stack. It keeps the depth and the printed listing for the test
// to check once the read is over.
int note_depth(void*, DD_TABLE*, ugc_file*, int) {
  g_seen_depth = ugc_read_stack_depth();
  testing::internal::CaptureStdout();
  ugc_dump_read_stack();
  g_listing = testing::internal::GetCapturedStdout();
  return 0;
}

TEST_F(Ugc22Body, ReadStackNamesTheRecordsBeingRead) {
  // The hook goes into local copies of the dictionaries, because the global ones are shared with
  // the other tests.
  DD_TABLE pt_members[2] = {g_pt_members[0], g_pt_members[1]};
  DD_TABLE rec_members[sizeof g_rec_members / sizeof g_rec_members[0]];
  std::memcpy(rec_members, g_rec_members, sizeof rec_members);
  DD_TABLE rec = g_rec;
  rec.members = rec_members;
  // The row to change is found by the table it points to. Only that row gets the hook, so the
  // listing is taken when pts is allocated and shows the path "Rec", " pts".
  for (DD_TABLE& m : rec_members)
    if (m.members == g_pt_members) {
      m.members = pt_members;
      m.name = "pts";
      m.after_alloc = note_depth;
    }
  Rec r;
  fill(&r);
  std::string file = write_binary("stack.ugc", [&](ugc_file* f) { EXPECT_EQ(ugc_writestruct(f, 0, &rec, &r, 0), 0); });
  // The debug code is on for the first pass only; the call at the end of the loop body puts the
  // saved code back. The second pass must then see depth 0 from the same hook, since the stack is
  // not kept without the code.
  int saved = dbg_code_set(UGC_DEBUG_READ_STACK);
  for (int pass = 0; pass < 2; ++pass) {
    g_seen_depth = 0;
    g_listing.clear();
    Rec back{};
    ugc_set_error(0);
    int rc = read_binary("stack.ugc", [&](ugc_file* f) { return ugc_readstruct(f, 1, &rec, &back); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(g_seen_depth, pass == 0 ? 2 : 0);
    if (pass == 0) { EXPECT_EQ(g_listing, "Rec\n pts\n"); }
    // The depth has to return to 0 after each read, otherwise a later listing would begin with
    // records that are no longer being read.
    EXPECT_EQ(ugc_read_stack_depth(), 0);
    ugc_free_struct(&rec, &back, 0);
    dbg_code_set(saved);
  }
  ugc_free_struct(&g_rec, &r, 0);
}

}  // namespace
