// The mfc layer: our own small class library for in-process controls, with
// the meanings of the class library of the same names as far as the
// browser control uses them.
//
// - Windows: CWnd binds a window of the win32 layer to an object whose
//   virtual handlers take its messages (paint, size, move, timer, mouse
//   buttons and moves, leave, create, destroy, command, owner-drawn items).
//   CDialog makes modeless dialogs from the module's templates; modal
//   dialogs and message boxes are recorded and return at once.
// - Drawing: CDC over a device context, CPaintDC, memory contexts, CBitmap
//   (also from the module's bitmap resources), strings by resource id,
//   popup menus with checked and owner-drawn items.
// - The control module: the module object, class factories, the standard
//   DllGetClassObject / DllCanUnloadNow handlers, control and property-page
//   registration as registry keys.
// - COleControl: the control base with property exchange (version and
//   defaults), a dispatch table, view-object drawing, the command target,
//   in-place activation in a container's window, reset and final release.
// - Traces go to the debugger output of the win32 layer.
//
// One thread: every object of the layer is used on the thread that
// created it (the container's), as the class library requires.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_gdi.h"

// ---- Traces -------------------------------------------------------------------
// printf-style text to the debugger output (w32_output_debug_string).
void AfxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
#define TRACE AfxTrace

// ---- Resources ----------------------------------------------------------------
// The module's resources: dialog templates (sizes in dialog units), bitmaps
// by name or id (pixels 0x00RRGGBB, top row first) and strings by id. A
// module installs its table once at start; the table must outlive it.
struct AfxDialogTemplate {
  UINT id;
  int width_du;
  int height_du;
};
struct AfxBitmapResource {
  const char* name;  // null for an id-only bitmap
  UINT id;           // 0 for a name-only bitmap
  int width;
  int height;
  const uint32_t* pixels;
};
struct AfxStringResource {
  UINT id;
  const char* text;
};
struct AfxResources {
  const AfxDialogTemplate* dialogs;
  size_t dialog_count;
  const AfxBitmapResource* bitmaps;
  size_t bitmap_count;
  const AfxStringResource* strings;
  size_t string_count;
};
void AfxSetResources(const AfxResources* resources);
const AfxDialogTemplate* AfxFindDialog(UINT id);
const AfxBitmapResource* AfxFindBitmap(const char* name);
const AfxBitmapResource* AfxFindBitmap(UINT id);
// The string of an id; false (out emptied) when the module has none.
bool AfxLoadString(UINT id, std::string* out);

// Dialog units of the layer's one font (8 x 13 pixel cells): four
// horizontal units a character width, eight vertical a character height.
int AfxDialogUnitsToPixelsX(int du);
int AfxDialogUnitsToPixelsY(int du);

// ---- Device contexts, bitmaps ------------------------------------------------------
class CDC {
 public:
  CDC() = default;
  explicit CDC(HDC hdc) : m_hDC(hdc) {}
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = 0;
  BOOL m_bPrinting = FALSE;  // set by the caller for a printer context

  HDC GetSafeHdc() const { return m_hDC; }
  // A memory context compatible with other (null: the screen); this
  // object deletes it.
  BOOL CreateCompatibleDC(CDC* other);
  void Attach(HDC hdc) { m_hDC = hdc; }
  HDC Detach();
  BOOL DeleteDC();

  BOOL IsPrinting() const { return m_bPrinting; }
  int GetDeviceCaps(int index) const { return w32_get_device_caps(m_hDC, index); }
  // The window whose context this is; 0 for memory and printer contexts.
  HWND GetWindow() const { return w32_window_from_dc(m_hDC); }

  HGDIOBJ SelectObject(HGDIOBJ object) { return w32_select_object(m_hDC, object); }
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop);
  void FillSolidRect(const RECT& rect, COLORREF color);
  void FillSolidRect(int x, int y, int w, int h, COLORREF color);
  void FrameRect(const RECT& rect, COLORREF color);
  COLORREF SetTextColor(COLORREF c) { return w32_set_text_color(m_hDC, c); }
  COLORREF SetBkColor(COLORREF c) { return w32_set_bk_color(m_hDC, c); }
  int SetBkMode(int mode) { return w32_set_bk_mode(m_hDC, mode); }
  BOOL TextOut(int x, int y, const std::string& text);
  SIZE GetTextExtent(const std::string& text) const;

 private:
  bool owned_ = false;
};

// The context of one paint message: begin paint on construction, end on
// destruction.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(class CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 private:
  HWND hwnd_;
};

class CBitmap {
 public:
  CBitmap() = default;
  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  HBITMAP m_hObject = 0;
  // dc null: compatible with the screen (a colour bitmap). A memory
  // context that holds its stock bitmap gives a monochrome one, as in GDI.
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  // A colour bitmap of the given pixels (0x00RRGGBB, top row first).
  BOOL CreateFromPixels(int width, int height, const uint32_t* pixels);
  // From the module's bitmap resources; false when it has none.
  BOOL LoadBitmap(const char* name);
  BOOL LoadBitmap(UINT id);
  BOOL GetBitmap(BITMAP* out) const;
  BOOL DeleteObject();
  HBITMAP GetSafeHandle() const { return m_hObject; }
};

// ---- Windows -------------------------------------------------------------------
// Owner-drawn items.
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 1;
constexpr UINT ODA_SELECT = 2;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_CHECKED = 0x0008;
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  uintptr_t itemData;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  uintptr_t itemData;
};

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = 0;
  HWND GetSafeHwnd() const { return m_hWnd; }
  // The object bound to a window of this layer; null for other windows.
  static CWnd* FromHandle(HWND hwnd);

  // Makes a window of the layer's class bound to this object; WM_CREATE
  // reaches OnCreate before the call returns.
  BOOL CreateEx(DWORD ex_style, const char* title, DWORD style, const RECT& rect, HWND parent,
                UINT id);
  // Destroys the window (OnDestroy runs); the object stays.
  BOOL DestroyWindow();

  BOOL ShowWindow(int cmd) { return w32_show_window(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return w32_is_window_visible(m_hWnd); }
  BOOL MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) {
    return w32_move_window(m_hWnd, x, y, w, h, repaint);
  }
  BOOL MoveWindow(const RECT& r, BOOL repaint = TRUE) {
    return MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
  }
  void GetClientRect(RECT* out) const;
  // The window rectangle in its parent's client space (screen for
  // top-level windows).
  void GetWindowRectInParent(RECT* out) const;
  void GetWindowRect(RECT* out) const;
  void Invalidate(BOOL erase = TRUE) { w32_invalidate_rect(m_hWnd, nullptr, erase); }
  void UpdateWindow() { w32_update_window(m_hWnd); }
  HWND GetParentHwnd() const { return w32_get_parent(m_hWnd); }
  BOOL SetWindowText(const char* text) { return w32_set_window_text(m_hWnd, text); }

  UINT_PTR SetTimer(UINT_PTR id, UINT elapse_ms) { return w32_set_timer(m_hWnd, id, elapse_ms, nullptr); }
  BOOL KillTimer(UINT_PTR id) { return w32_kill_timer(m_hWnd, id); }
  HWND SetCapture() { return w32_set_capture(m_hWnd); }
  static BOOL ReleaseCapture() { return w32_release_capture(); }
  // Asks for one WM_MOUSELEAVE when the pointer next moves over another
  // window (the next mouse message of the layer for a different window).
  BOOL TrackMouseLeave();

  // Recorded and answered IDOK at once (see AfxTestModalLog).
  int MessageBox(const char* text, const char* caption, UINT type);
  LRESULT SendMessage(UINT msg, WPARAM w, LPARAM l) { return w32_send_message(m_hWnd, msg, w, l); }

  // The procedure of bound windows calls this; the default routes the
  // messages to the handlers below and the rest to Default.
  virtual LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l);

 protected:
  // Handlers; the defaults do what the window procedure's default does.
  virtual int OnCreate() { return 0; }
  virtual void OnDestroy() {}
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(HDC hdc);
  virtual void OnSize(UINT type, int cx, int cy) {}
  virtual void OnMove(int x, int y) {}
  virtual void OnTimer(UINT_PTR id) {}
  virtual void OnLButtonDown(UINT flags, POINT pt) {}
  virtual void OnLButtonUp(UINT flags, POINT pt) {}
  virtual void OnLButtonDblClk(UINT flags, POINT pt) {}
  virtual void OnMButtonDown(UINT flags, POINT pt) {}
  virtual void OnMButtonUp(UINT flags, POINT pt) {}
  virtual void OnRButtonDown(UINT flags, POINT pt) {}
  virtual void OnRButtonUp(UINT flags, POINT pt) {}
  virtual void OnMouseMove(UINT flags, POINT pt) {}
  virtual void OnMouseLeave() {}
  // WM_COMMAND: id in the low word of w. TRUE when handled.
  virtual BOOL OnCommand(WPARAM w, LPARAM l) { return FALSE; }
  virtual void OnDrawItem(int id, DRAWITEMSTRUCT* item) {}
  virtual void OnMeasureItem(int id, MEASUREITEMSTRUCT* item) {}
  LRESULT Default(UINT msg, WPARAM w, LPARAM l) { return w32_def_window_proc(m_hWnd, msg, w, l); }
  // The window went: the default forgets the handle.
  virtual void PostNcDestroy() {}

 private:
  friend LRESULT afx_window_proc(HWND, UINT, WPARAM, LPARAM);
};

// A modeless dialog made from a template of the module's resources: a
// child window of the template's size, painted with the module's dialog
// background colour. DoModal records the request and answers IDOK.
class CDialog : public CWnd {
 public:
  CDialog() = default;
  explicit CDialog(UINT template_id) : m_nIDTemplate(template_id) {}
  // Creates the dialog window as a child of parent at (0, 0) with the
  // template's size; OnInitDialog runs before it returns. FALSE without
  // such a template.
  BOOL Create(UINT template_id, CWnd* parent);
  BOOL Create(UINT template_id, HWND parent);
  virtual int DoModal();
  virtual BOOL OnInitDialog() { return TRUE; }
  UINT m_nIDTemplate = 0;

 protected:
  BOOL OnEraseBkgnd(HDC hdc) override;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override;
};

// The module's dialog colours (background and text), as the control module
// sets them once at start.
void AfxSetDialogBkColor(COLORREF background, COLORREF text);
COLORREF AfxGetDialogBkColor();
COLORREF AfxGetDialogTextColor();

// Recorded and answered IDOK at once.
int AfxMessageBox(const char* text, UINT type = MB_OK, const char* caption = nullptr);

// ---- Menus ---------------------------------------------------------------------
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_LEFTBUTTON = 0x0000;

// A popup menu: items with a command id, a text or owner data, and a
// checked state. Tracking records the request and returns at once; the
// test chooses an item with AfxTestChooseMenuItem.
class CMenu {
 public:
  struct Item {
    UINT id;
    UINT flags;  // MF_OWNERDRAW, MF_CHECKED
    std::string text;
    uintptr_t data;
  };
  CMenu() = default;
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL CreatePopupMenu();
  BOOL DestroyMenu();
  // MF_STRING with text, or MF_OWNERDRAW with data (text stays empty).
  BOOL AppendMenu(UINT flags, UINT id, const char* text, uintptr_t data = 0);
  // Answers the previous state (MF_CHECKED or MF_UNCHECKED), -1 for an
  // unknown item.
  int CheckMenuItem(UINT item, UINT flags);
  // MF_CHECKED / MF_OWNERDRAW bits of the item, or 0xFFFFFFFF.
  UINT GetMenuState(UINT item, UINT flags) const;
  int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
  const std::vector<Item>& items() const { return items_; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  // Records the popup (position and owner) and returns TRUE at once.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);

  HMENU m_hMenu = 0;

 private:
  const Item* find(UINT item, UINT flags) const;
  std::vector<Item> items_;
};

// ---- Class factories, module, registration ----------------------------------------
class COleControl;

// One class of the module: its ids and how its objects are made.
struct AfxClassEntry {
  CLSID clsid;
  const char* progid;
  IUnknown* (*create)();  // a new object holding one reference
};

// The module's classes: the module's start-up row installs its constant
// table and the row's stop removes it, so no class object is served outside
// the table's run. One table at a time; host threads only.
void AfxInstallClasses(const AfxClassEntry* classes, int32_t count);
void AfxRemoveClasses();

// The class object of one installed class, made for each request and
// deleted at its last release.
class COleObjectFactory : public ComObject<IClassFactory> {
 public:
  explicit COleObjectFactory(const AfxClassEntry& entry) : entry_(entry) {}

  // CLASS_E_CLASSNOTAVAILABLE once the table was removed.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

  const CLSID& clsid() const { return entry_.clsid; }
  const char* progid() const { return entry_.progid; }

 private:
  const AfxClassEntry& entry_;
};

// The standard handlers of an in-process control library: a class object
// of the installed table, CLASS_E_CLASSNOTAVAILABLE for a class it lacks or
// while none is installed.
HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
// S_OK when no object of the module lives and no lock is held.
HRESULT AfxDllCanUnloadNow();
// Counts of live objects (every COleControl counts itself).
void AfxOleLockApp();
void AfxOleUnlockApp();
int AfxOleLockCount();

HINSTANCE AfxGetInstanceHandle();
// The path of the library holding the mfc layer (the control library).
std::string AfxGetModulePath();

// Control registration as keys under the classes root: "CLSID\{id}" with
// the type name, "InprocServer32" (the module path, "ThreadingModel"
// "Apartment"), "ProgID", "Control", "ToolboxBitmap32", "MiscStatus\1",
// "TypeLib", "Version"; and "<progid>\CLSID". FALSE on a registry failure.
BOOL AfxOleRegisterControlClass(HINSTANCE instance, REFCLSID clsid, const char* progid,
                                UINT type_name_id, UINT bitmap_id, int flags, uint32_t misc_status,
                                REFGUID tlid, uint16_t major, uint16_t minor);
BOOL AfxOleRegisterPropertyPageClass(HINSTANCE instance, REFCLSID clsid, UINT type_name_id);
// Removes the class keys it wrote (and the program id's).
BOOL AfxOleUnregisterClass(REFCLSID clsid, const char* progid);

// ---- Property exchange -----------------------------------------------------------
// Version numbers: major in the high word.
constexpr uint32_t AfxMakeVersion(uint16_t major, uint16_t minor) {
  return static_cast<uint32_t>(major) << 16 | minor;
}

// One exchange with a property bag: loading reads, saving writes, a reset
// sets the defaults. Names go to the bag as they stand.
class CPropExchange {
 public:
  enum class Mode { Load, Save, Reset };
  CPropExchange(Mode mode, IPropertyBag* bag) : mode_(mode), bag_(bag) {}
  BOOL IsLoading() const { return mode_ != Mode::Save; }
  Mode mode() const { return mode_; }
  uint32_t GetVersion() const { return version_; }
  // Exchanges "_Version": loading takes the stored one, or the default
  // when absent; saving writes version. The exchange's version follows.
  BOOL ExchangeVersion(uint32_t& version, uint32_t default_version, BOOL convert = TRUE);
  // Reads or writes one value of the given type; loading answers FALSE
  // (value untouched) when the name is absent or does not convert.
  BOOL Exchange(const char* name, VARTYPE vt, VARIANT* value);

 private:
  Mode mode_;
  IPropertyBag* bag_;
  uint32_t version_ = 0;
};

// With a default: an absent value (and a reset) gives the default.
// Without: an absent value leaves the variable unchanged; a reset too.
BOOL PX_String(CPropExchange* px, const char* name, std::string& value);
BOOL PX_String(CPropExchange* px, const char* name, std::string& value, const std::string& def);
BOOL PX_Bool(CPropExchange* px, const char* name, BOOL& value);
BOOL PX_Bool(CPropExchange* px, const char* name, BOOL& value, BOOL def);
BOOL PX_Short(CPropExchange* px, const char* name, int16_t& value, int16_t def);
BOOL PX_Long(CPropExchange* px, const char* name, int32_t& value, int32_t def);

// ---- The control base -----------------------------------------------------------
class COleControl : public CWnd,
                    public IDispatch,
                    public IOleObject,
                    public IPersistPropertyBag,
                    public IOleCommandTarget,
                    public IViewObject,
                    public ISpecifyPropertyPages {
 public:
  COleControl();
  ~COleControl() override;

  // ---- IUnknown (one count for every interface)
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // ---- IDispatch over GetDispatchTable and OnInvoke
  HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, uint32_t count, LCID lcid,
                        DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                 VARIANT* result, uint32_t* arg_err) override;

  // ---- IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT DoVerb(int32_t verb, IOleClientSite* site, HWND parent, const RECT* pos) override;
  HRESULT Close(uint32_t save_option) override;

  // ---- IPersistPropertyBag over DoPropExchange
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;

  // ---- IOleCommandTarget: every command is refused unless OnExec takes it
  HRESULT QueryStatus(const GUID* group, uint32_t count, OLECMD* cmds, void* text) override;
  HRESULT Exec(const GUID* group, uint32_t id, uint32_t options, VARIANT* in, VARIANT* out) override;

  // ---- IViewObject: OnDraw into the given context within bounds
  HRESULT Draw(uint32_t aspect, int32_t index, void* aspect_info, void* target_device,
               uintptr_t target_dc, uintptr_t hdc, const RECTL* bounds,
               const RECTL* window_bounds) override;

  // ---- ISpecifyPropertyPages over GetPropPageIDs
  HRESULT GetPages(CAUUID* pages) override;

  // ---- For the derived control
  virtual void OnDraw(CDC* dc, const RECT& bounds, const RECT& invalid) = 0;
  // The class ids of the control's property pages and their count; the
  // default names none.
  virtual const CLSID* GetPropPageIDs(uint32_t& count);
  // The base exchanges the extent ("_ExtentX", "_ExtentY", in pixels here).
  virtual void DoPropExchange(CPropExchange* px);
  virtual const ComDispTable& GetDispatchTable() const;
  // A checked call with converted arguments (see com_disp_prepare). OUT
  // *result: the answer of the member's type.
  virtual HRESULT OnInvoke(const ComDispMember& member, uint16_t flags, VARIANT* args,
                           VARIANT* result);
  // The command target's status query and execution; the defaults refuse.
  virtual HRESULT OnQueryStatus(const GUID* group, uint32_t count, OLECMD* cmds);
  virtual HRESULT OnExec(const GUID* group, uint32_t id, uint32_t options, VARIANT* in, VARIANT* out);
  // Resets the properties to their defaults (a reset exchange).
  virtual void OnResetState();
  // The last reference went: the default deletes the object.
  virtual void OnFinalRelease();

  void SetModifiedFlag(BOOL modified = TRUE) { modified_ = modified; }
  BOOL IsModified() const { return modified_; }
  void InvalidateControl();
  void SetBackColor(COLORREF color) { back_color_ = color; }
  COLORREF GetBackColor() const { return back_color_; }
  void SetInitialSize(int width, int height);
  void GetControlSize(int* width, int* height) const;
  BOOL IsInPlaceActive() const { return m_hWnd != 0; }
  // The client site held (a reference the caller does not own); null.
  IOleClientSite* GetClientSiteRaw() const { return site_; }
  // Between the view-object Draw's start and end.
  BOOL IsDrawingThroughViewObject() const { return view_drawing_; }

  // The event and dispatch interface ids the control names.
  void InitializeIIDs(const IID* dispatch, const IID* events);

 protected:
  void OnPaint() override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  ComRefCount count_;
  IOleClientSite* site_ = nullptr;
  BOOL modified_ = FALSE;
  COLORREF back_color_ = 0x00FFFFFF;
  int cx_ = 100, cy_ = 50;
  bool view_drawing_ = false;
  IID dispatch_iid_ = GUID_NULL;
  IID events_iid_ = GUID_NULL;
};

// ---- Tests -------------------------------------------------------------------------
struct AfxModalRecord {
  std::string kind;     // "dialog", "messagebox" or "popup"
  UINT id;              // template id or popup menu handle
  std::string text;     // message text
  std::string caption;  // message caption
  int x, y;             // popup position
  HWND owner;
};
const std::vector<AfxModalRecord>& AfxTestModalLog();
void AfxTestClearModalLog();
// The last tracked popup menu chooses the item: its owner gets the
// WM_COMMAND. FALSE without a popup or such an item.
BOOL AfxTestChooseMenuItem(UINT id);
// Draws the last tracked popup's owner-drawn items through its owner
// (WM_MEASUREITEM, then WM_DRAWITEM into dc, items stacked from the top);
// highlight is the item drawn selected (0 for none). Answers the items
// drawn.
int AfxTestDrawPopup(HDC dc, UINT highlight);
