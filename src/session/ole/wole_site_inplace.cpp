// The site's in-place site and in-place frame.
#include "session/ole/wole_site_int.h"

// ---- In-place site ----------------------------------------------------------------
HRESULT WSite::Impl::InPlaceSite::GetWindow(HWND* hwnd) {
  if (!hwnd) return E_POINTER;
  *hwnd = owner().site ? owner().site->m_parent : 0;
  return S_OK;
}

HRESULT WSite::Impl::InPlaceSite::ContextSensitiveHelp(BOOL enter) {
  Impl& impl = owner();
  if (impl.site && enter != impl.helpMode) {
    impl.helpMode = enter;
    if (impl.site->m_inPlace) impl.site->m_inPlace->ContextSensitiveHelp(enter);
  }
  return S_OK;
}

HRESULT WSite::Impl::InPlaceSite::OnInPlaceActivate() {
  WSite* s = owner().site;
  if (!s) return E_UNEXPECTED;
  s->fire(kWoleInPlaceActivate, 0, 0, 0);
  if (s->m_object)
    s->m_inPlace = ComPtr<IOleEmbedding>::attach(s->m_object.get()).query<IOleInPlaceObject>(IID_IOleInPlaceObject);
  return S_OK;
}

HRESULT WSite::Impl::InPlaceSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* pos,
                                                   RECT* clip, OLEINPLACEFRAMEINFO* info) {
  Impl& impl = owner();
  WSite* s = impl.site;
  if (!s) return E_UNEXPECTED;
  if (frame) {
    *frame = &impl.frame;
    impl.AddRef();
  }
  if (doc) *doc = nullptr;
  if (pos) *pos = s->m_pos;
  if (clip) *clip = wsite::client_rect(s->m_parent);
  if (info) {
    info->fMDIApp = FALSE;
    info->hwndFrame = s->m_parent;
    info->haccel = 0;
    info->cAccelEntries = 0;
  }
  return S_OK;
}

HRESULT WSite::Impl::InPlaceSite::OnInPlaceDeactivate() {
  Impl& impl = owner();
  WSite* s = impl.site;
  if (!s) return E_UNEXPECTED;
  s->fire(kWoleHidden, 0, 0, 0);
  if (s->m_object) s->m_object->DoVerb(OLEIVERB_DISCARDUNDOSTATE, &impl.client, s->m_parent, &s->m_pos);
  s->m_inPlace.reset();
  s->m_active.reset();
  return S_OK;
}

HRESULT WSite::Impl::InPlaceSite::DeactivateAndUndo() {
  WSite* s = owner().site;
  if (s && s->m_inPlace) s->m_inPlace->UIDeactivate();
  return S_OK;
}

HRESULT WSite::Impl::InPlaceSite::OnPosRectChange(const RECT* pos) {
  WSite* s = owner().site;
  if (s && pos) s->setPositionRect(*pos);
  return S_OK;
}

// ---- In-place frame ---------------------------------------------------------------
HRESULT WSite::Impl::InPlaceFrame::GetWindow(HWND* hwnd) {
  if (!hwnd) return E_POINTER;
  *hwnd = owner().site ? owner().site->m_parent : 0;
  return S_OK;
}

HRESULT WSite::Impl::InPlaceFrame::GetBorder(RECT* border) {
  if (!border) return E_POINTER;
  *border = wsite::client_rect(owner().site ? owner().site->m_parent : 0);
  return S_OK;
}

HRESULT WSite::Impl::InPlaceFrame::RequestBorderSpace(const RECT*) {
  WSite* s = owner().site;
  return s && s->hasModeFlag(kWoleModeNoToolSpace) ? INPLACE_E_NOTOOLSPACE : S_OK;
}

HRESULT WSite::Impl::InPlaceFrame::SetActiveObject(IOleInPlaceActiveObject* object, const OLECHAR*) {
  if (owner().site) owner().site->m_active = ComPtr<IOleInPlaceActiveObject>::attach(object);
  return S_OK;
}
