// Data files on several threads at once: the walks keep what they remember
// with the file, never in the shared dictionaries or in process-wide
// writer state, so files written side by side are the bytes a lone writer
// gives and reads side by side see their own records. Run under
// ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_walk.h"
#include "ugc_test_util.h"

using namespace ugctest;

namespace {

struct Shape {
  int32_t kind;  // 1 circle, 2 box
  double size[3];
};

struct Part {
  int32_t id;
  double scale;
  char name[16];
  int16_t n;
  int32_t* values;
  Shape* shapes;  // expandable array
  Shape* main;    // variant by kind
};

std::atomic<int> g_prepares{0};
void count_prepare(DD_TABLE*, ugc_file*) { g_prepares.fetch_add(1); }

DD_TABLE g_circle_members[] = {
    {.name = "kind", .flags = DD_INT, .default_text = "0", .offset = offsetof(Shape, kind)},
    {.name = "radius", .flags = DD_DOUBLE, .default_text = "0.0", .offset = offsetof(Shape, size)},
};
DD_TABLE g_box_members[] = {
    {.name = "kind", .flags = DD_INT, .default_text = "0", .offset = offsetof(Shape, kind)},
    {.name = "size", .flags = DD_DOUBLE | DD_FIXED, .default_text = "0.0", .dims = {3},
     .offset = offsetof(Shape, size)},
};
DD_TABLE g_shapes[] = {
    {.name = "(circle)", .flags = DD_RECORD | DD_POINTER, .size = sizeof(Shape),
     .members = g_circle_members, .member_count = 2},
    {.name = "(box)", .flags = DD_RECORD | DD_POINTER, .size = sizeof(Shape),
     .members = g_box_members, .member_count = 2},
};
DD_TABLE* choose_shape(void* data, void*) {
  if (!data) return nullptr;
  int kind = static_cast<Shape*>(data)->kind;
  return kind == 1 ? &g_shapes[0] : kind == 2 ? &g_shapes[1] : nullptr;
}
DD_TABLE g_part_members[] = {
    {.name = "id", .flags = DD_INT, .default_text = "0", .offset = offsetof(Part, id)},
    {.name = "scale", .flags = DD_DOUBLE, .default_text = "1.0", .offset = offsetof(Part, scale)},
    {.name = "name", .flags = DD_STRING | DD_FIXED, .default_text = "", .dims = {16},
     .offset = offsetof(Part, name)},
    {.name = "n", .flags = DD_SHORT, .default_text = "0", .offset = offsetof(Part, n)},
    {.name = "values", .flags = DD_INT | DD_COUNTED_PTR, .length_field = "n",
     .offset = offsetof(Part, values)},
    {.name = "shapes", .flags = DD_RECORD | DD_XAR, .dims = {4}, .size = sizeof(Shape),
     .members = g_box_members, .member_count = 2, .offset = offsetof(Part, shapes)},
    {.name = "main", .flags = DD_RECORD | DD_POINTER | DD_VARIANT, .size = sizeof(Shape),
     .members = g_shapes, .member_count = 2, .chooser = choose_shape, .offset = offsetof(Part, main)},
};
DD_TABLE g_part = {.name = "Part", .flags = DD_RECORD | DD_PREPARE_ONCE, .size = sizeof(Part),
                   .members = g_part_members, .member_count = 7, .prepare = count_prepare};

void fill(Part* p, int seed) {
  std::memset(p, 0, sizeof *p);
  p->id = seed;
  p->scale = 0.1 * seed;
  std::snprintf(p->name, sizeof p->name, "part %d", seed);
  p->n = static_cast<int16_t>(3 + seed % 5);
  p->values = static_cast<int32_t*>(getmem(p->n * 4));
  for (int i = 0; i < p->n; ++i) p->values[i] = seed * 10 + i / 2;
  p->shapes = static_cast<Shape*>(xar_alloc(0, sizeof(Shape), 4));
  for (int i = 0; i < 200; ++i) {
    Shape s{2, {i * 0.5, -seed * 1.0, i / 3.0}};
    XAR_APPEND(&p->shapes, 1, &s);
  }
  p->main = static_cast<Shape*>(getmem(sizeof(Shape)));
  *p->main = Shape{1 + seed % 2, {seed * 0.25, 1, 2}};
}

// A file of every body form: numbered and named text records, and binary
// and compressed portions.
void write_part_file(const std::string& path, int seed) {
  Part p;
  fill(&p, seed);
  std::u16string w = wide(path);
  ugc_set_next_body_mode(seed % 2);
  ugc_file* f = ugc_open_output(w.c_str(), 4, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ugc_writestruct(f, 0, &g_part, &p, 0), 0);
  EXPECT_EQ(ugc_writestruct(f, 0, &g_part, &p, 0), 0);
  EXPECT_EQ(ugc_write_tagstruct(f, u"PartBin", &g_part, &p, UGC_TAG_BINARY | UGC_TAG_NO_COMPRESS), 0);
  EXPECT_EQ(ugc_write_tagstruct(f, u"PartZ", &g_part, &p, UGC_TAG_COMPRESS), 0);
  EXPECT_EQ(ugc_close_write(f), 0);
  ugc_free_struct(&g_part, &p, 0);
}

// Reads the portions back and compares them with the record they were
// written from; false on the first difference.
bool read_part_file(const std::string& path, int seed) {
  Part want;
  fill(&want, seed);
  std::u16string w = wide(path);
  ugc_file* f = ugc_open_input(w.c_str(), 4, nullptr, nullptr, nullptr, nullptr);
  bool same = f != nullptr;
  for (const char16_t* tag : {u"PartBin", u"PartZ"}) {
    if (!same) break;
    Part back{};
    ugc_set_error(0);
    same = ugc_read_tagstruct(f, &g_part, tag, &back) == 0 &&
           ugc_diff_structs(&g_part, &want, &back, 1, 0) == 0;
    ugc_free_struct(&g_part, &back, 0);
  }
  if (f) ugc_close(f);
  ugc_free_struct(&g_part, &want, 0);
  return same;
}

TEST(DataFileThreads, TwoReadAndTwoWriteAtOnce) {
  ugc_startup();
  // The memory manager locks (the table's threads row runs), as when the
  // background worker runs.
  constexpr int kRounds = 12;
  // Nothing has opened a file yet: the threads meet the first set-ups of
  // the layers below too (the language mode, among others).
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  auto start_together = [&] {
    ready.fetch_add(1);
    while (ready.load() < 4) std::this_thread::yield();
  };
  std::vector<std::string> written(2);
  auto writer = [&](int w) {
    start_together();
    for (int r = 0; r < kRounds; ++r) write_part_file(path_of("writer" + std::to_string(w) + ".ugc"), w);
    written[w] = read_all(path_of("writer" + std::to_string(w) + ".ugc"));
  };
  auto reader = [&](int r) {
    const int seed = 2 + r;
    const std::string path = path_of("reader" + std::to_string(r) + ".ugc");
    write_part_file(path, seed);  // before the others start: its own file to read
    start_together();
    for (int i = 0; i < kRounds; ++i)
      if (!read_part_file(path, seed)) failures.fetch_add(1);
  };
  std::vector<std::thread> threads;
  threads.emplace_back(writer, 0);
  threads.emplace_back(writer, 1);
  threads.emplace_back(reader, 0);
  threads.emplace_back(reader, 1);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // The files written side by side are those a lone writer gives.
  for (int w = 0; w < 2; ++w) {
    SCOPED_TRACE(w);
    std::string path = path_of("writer" + std::to_string(w) + ".ugc");
    write_part_file(path, w);
    EXPECT_FALSE(written[w].empty());
    EXPECT_EQ(written[w], read_all(path));
    EXPECT_TRUE(read_part_file(path, w));
  }
}

// A member whose record is one of several alternatives is copied, compared
// and freed through the alternative that describes it.
TEST(DataFileVariants, CopyCompareAndFreeFollowTheAlternative) {
  for (int seed : {0, 1}) {  // a box, a circle
    SCOPED_TRACE(seed);
    Part p;
    fill(&p, seed);
    Part c{};
    ASSERT_EQ(ugc_copystruct(&p, nullptr, &g_part, &c), 0);
    ASSERT_NE(c.main, nullptr);
    EXPECT_NE(c.main, p.main);
    EXPECT_EQ(c.main->kind, p.main->kind);
    EXPECT_EQ(ugc_diff_structs(&g_part, &p, &c, 1, 0), 0);
    c.main->size[0] += 1;
    EXPECT_NE(ugc_diff_structs(&g_part, &p, &c, 1, 0), 0);
    c.main->size[0] -= 1;
    c.main->kind = p.main->kind == 1 ? 2 : 1;
    EXPECT_NE(ugc_diff_structs(&g_part, &p, &c, 1, 0), 0);
    ugc_free_struct(&g_part, &p, 0);
    ugc_free_struct(&g_part, &c, 0);
  }
}

// A once-per-generation prepare hook runs once per top-level record of each
// file, however the writes of two files interleave on one thread.
TEST(DataFileThreads, PrepareRunsPerRecordOfEachFile) {
  ugc_startup();
  Part p;
  fill(&p, 3);
  ugc_file* f[2];
  for (int i = 0; i < 2; ++i) {
    std::u16string w = wide(path_of("interleaved" + std::to_string(i) + ".ugc"));
    ugc_set_next_body_mode(1);
    f[i] = ugc_open_output(w.c_str(), 4, 1268, nullptr, nullptr, nullptr);
    ASSERT_NE(f[i], nullptr);
  }
  g_prepares = 0;
  for (int r = 0; r < 3; ++r)
    for (ugc_file* file : f) EXPECT_EQ(ugc_writestruct(file, 0, &g_part, &p, 0), 0);
  EXPECT_EQ(g_prepares.load(), 6);
  for (ugc_file* file : f) EXPECT_EQ(ugc_close_write(file), 0);
  // Interleaved or not, a file holds the same bytes.
  std::string a = read_all(path_of("interleaved0.ugc"));
  {
    std::u16string w = wide(path_of("interleaved0.ugc"));
    ugc_set_next_body_mode(1);
    ugc_file* lone = ugc_open_output(w.c_str(), 4, 1268, nullptr, nullptr, nullptr);
    ASSERT_NE(lone, nullptr);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(ugc_writestruct(lone, 0, &g_part, &p, 0), 0);
    EXPECT_EQ(ugc_close_write(lone), 0);
  }
  EXPECT_EQ(a, read_all(path_of("interleaved0.ugc")));
  EXPECT_EQ(a, read_all(path_of("interleaved1.ugc")));
  ugc_free_struct(&g_part, &p, 0);
}

}  // namespace
