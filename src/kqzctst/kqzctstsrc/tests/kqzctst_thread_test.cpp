// Queries on four threads while a fifth checks documents in (run under
// ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "kqzctst_test_support.h"

using namespace kqzctsttest;

namespace {

TEST(KqzctstThread, QueriesBesideCheckIns) {
  {
    TempFolder folder;
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(folder.path.c_str()));
    std::atomic<bool> done{false};
    std::atomic<int> checkedIn{0};
    std::thread writer([&] {
      Runner r(db.get());
      for (int i = 0; i < 40; ++i) {
        std::string name = "t" + std::to_string(i);
        r.run("name " + name + " JZVNumber=N" + name + " JZVName=x AuthoringApplication=X ClassType=Y");
        r.run("save " + name + " 1:s");
        if (failures(r.run("checkin " + name).get()) == "") ++checkedIn;
        if (i % 4 == 0) r.run("edit " + name);
      }
      done = true;
    });
    std::vector<std::thread> readers;
    std::atomic<int> answers{0};
    for (int k = 0; k < 4; ++k) {
      readers.emplace_back([&, k] {
        while (!done) {
          xptr<jzvc::Result> r = db->listWSDocInfo(nullptr, nullptr, 1);
          xptr<jzvc::SeqDXRDocInfo> docs = r->UpdatedDocs();
          xptr<stringseq> ids(stringseq::create());
          for (xint i = 0; i < docs->getarraysize(); ++i) {
            xptr<jzvc::DXRDocInfo> d = docs->get(i);
            EXPECT_FALSE(prop(d.get(), "Iteration").isNull());
            ids->append(d->ObjID());
          }
          xptr<jzvc::SeqDocDatabaseState> states = db->listDocDBState(nullptr, ids);
          EXPECT_EQ(states->getarraysize(), ids->count());
          xptr<stringseq> names = db->listWSDocNames(nullptr);
          xptr<jzvc::SeqDXRDocInfo> found = db->findDocIterations(nullptr, names, nullptr);
          EXPECT_EQ(found->getarraysize(), names->count());
          EXPECT_TRUE(db->getFolderInfo(k % 2 ? "/Public1/" : "/", 1, nullptr, nullptr));
          ++answers;
        }
      });
    }
    writer.join();
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(checkedIn.load(), 40);
    EXPECT_GT(answers.load(), 0);
    EXPECT_EQ(db->listWSDocNames(nullptr)->count(), 40);
  }
}

}  // namespace
