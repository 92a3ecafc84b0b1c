#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/tests/report_capture.h"
#include "platform/com/com_inplace.h"
#include "platform/win32/win32.h"
#include "session/browser/browser_bridge.h"
#include "session/browser/browser_embedding.h"
#include "session/browser/browser_window.h"
#include "testsupport/scratch_dir.h"

namespace {

using Reports = CrashReports;

std::string utf8(const wchar16* s) { return wchar16_to_utf8(s); }
wchar16* answer_of(const std::u16string& s) {
  auto* a = static_cast<wchar16*>(getmem(static_cast<int>((s.size() + 1) * sizeof(wchar16))));
  std::copy(s.begin(), s.end(), a);
  return a;
}

// What the handlers saw, as "row:command".
std::vector<std::string> g_calls;
bool g_answer = true;
void answering(BrowserWindow*, const wchar16* command, wchar16** answer, void* user) {
  g_calls.push_back(std::string(static_cast<const char*>(user)) + ":" + utf8(command));
  if (g_answer) *answer = answer_of(u"answer to " + std::u16string(command));
}
void voiding(BrowserWindow*, const wchar16* command, void* user) {
  g_calls.push_back(std::string(static_cast<const char*>(user)) + ":" + utf8(command));
}
std::vector<std::string> g_access;
int g_allow = 1;
int access(const wchar16* command, int32_t kind, const wchar16* location) {
  g_access.push_back(utf8(command) + "|" + std::to_string(kind) + "|" + utf8(location));
  return g_allow;
}
std::vector<std::string> g_trail;
void trail(BrowserWindow*, const wchar16* line, void* user) {
  g_trail.push_back(utf8(line) + (user ? "+" : ""));
}

// Rows take their handlers once per process.
void register_once() {
  static bool done = false;
  if (done) return;
  done = true;
  ASSERT_EQ(browser_register_cmd_cb(u"getTask", answering, const_cast<char*>("getTask")), 0);
  ASSERT_EQ(browser_register_cmd_cb(u"getTaskProgress", answering, const_cast<char*>("getTaskProgress")), 0);
  ASSERT_EQ(browser_register_cmd_cb(u"dbg_simplecopy", answering, const_cast<char*>("copy")), 0);
  ASSERT_EQ(browser_register_void_cmd_cb(u"OpenModel", voiding, const_cast<char*>("OpenModel")), 0);
  ASSERT_EQ(browser_register_void_cmd_cb(u"MCMsgSend", voiding, const_cast<char*>("MCMsgSend")), 0);
}

// The container site's scripting dispatch as a page reaches it
// ("window.external"): the member "qor" hands the call to the bridge.
class ExternalSite final : public ComUncountedObject<IOleClientSite, ComDocHostUIBase, IDispatch> {
 public:
  explicit ExternalSite(WSite* site) : site_(site) {}
  HRESULT SaveObject() override { return S_OK; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT ShowContextMenu(uint32_t, const POINT*, IUnknown*, IDispatch*) override { return S_OK; }
  HRESULT GetExternal(IDispatch** out) override {
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t, LCID, DISPID* ids) override {
    if (std::u16string_view(names[0]) != u"qor") return E_NOTIMPL;
    ids[0] = kBrowserScriptCallId;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* p, VARIANT* r, uint32_t*) override {
    if (id != kBrowserScriptCallId) return DISP_E_MEMBERNOTFOUND;
    browser_script_call(site_, p, r);
    return S_OK;
  }

 private:
  WSite* site_;
};

class BrowserBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_once();
    w32_test_reset();
    g_calls.clear();
    g_access.clear();
    g_trail.clear();
    g_answer = true;
    g_allow = 1;
    ASSERT_EQ(webbrowser_get_class_object(CLSID_WebBrowser, IID_IClassFactory, factory_.out_void()), S_OK);
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IDispatch, window_.browser.out_void()), S_OK);
    window_.site = reinterpret_cast<WSite*>(&site_token_);
    window_.location = u"file:///pages/tasks.html";
    window_.trail_cb = trail;
    window_.trail_user = this;
    ASSERT_EQ(browser_windows_add(&window_, nullptr, nullptr), 0);
    // The record is process-wide and keeps its policy once stored: each
    // test starts from a record never stored.
    browser_embedding_test_reset();
    if (store_policy_) {
      BrowserEmbeddingAPI api{};
      api.cmd_access_cb = access;
      ASSERT_EQ(browser_setEmbeddingAPI(&api), 0);
    }
  }
  void TearDown() override {
    browser_windows_remove(&window_);
    window_.browser.query<IOleObject>(IID_IOleObject)->Close(0);
    window_.browser.reset();
    unsetenv("QOR_JS_COMMAND_LOG");
    browser_embedding_test_reset();
    w32_test_reset();
  }
  WSite* site() { return window_.site; }
  std::string call(const char16_t* text) {
    VARIANT arg;
    arg.vt = VT_BSTR;
    arg.bstrVal = com_bstr_alloc(text);
    DISPPARAMS p{&arg, nullptr, 1, 0};
    VARIANT r;
    browser_script_call(site(), &p, &r);
    com_variant_clear(&arg);
    std::string s = r.vt == VT_BSTR ? utf8(r.bstrVal) : r.vt == VT_EMPTY ? "(none)" : "?";
    com_variant_clear(&r);
    return s;
  }
  void show(const std::string& html) {
    std::string path = dir_ + "/page.html";
    std::ofstream(path) << html;
    VARIANT u = com_variant_str(("file://" + path).c_str());
    ASSERT_EQ(com_disp_call(window_.browser.get(), "Navigate", DISPATCH_METHOD, &u, 1, nullptr), S_OK);
    com_variant_clear(&u);
    MSG m;
    for (int i = 0; i < 100 && w32_peek_message(&m, 0, 0, 0, PM_REMOVE); ++i) w32_dispatch_message(&m);
  }

  bool store_policy_ = true;
  int site_token_ = 0;
  testsupport::ScratchDir scratch_{"zom-bridge"};
  std::string dir_ = scratch_.path();
  ComPtr<IClassFactory> factory_;
  BrowserWindow window_{};
};

TEST_F(BrowserBridgeTest, ScriptCallsRunTheMatchingRow) {
  int before = browser_script_call_count();
  VARIANT r;
  browser_script_call(site(), nullptr, &r);  // "qor" alone lets a page test for the bridge
  ASSERT_EQ(r.vt, VT_BSTR);
  EXPECT_EQ(utf8(r.bstrVal), "qor");
  com_variant_clear(&r);
  EXPECT_EQ(browser_script_call_count(), before + 1);

  struct Case {
    const char16_t* text;
    const char* answer;
    const char* handler;
  } const kCases[] = {
      {u"1getTaskProgress?id=3", "answer to getTaskProgress?id=3", "getTaskProgress:getTaskProgress?id=3"},
      {u"1getTask?id=3", "answer to getTask?id=3", "getTask:getTask?id=3"},
      {u"1getTask", "answer to getTask", "getTask:getTask"},
      {u"1getTaskX", "(none)", nullptr},   // a name must end the command or meet '?'
      {u"1GetScript", "(none)", nullptr},  // no handler
      {u"2getTask", "(none)", nullptr},    // no such group
      {u"0OpenModel?a.prt", "(none)", "OpenModel:OpenModel?a.prt"},
      {u"0OpenModelX", "(none)", nullptr},
  };
  for (auto& k : kCases) {
    SCOPED_TRACE(utf8(k.text));
    g_calls.clear();
    EXPECT_EQ(call(k.text), k.answer);
    if (k.handler)
      EXPECT_EQ(g_calls, std::vector<std::string>{k.handler});
    else
      EXPECT_TRUE(g_calls.empty());
  }
  g_access.clear();
  call(u"1dbg_simplecopy?x");
  EXPECT_EQ(g_access, std::vector<std::string>{"dbg_simplecopy?x|8|file:///pages/tasks.html"});
  g_access.clear();
  call(u"0MCMsgSend");
  EXPECT_EQ(g_access, std::vector<std::string>{"MCMsgSend|1|file:///pages/tasks.html"});

  // A site that belongs to no window runs nothing.
  int other = 0;
  g_calls.clear();
  EXPECT_EQ(browser_exec_command(reinterpret_cast<WSite*>(&other), u"1getTask"), nullptr);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(BrowserBridgeTest, AccessIsAskedEveryTime) {
  g_allow = 0;
  EXPECT_EQ(call(u"1getTask"), "(none)");
  EXPECT_EQ(call(u"0OpenModel"), "(none)");
  EXPECT_TRUE(g_calls.empty());
  g_allow = 1;
  g_answer = false;  // a handler that leaves no answer gives the page nothing
  EXPECT_EQ(call(u"1getTask"), "(none)");
  EXPECT_EQ(g_calls.size(), 1u);
}

class BrowserBridgeNoPolicyTest : public BrowserBridgeTest {
 protected:
  void SetUp() override {
    store_policy_ = false;
    BrowserBridgeTest::SetUp();
  }
};

TEST_F(BrowserBridgeNoPolicyTest, WithoutAnAccessCallbackNothingRuns) {
  EXPECT_EQ(call(u"1getTask"), "(none)");
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(BrowserBridgeTest, PageTrailLinesSkipTheCheckButStayOneLine) {
  g_allow = 0;
  call(u"0JavaScript Record('a', 'b')");
  call(u"0Wait For ID:x");
  EXPECT_EQ(g_trail, (std::vector<std::string>{"JavaScript Record('a', 'b')+", "Wait For ID:x+"}));
  EXPECT_TRUE(g_access.empty());
  Reports reports;
  call(u"0JavaScript Record('a')\nClick ID:evil");
  EXPECT_EQ(g_trail.size(), 2u);
  ASSERT_EQ(reports.list().size(), 1u);
  EXPECT_NE(reports.list()[0].find("line break"), std::string::npos);
}

TEST_F(BrowserBridgeTest, RegistrationRefusesUnknownAndRepeatedNames) {
  Reports reports;
  EXPECT_EQ(browser_register_cmd_cb(u"getTask", answering, nullptr), -1);
  EXPECT_EQ(browser_register_cmd_cb(u"OpenModel", answering, nullptr), -1);  // a void row
  EXPECT_EQ(browser_register_void_cmd_cb(u"OpenModel", voiding, nullptr), -1);
  EXPECT_EQ(browser_register_void_cmd_cb(u"Open", voiding, nullptr), -1);
  EXPECT_EQ(reports.list(), (std::vector<std::string>{
                                "browser_register_cmd_cb: command 'getTask' is already registered!",
                                "browser_register_cmd_cb: command 'OpenModel' is not registered!",
                                "browser_register_void_cmd_cb: void command 'OpenModel' is already registered!",
                                "browser_register_void_cmd_cb: void command 'Open' is not registered!"}));
}

TEST_F(BrowserBridgeTest, TheUrlFormReadsAndWritesThePage) {
  show("<input id=DrovikCommandInput value='getTask?u=1'><input id=DrovikCommandOutput value=old>");
  Reports reports;
  EXPECT_EQ(exec_command_from_url(&window_, u"file:///x.html?DrovikCommand"), 1);
  ComPtr<IHTMLDocument2> doc = browser_window_document(&window_);
  ASSERT_TRUE(doc);
  ComPtr<IHTMLElement> out;
  doc->getElementById(u"DrovikCommandOutput", out.out());
  VARIANT v;
  out->getAttribute(u"value", &v);
  EXPECT_EQ(utf8(v.bstrVal), "answer to getTask?u=1");
  com_variant_clear(&v);
  EXPECT_EQ(reports.list(), std::vector<std::string>{
                                "exec_command_from_url: This version of the javascript bridge is depreciated"});
  EXPECT_EQ(exec_command_from_url(&window_, u"file:///x.html?DrovikCommandX"), 0);
  EXPECT_EQ(exec_void_command_from_url(&window_, u"file:///x.html?DrovikCommand"), 0);

  show("<input id=DrovikCommandInput value='OpenModel?b.asm'>");
  g_calls.clear();
  EXPECT_EQ(exec_void_command_from_url(&window_, u"file:///x.html?DrovikCommandVoid"), 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"OpenModel:OpenModel?b.asm"});

  show("<input id=DrovikCommandOutput value=old>");  // no input element
  reports.clear();
  EXPECT_EQ(exec_command_from_url(&window_, u"x?DrovikCommand"), 1);
  EXPECT_EQ(reports.list().back(), "browser_get_cmd_: JavaScript Bridge failure.");
  doc = browser_window_document(&window_);
  doc->getElementById(u"DrovikCommandOutput", out.out());
  out->getAttribute(u"value", &v);
  EXPECT_EQ(utf8(v.bstrVal), "");
  com_variant_clear(&v);
}

TEST_F(BrowserBridgeTest, CommandLogOnlyWhenAskedPrivateAndNeverOverwritten) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  call(u"1getTask?p");
  EXPECT_TRUE(std::filesystem::is_empty(dir_));  // no log by default

  setenv("QOR_JS_COMMAND_LOG", "1", 1);
  int n = browser_script_call_count();
  call(u"1getTask?p");
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  std::string base = dir_ + "/cmd_" + std::to_string(n);
  std::u16string text = u"1getTask?p", params = u"p", ret = u"answer to getTask?p";
  EXPECT_EQ(read(base + "_.log"), std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
  EXPECT_EQ(read(base + "_params.log"), std::string(reinterpret_cast<const char*>(params.data()), 2));
  EXPECT_EQ(read(base + "_ret.log"), std::string(reinterpret_cast<const char*>(ret.data()), ret.size() * 2));
  struct stat st {};
  ASSERT_EQ(stat((base + "_.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A file already there (or a link planted in its place) is left alone.
  std::string next = dir_ + "/cmd_" + std::to_string(browser_script_call_count()) + "_.log";
  ASSERT_EQ(symlink((dir_ + "/target").c_str(), next.c_str()), 0);
  Reports reports;
  call(u"1getTask");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/target"));
  EXPECT_NE(std::find(reports.list().begin(), reports.list().end(), "write_js_buffer_to_file:  Could not open file "),
            reports.list().end());
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(BrowserBridgeTest, PagesCallTheHostThroughExternal) {
  ExternalSite external(site());
  window_.browser.query<IOleObject>(IID_IOleObject)->SetClientSite(&external);
  show("<a id=go href=next.html onclick=\"external.qor('1getTask?from=page'); return false\">go</a>"
       "<a id=void href=next.html onclick=\"window.external.qor('0OpenModel?c.drw')\">v</a>");
  ComPtr<IHTMLDocument2> doc = browser_window_document(&window_);
  ASSERT_TRUE(doc);
  ComPtr<IHTMLElement> go, open;
  doc->getElementById(u"go", go.out());
  doc->getElementById(u"void", open.out());
  ASSERT_EQ(go->click(), S_OK);
  ASSERT_EQ(open->click(), S_OK);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"getTask:getTask?from=page", "OpenModel:OpenModel?c.drw"}));

  ComPtr<IHTMLWindow2> w;
  doc->get_parentWindow(w.out());
  VARIANT r;
  ASSERT_EQ(w->execScript(u"external.qor('1getTaskProgress?x')", nullptr, &r), S_OK);
  EXPECT_EQ(utf8(r.bstrVal), "answer to getTaskProgress?x");
  com_variant_clear(&r);
  ASSERT_EQ(w->execScript(u"external.qor()", nullptr, &r), S_OK);
  EXPECT_EQ(utf8(r.bstrVal), "qor");
  com_variant_clear(&r);
  window_.browser.query<IOleObject>(IID_IOleObject)->SetClientSite(nullptr);  // the site goes first
}

}  // namespace
