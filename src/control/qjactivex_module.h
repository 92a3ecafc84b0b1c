// The control library's module: its application object, the class
// factories of the control and its property page, the About box, and the
// four exports of an in-process control server.
#pragma once

#include <string>

#include "platform/mfc/mfc.h"

class CQJactiveXApp : public COleControlModule {
 public:
  // The library goes: the module ends.
  ~CQJactiveXApp() override;
  // Installs the module's resources, hands the module's instance to the
  // display drivers and sets the dialog colours all the control's windows
  // use.
  BOOL InitInstance() override;
  // Stops the core's background worker when the core ran, so that no
  // library code runs on it while the library goes.
  int ExitInstance() override;
};

// The module's resource table (ctlres).
const AfxResources* qjactivexResources();

// Shows the About dialog (template 100) modally; its text names the core's
// version.
void ctl_show_about_box();
std::string ctl_about_text();

// The running core keeps threads and state in this library: once it is up
// the library stays loaded.
bool ctl_core_running();
// The library's unload (ExitInstance): the background worker stops. The
// other rows of the start-up table are stopped by the host's end (the page
// host's, the viewer's terminate); at an unload the statics they use may
// already be gone.
void ctl_core_end();

extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
// S_FALSE while the core runs or an object of the module lives.
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
