// Picture objects written by the drawing writer and opened sheet by sheet;
// damaged picture files; datum records and the display-list start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "display/datum.h"
#include "display/picture.h"
#include "display/preview.h"
#include "display_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_symbol.h"

using namespace dtest;

namespace {

// The base fixture is set up before the toolkit, and the start-up status is asserted, so when it
// is not 0 googletest skips the test body instead of running it on a half-started library.
class Picture : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ASSERT_EQ(itvrVykdlInitialize(), 0);
  }
};

// The polylines a GPU's segment 0 holds under key 16, span by span (x, y, z
// per point), however the group packed them into records.
std::vector<std::vector<float>> spans_of(TvrGPU* gpu) {
  // Everything returned is a copy of the floats, so the result stays usable after the GPU or its
  // document is deleted. An empty result means no segment 0, nothing under key 16, or no
  // multi-polyline there.
  std::vector<std::vector<float>> out;
  TvrSegment* seg = nullptr;
  if (TvrGPUFindSegment(gpu, 0, &seg) != 0) return out;
  void* block = nullptr;
  itvrSegmentGetPrimdataByKey(seg, 16.0, &block);
  std::vector<void*> records;
  if (block)
    itvrPrimdataForEach(
        block,
        [](void* r, void* c) {
          // A lambda without captures converts to the plain function pointer the walk takes, so
          // the vector has to travel through the void* context.
          static_cast<std::vector<void*>*>(c)->push_back(r);
          return 0;
        },
        &records);
  for (void* r : records) {
    auto* mpl = static_cast<TvrPrimMultiPolyline*>(r);
    if (mpl->obj_type != TVR_T_PRIM_MULTI_POLYLINE) continue;
    const float* at = mpl->pts;
    // Spans lie end to end in pts with no separators, and span[k] counts points, not floats. A
    // span of 5 points therefore takes 15 floats, and the next one starts 15 floats further on.
    for (uint32_t k = 0; k < mpl->n_spans; ++k) {
      out.emplace_back(at, at + 3 * mpl->span[k]);
      at += 3 * mpl->span[k];
    }
  }
  return out;
}

TEST_F(Picture, TheSampleDrawingOpensWithItsSheetRecords) {
  std::u16string path = wide(sample_dir() + "sample.drw");
  TvrPicObject* p = nullptr;
  ugc_file* f = nullptr;
  // Index -1 names no sheet: the sheet records and their GPUs arrive, but loaded stays 0 on both.
  // The file comes back open through the last argument and is the caller's to close.
  ASSERT_EQ(tvri_picture_open_sheet(path.c_str(), -1, &p, &f), 0);
  ASSERT_NE(f, nullptr);  // handed over when asked for
  ugc_close(f);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->hdr.obj_type, TVR_T_GRAPHICS_OBJ);
  EXPECT_EQ(p->drovik_type, 4);
  EXPECT_EQ(p->mgr, nullptr);  // released after the sheet step
  ASSERT_EQ(p->n_sheets, 2);
  const double sizes[2][2] = {{420, 297}, {297, 210}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TvrPicSheet* s = p->pp_sheet_array[i];
    EXPECT_EQ(s->item.user_id, i + 1);
    EXPECT_EQ(s->item.size_x, sizes[i][0]);
    EXPECT_EQ(s->item.size_y, sizes[i][1]);
    // The target outline is the sheet itself, centred on the origin.
    EXPECT_EQ(s->item.target_outline[0][0], -sizes[i][0] / 2);
    // Row 0 of the outline is checked as the lower corner and row 1 as the upper one. For the
    // first sheet that gives x = -420 / 2 = -210 and y = 297 / 2 = 148.5.
    EXPECT_EQ(s->item.target_outline[1][1], sizes[i][1] / 2);
    // tag_index counts from 0 while user_id counts from 1, so the second sheet has 1 and 2.
    EXPECT_EQ(s->tag_index, i);
    EXPECT_EQ(s->loaded, 0);
    ASSERT_NE(s->gpu, nullptr);
    EXPECT_EQ(s->gpu->num_segs, 1);
  }
  EXPECT_EQ(p->has_3d, 0);
  EXPECT_EQ(tvri_picture_delete(p), 0);
  // Opened by index, a sheet's segment holds what the writer drew: the
  // border a margin inside the sheet, then the cube's outline, centred and
  // half the border's height; the other sheet stays without primitive data.
  ASSERT_EQ(tvri_picture_open_sheet(path.c_str(), 0, &p, nullptr), 0);
  ASSERT_EQ(p->n_sheets, 2);
  EXPECT_EQ(p->mgr, nullptr);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TvrPicSheet* s = p->pp_sheet_array[i];
    // Only the sheet asked for is marked loaded; the other one still has its record and its GPU.
    EXPECT_EQ(s->loaded, i == 0 ? 1 : 0);
    const std::vector<std::vector<float>> spans = spans_of(s->gpu);
    if (i == 1) {
      EXPECT_TRUE(spans.empty());
      continue;
    }
    // A closed rectangle is 5 points of 3 floats, the first point repeated at the end. This guards
    // the indexing below, which reads up to element 3 * 4 + 2 = 14 of a span.
    for (const auto& span : spans) EXPECT_EQ(span.size(), 15u);
    ASSERT_EQ(spans.size(), 2u);
    const double bx = sizes[i][0] / 2 - meshpart::kSheetMargin, by = sizes[i][1] / 2 - meshpart::kSheetMargin;
    // These are half-extents about the origin. The view's half-height by / 2 is half the border's
    // by, and its half-width is the same number because a cube seen straight on is square.
    const double half[2][2] = {{bx, by}, {by / 2, by / 2}};  // border; the square cube's view
    for (int l = 0; l < 2; ++l) {
      SCOPED_TRACE(l == 0 ? "border" : "view");
      const double x = half[l][0], y = half[l][1];
      // Corners run counter-clockwise from the lower left, so the test fixes the start point and
      // direction of the outline as well as its shape.
      const double want[5][2] = {{-x, -y}, {x, -y}, {x, y}, {-x, y}, {-x, -y}};
      for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(spans[l][3 * k], static_cast<float>(want[k][0]));
        EXPECT_FLOAT_EQ(spans[l][3 * k + 1], static_cast<float>(want[k][1]));
        EXPECT_FLOAT_EQ(spans[l][3 * k + 2], 0.0f);
      }
    }
  }
  tvri_picture_delete(p);
  // A sheet index from outside the drawing.
  p = nullptr;
  // Indices run from 0, so with two sheets 2 is the first one out of range. p was cleared
  // beforehand because it still pointed at the deleted picture, which the delete below would
  // otherwise be given again if the failed open left p untouched.
  EXPECT_EQ(tvri_picture_open_sheet(path.c_str(), 2, &p, nullptr), 1009);
  tvri_picture_delete(p);
}

TEST_F(Picture, PicturesWithThreeDGpusRoundTrip) {
  std::string error;
  TvrGPU* a = nullptr;
  TvrGPU* b = nullptr;
  // The ids 20 and 21 differ so that the order of the GPUs can be checked after reading them back.
  ASSERT_EQ(TvrGPUCreate(1, 0, 20, &a), 0);
  ASSERT_EQ(TvrGPUCreate(1, 0, 21, &b), 0);
  TvrPicObject* p = nullptr;
  ASSERT_EQ(tvri_picture_create(129, &p), 0);
  ASSERT_EQ(tvri_picture_add_3d_gpu(p, a), 0);
  ASSERT_EQ(tvri_picture_add_3d_gpu(p, b), 0);
  // Adding a GPU that is already in the picture reports success and changes nothing, which is why
  // the count below is 2 and not 3.
  ASSERT_EQ(tvri_picture_add_3d_gpu(p, b), 0);  // once
  EXPECT_EQ(p->n_3d_gpus, 2);
  std::u16string path = wide(temp_dir() + "/three.drw");
  ugc_file* f = nullptr;
  ASSERT_EQ(tvri_picture_open_file(path.c_str(), 4, 1, &f), 0);
  TvrPersistMgr* mgr = nullptr;
  ASSERT_EQ(TvrPersistmgrCreate(f, &mgr), 0);
  EXPECT_EQ(tvri_picture_save(p, mgr), 0);
  // The file is closed for writing before the persist manager built on it is deleted, and its
  // status is asserted because the rest of the test reads this file back.
  ASSERT_EQ(ugc_close_write(f), 0);
  TvrPersistmgrDelete(mgr);
  tvri_picture_delete(p);
  // The picture only refers to GPUs added by hand; they stay the caller's and are deleted
  // separately, after the picture that points at them.
  TvrGPUDelete(a);
  TvrGPUDelete(b);

  TvrPicObject* back = nullptr;
  EXPECT_EQ(tvri_picture_open_3d(path.c_str(), &back), 0);
  ASSERT_NE(back, nullptr);
  int16_t has = 0;
  EXPECT_EQ(tvri_picture_has_3d(back, &has), 0);
  EXPECT_EQ(has, 1);
  int32_t count = 0;
  TvrArray copy = nullptr;
  ASSERT_EQ(tvri_picture_get_3d_gpus(back, &count, &copy), 0);
  ASSERT_EQ(count, 2);
  // The second entry is still id 21, so the order of adding survives the save and the load.
  EXPECT_EQ(static_cast<TvrGPU*>(copy[1])->hh.hdr.id, 21);
  // The array handed out is the caller's to free, while the GPUs in it still belong to the picture
  // and go with it below.
  TvrArrayFree(&copy);
  tvri_picture_delete(back);

  // A reference that resolves to nothing is dropped from the count.
  std::string bytes = read_all(temp_dir() + "/three.drw.1");
  // The search runs from the end, so only the last such line is changed. The match includes the
  // newline but the replacement covers just the 6 characters before it, so the file keeps its
  // length and every later offset stays right.
  size_t at = bytes.rfind("4 59 1\n");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 6, "4 59 7");
  write_all(temp_dir() + "/unresolved.drw", bytes);
  back = nullptr;
  ASSERT_EQ(tvri_picture_open(wide(temp_dir() + "/unresolved.drw").c_str(), &back, nullptr), 0);
  // The count and the array must shrink together from 2 to 1; a count left at 2 would send callers
  // past the end of the array.
  EXPECT_EQ(back->n_3d_gpus, 1);
  EXPECT_EQ(tvri_array_count(back->p_3d_gpu_array), 1);
  tvri_picture_delete(back);
}

TEST_F(Picture, APictureCarriesAModelsGpus) {
  std::string error;
  std::string path = meshpart::write_picture(temp_dir(), "Boxed", meshpart::cube(3), &error);
  ASSERT_FALSE(path.empty()) << error;
  // The picture is written under a lower-case file name although "Boxed" was passed in.
  EXPECT_NE(path.find("boxed.pic"), std::string::npos);
  TvrPicObject* p = nullptr;
  EXPECT_EQ(tvri_picture_open_3d(wide(path).c_str(), &p), 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->drovik_type, 129);
  ASSERT_EQ(p->n_3d_gpus, 2);  // the wire GPU and shaded GPU 20
  int shaded = 0;
  // The shaded GPU is picked out by its type, not its position, so the test does not depend on the
  // order in which the model's GPUs were written.
  for (int i = 0; i < p->n_3d_gpus; ++i) {
    auto* g = static_cast<TvrGPU*>(p->p_3d_gpu_array[i]);
    if (g->gpu_type == 1) {
      ++shaded;
      EXPECT_EQ(g->hh.hdr.id, 20);
      // Six segments, as many as a cube has faces.
      EXPECT_EQ(g->num_segs, 6);
    }
  }
  EXPECT_EQ(shaded, 1);
  TvrModel* m = nullptr;
  ASSERT_EQ(TvrModelCreate(u"viewed.pic", &m), 0);
  EXPECT_EQ(tvri_picture_attach_3d_gpus(p, m), 0);
  tvri_picture_delete(p);
}

TEST_F(Picture, DamagedAndForeignFilesEndInAStatus) {
  std::string bytes = read_all(sample_dir() + "sample.drw.1");
  ASSERT_FALSE(bytes.empty());
  TvrPicObject* p = nullptr;
  // A part file is no picture; no table of contents; cut at many offsets.
  EXPECT_EQ(tvri_picture_open(wide(sample_dir() + "sample.prt").c_str(), &p, nullptr), 1019);
  EXPECT_EQ(p, nullptr);
  // The first cut is 0, an empty file, and the step of 97 bytes lets later cuts fall in the middle
  // of lines and records. A cut file may still open, so the status is not fixed; what is fixed is
  // that a failed open leaves p null.
  for (size_t cut = 0; cut < bytes.size(); cut += 97) {
    SCOPED_TRACE(cut);
    write_all(temp_dir() + "/cut.drw", bytes.substr(0, cut));
    p = nullptr;
    int rc = tvri_picture_open(wide(temp_dir() + "/cut.drw").c_str(), &p, nullptr);
    if (rc == 0) tvri_picture_delete(p);
    else EXPECT_EQ(p, nullptr);
    // The sheet's primitive data from the same cut file.
    p = nullptr;
    // The rule for opening a sheet is looser than for a plain open: a picture may come back
    // together with an error status and must then be deleted, but no picture at all must mean a
    // status other than 0.
    rc = tvri_picture_open_sheet(wide(temp_dir() + "/cut.drw").c_str(), 0, &p, nullptr);
    if (p) tvri_picture_delete(p);
    else EXPECT_NE(rc, 0);
  }
  // A sheet count that disagrees with the sheets read.
  std::string forged = bytes;
  // The value sits on the line after the field's declaration, and only its last character is
  // overwritten. The sample's count of 2 becomes 9 with the line length unchanged, so the count
  // check is what fails and not some shifted offset.
  size_t at = forged.find("@n_sheets");
  ASSERT_NE(at, std::string::npos);
  size_t line = forged.find('\n', at) + 1;
  size_t end = forged.find('\n', line);
  std::string value = forged.substr(line, end - line);
  value.back() = '9';
  forged.replace(line, end - line, value);
  write_all(temp_dir() + "/forged.drw", forged);
  p = nullptr;
  EXPECT_EQ(tvri_picture_open(wide(temp_dir() + "/forged.drw").c_str(), &p, nullptr), 1019);
  wchar16 name[40];
  EXPECT_EQ(tvri_picture_table_name(8, name), 0);
  EXPECT_EQ(std::u16string(name), u"SolidPrimdata");
  // Index 8 is the last table name, so 9 is refused with a status and does not read past the list.
  EXPECT_EQ(tvri_picture_table_name(9, name), 1009);
}

// Drawings of release 1250 keep one item record per sheet in the picture
// record and each sheet as a display list of its own; shown, a sheet holds
// the primitives the same sheet holds in the current form.
TEST_F(Picture, OlderSheetsShowWhatTheCurrentFormShows) {
  const std::string dir = temp_dir() + "/oldsheets";
  std::filesystem::create_directories(dir);
  // Each entry is width, height and unit. Unit 1 leaves the numbers as they are, so the
  // coordinates of both forms can be compared directly; unit 11 is tried at the end of this test.
  const std::vector<meshpart::Sheet> sheets = {{420, 297, 1}, {297, 210, 1}};
  std::string error;
  const std::string now = meshpart::write_drawing(dir, "now", meshpart::cube(20), sheets, &error);
  ASSERT_FALSE(now.empty()) << error;
  const std::string old = meshpart::write_old_drawing(dir, "old", meshpart::cube(20), sheets, &error);
  ASSERT_FALSE(old.empty()) << error;
  const std::u16string wnow = wide(now), wold = wide(old);

  TvrPicObject* p = nullptr;
  ugc_file* f = nullptr;
  ASSERT_EQ(tvri_picture_open_sheet(wold.c_str(), -1, &p, &f), 0);
  // The release is read from the open file handle, so this has to come before the close.
  EXPECT_EQ(f->release, 1250);
  ugc_close(f);
  EXPECT_EQ(p->drovik_type, 4);  // the type these files give as obj_type
  // The two forms fill different fields: an older file leaves n_sheets at 0 and puts its sheets in
  // ItemData, counted by num_items. Code that looks only at n_sheets would take it for an empty
  // drawing.
  EXPECT_EQ(p->n_sheets, 0);
  ASSERT_EQ(p->num_items, 2);
  ASSERT_NE(p->ItemData, nullptr);
  EXPECT_EQ(p->ItemData[1].user_id, 2);
  EXPECT_EQ(p->ItemData[1].size_x, 297);
  tvri_picture_delete(p);

  // In this test index 0 stands for the current form and index 1 for the older one, here and in
  // the loop over form below.
  int32_t type[2] = {}, count[2] = {};
  PicSheetSize* sizes[2] = {};
  ASSERT_EQ(itvrReadPictureSheets(wnow.c_str(), &type[0], &count[0], &sizes[0]), 0);
  ASSERT_EQ(itvrReadPictureSheets(wold.c_str(), &type[1], &count[1], &sizes[1]), 0);
  EXPECT_EQ(type[1], type[0]);
  ASSERT_EQ(count[0], 2);
  ASSERT_EQ(count[1], 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(sizes[1][i].width, sizes[0][i].width);
    EXPECT_EQ(sizes[1][i].height, sizes[0][i].height);
    EXPECT_EQ(sizes[1][i].user_id, sizes[0][i].user_id);
  }
  // The size arrays are allocated by the reader and released by the caller, with the toolkit's own
  // macro because they come from its memory manager.
  XAR_FREE(&sizes[0]);
  XAR_FREE(&sizes[1]);

  for (int sheet = 0; sheet < 2; ++sheet) {
    SCOPED_TRACE(sheet);
    TvrDocument* doc[2] = {};
    std::vector<std::vector<float>> spans[2];
    double extent[2][2] = {};
    for (int form = 0; form < 2; ++form) {
      // Names such as nowdoc0 and olddoc0 keep the documents apart, since both forms are alive at
      // once until the end of the round. The digit is made by adding to '0', which works for
      // sheets 0 to 9.
      const std::u16string name = (form ? u"olddoc" : u"nowdoc") + std::u16string(1, u'0' + sheet);
      ASSERT_EQ(TvrDocumentCreate(name.c_str(), &doc[form]), 0);
      ASSERT_EQ(itvrLoadPictureSheet(form ? wold.c_str() : wnow.c_str(), sheet, doc[form]), 0);
      TvrDocumentGetExtents(doc[form], &extent[form][0], &extent[form][1]);
      int32_t n = 0;
      TvrArray gpus = nullptr;
      ASSERT_EQ(TvrGCGetGPUList(doc[form], &n, &gpus), 0);
      // Loading a sheet puts exactly one GPU into the document, whichever form the file has.
      ASSERT_EQ(n, 1);
      auto* gpu = static_cast<TvrGPU*>(gpus[0]);
      EXPECT_EQ(gpu->gpu_type, 0);
      spans[form] = spans_of(gpu);
      // This frees only the list; the GPU stays with its document.
      TvrArrayFree(&gpus);
    }
    EXPECT_EQ(extent[1][0], extent[0][0]);
    EXPECT_EQ(extent[1][1], extent[0][1]);
    // Two spans, the border and the cube's view. Fixing the number for the current form first
    // keeps the comparison from passing on two empty results.
    ASSERT_EQ(spans[0].size(), 2u);
    ASSERT_EQ(spans[1].size(), spans[0].size());
    for (size_t l = 0; l < spans[0].size(); ++l) {
      ASSERT_EQ(spans[1][l].size(), spans[0][l].size());
      for (size_t k = 0; k < spans[0][l].size(); ++k) EXPECT_FLOAT_EQ(spans[1][l][k], spans[0][l][k]) << l << " " << k;
    }
    for (TvrDocument* d : doc) TvrDocumentDelete(d);
  }

  // The sheet's units scale what an older sheet shows (millimetres here),
  // as they scale its document's extents.
  const std::string mm = meshpart::write_old_drawing(dir, "oldmm", meshpart::cube(20), {{420, 297, 11}}, &error);
  ASSERT_FALSE(mm.empty()) << error;
  std::vector<std::vector<float>> spans[2];
  for (int form = 0; form < 2; ++form) {
    TvrDocument* doc = nullptr;
    ASSERT_EQ(TvrDocumentCreate(form ? u"mmdoc" : u"inchdoc", &doc), 0);
    ASSERT_EQ(itvrLoadPictureSheet(wide(form ? mm : old).c_str(), 0, doc), 0);
    if (form) {
      double w = 0, h = 0;
      TvrDocumentGetExtents(doc, &w, &h);
      // The extents carry a margin of 0.0001 over the scaled size: 420 / 25.4 is about 16.535433,
      // so about 16.535533 is expected. The tolerance of 1e-9 is far below the margin, so leaving
      // the margin out would fail.
      EXPECT_NEAR(w, 420 / 25.4 + 0.0001, 1e-9);
      EXPECT_NEAR(h, 297 / 25.4 + 0.0001, 1e-9);
    }
    int32_t n = 0;
    TvrArray gpus = nullptr;
    ASSERT_EQ(TvrGCGetGPUList(doc, &n, &gpus), 0);
    ASSERT_EQ(n, 1);
    spans[form] = spans_of(static_cast<TvrGPU*>(gpus[0]));
    TvrArrayFree(&gpus);
    TvrDocumentDelete(doc);
  }
  ASSERT_EQ(spans[1].size(), spans[0].size());
  for (size_t l = 0; l < spans[0].size(); ++l)
    for (size_t k = 0; k < spans[0][l].size(); ++k)
      EXPECT_FLOAT_EQ(spans[1][l][k], static_cast<float>(spans[0][l][k] / 25.4)) << l << " " << k;
}

TEST_F(Picture, DamagedOlderSheetsEndInAStatus) {
  const std::string dir = temp_dir() + "/oldsheets_bad";
  std::filesystem::create_directories(dir);
  std::string error;
  const std::string old = meshpart::write_old_drawing(dir, "old", meshpart::cube(20),
                                                      {{420, 297, 1}, {297, 210, 1}}, &error);
  ASSERT_FALSE(old.empty()) << error;
  // The writer's path carries no version suffix, so the newest version on disk has to be looked up
  // before its bytes can be read directly.
  const std::string bytes = read_all(meshpart::newest_version(old));
  ASSERT_FALSE(bytes.empty());
  auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // cannot loop for ever. Text without a match comes back unchanged.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  // The value line after a field's declaration ("@name number kind").
  auto with_value = [&](const std::string& field, const std::string& value) {
    std::string text = bytes;
    // The blank after the name keeps a longer field name with the same beginning from matching. An
    // undeclared field gives an empty string, which the ASSERT_FALSE in the case loop reports.
    const size_t decl = text.find("@" + field + " ");
    if (decl == std::string::npos) return std::string();
    const size_t line = text.find('\n', decl) + 1;
    // This finds the second blank of the value line. All that follows it is the value, so a line
    // "a b 2" becomes "a b 3" with its first two columns kept.
    const size_t blank = text.find(' ', text.find(' ', line) + 1);
    text.replace(blank + 1, text.find('\n', line) - blank - 1, value);
    return text;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int sheet;
    int open;  // tvri_picture_open
    int load;  // itvrLoadPictureSheet
  };
  // The first case opens with status 0 because a sheet's display list is looked up only when that
  // sheet is loaded. The second already fails on opening, as 3 items are declared and 2 are there.
  // The third uses the undamaged bytes and asks for sheet 2 where only 0 and 1 exist.
  const Case kCases[] = {
      {"sheet 1's list missing", replaced(bytes, "PictureData#1", "PictureData#7"), 1, 0, 1001},
      {"an item count the records do not give", with_value("num_items", "3"), 0, 1019, 1019},
      {"a sheet past the item records", bytes, 2, 0, 1019},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const std::string path = dir + "/bad.drw";
    write_all(path, c.bytes);
    const std::u16string w = wide(path);
    TvrPicObject* p = nullptr;
    EXPECT_EQ(tvri_picture_open(w.c_str(), &p, nullptr), c.open);
    if (p) tvri_picture_delete(p);
    TvrDocument* doc = nullptr;
    ASSERT_EQ(TvrDocumentCreate(u"baddoc", &doc), 0);
    EXPECT_EQ(itvrLoadPictureSheet(w.c_str(), c.sheet, doc), c.load);
    // Starting from -1 shows that the 0 expected below was written by the call.
    int32_t n = -1;
    TvrArray gpus = nullptr;
    ASSERT_EQ(TvrGCGetGPUList(doc, &n, &gpus), 0);
    EXPECT_EQ(n, 0);  // nothing half made is left
    TvrArrayFree(&gpus);
    TvrDocumentDelete(doc);
  }
  // Cut at many offsets: a status, never a fault.
  for (size_t cut = 0; cut < bytes.size(); cut += 89) {
    SCOPED_TRACE(cut);
    write_all(dir + "/cut.drw", bytes.substr(0, cut));
    TvrDocument* doc = nullptr;
    ASSERT_EQ(TvrDocumentCreate(u"cutdoc", &doc), 0);
    (void)itvrLoadPictureSheet(wide(dir + "/cut.drw").c_str(), 1, doc);
    // The document is deleted after every cut, so clearing up after a load that stopped part way
    // is exercised too.
    TvrDocumentDelete(doc);
  }
}

TEST_F(Picture, DatumRecordsCheckKindsAndMakeColouredSegments) {
  TvrGPU* plane_gpu = nullptr;
  ASSERT_EQ(TvrGPUCreate(DATUM_PLANE, 0, 1, &plane_gpu), 0);
  const double p[3] = {1, 2, 3};
  // A GPU made for datum planes refuses a point with 1016 and gets no segment from the attempt; a
  // null GPU is reported with its own status, 1009.
  EXPECT_EQ(TvrDatumRecordPoint(plane_gpu, 7, u"P1", nullptr, p), 1016);
  EXPECT_EQ(plane_gpu->num_segs, 0);
  EXPECT_EQ(TvrDatumRecordPoint(nullptr, 7, u"P1", nullptr, p), 1009);

  TvrGPU* dim = nullptr;
  ASSERT_EQ(TvrGPUCreate(DATUM_DIMENSION, 0, 2, &dim), 0);
  const double z[3] = {0, 0, 0}, x[3] = {1, 0, 0};
  // The sixth argument is the dimension's subkind: -1 is accepted, while 0 is turned down with
  // 1023.
  EXPECT_EQ(TvrDimensionRecord(dim, 1, u"", nullptr, 0, -1, 0, p, p, p, x, x, z, 0, 0, 0.5, 0, u"10"), 0);
  EXPECT_EQ(TvrDimensionRecord(dim, 2, u"", nullptr, 0, 0, 0, p, p, p, x, x, z, 0, 0, 0.5, 0, u"10"), 1023);
  // A linear dimension: its witness lines and dimension line under key 16,
  // in a segment of the dimension colour.
  const double q2[3] = {11, 2, 3}, q3[3] = {4, 7, 3}, y[3] = {0, 1, 0};
  EXPECT_EQ(TvrDimensionRecord(dim, 3, u"", nullptr, 0, 1, 0, p, q2, q3, y, x, z, 0, 0, 0.5, 0, u"10"), 0);
  TvrSegment* seg = nullptr;
  ASSERT_EQ(TvrGPUFindSegment(dim, 3, &seg), 0);
  void* color = nullptr;
  TvrColorref* dimension_color = nullptr;
  ASSERT_EQ(TvrColorrefFind(u"DimensionColor", &dimension_color), 0);
  EXPECT_EQ(TvrSegmentGetColorref(seg, &color), 0);
  // The pointers are compared, so the segment must refer to the very colour object registered
  // under that name and not to an equal copy.
  EXPECT_EQ(color, dimension_color);
  // What the dimensions hold: lines, arrow heads (a multi-polyline each)
  // and arcs.
  struct Count {
    int lines = 0, heads = 0, arcs = 0;
  };
  auto count_of = [](TvrSegment* s) {
    Count n;
    void* block = nullptr;
    if (itvrSegmentGetPrimdataByKey(s, 16.0, &block) != 0 || !block) return n;
    itvrPrimdataForEach(
        block,
        [](void* r, void* c) {
          // This n is the outer Count reached through the context pointer; it hides the outer
          // name, which a lambda without captures could not use anyway.
          auto* n = static_cast<Count*>(c);
          // Two-point polylines are batched as line pairs, a lone one as a line.
          switch (*static_cast<int32_t*>(r)) {
            // One batched record stands for several lines, so its count is added, whereas a single
            // line record adds 1. This keeps the totals independent of how the group packed the
            // lines.
            case TVR_T_PRIM_MULTI_LINE: n->lines += static_cast<int>(static_cast<TvrPrimMultiLine*>(r)->count); break;
            case TVR_T_PRIM_LINE: ++n->lines; break;
            case TVR_T_PRIM_MULTI_POLYLINE: ++n->heads; break;
            case TVR_T_PRIM_ARC: ++n->arcs; break;
            default: break;
          }
          return 0;
        },
        &n);
    return n;
  };
  // Each row gives the subkind, the text position t and the expected totals. The first two rows
  // differ only in t: at 1.5 the text lies beyond the end and one arrow gets a tail, so 3 lines
  // become 4.
  const struct Dim {
    int32_t subkind;
    double t;
    int lines, heads, arcs;
  } kDims[] = {
      {1, 0.5, 3, 2, 0},   // witness lines, dimension line, arrows
      {1, 1.5, 4, 2, 0},   // and the second arrow's tail
      {2, 0.5, 1, 1, 0},   // the line from p2, the arrow at p2
      {3, 0.5, 1, 2, 0},   // and the arrow at its start
      {4, 0.5, 2, 2, 1},   // witness lines, arrows and the arc
  };
  // The id is raised before use, so the rows get 11 to 15 and stay clear of the ids 1 to 3 used
  // above. Each segment is then found under its record's id.
  int32_t id = 10;
  for (const Dim& d : kDims) {
    // Subkind and t are folded into one number for the trace: subkind 1 with t = 1.5 shows as
    // 11.5.
    SCOPED_TRACE(d.subkind * 10 + d.t);
    const double n1[3] = {0, 0, 1};
    ASSERT_EQ(TvrDimensionRecord(dim, ++id, u"", nullptr, 0, d.subkind, 0, p, q2, q3, y, x, n1, 1,
                                 -1, d.t, 0, u"10"),
              0);
    TvrSegment* s = nullptr;
    ASSERT_EQ(TvrGPUFindSegment(dim, id, &s), 0);
    Count c = count_of(s);
    EXPECT_EQ(c.lines, d.lines);
    EXPECT_EQ(c.heads, d.heads);
    EXPECT_EQ(c.arcs, d.arcs);
  }

  // A radial dimension with a zero normal along x takes (0,1,0) x (1,0,0).
  double n[3];
  // With no normal given, the plane of the dimension has to be derived. The z component of the
  // cross product is 0 * 0 - 1 * 1 = -1, and the other two are 0.
  itvrRadialNormal(z, x, n);
  EXPECT_EQ(n[0], 0.0);
  EXPECT_EQ(n[1], 0.0);
  EXPECT_EQ(n[2], -1.0);
  // A linear dimension between (0,0,0) and (10,0,0) measured along x with
  // its line at y = 5: t inside centres the text with the arrows outward.
  struct Case {
    double t;
    double anchor_x;
    int outside, tail0, tail1;
    double arrow0_x;
  };
  // Inside, t = 0.5 puts the text at the midpoint, 5. At 1.5 and -0.5 outside is set, the arrow
  // directions change sign and exactly one arrow has a tail: the second for 1.5, the first for
  // -0.5.
  const Case kCases[] = {{0.5, 5, 0, 0, 0, 1}, {1.5, 0.5, 1, 0, 1, -1}, {-0.5, 10.5, 1, 1, 0, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.t);
    // Zeroing the record first matters because only one component of dir1 and one of dir2 is set
    // below; the rest must be 0 for the directions to be the y and x axes.
    TvrDatumRecord r{};
    const double q1[3] = {0, 0, 0}, q2[3] = {10, 0, 0}, q3[3] = {3, 5, 0};
    std::memcpy(r.p1, q1, sizeof q1);
    std::memcpy(r.p2, q2, sizeof q2);
    std::memcpy(r.p3, q3, sizeof q3);
    r.dir1[1] = 1;
    r.dir2[0] = 1;
    r.t = c.t;
    TvrLinearDimension d;
    itvrLinearDimension(&r, &d);
    EXPECT_EQ(d.anchor[0], c.anchor_x);
    EXPECT_EQ(d.anchor[1], 5.0);
    EXPECT_EQ(d.outside, c.outside);
    EXPECT_EQ(d.tail[0], c.tail0);
    EXPECT_EQ(d.tail[1], c.tail1);
    EXPECT_EQ(d.arrow_dir[0][0], c.arrow0_x);
    // The two arrows point in opposite directions in all three cases, so one expected value covers
    // both.
    EXPECT_EQ(d.arrow_dir[1][0], -c.arrow0_x);
    // The witness line runs 0.5 past the dimension line at y = 5.
    EXPECT_EQ(d.witness_end[1][1], 5.5);
  }
  TvrColorref* datum_color = nullptr;
  EXPECT_EQ(TvrColorrefFind(u"DatumColor", &datum_color), 0);
  TvrGPUDelete(plane_gpu);
  TvrGPUDelete(dim);
}

// Record kinds under key 16 of a segment, and its line pairs.
std::vector<int32_t> kinds_of(TvrSegment* seg, int* pairs) {
  // Kinds are listed in walk order with repeats kept. When the segment has nothing under key 16
  // the function returns before touching *pairs, so callers set their counter to 0 first.
  std::vector<int32_t> out;
  void* block = nullptr;
  if (itvrSegmentGetPrimdataByKey(seg, 16.0, &block) != 0 || !block) return out;
  // The walk passes a single context pointer, so the list and the counter are bundled here.
  struct Acc {
    std::vector<int32_t>* kinds;
    int* pairs;
  } acc{&out, pairs};
  *pairs = 0;
  itvrPrimdataForEach(
      block,
      [](void* r, void* c) {
        auto* a = static_cast<Acc*>(c);
        int32_t kind = *static_cast<int32_t*>(r);
        a->kinds->push_back(kind);
        if (kind == TVR_T_PRIM_MULTI_LINE)
          *a->pairs += static_cast<int>(static_cast<TvrPrimMultiLine*>(r)->count);
        return 0;
      },
      &acc);
  return out;
}

bool has(const std::vector<int32_t>& kinds, int32_t kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

TEST_F(Picture, SymbolsAndDatumPointsHoldTheirDrawings) {
  const int32_t kLines = TVR_T_PRIM_MULTI_LINE, kColor = TVR_T_PRIM_ECOLOR,
                kSurface = TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT, kOutline = TVR_T_PRIM_MULTI_POLYLINE,
                kSize = TVR_T_PRIM_POINT_SIZE, kPoint = TVR_T_PRIM_MULTI_POINT,
                kCircle = TVR_T_PRIM_ARC;
  // The kinds are those that must be present; further ones do not fail the test. The number of
  // line pairs is exact, so the symbols with 0 must contain no batched lines at all.
  const struct Case {
    int32_t id;
    std::vector<int32_t> kinds;
    int pairs;
  } kCases[] = {
      {1, {kLines}, 2},
      {2, {kLines}, 2},
      {3, {kLines}, 3},
      {4, {kColor, kSurface, kOutline}, 0},
      {5, {kColor, kSurface, kOutline}, 0},
      {6, {kColor, kSize, kPoint, kCircle}, 0},
      {9, {kColor, kSurface, kSize, kPoint}, 0},
      {11, {kColor, kSize, kPoint, kCircle}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    TvrSegment* sym = nullptr;
    // Symbols are looked up by id and not created here, so the test does not delete them.
    ASSERT_EQ(TvrSymbolFind(c.id, &sym), 0);
    int pairs = 0;
    std::vector<int32_t> kinds = kinds_of(sym, &pairs);
    for (int32_t k : c.kinds) EXPECT_TRUE(has(kinds, k)) << k;
    EXPECT_EQ(pairs, c.pairs);
  }
  // A datum point: its point and a reference to the cross; no font, no text.
  TvrGPU* gpu = nullptr;
  // The GPU kind has to be DATUM_POINT: the same call on a datum plane's GPU is refused with 1016
  // in the test above.
  ASSERT_EQ(TvrGPUCreate(DATUM_POINT, 0, 3, &gpu), 0);
  const double p[3] = {1, 2, 3};
  ASSERT_EQ(TvrDatumRecordPoint(gpu, 4, u"P1", nullptr, p), 0);
  TvrSegment* seg = nullptr;
  ASSERT_EQ(TvrGPUFindSegment(gpu, 4, &seg), 0);
  int pairs = 0;
  std::vector<int32_t> kinds = kinds_of(seg, &pairs);
  EXPECT_TRUE(has(kinds, kPoint));
  EXPECT_TRUE(has(kinds, TVR_T_PRIM_SYMBOLREF));
  // The name P1 is passed to the record, yet without a font it must not produce a text record.
  EXPECT_FALSE(has(kinds, TVR_T_PRIM_TEXT));
  TvrGPUDelete(gpu);
}

}  // namespace
