// The control library's module: its application object, the class
// factory of the control, the standard exports and the resources its
// windows are made from.
#include "control/qjactivex_module.h"

#include "control/qjactivex_ctrl.h"
#include "tvr/tvrtoolkit/tvr_startup.h"

namespace {
// Dialog templates in dialog units: property page, copyright strip,
// banner, viewer window, toolbar.
const AfxDialogTemplate kDialogs[] = {
    {200, 250, 62}, {201, 406, 12}, {204, 406, 50}, {205, 380, 177}, {206, 330, 24},
};
const AfxStringResource kStrings[] = {
    {1, "Vistrel Raredud"},
    {2, "Vistrel Raredud Property Page"},
    {200, "General"},
    {32783, "1"},  {32784, "2"},  {32785, "3"},  {32786, "4"},  {32787, "5"},
    {32788, "6"},  {32789, "7"},  {32790, "8"},  {32791, "9"},  {32792, "10"},
    {32793, "15"}, {32794, "20"}, {32795, "25"}, {32796, "Off"},
};
const AfxResources kResources{kDialogs, sizeof kDialogs / sizeof kDialogs[0], nullptr, 0,
                              kStrings, sizeof kStrings / sizeof kStrings[0]};

CQJactiveXApp g_app;
COleObjectFactory g_controlFactory(CLSID_QJactiveXCtrl, kQJactiveXProgId, &CQJactiveXCtrl::create);
}  // namespace

const AfxResources* qjactivexResources() { return &kResources; }

BOOL CQJactiveXApp::InitInstance() {
  AfxSetResources(&kResources);
  TvrSetPlatformData(reinterpret_cast<void*>(m_hInstance), 0);
  // Every dialog of the control uses the module's colours.
  AfxSetDialogBkColor(W32_RGB(227, 228, 220), W32_RGB(8, 8, 8));
  return TRUE;
}

int CQJactiveXApp::ExitInstance() { return 0; }

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                           void** object) {
  return AfxDllGetClassObject(clsid, iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return AfxDllCanUnloadNow(); }
