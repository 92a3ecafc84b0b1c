// Paths and file services: a path object with one normalised name, a cached
// status query, directory listings, and the operations that create, copy,
// move and remove entries and whole trees and that make unique temporary
// files.
//
// Names use the POSIX model: "/" separates components, a leading "/" is the
// root; there are no drive letters. Failures are kept as a zizFileError in
// the object's error word (ziz_error.h); nothing throws. Tree operations
// never follow symbolic links: a link is copied, moved or removed as the
// link itself.
#pragma once

#include <cstdint>

#include "basictk/baselib/ds.h"
#include "basictk/baselib/ziz_error.h"
#include "basictk/baselib/ziz_string.h"
#include "basictk/baselib/ziz_time.h"

class zizFileInfo;

class zizPath : public zizObject {
 public:
  zizPath() = default;                        // empty name
  explicit zizPath(const char* text);         // normalised
  explicit zizPath(const zizCSBuf& name);     // normalised
  zizPath(const zizPath& other) = default;    // shares the other's name as it is
  zizPath& operator=(const zizPath& other) = default;
  virtual ~zizPath() = default;

  virtual zizFileInfo* asFileInfo() { return nullptr; }
  zizCSBuf name() const override { return m_name; }
  const zizCSBuf& nameBuf() const { return m_name; }
  const char* text() const { return m_name.c_str(); }

  void assignText(const char* text);   // then normalised
  void assignBuf(const zizCSBuf& name);
  // Appends "/" (unless this path is empty or the component is) and the
  // component, then normalises.
  void appendText(const char* component);
  void appendBuf(const zizCSBuf& component);
  // The directory, "/", the name; normalised.
  static zizPath join(const zizPath& directory, const char* name);

  // The normalised form: runs of "/" collapsed to one, a trailing "/"
  // dropped unless the name is the root "/". Nothing else changes.
  static void normalise(zizCSBuf& name);
  static int rootLength(const char* text);  // 1 for a leading "/", else 0

  bool isDriveRoot() const;  // the empty name (the current directory)
  bool exists() const;       // the entry (a link itself) can be examined
  // Mode bits: 1 executable, 2 writable; 0 only tests existence.
  bool access(int mode) const;
  bool assignIfExists(const zizPath& other);
  bool isDirectory();  // a real directory, not a link to one
  bool isFile();       // an entry that is neither a directory nor a link

  zizPath directoryPart() const;
  zizCSBuf namePart() const;
  zizCSBuf extension() const;         // after the last "." of the last component
  zizCSBuf withoutExtension() const;  // the name without that "." and extension

  bool createDirectory(bool withParents);
  // Renames this entry to the target (same file system), making the
  // target's directory when missing; an existing target is never replaced.
  // The error goes to this path when it is missing, else to the target.
  bool moveTo(zizPath& target);
  bool copyTo(const zizPath& target);  // zizCopyTree; error kept here
  bool removeTree();                   // zizRemoveTree

  // Creates a new empty file with a unique name in the temporary directory
  // (or the given one) and takes its name. The file is left in place; its
  // descriptor goes to *fd (open for reading and writing, close-on-exec),
  // or is closed when fd is null.
  bool makeTempName(const char* prefix, int* fd = nullptr);
  bool makeTempNameIn(const zizPath& directory, const char* prefix, int* fd = nullptr);
  // This path becomes the folder for temporary files (zizTempFolder).
  bool zizTempDirectory();

 private:
  // A status query of this path; a failure is kept in the error word.
  bool examineInto(zizFileInfo& info);
  zizCSBuf m_name;
};

// Cached result of one status query (of the entry itself, not of what a
// link points to).
class zizFileInfo : public zizPath {
 public:
  zizFileInfo() = default;
  explicit zizFileInfo(const char* text) : zizPath(text) {}
  explicit zizFileInfo(const zizCSBuf& name) : zizPath(name) {}
  explicit zizFileInfo(const zizPath& path) : zizPath(path) {}
  // Copies the path and the examined flag; the data only when examined.
  zizFileInfo(const zizFileInfo& other);
  zizFileInfo& operator=(const zizFileInfo& other);

  zizFileInfo* asFileInfo() override { return this; }

  void assignPath(const zizPath& path);  // the name as it is; data untouched
  bool refresh();
  bool examine(const zizPath& path);

  const zizTime& time() const { return m_time; }
  int64_t size() const { return m_size; }
  bool isPlainFile() const { return m_plain; }
  bool isLink() const { return m_link; }
  bool examined() const { return m_examined; }
  // Neither a plain file nor a link (answered from the cached data).
  bool isDirectory() const { return !m_plain && !m_link; }

 private:
  zizTime m_time;
  bool m_plain = false;
  bool m_link = false;
  int64_t m_size = 0;
  bool m_examined = false;
};

// The entries of one directory, owned, in enumeration order.
class zizDirList : public zizObject {
 public:
  explicit zizDirList(const zizPath& directory);
  ~zizDirList();
  zizDirList(const zizDirList&) = delete;
  zizDirList& operator=(const zizDirList&) = delete;

  int count() const { return m_entries->count(); }
  zizPath& at(int index) const { return **static_cast<zizPath**>(m_entries->at(index)); }
  void clear();

 private:
  dsArray* m_entries;
};

// Operations on path texts. Those answering zizFileError give 0 on success.
bool zizCreateDirectory(const char* text);
bool zizCreatePath(const char* text);  // with missing parents
zizFileError zizRemoveEntry(const char* text);
// Removes the entry and, for a real directory, everything below it; links
// are removed, never followed. Goes on after failures, answers the first.
zizFileError zizRemoveTree(const char* text);
// Copies a file, a link (as a link) or a directory tree. Goes on after a
// failing entry and answers the first failure. A target inside the source
// tree is refused.
zizFileError zizCopyTree(const zizPath& source, const zizPath& target);
bool zizMoveFile(const char* from, const char* to);  // never replaces the target

// A dsArray of new zizPath* (the caller deletes them and the array): the
// entries of the directory except "." and "..", filtered by the wildcard
// pattern when given; empty when the directory cannot be read.
dsArray* zizListDirectory(const char* directory, const char* pattern);

// first = the text before the first ":", second = everything after it
// (later colons kept); true when both are non-empty.
bool zizSplitPair(const char* text, zizCSBuf& first, zizCSBuf& second);
