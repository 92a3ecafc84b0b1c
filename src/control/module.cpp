#include "control/module.h"

#include "control/ctlres/ctlres.h"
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

int CQJactiveXApp::ExitInstance() {
  if (ctl_core_running()) itvrBGQShutdown(itvrGetContext());
  return 0;
}

bool ctl_core_running() {
  int32_t status = 3001;
  return TvrGetStatus(&status) == 0 && status != 3001;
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
