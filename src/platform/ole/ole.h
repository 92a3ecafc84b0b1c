// The ole layer: our own declarations of the compound-document calls that
// the OLE container site makes and the interfaces it talks to.
//
// Storages are trees of storages and streams kept in memory and written to
// their file in the compound-file layout (ole_cfb.h) on Commit (transacted
// mode) or at each change's release (direct mode). Objects are made by
// class id: OleCreate finds the class among the classes this process
// registered (ole_register_class), else through the com layer's registry;
// OleLoad, whose storage may come from a drawing, makes only classes this
// process registered. Links name a local regular file; the file's class is
// found by its extension in the classes root (".ext" holds a program id).
//
// The com layer's IOleObject, IOleClientSite and IViewObject carry only
// what the browser control needs; the embedding calls extend them here
// under interfaces of their own (IOleEmbedding, IOleContainerSite,
// IViewObjectAdvise). Storage elements are read and written through the
// com layer's IStream; data formats, advise sinks, the in-place windows and
// the document host's UI handler are the com layer's too (com_stream.h,
// com_inplace.h), shared with the browser control. Everything runs on the
// thread that owns the windows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/com.h"
#include "platform/com/com_inplace.h"
#include "platform/com/com_stream.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_gdi.h"

// ---- Result codes -------------------------------------------------------------
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);
constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FC);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FB);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);
constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102);
constexpr HRESULT OLE_E_NOTRUNNING = static_cast<HRESULT>(0x80040005);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003);
constexpr HRESULT OLE_E_CANT_BINDTOSOURCE = static_cast<HRESULT>(0x8004000A);
constexpr HRESULT INPLACE_E_NOTOOLSPACE = static_cast<HRESULT>(0x800401A1);
constexpr HRESULT OLECMDERR_E_UNKNOWNGROUP = static_cast<HRESULT>(0x80040104);
constexpr HRESULT MK_E_CANTOPENFILE = static_cast<HRESULT>(0x800401EA);

// ---- Storages -----------------------------------------------------------------
constexpr uint32_t STGM_READ = 0x0;
constexpr uint32_t STGM_WRITE = 0x1;
constexpr uint32_t STGM_READWRITE = 0x2;
constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x10;
constexpr uint32_t STGM_CREATE = 0x1000;
constexpr uint32_t STGM_DIRECT = 0x0;
constexpr uint32_t STGM_TRANSACTED = 0x10000;

class IStorage : public IUnknown {
 public:
  // Names of at most 31 characters, compared without regard to case.
  virtual HRESULT CreateStream(const OLECHAR* name, uint32_t mode, IStream** stream) = 0;
  virtual HRESULT OpenStream(const OLECHAR* name, uint32_t mode, IStream** stream) = 0;
  virtual HRESULT CreateStorage(const OLECHAR* name, uint32_t mode, IStorage** storage) = 0;
  virtual HRESULT OpenStorage(const OLECHAR* name, uint32_t mode, IStorage** storage) = 0;
  virtual HRESULT DestroyElement(const OLECHAR* name) = 0;
  // Writes the file (the whole tree) when this is the file's root storage.
  virtual HRESULT Commit(uint32_t flags) = 0;
  virtual HRESULT Revert() = 0;  // transacted: back to the file's last commit
  virtual HRESULT SetClass(REFCLSID clsid) = 0;
  virtual HRESULT GetClass(CLSID* clsid) = 0;
  virtual HRESULT IsDirty() = 0;  // S_OK when changed since the last commit, else S_FALSE

 protected:
  ~IStorage() = default;
};
inline constexpr IID IID_IStorage = com_guid("{0000000B-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IStorage> : ComExtends<IUnknown, IID_IStorage> {};

// A new compound file at path (STGM_CREATE replaces one that exists).
HRESULT StgCreateDocfile(const char* path, uint32_t mode, IStorage** storage);
// An existing compound file; STG_E_INVALIDHEADER for damaged bytes.
HRESULT StgOpenStorage(const char* path, uint32_t mode, IStorage** storage);
HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid);
HRESULT ReadClassStg(IStorage* storage, CLSID* clsid);

class IPersistStorage : public IUnknown {
 public:
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
  virtual HRESULT IsDirty() = 0;  // S_OK dirty, S_FALSE clean
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, BOOL same_as_load) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;

 protected:
  ~IPersistStorage() = default;
};
inline constexpr IID IID_IPersistStorage = com_guid("{0000010A-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IPersistStorage> : ComExtends<IUnknown, IID_IPersistStorage> {};

// Objects made from a file (links and the dialog's "from file") read it here.
class IPersistFileSource : public IUnknown {
 public:
  virtual HRESULT LoadFromFile(const OLECHAR* path) = 0;

 protected:
  ~IPersistFileSource() = default;
};
inline constexpr IID IID_IPersistFileSource = com_guid("{3C0E51A5-7F44-4B9A-8E15-520B6DC31904}");
template <>
struct ComInterface<IPersistFileSource> : ComExtends<IUnknown, IID_IPersistFileSource> {};

// ---- Object and container interfaces -------------------------------------------
struct SIZEL {
  int32_t cx, cy;
};
struct POINTL {
  int32_t x, y;
};
struct POINTF {
  float x, y;
};
struct OLEVERB {
  int32_t lVerb;
  BSTR name;  // freed with com_bstr_free
};

constexpr uint32_t OLECLOSE_SAVEIFDIRTY = 0;
constexpr uint32_t OLECLOSE_NOSAVE = 1;
constexpr uint32_t OLERENDER_DRAW = 1;
constexpr int32_t OLEIVERB_PRIMARY = 0;
constexpr int32_t OLEIVERB_SHOW = -1;
constexpr int32_t OLEIVERB_OPEN = -2;
constexpr int32_t OLEIVERB_HIDE = -3;
constexpr int32_t OLEIVERB_UIACTIVATE = -4;
constexpr int32_t OLEIVERB_DISCARDUNDOSTATE = -6;
constexpr uint32_t USERCLASSTYPE_FULL = 1;
constexpr uint32_t USERCLASSTYPE_SHORT = 2;
constexpr uint32_t USERCLASSTYPE_APPNAME = 3;
constexpr uint32_t ADVF_PRIMEFIRST = 2;
constexpr uint32_t XFORMCOORDS_POSITION = 0x1;
constexpr uint32_t XFORMCOORDS_SIZE = 0x2;
constexpr uint32_t XFORMCOORDS_HIMETRICTOCONTAINER = 0x4;
constexpr uint32_t XFORMCOORDS_CONTAINERTOHIMETRIC = 0x8;

class IAdviseSink2 : public IAdviseSink {
 public:
  virtual void OnLinkSrcChange(IUnknown* moniker) = 0;

 protected:
  ~IAdviseSink2() = default;
};
inline constexpr IID IID_IAdviseSink2 = com_guid("{00000125-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IAdviseSink2> : ComExtends<IAdviseSink, IID_IAdviseSink2> {};

// The client site as an embedded object sees it.
class IOleContainerSite : public IOleClientSite {
 public:
  virtual HRESULT GetMoniker(uint32_t assign, uint32_t which, IUnknown** moniker) = 0;
  virtual HRESULT GetContainer(IUnknown** container) = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;

 protected:
  ~IOleContainerSite() = default;
};
inline constexpr IID IID_IOleContainerSite = com_guid("{3C0E51A3-7F44-4B9A-8E15-520B6DC31904}");
template <>
struct ComInterface<IOleContainerSite> : ComExtends<IOleClientSite, IID_IOleContainerSite> {};

// The embedding calls of an object.
class IOleEmbedding : public IOleObject {
 public:
  virtual HRESULT SetHostNames(const OLECHAR* app, const OLECHAR* object) = 0;
  virtual HRESULT SetExtent(uint32_t aspect, const SIZEL* size) = 0;  // HIMETRIC
  virtual HRESULT GetExtent(uint32_t aspect, SIZEL* size) = 0;
  virtual HRESULT Advise(IAdviseSink* sink, uint32_t* connection) = 0;
  virtual HRESULT Unadvise(uint32_t connection) = 0;
  virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
  // OUT *name: a new BSTR.
  virtual HRESULT GetUserType(uint32_t form, BSTR* name) = 0;
  // OUT *verbs: a task-memory array of *count verbs (free with ole_free_verbs).
  virtual HRESULT GetVerbs(OLEVERB** verbs, uint32_t* count) = 0;

 protected:
  ~IOleEmbedding() = default;
};
inline constexpr IID IID_IOleEmbedding = com_guid("{3C0E51A2-7F44-4B9A-8E15-520B6DC31904}");
template <>
struct ComInterface<IOleEmbedding> : ComExtends<IOleObject, IID_IOleEmbedding> {};
void ole_free_verbs(OLEVERB* verbs, uint32_t count);

class IViewObjectAdvise : public IViewObject {
 public:
  virtual HRESULT SetAdvise(uint32_t aspects, uint32_t advf, IAdviseSink* sink) = 0;

 protected:
  ~IViewObjectAdvise() = default;
};
inline constexpr IID IID_IViewObjectAdvise = com_guid("{3C0E51A4-7F44-4B9A-8E15-520B6DC31904}");
template <>
struct ComInterface<IViewObjectAdvise> : ComExtends<IViewObject, IID_IViewObjectAdvise> {};

class IRunnableObject : public IUnknown {
 public:
  virtual HRESULT Run() = 0;
  virtual BOOL IsRunning() = 0;

 protected:
  ~IRunnableObject() = default;
};
inline constexpr IID IID_IRunnableObject = com_guid("{00000126-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IRunnableObject> : ComExtends<IUnknown, IID_IRunnableObject> {};

struct OLEINPLACEFRAMEINFO {
  uint32_t cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  uintptr_t haccel;
  uint32_t cAccelEntries;
};

class IOleInPlaceSite : public IOleWindow {
 public:
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* pos,
                                   RECT* clip, OLEINPLACEFRAMEINFO* info) = 0;
  virtual HRESULT Scroll(SIZE extent) = 0;
  virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  virtual HRESULT OnPosRectChange(const RECT* pos) = 0;

 protected:
  ~IOleInPlaceSite() = default;
};
inline constexpr IID IID_IOleInPlaceSite = com_guid("{00000119-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IOleInPlaceSite> : ComExtends<IOleWindow, IID_IOleInPlaceSite> {};

class IOleInPlaceObject : public IOleWindow {
 public:
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  virtual HRESULT SetObjectRects(const RECT* pos, const RECT* clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;

 protected:
  ~IOleInPlaceObject() = default;
};
inline constexpr IID IID_IOleInPlaceObject = com_guid("{00000113-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IOleInPlaceObject> : ComExtends<IOleWindow, IID_IOleInPlaceObject> {};

class IOleControlSite : public IUnknown {
 public:
  virtual HRESULT OnControlInfoChanged() = 0;
  virtual HRESULT LockInPlaceActive(BOOL lock) = 0;
  virtual HRESULT GetExtendedControl(IDispatch** control) = 0;
  virtual HRESULT TransformCoords(POINTL* himetric, POINTF* container, uint32_t flags) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg, uint32_t modifiers) = 0;
  virtual HRESULT OnFocus(BOOL got) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;

 protected:
  ~IOleControlSite() = default;
};
inline constexpr IID IID_IOleControlSite = com_guid("{B196B289-BAB4-101A-B69C-00AA00341D07}");
template <>
struct ComInterface<IOleControlSite> : ComExtends<IUnknown, IID_IOleControlSite> {};

// ---- Objects --------------------------------------------------------------------
// A class of this process (the factory gets a reference); S_OK, E_INVALIDARG.
HRESULT ole_register_class(REFCLSID clsid, IClassFactory* factory);
HRESULT ole_revoke_class(REFCLSID clsid);
void ole_revoke_all_classes();

// A new object of the class, initialised on the storage (its class written
// there), with the client site set. OUT *object: the iid's interface.
HRESULT OleCreate(REFCLSID clsid, REFIID iid, uint32_t render, FORMATETC* format, IOleClientSite* site,
                  IStorage* storage, void** object);
// An object of the file's class that reads the file; MK_E_CANTOPENFILE for
// anything but a local regular file, REGDB_E_CLASSNOTREG without a class.
HRESULT OleCreateLinkToFile(const OLECHAR* path, REFIID iid, uint32_t render, FORMATETC* format,
                            IOleClientSite* site, IStorage* storage, void** object);
// The class written in the storage, made only when this process registered
// it (REGDB_E_CLASSNOTREG otherwise), loaded from the storage.
HRESULT OleLoad(IStorage* storage, REFIID iid, IOleClientSite* site, void** object);
// Writes the object's class and the object into the storage and commits it.
HRESULT OleSave(IPersistStorage* object, IStorage* storage, BOOL same_as_load);
// The class of a file by its extension: ".ext" names a program id.
HRESULT ole_class_of_file(const char* path, CLSID* clsid);
// "CLSID\{id}\ProgID" of the classes root; REGDB_E_CLASSNOTREG without it.
HRESULT ole_progid_of_class(REFCLSID clsid, std::u16string* progid);

// ---- Wait cursor -------------------------------------------------------------------
// Shown while one lives; the count of live ones answers whether it shows.
class OleWaitCursor {
 public:
  OleWaitCursor();
  ~OleWaitCursor();
  OleWaitCursor(const OleWaitCursor&) = delete;
  OleWaitCursor& operator=(const OleWaitCursor&) = delete;
  static int shown();
};

// ---- Insert Object dialog ------------------------------------------------------------
constexpr uint32_t IOF_SELECTCREATENEW = 0x2;
constexpr uint32_t IOF_SELECTCREATEFROMFILE = 0x4;
constexpr uint32_t IOF_CHECKLINK = 0x8;
constexpr uint32_t IOF_CREATENEWOBJECT = 0x20;
constexpr uint32_t IOF_CREATEFILEOBJECT = 0x40;
constexpr uint32_t IOF_CREATELINKOBJECT = 0x80;
constexpr uint32_t OLEUI_OK = 1;
constexpr uint32_t OLEUI_CANCEL = 2;
constexpr uint32_t OLEUI_FALSE = 0;

struct OLEUIINSERTOBJECT {
  uint32_t cbStruct;
  uint32_t dwFlags;  // in: IOF_ options; out: IOF_SELECTCREATENEW / _FROMFILE, IOF_CHECKLINK
  HWND hWndOwner;
  const char* lpszCaption;
  CLSID clsid;       // out: the chosen class of a new object
  char* lpszFile;    // in/out: the chosen file
  uint32_t cchFile;
  IID iid;
  uint32_t oleRender;
  FORMATETC* lpFormatEtc;
  IOleClientSite* lpIOleClientSite;
  IStorage* lpIStorage;
  void** ppvObj;  // out: the object when a create flag asked for one
  HRESULT sc;     // the creation's result
};

// What the user chose: a class for a new object, or a file and whether to
// link it. Answer false for cancel.
struct OleInsertChoice {
  bool fromFile = false;
  CLSID clsid{};
  std::string file;
  bool link = false;
};
using OleInsertChooser = bool (*)(const OLEUIINSERTOBJECT& dialog, OleInsertChoice* choice, void* context);
// Installs the stand-in for the user (tests); without one the dialog is cancelled.
void ole_set_insert_object_chooser(OleInsertChooser chooser, void* context);
uint32_t OleUIInsertObject(OLEUIINSERTOBJECT* dialog);
