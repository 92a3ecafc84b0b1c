#include "control/registration.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "control/coreversion.h"
#include "control/ctlres/ctlres.h"
#include "platform/registry/registry.h"

namespace {

bool set_text(ZregKey key, const char* name, const char* text) {
  return zreg_set_value(key, name, ZREG_SZ, text, strlen(text) + 1) == ZREG_OK;
}

// Creates root\path and sets one text value on it.
bool create_with_value(ZregKey root, const char* path, const char* name, const char* text) {
  if (!text) return false;
  ZregKey key = 0;
  if (zreg_create_key(root, path, 0, &key, nullptr) != ZREG_OK) return false;
  bool ok = set_text(key, name, text);
  zreg_close_key(key);
  return ok;
}

// Deletes root\path\leaf for each leaf (deepest first), then root\path.
void delete_tree(ZregKey root, const std::string& path, std::initializer_list<const char*> leaves) {
  for (const char* leaf : leaves) zreg_delete_key(root, (path + "\\" + leaf).c_str());
  zreg_delete_key(root, path.c_str());
}

const char* const kClassLeaves[] = {"ProgID", "InprocServer32", "ToolboxBitmap32", "MiscStatus\\1",
                                    "MiscStatus", "TypeLib", "Version", "Control"};

HRESULT register_class(const char* clsid, const char* progid, const char* type_name,
                       const char* path, bool control) {
  std::string cls = std::string("CLSID\\{") + clsid + "}";
  std::string braced = std::string("{") + clsid + "}";
  bool ok = create_with_value(ZREG_CLASSES_ROOT, cls.c_str(), nullptr, type_name) &&
            create_with_value(ZREG_CLASSES_ROOT, (cls + "\\ProgID").c_str(), nullptr, progid) &&
            create_with_value(ZREG_CLASSES_ROOT, (cls + "\\InprocServer32").c_str(), nullptr, path) &&
            create_with_value(ZREG_CLASSES_ROOT, (cls + "\\InprocServer32").c_str(),
                              "ThreadingModel", "Apartment") &&
            create_with_value(ZREG_CLASSES_ROOT, progid, nullptr, type_name) &&
            create_with_value(ZREG_CLASSES_ROOT, (std::string(progid) + "\\CLSID").c_str(), nullptr,
                              braced.c_str());
  if (ok && control) {
    // Miscellaneous status 0x20191: activate when visible, inside-out,
    // can't link, insertable-off, set client site first, recompose on size.
    std::string toolbox = std::string(path) + ", 1";
    ok = create_with_value(ZREG_CLASSES_ROOT, (cls + "\\ToolboxBitmap32").c_str(), nullptr,
                           toolbox.c_str()) &&
         create_with_value(ZREG_CLASSES_ROOT, (cls + "\\MiscStatus").c_str(), nullptr, "0") &&
         create_with_value(ZREG_CLASSES_ROOT, (cls + "\\MiscStatus\\1").c_str(), nullptr, "131473") &&
         create_with_value(ZREG_CLASSES_ROOT, (cls + "\\TypeLib").c_str(), nullptr, "{" QJ_LIBID "}") &&
         create_with_value(ZREG_CLASSES_ROOT, (cls + "\\Version").c_str(), nullptr, "2.0");
    ZregKey k = 0;
    if (ok && zreg_create_key(ZREG_CLASSES_ROOT, (cls + "\\Control").c_str(), 0, &k, nullptr) == ZREG_OK)
      zreg_close_key(k);
    else
      ok = false;
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

void unregister_class(const char* clsid, const char* progid) {
  std::string cls = std::string("CLSID\\{") + clsid + "}";
  for (const char* leaf : kClassLeaves) zreg_delete_key(ZREG_CLASSES_ROOT, (cls + "\\" + leaf).c_str());
  // The class goes whole: its full-page and category keys with it.
  delete_tree(ZREG_CLASSES_ROOT, cls + "\\EnableFullPage", {QJ_MIME_EXTENSION});
  delete_tree(ZREG_CLASSES_ROOT, cls + "\\Implemented Categories",
              {"{" QJ_CATID_SAFE_INIT "}", "{" QJ_CATID_SAFE_SCRIPT "}"});
  zreg_delete_key(ZREG_CLASSES_ROOT, cls.c_str());
  delete_tree(ZREG_CLASSES_ROOT, progid, {"CLSID"});
}

const GUID kDispatchInterfaces[] = {com_guid(QJ_IID_DISPATCH), com_guid(QJ_IID_EVENTS)};
const char* const kDispatchNames[] = {"_DQJactiveX", "_DQJactiveXEvents"};

}  // namespace

HRESULT ctl_register_typelib(const char* path) {
  ComTypeLibInfo info{com_guid(QJ_LIBID), 2, 0, "QJactiveX ActiveX Control module", "QJactiveX.hlp",
                      path, kDispatchInterfaces, kDispatchNames, 2};
  return com_register_typelib(info);
}

HRESULT ctl_register_classes(const char* path) {
  HRESULT hr = register_class(QJ_CLSID_CONTROL, QJ_PROGID_CONTROL, ctlres_string(IDS_QJACTIVEX),
                              path, true);
  if (SUCCEEDED(hr))
    hr = register_class(QJ_CLSID_PROPPAGE, QJ_PROGID_PROPPAGE, ctlres_string(IDS_QJACTIVEX_PPG),
                        path, false);
  return hr;
}

HRESULT ctl_unregister_classes() {
  unregister_class(QJ_CLSID_CONTROL, QJ_PROGID_CONTROL);
  unregister_class(QJ_CLSID_PROPPAGE, QJ_PROGID_PROPPAGE);
  return S_OK;
}

HRESULT ctl_register_server(const char* path) {
  if (FAILED(ctl_register_typelib(path))) return SELFREG_E_TYPELIB;
  if (FAILED(ctl_register_classes(path))) return SELFREG_E_CLASS;
  const GUID control = com_guid(QJ_CLSID_CONTROL);
  struct Category {
    const char* id;
    const char* description;
  } const categories[] = {
      {QJ_CATID_SAFE_INIT, "Controls safely initializable from persistent data"},
      {QJ_CATID_SAFE_SCRIPT, "Controls safely scriptable"},
  };
  for (const Category& c : categories) {
    HRESULT hr = com_register_category(com_guid(c.id), 1033, c.description);
    if (SUCCEEDED(hr)) hr = com_register_class_category(control, com_guid(c.id));
    if (FAILED(hr)) return hr;
  }
  ctl_register_mime();
  ctl_register_version(getCoreVersionText());
  return S_OK;
}

HRESULT ctl_unregister_server() {
  ctl_unregister_version();
  if (FAILED(com_unregister_typelib(com_guid(QJ_LIBID), 2, 0, LOCALE_NEUTRAL))) return SELFREG_E_TYPELIB;
  if (FAILED(ctl_unregister_classes())) return SELFREG_E_CLASS;
  const GUID control = com_guid(QJ_CLSID_CONTROL);
  for (const char* id : {QJ_CATID_SAFE_INIT, QJ_CATID_SAFE_SCRIPT}) {
    HRESULT hr = com_unregister_class_category(control, com_guid(id));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

bool ctl_register_mime() {
  const char* class_text = "{" QJ_CLSID_CONTROL "}";
  bool ok = true;
  ZregKey mime = 0;
  if (zreg_create_key(ZREG_CLASSES_ROOT, "MIME\\DataBase\\Content Type\\" QJ_MIME_TYPE, 0, &mime,
                      nullptr) == ZREG_OK) {
    ok = set_text(mime, "Extension", QJ_MIME_EXTENSION) && ok;
    ok = set_text(mime, "CLSID", class_text) && ok;
    zreg_close_key(mime);
  } else {
    ok = false;
  }
  ok = create_with_value(ZREG_CLASSES_ROOT, QJ_MIME_EXTENSION, "Content Type", QJ_MIME_TYPE) && ok;
  ZregKey cls = 0;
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
  if (!text) return;
  create_with_value(ZREG_LOCAL_MACHINE, QJ_VERSION_KEY, "version", text);
  create_with_value(ZREG_CURRENT_USER, QJ_VERSION_KEY, "version", text);
}

void ctl_unregister_version() {
  zreg_delete_key(ZREG_LOCAL_MACHINE, QJ_VERSION_KEY);
  zreg_delete_key(ZREG_CURRENT_USER, QJ_VERSION_KEY);
}
