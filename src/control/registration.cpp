/*
 * Writes and removes the registry entries through which hosts find and create the control.
 * Registration goes from type library to classes, categories, MIME type and version, since the
 * category and full-page entries belong to a class that must be registered first. The type
 * library, class and category steps return at the first failure, while the MIME and version steps
 * do not affect the result.
 */
#include "control/registration.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "control/coreversion.h"
#include "ctlres/ctlres.h"
#include "platform/registry/registry.h"

namespace {

bool set_text(ZregKey key, const char* name, const char* text) {
  // The length includes the terminating zero, which is part of a stored string value.
  return zreg_set_value(key, name, ZREG_SZ, text, strlen(text) + 1) == ZREG_OK;
}

// Creates root\path and sets one text value on it.
bool create_with_value(ZregKey root, const char* path, const char* name, const char* text) {
  // Tested before the key is created, so a null text leaves no empty key behind.
  if (!text) return false;
  ZregKey key = 0;
  if (zreg_create_key(root, path, 0, &key, nullptr) != ZREG_OK) return false;
  bool ok = set_text(key, name, text);
  zreg_close_key(key);
  return ok;
}

// The control's keys that the class library's unregistration does not
// know: without them the class key itself can go.
void delete_full_page_key() {
  // The extension key lies inside EnableFullPage, so it is deleted first.
  std::string cls = "CLSID\\{" QJ_CLSID_CONTROL "}";
  zreg_delete_key(ZREG_CLASSES_ROOT, (cls + "\\EnableFullPage\\" QJ_MIME_EXTENSION).c_str());
  zreg_delete_key(ZREG_CLASSES_ROOT, (cls + "\\EnableFullPage").c_str());
}

// Ids and names are paired by index, and ctl_register_typelib passes their count as 2; a new
// interface must be added in all three places.
constexpr GUID kDispatchInterfaces[] = {DIID_DQJactiveX, DIID_DQJactiveXEvents};
const char* const kDispatchNames[] = {"_DQJactiveX", "_DQJactiveXEvents"};

}  // namespace

HRESULT ctl_register_typelib() {
  // Kept in a local because info holds only a pointer to its characters, which must last through
  // the registration call.
  std::string path = AfxGetModulePath();
  ComTypeLibInfo info{LIBID_QJactiveX, 2, 0, "QJactiveX ActiveX Control module", "QJactiveX.hlp",
                      path.c_str(), kDispatchInterfaces, kDispatchNames, 2};
  return com_register_typelib(info);
}

HRESULT ctl_register_classes() {
  ctlres_install();  // the type names come from the string table
  HINSTANCE inst = AfxGetInstanceHandle();
  // Miscellaneous status 0x20191: activate when visible, set client site
  // first, inside-out, can't link, recompose on resize.
  if (!AfxOleRegisterControlClass(inst, CLSID_QJactiveXCtrl, QJ_PROGID_CONTROL,
                                  IDS_QJACTIVEX, IDB_QJACTIVEX, 0, 131473, LIBID_QJactiveX, 2, 0))
    return SELFREG_E_CLASS;
  if (!AfxOleRegisterPropertyPageClass(inst, CLSID_QJactiveXPropPage, IDS_QJACTIVEX_PPG))
    return SELFREG_E_CLASS;
  return S_OK;
}

HRESULT ctl_unregister_classes() {
  delete_full_page_key();
  bool ok = AfxOleUnregisterClass(CLSID_QJactiveXCtrl, QJ_PROGID_CONTROL);
  // The call stands before "&& ok" so that the page is unregistered even when the control's own
  // step failed.
  ok = AfxOleUnregisterClass(CLSID_QJactiveXPropPage, nullptr) && ok;
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT ctl_register_server() {
  if (FAILED(ctl_register_typelib())) return SELFREG_E_TYPELIB;
  if (FAILED(ctl_register_classes())) return SELFREG_E_CLASS;
  struct Category {
    CATID id;
    const char* description;
  } const categories[] = {
      {CATID_SafeForInitializing, "Controls safely initializable from persistent data"},
      {CATID_SafeForScripting, "Controls safely scriptable"},
  };
  // Each category is registered before the control's class is entered in it.
  for (const Category& c : categories) {
    HRESULT hr = com_register_category(c.id, 1033, c.description);
    if (SUCCEEDED(hr)) hr = com_register_class_category(CLSID_QJactiveXCtrl, c.id);
    if (FAILED(hr)) return hr;
  }
  ctl_register_mime();
  ctl_register_version(getCoreVersionText());
  return S_OK;
}

HRESULT ctl_unregister_server() {
  ctl_unregister_version();
  if (FAILED(com_unregister_typelib(LIBID_QJactiveX, 2, 0, LOCALE_NEUTRAL))) return SELFREG_E_TYPELIB;
  if (FAILED(ctl_unregister_classes())) return SELFREG_E_CLASS;
  for (const CATID& id : {CATID_SafeForInitializing, CATID_SafeForScripting}) {
    HRESULT hr = com_unregister_class_category(CLSID_QJactiveXCtrl, id);
    if (FAILED(hr)) return hr;
  }
  // The class key held the categories until now.
  zreg_delete_key(ZREG_CLASSES_ROOT, "CLSID\\{" QJ_CLSID_CONTROL "}");
  return S_OK;
}

bool ctl_register_mime() {
  const char* class_text = "{" QJ_CLSID_CONTROL "}";
  bool ok = true;
  ZregKey mime = 0;
  if (zreg_create_key(ZREG_CLASSES_ROOT, "MIME\\DataBase\\Content Type\\" QJ_MIME_TYPE, 0, &mime,
                      nullptr) == ZREG_OK) {
    // Calling first and combining afterwards means every value is attempted, while a single
    // failure still makes the result false.
    ok = set_text(mime, "Extension", QJ_MIME_EXTENSION) && ok;
    ok = set_text(mime, "CLSID", class_text) && ok;
    zreg_close_key(mime);
  } else {
    ok = false;
  }
  ok = create_with_value(ZREG_CLASSES_ROOT, QJ_MIME_EXTENSION, "Content Type", QJ_MIME_TYPE) && ok;
  ZregKey cls = 0;
  // Opened, not created: the class key must already exist from ctl_register_classes, otherwise the
  // full-page entry is skipped and the result is false.
  if (zreg_open_key(ZREG_CLASSES_ROOT, "CLSID\\{" QJ_CLSID_CONTROL "}", &cls) == ZREG_OK) {
    ZregKey full = 0;
    if (zreg_create_key(cls, "EnableFullPage\\" QJ_MIME_EXTENSION, 0, &full, nullptr) == ZREG_OK)
      zreg_close_key(full);
    else
      ok = false;
    zreg_close_key(cls);
  } else {
    ok = false;
  }
  if (!ok) {
    fprintf(stderr, "Registration Error: Could not register Vistrel Raredud for mime type %s\n",
            QJ_MIME_TYPE);
  }
  return ok;
}

void ctl_register_version(const char* text) {
  // With no version text neither key is created.
  if (!text) return;
  // The two writes are independent and their results are dropped, so a user who may not write the
  // machine-wide key still gets the per-user one.
  create_with_value(ZREG_LOCAL_MACHINE, QJ_VERSION_KEY, "version", text);
  create_with_value(ZREG_CURRENT_USER, QJ_VERSION_KEY, "version", text);
}

void ctl_unregister_version() {
  zreg_delete_key(ZREG_LOCAL_MACHINE, QJ_VERSION_KEY);
  zreg_delete_key(ZREG_CURRENT_USER, QJ_VERSION_KEY);
}
