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
