// The calling thread's failure reason: a cause set below wins over the
// general reason of a layer above, and neither crosses to another thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "basictk/baselib/ziz_reason.h"

TEST(ZizReason, TheCauseBelowWinsAndStaysOnItsThread) {
  zizReasonClear();
  zizNoteClear();
  EXPECT_STREQ(zizReason(), "");
  zizReasonSetKind(kZizReasonUnreachable, "cannot connect to %s:%d", "127.0.0.1", 1);
  zizReasonSetIfNone("no such document: %s", "a.prt");
  EXPECT_STREQ(zizReason(), "cannot connect to 127.0.0.1:1");
  EXPECT_EQ(zizReasonKind(), kZizReasonUnreachable);
  std::string other = "x";
  int otherKind = -1;
  std::thread([&] {
    other = zizReason();
    otherKind = zizReasonKind();
  }).join();
  EXPECT_EQ(other, "");
  EXPECT_EQ(otherKind, kZizReasonOther);

  // A later cause replaces it, with its own kind; a long text is cut.
  zizReasonSet("%s", std::string(2000, 'a').c_str());
  EXPECT_EQ(std::string(zizReason()), std::string(511, 'a'));
  EXPECT_EQ(zizReasonKind(), kZizReasonOther);

  // The note outlives a cleared reason.
  zizNoteSet("the cached version of %s", "a.prt");
  zizNoteSet("the cached version of %s", "b.prt");
  zizReasonClear();
  EXPECT_STREQ(zizReason(), "");
  EXPECT_STREQ(zizNote(), "the cached version of a.prt");
  zizReasonSetIfNone("no such document: %s", "a.prt");
  EXPECT_STREQ(zizReason(), "no such document: a.prt");
  zizReasonClear();
  zizNoteClear();
}

TEST(ZizReason, AWorkersFailureIsCarriedAsOneValueAndTheFirstCauseStays) {
  zizReasonClear();
  ZizFailure met;
  std::thread([&] {
    zizReasonSetKind(kZizReasonUnreachable, "cannot connect to %s", "h:1");
    zizFailureSetStatus(-2);
    met = zizFailure();
  }).join();
  EXPECT_TRUE(met.failed());
  EXPECT_EQ(met.status, -2);
  EXPECT_EQ(met.kind, kZizReasonUnreachable);
  EXPECT_FALSE(zizFailure().failed());
  zizFailurePut(met);
  EXPECT_STREQ(zizReason(), "cannot connect to h:1");
  EXPECT_EQ(zizReasonKind(), kZizReasonUnreachable);
  EXPECT_EQ(zizFailure().status, -2);
  // A second worker's failure does not replace the first cause.
  zizFailurePut(ZizFailure{5, kZizReasonOther, "no answer from h:1"});
  EXPECT_STREQ(zizReason(), "cannot connect to h:1");
  zizReasonClear();
  EXPECT_EQ(zizFailure().status, 0);
}
