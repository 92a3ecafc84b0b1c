#include "control/banner.h"

#include <cstdio>

#include "ctlres/ctlres.h"
#include "control/links.h"

namespace {

struct Region {
  int left, top, right, bottom;
  const char* link;
};
// Client rectangles of the banner picture's link regions, 1 to 3.
const Region kRegions[] = {
    {570, 29, 595, 52, CTL_LINK_PRODUCT},
    {530, 29, 560, 52, CTL_LINK_STORE},
    {495, 29, 515, 52, CTL_LINK_CUSTOMERS},
};

void fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  HBRUSH br = w32_create_solid_brush(c);
  w32_fill_rect(dc, &rc, br);
  w32_delete_object(br);
}

// Copies bitmap b at (x, y) of dc.
void blit(HDC dc, HBITMAP b, int x, int y) {
  BITMAP info{};
  if (!b || !w32_get_object(b, sizeof info, &info)) return;
  HDC mem = w32_create_compatible_dc(dc);
  HGDIOBJ old = w32_select_object(mem, b);
  w32_bit_blt(dc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
  w32_select_object(mem, old);
  w32_delete_dc(mem);
}

// The pixel size of a window made from a template.
void window_size(HWND h, int* w, int* ht) {
  RECT r{};
  w32_get_client_rect(h, &r);
  *w = r.right;
  *ht = r.bottom;
}

}  // namespace

// ---- Banner ----------------------------------------------------------------

BannerDlg::BannerDlg() : CDialog(IDD_BANNER) {}

BannerDlg::~BannerDlg() { DestroyWindow(); }

bool BannerDlg::create(HWND parent, const ControlColours& colours, ControlHost* host) {
  colours_ = colours;
  host_ = host;
  if (!Create(IDD_BANNER, parent)) return false;
  window_size(m_hWnd, &width_, &height_);
  ShowWindow(SW_SHOW);
  return true;
}

void BannerDlg::move(int x, int y, int width, int height, bool repaint) {
  x_ = x, y_ = y, width_ = width, height_ = height;
  if (m_hWnd) MoveWindow(x, y, width, height, repaint);
}

HBITMAP BannerDlg::picture() {
  if (!bitmap_.GetSafeHandle()) bitmap_.LoadBitmap("zeqbanner");
  return bitmap_.GetSafeHandle();
}

void BannerDlg::paintInto(HDC dc) { blit(dc, picture(), x_, y_); }

int BannerDlg::regionAt(int x, int y) {
  for (int i = 0; i < 3; ++i) {
    const Region& r = kRegions[i];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i + 1;
  }
  return 0;
}

const char* BannerDlg::linkOf(int region) {
  return region >= 1 && region <= 3 ? kRegions[region - 1].link : nullptr;
}

void BannerDlg::onLButtonDown(int x, int y, WPARAM flags) {
  TRACE("x: %d, y: %d, flags: %x\n", x, y, static_cast<unsigned>(flags));
  pressed_region_ = regionAt(x, y);
}

void BannerDlg::onLButtonUp(int x, int y) {
  int region = regionAt(x, y);
  if (region != 0 && region == pressed_region_ && host_) host_->openLink(linkOf(region));
}

void BannerDlg::onMouseMove(int x, int y) {
  if (!host_) return;
  const char* link = linkOf(regionAt(x, y));
  host_->setStatusText(link ? link : "");
}

void BannerDlg::OnPaint() {
  CPaintDC dc(this);
  RECT rc{};
  GetClientRect(&rc);
  fill(dc.GetSafeHdc(), 0, 0, rc.right, rc.bottom, colours_.chrome.colorref());
  blit(dc.GetSafeHdc(), picture(), 0, 0);
}

// ---- Copyright strip ---------------------------------------------------------

CopyrightDlg::CopyrightDlg(int major, int minor)
    : CDialog(IDD_COPYRIGHT), major_(major), minor_(minor) {}

CopyrightDlg::~CopyrightDlg() {
  button_.reset();
  DestroyWindow();
}

bool CopyrightDlg::create(HWND parent, const ControlColours& colours, ControlHost* host) {
  colours_ = colours;
  host_ = host;
  if (!Create(IDD_COPYRIGHT, parent)) return false;
  ShowWindow(SW_SHOW);
  return true;
}

BOOL CopyrightDlg::OnInitDialog() {
  window_size(m_hWnd, &width_, &height_);
  button_ = std::make_unique<BitmapButton>("copyright", this, true, 1, 0, false, colours_);
  char text[128];
  snprintf(text, sizeof text, CTL_COPYRIGHT_FORMAT, major_, minor_);
  button_->setText(text);
  if (!button_->create()) return TRUE;  // the strip stands without its notice
  button_->sizeToContent(true);
  button_->setStatusTarget(host_);
  button_->setHint(CTL_LINK_COPYRIGHT);
  return TRUE;
}

void CopyrightDlg::setHost(ControlHost* host) {
  host_ = host;
  if (button_) button_->setStatusTarget(host);
}

void CopyrightDlg::move(int x, int y, int width, int height, bool repaint) {
  x_ = x, y_ = y, width_ = width, height_ = height;
  if (!m_hWnd) return;
  MoveWindow(x, y, width, height, repaint);
  // The notice stays centred in the strip.
  if (button_ && button_->created()) button_->sizeToContent(true);
}

void CopyrightDlg::paintInto(HDC dc) {
  if (width_ < 1 || height_ < 1) return;
  HDC mem = w32_create_compatible_dc(dc);
  HBITMAP image = w32_create_bitmap(width_, height_, 1, 32, nullptr);
  HGDIOBJ old = w32_select_object(mem, image);
  fill(mem, 0, 0, width_, height_, colours_.chrome.colorref());
  if (button_) button_->paintInto(mem);
  w32_bit_blt(dc, x_, y_, width_, height_, mem, 0, 0, SRCCOPY);
  w32_select_object(mem, old);
  w32_delete_object(image);
  w32_delete_dc(mem);
}

void CopyrightDlg::onButton(const char* name, BitmapButton*) {
  if (std::string(name) == "copyright" && host_) host_->openLink(CTL_LINK_COPYRIGHT);
}

void CopyrightDlg::OnPaint() {
  CPaintDC dc(this);
  RECT rc{};
  GetClientRect(&rc);
  fill(dc.GetSafeHdc(), 0, 0, rc.right, rc.bottom, colours_.chrome.colorref());
}
