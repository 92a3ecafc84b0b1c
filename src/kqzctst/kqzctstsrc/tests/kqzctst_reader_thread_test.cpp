// A Reader on one thread while ClearLocal and Update run on others, on a
// connector with parallel evaluation: the Reader downloads with the
// connector stepped out, so the records it reads may be cleared or updated
// meanwhile (run under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "kqzctst_readsave_support.h"

using namespace kqzctsttest;

namespace {

constexpr int kDocuments = 4;
const char* const kItems[] = {"a", "b"};

std::string modelName(int i) { return "t" + std::to_string(i); }

TEST(KqzccThreadReader, ReadsBesideClearLocalAndUpdate) {
  {
    LocalSite site;
    {
      // Stored on the database only: every read downloads.
      xptr<kqzcc::ClientConnector> direct = site.connect(kqzcc::kqzccCachingNo);
      xptr<kqzcc::Saver> s = direct->Save(nullptr, nullptr);
      for (int i = 0; i < kDocuments; ++i) {
        ASSERT_TRUE(s->startDocument(modelName(i).c_str(), nullptr));
        for (const char* item : kItems)
          ASSERT_TRUE(writeItem(s.get(), item, kqzcc::kqzccKindUGC, modelName(i) + ":" + item));
        ASSERT_TRUE(s->stopDocument(nullptr, nullptr));
      }
      ASSERT_TRUE(s->doIt()) << outcome(s.get());
    }
    xptr<kqzcc::ClientConnector> cc =
        site.connect(kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadExplicitly, false, true);
    ASSERT_TRUE(cc->IsParallelEvaluationOn());
    std::atomic<bool> reading{true};
    std::atomic<int> wrong{0}, read{0};
    std::thread reader([&] {
      for (int round = 0; round < 15; ++round) {
        xptr<kqzcc::Reader> r = cc->Read(false, nullptr);
        for (int i = 0; i < kDocuments; ++i) {
          xptr<kqzcc::WSDocument> d = cc->getDocument(modelName(i).c_str(), false);
          if (!d || !r->beginDocument(d.get())) continue;
          for (const char* item : kItems) {
            const std::string bytes = readItem(r.get(), item, kqzcc::kqzccKindUGC);
            // Cleared under the Reader, an item may fail; what reads is right.
            if (bytes == "(none)") continue;
            ++read;
            if (bytes != modelName(i) + ":" + item) ++wrong;
          }
          r->endDocument(nullptr);
        }
        r->finishIt();
      }
      reading = false;
    });
    std::thread clearer([&] {
      for (int i = 0; reading; ++i) {
        xptr<kqzcc::ActionReport> r =
            i % 2 ? cc->ClearLocal(seqOf({"t0", "t1", "t2", "t3"}).get(), true, nullptr)
                  : cc->ClearCached(seqOf({"t1", "t3"}).get(), true, nullptr);
        r->waitUntilDone();
      }
    });
    std::thread updater([&] {
      while (reading) {
        xptr<kqzcc::ActionReport> r = cc->Update(nullptr, kqzcc::kqzccDependencyNo, false, true, nullptr);
        r->waitUntilDone();
      }
    });
    reader.join();
    clearer.join();
    updater.join();
    EXPECT_EQ(wrong.load(), 0);
    // Alone again, the Reader reads what was only cleared locally (the
    // records that ClearCached emptied regain their items with the next
    // session's listing).
    xptr<kqzcc::Reader> r = cc->Read(false, nullptr);
    for (int i = 0; i < kDocuments; i += 2) {
      ASSERT_TRUE(r->beginDocument(xptr<kqzcc::WSDocument>(cc->getDocument(modelName(i).c_str(), false)).get()));
      for (const char* item : kItems)
        EXPECT_EQ(readItem(r.get(), item, kqzcc::kqzccKindUGC), modelName(i) + ":" + item);
      r->endDocument(nullptr);
    }
    EXPECT_TRUE(r->finishIt()) << outcome(r.get());
    std::printf("%d items read beside the others\n", read.load());
    EXPECT_TRUE(cc->IsGood());
    EXPECT_FALSE(cc->isBusy());
    cc->shutDown();
  }
}

}  // namespace
