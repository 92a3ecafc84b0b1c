/*
 * Drives the browser control through its COM interfaces, as a host would: the fixture registers
 * this program as the class server, writes small pages to a temporary directory and creates
 * controls with a site and an event sink attached. Navigation only starts a load, so a test calls,
 * pumps messages, then compares the event lines the sink recorded with the expected ones. Page
 * scripts report through the registered function note, which appends to the fixture's notes_. The
 * site, sink and external objects are not reference-managed, so controls must be closed before the
 * fixture's members go away.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "platform/com/com.h"
#include "platform/com/com_connect.h"
#include "platform/com/com_inplace.h"
#include "platform/com/tests/com_test_object.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/spooler/spooler.h"
#include "platform/webbrowser/webbrowser.h"
#include "platform/webbrowser/webbrowser_int.h"
#include "platform/win32/win32.h"

// The test program serves the control's class, as a host that links it does.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return webbrowser_get_class_object(clsid, iid, object);
}

namespace {


// Flattens a value to a string so that whole argument lists can be compared at once. An event
// object becomes the tag of its source element plus "#id" when it has one: "INPUT#r2", but plain
// "INPUT" for a field without an id.
std::string text(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR: return wchar16_to_utf8(webbrowser::text_of(v.bstrVal));
    case VT_I4: return std::to_string(v.lVal);
    case VT_BOOL: return v.boolVal ? "true" : "false";
    case VT_NULL: return "null";
    case VT_EMPTY: return "empty";
    case VT_DISPATCH: {
      ComPtr<IHTMLEventObj> e;
      if (v.pdispVal) v.pdispVal->QueryInterface(IID_IHTMLEventObj, e.out_void());
      // A null pointer and an object that is no event both end here.
      if (!e) return "dispatch";
      ComPtr<IHTMLElement> src;
      e->get_srcElement(src.out());
      BSTR tag = nullptr;
      src->get_tagName(&tag);
      VARIANT id;
      src->getAttribute(u"id", &id);
      std::string s = wchar16_to_utf8(webbrowser::text_of(tag)) + (id.vt == VT_BSTR ? "#" + text(id) : "");
      com_bstr_free(tag);
      com_variant_clear(&id);
      return s;
    }
    // Other types, such as the floating-point -1.5 a script test passes, show as a question mark.
    default: return "?";
  }
}

// Counted objects that live on the test's stack: their counts never delete.
template <class... I>
using Fixed = ComTestObject<I...>;

// Records every event as "id arg arg ...".
class Sink final : public Fixed<IDispatch> {
 public:
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* p, VARIANT*, uint32_t*) override {
    std::string line = std::to_string(id);
    uint32_t n = p ? p->cArgs : 0;
    // Automation passes arguments last first, so walking the array from its end prints them in
    // declared order.
    for (uint32_t i = n; i > 0; --i) {
      const VARIANT& a = p->rgvarg[i - 1];
      // The URL is the second of seven arguments, so it sits at i == 6, the one value this test
      // lets through.
      if (id == DISPID_BEFORENAVIGATE2 && (i == 7 || i < 6)) continue;  // the URL is enough
      // Of the five arguments, i == 4 is the URL and i == 2 the status, which gives lines such as
      // "271 url status".
      if (id == DISPID_NAVIGATEERROR && (i == 5 || i == 3 || i == 1)) continue;
      line += " " + text(a);
    }
    events.push_back(line);
    // The cancel flag is the last declared argument and therefore rgvarg[0]. It is set after the
    // line was recorded, so the line still shows the value the control passed in.
    if ((id == DISPID_BEFORENAVIGATE2 && cancel_navigation) || (id == DISPID_WINDOWCLOSING && cancel_close))
      p->rgvarg[0].boolVal = VARIANT_TRUE;
    return S_OK;
  }
  // Hands over the recorded lines and leaves the list empty, so the next check sees only what
  // happened since.
  std::vector<std::string> take() {
    std::vector<std::string> e;
    e.swap(events);
    return e;
  }
  std::vector<std::string> events;
  bool cancel_navigation = false;
  bool cancel_close = false;
};

// The page's window.external: "qor" answers "answer:" and its argument.
class External final : public Fixed<IDispatch> {
 public:
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t, LCID, DISPID* ids) override {
    // Any other name fails the lookup, which a page script sees as an exception.
    if (webbrowser::text_of(names[0]) != u"qor") return DISP_E_UNKNOWNNAME;
    ids[0] = 13579;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* p, VARIANT* r, uint32_t*) override {
    // The first declared argument is the last array element; a call without arguments counts as an
    // empty string.
    std::string arg = p->cArgs ? text(p->rgvarg[p->cArgs - 1]) : "";
    calls.push_back(std::to_string(id) + " " + arg);
    if (r) *r = com_variant_str(("answer:" + arg).c_str());
    return S_OK;
  }
  std::vector<std::string> calls;
};

// The host's side of the control: it lends window.external to the page and records the context
// menu requests it gets. menu_answer decides who shows the menu: S_OK means the host did, S_FALSE
// leaves it to the control.
class Site final : public Fixed<IOleClientSite, ComDocHostUIBase> {
 public:
  HRESULT SaveObject() override { return S_OK; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT ShowContextMenu(uint32_t kind, const POINT*, IUnknown* target, IDispatch*) override {
    menus.push_back(kind);
    ComPtr<IOleCommandTarget> t;
    if (target) target->QueryInterface(IID_IOleCommandTarget, t.out_void());
    menu_had_target = static_cast<bool>(t);
    return menu_answer;
  }
  HRESULT GetExternal(IDispatch** out) override {
    // An interface pointer handed out carries a reference that the receiver releases. Without this
    // AddRef the count would drop below the one checked after closing.
    external.AddRef();
    *out = &external;
    return S_OK;
  }
  External external;
  std::vector<uint32_t> menus;
  bool menu_had_target = false;
  HRESULT menu_answer = S_OK;
};

// The list that note writes to. SetUp points it at the running test's notes_ before the function
// is registered, so a script never finds it null.
std::vector<std::string>* g_notes = nullptr;
HRESULT note(IHTMLWindow2*, const VARIANT* args, uint32_t count, VARIANT* result, void*) {
  std::string line;
  // Joins the arguments with bars, so a call with 'a', 2 and true leaves the single line
  // "a|2|true".
  for (uint32_t i = 0; i < count; ++i) line += (i ? "|" : "") + text(args[i]);
  g_notes->push_back(line);
  *result = com_variant_str("noted");
  return S_OK;
}

// The page most tests act on. Two fields share the name "dup" so that lookup by rank matters, the
// checkbox starts unchecked and so adds nothing to a query, and option x has no value attribute,
// so its text serves as its value. The image inside a link and the b inside a span let clicks
// bubble to a parent.
const char kLeft[] =
    "<html><head><title>Left</title></head><body>\n"
    "<form id=\"f\" action=\"done.html\">\n"
    "<input type=\"text\" name=\"dup\" value=\"a\"><input type=\"text\" name=\"dup\" value=\"b\">\n"
    "<input type=\"radio\" id=\"r1\" name=\"r\" value=\"1\" checked>"
    "<input type=\"radio\" id=\"r2\" name=\"r\" value=\"2\">\n"
    "<input type=\"checkbox\" id=\"c\" name=\"c\" value=\"yes\">"
    "<input type=\"password\" name=\"pw\" value=\"secret\">\n"
    "<select id=\"s\" name=\"s\"><option>x</option><option value=\"why\" selected>y</option></select>\n"
    "<textarea name=\"t\">hello &amp; bye</textarea>\n"
    "<input type=\"submit\" id=\"go\" name=\"go\" value=\"Go\">\n"
    "</form>\n"
    "<a id=\"plain\" href=\"sub/right.html\"><img id=\"pic\" src=\"p.png\"></a>\n"
    "<a id=\"stop\" href=\"sub/right.html\" onclick=\"note('stop'); return false\">stop</a>\n"
    "<a id=\"js\" href=\"javascript:note('from%20link')\">js</a>\n"
    "<span id=\"sp\" ondblclick=\"note('dbl')\"><b id=\"inner\">x</b></span>\n"
    "</body></html>\n";
// Source order gives the frame index: 0 is left, 1 is right.
const char kTop[] =
    "<html><head><title>Fixture top</title></head>\n"
    "<frameset cols=\"50%,50%\"><frame name=\"left\" src=\"left.html\">"
    "<frame name=\"right\" src=\"sub/right.html\"></frameset></html>\n";
// Has no html or body tags. Its iframe source is relative to sub/, so "../left.html" leads back to
// the left page, one frame level deeper.
const char kRight[] =
    "<title>Right</title><p id=r>right side</p><iframe name=\"inner\" src=\"../left.html\"></iframe>";

// Holds what the tests share. One sink_ and one site_ serve every control made by make, so with
// two controls the events of both land in the same list.
class WebBrowserTest : public RegistryDirTest {
 protected:
  void SetUp() override {
    // The base comes first because it provides dir_, under which the pages are written.
    RegistryDirTest::SetUp();
    w32_test_reset();
    webbrowser_clear_script_functions();
    g_notes = &notes_;
    webbrowser_register_script_function("note", note, nullptr);
    char self[4096];
    // readlink does not terminate the buffer, so the path is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // Registers the running test program itself as the server, which leads creation by program id
    // to the DllGetClassObject above.
    ASSERT_EQ(webbrowser_register(std::string(self, static_cast<size_t>(n)).c_str()), S_OK);
    pages_ = dir_ + "/pages";
    std::filesystem::create_directories(pages_ + "/sub");
    write("left.html", kLeft);
    write("top.html", kTop);
    write("sub/right.html", kRight);
    write("plain.html", "<title>Plain</title><p id=p>plain</p>");
  }
  void TearDown() override {
    for (auto& c : controls_) {
      ComPtr<IOleObject> o = c.query<IOleObject>(IID_IOleObject);
      // Closing makes a control let go of site_ and sink_, which are members of this fixture.
      // Releasing the pointers alone would not do if a test or a page still held a reference to
      // the control.
      if (o) o->Close(0);
    }
    controls_.clear();
    webbrowser_clear_script_functions();
    w32_test_reset();
    RegistryDirTest::TearDown();
  }

  std::string write(const std::string& name, const std::string& content) {
    std::ofstream(pages_ + "/" + name, std::ios::binary) << content;
    return url(name);
  }
  // The path starts with a slash, so the result has three of them and an empty host. Nothing is
  // escaped here.
  std::string url(const std::string& name) const { return "file://" + pages_ + "/" + name; }

  // A control by program id, with the site and the event sink attached.
  ComPtr<IDispatch> make() {
    CLSID id{};
    EXPECT_EQ(com_clsid_from_progid(kWebBrowserProgId, &id), S_OK);
    ComPtr<IDispatch> c;
    EXPECT_EQ(com_create_instance(id, nullptr, IID_IDispatch, c.out_void()), S_OK);
    if (!c) return c;
    // The site is set before any navigation, so a page loaded later can already reach the host's
    // external object and menu handler.
    c.query<IOleObject>(IID_IOleObject)->SetClientSite(&site_);
    uint32_t cookie = 0;
    EXPECT_EQ(com_connect(c.get(), DIID_DWebBrowserEvents2, &sink_, &cookie), S_OK);
    // The extra reference lets TearDown close the control even after the test's own pointer is
    // gone.
    controls_.push_back(c);
    return c;
  }
  // The result says only whether the navigation was taken on. A page that cannot be loaded still
  // gives S_OK here and reports its failure later, as an event.
  HRESULT navigate(IDispatch* c, const std::string& u) {
    VARIANT v = com_variant_str(u.c_str());
    HRESULT hr = com_disp_call(c, "Navigate", DISPATCH_METHOD, &v, 1, nullptr);
    com_variant_clear(&v);
    return hr;
  }
  HRESULT call(IDispatch* c, const char* name) { return com_disp_call(c, name, DISPATCH_METHOD, nullptr, 0, nullptr); }
  std::string get(IDispatch* c, const char* name) {
    VARIANT r;
    com_variant_init(&r);
    EXPECT_EQ(com_disp_call(c, name, DISPATCH_PROPERTYGET, nullptr, 0, &r), S_OK);
    std::string s = text(r);
    com_variant_clear(&r);
    return s;
  }
  // Takes and dispatches messages until none is left, as a container's wait does.
  void pump() {
    MSG m;
    // The bound ends the loop even if a handler keeps posting new messages.
    for (int i = 0; i < 1000 && w32_peek_message(&m, 0, 0, 0, PM_REMOVE); ++i) w32_dispatch_message(&m);
  }
  // Pumps until the control is done (an http: page comes from another thread).
  void pump_until_complete(IDispatch* c) {
    // Allows 2000 rounds of 2 ms, so at least four seconds, before giving up. A timeout is not
    // reported here; the checks that follow then fail.
    for (int i = 0; i < 2000 && get(c, "ReadyState") != "4"; ++i) {
      pump();
      usleep(2000);
    }
    pump();
  }
  // Loads a page to the end and discards its events, so a test starts from an empty sink. A failed
  // assertion leaves only this helper, and the calling test goes on.
  void load(IDispatch* c, const std::string& u) {
    ASSERT_EQ(navigate(c, u), S_OK);
    pump();
    ASSERT_EQ(get(c, "ReadyState"), "4");
    sink_.take();
  }
  ComPtr<IHTMLDocument2> document(IDispatch* c) {
    VARIANT r;
    com_variant_init(&r);
    com_disp_call(c, "Document", DISPATCH_PROPERTYGET, nullptr, 0, &r);
    ComPtr<IHTMLDocument2> d;
    // The query takes its own reference, so clearing the variant below does not take the document
    // away. Before the first page there is no object and the result is null.
    if (r.vt == VT_DISPATCH && r.pdispVal) r.pdispVal->QueryInterface(IID_IHTMLDocument2, d.out_void());
    com_variant_clear(&r);
    return d;
  }
  ComPtr<IHTMLDocument2> frame(IHTMLDocument2* d, int i) {
    ComPtr<IHTMLFramesCollection2> f;
    d->get_frames(f.out());
    ComPtr<IHTMLWindow2> w;
    f->item(i, w.out());
    ComPtr<IHTMLDocument2> fd;
    // With no window at that index the result is a null document, so callers check it before use.
    if (w) w->get_document(fd.out());
    return fd;
  }
  ComPtr<IHTMLElement> by_id(IHTMLDocument2* d, const char16_t* id) {
    ComPtr<IHTMLElement> e;
    d->getElementById(id, e.out());
    return e;
  }
  std::string attr(IHTMLElement* e, const char16_t* name) {
    VARIANT v;
    e->getAttribute(name, &v);
    // An attribute holding an event handler comes back as an object; it gets its own word because
    // text would call it "dispatch".
    std::string s = v.vt == VT_DISPATCH ? "handler" : text(v);
    com_variant_clear(&v);
    return s;
  }
  // The element by "name" and rank, as the trail finds them.
  ComPtr<IHTMLElement> by_name(IHTMLDocument2* d, const char16_t* name, int rank) {
    ComPtr<IHTMLElementCollection> all;
    d->get_all(all.out());
    int32_t n = 0;
    all->get_length(&n);
    for (int32_t i = 0; i < n; ++i) {
      ComPtr<IHTMLElement> e;
      all->item(i, e.out());
      // The rank counts down only on a matching name, because && skips the decrement otherwise.
      // For "dup" and rank 1 the first field lowers it to 0 and the second is returned.
      if (attr(e.get(), u"name") == wchar16_to_utf8(name) && rank-- == 0) return e;
    }
    return {};
  }
  // Loads the frameset afresh on every call, so elements taken from an earlier result belong to a
  // page that has been replaced.
  ComPtr<IHTMLDocument2> left_of_top(IDispatch* c) {
    load(c, url("top.html"));
    return frame(document(c).get(), 0);
  }

  std::string pages_;
  Site site_;
  Sink sink_;
  std::vector<std::string> notes_;
  std::vector<ComPtr<IDispatch>> controls_;
};

TEST_F(WebBrowserTest, LoadsCompleteAsTheThreadPumps) {
  ComPtr<IDispatch> c = make();
  ASSERT_TRUE(c);
  EXPECT_EQ(get(c.get(), "ReadyState"), "0");
  EXPECT_FALSE(document(c.get()));
  ASSERT_EQ(navigate(c.get(), "about:blank"), S_OK);
  // Navigate returns before anything is loaded. The question to the sink (250) and the start of
  // the download (106) are raised inside the call; the rest waits for the message pump.
  EXPECT_EQ(get(c.get(), "ReadyState"), "1");
  EXPECT_EQ(get(c.get(), "Busy"), "true");
  EXPECT_EQ(sink_.take(), (std::vector<std::string>{"250 about:blank", "106"}));
  pump();
  EXPECT_EQ(get(c.get(), "ReadyState"), "4");
  EXPECT_EQ(get(c.get(), "Busy"), "false");
  // The two 105 lines say that going forward (1) and going back (2) are both disabled, since this
  // is the first page.
  EXPECT_EQ(sink_.take(), (std::vector<std::string>{"108 100 100", "113 about:blank", "105 1 false",
                                                    "105 2 false", "102 Done", "104", "108 0 0"}));
  ASSERT_TRUE(document(c.get()));
  EXPECT_EQ(get(c.get(), "LocationURL"), "about:blank");

  // A sink may cancel: nothing loads and the page stays.
  sink_.cancel_navigation = true;
  ASSERT_EQ(navigate(c.get(), url("plain.html")), S_OK);
  pump();
  // The refused navigation leaves just the question: no download starts and no error follows,
  // though Navigate itself returned S_OK.
  EXPECT_EQ(sink_.take(), (std::vector<std::string>{"250 " + url("plain.html")}));
  EXPECT_EQ(get(c.get(), "LocationURL"), "about:blank");
  sink_.cancel_navigation = false;

  load(c.get(), url("plain.html"));
  EXPECT_EQ(get(c.get(), "LocationName"), "Plain");
  VARIANT yes = com_variant_bool(false);
  EXPECT_EQ(com_disp_call(c.get(), "RegisterAsDropTarget", DISPATCH_PROPERTYPUT, &yes, 1, nullptr), S_OK);
  EXPECT_EQ(get(c.get(), "RegisterAsDropTarget"), "false");
  VARIANT where = com_variant_str("file:///elsewhere");
  // The property can be read but not put, so the dispatch call finds no such member.
  EXPECT_EQ(com_disp_call(c.get(), "LocationURL", DISPATCH_PROPERTYPUT, &where, 1, nullptr), DISP_E_MEMBERNOTFOUND);
  com_variant_clear(&where);
}

TEST_F(WebBrowserTest, NavigationErrorsAreClear) {
  ComPtr<IDispatch> c = make();
  // One byte over the page limit is enough to make the download fail.
  std::string big(kWebMaxPageBytes + 1, ' ');
  struct Case {
    std::string url;
    HRESULT status;
  } const kCases[] = {
      {"http://127.0.0.1:1/page.html", static_cast<HRESULT>(0x800C0004)},  // INET_E_CANNOT_CONNECT
      {"gopher://x/", INET_E_UNKNOWN_PROTOCOL},
      {url("missing.html"), INET_E_RESOURCE_NOT_FOUND},
      {"file://elsewhere" + pages_ + "/plain.html", INET_E_RESOURCE_NOT_FOUND},
      {"file://" + pages_, INET_E_RESOURCE_NOT_FOUND},
      {write("big.html", big), INET_E_DOWNLOAD_FAILURE},
  };
  for (auto& k : kCases) {
    SCOPED_TRACE(k.url);
    // Even an unknown protocol is accepted by the call; the failure arrives with the events. The
    // http case also needs the longer wait, because its result comes from another thread.
    ASSERT_EQ(navigate(c.get(), k.url), S_OK);
    pump_until_complete(c.get());
    auto events = sink_.take();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[2], "271 " + k.url + " " + std::to_string(k.status));
    // A failed load also completes, with an error page under its own title, so a host waiting for
    // state 4 does not hang.
    EXPECT_EQ(get(c.get(), "ReadyState"), "4");
    EXPECT_EQ(get(c.get(), "LocationName"), "Navigation failed");
  }
  // file:///, file://localhost/ and percent escapes name the same page.
  std::string plain = pages_ + "/plain.html";
  // %61 is the letter a, so the last form names plain.html too.
  for (std::string u : {"file://localhost" + plain, "file:" + plain, "file://" + pages_ + "/pl%61in.html"}) {
    SCOPED_TRACE(u);
    load(c.get(), u);
    EXPECT_EQ(get(c.get(), "LocationName"), "Plain");
  }
}

TEST_F(WebBrowserTest, FramesAndTheDocumentModel) {
  ComPtr<IDispatch> c = make();
  ASSERT_EQ(navigate(c.get(), url("top.html")), S_OK);
  pump();
  auto events = sink_.take();
  EXPECT_NE(std::find(events.begin(), events.end(), "113 Fixture top"), events.end());
  ComPtr<IHTMLDocument2> top = document(c.get());
  ASSERT_TRUE(top);
  ComPtr<IHTMLFramesCollection2> frames;
  top->get_frames(frames.out());
  int32_t n = 0;
  frames->get_length(&n);
  ASSERT_EQ(n, 2);
  ComPtr<IHTMLWindow2> left_window, parent, top_window;
  frames->item(0, left_window.out());
  left_window->get_parent(parent.out());
  top->get_parentWindow(top_window.out());
  // Compares pointers, so the same window must be handed out as one object whichever way it is
  // reached.
  EXPECT_EQ(parent.get(), top_window.get());
  ComPtr<IHTMLWindow2> top_parent;
  top_window->get_parent(top_parent.out());
  // The outermost window is its own parent, which is how a script walking upward knows where to
  // stop.
  EXPECT_EQ(top_parent.get(), top_window.get());
  BSTR name = nullptr;
  left_window->get_name(&name);
  EXPECT_EQ(webbrowser::text_of(name), u"left");
  com_bstr_free(name);
  ComPtr<IHTMLElement> frame_element, none;
  left_window->get_frameElement(frame_element.out());
  ASSERT_TRUE(frame_element);
  EXPECT_EQ(attr(frame_element.get(), u"tagName"), "FRAME");
  // The top window sits in no frame, so it has no frame element.
  top_window->get_frameElement(none.out());
  EXPECT_FALSE(none);

  ComPtr<IHTMLDocument2> left = frame(top.get(), 0), right = frame(top.get(), 1);
  ASSERT_TRUE(left && right);
  BSTR t = nullptr;
  left->get_title(&t);
  EXPECT_EQ(webbrowser::text_of(t), u"Left");
  com_bstr_free(t);
  ComPtr<IHTMLDocument2> nested = frame(right.get(), 0);  // the iframe, one level down
  ASSERT_TRUE(nested);
  EXPECT_TRUE(by_id(nested.get(), u"r1"));

  struct Case {
    const char16_t* id;
    const char16_t* attribute;
    std::string want;
  } const kCases[] = {
      {u"r1", u"checked", "true"},       {u"r2", u"CHECKED", "false"},    {u"r1", u"type", "radio"},
      {u"s", u"selectedIndex", "1"},     {u"s", u"value", "why"},         {u"s", u"type", "select-one"},
      {u"plain", u"href", url("sub/right.html")},                         {u"pic", u"src", url("p.png")},
      {u"stop", u"onclick", "handler"},  {u"plain", u"onclick", "null"},  {u"pic", u"tagName", "IMG"},
      {u"c", u"value", "yes"},           {u"f", u"action", url("done.html")},
  };
  // The table shows three rules: names match without regard to case, addresses come back resolved
  // against the page (p.png becomes a full file URL), and a handler that was not given reads as
  // null.
  for (auto& k : kCases) {
    SCOPED_TRACE(wchar16_to_utf8(k.id) + "." + wchar16_to_utf8(k.attribute));
    ComPtr<IHTMLElement> e = by_id(left.get(), k.id);
    ASSERT_TRUE(e);
    EXPECT_EQ(attr(e.get(), k.attribute), k.want);
  }
  ComPtr<IHTMLElement> area = by_name(left.get(), u"t", 0);
  EXPECT_EQ(attr(area.get(), u"value"), "hello & bye");
  EXPECT_EQ(attr(by_name(left.get(), u"dup", 1).get(), u"value"), "b");
  EXPECT_FALSE(by_id(left.get(), u"nope"));

  // Document order and parents.
  ComPtr<IHTMLElement> pic = by_id(left.get(), u"pic"), anchor;
  pic->get_parentElement(anchor.out());
  EXPECT_EQ(attr(anchor.get(), u"id"), "plain");
  int32_t a = 0, b = 0;
  anchor->get_sourceIndex(&a);
  pic->get_sourceIndex(&b);
  // The image is the first thing inside the link, so it directly follows it in document order.
  EXPECT_EQ(b, a + 1);
  ComPtr<IHTMLElement> root;
  left->get_documentElement(root.out());
  ComPtr<IHTMLElement> above;
  root->get_parentElement(above.out());
  EXPECT_FALSE(above);

  // State changes through attributes.
  ComPtr<IHTMLElement> r2 = by_id(left.get(), u"r2"), s = by_id(left.get(), u"s");
  VARIANT one = com_variant_str("1");
  // The string "1" counts as true. Checking r2 must clear r1, since both radio buttons share the
  // name "r".
  EXPECT_EQ(r2->setAttribute(u"checked", &one), S_OK);
  EXPECT_EQ(attr(by_id(left.get(), u"r1").get(), u"checked"), "false");
  VARIANT zero = com_variant_i4(0), nine = com_variant_i4(9);
  EXPECT_EQ(s->setAttribute(u"selectedIndex", &zero), S_OK);
  EXPECT_EQ(attr(s.get(), u"value"), "x");
  // The list has two options, so index 9 is refused with an error instead of being clamped.
  EXPECT_EQ(s->setAttribute(u"selectedIndex", &nine), E_INVALIDARG);
  com_variant_clear(&one);
  ComPtr<IHTMLSelectElement> sel = s.query<IHTMLSelectElement>(IID_IHTMLSelectElement);
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->put_optionSelected(1, VARIANT_TRUE), S_OK);
  EXPECT_EQ(attr(s.get(), u"selectedIndex"), "1");
  // An element answers only for interfaces that fit its tag; an input is no form.
  EXPECT_FALSE(r2.query<IHTMLFormElement>(IID_IHTMLFormElement));
}

TEST_F(WebBrowserTest, ElementEventsReachTheirPoints) {
  ComPtr<IDispatch> c = make();
  ComPtr<IHTMLDocument2> left = left_of_top(c.get());
  ASSERT_TRUE(left);
  Sink root_sink, text_sink, select_sink;
  ComPtr<IHTMLElement> root;
  left->get_documentElement(root.out());
  ComPtr<IHTMLElement> dup = by_name(left.get(), u"dup", 0), s = by_id(left.get(), u"s"),
                       r2 = by_id(left.get(), u"r2");
  uint32_t k1 = 0, k2 = 0, k3 = 0, k4 = 0;
  // The root's sink hears what bubbles up from below, while the others sit on the elements
  // themselves. text_sink serves two fields, told apart by the id in the line: the first "dup" has
  // none.
  ASSERT_EQ(com_connect(root.get(), DIID_HTMLElementEvents2, &root_sink, &k1), S_OK);
  ASSERT_EQ(com_connect(dup.get(), DIID_HTMLInputTextElementEvents2, &text_sink, &k2), S_OK);
  ASSERT_EQ(com_connect(s.get(), DIID_HTMLSelectElementEvents2, &select_sink, &k3), S_OK);
  ASSERT_EQ(com_connect(r2.get(), DIID_HTMLInputTextElementEvents2, &text_sink, &k4), S_OK);
  ComPtr<IConnectionPointContainer> cpc = root.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
  ComPtr<IConnectionPoint> unknown;
  // The element's container knows its event interfaces only; IDispatch is not offered as a
  // connection point.
  EXPECT_EQ(cpc->FindConnectionPoint(IID_IDispatch, unknown.out()), CONNECT_E_NOCONNECTION);

  ASSERT_EQ(by_id(left.get(), u"inner")->click(), S_OK);
  EXPECT_EQ(root_sink.take(), (std::vector<std::string>{"-600 B#inner"}));  // once, bubbled
  ASSERT_EQ(webbrowser_user_double_click(by_id(left.get(), u"inner").get()), S_OK);
  // The double click helper raises just the double click, with no click line before it.
  EXPECT_EQ(root_sink.take(), (std::vector<std::string>{"-601 B#inner"}));
  EXPECT_EQ(notes_, (std::vector<std::string>{"dbl"}));  // the span's handler, reached by bubbling

  ASSERT_EQ(webbrowser_user_type(dup.get(), u"typed"), S_OK);
  // Typing replaces the old value "a" as a whole and raises one change event.
  EXPECT_EQ(text_sink.take(), (std::vector<std::string>{"1001 INPUT"}));
  EXPECT_EQ(attr(dup.get(), u"value"), "typed");
  ASSERT_EQ(webbrowser_user_select(s.get(), 0), S_OK);
  EXPECT_EQ(select_sink.take(), (std::vector<std::string>{"1001 SELECT#s"}));
  // Index 5 is beyond the two options, and text cannot be typed into a select.
  EXPECT_EQ(webbrowser_user_select(s.get(), 5), E_INVALIDARG);
  EXPECT_EQ(webbrowser_user_type(s.get(), u"x"), E_INVALIDARG);

  ASSERT_EQ(r2->click(), S_OK);
  // Clicking the radio button sends the click up to the root, but the change event only to the
  // button's own sink, so the root records a single line.
  EXPECT_EQ(root_sink.take(), (std::vector<std::string>{"-600 INPUT#r2"}));
  EXPECT_EQ(text_sink.take(), (std::vector<std::string>{"1001 INPUT#r2"}));
  EXPECT_EQ(attr(by_id(left.get(), u"r1").get(), u"checked"), "false");
  EXPECT_TRUE(root_sink.events.empty());

  EXPECT_EQ(com_disconnect(root.get(), DIID_HTMLElementEvents2, k1), S_OK);
  // A cookie is good for one disconnect; the second finds no connection.
  EXPECT_EQ(com_disconnect(root.get(), DIID_HTMLElementEvents2, k1), CONNECT_E_NOCONNECTION);
  by_id(left.get(), u"inner")->click();
  EXPECT_TRUE(root_sink.events.empty());
  // A new page drops the old page's sinks: they hold nothing of it.
  load(c.get(), url("plain.html"));
  // text_sink was connected twice, so both references must be gone. This holds although the test
  // still keeps pointers to the old page's elements.
  EXPECT_EQ(text_sink.refs, 1u);
  EXPECT_EQ(select_sink.refs, 1u);
}

TEST_F(WebBrowserTest, ClicksFollowLinksAndSubmitForms) {
  ComPtr<IDispatch> c = make();
  ComPtr<IHTMLDocument2> left = left_of_top(c.get());
  ASSERT_TRUE(left);
  by_id(left.get(), u"stop")->click();
  EXPECT_EQ(notes_, (std::vector<std::string>{"stop"}));
  EXPECT_TRUE(sink_.take().empty());  // its handler returned false
  by_id(left.get(), u"js")->click();
  // The script part of the address is unescaped before it runs, so %20 arrives as a space.
  EXPECT_EQ(notes_.back(), "from link");
  EXPECT_TRUE(sink_.take().empty());

  ASSERT_EQ(webbrowser_user_type(by_name(left.get(), u"dup", 1).get(), u"b b"), S_OK);
  ComPtr<IHTMLElement> box = by_id(left.get(), u"c");
  // The box was unchecked, so the click turns it on and its pair c=yes joins the query below.
  box->click();
  EXPECT_EQ(attr(box.get(), u"checked"), "true");
  sink_.take();
  by_id(left.get(), u"go")->click();
  auto events = sink_.take();
  ASSERT_FALSE(events.empty());
  // Fields appear in source order. Only the checked radio button counts (r=1), the select gives
  // its option's value attribute, "b b" becomes b+b and the ampersand in the text area %26. The
  // clicked button adds no pair of its own.
  EXPECT_EQ(events[0], "250 " + url("done.html") + "?dup=a&dup=b+b&r=1&c=yes&pw=secret&s=why&t=hello+%26+bye");

  // The submit above started a navigation away, so the frameset is loaded again and left now
  // points into the new page.
  left = left_of_top(c.get());
  by_id(left.get(), u"pic")->click();  // an image inside a link follows it
  events = sink_.take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], "250 " + url("sub/right.html"));
  pump();
  EXPECT_EQ(get(c.get(), "LocationName"), "Right");
}

TEST_F(WebBrowserTest, ScriptRunsOnlyRegisteredCallsWithLiterals) {
  ComPtr<IDispatch> c = make();
  load(c.get(), url("plain.html"));
  ComPtr<IHTMLWindow2> w;
  document(c.get())->get_parentWindow(w.out());
  VARIANT r;
  com_variant_init(&r);
  ASSERT_EQ(w->execScript(u"note('a\\')b', 2, -1.5, true, null); ", nullptr, &r), S_OK);
  // The escaped quote stays part of the first text, and -1.5 shows as "?" because text has no case
  // for its type.
  EXPECT_EQ(notes_, (std::vector<std::string>{"a')b|2|?|true|null"}));
  EXPECT_EQ(text(r), "noted");
  com_variant_clear(&r);

  struct Case {
    const char16_t* script;
    const char* reason;
  } const kCases[] = {
      {u"note(x)", "arguments must be literals"},
      {u"alert('x')", "no script function alert"},
      {u"note('x') + 1", "expected ';'"},
      {u"note('x", "unterminated text"},
      {u"document.write('x')", "no script function document.write"},
      {u"getElementById('')).onchange()", "expected ';'"},
  };
  for (auto& k : kCases) {
    SCOPED_TRACE(k.reason);
    // Emptied before each script, so the check below proves that the whole script is parsed before
    // anything is called: "note('x') + 1" begins with a valid call that must not run.
    notes_.clear();
    EXPECT_EQ(w->execScript(k.script, nullptr, nullptr), DISP_E_EXCEPTION);
    EXPECT_NE(std::string(webbrowser_last_script_error()).find(k.reason), std::string::npos)
        << webbrowser_last_script_error();
    EXPECT_TRUE(notes_.empty());  // a bad script runs nothing
  }
  // A null language is accepted above, but naming another script language is refused.
  EXPECT_EQ(w->execScript(u"note('x')", u"VBScript", nullptr), E_INVALIDARG);

  ASSERT_EQ(w->execScript(u"window.external.qor('1getTask?x'); return 'done'", nullptr, &r), S_OK);
  EXPECT_EQ(site_.external.calls, (std::vector<std::string>{"13579 1getTask?x"}));
  // The value of the return statement wins over the "answer:" text that the external call gave.
  EXPECT_EQ(text(r), "done");
  com_variant_clear(&r);
  // The object is reachable with or without "window." in front. Without an argument External
  // answers with the bare prefix.
  ASSERT_EQ(w->execScript(u"external.qor()", nullptr, &r), S_OK);
  EXPECT_EQ(text(r), "answer:");
  com_variant_clear(&r);
  EXPECT_EQ(w->execScript(u"external.other()", nullptr, nullptr), DISP_E_EXCEPTION);

  sink_.take();
  // The sink refuses the close, yet the script call still succeeds. The last "false" is the cancel
  // flag as it was before the sink set it.
  sink_.cancel_close = true;
  ASSERT_EQ(w->execScript(u"window.close()", nullptr, nullptr), S_OK);
  EXPECT_EQ(sink_.take(), (std::vector<std::string>{"263 false false"}));

  // javascript: URLs run in the page instead of navigating.
  ASSERT_EQ(navigate(c.get(), "javascript:note('via%20url')"), S_OK);
  // Checked without pumping: the script runs inside the Navigate call and raises no navigation
  // event.
  EXPECT_EQ(notes_.back(), "via url");
  EXPECT_TRUE(sink_.take().empty());
}

TEST_F(WebBrowserTest, WrittenDocumentsLoadAndKeepTheOpener) {
  ComPtr<IDispatch> a = make(), b = make();
  load(a.get(), "about:blank");
  load(b.get(), url("plain.html"));
  ComPtr<IHTMLDocument2> doc = document(a.get());
  VARIANT texts[2] = {com_variant_str("<title>Written</title>"), com_variant_str("<p id=w>x")};
  // Writing and closing are valid only between open and close; before that they are refused.
  EXPECT_EQ(doc->write(texts, 2), E_UNEXPECTED);
  EXPECT_EQ(doc->close(), E_UNEXPECTED);

  ComPtr<IHTMLWindow2> wa, wb;
  doc->get_parentWindow(wa.out());
  document(b.get())->get_parentWindow(wb.out());
  VARIANT opener;
  opener.vt = VT_DISPATCH;
  // The variant only borrows wb's pointer, without a reference of its own, so it is not cleared.
  // The one filled by get_opener further down is.
  opener.pdispVal = wb.get();
  ASSERT_EQ(wa->put_opener(&opener), S_OK);

  ASSERT_EQ(doc->open(u"text/html"), S_OK);
  // open takes effect at once, moving the control from complete (4) back to interactive (3).
  EXPECT_EQ(get(a.get(), "ReadyState"), "3");
  ASSERT_EQ(doc->write(texts, 2), S_OK);
  ASSERT_EQ(doc->close(), S_OK);
  // The strings are freed before the pump, so finishing the load must not depend on them.
  for (auto& t : texts) com_variant_clear(&t);
  pump();
  EXPECT_EQ(get(a.get(), "ReadyState"), "4");
  auto events = sink_.take();
  EXPECT_NE(std::find(events.begin(), events.end(), "113 Written"), events.end());
  // The document and its window are fetched again after the load, so the checks see what a host
  // would find now: the new content, with the opener set on the earlier window carried over.
  ComPtr<IHTMLDocument2> written = document(a.get());
  ASSERT_TRUE(written);
  EXPECT_TRUE(by_id(written.get(), u"w"));
  EXPECT_EQ(get(a.get(), "LocationURL"), "about:blank");
  ComPtr<IHTMLWindow2> wa2;
  written->get_parentWindow(wa2.out());
  VARIANT kept;
  ASSERT_EQ(wa2->get_opener(&kept), S_OK);
  EXPECT_EQ(kept.vt, VT_DISPATCH);
  EXPECT_EQ(kept.pdispVal, static_cast<IDispatch*>(wb.get()));
  com_variant_clear(&kept);
}

TEST_F(WebBrowserTest, HistoryStopAndRefresh) {
  ComPtr<IDispatch> c = make();
  // With no page before the current one there is nothing to go back to.
  EXPECT_EQ(call(c.get(), "GoBack"), E_FAIL);
  load(c.get(), url("plain.html"));
  load(c.get(), url("left.html"));
  ASSERT_EQ(call(c.get(), "GoBack"), S_OK);
  pump();
  EXPECT_EQ(get(c.get(), "LocationURL"), url("plain.html"));
  auto events = sink_.take();
  EXPECT_EQ(events[0], "250 " + url("plain.html"));
  // After one step back the states have swapped: forward (1) is enabled and back (2) is not.
  EXPECT_NE(std::find(events.begin(), events.end(), "105 1 true"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "105 2 false"), events.end());
  ASSERT_EQ(call(c.get(), "GoForward"), S_OK);
  pump();
  EXPECT_EQ(get(c.get(), "LocationURL"), url("left.html"));
  EXPECT_EQ(call(c.get(), "GoForward"), E_FAIL);

  ASSERT_EQ(navigate(c.get(), url("top.html")), S_OK);
  // Stop comes before any pumping, so the load has not been delivered yet. The control is complete
  // again at once, and the later pump must not bring in the abandoned page.
  ASSERT_EQ(call(c.get(), "Stop"), S_OK);
  EXPECT_EQ(get(c.get(), "ReadyState"), "4");
  pump();
  EXPECT_EQ(get(c.get(), "LocationURL"), url("left.html"));
  sink_.take();

  // Changes the file under the page now shown, so the new title can appear only if Refresh reads
  // it from disk again.
  write("left.html", "<title>Changed</title>");
  ASSERT_EQ(call(c.get(), "Refresh"), S_OK);
  pump();
  events = sink_.take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], "106");  // no navigation question for a refresh
  EXPECT_EQ(get(c.get(), "LocationName"), "Changed");
  ASSERT_EQ(call(c.get(), "GoHome"), S_OK);
  pump();
  EXPECT_EQ(get(c.get(), "LocationURL"), "about:blank");
}

TEST_F(WebBrowserTest, PrintAndTheEncodingMenu) {
  ComPtr<IDispatch> c = make();
  load(c.get(), url("plain.html"));
  ComPtr<IOleCommandTarget> target = document(c.get()).query<IOleCommandTarget>(IID_IOleCommandTarget);
  ASSERT_TRUE(target);
  std::string spool = dir_ + "/spool";
  // Points the spooler at the test's own directory, so no real printer setup is involved.
  setenv("ZOM_SPOOLER_DIR", spool.c_str(), 1);
  EXPECT_EQ(target->Exec(nullptr, OLECMDID_PRINT, 0, nullptr, nullptr), E_FAIL);  // no default printer
  ASSERT_EQ(spl_add_printer("Lp"), 1);
  // The first part of the device entry names the default printer, which the print command then
  // uses.
  ASSERT_EQ(spl_write_profile_string("windows", "device", "Lp,text,file"), 1);
  ASSERT_EQ(target->Exec(nullptr, OLECMDID_PRINT, 0, nullptr, nullptr), S_OK);
  SplPrinter* p = nullptr;
  ASSERT_EQ(spl_open_printer("Lp", &p), 1);
  // The printer was added just above, so its first job has number 1. The job holds the page's body
  // text only; the title "Plain" is not printed.
  std::string job = spool + "/printers/Lp/job-1.prn";
  spl_close_printer(p);
  std::ifstream in(job, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "plain");
  unsetenv("ZOM_SPOOLER_DIR");

  VARIANT out;
  com_variant_init(&out);
  // The menu comes back as an object inside the variant and is read through IWebMenuSource; the
  // variant holds a reference until it is cleared.
  ASSERT_EQ(target->Exec(&CGID_ShellDocView, SHDVID_GETMIMECSETMENU, 0, nullptr, &out), S_OK);
  ASSERT_EQ(out.vt, VT_UNKNOWN);
  ComPtr<IWebMenuSource> menu;
  out.punkVal->QueryInterface(IID_IWebMenuSource, menu.out_void());
  ASSERT_TRUE(menu);
  EXPECT_GT(menu->menu()->count, 0u);
  com_variant_clear(&out);
  EXPECT_EQ(target->Exec(&CGID_ShellDocView, 26, 0, nullptr, &out), OLECMDERR_E_NOTSUPPORTED);

  const WebMenu* m = webbrowser_load_menu("SHDOCLC.DLL", kWebContextMenuResource);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->count, 6u);
  // The resource is a list of six popup menus, and the encoding entry has to be found in every one
  // of them.
  for (size_t k = 0; k < m->count; ++k) {
    SCOPED_TRACE(k);
    const WebMenu* sub = m->items[k].submenu;
    ASSERT_TRUE(sub);
    bool has_encoding = false;
    for (size_t i = 0; i < sub->count; ++i) has_encoding |= sub->items[i].id == kWebEncodingMenuItem;
    EXPECT_TRUE(has_encoding);
  }
  EXPECT_FALSE(webbrowser_load_menu("other.dll", kWebContextMenuResource));
  // The library name is known but the resource number is not, so there is no menu.
  EXPECT_FALSE(webbrowser_load_menu("shdoclc.dll", 1));
}

LRESULT parent_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return w32_def_window_proc(h, m, w, l); }

TEST_F(WebBrowserTest, InPlaceWindowContextMenuAndCommands) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = parent_proc;
  wc.lpszClassName = "WebTestParent";
  ASSERT_NE(w32_register_class(&wc), 0);
  HWND parent = w32_create_window_ex(0, "WebTestParent", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, 0, 0, nullptr);
  ComPtr<IDispatch> c = make();
  ComPtr<IOleObject> ole = c.query<IOleObject>(IID_IOleObject);
  // Left, top, right and bottom: a view of 200 by 150 at (10, 20) inside the parent.
  RECT pos{10, 20, 210, 170};
  // Activation creates the view as a child of the given parent. It comes before the first load, so
  // the window exists without a page.
  ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, &site_, parent, &pos), S_OK);
  HWND view = webbrowser_window(c.get());
  ASSERT_NE(view, 0u);
  EXPECT_EQ(w32_get_parent(view), parent);
  load(c.get(), url("left.html"));

  ComPtr<IHTMLDocument2> d = document(c.get());
  struct Case {
    const char16_t* id;
    uint32_t kind;
  } const kCases[] = {{u"plain", CONTEXT_MENU_ANCHOR}, {u"pic", CONTEXT_MENU_IMAGE},
                      {u"s", CONTEXT_MENU_CONTROL},    {u"inner", CONTEXT_MENU_DEFAULT}};
  for (auto& k : kCases) {
    SCOPED_TRACE(wchar16_to_utf8(k.id));
    // Starts as the opposite of the expected answer, so the check fails if the call leaves it
    // untouched.
    bool own = true;
    ASSERT_EQ(webbrowser_user_context_menu(c.get(), by_id(d.get(), k.id).get(), POINT{5, 5}, &own), S_OK);
    // The kind follows the element clicked: the image counts as an image although it lies inside a
    // link, and plain text gets the default menu.
    EXPECT_EQ(site_.menus.back(), k.kind);
    EXPECT_FALSE(own);
  }
  EXPECT_TRUE(site_.menu_had_target);
  // From here on the host declines, so the control has to report that it shows its own menu.
  site_.menu_answer = S_FALSE;
  bool own = false;
  webbrowser_user_context_menu(c.get(), by_id(d.get(), u"inner").get(), POINT{5, 5}, &own);
  EXPECT_TRUE(own);

  w32_post_message(view, WM_COMMAND, 2282, 0);
  pump();
  uint32_t got[4] = {};
  // A menu choice reaches the view as WM_COMMAND; the control collects the ids, and this call
  // copies them out and returns how many there were.
  ASSERT_EQ(webbrowser_commands(c.get(), got, 4), 1u);
  EXPECT_EQ(got[0], 2282u);
}

TEST_F(WebBrowserTest, PagesOutliveTheControl) {
  // Declared outside the block so that the element outlives the control and the document pointer.
  ComPtr<IHTMLElement> kept;
  {
    ComPtr<IDispatch> c = make();
    ComPtr<IHTMLDocument2> left = left_of_top(c.get());
    kept = by_id(left.get(), u"plain");
    // Closes by hand because the list is emptied next, leaving TearDown nothing to close.
    c.query<IOleObject>(IID_IOleObject)->Close(0);
    controls_.clear();
  }
  EXPECT_EQ(sink_.refs, 1u);  // closing dropped the control's sinks
  // One is the object's own starting count, so no reference to the site is left.
  EXPECT_EQ(site_.refs, 1u);
  EXPECT_EQ(attr(kept.get(), u"id"), "plain");
  EXPECT_EQ(kept->click(), S_OK);  // goes nowhere: the page has no control
  EXPECT_TRUE(sink_.events.empty());
}

TEST_F(WebBrowserTest, FramesAndWritesAreBounded) {
  ComPtr<IDispatch> c = make();
  // A page framing itself twice: three levels of frames, then no more.
  load(c.get(), write("self.html", "<iframe name=a src=self.html></iframe><iframe name=b src=self.html></iframe>"));
  // Returns the deepest level at which a document is found, counting the page itself as 0. A
  // document at the limit must report no frames, or the walk would go one level deeper and the
  // comparison fail.
  std::function<int(IHTMLDocument2*, int)> levels = [&](IHTMLDocument2* d, int depth) {
    ComPtr<IHTMLFramesCollection2> f;
    d->get_frames(f.out());
    int32_t n = 0;
    f->get_length(&n);
    int deepest = depth;
    for (int32_t i = 0; i < n; ++i) deepest = std::max(deepest, levels(frame(d, i).get(), depth + 1));
    return deepest;
  };
  EXPECT_EQ(levels(document(c.get()).get(), 0), static_cast<int>(webbrowser::kMaxFrameDepth));

  std::string many;
  for (int i = 0; i < 40; ++i) many += "<iframe src=plain.html></iframe>";
  load(c.get(), write("many.html", many));
  ComPtr<IHTMLFramesCollection2> f;
  document(c.get())->get_frames(f.out());
  int32_t n = 0;
  f->get_length(&n);
  EXPECT_EQ(n, static_cast<int32_t>(webbrowser::kMaxFrames));
  // Frame 15 must hold a really loaded page, not just be counted.
  EXPECT_TRUE(by_id(frame(document(c.get()).get(), 15).get(), u"p"));

  ComPtr<IHTMLDocument2> d = document(c.get());
  ASSERT_EQ(d->open(nullptr), S_OK);
  // Each character is one byte in UTF-8, so two writes of half the limit just fit and the third
  // goes over it.
  std::u16string chunk(kWebMaxPageBytes / 2, u'x');
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = com_bstr_alloc_len(chunk.data(), chunk.size());
  EXPECT_EQ(d->write(&v, 1), S_OK);
  EXPECT_EQ(d->write(&v, 1), S_OK);
  EXPECT_EQ(d->write(&v, 1), E_OUTOFMEMORY);
  com_variant_clear(&v);
  // Only HTML can be written: a null type and "text/html" are accepted, plain text is not.
  EXPECT_EQ(d->open(u"text/plain"), E_INVALIDARG);
}

}  // namespace
