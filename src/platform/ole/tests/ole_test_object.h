// A drawing object of the tests: a picture of a few shapes that it keeps in
// its storage's "Contents" stream, a sheet of cells behind "Worksheets",
// verbs, extent, in-place activation, the advise connections a site
// makes and a connection point of events (kDrawingEvents). Registered as a
// class of this process by OleTestClass.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/com/com_connect.h"
#include "platform/ole/ole.h"
#include "platform/registry/registry.h"
#include "platform/win32/win32_gdi.h"
#include "testsupport/scratch_dir.h"

namespace oletest {

// Supplies an embeddable object whose reactions the tests can inspect from outside. An
// OleTestClass registers a DrawingFactory under kDrawingClass; the library then creates each
// DrawingObject through that factory, and a test reaches the newest one through last. The object
// answers the library's calls with little real work and notes them in public counters, lists and
// fields. In-place verbs depend on a client site set earlier, and a save ends with SaveCompleted,
// which clears the dirty mark. TempRegistry and set_class_default give tests a separate registry
// for lookups by name.
inline constexpr CLSID kDrawingClass = com_guid("{5D0A3F2E-1B7C-4E59-A0D8-3C6B9E2F7A11}");
inline constexpr IID kDrawingEvents = com_guid("{5D0A3F2F-1B7C-4E59-A0D8-3C6B9E2F7A11}");

// Draw() adds variant to the x coordinates of the line and to the left edge of the box, so another
// value gives another picture.
struct Shapes {
  COLORREF line = W32_RGB(255, 0, 0);
  COLORREF fill = W32_RGB(0, 0, 255);
  int variant = 0;  // moves the shapes; saved and loaded
};

// One cell range of the sheet: "Value" get and put.
class Range final : public ComObject<IDispatch> {
 public:
  // The map belongs to the drawing object, and the range does not keep that object alive, so a
  // range must not be used after its object is gone.
  Range(std::map<std::string, VARIANT>* cells, std::string name) : m_cells(cells), m_name(std::move(name)) {}
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t count, LCID, DISPID* ids) override {
    if (count < 1) return E_INVALIDARG;
    // Looks at the first name only and with exact case; -1 is the id for an unknown name.
    ids[0] = com_narrow_from_bstr(names[0], std::char_traits<char16_t>::length(names[0])) == "Value" ? 1 : -1;
    return ids[0] == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 uint32_t*) override {
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    if (flags & DISPATCH_PROPERTYPUT) {
      if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      // The first put creates the cell as a zeroed, and so empty, VARIANT; later puts replace its
      // value.
      com_variant_copy(&(*m_cells)[m_name], &params->rgvarg[0]);
      return S_OK;
    }
    if (!result) return E_POINTER;
    auto it = m_cells->find(m_name);
    // A cell nobody has written reads as an empty value with S_OK. find() is used so that reading
    // adds no cell.
    if (it == m_cells->end()) {
      com_variant_init(result);
      return S_OK;
    }
    return com_variant_copy(result, &it->second);
  }

 private:
  std::map<std::string, VARIANT>* m_cells;
  std::string m_name;
};

// Calls that need no real effect leave their trace in a member and answer S_OK. Nothing is locked,
// so an object belongs to one thread at a time.
class DrawingObject final : public ComObject<IOleEmbedding, IDataObject, IViewObjectAdvise, IPersistStorage,
                                            IRunnableObject, IPersistFileSource, IOleInPlaceObject,
                                            IConnectionPointContainer, IDispatch> {
 public:
  // Goes up in the constructor and down in the destructor, so a test can see whether all objects
  // have been released.
  static int& alive() {
    static int n = 0;
    return n;
  }
  DrawingObject() { ++alive(); }

  // ---- IOleObject / IOleEmbedding ----
  HRESULT SetClientSite(IOleClientSite* site) override {
    m_site = ComPtr<IOleClientSite>::attach(site);
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** site) override {
    *site = m_site.get();
    // The caller gets a reference of its own, or null when no site is set.
    if (*site) (*site)->AddRef();
    return S_OK;
  }
  HRESULT DoVerb(int32_t verb, IOleClientSite*, HWND parent, const RECT* pos) override {
    // Noted before any check, so a verb that fails below is in the list too.
    verbs.push_back(verb);
    m_running = true;
    if (verb == OLEIVERB_INPLACEACTIVATE || verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY) {
      auto ip = m_site.query<IOleInPlaceSite>(IID_IOleInPlaceSite);
      // A site that lacks the in-place interface or declines gives E_FAIL; the object counts as
      // running all the same.
      if (!ip || ip->CanInPlaceActivate() != S_OK) return E_FAIL;
      ip->OnInPlaceActivate();
      // Kept so that InPlaceDeactivate tells the same site, even if the client site has been
      // changed since.
      m_inPlace = ip;
      m_parent = parent;
      if (pos) lastPos = *pos;
      // Plain in-place activation stops here; the primary and UI verbs go on, in this order, to
      // activate the user interface.
      if (verb != OLEIVERB_INPLACEACTIVATE) ip->OnUIActivate();
      return S_OK;
    }
    if (verb == OLEIVERB_SHOW || verb == OLEIVERB_OPEN) {
      if (auto cs = m_site.query<IOleContainerSite>(IID_IOleContainerSite)) cs->OnShowWindow(TRUE);
      return S_OK;
    }
    if (verb == OLEIVERB_HIDE) {
      if (auto cs = m_site.query<IOleContainerSite>(IID_IOleContainerSite)) cs->OnShowWindow(FALSE);
      return S_OK;
    }
    // A verb without a branch, such as the 1 that GetVerbs offers, is noted and accepted.
    return S_OK;
  }
  // Notes the option without acting on it: nothing is saved here whatever it says.
  HRESULT Close(uint32_t option) override {
    closes.push_back(option);
    m_running = false;
    return S_OK;
  }
  HRESULT SetHostNames(const OLECHAR* app, const OLECHAR*) override {
    // A string cannot be assigned from a null pointer, so a missing name is stored as empty.
    hostApp = app ? app : u"";
    return S_OK;
  }
  HRESULT SetExtent(uint32_t, const SIZEL* size) override {
    if (!size) return E_POINTER;
    extent = *size;
    ++extentSets;
    return S_OK;
  }
  HRESULT GetExtent(uint32_t, SIZEL* size) override {
    if (!size) return E_POINTER;
    *size = extent;
    return S_OK;
  }
  HRESULT Advise(IAdviseSink* sink, uint32_t* connection) override {
    m_sink = ComPtr<IAdviseSink>::attach(sink);
    *connection = 7;
    return S_OK;
  }
  // One sink is held at a time, so the connection number is not looked at.
  HRESULT Unadvise(uint32_t) override {
    m_sink.reset();
    return S_OK;
  }
  HRESULT GetUserClassID(CLSID* clsid) override {
    *clsid = kDrawingClass;
    return S_OK;
  }
  HRESULT GetUserType(uint32_t form, BSTR* name) override {
    *name = com_bstr_from_narrow(form == USERCLASSTYPE_SHORT ? "Drawing" : "Test Drawing Object");
    return S_OK;
  }
  // The array comes from the task allocator and each name is a string of its own, all for the
  // caller to free. Number 0 is the primary verb.
  HRESULT GetVerbs(OLEVERB** out, uint32_t* count) override {
    *out = static_cast<OLEVERB*>(com_task_mem_alloc(2 * sizeof(OLEVERB)));
    (*out)[0] = {0, com_bstr_from_narrow("&Edit")};
    (*out)[1] = {1, com_bstr_from_narrow("&Open")};
    *count = 2;
    return S_OK;
  }

  // ---- IDataObject ----
  HRESULT DAdvise(FORMATETC* format, uint32_t, IAdviseSink* sink, uint32_t* connection) override {
    // Without a format the last aspect noted stays as it was.
    if (format) dataAdviseAspect = format->dwAspect;
    m_dataSink = ComPtr<IAdviseSink>::attach(sink);
    *connection = 11;
    return S_OK;
  }
  HRESULT DUnadvise(uint32_t connection) override {
    // Noted so that a test can check that the number given out by DAdvise, 11, came back.
    unadvised.push_back(connection);
    m_dataSink.reset();
    return S_OK;
  }

  // ---- IViewObject ----
  HRESULT Draw(uint32_t, int32_t, void*, void*, uintptr_t, uintptr_t hdc, const RECTL* b, const RECTL*) override {
    if (!b) return E_INVALIDARG;
    ++draws;
    const int w = b->right - b->left, h = b->bottom - b->top;
    const int shift = shapes.variant;
    HBRUSH brush = w32_create_solid_brush(shapes.fill);
    // For bounds of 100 by 50 at the origin and variant 0, the box runs from (50,25) to (90,45)
    // and the line from (10,5) to (50,25). With variant 4 the line moves right by 4 and the box
    // starts at 54, while its right edge stays at 90.
    RECT r{b->left + w / 2 + shift, b->top + h / 2, b->right - w / 10, b->bottom - h / 10};
    w32_fill_rect(hdc, &r, brush);
    w32_delete_object(brush);
    HPEN pen = w32_create_pen(PS_SOLID, 1, shapes.line);
    HGDIOBJ old = w32_select_object(hdc, pen);
    w32_move_to_ex(hdc, b->left + w / 10 + shift, b->top + h / 10, nullptr);
    w32_line_to(hdc, b->left + w / 2 + shift, b->top + h / 2);
    // The old pen goes back first, because a pen must not be deleted while it is selected.
    w32_select_object(hdc, old);
    w32_delete_object(pen);
    return S_OK;
  }
  HRESULT SetAdvise(uint32_t aspects, uint32_t, IAdviseSink* sink) override {
    viewAdviseAspect = aspects;
    m_viewSink = ComPtr<IAdviseSink>::attach(sink);
    return S_OK;
  }
  // The object's picture changed: the view sink hears of it.
  void change(int variant) {
    // The new state is in place before the sink is told, so a sink that draws at once gets the new
    // picture.
    shapes.variant = variant;
    m_dirty = true;
    if (m_viewSink) m_viewSink->OnViewChange(DVASPECT_CONTENT, -1);
  }

  // ---- IPersistStorage ----
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = kDrawingClass;
    return S_OK;
  }
  // Both answers are success codes, so callers must compare with S_OK and not test for success.
  HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
  HRESULT InitNew(IStorage*) override {
    ++initNews;
    return S_OK;
  }
  HRESULT Load(IStorage* storage) override {
    ComPtr<IStream> s;
    if (FAILED(storage->OpenStream(u"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, s.out()))) return E_FAIL;
    int32_t words[4] = {};
    uint32_t got = 0;
    s->Read(words, sizeof words, &got);
    // The byte count decides, not the result of Read. A stream shorter than 16 bytes fails here,
    // before any field has changed.
    if (got != sizeof words) return E_FAIL;
    shapes.line = static_cast<COLORREF>(words[0]);
    shapes.fill = static_cast<COLORREF>(words[1]);
    shapes.variant = words[2];
    // Undoes the packing in Save: 0x04F609EC gives 0x09EC = 2540 for cx and 0x04F6 = 1270 for cy.
    extent.cx = words[3] & 0xFFFF;
    extent.cy = (words[3] >> 16) & 0xFFFF;
    ++loads;
    return S_OK;
  }
  HRESULT Save(IStorage* storage, BOOL) override {
    ComPtr<IStream> s;
    // STGM_CREATE lets a second save replace the stream left by the first.
    HRESULT hr = storage->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, s.out());
    if (FAILED(hr)) return hr;
    // Width and height share the last word with 16 bits each, so an extent comes back unchanged
    // for values from 0 to 65535.
    const int32_t words[4] = {static_cast<int32_t>(shapes.line), static_cast<int32_t>(shapes.fill), shapes.variant,
                              (extent.cx & 0xFFFF) | ((extent.cy & 0xFFFF) << 16)};
    ++saves;
    return s->Write(words, sizeof words, nullptr);
  }
  HRESULT SaveCompleted(IStorage*) override {
    // Save leaves the mark alone; the object counts as clean once the container reports that the
    // save is complete.
    m_dirty = false;
    ++saveCompleteds;
    return S_OK;
  }
  // The object keeps no storage between calls, so it has none to let go of.
  HRESULT HandsOffStorage() override { return S_OK; }

  // ---- IRunnableObject ----
  HRESULT Run() override {
    m_running = true;
    return S_OK;
  }
  BOOL IsRunning() override { return m_running; }

  // ---- IPersistFileSource ----
  HRESULT LoadFromFile(const OLECHAR* path) override {
    // Only the path is noted; the file is not opened. The path must not be null.
    linkedFrom = path;
    return S_OK;
  }

  // ---- IOleInPlaceObject ----
  HRESULT GetWindow(HWND* hwnd) override {
    *hwnd = m_parent;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT InPlaceDeactivate() override {
    if (!m_inPlace) return S_OK;
    auto ip = m_inPlace;
    // Cleared before the site is told, so a site that calls back into this method finds nothing
    // left to do. The local copy keeps the site usable for the call.
    m_inPlace.reset();
    ip->OnInPlaceDeactivate();
    return S_OK;
  }
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(const RECT* pos, const RECT* clip) override {
    if (pos) lastPos = *pos;
    if (clip) lastClip = *clip;
    return S_OK;
  }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }

  // ---- IConnectionPointContainer ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (iid != events.iid()) return CONNECT_E_NOCONNECTION;
    events.AddRef();
    *point = &events;
    return S_OK;
  }

  // ---- IDispatch: "Worksheets"(1) answers the sheet, whose "Range"(name) a range ----
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t count, LCID, DISPID* ids) override {
    if (count < 1) return E_INVALIDARG;
    const std::string n = com_narrow_from_bstr(names[0], std::char_traits<char16_t>::length(names[0]));
    // Both names are answered by the same object, since it also plays the sheet: Worksheets(1)
    // returns the object, and Range is then asked of it.
    ids[0] = n == "Worksheets" ? 1 : n == "Range" ? 2 : -1;
    return ids[0] > 0 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* params, VARIANT* result, uint32_t*) override {
    if (!result || !params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    com_variant_init(result);
    if (id == 1) {  // the first worksheet is the object itself
      // The index must be a 32-bit integer, and sheet 1 is the only one.
      if (params->rgvarg[0].vt != VT_I4 || params->rgvarg[0].lVal != 1) return DISP_E_MEMBERNOTFOUND;
      result->vt = VT_DISPATCH;
      result->pdispVal = static_cast<IDispatch*>(this);
      // The result carries a reference that the caller gives up by clearing the variant.
      AddRef();
      return S_OK;
    }
    if (id == 2 && params->rgvarg[0].vt == VT_BSTR) {
      rangesAsked.push_back(com_narrow_from_bstr(params->rgvarg[0].bstrVal));
      result->vt = VT_DISPATCH;
      // A new object starts with one reference, which passes to the caller with the result, so
      // there is no AddRef here. The ranges share the object's cells.
      result->pdispVal = new Range(&cells, rangesAsked.back());
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  Shapes shapes;
  // Extents are in hundredths of a millimetre, so this is one inch by half an inch.
  SIZEL extent{2540, 1270};
  int extentSets = 0, draws = 0, loads = 0, saves = 0, saveCompleteds = 0, initNews = 0;
  std::vector<int32_t> verbs;
  std::vector<uint32_t> closes, unadvised;
  uint32_t dataAdviseAspect = 0, viewAdviseAspect = 0;
  std::u16string hostApp, linkedFrom;
  RECT lastPos{}, lastClip{};
  std::map<std::string, VARIANT> cells;
  std::vector<std::string> rangesAsked;
  ComConnectionPoint events{this, kDrawingEvents};

 private:
  ~DrawingObject() override {
    // A VARIANT does not free its content by itself, so strings and objects held by the cells are
    // released here.
    for (auto& c : cells) com_variant_clear(&c.second);
    --alive();
  }
  ComPtr<IOleClientSite> m_site;
  ComPtr<IOleInPlaceSite> m_inPlace;
  ComPtr<IAdviseSink> m_sink, m_dataSink, m_viewSink;
  HWND m_parent = 0;
  bool m_running = false;
  bool m_dirty = false;
};

class DrawingFactory final : public ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* o = new DrawingObject;
    last = o;
    // QueryInterface adds the caller's reference and the Release below drops the one from new. For
    // an unknown interface that Release ends the object, so the caller is left with nothing to
    // free.
    const HRESULT hr = static_cast<IOleEmbedding*>(o)->QueryInterface(iid, out);
    static_cast<IOleEmbedding*>(o)->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  // Holds no reference: read it only while somebody else keeps the object alive.
  DrawingObject* last = nullptr;
};

// A registry store of its own in a temporary folder for the scope of a test.
class TempRegistry {
 public:
  // Both members are ready when this body runs, so the variable names an existing folder. It has
  // to be set before the test's first registry call.
  TempRegistry() { setenv("ZOM_REGISTRY_DIR", m_dir.c_str(), 1); }
  ~TempRegistry() { unsetenv("ZOM_REGISTRY_DIR"); }
  // A copy would unset the variable at its end while the original is still in use.
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;
  const std::string& dir() const { return m_dir; }

 private:
  testsupport::ScratchDir m_scratch{"olereg"};
  // Must stay below m_scratch: members are initialised in the order of declaration, and this one
  // reads the other.
  std::string m_dir = m_scratch.path();
};

// Sets the default value of a key of the classes root.
inline bool set_class_default(const std::string& key, const std::string& value) {
  ZregKey k = 0;
  if (zreg_create_key(ZREG_CLASSES_ROOT, key.c_str(), 0, &k, nullptr) != ZREG_OK) return false;
  // A null name means the default value of the key. The size counts the closing null, so
  // "Test.Drawing" is stored as 13 bytes.
  const bool ok = zreg_set_value(k, nullptr, ZREG_SZ, value.c_str(), value.size() + 1) == ZREG_OK;
  zreg_close_key(k);
  return ok;
}

// Registers the drawing class for the scope of a test.
class OleTestClass {
 public:
  // The factory starts with one reference, which this object owns until its destructor.
  OleTestClass() : factory(new DrawingFactory) { ole_register_class(kDrawingClass, factory); }
  ~OleTestClass() {
    // Revoked first, so the class can no longer be asked for when the test's own reference goes.
    ole_revoke_class(kDrawingClass);
    factory->Release();
  }
  OleTestClass(const OleTestClass&) = delete;
  OleTestClass& operator=(const OleTestClass&) = delete;
  DrawingFactory* factory;
};

}  // namespace oletest
