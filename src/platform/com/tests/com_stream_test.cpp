// Global memory blocks and storage media: who frees what.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/com_stream.h"
#include "platform/com/tests/com_test_object.h"

namespace {
using Owner = ComTestObject<IUnknown>;
}  // namespace

TEST(ComStream, GlobalBlocksAndMedia) {
  HGLOBAL block = com_global_alloc(10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(com_global_size(block), 10u);
  std::memset(block, 'x', 10);
  // A release owner takes the release; the block stays its.
  Owner owner;
  owner.AddRef();
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = block;
  m.pUnkForRelease = &owner;
  com_release_stg_medium(&m);
  EXPECT_EQ(owner.refs, 1u);
  EXPECT_EQ(m.tymed, TYMED_NULL);
  EXPECT_EQ(static_cast<char*>(block)[9], 'x');
  // Without one the block itself goes.
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = block;
  m.pUnkForRelease = nullptr;
  com_release_stg_medium(&m);
  EXPECT_EQ(com_global_alloc(UINT64_MAX), nullptr);
  OLECHAR* t = com_task_text(u"abc", 2);
  EXPECT_EQ(std::u16string(t), u"ab");
  com_task_mem_free(t);
}
