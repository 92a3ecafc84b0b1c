// Self-registration of the browser control library: the control class, its
// property page, the type library, the two "safe" component categories,
// the model MIME type and extension with full-page mode, and the version
// value, all through the registry layer.
#pragma once

// The identifiers of the control library.
#define QJ_CLSID_CONTROL "7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17"
#define QJ_PROGID_CONTROL "QJACTIVEX.QJactiveXCtrl.1"
#define QJ_CLSID_PROPPAGE "7C3A9205-5B2E-4D68-9E41-2F6B8A0C5D17"
#define QJ_PROGID_PROPPAGE "QJACTIVEX.QJactiveXPropPage.1"
#define QJ_LIBID "7C3A9201-5B2E-4D68-9E41-2F6B8A0C5D17"
#define QJ_IID_DISPATCH "7C3A9202-5B2E-4D68-9E41-2F6B8A0C5D17"
#define QJ_IID_EVENTS "7C3A9203-5B2E-4D68-9E41-2F6B8A0C5D17"
#define QJ_MIME_TYPE "application/x-qor-part"
#define QJ_MIME_EXTENSION ".prt"
#define QJ_VERSION_KEY "Software\\QOR\\ZEQ"

#include "platform/com/com.h"

// The published "safe" component categories.
#define QJ_CATID_SAFE_INIT "7DD95802-9882-11CF-9FA9-00AA006C42C4"
#define QJ_CATID_SAFE_SCRIPT "7DD95801-9882-11CF-9FA9-00AA006C42C4"

// The same ids as constants.
inline constexpr CLSID CLSID_QJactiveXCtrl = com_guid(QJ_CLSID_CONTROL);
inline constexpr CLSID CLSID_QJactiveXPropPage = com_guid(QJ_CLSID_PROPPAGE);
inline constexpr GUID LIBID_QJactiveX = com_guid(QJ_LIBID);
inline constexpr IID DIID_DQJactiveX = com_guid(QJ_IID_DISPATCH);
inline constexpr IID DIID_DQJactiveXEvents = com_guid(QJ_IID_EVENTS);
inline constexpr CATID CATID_SafeForInitializing = com_guid(QJ_CATID_SAFE_INIT);
inline constexpr CATID CATID_SafeForScripting = com_guid(QJ_CATID_SAFE_SCRIPT);

// The whole registration of this library (its path from the mfc layer),
// in order: type library
// (SELFREG_E_TYPELIB on failure), the control and property-page classes
// (SELFREG_E_CLASS), the two categories with the control in each (the
// registry's code on failure), the MIME registration (failures reported,
// not returned) and the version value. S_OK when done.
HRESULT ctl_register_server();
// Undoes it: the version keys, the type library (SELFREG_E_TYPELIB), the
// classes (SELFREG_E_CLASS), the control's categories. The MIME type and
// ".prt" stay for other viewers of the type.
HRESULT ctl_unregister_server();

// The steps on their own.
HRESULT ctl_register_typelib();
HRESULT ctl_register_classes();
HRESULT ctl_unregister_classes();

// The MIME type, the extension and full-page mode under the classes root.
// On a failing step the message "Could not register Vistrel Raredud for
// mime type application/x-qor-part" goes to standard error (a library run
// by an installer has nobody to answer a message box); the answer says
// whether every step succeeded, and registration goes on either way.
bool ctl_register_mime();

// Writes "version" = text under Software\QOR\ZEQ of the local machine and
// of the current user; null text writes nothing.
void ctl_register_version(const char* text);
// Deletes Software\QOR\ZEQ's last component under both roots.
void ctl_unregister_version();
