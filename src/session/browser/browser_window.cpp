#include "session/browser/browser_window.h"

BrowserWindow* browser_window_of_site(const WSite* site) {
  if (!site) return nullptr;
  for (BrowserWindow* w : browser_windows_list())
    if (w->site == site) return w;
  return nullptr;
}

ComPtr<IHTMLDocument2> browser_window_document(const BrowserWindow* window) {
  ComPtr<IHTMLDocument2> doc;
  if (!window || !window->browser) return doc;
  VARIANT v;
  com_variant_init(&v);
  if (SUCCEEDED(com_disp_call(window->browser.get(), "Document", DISPATCH_PROPERTYGET, nullptr, 0, &v)) &&
      v.vt == VT_DISPATCH && v.pdispVal)
    v.pdispVal->QueryInterface(IID_IHTMLDocument2, doc.out_void());
  com_variant_clear(&v);
  return doc;
}

bool browser_element_attribute(IHTMLElement* e, const char16_t* name, std::u16string* out) {
  VARIANT v;
  com_variant_init(&v);
  bool has = false;
  if (e && SUCCEEDED(e->getAttribute(name, &v))) {
    if (v.vt == VT_BSTR) {
      *out = v.bstrVal ? std::u16string(v.bstrVal) : std::u16string();
      has = true;
    } else if (v.vt == VT_I4) {
      const std::string n = std::to_string(v.lVal);
      out->assign(n.begin(), n.end());
      has = true;
    }
  }
  com_variant_clear(&v);
  return has;
}

std::u16string browser_element_text(IHTMLElement* e, const char16_t* name) {
  std::u16string s;
  browser_element_attribute(e, name, &s);
  return s;
}

std::u16string browser_element_tag(IHTMLElement* e) {
  BSTR tag = nullptr;
  std::u16string out;
  if (e && SUCCEEDED(e->get_tagName(&tag)) && tag) out = tag;
  com_bstr_free(tag);
  return out;
}
