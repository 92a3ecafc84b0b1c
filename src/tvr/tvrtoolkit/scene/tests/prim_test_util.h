// A started library with one GPU segment to record primitive data into,
// and readers of the recorded block.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"

// Builds a model, its default scheme, one GPU and one segment, in that order because each is
// created from the one before. A test opens a group, records through it and closes it; the readers
// then look the block up under the same key and walk its records. Helpers that take a segment use
// the fixture's own when given null.
class PrimTest : public LibraryTest {
 protected:
  static constexpr double kKey = 16.0;
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(TvrModelCreate(u"prim_model", &model_), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(model_, nullptr, &scheme_), TVR_OK);
    ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 1, &gpu_), TVR_OK);
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, 1, &segment_), TVR_OK);
  }
  // A group writing the segment's block anew.
  TvrPrimdataGroup* open(TvrSegment* s = nullptr) {
    TvrPrimdataGroup* g = nullptr;
    EXPECT_EQ(TvrSegmentGetPrimdata(s ? s : segment_, kKey, &g), TVR_OK);
    return g;
  }
  void close(TvrPrimdataGroup* g) { EXPECT_EQ(TvrPrimdataGroupUpdate(g, 0), TVR_OK); }
  void* block(TvrSegment* s = nullptr) {
    // The lookup's status is dropped, so data starts as null and stays so if nothing is written.
    void* data = nullptr;
    itvrSegmentGetPrimdataByKey(s ? s : segment_, kKey, &data);
    return data;
  }
  // The records of the block, in order.
  std::vector<void*> records(TvrSegment* s = nullptr) {
    std::vector<void*> out;
    itvrPrimdataForEach(
        block(s),
        [](void* r, void* c) {
          // The lambda captures nothing; the vector reaches it through the context pointer.
          static_cast<std::vector<void*>*>(c)->push_back(r);
          return 0;
        },
        &out);
    return out;
  }
  std::vector<int32_t> kinds(TvrSegment* s = nullptr) {
    std::vector<int32_t> out;
    // A record starts with its 32-bit kind, so that much can be read without knowing the record's
    // type.
    for (void* r : records(s)) out.push_back(*static_cast<int32_t*>(r));
    return out;
  }
  TvrModel* model_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
  TvrGPU* gpu_ = nullptr;
  TvrSegment* segment_ = nullptr;
};
