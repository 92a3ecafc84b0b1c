#include "launch/pagehost/setup.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launch/plugstage/plugstage.h"
#include "platform/msi/msi.h"
#include "platform/registry/registry.h"

namespace {

constexpr const char* kBrowserKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Netscape.exe";

int set_text(ZregKey root, const char* subkey, const char* name, const std::string& value,
             std::string* error) {
  ZregKey key = 0;
  int rc = zreg_create_key(root, subkey, 0, &key, nullptr);
  if (rc == ZREG_OK) {
    rc = zreg_set_value(key, name, ZREG_SZ, value.c_str(), value.size() + 1);
    zreg_close_key(key);
  }
  if (rc != ZREG_OK)
    *error = std::string("cannot write the registry key ") + subkey + " (status " +
             std::to_string(rc) + (rc == ZREG_E_UNAVAILABLE ? ": set ZOM_REGISTRY_DIR)" : ")");
  return rc;
}

}  // namespace

int pagehost_register_browser(const std::string& program, const std::string& picture_folder,
                              std::string* error) {
  if (program.empty() || program[0] != '/') {
    *error = "the program's path must be absolute: " + program;
    return ZREG_E_INVALID;
  }
  // The picture folder is checked before anything is written: one that is
  // not there would fail every page later.
  std::filesystem::path pictures;
  if (!picture_folder.empty()) {
    std::error_code failed;
    pictures = std::filesystem::absolute(picture_folder, failed).lexically_normal();
    if (failed) {
      *error = "cannot make the picture folder " + picture_folder + " absolute: " + failed.message();
      return ZREG_E_INVALID;
    }
    struct stat st;
    const bool there = stat(pictures.c_str(), &st) == 0;
    if (!there || !S_ISDIR(st.st_mode)) {
      *error = "cannot use the picture folder " + picture_folder + ": " + strerror(there ? ENOTDIR : errno);
      return ZREG_E_INVALID;
    }
  }
  const std::string folder = program.substr(0, program.find_last_of('/') + 1);
  // The command quotes both words: the shell layer splits on blanks.
  const std::string command = "\"" + program + "\" \"%1\"";
  const std::string open_key = std::string(kPagehostDocClass) + "\\shell\\open\\command";
  int rc = set_text(ZREG_CLASSES_ROOT, ".html", "", kPagehostDocClass, error);
  if (rc == ZREG_OK) rc = set_text(ZREG_CLASSES_ROOT, open_key.c_str(), "", command, error);
  if (rc == ZREG_OK) rc = set_text(ZREG_LOCAL_MACHINE, kBrowserKey, "", program, error);
  if (rc == ZREG_OK) rc = set_text(ZREG_LOCAL_MACHINE, kBrowserKey, "PATH", folder, error);
  // Stored absolute: the page host runs from whatever folder opens a page.
  if (rc == ZREG_OK && !picture_folder.empty())
    rc = set_text(ZREG_CURRENT_USER, kPagehostSettingsKey, "PictureFolder", pictures.string(), error);
  if (rc != ZREG_OK) return rc;
  const std::string plugins = folder + "Plugins";
  if (mkdir(plugins.c_str(), 0755) != 0 && errno != EEXIST) {
    *error = "cannot make the plug-in folder " + plugins + ": " + strerror(errno);
    return ZREG_E_ACCESS;
  }
  return ZREG_OK;
}

int pagehost_install_plugin(const std::string& install_dir, std::string* error) {
  MSIHANDLE session = zmsi_create_session();
  zmsi_set_property(session, "INSTALLDIR", install_dir.c_str());
  SetupPlugin(session);  // never fails the installation: the result is the file
  zmsi_close_handle(session);
  char placed[kPlugstageMaxPath];
  struct stat st;
  if (!getPluginFolder(placed, sizeof placed, kPluginFileName)) {
    *error = "the installer action finds no registered browser";
    return -1;
  }
  if (stat(placed, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = std::string("the installer action put no plug-in into ") + placed + " (from " +
             install_dir + "/" + kPluginFileName + ")";
    return -1;
  }
  return 0;
}

std::string pagehost_picture_folder() {
  ZregKey key = 0;
  if (zreg_open_key(ZREG_CURRENT_USER, kPagehostSettingsKey, &key) != ZREG_OK) return "";
  char data[1024];
  size_t size = sizeof data;
  uint32_t type = 0;
  int rc = zreg_query_value(key, "PictureFolder", &type, data, &size);
  zreg_close_key(key);
  if (rc != ZREG_OK || type != ZREG_SZ) return "";
  return std::string(data, strnlen(data, size));
}

long pagehost_register_library(const std::string& library, std::string* error) {
  // A program that links the control serves its class itself, as the com
  // layer finds it: its own exports are asked then.
  // Named through a link (an installed program's bin/ entry) it is still
  // this program: the link is followed before the comparison.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  char* real = realpath(library.c_str(), nullptr);
  const std::string resolved = real ? real : library;
  free(real);
  bool is_self = n > 0 && resolved == std::string(self, static_cast<size_t>(n));
  void* lib = is_self ? dlopen(nullptr, RTLD_NOW) : dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    *error = "cannot load " + library + ": " + (why ? why : "unknown reason");
    return -1;
  }
  using RegisterFn = int32_t (*)();
  auto reg = reinterpret_cast<RegisterFn>(dlsym(lib, "DllRegisterServer"));
  if (!reg) {
    *error = library + " has no DllRegisterServer";
    dlclose(lib);
    return -1;
  }
  int32_t hr = reg();
  if (hr != 0) {
    char hex[16];
    snprintf(hex, sizeof hex, "0x%08" PRIX32, static_cast<uint32_t>(hr));
    *error = "the registration of " + library + " failed with " + hex;
  }
  // The library stays loaded: a control library's module objects live until
  // the process ends, as a browser keeps what it loaded.
  return hr;
}
