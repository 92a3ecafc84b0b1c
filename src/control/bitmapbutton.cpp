#include "control/bitmapbutton.h"

#include <cctype>
#include <cstring>


bool ButtonGroup::add(BitmapButton* b) {
  for (int i = 0; i < count_; ++i)
    if (members_[i] == b) return true;
  if (count_ == kMax) return false;
  members_[count_++] = b;
  return true;
}

BitmapButton* ButtonGroup::first() {
  cursor_ = 0;
  return next();
}

BitmapButton* ButtonGroup::next() { return cursor_ < count_ ? members_[cursor_++] : nullptr; }

BitmapButton::BitmapButton(const char* name, ButtonListener* listener, bool visible,
                           int non_latching, int x, bool bitmap_mode, const ControlColours& colours)
    : name_(name ? name : ""),
      listener_(listener),
      visible_(visible),
      non_latching_(non_latching),
      x_(x),
      bitmap_mode_(bitmap_mode),
      colours_(colours) {
  if (bitmap_mode_) {
    std::string base;
    for (char c : name_) base += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    loadBitmaps((base + "U").c_str(), (base + "D").c_str(), (base + "F").c_str(),
                (base + "X").c_str());
  }
}

BitmapButton::~BitmapButton() { DestroyWindow(); }

bool BitmapButton::create() {
  HWND parent = listener_ ? listener_->parentWindow() : 0;
  RECT r{x_, y_, x_ + width_, y_ + height_};
  if (!CreateEx(0, "Window", WS_CHILD | (visible_ ? WS_VISIBLE : 0), r, parent, kChildId)) {
    DWORD err = w32_get_last_error();
    TRACE("GetLastError returned %d: %s", static_cast<int>(err),
              err == ERROR_INVALID_WINDOW_HANDLE ? "Invalid window handle." : "The call failed.");
    return false;
  }
  return true;
}

bool BitmapButton::setSelected(bool selected) {
  bool old = selected_;
  selected_ = selected;
  hovering_ = false;
  redraw();
  return old;
}

bool BitmapButton::setEnabled(bool enabled) {
  bool old = enabled_;
  enabled_ = enabled;
  hovering_ = false;
  redraw();
  return old;
}

void BitmapButton::setBitmapMode(bool bitmap_mode) {
  bitmap_mode_ = bitmap_mode;
  redraw();
}

void BitmapButton::setVisible(bool visible) {
  visible_ = visible;
  if (created()) w32_show_window(hwnd(), visible ? SW_SHOW : SW_HIDE);
}

void BitmapButton::setX(int x) {
  x_ = x;
  if (created()) w32_move_window(hwnd(), x_, y_, width_, height_, 1);
}

void BitmapButton::setPosition(int x, int y) {
  x_ = x;
  y_ = y;
  if (created()) w32_move_window(hwnd(), x_, y_, width_, height_, 1);
}

void BitmapButton::sizeToContent(bool centre) {
  if (bitmap_mode_) return;
  HDC dc = w32_get_dc(created() ? hwnd() : 0);
  SIZE ext{0, 0};
  w32_get_text_extent_point32(dc, text_.c_str(), static_cast<int>(text_.size()), &ext);
  w32_release_dc(created() ? hwnd() : 0, dc);
  width_ = ext.cx + 2;
  height_ = ext.cy + 2;
  if (centre && listener_) {
    RECT pr{};
    if (w32_get_client_rect(listener_->parentWindow(), &pr)) {
      x_ = (pr.right - width_) / 2;
      y_ = (pr.bottom - height_) / 2;
    }
  }
  if (created()) w32_move_window(hwnd(), x_, y_, width_, height_, 0);
}

bool BitmapButton::loadBitmaps(const char* up, const char* down, const char* hover,
                               const char* disabled) {
  const char* names[4] = {up, down, hover, disabled};
  for (int i = 0; i < 4; ++i) {
    bitmaps_[i].DeleteObject();
    bitmaps_[i].LoadBitmap(names[i]);
  }
  BITMAP info{};
  if (!bitmaps_[1].GetBitmap(&info)) return false;
  width_ = info.bmWidth;
  height_ = info.bmHeight;
  return true;
}

void BitmapButton::redraw() {
  if (!created()) return;
  w32_invalidate_rect(hwnd(), nullptr, 0);
  w32_update_window(hwnd());
}

const CBitmap& BitmapButton::stateBitmap() const {
  if (!enabled_) return bitmaps_[3];
  if (selected_ || !released_) return bitmaps_[1];
  if (hovering_) return bitmaps_[2];
  return bitmaps_[0];
}

void BitmapButton::paint(HDC dc, int ox, int oy) {
  if (bitmap_mode_) {
    HBITMAP b = stateBitmap().GetSafeHandle();
    if (!b) return;
    HDC mem = w32_create_compatible_dc(dc);
    HGDIOBJ old = w32_select_object(mem, b);
    w32_bit_blt(dc, ox, oy, width_, height_, mem, 0, 0, SRCCOPY);
    w32_select_object(mem, old);
    w32_delete_dc(mem);
    return;
  }
  RECT rc{ox, oy, ox + width_, oy + height_};
  HBRUSH br = w32_create_solid_brush(colours_.chrome.colorref());
  w32_fill_rect(dc, &rc, br);
  w32_delete_object(br);
  w32_set_bk_color(dc, colours_.chrome.colorref());
  w32_set_text_color(dc, colours_.buttonText.colorref());
  SIZE ext{0, 0};
  w32_get_text_extent_point32(dc, text_.c_str(), static_cast<int>(text_.size()), &ext);
  w32_text_out(dc, ox + (width_ - ext.cx) / 2, oy + (height_ - ext.cy) / 2, text_.c_str(),
               static_cast<int>(text_.size()));
}

void BitmapButton::paintInto(HDC dc) { paint(dc, x_, y_); }

void BitmapButton::onLButtonDown() {
  released_ = false;
  hovering_ = true;
  redraw();
  if (created()) w32_set_capture(hwnd());
}

void BitmapButton::onMouseMove() {
  if (hovering_) return;
  hovering_ = true;
  redraw();
  if (created()) TrackMouseLeave();
  if (status_ && hint_.size() > 1) status_->setStatusText(hint_.c_str());
}

void BitmapButton::onMouseLeave() {
  hovering_ = false;
  redraw();
  if (status_ && hint_.size() > 1) status_->setStatusText("");
}

void BitmapButton::onLButtonUp(int x, int y) {
  bool inside = x >= 0 && y >= 0 && x < width_ && y < height_;
  if (inside) {
    if (!released_) click();
  } else {
    selected_ = false;
  }
  released_ = true;
  if (created() && w32_get_capture() == hwnd()) w32_release_capture();
  redraw();
}

void BitmapButton::click() {
  if (non_latching_ == 0) {
    selected_ = true;
    if (group_) {
      for (BitmapButton* b = group_->first(); b; b = group_->next())
        if (b != this) b->setSelected(false);
    }
  }
  if (listener_) listener_->onButton(name_.c_str(), this);
}

void BitmapButton::OnPaint() {
  CPaintDC dc(this);
  paint(dc.GetSafeHdc(), 0, 0);
}
