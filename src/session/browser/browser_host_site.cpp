// The browser host's site side: the OLE container site that holds the
// web-browser control, and the embedding the site needs of the control.
#include <mutex>

#include "session/browser/browser_host_int.h"
#include "session/ole/wole_site.h"

namespace bhost {

namespace {

constexpr const char16_t* kProgId = u"Shell.Explorer";

// The control answers automation, its events and the few object calls a
// container makes; the site also speaks the embedding calls (extent, host
// names, advise, class and verbs). This object adds those around one
// control and hands every other interface to the control itself.
class EmbeddedControl final : public ComObject<IOleEmbedding> {
 public:
  EmbeddedControl(ComPtr<IUnknown> control, const CLSID& clsid) : control_(std::move(control)), clsid_(clsid) {
    control_->QueryInterface(IID_IOleObject, object_.out_void());
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    const HRESULT hr = ComObject::QueryInterface(iid, out);
    return hr == E_NOINTERFACE ? control_->QueryInterface(iid, out) : hr;
  }

  // The control gets a client site of its own that forwards to the
  // container's: what it asks (context menus, the external object, log-in
  // services) reaches the container site.
  HRESULT SetClientSite(IOleClientSite* site) override {
    container_ = ComPtr<IOleClientSite>::attach(site);
    controlSite_ = site ? ComPtr<IOleClientSite>::adopt(make_control_site(site)) : ComPtr<IOleClientSite>();
    return object_ ? object_->SetClientSite(controlSite_.get()) : E_UNEXPECTED;
  }
  HRESULT GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = container_.get();
    if (*site) (*site)->AddRef();
    return S_OK;
  }
  HRESULT DoVerb(int32_t verb, IOleClientSite*, HWND parent, const RECT* pos) override {
    return object_ ? object_->DoVerb(verb, controlSite_.get(), parent, pos) : E_UNEXPECTED;
  }
  HRESULT Close(uint32_t option) override {
    HRESULT hr = object_ ? object_->Close(option) : S_OK;
    controlSite_.reset();
    return hr;
  }
  HRESULT SetHostNames(const OLECHAR*, const OLECHAR*) override { return S_OK; }
  HRESULT SetExtent(uint32_t, const SIZEL* size) override {
    if (!size) return E_POINTER;
    extent_ = *size;
    return S_OK;
  }
  HRESULT GetExtent(uint32_t, SIZEL* size) override {
    if (!size) return E_POINTER;
    *size = extent_;
    return S_OK;
  }
  // The control tells its container nothing through advise sinks.
  HRESULT Advise(IAdviseSink*, uint32_t* connection) override {
    if (connection) *connection = 1;
    return S_OK;
  }
  HRESULT Unadvise(uint32_t) override { return S_OK; }
  HRESULT GetUserClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
  }
  HRESULT GetUserType(uint32_t, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = com_bstr_alloc(u"Web Browser");
    return S_OK;
  }
  HRESULT GetVerbs(OLEVERB** verbs, uint32_t* count) override {
    if (verbs) *verbs = nullptr;
    if (count) *count = 0;
    return S_OK;
  }

 private:
  ~EmbeddedControl() override = default;
  ComPtr<IUnknown> control_;
  ComPtr<IOleObject> object_;
  ComPtr<IOleClientSite> container_;
  ComPtr<IOleClientSite> controlSite_;
  CLSID clsid_;
  SIZEL extent_{0, 0};
};

// The class the ole layer makes for the control's class id: the control
// from the com registry, with the embedding around it. One per process,
// never freed (the ole layer's class table keeps it).
class EmbeddedControlFactory final : public ComUncountedObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<IUnknown> control;
    HRESULT hr = com_create_instance(clsid, nullptr, IID_IUnknown, control.out_void());
    if (FAILED(hr)) return hr;
    auto* made = new EmbeddedControl(std::move(control), clsid);
    hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  CLSID clsid{};
};
EmbeddedControlFactory g_factory;

// The embedding is offered once per process, for the class the program id
// names when the first browser site is made.
void offer_embedding() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (FAILED(com_clsid_from_progid("Shell.Explorer", &g_factory.clsid))) return;
    ole_register_class(g_factory.clsid, &g_factory);  // a class already there stays
  });
}

int site_event(WSite* site, WoleSiteEvent* event, uintptr_t, uintptr_t) {
  if (!event || (event->kind != kWoleInvoke && event->kind != kWoleContextMenu)) return 0;
  if (on_site_event(site, event->kind, event->value1, event->value2, event->value3)) event->notHandled = 0;
  return 0;
}

}  // namespace

WaitCursor::WaitCursor() : cursor_(new OleWaitCursor()) {}
WaitCursor::~WaitCursor() { delete static_cast<OleWaitCursor*>(cursor_); }

WSite* site_create() {
  offer_embedding();
  WSite* site = WSite::createByProgId(kProgId);
  if (site) site->addEventCallback(site_event, reinterpret_cast<uintptr_t>(site), 0);
  return site;
}

void site_set_editing(WSite* site) { site->setModeFlags(kWoleModeEditing); }

void site_place(WSite* site, HWND parent, const RECT& rect) {
  site->setParentWindow(parent);
  site->setPositionRect(rect);
}

void site_set_rect(WSite* site, const RECT& rect) { site->setPositionRect(rect); }

void site_set_user_agent(WSite* site, const wchar16* text) { site->setUserAgent(text); }

void site_show(WSite* site) { site->show(true); }

ComPtr<IDispatch> site_browser(WSite* site) { return ComPtr<IDispatch>::adopt(site->webBrowser()); }

ComPtr<IDispatch> site_dispatch(WSite* site) {
  ComPtr<IDispatch> d;
  ComPtr<IOleClientSite> client;
  if (site->object() && SUCCEEDED(site->object()->GetClientSite(client.out())) && client)
    client->QueryInterface(IID_IDispatch, d.out_void());
  return d;
}

void site_set_service(WSite* site, IServiceProvider* provider) {
  site->setServiceProvider(provider);  // the site adds a reference of its own
  if (provider) provider->Release();
}

int site_translate_accelerator(WSite* site, MSG* msg) { return site->translateAccelerator(msg); }

void site_release(WSite* site) {
  site->removeEventCallback(site_event, static_cast<uintptr_t>(-1));
  site->release();
}

HRESULT container_context_menu(IOleClientSite* container, uint32_t kind, POINT* point, IUnknown* target) {
  ComPtr<IDocHostUIHandler> ui;
  if (container) container->QueryInterface(IID_IDocHostUIHandler, ui.out_void());
  return ui ? ui->ShowContextMenu(kind, point, target, nullptr) : S_FALSE;
}

}  // namespace bhost
