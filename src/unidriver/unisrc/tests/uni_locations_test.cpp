// The workspace and common-space drives over a client connector on the
// imitation database, through the file access layer and the universal
// layer it calls.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "basictk/unifiles/unifile.h"
#include "servertypes/nd_sysparam_m72/nd_sysparam_m72.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"
#include "servertypes/tests/st_test_support.h"
#include "unidriver/unisrc/tests/uni_server_fixture.h"

namespace unitest {
namespace {

std::string narrowOf(const wchar16* w) {
  zizCSBuf n;
  if (w) n.assignWide(w);
  return n.c_str();
}

// A caller's chain of type names, as neutral-data requests arrive.
// A value, when given, is what every node hands out (borrowed).
class TypeChain : public PdmChainSource {
 public:
  explicit TypeChain(std::vector<std::string> types, xobject* value = nullptr, size_t at = 0)
      : m_types(std::move(types)), m_value(value), m_at(at) {
    if (m_at + 1 < m_types.size()) m_next.reset(new TypeChain(m_types, value, m_at + 1));
  }
  PdmChainSource* chainNext() const override { return m_next.get(); }
  const char* typeName() const override { return m_types[m_at].c_str(); }
  xobject* object(const char*) override { return m_value; }
  void giveBack(xobject*) override {}

 private:
  std::vector<std::string> m_types;
  xobject* m_value;
  size_t m_at;
  std::unique_ptr<TypeChain> m_next;
};

// The documents (not folders) of a driver listing, sorted; the listing is released.
std::vector<std::string> documents(BaseUniLocation* location, PdmFolderHandle* listing) {
  std::vector<std::string> names;
  if (listing == nullptr) return names;
  char* name = nullptr;
  uint8_t folder = 0;
  while (listing->next(name, folder) && name != nullptr) {
    if (!folder) names.push_back(name);
    location->freeResult(name);
  }
  listing->release();
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ServerLocations, TheWorkspaceRootListsItsDocumentsAndNothingBelowIt) {
  const std::string want = "bolt.prt sample.asm sample.drw sample.prt";
  EXPECT_EQ(listed((wsRoot() + "/").c_str()), want);
  EXPECT_EQ(listed(wsRoot().c_str()), want);
  EXPECT_EQ(listed((wsRoot() + "//\\").c_str()), want);
  EXPECT_EQ(listed((wsRoot() + "/sub/").c_str()), "(no listing)");
  // The driver's own listing with instances.
  EXPECT_EQ(documents(ws, ws->openFolderListing("/", "", 0)),
            (std::vector<std::string>{"bolt.prt", "bolt<m6>.prt", "bolt<m8>.prt", "sample.asm", "sample.drw",
                                      "sample.prt"}));
}

TEST_F(ServerLocations, TheWorkspaceHasFiveColumns) {
  VykFile* dir = hfz_new_dir_from_path((wsRoot() + "/").c_str());
  ASSERT_NE(dir, nullptr);
  Freer c{dir};
  uniHandle* h = unifs_get_uni_handle(dir, 1);
  uniDetailRecord* rec = nullptr;
  ASSERT_EQ(uni_dir_num_detail_columns(h, &rec), 5);
  const char* const titles[5] = {"Number", "Version/Iteration", "Modified Date", "State", "DocName"};
  for (int col = 0; col < 5; ++col) {
    int32_t first = 0, second = 0;
    const char* id = nullptr;
    const wchar16* title = nullptr;
    ASSERT_EQ(uni_dir_get_column_info(h, rec, col, &first, &id, &title, &second), 1);
    EXPECT_EQ(std::string(id), std::to_string(col));
    EXPECT_EQ(narrowOf(title), titles[col]);
    EXPECT_EQ(first, 991);
    EXPECT_EQ(second, 10);
  }
  int32_t first = 0, second = 0;
  const char* id = nullptr;
  const wchar16* title = nullptr;
  EXPECT_EQ(uni_dir_get_column_info(h, rec, 5, &first, &id, &title, &second), 0);
  // The date column of a listed document.
  const wchar16* text = nullptr;
  ASSERT_EQ(uni_dir_get_entry_info(h, rec, (wsRoot() + "/").c_str(), (wsRoot() + "/sample.prt").c_str(), 0, 2,
                                   nullptr, &text),
            1);
  EXPECT_FALSE(narrowOf(text).empty());
  uni_dir_rls_entry_info(h, &rec);
  // A column outside the five gives no cell text.
  xptr<kqzcc::WSDocument> d = connector->getDocument("sample.prt", true);
  xstring cell("x");
  EXPECT_FALSE(ws->detailConfig()->cellValue(d.get(), 5, cell));
  EXPECT_TRUE(cell.isNull());
  EXPECT_TRUE(ws->detailConfig()->cellValue(d.get(), 1, cell));
  EXPECT_STREQ(cell.narrowText(), "A.1");
}

TEST_F(ServerLocations, AccessModes) {
  struct Case {
    const char* name;  // under the drive's root
    int32_t mode;
    bool workspace;
    bool commonSpace;
  };
  // sample.prt is checked in (read-only in the workspace), sample.asm new.
  const Case cases[] = {
      {"", 0, true, true},
      {"", 0x01, false, false},
      {"", 0x08, false, false},
      {"/sample.asm", 0, true, false},
      {"/sample.asm", 0x02, true, false},
      {"/sample.asm", 0x04, true, false},
      {"/sample.prt", 0x02, false, false},
      {"/sample.prt", 0x06, false, false},
      {"/nothing.prt", 0, false, false},
      {"/bolt<m6>.prt", 0, true, false},  // an instance, by its object name
      {"/Public1/bolt<m6>.prt", 0, false, true},
      {"/bolt<m7>.prt", 0, false, false},
      {"/nothing.prt", 0x02, true, false},  // a new file may be written
      {"/Public1/sample.prt", 0, false, true},
      {"/Public1", 0, false, true},
      {"/Public1/nothing.prt", 0, false, false},
      {"/Public1/sample.prt", 0x02, true, false},  // no such workspace document: may be written
      {"/Public1/sample.prt", 0x20, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " mode " + std::to_string(k.mode));
    EXPECT_EQ(uni_access((wsRoot() + k.name).c_str(), k.mode) != 0, k.workspace);
    EXPECT_EQ(uni_access((csRoot() + k.name).c_str(), k.mode) != 0, k.commonSpace);
  }
}

TEST_F(ServerLocations, NamesClaimOnlyUnderTheirRoot) {
  struct Case {
    std::string full;
    bool claims;
    const char* local;
  };
  const Case cases[] = {
      {wsRoot(), true, ""},
      {wsRoot() + "/a.prt", true, "/a.prt"},
      {wsRoot() + "\\a.prt", true, "\\a.prt"},
      {wsRoot() + "X/a.prt", false, ""},
      {"ozvws://$ZEQ0/Other/a.prt", false, ""},
      {"ozvpub://$ZEQ0/Default_WS", false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.full);
    char* local = nullptr;
    EXPECT_EQ(ws->localName(k.full.c_str(), local), k.claims);
    if (k.claims) {
      EXPECT_STREQ(local, k.local);
    }
    ws->freeResult(local);
  }
  char* text = nullptr;
  ASSERT_TRUE(ws->locationText("", text));
  EXPECT_EQ(std::string(text), wsRoot());
  ws->freeResult(text);
  ASSERT_TRUE(ws->locationText("a.prt", text));
  EXPECT_EQ(std::string(text), wsRoot() + "/a.prt");
  ws->freeResult(text);
  // The common space's transactions belong to the workspace.
  ASSERT_TRUE(cs->transactionOwner("/Public1/sample.prt", text));
  EXPECT_EQ(std::string(text), wsRoot());
  cs->freeResult(text);
  // An empty text handed out is freed too.
  ASSERT_TRUE(ws->uiInfoText("/", text));
  EXPECT_STREQ(text, "");
  ws->freeResult(text);
  EXPECT_FALSE(ws->uiInfoText("/sample.prt", text));
}

TEST_F(ServerLocations, TheCommonSpaceIsAReadOnlyFolderTree) {
  EXPECT_EQ(listed((csRoot() + "/").c_str()), "Public1/ Public2/ User/");
  // Documents with a generic name stay out of the listing the file layer asks for.
  EXPECT_EQ(listed((csRoot() + "/Public1/").c_str()),
            "Folder1-1/ Folder1-2/ Folder1-3/ Folder2-3/ bolt.prt sample.prt");
  EXPECT_EQ(listed((csRoot() + "//Public1\\\\").c_str()),
            "Folder1-1/ Folder1-2/ Folder1-3/ Folder2-3/ bolt.prt sample.prt");
  EXPECT_EQ(documents(cs, cs->openFolderListing("/Public1", "", 0)),
            (std::vector<std::string>{"bolt.prt", "bolt<m6>.prt", "bolt<m8>.prt", "sample.prt"}));
  // Nothing is written through the common space.
  EXPECT_EQ(cs->openFile("/Public1/sample.prt", 2), nullptr);
  EXPECT_EQ(cs->openFile("/Public1/new.prt", 2), nullptr);
  EXPECT_EQ(hfz_fopen((csRoot() + "/Public1/new.prt").c_str(), "w"), nullptr);
  EXPECT_FALSE(cs->putNeutralData("/Public1/sample.prt", 0, nullptr));
  int64_t t[3] = {1, 1, 1};
  ASSERT_TRUE(cs->fileTime("/Public1/sample.prt", t[0], t[1], t[2]));
  EXPECT_GT(t[1], 1700000000);
  EXPECT_EQ(t[0] + t[2], 0);
}

TEST_F(ServerLocations, FolderContentsAreCachedUntilTheTopLevelListing) {
  CSFolderCache& cache = cs->folderCache();
  ASSERT_TRUE(cache.contents("/Public1"));
  const size_t filled = cache.size();
  EXPECT_GE(filled, 2u);  // the root and /Public1
  // A document is no folder: no listing, remembered as such.
  EXPECT_EQ(listed((csRoot() + "/Public1/sample.prt/").c_str()), "(no listing)");
  EXPECT_FALSE(cache.contents("/Public1/sample.prt"));
  const size_t withDocument = cache.size();
  EXPECT_FALSE(cache.contents("/Public1/sample.prt"));
  EXPECT_EQ(cache.size(), withDocument);
  EXPECT_FALSE(cache.isFolder("/Public1/sample.prt"));
  EXPECT_TRUE(cache.isFolder("/Public1/Folder1-1"));
  // A top-level listing empties the cache; the next listing asks again.
  PdmFolderHandle* top = cs->openTopListing(0, 0);
  ASSERT_NE(top, nullptr);
  char* name = nullptr;
  uint8_t folder = 0;
  ASSERT_TRUE(top->next(name, folder));
  EXPECT_STREQ(name, "$ZEQ0");
  cs->freeResult(name);
  top->release();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(listed((csRoot() + "/Public1/").c_str()),
            "Folder1-1/ Folder1-2/ Folder1-3/ Folder2-3/ bolt.prt sample.prt");
  EXPECT_GE(cache.size(), 2u);
}

TEST_F(ServerLocations, APathOfThousandsOfComponentsIsWalkedWithoutNesting) {
  std::string deep = "/Public1";
  for (int i = 0; i < 20000; ++i) deep += "/f" + std::to_string(i);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(cs->access(deep.c_str(), 0));
  EXPECT_FALSE(cs->folderCache().contents(deep));
  EXPECT_FALSE(cs->folderCache().isFolder(deep));
  (void)start;
}

TEST_F(ServerLocations, SizesAndTimes) {
  int64_t t[3] = {1, 1, 1};
  ASSERT_TRUE(ws->fileTime("/sample.prt", t[0], t[1], t[2]));
  EXPECT_GT(t[1], 1700000000);
  EXPECT_EQ(t[0] + t[2], 0);
  EXPECT_FALSE(ws->fileTime("/nothing.prt", t[0], t[1], t[2]));
  // The imitation database gives documents no "Size": no size, false.
  int64_t size = -1;
  EXPECT_FALSE(ws->fileSize("/sample.prt", size));
  EXPECT_EQ(size, -1);
}

TEST_F(ServerLocations, ARefusedItemLeavesNoTransactionOpen) {
  EXPECT_EQ(hfz_fopen((wsRoot() + "/nothing.prt").c_str(), "r"), nullptr);
  EXPECT_FALSE(root->isOpen());
  // Nothing is written through the common space.
  EXPECT_EQ(cs->openFile("/Public1/sample.prt", 2), nullptr);
  EXPECT_FALSE(root->isOpen());
  // A read-only document is not opened for writing; nor is a kind that is none.
  EXPECT_EQ(ws->openFile("/sample.prt", 2), nullptr);
  EXPECT_FALSE(root->isOpen());
  EXPECT_EQ(ws->openFile("/sample.asm", 3), nullptr);
  EXPECT_FALSE(root->isOpen());
  // The part was stored without neutral data: its empty item gives none.
  TypeChain model({"ndpobject_r09::Model_R09"});
  PdmTextNode* chain = PdmTextNode::buildChain(&model);
  int32_t n = 5;
  PdmNeutralItem** items = nullptr;
  EXPECT_FALSE(ws->getNeutralData("/sample.prt", 1, &chain, n, items));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(root->isOpen());
  chain->destroy();
}

TEST_F(ServerLocations, ContentHintsNameTheDocumentOfASecondaryFile) {
  std::string path, file;
  int32_t code = 0;
  ws->splitName("/sheet1.pic", path, file, code);
  EXPECT_EQ(path + " " + file + " " + std::to_string(code), "sheet1.pic sheet1.pic 1");
  ASSERT_TRUE(ws->setContentHints("/sheet1.pic", new PdmContentHints("sample.drw", 2, 0)));
  ws->splitName("/sheet1.pic", path, file, code);
  EXPECT_EQ(path + " " + file + " " + std::to_string(code), "sample.drw sheet1.pic 2");
  xptr<kqzcc::Document> d;
  xptr<kqzcc::DocItemInfo> item;
  EXPECT_FALSE(ws->resolveName("/sheet1.pic", d, item));  // the document has no such item
  ASSERT_TRUE(d);
  EXPECT_STREQ(d->ModelName().narrowText(), "sample.drw");
  int32_t result = 9;
  ASSERT_TRUE(ws->ugcTagControl("/sheet1.pic", nullptr, result));
  EXPECT_EQ(result, 0);  // secondary data is never split
  // A second set replaces the first; HfzFree drops them.
  ASSERT_TRUE(ws->setContentHints("/sheet1.pic", new PdmContentHints("sample.prt", 5, 0)));
  ws->splitName("/sheet1.pic", path, file, code);
  EXPECT_EQ(path + " " + std::to_string(code), "sample.prt 5");
  ASSERT_TRUE(ws->freeData("/sheet1.pic"));
  ws->splitName("/sheet1.pic", path, file, code);
  EXPECT_EQ(code, 1);
  result = 9;
  ASSERT_TRUE(ws->ugcTagControl("/sample.prt", nullptr, result));
  EXPECT_EQ(result, 0);  // the option is not set
  // The main content resolves to the document alone.
  EXPECT_TRUE(ws->resolveName("/sample.prt", d, item));
  EXPECT_FALSE(item);
  EXPECT_EQ(ws->dropAllHints(), 0);
}

TEST_F(ServerLocations, ItemsReadByteEqualToWhatWasStored) {
  for (auto& [model, path] : files) {
    SCOPED_TRACE(model);
    const std::string want = kqzctsttest::readFile(path);
    ASSERT_FALSE(want.empty());
    const std::string got = readWhole(wsRoot() + "/" + model);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_FALSE(root->isOpen()) << "the implicit transaction ends with its stream";
  }
  // The checked-in part through the common space, the same bytes.
  EXPECT_TRUE(readWhole(csRoot() + "/Public1/sample.prt") == kqzctsttest::readFile(files.back().second));
  EXPECT_EQ(readWhole(wsRoot() + "/nothing.prt"), "(none)");
  EXPECT_FALSE(root->isOpen());
}

TEST_F(ServerLocations, AnItemWrittenInAnImplicitTransactionReadsBackAfterCommit) {
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 131) >> 3);
  for (const char* model : {"sample.asm", "fresh.prt"}) {
    SCOPED_TRACE(model);
    const std::string name = wsRoot() + "/" + model;
    uniBufferedFile* out = uni_fopen(name.c_str(), 1);  // the file layer's write mode
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(root->isOpen());
    EXPECT_NE(uni_fwrite(out, bytes.data(), static_cast<int64_t>(bytes.size())), 0);
    uni_fclose(out);
    EXPECT_FALSE(root->isOpen()) << "closing the stream commits";
    EXPECT_TRUE(readWhole(name) == bytes);
    EXPECT_TRUE(connector->hasDocument(model));
  }
}

TEST_F(ServerLocations, SystemParametersComeFromTheDocument) {
  // Type names are walked from the last back; the first one known decides.
  TypeChain path({"something::Else", kUniSysParamsType});
  PdmTextNode* chain = PdmTextNode::buildChain(&path);
  int32_t n = 0;
  PdmNeutralItem** items = nullptr;
  ASSERT_TRUE(ws->getNeutralData("/sample.prt", 1, &chain, n, items));
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(items[0]->typeName(), kUniSysParamsType);
  EXPECT_EQ(items[0]->next(), nullptr);
  xobject* o = items[0]->object();
  auto* params = nd_sysparam_m72::SystemParameters_M72::_narrow(o);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->Parameters()->Parameters()->getarraysize(), 13);
  items[0]->giveBack(o);
  items[0]->release();
  ws->freeResult(items);
  // An unknown type alone gives no item, and succeeds.
  TypeChain unknown({"something::Else"});
  PdmTextNode* other = PdmTextNode::buildChain(&unknown);
  ASSERT_TRUE(ws->getNeutralData("/sample.prt", 1, &other, n, items));
  EXPECT_EQ(n, 0);
  // With YKV_NOND set, nothing is read or written and both succeed.
  setenv("YKV_NOND", "0", 1);
  ASSERT_TRUE(ws->getNeutralData("/sample.prt", 1, &chain, n, items));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(ws->putNeutralData("/sample.prt", 0, nullptr));
  unsetenv("YKV_NOND");
  // A missing document has no neutral data.
  EXPECT_FALSE(ws->getNeutralData("/nothing.prt", 1, &chain, n, items));
  chain->destroy();
  other->destroy();
}

TEST_F(ServerLocations, AModelPutIsGotBackWithTheSystemParameters) {
  using namespace ndpobject_r09;
  xptr<Model_R09_i> model(Model_R09::_create());
  xptr<ModelDescriptor_R09_i> descriptor(ModelDescriptor_R09::_create());
  descriptor->Name(xstring("fresh"));
  descriptor->Type(xstring("prt"));
  model->Descriptor(descriptor);
  model->RevNum(3);
  xptr<ParameterDict> dict(ParameterDict::_create());
  xptr<ParamValue_R09_i> value(ParamValue_R09::_create());
  value->discr(1);
  value->IntValue(42);
  xptr<Parameter_R09_i> p(Parameter_R09::_create());
  p->Name(xstring("LENGTH"));
  p->Value(xptr<ParamValue_R09>(value.get()));
  dict->set("LENGTH", xptr<Parameter_R09>(p.get()));
  xptr<ModelParameters_R09_i> params(ModelParameters_R09::_create());
  params->Parameters(dict);
  model->Parameters(xptr<ModelParameters_R09>(params.get()));
  xobject* written = static_cast<Model_R09*>(model.get());

  // The system parameters are the server's: of the two only the model is written.
  TypeChain put({kUniSysParamsType, "ndpobject_r09::Model_R09"}, written);
  PdmListNode* putChain = PdmListNode::buildChain(&put, "");
  ASSERT_TRUE(ws->putNeutralData("/fresh.prt", 1, &putChain));
  EXPECT_FALSE(root->isOpen()) << "the write commits with its stream";
  putChain->destroy();

  TypeChain modelType({"ndpobject_r09::Model_R09"});
  TypeChain paramsType({kUniSysParamsType});
  PdmTextNode* chains[] = {PdmTextNode::buildChain(&modelType), PdmTextNode::buildChain(&paramsType)};
  int32_t n = 0;
  PdmNeutralItem** items = nullptr;
  ASSERT_TRUE(ws->getNeutralData("/fresh.prt", 2, chains, n, items));
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(items[0]->typeName(), "ndpobject_r09::Model_R09");
  EXPECT_STREQ(items[1]->typeName(), kUniSysParamsType);
  xobject* back = items[0]->object();
  ASSERT_NE(back, nullptr);
  sttest::expectSame(xanyFromObject(written), xanyFromObject(back), "model");
  items[0]->giveBack(back);
  for (int32_t i = 0; i < n; ++i) items[i]->release();
  ws->freeResult(items);
  for (PdmTextNode* c : chains) c->destroy();
}

TEST_F(ServerLocations, TheSystemParameterReaderLoadsOnce) {
  UniSysParams params(connector.get());
  EXPECT_FALSE(params.isLoaded());
  xstring value("unchanged");
  EXPECT_TRUE(params.lookupFirst(kUniSysParamsType, value));
  EXPECT_STREQ(value.narrowText(), kUniSysParamsItem);
  EXPECT_TRUE(params.isLoaded());
  EXPECT_TRUE(params.lookupFirst("ndpobject_r09::Model_R09", value));
  EXPECT_STREQ(value.narrowText(), "ND_MODEL_R09");
  value = xstring("unchanged");
  EXPECT_FALSE(params.lookupFirst("no::Such", value));
  EXPECT_FALSE(params.lookupSecond(kUniSysParamsType, value));  // written parameters are not ours
  EXPECT_STREQ(value.narrowText(), "unchanged");
  EXPECT_TRUE(params.lookupSecond("ndpobject_r09::Model_R09", value));
}

}  // namespace
}  // namespace unitest
