// The bridge over a driver of the tests' own, through the file access layer
// and the universal file layer's drive operations.
#include "unidriver/unisrc/pdm_location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/unifiles/uniloc.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_uni.h"
#include "fileaccess/ptime.h"
#include "unidriver/unisrc/tests/test_pdm_driver.h"

namespace {

// Drives a PdmLocation over fake drivers and checks both directions: requests made through the
// hfz_ calls or the location's own methods reach the driver, and what the driver hands out goes
// back to it. Tests under PdmBridge share a fixture that registers the drive "tpdm" and settles
// the driver's counts in TearDown; the others build a location themselves over a driver that
// records, fails or is null. setup_once comes before the fixture's first registration and does its
// work once per process.
void setup_once() {
  // The initialiser of a static local runs once, so later tests of the process skip it and the
  // universal file system is not registered twice.
  static const bool done = [] {
    VykFile* any = nullptr;
    hfz_alloc_vyk_file(&any);  // the standard locations first
    hfz_free_vyk_file(&any);
    EXPECT_EQ(unifs_register_location(), 0);
    return true;
  }();
  (void)done;
}

// Closes on leaving the scope, also when a failed ASSERT returns early.
struct Freer {
  VykFile* f;
  ~Freer() { hfz_close_and_free(&f); }
};

// A registered bridge over a fresh test driver; checks at the end that
// everything the driver gave out came back.
class PdmBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_once();
    driver = new TestPdmDriver;
    location = new PdmLocation("tpdm", driver, "net_drive", "Test Location", nullptr, nullptr);
    // A failed ASSERT in SetUp keeps the test body from running over an unregistered drive.
    ASSERT_GT(location->registerLocation(), 0);
  }
  void TearDown() override {
    // The location goes first: its destruction makes the release counted next. The driver only
    // counts it and so can still be read until its own delete.
    delete location;
    EXPECT_EQ(driver->releases, 1);
    EXPECT_TRUE(driver->out.texts.empty());
    EXPECT_TRUE(driver->out.arrays.empty());
    EXPECT_EQ(driver->out.handles, 0);
    EXPECT_EQ(driver->out.unknownFrees, 0);
    delete driver;
  }
  // Matches the whole recorded text, arguments included, such as "closeTransaction 1".
  bool called(const std::string& call) const {
    for (const std::string& c : driver->calls)
      if (c == call) return true;
    return false;
  }

  TestPdmDriver* driver = nullptr;
  PdmLocation* location = nullptr;
};

TEST_F(PdmBridge, FilesThroughFileAccessCalls) {
  {
    // Written in a block of its own, so that Freer has closed the file before the stored text is
    // checked.
    VykFile* f = hfz_fopen("tpdm://docs/a.prt", "w");
    ASSERT_NE(f, nullptr);
    Freer c{f};
    const std::string text = "first line\nsecond line\n";
    ASSERT_EQ(hfz_write_file(f, static_cast<int>(text.size()), text.data()), 0);
  }
  ASSERT_EQ(driver->files.size(), 1u);
  const std::string stored = driver->files.begin()->first;
  EXPECT_EQ(driver->files.begin()->second, "first line\nsecond line\n");

  const std::string path = "tpdm:" + stored;
  VykFile* f = hfz_fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  Freer c{f};
  char line[64];
  int n = 0;
  ASSERT_EQ(hfz_fgets(f, sizeof line, &n, line), 0);
  EXPECT_STREQ(line, "first line\n");
  // "first line\n" takes 11 characters and "second " 7, so position 18 is where "line" starts.
  ASSERT_EQ(hfz_set_file_position(f, 18), 0);
  char bytes[16];
  int count = 0;
  ASSERT_EQ(hfz_read_file(f, 4, &count, bytes), 0);
  EXPECT_EQ(std::string(bytes, count), "line");

  VykFile* named = hfz_new_from_path(path.c_str());
  ASSERT_NE(named, nullptr);
  Freer d{named};
  int64_t size = 0;
  ASSERT_EQ(hfzloc_call_FP(named, HfzGetFileSize, &size), 0);
  // 11 characters for the first line and 12 for the second, newlines included.
  EXPECT_EQ(size, 23);
  // Times beyond 2038 keep their 64 bits on the way.
  driver->times[0] = 1000;
  // The low 32 bits of this value are zero, so a cut to 32 bits would give 0. The next value,
  // 4102444800, fits 32 bits unsigned but would turn negative as a signed number.
  driver->times[1] = int64_t{3} << 32;
  driver->times[2] = 4102444800;  // 2100-01-01
  ptime times[3];
  ASSERT_EQ(hfzloc_call_FPPP(named, HfzGetFileTime, &times[0], &times[1], &times[2]), 0);
  EXPECT_EQ(ptime_time(&times[1]), int64_t{3} << 32);
  EXPECT_EQ(ptime_time(&times[2]), 4102444800);
  // Access answers 1 for yes, whereas the calls around it answer 0 for success.
  EXPECT_EQ(hfzloc_call_FII(named, HfzAccess, 0, 0), 1);
  EXPECT_TRUE(called("access " + stored + " 0"));
  ASSERT_EQ(hfzloc_call_F(named, HfzDeleteFile), 0);
  EXPECT_TRUE(driver->files.empty());
  EXPECT_EQ(hfz_fopen(path.c_str(), "r"), nullptr);
}

TEST_F(PdmBridge, TransactionsThroughFileAccessCalls) {
  VykFile* f = hfz_new_from_path("tpdm://srv/ws/");
  ASSERT_NE(f, nullptr);
  Freer c{f};
  char text[] = "note";
  // Five requests go in and two reach the driver: the text and the number. The null chains and the
  // null object are dropped and do not fail the call.
  HfzTxnRequest requests[] = {
      {1, reinterpret_cast<intptr_t>(text)},
      {3, 0},  // an empty chain: no value
      {4, 0},
      {5, 0},  // no object: no value
      {6, 3},
  };
  ASSERT_EQ(hfz_open_transaction(f, 5, requests), 0);
  ASSERT_EQ(driver->seenValues.size(), 2u);
  EXPECT_EQ(driver->seenValues[0], "1=note");

  int32_t n = 0;
  const uintptr_t* list = nullptr;
  // The layer's argument says abort, the driver's says commit, so 0 here is recorded as
  // "closeTransaction 1" and the 1 further down as "closeTransaction 0".
  ASSERT_EQ(hfzloc_call_FIPP(f, HfzCloseTransaction, 0, &n, &list), 0);
  EXPECT_TRUE(called("closeTransaction 1"));
  ASSERT_EQ(n, 2);
  struct Want {
    int kind;
    std::u16string text, document;
  };
  const Want want[] = {{2, u"conflict", u"a.prt"}, {-1, u"gone", u"b.asm"}};  // kind 4 is no layer kind
  for (int i = 0; i < 2; ++i) {
    auto* message = reinterpret_cast<uniTxnMessage*>(list[i]);
    int kind = 0;
    intptr_t v1 = 0, v2 = 0;
    ASSERT_EQ(hfz_txn_msg_get_info(UniFilesystem, message, &kind, &v1, &v2), 0);
    EXPECT_EQ(kind, want[i].kind);
    EXPECT_EQ(std::u16string(reinterpret_cast<const wchar16*>(v1)), want[i].text);
    EXPECT_EQ(std::u16string(reinterpret_cast<const wchar16*>(v2)), want[i].document);
    // code() keeps the driver's own number where kind falls back to -1: the second message has
    // code 4 and kind -1.
    EXPECT_EQ(static_cast<PdmTxnMessage*>(message)->code(), i == 0 ? 2 : 4);
    // The caller frees each message handed on; one left out would show in the handle count.
    EXPECT_EQ(hfz_txn_msg_free(UniFilesystem, &message), 0);
  }

  // An abort hands nothing on, yet the driver's messages and array come back.
  ASSERT_EQ(hfzloc_call_FIPP(f, HfzCloseTransaction, 1, &n, &list), 0);
  EXPECT_TRUE(called("closeTransaction 0"));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(driver->out.handles, 0);

  zizCSBuf owner;
  ASSERT_TRUE(location->transactionOwner("//srv/ws/x.prt", owner));
  EXPECT_STREQ(owner.c_str(), "owner");
  EXPECT_TRUE(called("transactionOwner //srv/ws/x.prt"));
}

// A caller's chain node of the tests' own.
struct SourceNode : PdmChainSource {
  SourceNode(const char* t, SourceNode* n) : type(t), following(n) {}
  PdmChainSource* chainNext() const override { return following; }
  const char* typeName() const override { return type; }
  // Answers null but keeps the text, so a test can see that the call arrived and with what.
  xobject* object(const char* text) override {
    lastText = text;
    return nullptr;
  }
  void giveBack(xobject*) override { ++givenBack; }
  const char* type;
  SourceNode* following;
  // Differs from the empty text, so a call with "" can be told from no call.
  std::string lastText = "unset";
  int givenBack = 0;
};

// With copies false, copy() gives null, which stands for an object that cannot be passed on. A
// copy made is new and belongs to whoever asked.
struct Copyable : PdmCopyable {
  explicit Copyable(bool copies) : m_copies(copies) {}
  PdmCopyable* copy() const override { return m_copies ? new Copyable(true) : nullptr; }
  bool m_copies;
};

// Nine requests go in and six values come out, in the same order. The refusing object and the two
// unknown kinds vanish while openTransaction still answers true.
TEST_F(PdmBridge, ArgumentKindsAndDroppedValues) {
  SourceNode tail("B", nullptr), head("A", &tail);
  Copyable copies(true), refuses(false);
  const uniTxnRequest requests[] = {
      {0, 2},
      {2, reinterpret_cast<intptr_t>("tpdm://x/f.prt")},
      {3, reinterpret_cast<intptr_t>(&head)},
      {4, reinterpret_cast<intptr_t>(&head)},
      {5, reinterpret_cast<intptr_t>(&copies)},
      {5, reinterpret_cast<intptr_t>(&refuses)},  // makes no copy
      {6, 7},
      {7, 1},   // unknown kinds
      {-1, 1},
  };
  uniWordList words;
  // The reference matters: the list keeps the addresses of the array's elements, where a loop copy
  // would leave pointers to something gone.
  for (const uniTxnRequest& r : requests) words.push_back(reinterpret_cast<uintptr_t>(&r));
  ASSERT_TRUE(location->openTransaction(words));
  const std::vector<std::string> want = {"0=2", "2=tpdm://x/f.prt", "3=A;B;", "4=A;B;", "5=object", "6=7"};
  EXPECT_EQ(driver->seenValues, want);

  // A list node asks its source with its own (empty) text and hands back there.
  PdmListNode* chain = PdmListNode::buildChain(&head, "");
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->object(), nullptr);
  EXPECT_EQ(head.lastText, "");
  // A call on the second list node goes to the second source, so tail is the one that counts it.
  chain->next()->giveBack(nullptr);
  EXPECT_EQ(tail.givenBack, 1);
  EXPECT_EQ(chain->next()->next(), nullptr);
  chain->destroy();
}

// One stack frame per node would likely exhaust a usual stack at 200000 nodes, so building and
// releasing a chain has to loop.
TEST_F(PdmBridge, LongChainsBuildAndGoWithoutDeepRecursion) {
  std::vector<SourceNode> nodes;
  nodes.reserve(200000);
  for (int i = 0; i < 200000; ++i) nodes.emplace_back("T", nullptr);
  // Links are set after the vector has its final size; growth would move the nodes and leave
  // following pointing at old places.
  for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].following = &nodes[i + 1];
  PdmValue* list = PdmValue::make(PdmValue::kList, reinterpret_cast<intptr_t>(&nodes[0]));
  PdmValue* texts = PdmValue::make(PdmValue::kTexts, reinterpret_cast<intptr_t>(&nodes[0]));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(texts, nullptr);
  int count = 0;
  for (PdmTextNode* n = texts->texts(); n; n = n->next()) ++count;
  EXPECT_EQ(count, 200000);
  list->release();
  texts->release();
}

TEST_F(PdmBridge, NeutralDataChains) {
  SourceNode key("nd_sysparam_m72::SystemParameters_M72", nullptr);
  // One word stands for a whole chain, here a chain of a single key; the answer in data likewise
  // holds one chain of two items.
  uniWordList keys{reinterpret_cast<uintptr_t>(&key)}, data;
  ASSERT_TRUE(location->getNeutralData("//ws/a.prt", keys, data));
  EXPECT_TRUE(called("getNeutralData //ws/a.prt nd_sysparam_m72::SystemParameters_M72"));
  ASSERT_EQ(data.size(), 1u);
  auto* result = reinterpret_cast<PdmChainSource*>(data[0]);
  std::vector<std::string> types;
  for (PdmChainSource* n = result; n; n = n->chainNext()) types.push_back(n->typeName());
  EXPECT_EQ(types, (std::vector<std::string>{"SysParams_M72", "ND_MODEL_R09"}));
  EXPECT_EQ(driver->out.handles, 2);  // the result chain holds the items
  // A result chain put back is seen by the driver through list nodes.
  ASSERT_TRUE(location->putNeutralData("//ws/a.prt", data));
  delete result;  // the head releases the driver's items
  EXPECT_EQ(driver->out.handles, 0);
}

TEST_F(PdmBridge, NamesListingsAndTexts) {
  zizCSBuf local;
  // The drive and its colon are cut off, the slashes stay.
  EXPECT_EQ(uni_find_drive("tpdm://docs/a.prt", local), location);
  EXPECT_STREQ(local.c_str(), "//docs/a.prt");
  // A claim whose text is null is the empty name.
  EXPECT_TRUE(location->claimName("tpdm:", local));
  EXPECT_STREQ(local.c_str(), "");

  zizCSBuf text;
  ASSERT_TRUE(location->topParentName("//top/x", text));
  EXPECT_STREQ(text.c_str(), "//top");
  ASSERT_TRUE(location->librarySearch("n", "o", "k", text));
  EXPECT_STREQ(text.c_str(), "n|o|k");
  // The base entry gives the empty text and nothing to free.
  ASSERT_TRUE(location->propertiesURL("//top/x", text));
  EXPECT_STREQ(text.c_str(), "");
  zizCSBuf name, icon;
  zizWSBuf title;
  ASSERT_TRUE(location->uiInfo("//top", name, icon, title));
  EXPECT_STREQ(name.c_str(), "ui //top");
  EXPECT_STREQ(icon.c_str(), "net_drive");
  EXPECT_EQ(std::u16string(title.c_str()), u"Test Location");

  driver->folders["//docs/"] = {{"a.prt", false}, {"sub", true}};
  uniListingBase* listing = location->openFolder("//docs/", "*", 5);
  ASSERT_NE(listing, nullptr);
  EXPECT_TRUE(called("openFolderListing //docs/ * 5"));
  std::vector<std::string> seen;
  zizCSBuf entry;
  // 9 is neither answer of next, so a flag left unwritten on the first entry would show as "?".
  uint8_t folder = 9;
  // The listing ends with a true answer and an empty entry, hence the two conditions.
  while (listing->next(entry, folder) && !entry.isEmptyBuf())
    seen.push_back(std::string(entry.c_str()) + (folder == 1 ? "/" : folder == 0 ? "" : "?"));
  EXPECT_EQ(seen, (std::vector<std::string>{"a.prt", "sub/"}));
  zizWSBuf info;
  ASSERT_TRUE(listing->entryInfo("a.prt", 3, 1, info));
  EXPECT_EQ(std::u16string(info.c_str()), u"a.prt#3#1");
  listing->close();
  // close ends the listing but not the object, which stays callable and answers false until it is
  // deleted.
  EXPECT_FALSE(listing->next(entry, folder));  // closed
  delete listing;
  EXPECT_EQ(location->openFolder("//absent/", nullptr, 0), nullptr);
  EXPECT_TRUE(location->isFolder("//docs/"));
}

// The second argument decides what happens without a driver listing: 1 gives a listing holding
// just "tpdm:", 2 gives null.
TEST_F(PdmBridge, TopListingWithAndWithoutADriverListing) {
  // No listing of the driver's: exactly the location's root.
  uniListingBase* top = location->topLevelFolders(0, 1);
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(called("openTopListing 0 1"));
  zizCSBuf entry;
  uint8_t folder = 0;
  std::vector<std::string> seen;
  top->rewind();
  while (top->next(entry, folder) && !entry.isEmptyBuf()) seen.push_back(entry.c_str());
  EXPECT_EQ(seen, (std::vector<std::string>{"tpdm:"}));
  delete top;
  EXPECT_EQ(location->topLevelFolders(0, 2), nullptr);

  // From here the driver offers a listing, and its first entry "//top" comes through instead of
  // the location's root.
  driver->topListing = true;
  top = location->topLevelFolders(3, 1);
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(top->next(entry, folder));
  EXPECT_STREQ(entry.c_str(), "//top");
  EXPECT_EQ(folder, 1);
  delete top;
}

TEST_F(PdmBridge, DetailConfigurations) {
  ASSERT_TRUE(location->hasDetailConfigs());
  ASSERT_EQ(location->detailConfigCount(), 2);
  // The array stays the location's; the test reads it and frees nothing.
  uniDetailConfig** configs = location->detailConfigs();
  ASSERT_NE(configs, nullptr);
  EXPECT_STREQ(configs[0]->name().c_str(), "Brief");
  EXPECT_EQ(std::u16string(configs[1]->title().c_str()), u"Wide title");
  ASSERT_EQ(configs[0]->columnCount(), 2);
  uniDetailColumn** columns = configs[0]->columns();
  EXPECT_STREQ(columns[0]->name().c_str(), "0");
  EXPECT_EQ(std::u16string(columns[0]->title().c_str()), u"Number");
  EXPECT_EQ(columns[0]->firstValue(), 991);
  EXPECT_EQ(columns[0]->secondValue(), 10);

  // The name is turned into its index before the driver sees it: "Full" is the second
  // configuration, so 1 is recorded. An unknown name answers false.
  ASSERT_TRUE(location->setDetailConfig("Full"));
  EXPECT_TRUE(called("setDetailConfig 1"));
  EXPECT_EQ(location->currentDetailConfig(), 1);
  EXPECT_FALSE(location->setDetailConfig("None such"));
  // The configurations handed out before stay usable.
  EXPECT_STREQ(configs[1]->name().c_str(), "Full");
}

// A driver that answers true from the plain entries and records each call.
class RecordingDriver : public TestPdmDriver {
 public:
  // Answering true shows that the slot passes the answer on; the plain driver says false to seven
  // of the ten calls compared below.
  bool isVirtualFolder(const char* n) override { return note("isVirtualFolder", n); }
  bool makeDir(const char* n) override { return note("makeDir", n); }
  bool removeDir(const char* n) override { return note("removeDir", n); }
  bool freeData(const char* n) override { return note("freeData", n); }
  bool guaranteesType(const char* n) override { return note("guaranteesType", n); }
  bool quickSubclassCheck(const char* n, void*) override { return note("quickSubclassCheck", n); }
  bool fileVersion(const char* n, int32_t flag, int32_t& version) override {
    version = 40 + flag;
    return note("fileVersion", n);
  }
  bool ugcTagControl(const char* n, const char* text, int32_t& result) override {
    result = text == nullptr ? 17 : -17;  // the bridge passes no text
    return note("ugcTagControl", n);
  }
  bool ugcTagHint(const char* n, int32_t count, const char* const* texts) override {
    std::string all = n;
    for (int32_t i = 0; i < count; ++i) all += std::string(" ") + texts[i];
    return note("ugcTagHint", all.c_str());
  }
  bool setContentHints(const char* n, PdmContentHints* hints) override {
    // Read in full before release(), after which the hints may be gone; a null name is written as
    // "-".
    std::string all = std::string(n) + " " + (hints->name() ? hints->name() : "-") + " " +
                      std::to_string(hints->firstWord()) + " " + std::to_string(hints->secondWord());
    hints->release();
    return note("setContentHints", all.c_str());
  }
  // Records the entry and its name and answers true, so an entry can record and return in one
  // statement.
  bool note(const char* entry, const char* name) {
    calls.push_back(std::string(entry) + " " + name);
    return true;
  }
};

TEST(PdmSlots, PlainSlotsForwardToTheirEntriesAndTheBaseAnswers) {
  // Drivers are declared before the locations: locals go in reverse order, and a location calls
  // release() on its driver when it goes.
  RecordingDriver recording;
  TestPdmDriver plain;
  PdmLocation over("prec", &recording, "net_drive", "T", nullptr, nullptr);
  PdmLocation base("pbas", &plain, "net_drive", "T", nullptr, nullptr);
  int32_t version = -5, result = 0;
  zizCSBuf text("unchanged");
  struct Case {
    const char* call;
    // A lambda that captures nothing converts to a function pointer, so calls with different
    // arguments fit one signature; each takes the out values it needs.
    bool (*slot)(PdmLocation&, int32_t&, int32_t&, zizCSBuf&);
    bool baseAnswer;
  };
  const Case kCases[] = {
      {"isVirtualFolder //a", [](PdmLocation& l, int32_t&, int32_t&, zizCSBuf&) { return l.isVirtualFolder("//a"); }, false},
      {"makeDir //a", [](PdmLocation& l, int32_t&, int32_t&, zizCSBuf&) { return l.makeDir("//a"); }, false},
      {"removeDir //a", [](PdmLocation& l, int32_t&, int32_t&, zizCSBuf&) { return l.removeDir("//a"); }, false},
      {"freeData //a", [](PdmLocation& l, int32_t&, int32_t&, zizCSBuf&) { return l.freeData("//a"); }, true},
      {"guaranteesType //a", [](PdmLocation& l, int32_t&, int32_t&, zizCSBuf&) { return l.guaranteesType("//a"); }, false},
      {"quickSubclassCheck //a", [](PdmLocation& l, int32_t&, int32_t&, zizCSBuf&) { return l.quickSubclassCheck("//a", nullptr); }, false},
      {"fileVersion //a", [](PdmLocation& l, int32_t& v, int32_t&, zizCSBuf&) { return l.fileVersion("//a", 2, v); }, true},
      {"ugcTagControl //a", [](PdmLocation& l, int32_t&, int32_t& r, zizCSBuf& t) { return l.ugcTagControl("//a", t, r); }, false},
      {"ugcTagHint //a h1 h2", [](PdmLocation& l, int32_t&, int32_t&, zizCSBuf&) {
         return l.ugcTagHint("//a", {zizCSBuf("h1"), zizCSBuf("h2")});
       }, false},
      {"setContentHints //a model 3 5", [](PdmLocation& l, int32_t&, int32_t&, zizCSBuf&) {
         return l.setContentHints("//a", uniContentHints{"model", 3, 5});
       }, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    recording.calls.clear();
    EXPECT_TRUE(c.slot(over, version, result, text));
    ASSERT_EQ(recording.calls.size(), 1u);
    EXPECT_EQ(recording.calls[0], c.call);
    // Runs second on the same out values, so after the loop version holds what the plain driver
    // gave, not the 42 of the recording one.
    EXPECT_EQ(c.slot(base, version, result, text), c.baseAnswer);
  }
  // The base version entry gives version 0; the driver's own gives its number.
  EXPECT_EQ(version, 0);
  ASSERT_TRUE(over.fileVersion("//a", 2, version));
  EXPECT_EQ(version, 42);
  ASSERT_TRUE(over.ugcTagControl("//a", text, result));
  EXPECT_EQ(result, 17);
  EXPECT_STREQ(text.c_str(), "");
  // Slots that never reach the driver.
  recording.calls.clear();
  EXPECT_FALSE(over.moveDir("//a", "b"));
  EXPECT_FALSE(over.usesInstIndex("//a"));
  EXPECT_FALSE(over.isTransient("//a"));
  EXPECT_TRUE(over.supportsVersions());
  EXPECT_TRUE(recording.calls.empty());
  over.reset();
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"reset"}));
}

// A driver that fails its answers yet hands out messages and items.
class FailingDriver : public TestPdmDriver {
 public:
  // Fails and yet fills the array, so the bridge has something to give back despite the false
  // answer.
  bool testTransaction(int32_t, PdmValue* const*, int32_t& count, PdmTxnMessageHandle**& messages) override {
    messages = give_array<PdmTxnMessageHandle>(out, {new TestMessage(1, u"x", u"y", out)});
    count = 1;
    return false;
  }
  bool closeTransaction(bool, int32_t& count, PdmTxnMessageHandle**& messages) override {
    return testTransaction(0, nullptr, count, messages);
  }
  bool getNeutralData(const char*, int32_t, PdmTextNode* const*, int32_t& count, PdmNeutralItem**& items) override {
    // count is the number of chains and not of items: one entry whose head A links to B, and both
    // have to be released.
    items = give_array<PdmNeutralItem>(out, {new TestItem("A", new TestItem("B", nullptr, out), out)});
    count = 1;
    return false;
  }
};

TEST(PdmFailures, FailedAnswersGiveBackWhatTheyHandedOut) {
  FailingDriver driver;
  {
    // The inner block destroys the location while the driver still lives, before its counts are
    // read.
    PdmLocation location("pfail", &driver, "net_drive", "T", nullptr, nullptr);
    uniWordList none, out;
    EXPECT_FALSE(location.testTransaction(none, out));
    EXPECT_FALSE(location.closeTransaction(true, out));
    EXPECT_FALSE(location.closeTransaction(false, out));
    EXPECT_FALSE(location.getNeutralData("//a", none, out));
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(driver.out.handles, 0);
  EXPECT_TRUE(driver.out.arrays.empty());
}

// A wrapper over a null handle answers fixed defaults: empty texts, no columns, and -1 for code
// and kind.
TEST(PdmWrappers, DefaultsWithoutHandles) {
  PdmColumn column(nullptr);
  EXPECT_STREQ(column.name().c_str(), "");
  EXPECT_TRUE(column.title().isEmptyBuf());
  EXPECT_EQ(column.firstValue(), 0);
  EXPECT_EQ(column.secondValue(), 991);
  PdmTxnMessage message(nullptr);
  EXPECT_EQ(message.code(), -1);
  EXPECT_EQ(message.kind(), -1);
  EXPECT_TRUE(message.messageText().isEmptyBuf());
  EXPECT_TRUE(message.documentName().isEmptyBuf());
  EXPECT_EQ(message.handle(), nullptr);
  PdmDetailConfig config(nullptr, nullptr);
  EXPECT_STREQ(config.name().c_str(), "");
  EXPECT_EQ(config.columnCount(), 0);
  EXPECT_EQ(config.columns(), nullptr);
  // Without a file handle these three operations fail, where dereferencing it would crash.
  PdmFileStream stream(nullptr, "x", kUniRead);
  char b[4];
  int64_t n = 0;
  EXPECT_FALSE(stream.read(b, 4, n));
  EXPECT_FALSE(stream.tell(n));
  EXPECT_FALSE(stream.seekFrom(0, 0));
}

TEST(PdmWithoutDriver, EveryForwardingSlotAnswersNothing) {
  PdmLocation location("nodrv", nullptr, "net_drive", "T", "label", "target");
  zizCSBuf text;
  int64_t times[3] = {};
  int64_t size = 0;
  int32_t version = 0, result = 0;
  uniWordList words;
  // Carries the location's own prefix and is still refused, because claiming is the driver's
  // decision.
  EXPECT_FALSE(location.claimName("nodrv:x", text));
  EXPECT_FALSE(location.universalName("x", text));
  EXPECT_EQ(location.openFile("x", kUniRead), nullptr);
  EXPECT_EQ(location.openFolder("x", nullptr, 0), nullptr);
  EXPECT_EQ(location.topLevelFolders(0, 1), nullptr);
  EXPECT_FALSE(location.fileTimes("x", times));
  EXPECT_FALSE(location.fileSize("x", size));
  EXPECT_FALSE(location.fileVersion("x", 0, version));
  EXPECT_FALSE(location.ugcTagControl("x", text, result));
  EXPECT_FALSE(location.openTransaction(words));
  EXPECT_FALSE(location.closeTransaction(true, words));
  EXPECT_FALSE(location.getNeutralData("x", words, words));
  EXPECT_FALSE(location.propertiesURL("x", text));
  EXPECT_EQ(location.detailConfigs(), nullptr);
  EXPECT_EQ(location.detailConfigCount(), 0);
  // -1 means none, as 0 would be a valid index.
  EXPECT_EQ(location.currentDetailConfig(), -1);
  // What needs no driver still answers.
  EXPECT_TRUE(location.supportsVersions());
  zizCSBuf label, target;
  // The two texts given to the constructor come back without asking a driver.
  ASSERT_TRUE(location.shortcutInfo(0, "x", label, target));
  EXPECT_STREQ(label.c_str(), "label");
  EXPECT_STREQ(target.c_str(), "target");
  EXPECT_FALSE(location.moveDir("a", "b"));
}

TEST(PdmShortcuts, FalseUnlessBothNamesWereGiven) {
  // Read as pairs: neither name, label alone, target alone, and an empty label with a target,
  // which counts as not given.
  const char* firsts[] = {nullptr, "label", nullptr, ""};
  const char* seconds[] = {nullptr, nullptr, "target", "target"};
  for (int i = 0; i < 4; ++i) {
    // A new driver for each round, as the location releases the one it was built over.
    TestPdmDriver driver;
    PdmLocation location("scut", &driver, "net_drive", "T", firsts[i], seconds[i]);
    zizCSBuf label, target;
    EXPECT_FALSE(location.shortcutInfo(0, "x", label, target)) << i;
  }
}

TEST(PdmRegistration, RegistersOnceAndLeavesTheRegistryOnDestruction) {
  TestPdmDriver driver("preg");
  auto* location = new PdmLocation("preg", &driver, "net_drive", "T", nullptr, nullptr);
  // -1 stands for not registered; building a location does not yet enter it in the registry.
  EXPECT_EQ(location->driveNumber(), -1);
  EXPECT_EQ(uni_drive_of("preg://a"), nullptr);  // not registered yet
  const int32_t number = location->registerLocation();
  ASSERT_GT(number, 0);
  // A second call answers the same number and adds nothing to the registry.
  EXPECT_EQ(location->registerLocation(), number);
  EXPECT_EQ(uni_drive_of("preg://a"), location);
  // Registered once: one entry under that number, gone with the location.
  delete location;
  EXPECT_EQ(driver.releases, 1);
  EXPECT_EQ(uni_drive_of("preg://a"), nullptr);
  EXPECT_EQ(uni_remove_drive(number), nullptr);
}

}  // namespace
