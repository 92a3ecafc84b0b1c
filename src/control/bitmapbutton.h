// The owner-painted button of the toolbar and the copyright strip: one of
// four bitmaps by state (or a centred text), hover and press tracking,
// latching in radio groups, clicks reported to a listener by name.
#pragma once

#include <string>

#include "control/control_colours.h"
#include "control/control_host.h"
#include "platform/mfc/mfc.h"

class BitmapButton;

// Receives the clicks of buttons (the toolbar and the copyright strip).
class ButtonListener {
 public:
  virtual void onButton(const char* name, BitmapButton* button) = 0;
  // The window the listener's buttons are children of.
  virtual HWND parentWindow() = 0;

 protected:
  ~ButtonListener() = default;
};

// Up to ten buttons of one radio group, with an iteration cursor. The group
// does not own its buttons.
class ButtonGroup {
 public:
  static constexpr int kMax = 10;
  // A button already present is kept once; false for the eleventh.
  bool add(BitmapButton* b);
  BitmapButton* first();  // null when empty
  BitmapButton* next();   // null past the last
  int size() const { return count_; }

 private:
  BitmapButton* members_[kMax] = {};
  int count_ = 0;
  int cursor_ = 0;
};

class BitmapButton : public CWnd {
 public:
  // Child identifier of every button window.
  static constexpr int kChildId = 1717;

  // non_latching 0: a click selects the button; any other value: it springs
  // back. In bitmap mode the bitmaps NAMEU, NAMED, NAMEF and NAMEX (the name
  // in capitals) are loaded now; unknown names leave a state blank.
  BitmapButton(const char* name, ButtonListener* listener, bool visible, int non_latching, int x,
               bool bitmap_mode, const ControlColours& colours = kLightColours);
  ~BitmapButton() override;

  // Makes the child window named "Window" in the listener's parent window.
  // On failure writes "GetLastError returned %d: %s" and answers false.
  bool create();

  // Each clears hovering, redraws and answers the old value.
  bool setSelected(bool selected);
  bool setEnabled(bool enabled);
  void setBitmapMode(bool bitmap_mode);  // redraws
  void setVisible(bool visible);         // shows or hides a created window
  void setText(const char* text) { text_ = text ? text : ""; }
  void setHint(const char* hint) { hint_ = hint ? hint : ""; }
  void setStatusTarget(ControlHost* host) { status_ = host; }
  void setGroup(ButtonGroup* group) { group_ = group; }
  void setColours(const ControlColours& c) { colours_ = c; }
  // Moves the window to (x, y) with its size and repaints.
  void setX(int x);
  void setPosition(int x, int y);
  // Text mode: the size becomes the text's extent plus 2; centred in the
  // parent's client area with centre, else kept in place. No repaint.
  void sizeToContent(bool centre);
  // Replaces the four bitmaps; the size becomes the down bitmap's. False
  // when the down bitmap is unknown (the size is then kept).
  bool loadBitmaps(const char* up, const char* down, const char* hover, const char* disabled);
  void redraw();  // invalidate and update at once, when created
  // Paints the button at its position into another device context.
  void paintInto(HDC dc);

  // Input, as the window's messages give it (client coordinates).
  void onLButtonDown();
  void onMouseMove();
  void onMouseLeave();
  void onLButtonUp(int x, int y);
  // Latches a latching button (releasing the rest of its group) and tells
  // the listener.
  void click();

  const std::string& name() const { return name_; }
  const std::string& text() const { return text_; }
  bool selected() const { return selected_; }
  bool enabled() const { return enabled_; }
  bool hovering() const { return hovering_; }
  bool visible() const { return visible_; }
  bool created() const { return m_hWnd != 0; }
  HWND hwnd() const { return m_hWnd; }
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  void OnLButtonDown(UINT, POINT) override { onLButtonDown(); }
  void OnMouseMove(UINT, POINT) override { onMouseMove(); }
  void OnMouseLeave() override { onMouseLeave(); }
  void OnLButtonUp(UINT, POINT pt) override { onLButtonUp(pt.x, pt.y); }
  void OnLButtonDblClk(UINT, POINT pt) override { onLButtonUp(pt.x, pt.y); }

 private:
  // The picture of the current state at (ox, oy) of dc.
  void paint(HDC dc, int ox, int oy);
  const CBitmap& stateBitmap() const;

  std::string name_, text_, hint_;
  ButtonListener* listener_;
  ControlHost* status_ = nullptr;
  bool visible_;
  int non_latching_;
  int x_, y_ = 0;
  int width_ = 10, height_ = 10;
  bool bitmap_mode_;
  bool selected_ = false, enabled_ = true, hovering_ = false, released_ = true;
  ButtonGroup* group_ = nullptr;
  CBitmap bitmaps_[4];  // up, down, hover, disabled
  ControlColours colours_ = kLightColours;
};
