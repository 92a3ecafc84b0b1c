#include "control/registration.h"

#include <cstdio>
#include <cstring>

#include "platform/registry/registry.h"

namespace {

bool set_text(ZregKey key, const char* name, const char* text) {
  return zreg_set_value(key, name, ZREG_SZ, text, strlen(text) + 1) == ZREG_OK;
}

// Creates root\path and sets one text value on it.
bool create_with_value(ZregKey root, const char* path, const char* name, const char* text) {
  ZregKey key = 0;
  if (zreg_create_key(root, path, 0, &key, nullptr) != ZREG_OK) return false;
  bool ok = set_text(key, name, text);
  zreg_close_key(key);
  return ok;
}

}  // namespace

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
