/*
 * Brings the library up and down as an in-process COM server. InitInstance prepares resources,
 * platform data and dialog colours, and the exports pass class requests, unload queries and
 * registration on to the class library and the registration functions. ctl_core_running is the
 * shared test: the unload answer and both shutdown paths, ExitInstance and the exit handler, act
 * on the status it reads at that moment.
 */
#include "control/module.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "control/coreversion.h"
#include "control/ctlres/ctlres.h"
#include "control/links.h"
#include "control/proppage.h"
#include "control/registration.h"
#include "tvr/tvrtoolkit/tvr_bgq.h"
#include "tvr/tvrtoolkit/tvr_session.h"
#include "tvr/tvrtoolkit/tvr_startup.h"

namespace {

// The module's objects live as long as the library: the application and
// the property page's class factory (the control's factory sits with the
// control).
CQJactiveXApp theApp;
COleObjectFactory thePageFactory(com_guid(QJ_CLSID_PROPPAGE), QJ_PROGID_PROPPAGE,
                                 &CQJactiveXPropPage::create);

}  // namespace

BOOL CQJactiveXApp::InitInstance() {
  ctlres_install();
  TvrSetPlatformData(reinterpret_cast<void*>(m_hInstance), static_cast<int32_t>(m_hPrevInstance));
  AfxSetDialogBkColor(W32_RGB(227, 228, 220), W32_RGB(8, 8, 8));
  return TRUE;
}

CQJactiveXApp::~CQJactiveXApp() { AfxTermModule(); }

int CQJactiveXApp::ExitInstance() {
  if (ctl_core_running()) itvrBGQShutdown(itvrGetContext());
  return 0;
}

std::string ctl_about_text() {
  char text[256];
  const char* version = getCoreVersionText();
  snprintf(text, sizeof text, CTL_ABOUT_FORMAT, version ? version : "unknown");
  return text;
}

void ctl_show_about_box() {
  CDialog about(IDD_ABOUTBOX_QJACTIVEX);
  about.SetWindowText(ctl_about_text().c_str());
  about.DoModal();
}

bool ctl_core_running() {
  // Preset to the value that counts as not running, so a query that succeeds without writing still
  // answers false.
  int32_t status = 3001;
  return TvrGetStatus(&status) == 0 && status != 3001;
}

void ctl_core_started() {
  static std::once_flag once;
  // Repeated calls register one exit handler. It asks for the status again at exit, since
  // ExitInstance may have shut the core down by then.
  std::call_once(once, [] {
    std::atexit([] {
      if (ctl_core_running()) itvrBGQShutdown(itvrGetContext());
    });
  });
}

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return AfxDllGetClassObject(clsid, iid, object);
}

HRESULT DllCanUnloadNow() {
  if (ctl_core_running()) return S_FALSE;
  return AfxDllCanUnloadNow();
}

HRESULT DllRegisterServer() { return ctl_register_server(); }

HRESULT DllUnregisterServer() { return ctl_unregister_server(); }
}
