/*
 * Puts a plug-in file into the registered browser's folder or deletes it there, as the installer's
 * conditions say. SetupPlugin reads the installation folder, evaluates the conditions and calls
 * copyPlugin or deletePlugin. Both get their target from getPluginFolder, which builds it from the
 * registry value, so a copy and a later removal address the same file as long as that value stays
 * the same.
 */
#include "launch/plugstage/plugstage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "basictk/baselib/ziz_fileops.h"
#include "platform/registry/registry.h"

namespace {

constexpr const char* kBrowserKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Netscape.exe";
constexpr size_t kValueBytes = 1025;  // what the browser's "PATH" value may take

bool browser_folder(std::string* out) {
  ZregKey key = 0;
  if (zreg_open_key(ZREG_LOCAL_MACHINE, kBrowserKey, &key) != ZREG_OK) return false;
  char data[kValueBytes];
  size_t size = sizeof data;
  uint32_t type = 0;
  int rc = zreg_query_value(key, "PATH", &type, data, &size);
  // Closed before the result is looked at, so a failed query leaves no key open.
  zreg_close_key(key);
  if (rc != ZREG_OK || (type != ZREG_SZ && type != ZREG_EXPAND_SZ)) return false;
  // The stored value need not end in a NUL: it ends at the first NUL or at
  // its size, whichever comes first.
  std::string value(data, strnlen(data, size));
  // An empty value has to stop here because getPluginFolder calls back() on the folder, which
  // needs at least one character.
  if (value.empty() || value.size() >= kPlugstageMaxPath) return false;
  *out = value;
  return true;
}

bool copy_through_rename(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  // A folder can be opened for reading too, so the type is checked, and on the open descriptor,
  // which is the very file read below.
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  // Crash-safe: the folder holds the old plug-in or the whole new one.
  zizReplacement out(to, to.substr(0, to.find_last_of('/') + 1) + ".npqorzeq_XXXXXX");
  bool ok = out.ok();
  char buf[65536];
  while (ok) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) break;
    // A read error gives -1 and ends the loop with ok false. The cast is reached only for a
    // positive count.
    ok = n > 0 && out.write(std::string_view(buf, static_cast<size_t>(n)));
  }
  close(in);
  // Set before the commit, so the file appears under its name with its final mode. Execute bits
  // survive and write access for others is dropped: 0775 becomes 0755, 0644 stays.
  ok = ok && fchmod(out.fd(), st.st_mode & 0755) == 0;
  return ok && out.commit();
}

}  // namespace

bool getPluginFolder(char* dest, size_t size, const char* file) {
  if (!dest || !file) return false;
  std::string folder;
  if (!browser_folder(&folder)) return false;
  if (folder.back() != '/') folder += '/';
  std::string path = folder + "Plugins/" + file;
  // Refusing equality leaves room for the NUL: a buffer of 260 takes at most 259 characters.
  if (path.size() >= kPlugstageMaxPath || path.size() >= size) return false;
  memcpy(dest, path.c_str(), path.size() + 1);
  return true;
}

bool copyPlugin(const char* install_dir, const char* file) {
  if (!install_dir || !*install_dir || !file) return false;
  std::string from = install_dir;
  if (from.back() != '/') from += '/';
  from += file;
  if (from.size() >= kPlugstageMaxPath) return false;
  char to[kPlugstageMaxPath];
  if (!getPluginFolder(to, sizeof to, file)) return false;
  return copy_through_rename(from, to);
}

bool deletePlugin(const char* file) {
  char path[kPlugstageMaxPath];
  if (!getPluginFolder(path, sizeof path, file)) return false;
  return unlink(path) == 0;
}

extern "C" unsigned SetupPlugin(MSIHANDLE session) {
  const char* file = kPluginFileName;
  // A folder longer than the first buffer is read again at its length.
  std::string install(256, '\0');
  uint32_t length = static_cast<uint32_t>(install.size());
  int rc = zmsi_get_property(session, "INSTALLDIR", install.data(), &length);
  if (rc == ZMSI_E_MORE_DATA) {
    // The reported length leaves out the NUL, so a folder of 300 characters needs a buffer of 301.
    install.assign(static_cast<size_t>(length) + 1, '\0');
    length = static_cast<uint32_t>(install.size());
    rc = zmsi_get_property(session, "INSTALLDIR", install.data(), &length);
  }
  // Any failure leaves an empty string, which copyPlugin refuses.
  install.resize(rc == ZMSI_OK ? length : 0);

  if (zmsi_evaluate_condition(session, "NOT Installed") == MSICONDITION_TRUE) {
    copyPlugin(install.c_str(), file);
    if (zmsi_evaluate_condition(session, "NOT VersionNT") == MSICONDITION_TRUE)
      zmsi_set_mode(session, MSIRUNMODE_REBOOTATEND, true);
  }
  if (zmsi_evaluate_condition(session, "&Complete=2") == MSICONDITION_TRUE) deletePlugin(file);
  return 0;
}
