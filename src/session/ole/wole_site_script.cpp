// The site's scripting side: its dispatch with the ambient properties, the
// document host's handler, and the sinks of the events it connects to.
#include <algorithm>
#include <string>

#include "session/ole/wole_site_int.h"

// ---- Scripting dispatch -----------------------------------------------------------
HRESULT WSite::Impl::Dispatch::GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t count, LCID,
                                             DISPID* ids) {
  if (count >= 1 && names && names[0] && std::u16string(names[0]) == u"qor") {
    if (ids) ids[0] = kWoleQorDispId;
    return S_OK;
  }
  return E_NOTIMPL;
}

HRESULT WSite::Impl::Dispatch::Invoke(DISPID id, REFIID iid, LCID, uint16_t flags, DISPPARAMS* params,
                                      VARIANT* result, uint32_t*) {
  WSite* s = owner().site;
  if (!s) return E_UNEXPECTED;
  if (iid != GUID_NULL) return E_INVALIDARG;
  if ((flags & DISPATCH_METHOD) || id == kWoleQorDispId) {
    const int notHandled = s->fire(kWoleInvoke, static_cast<uintptr_t>(static_cast<intptr_t>(id)),
                                   reinterpret_cast<uintptr_t>(params), reinterpret_cast<uintptr_t>(result));
    return notHandled ? DISP_E_MEMBERNOTFOUND : S_OK;
  }
  if ((flags & DISPATCH_PROPERTYGET) && result) {
    com_variant_init(result);
    switch (id) {
      case -5513:  // the user agent
        if (!s->m_hasUserAgent) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_BSTR;
        result->bstrVal = com_bstr_alloc_len(s->m_userAgent.data(), s->m_userAgent.size());
        return S_OK;
      case -709:  // user mode
      case -710:  // the UI is dead
      case -711:  // hatching shown
      case -712:  // grab handles shown
      case -714: {
        const bool value = id == -709 ? !s->hasModeFlag(kWoleModeEditing) : id != -710;
        result->vt = VT_BOOL;
        result->boolVal = value ? 1 : 0;
        return S_OK;
      }
      default:
        break;
    }
  }
  return DISP_E_MEMBERNOTFOUND;
}

// ---- Document host's handler ------------------------------------------------------
HRESULT WSite::Impl::DocHostUI::ShowContextMenu(uint32_t kind, const POINT* point, IUnknown* target, IDispatch*) {
  WSite* s = owner().site;
  if (!s) return S_FALSE;
  const int notHandled =
      s->fire(kWoleContextMenu, kind, reinterpret_cast<uintptr_t>(point), reinterpret_cast<uintptr_t>(target));
  return notHandled ? S_FALSE : S_OK;
}

HRESULT WSite::Impl::DocHostUI::GetExternal(IDispatch** external) {
  if (!external) return E_POINTER;
  *external = &owner().dispatch;
  owner().AddRef();
  return S_OK;
}

// ---- Event sinks ------------------------------------------------------------------
WSite::Impl::EventSink::EventSink(Impl* owner, IUnknown* from, const IID& events)
    : impl(owner), source(from), iid(events) {
  impl->AddRef();
  impl->eventSinks.push_back(this);
}

WSite::Impl::EventSink::~EventSink() {
  auto& v = impl->eventSinks;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  impl->Release();
}
