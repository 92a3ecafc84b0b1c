// Persistence: objects of every stored type written into data files (text
// and binary bodies) and read back into a fresh library and into one that
// already knows some names; damaged copies end in a status.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tvr/tvrtoolkit/core/tests/persist_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_tag.h"

namespace {

// A quarter turn about z with a scale of 2, in the first nine values, then a shift of (10, 0, -1).
// Being neither symmetric nor of unit scale, it would show a transposed matrix or a lost scale.
const double kPlace[12] = {0, 2, 0, -2, 0, 0, 0, 0, 2, 10, 0, -1};

// The tests build a scene, write it, drop the originals and read the file back, either after
// restart() or into the same library. write() looks up the line style and uses image_, so
// build_scene() must have run before it in the same library.
class Persist : public PersistTest {
 protected:
  // A scene of one GPU with two segments, colour references, app data and
  // a property container.
  TvrGPU* build_scene() {
    TvrGPU* g = nullptr;
    // Type 3, occlusion 2 and id 77 differ from one another, so expect_scene would notice swapped
    // fields.
    EXPECT_EQ(TvrGPUCreate(3, 2, 77, &g), TVR_OK);
    TvrSegment* s[2] = {};
    EXPECT_EQ(TvrGPUCreateSegment(g, 5, &s[0]), TVR_OK);
    EXPECT_EQ(TvrGPUCreateSegment(g, 6, &s[1]), TVR_OK);
    TvrColorref *red = nullptr, *teal = nullptr;
    // Created as "Red" but looked up later as "red", so the round trip also covers the folding of
    // names.
    EXPECT_EQ(TvrColorrefCreateRGB(u"Red", 1, 0, 0.5, &red), TVR_OK);
    EXPECT_EQ(TvrColorrefCreateRGB(u"teal", 0, 0.5, 0.5, &teal), TVR_OK);
    EXPECT_EQ(TvrSegmentSetColorref(s[0], red), TVR_OK);
    EXPECT_EQ(TvrSegmentSetColorref(s[1], teal), TVR_OK);
    // s[0] deliberately gets no transform: after reading, its p_xform must still be null.
    EXPECT_EQ(TvrSegmentSetTransform(s[1], kPlace), TVR_OK);
    EXPECT_EQ(TvrGPUSetTransform(g, kPlace), TVR_OK);
    EXPECT_EQ(TvrGPUSetVersion(g, 9), TVR_OK);
    // One property of each of three kinds, integer, real and object, with different push values
    // for the first two kinds.
    EXPECT_EQ(TvrPCSetRenderStyle(g, 4, 1, TVR_PUSH_LOCKED), TVR_OK);
    EXPECT_EQ(TvrPCSetReal(g, 0.25, 0, TVR_PUSH_SET), TVR_OK);
    EXPECT_EQ(TvrPCSetColorref(g, teal, 0, TVR_PUSH_SET), TVR_OK);
    EXPECT_EQ(TvrObjectSetAppdataDword(g, u"part", 1234), TVR_OK);
    EXPECT_EQ(TvrObjectSetAppdataDouble(s[0], u"weight", 2.5), TVR_OK);
    EXPECT_EQ(TvrObjectSetAppdataBool(s[1], u"flag", 1), TVR_OK);
    // A non-null pointer is all that is needed here. It must come back as null, and it is never
    // followed.
    EXPECT_EQ(TvrObjectSetAppdataPointer(s[1], u"cache", &g), TVR_OK);
    // Objects nothing here refers to, added on their own.
    TvrLinestyle* ls = nullptr;
    EXPECT_EQ(TvrLinestyleCreate(u"Dashed", &ls), TVR_OK);
    // The lengths add up to 4.5, which expect_scene compares with the pattern length.
    const double dashes[3] = {3, 1, 0.5};
    EXPECT_EQ(TvrLinestyleSetDashes(ls, 3, dashes), TVR_OK);
    EXPECT_EQ(TvrLinestyleSetOffsets(ls, 1, 2), TVR_OK);
    EXPECT_EQ(TvrLinestyleSetAdaptiveMask(ls, 2), TVR_OK);
    // 3 x 2 pixels. The last has a value of its own, so a list that came back short or shifted
    // would show.
    const uint32_t pixels[6] = {1, 2, 3, 4, 5, 0xff00ff};
    EXPECT_EQ(TvrImageCreate(&image_), TVR_OK);
    EXPECT_EQ(TvrImageSetData(image_, TVR_PIXEL_0RGB, 3, 2, pixels), TVR_OK);
    return g;
  }
  // Kept in the fixture because, unlike the line style, the image has no name by which write()
  // could find it.
  TvrImage* image_ = nullptr;
  // Writes one table holding the GPU (and what it refers to).
  void write(const char* name, TvrGPU* g, uint32_t options, int body_mode = 1) {
    ugc_file* f = open_output(name, body_mode);
    ASSERT_NE(f, nullptr);
    TvrPersistMgr* m = nullptr;
    ASSERT_EQ(TvrPersistmgrCreate(f, &m), TVR_OK);
    ASSERT_EQ(TvrPersistmgrStartTable(m), TVR_OK);
    // A table is already open, and a manager fills one at a time.
    EXPECT_EQ(TvrPersistmgrStartTable(m), TVR_STATE);
    ASSERT_EQ(TvrPersistmgrAddObject(m, g), TVR_OK);
    ASSERT_EQ(TvrPersistmgrAddObject(m, g), TVR_OK);  // once only
    TvrLinestyle* ls = nullptr;
    ASSERT_EQ(TvrLinestyleFind(u"dashed", &ls), TVR_OK);
    ASSERT_EQ(TvrPersistmgrAddObject(m, ls), TVR_OK);
    ASSERT_EQ(TvrPersistmgrAddObject(m, image_), TVR_OK);
    int32_t n = 0;
    // A null list asks for the count alone. Segments, colour references and keys were never added
    // by hand: they came in with the GPU.
    ASSERT_EQ(TvrPersistmgrGetObjects(m, TVR_T_SEGMENT, &n, nullptr), TVR_OK);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(TvrPersistmgrGetObjects(m, TVR_T_COLORREF, &n, nullptr), TVR_OK);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(TvrPersistmgrGetObjects(m, TVR_T_APPDATA_KEY, &n, nullptr), TVR_OK);
    // "part", "weight", "flag" and "cache", gathered from the GPU and both segments.
    EXPECT_EQ(n, 4);
    ASSERT_EQ(TvrPersistmgrWriteTableEx(m, u"GraphicsTable", options), TVR_OK);
    // Writing ends the open table, so a second write without a new start is refused.
    EXPECT_EQ(TvrPersistmgrWriteTable(m, u"Again"), TVR_STATE);
    ASSERT_EQ(ugc_close_write(f), 0);
    ugc_file* none = nullptr;
    EXPECT_EQ(TvrPersistmgrGetStream(m, &none), TVR_OK);
    EXPECT_EQ(none, nullptr);  // the closed file let go of it
    // Starting a table needs no file, writing one does. The failure therefore comes only at the
    // second call.
    EXPECT_EQ(TvrPersistmgrStartTable(m), TVR_OK);
    EXPECT_EQ(TvrPersistmgrWriteTable(m, u"Late"), TVR_STATE);
    EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
  }
  // Reads the table; the manager stays open for the checks.
  TvrStatus read(const char* name, TvrPersistMgr** out, ugc_file** file) {
    *file = ugc_open_input(path(name).c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    if (!*file) return -1;
    EXPECT_EQ(TvrPersistmgrCreate(*file, out), TVR_OK);
    return TvrPersistmgrBeginRead(*out, u"GraphicsTable");
  }
};

// Expects exactly one table in the manager. It checks values and also identity: what a name finds
// in the library must be the very object in the table's list.
void expect_scene(TvrPersistMgr* m) {
  ASSERT_EQ(m->table_count, 1);
  TvrPersistTable* t = m->tables[0];
  TvrLinestyle* ls = nullptr;
  ASSERT_EQ(TvrLinestyleFind(u"dashed", &ls), TVR_OK);
  EXPECT_EQ(itvrPersistTableGetList(t, TVR_T_LINESTYLE)->pp_objrefs[0], ls);
  EXPECT_EQ(ls->dash_count, 3);
  EXPECT_EQ(ls->dash_list[2], 0.5);
  EXPECT_EQ(ls->dash_offset, 1);
  EXPECT_EQ(ls->adaptive_mask, 2);
  EXPECT_EQ(ls->seg_info->pattern_length, 4.5);
  TvrObjrefList* images = itvrPersistTableGetList(t, TVR_T_IMAGE);
  ASSERT_EQ(images->num_objrefs, 1);
  auto* im = static_cast<TvrImage*>(images->pp_objrefs[0]);
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->width, 3);
  EXPECT_EQ(im->height, 2);
  EXPECT_EQ(im->pixelFormat, TVR_PIXEL_0RGB);
  ASSERT_NE(im->image, nullptr);
  EXPECT_EQ(im->image[5], 0xff00ffu);
  TvrObjrefList* gpus = itvrPersistTableGetList(t, TVR_T_GPU);
  ASSERT_EQ(gpus->num_objrefs, 1);
  auto* g = static_cast<TvrGPU*>(gpus->pp_objrefs[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->hh.hdr.id, 77);
  EXPECT_EQ(g->gpu_type, 3);
  EXPECT_EQ(g->occlude, 2);
  EXPECT_EQ(g->version, 9);
  ASSERT_EQ(g->num_segs, 2);
  double t12[12];
  ASSERT_EQ(TvrGPUGetTransform(g, t12), TVR_OK);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(t12[i], kPlace[i], 1e-12) << i;
  int32_t style = 0, use = 0, push = 0;
  ASSERT_EQ(TvrPCGetRenderStyle(g, &style, &use, &push), TVR_OK);
  EXPECT_EQ(style, 4);
  EXPECT_EQ(use, 1);
  EXPECT_EQ(push, TVR_PUSH_LOCKED);
  double real = 0;
  // Outputs that are not wanted may be null.
  ASSERT_EQ(TvrPCGetReal(g, &real, nullptr, nullptr), TVR_OK);
  EXPECT_EQ(real, 0.25);
  void* pc_colorref = nullptr;
  ASSERT_EQ(TvrPCGetColorref(g, &pc_colorref, nullptr, nullptr), TVR_OK);
  TvrColorref* teal = nullptr;
  ASSERT_EQ(TvrColorrefFind(u"teal", &teal), TVR_OK);
  // The property container and the second segment must share one teal object, not hold two equal
  // copies.
  EXPECT_EQ(pc_colorref, teal);
  int32_t part = 0;
  ASSERT_EQ(TvrObjectGetAppdataDword(g, u"part", &part), TVR_OK);
  EXPECT_EQ(part, 1234);
  TvrSegment* s0 = g->pp_segs[0];
  TvrSegment* s1 = g->pp_segs[1];
  EXPECT_EQ(s0->hh.hdr.id, 5);
  EXPECT_EQ(s1->hh.hdr.id, 6);
  // The link from segment to GPU has to be restored on reading, not just the list from GPU to
  // segments.
  EXPECT_EQ(s0->hh.p_host_object, g);
  TvrColorref* red = nullptr;
  ASSERT_EQ(TvrColorrefFind(u"red", &red), TVR_OK);
  EXPECT_EQ(s0->p_colorref, red);
  // The low three bytes are red, green and blue: 1 gives FF, 0 gives 00, and 0.5 gives 80, as
  // 127.5 is rounded up to 128.
  EXPECT_EQ(red->rgba, 0x7FFF0080u);
  EXPECT_EQ(s1->p_colorref, teal);
  EXPECT_EQ(s0->p_xform, nullptr);
  ASSERT_EQ(TvrSegmentGetTransform(s1, t12), TVR_OK);
  EXPECT_NEAR(t12[9], 10, 1e-12);
  double weight = 0;
  ASSERT_EQ(TvrObjectGetAppdataDouble(s0, u"weight", &weight), TVR_OK);
  EXPECT_EQ(weight, 2.5);
  int16_t flag = 0;
  ASSERT_EQ(TvrObjectGetAppdataBool(s1, u"flag", &flag), TVR_OK);
  EXPECT_EQ(flag, 1);
  // Starts as a non-null value so that the null below must have come from the call.
  void* cache = reinterpret_cast<void*>(1);
  ASSERT_EQ(TvrObjectGetAppdataPointer(s1, u"cache", &cache), TVR_OK);
  EXPECT_EQ(cache, nullptr);  // a pointer means nothing in another process
}

TEST_F(Persist, RoundTripsIntoAFreshLibraryInBothBodies) {
  for (uint32_t options : {0u, uint32_t(UGC_TAG_BINARY)}) {
    SCOPED_TRACE(options);
    TvrGPU* g = build_scene();
    write("scene.ugc", g, options);
    ASSERT_EQ(TvrGPUDelete(g), TVR_OK);
    // After this the names are unknown, so everything expect_scene finds has come from the file.
    restart();
    TvrPersistMgr* m = nullptr;
    ugc_file* f = nullptr;
    ASSERT_EQ(read("scene.ugc", &m, &f), TVR_OK);
    expect_scene(m);
    // A reference to the GPU resolves it and marks it; Clear keeps it.
    TvrObjrefList* gpus = itvrPersistTableGetList(m->tables[0], TVR_T_GPU);
    auto* g2 = static_cast<TvrGPU*>(gpus->pp_objrefs[0]);
    TvrPersistRef* ref = nullptr;
    ASSERT_EQ(TvrPersistmgrCreatePersistRef(m, g2, &ref), TVR_OK);
    void* back = nullptr;
    ASSERT_EQ(TvrPersistmgrResolvePersistRef(m, ref, &back), TVR_OK);
    EXPECT_EQ(back, g2);
    // This mark is what makes Clear leave the GPU alone. Without a resolved reference Clear
    // deletes it, as the next test shows.
    EXPECT_EQ(m->tables[0]->gpu_marks[0], 1);
    ASSERT_EQ(TvrPersistmgrClear(m), TVR_OK);
    EXPECT_EQ(gpus->pp_objrefs[0], g2);
    EXPECT_EQ(TvrPersistrefDelete(ref), TVR_OK);
    EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
    ugc_close(f);
    // The GPU outlives the manager that read it and now belongs to the test.
    EXPECT_EQ(TvrGPUDelete(g2), TVR_OK);
    EXPECT_EQ(itvrInstanceCount(TVR_T_IMAGE), 1);  // the one read: the library's list holds it
    EXPECT_EQ(tvrGetStatus(), TVR_OK);
    // Lets the next round build its scene without the names just read.
    restart();
  }
}

// There is no restart here: deleting the GPU leaves the colour references and the line style in
// the library, and the file's names must resolve to those.
TEST_F(Persist, NamesCollapseIntoALibraryThatKnowsThem) {
  TvrGPU* g = build_scene();
  write("scene.ugc", g, 0);
  ASSERT_EQ(TvrGPUDelete(g), TVR_OK);
  TvrColorref* red = nullptr;
  ASSERT_EQ(TvrColorrefFind(u"red", &red), TVR_OK);
  int32_t before = 0;
  itvrColorrefMgrCounts(&before, nullptr, nullptr);
  TvrPersistMgr* m = nullptr;
  ugc_file* f = nullptr;
  ASSERT_EQ(read("scene.ugc", &m, &f), TVR_OK);
  expect_scene(m);
  int32_t after = 0;
  itvrColorrefMgrCounts(&after, nullptr, nullptr);
  // red and teal were matched by name, so reading created no further colour references.
  EXPECT_EQ(after, before);
  // Nobody resolved the GPU: Clear deletes it.
  ASSERT_EQ(TvrPersistmgrClear(m), TVR_OK);
  // Clear also empties the list entry, so the table keeps no pointer to the deleted GPU.
  EXPECT_EQ(itvrPersistTableGetList(m->tables[0], TVR_T_GPU)->pp_objrefs[0], nullptr);
  EXPECT_EQ(itvrInstanceCount(TVR_T_GPU), 0);
  EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
  ugc_close(f);
}

TEST_F(Persist, ManagerWithoutAFileAndBadHandles) {
  TvrPersistMgr* m = nullptr;
  ASSERT_EQ(TvrPersistmgrCreate(nullptr, &m), TVR_OK);
  // Reading and writing need a file, while starting a table does not.
  EXPECT_EQ(TvrPersistmgrBeginRead(m, u"x"), TVR_STATE);
  EXPECT_EQ(TvrPersistmgrStartTable(m), TVR_OK);
  EXPECT_EQ(TvrPersistmgrWriteTable(m, nullptr), TVR_STATE);
  EXPECT_EQ(TvrPersistmgrSetFontQuota(m, -1), TVR_INVALID);
  EXPECT_EQ(TvrPersistmgrAttachFile(m, nullptr), TVR_INVALID);
  // A valid object of another type, which must be told apart from a null handle: the first gives
  // TVR_WRONG_TYPE, the second TVR_FAILED.
  TvrColorref* black = itvrColorrefBlackDefault();
  EXPECT_EQ(TvrPersistmgrDelete(reinterpret_cast<TvrPersistMgr*>(black)), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrPersistmgrDelete(nullptr), TVR_FAILED);
  TvrPersistRef* r = nullptr;
  EXPECT_EQ(TvrPersistmgrCreatePersistRef(m, black, nullptr), TVR_INVALID);
  // black is a proper object but was never put into a table of this manager, so there is nothing
  // to refer to.
  EXPECT_EQ(TvrPersistmgrCreatePersistRef(m, black, &r), TVR_NOT_FOUND);
  EXPECT_LT(tvrGetStatus(), 2000);
  EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
}

// Every cut of the file, and forged lists: a status, nothing left behind,
// the library still working.
TEST_F(Persist, DamagedCopiesEndInAStatus) {
  TvrGPU* g = build_scene();
  write("scene.ugc", g, 0);
  write("scene_bin.ugc", g, UGC_TAG_BINARY);
  write("scene_named.ugc", g, 0, 0);
  ASSERT_EQ(TvrGPUDelete(g), TVR_OK);
  // The originals must all be gone, because the checks below expect no GPU, segment or image to
  // exist after each damaged read.
  ASSERT_EQ(TvrImageDelete(image_), TVR_OK);
  for (const char* name : {"scene.ugc", "scene_bin.ugc"}) {
    SCOPED_TRACE(name);
    std::string bytes = slurp((cwd_.dir() / name).string());
    ASSERT_FALSE(bytes.empty());
    // Cuts spread over the whole file, every record's neighbourhood included.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 120) {
      SCOPED_TRACE(cut);
      spit((cwd_.dir() / "cut.ugc").string(), bytes.substr(0, cut));
      // Clears the error left by the previous cut, so that each read is judged on its own.
      ugc_set_error(0);
      TvrPersistMgr* m = nullptr;
      ugc_file* f = nullptr;
      TvrStatus rc = read("cut.ugc", &m, &f);
      // Without a file, read() made no manager, so there is nothing to delete.
      if (!f) continue;
      if (rc == TVR_OK) {  // a cut past the table: what it made is the caller's
        // Clear deletes the GPU, since nobody resolved it, and its segments go with it. Images are
        // not covered and are deleted one by one; an entry may be null.
        TvrPersistmgrClear(m);
        TvrObjrefList* images = itvrPersistTableGetList(m->tables[0], TVR_T_IMAGE);
        for (int32_t k = 0; k < images->num_objrefs; ++k)
          if (images->pp_objrefs[k]) TvrImageDelete(static_cast<TvrImage*>(images->pp_objrefs[k]));
      }
      EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
      ugc_close(f);
      EXPECT_LT(tvrGetStatus(), 2000);
      // Counted after the manager is gone, so anything a failed read left half built shows up
      // here.
      EXPECT_EQ(itvrInstanceCount(TVR_T_GPU), 0);
      EXPECT_EQ(itvrInstanceCount(TVR_T_SEGMENT), 0);
      EXPECT_EQ(itvrInstanceCount(TVR_T_IMAGE), 0);
    }
  }
  ugc_set_error(0);
  // Forged texts (named body: one field per line).
  std::string text = slurp((cwd_.dir() / "scene_named.ugc").string());
  // Needs a table in the manager and segment i in its list. Segment 0 is the one with "weight" and
  // red, segment 1 the one with teal.
  auto segment = [](TvrPersistMgr* m, int i) {
    return static_cast<TvrSegment*>(itvrPersistTableGetList(m->tables[0], TVR_T_SEGMENT)->pp_objrefs[i]);
  };
  // Each forgery keeps the line's length, so the portion stays whole.
  const struct Case {
    const char* what;
    std::string from, to;
    TvrStatus rc;
    // Called without a null test whenever rc is TVR_OK, so every case expecting success must
    // supply one.
    std::function<void(TvrPersistMgr*)> check;
    std::string from2 = {}, to2 = {};  // a second forgery, at the last occurrence
    bool cut = false;                  // the file ends after the second forgery
  } kCases[] = {
      {"list of another type", "2 ref_objtype 7\n", "2 ref_objtype 6\n", TVR_FILE_ERROR, nullptr},
      {"record of another type", "4 obj_type 6\n", "4 obj_type 41\n", TVR_FILE_ERROR, nullptr},
      {"huge count", "2 pp_objrefs [4]\n", "2 pp_objrefs [99999999]\n", TVR_FILE_ERROR, nullptr},
      // The image's pixels are followed by a length larger than they are.
      {"length past its array", "4 channels 3\n", "4 size 99999\n", TVR_FILE_ERROR, nullptr},
      {"reference past its list", "5 ref_id 1\n", "5 ref_id 9\n", TVR_OK,
       [&](TvrPersistMgr* m) { EXPECT_EQ(segment(m, 1)->p_colorref, nullptr); }},
      {"function fields", "6 DestroyTvrAppdataFunc 0\n", "6 DestroyTvrAppdataFunc 7\n", TVR_OK,
       [&](TvrPersistMgr* m) {
         // Starts non-null. The forged 7 must not come back as a function address: the key reads
         // as having no destroy function.
         TvrAppdataDestroyFn fn = reinterpret_cast<TvrAppdataDestroyFn>(1);
         EXPECT_EQ(TvrObjectGetAppdataDestroyFunc(segment(m, 0), u"weight", &fn), TVR_OK);
         EXPECT_EQ(fn, nullptr);
       }},
      {"key not in the file", "4 key_index 1\n", "4 key_index 9\n", TVR_OK,
       [&](TvrPersistMgr* m) {
         double w = 0;
         // There are four keys, so index 9 names none. That one value is lost, while the segment
         // and the rest of the table are read.
         EXPECT_NE(TvrObjectGetAppdataDouble(segment(m, 0), u"weight", &w), TVR_OK);
       }},
      {"wrong image size", "4 width 3\n", "4 width 4\n", TVR_OK,
       [&](TvrPersistMgr* m) {
         // A width of 4 needs 4 x 2 = 8 pixels and six are stored, so the image is dropped and the
         // read goes on.
         EXPECT_EQ(itvrPersistTableGetList(m->tables[0], TVR_T_IMAGE)->pp_objrefs[0], nullptr);
         EXPECT_EQ(itvrInstanceCount(TVR_T_IMAGE), 0);
       }},
      // The GPU list twice: once empty (read and turned into objects), then
      // holding a GPU when the file ends. Its stored record is freed, not
      // deleted as a GPU.
      {"list named twice", "1 symbols \n2 ref_objtype 48\n", "1 gpus    \n2 ref_objtype 6 \n",
       TVR_FILE_ERROR, nullptr, "4 id 77\n", "4 id 77\n", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A copy, so each case starts from the undamaged text.
    std::string d = text;
    if (!forge(&d, c.from, c.to)) continue;
    if (!c.from2.empty()) {
      // The search runs from the end. Where both texts are the same, as with "4 id 77", the
      // replacement changes nothing and only fixes where the file is cut, just after that line.
      size_t at2 = d.rfind(c.from2);
      ASSERT_NE(at2, std::string::npos) << c.from2;
      d.replace(at2, c.from2.size(), c.to2);
      if (c.cut) d.resize(at2 + c.to2.size());
    }
    spit((cwd_.dir() / "forged.ugc").string(), d);
    ugc_set_error(0);
    TvrPersistMgr* m = nullptr;
    ugc_file* f = nullptr;
    EXPECT_EQ(read("forged.ugc", &m, &f), c.rc);
    if (c.rc == TVR_OK && m->table_count == 1) {
      c.check(m);
      TvrPersistmgrClear(m);
      TvrObjrefList* images = itvrPersistTableGetList(m->tables[0], TVR_T_IMAGE);
      for (int32_t k = 0; k < images->num_objrefs; ++k)
        if (images->pp_objrefs[k]) TvrImageDelete(static_cast<TvrImage*>(images->pp_objrefs[k]));
    }
    EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
    if (f) ugc_close(f);
    EXPECT_EQ(itvrInstanceCount(TVR_T_GPU), 0);
    EXPECT_EQ(itvrInstanceCount(TVR_T_SEGMENT), 0);
    EXPECT_EQ(itvrInstanceCount(TVR_T_IMAGE), 0);
    EXPECT_LT(tvrGetStatus(), 2000);
  }
  ugc_set_error(0);
  // The library still works.
  TvrGPU* again = nullptr;
  // A plain create and delete after all the damage shows that no failed read left the library
  // unusable.
  EXPECT_EQ(TvrGPUCreate(0, 0, 1, &again), TVR_OK);
  EXPECT_EQ(TvrGPUDelete(again), TVR_OK);
}

}  // namespace

namespace {

TEST_F(Persist, TablesInTheirOrderAndReferencesAcrossThem) {
  ugc_file* f = ugc_open_output(path("two.ugc").c_str(), 4, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  TvrPersistMgr* m = nullptr;
  ASSERT_EQ(TvrPersistmgrCreate(f, &m), TVR_OK);
  // This object is never deleted, so it is still known when the file is read and the stored name
  // must lead back to it.
  TvrColorref* shared = nullptr;
  ASSERT_EQ(TvrColorrefCreateRGB(u"shared", 0.1, 0.2, 0.3, &shared), TVR_OK);
  ASSERT_EQ(TvrPersistmgrStartTable(m), TVR_OK);
  ASSERT_EQ(TvrPersistmgrAddObject(m, shared), TVR_OK);
  ASSERT_EQ(TvrPersistmgrWriteTable(m, u"T0"), TVR_OK);
  // The second table refers to the first table's colour reference.
  TvrGPU* g = nullptr;
  ASSERT_EQ(TvrGPUCreate(0, 0, 1, &g), TVR_OK);
  TvrSegment* s = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(g, 2, &s), TVR_OK);
  ASSERT_EQ(TvrSegmentSetColorref(s, shared), TVR_OK);
  ASSERT_EQ(TvrPersistmgrStartTable(m), TVR_OK);
  ASSERT_EQ(TvrPersistmgrAddObject(m, g), TVR_OK);
  int32_t n = -1;
  ASSERT_EQ(TvrPersistmgrGetObjects(m, TVR_T_COLORREF, &n, nullptr), TVR_OK);
  EXPECT_EQ(n, 0);  // already in table 0
  // A type without a stored form yet is refused, not dropped silently.
  void* symbols = itvrGetContext()->managers[TVR_MGR_SYMBOL];
  // The symbol manager stands in for such a type. It may not exist, in which case the check is
  // left out.
  if (symbols) {
    EXPECT_EQ(TvrPersistmgrAddObject(m, symbols), TVR_NOT_SUPPORTED);
  }
  ASSERT_EQ(TvrPersistmgrWriteTable(m, u"T1"), TVR_OK);
  ASSERT_EQ(ugc_close_write(f), 0);
  EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
  ASSERT_EQ(TvrGPUDelete(g), TVR_OK);

  // Reads the same file in both orders. T1 refers to a colour reference in T0, so T0 has to be in
  // place first.
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped);
    ugc_file* r = ugc_open_input(path("two.ugc").c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(TvrPersistmgrCreate(r, &m), TVR_OK);
    ASSERT_EQ(TvrPersistmgrBeginRead(m, swapped ? u"T1" : u"T0"), TVR_OK);
    ASSERT_EQ(TvrPersistmgrBeginRead(m, swapped ? u"T0" : u"T1"), TVR_OK);
    // Both reads still return TVR_OK in the wrong order. The complaint is found only in the
    // library's status, which stays set until it is put back.
    if (swapped) {
      char msg[256];
      EXPECT_EQ(tvrGetStatusMessage(msg, sizeof msg), TVR_FILE_ERROR);
      EXPECT_STREQ(msg, "post_read_persist_table: tables not loaded in the order they were saved");
      tvrSetStatus(TVR_OK, nullptr);
    } else {
      EXPECT_EQ(tvrGetStatus(), TVR_OK);
      // tables[] follows the order of reading, so index 1 is T1, the table with the GPU.
      auto* g2 = static_cast<TvrGPU*>(itvrPersistTableGetList(m->tables[1], TVR_T_GPU)->pp_objrefs[0]);
      ASSERT_NE(g2, nullptr);
      ASSERT_EQ(g2->num_segs, 1);
      EXPECT_EQ(g2->pp_segs[0]->p_colorref, shared);
    }
    ASSERT_EQ(TvrPersistmgrClear(m), TVR_OK);
    // No reference to the GPU was resolved, so Clear deletes it in either order.
    EXPECT_EQ(itvrInstanceCount(TVR_T_GPU), 0);
    EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
    ugc_close(r);
  }
}

}  // namespace

namespace {

TEST_F(Persist, TableAsTheNextStructureOfTheBody) {
  TvrColorref* c = nullptr;
  ASSERT_EQ(TvrColorrefCreateRGB(u"plain", 0, 1, 0, &c), TVR_OK);
  ugc_file* f = ugc_open_output(path("body.ugc").c_str(), 7, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  TvrPersistMgr* m = nullptr;
  ASSERT_EQ(TvrPersistmgrCreate(f, &m), TVR_OK);
  ASSERT_EQ(TvrPersistmgrStartTable(m), TVR_OK);
  ASSERT_EQ(TvrPersistmgrAddObject(m, c), TVR_OK);
  // With a null name the table is written at the current place in the body, not as a named part,
  // and it must be read back with a null name too.
  ASSERT_EQ(TvrPersistmgrWriteTable(m, nullptr), TVR_OK);
  ASSERT_EQ(ugc_close_write(f), 0);
  EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
  // Removes the name from the library, so the object found below was made from the file.
  ASSERT_EQ(TvrColorrefDelete(c), TVR_OK);
  ugc_file* r = ugc_open_input(path("body.ugc").c_str(), 7, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(TvrPersistmgrCreate(r, &m), TVR_OK);
  ASSERT_EQ(TvrPersistmgrBeginRead(m, nullptr), TVR_OK);
  TvrColorref* back = nullptr;
  ASSERT_EQ(TvrColorrefFind(u"plain", &back), TVR_OK);
  EXPECT_EQ(itvrPersistTableGetList(m->tables[0], TVR_T_COLORREF)->pp_objrefs[0], back);
  // Green alone is 1, so of the three colour bytes only the middle one is FF.
  EXPECT_EQ(back->rgba, 0x7F00FF00u);
  EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
  ugc_close(r);
}

}  // namespace
