/*
 * Reaches the hosting page through the browser's COM interfaces: one function finds the browser
 * behind a client site, and others take that pointer to navigate, handle the status text or run a
 * function of the page's script. They borrow the browser without releasing it and report failure
 * as false or empty text. The CAD session step goes through ControlHost instead and needs no
 * browser pointer.
 */
#include "control/bridge.h"

#include <cstring>

#include "platform/mfc/mfc.h"

namespace {

// A variant holding a BSTR of the narrow text; the caller clears it.
VARIANT text_variant(const char* text) { return com_variant_str(text ? text : ""); }

}  // namespace

IWebBrowserApp* ctl_find_host_browser(IOleClientSite* site) {
  if (!site) return nullptr;
  // Held only for this call; the browser reference that QueryService hands out is separate and
  // outlives it.
  ComPtr<IServiceProvider> sp;
  if (FAILED(site->QueryInterface(IID_IServiceProvider, sp.out_void())) || !sp) return nullptr;
  IWebBrowserApp* browser = nullptr;
  if (FAILED(sp->QueryService(SID_SWebBrowserApp, IID_IWebBrowserApp,
                              reinterpret_cast<void**>(&browser))))
    return nullptr;
  return browser;
}

bool ctl_open_link(IWebBrowserApp* browser, const char* address) {
  if (!browser || !address) return false;
  BSTR url = com_bstr_from_narrow(address);
  VARIANT flags = com_variant_i4(2);  // no history entry
  VARIANT frame = text_variant("_TOP");
  // Passed by address for both the post data and the headers; an empty variant means neither is
  // sent.
  VARIANT none;
  com_variant_init(&none);
  HRESULT hr = browser->Navigate(url, &flags, &frame, &none, &none);
  com_variant_clear(&frame);
  com_bstr_free(url);
  return SUCCEEDED(hr);
}

void ctl_set_status_text(IWebBrowserApp* browser, const char* text) {
  if (!browser) return;
  BSTR t = com_bstr_from_narrow(text ? text : "");
  browser->put_StatusText(t);
  com_bstr_free(t);
}

std::string ctl_get_status_text(IWebBrowserApp* browser) {
  if (!browser) return "";
  BSTR t = nullptr;
  if (FAILED(browser->get_StatusText(&t))) return "";
  std::string s = com_narrow_from_bstr(t);
  com_bstr_free(t);
  return s;
}

std::string ctl_call_page_function(IWebBrowserApp* browser, const char* name, const char* argument) {
  std::string answer;
  if (!browser || !name) return answer;
  ComPtr<IDispatch> doc;
  if (FAILED(browser->get_Document(doc.out())) || !doc) return answer;
  ComPtr<IHTMLDocument> html = doc.query<IHTMLDocument>(IID_IHTMLDocument);
  if (!html) return answer;
  ComPtr<IDispatch> script;
  if (FAILED(html->get_Script(script.out())) || !script) return answer;

  // The name widened character by character.
  std::u16string wide;
  // Going through unsigned char keeps bytes above 0x7F from sign-extending where char is signed:
  // 0xE9 becomes 0x00E9, not 0xFFE9.
  for (const char* p = name; *p; ++p) wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
  const OLECHAR* names[] = {wide.c_str()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(script->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id)))
    return answer;

  VARIANT arg = text_variant(argument);
  DISPPARAMS params{&arg, nullptr, 1, 0};
  VARIANT result;
  // Initialised before the call because it is cleared below even when Invoke fails.
  com_variant_init(&result);
  HRESULT hr = script->Invoke(id, GUID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params,
                              &result, nullptr);
  if (FAILED(hr)) {
    // A script error comes as the dispatch exception; anything else is a
    // failure of the call itself.
    TRACE(hr == DISP_E_EXCEPTION ? "CException Caught\n" : "COleException Caught\n");
  } else if (result.vt == VT_BSTR) {
    // Other result types, a number for instance, leave the answer empty without a trace.
    answer = com_narrow_from_bstr(result.bstrVal);
  }
  com_variant_clear(&result);
  com_variant_clear(&arg);
  return answer;
}

CadServerInfo ctl_connect_cad_session(ControlHost* host, bool cad_bridge, const char* loc_names,
                                      const char* loc_values) {
  if (cad_bridge && host) {
    host->callPageFunction("DrovikCommand", "getClientConnectorInfo");
    host->callPageFunction("DrovikCommand", "GetScript?GetDrovikZEQAdapter");
  }
  CadServerInfo info;
  // Null lists count as empty: names then become ";connectionAddr" and values ";0", so both still
  // gain one entry.
  info.names = std::string(loc_names ? loc_names : "") + ";connectionAddr";
  info.values = std::string(loc_values ? loc_values : "") + ";0";
  TRACE("Server info names: %s\n", info.names.c_str());
  return info;
}
