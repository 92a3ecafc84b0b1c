// The browser trail: recording element events as lines, replaying lines.
#include "session/browser/browser_trail.h"

#include <string>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "session/browser/browser_host.h"
#include "session/browser/browser_int.h"

namespace {

std::u16string text_of(const wchar16* s) { return s ? std::u16string(s) : std::u16string(); }

// A present "on..." handler is a script object.
ComPtr<IDispatch> handler_of(IHTMLElement* e, const char16_t* name) {
  VARIANT v;
  com_variant_init(&v);
  ComPtr<IDispatch> out;
  if (SUCCEEDED(e->getAttribute(name, &v)) && v.vt == VT_DISPATCH && v.pdispVal) out = ComPtr<IDispatch>::attach(v.pdispVal);
  com_variant_clear(&v);
  return out;
}
bool run_handler(IHTMLElement* e, const char16_t* name) {
  ComPtr<IDispatch> h = handler_of(e, name);
  if (!h) return false;
  DISPPARAMS none{};
  VARIANT result;
  com_variant_init(&result);
  const HRESULT hr = h->Invoke(0, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr);
  com_variant_clear(&result);
  return SUCCEEDED(hr);
}
ComPtr<IHTMLElement> parent_of(IHTMLElement* e) {
  ComPtr<IHTMLElement> p;
  e->get_parentElement(p.out());
  return p;
}

using Key = BrowserTrailKey;
constexpr const Key* kKeys = kBrowserTrailKeys;
constexpr std::u16string_view kDummy = kBrowserTrailDummy;

bool key_value(IHTMLElement* e, const Key& k, std::u16string* value) {
  if (!k.attribute) {
    *value = browser_element_tag(e);
    return !value->empty();
  }
  return browser_element_attribute(e, k.attribute, value) && !value->empty();
}

struct Path {
  std::u16string text;
  int kind = 2;
};

Path element_path(IHTMLElement* e) {
  Path path;
  std::u16string frames;
  ComPtr<IHTMLDocument2> doc;
  ComPtr<IHTMLWindow2> win;
  if (SUCCEEDED(e->get_document(doc.out())) && doc) doc->get_parentWindow(win.out());
  for (int depth = 0; win && depth < 16; ++depth) {
    BSTR name = nullptr;
    win->get_name(&name);
    std::u16string n = text_of(name);
    com_bstr_free(name);
    ComPtr<IHTMLElement> frame;
    win->get_frameElement(frame.out());
    if (n.empty() || !frame) break;
    frames = n + u"." + frames;
    ComPtr<IHTMLWindow2> parent;
    if (FAILED(win->get_parent(parent.out())) || parent.get() == win.get()) break;
    win = parent;
  }
  for (const Key& k : kBrowserTrailKeys) {
    std::u16string value;
    if (!key_value(e, k, &value)) continue;
    // The rank among the document's elements with this value, in order.
    int32_t mine = 0, rank = 0;
    e->get_sourceIndex(&mine);
    ComPtr<IHTMLElementCollection> all;
    int32_t n = 0;
    if (doc && SUCCEEDED(doc->get_all(all.out())) && all) all->get_length(&n);
    for (int32_t i = 0; i < n; ++i) {
      ComPtr<IHTMLElement> other;
      int32_t index = 0;
      std::u16string v;
      if (FAILED(all->item(i, other.out())) || !other || FAILED(other->get_sourceIndex(&index))) continue;
      if (index >= mine) break;
      if (key_value(other.get(), k, &v) && v == value) ++rank;
    }
    path.text = frames + k.prefix + value;
    if (value.find(u'[') != std::u16string::npos || rank > 0) path.text += browser_wide("[" + std::to_string(rank) + "]");
    path.kind = k.kind;
    return path;
  }
  path.text = frames + std::u16string(kDummy);
  path.kind = 2;
  return path;
}

void write_line(BrowserWindow* w, const std::u16string& line) { browser_trail_cb(w, line.c_str()); }

// ---- Finding elements ----
using Target = BrowserTrailPath;

ComPtr<IHTMLDocument2> frame_document(IHTMLDocument2* doc, const std::u16string& name) {
  ComPtr<IHTMLFramesCollection2> frames;
  int32_t n = 0;
  if (FAILED(doc->get_frames(frames.out())) || !frames) return {};
  frames->get_length(&n);
  for (int32_t i = n - 1; i >= 0; --i) {
    ComPtr<IHTMLWindow2> fw;
    if (FAILED(frames->item(i, fw.out())) || !fw) continue;
    BSTR b = nullptr;
    fw->get_name(&b);
    const bool match = text_of(b) == name;
    com_bstr_free(b);
    ComPtr<IHTMLDocument2> fd;
    if (match && SUCCEEDED(fw->get_document(fd.out()))) return fd;
  }
  return {};
}

ComPtr<IHTMLElement> find_once(BrowserWindow* w, const Target& t) {
  ComPtr<IHTMLDocument2> doc = browser_window_document(w);
  for (const std::u16string& name : t.frames) {
    if (!doc) return {};
    doc = frame_document(doc.get(), name);
  }
  if (!doc) return {};
  ComPtr<IHTMLElementCollection> all;
  int32_t n = 0;
  if (FAILED(doc->get_all(all.out())) || !all) return {};
  all->get_length(&n);
  int32_t seen = 0;
  for (int32_t i = 0; i < n; ++i) {
    ComPtr<IHTMLElement> e;
    std::u16string v;
    if (FAILED(all->item(i, e.out())) || !e || !key_value(e.get(), kKeys[t.key], &v) || v != t.value) continue;
    if (seen++ == t.rank) return e;
  }
  return {};
}

// Up to the attempts, waiting (messages pumped) after each failed one.
ComPtr<IHTMLElement> find_element(BrowserWindow* w, std::u16string_view path) {
  Target t;
  if (!browser_trail_parse_path(path, &t)) return {};
  for (int attempt = 0; attempt < kBrowserTrailFindAttempts && !w->destroyed; ++attempt) {
    if (ComPtr<IHTMLElement> e = find_once(w, t)) return e;
    browser_timed_wait(w, kBrowserTrailFindWaitMs, nullptr, nullptr);
  }
  return {};
}

bool starts(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

int set_attribute(BrowserWindow* w, std::u16string_view rest) {
  const size_t eq = rest.find(u'=');
  if (eq == std::u16string_view::npos) return 1;
  const size_t dot = rest.substr(0, eq).rfind(u'.');
  if (dot == std::u16string_view::npos || dot == 0) return 1;
  const std::u16string name(rest.substr(dot + 1, eq - dot - 1));
  const std::u16string value(rest.substr(eq + 1));
  ComPtr<IHTMLElement> e = find_element(w, rest.substr(0, dot));
  if (!e || w->destroyed) return -1;
  VARIANT v;
  if (name == u"selectedIndex") {
    // "first,more,...": the index, then every further option selected.
    std::vector<int32_t> indexes;
    if (!browser_trail_parse_indexes(value, &indexes)) return -1;
    v = com_variant_i4(indexes[0]);
    if (FAILED(e->setAttribute(u"selectedIndex", &v))) return -1;
    ComPtr<IHTMLSelectElement> select = e.query<IHTMLSelectElement>(IID_IHTMLSelectElement);
    for (size_t i = 1; i < indexes.size(); ++i)
      if (!select || FAILED(select->put_optionSelected(indexes[i], VARIANT_TRUE))) return -1;
  } else {
    v.vt = VT_BSTR;
    v.bstrVal = com_bstr_alloc(value.c_str());
    const HRESULT hr = e->setAttribute(name.c_str(), &v);
    com_variant_clear(&v);
    if (FAILED(hr)) return -1;
  }
  run_handler(e.get(), u"onchange");
  return 0;
}

int replay(BrowserWindow* w, const std::u16string& line) {
  const std::u16string_view l = line;
  if (starts(l, u"Gecko ")) return 0;
  if (starts(l, u"Click ")) {
    ComPtr<IHTMLElement> e = find_element(w, l.substr(6));
    if (!e || w->destroyed) return -1;
    e->click();
    return 0;
  }
  if (starts(l, u"Submit ")) {
    ComPtr<IHTMLElement> e = find_element(w, l.substr(7));
    ComPtr<IHTMLFormElement> form = e.query<IHTMLFormElement>(IID_IHTMLFormElement);
    if (!form || w->destroyed || FAILED(form->submit())) return -1;
    browser_wait_for_page(w, false);
    return 0;
  }
  if (starts(l, u"Load URL ")) {
    // A "javascript:" URL runs in the page as a followed link would.
    const std::u16string url(l.substr(9));
    browser_load(w, url.c_str(), 0);
    return 0;
  }
  if (starts(l, u"Double Click ")) {
    ComPtr<IHTMLElement> e = find_element(w, l.substr(13));
    if (!e || w->destroyed) return -1;
    return run_handler(e.get(), u"ondblclick") ? 0 : -1;
  }
  if (starts(l, u"Set Attribute ")) return set_attribute(w, l.substr(14));
  if (starts(l, u"JavaScript Record(")) {
    const std::u16string script = u"DrovikTrailPlayLine" + std::u16string(l.substr(17));
    browser_exec_script(w, script.c_str());
    return 0;
  }
  if (starts(l, u"Protocol ")) {
    const std::u16string url(l.substr(9));
    return browser_run_protocol(w, url.c_str()) ? 0 : 1;
  }
  if (starts(l, u"Wait For ")) return find_element(w, l.substr(9)) ? 0 : -1;
  if (l == u"Load Complete") {
    browser_wait_for_page(w, true);
    return 0;
  }
  return -1;
}

}  // namespace

std::u16string browser_trail_element_path(IHTMLElement* element) {
  return element ? element_path(element).text : std::u16string();
}

void browser_trail_record_click(BrowserWindow* w, IDispatch* event, int kind) {
  ComPtr<IHTMLEventObj> ev;
  if (event) event->QueryInterface(IID_IHTMLEventObj, ev.out_void());
  ComPtr<IHTMLElement> e;
  if (!w || !ev || FAILED(ev->get_srcElement(e.out())) || !e) return;
  const char16_t* handler = kind == 1 ? u"onclick" : u"ondblclick";
  for (int depth = 0; e && depth < 256; ++depth) {
    const std::u16string type = browser_element_text(e.get(), u"type");
    if (type == u"submit" || type == u"checkbox" || type == u"image") {
      write_line(w, (kind == 1 ? u"Click " : u"Double Click ") + element_path(e.get()).text);
      return;
    }
    std::u16string tag = browser_element_tag(e.get());
    if (handler_of(e.get(), handler)) {
      Path p = element_path(e.get());
      if (tag != u"A" || p.kind == 0) {
        write_line(w, (kind == 1 ? u"Click " : u"Double Click ") + p.text);
        return;
      }
    }
    ComPtr<IHTMLElement> anchor = e;
    if (tag == u"IMG") {
      ComPtr<IHTMLElement> parent = parent_of(e.get());
      if (parent && browser_element_tag(parent.get()) == u"A") {
        anchor = parent;
        tag = u"A";
      }
    }
    if (tag == u"A") {
      Path p = element_path(anchor.get());
      if (p.kind == 0) {
        write_line(w, (kind == 1 ? u"Click " : u"Double Click ") + p.text);
        return;
      }
      std::u16string href;
      if (browser_element_attribute(anchor.get(), u"href", &href) && !href.empty()) {
        write_line(w, (browser_is_protocol_url(href.c_str()) ? u"Protocol " : u"Load URL ") + href);
        return;
      }
    }
    e = parent_of(e.get());
  }
}

void browser_trail_record_change(BrowserWindow* w, IDispatch* event) {
  ComPtr<IHTMLEventObj> ev;
  if (event) event->QueryInterface(IID_IHTMLEventObj, ev.out_void());
  ComPtr<IHTMLElement> e;
  if (!w || !ev || FAILED(ev->get_srcElement(e.out())) || !e) return;
  const std::u16string tag = browser_element_tag(e.get());
  const std::u16string type = browser_element_text(e.get(), u"type");
  // Passwords never go into a trail.
  if (tag.empty() || type == u"checkbox" || type == u"password") return;
  const std::u16string path = element_path(e.get()).text;
  std::u16string line = u"Set Attribute " + path + u".";
  if (type == u"radio") {
    VARIANT v;
    com_variant_init(&v);
    e->getAttribute(u"checked", &v);
    const bool on = v.vt == VT_BOOL && v.boolVal != 0;
    com_variant_clear(&v);
    line += on ? u"checked=1" : u"checked=0";
  } else if (tag != u"SELECT") {
    std::u16string value;
    if (!browser_element_attribute(e.get(), u"value", &value)) return;
    line += u"value=" + value;
  } else {
    std::u16string index;
    if (!browser_element_attribute(e.get(), u"selectedIndex", &index)) return;
    line += u"selectedIndex=" + index;
  }
  write_line(w, line);
}

int browser_trail(BrowserWindow* window, const wchar16* line) {
  if (!window || !line) return -1;
  const std::u16string copy = line;
  // A destroy during the replay leaves the record until the end.
  BrowserWindowHold hold(window);
  const int rc = replay(window, copy);
  if (rc != 0) {
    BrowserEmbeddingAPI api{};
    browser_getEmbeddingAPI(&api);
    if (api.trail_error_cb) api.trail_error_cb(copy.c_str());
    else dbg_err_crash("browser_trail", "OOS error!");
  }
  return rc;
}
