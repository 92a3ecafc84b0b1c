// The picture strip at the top of the control, with three regions that
// open web pages, and the one-line copyright strip at the bottom with its
// clickable notice.
#pragma once

#include <memory>

#include "control/bitmapbutton.h"
#include "control/control_colours.h"
#include "control/control_host.h"
#include "platform/mfc/mfc.h"

class BannerDlg : public CDialog {
 public:
  BannerDlg();
  ~BannerDlg() override;

  // Makes the window from template 204 in parent, shown; false when it
  // fails.
  bool create(HWND parent, const ControlColours& colours, ControlHost* host);
  void setHost(ControlHost* host) { host_ = host; }
  // Moves the window and remembers the rectangle.
  void move(int x, int y, int width, int height, bool repaint);
  // Copies the banner picture at the banner's position.
  void paintInto(HDC dc);
  int height() const { return height_; }
  int width() const { return width_; }
  HWND hwnd() const { return m_hWnd; }

  // The region (1 to 3) under a client point, 0 outside them all, and the
  // link of a region (null for 0).
  static int regionAt(int x, int y);
  static const char* linkOf(int region);

  void onLButtonDown(int x, int y, WPARAM flags);
  void onLButtonUp(int x, int y);
  void onMouseMove(int x, int y);

 protected:
  void OnPaint() override;
  void OnLButtonDown(UINT flags, POINT pt) override { onLButtonDown(pt.x, pt.y, flags); }
  void OnLButtonUp(UINT, POINT pt) override { onLButtonUp(pt.x, pt.y); }
  void OnMouseMove(UINT, POINT pt) override { onMouseMove(pt.x, pt.y); }

 private:
  HBITMAP picture();

  ControlHost* host_ = nullptr;
  ControlColours colours_ = kLightColours;
  CBitmap bitmap_;
  int pressed_region_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};

class CopyrightDlg : public CDialog, public ButtonListener {
 public:
  CopyrightDlg(int major, int minor);
  ~CopyrightDlg() override;

  // Makes the window from template 201 in parent, with its notice button.
  bool create(HWND parent, const ControlColours& colours, ControlHost* host);
  void setHost(ControlHost* host);
  void move(int x, int y, int width, int height, bool repaint);
  void paintInto(HDC dc);
  int height() const { return height_; }
  int width() const { return width_; }
  BitmapButton* notice() { return button_.get(); }

  void onButton(const char* name, BitmapButton* button) override;
  HWND parentWindow() override { return m_hWnd; }
  HWND hwnd() const { return m_hWnd; }

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;

 private:
  int major_, minor_;
  ControlHost* host_ = nullptr;
  ControlColours colours_ = kLightColours;
  std::unique_ptr<BitmapButton> button_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};
