/*
 * Moves a control's properties to and from a property bag and implements the control base that
 * containers drive through COM. Load, Save and a reset all run the one virtual DoPropExchange; the
 * mode of the CPropExchange passed in decides whether each PX_ call reads, writes or falls back to
 * a default. Calls by name or id go through the derived class's dispatch table to OnInvoke, and
 * both window painting and view-object drawing end in OnDraw. The size in cx_ and cy_ is shared by
 * activation, window sizing and the stored extent. One reference count serves all interfaces, and
 * its end runs OnFinalRelease.
 */
#include "platform/mfc/mfc_int.h"

// ---- Property exchange --------------------------------------------------------------
namespace {
// The wide name lives only for the call and is freed whatever the bag answers. The caller sets
// v->vt beforehand to tell the bag which type it wants.
HRESULT bag_read(IPropertyBag* bag, const char* name, VARIANT* v) {
  BSTR wide = com_bstr_from_narrow(name);
  if (!wide) return E_OUTOFMEMORY;
  HRESULT hr = bag->Read(wide, v, nullptr);
  com_bstr_free(wide);
  return hr;
}
HRESULT bag_write(IPropertyBag* bag, const char* name, VARIANT* v) {
  BSTR wide = com_bstr_from_narrow(name);
  if (!wide) return E_OUTOFMEMORY;
  HRESULT hr = bag->Write(wide, v);
  com_bstr_free(wide);
  return hr;
}
}  // namespace

// FALSE in reset mode is what makes defaults work: the PX_ helpers treat it like an absent value
// and take their default.
BOOL CPropExchange::Exchange(const char* name, VARTYPE vt, VARIANT* value) {
  if (mode_ == Mode::Reset || !bag_) return FALSE;
  if (mode_ == Mode::Save) return SUCCEEDED(bag_write(bag_, name, value));
  // Reads into a local, so a failed read leaves *value as it was. On success the old content is
  // cleared first and the new one, including any string it owns, passes to the caller.
  VARIANT v;
  com_variant_init(&v);
  v.vt = vt;
  if (FAILED(bag_read(bag_, name, &v))) return FALSE;
  com_variant_clear(value);
  *value = v;
  return TRUE;
}

BOOL CPropExchange::ExchangeVersion(uint32_t& version, uint32_t default_version, BOOL) {
  if (mode_ == Mode::Save) {
    // The version travels as a signed 32-bit value; the casts keep its bits, so 1.2, stored as
    // 0x00010002, comes back unchanged.
    VARIANT v = com_variant_i4(static_cast<int32_t>(version));
    version_ = version;
    return Exchange("_Version", VT_I4, &v);
  }
  VARIANT v;
  com_variant_init(&v);
  // A reset skips the bag and takes the default. Loading answers TRUE even when nothing was
  // stored, since the default is then a valid version.
  if (mode_ == Mode::Load && Exchange("_Version", VT_I4, &v))
    version = static_cast<uint32_t>(v.lVal);
  else
    version = default_version;
  version_ = version;
  return TRUE;
}

namespace {
// When loading, FALSE means that no stored value was used, not that the exchange broke. A null def
// then leaves value unchanged.
BOOL px_string(CPropExchange* px, const char* name, std::string& value, const std::string* def) {
  VARIANT v;
  com_variant_init(&v);
  if (!px->IsLoading()) {
    v = com_variant_str(value.c_str());
    BOOL ok = px->Exchange(name, VT_BSTR, &v);
    // The string made for the bag is still owned here, so it is cleared whether or not the write
    // succeeded.
    com_variant_clear(&v);
    return ok;
  }
  if (px->Exchange(name, VT_BSTR, &v)) {
    value = com_narrow_from_bstr(v.bstrVal);
    com_variant_clear(&v);
    return TRUE;
  }
  if (def) value = *def;
  return FALSE;
}

// Handles the types BOOL, short and long, whose variants own no memory, so unlike px_string
// nothing needs clearing.
template <class T>
BOOL px_number(CPropExchange* px, const char* name, T& value, VARTYPE vt, const T* def) {
  VARIANT v;
  com_variant_init(&v);
  if (!px->IsLoading()) {
    v = vt == VT_BOOL ? com_variant_bool(value != 0)
        : vt == VT_I2 ? com_variant_i2(static_cast<int16_t>(value))
                      : com_variant_i4(static_cast<int32_t>(value));
    return px->Exchange(name, vt, &v);
  }
  if (px->Exchange(name, vt, &v)) {
    // Any nonzero boolVal loads as 1, so a BOOL of 5 that was saved comes back as 1.
    value = vt == VT_BOOL ? static_cast<T>(v.boolVal != 0)
            : vt == VT_I2 ? static_cast<T>(v.iVal)
                          : static_cast<T>(v.lVal);
    return TRUE;
  }
  if (def) value = *def;
  return FALSE;
}
}  // namespace

BOOL PX_String(CPropExchange* px, const char* name, std::string& value) {
  return px_string(px, name, value, nullptr);
}
BOOL PX_String(CPropExchange* px, const char* name, std::string& value, const std::string& def) {
  return px_string(px, name, value, &def);
}
BOOL PX_Bool(CPropExchange* px, const char* name, BOOL& value) {
  return px_number<BOOL>(px, name, value, VT_BOOL, nullptr);
}
BOOL PX_Bool(CPropExchange* px, const char* name, BOOL& value, BOOL def) {
  return px_number<BOOL>(px, name, value, VT_BOOL, &def);
}
BOOL PX_Short(CPropExchange* px, const char* name, int16_t& value, int16_t def) {
  return px_number<int16_t>(px, name, value, VT_I2, &def);
}
BOOL PX_Long(CPropExchange* px, const char* name, int32_t& value, int32_t def) {
  return px_number<int32_t>(px, name, value, VT_I4, &def);
}

// ---- COleControl ------------------------------------------------------------------------
namespace {
const ComDispTable kEmptyTable{nullptr, 0};
}

// Paired with the unlock in the destructor: every live control adds to the module's count, which
// the unload check reads.
COleControl::COleControl() { AfxOleLockApp(); }

COleControl::~COleControl() {
  if (site_) site_->Release();
  site_ = nullptr;
  AfxOleUnlockApp();
}

// The control's own dispatch id is its IDispatch; the later view-object
// ids are the one view object it has.
HRESULT COleControl::QueryInterface(REFIID iid, void** object) {
  // dispatch_iid_ stays GUID_NULL until InitializeIIDs sets it; without the second test a query
  // for the null id would be answered as IDispatch.
  const bool own_dispatch = iid == dispatch_iid_ && iid != GUID_NULL;
  const bool view = iid == IID_IViewObject2 || iid == IID_IViewObjectEx;
  return com_query_interfaces(own_dispatch ? IID_IDispatch : view ? IID_IViewObject : iid, object,
                              static_cast<IDispatch*>(this), static_cast<IOleObject*>(this),
                              static_cast<IPersistPropertyBag*>(this), static_cast<IOleCommandTarget*>(this),
                              static_cast<IViewObject*>(this), static_cast<ISpecifyPropertyPages*>(this));
}

uint32_t COleControl::AddRef() { return count_.add(); }

uint32_t COleControl::Release() {
  uint32_t n = count_.release();
  // OnFinalRelease may delete this object, so the count is kept in a local and no member is
  // touched afterwards.
  if (n == 0) OnFinalRelease();
  return n;
}

void COleControl::OnFinalRelease() { delete this; }

const CLSID* COleControl::GetPropPageIDs(uint32_t& count) {
  count = 0;
  return nullptr;
}

HRESULT COleControl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  // The output is emptied first, so a control without pages, or a failed allocation, leaves a
  // valid empty list.
  pages->cElems = 0;
  pages->pElems = nullptr;
  uint32_t count = 0;
  const CLSID* ids = GetPropPageIDs(count);
  if (!ids || count == 0) return S_OK;
  // The array comes from the task allocator because the caller takes it over and frees it there.
  auto* out = static_cast<GUID*>(com_task_mem_alloc(sizeof(GUID) * count));
  if (!out) return E_OUTOFMEMORY;
  for (uint32_t i = 0; i < count; ++i) out[i] = ids[i];
  pages->cElems = count;
  pages->pElems = out;
  return S_OK;
}

void COleControl::InitializeIIDs(const IID* dispatch, const IID* events) {
  dispatch_iid_ = dispatch ? *dispatch : GUID_NULL;
  events_iid_ = events ? *events : GUID_NULL;
}

const ComDispTable& COleControl::GetDispatchTable() const { return kEmptyTable; }

HRESULT COleControl::OnInvoke(const ComDispMember&, uint16_t, VARIANT*, VARIANT*) {
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT COleControl::GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t count, LCID,
                                   DISPID* ids) {
  return com_disp_get_ids(GetDispatchTable(), names, count, ids);
}

HRESULT COleControl::Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params,
                            VARIANT* result, uint32_t* arg_err) {
  const ComDispMember* m = nullptr;
  VARIANT args[4];
  HRESULT hr = com_disp_prepare(GetDispatchTable(), id, flags, params, &m, args, arg_err);
  if (FAILED(hr)) return hr;
  VARIANT r;
  com_variant_init(&r);
  // OnInvoke gets a real, initialised result even if the caller passed none, so overrides can
  // write to it without a null check. The converted arguments are cleared here; an override that
  // keeps one must copy it.
  hr = OnInvoke(*m, flags, args, &r);
  for (auto& a : args) com_variant_clear(&a);
  if (result)
    *result = r;
  else
    com_variant_clear(&r);
  return hr;
}

HRESULT COleControl::SetClientSite(IOleClientSite* site) {
  // AddRef comes before Release so that setting the site already held cannot drop its last
  // reference in between. A null site just gives up the old one.
  if (site) site->AddRef();
  if (site_) site_->Release();
  site_ = site;
  return S_OK;
}

HRESULT COleControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = site_;
  // The caller owns the added reference. Without a site the answer is still S_OK, with a null
  // pointer.
  if (site_) site_->AddRef();
  return S_OK;
}

HRESULT COleControl::DoVerb(int32_t verb, IOleClientSite* site, HWND parent, const RECT* pos) {
  if (verb != OLEIVERB_INPLACEACTIVATE && verb != 0 && verb != -1) return E_NOTIMPL;
  // A null site keeps the one already held; a different one replaces it.
  if (site && site != site_) SetClientSite(site);
  // Without a position the control opens at (0, 0) in its current size. A position of {10, 20,
  // 310, 170} makes that size 300 x 150.
  RECT r = pos ? *pos : RECT{0, 0, cx_, cy_};
  cx_ = r.right - r.left;
  cy_ = r.bottom - r.top;
  // Activating again moves the existing window instead of making a second one.
  if (!m_hWnd) {
    if (!CreateEx(0, "", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE | WS_CLIPCHILDREN, r, parent, 0))
      return E_FAIL;
  } else {
    MoveWindow(r);
  }
  return S_OK;
}

HRESULT COleControl::Close(uint32_t) {
  // Only the window goes; the object, its site and its properties stay.
  if (m_hWnd) DestroyWindow();
  return S_OK;
}

HRESULT COleControl::InitNew() {
  OnResetState();
  return S_OK;
}

HRESULT COleControl::Load(IPropertyBag* bag, IErrorLog*) {
  if (!bag) return E_POINTER;
  CPropExchange px(CPropExchange::Mode::Load, bag);
  // Properties missing from the bag are not an error, so the answer is S_OK whatever was found.
  // The control then counts as unmodified, as it matches what is stored.
  DoPropExchange(&px);
  modified_ = FALSE;
  return S_OK;
}

HRESULT COleControl::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  CPropExchange px(CPropExchange::Mode::Save, bag);
  DoPropExchange(&px);
  if (clear_dirty) modified_ = FALSE;
  return S_OK;
}

// The current size serves as the default, so a reset or a bag without an extent keeps it.
void COleControl::DoPropExchange(CPropExchange* px) {
  int32_t cx = cx_, cy = cy_;
  PX_Long(px, "_ExtentX", cx, cx_);
  PX_Long(px, "_ExtentY", cy, cy_);
  // Both sides must lie in 1 to 8192 or neither is taken: a stored 300 x 9000 leaves the old width
  // as well as the old height.
  if (px->IsLoading() && cx > 0 && cy > 0 && cx <= 8192 && cy <= 8192) {
    cx_ = cx;
    cy_ = cy;
  }
}

void COleControl::OnResetState() {
  // The bag may be null because Exchange tests for reset mode before it would use one. A derived
  // DoPropExchange must not expect a bag either.
  CPropExchange px(CPropExchange::Mode::Reset, nullptr);
  DoPropExchange(&px);
}

HRESULT COleControl::QueryStatus(const GUID* group, uint32_t count, OLECMD* cmds, void*) {
  return OnQueryStatus(group, count, cmds);
}

HRESULT COleControl::Exec(const GUID* group, uint32_t id, uint32_t options, VARIANT* in, VARIANT* out) {
  return OnExec(group, id, options, in, out);
}

HRESULT COleControl::OnQueryStatus(const GUID*, uint32_t, OLECMD*) { return OLECMDERR_E_NOTSUPPORTED; }

HRESULT COleControl::OnExec(const GUID*, uint32_t, uint32_t, VARIANT*, VARIANT*) {
  return OLECMDERR_E_NOTSUPPORTED;
}

HRESULT COleControl::Draw(uint32_t aspect, int32_t, void*, void*, uintptr_t, uintptr_t hdc,
                          const RECTL* bounds, const RECTL*) {
  if (aspect != DVASPECT_CONTENT) return E_NOTIMPL;
  if (!hdc || !bounds) return E_INVALIDARG;
  RECT r{bounds->left, bounds->top, bounds->right, bounds->bottom};
  CDC dc(static_cast<HDC>(hdc));
  // Set only around OnDraw, so the drawing code can tell a container's context from its own
  // window's paint.
  view_drawing_ = true;
  // The whole bounds are passed as the invalid area, whereas OnPaint passes just the rectangle the
  // paint message reports.
  OnDraw(&dc, r, r);
  view_drawing_ = false;
  // The context belongs to the caller, so dc lets go of it before its destructor runs.
  dc.Detach();
  return S_OK;
}

void COleControl::OnPaint() {
  CPaintDC dc(this);
  RECT r;
  GetClientRect(&r);
  OnDraw(&dc, r, dc.m_ps.rcPaint);
}

void COleControl::OnSize(UINT, int cx, int cy) {
  // Follows the window, so a later save stores the size last shown.
  cx_ = cx;
  cy_ = cy;
}

void COleControl::InvalidateControl() {
  // Does nothing before activation, when there is no window. FALSE asks for a repaint without
  // erasing the background.
  if (m_hWnd) Invalidate(FALSE);
}

// Sets only the remembered size, with no range check; an existing window is not resized.
void COleControl::SetInitialSize(int width, int height) {
  cx_ = width;
  cy_ = height;
}

void COleControl::GetControlSize(int* width, int* height) const {
  *width = cx_;
  *height = cy_;
}
