#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "display/color.h"
#include "display/dl.h"
#include "display/dl_read.h"
#include "display/mdd.h"
#include "display_test_util.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"

using namespace dtest;

namespace {

// A model record written through the display dictionaries themselves, with
// a wire list of tokens built in memory.
struct Writer {
  disp_data* e;
  std::vector<dl_token*> tokens;
  ref_color_table colors{};
  Writer() {
    e = static_cast<disp_data*>(getmem(sizeof(disp_data)));
    tvri_mdd_entry_init(e);
    e->model_type = 2;
    e->model_name = static_cast<wchar16*>(getmem(16));
    std::memcpy(e->model_name, u"PIECE", 12);
    colors.colors = static_cast<ref_color**>(xar_alloc(0, sizeof(void*), 4));
    auto* c = static_cast<ref_color*>(getmem(sizeof(ref_color)));
    tvri_ref_color_defaults(c);
    c->maximum[0] = 0.25;
    XAR_APPEND(&colors.colors, 1, &c);
  }
  ~Writer() {
    for (dl_token* t : tokens) {
      tvri_dl_token_free_parts(t);
      rlsmem(t);
    }
    if (e->wire.list) {
      XAR_FREE(&e->wire.list->ptr);
      rlsmem_and_null(&e->wire.list);
    }
    tvri_mdd_entry_free(e);
    tvri_color_table_free(&colors);
  }
  template <class T>
  T* add(int kind, int count) {
    auto* t = static_cast<T*>(getmem(sizeof(T)));
    reinterpret_cast<dl_token*>(t)->header = {static_cast<int16_t>(kind), static_cast<int16_t>(count), 12};
    tokens.push_back(reinterpret_cast<dl_token*>(t));
    if (!e->wire.list) {
      e->wire.list = static_cast<dl_list*>(getmem(sizeof(dl_list)));
      e->wire.list->ptr = static_cast<dl_token**>(xar_alloc(0, sizeof(void*), 8));
    }
    dl_token* p = reinterpret_cast<dl_token*>(t);
    XAR_APPEND(&e->wire.list->ptr, 1, &p);
    return t;
  }
  std::string write(const std::string& name, int release, bool binary, int body_mode = 1) {
    std::string path = temp_dir() + "/" + name + ".prt";
    std::remove((path + ".1").c_str());
    ugc_set_next_body_mode(body_mode);
    std::u16string w = wide(path);
    ugc_file* f = ugc_open_output(w.c_str(), 1, release, nullptr, nullptr, nullptr);
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    uint32_t opt = binary ? static_cast<uint32_t>(UGC_TAG_BINARY) : 0;
    std::lock_guard<std::mutex> hold(tvri_dl_read_lock());
    tvri_mdd_set_write_colors(&colors);
    EXPECT_EQ(ugc_write_tagstruct(f, u"DispDataColor", tvri_ref_color_table_dd(), &colors, opt), 0);
    disp_data_table t{};
    t.entries = static_cast<disp_data**>(xar_alloc(0, sizeof(void*), 4));
    XAR_APPEND(&t.entries, 1, &e);
    EXPECT_EQ(ugc_write_tagstruct(f, u"DispDataTable", tvri_disp_data_table_dd(), &t, opt), 0);
    XAR_FREE(&t.entries);
    tvri_mdd_set_write_colors(nullptr);
    EXPECT_EQ(ugc_close_write(f), 0);
    return path;
  }
};

class DisplayRead : public ::testing::Test {
 protected:
  void SetUp() override {
    tvri_dl_read_install();
    ugc_startup();
    tvri_mdd_clear();
  }
  void TearDown() override { tvri_mdd_clear(); }
};

disp_data* piece() { return tvri_mdd_get_disp_data(u"piece", 2); }

TEST_F(DisplayRead, AnEndTokenAloneStartsTheChainAndGivesItsBytesBack) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    Writer w;
    w.add<dl_token>(DL_END, 0);
    ASSERT_EQ(load(w.write("end_only", 1268, binary)), 0);
    disp_data* e = piece();
    ASSERT_NE(e, nullptr);
    dl_token* t = tvri_dl_first_token(&e->wire);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->header.type, DL_END);
    EXPECT_EQ(e->wire.last_token, nullptr);
    EXPECT_EQ(e->wire.token_contents, 1);
    EXPECT_EQ(e->wire.blocks[0].used, 0);
    tvri_mdd_clear();
  }
}

TEST_F(DisplayRead, AnAllocationTokenSizesTheNextTokenAndLeavesTheChain) {
  Writer w;
  w.add<dl_token>(DL_ALLOC, 100);
  auto* poly = w.add<dl_polygon_token>(21, 2);
  poly->points = static_cast<float*>(getmem(6 * 4));
  for (int i = 0; i < 6; ++i) poly->points[i] = static_cast<float>(i);
  auto* mpl = w.add<dl_multi_polyline_token>(DL_MULTI_POLYLINE, 5);
  mpl->narrays.number_of_spans = 3;
  mpl->spans = static_cast<int32_t*>(getmem(3 * 4));
  mpl->spans[0] = mpl->spans[1] = 2;
  mpl->spans[2] = 1;
  mpl->points = static_cast<float*>(getmem(15 * 4));
  for (int i = 0; i < 15; ++i) mpl->points[i] = 0.5f * static_cast<float>(i);
  w.add<dl_token>(DL_END, 0);
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    ASSERT_EQ(load(w.write("alloc", 1268, binary)), 0);
    disp_data* e = piece();
    ASSERT_NE(e, nullptr);
    dl_token* t = tvri_dl_first_token(&e->wire);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->header.type, 21);  // the allocation token is no part of the chain
    auto* p = reinterpret_cast<dl_polygon_token*>(t);
    ASSERT_EQ(p->n_points, 6);
    EXPECT_EQ(p->points[5], 5.0f);
    // count + 12 bytes for the polygon, 12 reserved after its header.
    auto* m = reinterpret_cast<dl_multi_polyline_token*>(t->next);
    EXPECT_EQ(reinterpret_cast<char*>(m) - reinterpret_cast<char*>(t), ((100 + 12 + 7) & ~7) + 16);
    ASSERT_EQ(m->base.header.type, DL_MULTI_POLYLINE);
    ASSERT_EQ(m->n_spans, 3);
    EXPECT_EQ(m->spans[2], 1);
    EXPECT_EQ(m->points[14], 7.0f);
    EXPECT_EQ(e->wire.last_token, &m->base);
    tvri_mdd_clear();
  }
}

// Counts and sizes from the file are checked against what was read.
TEST_F(DisplayRead, DamagedCountsFailTheRead) {
  Writer w;
  auto* poly = w.add<dl_polygon_token>(21, 2);
  poly->points = static_cast<float*>(getmem(6 * 4));
  w.add<dl_token>(DL_END, 0);
  std::string path = w.write("counts", 1268, false, 0);
  std::string text = read_all(path + ".1");
  ASSERT_NE(text.find("count 2\n"), std::string::npos) << text;
  const struct Case {
    const char* what;
    std::string from, to;
  } kCases[] = {
      {"negative count", "count 2\n", "count -2\n"},
      {"fewer points than the count", "count 2\n", "count 3\n"},
      {"too many representations", "n_reps 0\n", "n_reps 6\n"},
      {"block size that holds no token", "value 65435\n", "value 0\n"},
  };
  // Points beyond the count are read and dropped.
  {
    std::string more = text;
    more.replace(more.find("count 2\n"), 8, "count 1\n");
    std::string p = temp_dir() + "/more_points.prt";
    write_all(p, more);
    ASSERT_EQ(load(p), 0);
    auto* t = reinterpret_cast<dl_polygon_token*>(tvri_dl_first_token(&piece()->wire));
    EXPECT_EQ(t->n_points, 3);
    tvri_mdd_clear();
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string bad = text;
    size_t at = bad.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    bad.replace(at, c.from.size(), c.to);
    std::string p = temp_dir() + "/bad_counts.prt";
    write_all(p, bad);
    EXPECT_EQ(load(p), 1019);
    EXPECT_EQ(piece(), nullptr);
    tvri_mdd_clear();
    std::remove(p.c_str());
  }
}

// A length given again after its array, larger than the array read: the
// data-file read fails damaged with the reason (which a load reports),
// before any token check or walk indexes past the points.
TEST_F(DisplayRead, ALengthPastItsArrayFailsTheLoadWithTheReason) {
  Writer w;
  auto* poly = w.add<dl_polygon_token>(21, 2);
  poly->points = static_cast<float*>(getmem(6 * 4));
  w.add<dl_token>(DL_END, 0);
  std::string text = read_all(w.write("length_past", 1268, false, 0) + ".1");
  // The token's fill_color line becomes an n_points line of the same size
  // past the points' rows (the portion keeps its size).
  const size_t fill = text.find(" fill_color ");
  ASSERT_NE(fill, std::string::npos) << text;
  const size_t line = text.rfind('\n', fill) + 1, line_end = text.find('\n', fill) + 1;
  const std::string level = text.substr(line, fill - line);
  const std::string n(line_end - line - level.size() - std::strlen(" n_points \n"), '9');
  const size_t shape = text.find(" points [6]\n", fill);
  ASSERT_NE(shape, std::string::npos) << text;
  auto level_at = [&](size_t at) { return std::isdigit(static_cast<unsigned char>(text[at])) ? std::atoi(&text[at]) : -1; };
  size_t rows_end = text.find('\n', shape) + 1;
  while (level_at(rows_end) > std::atoi(level.c_str())) rows_end = text.find('\n', rows_end) + 1;
  text.insert(rows_end, level + " n_points " + n + "\n");
  text.erase(line, line_end - line);
  const std::string p = temp_dir() + "/length_past_bad.prt";
  write_all(p, text);
  zizReasonClear();
  EXPECT_EQ(load(p), 4);  // the portion did not read
  EXPECT_EQ(piece(), nullptr);
  EXPECT_NE(std::string(zizReason()).find("damaged record (dl_polygon): its n_points says " + n +
                                          " elements where points has 6"),
            std::string::npos)
      << zizReason();
  std::remove(p.c_str());
}

// A token whose header comes twice would be linked to itself, and every
// walk of its list would go round for ever: the read fails instead.
TEST_F(DisplayRead, ATokenHeaderReadTwiceFailsTheRead) {
  Writer w;
  auto* poly = w.add<dl_polygon_token>(21, 2);
  poly->points = static_cast<float*>(getmem(6 * 4));
  w.add<dl_token>(DL_END, 0);
  std::string text = read_all(w.write("header_twice", 1268, false, 0) + ".1");
  const size_t count = text.find("count 2\n");
  ASSERT_NE(count, std::string::npos) << text;
  const size_t header = text.rfind("header", count);
  ASSERT_NE(header, std::string::npos);
  const size_t from = text.rfind('\n', header) + 1;
  const size_t size = text.find("size", count);
  ASSERT_NE(size, std::string::npos);
  const size_t to = text.find('\n', size) + 1;
  text.insert(to, text.substr(from, to - from));
  const std::string p = temp_dir() + "/header_twice_bad.prt";
  write_all(p, text);
  EXPECT_EQ(load(p), 1019);
  EXPECT_EQ(piece(), nullptr);
  std::remove(p.c_str());
}

TEST_F(DisplayRead, CutFilesEndInAStatus) {
  meshpart::PartOptions o;
  o.binary = true;
  o.edge_flags = o.areas = true;
  std::string error;
  std::string path = meshpart::write_part(temp_dir(), "cutme", meshpart::sphere(1, 3, 5), o, &error);
  ASSERT_FALSE(path.empty()) << error;
  std::string bytes = read_all(path + ".1");
  ASSERT_FALSE(bytes.empty());
  std::string p = temp_dir() + "/cut.prt";
  int failures = 0, tries = 0;
  for (size_t cut = 0; cut < bytes.size(); cut += 7, ++tries) {
    write_all(p, bytes.substr(0, cut));
    if (load(p) != 0) ++failures;
    tvri_mdd_clear();
  }
  EXPECT_GT(failures, tries / 2);
  // A flipped byte in every position of the body.
  for (size_t at = bytes.size() / 2; at < bytes.size(); at += 13) {
    std::string bad = bytes;
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    write_all(p, bad);
    load(p);
    tvri_mdd_clear();
  }
  std::remove(p.c_str());
}

TEST_F(DisplayRead, ColoursAreClampedAndShared) {
  Writer w;
  w.colors.colors[0]->maximum[0] = -0.2;
  w.colors.colors[0]->maximum[1] = 0.5;
  w.colors.colors[0]->maximum[2] = 1.7;
  w.e->part_color = w.colors.colors[0];
  ASSERT_EQ(load(w.write("colours", 1268, false)), 0);
  disp_data* e = piece();
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->part_color, nullptr);
  EXPECT_EQ(e->part_color->maximum[0], 0.0);
  EXPECT_EQ(e->part_color->maximum[1], 0.5);
  EXPECT_EQ(e->part_color->maximum[2], 1.0);
  // The same colour read again is the same shared record.
  ref_color* shared = e->part_color;
  tvri_mdd_clear();
  ASSERT_EQ(load(w.write("colours2", 1268, true)), 0);
  ASSERT_NE(piece(), nullptr);
  EXPECT_EQ(piece()->part_color, shared);
  // It is keyed with its place in the table (the key names its colour
  // reference), never with the default colour's key 0 that the file gave.
  EXPECT_GT(shared->gl_ind, 0);
  EXPECT_EQ(tvri_color_prop_index(shared, 0, 0), shared->gl_ind);
  ref_color other = *shared;
  other.maximum[0] = 0.25;
  EXPECT_NE(tvri_color_prop_share(&other, 0, 1, 0)->gl_ind, shared->gl_ind);
}

// The data-file layer keeps its read state per process: reads take turns,
// the table is locked, and each reading thread keeps its own module state.
TEST_F(DisplayRead, TwoThreadsReadFiles) {
  // The memory manager locks (the table's threads row runs), as when the
  // background worker runs.
  meshpart::PartOptions o;
  std::string error;
  std::string a = meshpart::write_part(temp_dir(), "thread_a", meshpart::cube(1), o, &error);
  o.binary = true;
  std::string b = meshpart::write_part(temp_dir(), "thread_b", meshpart::sphere(1, 3, 4), o, &error);
  int ra = -1, rb = -1;
  std::thread ta([&] {
    for (int i = 0; i < 5 && ra <= 0; ++i) ra = load(a);
  });
  std::thread tb([&] {
    for (int i = 0; i < 5 && rb <= 0; ++i) rb = load(b);
  });
  ta.join();
  tb.join();
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(rb, 0);
  EXPECT_NE(tvri_mdd_get_disp_data(u"THREAD_A", 2), nullptr);
  EXPECT_NE(tvri_mdd_get_disp_data(u"THREAD_B", 2), nullptr);
}

}  // namespace

namespace {

struct Mfg {
  wchar16* assem_ptr;
};

TEST_F(DisplayRead, ManufacturingModelsNameTheirAssemblyByAPlainName) {
  const struct Case {
    const char16_t* stored;
    int rc;
    const char* file;
  } kCases[] = {{u"Gearbox", 0, "/gearbox.asm"}, {u"../../etc/passwd", 1, nullptr},
                {u"sub/dir", 1, nullptr}, {u"", 1, nullptr}};
  for (const Case& c : kCases) {
    std::string path = temp_dir() + "/mfg.prt";
    std::remove((path + ".1").c_str());
    std::u16string w = wide(path);
    ugc_file* f = ugc_open_output(w.c_str(), 1, 1268, nullptr, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    Mfg rec{const_cast<wchar16*>(c.stored)};
    ASSERT_EQ(ugc_write_tagstruct(f, u"Manufacturing", tvri_mfg_assem_dd(), &rec, 0), 0);
    ASSERT_EQ(ugc_close_write(f), 0);
    wchar16 out[260] = {};
    EXPECT_EQ(itvrResolveManufacturingPath(w.c_str(), out), c.rc);
    if (c.file) { EXPECT_EQ(std::u16string(out), wide(temp_dir() + c.file)); }
  }
}

}  // namespace

// Every byte of the sample's text bodies flipped (xor 0xff) in turn: the
// read fails, having read up to the damaged line, unless the byte lies in a text
// value (a name, a label), which no check can tell from another text; the
// fields where a flip loaded are named. The files are read from memory.
TEST_F(DisplayRead, AFlippedByteInATextBodyFailsTheReadUnlessInAText) {
  ugctest::PieceStreamBinding binding;
  for (const char* file : {"sample.prt", "sample.asm"}) {
    SCOPED_TRACE(file);
    const std::string bytes = read_all(sample_dir() + file + ".1");
    const size_t from = bytes.find("#DispDataColor\n"), to = bytes.find("#SolidPersistTable\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::u16string name = wide(file);
    const int type = tvri_ugc_type_of_name(name.c_str(), nullptr, nullptr, nullptr);
    // The fields by number, as the field-name lines give them: name, kind.
    std::map<std::string, std::pair<std::string, int>> fields;
    std::set<std::string> loaded_in;
    for (size_t at = from; at < to; ++at) {
      const size_t line = bytes.rfind('\n', at - 1) + 1, end = bytes.find('\n', at);
      const std::string text = bytes.substr(line, end - line);
      if (at == line && text[0] == '@') {
        char field[64] = {}, number[16] = {};
        int kind = -1;
        if (std::sscanf(text.c_str(), "@%63s %15s %d", field, number, &kind) == 3) fields[number] = {field, kind};
      }
      const char flipped = static_cast<char>(bytes[at] ^ 0xff);
      if (flipped >= '0' && flipped <= '9') continue;
      ugctest::PieceStream in{bytes, 0, size_t{1} << 20};
      in.bytes[at] = flipped;
      ugc_set_error(0);
      ugc_file* f = ugc_open_stream_input_on(name.c_str(), type, &in, nullptr);
      ASSERT_NE(f, nullptr) << "byte " << at;
      tvr_stream* s = tvri_tvr_stream_create_from_ugc(name.c_str(), f);
      const bool ok = tvri_mdd_read_file(s) == 0;
      const int64_t stopped = ugc_tell64(f);
      f->file = nullptr;  // the stream is this test's
      tvri_tvr_stream_close(s);
      tvri_tvr_stream_free(&s);
      tvri_mdd_clear();
      // A value line "level number value": is the byte inside a text value?
      std::string in_text;
      const size_t b1 = text.find(' '), b2 = b1 == std::string::npos ? b1 : text.find(' ', b1 + 1);
      if (text[0] >= '0' && text[0] <= '9' && b2 != std::string::npos && at > line + b2) {
        auto field = fields.find(text.substr(b1 + 1, b2 - b1 - 1));
        if (field != fields.end() && (field->second.second == 3 || field->second.second == 10))
          in_text = field->second.first;
      }
      if (ok) {
        EXPECT_FALSE(in_text.empty()) << "byte " << at << " in \"" << text << "\" loads";
        loaded_in.insert(in_text);
      } else {
        // A load reports it as "the display data is damaged (read stopped
        // at byte N)".
        EXPECT_GE(stopped, static_cast<int64_t>(line)) << "byte " << at << " in \"" << text << "\"";
      }
      if (HasFailure()) break;
    }
    std::string names;
    for (const std::string& n : loaded_in) names += " " + n;
    std::printf("%s: a flipped byte loads only in the text values of:%s\n", file, names.c_str());
  }
}
