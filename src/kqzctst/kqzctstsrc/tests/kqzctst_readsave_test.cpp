// The Reader and the Saver on the "local" database: their order rules and
// conflicts, items left open, what a finished one still answers, read-only
// documents, name conflicts, ghosts, abandoning, and uploading on save or
// later.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "kqzctst_readsave_support.h"

using namespace kqzctsttest;

namespace {

using kqzcc::kqzccKindNeutralData;
using kqzcc::kqzccKindSecondaryData;
using kqzcc::kqzccKindUGC;
using kqzcc::kqzccKindUGCSection;
using kqzcc::kqzccKindWrong;

std::string savingDir(kqzcc::ClientConnector* cc) { return text(cc->LocalCacheDirectory()) + "/SAVING"; }

// Saves documents of one or two items ("a", "b") each holding its name.
std::string save(kqzcc::ClientConnector* cc, std::initializer_list<const char*> models,
                 std::initializer_list<const char*> items = {"a", "b"}) {
  xptr<kqzcc::Saver> s = cc->Save(nullptr, nullptr);
  for (const char* m : models) {
    s->startDocument(m, nullptr);
    for (const char* i : items) writeItem(s.get(), i, kqzccKindUGC, std::string(m) + ":" + i);
    s->stopDocument(nullptr, nullptr);
  }
  const bool done = s->doIt();
  return std::string(done ? "" : "not saved ") + outcome(s.get(), false);
}

class KqzctstReadSave : public ::testing::Test {
 protected:
  LocalSite site;
};

TEST_F(KqzctstReadSave, ReaderOrderRulesAndItemsLeftOpen) {
  xptr<kqzcc::ClientConnector> cc = site.connect();
  ASSERT_EQ(save(cc.get(), {"m", "n"}), "ok KQZL_EMPTY_CACHE");
  xptr<kqzcc::WSDocument> m = cc->getDocument("m", false), n = cc->getDocument("n", false);
  ASSERT_TRUE(m && n);
  xptr<kqzcc::Reader> r = cc->Read(false, nullptr);

  EXPECT_FALSE(r->IsPredictionPossibleNow()) << "no document";
  ASSERT_TRUE(r->beginDocument(m.get()));
  EXPECT_FALSE(r->beginDocument(n.get())) << "one document at a time";
  EXPECT_EQ(text(xptr<kqzcc::Document>(r->CurrentDocument())->ModelName()), "m");

  // Announced a then b: b first is out of order and names a.
  EXPECT_TRUE(r->predictItem("a", kqzccKindUGC));
  EXPECT_TRUE(r->predictItem("b", kqzccKindUGC));
  EXPECT_FALSE(r->predictItem("missing", kqzccKindUGC)) << "no such item";
  EXPECT_EQ(text(r->PredictedItemName()), "a");
  EXPECT_EQ(readItem(r.get(), "b", kqzccKindUGC), "(none)");
  zizIStream* a = r->openItemStream("a", kqzccKindUGC);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(r->IsPredictionPossibleNow()) << "an item is current";
  // The next open leaves a open and readable.
  const xstring bPath = r->openItemFile("b", kqzccKindUGC);
  ASSERT_FALSE(bPath.isNull());
  EXPECT_EQ(readFile(text(bPath)), "m:b");
  EXPECT_EQ(drainStream(a), "m:a");
  EXPECT_EQ(text(r->PredictedItemName()), "(null)");
  EXPECT_EQ(r->PredictedItemKind(), kqzccKindWrong);
  EXPECT_FALSE(r->releaseItemFile("a", kqzccKindUGC)) << "its stream is open";
  EXPECT_TRUE(r->releaseItemFile("B", kqzccKindUGC)) << "names compare without case";
  EXPECT_FALSE(r->releaseItemFile("b", kqzccKindUGC));
  a->close();
  delete a;
  EXPECT_FALSE(r->IsPredictionPossibleNow()) << "b is still the current item";
  EXPECT_FALSE(r->openItemStream("b", kqzccKindUGCSection)) << "no such kind";

  EXPECT_FALSE(r->endDocument(n.get())) << "another document";
  EXPECT_EQ(text(xptr<kqzcc::Document>(r->CurrentDocument())->ModelName()), "m");
  EXPECT_TRUE(r->endDocument(nullptr));
  EXPECT_FALSE(r->endDocument(nullptr));
  ASSERT_TRUE(r->beginDocument(n.get()));
  EXPECT_TRUE(r->IsPredictionPossibleNow());
  EXPECT_EQ(readItem(r.get(), "a", kqzccKindUGC), "n:a");
  EXPECT_FALSE(r->finishIt()) << "conflicts were raised";
  EXPECT_EQ(outcome(r.get()), "failed KQZCC_RD_ORD:m//a[0],n");
  xptr<stringseq> touched = r->AppliedDocs();
  ASSERT_TRUE(touched);
  EXPECT_EQ(touched->count(), 2);
}

TEST_F(KqzctstReadSave, AFinishedReaderRefusesEverythingAndClosesWhatItHandedOut) {
  xptr<kqzcc::ClientConnector> cc = site.connect();
  ASSERT_EQ(save(cc.get(), {"m"}), "ok KQZL_EMPTY_CACHE");
  xptr<kqzcc::WSDocument> m = cc->getDocument("m", false);
  xptr<kqzcc::Reader> r = cc->Read(true, nullptr);
  ASSERT_TRUE(r->beginDocument(m.get()));
  zizIStream* left = r->openItemStream("a", kqzccKindUGC);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(r->CurrentStream(), static_cast<zizDevice*>(left));
  EXPECT_TRUE(r->finishIt());
  EXPECT_EQ(outcome(r.get()), "ok");
  EXPECT_FALSE(left->isOpen()) << "the stream still open was closed";
  delete left;
  EXPECT_FALSE(r->beginDocument(m.get()));
  EXPECT_FALSE(r->endDocument(nullptr));
  EXPECT_FALSE(r->predictItem("a", kqzccKindUGC));
  EXPECT_TRUE(r->openItemFile("a", kqzccKindUGC).isNull());
  EXPECT_EQ(r->openItemStream("a", kqzccKindUGC), nullptr);
  EXPECT_EQ(r->openCachedItemStream("a", kqzccKindUGC), nullptr);
  EXPECT_FALSE(r->releaseItemFile("a", kqzccKindUGC));
  EXPECT_FALSE(r->IsPredictionPossibleNow());
  EXPECT_EQ(r->CurrentItemKind(), kqzccKindWrong);
  EXPECT_TRUE(r->CurrentItemName().isNull());
  EXPECT_FALSE(r->CurrentDocument());
  EXPECT_FALSE(r->finishIt());
  EXPECT_FALSE(cc->isBusy());
}

// The host's mistake: said on the log, made good, the host goes on.
TEST_F(KqzctstReadSave, AReaderOrSaverDroppedUnendedIsEndedWithoutEndingTheHost) {
  xptr<kqzcc::ClientConnector> cc = site.connect();
  ASSERT_EQ(save(cc.get(), {"m"}), "ok KQZL_EMPTY_CACHE");
  {
    xptr<kqzcc::Reader> r = cc->Read(false, nullptr);
    ASSERT_TRUE(r->beginDocument(xptr<kqzcc::WSDocument>(cc->getDocument("m", false)).get()));
    zizFileDevice* s = r->openCachedItemStream("a", kqzccKindUGC);
    ASSERT_NE(s, nullptr);
    r = nullptr;  // never finished
    EXPECT_FALSE(s->isOpen());
    delete s;
  }
  {
    xptr<kqzcc::Saver> s = cc->Save(nullptr, nullptr);
    ASSERT_TRUE(s->startDocument("x", nullptr));
    zizOStream* out = s->createItem("a", kqzccKindUGC);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(filesIn(savingDir(cc.get())), 1u);
    s = nullptr;  // neither saved nor abandoned
    delete out;
  }
  EXPECT_EQ(filesIn(savingDir(cc.get())), 0u);
  EXPECT_FALSE(cc->getDocument("x", false));
  EXPECT_FALSE(cc->isBusy());
}

TEST_F(KqzctstReadSave, AMissingItemIsFetchedOnceAndTheHiddenOrUnknownFail) {
  {
    xptr<kqzcc::ClientConnector> direct = site.connect(kqzcc::kqzccCachingNo);
    ASSERT_EQ(save(direct.get(), {"m"}), "ok KQZL_EMPTY_CACHE");
  }
  xptr<kqzcc::ClientConnector> cc = site.connect();
  xptr<kqzcc::WSDocument> m = cc->getDocument("m", false);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->IsCompletelyCached());
  xptr<kqzcc::Reader> r = cc->Read(false, nullptr);
  ASSERT_TRUE(r->beginDocument(m.get()));
  const xstring first = r->openItemFile("a", kqzccKindUGC);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(readFile(text(first)), "m:a");
  EXPECT_TRUE(r->releaseItemFile("a", kqzccKindUGC));
  EXPECT_EQ(text(r->openItemFile("a", kqzccKindUGC)), text(first)) << "read from the cache the second time";
  EXPECT_EQ(r->openItemStream("nothing", kqzccKindUGC), nullptr);
  // Neutral data the record does not list: the policy gives it a record,
  // and the database makes it.
  EXPECT_NE(readItem(r.get(), "ND_MODEL_R09", kqzccKindNeutralData), "(none)");
  EXPECT_EQ(r->openItemStream("ND_MODEL_R09", kqzccKindSecondaryData), nullptr) << "other kinds get none";
  EXPECT_TRUE(r->endDocument(m.get()));
  r->finishIt();
  xptr<kqzcc::WSDocument> after = cc->getDocument("m", false);
  EXPECT_TRUE(after->IsPartiallyCached());
  EXPECT_FALSE(after->IsCompletelyCached()) << "b was never read";
}

TEST_F(KqzctstReadSave, SaverEntriesDuplicatesGhostsAndNameConflicts) {
  xptr<kqzcc::ClientConnector> cc = site.connect();
  EXPECT_TRUE(cc->IsEmpty());
  xptr<kqzcc::Saver> s = cc->Save(nullptr, nullptr);
  ASSERT_TRUE(s->startDocument("Inst", "Gen"));
  EXPECT_EQ(text(s->CurrentModelName()), "inst") << "names are kept in lower case";
  EXPECT_FALSE(s->startDocument("other", nullptr)) << "one document at a time";
  ASSERT_TRUE(writeItem(s.get(), "Item", kqzccKindUGC, "x"));
  EXPECT_FALSE(s->createItem("ITEM", kqzccKindUGC)) << "the same item again";
  EXPECT_FALSE(s->stopDocument("inst", "other")) << "another generic";
  EXPECT_TRUE(s->stopDocument("INST", "GEN"));
  EXPECT_FALSE(s->startDocument("inst", "gen2"));
  ASSERT_TRUE(s->startDocument("inst", "gen")) << "the same entry again";
  EXPECT_TRUE(s->setHasInstances(false));
  EXPECT_TRUE(s->stopDocument(nullptr, nullptr));
  EXPECT_FALSE(s->setHasInstances(true)) << "no document";
  ASSERT_TRUE(s->startDocument("empty", nullptr));
  EXPECT_TRUE(s->stopDocument(nullptr, nullptr));
  EXPECT_FALSE(s->isDocumentListed("empty", nullptr)) << "an entry without items goes";
  EXPECT_FALSE(s->declareGhost("inst", "gen3"));
  EXPECT_TRUE(s->declareGhost("g1", "fam"));
  EXPECT_TRUE(s->declareGhost("g2", "fam"));
  xptr<stringseq> ids = s->DocIdentifiers();
  std::string listed;
  for (xint i = 0; ids && i < ids->count(); ++i) listed += text(ids->get(i)) + ";";
  EXPECT_EQ(listed, "gen/inst;fam;fam/g1;fam/g2;");
  EXPECT_TRUE(s->isDocumentListed("FAM", nullptr));
  xptr<kqzcc::SeqDocItemInfo> infos = s->itemInfos("inst", "gen");
  ASSERT_TRUE(infos);
  ASSERT_EQ(infos->getarraysize(), 1);
  EXPECT_EQ(text(infos->get(0)->ItemName()), "Item");
  EXPECT_TRUE(infos->get(0)->IsSaved());
  EXPECT_EQ(infos->get(0)->Size(), 1);
  EXPECT_FALSE(s->itemInfos("nobody", nullptr));
  EXPECT_FALSE(s->abort()) << "conflicts were raised";
  EXPECT_EQ(outcome(s.get()), "failed KQZCC_SV_DUP:inst//Item[0] KQZCC_RD_ORD:gen/inst KQZCC_NAME_CONFLICT:gen/inst");
  EXPECT_EQ(filesIn(savingDir(cc.get())), 0u) << "abandoned: SAVING is empty";
  EXPECT_FALSE(cc->getDocument("inst", false));
  EXPECT_FALSE(s->DocIdentifiers());
  EXPECT_FALSE(s->doIt());
}

TEST_F(KqzctstReadSave, SavingAGhostGenericWithContentsDropsItsGhostInstances) {
  xptr<kqzcc::ClientConnector> cc = site.connect();
  xptr<kqzcc::Saver> ghosts = cc->Save(nullptr, nullptr);
  ASSERT_TRUE(ghosts->declareGhost("g1", "fam"));
  ASSERT_TRUE(ghosts->doIt()) << outcome(ghosts.get());
  ASSERT_TRUE(cc->getDocument("g1", false));
  xptr<kqzcc::Saver> s = cc->Save(nullptr, nullptr);
  ASSERT_TRUE(s->startDocument("fam", nullptr));
  // A data-file item named as the document makes a ghost a document.
  ASSERT_TRUE(writeItem(s.get(), "fam", kqzccKindUGC, "fam:fam"));
  ASSERT_TRUE(s->stopDocument(nullptr, nullptr));
  ASSERT_TRUE(s->doIt()) << outcome(s.get());
  EXPECT_TRUE(cc->getDocument("fam", false));
  EXPECT_FALSE(cc->getDocument("g1", false)) << "the ghost instance of a generic that is no ghost goes";
  xptr<stringseq> changed = s->Modifications();
  std::string names;
  for (xint i = 0; changed && i < changed->count(); ++i) names += text(changed->get(i)) + ";";
  EXPECT_NE(names.find("g1"), std::string::npos) << names;
}

TEST_F(KqzctstReadSave, DirectModeCannotSeek) {
  xptr<kqzcc::ClientConnector> cc = site.connect(kqzcc::kqzccCachingNo);
  xptr<kqzcc::Saver> s = cc->Save(nullptr, nullptr);
  ASSERT_TRUE(s->startDocument("d", nullptr));
  EXPECT_EQ(s->createSeekableItem("a", kqzccKindUGC), nullptr);
  EXPECT_TRUE(writeItem(s.get(), "a", kqzccKindUGC, "direct"));
  EXPECT_TRUE(s->stopDocument(nullptr, nullptr));
  EXPECT_FALSE(s->doIt());
  EXPECT_EQ(outcome(s.get()), "failed KQZL_EMPTY_CACHE:" + text(cc->LocalCacheDirectory()) + " KQZCC_SV_DIRECT:d//a[0]");
}

// A checked-in document is read-only: refused, unless saving is flexible
// (which takes common-space documents as modifiable).
TEST_F(KqzctstReadSave, ReadOnlyDocumentsAndFlexibleSaving) {
  {
    xptr<kqzcc::ClientConnector> cc = site.connect();
    ASSERT_EQ(save(cc.get(), {"r"}), "ok KQZL_EMPTY_CACHE");
    cc->setTargetFolder("r", "/User");
    ASSERT_EQ(outcome(xptr<kqzcc::ActionReport>(cc->Checkin(seqOf({"r"}).get(), false, nullptr, nullptr)).get()),
              "ok");
    ASSERT_FALSE(xptr<kqzcc::WSDocument>(cc->getDocument("r", false))->IsModifiable());
    xptr<kqzcc::Saver> s = cc->Save(nullptr, nullptr);
    EXPECT_FALSE(s->startDocument("R", nullptr));
    s->abort();
    EXPECT_EQ(outcome(s.get()), "failed KQZCC_RDONLY:r");
  }
  {
    xptr<kqzcc::ClientConnector> again = site.connect();
    EXPECT_FALSE(xptr<kqzcc::WSDocument>(again->getDocument("r", false))->IsModifiable()) << "a new session";
  }
  xptr<kqzcc::ClientConnector> cc = site.connect(kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadExplicitly, true);
  xptr<kqzcc::Saver> s = cc->Save(nullptr, nullptr);
  ASSERT_TRUE(s->startDocument("r", nullptr));
  ASSERT_TRUE(writeItem(s.get(), "a", kqzccKindUGC, "private"));
  EXPECT_TRUE(s->stopDocument(nullptr, nullptr));
  EXPECT_TRUE(s->doIt());
  xptr<kqzcc::WSDocument> r = cc->getDocument("r", false);
  EXPECT_TRUE(r->IsModifiedLocally());
}

TEST_F(KqzctstReadSave, UploadOnSaveOrLaterWithTheUploadAction) {
  xptr<kqzcc::ClientConnector> later = site.connect(kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadExplicitly);
  ASSERT_EQ(save(later.get(), {"u"}), "ok KQZL_EMPTY_CACHE");
  xptr<stringseq> waiting = later->DocsForUpload();
  ASSERT_EQ(waiting->count(), 1) << "saved only";
  xptr<kqzcc::ActionReport> up = later->Upload(nullptr, false, nullptr);
  EXPECT_EQ(outcome(up.get()), "ok");
  EXPECT_EQ(later->DocsForUpload()->count(), 0);
  EXPECT_FALSE(xptr<kqzcc::WSDocument>(later->getDocument("u", false))->IsModifiedLocally());
  EXPECT_EQ(outcome(xptr<kqzcc::ActionReport>(later->Upload(nullptr, false, nullptr)).get()), "ok")
      << "nothing left to upload";
  later = nullptr;

  xptr<kqzcc::ClientConnector> cc = site.connect();
  ASSERT_EQ(save(cc.get(), {"v"}), "ok");
  EXPECT_EQ(cc->DocsForUpload()->count(), 0) << "uploaded with the save";
  xptr<kqzcc::Reader> r = cc->Read(false, nullptr);
  ASSERT_TRUE(r->beginDocument(xptr<kqzcc::WSDocument>(cc->getDocument("v", false)).get()));
  EXPECT_EQ(readItem(r.get(), "b", kqzccKindUGC), "v:b");
  EXPECT_TRUE(r->finishIt());
}

// Each upload is a new version on the server: the third upload of an item
// is read back as itself, never as a version the cache held before.
TEST_F(KqzctstReadSave, EveryUploadedVersionReadsBackAsItself) {
  xptr<kqzcc::ClientConnector> cc = site.connect();
  for (const char* version : {"one", "two", "three", "four"}) {
    SCOPED_TRACE(version);
    xptr<kqzcc::Saver> s = cc->Save(nullptr, nullptr);
    ASSERT_TRUE(s->startDocument("v", nullptr));
    ASSERT_TRUE(writeItem(s.get(), "a", kqzccKindUGC, version));
    ASSERT_TRUE(s->stopDocument(nullptr, nullptr));
    ASSERT_TRUE(s->doIt());
    EXPECT_EQ(cc->DocsForUpload()->count(), 0) << "uploaded with the save";
    xptr<kqzcc::Reader> r = cc->Read(false, nullptr);
    ASSERT_TRUE(r->beginDocument(xptr<kqzcc::WSDocument>(cc->getDocument("v", false)).get()));
    EXPECT_EQ(readItem(r.get(), "a", kqzccKindUGC), version);
    r->finishIt();
  }
}

// A save that must replace a saved content a Reader holds: a connector
// without parallel evaluation has nobody to release it, so the save fails
// at once and changes nothing; once the Reader is done it goes through.
TEST_F(KqzctstReadSave, ASaveOverAContentBeingReadFailsAtOnceWithoutThreads) {
  xptr<kqzcc::ClientConnector> cc = site.connect(kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadExplicitly);
  ASSERT_EQ(save(cc.get(), {"m"}), "ok KQZL_EMPTY_CACHE");
  xptr<kqzcc::Reader> r = cc->Read(true, nullptr);
  ASSERT_TRUE(r->beginDocument(xptr<kqzcc::WSDocument>(cc->getDocument("m", false)).get()));
  const xstring held = r->openItemFile("a", kqzccKindUGC);
  ASSERT_FALSE(held.isNull());
  EXPECT_EQ(save(cc.get(), {"m"}, {"a"}), "not saved failed KQZCC_DEADLOCK");
  EXPECT_EQ(readFile(text(held)), "m:a");
  EXPECT_EQ(filesIn(savingDir(cc.get())), 0u);
  EXPECT_TRUE(r->finishIt());
  EXPECT_EQ(save(cc.get(), {"m"}, {"a"}), "ok");
}

}  // namespace
