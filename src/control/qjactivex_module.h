// The control library's module object and its resources.
#pragma once

#include "platform/mfc/mfc.h"

class CQJactiveXApp : public COleControlModule {
 public:
  // The class library's start, then the platform data for the display
  // drivers and the module's dialog colours.
  BOOL InitInstance() override;
  int ExitInstance() override;
};

// The module's resource table (dialog templates, strings).
const AfxResources* qjactivexResources();

// The library's exports (the class library's standard handlers).
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
extern "C" HRESULT DllCanUnloadNow();
