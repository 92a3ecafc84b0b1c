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
  // The library unloads: the core stops (the whole start-up table, on the
  // unloading thread).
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
// The library's unload (ExitInstance): every running row of the start-up
// table stops, in reverse, on the calling thread. Hosts of our own stop the
// table at their end first; then nothing is left to stop.
void ctl_core_end();

extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
// S_FALSE while the core runs or an object of the module lives.
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
