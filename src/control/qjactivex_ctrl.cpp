/*
 * Runs the embeddable control from construction to teardown. The constructor starts the viewer
 * core, DoPropExchange turns page parameters into flags, colours and a file name, and the first
 * OnDraw that has a window creates the children, connects the CAD session and hands over the file
 * name. Later draws lay the children out again when the size changes and offer colours that are
 * still pending to the viewer window. OnInvoke serves scripts from the same members. The location
 * lists are shared by all controls of the process, the rest of the state belongs to one control.
 */
#include "control/qjactivex_ctrl.h"

#include "control/qjactivex_module.h"
#include "control/registration.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tvr/tvrtoolkit/appearance/tvr_scheme_color.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "viewer/viewer.h"

namespace {
// One pair per process, replaced by every control that loads them.
std::string& g_locNames() {
  // Built on first use, so the string is ready whatever order the library's static objects are
  // constructed in.
  static std::string s;
  return s;
}
std::string& g_locValues() {
  static std::string s;
  return s;
}

bool iequals(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The argument types here and the VARIANT fields read in OnInvoke must agree: VT_I2 is read as
// iVal, VT_BSTR as bstrVal, VT_BOOL as boolVal. An id added here also needs a case there, or the
// call answers DISP_E_MEMBERNOTFOUND.
const ComDispMember kMembers[] = {
    {CQJactiveXCtrl::dispidShowBanner, "showBanner", ComDispKind::Property, VT_BOOL, {}, 0, {}},
    {CQJactiveXCtrl::dispidShowCopyright, "showCopyright", ComDispKind::Property, VT_BOOL, {}, 0, {}},
    {CQJactiveXCtrl::dispidShowToolbar, "showToolbar", ComDispKind::Property, VT_BOOL, {}, 0, {}},
    {CQJactiveXCtrl::dispidSetFileName, "setFileName", ComDispKind::Method, VT_EMPTY, {VT_BSTR}, 1, {"fileName"}},
    {CQJactiveXCtrl::dispidRefit, "refit", ComDispKind::Method, VT_EMPTY, {}, 0, {}},
    {CQJactiveXCtrl::dispidSetViewMode, "setViewMode", ComDispKind::Method, VT_EMPTY, {VT_I2}, 1, {"mode"}},
    {CQJactiveXCtrl::dispidGetViewMode, "getViewMode", ComDispKind::Method, VT_I2, {}, 0, {}},
    {CQJactiveXCtrl::dispidSetNavigationMode, "setNavigationMode", ComDispKind::Method, VT_EMPTY, {VT_I2}, 1, {"mode"}},
    {CQJactiveXCtrl::dispidGetNavigationMode, "getNavigationMode", ComDispKind::Method, VT_I2, {}, 0, {}},
    {CQJactiveXCtrl::dispidSetRenderStyle, "setRenderStyle", ComDispKind::Method, VT_EMPTY, {VT_I2}, 1, {"style"}},
    {CQJactiveXCtrl::dispidGetRenderStyle, "getRenderStyle", ComDispKind::Method, VT_I2, {}, 0, {}},
    {CQJactiveXCtrl::dispidGetNumberSheets, "getNumberSheets", ComDispKind::Method, VT_I2, {}, 0, {}},
    {CQJactiveXCtrl::dispidGetCurrentSheet, "getCurrentSheet", ComDispKind::Method, VT_I2, {}, 0, {}},
    {CQJactiveXCtrl::dispidSetCurrentSheet, "setCurrentSheet", ComDispKind::Method, VT_I2, {VT_I2}, 1, {"sheet"}},
    {CQJactiveXCtrl::dispidReadTrailLine, "readTrailLine", ComDispKind::Method, VT_EMPTY, {VT_BSTR}, 1, {"trl_line"}},
    {CQJactiveXCtrl::dispidAboutBox, "AboutBox", ComDispKind::Method, VT_EMPTY, {}, 0, {}},
};
const ComDispTable kTable{kMembers, sizeof kMembers / sizeof kMembers[0]};

// The About dialog's template.
}  // namespace

bool controlParseColour(const std::string& text, ControlRgb* out) {
  if (text.size() != 7 || text[0] != '#') return false;
  // strtoul alone would accept a sign or a blank and stop quietly at a bad character, so each
  // digit is checked first. On failure out is left untouched.
  for (size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  // "#E3E4DC" gives 0xE3E4DC, which splits into red 227, green 228 and blue 220.
  const unsigned long v = std::strtoul(text.c_str() + 1, nullptr, 16);
  *out = ControlRgb{static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)};
  return true;
}

const std::string& CQJactiveXCtrl::locParamNames() { return g_locNames(); }
const std::string& CQJactiveXCtrl::locParamValues() { return g_locValues(); }

IUnknown* CQJactiveXCtrl::create() { return static_cast<IDispatch*>(new CQJactiveXCtrl()); }

CQJactiveXCtrl::CQJactiveXCtrl() {
  InitializeIIDs(&DIID_DQJactiveX, &DIID_DQJactiveXEvents);
  SetBackColor(m_colours.chrome.colorref());
  // One core per process: a second control finds the table's rows running.
  ViewerDef::Viewer_Initialize();
  // Comes after the core's start because the light scheme asks the graphics session for its
  // background colours.
  applyColourScheme(false);
}

CQJactiveXCtrl::~CQJactiveXCtrl() {
  // The children hold this control as their host, so they are destroyed while it is still whole.
  // After OnDestroy the pointers are already empty and this changes nothing.
  deleteChildren();
  if (m_browser) m_browser->Release();
  m_browser = nullptr;
}

void CQJactiveXCtrl::deleteChildren() {
  // The toolbar and the viewer window point at each other: both links go
  // first. The viewer window stops its timer and cleans up its Viewer.
  if (m_viewerWindow) m_viewerWindow->setToolbar(nullptr);
  // The toolbar goes before the target it points to, and the target before the viewer window it
  // was built on, so no object outlives what it refers to.
  m_toolbar.reset();
  m_toolbarTarget.reset();
  m_banner.reset();
  m_copyright.reset();
  m_viewerWindow.reset();
  // Lets a later draw that has a window build the children again.
  m_childrenCreated = false;
}

void CQJactiveXCtrl::OnDestroy() {
  // The children go while their parent still exists.
  deleteChildren();
  // With no parent, putShowFlag only records a value and creates no windows.
  m_parent = 0;
}

// Dark replaces the whole colour set. Otherwise only the backgrounds change: the session's two
// scheme colours become the gradient, and the second also becomes the solid background. If the
// query fails, the colours stay as they were.
void CQJactiveXCtrl::applyColourScheme(bool dark) {
  if (dark) {
    m_colours = kDarkColours;
  } else {
    double first[3] = {0, 0, 0}, second[3] = {0, 0, 0};
    if (TvrGetSchemeBackgroundColors(first, second) == 0) {
      m_colours.gradientFirst = {controlComponent(first[0]), controlComponent(first[1]), controlComponent(first[2])};
      m_colours.gradientSecond = {controlComponent(second[0]), controlComponent(second[1]),
                                  controlComponent(second[2])};
      m_colours.solidBackground = m_colours.gradientSecond;
    }
  }
  SetBackColor(m_colours.chrome.colorref());
}

// ---- Property exchange ----------------------------------------------------------------
void CQJactiveXCtrl::DoPropExchange(CPropExchange* px) {
  uint32_t version = AfxMakeVersion(2, 0);
  px->ExchangeVersion(version, AfxMakeVersion(2, 0));
  COleControl::DoPropExchange(px);
  // For data older than 2.0 one string is read and dropped, the file name ends empty, and none of
  // the later properties is exchanged.
  if (px->GetVersion() < AfxMakeVersion(2, 0)) {
    if (px->IsLoading()) {
      std::string discarded;
      PX_String(px, "zomname", discarded, "");
      m_fileName.clear();
    }
    return;
  }
  std::string src, title, copyr, buttons, type;
  PX_String(px, "SRC", src, "");
  PX_String(px, "zomname", m_fileName, "");
  PX_String(px, "zomdir", m_installDir, "");
  PX_String(px, "zeqtitle", title, "");
  PX_String(px, "zeqcopyr", copyr, "");
  PX_String(px, "zeqbuttonstyle", buttons, "");
  PX_String(px, "zomtype", type, "");
  if (px->IsLoading()) {
    // Only the listed words change a flag, in any letter case; other text leaves the default. The
    // type names below must match exactly. The environment variable is tested last, so its mere
    // presence turns the CAD bridge off whatever the type says.
    if (iequals(title, "false")) m_showBanner = false;
    if (iequals(copyr, "false")) m_showCopyright = false;
    if (iequals(buttons, "nobuttons")) m_showToolbar = false;
    if (type == "jzv" || type == "jzvembed") m_cadBridge = true;
    if (type == "jzvbrowse") m_cadBridge = false;
    if (std::getenv("QORZEQ_STANDALONE")) m_cadBridge = false;
  }

  // The copy lets m_fileName be the target while its earlier value serves as the default. A page
  // that gives only "zomname" keeps that name; one that gives both ends with "fileName".
  std::string current = m_fileName;
  PX_String(px, "fileName", m_fileName, current);
  PX_String(px, "locParamNames", g_locNames(), "");
  PX_String(px, "locParamValues", g_locValues(), "");
  if (px->IsLoading()) {
    // Filled location lists override the file name, and SRC steps in whenever the name is empty.
    // With "zomname" a.x, SRC b.x and both lists filled, the name ends as b.x; without the lists
    // it stays a.x.
    if (!g_locNames().empty() && !g_locValues().empty()) m_fileName.clear();
    if (m_fileName.empty()) {
      m_fileName = src;
      applyColourScheme(m_darkScheme);
    }
  }

  // PX_Bool works on BOOL, so the bool members pass through locals. Three names share the banner
  // local, so the last one supplied decides: "showTitle" true with "showBanner" false hides the
  // banner.
  BOOL banner = m_showBanner, copyright = m_showCopyright, toolbar = m_showToolbar;
  PX_Bool(px, "showTitle", banner);
  PX_Bool(px, "showTitlebar", banner);
  PX_Bool(px, "showBanner", banner);
  PX_Bool(px, "showCopyright", copyright);
  PX_Bool(px, "showToolbar", toolbar);
  m_showBanner = banner;
  m_showCopyright = copyright;
  m_showToolbar = toolbar;

  std::string top, bottom, solid, scheme;
  PX_String(px, "topBGColor", top, "");
  PX_String(px, "bottomBGColor", bottom, "");
  PX_String(px, "solidBGColor", solid, "");
  PX_String(px, "jzvserver", m_server, "");
  PX_String(px, "jzvlocation", m_location, "");
  PX_String(px, "zomclrscheme", scheme, "");
  // Saving ends here; the rest only interprets text that was just loaded.
  if (!px->IsLoading()) return;
  // One trailing slash is dropped, so "host/" becomes "host" but "host//" becomes "host/".
  if (!m_server.empty() && m_server.back() == '/') m_server.pop_back();

  // The scheme is applied first because it replaces the whole colour set; the page's single
  // colours below then override entries of it.
  if (!scheme.empty() && iequals(scheme, "preKQZ")) {
    m_darkScheme = true;
    applyColourScheme(true);
  }
  // A colour that parses is stored and marked pending for OnDraw to pass on. Text that does not
  // parse leaves both the colour and its mark alone.
  ControlRgb c;
  if (!solid.empty() && controlParseColour(solid, &c)) {
    m_colours.solidBackground = c;
    m_solidPending = true;
  }
  // "bottomBGColor" is the gradient's first colour, which the viewer shows
  // at the top; kept as pages rely on it.
  if (!bottom.empty() && controlParseColour(bottom, &c)) {
    m_colours.gradientFirst = c;
    m_gradientPending = true;
  }
  if (!top.empty() && controlParseColour(top, &c)) {
    m_colours.gradientSecond = c;
    m_gradientPending = true;
  }
}

// ---- Drawing --------------------------------------------------------------------------
void CQJactiveXCtrl::OnDraw(CDC* dc, const RECT& bounds, const RECT&) {
  TRACE("CQJactiveXCtrl::OnDraw\n");
  m_viewDrawing = IsDrawingThroughViewObject();
  const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  // The stored size starts at -1 by -1, so it cannot match a real size on the first draw.
  const bool resized = w != m_width || h != m_height;
  m_width = w;
  m_height = h;
  bool laidOut = false;
  if (!m_childrenCreated) {
    // A memory context has no window: the control's own parents the
    // children; without one nothing is created yet.
    HWND parent = dc->GetWindow();
    if (!parent) parent = m_hWnd;
    if (parent) {
      m_parent = parent;
      createChildren();
      connectCadSession();
      // The second argument tells the viewer window whether both location lists are filled. The
      // name is stored here because the window did not exist when the properties were loaded.
      if (m_viewerWindow)
        m_viewerWindow->storeFileName(m_fileName.c_str(), !g_locNames().empty() && !g_locValues().empty());
      layoutChildren();
      laidOut = true;
    }
  } else if (resized) {
    layoutChildren();
    laidOut = true;
  }
  if (laidOut) {
    static bool firstLayout = true;  // once per process
    if (firstLayout && m_parent) {
      if (!m_browser) findHostBrowser();
      firstLayout = false;
    }
  }
  if (m_viewerWindow) {
    // The mark is cleared only when the viewer window accepts the colour, so a refused one is
    // offered again on the next draw. Components go from 0..255 to 0..1: 51 becomes 0.2.
    if (m_solidPending) {
      const ControlRgb& s = m_colours.solidBackground;
      if (m_viewerWindow->setSolidBackground(s.r / 255.0, s.g / 255.0, s.b / 255.0)) m_solidPending = false;
    }
    if (m_gradientPending) {
      const ControlRgb &a = m_colours.gradientFirst, &b = m_colours.gradientSecond;
      const double first[3] = {a.r / 255.0, a.g / 255.0, a.b / 255.0};
      const double second[3] = {b.r / 255.0, b.g / 255.0, b.b / 255.0};
      if (m_viewerWindow->setGradientBackground(first, second)) m_gradientPending = false;
    }
  }
  // A printer page answers its paper size; a raster display answers none.
  const bool page = dc->GetDeviceCaps(PHYSICALWIDTH) > 0;
  // Only in these cases do the children paint into the given context. In an ordinary window draw
  // this method paints nothing itself.
  if (m_viewDrawing || page || dc->IsPrinting()) {
    if (m_toolbar && m_showToolbar) m_toolbar->paintInto(dc->GetSafeHdc());
    if (m_banner && m_showBanner) m_banner->paintInto(dc->GetSafeHdc());
    if (m_copyright && m_showCopyright) m_copyright->paintInto(dc->GetSafeHdc());
    if (m_viewerWindow) m_viewerWindow->paintInto(dc);
  }
  m_viewDrawing = false;
}

// Creates only what is missing and wanted, so it can be called again after a flag changes. A child
// whose creation fails is dropped, and the code elsewhere tests each pointer before using it.
void CQJactiveXCtrl::createChildren() {
  if (!m_viewerWindow) {
    m_viewerWindow = std::make_unique<ViewerWindowDlg>(m_parent);
    m_viewerWindow->setColours(m_colours);
    if (m_viewerWindow->create()) {
      m_viewerWindow->ShowWindow(SW_SHOW);
      m_viewerWindow->setHost(this);
    } else {
      m_viewerWindow.reset();
    }
  }
  if (m_showBanner && !m_banner) {
    m_banner = std::make_unique<BannerDlg>();
    if (!m_banner->create(m_parent, m_colours, this)) m_banner.reset();
  }
  if (m_showToolbar && !m_toolbar) {
    m_toolbar = std::make_unique<ToolbarDlg>();
    m_toolbar->setColours(m_colours);
    // The links are made before the toolbar's window is created. Without a viewer window the
    // toolbar still appears, but with no target.
    if (m_viewerWindow) {
      m_toolbarTarget = std::make_unique<ViewerWindowTarget>(m_viewerWindow.get());
      m_toolbar->setViewerWindow(m_toolbarTarget.get());
      m_viewerWindow->setToolbar(m_toolbar.get());
    }
    if (!m_toolbar->create(m_parent)) {
      // The viewer window already points at this toolbar, so that link is cut before the toolbar
      // is freed.
      if (m_viewerWindow) m_viewerWindow->setToolbar(nullptr);
      m_toolbar.reset();
    }
  }
  if (m_showCopyright && !m_copyright) {
    m_copyright = std::make_unique<CopyrightDlg>(2, 0);
    if (!m_copyright->create(m_parent, m_colours, this)) m_copyright.reset();
  }
  // Set even if a child failed, so OnDraw does not retry on every draw. A later show flag change
  // calls this method again and does retry.
  m_childrenCreated = true;
}

void CQJactiveXCtrl::layoutChildren() {
  // The size is -1 until the first draw sets it.
  if (m_width < 0 || m_height < 0) return;
  // Banner and toolbar from the top, the strip at the bottom, each at its
  // own height; the viewer window takes the rest. place shows and places
  // one strip and answers its height (0 when hidden or missing).
  auto place = [this](auto* strip, bool shown, int y, bool from_bottom) {
    if (!strip) return 0;
    if (!shown) {
      strip->ShowWindow(SW_HIDE);
      return 0;
    }
    int h = strip->height();
    strip->ShowWindow(SW_SHOW);
    strip->move(0, from_bottom ? m_height - h : y, m_width, h, true);
    return h;
  };
  // The toolbar takes as many rows as its buttons need at this width.
  if (m_toolbar && m_showToolbar) m_toolbar->fitWidth(m_width);
  const int h1 = place(m_banner.get(), m_showBanner, 0, false);
  const int h2 = place(m_toolbar.get(), m_showToolbar, h1, false);
  const int h3 = place(m_copyright.get(), m_showCopyright, 0, true);
  // A control lower than its strips leaves the viewer window no height
  // rather than a negative one.
  const int rest = m_height - h1 - h2 - h3;
  if (m_viewerWindow) m_viewerWindow->MoveWindow(0, h1 + h2, m_width, rest > 0 ? rest : 0, TRUE);
}

void CQJactiveXCtrl::putShowFlag(bool& flag, bool value) {
  // The flag refers to the member itself and must change before the calls below, which read it.
  // Turning a strip on may create it now; turning it off only hides it, and the object is kept.
  flag = value;
  if (m_parent) {
    createChildren();
    layoutChildren();
  }
  SetModifiedFlag();
}

// ---- Automation ---------------------------------------------------------------------------
const ComDispTable& CQJactiveXCtrl::GetDispatchTable() const { return kTable; }

HRESULT CQJactiveXCtrl::OnInvoke(const ComDispMember& m, uint16_t flags, VARIANT* args, VARIANT* result) {
  // Null until the children are created, or if the viewer window's creation failed. The setters
  // below still store their value then and skip the window.
  ViewerWindowDlg* vw = m_viewerWindow.get();
  const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
  switch (m.id) {
    case dispidShowBanner:
    case dispidShowCopyright:
    case dispidShowToolbar: {
      bool& flag = m.id == dispidShowBanner ? m_showBanner : m.id == dispidShowCopyright ? m_showCopyright : m_showToolbar;
      if (put)
        putShowFlag(flag, args[0].boolVal != 0);
      else
        *result = com_variant_bool(flag);
      return S_OK;
    }
    case dispidSetFileName:
      m_fileName = com_narrow_from_bstr(args[0].bstrVal);
      if (vw) vw->setFileName(m_fileName.c_str());
      return S_OK;
    case dispidRefit:
      if (vw) {
        vw->refit();
        vw->render();
      }
      return S_OK;
    case dispidSetViewMode:
      m_viewMode = args[0].iVal;
      if (vw) {
        vw->setViewMode(m_viewMode != 0);
        vw->render();
      }
      return S_OK;
    case dispidGetViewMode:
      *result = com_variant_i2(m_viewMode);
      return S_OK;
    case dispidSetNavigationMode:
      m_navigationMode = args[0].iVal;
      if (vw) {
        // Only mode 1 switches navigation mode on; getNavigationMode still answers the number the
        // script gave.
        vw->setNavigationMode(m_navigationMode == 1);
        vw->repaint();
      }
      return S_OK;
    case dispidGetNavigationMode:
      *result = com_variant_i2(m_navigationMode);
      return S_OK;
    case dispidSetRenderStyle:
      m_renderStyle = args[0].iVal;
      if (vw) {
        // Styles outside 0..2 reach the viewer window as 3, while the stored value stays as given:
        // after a script sets 7 the window uses 3 and getRenderStyle answers 7.
        vw->setRenderStyle(m_renderStyle >= 0 && m_renderStyle <= 2 ? m_renderStyle : 3);
        vw->render();
      }
      return S_OK;
    case dispidGetRenderStyle:
      *result = com_variant_i2(m_renderStyle);
      return S_OK;
    // The load result doubles as the sheet count; below 1, or without a viewer window, the answer
    // is -1.
    case dispidGetNumberSheets:
      *result = com_variant_i2(!vw || vw->loadResult() < 1 ? -1 : static_cast<int16_t>(vw->loadResult()));
      return S_OK;
    case dispidGetCurrentSheet:
      *result = com_variant_i2(vw ? static_cast<int16_t>(vw->getCurrentSheet()) : -1);
      return S_OK;
    case dispidSetCurrentSheet: {
      if (!vw || vw->loadResult() < 1) {
        *result = com_variant_i2(-1);
        return S_OK;
      }
      int sheets = vw->loadResult();
      // Clamps the request to 1..sheets: with 5 sheets, 0 selects sheet 1 and 9 selects sheet 5.
      // The script gets back the sheet the viewer window then reports.
      int sheet = args[0].iVal < 1 ? 1 : args[0].iVal > sheets ? sheets : args[0].iVal;
      vw->setCurrentSheet(sheet);
      *result = com_variant_i2(static_cast<int16_t>(vw->getCurrentSheet()));
      return S_OK;
    }
    case dispidReadTrailLine:
      if (vw) {
        std::string line = com_narrow_from_bstr(args[0].bstrVal);
        vw->readTrailLine(line.c_str());
      }
      return S_OK;
    case dispidAboutBox: {
      ctl_show_about_box();
      return S_OK;
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

// ---- Command target ------------------------------------------------------------------------
HRESULT CQJactiveXCtrl::OnQueryStatus(const GUID*, uint32_t, OLECMD*) { return S_OK; }

HRESULT CQJactiveXCtrl::OnExec(const GUID* group, uint32_t id, uint32_t, VARIANT*, VARIANT*) {
  // A null group and GUID_NULL both mean the standard commands. Commands other than stop also get
  // S_OK, with nothing done.
  if ((!group || *group == GUID_NULL) && id == OLECMDID_STOP) {
    if (m_viewerWindow) m_viewerWindow->stop();
    TRACE("Stop\n");
  }
  return S_OK;
}

const CLSID* CQJactiveXCtrl::GetPropPageIDs(uint32_t& count) {
  // Static, because the caller uses the returned pointer after this method ends.
  static constexpr CLSID kPages[] = {CLSID_QJactiveXPropPage};
  count = 1;
  return kPages;
}

void CQJactiveXCtrl::OnResetState() {
  COleControl::OnResetState();
  TRACE("CQJactiveXCtrl::OnResetState\n");
}

void CQJactiveXCtrl::OnFinalRelease() {
  TRACE("CQJactiveXCtrl::OnFinalRelease\n");
  COleControl::OnFinalRelease();
}
