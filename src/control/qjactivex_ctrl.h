// The browser control: the embeddable object a viewer page creates by its
// class id. It starts the viewer core of its library when the graphics
// session is not up, reads its settings from the page's object parameters,
// creates its child windows on its first draw, lays them out on every size
// change, answers page scripts through its automation interface and the
// browser's stop command. The viewer window shows the model.
//
// Ids: class 7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17, program id
// "QJACTIVEX.QJactiveXCtrl.1", dispatch interface ...9202..., event
// interface ...9203... (the control fires no events).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "control/control_colours.h"
#include "control/banner.h"
#include "control/control_host.h"
#include "control/toolbar.h"
#include "control/registration.h"
#include "control/viewer_window.h"
#include "platform/com/com.h"
#include "platform/mfc/mfc.h"

constexpr const char* kQJactiveXProgId = QJ_PROGID_CONTROL;

// The graphics session's status before it is initialised.
constexpr int32_t kSessionNotInitialised = 3001;

class CQJactiveXCtrl : public COleControl, public ControlHost {
 public:
  // Dispatch ids of the automation interface.
  enum DispId : DISPID {
    dispidShowBanner = 1,
    dispidShowCopyright = 2,
    dispidShowToolbar = 3,
    dispidSetFileName = 4,
    dispidRefit = 5,
    dispidSetViewMode = 6,
    dispidGetViewMode = 7,
    dispidSetNavigationMode = 8,
    dispidGetNavigationMode = 9,
    dispidSetRenderStyle = 10,
    dispidGetRenderStyle = 11,
    dispidGetNumberSheets = 12,
    dispidGetCurrentSheet = 13,
    dispidSetCurrentSheet = 14,
    dispidReadTrailLine = 15,
    dispidAboutBox = DISPID_ABOUTBOX,
  };

  // Starts the core when the session is not initialised.
  CQJactiveXCtrl();
  ~CQJactiveXCtrl() override;
  // The factory's creator: a new control holding one reference.
  static IUnknown* create();

  // ---- COleControl
  void OnDraw(CDC* dc, const RECT& bounds, const RECT& invalid) override;
  void DoPropExchange(CPropExchange* px) override;
  const ComDispTable& GetDispatchTable() const override;
  HRESULT OnInvoke(const ComDispMember& member, uint16_t flags, VARIANT* args, VARIANT* result) override;
  HRESULT OnQueryStatus(const GUID* group, uint32_t count, OLECMD* cmds) override;
  HRESULT OnExec(const GUID* group, uint32_t id, uint32_t options, VARIANT* in, VARIANT* out) override;
  void OnResetState() override;
  void OnFinalRelease() override;
  // The one property page, named to containers (its "Properties" verb).
  const CLSID* GetPropPageIDs(uint32_t& count) override;

  // ---- ControlHost (the page bridge)
  bool openLink(const char* address) override;
  void setStatusText(const char* text) override;
  std::string getStatusText() override;
  std::string callPageFunction(const char* function, const char* argument) override;

  // ---- The page bridge run on the first draw, and the browser lookup
  void connectCadSession();
  void findHostBrowser();

  // ---- Children
  void createChildren();
  void layoutChildren();

  // ---- Colour scheme: dark, else the colour scheme's backgrounds.
  void applyColourScheme(bool dark);

  // ---- State, for the children and tests
  ViewerWindowDlg* viewerWindow() const { return m_viewerWindow.get(); }
  BannerDlg* banner() const { return m_banner.get(); }
  ToolbarDlg* toolbar() const { return m_toolbar.get(); }
  CopyrightDlg* copyright() const { return m_copyright.get(); }
  const ControlColours& colours() const { return m_colours; }
  const std::string& fileName() const { return m_fileName; }
  bool showBanner() const { return m_showBanner; }
  bool showToolbar() const { return m_showToolbar; }
  bool showCopyright() const { return m_showCopyright; }
  bool cadBridge() const { return m_cadBridge; }
  bool darkScheme() const { return m_darkScheme; }
  bool solidPending() const { return m_solidPending; }
  bool gradientPending() const { return m_gradientPending; }
  bool childrenCreated() const { return m_childrenCreated; }
  const std::string& server() const { return m_server; }
  const std::string& location() const { return m_location; }
  HWND parentWindow() const { return m_parent; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  IWebBrowserApp* hostBrowser() const { return m_browser; }
  bool drawingThroughViewObject() const { return m_viewDrawing; }

  // The process-wide location lists.
  static const std::string& locParamNames();
  static const std::string& locParamValues();

 protected:
  void OnDestroy() override;

 private:
  void putShowFlag(bool& flag, bool value);
  void deleteChildren();

  std::unique_ptr<ViewerWindowDlg> m_viewerWindow;
  std::unique_ptr<BannerDlg> m_banner;
  std::unique_ptr<ViewerWindowTarget> m_toolbarTarget;
  std::unique_ptr<ToolbarDlg> m_toolbar;
  std::unique_ptr<CopyrightDlg> m_copyright;
  HWND m_parent = 0;
  int m_width = -1, m_height = -1;
  bool m_childrenCreated = false;
  bool m_showBanner = true, m_showToolbar = true, m_showCopyright = true;
  std::string m_fileName, m_installDir, m_server, m_location;
  bool m_cadBridge = false;
  bool m_darkScheme = false;
  bool m_solidPending = false, m_gradientPending = false;
  bool m_viewDrawing = false;
  // Stored through the automation interface; 0 until first set.
  int16_t m_viewMode = 0, m_navigationMode = 0, m_renderStyle = 0;
  IWebBrowserApp* m_browser = nullptr;
  ControlColours m_colours = kLightColours;
};

// Colour text: "#" and six hexadecimal digits as 0xRRGGBB; false for any
// other text (the colour then keeps its value).
bool controlParseColour(const std::string& text, ControlRgb* out);
