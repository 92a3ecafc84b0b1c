// Primitive data through data files: a segment holding every stored kind
// written and read back through both bodies, and damaged copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "basictk/baselib/thr.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tests/prim_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"

namespace {

class PrimPersist : public PrimTest {
 protected:
  void SetUp() override {
    ugc_startup();
    ugc_set_error(0);
    PrimTest::SetUp();
  }
  std::u16string path(const char* name) const {
    std::string p = (cwd_.dir() / name).string();
    return std::u16string(p.begin(), p.end());
  }
  static void rec(TvrPrimdataGroup* g, void* record) {
    const TvrTypeInfo* row = tvrTypeRow(*static_cast<int32_t*>(record));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->record_handler(record, g), TVR_OK) << *static_cast<int32_t*>(record);
  }
  // Every kind that has a stored form, and the two that have none.
  void record_all() {
    TvrColorref* red = nullptr;
    ASSERT_EQ(TvrColorrefCreateRGB(u"pp red", 1, 0, 0, &red), TVR_OK);
    uint32_t red_index = 0;
    itvrColorrefEncodeIndex(red, &red_index);
    TvrPrimdataGroup* g = open();
    TvrPrimWord id{TVR_T_PRIM_ID, 7}, mask{TVR_T_PRIM_CLASS_MASK, 0x30};
    TvrPrimWord color{TVR_T_PRIM_ECOLOR, 0x7f00ff00u}, refcolor{TVR_T_PRIM_ECOLOR, red_index};
    TvrPrimWord tcolor{TVR_T_PRIM_TEXT_COLOR, red_index};
    TvrPrimSize width{TVR_T_PRIM_LINEWIDTH, 2.5f, 60}, psize{TVR_T_PRIM_POINT_SIZE, 3.f, 50};
    TvrPrimDouble height{TVR_T_PRIM_TEXT_HEIGHT, 2.0}, rot{TVR_T_PRIM_TEXT_ROTANGLE, 0.5};
    TvrPrimDouble slant{TVR_T_PRIM_TEXT_SLANTANGLE, 0.25}, wf{TVR_T_PRIM_TEXT_WIDTHFACTOR, 1.5};
    TvrPrimThickness thick{TVR_T_PRIM_TEXT_THICKNESS, 60, 0.125};
    TvrPrimSwitch mir{TVR_T_PRIM_TEXT_MIRRORED, 1}, und{TVR_T_PRIM_TEXT_UNDERLINED, 1};
    TvrPrimMsspec ms{};
    ms.obj_type = TVR_T_PRIM_MSSPEC;
    itvrPrimPlacementDefault(&ms.msspec);
    ms.msspec.displace_in_target = 1;
    ms.msspec.target_space = 60;
    float pts[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    TvrPrimMultiLine ml{};
    ml.obj_type = TVR_T_PRIM_MULTI_LINE;
    ml.count = 2;
    ml.pts = pts;
    TvrPrimLine msl{TVR_T_PRIM_MULTISPACELINE, {1, 2, 3}, {4, 5, 6}};
    TvrPrimMultiPoint mp{};
    mp.obj_type = TVR_T_PRIM_MULTI_POINT;
    mp.count = 4;
    mp.pts = pts;
    uint32_t spans[2] = {3, 1};
    TvrPrimMultiPolyline poly{};
    poly.obj_type = TVR_T_PRIM_MULTI_POLYLINE;
    poly.n_spans = 2;
    poly.span = spans;
    poly.pts = pts;
    double orient[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    TvrPrimArc arc{};
    arc.obj_type = TVR_T_PRIM_ARC;
    arc.radius = 2;
    arc.angle1 = 0.5f;
    arc.angle2 = 2.f;
    arc.plane_orientation = orient;
    TvrPrimEllipticArc earc{};
    earc.obj_type = TVR_T_PRIM_ELLIPTIC_ARC;
    earc.r_major = 3;
    earc.r_minor = 1;
    earc.angle2 = 1.f;
    TvrPrimText text{};
    text.obj_type = TVR_T_PRIM_TEXT;
    wchar16 str[] = u"hello";
    text.text_string = str;
    text.text_buf_size = 12;
    text.start_point[0] = 4;
    TvrLinestyle* ls = nullptr;
    ASSERT_EQ(TvrLinestyleCreate(u"pp dashed", &ls), TVR_OK);
    const double dashes[2] = {2, 1};
    ASSERT_EQ(TvrLinestyleSetDashes(ls, 2, dashes), TVR_OK);
    TvrPrimLinestyle style{TVR_T_PRIM_LINESTYLE, 60, ls};
    TvrSurfprop* sp = nullptr;
    ASSERT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
    TvrPrimSurfprop side{TVR_T_PRIM_SURFPROP, 1, sp};
    const uint32_t pixels[4] = {1, 2, 3, 4};
    ASSERT_EQ(TvrImageCreate(&image_), TVR_OK);
    ASSERT_EQ(TvrImageSetData(image_, TVR_PIXEL_0RGB, 2, 2, pixels), TVR_OK);
    TvrPrimImageref img{};
    img.obj_type = TVR_T_PRIM_IMAGEREF;
    img.p_image = image_;
    img.sub_rectangle[2] = img.sub_rectangle[3] = 1;
    img.origin[0] = 5;
    TvrPrimSymbolRef sym{};
    sym.obj_type = TVR_T_PRIM_SYMBOLREF;
    itvrPrimPlacementDefault(&sym.propc);
    for (void* r : std::initializer_list<void*>{&id, &mask, &color, &width, &psize, &ms, &ml, &msl,
                                                &mp, &refcolor, &style, &side, &poly, &arc, &earc, &height, &rot,
                                                &slant, &wf, &thick, &mir, &und, &tcolor, &text, &img,
                                                &sym})
      rec(g, r);
    // A tri-strip set with positions, normals, edge types and a front
    // surface colour that names a colour reference.
    const int32_t counts[1] = {4};
    float xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    float inter[24] = {};
    for (int v = 0; v < 4; ++v) {
      for (int k = 0; k < 3; ++k) inter[6 * v + k] = xyz[3 * v + k];
      inter[6 * v + 5] = 1;
    }
    int32_t edges[5] = {1, 0, 1, 0, 1};
    TvrStripAttributes sa{};
    sa.flags = TVR_ATT_POSITIONS | TVR_ATT_NORMALS | TVR_ATT_EDGE_TYPES | TVR_ATT_FRONT_SURFACE_COLOR;
    sa.positions = xyz;
    sa.interleaved = inter;
    sa.edge_types = edges;
    sa.front_surface_color = red_index;
    TvrStripOptions o{};
    o.solid_id = -1;
    o.real_faces = 3;
    o.size_factor = 10;
    ASSERT_EQ(itvrPrimdataRecTriStripSetWithAtt(g, &o, 1, counts, &sa, nullptr), TVR_OK);
    close(g);
  }
  // The dumps without symbol references (not stored) and without the
  // bounding spheres (caches the outline walk makes).
  std::string dump_all(TvrSegment* s) {
    testing::internal::CaptureStdout();
    for (void* r : records(s))
      if (*static_cast<int32_t*>(r) != TVR_T_PRIM_SYMBOLREF) itvrObjectDumpDefault(r, 1);
    std::istringstream in(testing::internal::GetCapturedStdout());
    std::string out, line;
    while (std::getline(in, line))
      if (line.find("midpnt") == std::string::npos && line.find("radius: ") != 2) out += line + "\n";
    return out;
  }
  void write(const char* name, uint32_t options, int body_mode = 1) {
    ugc_set_next_body_mode(body_mode);
    ugc_file* f = ugc_open_output(path(name).c_str(), 4, 1268, nullptr, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    TvrPersistMgr* m = nullptr;
    ASSERT_EQ(TvrPersistmgrCreate(f, &m), TVR_OK);
    ASSERT_EQ(TvrPersistmgrStartTable(m), TVR_OK);
    ASSERT_EQ(TvrPersistmgrAddObject(m, gpu_), TVR_OK);
    ASSERT_EQ(TvrPersistmgrWriteTableEx(m, u"GraphicsTable", options), TVR_OK);
    ASSERT_EQ(TvrPersistmgrWriteGroupsEx(m, -1.0, nullptr, u"PrimGroups", options), TVR_OK);
    EXPECT_EQ(m->groups, nullptr);  // written groups leave the manager
    ASSERT_EQ(ugc_close_write(f), 0);
    EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
  }
  // The read GPU's segment, or null.
  TvrStatus read(const char* name, TvrSegment** out) {
    *out = nullptr;
    ugc_file* f = ugc_open_input(path(name).c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    if (!f) return TVR_FILE_ERROR;
    TvrPersistMgr* m = nullptr;
    EXPECT_EQ(TvrPersistmgrCreate(f, &m), TVR_OK);
    TvrStatus rc = TvrPersistmgrBeginRead(m, u"GraphicsTable");
    if (rc == TVR_OK) rc = TvrPersistmgrReadGroups(m, u"PrimGroups");
    TvrObjrefList* segs = m->table_count ? itvrPersistTableGetList(m->tables[0], TVR_T_SEGMENT) : nullptr;
    if (segs && segs->num_objrefs == 1) *out = static_cast<TvrSegment*>(segs->pp_objrefs[0]);
    TvrObjrefList* gpus = m->table_count ? itvrPersistTableGetList(m->tables[0], TVR_T_GPU) : nullptr;
    if (gpus && gpus->num_objrefs == 1 && gpus->pp_objrefs[0]) read_gpus_.push_back(gpus->pp_objrefs[0]);
    EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
    ugc_close(f);
    return rc;
  }
  void TearDown() override {
    for (void* g : read_gpus_) TvrGPUDelete(static_cast<TvrGPU*>(g));
    // An image reference owns a surface property, which the library's stop
    // frees before the fixture's GPU: the data goes first.
    TvrSegmentDeletePrimdata(segment_, kKey);
    PrimTest::TearDown();
  }
  std::vector<void*> read_gpus_;
  TvrImage* image_ = nullptr;
};

TEST_F(PrimPersist, EveryKindRoundTripsThroughBothBodies) {
  record_all();
  const std::vector<int32_t> before = kinds();
  const std::string want = dump_all(segment_);
  ASSERT_FALSE(want.empty());
  for (uint32_t options : {0u, uint32_t(UGC_TAG_BINARY)}) {
    SCOPED_TRACE(options);
    dbg_err_set_reports(1);
    int code = dbg_code_set(1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    write("prims.ugc", options);
    std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    dbg_code_set(code);
    dbg_err_set_reports(0);
    EXPECT_NE(said.find("kind 71 (symbol reference) are not saved"), std::string::npos) << said;
    EXPECT_EQ(kinds(), before);  // the records written keep their kinds
    TvrSegment* back = nullptr;
    ASSERT_EQ(read("prims.ugc", &back), TVR_OK);
    ASSERT_NE(back, nullptr);
    std::vector<int32_t> expect;
    for (int32_t k : before)
      if (k != TVR_T_PRIM_SYMBOLREF) expect.push_back(k);  // not stored, announced
    EXPECT_EQ(kinds(back), expect);
    std::string got = dump_all(back);
    EXPECT_EQ(got, want);
    EXPECT_LT(tvrGetStatus(), 2000);
  }
}

// Older files: an obsolete colour record becomes a colour record with its
// word; colour references that are gone on writing keep the colour written
// before, and on reading give the colour 0.
TEST_F(PrimPersist, OlderRecordsAndMissingColourReferences) {
  TvrPrimdataGroup* g = open();
  TvrPrimWord green{TVR_T_PRIM_ECOLOR, 0x7f00ff00u};
  TvrPrimWord gone{TVR_T_PRIM_ECOLOR, 0x80ffff05u};
  const float pts[6] = {0, 0, 0, 1, 1, 1};
  TvrPrimMultiPoint mp{};
  mp.obj_type = TVR_T_PRIM_MULTI_POINT;
  mp.count = 2;
  mp.pts = const_cast<float*>(pts);
  for (void* r : std::initializer_list<void*>{&green, &mp, &gone, &mp}) rec(g, r);
  close(g);
  testing::internal::CaptureStdout();
  write("named.ugc", 0, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_LT(tvrGetStatus(), 2000);
  // The colour that was gone went out as the green written before.
  std::string bytes = slurp((cwd_.dir() / "named.ugc").string());
  const std::string ecolor = "8 value(prim_ecolor) ->\n9 obj_type 127\n";
  const std::string green_word = "9 rgba 2130771712\n";
  size_t first = bytes.find(ecolor + green_word);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(bytes.find(ecolor + green_word, first + 1), std::string::npos);
  // As an older writer stored the first: kind 33 (same length, so the
  // portions stay where the table of contents says).
  bytes.replace(first, ecolor.size(), "8 value(prim_color)  ->\n9 obj_type 33 \n");
  std::ofstream((cwd_.dir() / "old.ugc").string(), std::ios::binary) << bytes;
  TvrSegment* back = nullptr;
  ASSERT_EQ(read("old.ugc", &back), TVR_OK);
  ASSERT_NE(back, nullptr);
  std::vector<void*> got = records(back);
  ASSERT_EQ(kinds(back), (std::vector<int32_t>{TVR_T_PRIM_ECOLOR, TVR_T_PRIM_MULTI_POINT,
                                               TVR_T_PRIM_MULTI_POINT}));
  EXPECT_EQ(static_cast<TvrPrimWord*>(got[0])->value, 0x7f00ff00u);
  EXPECT_LT(tvrGetStatus(), 2000);
}


TEST_F(PrimPersist, DamagedCopiesEndInAStatus) {
  record_all();
  write("t.ugc", 0);
  write("b.ugc", UGC_TAG_BINARY);
  for (const char* name : {"t.ugc", "b.ugc"}) {
    SCOPED_TRACE(name);
    std::string bytes = slurp((cwd_.dir() / name).string());
    ASSERT_FALSE(bytes.empty());
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 150) {
      SCOPED_TRACE(cut);
      std::ofstream((cwd_.dir() / "cut.ugc").string(), std::ios::binary) << bytes.substr(0, cut);
      ugc_set_error(0);
      TvrSegment* s = nullptr;
      read("cut.ugc", &s);
      EXPECT_LE(tvrGetStatus(), 2000);
    }
    // Flipped bytes: counts and kinds that disagree with what was read.
    for (size_t at = 0; at < bytes.size(); at += 1 + bytes.size() / 150) {
      std::string b = bytes;
      b[at] = static_cast<char>(b[at] ^ 0x5a);
      std::ofstream((cwd_.dir() / "cut.ugc").string(), std::ios::binary) << b;
      ugc_set_error(0);
      TvrSegment* s = nullptr;
      read("cut.ugc", &s);
      EXPECT_LE(tvrGetStatus(), 2000);
    }
  }
}

// The worker reads primitive data of one file while the host writes the
// same segment into another: both streams keep their state apart.
TEST_F(PrimPersist, ThreadWorkerReadsWhileTheHostWrites) {
  record_all();
  write("first.ugc", 0);
  constexpr int kRounds = 4;
  std::vector<TvrSegment*> got;
  // A second thread in the library, as the background worker is.
  std::thread worker([&] {
    TvrLibraryContext* c = nullptr;
    itvrAttachThreadContext(&c);
    for (int i = 0; i < kRounds; ++i) {
      TvrSegment* back = nullptr;
      EXPECT_EQ(read("first.ugc", &back), TVR_OK);
      got.push_back(back);
    }
  });
  for (int i = 0; i < kRounds; ++i) write("second.ugc", i % 2 ? 0u : uint32_t(UGC_TAG_BINARY));
  worker.join();
  ASSERT_EQ(got.size(), size_t{kRounds});
  std::vector<int32_t> expect;
  for (int32_t k : kinds())
    if (k != TVR_T_PRIM_SYMBOLREF) expect.push_back(k);
  for (TvrSegment* back : got) {
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kinds(back), expect);
  }
  TvrSegment* second = nullptr;
  ASSERT_EQ(read("second.ugc", &second), TVR_OK);
  EXPECT_EQ(dump_all(second), dump_all(got[0]));
  EXPECT_LT(tvrGetStatus(), 2000);
}

// A large vertex array that its holder gives up is kept by the record in a
// block of its own instead of a copy. Such a record must read, save, copy,
// move and free like one that holds the copy: separate triangles (stored
// with two corners swapped) and long strips, each with edges that stay in
// the record.
TEST_F(PrimPersist, KeptVertexArrayActsLikeACopyInTheRecord) {
  struct Case {
    const char* name;
    bool separate;  // triangles of three corners, given the other way round
    uint32_t vertex_bit;
    int32_t strips, per_strip;
  };
  const Case cases[] = {
      {"separate interleaved", true, TVR_ATT_NORMALS, 3000, 3},
      {"strips of positions", false, TVR_ATT_POSITIONS, 4, 3000},
  };
  // What every reader sees: the arrays through the record and its box.
  auto seen = [](TvrTriStripSet* r) {
    int32_t n = 0;
    int32_t* counts = nullptr;
    EXPECT_EQ(itvrPrimAttrArrayToCounts(r, &n, &counts, nullptr), TVR_OK);
    TvrStripAttributes sa{};
    EXPECT_EQ(itvrStripAttributesOfSet(r, n, counts, false, &sa), TVR_OK);
    int64_t v = 0, e = 0;
    for (int32_t i = 0; i < n; ++i) {
      v += counts[i];
      e += 2 * counts[i] - 3;
    }
    rlsmem(counts);
    // Read again with the counts taken from the running sums, copied: the
    // same arrays (a copy short of them is read past its end).
    TvrStripAttributes copied{};
    EXPECT_EQ(itvrStripAttributesOfSet(r, 0, nullptr, true, &copied), TVR_OK);
    std::string out, again;
    auto add = [](std::string& to, const void* p, int64_t bytes) {
      if (p) to.append(static_cast<const char*>(p), static_cast<size_t>(bytes));
      else to += "(none)";
    };
    for (const TvrStripAttributes* a : {&sa, &copied}) {
      std::string& to = a == &sa ? out : again;
      add(to, a->positions, 12 * v);
      add(to, a->interleaved, 24 * v);
      add(to, a->edge_types, 4 * e);
    }
    EXPECT_EQ(again, out);
    itvrStripAttributesFree(&copied);
    double box[6];
    itvrPrimTriStripSetBox(r, box);
    add(out, box, sizeof box);
    return out;
  };
  auto set_of = [this](TvrSegment* s) -> TvrTriStripSet* {
    for (void* r : records(s))
      if (*static_cast<int32_t*>(r) == TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT)
        return static_cast<TvrTriStripSet*>(r);
    return nullptr;
  };
  TvrGPU* other = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 2, &other), TVR_OK);
  TvrSegment* reference = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(other, 5, &reference), TVR_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int comps = c.vertex_bit == TVR_ATT_POSITIONS ? 3 : 6;
    const int64_t vertices = int64_t(c.strips) * c.per_strip;
    std::vector<int32_t> counts(static_cast<size_t>(c.strips), c.per_strip);
    std::vector<float> values(static_cast<size_t>(vertices * comps));
    for (size_t i = 0; i < values.size(); ++i) values[i] = float((i * 7919) % 1000) / 8.0f;
    std::vector<int32_t> edges(static_cast<size_t>(c.strips) * (2 * c.per_strip - 3));
    for (size_t i = 0; i < edges.size(); ++i) edges[i] = int32_t(i % 3) << 24;
    TvrStripOptions o{};
    o.solid_id = -1;
    o.real_faces = 3;
    o.size_factor = 10;
    o.swapped_corners = c.separate ? 1 : 0;
    // given: a getmem block handed over, else the caller's vector.
    auto record_into = [&](TvrSegment* s, float** given) {
      TvrStripAttributes sa{};
      sa.directives = 0x1000C;
      sa.flags = c.vertex_bit | TVR_ATT_EDGE_TYPES;
      float* vertex = given ? *given : values.data();
      (comps == 3 ? sa.positions : sa.interleaved) = vertex;
      sa.edge_types = edges.data();
      sa.vertex_owner = given;
      TvrPrimdataGroup* g = open(s);
      EXPECT_EQ(itvrPrimdataRecTriStripSetWithAtt(g, &o, c.strips, counts.data(), &sa, nullptr),
                TVR_OK);
      close(g);
    };
    record_into(reference, nullptr);
    auto* block = static_cast<float*>(getmem(static_cast<int>(values.size() * sizeof(float))));
    memcpy(block, values.data(), values.size() * sizeof(float));
    record_into(segment_, &block);
    EXPECT_EQ(block, nullptr);  // the record's now
    TvrTriStripSet* ref = set_of(reference);
    TvrTriStripSet* kept = set_of(segment_);
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(ref->vertex_block, nullptr);
    ASSERT_NE(kept->vertex_block, nullptr);
    EXPECT_LT(kept->size, ref->size);  // the vertices are not in the handle block
    const std::string want = seen(ref);
    EXPECT_EQ(seen(kept), want);
    EXPECT_EQ(dump_all(segment_), dump_all(reference));

    // Moved by compaction, copied into another block, the copy freed.
    ASSERT_EQ(TvrGPUCompactMemory(gpu_), TVR_OK);
    EXPECT_EQ(seen(set_of(segment_)), want);
    TvrSegment* copy = nullptr;
    ASSERT_EQ(TvrSegmentCopy(segment_, &copy, 9, 0, other), TVR_OK);
    ASSERT_NE(set_of(copy), nullptr);
    EXPECT_NE(set_of(copy)->vertex_block, set_of(segment_)->vertex_block);
    EXPECT_EQ(seen(set_of(copy)), want);
    EXPECT_EQ(TvrSegmentDeletePrimdata(copy, kKey), TVR_OK);
    EXPECT_EQ(seen(set_of(segment_)), want);

    // Saved as the copy would be, and read back as it.
    for (uint32_t options : {0u, uint32_t(UGC_TAG_BINARY)}) write(options ? "kb.ugc" : "kt.ugc", options);
    record_into(segment_, nullptr);  // the kept record is freed
    ASSERT_EQ(set_of(segment_)->vertex_block, nullptr);
    for (uint32_t options : {0u, uint32_t(UGC_TAG_BINARY)}) {
      SCOPED_TRACE(options);
      const char* name = options ? "kb.ugc" : "kt.ugc";
      write("copied.ugc", options);
      // The primitive data alone: the segment's change count went up.
      auto groups = [this](const char* file) {
        const std::string bytes = slurp((cwd_.dir() / file).string());
        const size_t at = bytes.find("#PrimGroups");
        return at == std::string::npos ? std::string() : bytes.substr(at);
      };
      EXPECT_FALSE(groups(name).empty());
      EXPECT_EQ(groups(name), groups("copied.ugc"));
      TvrSegment* back = nullptr;
      ASSERT_EQ(read(name, &back), TVR_OK);
      ASSERT_NE(back, nullptr);
      ASSERT_NE(set_of(back), nullptr);
      EXPECT_EQ(seen(set_of(back)), want);
    }
    EXPECT_LT(tvrGetStatus(), 2000);

    // Refused for a position that is not finite (in the last vertex): the
    // block stays its holder's, as it was given.
    std::vector<float> bad = values;
    bad[bad.size() - static_cast<size_t>(comps)] = NAN;
    auto* given = static_cast<float*>(getmem(static_cast<int>(bad.size() * sizeof(float))));
    memcpy(given, bad.data(), bad.size() * sizeof(float));
    float* holder = given;
    TvrStripAttributes sa{};
    sa.directives = 0x1000C;
    sa.flags = c.vertex_bit | TVR_ATT_EDGE_TYPES;
    (comps == 3 ? sa.positions : sa.interleaved) = given;
    sa.edge_types = edges.data();
    sa.vertex_owner = &holder;
    TvrPrimdataGroup* g = open(segment_);
    EXPECT_EQ(itvrPrimdataRecTriStripSetChecked(g, &o, c.strips, counts.data(), &sa, true, nullptr),
              TVR_INVALID);
    close(g);
    EXPECT_EQ(holder, given);
    EXPECT_EQ(memcmp(given, bad.data(), bad.size() * sizeof(float)), 0);
    rlsmem(given);
  }
}

}  // namespace
