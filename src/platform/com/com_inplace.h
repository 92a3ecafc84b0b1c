// In-place activation and the document host: the windows of a container
// that an object active in place talks to, and the UI handler that a
// container's client site may answer for a document object (the browser
// control asks it for context menus and the page's "window.external").
#pragma once

#include <cstdint>

#include "platform/com/com.h"
#include "platform/com/com_stream.h"
#include "platform/win32/win32.h"

using HOLEMENU = uintptr_t;

class IOleWindow : public IUnknown {
 public:
  virtual HRESULT GetWindow(HWND* hwnd) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enter) = 0;

 protected:
  ~IOleWindow() = default;
};
inline constexpr IID IID_IOleWindow = com_guid("{00000114-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IOleWindow> : ComExtends<IUnknown, IID_IOleWindow> {};

class IOleInPlaceActiveObject : public IOleWindow {
 public:
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;  // S_OK handled, S_FALSE not
  virtual HRESULT OnFrameWindowActivate(BOOL active) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL active) = 0;
  virtual HRESULT ResizeBorder(const RECT* border, IUnknown* window, BOOL frame) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;

 protected:
  ~IOleInPlaceActiveObject() = default;
};
inline constexpr IID IID_IOleInPlaceActiveObject = com_guid("{00000117-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IOleInPlaceActiveObject> : ComExtends<IOleWindow, IID_IOleInPlaceActiveObject> {};

class IOleInPlaceUIWindow : public IOleWindow {
 public:
  virtual HRESULT GetBorder(RECT* border) = 0;
  virtual HRESULT RequestBorderSpace(const RECT* widths) = 0;
  virtual HRESULT SetBorderSpace(const RECT* widths) = 0;
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* object, const OLECHAR* name) = 0;

 protected:
  ~IOleInPlaceUIWindow() = default;
};
inline constexpr IID IID_IOleInPlaceUIWindow = com_guid("{00000115-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IOleInPlaceUIWindow> : ComExtends<IOleWindow, IID_IOleInPlaceUIWindow> {};

struct OLEMENUGROUPWIDTHS {
  int32_t width[6];
};
class IOleInPlaceFrame : public IOleInPlaceUIWindow {
 public:
  virtual HRESULT InsertMenus(HMENU shared, OLEMENUGROUPWIDTHS* widths) = 0;
  virtual HRESULT SetMenu(HMENU shared, HOLEMENU descriptor, HWND object_window) = 0;
  virtual HRESULT RemoveMenus(HMENU shared) = 0;
  virtual HRESULT SetStatusText(const OLECHAR* text) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg, uint16_t id) = 0;

 protected:
  ~IOleInPlaceFrame() = default;
};
inline constexpr IID IID_IOleInPlaceFrame = com_guid("{00000116-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IOleInPlaceFrame> : ComExtends<IOleInPlaceUIWindow, IID_IOleInPlaceFrame> {};

// The client site handed to IOleObject::SetClientSite may answer this.
class IDocHostUIHandler : public IUnknown {
 public:
  // A right click: kind (below), the point in screen coordinates, the document's command target and the element
  // clicked. S_OK: the container showed (or refused) a menu; anything else
  // lets the document show its own.
  virtual HRESULT ShowContextMenu(uint32_t kind, const POINT* point, IUnknown* command_target,
                                  IDispatch* element) = 0;
  virtual HRESULT GetHostInfo(void* info) = 0;
  virtual HRESULT ShowUI(uint32_t id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                         IOleInPlaceFrame* frame, IOleInPlaceUIWindow* doc) = 0;
  virtual HRESULT HideUI() = 0;
  virtual HRESULT UpdateUI() = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL active) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL active) = 0;
  virtual HRESULT ResizeBorder(const RECT* border, IOleInPlaceUIWindow* window, BOOL frame) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg, const GUID* group, uint32_t id) = 0;
  virtual HRESULT GetOptionKeyPath(OLECHAR** key, uint32_t reserved) = 0;
  virtual HRESULT GetDropTarget(IUnknown* target, IUnknown** replacement) = 0;
  // OUT *external: the page's "window.external", null for none.
  virtual HRESULT GetExternal(IDispatch** external) = 0;
  virtual HRESULT TranslateUrl(uint32_t reserved, const OLECHAR* url, OLECHAR** out) = 0;
  virtual HRESULT FilterDataObject(IDataObject* in, IDataObject** out) = 0;

 protected:
  ~IDocHostUIHandler() = default;
};
inline constexpr IID IID_IDocHostUIHandler = com_guid("{BD3F23C0-D43E-11CF-893B-00AA00BDCE1A}");
template <>
struct ComInterface<IDocHostUIHandler> : ComExtends<IUnknown, IID_IDocHostUIHandler> {};

// A handler for containers that answer only what the browser control asks
// (ShowContextMenu and GetExternal): every other call answers E_NOTIMPL.
class ComDocHostUIBase : public IDocHostUIHandler {
 public:
  using com_interface = IDocHostUIHandler;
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
  ~ComDocHostUIBase() = default;
};
constexpr uint32_t CONTEXT_MENU_DEFAULT = 0;
constexpr uint32_t CONTEXT_MENU_IMAGE = 1;
constexpr uint32_t CONTEXT_MENU_CONTROL = 2;
constexpr uint32_t CONTEXT_MENU_TABLE = 3;
constexpr uint32_t CONTEXT_MENU_TEXTSELECT = 4;
constexpr uint32_t CONTEXT_MENU_ANCHOR = 5;
