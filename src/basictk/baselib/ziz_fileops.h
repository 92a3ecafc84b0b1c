// The temporary folder, folders made with their parents, and crash-safe
// replacement of a file's whole content.
//
// A replacement writes a temporary file beside the target, syncs it, renames
// it over the target and syncs the folder: a reader, a killed writer or a
// power loss sees the old content or the new one, never a part of either.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// The folder for temporary files: the first of TEMP, TMP and TMPDIR that
// holds an absolute path (a relative one would move with the current
// folder), without a trailing "/"; else "/tmp". *fromEnvironment (may be
// null) says whether a variable named it.
std::string zizTempFolder(bool* fromEnvironment = nullptr);

// mkdir -p: true when path is a folder afterwards (made with mode, as umask
// allows, where missing).
bool zizMakeFolders(const std::string& path, mode_t mode = 0777);
// The folder that holds a path: "." for a bare name, "/" for a name at the
// root.
std::string zizFolderOf(const std::string& path);
// fsync of a folder, and of the folder that holds a path ("." for a bare
// name); false when it cannot be opened or synced.
bool zizSyncFolder(const std::string& folder);
bool zizSyncFolderOf(const std::string& path);

// Writes bytes as the whole content of path (created or truncated) and syncs
// it. False, with nothing left at path, when any step fails.
bool zizWriteSynced(const std::string& path, std::string_view bytes, mode_t mode = 0666);

// One replacement of the file at target, written in steps through fd().
// The temporary is `temporary`: a name ending in "XXXXXX" is made unique
// (mkostemp, mode 0600); any other name is created exclusively with mode,
// and a file left under it by a killed writer is removed first. Neither
// follows a link.
class zizReplacement {
 public:
  zizReplacement(std::string target, std::string temporary, mode_t mode = 0600);
  ~zizReplacement();  // without a commit: the temporary is removed
  zizReplacement(const zizReplacement&) = delete;
  zizReplacement& operator=(const zizReplacement&) = delete;

  bool ok() const { return m_fd >= 0; }
  int fd() const { return m_fd; }  // -1 when the temporary could not be made
  const std::string& temporary() const { return m_temporary; }
  // All of the bytes, retrying interrupted writes; a failure abandons.
  bool write(std::string_view bytes);
  // Syncs and closes the temporary, renames it over the target and syncs the
  // folder. False: the target is as it was and the temporary is gone. A
  // failed folder sync after the rename only weakens it against power loss:
  // still true.
  bool commit();
  // Closes and removes the temporary; the target is untouched.
  void abandon();

 private:
  std::string m_target;
  std::string m_temporary;
  int m_fd = -1;
};

// The whole replacement at once, with a unique temporary beside path: the
// new file has mode 0600.
bool zizReplaceFile(const std::string& path, std::string_view bytes);

// The commit of a replacement whose temporary another writer wrote whole
// (on target's file system): syncs it, renames it over target and syncs the
// folder. False: the target is as it was and the temporary stays.
bool zizReplaceWithFile(const std::string& temporary, const std::string& target);
