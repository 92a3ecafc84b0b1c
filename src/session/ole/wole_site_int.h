// The site's answers to its object: one class per interface, all parts
// of WSite::Impl, which gives them one identity and one count.
#pragma once

#include <vector>

#include "platform/com/com_inplace.h"
#include "platform/ole/ole.h"
#include "session/ole/wole_site.h"

namespace wsite {
bool debug_ole();  // QOR_DEBUG_OLE, read once
RECT client_rect(HWND hwnd);  // empty without a window
}  // namespace wsite

// The parts outlive the site while the object still holds references to
// them: the site detaches them when it goes (site becomes null), they
// answer E_UNEXPECTED then, and the last reference deletes them.
class WSite::Impl {
 public:
  explicit Impl(WSite* s) : site(s) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The parts' interfaces; IServiceProvider is the site's provider's.
  HRESULT QueryInterface(REFIID iid, void** out);
  uint32_t AddRef() { return ++comRefs; }
  uint32_t Release();

  class ClientSite final : public ComPart<Impl, IOleContainerSite> {
   public:
    using ComPart::ComPart;
    HRESULT SaveObject() override;
    HRESULT ShowObject() override { return S_OK; }
    HRESULT GetMoniker(uint32_t, uint32_t, IUnknown** moniker) override;
    HRESULT GetContainer(IUnknown** container) override;
    HRESULT OnShowWindow(BOOL show) override;
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  };

  class ControlSite final : public ComPart<Impl, IOleControlSite> {
   public:
    using ComPart::ComPart;
    HRESULT OnControlInfoChanged() override { return S_OK; }
    HRESULT LockInPlaceActive(BOOL) override { return S_OK; }
    HRESULT GetExtendedControl(IDispatch** control) override;
    HRESULT TransformCoords(POINTL* himetric, POINTF* container, uint32_t flags) override;
    HRESULT TranslateAccelerator(MSG*, uint32_t) override { return E_NOTIMPL; }
    HRESULT OnFocus(BOOL) override { return S_OK; }
    HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }
  };

  class AdviseSink final : public ComPart<Impl, IAdviseSink2> {
   public:
    using ComPart::ComPart;
    void OnDataChange(FORMATETC* format, STGMEDIUM* medium) override;
    void OnViewChange(uint32_t aspect, int32_t index) override;
    void OnRename(IUnknown*) override {}
    void OnSave() override {}
    void OnClose() override {}
    void OnLinkSrcChange(IUnknown*) override {}
  };

  // The scripting dispatch: "qor" calls and the ambient properties.
  class Dispatch final : public ComPart<Impl, IDispatch> {
   public:
    using ComPart::ComPart;
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID iid, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   uint32_t*) override;
  };

  class InPlaceSite final : public ComPart<Impl, IOleInPlaceSite> {
   public:
    using ComPart::ComPart;
    HRESULT GetWindow(HWND* hwnd) override;
    HRESULT ContextSensitiveHelp(BOOL enter) override;
    HRESULT CanInPlaceActivate() override { return S_OK; }
    HRESULT OnInPlaceActivate() override;
    HRESULT OnUIActivate() override { return S_OK; }
    HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* pos, RECT* clip,
                             OLEINPLACEFRAMEINFO* info) override;
    HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT OnInPlaceDeactivate() override;
    HRESULT DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT DeactivateAndUndo() override;
    HRESULT OnPosRectChange(const RECT* pos) override;
  };

  // A part of its own beside the in-place site: both are windows, and
  // their context help answers differently.
  class InPlaceFrame final : public ComPart<Impl, IOleInPlaceFrame> {
   public:
    using ComPart::ComPart;
    HRESULT GetWindow(HWND* hwnd) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT GetBorder(RECT* border) override;
    HRESULT RequestBorderSpace(const RECT*) override;
    HRESULT SetBorderSpace(const RECT*) override { return S_OK; }
    HRESULT SetActiveObject(IOleInPlaceActiveObject* object, const OLECHAR*) override;
    HRESULT InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) override { return S_OK; }
    // Our window layer has no menus: the frame's menu stays as it is.
    HRESULT SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT RemoveMenus(HMENU) override { return S_OK; }
    HRESULT SetStatusText(const OLECHAR*) override { return E_NOTIMPL; }
    HRESULT EnableModeless(BOOL) override { return S_OK; }
    HRESULT TranslateAccelerator(MSG*, uint16_t) override { return S_FALSE; }
  };

  class CommandTarget final : public ComPart<Impl, IOleCommandTarget> {
   public:
    using ComPart::ComPart;
    HRESULT QueryStatus(const GUID*, uint32_t, OLECMD*, void*) override { return OLECMDERR_E_UNKNOWNGROUP; }
    HRESULT Exec(const GUID*, uint32_t, uint32_t, VARIANT*, VARIANT*) override { return OLECMDERR_E_UNKNOWNGROUP; }
  };

  // The document host's handler, as the browser host's control site has
  // it, with the answers an OLE container gives where they differ.
  class DocHostUI final : public ComPart<Impl, ComDocHostUIBase> {
   public:
    using ComPart::ComPart;
    HRESULT ShowContextMenu(uint32_t kind, const POINT* point, IUnknown* target, IDispatch*) override;
    HRESULT GetExternal(IDispatch** external) override;
    // S_FALSE: the site shows no UI of its own, takes no keys and has no
    // option key, so the document keeps its own defaults.
    HRESULT ShowUI(uint32_t, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                   IOleInPlaceUIWindow*) override {
      return S_FALSE;
    }
    HRESULT TranslateAccelerator(MSG*, const GUID*, uint32_t) override { return S_FALSE; }
    HRESULT GetOptionKeyPath(OLECHAR** key, uint32_t) override {
      if (key) *key = nullptr;
      return S_FALSE;
    }
    // The site has no modeless windows to switch; it agrees, as its frame does.
    HRESULT EnableModeless(BOOL) override { return S_OK; }
  };

  // One connection to an event source: the source's point holds it, and it
  // hands every event to the scripting dispatch. It lives exactly as long
  // as the point keeps it, so the site knows which of its connections are
  // still made, and to which source, without holding the sources.
  class EventSink final : public ComObject<IDispatch> {
   public:
    EventSink(Impl* owner, IUnknown* from, const IID& events);
    HRESULT GetIDsOfNames(REFIID i, const OLECHAR* const* names, uint32_t count, LCID lcid, DISPID* ids) override {
      return impl->dispatch.GetIDsOfNames(i, names, count, lcid, ids);
    }
    HRESULT Invoke(DISPID id, REFIID i, LCID lcid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   uint32_t* argErr) override {
      return impl->dispatch.Invoke(id, i, lcid, flags, params, result, argErr);
    }

    Impl* impl;
    IUnknown* source;  // the source's identity, compared only
    IID iid;
    uint32_t cookie = 0;

   private:
    ~EventSink() override;
  };

  WSite* site;
  uint32_t comRefs = 0;
  BOOL helpMode = FALSE;
  std::vector<EventSink*> eventSinks;  // the live connections to event sources

  ClientSite client{this};
  ControlSite control{this};
  AdviseSink advise{this};
  Dispatch dispatch{this};
  InPlaceSite inPlace{this};
  InPlaceFrame frame{this};
  CommandTarget command{this};
  DocHostUI docHost{this};
};
