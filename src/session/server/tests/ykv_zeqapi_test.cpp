// The server API object: which properties name a server location, drive
// sets over a host's locations and over the imitation database (stored
// under the key they were looked up by, reused, read through), the
// registry, a refused log-in, the debug stop, the storage root and the
// numeric settings.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <climits>
#include <functional>
#include <cstdio>
#include <memory>

#include "basictk/baselib/ds_stringpair.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/unifiles/unifile.h"
#include "server_test_support.h"
#include "session/server/ykv_zeqapi.h"
#include "unidriver/unisrc/tests/test_pdm_driver.h"

namespace srvtest {
namespace {

// Counts what the API object asks of itself; refuses the log-in when told.
class CountingAPI : public ykvZEQAPI {
 public:
  using ykvZEQAPI::ykvZEQAPI;
  // Counts each attempt, even one that ends in a refusal. getModelPath reaches connect through
  // this override, so a count that stays put shows that a stored set or a host's locations
  // answered instead.
  ykvDriveSet* connect(const char* serverURL, const char* wsName) override {
    ++connects;
    return ykvZEQAPI::connect(serverURL, wsName);
  }
  // The question is counted before the flag is looked at, so a refused log-in still shows up as
  // asked.
  bool getCredentials(const char* server, xstring& user, xstring& password) override {
    ++credentialQuestions;
    return allowLogIn && ykvZEQAPI::getCredentials(server, user, password);
  }
  int connects = 0;
  int credentialQuestions = 0;
  bool allowLogIn = true;
};

// The drivers are members of the host, and drive sets hold plain pointers to them. A test must
// therefore have its host sets dropped from the registry before the Host goes out of scope.
class Host : public ykvHostConnection {
 public:
  // Hands out the same two drivers on each call, so their release counters add up over the sets
  // built one after another on them.
  bool locations(const char*, const char*, PdmDriver*& commonSpace, PdmDriver*& workspace) override {
    ++asked;
    if (!give) return false;
    commonSpace = &cs;
    workspace = &ws;
    return true;
  }
  bool locationText(const char* modelPath, std::string& text) override {
    text = std::string("host:") + modelPath;
    return true;
  }
  TestPdmDriver cs{"hostcs"}, ws{"hostws"};
  bool give = true;
  int asked = 0;
};

// The map sits behind a unique_ptr, so a Props can be returned and moved whatever the map itself
// allows. set returns the object for chaining, and setting a name again is how a test overrides
// one default.
struct Props {
  std::unique_ptr<dsStringPairMap> owned{new dsStringPairMap};
  const dsStringPairMap& map() const { return *owned; }
  Props& set(const char* name, const char* value) {
    owned->set(zizCSBuf(name), zizCSBuf(value));
    return *this;
  }
};

// Leaves connectionAddr out, so the request takes the road without a host unless the test adds
// that property.
Props serverProps(const char* server, const char* ws, const char* model, const char* fromWS = "true") {
  Props p;
  p.set("locType", kYkvServerProduct).set("serverURL", server).set("wsName", ws).set("pathToModel", model);
  p.set("fromWS", fromWS);
  return p;
}

// The API object is built after the base SetUp and destroyed before the base TearDown, so its
// constructor and destructor both run inside the environment the base fixture prepares.
class ServerAPI : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    api = std::make_unique<CountingAPI>(&auth);
  }
  void TearDown() override {
    api.reset();
    SessionTest::TearDown();
  }
  // Declared before api, which keeps a plain pointer to it, so it outlives the API object on
  // destruction too.
  TestAuthenticator auth{false};
  std::unique_ptr<CountingAPI> api;
};

// The product name is compared exactly: other case, a trailing blank, an empty value and a missing
// property all give 2, the code for "not a server location", and leave the path as it was.
TEST_F(ServerAPI, OnlyTheServerProductNamesAServerLocation) {
  for (const char* locType : {static_cast<const char*>(nullptr), "", "ravenlock", "RAVENLOCK", "Ravenlock ", "Other"}) {
    SCOPED_TRACE(locType ? locType : "(missing)");
    Props p = serverProps("local", "", "sample.prt");
    // The null entry stands for a missing property, so the map is built anew without locType
    // instead of setting it empty.
    if (locType) p.set("locType", locType);
    else p = std::move(Props().set("serverURL", "local"));
    std::string path = "unchanged";
    EXPECT_EQ(api->getModelPath(p.map(), path), 2);
    EXPECT_EQ(path, "unchanged");
  }
  EXPECT_EQ(api->connects, 0);
  EXPECT_EQ(api->registry().size(), 0u);
  EXPECT_FALSE(jzv_session_settings().stored) << "no side effects";
}

// Only the exact text "true" picks the workspace; "TRUE" and "1" fall to the common space. The
// host is asked on every call and its set rebuilt each time, while a set of our own would be
// reused.
TEST_F(ServerAPI, HostLocationsAnswerAndOnlyTrueSelectsTheWorkspace) {
  Host host;
  const std::string address = ykvHostConnectionAdd(&host);
  struct Case {
    const char* fromWS;
    const char* want;
  };
  const Case cases[] = {
      {"true", "hostws:m.prt"}, {"TRUE", "hostcs:m.prt"}, {"1", "hostcs:m.prt"},
      {"", "hostcs:m.prt"},     {"false", "hostcs:m.prt"},
  };
  int calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromWS);
    Props p = serverProps("local", "W", "m.prt", c.fromWS);
    p.set("connectionAddr", address.c_str());
    std::string path;
    EXPECT_EQ(api->getModelPath(p.map(), path), 0);
    EXPECT_EQ(path, c.want);
    ++calls;
    // The key is the server, a slash and the workspace name as given, here "local/W".
    ykvDriveSet* set = api->registry().lookup("local/W");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name(), kYkvHostSet);
    EXPECT_GT(set->commonSpaceDrive(), 0);
    EXPECT_GT(set->workspaceDrive(), 0);
  }
  // Five requests give five questions to the host and no connect; the first set had nothing to
  // replace, so the releases come to four.
  EXPECT_EQ(api->connects, 0) << "a host's locations open no session";
  EXPECT_EQ(host.asked, calls);
  // Each call replaced the set: the drives of the replaced ones went.
  EXPECT_EQ(host.cs.releases, calls - 1);
  EXPECT_EQ(host.ws.out.texts.size(), 0u) << "every location text went back";
  EXPECT_EQ(host.cs.out.texts.size(), 0u);

  // Without the host the stored host set is dropped for one of our own.
  std::string path;
  // These properties carry no connectionAddr, so no host is found. The stored host set under
  // "local/W" is removed, which makes the fifth release, and connect builds a set of our own under
  // the same key.
  EXPECT_EQ(api->getModelPath(serverProps("local", "W", "a.prt").map(), path), 0);
  EXPECT_EQ(host.cs.releases, calls);
  EXPECT_EQ(api->registry().lookup("local/W")->name(), kYkvOwnSet);
  EXPECT_EQ(api->connects, 1);
  ykvHostConnectionRemove(&host);
}

// The address text is only compared with the registered connections. A number that matches none of
// them gives null, even when it is the address of a live object such as unknown.
TEST_F(ServerAPI, AnAddressNamesOnlyAConnectionTheHostMadeKnown) {
  Host known, unknown;
  std::string address = ykvHostConnectionAdd(&known);
  std::string upper = address;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  char other[32];
  // Written in the same format as a registered address, so the missing registration is the only
  // reason for the refusal.
  std::snprintf(other, sizeof other, "%" PRIxPTR, reinterpret_cast<uintptr_t>(&unknown));
  struct Case {
    std::string text;
    bool found;
  };
  // "0x" alone leaves no digits after the prefix, a minus sign or a trailing "z" is no hex digit,
  // and forty digits are more than a pointer can hold; each gives null.
  const Case cases[] = {
      {address, true},       {"0x" + address, true}, {upper, true},       {other, false},
      {address + "z", false}, {"", false},           {"0x", false},       {"-" + address, false},
      {std::string(40, 'f'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ykvHostConnectionFind(c.text.c_str()) == &known, c.found);
    EXPECT_NE(ykvHostConnectionFind(c.text.c_str()), &unknown);
  }
  ykvHostConnectionRemove(&known);
  EXPECT_EQ(ykvHostConnectionFind(address.c_str()), nullptr);
}

// Ownership follows the result of add: after true the registry disposes of the set, after false
// the caller still has it and must unregister it.
TEST_F(ServerAPI, TheRegistryKeepsOneSetPerKey) {
  TestPdmDriver cs1("c1"), ws1("w1"), cs2("c2"), ws2("w2");
  ykvDriveRegistry registry;
  EXPECT_FALSE(registry.add(nullptr));
  // With neither a common space nor a workspace, registerDrives fails and add returns before it
  // makes a slot for the key.
  auto* empty = new ykvDriveSet(kYkvHostSet, "k/none", nullptr, nullptr);
  EXPECT_FALSE(registry.add(empty)) << "nothing to register";
  // unregister deletes the set, so the pointer is dead after this line.
  empty->unregister(kYkvOwnSet);

  auto* first = new ykvDriveSet(kYkvHostSet, "k/a", &cs1, &ws1);
  ASSERT_TRUE(registry.add(first));
  EXPECT_EQ(registry.lookup("k/a"), first);
  EXPECT_EQ(registry.lookup("k/b"), nullptr);
  EXPECT_EQ(first->key(), "k/a");
  // The numbers are copied now because the set that holds them is deleted when its key is taken
  // over below.
  const int32_t drives[] = {first->commonSpaceDrive(), first->workspaceDrive()};
  EXPECT_GT(drives[0], 0);
  // The common space registers first, so its drive gets the lower number.
  EXPECT_GT(drives[1], drives[0]);

  // add registers the new set's drives before it unregisters the old set, so for a moment both
  // sets are in the drive table.
  auto* replacing = new ykvDriveSet(kYkvHostSet, "k/a", &cs2, &ws2);
  ASSERT_TRUE(registry.add(replacing));
  EXPECT_EQ(registry.lookup("k/a"), replacing);
  EXPECT_EQ(cs1.releases, 1) << "the replaced set's drives went";
  // A null result means the number was no longer in the table, so the replacement took out both
  // old drives.
  for (int32_t n : drives) EXPECT_EQ(uni_remove_drive(n), nullptr) << "drive " << n << " left in the table";
  EXPECT_EQ(registry.size(), 1u);

  EXPECT_FALSE(registry.remove("k/b", kYkvOwnSet));
  EXPECT_TRUE(registry.remove("k/a", kYkvOwnSet));
  EXPECT_EQ(registry.lookup("k/a"), nullptr);
  EXPECT_EQ(cs2.releases, 1);
  EXPECT_EQ(ws2.releases, 1);

  // The same drivers serve a second time and their counters go on: cs1 and cs2 each stand at 1
  // here and must reach 2 after removeAll.
  ASSERT_TRUE(registry.add(new ykvDriveSet(kYkvHostSet, "k/1", &cs1, &ws1)));
  ASSERT_TRUE(registry.add(new ykvDriveSet(kYkvHostSet, "k/2", &cs2, &ws2)));
  EXPECT_EQ(registry.size(), 2u);
  registry.removeAll(kYkvOwnSet);
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_EQ(cs1.releases, 2);
  EXPECT_EQ(cs2.releases, 2);
  EXPECT_EQ(ykvDriveSet::locationPrefix(kYkvOwnSet), "$ZEQ0");
}

// The request leaves the workspace name empty, so the key is "local/" while the session itself
// works in the default workspace. The test holds the two apart and then reads the stored bytes
// back through the drive.
TEST_F(ServerAPI, ALocalSetIsStoredUnderItsKeyReusedAndReadsTheStoredItem) {
  // The part stored through the imitation database's own operations, in
  // the cache folder the session's database will open (below the storage
  // root, made when first asked for).
  ASSERT_NE(api->storageRoot(), "");
  zizCSBuf folder;
  // URL and workspace must be those the session will use, or the part would be stored in a cache
  // folder the session never opens.
  ASSERT_TRUE(kqzl_cache_folder_for(kJzvImitationUrl, kJzvDefaultWorkspace, folder)) << kqzl_cachedir_failure();
  const std::string samples = temp.path + "/samples";
  ASSERT_EQ(::mkdir(samples.c_str(), 0700), 0);
  auto files = unitest::sampleFiles(samples);
  ASSERT_EQ(files.size(), 3u);
  // The sample files are picked by position, so the next line makes sure that the third one is
  // still the part meant.
  const std::string& part = files[2].second;  // sample.prt
  ASSERT_NE(part.find("sample.prt"), std::string::npos);
  EXPECT_EQ(storeDocuments(folder.c_str(), {{"sample.prt", readAll(part)}}).size(), 1u);

  std::string wsPath, csPath;
  ASSERT_EQ(api->getModelPath(serverProps("local", "", "sample.prt").map(), wsPath), 0);
  // "1" is not "true", so this second request answers from the common space of the same set.
  ASSERT_EQ(api->getModelPath(serverProps("local", "", "sample.prt", "1").map(), csPath), 0);
  EXPECT_EQ(api->connects, 1) << "the second call reuses the set";
  EXPECT_EQ(api->registry().size(), 1u);
  ykvDriveSet* set = api->registry().lookup("local/");
  ASSERT_NE(set, nullptr) << "stored under the key it is looked up by, not under Default_WS";
  EXPECT_EQ(set->name(), kYkvOwnSet);
  EXPECT_NE(dynamic_cast<jzvTestSession*>(set->session()), nullptr);
  EXPECT_EQ(wsPath, "ozvws://$ZEQ0/Default_WS/sample.prt");
  // rfind with position 0 can match only at the start, so this tests the prefix alone and leaves
  // the rest of the path open.
  EXPECT_EQ(csPath.rfind("ozvpub://$ZEQ0", 0), 0u) << csPath;
  EXPECT_EQ(jzv_session_settings().retries, -1) << "YKV_RETRIES unset";
  EXPECT_FALSE(jzv_session_exists()) << "a drive set's session is not made current";

  // The path is opened by name through the drive table, as other code would open it, so the
  // registered workspace drive does the reading.
  uniBufferedFile* in = uni_fopen(wsPath.c_str(), 0);
  ASSERT_NE(in, nullptr) << wsPath;
  std::string got;
  char buffer[4096];
  int64_t count = 0;
  while (uni_fread(in, buffer, sizeof buffer, &count) != 0 && count > 0) got.append(buffer, count);
  uni_fclose(in);
  EXPECT_EQ(got, readAll(part));
  EXPECT_EQ(api->connects, 1);
}

// The refusal comes back as 1, unlike the 2 for a foreign location. connect asks for the log-in
// before it stores any settings, so neither a set nor stored settings remain.
TEST_F(ServerAPI, ARefusedLogInOpensNothing) {
  api->allowLogIn = false;
  std::string path = "unchanged";
  EXPECT_EQ(api->getModelPath(serverProps("local", "W", "sample.prt").map(), path), 1);
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(api->credentialQuestions, 1);
  EXPECT_EQ(api->registry().size(), 0u);
  EXPECT_FALSE(jzv_session_settings().stored);
}

// Standard input from a pipe holding the bytes (then its end).
class StdinFrom {
 public:
  // The bytes are written before anything reads them, so the input must fit into the pipe's
  // buffer; the short texts used here do.
  explicit StdinFrom(const std::string& bytes) {
    int p[2];
    if (pipe(p) != 0) return;
    if (write(p[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return;
    // With the last write end closed, a read past the bytes meets the end of input instead of
    // waiting for more.
    close(p[1]);
    std::fflush(stdin);
    m_saved = dup(0);
    dup2(p[0], 0);
    close(p[0]);
    // The end-of-file flag stays set on the stream after an earlier case, so it is cleared before
    // the new input is read.
    clearerr(stdin);
  }
  // Puts the saved descriptor back in place of the pipe, so the next case or test starts from the
  // former standard input.
  ~StdinFrom() {
    dup2(m_saved, 0);
    close(m_saved);
    clearerr(stdin);
  }
  // Reads through the same stdin stream as the debug stop, so bytes already buffered there are
  // counted as left over.
  std::string rest() {
    std::string out;
    for (int c; (c = std::fgetc(stdin)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
  }

 private:
  int m_saved = -1;
};

TEST_F(ServerAPI, TheDebugStopReadsOneLineAndGoesOnAtTheEndOfInput) {
  Host host;
  Props p = serverProps("srv", "W", "m.prt");
  p.set("connectionAddr", ykvHostConnectionAdd(&host).c_str());
  // An empty value is enough: the stop depends on the variable being there, not on what it holds.
  ScopedEnv debug("YKVZEQAPI_DEBUG", "");
  const char* kOut =
      "ykvZEQAPI stopped for debugging.\nHit <Enter> when ready. > \nykvZEQAPI now continues the execution.\n";
  struct Case {
    const char* input;
    const char* left;
  };
  // The second line is longer than the stop's buffer, yet "rest" must be what remains, so the
  // surplus characters have to be read away up to the line feed.
  const Case cases[] = {
      {"go\nnext line\n", "next line\n"},
      {"a line longer than nine characters\nrest", "rest"},
      {"", ""},  // the end of the input at once
      {"no line feed at the end", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    StdinFrom in(c.input);
    testing::internal::CaptureStderr();
    std::string path;
    const int rc = api->getModelPath(p.map(), path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kOut);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(in.rest(), c.left) << "exactly one line is read";
  }
  api->registry().removeAll(kYkvOwnSet);  // the host's locations go before the host
  ykvHostConnectionRemove(&host);
}

// The first call makes both folders with mode 0700. Anything else found in their place, such as a
// link, a file or another user's folder, is refused and not repaired.
TEST_F(ServerAPI, TheStorageRootIsAPrivateFolderBelowTemp) {
  EXPECT_EQ(api->storageRoot(), temp.path + "/zeq/.kqz");
  struct stat st;
  // lstat looks at the entry itself, so a link at this place would not pass for the folder it
  // points to.
  ASSERT_EQ(lstat(api->storageRoot().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat((temp.path + "/zeq").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  struct Case {
    const char* what;
    std::function<bool(const std::string&)> prepare;  // false: cannot be made here
  };
  const Case cases[] = {
      {"zeq a link to a folder", [](const std::string& t) { return symlink("/tmp", (t + "/zeq").c_str()) == 0; }},
      {"zeq a file", [](const std::string& t) { return static_cast<bool>(std::ofstream(t + "/zeq") << "x"); }},
      {".kqz a link",
       [](const std::string& t) {
         // The link's target is itself a private folder of this user, so the refusal can only come
         // from the link.
         return mkdir((t + "/zeq").c_str(), 0700) == 0 && mkdir((t + "/elsewhere").c_str(), 0700) == 0 &&
                symlink((t + "/elsewhere").c_str(), (t + "/zeq/.kqz").c_str()) == 0;
       }},
      // Only a privileged run can give a folder away.
      {"zeq another user's",
       [](const std::string& t) {
         // chown is tried only with root's rights; in other runs prepare returns false and the
         // case is skipped.
         return mkdir((t + "/zeq").c_str(), 0700) == 0 && geteuid() == 0 && chown((t + "/zeq").c_str(), 65534, 65534) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so that nothing left by one decides the next.
    TempFolder other;
    ScopedEnv where("TEMP", other.path.c_str());
    if (!c.prepare(other.path)) continue;
    // A non-empty start value shows that a failure clears the output instead of leaving it alone.
    std::string root = "x";
    EXPECT_FALSE(ykvStorageRoot(root));
    EXPECT_EQ(root, "");
  }
}

TEST_F(ServerAPI, NumericSettingsReadTheirLeadingDigits) {
  struct Case {
    const char* value;
    int32_t want;
  };
  // Unset gives the fallback -1, but a value without leading digits gives 0. "+7x" stops at the x
  // and gives 7, and numbers beyond 32 bits are held at the nearest limit.
  const Case cases[] = {
      {nullptr, -1}, {"12", 12}, {"-3", -3}, {"+7x", 7}, {"abc", 0}, {"", 0}, {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ScopedEnv retries("YKV_RETRIES", c.value);
    EXPECT_EQ(ykvEnvNumber("YKV_RETRIES", -1), c.want);
    // Settings can be read again on a living object, and each reading replaces the values of the
    // one before.
    api->readSettings();
    EXPECT_EQ(api->settings().retries, c.want);
  }
  {
    ScopedEnv reset("YKV_RESET_DB", "");
    api->readSettings();
    EXPECT_TRUE(api->settings().reset) << "the variable exists";
  }
  // The scope above has ended and taken the variable with it, so a new reading must turn the flag
  // off again.
  api->readSettings();
  EXPECT_FALSE(api->settings().reset);
}

// The scheme is matched in any case but "local" only in lower case. One trailing slash is allowed
// and a path is not; a port may be missing, but once a colon is there it must be 1 to 65535.
TEST_F(ServerAPI, AServerIsLocalOrAnOriginOfHttpOrHttps) {
  const struct {
    const char* url;
    bool valid;
  } cases[] = {
      {"local", true},
      {"http://127.0.0.1:8642", true},
      {"HTTPS://host.example", true},
      {"http://h:1/", true},
      {"http://[::1]:8642", true},
      {"http://h:65535", true},
      {"htp://127.0.0.1:8642", false},
      {"127.0.0.1:8642", false},
      {"http://127.0.0.1:8642/some/path", false},
      {"http://127.0.0.1:99999", false},
      {"http://127.0.0.1:0", false},
      {"http://h:", false},
      {"http://:80", false},
      {"http://", false},
      {"http://[::1", false},
      {"http://u:p@h:80", false},
      {"http://h:8x", false},
      {"", false},
      {"Local", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ykvServerUrlValid(c.url), c.valid) << c.url;
  EXPECT_FALSE(ykvServerUrlValid(nullptr));

  zizReasonClear();
  // The URL is checked first in connect, so this refusal needs neither storage nor a log-in.
  EXPECT_EQ(api->connect("htp://h:1", "W"), nullptr);
  EXPECT_STREQ(zizReason(), "not a server URL: htp://h:1 (give http://HOST:PORT, https://HOST:PORT or local)");
  zizReasonClear();
}

TEST_F(ServerAPI, WithoutItsTemporaryFolderNoSessionOpensAndNothingIsMade) {
  // The cache's folders would be built from an empty root, at the file
  // system's top: the session is refused before anything is opened.
  TempFolder outer;
  const std::string missing = outer.path + "/none";
  ScopedEnv where("TEMP", missing.c_str());
  // The other variables are unset so that they cannot supply a folder in place of the missing one.
  ScopedEnv tmp("TMP", nullptr), tmpdir("TMPDIR", nullptr);
  zizReasonClear();
  // Building the object succeeds without the folder; it is storageRoot that looks for it, and
  // connect depends on that.
  CountingAPI bare(&auth);
  EXPECT_EQ(bare.storageRoot(), "");
  for (const char* server : {"local", "http://127.0.0.1:1"}) {
    SCOPED_TRACE(server);
    zizReasonClear();
    EXPECT_EQ(bare.connect(server, "Default_WS"), nullptr);
    // connect only adds its general reason when none is set, so the more exact text from
    // ykvStorageRoot must survive.
    EXPECT_EQ(std::string(zizReason()), "the temporary folder " + missing + " does not exist");
  }
  zizReasonClear();
  struct stat st;
  EXPECT_NE(::stat(missing.c_str(), &st), 0);
  EXPECT_NE(::stat("/SAVING", &st), 0);
  DIR* d = ::opendir(outer.path.c_str());
  ASSERT_NE(d, nullptr);
  int entries = 0;
  while (const dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++entries;
  ::closedir(d);
  // An empty outer folder shows that the missing one was not created on the way, nor anything
  // beside it.
  EXPECT_EQ(entries, 0);
}

}  // namespace
}  // namespace srvtest
