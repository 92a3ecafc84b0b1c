// An in-memory namespace of folder and file nodes addressed by absolute
// "/"-separated paths: nodes are made on demand with their missing parents,
// found, removed, listed and named back. The tree owns its nodes and tells a
// listener about every node it makes and destroys, so that its user can
// hang content on file nodes (the content word).
//
// Runs of "/" count as one; components compare exactly. Not locked.
#pragma once

#include <cstdint>

#include "basictk/baselib/ds.h"
#include "basictk/baselib/ziz_string.h"
#include "basictk/baselib/ziz_time.h"

class zizNameNode;
class zizNameFolder;

class zizNameTreeListener {
 public:
  virtual ~zizNameTreeListener() = default;
  virtual void nodeCreated(zizNameNode* node) = 0;
  virtual void nodeDestroyed(zizNameNode* node) = 0;  // before the node goes
};

class zizNameNode {
 public:
  enum Kind : int32_t { kFile = 0, kFolder = 1 };

  virtual ~zizNameNode() = default;
  zizNameNode(const zizNameNode&) = delete;
  zizNameNode& operator=(const zizNameNode&) = delete;

  virtual zizNameFolder* asFolder() { return nullptr; }

  int32_t kind() const { return m_kind; }
  const zizCSBuf& name() const { return m_name; }
  zizNameFolder* parent() const { return m_parent; }
  const zizTime& created() const { return m_created; }
  void* content() const { return m_content; }
  void setContent(void* content) { m_content = content; }

 protected:
  zizNameNode(int32_t kind, const char* name, zizNameTreeListener* listener, zizNameFolder* parent);

 private:
  friend class zizNameFolder;
  friend class zizNameTree;
  int32_t m_kind;
  zizCSBuf m_name;
  zizNameTreeListener* m_listener;
  zizNameFolder* m_parent;
  zizTime m_created;
  void* m_content = nullptr;
};

class zizNameFolder : public zizNameNode {
 public:
  ~zizNameFolder() override;  // children must be gone (destroyNode)
  zizNameFolder* asFolder() override { return this; }

  // A dsArray of zizNameNode* in order of creation, owned by the folder.
  const dsArray& children() const { return m_children; }
  int childCount() const { return m_children.count(); }
  zizNameNode* child(int index) const { return *static_cast<zizNameNode**>(m_children.at(index)); }
  const zizTime& modified() const { return m_modified; }

  // Destroys the child and its subtree (the listener told); false when the
  // node is not a child of this folder.
  bool removeChild(zizNameNode* child);

 private:
  friend class zizNameTree;
  zizNameFolder(const char* name, zizNameTreeListener* listener, zizNameFolder* parent);
  zizNameNode* find(const char* name, size_t length) const;

  dsArray m_children{static_cast<int>(sizeof(zizNameNode*))};
  zizTime m_modified;
};

class zizNameTree {
 public:
  explicit zizNameTree(zizNameTreeListener* listener = nullptr) : m_listener(listener) {}
  ~zizNameTree();  // destroys every node (the listener told)
  zizNameTree(const zizNameTree&) = delete;
  zizNameTree& operator=(const zizNameTree&) = delete;

  zizNameFolder* root();
  // The node of the whole path; null when a component is missing or the
  // path is not absolute.
  zizNameNode* lookup(const char* path);
  // The deepest node on the path; rest = "/" + the unmatched part (empty
  // when the whole path matched). Null for a relative path or a path that
  // continues below a file.
  zizNameNode* walk(const char* path, zizCSBuf& rest);
  // A new file node, replacing a file of the same path; missing folders are
  // made. Null when a folder has the path or a file lies on the way.
  zizNameNode* insertPath(const char* path);
  // The folder of the path, made with its missing parents; null when a file
  // is in the way.
  zizNameFolder* makeDirectory(const char* path);
  bool removePath(const char* path);  // never the root
  const dsArray* children(zizNameNode* node);  // null for a file
  static zizCSBuf fullPath(const zizNameNode* node);

 private:
  friend class zizNameFolder;
  static void destroyNode(zizNameNode* node);  // the subtree, without recursion
  zizNameTreeListener* m_listener;
  zizNameFolder* m_root = nullptr;
};
