/*
 * Binds CWnd objects to windows of one shared class and turns window messages into handler calls,
 * with dialogs and popup menus built on top. The object pointer arrives with WM_CREATE, is kept as
 * a window property and is fetched from there for later messages until WM_DESTROY undoes the
 * binding. Message boxes and modal dialogs do not wait for a user: they add a record to a shared
 * log and return IDOK. A tracked popup is logged too and copied into one shared slot, from which
 * the test functions choose or draw its items.
 */
#include <cstdio>

#include "platform/mfc/mfc_int.h"
#include "basictk/life/zom_life.h"
#include "platform/win32/win32_display.h"

// ---- Traces ----------------------------------------------------------------------
void AfxTrace(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  // Text beyond 1023 characters is cut, and the buffer is still terminated.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  w32_output_debug_string(buf);
}

// ---- Modal log ---------------------------------------------------------------------
namespace afxint {
std::vector<AfxModalRecord>& modal_log() {
  static std::vector<AfxModalRecord> log;
  return log;
}
Popup& last_popup() {
  static Popup p;
  return p;
}
}  // namespace afxint

const std::vector<AfxModalRecord>& AfxTestModalLog() { return afxint::modal_log(); }
void AfxTestClearModalLog() {
  afxint::modal_log().clear();
  // Resetting the slot sets valid to false, so the popup test functions find no menu until the
  // next TrackPopupMenu.
  afxint::last_popup() = {};
}

int AfxMessageBox(const char* text, UINT, const char* caption) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  // Null text is logged as an empty string, since a std::string must not be built from a null
  // pointer.
  afxint::modal_log().push_back({"messagebox", 0, text ? text : "", caption ? caption : "", 0, 0, 0});
  return IDOK;
}

// ---- Windows ----------------------------------------------------------------------
namespace {
constexpr const char* kClass = "AfxWnd";
constexpr const char* kProp = "AfxWnd.object";
HWND g_leave_tracked = 0;  // the window that asked for a leave notice

bool ensure_class() {
  WNDCLASSA have{};
  // The class stays registered, so later windows stop here.
  if (w32_get_class_info(0, kClass, &have)) return true;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = afx_window_proc;
  wc.lpszClassName = kClass;
  // Win32 takes a system colour index plus one in place of a brush, which keeps index 0 distinct
  // from no brush.
  wc.hbrBackground = COLOR_BTNFACE + 1;
  return w32_register_class(&wc) != 0;
}

POINT point_of(LPARAM l) {
  // The halves are signed, because a point can lie left of or above the origin: a low word of
  // 0xFFFB must read as -5, not 65531.
  return POINT{static_cast<int16_t>(l & 0xFFFF), static_cast<int16_t>((l >> 16) & 0xFFFF)};
}

COLORREF g_dialog_bk = W32_RGB(192, 192, 192);
COLORREF g_dialog_text = W32_RGB(0, 0, 0);
}  // namespace

LRESULT afx_window_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  CWnd* wnd = nullptr;
  if (m == WM_CREATE) {
    // Here l is the creation argument itself, the this that CreateEx passes, and not a pointer to
    // a creation structure. Handle and property are set before WindowProc runs, so OnCreate can
    // already use the window.
    wnd = reinterpret_cast<CWnd*>(l);
    if (wnd) {
      wnd->m_hWnd = h;
      w32_set_prop(h, kProp, reinterpret_cast<uintptr_t>(wnd));
    }
  } else {
    wnd = CWnd::FromHandle(h);
  }
  // A window without an object gets default handling; that includes one whose CWnd is being
  // destroyed, as the destructor removes the property first.
  if (!wnd) return w32_def_window_proc(h, m, w, l);
  // A mouse message for another window ends the tracked one's hover.
  if (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK && g_leave_tracked && g_leave_tracked != h) {
    HWND left = g_leave_tracked;
    // Cleared before the send, because the leave handler may ask for tracking again or cause more
    // mouse messages; clearing afterwards would lose that request or repeat the notice.
    g_leave_tracked = 0;
    if (w32_is_window(left)) w32_send_message(left, WM_MOUSELEAVE, 0, 0);
  }
  LRESULT r = wnd->WindowProc(m, w, l);
  if (m == WM_DESTROY) {
    // OnDestroy has already run with the handle still set; the binding is undone only now.
    // PostNcDestroy comes last because an override may delete the object, so nothing touches wnd
    // after it.
    w32_remove_prop(h, kProp);
    if (g_leave_tracked == h) g_leave_tracked = 0;
    wnd->m_hWnd = 0;
    wnd->PostNcDestroy();
  }
  return r;
}

CWnd::~CWnd() {
  if (m_hWnd && w32_is_window(m_hWnd)) {
    HWND h = m_hWnd;
    // The object is going: the handlers of derived classes are gone already,
    // so the window goes without reaching them.
    w32_remove_prop(h, kProp);
    m_hWnd = 0;
    w32_destroy_window(h);
  }
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  return reinterpret_cast<CWnd*>(w32_get_prop(hwnd, kProp));
}

BOOL CWnd::CreateEx(DWORD ex_style, const char* title, DWORD style, const RECT& r, HWND parent, UINT id) {
  // An object holds one window at a time, so a second create fails while the first window lives.
  if (m_hWnd || !ensure_class()) return FALSE;
  HWND h = w32_create_window_ex(ex_style, kClass, title ? title : "", style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, parent,
                                static_cast<HMENU>(id), 0, this);
  if (!h) {
    // WM_CREATE may have stored the handle before the creation failed; clearing it lets the object
    // try again.
    m_hWnd = 0;
    return FALSE;
  }
  m_hWnd = h;
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return w32_destroy_window(m_hWnd);
}

void CWnd::GetClientRect(RECT* out) const {
  *out = RECT{0, 0, 0, 0};
  if (m_hWnd) w32_get_client_rect(m_hWnd, out);
}

void CWnd::GetWindowRect(RECT* out) const {
  *out = RECT{0, 0, 0, 0};
  if (m_hWnd) w32_get_window_rect(m_hWnd, out);
}

void CWnd::GetWindowRectInParent(RECT* out) const {
  *out = RECT{0, 0, 0, 0};
  if (!m_hWnd) return;
  WINDOWPLACEMENT p{};
  // Win32 asks for the size to be filled in before the call. If the call fails, the caller keeps
  // the zero rectangle.
  p.length = sizeof p;
  if (w32_get_window_placement(m_hWnd, &p)) *out = p.rcNormalPosition;
}

BOOL CWnd::TrackMouseLeave() {
  if (!m_hWnd) return FALSE;
  // There is one tracked window for the whole process: a new request replaces the old one without
  // a notice to it. The notice comes once, when a mouse message reaches another bound window, and
  // must then be asked for again.
  g_leave_tracked = m_hWnd;
  return TRUE;
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
  afxint::modal_log().push_back(
      {"messagebox", type, text ? text : "", caption ? caption : "", 0, 0, m_hWnd});
  return IDOK;
}

// Even with nothing to draw, the begin and end of painting must run: they mark the area as
// painted, and without them WM_PAINT would keep coming.
void CWnd::OnPaint() { CPaintDC dc(this); }

BOOL CWnd::OnEraseBkgnd(HDC hdc) {
  return static_cast<BOOL>(Default(WM_ERASEBKGND, static_cast<WPARAM>(hdc), 0));
}

LRESULT CWnd::WindowProc(UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_CREATE: return OnCreate();
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(static_cast<HDC>(w));
    // Sizes are unsigned halves and so bypass point_of: a width of 40000 stays 40000 instead of
    // turning into -25536.
    case WM_SIZE: OnSize(static_cast<UINT>(w), static_cast<int>(l & 0xFFFF), static_cast<int>((l >> 16) & 0xFFFF)); return 0;
    case WM_MOVE: {
      POINT p = point_of(l);
      OnMove(p.x, p.y);
      return 0;
    }
    case WM_TIMER: OnTimer(w); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(w), point_of(l)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(w), point_of(l)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(w), point_of(l)); return 0;
    case WM_MBUTTONDOWN: OnMButtonDown(static_cast<UINT>(w), point_of(l)); return 0;
    case WM_MBUTTONUP: OnMButtonUp(static_cast<UINT>(w), point_of(l)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(w), point_of(l)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(w), point_of(l)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(w), point_of(l)); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    // A command that OnCommand does not take goes on to Default. Popup choices arrive here as
    // well, with the item's id in w and 0 in l.
    case WM_COMMAND: return OnCommand(w, l) ? 0 : Default(m, w, l);
    case WM_DRAWITEM: OnDrawItem(static_cast<int>(w), reinterpret_cast<DRAWITEMSTRUCT*>(l)); return TRUE;
    case WM_MEASUREITEM: OnMeasureItem(static_cast<int>(w), reinterpret_cast<MEASUREITEMSTRUCT*>(l)); return TRUE;
    default: return Default(m, w, l);
  }
}

// ---- Dialogs -------------------------------------------------------------------------
void AfxSetDialogBkColor(COLORREF background, COLORREF text) {
  g_dialog_bk = background;
  g_dialog_text = text;
}
COLORREF AfxGetDialogBkColor() { return g_dialog_bk; }
COLORREF AfxGetDialogTextColor() { return g_dialog_text; }

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
  return Create(template_id, parent ? parent->m_hWnd : 0);
}

BOOL CDialog::Create(UINT template_id, HWND parent) {
  const AfxDialogTemplate* t = AfxFindDialog(template_id);
  if (!t) return FALSE;
  m_nIDTemplate = template_id;
  // The template gives dialog units: 100 x 80 becomes 200 x 130 pixels.
  RECT r{0, 0, AfxDialogUnitsToPixelsX(t->width_du), AfxDialogUnitsToPixelsY(t->height_du)};
  if (!CreateEx(0, "", parent ? WS_CHILD : WS_POPUP, r, parent, 0)) return FALSE;
  // Sent once the window is bound, so OnInitDialog can work with a live handle.
  SendMessage(WM_INITDIALOG, 0, 0);
  // OnInitDialog may have destroyed the window, which clears m_hWnd; the caller then gets FALSE.
  return m_hWnd != 0;
}

int CDialog::DoModal() {
  // No window is created, so OnInitDialog does not run on this path.
  afxint::modal_log().push_back({"dialog", m_nIDTemplate, "", "", 0, 0, 0});
  return IDOK;
}

BOOL CDialog::OnEraseBkgnd(HDC hdc) {
  RECT r;
  GetClientRect(&r);
  CDC dc(hdc);
  dc.FillSolidRect(r, g_dialog_bk);
  // The context came with the message and is not this object's to delete, so it is let go before
  // the destructor runs.
  dc.Detach();
  return TRUE;
}

LRESULT CDialog::WindowProc(UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(m, w, l);
}

// ---- Menus ----------------------------------------------------------------------------
namespace {
// Menu handles are plain numbers counted up from here, the first being 0x4D01; non-zero just means
// that the menu exists.
HMENU g_next_menu = 0x4D00;
}

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreatePopupMenu() {
  if (m_hMenu) return FALSE;
  m_hMenu = ++g_next_menu;
  items_.clear();
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  m_hMenu = 0;
  items_.clear();
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text, uintptr_t data) {
  if (!m_hMenu) return FALSE;
  // Only the owner-draw and checked bits are kept, so GetMenuState reports no others. An
  // owner-drawn item stores no text: its owner works from the id and data.
  Item it{id, flags & (MF_OWNERDRAW | MF_CHECKED), (flags & MF_OWNERDRAW) || !text ? "" : text, data};
  items_.push_back(it);
  return TRUE;
}

const CMenu::Item* CMenu::find(UINT item, UINT flags) const {
  // Positions count from 0. Without MF_BYPOSITION the value is an id, and the first item carrying
  // it wins. The pointer returned leads into items_ and goes stale when AppendMenu or DestroyMenu
  // changes the list.
  if (flags & MF_BYPOSITION) return item < items_.size() ? &items_[item] : nullptr;
  for (auto& it : items_)
    if (it.id == item) return &it;
  return nullptr;
}

int CMenu::CheckMenuItem(UINT item, UINT flags) {
  auto* it = const_cast<Item*>(find(item, flags));
  if (!it) return -1;
  int old = static_cast<int>(it->flags & MF_CHECKED);
  // Only the check bit changes, so an owner-drawn item stays owner-drawn.
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
  const Item* it = find(item, flags);
  // All bits set means no such item, because 0 is a real state: unchecked and drawn by text.
  return it ? it->flags : 0xFFFFFFFFu;
}

namespace {

// Measures an item as the owner says (owner-drawn) or by its text.
SIZE measure_item(HWND owner, const CMenu::Item& it) {
  if (it.flags & MF_OWNERDRAW) {
    MEASUREITEMSTRUCT mi{ODT_MENU, 0, it.id, 0, 0, it.data};
    // Sent, not posted: the owner fills in mi, which lives on this stack, before the call returns.
    w32_send_message(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
    return SIZE{static_cast<int32_t>(mi.itemWidth), static_cast<int32_t>(mi.itemHeight)};
  }
  SIZE s{0, 0};
  w32_get_text_extent_point32(w32_get_dc(owner), it.text.c_str(), static_cast<int>(it.text.size()), &s);
  // Room for what draw_item adds: 4 pixels on the left, a two-character mark and 4 on the right.
  // With 8 x 13 cells, "Open" measures 32 x 13 and gets 56 x 17.
  return SIZE{s.cx + 24, s.cy + 4};
}

// What draw_item receives through its void pointer. It owns nothing, so the list must outlive the
// tracking call.
struct TrackedMenu {
  HWND owner;
  const std::vector<CMenu::Item>* items;
};

// Paints one item of a menu on the display: the owner draws its own items.
void draw_item(HDC dc, int index, const RECT& r, bool highlighted, void* ctx) {
  auto* t = static_cast<TrackedMenu*>(ctx);
  const CMenu::Item& it = (*t->items)[static_cast<size_t>(index)];
  if (it.flags & MF_OWNERDRAW) {
    UINT state = (it.flags & MF_CHECKED ? ODS_CHECKED : 0) | (highlighted ? ODS_SELECTED : 0);
    DRAWITEMSTRUCT di{ODT_MENU, 0, it.id, ODA_DRAWENTIRE, state, 0, dc, r, it.data};
    w32_send_message(t->owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
    return;
  }
  HBRUSH fill = w32_create_solid_brush(highlighted ? W32_RGB(0, 0, 128) : W32_RGB(255, 255, 255));
  w32_fill_rect(dc, &r, fill);
  w32_delete_object(fill);
  // Keeps the text from painting its own background over the fill.
  w32_set_bk_mode(dc, TRANSPARENT);
  w32_set_text_color(dc, highlighted ? W32_RGB(255, 255, 255) : W32_RGB(0, 0, 0));
  // Both prefixes are two characters long, so checked and unchecked texts line up.
  const std::string text = (it.flags & MF_CHECKED ? "* " : "  ") + it.text;
  w32_text_out(dc, r.left + 4, r.top + 2, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

BOOL CMenu::TrackPopupMenu(UINT, int x, int y, CWnd* owner) {
  if (!m_hMenu || !owner) return FALSE;
  afxint::Popup& p = afxint::last_popup();
  // Recorded whether or not a display is open, so the test functions also work without one.
  p = {true, items_, owner->m_hWnd, x, y};
  afxint::modal_log().push_back({"popup", static_cast<UINT>(m_hMenu), "", "", x, y, owner->m_hWnd});
  // On a display a person picks: the chosen command goes to the owner.
  if (w32_display_is_open() && !items_.empty()) {
    std::vector<SIZE> sizes;
    for (const Item& it : items_) sizes.push_back(measure_item(owner->m_hWnd, it));
    // Messages handled while the popup is up may change this menu, yet the chosen index must still
    // refer to the list that was shown.
    const std::vector<Item> shown = items_;
    TrackedMenu t{owner->m_hWnd, &shown};
    const int chosen = w32_display_track_popup(owner->m_hWnd, x, y, static_cast<int>(sizes.size()), sizes.data(),
                                               draw_item, &t);
    // A negative result means nothing was picked. The command is posted, so the owner handles it
    // after this call has returned.
    if (chosen >= 0) w32_post_message(owner->m_hWnd, WM_COMMAND, shown[static_cast<size_t>(chosen)].id, 0);
  }
  return TRUE;
}

BOOL AfxTestChooseMenuItem(UINT id) {
  afxint::Popup& p = afxint::last_popup();
  // The owner may have been destroyed since the popup was tracked.
  if (!p.valid || !w32_is_window(p.owner)) return FALSE;
  for (auto& it : p.items)
    if (it.id == id) {
      // Sent, so the command has been handled when TRUE comes back. The loop must end here: the
      // handler may track another popup, which replaces the list being walked.
      w32_send_message(p.owner, WM_COMMAND, id, 0);
      return TRUE;
    }
  return FALSE;
}

int AfxTestDrawPopup(HDC dc, UINT highlight) {
  afxint::Popup& p = afxint::last_popup();
  if (!p.valid || !w32_is_window(p.owner)) return 0;
  int y = 0, n = 0;
  for (auto& it : p.items) {
    // Items drawn by text are skipped and take up no height.
    if (!(it.flags & MF_OWNERDRAW)) continue;
    MEASUREITEMSTRUCT mi{ODT_MENU, 0, it.id, 0, 0, it.data};
    w32_send_message(p.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
    UINT state = (it.flags & MF_CHECKED ? ODS_CHECKED : 0) | (it.id == highlight ? ODS_SELECTED : 0);
    DRAWITEMSTRUCT di{ODT_MENU, 0, it.id, ODA_DRAWENTIRE, state, 0, dc,
                      RECT{0, y, static_cast<int32_t>(mi.itemWidth), y + static_cast<int32_t>(mi.itemHeight)},
                      it.data};
    w32_send_message(p.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
    // Items stack downwards: with heights 20 and 22 the second spans rows 20 to 41, and the result
    // is 2.
    y += static_cast<int>(mi.itemHeight);
    ++n;
  }
  return n;
}
