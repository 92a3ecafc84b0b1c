/*
 * Drives the viewer from a strip of bitmap buttons. A file name is reduced to a kind, the kind
 * decides which button groups show, and layoutButtons places those groups in rows. A press arrives
 * in onButton, which calls the target and then renders unless resendStates has suspended that. The
 * frame-rate button opens a popup menu whose choice comes back through OnCommand to setFrameRate.
 * The target and the colours must be set before create(), since OnInitDialog builds the buttons
 * with those colours and clicks the initial ones at once.
 */
#include "control/toolbar.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ctlres/ctlres.h"

// ---- File kinds ---------------------------------------------------------------

namespace {

// Works on the last three characters once a version suffix is gone: "a.prt.3" becomes "a.prt" and
// gives kKindPart, while "a.3" becomes "a", has no dot left and gives kKindNone. Only the first
// character after the dot is tested, so ".12" is cut as well but ".0" is not.
int kind_of_plain(std::string name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return kKindNone;
  if (dot + 1 < name.size() && name[dot + 1] >= '1' && name[dot + 1] <= '9') {
    name.resize(dot);  // a version suffix
    if (name.rfind('.') == std::string::npos) return kKindNone;
  }
  // A name shorter than an ending counts as every other ending.
  if (name.size() < 3) return kKindDrawing;
  // The size test above must come first; with fewer than three characters this pointer would lie
  // before the start of the string.
  const char* end = name.c_str() + name.size() - 3;
  if (strcasecmp(end, "prt") == 0) return kKindPart;
  if (strcasecmp(end, "asm") == 0 || strcasecmp(end, "mfg") == 0) return kKindAssembly;
  if (strcasecmp(end, "sec") == 0) return kKindNone;
  return kKindDrawing;
}

bool is_web_name(const std::string& n) {
  return strncasecmp(n.c_str(), "http:", 5) == 0 || strncasecmp(n.c_str(), "https:", 6) == 0;
}

}  // namespace

int ctl_file_kind(const char* name) {
  if (!name) return kKindNone;
  std::string n = name;
  if (!is_web_name(n)) return kind_of_plain(n);
  // The fragment goes before the query is looked for, so a "?" inside the fragment is not taken
  // for the start of a query.
  size_t hash = n.find('#');
  if (hash != std::string::npos) n.resize(hash);
  size_t q = n.find('?');
  std::string path = n.substr(0, q);
  // The ending of the path's last segment, when it has one.
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.find('.') != std::string::npos || q == std::string::npos) return kind_of_plain(path);
  // A path without an ending names its document in the query.
  std::string query = n.substr(q + 1);
  size_t start = 0;
  // The test is <= because a query ending in "&" leaves start equal to the size, where substr
  // still gives an empty item; one past that it would throw. The loop normally leaves through the
  // break, when no further "&" is found.
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    std::string item = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = item.find('=');
    // An item without "=" is tried whole, so a query that is just a file name works too.
    std::string value = eq == std::string::npos ? item : item.substr(eq + 1);
    if (value.find('.') != std::string::npos) {
      int k = kind_of_plain(value);
      // A value without a kind does not end the search: in "v=1.2&f=a.prt" the ".2" is cut as a
      // version, "1" gives kKindNone, and the next item gives kKindPart.
      if (k != kKindNone) return k;
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return kind_of_plain(path);
}

// ---- Frame-rate menu ------------------------------------------------------------

namespace {

// The position in this table is the menu index, and kFirstCommand plus that index is both the
// command identifier and the label's string identifier. Reordering the rates therefore means
// reordering the strings. The 0 has to stay last, because indexOf and the constructor take the
// last item for "Off".
constexpr int kRates[FrameRateMenu::kItems] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 0};
// The menu keeps the light scheme in every scheme. Its labels are the
// dialogs' dark text on the light fill, and the chosen rate the reverse
// (the light fill on the dark scheme's chrome): the light chrome as text
// on the light fill cannot be read.
constexpr COLORREF kMenuText = W32_RGB(8, 8, 8);
constexpr COLORREF kMenuChosen = W32_RGB(48, 80, 101);
constexpr COLORREF kMenuFill = W32_RGB(220, 231, 239);
constexpr COLORREF kMenuHighlight = W32_RGB(246, 203, 57);

void fill_rect(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH br = w32_create_solid_brush(c);
  w32_fill_rect(dc, &r, br);
  w32_delete_object(br);
}

// Right and bottom of a RECT lie just outside it, hence the -1: for a 35 x 18 item at the origin
// the corners are at 34 and 17. The fifth point closes the outline. The old pen is selected back
// before the new one is deleted, as GDI does not delete a pen in use.
void frame_rect(HDC dc, const RECT& r, COLORREF c) {
  HPEN pen = w32_create_pen(PS_SOLID, 1, c);
  HGDIOBJ old = w32_select_object(dc, pen);
  POINT pts[] = {{r.left, r.top},
                 {r.right - 1, r.top},
                 {r.right - 1, r.bottom - 1},
                 {r.left, r.bottom - 1},
                 {r.left, r.top}};
  w32_polyline(dc, pts, 5);
  w32_select_object(dc, old);
  w32_delete_object(pen);
}

}  // namespace

FrameRateMenu::FrameRateMenu() {
  menu_.CreatePopupMenu();
  for (int i = 0; i < kItems; ++i)
    menu_.AppendMenu(MF_OWNERDRAW | (i == kItems - 1 ? MF_CHECKED : 0), kFirstCommand + i, nullptr,
                     static_cast<uintptr_t>(i));
}

int FrameRateMenu::rateOf(int index) { return index >= 0 && index < kItems ? kRates[index] : -1; }

// A positive rate outside the table, such as 12, gives -1; passed on to checkOnly, that leaves no
// item checked.
int FrameRateMenu::indexOf(int fps) {
  if (fps <= 0) return kItems - 1;
  for (int i = 0; i < kItems - 1; ++i)
    if (kRates[i] == fps) return i;
  return -1;
}

// Command 32793, for example, is index 10, which rateOf turns into 15 frames per second.
int FrameRateMenu::indexOfCommand(UINT id) {
  return id >= kFirstCommand && id < kFirstCommand + kItems ? static_cast<int>(id - kFirstCommand) : -1;
}

std::string FrameRateMenu::label(int index) {
  std::string s;
  AfxLoadString(kFirstCommand + index, &s);
  return s;
}

void FrameRateMenu::checkOnly(int index) {
  for (int i = 0; i < kItems; ++i)
    menu_.CheckMenuItem(kFirstCommand + i, MF_BYCOMMAND | (i == index ? MF_CHECKED : MF_UNCHECKED));
}

bool FrameRateMenu::checked(int index) const {
  UINT state = menu_.GetMenuState(kFirstCommand + index, MF_BYCOMMAND);
  // GetMenuState answers a missing item with all bits set, MF_CHECKED among them, so that value
  // has to be ruled out before the bit is tested.
  return state != 0xFFFFFFFFu && (state & MF_CHECKED);
}

// The highlight and the check mark combine: a highlighted item is filled and framed in the
// highlight colour, but a checked one keeps its dark body and shows the highlight only as its
// frame.
void FrameRateMenu::drawItem(HDC dc, const RECT& rect, int index, bool highlighted, bool checked) {
  COLORREF frame = highlighted ? kMenuHighlight : kMenuFill;
  COLORREF body = frame;
  COLORREF text = kMenuText;
  if (checked) {
    body = kMenuChosen;
    text = kMenuFill;
  }
  fill_rect(dc, rect, body);
  frame_rect(dc, rect, frame);
  w32_set_bk_mode(dc, TRANSPARENT);
  w32_set_text_color(dc, text);
  std::string s = label(index);
  w32_text_out(dc, rect.left + 16, rect.top + 2, s.c_str(), static_cast<int>(s.size()));
}

bool FrameRateMenu::open(CWnd* owner, int x, int y) {
  return menu_.TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, x, y, owner);
}

// ---- Toolbar ------------------------------------------------------------------

namespace {

struct ButtonSpec {
  const char* name;
  int non_latching;  // 0 latches
  ToolbarDlg::Group group;
};

// In creation order. "refit" springs back: it is a one-shot command.
const ButtonSpec kButtons[] = {
    {"spin", 0, ToolbarDlg::kNav},         {"fly", 0, ToolbarDlg::kNav},
    {"refit", 1, ToolbarDlg::kRefit},      {"HistBack", 1, ToolbarDlg::kHistory},
    {"HistFwd", 1, ToolbarDlg::kHistory},  {"wire", 0, ToolbarDlg::kRender},
    {"hidden", 0, ToolbarDlg::kRender},    {"nohid", 0, ToolbarDlg::kRender},
    {"shade", 0, ToolbarDlg::kRender},     {"persp", 0, ToolbarDlg::kView},
    {"ortho", 0, ToolbarDlg::kView},       {"fps", 0, ToolbarDlg::kRate},
    {"fpsText", 1, ToolbarDlg::kRate},     {"fpscls", 1, ToolbarDlg::kRate},
    {"sheetBorder", 1, ToolbarDlg::kSheets}, {"sheeBorder", 1, ToolbarDlg::kSheets},
    {"SheetUp", 1, ToolbarDlg::kSheets},   {"SheetDn", 1, ToolbarDlg::kSheets},
};

// Layout order within the groups.
const char* const kLayout[ToolbarDlg::kGroups][4] = {
    {"spin", "fly"},
    {"sheetBorder", "sheeBorder", "SheetUp", "SheetDn"},
    {"refit"},
    {"HistBack", "HistFwd"},
    {"wire", "hidden", "nohid", "shade"},
    {"ortho", "persp"},
    {"fps", "fpsText", "fpscls"},
};

}  // namespace

ToolbarDlg::ToolbarDlg() : CDialog(IDD_TOOLBAR) {}

ToolbarDlg::~ToolbarDlg() {
  buttons_.clear();
  DestroyWindow();
}

bool ToolbarDlg::create(HWND parent) {
  if (!Create(IDD_TOOLBAR, parent)) return false;
  ShowWindow(SW_SHOW);
  return true;
}

// The button belongs to buttons_, while the group and the callers get plain pointers. These stay
// valid when the vector grows, because only the unique_ptr moves and not the button itself.
BitmapButton* ToolbarDlg::add(const char* name, int non_latching, ButtonGroup* group) {
  bool bitmaps = strcmp(name, "sheeBorder") != 0;
  auto b = std::make_unique<BitmapButton>(name, this, false, non_latching, 0, bitmaps, colours_);
  if (group) {
    group->add(b.get());
    b->setGroup(group);
  }
  BitmapButton* raw = b.get();
  buttons_.push_back(std::move(b));
  return raw;
}

void ToolbarDlg::createButtons() {
  for (const ButtonSpec& s : kButtons) {
    // Only navigation, render style and view mode get a ButtonGroup; buttons of the other groups
    // stand alone.
    ButtonGroup* g = s.group == kNav      ? &nav_group_
                     : s.group == kRender ? &render_group_
                     : s.group == kView   ? &view_group_
                                          : nullptr;
    BitmapButton* b = add(s.name, s.non_latching, g);
    if (strcmp(s.name, "fpsText") == 0) {
      b->loadBitmaps("FPSDASH", "FPSDASH", "FPSDASH", "FPSDASH");
    } else if (strcmp(s.name, "fpscls") == 0) {
      b->loadBitmaps("FPSCLSU", "FPSCLSU", "FPSCLSF", "FPSCLSU");
    } else if (strcmp(s.name, "sheetBorder") == 0) {
      b->loadBitmaps("SHEETBORDERU", "SHEETBORDERD", "SHEETBORDERU", "SHEETBORDERD");
    } else if (strcmp(s.name, "sheeBorder") == 0) {
      // The width is taken from three digits before the real text is set, so the label keeps its
      // size when the sheet number changes.
      b->setText("459");  // sized for three digits
      b->sizeToContent(false);
      b->setText("1");
    }
    b->create();
  }
  // These clicks come after the loop because onButton looks up other buttons by name; "persp", for
  // one, enables "fly".
  for (const char* n : {"spin", "shade", "persp"}) button(n)->click();
}

BitmapButton* ToolbarDlg::button(const char* name) {
  for (auto& b : buttons_)
    if (b->name() == name) return b.get();
  return nullptr;
}

// Kinds other than those listed, kKindNone included, leave every group off, so the strip is empty.
void ToolbarDlg::computeGroups() {
  for (bool& g : groups_) g = false;
  switch (kind_) {
    case kKindPart:
    case kKindAssembly:
      groups_[kNav] = groups_[kRefit] = groups_[kRender] = groups_[kView] = groups_[kRate] = true;
      groups_[kHistory] = kind_ == kKindAssembly;
      break;
    case kKindDrawing:
    case kKindOther:
      groups_[kSheets] = groups_[kRefit] = true;
      break;
    default:
      break;
  }
}

// Walks the groups in enum order with a cursor starting 17 pixels in, leaving 8 pixels after the
// navigation group and 17 after the others. Rows of kLayout with fewer than four names are filled
// up with null, which ends the inner loops. Buttons of hidden groups take no room.
void ToolbarDlg::layoutButtons() {
  x_cursor_ = 17;
  int y = 0;
  rows_ = 1;
  for (int g = 0; g < kGroups; ++g) {
    // A group moves down only if something already stands in the row; one wider than the whole
    // toolbar thus stays at the left edge instead of leaving an empty row above it. With the
    // cursor at 200, a group of 80 and a width of 250, 280 exceeds 250 and the group starts the
    // next row at 17.
    if (groups_[g] && row_height_ > 0 && x_cursor_ > 17) {
      int w = 0;
      for (const char* n : kLayout[g]) {
        if (!n) break;
        if (BitmapButton* b = button(n)) w += b->width();
      }
      if (x_cursor_ + w > width_) {
        x_cursor_ = 17;
        y += row_height_;
        ++rows_;
      }
    }
    for (const char* n : kLayout[g]) {
      if (!n) break;
      BitmapButton* b = button(n);
      if (!b) continue;
      if (groups_[g]) {
        b->setPosition(x_cursor_, y);
        x_cursor_ += b->width();
        b->setVisible(true);
      } else {
        b->setVisible(false);
      }
    }
    if (groups_[g]) x_cursor_ += g == kNav ? 8 : 17;
  }
}

void ToolbarDlg::setFileKind(int kind) {
  kind_ = kind;
  computeGroups();
  // The kind may be set before the window exists; the layout then waits for OnInitDialog.
  if (!buttons_.empty()) layoutButtons();
}

void ToolbarDlg::renderIfAsked() {
  if (render_after_command_ && target_) target_->render();
}

// The flag turns renderIfAsked into a no-op while the clicks run, so several commands cost one
// repaint at the end. It has to be true again on leaving, or later presses would change the view
// without rendering it.
void ToolbarDlg::resendStates(bool skip_view_mode) {
  render_after_command_ = false;
  auto again = [&](Group g, std::initializer_list<const char*> names) {
    if (!groups_[g]) return;
    for (const char* n : names) {
      BitmapButton* b = button(n);
      if (b && b->selected()) b->click();
    }
  };
  again(kNav, {"spin", "fly"});
  again(kRender, {"wire", "nohid", "hidden", "shade"});
  if (!skip_view_mode) again(kView, {"ortho", "persp"});
  render_after_command_ = true;
  if (target_) target_->repaint();
}

// Wraps round at both ends: with 3 sheets, going up from 3 gives 4 and so 1, and going down from 1
// gives 0 and so 3. Without a target the count is 1.
void ToolbarDlg::setSheet(int sheet) {
  int count = target_ ? target_->loadResult() : 1;
  if (sheet < 1) sheet = count;
  if (sheet > count) sheet = 1;
  sheet_ = sheet;
  if (BitmapButton* label = button("sheeBorder")) {
    char text[16];
    snprintf(text, sizeof text, "%d", sheet);
    label->setText(text);
    label->redraw();
  }
  if (target_) target_->setCurrentSheet(sheet);
}

void ToolbarDlg::setFrameRate(int fps) {
  BitmapButton* display = button("fpsText");
  int index = FrameRateMenu::indexOf(fps);
  // "Off" shows the display's dash bitmap; a rate switches the display to text.
  if (fps <= 0) {
    if (display) display->setBitmapMode(true);
  } else if (display) {
    char text[16];
    snprintf(text, sizeof text, "%d", fps);
    display->setText(text);
    display->setBitmapMode(false);
  }
  if (display) display->redraw();
  // The "fps" button latches when pressed, so it is released here once a rate has been set.
  if (BitmapButton* b = button("fps")) b->setSelected(false);
  menu_.checkOnly(index);
  if (target_) target_->setFrameRate(fps, 0);
}

void ToolbarDlg::onButton(const char* name, BitmapButton*) {
  std::string n = name;
  if (n == "refit") {
    if (target_) target_->refit();
    renderIfAsked();
  } else if (n == "spin" || n == "fly") {
    if (target_) target_->setNavigationMode(n == "fly");
  } else if (n == "wire" || n == "hidden" || n == "nohid" || n == "shade") {
    // These numbers are the target's render styles, 0 to 3; they follow neither the order of
    // kLayout nor that of the list in resendStates.
    int style = n == "wire" ? 0 : n == "hidden" ? 1 : n == "nohid" ? 2 : 3;
    if (target_) target_->setRenderStyle(style);
    renderIfAsked();
  } else if (n == "persp") {
    if (target_) target_->setViewMode(true);
    renderIfAsked();
    if (BitmapButton* fly = button("fly")) fly->setEnabled(true);
  } else if (n == "ortho") {
    if (target_) {
      target_->setViewMode(false);
      target_->refit();
    }
    renderIfAsked();
    // Flying is offered in perspective only. Clicking "spin" also takes the target out of fly
    // mode, which disabling the button alone would not do.
    if (BitmapButton* fly = button("fly")) fly->setEnabled(false);
    if (BitmapButton* spin = button("spin")) {
      spin->click();
      spin->redraw();
    }
  } else if (n == "HistBack" || n == "HistFwd") {
    if (target_) n == "HistBack" ? target_->historyBack() : target_->historyForward();
    // The selected modes are sent again after a step in the history, and the single render follows
    // once the flag is back on.
    resendStates(false);
    renderIfAsked();
  } else if (n == "SheetUp") {
    setSheet(sheet_ + 1);
  } else if (n == "SheetDn") {
    setSheet(sheet_ - 1);
  } else if (n == "fps") {
    BitmapButton* b = button("fps");
    RECT r{};
    // The menu opens at the button's lower left corner in screen coordinates; the choice arrives
    // later as a command in OnCommand.
    if (b && b->created() && w32_get_window_rect(b->hwnd(), &r)) menu_.open(this, r.left, r.bottom);
  }
}

void ToolbarDlg::fitWidth(int width) {
  if (width <= 0) return;
  // The width has to be stored before the layout, which wraps against it, and the height computed
  // after it, from the new row count.
  width_ = width;
  if (!buttons_.empty()) layoutButtons();
  if (row_height_ > 0) height_ = row_height_ * rows_;
}

void ToolbarDlg::move(int x, int y, int width, int height, bool repaint) {
  // The position is kept even without a window, because paintInto copies its image to it.
  x_ = x, y_ = y, width_ = width, height_ = height;
  if (m_hWnd) MoveWindow(x, y, width, height, repaint);
}

void ToolbarDlg::paintInto(HDC dc) {
  if (width_ < 1 || height_ < 1) return;
  HDC mem = w32_create_compatible_dc(dc);
  HBITMAP image = w32_create_bitmap(width_, height_, 1, 32, nullptr);
  HGDIOBJ old = w32_select_object(mem, image);
  fill_rect(mem, RECT{0, 0, width_, height_}, colours_.chrome.colorref());
  for (auto& b : buttons_)
    if (b->visible()) b->paintInto(mem);
  w32_bit_blt(dc, x_, y_, width_, height_, mem, 0, 0, SRCCOPY);
  // The bitmap must be out of the memory context before it can be deleted.
  w32_select_object(mem, old);
  w32_delete_object(image);
  w32_delete_dc(mem);
}

BOOL ToolbarDlg::OnInitDialog() {
  RECT r{};
  GetClientRect(&r);
  width_ = r.right;
  height_ = r.bottom;
  // The template's client height becomes the height of one row, and layoutButtons does not wrap
  // while it is 0. As the kind is still kKindNone, that first layout hides all the buttons until a
  // file kind arrives.
  row_height_ = r.bottom;
  kind_ = kKindNone;
  computeGroups();
  createButtons();
  layoutButtons();
  return TRUE;
}

void ToolbarDlg::OnPaint() {
  CPaintDC dc(this);
  RECT rc{};
  GetClientRect(&rc);
  fill_rect(dc.GetSafeHdc(), rc, colours_.chrome.colorref());
}

BOOL ToolbarDlg::OnCommand(WPARAM w, LPARAM) {
  // The low word of WPARAM holds the identifier; anything outside the menu's range is reported as
  // not handled.
  int index = FrameRateMenu::indexOfCommand(static_cast<UINT>(w & 0xFFFF));
  if (index < 0) return FALSE;
  setFrameRate(FrameRateMenu::rateOf(index));
  return TRUE;
}

void ToolbarDlg::OnMeasureItem(int, MEASUREITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_MENU) return;
  item->itemWidth = FrameRateMenu::kItemWidth;
  item->itemHeight = FrameRateMenu::kItemHeight;
}

void ToolbarDlg::OnDrawItem(int, DRAWITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_MENU) return;
  int index = FrameRateMenu::indexOfCommand(item->itemID);
  if (index < 0) return;
  FrameRateMenu::drawItem(item->hDC, item->rcItem, index, item->itemState & ODS_SELECTED,
                          item->itemState & ODS_CHECKED);
}
