// Threads meeting the generated types: first descriptor requests racing
// each other (run alone in its process, so nothing is built before), and
// holders of shared objects on several threads. Meant for ThreadSanitizer too.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "st_test_support.h"

namespace {

TEST(StThreads, FirstDescriptorRequestsRace) {
  std::vector<std::thread> threads;
  std::vector<xrttistruct*> seen(8, nullptr);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&seen, t] {
      // Each thread enters the cycle at another type.
      xrttistruct* d = (t % 2) ? jzvcconfig::DependencyNode::_rtti() : jzvcconfig::BinaryLink::_rtti();
      seen[t] = (t % 2) ? d : jzvcconfig::DependencyNode::_rtti();
      EXPECT_EQ(jzvcconfig::SeqBinaryLink::_rtti()->elementType(), jzvcconfig::BinaryLink::_rtti());
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(seen[t]->attrCount(), 3) << "a finished descriptor";
  }
}

TEST(StThreads, SharedObjectsAcrossThreads) {
  int64_t before = stLiveObjects();
  {
    xptr<jzvcconfig::SeqBinaryLink> links(jzvcconfig::SeqBinaryLink::_create());
    for (int i = 0; i < 16; ++i) links->append(xptr<jzvcconfig::BinaryLink>(jzvcconfig::UsesLink::_create()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([links] {
        for (int i = 0; i < 5000; ++i) {
          xptr<jzvcconfig::BinaryLink> l = links->get(i % 16);
          xptr<jzvcconfig::BinaryLink> copy = l;
          EXPECT_NE(jzvcconfig::UsesLink::_cast(copy.get()), nullptr);
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(links->refCount(), 1);
    xptr<jzvcconfig::BinaryLink> first = links->get(0);
    EXPECT_EQ(first->refCount(), 2);
  }
  EXPECT_EQ(stLiveObjects(), before);
}

}  // namespace
