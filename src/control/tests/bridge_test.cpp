// The page and CAD-session bridge against a scripted test page: page calls
// by name, the core's two hooks, the first-draw connection, links and the
// status text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "control/bridge.h"
#include "control/tests/ctl_fixture.h"
#include "control/viewer_window.h"

namespace {

// A test page: a browser with status text and navigation, its document and
// a script whose functions are registered by name. nullptr answers stand
// for a script error.
struct Page {
  std::map<std::string, const char*> functions;
  std::vector<std::string> calls;
  std::vector<std::string> navigations;
  std::string status;
  bool has_document = true;
};

// A page object answering its interface and that interface's bases; it
// names no members unless it overrides the dispatch pair.
template <class I>
struct PageObject : ComObject<I> {
  explicit PageObject(Page* p) : page(p) {}
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, uint32_t*) override {
    return E_NOTIMPL;
  }
  Page* page;
};

struct Script final : PageObject<IDispatch> {
  explicit Script(Page* p) : PageObject(p) {}
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t, LCID, DISPID* ids) override {
    std::string n = com_narrow_from_bstr(names[0], std::char_traits<char16_t>::length(names[0]));
    int id = 1;
    for (auto& f : page->functions) {
      if (f.first == n) return *ids = id, S_OK;
      ++id;
    }
    *ids = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* p, VARIANT* result,
                 uint32_t*) override {
    auto it = page->functions.begin();
    std::advance(it, id - 1);
    EXPECT_EQ(flags, DISPATCH_METHOD);
    EXPECT_EQ(p->cArgs, 1u);
    EXPECT_EQ(p->rgvarg[0].vt, VT_BSTR);
    page->calls.push_back(it->first + "(" + com_narrow_from_bstr(p->rgvarg[0].bstrVal) + ")");
    if (!it->second) return DISP_E_EXCEPTION;
    *result = com_variant_str(it->second);
    return S_OK;
  }
};

struct Document final : PageObject<IHTMLDocument> {
  explicit Document(Page* p) : PageObject(p) {}
  HRESULT get_Script(IDispatch** s) override {
    *s = new Script(page);
    return S_OK;
  }
};

// Asked for IDispatch it answers no: only IWebBrowserApp.
struct Browser final : PageObject<IWebBrowserApp> {
  explicit Browser(Page* p) : PageObject(p) {}
  HRESULT Navigate(BSTR url, const VARIANT* flags, const VARIANT* frame, const VARIANT*,
                   const VARIANT*) override {
    page->navigations.push_back(com_narrow_from_bstr(url) + " " + std::to_string(flags->lVal) +
                                " " + com_narrow_from_bstr(frame->bstrVal));
    return S_OK;
  }
  HRESULT put_StatusText(BSTR t) override {
    page->status = com_narrow_from_bstr(t);
    return S_OK;
  }
  HRESULT get_StatusText(BSTR* t) override {
    *t = com_bstr_from_narrow(page->status.c_str());
    return S_OK;
  }
  HRESULT get_Document(IDispatch** d) override {
    *d = page->has_document ? static_cast<IDispatch*>(new Document(page)) : nullptr;
    return S_OK;
  }
};

struct Site final : ComObject<IOleClientSite, IServiceProvider> {
  explicit Site(Page* p) : page(p) {}
  HRESULT SaveObject() override { return S_OK; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT QueryService(REFGUID service, REFIID iid, void** o) override {
    if (!page || service != SID_SWebBrowserApp) return *o = nullptr, E_NOINTERFACE;
    Browser* b = new Browser(page);
    HRESULT hr = b->QueryInterface(iid, o);
    b->Release();
    return hr;
  }
  Page* page;
};

// The host services as the control gives them: over the browser of its
// client site.
struct BrowserHost : ControlHost {
  bool openLink(const char* a) override { return ctl_open_link(browser, a); }
  void setStatusText(const char* t) override { ctl_set_status_text(browser, t); }
  std::string getStatusText() override { return ctl_get_status_text(browser); }
  std::string callPageFunction(const char* f, const char* a) override {
    return ctl_call_page_function(browser, f, a);
  }
  IWebBrowserApp* browser = nullptr;
};

class Bridge : public ctltest::CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    w32_test_set_debug_sink(
        [](const char* t, void* c) { static_cast<Bridge*>(c)->traces += std::string(t) + "\n"; },
        this);
    Site* site = new Site(&page);
    host.browser = ctl_find_host_browser(site);
    site->Release();
    ASSERT_NE(host.browser, nullptr);
  }
  void TearDown() override {
    w32_test_set_debug_sink(nullptr, nullptr);
    if (host.browser) host.browser->Release();
    CtlTest::TearDown();
  }
  Page page;
  BrowserHost host;
  std::string traces;
};

TEST_F(Bridge, PageFunctionsAnswerTextOrNothing) {
  page.functions = {{"DrovikCommand", "ok"}, {"Broken", nullptr}};
  EXPECT_EQ(host.callPageFunction("DrovikCommand", "x?y"), "ok");
  EXPECT_EQ(host.callPageFunction("Missing", "a"), "");
  EXPECT_EQ(host.callPageFunction("Broken", "a"), "");
  EXPECT_NE(traces.find("CException Caught\n"), std::string::npos);
  EXPECT_EQ(page.calls, (std::vector<std::string>{"DrovikCommand(x?y)", "Broken(a)"}));
  page.has_document = false;
  EXPECT_EQ(host.callPageFunction("DrovikCommand", "z"), "");
}

TEST_F(Bridge, WithoutABrowserEveryServiceAnswersNothing) {
  Site* lonely = new Site(nullptr);
  EXPECT_EQ(ctl_find_host_browser(lonely), nullptr);
  lonely->Release();
  EXPECT_EQ(ctl_find_host_browser(nullptr), nullptr);
  EXPECT_FALSE(ctl_open_link(nullptr, "http://www.example.com/"));
  ctl_set_status_text(nullptr, "x");
  EXPECT_EQ(ctl_get_status_text(nullptr), "");
  EXPECT_EQ(ctl_call_page_function(nullptr, "DrovikCommand", "a"), "");
}

TEST_F(Bridge, LinksNavigateTheTopFrameWithoutHistoryAndStatusRoundTrips) {
  EXPECT_TRUE(host.openLink("http://www.example.com/for/customers.htm"));
  EXPECT_EQ(page.navigations,
            std::vector<std::string>{"http://www.example.com/for/customers.htm 2 _TOP"});
  host.setStatusText("over a link");
  EXPECT_EQ(page.status, "over a link");
  EXPECT_EQ(host.getStatusText(), "over a link");
}

TEST_F(Bridge, StringHookSendsTheRequestAndCutsTheAnswer) {
  ViewerWindowDlg window(top);
  window.setHost(&host);
  ViewerNativeJSStringHook& hook = window;
  std::string long_answer(600, 'a');
  page.functions = {{"DrovikCommand", long_answer.c_str()}, {"zeqSelection", "ignored"}};
  char answer[512];
  memset(answer, 'x', sizeof answer);
  EXPECT_TRUE(hook.call("clientConnectorFileRequest", "a.prt", answer));
  EXPECT_EQ(page.calls.back(), "DrovikCommand(clientConnectorFileRequest?a.prt)");
  EXPECT_EQ(strlen(answer), 511u);
  EXPECT_EQ(std::string(answer), long_answer.substr(0, 511));

  EXPECT_FALSE(hook.call("zeqSelection", "3", answer));
  EXPECT_EQ(page.calls.back(), "zeqSelection(3)");

  // A format in the answer is data.
  page.functions["DrovikCommand"] = "%s%n%d";
  EXPECT_TRUE(hook.call("f", "", answer));
  EXPECT_STREQ(answer, "%s%n%d");

  page.functions["DrovikCommand"] = "";
  EXPECT_FALSE(hook.call("f", "a", answer));
}

TEST_F(Bridge, VoidHookCallsEvenWithoutAnAnswer) {
  ViewerWindowDlg window(top);
  window.setHost(&host);
  ViewerNativeJSVoidHook& hook = window;
  page.functions = {{"DrovikCommandVoid", ""}};
  EXPECT_TRUE(hook.call("Wait For ID:ZEQReset", ""));
  EXPECT_TRUE(hook.call("JavaScript Record(\"x\")", "arg"));
  EXPECT_EQ(page.calls, (std::vector<std::string>{"DrovikCommandVoid(Wait For ID:ZEQReset)",
                                                  "DrovikCommandVoid(JavaScript Record(\"x\")?arg)"}));
  page.functions.clear();
  EXPECT_TRUE(hook.call("f", "a")) << "a page without the function";
}

TEST_F(Bridge, ConnectingCallsThePageOnlyWithTheBridgeOn) {
  page.functions = {{"DrovikCommand", "answer"}};
  CadServerInfo info = ctl_connect_cad_session(&host, true, "user;ticket", "me;s3cret");
  EXPECT_EQ(page.calls, (std::vector<std::string>{"DrovikCommand(getClientConnectorInfo)",
                                                  "DrovikCommand(GetScript?GetDrovikZEQAdapter)"}));
  EXPECT_EQ(info.names, "user;ticket;connectionAddr");
  EXPECT_EQ(info.values, "me;s3cret;0");
  EXPECT_NE(traces.find("user;ticket;connectionAddr"), std::string::npos);
  EXPECT_EQ(traces.find("s3cret"), std::string::npos) << "values are not traced";

  page.calls.clear();
  info = ctl_connect_cad_session(&host, false, "", "");
  EXPECT_TRUE(page.calls.empty());
  EXPECT_EQ(info.names, ";connectionAddr");
  EXPECT_EQ(info.values, ";0");
  // Lists of any length.
  std::string big(100000, 'n');
  info = ctl_connect_cad_session(nullptr, true, big.c_str(), big.c_str());
  EXPECT_EQ(info.names.size(), big.size() + 15);
}

}  // namespace
