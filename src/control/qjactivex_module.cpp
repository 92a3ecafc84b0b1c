/*
 * Supplies the control library's start-up layer and its COM exports. DllGetClassObject starts the
 * layer, whose single row sets up resources, platform data, dialog colours and the class table,
 * and only then passes the request to the class library. The viewer core is tracked separately,
 * through the session status: ctl_core_running reads it to hold off unloading, and ctl_core_end
 * stops the core.
 */
#include "control/qjactivex_module.h"

#include <cstdio>
#include <cstdlib>

#include "control/coreversion.h"
#include "ctlres/ctlres.h"
#include "control/links.h"
#include "control/proppage.h"
#include "control/qjactivex_ctrl.h"
#include "control/registration.h"
#include "viewer/viewer_defs.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

#define QJ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr AfxClassEntry kClasses[] = {
    {CLSID_QJactiveXCtrl, kQJactiveXProgId, &CQJactiveXCtrl::create},
    {CLSID_QJactiveXPropPage, QJ_PROGID_PROPPAGE, &CQJactiveXPropPage::create},
};

bool startModule() {
  ctlres_install();
  TvrSetPlatformData(reinterpret_cast<void*>(AfxGetInstanceHandle()), 0);
  AfxSetDialogBkColor(W32_RGB(227, 228, 220), W32_RGB(8, 8, 8));
  AfxInstallClasses(kClasses, static_cast<int32_t>(sizeof kClasses / sizeof kClasses[0]));
  return true;
}

void stopModule() { AfxRemoveClasses(); }

constexpr ZomRow kControlModuleRows[] = {
    {"control module", startModule, stopModule, ZOM_THREAD_HOST},
};

}  // namespace

constinit const ZomLayer kControlModuleLayer = {"control module", &kZomBaseLayer, kControlModuleRows,
                                                static_cast<int32_t>(sizeof kControlModuleRows /
                                                                     sizeof kControlModuleRows[0])};

const AfxResources* qjactivexResources() { return ctlres_resources(); }

std::string ctl_about_text() {
  char text[256];
  const char* version = getCoreVersionText();
  // A version text too long for the buffer is cut at 255 characters, still terminated.
  snprintf(text, sizeof text, CTL_ABOUT_FORMAT, version ? version : "unknown");
  return text;
}

void ctl_show_about_box() {
  CDialog about(IDD_ABOUTBOX_QJACTIVEX);
  about.DoModal();
}

bool ctl_core_running() {
  // Preset to the not-initialised status, so a query that succeeds without writing counts as not
  // running.
  int32_t status = kSessionNotInitialised;
  return TvrGetStatus(&status) == 0 && status != kSessionNotInitialised;
}

// Returns nothing, so a failed stop is recorded in the session status instead.
void ctl_core_end() {
  // A host that stopped the table first left nothing running: no-op.
  if (ViewerDef::Viewer_Terminate() != TVR_OK)
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "qjactivex: the graphics library stopped with a failure");
}

QJ_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!zom_life_start(kControlModuleLayer)) {
    // COM callers expect a null out pointer whenever the call fails.
    if (object != nullptr) *object = nullptr;
    return E_UNEXPECTED;
  }
  return AfxDllGetClassObject(clsid, iid, object);
}

QJ_EXPORT HRESULT DllCanUnloadNow() {
  if (ctl_core_running()) return S_FALSE;
  return AfxDllCanUnloadNow();
}

QJ_EXPORT HRESULT DllRegisterServer() { return ctl_register_server(); }

QJ_EXPORT HRESULT DllUnregisterServer() { return ctl_unregister_server(); }
