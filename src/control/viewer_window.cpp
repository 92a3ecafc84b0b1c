#include "control/viewer_window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "zaz/cipstd/xobject.h"

namespace {
std::atomic<unsigned> g_loads{0};  // process-wide: names the models
}

unsigned ViewerWindowDlg::loadCount() { return g_loads.load(); }

ViewerWindowDlg::ViewerWindowDlg(HWND parent) : CDialog(kTemplate), m_parent(parent) {}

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

void ViewerWindowDlg::dropModel(Model* model) {
  if (!model || model == m_shown || model == m_model) return;
  xobjectDispose(model);
}

int ViewerWindowDlg::loadFile(bool tellToolbar) {
  // "Model" and one character: '0' plus the count modulo 256.
  char name[8] = "Model";
  name[5] = static_cast<char>('0' + (g_loads.fetch_add(1) % 256));
  name[6] = 0;
  stop();
  auto* model = static_cast<Model*>(ModelDef::Model_Create(name));
  model->SetInternalResolveReference(true);
  m_loadResult = model->LoadModelWithFlag(m_fileName.c_str(), 1);
  if (m_loadResult < 0) {
    // Forget it: the Viewer keeps showing what it showed.
    Model* old = m_model;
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
  if (m_toolbar && tellToolbar) m_toolbar->setFileKindOfName(m_fileName.c_str());
  Model* was = m_shown;
  if (m_viewer) {
    m_viewer->setModel(model);
    m_shown = model;
    dropModel(was);
  }
  if (old != was || !m_viewer) dropModel(old);
  m_line1.clear();
  m_line2.clear();
  return m_loadResult;
}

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
  if (s1.cx > w || s2.cx > w) {
    l1 = "Graphics Data";
    l2 = "not Available.";
    s1 = dc->GetTextExtent(l1);
    s2 = dc->GetTextExtent(l2);
  }
  int top1 = (h - s1.cy) / 2 - s1.cy / 2;
  dc->TextOut((w - s1.cx) / 2, top1, l1);
  dc->TextOut((w - s2.cx) / 2, top1 + s2.cy, l2);
  if (m_toolbar) m_toolbar->setFileKind(4);
}

void ViewerWindowDlg::OnPaint() {
  CPaintDC dc(this);
  if (!m_initialised && !m_fileName.empty()) {
    if (loadFile(false) >= 0) {
      m_viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Viewer1", static_cast<int32_t>(m_hWnd)));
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
        m_toolbar->setFileKindOfName(m_fileName.c_str());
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

namespace {
// The picture's blocks, kept per thread from one paint to the next: paints
// repeat at one size, and fresh blocks of a large picture cost more than
// the copy. The bitmap stays with the win32 layer at exit.
struct PaintScratch {
  std::vector<uint8_t> dib;
  HBITMAP bitmap = 0;
  int w = 0, h = 0;
};
}  // namespace

bool controlPaintFrame(CDC* dc, int x, int y, int w, int h, const ControlRgb& chrome,
                       const uint32_t* frame, int fw, int fh,
                       const std::function<void(CDC*)>& overlay) {
  if (!dc || w <= 0 || h <= 0) return false;
  thread_local PaintScratch sc;
  // A bottom-up 24-bit DIB: its memory row i is picture row h - 1 - i.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
  sc.dib.resize(stride * static_cast<size_t>(h));
  // The frame's rows run bottom-up too; its size may differ from the
  // window's by rounding, so only the overlap is copied and the rest stays
  // chrome.
  const int cw = frame ? std::min(w, fw) : 0, rows = frame ? std::min(h, fh) : 0;
  const uint8_t cr = static_cast<uint8_t>(chrome.r), cg = static_cast<uint8_t>(chrome.g),
                cb = static_cast<uint8_t>(chrome.b);
  for (int i = 0; i < h; ++i) {
    const int row = h - 1 - i;  // picture row, top first
    uint8_t* dst = sc.dib.data() + static_cast<size_t>(i) * stride;
    int from = 0;
    if (row < rows) {
      const uint32_t* src = frame + static_cast<size_t>(fh - 1 - row) * fw;
      for (int k = 0; k < cw; ++k) {
        const uint32_t p = src[k];
        dst[3 * k] = static_cast<uint8_t>(p);
        dst[3 * k + 1] = static_cast<uint8_t>(p >> 8);
        dst[3 * k + 2] = static_cast<uint8_t>(p >> 16);
      }
      from = cw;
    }
    for (int k = from; k < w; ++k) {
      dst[3 * k] = cb;
      dst[3 * k + 1] = cg;
      dst[3 * k + 2] = cr;
    }
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = w32_get_dc(0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!sc.bitmap || sc.w != w || sc.h != h) {
      if (sc.bitmap) w32_delete_object(sc.bitmap);
      sc.bitmap = w32_create_compatible_bitmap(screen, w, h);
      sc.w = w;
      sc.h = h;
      if (!sc.bitmap) return false;
    }
    if (w32_set_dibits(0, sc.bitmap, 0, static_cast<UINT>(h), sc.dib.data(), &info, DIB_RGB_COLORS) == h)
      break;
    w32_delete_object(sc.bitmap);  // stale (the layer was reset) or unusable: make another
    sc.bitmap = 0;
    if (attempt == 1) return false;
  }
  CDC mem;
  if (!mem.CreateCompatibleDC(dc)) return false;
  HGDIOBJ old = mem.SelectObject(sc.bitmap);
  if (overlay) overlay(&mem);
  BOOL ok = dc->BitBlt(x, y, w, h, &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
  return ok;
}

void ViewerWindowDlg::paintInto(CDC* dc) {
  if (!m_hWnd || !dc) return;
  RECT client, pos;
  GetClientRect(&client);
  GetWindowRectInParent(&pos);
  const int w = client.right, h = client.bottom;
  const uint32_t* frame = nullptr;
  int fw = 0, fh = 0;
  const bool message = !(m_viewer && m_loadResult >= 0);
  if (!message) frame = m_viewer->getFrameImage(&fw, &fh);
  std::function<void(CDC*)> overlay;
  if (message)
    overlay = [&](CDC* mem) {
      ViewerToolbarLink* keep = m_toolbar;
      m_toolbar = nullptr;  // a picture of the window tells the toolbar nothing
      paintMessage(mem, w, h);
      m_toolbar = keep;
    };
  controlPaintFrame(dc, pos.left, pos.top, w, h, m_colours.chrome, frame, fw, fh, overlay);
}

void ViewerWindowDlg::OnSize(UINT, int cx, int cy) {
  if (cx == m_width && cy == m_height) return;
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
  if (argument && *argument) fn += std::string("?") + argument;
  m_host->callPageFunction("DrovikCommandVoid", fn.c_str());
  return true;
}
