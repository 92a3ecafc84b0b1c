// The Viewer object: one graphics window under a host window, the frames
// the host paces, input, settings, print transfer, page calls and picks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "display/preview.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"
#include "tvr/tvrtoolkit/appearance/tvr_scheme_color.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"
#include "viewer/viewer.h"
#include "viewer/viewer_int.h"

using viewer_int::missing;

namespace {

// Status values this file compares with or returns itself: kFailed for a missing window, image or
// page answer, kNullOutput and kInvalid from callJSStringFunction, and kNotStarted to recognise
// the toolkit's refusal in SetSize.
constexpr TvrStatus kFailed = 1001;
constexpr TvrStatus kNullOutput = 1006;
constexpr TvrStatus kInvalid = 1009;
constexpr TvrStatus kNotStarted = 1002;

// Process-wide, host thread only.
int g_window_counter = 0;
// Shared by all Viewers: recordTrailLine sets it with the first line it sends, and setModel on any
// Viewer clears it, so the wait statement goes out again.
bool g_trail_started = false;

// Indexed by the render style number, so the order is part of the interface: 0 is "Wireframe", 3
// is "Shading".
const char* const kStyleNames[4] = {"Wireframe", "Hidden Line", "No Hidden", "Shading"};

// Maps 0..255 to 0.0..1.0 and clamps the rest: 51 gives 0.2, 300 gives 1.0, -5 gives 0.0. The
// result is never negative, which lets applyBackground and applyGradient read a negative channel
// as "no colour set".
double channel(int v) { return std::clamp(v, 0, 255) / 255.0; }

// A core text as the body of a JavaScript string literal: quotes,
// backslashes and line breaks cannot end the string or the statement.
std::u16string jsEscape(const wchar16* line, int n) {
  std::u16string out;
  out.reserve(static_cast<size_t>(n) + 8);
  for (int i = 0; i < n; ++i) {
    const char16_t c = line[i];
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'\'': out += u"\\'"; break;
      case u'\\': out += u"\\\\"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      default:
        if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == u'<' || c == u'>') {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          for (const char* p = buf; *p; ++p) out += static_cast<char16_t>(*p);
        } else {
          out += c;
        }
    }
  }
  return out;
}

// The plain function the toolkit calls; data is the Viewer that CreateNativeWindow registered
// along with it.
void trailLine(TvrWindow* window, const wchar16* line, void* data) {
  Viewer::recordTrailLine(window, line, data);
}

// The state and history a viewer record owns.
void freeState(PreviewData* record) {
  // A null record or an absent state is accepted, so this may be called twice on one record.
  if (record == nullptr || record->state == nullptr) return;
  PreviewState* state = record->state;
  if (state->history != nullptr) XAR_FREE(&state->history);
  // ownData may be the record itself, which the caller still uses or frees; freeing it here would
  // free it twice.
  if (state->ownData != nullptr && state->ownData != record) PreviewDataFree(state->ownData);
  rlsmem(state);
  record->state = nullptr;
}

}  // namespace

// Null when there is no memory for the object. A window that could not be made does not show here:
// the Viewer is returned without one.
ViewerDef::Viewer* ViewerDef::Viewer_Create(const char* name, uintptr_t parent) {
  return new (std::nothrow)::Viewer(name, parent);
}

// The record has to exist before CreateNativeWindow, which reads and fills it. The result of the
// window creation is dropped, so later methods must cope with a null window.
Viewer::Viewer(const char* name, uintptr_t parent) {
  ObjName().obj_name(missing(name) ? nullptr : name);
  ObjType().obj_type(2);
  PreviewDataCreate(&m_record);
  m_record->serial = PreviewNextSerial();
  // A fresh record has no graphics state yet, so the set-up cannot refuse it.
  (void)PreviewGraphicsSetup(0, m_record);
  CreateNativeWindow(parent);
}

Viewer::~Viewer() {
  // A window left behind would call back into a Viewer that is gone.
  if (m_record != nullptr && m_record->window != nullptr) RemoveNativeWindow();
  // The images and the callback object go after the window they were used with. The state goes
  // before the record, because freeState reaches it through the record.
  deletePrintImage();
  deleteFrameImage();
  if (m_selectionCallbackObject != nullptr) TvrCallbackDelete(m_selectionCallbackObject);
  freeState(m_record);
  PreviewDataFree(m_record);
}

void* Viewer::_castTo(const xrtti* type) { return ViewerDef::Viewer::_castTo(type); }

TvrWindow* Viewer::window() const { return m_record ? m_record->window : nullptr; }

// ---- native window ----

// The API's window handles are the graphics library's, whole.
static_assert(std::is_same_v<uintptr_t, TvrNativeHandle>, "one pointer-wide window handle");

// Replaces any earlier window. Colours, frame rate, navigation mode and render style live in
// members, so they are applied again to each new window. On failure the record's window stays null
// and the members keep their values for the next attempt.
bool Viewer::CreateNativeWindow(uintptr_t parent) {
  if (m_record->window != nullptr) RemoveNativeWindow();
  TvrWindow* w = nullptr;
  if (TvrWindowCreate(&w, parent, m_width, m_height, 2, 0.0, 0.0) != TVR_OK || w == nullptr) return false;
  // Stored before the settings below are applied: applyGradient, applyBackground, applyFPS and
  // installSelectionHook all take the window from the record and do nothing useful without it.
  m_record->window = w;
  char name[32];
  // The counter runs over all Viewers and is not reset, so windows are named ZOMP0, ZOMP1 and so
  // on, and a replaced window gets a new name.
  std::snprintf(name, sizeof name, "ZOMP%d", g_window_counter++);
  TvrWindowSetName(w, viewer_int::widen(name).c_str());
  applyGradient();
  applyBackground();
  applyFPS();
  installSelectionHook();
  // The window now holds a bare pointer to this Viewer, so it must be deleted before the Viewer
  // is.
  TvrWindowSetTrailCallback(w, trailLine, this);
  if (m_record->isModel) {
    TvrWindowSetBackgroundType(w, 1);
  } else {
    TvrWindowSetBackgroundType(w, 0);
    Refit();
  }
  setNavigationMode(m_navigationMode);
  setRenderStyle(m_renderStyle);
  return true;
}

// The shown Model's record names the window too (setModel writes it
// back): it must not keep a window that is gone.
void Viewer::forgetWindow(TvrWindow* window) {
  // The Model may already be deleted, so it is checked with alive before it is read. Its record is
  // cleared only if it still names this window: another Viewer may have shown the same Model since
  // and written its own window there.
  if (m_model != nullptr && ::Model::alive(m_model) && m_model->record() != nullptr &&
      m_model->record()->window == window)
    m_model->record()->window = nullptr;
}

void Viewer::RemoveNativeWindow() {
  if (m_record->window == nullptr) return;
  forgetWindow(m_record->window);
  TvrWindowDelete(m_record->window);
  m_record->window = nullptr;
  // The spin and fly data go with the window. They are dropped here so that UpdateRender and
  // applyFPS, which test them for null, no longer reach them.
  m_record->spinData = nullptr;
  m_record->flyData = nullptr;
}

// Empties the Viewer but keeps it usable: the record is set up afresh, not freed, and the
// selection callback object stays for installSelectionHook to use again. The window goes first,
// then the document's scenes, then the state, all of them found through the record that
// PreviewDataInit resets last.
int Viewer::cleanup() {
  deleteFrameImage();
  deletePrintImage();
  if (m_record->window != nullptr) {
    forgetWindow(m_record->window);
    TvrWindowDelete(m_record->window);
  }
  if (m_record->document != nullptr) PreviewDeleteDocumentScenes(m_record->document);
  freeState(m_record);
  PreviewDataInit(m_record);
  return 0;
}

// ---- frames ----

xint Viewer::Render() {
  // Draws nothing without a window or a live Model. The answer is the same in every case, so a
  // caller cannot tell whether a frame was drawn.
  if (getModel() == nullptr || m_record->window == nullptr) return XINT_NULL;
  TvrWindow* w = m_record->window;
  TvrWindowStartFrame(w);
  TvrWindowDraw(w);
  TvrWindowEndFrame(w);
  return XINT_NULL;
}

xint Viewer::UpdateRender() {
  if (m_record == nullptr || m_record->window == nullptr) return XINT_NULL;
  // Spin mode (after setModel) removes the fly-through data: a plain redraw then.
  if (m_navigationMode == 1 && m_record->flyData != nullptr)
    StWindowRedrawAltNav(m_record->window, m_record->flyData);
  else
    StWindowRedraw(m_record->window);
  return XINT_NULL;
}

// Converts pixels to the window's physical units by the ratio it has now. A window 800 pixels and
// 400 units wide that is asked for 1000 pixels becomes 1000 * 400 / 800 = 500 units wide. The
// result is kept in m_width and m_height, which the next CreateNativeWindow uses.
void Viewer::SetSize(int widthPixels, int heightPixels) {
  TvrWindow* w = m_record->window;
  int32_t pw = 0, ph = 0;
  if (TvrWindowGetPixelExtent(w, &pw, &ph) == kNotStarted) return;
  double physW = 0, physH = 0;
  TvrWindowGetPhysicalSize(w, &physW, &physH);
  // Keeps the divisions below from dividing by zero; the extents also stay 0 if the query filled
  // in nothing.
  if (pw <= 0 || ph <= 0) return;
  m_width = widthPixels * physW / pw;
  m_height = heightPixels * physH / ph;
  if (w == nullptr) return;
  TvrWindowSetExtent(w, m_width, m_height);
  // The view is fitted to the new extent before the redraw, so the frame drawn by Render already
  // has the new shape.
  StWindowFitView(w);
  Render();
}

void Viewer::SetLODScale(double scale) {
  if (m_record->window != nullptr) TvrWindowSetLodScale(m_record->window, scale);
}

// The rate and flag are kept even when there is no window. The call then returns kFailed, and
// CreateNativeWindow applies them later.
int Viewer::setFPS(int rate, bool flag) {
  m_framesPerSecond = rate;
  m_realTimeFlag = flag;
  return applyFPS();
}

int Viewer::applyFPS() {
  if (m_record == nullptr || m_record->window == nullptr) return kFailed;
  // A rate of 0 or less turns real-time mode off. The record's flag is then passed on to the fly
  // and spin data, which keep their own copy of the setting and would otherwise disagree with the
  // window.
  if (m_framesPerSecond > 0) {
    m_record->realTime = 1;
    TvrWindowSetRealTimeFps(m_record->window, m_framesPerSecond, m_realTimeFlag ? 1 : 0);
  } else {
    m_record->realTime = 0;
    TvrWindowSetRealTimeMode(m_record->window, 0);
  }
  if (m_record->flyData != nullptr) StNavSetRealTime(m_record->flyData, m_record->realTime);
  if (m_record->spinData != nullptr) StSpinSetRealTime(m_record->spinData, m_record->realTime);
  return 0;
}

// Asks the window, not m_framesPerSecond, so it gives 0 without a window even if a rate has been
// set.
int Viewer::getFPS() {
  if (m_record->window == nullptr) return 0;
  int32_t rate = 0;
  int16_t flag = 0;
  if (TvrWindowGetRealTimeFps(m_record->window, &rate, &flag) != TVR_OK) return 0;
  return rate;
}

// ---- input ----

void Viewer::ProcessEvent(int kind, int button, int x, int y, int modifiers, const char* /*text*/) {
  TvrEventRecord e{};
  switch (kind) {
    case ViewerDef::EventType::qjZOM_EVENT_MOUSEPRESS:
    case ViewerDef::EventType::qjZOM_EVENT_MOUSERELEASE:
    case ViewerDef::EventType::qjZOM_EVENT_MOUSEMOVE: {
      e.kind = TVR_EVENT_POINTER;
      e.pointer.x = x;
      e.pointer.y = y;
      int32_t bit = 0;
      if (button == ViewerDef::MouseButton::qjZOM_MOUSEBUTTON1) bit = TVR_EV_LEFT_PRESS;
      else if (button == ViewerDef::MouseButton::qjZOM_MOUSEBUTTON3) bit = TVR_EV_RIGHT_PRESS;
      else if (button == ViewerDef::MouseButton::qjZOM_MOUSEBUTTON2) bit = TVR_EV_MIDDLE_PRESS;
      // The release bits lie three places above the press bits, so the shift turns a button's
      // press into its release. An unknown button stays 0 either way.
      if (kind == ViewerDef::EventType::qjZOM_EVENT_MOUSERELEASE) bit <<= 3;
      // A move carries no button bit, even when the host names a button that is held down.
      if (kind == ViewerDef::EventType::qjZOM_EVENT_MOUSEMOVE) bit = 0;
      e.pointer.button = bit;
      break;
    }
    case ViewerDef::EventType::qjZOM_EVENT_KEYDOWN:
    case ViewerDef::EventType::qjZOM_EVENT_KEYUP:
      // Keys reach the window as steps of key code 512.
      e.kind = TVR_EVENT_WHEEL;
      e.wheel.value = 512;
      e.wheel.step = kind == ViewerDef::EventType::qjZOM_EVENT_KEYDOWN ? 1 : -1;
      break;
    default:
      return;
  }
  // The host's modifier bits 1, 2 and 4 become the toolkit's; a value of 5 gives 0x90000. These
  // are the same three bits onSelect tests to tell a plain click from a modified one, so both
  // places must change together.
  if (modifiers & 1) e.modifiers |= 0x10000;
  if (modifiers & 2) e.modifiers |= 0x20000;
  if (modifiers & 4) e.modifiers |= 0x80000;
  if (m_record->window != nullptr) TvrWindowProcessEvent(&e, m_record->window);
}

void Viewer::ProcessTrailLine(const char* line) {
  if (missing(line)) return;
  const std::u16string w = viewer_int::widen(line);
  StTrailProcessLine(w.c_str());
}

// Runs for every trail line of the window, but sends it to the page only if the environment
// variable ZEQ_TRAIL exists, whatever its value. The variable is looked up per line, so a change
// takes effect at once.
int Viewer::recordTrailLine(TvrWindow* /*window*/, const wchar16* line, void* viewer) {
  Viewer* v = static_cast<Viewer*>(viewer);
  if (v == nullptr || missing(line)) return 0;
  int n = viewer_int::wlen(line);
  // Drops the line's own line end. A line that is nothing but a line end keeps it, and it reaches
  // the page escaped as \n.
  if (n > 1 && line[n - 1] == u'\n') --n;
  if (std::getenv("ZEQ_TRAIL") == nullptr) return 0;
  // Sized after escaping: the statement holds the whole line.
  std::u16string statement = u"JavaScript Record(\"" + jsEscape(line, n) + u"\")";
  // The first line sent after a setModel is preceded by the wait statement. The flag is set only
  // when a line is really sent, so lines skipped above do not use it up.
  if (!g_trail_started) {
    v->callJSVoidFunction("Wait For ID:ZEQReset", u"");
    g_trail_started = true;
  }
  const std::string text = viewer_int::narrow(statement.c_str());
  return v->callJSVoidFunction(text.c_str(), u"");
}

// ---- model, sheets, settings ----

void Viewer::Refit() {
  if (m_record != nullptr) PreviewRefitView(m_record);
}

// Points this Viewer at a Model it does not own. Null only forgets the Model; the record and the
// window's contents stay. Without a window just the Model and its kind are noted, and nothing is
// shown by this call.
void Viewer::setModel(::Model* model) {
  m_model = model;
  g_trail_started = false;
  if (model == nullptr) return;
  PreviewData* mr = model->record();
  m_record->model = model->loadedModel();
  m_record->isModel = mr->isModel;
  if (m_record->window == nullptr) return;
  if (!m_record->isModel) m_record->serial = mr->serial;
  // The model's own record took this name when it loaded; a refusal here
  // leaves nothing to show.
  const int named = mr->fileSplitValid ? PreviewSetSplitFilename(m_record, model->fileName(), &mr->fileSplit, 1)
                                        : PreviewSetFilename(m_record, model->fileName(), 1);
  if (named != 0) return;
  m_record->model = model->loadedModel();
  PreviewSetupWindowForModel(m_record);
  if (m_record->isModel) {
    PreviewShowModelInWindow(m_record);
    StWindowSetRefit(m_record->window, 1);
  } else {
    m_record->currentSheet = 0;
    // A sheet that cannot be shown leaves the view empty; the load already
    // reported why.
    (void)PreviewShowPictureDocument(m_record);
  }
  // Repeated here because the call in CreateNativeWindow does nothing while the record has no
  // document.
  installSelectionHook();
  PreviewSetSpinMode(m_record, 0);
  // The Model's record learns which window shows it. forgetWindow takes this back when the window
  // is removed.
  mr->window = m_record->window;
  mr->picDocData = m_record->picDocData;
}

// m_model is not cleared when its Model is deleted, so code that needs the Model should ask here:
// a dead one reads as null.
ModelDef::Model* Viewer::getModel() { return ::Model::alive(m_model) ? m_model : nullptr; }

// The record counts sheets from 0 and the host from 1, so the first sheet is answered as 1. A
// model has no sheets and gives -1.
int Viewer::getCurrentSheet() {
  if (m_record->isModel) return -1;
  return m_record->currentSheet + 1;
}

void Viewer::setCurrentSheet(int sheet) {
  if (!m_record->isModel) PreviewSetCurrentSheet(m_record, sheet);
}

void Viewer::setViewMode(int mode) {
  // Kept even when there is no view yet, since setNavigationMode decides by it. Modes other than 0
  // and 1 are stored and change nothing in the camera.
  m_viewMode = mode;
  if (m_record->view == nullptr) return;
  if (mode == 0) {
    m_record->perspective = 0;
    StCamReset(m_record->view);
  } else if (mode == 1) {
    // The refit toggles the camera's projection: only an orthographic
    // camera is refitted, so asking twice stays in perspective.
    m_record->perspective = 1;
    if (StCamGetProjection(m_record->view) == 0) StCamRefit(m_record->view);
  }
}

void Viewer::setNavigationMode(int mode) {
  m_navigationMode = mode;
  if (m_record == nullptr) return;
  // Mode 1 is granted only in perspective, so setViewMode(1) has to come first. Otherwise the
  // request is stored as 0 and is not taken up again when the view mode changes later.
  if (mode == 1 && m_viewMode == 1) {
    m_navigationMode = 1;
    PreviewSetSpinMode(m_record, 1);
  } else {
    m_navigationMode = 0;
    PreviewSetSpinMode(m_record, 0);
  }
}

void Viewer::setRenderStyle(int style) {
  m_renderStyle = style;
  // A style outside 0..3 is remembered but not applied, so the name table is not read past its end
  // and the window keeps its last style.
  if (style >= 0 && style <= 3) PreviewSetRenderstyle(m_record, kStyleNames[style]);
}

void Viewer::setColorScheme(int scheme) {
  m_colorScheme = scheme;
  // The call names no window or record, so the choice is not tied to this Viewer. Only scheme 1
  // switches it on; any other value switches it off.
  set_use_pre_kqz_color_scheme(scheme == 1 ? 1 : 0);
}

// True whether or not there was a step to go back to; HistoryForward does the same.
bool Viewer::HistoryBack() {
  PreviewHistoryBack(m_record);
  return true;
}

bool Viewer::HistoryForward() {
  PreviewHistoryForward(m_record);
  return true;
}

// ---- backgrounds ----

int Viewer::applyBackground() {
  if (m_record == nullptr || m_record->window == nullptr) return kFailed;
  // No colour has been set yet: the window keeps its own background, and that counts as success.
  if (m_background[0] < 0) return 0;
  return TvrWindowSetBackgroundColor(m_record->window, m_background[0], m_background[1], m_background[2]);
}

int Viewer::applyGradient() {
  if (m_record == nullptr || m_record->window == nullptr) return kFailed;
  // Testing two channels is enough to find an unset gradient, because setBlendedBackgroundNoRedraw
  // writes all six together and none of them negative.
  if (m_gradientFirst[0] < 0 || m_gradientFirst[1] < 0) return 0;
  return TvrWindowSetBackgroundGradient(m_record->window, m_gradientFirst, m_gradientSecond);
}

bool Viewer::setBackground(int red, int green, int blue) { return setBackgroundNoRedraw(red, green, blue, true); }

bool Viewer::setBackgroundNoRedraw(int red, int green, int blue, bool redraw) {
  m_background[0] = channel(red);
  m_background[1] = channel(green);
  m_background[2] = channel(blue);
  // Without a window this gives false, yet the colour is kept and CreateNativeWindow applies it.
  const int rc = applyBackground();
  if (rc == 0 && redraw) Render();
  return rc == 0;
}

bool Viewer::setBlendedBackground(int r1, int g1, int b1, int r2, int g2, int b2) {
  return setBlendedBackgroundNoRedraw(r1, g1, b1, r2, g2, b2, true);
}

bool Viewer::setBlendedBackgroundNoRedraw(int r1, int g1, int b1, int r2, int g2, int b2, bool redraw) {
  m_gradientFirst[0] = channel(r1);
  m_gradientFirst[1] = channel(g1);
  m_gradientFirst[2] = channel(b1);
  m_gradientSecond[0] = channel(r2);
  m_gradientSecond[1] = channel(g2);
  m_gradientSecond[2] = channel(b2);
  const int rc = applyGradient();
  if (rc == 0 && redraw) Render();
  return rc == 0;
}

// ---- print transfer and frame images ----

void Viewer::deletePrintImage() {
  // m_printPixels points at the image's pixels, so it is cleared together with the image, and the
  // read position goes back to the start.
  if (m_printImage != nullptr) TvrImageDelete(m_printImage);
  m_printImage = nullptr;
  m_printPixels = nullptr;
  m_printWidth = m_printHeight = m_printPixelType = 0;
  m_printIndex = 0;
}

void Viewer::deleteFrameImage() {
  if (m_frameImage != nullptr) TvrImageDelete(m_frameImage);
  m_frameImage = nullptr;
}

// Takes a picture of the window and starts a transfer: the host learns the size through the
// callback, then fetches pixels with PrintNextPixelTransfer or PrintNextPixels and finishes with
// PrintEndPixelTransfer. If the picture fails, the callback is still made, with zeros.
xbool Viewer::PrintGetBitmapInfo() {
  // A second call replaces the first image instead of losing it.
  deletePrintImage();
  if (m_record->window != nullptr && TvrWindowCreateImage(m_record->window, &m_printImage) == TVR_OK &&
      m_printImage != nullptr) {
    int32_t type = 0, w = 0, h = 0;
    uint32_t* pixels = nullptr;
    if (TvrImageGetData(m_printImage, &type, &w, &h, &pixels) == TVR_OK) {
      m_printPixelType = type;
      m_printWidth = w;
      m_printHeight = h;
      m_printPixels = pixels;
    }
  }
  return PrintGetBitmapInfoCallback(m_printWidth, m_printHeight, m_printPixelType);
}

int Viewer::PrintNextPixelTransfer() {
  // Multiplied in 64 bits: an image of 50000 by 50000 has 2.5 billion pixels, more than an int
  // holds.
  const int64_t total = static_cast<int64_t>(m_printWidth) * m_printHeight;
  // The 0 given at the end can also be a pixel's value, so the host must count by the width and
  // height it was told.
  if (m_printPixels == nullptr || m_printIndex < 0 || m_printIndex >= total) return 0;
  return static_cast<int>(m_printPixels[m_printIndex++]);
}

// Hands out a run of pixels without copying. With 1000 pixels, position 900 and a capacity of 256,
// it gives a count of 100, and the next call gives null and 0. The position is shared with
// PrintNextPixelTransfer. The pointer is good only until the print image is deleted.
const uint32_t* Viewer::PrintNextPixels(int64_t capacity, int* count) {
  *count = 0;
  const int64_t total = static_cast<int64_t>(m_printWidth) * m_printHeight;
  if (m_printPixels == nullptr || capacity <= 0 || m_printIndex < 0 || m_printIndex >= total) return nullptr;
  const uint32_t* at = m_printPixels + m_printIndex;
  *count = static_cast<int>(std::min(capacity, total - m_printIndex));
  m_printIndex += *count;
  return at;
}

int Viewer::PrintEndPixelTransfer() {
  // Returns the result of the deletion, or kFailed when no image is held, as on a second call.
  // With the width and height at 0, both pixel calls then deliver nothing.
  const TvrStatus rc = m_printImage != nullptr ? TvrImageDelete(m_printImage) : kFailed;
  m_printImage = nullptr;
  m_printPixels = nullptr;
  m_printWidth = m_printHeight = m_printPixelType = 0;
  return rc;
}

// The pixels belong to m_frameImage, not to the caller. They last until the next getFrameImage,
// cleanup or the end of the Viewer. The width and height pointers may be null; on failure they are
// set to 0 where given.
const uint32_t* Viewer::getFrameImage(int* width, int* height) {
  deleteFrameImage();
  if (width) *width = 0;
  if (height) *height = 0;
  if (m_record->window == nullptr) return nullptr;
  if (TvrWindowCreateImage(m_record->window, &m_frameImage) != TVR_OK || m_frameImage == nullptr) {
    m_frameImage = nullptr;
    return nullptr;
  }
  int32_t type = 0, w = 0, h = 0;
  uint32_t* pixels = nullptr;
  if (TvrImageGetData(m_frameImage, &type, &w, &h, &pixels) != TVR_OK) return nullptr;
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}

TvrImage* Viewer::frameImage() const { return m_frameImage; }

// ---- page calls ----

int Viewer::callJSVoidFunction(const char* function, const wchar16* argument) {
  // Narrowed whole: a cut argument would be another call.
  const std::string arg = viewer_int::narrow(argument);
  const char* fn = missing(function) ? "" : function;
  // A hook, when set, takes the call in place of JSVoidFunction. No result comes back from the
  // page: the answer is 0 either way.
  if (m_jsVoidHook != nullptr) m_jsVoidHook->call(fn, arg.c_str());
  else JSVoidFunction(fn, arg.c_str());
  return 0;
}

// The answer is collected in m_jsAnswer, emptied first so that an old one cannot be taken for new.
// A hook fills it through a buffer; without a hook, the host is expected to call setJSStringValue
// while JSStringFunction runs.
int Viewer::callJSStringFunction(const char* function, const wchar16* argument, wchar16* answer, int capacity) {
  m_jsAnswer[0] = 0;
  const std::string arg = viewer_int::narrow(argument);
  const char* fn = missing(function) ? "" : function;
  if (m_jsStringHook != nullptr) {
    // The hook writes to a separate buffer, so a call that reports failure leaves the answer empty
    // whatever it wrote. The last byte is forced to 0 before strlen reads it.
    char buffer[kAnswerSize] = {};
    if (m_jsStringHook->call(fn, arg.c_str(), buffer)) {
      buffer[kAnswerSize - 1] = 0;
      std::memcpy(m_jsAnswer, buffer, kAnswerSize);
    }
  } else {
    JSStringFunction(fn, arg.c_str());
  }
  int status = 0;
  const int length = static_cast<int>(std::strlen(m_jsAnswer));
  // The later tests win: a null output outranks a short one, which outranks an empty answer. The
  // terminator needs room too, so an answer of 10 characters needs a capacity of 11. The output is
  // written only when status is 0.
  if (length == 0) status = kFailed;
  if (length >= capacity) status = kInvalid;
  if (answer == nullptr) status = kNullOutput;
  if (status == 0) viewer_int::widen(answer, capacity, m_jsAnswer);
  return status;
}

void Viewer::setJSStringValue(const char* answer) {
  if (missing(answer)) return;
  // strncpy adds no terminator when the text fills the space, so the next line sets it. Longer
  // answers are cut to kAnswerSize - 1 bytes.
  std::strncpy(m_jsAnswer, answer, kAnswerSize - 1);
  m_jsAnswer[kAnswerSize - 1] = 0;
}

// ---- picks ----

int Viewer::installSelectionHook() {
  // Called after a window is made and after a model is shown; it acts only once both the window
  // and the document exist.
  if (m_record->document == nullptr || m_record->window == nullptr) return 0;
  TvrWindowSetDocument(m_record->window, m_record->document);
  if (m_record->isModel) {
    // The Preview layer's selection record highlights the pick; its own
    // callback, attached first, stays behind onSelect, which answers the press.
    if (StSelectGetLast(m_record->window, nullptr, nullptr) == 1011) StSelectSetupHighlight(m_record->window);
    // One callback object serves the Viewer through all its windows. If it cannot be made, the
    // pointer stays null and the next call tries again.
    if (m_selectionCallbackObject == nullptr) {
      if (TvrCallbackCreate(&m_selectionCallbackObject, 0) != TVR_OK) {
        m_selectionCallbackObject = nullptr;
        return 0;
      }
      // The cast switches off the type check, so onSelect's parameters must be kept in step by
      // hand with what the toolkit passes. The Viewer given here is what onSelect gets back from
      // TvrCallbackGetData.
      TvrCallbackSetEventFunction(m_selectionCallbackObject, reinterpret_cast<TvrCallbackFn>(reinterpret_cast<void (*)()>(&Viewer::onSelect)),
                                  this);
      TvrCallbackSetEventMask(m_selectionCallbackObject, TVR_EV_LEFT_PRESS);
    }
    TvrWindowAddCallback(m_record->window, m_selectionCallbackObject);
  } else if (m_selectionCallbackObject != nullptr) {
    // Sheets have no picks. The callback leaves the window before it is deleted, or the window
    // would keep a pointer to it.
    TvrWindowRemoveCallback(m_record->window, m_selectionCallbackObject);
    TvrCallbackDelete(m_selectionCallbackObject);
    m_selectionCallbackObject = nullptr;
  }
  return 0;
}

// A click picks the part under the pointer: it is highlighted and the host
// hears its name; a click on the background clears the highlight and the
// host hears an empty name. Clicks with Shift, Ctrl or Alt are not picks.
int Viewer::onSelect(TvrWindow* window, const double* position, uint32_t /*bits*/, int32_t modifiers,
                     TvrCallback* callback) {
  void* data = nullptr;
  TvrCallbackGetData(callback, &data);
  if (data == nullptr) return 0;
  if (modifiers & (0x10000 | 0x20000 | 0x80000)) return 1;
  auto* viewer = static_cast<Viewer*>(data);
  TvrModel* model = nullptr;
  // Read before StSelectAtPoint, which changes the selection; afterwards it could not be told
  // whether a highlight had just been cleared.
  const bool had_highlight = selectedObject(window);
  sel_fname(window, position, nullptr, nullptr, &model);
  StSelectAtPoint(window, position, 0);
  std::string name;
  if (model != nullptr) {
    wchar16 wide[80] = {};
    // If the name cannot be read, it stays empty and the host hears the same as for a click on the
    // background, although a part was hit.
    if (TvrModelGetName(model, wide) == TVR_OK) name = viewer_int::narrow(wide);
  } else if (had_highlight) {
    StWindowRedraw(window);  // the highlight went; nothing new was drawn
  }
  viewer->SelectionCallback(name.c_str(), "");
  return 0;
}

// True only when the query succeeds and yields an object; a failed query counts as nothing
// selected.
bool Viewer::selectedObject(TvrWindow* window) {
  int32_t type = 0;
  void* last = nullptr;
  return StSelectGetLast(window, &type, &last) == 0 && last != nullptr;
}
