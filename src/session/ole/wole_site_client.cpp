// The site's object as a whole, and its client site, control site and
// advise sink.
#include <cstdlib>

#include "basictk/report/dbg_err.h"
#include "session/ole/wole_site_int.h"

bool wsite::debug_ole() {
  static const bool on = std::getenv("QOR_DEBUG_OLE") != nullptr;
  return on;
}

RECT wsite::client_rect(HWND hwnd) {
  RECT r{};
  if (hwnd) w32_get_client_rect(hwnd, &r);
  return r;
}

HRESULT WSite::Impl::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IServiceProvider && site && site->m_service) return site->m_service->QueryInterface(iid, out);
  return com_query_interfaces(iid, out, &client, &control, &advise, &dispatch, &inPlace, &frame, &command,
                              &docHost);
}

uint32_t WSite::Impl::Release() {
  const uint32_t left = --comRefs;
  if (left == 0 && site == nullptr) delete this;
  return left;
}

// ---- Client site ------------------------------------------------------------------
HRESULT WSite::Impl::ClientSite::SaveObject() {
  WSite* s = owner().site;
  if (!s) return E_UNEXPECTED;
  if (wsite::debug_ole()) dbg_err_info("OLE", "WSite::SaveObject()");
  if (s->fire(kWoleSaveRequest, 0, 0, 0) == 0) return S_OK;  // a callback stopped it
  return s->saveObject();
}

HRESULT WSite::Impl::ClientSite::GetMoniker(uint32_t, uint32_t, IUnknown** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT WSite::Impl::ClientSite::GetContainer(IUnknown** container) {
  if (container) *container = nullptr;
  return E_NOTIMPL;
}

HRESULT WSite::Impl::ClientSite::OnShowWindow(BOOL show) {
  WSite* s = owner().site;
  if (!s) return E_UNEXPECTED;
  if (wsite::debug_ole()) dbg_err_info("OLE", "WSite::OnShowWindow(%s)", show ? "show" : "hide");
  s->m_shown = show != 0;
  const int notHandled = s->fire(show ? kWoleShown : kWoleHidden, 0, 0, 0);
  if (!show && notHandled != 0) s->saveObject();
  return S_OK;
}

// ---- Control site -----------------------------------------------------------------
HRESULT WSite::Impl::ControlSite::GetExtendedControl(IDispatch** control) {
  if (control) *control = nullptr;
  return E_NOTIMPL;
}

HRESULT WSite::Impl::ControlSite::TransformCoords(POINTL* himetric, POINTF* container, uint32_t flags) {
  if (!himetric || !container) return E_POINTER;
  if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
    container->x = static_cast<float>(himetric->x / 10.0);
    container->y = static_cast<float>(-himetric->y / 10.0);
  } else if (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
    himetric->x = static_cast<int32_t>(container->x * 10);
    himetric->y = static_cast<int32_t>(-container->y * 10);
  }
  return S_OK;
}

// ---- Advise sink ------------------------------------------------------------------
void WSite::Impl::AdviseSink::OnDataChange(FORMATETC* format, STGMEDIUM* medium) {
  if (wsite::debug_ole())
    dbg_err_info("OLE", "WSite::OnDataChange(%p,%p,%d)", static_cast<void*>(format), static_cast<void*>(medium),
                 format ? static_cast<int>(format->cfFormat) : 0);
}

void WSite::Impl::AdviseSink::OnViewChange(uint32_t aspect, int32_t index) {
  if (wsite::debug_ole()) dbg_err_info("OLE", "WSite::OnViewChange(%x,%x)", aspect, static_cast<unsigned>(index));
  WSite* s = owner().site;
  if (s && s->m_picture) s->m_picture->filled = 0;
}
