// The control library's module: its start-up row and class table, the
// About box, and the four exports of an in-process control server.
#pragma once

#include <string>

#include "platform/mfc/mfc.h"

struct ZomLayer;

// The module's start-up: one row over the base layer that installs the
// module's resources, hands the module's instance to the display drivers,
// sets the dialog colours all the control's windows use and installs the
// class table of the control and its property page; its stop removes the
// table. DllGetClassObject starts it; the control's constructor starts the
// core's rows after it.
extern const ZomLayer kControlModuleLayer;

// The module's resource table (ctlres).
const AfxResources* qjactivexResources();

// Shows the About dialog (template 100) modally; its text names the core's
// version.
void ctl_show_about_box();
std::string ctl_about_text();

// The running core keeps threads and state in this library: once it is up
// the library stays loaded.
bool ctl_core_running();
// The library's end (its unload, or the process's exit with the library
// loaded): every running row of the start-up table stops, in reverse, on the
// calling thread. Hosts of our own stop the table at their end first; then
// nothing is left to stop.
void ctl_core_end();

extern "C" {
// Starts the module's row first; E_UNEXPECTED when it cannot start.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
// S_FALSE while the core runs or an object of the module lives.
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
