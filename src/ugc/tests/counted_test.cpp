// Arrays counted by a length member, read from files whose length
// disagrees with the array: after a read the length never claims more
// elements than were allocated, so freeing, writing and comparing the
// record stay inside its blocks (the table runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_reason.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_text.h"
#include "ugc/ugc_walk.h"
#include "ugc_test_util.h"

using namespace ugctest;

namespace {

struct Strip {
  int32_t id;
  char* tag;  // owns memory: elements past a length must not be lost
};

struct Mesh {
  int32_t n;
  Strip* strips;  // counted by n
};

DD_TABLE g_strip_members[] = {
    {.name = "id", .flags = DD_INT, .default_text = "0", .offset = offsetof(Strip, id)},
    {.name = "tag", .flags = DD_STRING | DD_POINTER, .default_text = "NULL", .offset = offsetof(Strip, tag)},
};

// The reader's dictionary: the length right before its array, as the
// writers skip it.
DD_TABLE g_mesh_members[] = {
    {.name = "n", .flags = DD_INT, .default_text = "0", .offset = offsetof(Mesh, n)},
    {.name = "strips", .flags = DD_RECORD | DD_COUNTED_PTR, .length_field = "n", .size = sizeof(Strip),
     .members = g_strip_members, .member_count = 2, .offset = offsetof(Mesh, strips)},
};
DD_TABLE g_mesh = {.name = "Mesh", .flags = DD_RECORD, .size = sizeof(Mesh), .members = g_mesh_members,
                   .member_count = 2};

// Writers' dictionaries of other field orders: the array with a shape of
// its own (three elements), the length written as a plain field before or
// after it, with whatever value the record holds.
constexpr int kShape = 3;
DD_TABLE g_strips_fixed = {.name = "strips", .flags = DD_RECORD | DD_FIXED_PTR, .dims = {kShape},
                           .size = sizeof(Strip), .members = g_strip_members, .member_count = 2,
                           .offset = offsetof(Mesh, strips)};
DD_TABLE g_n_plain = {.name = "n", .flags = DD_INT, .offset = offsetof(Mesh, n)};
DD_TABLE g_before_members[] = {g_n_plain, g_strips_fixed};
DD_TABLE g_after_members[] = {g_strips_fixed, g_n_plain};
DD_TABLE g_write_before = {.name = "Mesh", .flags = DD_RECORD, .size = sizeof(Mesh),
                           .members = g_before_members, .member_count = 2};
DD_TABLE g_write_after = {.name = "Mesh", .flags = DD_RECORD, .size = sizeof(Mesh),
                          .members = g_after_members, .member_count = 2};

char* text_of(const char* s) {
  char* t = static_cast<char*>(getmem(static_cast<int>(std::strlen(s) + 1)));
  std::strcpy(t, s);
  return t;
}

void fill(Mesh* m, int32_t n) {
  m->n = n;
  m->strips = static_cast<Strip*>(getmem(kShape * sizeof(Strip)));
  const char* tags[kShape] = {"a", "b", "c"};
  for (int i = 0; i < kShape; ++i) m->strips[i] = {i + 1, text_of(tags[i])};
}

void free_filled(Mesh* m) {
  for (int i = 0; i < kShape; ++i) rlsmem(m->strips[i].tag);
  rlsmem_and_null(&m->strips);
}

ugc_file* open_output(const std::string& name, int release, bool binary) {
  ugc_set_next_body_mode(0);
  std::u16string p = wide(path_of(name));
  ugc_file* f = ugc_open_output(p.c_str(), 7, release, nullptr, nullptr, nullptr);
  EXPECT_NE(f, nullptr);
  if (f && binary) {
    ugc_put_text(f, "0 binary\n");  // the input open stops behind the first record line
    f->flags |= UGC_F_BINARY;
  }
  return f;
}

void close_output(ugc_file* f, bool binary) {
  if (binary) {
    f->flags &= ~UGC_F_BINARY;
    ugc_put_text(f, "\n");
  }
  EXPECT_EQ(ugc_close_write(f), 0);
}

void write_record(const std::string& name, int release, bool binary, DD_TABLE* dd, void* m) {
  ugc_file* f = open_output(name, release, binary);
  if (!f) return;
  EXPECT_EQ(ugc_writestruct(f, 0, dd, m, 0), 0);
  close_output(f, binary);
}

// The file's first record into out; the read's status.
int read_record(const std::string& name, bool binary, Mesh* out) {
  std::u16string p = wide(path_of(name));
  ugc_set_error(0);
  ugc_file* f = ugc_open_input(p.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
  if (!f) return -1;
  const char* first = nullptr;
  int rc = ugc_read_level_line(f, 0, &first);
  if (rc == 0) {
    if (binary) f->flags |= UGC_F_BINARY;
    rc = ugc_readstruct(f, 1, &g_mesh, out);
    f->flags &= ~UGC_F_BINARY;
  }
  ugc_close(f);
  return rc;
}

std::u16string wide_path(const std::string& name) { return wide(path_of(name)); }

int64_t blocks_in_use() {
  int64_t blocks = 0;
  mem_get_stats(&blocks, nullptr, nullptr, nullptr);
  return blocks;
}

class Counted : public ::testing::Test {
 protected:
  void SetUp() override {
    ugc_startup();
    ugc_set_error(0);
  }
};

// One write and read of each body first: what the layer keeps for the
// process (tables, buffers) is not counted as a record's.
void warm_up() {
  for (bool binary : {false, true}) {
    Mesh m{};
    fill(&m, kShape);
    write_record("warm.ugc", 1268, binary, &g_mesh, &m);
    free_filled(&m);
    Mesh back{};
    EXPECT_EQ(read_record("warm.ugc", binary, &back), 0);
    ugc_free_struct(&g_mesh, &back, 0);
  }
}

TEST_F(Counted, ALengthNeverClaimsMoreThanItsArrayHolds) {
  enum Length { kEqual = kShape, kSmaller = 1, kLarger = 5 };
  warm_up();
  for (bool binary : {false, true}) {
    for (int release : {27, 28, 1268}) {
      for (bool before : {true, false}) {
        for (int length : {kEqual, kSmaller, kLarger}) {
          const std::string what = std::string(binary ? "binary" : "text") + " release " +
                                   std::to_string(release) + (before ? ", length before" : ", length after") +
                                   " = " + std::to_string(length);
          SCOPED_TRACE(what);
          // Text files of release 27 and older keep the length the file
          // gives; later ones, and binary bodies, take the array's shape at
          // the array. A length read after it is the file's.
          const bool shape_sets = before && (binary || release > 27);
          const int want_length = shape_sets ? kShape : (length < kShape ? length : kShape);
          const int want_status = !shape_sets && length > kShape ? UGC_E_DAMAGED : 0;

          Mesh src{};
          fill(&src, length);
          write_record("counted.ugc", release, binary, before ? &g_write_before : &g_write_after, &src);
          free_filled(&src);

          const int64_t blocks = blocks_in_use();
          zizReasonClear();
          Mesh back{};
          EXPECT_EQ(read_record("counted.ugc", binary, &back), want_status);
          EXPECT_EQ(back.n, want_length);
          if (want_status) {
            EXPECT_NE(std::string(zizReason()).find("Mesh: its n says 5 elements where strips has 3"),
                      std::string::npos)
                << zizReason();
          } else {
            ASSERT_NE(back.strips, nullptr);
            for (int i = 0; i < back.n; ++i) {
              EXPECT_EQ(back.strips[i].id, i + 1);
              ASSERT_NE(back.strips[i].tag, nullptr);
              EXPECT_EQ(back.strips[i].tag[0], "abc"[i]);
            }
          }
          // The record read is written again (both bodies) and reads back
          // the same; freeing it leaves no block of the read behind.
          for (bool again_binary : {false, true}) {
            write_record("again.ugc", 1268, again_binary, &g_mesh, &back);
            Mesh copy{};
            EXPECT_EQ(read_record("again.ugc", again_binary, &copy), 0);
            EXPECT_EQ(copy.n, back.n);
            EXPECT_EQ(ugc_diff_structs(&g_mesh, &back, &copy, 1, 0), 0);
            ugc_free_struct(&g_mesh, &copy, 0);
          }
          Mesh dup{};
          EXPECT_EQ(ugc_copystruct(&back, nullptr, &g_mesh, &dup), 0);
          EXPECT_EQ(ugc_diff_structs(&g_mesh, &back, &dup, 1, 0), 0);
          ugc_free_struct(&g_mesh, &dup, 0);
          ugc_free_struct(&g_mesh, &back, 0);
          EXPECT_EQ(blocks_in_use(), blocks);
        }
      }
    }
  }
}

// Bodies written by hand: the length after its array, or in a file of
// release 27, fails damaged or reads with agreeing counts.
TEST_F(Counted, HandWrittenTextBodies) {
  const struct Case {
    const char* what;
    int release;
    const char* body;
    int status;
    int n;       // the length afterwards
    int last_id; // of the last element, when read
  } kCases[] = {
      {"a length after its array", 1268,
       "1 strips [1]\n2 strips \n3 id 7\n3 tag x\n1 n 100000\n", UGC_E_DAMAGED, 1, 0},
      {"a length before its array in release 27", 27,
       "1 n 100000\n1 strips [1]\n2 strips \n3 id 7\n3 tag x\n", UGC_E_DAMAGED, 1, 0},
      {"release 27 without a shape: the length sizes the array", 27,
       "1 n 2\n1 strips \n2 strips \n3 id 7\n2 strips \n3 id 8\n", 0, 2, 8},
      {"the shape wins over an earlier length", 1268,
       "1 n 100000\n1 strips [2]\n2 strips \n3 id 7\n2 strips \n3 id 8\n", 0, 2, 8},
      {"a negative length", 1268, "1 strips [1]\n2 strips \n3 id 7\n1 n -4\n", UGC_E_DAMAGED, 1, 0},
      {"a length without its array", 1268, "1 n 4\n", UGC_E_DAMAGED, 0, 0},
      {"the array given twice", 1268,
       "1 strips [2]\n2 strips \n3 tag x\n2 strips \n3 tag y\n1 strips [1]\n2 strips \n3 id 8\n", 0, 1, 8},
  };
  warm_up();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    write_all(path_of("hand.ugc"), "#UGC:2 NEUTRAL " + std::to_string(c.release) +
                                       " 540 0 0 0 0 0 0 00000000 \\\n#-END_OF_UGC_HEADER\n#Vyk/hand\n0 Mesh \n" +
                                       c.body + "#END_OF_UGC\n");
    const int64_t blocks = blocks_in_use();
    Mesh back{};
    EXPECT_EQ(read_record("hand.ugc", false, &back), c.status);
    EXPECT_EQ(back.n, c.n);
    if (c.last_id) {
      ASSERT_NE(back.strips, nullptr);
      EXPECT_EQ(back.strips[c.n - 1].id, c.last_id);
    }
    write_record("again.ugc", 1268, false, &g_mesh, &back);
    ugc_free_struct(&g_mesh, &back, 0);
    EXPECT_EQ(blocks_in_use(), blocks);
  }
}

// Arrays in place and through a pointer with a room of their own: a shape
// past the room is read as far as the room goes, in both bodies; a length
// past it fails damaged and is cut to the room.
struct Room {
  int32_t k;
  int32_t vals[4];  // counted by k, in place
  int32_t j;
  int32_t* more;  // counted by j, room 2
};
DD_TABLE g_room_members[] = {
    {.name = "k", .flags = DD_INT, .default_text = "0", .offset = offsetof(Room, k)},
    {.name = "vals", .flags = DD_INT | DD_COUNTED, .dims = {4}, .length_field = "k", .offset = offsetof(Room, vals)},
    {.name = "j", .flags = DD_INT, .default_text = "0", .offset = offsetof(Room, j)},
    {.name = "more", .flags = DD_INT | DD_ROOM_PTR, .dims = {2}, .length_field = "j", .offset = offsetof(Room, more)},
};
DD_TABLE g_room = {.name = "Room", .flags = DD_RECORD, .size = sizeof(Room), .members = g_room_members,
                   .member_count = 4};
// Writes shapes larger than the rooms.
DD_TABLE g_wide_members[] = {
    {.name = "vals", .flags = DD_INT | DD_FIXED_PTR, .dims = {6}, .offset = offsetof(Room, more)},
    {.name = "more", .flags = DD_INT | DD_FIXED_PTR, .dims = {6}, .offset = offsetof(Room, more)},
    {.name = "k", .flags = DD_INT, .offset = offsetof(Room, k)},
};

TEST_F(Counted, ArraysWithARoomOfTheirOwn) {
  for (bool binary : {false, true}) {
    for (int k : {3, 9}) {
      SCOPED_TRACE(std::string(binary ? "binary" : "text") + " k = " + std::to_string(k));
      Room src{};
      src.k = k;
      src.more = static_cast<int32_t*>(getmem(6 * 4));
      for (int i = 0; i < 6; ++i) src.more[i] = 10 + i;
      DD_TABLE wide = {.name = "Room", .flags = DD_RECORD, .size = sizeof(Room), .members = g_wide_members,
                       .member_count = 3};
      ugc_file* f = open_output("room.ugc", 1268, binary);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(ugc_writestruct(f, 0, &wide, &src, 0), 0);
      close_output(f, binary);
      rlsmem_and_null(&src.more);

      std::u16string p = wide_path("room.ugc");
      ugc_set_error(0);
      ugc_file* r = ugc_open_input(p.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(r, nullptr);
      const char* first = nullptr;
      ASSERT_EQ(ugc_read_level_line(r, 0, &first), 0);
      if (binary) r->flags |= UGC_F_BINARY;
      Room back{};
      EXPECT_EQ(ugc_readstruct(r, 1, &g_room, &back), k > 4 ? UGC_E_DAMAGED : 0);
      r->flags &= ~UGC_F_BINARY;
      ugc_close(r);
      EXPECT_EQ(back.k, k > 4 ? 4 : k);
      EXPECT_EQ(back.vals[3], 13);
      EXPECT_EQ(back.j, 2);
      ASSERT_NE(back.more, nullptr);
      EXPECT_EQ(back.more[1], 11);
      write_record("again.ugc", 1268, binary, &g_room, &back);
      ugc_free_struct(&g_room, &back, 0);
    }
  }
}

}  // namespace
