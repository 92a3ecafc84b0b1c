// Objects that live on a test's stack: queries answer the listed
// interfaces as ComObject's do, and the count moves without deleting, so a
// test can read what its callee left held.
#pragma once

#include "platform/com/com.h"

template <class... Interfaces>
class ComTestObject : public ComInterfaces<Interfaces...> {
 public:
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }

  uint32_t refs = 1;  // the test's own reference
};
