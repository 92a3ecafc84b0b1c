// A document host UI handler for test sites: the calls a document object
// of the tests never makes answer E_NOTIMPL, so a site writes only
// ShowContextMenu and GetExternal, the two the browser control asks.
#pragma once

#include "platform/com/com_inplace.h"

class ComTestDocHostUI : public IDocHostUIHandler {
 public:
  HRESULT GetHostInfo(void*) override { return E_NOTIMPL; }
  HRESULT ShowUI(uint32_t, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                 IOleInPlaceUIWindow*) override {
    return E_NOTIMPL;
  }
  HRESULT HideUI() override { return E_NOTIMPL; }
  HRESULT UpdateUI() override { return E_NOTIMPL; }
  HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
  HRESULT OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*, const GUID*, uint32_t) override { return E_NOTIMPL; }
  HRESULT GetOptionKeyPath(OLECHAR** key, uint32_t) override {
    if (key) *key = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDropTarget(IUnknown*, IUnknown** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT TranslateUrl(uint32_t, const OLECHAR*, OLECHAR** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

 protected:
  ~ComTestDocHostUI() = default;
};
