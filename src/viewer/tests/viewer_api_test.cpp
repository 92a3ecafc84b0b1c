// The viewer API's own logic: descriptors and casts, the text encoder,
// server settings, start-up, names and credentials of the Model, and the
// Viewer's input, settings, page calls, trail lines and print transfer.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basictk/life/zom_life.h"
#include "basictk/baselib/ds_stringpair.h"
#include "basictk/unifiles/unidrive.h"
#include "display/nameres.h"
#include "display/preview.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "platform/win32/win32.h"
#include "viewer/viewer.h"
#include "viewer/viewer_encoder.h"
#include "viewer/viewer_server.h"
#include "viewer_test_util.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/jniadapts/jnistrenc.h"

namespace {

using vtest::Env;

// Deletes a Viewer (after its clean-up) or a Model at the end of a scope.
struct ViewerHolder {
  explicit ViewerHolder(const char* name = "Viewer1")
      : v(static_cast<Viewer*>(ViewerDef::Viewer_Create(name, 0))) {}
  ~ViewerHolder() {
    v->cleanup();
    xobjectDispose(v);
  }
  Viewer* operator->() const { return v; }
  Viewer* v;
};
struct ModelHolder {
  explicit ModelHolder(const char* name = "Model1") : m(static_cast<Model*>(ModelDef::Model_Create(name))) {}
  ~ModelHolder() { xobjectDispose(m); }
  Model* operator->() const { return m; }
  Model* m;
};

std::string caughtTypeName(const std::function<void()>& f) {
  try {
    f();
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    auto* tm = ciplib::XTypeMismatch::_cast(e);
    return tm ? std::string(tm->TypeName().narrowText()) : std::string("other exception");
  }
  return "";
}

// ---- descriptors ----

TEST(ViewerTypes, NarrowingAcrossTheInterfaces) {
  ViewerHolder v;
  ModelHolder m;
  EXPECT_EQ(caughtTypeName([&] { ViewerDef::Viewer::_narrow(static_cast<xobject*>(m.m)); }), "ViewerDef::Viewer");
  EXPECT_EQ(caughtTypeName([&] { ModelDef::Model::_narrow(static_cast<xobject*>(v.v)); }), "ModelDef::Model");
  EXPECT_EQ(ViewerDef::Viewer::_narrow(nullptr), nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ViewerDef::Viewer::_narrow(XOBJ_UNSET)), 22u);
  EXPECT_EQ(ViewerDef::Viewer::_narrow(static_cast<xobject*>(v.v)), static_cast<ViewerDef::Viewer*>(v.v));
  EXPECT_EQ(ObjectDef::Object::_narrow(static_cast<xobject*>(v.v)), static_cast<ObjectDef::Object*>(v.v));
  EXPECT_EQ(ObjectDef::Object::_narrow(static_cast<xobject*>(m.m)), static_cast<ObjectDef::Object*>(m.m));
  // Neither is counted: a release leaves them alive.
  xattach(static_cast<xobject*>(m.m));
  xrelease(static_cast<xobject*>(m.m));
  EXPECT_EQ(static_cast<xobject*>(m.m)->refCount(), -1);
}

TEST(ViewerTypes, AttributesReadTheViewersSettings) {
  ViewerHolder v("Named");
  v->setRenderStyle(1);
  xrttistruct* t = ViewerDef::Viewer::_rtti();
  xrttiattr* style = t->findAttr("RenderStyle", false);
  ASSERT_NE(style, nullptr);
  xany a = style->get(static_cast<xobject*>(v.v));
  EXPECT_EQ(a.kind(), xany::kEnum);
  EXPECT_EQ(a.intValue(), 1);
  EXPECT_EQ(a.enumType(), ViewerDef::RenderStyle::_rtti());
  EXPECT_TRUE(t->findAttr("Model", false)->get(static_cast<xobject*>(v.v)).isNull());

  xrttiattr* name = ObjNameDef::ObjName::_rtti()->findAttr("obj_name", false);
  EXPECT_STREQ(name->get(static_cast<xobject*>(&v->ObjName())).toText(), "Named");
  EXPECT_EQ(v->ObjType().obj_type(), 2);
  // An owner of another type goes through _narrow.
  EXPECT_EQ(caughtTypeName([&] { style->get(static_cast<xobject*>(&v->ObjName())); }), "ViewerDef::Viewer");
}

struct VoidCallback : ViewerDef::Viewer_JSVoidFunction_cb {
  xbool JSVoidFunction(ViewerDef::Viewer*, const char* f, const char* a) override {
    calls.push_back(std::string(f) + "|" + a);
    return 1;
  }
  std::vector<std::string> calls;
};

TEST(ViewerTypes, InvokersAnswerNullWithoutCallback) {
  ViewerHolder v;
  EXPECT_EQ(v->JSVoidFunction("f", "a"), XBOOL_NULL);
  EXPECT_EQ(v->PrintGetBitmapInfoCallback(1, 2, 3), XBOOL_NULL);
  ModelHolder m;
  EXPECT_EQ(m->ResolveReferenceCallBack("a", "b", "c"), XBOOL_NULL);
  VoidCallback cb;
  v->setJSVoidFunction(&cb);
  EXPECT_EQ(v->JSVoidFunction("f", "a"), 1);
  v->setJSVoidFunction(nullptr);
  EXPECT_EQ(v->JSVoidFunction("f", "a"), XBOOL_NULL);
}

TEST(ViewerTypes, EnumerationsAndRegistration) {
  EXPECT_EQ(ViewerDef::RenderStyle::_rtti(), ViewerDef::RenderStyle::_rtti());
  EXPECT_STREQ(ViewerDef::RenderStyle::_rtti()->nameAt(3).narrowText(), "qjZOM_RENDERSTYLE_SHADE");
  EXPECT_EQ(ViewerDef::EventType::_rtti()->count(), 5);
  EXPECT_STREQ(ViewerDef::ColorScheme::_rtti()->nameAt(1).narrowText(), "qjZOM_COLORSCHEME_PRE_GLIMMERFALL");
  for (const char* name : {"ViewerDef::Viewer", "ModelDef::Model", "ObjectDef::Object", "ObjNameDef::ObjName",
                           "ObjTypeDef::ObjType"}) {
    SCOPED_TRACE(name);
    xrtti* t = xrtti::findType(name);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->isRefCounted());
  }
  EXPECT_EQ(xrtti::findType("ViewerDef::Viewer_JSVoidFunction_cb"), nullptr);
}

// ---- the encoder ----

std::u16string wideOf(const xstring& s) {
  const wchar16* w = s.wideText();
  return w ? std::u16string(w) : std::u16string();
}

TEST(ViewerEncoder, DecodesJavaText) {
  jniStringEncoder* e = jniGetStringEncoder();
  ASSERT_NE(e, nullptr) << "installed at load";
  struct Case {
    const char* bytes;
    std::u16string want;
  };
  const Case kCases[] = {
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00e9"},
      {"x\xE2\x82\xAC", u"x\u20ac"},
      {"\xC0\x80", u"<failed Unicode conversion: incompatible Java locale>"},
      {"\xF0\x9F\x98\x80", u"<failed Unicode conversion: communication error>"},
      {"\xE2\x82", u"<failed Unicode conversion: communication error>"},  // cut by the end
      {"", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    std::unique_ptr<xstring> s(e->decodeJavaText(c.bytes));
    EXPECT_EQ(wideOf(*s), c.want);
  }
  std::unique_ptr<xstring> ascii(e->decodeJavaText("abc"));
  EXPECT_NE(ascii->narrowWord(), 0u) << "pure ASCII stays a narrow string";
}

TEST(ViewerEncoder, EncodesModifiedUtf8) {
  zomEncoder e;
  std::unique_ptr<xstring> plain(e.encodeText("abc"));
  EXPECT_STREQ(plain->narrowText(), "abc");
  std::unique_ptr<xstring> unsupported(e.encodeUnsupported("anything"));
  EXPECT_STREQ(unsupported->narrowText(), "internal error");
  const wchar16 units[] = {0x4E2D, 0xD83D, 0xDE00, 0};
  std::unique_ptr<xstring> u(e.decodeUnicodeText(units));
  EXPECT_EQ(wideOf(*u), std::u16string(units));
  std::unique_ptr<xstring> none(e.decodeUnicodeText(u""));
  EXPECT_TRUE(none->isEmpty());
}

// ---- server settings ----

TEST(ViewerServer, PropertyPairsAndTheOneApiObject) {
  // Before anything was stored, lists that store nothing make no API object.
  if (viewerServerApi() == nullptr) {
    viewerServerProperties().reset();
    ViewerDef::Viewer_setServerInfo("a", "");
    ViewerDef::Viewer_setServerInfo("", "1");
    EXPECT_EQ(viewerServerProperties().count(), 0);
    EXPECT_EQ(viewerServerApi(), nullptr);
  }
  const std::string longName(400, 'n'), longValue(600, 'v');
  struct Case {
    std::string names;
    std::string values;
    std::vector<std::pair<std::string, std::string>> want;
  };
  const Case kCases[] = {
      {"a;b;c", "1;2", {{"a", "1"}, {"b", "2"}}},
      {"a;b", "1;2;3", {{"a", "1"}, {"b", "2"}}},
      {"", "1", {}},
      {"a", "", {}},
      {"a;", "1;", {{"", ""}, {"a", "1"}}},
      {"a;a", "1;2", {{"a", "2"}}},
      // Lists and items beyond the old 260-byte buffers stay whole.
      {"x;" + longName, "1;" + longValue, {{longName, longValue}, {"x", "1"}}},
  };
  ykvZEQAPI* api = nullptr;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.names.substr(0, 8) + " / " + c.values.substr(0, 8));
    dsStringPairMap& map = viewerServerProperties();
    map.reset();
    EXPECT_EQ(ViewerDef::Viewer_setServerInfo(c.names.c_str(), c.values.c_str()), c.values.c_str());
    ASSERT_EQ(map.count(), static_cast<int>(c.want.size()));
    for (int i = 0; i < map.count(); ++i) {
      EXPECT_EQ(std::string(map.entry(i)->key.c_str()), c.want[i].first);
      EXPECT_EQ(std::string(map.entry(i)->value.c_str()), c.want[i].second);
    }
    // One API object for the process, from the first stored pair on.
    if (!c.want.empty()) {
      ASSERT_NE(viewerServerApi(), nullptr);
      if (api == nullptr) api = viewerServerApi();
      EXPECT_EQ(viewerServerApi(), api);
    }
  }
  viewerServerProperties().reset();
}

// A load without a name takes the path the server API object gives for the
// page's properties, or fails: nothing of a property map that names no
// server model, or a path longer than the load's buffer, is loaded.
TEST(ViewerServer, ALoadWithoutANameAsksTheServer) {
  const std::string longPath(600, 'p');
  struct Case {
    const char* what;
    std::string names, values;
    bool named;  // getServerModelPath answers a path
  };
  const Case kCases[] = {
      {"no server properties", "", "", false},
      {"locType in other letters", "locType;serverURL;pathToModel", "ravenlock;local;sample.asm", false},
      {"another product", "locType;serverURL;pathToModel", "Other;local;sample.asm", false},
      {"a path past the buffer", "locType;serverURL;fromWS;pathToModel", "Ravenlock;local;true;" + longPath, false},
      {"the local workspace", "locType;serverURL;fromWS;pathToModel", "Ravenlock;local;true;none.asm", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    viewerServerProperties().reset();
    ViewerDef::Viewer_setServerInfo(c.names.c_str(), c.values.c_str());
    char path[512] = "x";
    EXPECT_EQ(getServerModelPath(path, sizeof path), c.named);
    if (c.named) {
      EXPECT_NE(std::string(path).find("none.asm"), std::string::npos) << path;
      EXPECT_EQ(std::string(path).rfind("ozvws:", 0), 0u) << path;
      // The same path in a buffer one byte short of it: refused, not cut.
      std::string small(std::strlen(path), 'x');
      EXPECT_FALSE(getServerModelPath(small.data(), static_cast<int>(small.size())));
      EXPECT_EQ(small[0], 0);
    } else {
      EXPECT_STREQ(path, "");
      ModelHolder m;
      EXPECT_EQ(m->LoadModel(""), -1);
      EXPECT_STREQ(m->loadReason(), "the server names no model path that fits");
    }
  }
  viewerServerProperties().reset();
}

// ---- the server's orderly end ----

namespace fs = std::filesystem;

std::vector<fs::path> cacheIndexesUnder(const std::string& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == kqzlIndexFileName) found.push_back(it->path());
  return found;
}

// The two drive paths the "local" server answered.
std::string g_wsPath, g_pubPath;

bool serverDrivesGone() {
  for (const std::string* path : {&g_wsPath, &g_pubPath})
    if (uni_drive_of(path->c_str()) != nullptr) return false;
  return true;
}

[[noreturn]] void failChild(int code, const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::_Exit(code);
}

// The threads of this process now.
size_t threadCount() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) {
    (void)e;
    ++n;
  }
  return n;
}

// The threads once those that ended have left the list, at most `most`
// if they come down to it within a second: a joined thread's task
// goes a moment after its join returns (long enough on a loaded machine).
size_t threadsSettled(size_t most) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  size_t n;
  while ((n = threadCount()) > most && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return n;
}

// A process that shows a "local" server model and ends as a host ends: the
// whole start-up table stops on this thread, and starts and stops again.
[[noreturn]] void endAServerProcess(const std::string& temp) {
  setenv("TEMP", temp.c_str(), 1);
  const size_t threadsBefore = threadCount();
  size_t threadsAtEnd = 0;
  for (int round = 0; round < 2; ++round) {
    if (ViewerDef::Viewer_Initialize() != 1) failChild(13, "the start-up failed");
    viewerServerProperties().reset();
    ViewerDef::Viewer_setServerInfo("locType;serverURL;fromWS;pathToModel", "Ravenlock;local;true;none.asm");
    char path[512];
    if (!getServerModelPath(path, sizeof path)) failChild(10, "no workspace path");
    g_wsPath = path;
    ViewerDef::Viewer_setServerInfo("fromWS", "false");
    if (!getServerModelPath(path, sizeof path)) failChild(10, "no common-space path");
    g_pubPath = path;
    for (const std::string* p : {&g_wsPath, &g_pubPath})
      if (uni_drive_of(p->c_str()) == nullptr) failChild(11, "a server drive is missing");
    // A new cache folder has no index until its connector is flushed.
    if (round == 0 && !cacheIndexesUnder(temp).empty()) failChild(12, "a cache index before the end");
    ViewerDef::Viewer_Terminate();
    if (!serverDrivesGone()) failChild(20, "a server drive outlived the end");
    if (cacheIndexesUnder(temp).size() != 1) failChild(15, "no cache index after the end");
    if (zom_life_running_count() != 0) failChild(16, "a row runs after the end");
    // What the table started ended with it: the second end leaves no more
    // threads than the first left (the host's own), no more than ran before.
    const size_t threads = threadsSettled(round == 0 ? threadsBefore : threadsAtEnd);
    if (round == 0) threadsAtEnd = threads;
    if (threads > threadsAtEnd || threads > threadsBefore) failChild(17, "a thread runs after the end");
  }
  std::exit(0);
}

TEST(ViewerServerDeathTest, TheHostsEndLeavesNoThreadWritesTheCacheIndexAndTakesTheDrives) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again: it takes the parent's folder.
  static const char kFolderVariable[] = "ZOM_VIEWER_END_TEMP";
  const char* given = std::getenv(kFolderVariable);
  const std::string temp = given ? given : vtest::temp_dir() + "/end";
  if (given == nullptr) {
    fs::remove_all(temp);
    fs::create_directories(temp);
    setenv(kFolderVariable, temp.c_str(), 1);
  }
  EXPECT_EXIT(endAServerProcess(temp), ::testing::ExitedWithCode(0), "");
  unsetenv(kFolderVariable);
  // The connector's flush at the end wrote the index of the imitation
  // server's cache folder.
  EXPECT_EQ(cacheIndexesUnder(temp).size(), 1u);
}

TEST(ViewerStartup, TextsAndRepeatedStart) {
  EXPECT_STREQ(ViewerDef::Viewer_GetVersionString(), "2.0");
  EXPECT_STREQ(ViewerDef::Viewer_GetPlatformString(), "i486_nt");
  // The core runs: a second start starts nothing and succeeds.
  EXPECT_EQ(ViewerDef::Viewer_Initialize(), 1);
}

// ---- the Model: names and credentials ----

TEST(ViewerModel, InternalResolutionStaysInTheParentsFolder) {
  ModelHolder m;
  EXPECT_FALSE(m->SetInternalResolveReference(true));
  EXPECT_TRUE(m->SetInternalResolveReference(true));
  TvrNameResData source{}, parent{}, result{};
  std::u16string parentName = u"/models/a.asm";
  std::copy(parentName.begin(), parentName.end(), parent.fileName);
  EXPECT_EQ(Model::resolveReference(u"b.prt", &source, &parent, &result, m.m), 0);
  EXPECT_EQ(std::u16string(result.fileName), u"/models/b.prt");
  EXPECT_EQ(std::u16string(result.modelName), u"b.prt");
  // However the parent was named, its folder holds the reference.
  const std::pair<std::u16string, std::u16string> kParents[] = {
      {u"a.asm", u"./b.prt"}, {u"./a.asm", u"./b.prt"}, {u"a.asm.1", u"./b.prt"}, {u"m/a.asm", u"m/b.prt"}};
  for (const auto& [name, want] : kParents) {
    TvrNameResData from{};
    std::copy(name.begin(), name.end(), from.fileName);
    EXPECT_EQ(Model::resolveReference(u"b.prt", &source, &from, &result, m.m), 0);
    EXPECT_EQ(std::u16string(result.fileName), want) << vtest::narrow(name.c_str());
  }
  for (const char16_t* bad : {u"../b.prt", u"sub/b.prt", u"..", u""}) {
    SCOPED_TRACE(vtest::narrow(bad));
    EXPECT_EQ(Model::resolveReference(bad, &source, &parent, &result, m.m), 1009);
  }
  EXPECT_EQ(Model::resolveReference(u"b.prt", nullptr, &parent, &result, m.m), 1009);
  EXPECT_EQ(Model::resolveReference(u"b.prt", &source, &parent, nullptr, m.m), 1009);
}

struct PageResolver : ModelDef::Model_ResolveReferenceCallBack_cb {
  xbool ResolveReferenceCallBack(ModelDef::Model* owner, const char* name, const char* file,
                                 const char* model) override {
    asked.push_back(std::string(name) + "|" + file + "|" + model);
    auto* m = static_cast<Model*>(owner);
    m->SetResolvedString(url, "sub");
    m->SetResolvedString(nullptr, reinterpret_cast<const char*>(1));  // keeps both
    return 1;
  }
  const char* url = "http://u:secret@host/b.prt";
  std::vector<std::string> asked;
};

TEST(ViewerModel, PageResolutionAnswersTheAskingCall) {
  ModelHolder m;
  PageResolver page;
  m->setResolveReferenceCallBack(&page);
  TvrNameResData source{}, parent{}, result{};
  std::u16string parentName = u"/models/a.asm", parentModel = u"top";
  std::copy(parentName.begin(), parentName.end(), parent.fileName);
  std::copy(parentModel.begin(), parentModel.end(), parent.modelName);
  EXPECT_EQ(Model::resolveReference(u"b.prt", &source, &parent, &result, m.m), 0);
  ASSERT_EQ(page.asked.size(), 1u);
  EXPECT_EQ(page.asked[0], "b.prt|/models/a.asm|top");
  EXPECT_EQ(vtest::narrow(result.fileName), page.url);
  EXPECT_EQ(std::u16string(result.modelName), u"sub");
  // No callback: an empty answer, not the last one.
  m->setResolveReferenceCallBack(nullptr);
  EXPECT_EQ(Model::resolveReference(u"b.prt", &source, &parent, &result, m.m), 0);
  EXPECT_EQ(result.fileName[0], 0);
}

// The page answers on the asking thread; two threads asking at once
// (the loader's worker and the host) each get their own answer.
struct SlowPage : ModelDef::Model_ResolveReferenceCallBack_cb {
  xbool ResolveReferenceCallBack(ModelDef::Model* owner, const char* name, const char*, const char*) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    static_cast<Model*>(owner)->SetResolvedString((std::string("/answer/") + name).c_str(), name);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
  }
};

TEST(ViewerModel, AnswersGoToTheAskingThread) {
  ModelHolder m;
  SlowPage page;
  m->setResolveReferenceCallBack(&page);
  auto ask = [&](const char16_t* name, std::string* got) {
    for (int i = 0; i < 20; ++i) {
      TvrNameResData source{}, parent{}, result{};
      Model::resolveReference(name, &source, &parent, &result, m.m);
      *got = vtest::narrow(result.fileName);
      if (*got != "/answer/" + vtest::narrow(name)) return;
    }
  };
  std::string a, b;
  std::thread other(ask, u"a.prt", &a);
  ask(u"b.prt", &b);
  other.join();
  EXPECT_EQ(a, "/answer/a.prt");
  EXPECT_EQ(b, "/answer/b.prt");
}

struct PageCredentials : ModelDef::Model_AuthenticateCallback_cb {
  xbool AuthenticateCallback(ModelDef::Model* owner, const char*, const char*, xint) override {
    ++asked;
    if (answer) static_cast<Model*>(owner)->SetAuthenticateInfo(true, "pageuser", "pagepass");
    return 1;
  }
  int asked = 0;
  bool answer = true;
};

TEST(ViewerModel, CredentialsFromEnvironmentOrPageForItsServer) {
  viewerServerProperties().reset();
  ViewerDef::Viewer_setServerInfo("serverURL", "http://one");
  ModelHolder m;
  PageCredentials page;
  m->setAuthenticateCallback(&page);
  wchar16 user[256] = {}, password[256] = {};
  {
    Env u("ZEQ_JZV_USERNAME", "envuser"), p("ZEQ_JZV_PASSWORD", "envpass");
    EXPECT_EQ(Model::provideCredentials(u"Ravenlock", user, password, 1), 1);
    EXPECT_EQ(vtest::narrow(user), "envuser");
    EXPECT_EQ(page.asked, 0);
    xstring su, sp;
    EXPECT_TRUE(viewerServerAuthenticator()->getCredentials(su, sp));
    EXPECT_TRUE(su.equalsNarrow("envuser") && sp.equalsNarrow("envpass"));
  }
  {
    Env u("ZEQ_JZV_USERNAME", "envuser"), p("ZEQ_JZV_PASSWORD", nullptr);
    EXPECT_EQ(Model::provideCredentials(u"Ravenlock", user, password, 1), 1);
    EXPECT_EQ(vtest::narrow(user), "pageuser");
    EXPECT_EQ(vtest::narrow(password), "pagepass");
    EXPECT_EQ(page.asked, 1);
    // Another server: what the page gave for the first one is not handed out.
    page.answer = false;
    ViewerDef::Viewer_setServerInfo("serverURL", "http://two");
    EXPECT_EQ(Model::provideCredentials(u"Ravenlock", user, password, 1), 0);
    // The sessions' authenticator: no log-in gives a null user and leaves
    // the password as it was.
    xstring su("was"), sp("kept");
    EXPECT_FALSE(viewerServerAuthenticator()->getCredentials(su, sp));
    EXPECT_TRUE(su.isNull());
    EXPECT_TRUE(sp.equalsNarrow("kept"));
  }
  viewerServerProperties().reset();
}

TEST(ViewerModel, CurrentModelEndsWithIt) {
  Model* first;
  {
    ModelHolder m;
    first = m.m;
    EXPECT_EQ(Model::current(), first);
  }
  EXPECT_EQ(Model::current(), nullptr);
  wchar16 user[256] = {}, password[256] = {};
  Env u("ZEQ_JZV_USERNAME", nullptr);
  EXPECT_EQ(Model::provideCredentials(u"Ravenlock", user, password, 1), 0);
}

// ---- the Viewer: input, settings, page calls ----

struct Captured {
  int kind = 0;
  uint32_t bits = 0;
  int32_t modifiers = 0;
  double x = -1, y = -1;
  int16_t key = 0;
};
Captured g_captured;

int capturePointer(TvrWindow*, const double* position, uint32_t bits, int32_t modifiers, TvrCallback*) {
  g_captured = {5, bits, modifiers, position ? position[0] : -1, position ? position[1] : -1, 0};
  return 0;
}
int captureKey(TvrWindow*, int16_t value, uint32_t bits, int32_t modifiers, TvrCallback*) {
  g_captured = {6, bits, modifiers, -1, -1, value};
  return 0;
}

TvrCallback* attach(TvrWindow* w, TvrCallbackFn fn, int32_t mask, bool key = false) {
  TvrCallback* cb = nullptr;
  EXPECT_EQ(TvrCallbackCreate(&cb, key ? TVR_CB_KIND2 : TVR_CB_WINDOW_EVENT), 0);
  if (key) TvrCallbackSetKind2Function(cb, fn, nullptr);
  else TvrCallbackSetEventFunction(cb, fn, nullptr);
  TvrCallbackSetEventMask(cb, mask);
  EXPECT_EQ(TvrWindowAddCallback(w, cb), 0);
  return cb;
}

template <class F>
TvrCallbackFn fnOf(F f) {
  return reinterpret_cast<TvrCallbackFn>(reinterpret_cast<void (*)()>(f));
}

TEST(ViewerInput, EventsReachTheWindowWithTheirBits) {
  ViewerHolder v;
  ASSERT_NE(v->window(), nullptr);
  TvrCallback* pointer = attach(v->window(), fnOf(&capturePointer), TVR_EV_INPUT_BITS & ~0x1000 & ~0x2000);
  TvrCallback* key = attach(v->window(), fnOf(&captureKey), TVR_EV_WHEEL_ONE | TVR_EV_WHEEL_OTHER, true);
  struct Case {
    int kind, button, modifiers;
    int wantKind;
    uint32_t wantBits;
    int32_t wantModifiers;
  };
  const Case kCases[] = {
      {0, 1, 0, 5, 1, 0},       {0, 3, 0, 5, 2, 0},       {0, 2, 0, 5, 4, 0},
      {1, 1, 0, 5, 8, 0},       {1, 3, 0, 5, 16, 0},      {1, 2, 0, 5, 32, 0},
      {0, 1, 3, 5, 1, 0x30000}, {0, 1, 4, 5, 1, 0x80000}, {3, 0, 0, 6, TVR_EV_WHEEL_ONE, 0},
      {4, 0, 2, 6, TVR_EV_WHEEL_OTHER, 0x20000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " button " << c.button << " mod " << c.modifiers);
    g_captured = {};
    v->ProcessEvent(c.kind, c.button, 40, 30, c.modifiers, nullptr);
    EXPECT_EQ(g_captured.kind, c.wantKind);
    // Motion bits come with the first event at a new position.
    EXPECT_EQ(g_captured.bits & 0x303F, c.wantBits);
    EXPECT_EQ(g_captured.modifiers & 0xF0000, c.wantModifiers);
    if (c.wantKind == 6) { EXPECT_EQ(g_captured.key, 512); }
  }
  g_captured = {};
  v->ProcessEvent(7, 1, 1, 1, 0, nullptr);
  EXPECT_EQ(g_captured.kind, 0) << "kinds outside 0-4 are ignored";
  TvrWindowRemoveCallback(v->window(), pointer);
  TvrWindowRemoveCallback(v->window(), key);
  TvrCallbackDelete(pointer);
  TvrCallbackDelete(key);
}

TEST(ViewerSettings, WithoutWindowTheyAreStored) {
  ViewerHolder v;
  EXPECT_EQ(v->record()->serial > 0, true);
  v->RemoveNativeWindow();
  EXPECT_FALSE(v->setBackground(300, -5, 128));
  EXPECT_EQ(v->setFPS(10, true), 1001);
  EXPECT_EQ(v->getFPS(), 0);
  v->setRenderStyle(7);
  EXPECT_EQ(v->getRenderStyle(), 7);
  v->setNavigationMode(1);
  EXPECT_EQ(v->getNavigationMode(), 0) << "fly-through needs the perspective mode";
  EXPECT_EQ(v->Render(), XINT_NULL);
  int w = 7, h = 7;
  EXPECT_EQ(v->getFrameImage(&w, &h), nullptr);
  EXPECT_EQ(w, 0);
  v->SetSize(400, 300);
  ASSERT_TRUE(v->CreateNativeWindow(0));
  EXPECT_EQ(v->window()->matrices.width, 400);
  EXPECT_EQ(v->window()->matrices.height, 300);
  EXPECT_EQ(v->setFPS(10, true), 0);
  EXPECT_EQ(v->getFPS(), 10);
  EXPECT_EQ(v->setFPS(0, true), 0);
  EXPECT_EQ(v->record()->realTime, 0);
}

// The host window's handle reaches the graphics window whole: a handle
// whose low half names an existing window is not that window.
TEST(ViewerSettings, TheParentHandleIsPointerWide) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = w32_def_window_proc;
  wc.lpszClassName = "VIEWERHOST";
  w32_register_class(&wc);
  const HWND host = w32_create_window_ex(0, "VIEWERHOST", "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0,
                                         nullptr);
  ASSERT_NE(host, 0u);
  ViewerHolder v;
  ASSERT_TRUE(v->CreateNativeWindow(host));
  TvrNativeHandle parent = 0;
  ASSERT_EQ(TvrScreenWindowGetParent(v->window(), &parent), TVR_OK);
  EXPECT_EQ(parent, host);
  const TvrNativeHandle wide = (TvrNativeHandle{1} << 32) | host;
  if (v->CreateNativeWindow(wide)) {
    ASSERT_EQ(TvrScreenWindowGetParent(v->window(), &parent), TVR_OK);
    EXPECT_EQ(parent, wide) << "the handle was cut to 32 bits";
  }
  v->RemoveNativeWindow();
  w32_destroy_window(host);
}

TEST(ViewerSettings, WindowNamesAndSerialsCount) {
  ViewerHolder a("A"), b("B");
  EXPECT_EQ(b->record()->serial, a->record()->serial + 1);
  std::string na = vtest::narrow(a->window()->name), nb = vtest::narrow(b->window()->name);
  for (std::string* s : {&na, &nb})
    for (char& c : *s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(na.substr(0, 4), "ZOMP");
  ASSERT_EQ(nb.substr(0, 4), "ZOMP");
  EXPECT_EQ(std::stoi(nb.substr(4)), std::stoi(na.substr(4)) + 1);
}

struct StringHook : ViewerNativeJSStringHook {
  bool call(const char* function, const char* argument, char answer[512]) override {
    last = std::string(function) + "|" + argument;
    if (reply == nullptr) return false;
    std::strncpy(answer, reply, 511);
    return true;
  }
  const char* reply = nullptr;
  std::string last;
};
struct VoidHook : ViewerNativeJSVoidHook {
  bool call(const char* function, const char* argument) override {
    lines.push_back(std::string(function) + "|" + argument);
    return true;
  }
  std::vector<std::string> lines;
};

TEST(ViewerPage, StringCallStatuses) {
  ViewerHolder v;
  StringHook hook;
  v->setNativeJSStringHook(&hook);
  struct Case {
    const char* reply;
    int capacity;
    bool buffer;
    int want;
  };
  const Case kCases[] = {
      {"abcde", 5, true, 1009}, {"abcd", 5, true, 0}, {nullptr, 5, true, 1001},
      {"", 5, true, 1001},      {"abc", 5, false, 1006}, {nullptr, 5, false, 1006},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.reply ? c.reply : "(none)") << " " << c.capacity);
    hook.reply = c.reply;
    wchar16 answer[8] = {u'x', 0};
    EXPECT_EQ(v->callJSStringFunction("f", u"arg", c.buffer ? answer : nullptr, c.capacity), c.want);
    if (c.want == 0) { EXPECT_EQ(vtest::narrow(answer), c.reply); }
  }
  EXPECT_EQ(hook.last, "f|arg");
  // Through the page callback, which answers with setJSStringValue.
  v->setNativeJSStringHook(nullptr);
  wchar16 answer[8] = {};
  EXPECT_EQ(v->callJSStringFunction("f", u"", answer, 8), 1001);
  v->setJSStringValue(reinterpret_cast<const char*>(1));  // the null-text mark: nothing
}

TEST(ViewerPage, TrailLinesBecomeOneJavaScriptString) {
  ViewerHolder v;
  VoidHook hook;
  v->setNativeJSVoidHook(&hook);
  {
    Env off("ZEQ_TRAIL", nullptr);
    EXPECT_EQ(Viewer::recordTrailLine(v->window(), u"ignored\n", v.v), 0);
    EXPECT_TRUE(hook.lines.empty());
  }
  Env on("ZEQ_TRAIL", "1");
  ModelHolder m;
  v->setModel(m.m);  // a new model's trail begins with the reset line
  Viewer::recordTrailLine(v->window(), u"pick \"a\" \\ b');alert(1)\n", v.v);
  Viewer::recordTrailLine(v->window(), u"second", v.v);
  ASSERT_EQ(hook.lines.size(), 3u);
  EXPECT_EQ(hook.lines[0], "Wait For ID:ZEQReset|");
  EXPECT_EQ(hook.lines[1], "JavaScript Record(\"pick \\\"a\\\" \\\\ b\\');alert(1)\")|");
  EXPECT_EQ(hook.lines[2], "JavaScript Record(\"second\")|");
  // A long line is passed whole, whatever it grows to when escaped.
  std::u16string longLine(2000, u'"');
  Viewer::recordTrailLine(v->window(), longLine.c_str(), v.v);
  EXPECT_EQ(hook.lines.back().size(), std::string("JavaScript Record(\"\")|").size() + 4000);
}

struct PrintInfo : ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb {
  xbool PrintGetBitmapInfoCallback(ViewerDef::Viewer*, xint w, xint h, xint type) override {
    width = w;
    height = h;
    pixelType = type;
    return 1;
  }
  int width = -1, height = -1, pixelType = -1;
};

TEST(ViewerPrint, TransferStaysInsideTheImage) {
  ViewerHolder v;
  v->SetSize(8, 4);
  PrintInfo info;
  v->setPrintGetBitmapInfoCallback(&info);
  EXPECT_EQ(v->PrintGetBitmapInfo(), 1);
  ASSERT_EQ(info.width, 8);
  ASSERT_EQ(info.height, 4);
  EXPECT_EQ(v->PrintGetBitmapInfo(), 1) << "a second image replaces the first";
  v->PrintBeginPixelTransfer();
  for (int i = 0; i < 32; ++i) v->PrintNextPixelTransfer();
  EXPECT_EQ(v->PrintNextPixelTransfer(), 0);
  EXPECT_EQ(v->PrintEndPixelTransfer(), 0);
  EXPECT_EQ(v->PrintNextPixelTransfer(), 0);
  v->RemoveNativeWindow();
  EXPECT_EQ(v->PrintGetBitmapInfo(), 1);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.pixelType, 0);
}

TEST(ViewerLife, DestroyedWithoutCleanupLeavesNoWindow) {
  int32_t before = 0, after = 0;
  ASSERT_EQ(TvrGetWindows(&before, nullptr), 0);
  auto* v = static_cast<Viewer*>(ViewerDef::Viewer_Create("Gone", 0));
  ASSERT_NE(v->window(), nullptr);
  xobjectDispose(v);  // no cleanup: its window, with its callbacks on v, goes too
  ASSERT_EQ(TvrGetWindows(&after, nullptr), 0);
  EXPECT_EQ(after, before);
}

}  // namespace
