/*
 * Plays the page side of a hosted control and records what the control asks for. create makes the
 * control, gives it the site and loads the parameters from a bag; activate and draw then drive it,
 * and destroy takes it down. The control's requests run the other way, from Site to Browser to
 * Document to Script. Those objects are made on demand and keep no state but a plain pointer to
 * the container, where the settings, script functions and recorded calls live, so the container
 * must outlive them.
 */
#include "platform/com/com_container.h"

#include <strings.h>

#include <cstring>

#include "basictk/life/zom_life.h"
#include "basictk/baselib/ziz_text.h"

// ---- Property bag ------------------------------------------------------------
namespace {
// Names compare without regard to ASCII case (the C locale).
bool iequal(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }
}  // namespace

ComPtr<ComParamBag> ComParamBag::make(std::vector<std::pair<std::string, std::string>> params) {
  auto* bag = new ComParamBag();
  bag->params_ = std::move(params);
  // The new object already carries one reference; adopt takes it over instead of adding a second.
  return ComPtr<ComParamBag>::adopt(bag);
}

const std::string* ComParamBag::find(const std::string& name) const {
  for (auto& p : params_)
    if (iequal(p.first, name)) return &p.second;
  return nullptr;
}

HRESULT ComParamBag::Read(const OLECHAR* name, VARIANT* value, IErrorLog*) {
  if (!name || !value) return E_POINTER;
  const std::string* text = find(wchar16_to_narrow(name));
  if (!text) return E_INVALIDARG;
  VARIANT v = com_variant_str(text->c_str());
  if (!v.bstrVal) return E_OUTOFMEMORY;
  // The type the caller left in value picks the conversion: VT_EMPTY gets the text as it is, while
  // VT_I4 turns "12" into the number 12.
  VARTYPE want = value->vt == VT_EMPTY ? VT_BSTR : value->vt;
  HRESULT hr = com_variant_change_type(value, &v, want);
  com_variant_clear(&v);
  return hr;
}

HRESULT ComParamBag::Write(const OLECHAR* name, VARIANT* value) {
  if (!name || !value) return E_POINTER;
  VARIANT t;
  com_variant_init(&t);
  // Converting into a separate variant leaves the caller's value alone, and a value with no text
  // form fails before the bag changes.
  HRESULT hr = com_variant_change_type(&t, value, VT_BSTR);
  if (FAILED(hr)) return hr;
  std::string key = wchar16_to_narrow(name), text = com_narrow_from_bstr(t.bstrVal);
  com_variant_clear(&t);
  for (auto& p : params_)
    if (iequal(p.first, key)) {
      // Just the text is replaced, so the entry keeps its place and the spelling of its first
      // write.
      p.second = text;
      return S_OK;
    }
  params_.emplace_back(key, text);
  return S_OK;
}

// ---- Script, document, browser, site ------------------------------------------
// Each is a counted object owned by the site; the container outlives them
// (destroy releases the control before the site goes).

// A dispatch object answering IUnknown, IDispatch and its own interface;
// it names no members of its own, and its last release deletes it.
template <class Interface>
class CountedDispatch : public ComObject<Interface> {
 public:
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, uint32_t*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  ~CountedDispatch() override = default;
};

class ComTestContainer::Script final : public CountedDispatch<IDispatch> {
 public:
  explicit Script(ComTestContainer* c) : c_(c) {}
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t count, LCID,
                        DISPID* ids) override {
    if (!names || !ids || count != 1) return E_INVALIDARG;
    std::string name = wchar16_to_narrow(names[0]);
    auto& fns = c_->functions_;
    for (size_t i = 0; i < fns.size(); ++i)
      if (fns[i].first == name) {  // script names are case-sensitive
        // Ids are the index plus one, because 0 is the default member in COM and negative ids are
        // reserved. Functions are only appended, so an id handed out earlier stays valid.
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 uint32_t*) override {
    auto& fns = c_->functions_;
    // With two functions registered, ids 1 and 2 pass; testing below 1 first keeps negative ids
    // away from the unsigned cast.
    if (id < 1 || static_cast<size_t>(id) > fns.size()) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    ComScriptCall call{fns[id - 1].first, {}};
    uint32_t n = params ? params->cArgs : 0;
    for (uint32_t i = 0; i < n; ++i) {
      VARIANT t;
      com_variant_init(&t);
      // DISPPARAMS holds arguments last to first: with n = 3, i = 0 reads rgvarg[2], the script's
      // first argument. An argument with no text form ends the call before it is recorded.
      if (FAILED(com_variant_change_type(&t, &params->rgvarg[n - 1 - i], VT_BSTR)))
        return DISP_E_TYPEMISMATCH;
      call.args.push_back(com_narrow_from_bstr(t.bstrVal));
      com_variant_clear(&t);
    }
    // Recorded before the function runs, so a call that ends in a script error is listed too.
    c_->script_calls_.push_back(call);
    const char* answer = fns[id - 1].second(call.args);
    if (!answer) return DISP_E_EXCEPTION;
    if (result) *result = com_variant_str(answer);
    return S_OK;
  }

 private:
  ~Script() override = default;
  ComTestContainer* c_;
};

class ComTestContainer::Document final : public CountedDispatch<IHTMLDocument> {
 public:
  explicit Document(ComTestContainer* c) : c_(c) {}
  // Every request makes a new Script whose first reference goes to the caller. Ids agree between
  // them because the function list is the container's.
  HRESULT get_Script(IDispatch** script) override {
    if (!script) return E_POINTER;
    *script = new Script(c_);
    return S_OK;
  }

 private:
  ~Document() override = default;
  ComTestContainer* c_;
};

class ComTestContainer::Browser final : public CountedDispatch<IWebBrowserApp> {
 public:
  explicit Browser(ComTestContainer* c) : c_(c) {}
  HRESULT Navigate(BSTR url, const VARIANT* flags, const VARIANT* frame, const VARIANT*,
                   const VARIANT*) override {
    ComNavigation n{com_narrow_from_bstr(url), 0, {}};
    VARIANT t;
    com_variant_init(&t);
    // Absent or unconvertible flags stay 0, and the frame name likewise stays empty. The number
    // left in t owns no memory, so t can be reused without clearing.
    if (flags && SUCCEEDED(com_variant_change_type(&t, flags, VT_I4))) n.flags = t.lVal;
    if (frame && SUCCEEDED(com_variant_change_type(&t, frame, VT_BSTR))) {
      n.frame = com_narrow_from_bstr(t.bstrVal);
      com_variant_clear(&t);
    }
    // The request is recorded whatever answer is set, so refused navigations appear as well.
    c_->navigations_.push_back(n);
    return c_->navigate_result_;
  }
  HRESULT put_StatusText(BSTR text) override {
    c_->status_ = com_narrow_from_bstr(text);
    // status_ holds the latest text for reading back, while this list keeps the whole sequence,
    // repeats included.
    c_->status_texts_.push_back(c_->status_);
    return S_OK;
  }
  HRESULT get_StatusText(BSTR* text) override {
    if (!text) return E_POINTER;
    *text = com_bstr_from_narrow(c_->status_.c_str());
    return *text ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT get_Document(IDispatch** document) override {
    if (!document) return E_POINTER;
    *document = c_->has_document_ ? new Document(c_) : nullptr;
    return *document ? S_OK : E_FAIL;
  }

 private:
  ~Browser() override = default;
  ComTestContainer* c_;
};

class ComTestContainer::Site final : public ComObject<IOleClientSite, IServiceProvider> {
 public:
  explicit Site(ComTestContainer* c) : c_(c) {}
  HRESULT SaveObject() override { return S_OK; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT QueryService(REFGUID service, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (service != SID_SWebBrowserApp || !c_->has_browser_) return E_NOINTERFACE;
    auto* b = new Browser(c_);
    HRESULT hr = b->QueryInterface(iid, object);
    // QueryInterface took its own reference on success, so this drops the one from creation; if
    // iid was not supported, it deletes the browser.
    b->Release();
    return hr;
  }

 private:
  ~Site() override = default;
  ComTestContainer* c_;
};

// ---- The container ------------------------------------------------------------------
namespace {
constexpr const char* kFrameClass = "ComTestContainerFrame";
LRESULT frame_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return w32_def_window_proc(h, m, w, l); }
}  // namespace

ComTestContainer::ComTestContainer() { site_ = new Site(this); }

ComTestContainer::~ComTestContainer() {
  // The control goes first because it may still call the site while closing. The frame goes last,
  // as the control was activated inside it.
  destroy();
  site_->Release();
  if (frame_) w32_destroy_window(frame_);
}

HRESULT ComTestContainer::create(REFCLSID clsid,
                                 std::vector<std::pair<std::string, std::string>> params) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  // A repeated create replaces the previous control; recorded calls and script functions stay.
  destroy();
  HRESULT hr = com_create_instance(clsid, nullptr, IID_IUnknown, control_.out_void());
  if (FAILED(hr)) return hr;
  auto ole = control_.query<IOleObject>(IID_IOleObject);
  if (ole) ole->SetClientSite(site_);
  auto persist = control_.query<IPersistPropertyBag>(IID_IPersistPropertyBag);
  // On this failure, or a failing Load, the new control stays in control_ until the next create or
  // destroy.
  if (!persist) return E_NOINTERFACE;
  auto bag = ComParamBag::make(std::move(params));
  return persist->Load(bag.get(), nullptr);
}

HRESULT ComTestContainer::activate(int width, int height) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  auto ole = control_.query<IOleObject>(IID_IOleObject);
  if (!ole) return E_NOINTERFACE;
  // The frame is made once and keeps its first size; later activations pass just a new rectangle.
  if (!frame_) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = frame_proc;
    wc.lpszClassName = kFrameClass;
    WNDCLASSA have{};
    // The window class outlives a single container, so a second one finds it registered and skips
    // this.
    if (!w32_get_class_info(0, kFrameClass, &have)) w32_register_class(&wc);
    frame_ = w32_create_window_ex(0, kFrameClass, "page", WS_OVERLAPPED | WS_VISIBLE, 0, 0, width,
                                  height, 0, 0, 0, nullptr);
    if (!frame_) return E_FAIL;
  }
  RECT pos{0, 0, width, height};
  return ole->DoVerb(OLEIVERB_INPLACEACTIVATE, site_, frame_, &pos);
}

HRESULT ComTestContainer::draw(int width, int height, std::vector<uint32_t>* pixels) {
  auto view = control_.query<IViewObject>(IID_IViewObject);
  if (!view) return E_NOINTERFACE;
  HDC dc = w32_create_compatible_dc(0);
  // The bitmap is matched to the screen because a fresh memory context holds a monochrome one, and
  // matching that would lose colour.
  HBITMAP bm = w32_create_compatible_bitmap(w32_get_dc(0), width, height);  // colour
  HGDIOBJ old = w32_select_object(dc, bm);
  RECTL bounds{0, 0, width, height};
  HRESULT hr = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, 0, dc, &bounds, nullptr);
  // The bitmap must leave the context before it is read and deleted, since GDI does not delete a
  // selected bitmap.
  w32_select_object(dc, old);
  int w = 0, h = 0;
  // Pixels are read even when Draw failed; hr still reports the failure.
  if (pixels) w32_read_bitmap(bm, pixels, &w, &h);
  w32_delete_object(bm);
  w32_delete_dc(dc);
  return hr;
}

HRESULT ComTestContainer::stop() {
  auto target = control_.query<IOleCommandTarget>(IID_IOleCommandTarget);
  if (!target) return E_NOINTERFACE;
  return target->Exec(nullptr, OLECMDID_STOP, 0, nullptr, nullptr);
}

void ComTestContainer::destroy() {
  if (!control_) return;
  auto ole = control_.query<IOleObject>(IID_IOleObject);
  if (ole) {
    // Close runs while the site is still set, so the control can reach its container during
    // shutdown. Clearing the site then makes the control let go of it before the last references
    // are dropped here.
    ole->Close(0);
    ole->SetClientSite(nullptr);
  }
  ole.reset();
  control_.reset();
}

ComPtr<IDispatch> ComTestContainer::dispatch() const { return control_.query<IDispatch>(IID_IDispatch); }

HRESULT ComTestContainer::call(const char* name, uint16_t flags, std::vector<VARIANT> args,
                               VARIANT* result) {
  auto d = dispatch();
  if (!d) return E_NOINTERFACE;
  HRESULT hr = com_disp_call(d.get(), name, flags, args.data(), static_cast<uint32_t>(args.size()), result);
  // This frees strings and references held by the arguments, so after the call the caller must not
  // clear its own copies.
  for (auto& a : args) com_variant_clear(&a);
  return hr;
}

void ComTestContainer::add_script_function(const std::string& name, ScriptFunction fn) {
  // Duplicates are not rejected: lookup runs from the front, so the first function under a name
  // answers.
  functions_.emplace_back(name, std::move(fn));
}
