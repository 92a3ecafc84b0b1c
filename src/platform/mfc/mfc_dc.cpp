/*
 * Wraps win32 drawing contexts and bitmaps in C++ objects and looks up the program's dialog,
 * bitmap and string resources. A CDC pairs a handle with a flag that says whether the object must
 * delete it, and its rectangle helpers all come down to one solid fill. The lookups scan tables
 * reached through a single pointer that AfxSetResources installs, so before that call they find
 * nothing. CBitmap uses them to turn a named or numbered resource into a 32-bit bitmap.
 */
#include <strings.h>

#include <cstring>

#include "platform/mfc/mfc_int.h"

// ---- CDC ----------------------------------------------------------------------
CDC::~CDC() {
  if (owned_) DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC* other) {
  if (owned_) DeleteDC();
  m_hDC = w32_create_compatible_dc(other ? other->m_hDC : 0);
  owned_ = m_hDC != 0;
  return owned_;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = 0;
  owned_ = false;
  return h;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // A handle that is not owned is forgotten, not deleted, and the result is FALSE; the object ends
  // up empty either way.
  BOOL ok = owned_ ? w32_delete_dc(m_hDC) : FALSE;
  m_hDC = 0;
  owned_ = false;
  return ok;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
  return w32_bit_blt(m_hDC, x, y, w, h, src ? src->m_hDC : 0, sx, sy, rop);
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color) {
  HBRUSH b = w32_create_solid_brush(color);
  w32_fill_rect(m_hDC, &rect, b);
  w32_delete_object(b);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF color) {
  // Right and bottom lie just outside the area: x 10 with w 5 gives right 15 and fills columns 10
  // to 14.
  RECT r{x, y, x + w, y + h};
  FillSolidRect(r, color);
}

void CDC::FrameRect(const RECT& r, COLORREF color) {
  FillSolidRect(r.left, r.top, r.right - r.left, 1, color);
  FillSolidRect(r.left, r.bottom - 1, r.right - r.left, 1, color);
  FillSolidRect(r.left, r.top, 1, r.bottom - r.top, color);
  FillSolidRect(r.right - 1, r.top, 1, r.bottom - r.top, color);
}

BOOL CDC::TextOut(int x, int y, const std::string& text) {
  return w32_text_out(m_hDC, x, y, text.c_str(), static_cast<int>(text.size()));
}

SIZE CDC::GetTextExtent(const std::string& text) const {
  SIZE s{0, 0};
  w32_get_text_extent_point32(m_hDC, text.c_str(), static_cast<int>(text.size()), &s);
  return s;
}

CPaintDC::CPaintDC(CWnd* wnd) : hwnd_(wnd->m_hWnd) { m_hDC = w32_begin_paint(hwnd_, &m_ps); }

CPaintDC::~CPaintDC() {
  w32_end_paint(hwnd_, &m_ps);
  // The base destructor runs next and must not see a handle that the end of painting has given
  // back.
  m_hDC = 0;
}

// ---- CBitmap --------------------------------------------------------------------
CBitmap::~CBitmap() { DeleteObject(); }

// Clearing the handle makes a second call return FALSE instead of deleting twice; both create
// methods rely on that to drop the old bitmap first.
BOOL CBitmap::DeleteObject() {
  if (!m_hObject) return FALSE;
  BOOL ok = w32_delete_object(m_hObject);
  m_hObject = 0;
  return ok;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  DeleteObject();
  // Without a context: compatible with the screen (colour); a new memory
  // context would hold a monochrome bitmap, as in GDI.
  // A screen context is a new record each time: it goes back at once.
  const HDC screen = dc ? 0 : w32_get_dc(0);
  m_hObject = w32_create_compatible_bitmap(dc ? dc->m_hDC : screen, width, height);
  if (screen) w32_release_dc(0, screen);
  return m_hObject != 0;
}

BOOL CBitmap::CreateFromPixels(int width, int height, const uint32_t* pixels) {
  DeleteObject();
  m_hObject = w32_create_bitmap(width, height, 1, 32, pixels);
  return m_hObject != 0;
}

BOOL CBitmap::LoadBitmap(const char* name) {
  const AfxBitmapResource* r = AfxFindBitmap(name);
  // An unknown name returns before CreateFromPixels runs, so the bitmap already held stays.
  return r ? CreateFromPixels(r->width, r->height, r->pixels) : FALSE;
}

BOOL CBitmap::LoadBitmap(UINT id) {
  const AfxBitmapResource* r = AfxFindBitmap(id);
  return r ? CreateFromPixels(r->width, r->height, r->pixels) : FALSE;
}

BOOL CBitmap::GetBitmap(BITMAP* out) const {
  return m_hObject && w32_get_object(m_hObject, sizeof(BITMAP), out) != 0;
}

// ---- Resources ----------------------------------------------------------------------
namespace {
const AfxResources*& resources() {
  // Only the pointer is kept, so the tables must outlive every lookup.
  static const AfxResources* r = nullptr;
  return r;
}
}  // namespace

void AfxSetResources(const AfxResources* r) { resources() = r; }

const AfxDialogTemplate* AfxFindDialog(UINT id) {
  const AfxResources* r = resources();
  for (size_t i = 0; r && i < r->dialog_count; ++i)
    if (r->dialogs[i].id == id) return &r->dialogs[i];
  return nullptr;
}

// Resource names compare without regard to case, as resource names do.
const AfxBitmapResource* AfxFindBitmap(const char* name) {
  const AfxResources* r = resources();
  if (!name) return nullptr;
  for (size_t i = 0; r && i < r->bitmap_count; ++i)
    if (r->bitmaps[i].name && strcasecmp(r->bitmaps[i].name, name) == 0) return &r->bitmaps[i];
  return nullptr;
}

const AfxBitmapResource* AfxFindBitmap(UINT id) {
  const AfxResources* r = resources();
  // An id of 0 never matches: an entry with that id can be found by name alone.
  for (size_t i = 0; r && id && i < r->bitmap_count; ++i)
    if (r->bitmaps[i].id == id) return &r->bitmaps[i];
  return nullptr;
}

bool AfxLoadString(UINT id, std::string* out) {
  out->clear();
  const AfxResources* r = resources();
  for (size_t i = 0; r && i < r->string_count; ++i)
    if (r->strings[i].id == id) {
      *out = r->strings[i].text;
      return true;
    }
  return false;
}

// The font cell is 8 x 13; dialog base units are the cell's width / 4 and
// height / 8 pixels.
int AfxDialogUnitsToPixelsX(int du) { return du * 8 / 4; }
// Multiplying first keeps the loss below one pixel: 10 units give 130 / 8 = 16.
int AfxDialogUnitsToPixelsY(int du) { return du * 13 / 8; }
