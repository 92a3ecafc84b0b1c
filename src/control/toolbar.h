// The control's button strip: bitmap buttons in groups that follow the kind
// of the loaded file, a sheet-number label and a frame-rate display with
// its popup menu. Every press becomes an operation on the viewer window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "control/bitmapbutton.h"
#include "control/control_colours.h"
#include "control/control_host.h"
#include "control/viewer_window.h"
#include "platform/mfc/mfc.h"

// Kinds of a loaded file: 0 part, 1 assembly, 2 drawing-like, 3 (never
// given by the name rule), 4 none.
enum CtlFileKind { kKindPart = 0, kKindAssembly = 1, kKindDrawing = 2, kKindOther = 3, kKindNone = 4 };

// The kind of a file name: the ending after the last "." (a version
// suffix ".1" to ".9…" cut first), case ignored: "prt" a part, "asm" and
// "mfg" an assembly, "sec" and names without "." none, every other ending
// drawing-like. For an "http:" or "https:" name the fragment is dropped,
// and when its path has no ending the values of the query are tried in
// order, so …/get?f=a.prt&v=2 is a part.
int ctl_file_kind(const char* name);

// What the toolbar drives: the viewer window's operations.
class ToolbarTarget {
 public:
  virtual void refit() = 0;
  virtual void setViewMode(bool perspective) = 0;
  virtual void setNavigationMode(bool fly) = 0;
  virtual void setRenderStyle(int style) = 0;  // 0 to 3
  virtual void historyBack() = 0;
  virtual void historyForward() = 0;
  virtual void setCurrentSheet(int sheet) = 0;
  // The last load result: the number of sheets when 1 or more.
  virtual int loadResult() = 0;
  virtual void render() = 0;
  virtual void repaint() = 0;
  virtual void setFrameRate(int fps, int flag) = 0;

 protected:
  ~ToolbarTarget() = default;
};

// The viewer window as the toolbar's target (the window outlives it).
class ViewerWindowTarget final : public ToolbarTarget {
 public:
  explicit ViewerWindowTarget(ViewerWindowDlg* w) : w_(w) {}
  void refit() override { w_->refit(); }
  void setViewMode(bool perspective) override { w_->setViewMode(perspective); }
  void setNavigationMode(bool fly) override { w_->setNavigationMode(fly); }
  void setRenderStyle(int style) override { w_->setRenderStyle(style); }
  void historyBack() override { w_->historyBack(); }
  void historyForward() override { w_->historyForward(); }
  void setCurrentSheet(int sheet) override { w_->setCurrentSheet(sheet); }
  int loadResult() override { return w_->loadResult(); }
  void render() override { w_->render(); }
  void repaint() override { w_->repaint(); }
  void setFrameRate(int fps, int flag) override { w_->setFrameRate(fps, flag); }

 private:
  ViewerWindowDlg* w_;
};

// The popup menu of frame rates: 14 owner-drawn items of 35 x 18 pixels,
// command identifiers 32783 to 32796, labels from the string table, "Off"
// checked at first. Its colours are the light scheme's in every scheme.
class FrameRateMenu {
 public:
  static constexpr int kItems = 14;
  static constexpr UINT kFirstCommand = 32783;
  static constexpr int kItemWidth = 35;
  static constexpr int kItemHeight = 18;

  FrameRateMenu();
  // Frames per second of an item (the last, "Off", is 0); -1 outside.
  static int rateOf(int index);
  // The item of a rate (1 to 10, 15, 20, 25; 0 or less "Off"); -1 for none.
  static int indexOf(int fps);
  // The item of a command identifier; -1 for another.
  static int indexOfCommand(UINT id);
  static std::string label(int index);

  // Checks exactly the item of index (none for -1).
  void checkOnly(int index);
  bool checked(int index) const;

  // Draws one item into rect of dc.
  static void drawItem(HDC dc, const RECT& rect, int index, bool highlighted, bool checked);

  // Shows the menu at screen point (x, y), owned by owner, which receives
  // the chosen item's WM_COMMAND.
  bool open(CWnd* owner, int x, int y);
  CMenu& menu() { return menu_; }

 private:
  CMenu menu_;
};

class ToolbarDlg : public CDialog, public ButtonListener, public ViewerToolbarLink {
 public:
  // Group flags, in layout order.
  enum Group { kNav, kSheets, kRefit, kHistory, kRender, kView, kRate, kGroups };

  ToolbarDlg();
  ~ToolbarDlg() override;

  // Set before the window is made.
  void setViewerWindow(ToolbarTarget* target) { target_ = target; }
  void setColours(const ControlColours& c) { colours_ = c; }
  // Makes the window from template 206 in parent; its buttons are made and
  // "spin", "shade" and "persp" clicked.
  bool create(HWND parent);

  void setFileKind(int kind) override;
  void setFileKindOfName(const char* name) override { setFileKind(ctl_file_kind(name)); }
  // Clicks again each selected button of the visible navigation, render
  // style and (unless skipped) view-mode groups without rendering after
  // each, then repaints the viewer window.
  void resendStates(bool skip_view_mode) override;
  void setFrameRate(int fps);
  void setSheet(int sheet);
  void move(int x, int y, int width, int height, bool repaint);
  // Lays the buttons out for a toolbar of that width: a group that would
  // run past its right end starts a row of its own below, so that every
  // button stays reachable; the height is then a row's times the rows.
  void fitWidth(int width);
  // An off-screen image of the toolbar with its visible buttons, copied to
  // dc at the toolbar's position.
  void paintInto(HDC dc);

  void onButton(const char* name, BitmapButton* button) override;
  HWND parentWindow() override { return m_hWnd; }
  HWND hwnd() const { return m_hWnd; }

  int fileKind() const { return kind_; }
  bool groupVisible(Group g) const { return groups_[g]; }
  int currentSheet() const { return sheet_; }
  int height() const { return height_; }
  int width() const { return width_; }
  // A button by name (the sheet label is "sheeBorder"); null when none.
  BitmapButton* button(const char* name);
  FrameRateMenu& menu() { return menu_; }

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* item) override;
  void OnDrawItem(int id, DRAWITEMSTRUCT* item) override;

 private:
  void computeGroups();
  void createButtons();
  void layoutButtons();
  void renderIfAsked();
  BitmapButton* add(const char* name, int non_latching, ButtonGroup* group);

  ToolbarTarget* target_ = nullptr;
  ControlColours colours_ = kLightColours;
  int kind_ = kKindNone;
  bool groups_[kGroups] = {};
  bool render_after_command_ = true;
  int sheet_ = 1;
  int x_cursor_ = 17;
  std::vector<std::unique_ptr<BitmapButton>> buttons_;
  ButtonGroup nav_group_, render_group_, view_group_;
  FrameRateMenu menu_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  int row_height_ = 0;  // one row: the template's height
  int rows_ = 1;
};
