/*
 * Owns the Viewer and the models behind a child window, and keeps three things in step: the
 * picture, the load result and the toolbar. The first paint with something to show loads it and
 * creates the Viewer; later names go through setFileName, which loads into the existing one.
 * m_model is the current model and m_shown the one the Viewer displays; they differ after a failed
 * load, and that difference decides what may be disposed. A timer updates the picture while items
 * arrive or the user flies, and stops itself when idle.
 */
#include "control/viewer_window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"
#include "zaz/cipstd/xobject.h"

namespace {
std::atomic<unsigned> g_loads{0};  // process-wide: names the models
}

unsigned ViewerWindowDlg::loadCount() { return g_loads.load(); }

ViewerWindowDlg::ViewerWindowDlg(HWND parent) : CDialog(kTemplate), m_parent(parent) {}

// The order matters: the timer stops first so that no tick reaches the Viewer, and the Viewer goes
// before the models it displays. When m_shown and m_model are the same object it is disposed once.
ViewerWindowDlg::~ViewerWindowDlg() {
  stopRenderTimer();
  if (m_viewer) {
    m_viewer->cleanup();
    xobjectDispose(m_viewer);
    m_viewer = nullptr;
  }
  // No Viewer shows them any more.
  if (m_shown && m_shown != m_model) xobjectDispose(m_shown);
  if (m_model) xobjectDispose(m_model);
  m_shown = m_model = nullptr;
  if (m_hWnd) DestroyWindow();
}

BOOL ViewerWindowDlg::create() { return Create(kTemplate, m_parent); }

// Disposes a model only when neither pointer refers to it, so callers must update m_shown and
// m_model before they call.
void ViewerWindowDlg::dropModel(Model* model) {
  if (!model || model == m_shown || model == m_model) return;
  xobjectDispose(model);
}

// Returns the load result, negative on failure. The new model replaces m_model only after it has
// loaded, and the old one is dropped only after the Viewer has been given the new one.
int ViewerWindowDlg::loadFile(bool tellToolbar) {
  // "Model" and one character: '0' plus the count modulo 256.
  char name[8] = "Model";
  name[5] = static_cast<char>('0' + (g_loads.fetch_add(1) % 256));
  name[6] = 0;
  // Interrupts loading of the current model and stops the timer before a new model is made; a
  // successful load starts the timer again.
  stop();
  auto* model = static_cast<Model*>(ModelDef::Model_Create(name));
  model->SetInternalResolveReference(true);
  m_loadResult = model->LoadModelWithFlag(m_fileName.c_str(), 1);
  if (m_loadResult < 0) {
    // Forget it: the Viewer keeps showing what it showed.
    Model* old = m_model;
    // The old model survives the dropModel below if the Viewer still shows it. From then on only
    // m_shown refers to it, and the next successful load or the destructor disposes it.
    m_model = nullptr;
    xobjectDispose(model);
    dropModel(old);
    if (m_loadResult == -2) {
      m_line1 = kIncompatible;
      m_line2.clear();
    } else {
      m_line1 = kNotAvailable;
      m_line2 = kHelpHint;
    }
    return m_loadResult;
  }
  Model* old = m_model;
  m_model = model;
  startRenderTimer();
  if (m_toolbar && tellToolbar) m_toolbar->setFileKindOfName(kindName().c_str());
  Model* was = m_shown;
  if (m_viewer) {
    m_viewer->setModel(model);
    m_shown = model;
    dropModel(was);
  }
  // When the old model was also the one shown, it has just been disposed above, and a second call
  // would dispose it twice. After a failed load old is null and was is the model shown: that one
  // is dropped above and this call does nothing. Without a Viewer nothing has been dropped yet, so
  // the old model goes here.
  if (old != was || !m_viewer) dropModel(old);
  m_line1.clear();
  m_line2.clear();
  return m_loadResult;
}

// With no file name the name comes from the loaded model, so the toolbar can still derive a kind.
// With neither, the result is empty.
std::string ViewerWindowDlg::kindName() const {
  if (!m_fileName.empty() || !m_model) return m_fileName;
  return wchar16_to_narrow(m_model->fileName());
}

// Null counts as an empty name. The modes are sent again because the model has changed, but the
// view mode is skipped. After a failed load, render() falls back to a repaint, which puts up the
// message.
void ViewerWindowDlg::setFileName(const char* name) {
  m_fileName = name ? name : "";
  loadFile(true);
  if (m_toolbar) m_toolbar->resendStates(true);
  render();
}

void ViewerWindowDlg::refit() {
  if (m_viewer) m_viewer->Refit();
}
void ViewerWindowDlg::setViewMode(bool perspective) {
  if (m_viewer) m_viewer->setViewMode(perspective ? 1 : 0);
}
void ViewerWindowDlg::setNavigationMode(bool fly) {
  if (m_viewer) m_viewer->setNavigationMode(fly ? 1 : 0);
}
int ViewerWindowDlg::getNavigationMode() {
  return m_viewer ? static_cast<int>(m_viewer->getNavigationMode()) : 0;
}
void ViewerWindowDlg::setRenderStyle(int style) {
  if (m_viewer) m_viewer->setRenderStyle(style);
}
void ViewerWindowDlg::historyBack() {
  if (m_viewer) m_viewer->HistoryBack();
}
void ViewerWindowDlg::historyForward() {
  if (m_viewer) m_viewer->HistoryForward();
}
void ViewerWindowDlg::setCurrentSheet(int sheet) {
  if (m_viewer) m_viewer->setCurrentSheet(sheet);
}
int ViewerWindowDlg::getCurrentSheet() { return m_viewer ? m_viewer->getCurrentSheet() : -1; }
void ViewerWindowDlg::readTrailLine(const char* line) {
  if (m_viewer && line) m_viewer->ProcessTrailLine(line);
}

void ViewerWindowDlg::render() {
  if (m_viewer && m_loadResult >= 0)
    m_viewer->Render();
  else
    repaint();
}

// UpdateWindow paints before it returns, so OnPaint can run inside any call that ends here,
// resendStates included.
void ViewerWindowDlg::repaint() {
  if (!m_hWnd) return;
  Invalidate(TRUE);
  UpdateWindow();
}

// ---- Render timer ----------------------------------------------------------------
void ViewerWindowDlg::startRenderTimer() {
  m_idleTicks = 0;
  if (m_timerId == -1 && m_hWnd) {
    if (SetTimer(kTimerId, m_interval)) m_timerId = kTimerId;
  }
}

void ViewerWindowDlg::stopRenderTimer() {
  if (m_timerId == -1) return;
  if (m_hWnd) KillTimer(kTimerId);
  m_timerId = -1;
  TRACE("Timer stopped\n");
}

// Each tick counts as idle unless it led to an update, either for flying with Ctrl held or for
// loaded items that are waiting. Flying is tested first, so a tick makes one update at most.
void ViewerWindowDlg::OnTimer(UINT_PTR id) {
  if (id != kTimerId) return;
  ++m_idleTicks;
  if (m_viewer) {
    if (m_ctrlHeld && m_viewer->getNavigationMode() == 1) {
      TRACE("Timer calling UpdateRender(fly)\n");
      m_viewer->UpdateRender();
      m_idleTicks = 0;
    } else if (m_model && m_model->loadedItemsWaiting()) {
      TRACE("Timer calling UpdateRender\n");
      m_viewer->UpdateRender();
      m_idleTicks = 0;
    }
  }
  // In 64 bits: the longest period times many ticks overflows 32.
  if (static_cast<int64_t>(m_interval) * m_idleTicks / 1000 >= kIdleLimit) stopRenderTimer();
}

// The period is a tenth shorter than the rate asks for: 10 frames per second give 1000 / 11, cut
// to 90 ms, and 25 give 36 ms. From 910 upwards the division is cut to 0, which is raised to 1. A
// running timer keeps its old period, so it is stopped and started again.
void ViewerWindowDlg::setFrameRate(int fps, int flag) {
  if (m_viewer) m_viewer->setFPS(fps, flag != 0);
  // 0 ("Off") has no period: keep the longest one.
  m_interval = fps > 0 ? static_cast<UINT>(1000.0 / (fps * 1.1)) : kLongestInterval;
  if (m_interval == 0) m_interval = 1;
  if (m_timerId != -1) {
    stopRenderTimer();
    startRenderTimer();
  }
}

void ViewerWindowDlg::stop() {
  if (m_model) m_model->InterruptLoading();
  stopRenderTimer();
}

// ---- Backgrounds --------------------------------------------------------------------
bool ViewerWindowDlg::setSolidBackground(double r, double g, double b) {
  m_solid[0] = controlComponent(r);
  m_solid[1] = controlComponent(g);
  m_solid[2] = controlComponent(b);
  if (!m_viewer) return false;
  m_viewer->setBackgroundNoRedraw(m_solid[0], m_solid[1], m_solid[2], false);
  return true;
}

bool ViewerWindowDlg::setGradientBackground(const double first[3], const double second[3]) {
  for (int i = 0; i < 3; ++i) {
    m_gradFirst[i] = controlComponent(first[i]);
    m_gradSecond[i] = controlComponent(second[i]);
  }
  if (!m_viewer) return false;
  m_viewer->setBlendedBackgroundNoRedraw(m_gradFirst[0], m_gradFirst[1], m_gradFirst[2], m_gradSecond[0],
                                         m_gradSecond[1], m_gradSecond[2], false);
  return true;
}

// ---- Painting ------------------------------------------------------------------------
void ViewerWindowDlg::paintMessage(CDC* dc, int w, int h) {
  dc->FillSolidRect(0, 0, w, h, m_colours.chrome.colorref());
  dc->SetTextColor(m_colours.messageText.colorref());
  dc->SetBkColor(m_colours.chrome.colorref());
  std::string l1 = m_line1, l2 = m_line2;
  SIZE s1 = dc->GetTextExtent(l1), s2 = dc->GetTextExtent(l2);
  // If either line is too wide, both are replaced by a shorter pair, which is measured again
  // because the positions depend on the sizes.
  if (s1.cx > w || s2.cx > w) {
    l1 = "Graphics Data";
    l2 = "not Available.";
    s1 = dc->GetTextExtent(l1);
    s2 = dc->GetTextExtent(l2);
  }
  // Puts the pair around the middle: with a height of 100 and lines of 16, the first starts at 42
  // - 8 = 34 and the second at 50, so they cover 34 to 66.
  int top1 = (h - s1.cy) / 2 - s1.cy / 2;
  dc->TextOut((w - s1.cx) / 2, top1, l1);
  dc->TextOut((w - s2.cx) / 2, top1 + s2.cy, l2);
  // Kind 4 is kKindNone, which hides every button group while the message stands.
  if (m_toolbar) m_toolbar->setFileKind(4);
}

void ViewerWindowDlg::OnPaint() {
  CPaintDC dc(this);
  if (!m_initialised && (!m_fileName.empty() || m_serverModel)) {
    // The toolbar is not told during this load, as its commands would find no Viewer yet; it gets
    // the kind and sends its states further down, once the Viewer has its model.
    if (loadFile(false) >= 0) {
      m_viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Viewer1", m_hWnd));
      // Set before the toolbar is called, because resendStates ends in a repaint that can enter
      // OnPaint again; with the flag still false, that paint would load the file and create a
      // Viewer a second time.
      m_initialised = true;
      m_viewer->setNativeJSStringHook(this);
      m_viewer->setNativeJSVoidHook(this);
      if (m_width != -1 && m_height != -1) m_viewer->SetSize(m_width, m_height);
      const ControlColours& c = m_colours;
      m_viewer->setBackground(c.solidBackground.r, c.solidBackground.g, c.solidBackground.b);
      m_viewer->setBlendedBackground(c.gradientFirst.r, c.gradientFirst.g, c.gradientFirst.b,
                                     c.gradientSecond.r, c.gradientSecond.g, c.gradientSecond.b);
      if (m_model) {
        m_viewer->setModel(m_model);
        m_shown = m_model;
      }
      if (m_toolbar) {
        m_toolbar->setFileKindOfName(kindName().c_str());
        m_toolbar->resendStates(false);
      } else {
        m_viewer->setRenderStyle(3);
      }
    }
  }
  if (m_viewer && m_loadResult >= 0) {
    m_viewer->Render();
    return;
  }
  RECT r;
  GetClientRect(&r);
  paintMessage(&dc, r.right, r.bottom);
}

bool controlPaintFrame(CDC* dc, int x, int y, int w, int h, const ControlRgb& chrome,
                       const uint32_t* frame, int fw, int fh,
                       const std::function<void(CDC*)>& overlay) {
  if (!dc || w <= 0 || h <= 0) return false;
  if (overlay) {
    // Lines drawn over the picture: it is made off screen at the window's
    // size first, then copied.
    CBitmap picture;
    CDC mem;
    if (!picture.CreateCompatibleBitmap(nullptr, w, h) || !mem.CreateCompatibleDC(dc)) return false;
    HGDIOBJ old = mem.SelectObject(picture.m_hObject);
    // The inner call gets an empty overlay, so it takes the direct path below and the recursion is
    // one level deep.
    BOOL ok = controlPaintFrame(&mem, 0, 0, w, h, chrome, frame, fw, fh, {});
    if (ok) overlay(&mem);
    ok = ok && dc->BitBlt(x, y, w, h, &mem, 0, 0, SRCCOPY);
    // Selected back before picture is destroyed, since GDI does not delete a bitmap that is still
    // selected.
    mem.SelectObject(old);
    return ok;
  }
  // The frame's rows run bottom-up with blue in the low byte: it is a
  // 32-bit DIB as it stands, and goes into the context in one pass. Its
  // size may differ from the window's by rounding, so only the overlap
  // (the frame's top rows, from the left) is copied and the rest is chrome.
  const int cw = frame && fh > 0 ? std::min(w, fw) : 0, rows = frame && fw > 0 ? std::min(h, fh) : 0;
  if (cw > 0 && rows > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = fw;
    info.bmiHeader.biHeight = fh;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The source row is counted from the bottom of the image, so fh - rows leaves out the lowest
    // rows: a frame 602 high in a window of 600 starts at row 2.
    if (w32_set_dibits_to_device(dc->GetSafeHdc(), x, y, cw, rows, 0, fh - rows, 0, static_cast<UINT>(fh), frame,
                                 &info, DIB_RGB_COLORS) != fh)
      return false;
  }
  const COLORREF fill = chrome.colorref();
  if (cw > 0 && rows > 0) {
    // The right strip has the full height and the bottom strip only the copied width, so the
    // corner is filled once.
    if (cw < w) dc->FillSolidRect(x + cw, y, w - cw, h, fill);
    if (rows < h) dc->FillSolidRect(x, y + rows, cw, h - rows, fill);
  } else {
    dc->FillSolidRect(x, y, w, h, fill);
  }
  return true;
}

void ViewerWindowDlg::paintInto(CDC* dc) {
  if (!m_hWnd || !dc) return;
  RECT client, pos;
  GetClientRect(&client);
  GetWindowRectInParent(&pos);
  const int w = client.right, h = client.bottom;
  const uint32_t* frame = nullptr;
  int fw = 0, fh = 0;
  // The same test as in OnPaint, so the picture matches what the window shows. For a message the
  // frame stays null: the area becomes chrome and the overlay writes the text on it.
  const bool message = !(m_viewer && m_loadResult >= 0);
  if (!message) frame = m_viewer->getFrameImage(&fw, &fh);
  std::function<void(CDC*)> overlay;
  if (message)
    overlay = [&](CDC* mem) {
      // Without this, paintMessage would set the toolbar to kind 4, and taking a picture would
      // hide its buttons.
      ViewerToolbarLink* keep = m_toolbar;
      m_toolbar = nullptr;  // a picture of the window tells the toolbar nothing
      paintMessage(mem, w, h);
      m_toolbar = keep;
    };
  controlPaintFrame(dc, pos.left, pos.top, w, h, m_colours.chrome, frame, fw, fh, overlay);
}

void ViewerWindowDlg::OnSize(UINT, int cx, int cy) {
  if (cx == m_width && cy == m_height) return;
  // The view scales with the window about its centre, by the side that
  // changed less, so that what was in view stays in view.
  TvrWindow* window = m_viewer ? m_viewer->window() : nullptr;
  TvrViewMap map{};
  // All four sizes must be positive: a first size has no earlier one to compare with, and a window
  // shrunk to nothing would scale the view to 0. After such a collapse the next size is not scaled
  // either, so the view returns as it was.
  if (window && m_width > 0 && m_height > 0 && cx > 0 && cy > 0 && TvrWindowGetViewport(window, &map) == TVR_OK) {
    // The smaller ratio wins: from 800 x 600 to 400 x 450 the ratios are 0.5 and 0.75, so scale
    // and offsets are halved together.
    const double r = std::min(static_cast<double>(cx) / m_width, static_cast<double>(cy) / m_height);
    map.scale *= r;
    map.x_offset *= r;
    map.y_offset *= r;
    TvrWindowSetViewport(window, &map);
  }
  if (m_viewer) m_viewer->SetSize(cx, cy);
  m_width = cx;
  m_height = cy;
}

// ---- Mouse -------------------------------------------------------------------------
void ViewerWindowDlg::onMouse(int kind, int button, UINT flags, POINT pt, int capture) {
  int modifiers = 0;
  if (flags & MK_SHIFT) modifiers |= 1;
  if (flags & MK_CONTROL) modifiers |= 2;
  m_ctrlHeld = (flags & MK_CONTROL) != 0;
  if (m_ctrlHeld && getNavigationMode() == 1) startRenderTimer();
  if (capture > 0) SetCapture();
  if (capture < 0) ReleaseCapture();
  if (m_viewer) m_viewer->ProcessEvent(kind, button, pt.x, pt.y, modifiers, nullptr);
}

// ---- Page hooks ---------------------------------------------------------------------
bool ViewerWindowDlg::call(const char* function, const char* argument, char answer[512]) {
  if (!m_host || !function) return false;
  std::string fn = function, arg = argument ? argument : "";
  // This one goes to a page function of its own, and its reply is ignored, so the result is false
  // even though the call was made.
  if (fn == "zeqSelection") {
    m_host->callPageFunction("zeqSelection", arg.c_str());
    return false;
  }
  std::string reply = m_host->callPageFunction("DrovikCommand", (fn + "?" + arg).c_str());
  if (reply.empty()) return false;
  size_t n = std::min<size_t>(reply.size(), 511);
  std::memcpy(answer, reply.data(), n);
  answer[n] = 0;
  return true;
}

bool ViewerWindowDlg::call(const char* function, const char* argument) {
  if (!m_host || !function) return false;
  std::string fn = function;
  // Unlike the call with an answer, this one adds "?" only when there is an argument. True means
  // the page was called, whatever it returned.
  if (argument && *argument) fn += std::string("?") + argument;
  m_host->callPageFunction("DrovikCommandVoid", fn.c_str());
  return true;
}
