// Inside the web-browser control: pages, their documents and elements, and
// the helpers the control's files share.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/webbrowser/html_reader.h"
#include "platform/webbrowser/webbrowser.h"

namespace webbrowser {

class Control;
class Page;
class Doc;

// At most this many frames per page, nested at most kMaxFrameDepth deep;
// all documents of a page together read at most kWebMaxPageBytes.
constexpr size_t kMaxFrames = 16;
constexpr size_t kMaxFrameDepth = 3;
constexpr size_t kMaxScriptChars = 65536;

std::u16string widen(std::string_view narrow);  // UTF-8
std::u16string text_of(const OLECHAR* s);       // null is empty
BSTR bstr_of(std::u16string_view s);

// ---- URLs ------------------------------------------------------------------
// ref against base (RFC 3986 merge with dot segments removed); ref as given
// when it has a scheme or base has no hierarchy (about:).
std::u16string resolve_url(std::u16string_view base, std::u16string_view ref);
// "%XX" to the byte it names; the bytes are then read as UTF-8.
std::u16string percent_decode(std::u16string_view s);
// application/x-www-form-urlencoded.
std::string form_encode(std::u16string_view s);
bool has_scheme(std::u16string_view url, std::u16string_view scheme);  // "file" etc., no case
// Reads the page of an about: or file: URL. OUT *bytes; *message says why
// it failed. S_OK, INET_E_RESOURCE_NOT_FOUND, INET_E_DOWNLOAD_FAILURE
// (larger than the budget) or INET_E_UNKNOWN_PROTOCOL.
HRESULT load_url(std::u16string_view url, size_t budget, std::string* bytes, std::string* message);

// ---- Script -------------------------------------------------------------------
HRESULT run_script(Doc* doc, std::u16string_view text, VARIANT* result);

// ---- Elements ------------------------------------------------------------------
class Element final : public IHTMLElement,
                      public IHTMLFormElement,
                      public IHTMLSelectElement,
                      public IConnectionPointContainer {
 public:
  Element(Doc* doc, HtmlNode* node);
  ~Element();
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override;
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, uint32_t*) override;
  HRESULT getAttribute(const OLECHAR* name, VARIANT* value) override;
  HRESULT setAttribute(const OLECHAR* name, const VARIANT* value) override;
  HRESULT get_tagName(BSTR* tag) override;
  HRESULT get_parentElement(IHTMLElement** parent) override;
  HRESULT get_sourceIndex(int32_t* index) override;
  HRESULT get_document(IHTMLDocument2** document) override;
  HRESULT click() override;
  HRESULT submit() override;
  HRESULT get_length(int32_t* count) override;
  HRESULT put_optionSelected(int32_t index, VARIANT_BOOL selected) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  IHTMLElement* self() { return static_cast<IHTMLElement*>(this); }
  HtmlNode* node() const { return node_; }
  Doc* doc() const { return doc_; }
  const std::u16string& tag() const { return node_->tag; }
  std::u16string type() const;  // lower case; "" for elements without one
  std::u16string value() const;
  bool checked() const;
  void set_value(std::u16string v);
  void set_checked(bool on);
  int32_t selected_index() const;
  // Fires an element event: clicks bubble, changes stay.
  void fire(DISPID id, const char16_t* type);
  // Runs the "on..." handler; false when it returned false.
  bool run_handler(const char16_t* attribute);
  void double_click();
  void clear_points();

 private:
  std::vector<Element*> options();
  ComConnectionPoint* point(const IID& iid, bool make);

  Doc* doc_;
  HtmlNode* node_;
  bool has_value_ = false;  // value_ replaces the markup's value
  std::u16string value_;
  int checked_ = -1;        // -1: as the markup says
  std::unique_ptr<ComConnectionPoint> points_[3];
};

// ---- Documents and windows -------------------------------------------------------
class Window final : public IHTMLWindow2 {
 public:
  explicit Window(Doc* doc) : doc_(doc) {}
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override;
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, uint32_t*) override;
  HRESULT get_document(IHTMLDocument2** document) override;
  HRESULT get_name(BSTR* name) override;
  HRESULT get_parent(IHTMLWindow2** parent) override;
  HRESULT get_frameElement(IHTMLElement** element) override;
  HRESULT get_frames(IHTMLFramesCollection2** frames) override;
  HRESULT put_opener(const VARIANT* opener) override;
  HRESULT get_opener(VARIANT* opener) override;
  HRESULT execScript(const OLECHAR* code, const OLECHAR* language, VARIANT* result) override;

 private:
  Doc* doc_;
};

class Doc final : public IHTMLDocument2, public IOleCommandTarget {
 public:
  Doc(Page* page, std::u16string url, HtmlTree tree, Doc* parent, HtmlNode* frame_element);
  ~Doc();
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override;
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, uint32_t*) override;
  HRESULT get_Script(IDispatch** script) override;
  HRESULT get_parentWindow(IHTMLWindow2** window) override;
  HRESULT get_all(IHTMLElementCollection** all) override;
  HRESULT getElementById(const OLECHAR* id, IHTMLElement** element) override;
  HRESULT get_documentElement(IHTMLElement** root) override;
  HRESULT get_frames(IHTMLFramesCollection2** frames) override;
  HRESULT get_title(BSTR* title) override;
  HRESULT get_URL(BSTR* url) override;
  HRESULT open(const OLECHAR* type) override;
  HRESULT write(const VARIANT* texts, uint32_t count) override;
  HRESULT close() override;
  HRESULT QueryStatus(const GUID* group, uint32_t count, OLECMD* cmds, void* text) override;
  HRESULT Exec(const GUID* group, uint32_t id, uint32_t options, VARIANT* in, VARIANT* out) override;

  IHTMLDocument2* self() { return static_cast<IHTMLDocument2*>(this); }
  Page* page() const { return page_; }
  Doc* parent() const { return parent_; }
  Window* window() { return &window_; }
  const std::u16string& url() const { return url_; }
  const HtmlTree& tree() const { return tree_; }
  HtmlNode* frame_element() const { return frame_element_; }
  std::vector<Doc*>& frames() { return frames_; }
  std::u16string title() const;
  // The element object of a node of this document (made on first use).
  Element* element(HtmlNode* node);
  // The text a printer gets: the page's text without script and style.
  std::u16string printable_text() const;
  void clear_points();

 private:
  Page* page_;
  std::u16string url_;
  HtmlTree tree_;
  Doc* parent_;
  HtmlNode* frame_element_;
  Window window_;
  std::vector<Doc*> frames_;  // the documents of this one's frames, document order
  std::unordered_map<HtmlNode*, std::unique_ptr<Element>> elements_;
};

// A page: the documents a navigation or a written document made, the top
// one first. All its objects share its count; it dies with the last
// reference.
class Page {
 public:
  // Reads the top document from bytes and loads its frames (about: and
  // file: only) within the byte budget.
  static Page* make(Control* control, std::u16string url, std::string_view bytes);
  uint32_t add_ref() { return count_.add(); }
  uint32_t release();

  Control* control() const { return control_; }
  Doc* top() const { return docs_.front().get(); }
  // The control moved on: events and navigations of this page go nowhere,
  // and its sinks and opener are dropped.
  void detach();

  IHTMLWindow2* opener() const { return opener_; }
  void set_opener(IHTMLWindow2* w);  // adds a reference

  bool writing = false;
  std::u16string write_buffer;

 private:
  Page() = default;
  ~Page();
  ComRefCount count_;
  Control* control_ = nullptr;
  std::vector<std::unique_ptr<Doc>> docs_;
  IHTMLWindow2* opener_ = nullptr;
};

// ---- The control ---------------------------------------------------------------
// What pages ask of the control that shows them.
void control_navigate(Control* c, std::u16string_view url);
void control_page_written(Control* c, Page* page, std::u16string text);
ComPtr<IDispatch> control_external(Control* c);
ComPtr<IDocHostUIHandler> control_ui_handler(Control* c);
// window.close: the closing event, true when the container cancelled it.
bool control_window_closing(Control* c, bool child);
// document.open: the ready state is interactive until the written page loads.
void control_opened_for_writing(Control* c);

}  // namespace webbrowser
