// The document object model of a page: documents, windows, elements, their
// collections and events.
#include <algorithm>

#include "basictk/baselib/ziz_text.h"
#include "platform/spooler/spooler.h"
#include "platform/webbrowser/webbrowser_int.h"

namespace webbrowser {
namespace {

constexpr HRESULT OLECMDERR_E_UNKNOWNGROUP = static_cast<HRESULT>(0x80040104);

// Adds the caller's reference and stores the pointer as given, without a query. The argument must
// therefore already be the very interface that the out parameter promises.
HRESULT answer(void** object, IUnknown* itf) {
  itf->AddRef();
  *object = itf;
  return S_OK;
}

// Objects made on request (collections, events, handlers): a count of
// their own and a reference on the page they come from.
template <class I>
class PageChild : public ComObject<I> {
 public:
  // The page owns the documents, nodes and elements, so this one reference keeps the raw pointers
  // in the derived classes valid.
  explicit PageChild(Page* page) : page_(page) { page_->add_ref(); }
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t count, LCID, DISPID* ids) override {
    for (uint32_t i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, uint32_t*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  // May be the last reference, in which case the page and its documents are destroyed here.
  ~PageChild() override { page_->release(); }
  Page* page_;
};

// A fixed list of nodes taken at creation; changes to the tree afterwards do not appear in it.
// Element objects are made when an item is asked for.
class Collection final : public PageChild<IHTMLElementCollection> {
 public:
  Collection(Doc* doc, std::vector<HtmlNode*> nodes)
      : PageChild(doc->page()), doc_(doc), nodes_(std::move(nodes)) {}
  HRESULT get_length(int32_t* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<int32_t>(nodes_.size());
    return S_OK;
  }
  // Indexes run from 0 to length minus 1. Outside that range the call fails and leaves null in the
  // out parameter.
  HRESULT item(int32_t index, IHTMLElement** element) override {
    if (!element) return E_POINTER;
    *element = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return E_INVALIDARG;
    return answer(reinterpret_cast<void**>(element), doc_->element(nodes_[static_cast<size_t>(index)])->self());
  }

 private:
  Doc* doc_;
  std::vector<HtmlNode*> nodes_;
};

class Frames final : public PageChild<IHTMLFramesCollection2> {
 public:
  explicit Frames(Doc* doc) : PageChild(doc->page()), doc_(doc) {}
  HRESULT get_length(int32_t* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<int32_t>(doc_->frames().size());
    return S_OK;
  }
  HRESULT item(int32_t index, IHTMLWindow2** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= doc_->frames().size()) return E_INVALIDARG;
    return answer(reinterpret_cast<void**>(window), doc_->frames()[static_cast<size_t>(index)]->window());
  }

 private:
  Doc* doc_;
};

// Describes one event. The source stays the element where the event began, even while ancestors
// receive it.
class EventObj final : public PageChild<IHTMLEventObj> {
 public:
  EventObj(Element* source, const char16_t* type)
      : PageChild(source->doc()->page()), source_(source), type_(type) {}
  HRESULT get_srcElement(IHTMLElement** element) override {
    if (!element) return E_POINTER;
    return answer(reinterpret_cast<void**>(element), source_->self());
  }
  HRESULT get_type(BSTR* type) override {
    if (!type) return E_POINTER;
    *type = bstr_of(type_);
    return S_OK;
  }

 private:
  Element* source_;
  std::u16string type_;
};

// An "on..." attribute as the script object a page's DOM answers: calling
// it (id 0) runs the text.
class Handler final : public PageChild<IDispatch> {
 public:
  // The text is copied, so a later change of the attribute does not affect a handler already
  // handed out.
  Handler(Element* element, std::u16string text)
      : PageChild(element->doc()->page()), element_(element), text_(std::move(text)) {}
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS*, VARIANT* result, uint32_t*) override {
    // Id 0 is the default member, which is what a plain call on the object uses. A property read
    // of it is refused.
    if (id != 0 || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    return run_script(element_->doc(), text_, result);
  }

 private:
  Element* element_;
  std::u16string text_;
};

// The encoding menu the document's command 27 answers (lives for the
// process; its counts do nothing).
class MenuSource final : public ComUncountedObject<IWebMenuSource> {
 public:
  const WebMenu* menu() override;
};

const WebMenuItem kEncodingItems[] = {
    {28591, u"Western European (ISO)", nullptr},
    {28592, u"Central European (ISO)", nullptr},
    {65001, u"Unicode (UTF-8)", nullptr},
};
const WebMenu kEncodingMenu{kEncodingItems, std::size(kEncodingItems)};
const WebMenu* MenuSource::menu() { return &kEncodingMenu; }
MenuSource g_menu_source;

// Elements for which getAttribute and setAttribute treat "value" as live state rather than markup.
bool is_form_field(const std::u16string& tag) {
  return tag == u"input" || tag == u"textarea" || tag == u"select" || tag == u"option" ||
         tag == u"button";
}

// The nearest FORM ancestor, or null.
HtmlNode* form_of(HtmlNode* n) {
  for (HtmlNode* p = n->parent; p; p = p->parent)
    if (p->tag == u"form") return p;
  return nullptr;
}

// Every element of a subtree in document order, without recursion.
void collect(HtmlNode* root, std::vector<HtmlNode*>* out) {
  // An explicit stack keeps deeply nested markup from using up the call stack. The root itself is
  // part of the result.
  std::vector<HtmlNode*> stack{root};
  while (!stack.empty()) {
    HtmlNode* n = stack.back();
    stack.pop_back();
    if (!n->is_element()) continue;
    out->push_back(n);
    // Pushed last to first so that the first child is popped next. For a root with children A and
    // C, where A holds B, the order comes out as root, A, B, C.
    for (size_t i = n->children.size(); i > 0; --i) stack.push_back(n->children[i - 1].get());
  }
}

// Strings follow their own rule: empty, "0" and "false" in either case are false and other text is
// true, so "no" counts as true. Other types go through the boolean conversion, and a failed
// conversion is false.
bool truthy(const VARIANT* v) {
  if (!v) return false;
  if (v->vt == VT_BSTR) {
    std::u16string t = html_lower(text_of(v->bstrVal));
    return !(t.empty() || t == u"0" || t == u"false");
  }
  VARIANT b;
  com_variant_init(&b);
  if (FAILED(com_variant_change_type(&b, v, VT_BOOL))) return false;
  return b.boolVal != 0;
}

// A null pointer or a value that cannot become a string gives empty text rather than an error.
std::u16string text_of_variant(const VARIANT* v) {
  if (!v) return {};
  if (v->vt == VT_BSTR) return text_of(v->bstrVal);
  VARIANT t;
  com_variant_init(&t);
  if (FAILED(com_variant_change_type(&t, v, VT_BSTR))) return {};
  std::u16string s = text_of(t.bstrVal);
  com_variant_clear(&t);
  return s;
}

// Turns a run of white space into one space and drops it at both ends. The space is held back
// until another character follows, so "  a \n b " becomes "a b".
std::u16string collapse_space(std::u16string_view s) {
  std::u16string out;
  bool space = false;
  for (char16_t c : s) {
    bool is = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (is) {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace

// ---- Element ------------------------------------------------------------------
Element::Element(Doc* doc, HtmlNode* node) : doc_(doc), node_(node) {}
Element::~Element() { clear_points(); }

// Forms and selections answer their own interfaces; the rest do not.
HRESULT Element::QueryInterface(REFIID iid, void** object) {
  // One class implements the interfaces of forms and selects, so the tag has to decide which of
  // them an object admits to.
  if ((iid == IID_IHTMLFormElement && tag() != u"form") || (iid == IID_IHTMLSelectElement && tag() != u"select"))
    return com_no_interface(object);
  return com_query_interfaces(iid, object, self(), static_cast<IHTMLFormElement*>(this),
                              static_cast<IHTMLSelectElement*>(this), static_cast<IConnectionPointContainer*>(this));
}
// Elements have no count of their own. A reference to one element keeps the whole page alive, and
// the Element object lives as long as its document.
uint32_t Element::AddRef() { return doc_->page()->add_ref(); }
uint32_t Element::Release() { return doc_->page()->release(); }
HRESULT Element::GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t count, LCID, DISPID* ids) {
  for (uint32_t i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}
HRESULT Element::Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, uint32_t*) {
  return DISP_E_MEMBERNOTFOUND;
}

// Fills in the defaults: an input without a type is "text", a button is "submit", and a select
// reports whether it allows several choices.
std::u16string Element::type() const {
  const std::u16string* t = node_->attribute(u"type");
  if (tag() == u"input") return t && !t->empty() ? html_lower(*t) : u"text";
  if (tag() == u"select") return node_->attribute(u"multiple") ? u"select-multiple" : u"select-one";
  if (tag() == u"textarea") return u"textarea";
  if (tag() == u"button") return t && !t->empty() ? html_lower(*t) : u"submit";
  return t ? html_lower(*t) : u"";
}

std::vector<Element*> Element::options() {
  std::vector<HtmlNode*> all;
  // The whole subtree is searched, so options inside groups are found too. The list is rebuilt at
  // each call.
  collect(node_, &all);
  std::vector<Element*> out;
  for (HtmlNode* n : all)
    if (n->tag == u"option") out.push_back(doc_->element(n));
  return out;
}

// A value set by script or the user comes first, then the markup. For a select it is the value of
// the chosen option; an option without a value attribute uses its text, so "  Red " gives "Red"; a
// checkbox or radio button without one gives "on".
std::u16string Element::value() const {
  if (has_value_) return value_;
  if (tag() == u"textarea") return node_->inner_text();
  if (tag() == u"select") {
    auto* self_mut = const_cast<Element*>(this);
    int32_t i = selected_index();
    if (i < 0) return {};
    return self_mut->options()[static_cast<size_t>(i)]->value();
  }
  const std::u16string* v = node_->attribute(u"value");
  if (v) return *v;
  if (tag() == u"option") return collapse_space(node_->inner_text());
  if (tag() == u"input" && (type() == u"checkbox" || type() == u"radio")) return u"on";
  return {};
}

void Element::set_value(std::u16string v) {
  // A select stores no text of its own: the first option with this value is chosen. If none
  // matches, the selection stays as it was.
  if (tag() == u"select") {
    auto opts = options();
    for (size_t i = 0; i < opts.size(); ++i)
      if (opts[i]->value() == v) {
        put_optionSelected(static_cast<int32_t>(i), VARIANT_TRUE);
        return;
      }
    return;
  }
  has_value_ = true;
  value_ = std::move(v);
}

bool Element::checked() const {
  // A negative checked_ means that nothing has set the state yet, so the markup decides. Once it
  // is 0 or 1, the attribute no longer counts.
  if (checked_ >= 0) return checked_ != 0;
  return node_->attribute(tag() == u"option" ? u"selected" : u"checked") != nullptr;
}

// Turning a radio button on turns off the others with the same name in the same form. Buttons
// outside a form make up a group of their own, since form_of gives null for them.
void Element::set_checked(bool on) {
  if (on && tag() == u"input" && type() == u"radio") {
    const std::u16string* name = node_->attribute(u"name");
    HtmlNode* form = form_of(node_);
    if (name)
      for (HtmlNode* n : doc_->tree().elements)
        if (n != node_ && n->tag == u"input" && form_of(n) == form) {
          const std::u16string* other = n->attribute(u"name");
          const std::u16string* t = n->attribute(u"type");
          // Set to 0 rather than left unset, because a checked attribute in the markup would
          // otherwise turn the other button on again.
          if (other && *other == *name && t && html_iequal(*t, u"radio")) doc_->element(n)->checked_ = 0;
        }
  }
  checked_ = on ? 1 : 0;
}

int32_t Element::selected_index() const {
  auto opts = const_cast<Element*>(this)->options();
  for (size_t i = 0; i < opts.size(); ++i)
    if (opts[i]->checked()) return static_cast<int32_t>(i);
  // With nothing marked, a single-choice select reports its first option, as a drop-down shows it.
  // A multiple one, or one without options, reports -1.
  return opts.empty() || node_->attribute(u"multiple") ? -1 : 0;
}

// Live form state is looked at before the markup, so "value" gives what was typed and not what the
// page was written with. A missing attribute is a null value with S_OK, not an error.
HRESULT Element::getAttribute(const OLECHAR* name_in, VARIANT* value) {
  if (!name_in || !value) return E_POINTER;
  com_variant_init(value);
  std::u16string name = html_lower(text_of(name_in));
  auto text = [value](std::u16string_view s) {
    value->vt = VT_BSTR;
    value->bstrVal = bstr_of(s);
    return S_OK;
  };
  if (name == u"tagname") {
    value->vt = VT_BSTR;
    return get_tagName(&value->bstrVal);
  }
  if (name == u"value" && is_form_field(tag())) return text(this->value());
  if (name == u"checked" && tag() == u"input" && (type() == u"checkbox" || type() == u"radio")) {
    *value = com_variant_bool(checked());
    return S_OK;
  }
  if (name == u"selectedindex" && tag() == u"select") {
    *value = com_variant_i4(selected_index());
    return S_OK;
  }
  if (name == u"type" && is_form_field(tag()) && tag() != u"option") return text(type());
  const std::u16string* a = node_->attribute(name);
  if (!a) {
    value->vt = VT_NULL;
    return S_OK;
  }
  if (name.size() > 2 && name[0] == 'o' && name[1] == 'n') {
    value->vt = VT_DISPATCH;
    // The new object's first reference goes to the caller. Calling it runs the attribute's text.
    value->pdispVal = new Handler(this, *a);
    return S_OK;
  }
  // Address attributes come back resolved against the document's URL, so "b.htm" is returned as a
  // full address.
  if (name == u"href" || name == u"src" || name == u"action") return text(resolve_url(doc_->url(), *a));
  return text(*a);
}

// Value, checked and selectedIndex change the form state and leave the node's attributes alone;
// other names are written to the tree. No event is fired here: the webbrowser_user functions do
// that themselves.
HRESULT Element::setAttribute(const OLECHAR* name_in, const VARIANT* value) {
  if (!name_in || !value) return E_POINTER;
  std::u16string name = html_lower(text_of(name_in));
  if (name.empty()) return E_INVALIDARG;
  if (name == u"value" && is_form_field(tag())) {
    set_value(text_of_variant(value));
    return S_OK;
  }
  if (name == u"checked" && tag() == u"input" && (type() == u"checkbox" || type() == u"radio")) {
    set_checked(truthy(value));
    return S_OK;
  }
  if (name == u"selectedindex" && tag() == u"select") {
    VARIANT n;
    com_variant_init(&n);
    if (FAILED(com_variant_change_type(&n, value, VT_I4))) return E_INVALIDARG;
    int32_t count = 0;
    get_length(&count);
    // -1 is allowed and means no option; for three options the accepted range is -1 to 2.
    if (n.lVal < -1 || n.lVal >= count) return E_INVALIDARG;
    if (n.lVal == -1) {
      for (Element* o : options()) o->checked_ = 0;
      return S_OK;
    }
    // Needed for a multiple select: put_optionSelected clears the other options for single choice
    // alone, while selectedIndex has to leave exactly one chosen.
    for (Element* o : options()) o->checked_ = 0;
    return put_optionSelected(n.lVal, VARIANT_TRUE);
  }
  node_->set_attribute(name, text_of_variant(value));
  return S_OK;
}

HRESULT Element::get_tagName(BSTR* tag_out) {
  if (!tag_out) return E_POINTER;
  std::u16string t = tag();
  // Tag names are held in lower case and reported in upper case: 'a' (97) minus 32 is 'A' (65).
  for (auto& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 32);
  *tag_out = bstr_of(t);
  return S_OK;
}

HRESULT Element::get_parentElement(IHTMLElement** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  // The root has no parent: success with null.
  if (!node_->parent) return S_OK;
  return answer(reinterpret_cast<void**>(parent), doc_->element(node_->parent)->self());
}

HRESULT Element::get_sourceIndex(int32_t* index) {
  if (!index) return E_POINTER;
  *index = node_->source_index;
  return S_OK;
}

HRESULT Element::get_document(IHTMLDocument2** document) {
  if (!document) return E_POINTER;
  return answer(reinterpret_cast<void**>(document), doc_->self());
}

// Maps an event interface to one of three slots. Points are made when a sink looks for one; the
// firing code passes make as false, so elements without listeners cost nothing.
ComConnectionPoint* Element::point(const IID& iid, bool make) {
  int k = iid == DIID_HTMLElementEvents2 ? 0 : iid == DIID_HTMLInputTextElementEvents2 ? 1
          : iid == DIID_HTMLSelectElementEvents2                                ? 2
                                                                                : -1;
  if (k < 0) return nullptr;
  if (!points_[k] && make)
    points_[k] = std::make_unique<ComConnectionPoint>(static_cast<IConnectionPointContainer*>(this), iid);
  return points_[k].get();
}

HRESULT Element::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComConnectionPoint* p = point(iid, true);
  if (!p) return CONNECT_E_NOCONNECTION;
  return answer(reinterpret_cast<void**>(out), p);
}

// Drops the sinks but keeps the connection points, as callers may still hold pointers to them.
void Element::clear_points() {
  for (auto& p : points_)
    if (p) p->clear();
}

// A change event goes to this element alone, on its select or input interface. Others climb to the
// root through the general element interface, sharing one event object so that the source stays
// the same.
void Element::fire(DISPID id, const char16_t* type_name) {
  bool bubbles = id != DISPID_HTMLELEMENTEVENTS2_ONCHANGE;
  ComPtr<IHTMLEventObj> event = ComPtr<IHTMLEventObj>::adopt(new EventObj(this, type_name));
  auto send = [&](Element* e, const IID& iid) {
    ComConnectionPoint* p = e->point(iid, false);
    if (!p || !p->connected()) return;
    VARIANT arg;
    arg.vt = VT_DISPATCH;
    // Borrowed from event, which holds the reference during the call, so arg is not cleared.
    arg.pdispVal = event.get();
    p->fire(id, &arg, 1);
  };
  if (!bubbles) {
    send(this, tag() == u"select" ? DIID_HTMLSelectElementEvents2 : DIID_HTMLInputTextElementEvents2);
    return;
  }
  for (HtmlNode* n = node_; n; n = n->parent) send(doc_->element(n), DIID_HTMLElementEvents2);
}

// Runs the script in an "on..." attribute. The result is false only if the script returned the
// boolean false; a missing attribute or another kind of result lets the action go on.
bool Element::run_handler(const char16_t* attribute) {
  const std::u16string* text = node_->attribute(attribute);
  if (!text) return true;
  VARIANT r;
  com_variant_init(&r);
  run_script(doc_, *text, &r);
  bool go_on = !(r.vt == VT_BOOL && r.boolVal == VARIANT_FALSE);
  com_variant_clear(&r);
  return go_on;
}

HRESULT Element::click() {
  // The page may be replaced by what the click does: hold it.
  ComPtr<IHTMLElement> hold = ComPtr<IHTMLElement>::attach(self());
  bool toggles = tag() == u"input" && (type() == u"checkbox" || type() == u"radio");
  bool was = checked();
  // Toggled before the handlers run, so they see the new state. A radio button can be turned on by
  // a click but not off.
  if (toggles) set_checked(type() == u"radio" ? true : !was);
  bool go_on = true;
  for (HtmlNode* n = node_; n; n = n->parent) {
    Element* e = doc_->element(n);
    ComConnectionPoint* p = e->point(DIID_HTMLElementEvents2, false);
    if (p && p->connected()) {
      ComPtr<IHTMLEventObj> event = ComPtr<IHTMLEventObj>::adopt(new EventObj(this, u"click"));
      VARIANT arg;
      arg.vt = VT_DISPATCH;
      arg.pdispVal = event.get();
      p->fire(DISPID_HTMLELEMENTEVENTS2_ONCLICK, &arg, 1);
    }
    // A false result cancels the default action further down but does not stop the climb: the
    // ancestors still get the event.
    if (!e->run_handler(u"onclick")) go_on = false;
  }
  // Compared after the handlers, since they may have put the state back. Clicking a radio button
  // that was already on gives no change event either.
  if (toggles && checked() != was) {
    fire(DISPID_HTMLELEMENTEVENTS2_ONCHANGE, u"change");
    run_handler(u"onchange");
  }
  if (!go_on) return S_OK;
  // The default action belongs to the nearest link or submit button at or above the element, so
  // text inside a link follows the link.
  for (HtmlNode* n = node_; n; n = n->parent) {
    if (n->tag == u"a" && n->attribute(u"href")) {
      std::u16string url = resolve_url(doc_->url(), *n->attribute(u"href"));
      // Run here instead of through the control, because the control would run the script in the
      // top document and not in the frame that holds the link.
      if (has_scheme(url, u"javascript"))
        run_script(doc_, percent_decode(std::u16string_view(url).substr(11)), nullptr);
      else if (doc_->page()->control())
        control_navigate(doc_->page()->control(), url);
      return S_OK;
    }
    Element* e = doc_->element(n);
    if ((n->tag == u"input" && (e->type() == u"submit" || e->type() == u"image")) ||
        (n->tag == u"button" && e->type() == u"submit")) {
      if (HtmlNode* form = form_of(n)) doc_->element(form)->submit();
      return S_OK;
    }
  }
  return S_OK;
}

void Element::double_click() {
  ComPtr<IHTMLElement> hold = ComPtr<IHTMLElement>::attach(self());
  // Sinks along the whole path hear of it first; then the attribute handlers run outward until one
  // returns false. Unlike click(), a false result ends the walk.
  fire(DISPID_HTMLELEMENTEVENTS2_ONDBLCLICK, u"dblclick");
  for (HtmlNode* n = node_; n; n = n->parent)
    if (!doc_->element(n)->run_handler(u"ondblclick")) break;
}

// Builds a query of name=value pairs in document order and navigates to it. Fields "q" with "red"
// and "n" with "2" give "q=red&n=2".
HRESULT Element::submit() {
  if (tag() != u"form") return E_NOINTERFACE;
  std::vector<HtmlNode*> fields;
  collect(node_, &fields);
  std::string query;
  auto add = [&query](std::u16string_view name, std::u16string_view value) {
    if (!query.empty()) query += '&';
    query += form_encode(name) + "=" + form_encode(value);
  };
  for (HtmlNode* n : fields) {
    const std::u16string* name = n->attribute(u"name");
    // Fields without a name are not sent. The form check leaves out the fields of a form nested in
    // this one.
    if (!name || name->empty() || form_of(n) != node_) continue;
    Element* e = doc_->element(n);
    if (n->tag == u"input") {
      std::u16string t = e->type();
      // Buttons do not send their values here, and file fields are left out.
      if (t == u"submit" || t == u"button" || t == u"image" || t == u"reset" || t == u"file") continue;
      if ((t == u"checkbox" || t == u"radio") && !e->checked()) continue;
      add(*name, e->value());
    } else if (n->tag == u"textarea") {
      add(*name, e->value());
    } else if (n->tag == u"select") {
      auto opts = e->options();
      if (n->attribute(u"multiple")) {
        for (Element* o : opts)
          if (o->checked()) add(*name, o->value());
      } else if (int32_t i = e->selected_index(); i >= 0) {
        add(*name, opts[static_cast<size_t>(i)]->value());
      }
    }
  }
  const std::u16string* action = node_->attribute(u"action");
  // Without an action the form goes back to its own document's address.
  std::u16string url = resolve_url(doc_->url(), action ? *action : u"");
  // The old query and fragment are replaced, not extended: "page?x=1#top" with q=a becomes
  // "page?q=a". A form with no fields to send ends in a bare "?".
  size_t cut = url.find_first_of(u"?#");
  if (cut != std::u16string::npos) url.resize(cut);
  url += u"?" + widen(query);
  if (doc_->page()->control()) control_navigate(doc_->page()->control(), url);
  return S_OK;
}

HRESULT Element::get_length(int32_t* count) {
  if (!count) return E_POINTER;
  *count = static_cast<int32_t>(options().size());
  return S_OK;
}

HRESULT Element::put_optionSelected(int32_t index, VARIANT_BOOL selected) {
  auto opts = options();
  if (index < 0 || static_cast<size_t>(index) >= opts.size()) return E_INVALIDARG;
  // For a single choice the other options go off first. Deselecting touches just the named option.
  if (selected && !node_->attribute(u"multiple"))
    for (Element* o : opts) o->checked_ = 0;
  opts[static_cast<size_t>(index)]->checked_ = selected ? 1 : 0;
  return S_OK;
}

// ---- Window ---------------------------------------------------------------------
HRESULT Window::QueryInterface(REFIID iid, void** object) {
  return com_query_interfaces(iid, object, static_cast<IHTMLWindow2*>(this));
}
// The window is a member of its document, so it too counts on the page.
uint32_t Window::AddRef() { return doc_->page()->add_ref(); }
uint32_t Window::Release() { return doc_->page()->release(); }
HRESULT Window::GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t count, LCID, DISPID* ids) {
  for (uint32_t i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}
HRESULT Window::Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, uint32_t*) {
  return DISP_E_MEMBERNOTFOUND;
}
HRESULT Window::get_document(IHTMLDocument2** document) {
  if (!document) return E_POINTER;
  return answer(reinterpret_cast<void**>(document), doc_->self());
}
HRESULT Window::get_name(BSTR* name) {
  if (!name) return E_POINTER;
  // A window's name comes from its frame element in the parent document; the top window has none
  // and answers an empty string.
  const std::u16string* n = doc_->frame_element() ? doc_->frame_element()->attribute(u"name") : nullptr;
  *name = bstr_of(n ? *n : u"");
  return S_OK;
}
HRESULT Window::get_parent(IHTMLWindow2** parent) {
  if (!parent) return E_POINTER;
  // The top window is its own parent, which is how scripts recognise it.
  return answer(reinterpret_cast<void**>(parent), doc_->parent() ? doc_->parent()->window() : this);
}
HRESULT Window::get_frameElement(IHTMLElement** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  if (!doc_->parent()) return S_OK;
  return answer(reinterpret_cast<void**>(element), doc_->parent()->element(doc_->frame_element())->self());
}
HRESULT Window::get_frames(IHTMLFramesCollection2** frames) { return doc_->get_frames(frames); }
// Null or empty removes the opener. An object is accepted if it answers the window interface;
// set_opener takes its own reference, so the temporary one may end here.
HRESULT Window::put_opener(const VARIANT* opener) {
  if (!opener) return E_POINTER;
  if (opener->vt == VT_NULL || opener->vt == VT_EMPTY) {
    doc_->page()->set_opener(nullptr);
    return S_OK;
  }
  if (opener->vt != VT_DISPATCH || !opener->pdispVal) return E_INVALIDARG;
  ComPtr<IHTMLWindow2> w;
  opener->pdispVal->QueryInterface(IID_IHTMLWindow2, w.out_void());
  if (!w) return E_INVALIDARG;
  doc_->page()->set_opener(w.get());
  return S_OK;
}
HRESULT Window::get_opener(VARIANT* opener) {
  if (!opener) return E_POINTER;
  com_variant_init(opener);
  IHTMLWindow2* w = doc_->page()->opener();
  // No opener is reported as a null value, which a script can compare, and not as an error.
  if (!w) {
    opener->vt = VT_NULL;
    return S_OK;
  }
  w->AddRef();
  opener->vt = VT_DISPATCH;
  opener->pdispVal = w;
  return S_OK;
}
HRESULT Window::execScript(const OLECHAR* code, const OLECHAR* language, VARIANT* result) {
  if (!code) return E_POINTER;
  // A missing language means JavaScript; the two accepted names are compared without regard to
  // case.
  if (language && !html_iequal(text_of(language), u"javascript") && !html_iequal(text_of(language), u"jscript"))
    return E_INVALIDARG;
  return run_script(doc_, text_of(code), result);
}

// ---- Document -------------------------------------------------------------------
Doc::Doc(Page* page, std::u16string url, HtmlTree tree, Doc* parent, HtmlNode* frame_element)
    : page_(page), url_(std::move(url)), tree_(std::move(tree)), parent_(parent),
      frame_element_(frame_element), window_(this) {}
Doc::~Doc() { clear_points(); }

HRESULT Doc::QueryInterface(REFIID iid, void** object) {
  return com_query_interfaces(iid, object, self(), static_cast<IOleCommandTarget*>(this));
}
uint32_t Doc::AddRef() { return page_->add_ref(); }
uint32_t Doc::Release() { return page_->release(); }
HRESULT Doc::GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t count, LCID, DISPID* ids) {
  for (uint32_t i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}
HRESULT Doc::Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, uint32_t*) {
  return DISP_E_MEMBERNOTFOUND;
}

// Makes the Element on first use and returns the same one afterwards. Typed values, check marks
// and event sinks live in that object, so a second Element for the same node would lose them. The
// map holds pointers, so growth does not move the elements.
Element* Doc::element(HtmlNode* node) {
  auto& e = elements_[node];
  if (!e) e = std::make_unique<Element>(this, node);
  return e.get();
}

void Doc::clear_points() {
  for (auto& [node, e] : elements_) e->clear_points();
}

// The first title element counts; without one the result is empty, and callers use the URL
// instead.
std::u16string Doc::title() const {
  for (HtmlNode* n : tree_.elements)
    if (n->tag == u"title") return collapse_space(n->inner_text());
  return {};
}

// Gathers the text nodes in document order, leaving out scripts, styles and the title, and joins
// runs of white space into one space. The stack works as in collect().
std::u16string Doc::printable_text() const {
  std::u16string out;
  std::vector<const HtmlNode*> stack{tree_.root.get()};
  while (!stack.empty()) {
    const HtmlNode* n = stack.back();
    stack.pop_back();
    if (!n->is_element()) {
      out += n->text;
      continue;
    }
    if (n->tag == u"script" || n->tag == u"style" || n->tag == u"title") continue;
    for (size_t i = n->children.size(); i > 0; --i) stack.push_back(n->children[i - 1].get());
  }
  return collapse_space(out);
}

// The script object of a document is its window.
HRESULT Doc::get_Script(IDispatch** script) {
  if (!script) return E_POINTER;
  return answer(reinterpret_cast<void**>(script), &window_);
}
HRESULT Doc::get_parentWindow(IHTMLWindow2** window) {
  if (!window) return E_POINTER;
  return answer(reinterpret_cast<void**>(window), &window_);
}
HRESULT Doc::get_all(IHTMLElementCollection** all) {
  if (!all) return E_POINTER;
  *all = new Collection(this, tree_.elements);
  return S_OK;
}
HRESULT Doc::getElementById(const OLECHAR* id, IHTMLElement** element) {
  if (!id || !element) return E_POINTER;
  *element = nullptr;
  std::u16string want = text_of(id);
  for (HtmlNode* n : tree_.elements) {
    const std::u16string* a = n->attribute(u"id");
    // The first match in document order wins and case matters. An unknown id gives null with S_OK,
    // so callers have to check the pointer.
    if (a && *a == want) return answer(reinterpret_cast<void**>(element), this->element(n)->self());
  }
  return S_OK;
}
HRESULT Doc::get_documentElement(IHTMLElement** root) {
  if (!root) return E_POINTER;
  return answer(reinterpret_cast<void**>(root), element(tree_.root.get())->self());
}
HRESULT Doc::get_frames(IHTMLFramesCollection2** frames) {
  if (!frames) return E_POINTER;
  *frames = new Frames(this);
  return S_OK;
}
HRESULT Doc::get_title(BSTR* title_out) {
  if (!title_out) return E_POINTER;
  *title_out = bstr_of(title());
  return S_OK;
}
HRESULT Doc::get_URL(BSTR* url) {
  if (!url) return E_POINTER;
  *url = bstr_of(url_);
  return S_OK;
}
// Starts collecting text; close() turns it into a new page. The buffer belongs to the page, so the
// documents of its frames share it, and a second open() discards what was written.
HRESULT Doc::open(const OLECHAR* type) {
  if (type && !html_iequal(text_of(type), u"text/html")) return E_INVALIDARG;
  page_->writing = true;
  page_->write_buffer.clear();
  if (page_->control()) control_opened_for_writing(page_->control());
  return S_OK;
}
HRESULT Doc::write(const VARIANT* texts, uint32_t count) {
  if (!page_->writing) return E_UNEXPECTED;
  if (count && !texts) return E_POINTER;
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string t = text_of_variant(&texts[i]);
    // Checked before each piece is added. The pieces accepted before the limit was hit stay in the
    // buffer.
    if (page_->write_buffer.size() + t.size() > kWebMaxPageBytes) return E_OUTOFMEMORY;
    page_->write_buffer += t;
  }
  return S_OK;
}
HRESULT Doc::close() {
  if (!page_->writing) return E_UNEXPECTED;
  page_->writing = false;
  std::u16string text;
  // The text is taken out and writing is ended before the control is told, because that call can
  // fire events and replace this page. The control loads the text as a new document under the
  // current URL.
  text.swap(page_->write_buffer);
  if (page_->control()) control_page_written(page_->control(), page_, std::move(text));
  return S_OK;
}

HRESULT Doc::QueryStatus(const GUID*, uint32_t, OLECMD*, void*) { return E_NOTIMPL; }

HRESULT Doc::Exec(const GUID* group, uint32_t id, uint32_t, VARIANT*, VARIANT* out) {
  if (group && *group == CGID_ShellDocView) {
    if (id != SHDVID_GETMIMECSETMENU) return OLECMDERR_E_NOTSUPPORTED;
    if (!out) return E_POINTER;
    // Frees what the caller's variant held before it is overwritten.
    com_variant_clear(out);
    out->vt = VT_UNKNOWN;
    // Handed out without AddRef: the object lives for the whole process and its counts do nothing.
    out->punkVal = &g_menu_source;
    return S_OK;
  }
  if (group) return OLECMDERR_E_UNKNOWNGROUP;
  if (id != OLECMDID_PRINT) return OLECMDERR_E_NOTSUPPORTED;
  char device[256];
  spl_get_profile_string("windows", "device", "", device, sizeof device);
  std::string printer(device);
  // The profile entry has the form "name,driver,port", and the part before the first comma names
  // the printer: "Office,winspool,LPT1:" gives "Office". An entry without a comma is used whole.
  printer = printer.substr(0, printer.find(','));
  SplPrinter* p = nullptr;
  if (printer.empty() || !spl_open_printer(printer.c_str(), &p)) return E_FAIL;
  // Names the print job by the title, or by the URL if there is none.
  std::u16string name = title().empty() ? url_ : title();
  // The top document is printed even when the command was sent to a frame.
  std::string bytes = wchar16_to_utf8(page_->top()->printable_text());
  // The calls stop at the first that fails. The printer is closed afterwards in either case.
  bool ok = spl_start_doc(p, wchar16_to_utf8(name).c_str(), "TEXT") && spl_start_page(p) &&
            spl_write(p, bytes.data(), static_cast<int64_t>(bytes.size()), nullptr) && spl_end_page(p) &&
            spl_end_doc(p);
  spl_close_printer(p);
  return ok ? S_OK : E_FAIL;
}

// ---- Page ------------------------------------------------------------------------
Page* Page::make(Control* control, std::u16string url, std::string_view bytes) {
  auto* p = new Page();
  p->control_ = control;
  // The page and its frames share one size limit. If it were 1000 bytes and the page took 400, the
  // frames could take 600; a first frame of 250 would leave 350 for the rest.
  size_t budget = kWebMaxPageBytes > bytes.size() ? kWebMaxPageBytes - bytes.size() : 0;
  p->docs_.push_back(std::make_unique<Doc>(p, std::move(url), html_read(bytes), nullptr, nullptr));
  // Runs parallel to docs_: the top document has depth 0 and a frame one more than its parent.
  std::vector<size_t> depth{0};
  // docs_ grows inside the loop, so it is walked by index and its size is read anew. The Doc
  // pointers stay valid, since the vector holds owners and not the documents themselves.
  for (size_t k = 0; k < p->docs_.size(); ++k) {
    Doc* parent = p->docs_[k].get();
    if (depth[k] >= kMaxFrameDepth) continue;
    for (HtmlNode* n : parent->tree().elements) {
      if (n->tag != u"frame" && n->tag != u"iframe") continue;
      // docs_ also counts the top document, so the test lets in exactly kMaxFrames frames.
      if (p->docs_.size() > kMaxFrames) break;
      const std::u16string* src = n->attribute(u"src");
      std::u16string frame_url = src && !src->empty() ? resolve_url(parent->url(), *src) : u"about:blank";
      std::string frame_bytes, message;
      // A frame that cannot be loaded becomes an empty document. It keeps its place, so the
      // indexes of the frames after it do not shift.
      if (FAILED(load_url(frame_url, budget, &frame_bytes, &message))) frame_bytes.clear();
      budget -= std::min(budget, frame_bytes.size());
      p->docs_.push_back(std::make_unique<Doc>(p, frame_url, html_read(frame_bytes), parent, n));
      parent->frames().push_back(p->docs_.back().get());
      depth.push_back(depth[k] + 1);
    }
  }
  return p;
}

// The single count behind the documents, windows and elements of a page. The count is returned
// from a local because the object may be gone by then.
uint32_t Page::release() {
  uint32_t n = count_.release();
  if (n == 0) delete this;
  return n;
}

Page::~Page() {
  docs_.clear();
  if (opener_) opener_->Release();
}

// Called when the control lets go of the page. References held outside may keep it alive; with
// control_ null its links and forms no longer navigate, and its sinks are dropped.
void Page::detach() {
  control_ = nullptr;
  for (auto& d : docs_) d->clear_points();
  set_opener(nullptr);
}

void Page::set_opener(IHTMLWindow2* w) {
  // The new reference is taken before the old one is released, so setting the same window again
  // cannot destroy it in between. The field is updated first because the release may run other
  // code.
  if (w) w->AddRef();
  IHTMLWindow2* old = opener_;
  opener_ = w;
  if (old) old->Release();
}

}  // namespace webbrowser

// ---- The user ----------------------------------------------------------------------
namespace {
// Null for a null pointer or for an element that this module did not make; the callers answer
// E_INVALIDARG.
webbrowser::Element* element_of(IHTMLElement* e) { return e ? dynamic_cast<webbrowser::Element*>(e) : nullptr; }
}  // namespace

HRESULT webbrowser_user_double_click(IHTMLElement* element) {
  webbrowser::Element* e = element_of(element);
  if (!e) return E_INVALIDARG;
  e->double_click();
  return S_OK;
}

// Acts as a user who replaces the text of a field: the value is set first, so the change event and
// the onchange script both read the new text. Types that take no typing are refused.
HRESULT webbrowser_user_type(IHTMLElement* element, const char16_t* value) {
  webbrowser::Element* e = element_of(element);
  if (!e || !value || !(e->tag() == u"textarea" || e->tag() == u"input")) return E_INVALIDARG;
  std::u16string t = e->type();
  if (t == u"checkbox" || t == u"radio" || t == u"submit" || t == u"button" || t == u"image") return E_INVALIDARG;
  ComPtr<IHTMLElement> hold = ComPtr<IHTMLElement>::attach(element);
  e->set_value(webbrowser::text_of(value));
  e->fire(DISPID_HTMLELEMENTEVENTS2_ONCHANGE, u"change");
  e->run_handler(u"onchange");
  return S_OK;
}

HRESULT webbrowser_user_select(IHTMLElement* element, int32_t index) {
  webbrowser::Element* e = element_of(element);
  if (!e || e->tag() != u"select") return E_INVALIDARG;
  ComPtr<IHTMLElement> hold = ComPtr<IHTMLElement>::attach(element);
  VARIANT v = com_variant_i4(index);
  // Uses the attribute path for its range check, so -1 clears the selection and an index past the
  // end fails before an event is fired.
  HRESULT hr = e->setAttribute(u"selectedIndex", &v);
  if (FAILED(hr)) return hr;
  // Fired after the selection has changed, and also when the chosen index is the one already
  // selected.
  e->fire(DISPID_HTMLELEMENTEVENTS2_ONCHANGE, u"change");
  e->run_handler(u"onchange");
  return S_OK;
}

