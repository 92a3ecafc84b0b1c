// Whole-file operations.
#include "fileaccess/hfz_file.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coretools/codeset.h"
#include "coretools/ct_startup.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wildcard.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_ops_int.h"
#include "fileaccess/hfz_ospath.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_scan.h"
#include "fileaccess/hfz_wrap.h"
#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"

namespace {

// Works on whole files through VykFile objects: finds parents and relative directories, copies,
// renames, deletes, truncates, makes temporary names, and runs the compress coder between two open
// files. Arguments are checked first, then the work goes to a method of the object's location. A
// rename the location cannot do becomes a copy and a delete, and a copy not wholly on the standard
// file system goes block by block. Mode arguments choose version numbers, and several calls leave
// the chosen number, name or type in the caller's object. hfz_copy_stream closes its source but
// leaves its destination open, and its callers build on that.
constexpr int kCopyBlock = 4096;
constexpr int kCompressBlock = 131072;
// Twice kCompressBlock plus 256. hfz_compress_file takes a larger count from the coder as a
// failure.
constexpr int kCompressOut = 262400;
constexpr int kDecodeBlock = 131072;
// Twelve times kDecodeBlock, and the limit for the output of one decoder call.
constexpr int kDecodeOut = 1572864;
// Two bytes long, which is the distance hfz_uncompress_file steps back after the cookie has been
// found.
constexpr char kCompressCookie[] = "\x1f\x9d";

bool is_dir(const VykFile* f) { return f->type == HFZ_TYPE_DIRECTORY; }
bool is_open(const VykFile* f) { return (f->flags & HFZ_FLAG_OPEN) != 0; }

// The directory slice of the object's location (-1 none).
int dir_slice(VykFile* f) { return hfz_path_idx(f); }

// Cuts a directory text before its last component: "/a/b/" -> "/a/".
bool cut_last_component(const std::string& dir, std::string* out) {
  // Trailing slashes go first, or the last component would be empty. "/" and "" then leave nothing
  // and give false, since a root has no parent. "a/" has no slash left and gives true with an
  // empty parent.
  std::string text = dir;
  while (!text.empty() && text.back() == '/') text.pop_back();
  size_t slash = text.rfind('/');
  if (slash == std::string::npos) {
    if (text.empty()) return false;
    out->clear();
    return true;
  }
  *out = text.substr(0, slash + 1);
  return true;
}

}  // namespace

// ---- Parents and relative directories ----

int hfz_make_parent(VykFile* file, VykFile* destination) {
  if (!hfz_valid(file) || !hfz_valid(destination)) return HFZ_E_NOT_VALID;
  if (is_dir(file)) {
    // The hook is asked before the locations. Its 0 and HFZ_E_ROOT_DIR are final; with another
    // answer the work goes on here.
    int hook = hfz_ui_parent(file, destination);
    if (hook == 0 || hook == HFZ_E_ROOT_DIR) return hook;
    if (!hfz_has_location(file, nullptr)) {
      // No location at all: the current directory.
      if (file->location != HfzStdFilesystem) return HFZ_E_ROOT_DIR;
      VykFile* current = hfz_current_dir();
      // The test against file stops the recursion when the current directory itself has no
      // location text.
      if (current == nullptr || current == file) return HFZ_E_ROOT_DIR;
      return hfz_make_parent(current, destination);
    }
    int idx = dir_slice(file);
    int n = idx >= 0 ? hfz_slice_len(file, idx) : 0;
    // An empty text or a lone "/" has no component to cut, so only the location can still name a
    // parent. Whatever error it gives is reported as having reached the root.
    if (n == 0 || (n == 1 && hfz_slice(file, idx)[0] == '/'))
      return hfzloc_call_FF(file, HfzMakeParent, destination) == 0 ? 0 : HFZ_E_ROOT_DIR;
  }
  // The file /a/b/c.txt only loses its name and extension and gives /a/b/, while the directory
  // /a/b/ also loses its last component and gives /a/. The path is made absolute before the cut,
  // because a relative "sub/" would be cut to nothing.
  int rc = hfz_copy(file, destination);
  if (rc == 0) rc = hfz_make_absolute(destination);
  if (rc != 0) return rc;
  if (is_dir(destination)) {
    int idx = dir_slice(destination);
    if (idx < 0) return HFZ_E_NOT_FOUND;
    std::string cut;
    if (!cut_last_component(std::string(hfz_slice(destination, idx), hfz_slice_len(destination, idx)),
                            &cut) ||
        hfz_set_part(destination, idx, cut.c_str(), static_cast<int>(cut.size()), 1) != 0)
      return HFZ_E_NOT_FOUND;
  }
  if (hfz_set_part(destination, HFZ_PART_NAME, "", 0, 1) != 0 ||
      hfz_set_part(destination, HFZ_PART_EXT, "", 0, 1) != 0)
    return HFZ_E_NOT_FOUND;
  // The type is set last, because the is_dir test above still has to tell a copied file from a
  // copied directory.
  destination->type = HFZ_TYPE_DIRECTORY;
  destination->version = 0;
  destination->flags &= ~HFZ_FLAG_LISTED_NAME;
  return 0;
}

// Gives the part of to that lies below from: from /a/ to /a/b/c/ the result is b/c/, and for equal
// directories it is empty. 1 means that to is not below from; steps upward are not built.
int hfz_relative_dir(const VykFile* from, const VykFile* to, VykFile* destination) {
  if (!hfz_valid(from) || !hfz_valid(to) || !hfz_valid(destination) || !is_dir(from) ||
      !is_dir(to) || from->location != to->location)
    return HFZ_E_NOT_VALID;
  VykFile* d = destination;
  // The destination is recycled before from and to are read, so it must be a different object from
  // both.
  hfz_recycle_vyk_file(&d);
  VykFile* a = const_cast<VykFile*>(from);
  VykFile* b = const_cast<VykFile*>(to);
  char ha[HFZ_PATH_MAX], hb[HFZ_PATH_MAX];
  hfz_get_host(a, ha);
  hfz_get_host(b, hb);
  // Different host texts can still mean the same machine: one may be empty if the other names this
  // computer. Two different names never match.
  if (strcasecmp(ha, hb) != 0) {
    if (ha[0] && hb[0]) return 1;
    char me[HFZ_PATH_MAX] = "";
    os_get_computer_name(me, sizeof me);
    if (strcasecmp(ha[0] ? ha : hb, me) != 0) return 1;
  }
  char da[HFZ_PATH_MAX], db[HFZ_PATH_MAX];
  hfz_get_device(a, da);
  hfz_get_device(b, db);
  // The same rule for devices, where an empty one stands for the device of the current directory.
  if (strcasecmp(da, db) != 0) {
    if (da[0] && db[0]) return 1;
    char dc[HFZ_PATH_MAX] = "";
    VykFile* current = hfz_current_dir();
    if (current != nullptr) hfz_get_device(current, dc);
    if (strcasecmp(da[0] ? da : db, dc) != 0) return 1;
  }
  int ia = dir_slice(a), ib = dir_slice(b);
  if (ia < 0 || ib < 0) return 1;
  std::string fa(hfz_slice(a, ia), hfz_slice_len(a, ia));
  std::string fb(hfz_slice(b, ib), hfz_slice_len(b, ib));
  // The closing slash keeps the match on whole components; without it /a would also accept /ab/.
  // Unlike hosts and devices, directories are compared with case.
  if (fa.empty() || fa.back() != '/') fa += '/';
  if (fb.compare(0, fa.size(), fa) != 0) return 1;
  std::string rest = fb.substr(fa.size());
  // The location is set before dir_slice is asked, as the index of the directory slice depends on
  // it.
  destination->location = from->location;
  if (hfz_set_part(destination, dir_slice(destination), rest.c_str(),
                   static_cast<int>(rest.size()), 1) != 0)
    return 1;
  destination->type = HFZ_TYPE_DIRECTORY;
  return 0;
}

// ---- Copies ----

int hfz_copy_contents(VykFile* source, VykFile* destination, int64_t count) {
  // Copies exactly count bytes from where the source stands, and leaves both files open. A source
  // that ends early gives 1, with the bytes read so far already written. With full reads, a count
  // of 10000 goes as 4096, 4096 and 1808.
  if (!hfz_valid(source) || !hfz_valid(destination) || count < 0) return HFZ_E_NOT_VALID;
  char block[kCopyBlock];
  while (count > 0) {
    int want = count < kCopyBlock ? static_cast<int>(count) : kCopyBlock;
    int got = 0;
    if (hfz_read_file(source, want, &got, block) != 0 || got <= 0) return 1;
    if (hfz_write_file(destination, got, block) != 0) return 1;
    count -= got;
  }
  hfz_fflush(destination);
  return 0;
}

// Drops each carriage return, also one with no line feed after it: the 4 bytes a, CR, LF, b become
// 3. The write index never passes the read index, so the output is never longer than the input, as
// hfz_copy_stream demands of a filter.
int strip_cr(const char* in, int length, char* out, int* out_length) {
  if (in == nullptr || out == nullptr || out_length == nullptr || length < 0)
    return HFZ_E_INVALID_INPUT;
  int n = 0;
  for (int i = 0; i < length; ++i)
    if (in[i] != '\r') out[n++] = in[i];
  *out_length = n;
  return 0;
}

// Copies until the source ends. The source is closed on every way out, so a caller must not close
// it again, while closing the destination stays with the caller. A null filter copies the bytes
// unchanged.
int hfz_copy_stream(VykFile* source, VykFile* destination, HfzBlockFilter filter) {
  char block[kCopyBlock], filtered[kCopyBlock];
  int rc;
  for (;;) {
    int got = 0;
    rc = hfz_read_file(source, kCopyBlock, &got, block);
    // HFZ_E_QUIT is the end of the data, not an error. Bytes that came with it are still filtered
    // and written before the loop ends.
    if (rc != 0 && rc != HFZ_E_QUIT) break;
    if (got < 0 || got > kCopyBlock) got = 0;
    const char* data = block;
    if (filter != nullptr && got > 0) {
      int n = 0;
      // The filtered block has the size of the raw one, so a filter may shrink the data but not
      // grow it.
      if (filter(block, got, filtered, &n) != 0 || n < 0 || n > got) {
        rc = 1;
        break;
      }
      data = filtered;
      got = n;
    }
    // A filter can remove a whole block, for instance one of carriage returns only. Nothing is
    // written then, and the loop goes on.
    int wrc = got > 0 ? hfz_write_file(destination, got, data) : 0;
    if (rc == HFZ_E_QUIT || wrc != 0) {
      // At the end of the data the result is that of the last write, so HFZ_E_QUIT does not reach
      // the caller.
      rc = wrc;
      break;
    }
  }
  hfz_close(source);
  return rc;
}

// The source comes back closed and the destination still open, as hfz_copy_stream leaves them.
int hfz_copy_open_files(VykFile* source, VykFile* destination) {
  if (!hfz_valid(source) || !hfz_valid(destination) || !is_open(source) || !is_open(destination) ||
      is_dir(source) || is_dir(destination))
    return HFZ_E_NOT_VALID;
  return hfz_copy_stream(source, destination, nullptr);
}

namespace {

// The object takes the version number the mode names.
int take_version(VykFile* f, int mode) {
  // On failure the object keeps the version it had.
  int v = 0;
  int rc = hfz_get_file_version(f, mode, &v);
  if (rc == 0) f->version = static_cast<int16_t>(v);
  return rc;
}

}  // namespace

// Both objects must be closed. Mode 0 uses the version an object already carries; another mode
// looks the number up and stores it in the caller's object. A local destination that is a
// directory is turned into the object of the new file inside it.
int hfz_copy_file(VykFile* source, int source_mode, VykFile* destination, int destination_mode) {
  if (!hfz_valid(source) || is_dir(source) || !hfz_valid(destination) || source_mode < 0 ||
      source_mode > 1 || destination_mode < 0 || destination_mode > 2)
    return HFZ_E_NOT_VALID;
  if (is_open(source)) {
    dbg_err_warn("hfz_copy_file", "Cannot copy from an opened file");
    return HFZ_E_NOT_ALLOWED;
  }
  if (is_open(destination)) {
    dbg_err_warn("hfz_copy_file", "Cannot copy to an opened file");
    return HFZ_E_NOT_ALLOWED;
  }
  int rc;
  if (source_mode == 1 && (rc = take_version(source, 1)) != 0) return rc;
  if (hfz_is_local_host(source) == 1) {
    if (!hfz_exists(source)) return HFZ_E_NOT_FOUND;
    if (hfz_access_ex(source, 4, 0) != 1) return HFZ_E_NO_ACCESS;
  }
  if (hfz_is_local_host(destination) == 1) {
    if (is_dir(destination)) {
      // The directory's own access is tested first, because after hfz_copy_name_type the object
      // names the file and no longer the directory.
      if (!hfz_writable(destination)) return HFZ_E_NO_ACCESS;
      // Into the directory under the source's name.
      rc = hfz_copy_name_type(source, destination, 0);
      if (rc != 0) return rc;
      // With mode 0 the copy keeps the version number of the source.
      if (destination_mode == 0) destination->version = source->version;
    }
    // The lookup has to wait until the file name is in place, as the number depends on it.
    if (destination_mode != 0 && (rc = take_version(destination, destination_mode)) != 0) return rc;
    // An existing file may be replaced if it is writable; otherwise the copy stops before anything
    // is opened.
    if (hfz_exists(destination) && !hfz_writable(destination)) return HFZ_E_EXIST;
  } else if (destination_mode != 0) {
    return HFZ_E_NOT_ALLOWED;
  }
  // With both sides on the standard file system the copy works on system paths and opens neither
  // object. Any failure there comes back as 1.
  if (source->location == HfzStdFilesystem && destination->location == HfzStdFilesystem) {
    std::string from, to;
    if (!hfz_os_path_of(source, &from) || !hfz_os_path_of(destination, &to)) return 1;
    return copy_file_tracked(from.c_str(), to.c_str(), 0) ? 0 : 1;
  }
  rc = hfz_open_ex(source, 0, HFZ_O_BINARY, 0644);
  if (rc != 0) return rc;
  rc = hfz_open_ex(destination, 0, HFZ_O_BINARY | HFZ_O_WRONLY | HFZ_O_CREAT | HFZ_O_TRUNC, 0644);
  if (rc != 0) {
    // hfz_copy_stream would have closed the source, but it is not reached on this way out.
    hfz_close(source);
    return rc;
  }
  rc = hfz_copy_stream(source, destination, nullptr);
  int crc = hfz_close(destination);
  // The first error wins, but a failed close of the destination is reported too, since written
  // data may only be flushed at that point.
  return rc != 0 ? rc : crc;
}

// ---- Renames and deletes ----

int hfz_rename_file(VykFile* source, VykFile* destination) {
  if (!hfz_valid(source) || is_dir(source) || !hfz_valid(destination)) return HFZ_E_NOT_VALID;
  if (!hfz_exists(source)) return HFZ_E_NOT_FOUND;
  char from[HFZ_PATH_MAX], to[HFZ_PATH_MAX];
  if (hfz_get_path(source, from) != 0 || hfz_get_path(destination, to) != 0) return HFZ_E_NOT_VALID;
  // Not 0 from the start, so objects on different locations go straight to the copy and delete
  // below.
  int rc = -1;
  if (source->location == destination->location)
    rc = hfzloc_call_FPP(source, HfzRenameFile, from, to);
  if (rc == 0) {
    // The open handle moves to the destination, which now names the file. The source gives it up
    // so that two objects do not both close it.
    if (is_open(source)) {
      destination->handle = source->handle;
      destination->flags |= HFZ_FLAG_OPEN;
      source->handle = nullptr;
      source->flags &= ~HFZ_FLAG_OPEN;
    }
    std::string base(hfz_slice(source, HFZ_PART_NAME), hfz_slice_len(source, HFZ_PART_NAME));
    hfz_set_part(source, HFZ_PART_NAME, base.c_str(), static_cast<int>(base.size()), 1);
    source->flags &= ~HFZ_FLAG_LISTED_NAME;
  } else {
    // hfz_copy_file refuses open objects, so an open source cannot take this way. If the delete
    // fails after a good copy, both files remain and the delete's error is returned.
    rc = hfz_copy_file(source, 0, destination, 0);
    if (rc == 0) rc = hfz_delete_file(source, 0);
  }
  // Both sides are invalidated whatever the result, because a copy may have succeeded before its
  // delete failed.
  hfz_invalidate_unless_std(source);
  hfz_invalidate_unless_std(destination);
  return rc;
}

namespace {

// The object's path with version n ("" for version 0 means unversioned).
bool path_with_version(VykFile* f, int n, char* out) {
  // The number is put in only while the path is built and restored on failure too, so the caller's
  // object does not change.
  int16_t kept = f->version;
  f->version = static_cast<int16_t>(n);
  bool ok = hfz_get_path(f, out) == 0;
  f->version = kept;
  return ok;
}

}  // namespace

// Modes 0 and 1 rename one version, mode 2 gives the file a fresh version number under the new
// name, and mode 3 renames all versions. The object takes the new name before the location is
// asked and keeps it whatever the answer.
int hfz_rename_in_place(VykFile* file, const char* new_name, int mode) {
  if (!hfz_valid(file) || new_name == nullptr) return HFZ_E_NOT_VALID;
  // Must come before strtows, which is given no size and fills an array of HFZ_PATH_MAX
  // characters.
  if (std::strlen(new_name) >= HFZ_PATH_MAX) return HFZ_E_INVALID_INPUT;
  wchar16 wide[HFZ_PATH_MAX];
  strtows(wide, new_name);
  if (new_name[0] == '\0' || name_has_invalid_char(wide)) return HFZ_E_INVALID_NAME;
  char old_path[HFZ_PATH_MAX], new_path[HFZ_PATH_MAX];
  if (mode == 0 && is_dir(file)) {
    // The last directory component is what is renamed.
    int idx = dir_slice(file);
    if (idx < 0) return HFZ_E_NOT_VALID;
    std::string dir(hfz_slice(file, idx), hfz_slice_len(file, idx)), parent;
    if (!cut_last_component(dir, &parent)) return HFZ_E_ROOT_DIR;
    if (hfz_get_path(file, old_path) != 0) return HFZ_E_NOT_VALID;
    // Renaming /a/b/ to c joins the parent /a/, the new name and a slash into /a/c/.
    std::string renamed = parent + new_name + "/";
    if (hfz_set_part(file, idx, renamed.c_str(), static_cast<int>(renamed.size()), 1) != 0)
      return HFZ_E_INVALID_INPUT;
    if (hfz_get_path(file, new_path) != 0) return HFZ_E_NOT_VALID;
    // The location gets both paths without the closing slash; a lone "/" would be kept.
    std::string a = old_path, b = new_path;
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    return hfzloc_call_FPP(file, HfzRenameFile, a.data(), b.data());
  }
  std::string old_name(hfz_slice(file, HFZ_PART_NAME), hfz_slice_len(file, HFZ_PART_NAME));
  int rc;
  switch (mode) {
    case 0:
    case 1: {
      if (mode == 1 && (rc = take_version(file, 1)) != 0) return rc;
      if (hfz_get_path(file, old_path) != 0) return HFZ_E_NOT_VALID;
      if (hfz_set_part(file, HFZ_PART_NAME, new_name, -1, 1) != 0) return HFZ_E_INVALID_INPUT;
      if (hfz_get_path(file, new_path) != 0) return HFZ_E_NOT_VALID;
      return hfzloc_call_FPP(file, HfzRenameFile, old_path, new_path);
    }
    case 2: {
      if (hfz_get_path(file, old_path) != 0) return HFZ_E_NOT_VALID;
      if (hfz_set_part(file, HFZ_PART_NAME, new_name, -1, 1) != 0) return HFZ_E_INVALID_INPUT;
      int v = 0;
      // Takes one more than the number found under the new name, so 3 gives 4. When the lookup
      // fails the file becomes version 1.
      file->version = static_cast<int16_t>(hfz_get_file_version(file, 1, &v) == 0 ? v + 1 : 1);
      if (hfz_get_path(file, new_path) != 0) return HFZ_E_NOT_VALID;
      return hfzloc_call_FPP(file, HfzRenameFile, old_path, new_path);
    }
    case 3: {
      int* versions = nullptr;
      int n = hfz_get_versions(file, &versions);
      if (n < 0) return HFZ_E_NO_ACCESS;
      std::vector<int> list(versions, versions + n);
      if (versions) rlsmem(versions);
      std::vector<std::string> olds;
      // The old paths are collected before the name changes, because afterwards the object can no
      // longer produce them.
      for (int v : list) {
        if (!path_with_version(file, v, old_path)) return HFZ_E_NOT_VALID;
        olds.emplace_back(old_path);
      }
      if (hfz_set_part(file, HFZ_PART_NAME, new_name, -1, 1) != 0) return HFZ_E_INVALID_INPUT;
      rc = 0;
      for (size_t i = 0; i < list.size(); ++i) {
        // Each file keeps its number under the new name: versions 2 and 5 stay 2 and 5.
        if (!path_with_version(file, list[i], new_path)) return HFZ_E_NOT_VALID;
        rc = hfzloc_call_FPP(file, HfzRenameFile, olds[i].data(), new_path);
      }
      return rc;
    }
    default:
      return HFZ_E_INVALID_INPUT;
  }
}

// Deletes a closed local file: the version the object carries for mode 0, the one looked up for
// mode 1, or each version for mode 3. The object has its own version number back afterwards.
int hfz_delete_file(VykFile* file, int mode) {
  if (!hfz_valid(file) || is_dir(file)) return HFZ_E_NOT_VALID;
  if (is_open(file) || hfz_is_local_host(file) != 1) return HFZ_E_NOT_ALLOWED;
  int rc;
  int16_t own = file->version;
  switch (mode) {
    case 0:
      rc = hfzloc_call_F(file, HfzDeleteFile);
      break;
    case 1: {
      // take_version is not used here, as the looked-up number may stay in the object only for the
      // one call.
      int v = 0;
      rc = hfz_get_file_version(file, 1, &v);
      if (rc != 0) return rc;
      file->version = static_cast<int16_t>(v);
      rc = hfzloc_call_F(file, HfzDeleteFile);
      file->version = own;
      break;
    }
    case 3: {
      int* versions = nullptr;
      int n = hfz_get_versions(file, &versions);
      if (n < 0) return HFZ_E_NO_ACCESS;
      rc = 0;
      // Stops at the first failure; the versions before it are gone already. The array is freed
      // and the number restored in either case, and an empty list gives 0.
      for (int i = 0; i < n && rc == 0; ++i) {
        file->version = static_cast<int16_t>(versions[i]);
        rc = hfzloc_call_F(file, HfzDeleteFile);
      }
      if (versions) rlsmem(versions);
      file->version = own;
      break;
    }
    default:
      return HFZ_E_INVALID_INPUT;
  }
  if (rc == 0) hfz_invalidate_unless_std(file);
  return rc;
}

int hfz_truncate_file(VykFile* file, int64_t length) {
  if (!hfz_valid(file) || !is_open(file)) return 1;
  // The 64-bit length travels by address, so it only has to live until the call returns.
  return hfzloc_call_FLP(file, HfzTruncateFile, &length);
}

// ---- Temporary names ----

int hfz_set_temp_name(VykFile* file, int type) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  std::string dir;
  // The new name is placed beside the object's present path if that directory is local and
  // writable. In all other cases, also for an object of undetermined type, the system's temporary
  // directory is used.
  if (file->type != HFZ_TYPE_UNDETERMINED && hfz_is_local_host(file) == 1) {
    VykFile* d = hfz_new_dir_of(file);
    char path[HFZ_PATH_MAX];
    if (d != nullptr && hfz_make_absolute(d) == 0 && hfz_get_path(d, path) == 0 && path[0] &&
        hfz_writable(d))
      dir = path;
    if (d != nullptr) hfz_free_vyk_file(&d);
  }
  if (dir.empty()) dir = hfz_system_temp_dir();
  char name[HFZ_PATH_MAX];
  int made = type == HFZ_TYPE_DIRECTORY ? make_temp_dir_name(dir.c_str(), nullptr, name)
                                        : make_temp_file_name(dir.c_str(), nullptr, name);
  if (!made) return 1;
  std::string text = name;
  // The closing slash marks the text as a directory for hfz_set_path.
  if (type == HFZ_TYPE_DIRECTORY) text += '/';
  int rc = hfz_set_path(file, text.c_str());
  if (rc == 0) rc = hfz_set_type(file, type);
  return rc;
}

// ---- The compress stream ----

namespace {

// These types must agree with the routines bound under the names used below, because a name alone
// gives the compiler no signature to check. Output goes through a pointer to a pointer, so a
// routine can point the caller at another buffer.
typedef int (*LzwCompressBuffer)(unsigned char** output, const unsigned char* input, void** state,
                                 int length, int priming_mode);
typedef int (*LzwCompressFinish)(unsigned char** output, void** state);
typedef void* (*LzwAlloc)(void* user, void* block, int size);
typedef void (*LzwRelease)(void* user, void* block);
typedef int (*UncompressBuffer)(const unsigned char* input, int length, unsigned char** output,
                                void** state, void** work, void** memory, LzwRelease release,
                                LzwAlloc allocate, void* user);
typedef int (*LzwDecodeFinish)(unsigned char** output, void** state, void** work, void** memory,
                               LzwRelease release, LzwAlloc allocate, void* user);
typedef void (*LzwDecoderFree)(void** memory);

bool bound(const char* name) { return vyk_is_bound(name) != 0; }

int check_pair(VykFile* source, VykFile* destination) {
  if (!hfz_valid(source) || is_dir(source) || !hfz_valid(destination)) return HFZ_E_NOT_VALID;
  // Existence can be tested only for a local source; for a remote one the reads themselves will
  // tell.
  if (hfz_is_local_host(source) == 1 && !hfz_exists(source)) return HFZ_E_NOT_FOUND;
  if (!is_open(source) || !is_open(destination)) return HFZ_E_NO_ACCESS;
  return 0;
}

}  // namespace

// Compresses from the source's present position to its end. Both files must be open already and
// stay open. If the coder is not bound the answer is 1, and nothing has been read.
int hfz_compress_file(VykFile* source, VykFile* destination) {
  int rc = check_pair(source, destination);
  if (rc != 0) return rc;
  if (!bound("lzw_compress_buffer") || !bound("lzw_compress_finish")) return 1;
  auto encode = vyk_call_as<LzwCompressBuffer>("lzw_compress_buffer");
  auto finish = vyk_call_as<LzwCompressFinish>("lzw_compress_finish");
  std::unique_ptr<unsigned char[]> in(new unsigned char[kCompressBlock]);
  std::unique_ptr<unsigned char[]> out(new unsigned char[kCompressOut]);
  void* state = nullptr;
  for (;;) {
    int got = 0;
    rc = hfz_read_file(source, kCompressBlock, &got, in.get());
    if (rc != 0) break;
    // Set again for each block, because the coder gets its address and may move it.
    unsigned char* o = out.get();
    int n = encode(&o, in.get(), &state, got, 2);
    if (n < 0 || n > kCompressOut) {
      rc = 1;
      break;
    }
    // The coder may hold data back and return 0 bytes, in which case there is nothing to write
    // yet.
    if (n > 0 && (rc = hfz_write_file(destination, n, o)) != 0) break;
  }
  if (rc == HFZ_E_QUIT) {
    // The last held bytes come out only here, so leaving this out would cut off the end of the
    // output. For an empty source state is still null at this point.
    unsigned char* o = out.get();
    int n = finish(&o, &state);
    rc = n < 0 || n > kCompressOut ? 1 : (n > 0 ? hfz_write_file(destination, n, o) : 0);
  } else if (state != nullptr) {
    unsigned char* o = out.get();
    finish(&o, &state);  // releases the encoder
  }
  return rc;
}

int uncompress_thru_cookie(VykFile* source, VykFile* destination, int* end_of_data) {
  // Cleared before the checks, so the caller finds a defined value on every way out.
  if (end_of_data) *end_of_data = 0;
  if (!hfz_valid(source) || !hfz_valid(destination)) return HFZ_E_NOT_VALID;
  if (source->location != destination->location) {
    dbg_err_crash("uncompress_thru_cookie", "the hard way not implemented");
    return 0;
  }
  return hfz_copy_through_cookie(source, destination, kCompressCookie, end_of_data);
}

// With a count of -1 the plain bytes before the cookie are copied unchanged and the rest is
// decoded to the end. A count of 0 or more skips that search and decodes at most that many source
// bytes from the present position. Both files stay open.
int hfz_uncompress_file(VykFile* source, VykFile* destination, int64_t count) {
  int rc = check_pair(source, destination);
  if (rc != 0) return rc;
  if (count == -1) {
    int end = 0;
    rc = uncompress_thru_cookie(source, destination, &end);
    // The source ended without a cookie, so the plain copy was the whole job and the decoder is
    // not needed.
    if (end) return rc == 0 || rc == HFZ_E_NOT_FOUND ? 0 : 1;  // all plain
    if (rc == -1) return 1;  // no cookie copy on this location
    if (rc == 0) {
      int64_t at = 0;
      // The search has read past the cookie, but the decoder has to see it, so a position of 102
      // goes back to 100.
      if (hfz_get_file_position(source, &at) != 0 || at < 2 ||
          hfz_set_file_position(source, at - 2) != 0)
        return 1;
    } else if (rc != HFZ_E_NOT_FOUND && source->location == destination->location) {
      return 1;
    }
  } else if (count < 0) {
    return HFZ_E_INVALID_INPUT;
  }
  if (!bound("uncompress_buffer") || !bound("lzw_decode_finish")) return 1;
  auto decode = vyk_call_as<UncompressBuffer>("uncompress_buffer");
  auto finish = vyk_call_as<LzwDecodeFinish>("lzw_decode_finish");
  auto release_all = vyk_call_as<LzwDecoderFree>("lzw_decoder_free");
  auto allocate = vyk_call_as<LzwAlloc>("lzw_mem_realloc");
  auto release = vyk_call_as<LzwRelease>("lzw_mem_release");
  std::unique_ptr<unsigned char[]> in(new unsigned char[kDecodeBlock]);
  std::unique_ptr<unsigned char[]> out(new unsigned char[kDecodeOut]);
  void *state = nullptr, *work = nullptr, *memory = nullptr;
  // Used only when count is 0 or more. A count of 300000 is then read as 131072, 131072 and 37856;
  // with -1 the loop runs until the source ends.
  int64_t left = count;
  rc = 0;
  for (;;) {
    int want = kDecodeBlock;
    if (count >= 0) {
      if (left <= 0) break;
      if (left < want) want = static_cast<int>(left);
    }
    int got = 0;
    rc = hfz_read_file(source, want, &got, in.get());
    if (rc != 0) break;
    left -= got;
    unsigned char* o = out.get();
    int n = decode(in.get(), got, &o, &state, &work, &memory, release, allocate, nullptr);
    if (n < 0 || n > kDecodeOut) {
      rc = 1;
      break;
    }
    if (n > 0 && (rc = hfz_write_file(destination, n, o)) != 0) break;
  }
  // The loop ends with 0 when the count is used up and with HFZ_E_QUIT when the source ends; both
  // are regular ends, and the decoder's remaining bytes still have to be written.
  if (rc == HFZ_E_QUIT || rc == 0) {
    unsigned char* o = out.get();
    int n = finish(&o, &state, &work, &memory, release, allocate, nullptr);
    rc = n < 0 || n > kDecodeOut ? 1 : (n > 0 ? hfz_write_file(destination, n, o) : 0);
  } else {
    // After an error finish is called only for its clean-up: the output is dropped and rc keeps
    // the first error.
    unsigned char* o = out.get();
    finish(&o, &state, &work, &memory, release, allocate, nullptr);
  }
  // Comes after finish, which still works with this memory.
  release_all(&memory);
  return rc;
}
