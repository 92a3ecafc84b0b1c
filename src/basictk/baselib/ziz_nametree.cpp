/*
 * Resolves absolute paths against a tree of heap-allocated nodes and grows or tears down that
 * tree. One descent, walk, matches the path component by component against folder children; lookup
 * and makeDirectory read the unmatched remainder it leaves, and insertPath and removePath build on
 * those two. New nodes below the root are linked into their folder before the listener hears of
 * them, and all destruction goes through destroyNode.
 */
#include "basictk/baselib/ziz_nametree.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The path without trailing "/" (the root stays "/").
std::string trimmed(const char* path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The components of a path, runs of "/" skipped.
std::vector<std::string> components(const char* p) {
  std::vector<std::string> out;
  while (*p) {
    while (*p == '/') ++p;
    // The second end test catches a trailing "/": "//a/b/" gives "a" and "b" with no empty
    // component after them.
    if (!*p) break;
    size_t n = std::strcspn(p, "/");
    out.emplace_back(p, n);
    p += n;
  }
  return out;
}

}  // namespace

zizNameNode::zizNameNode(int32_t kind, const char* name, zizNameTreeListener* listener, zizNameFolder* parent)
    : m_kind(kind), m_name(name), m_listener(listener), m_parent(parent) {
  zizTime::now(m_created);
}

zizNameFolder::zizNameFolder(const char* name, zizNameTreeListener* listener, zizNameFolder* parent)
    : zizNameNode(kFolder, name, listener, parent) {
  m_modified = created();
}

zizNameFolder::~zizNameFolder() = default;

// The name is a slice of a longer path, hence the length. Comparing lengths first also keeps
// memcmp within the child's name.
zizNameNode* zizNameFolder::find(const char* name, size_t length) const {
  for (int i = 0; i < childCount(); ++i) {
    zizNameNode* c = child(i);
    if (static_cast<size_t>(c->name().bytes()) == length && std::memcmp(c->name().c_str(), name, length) == 0)
      return c;
  }
  return nullptr;
}

bool zizNameFolder::removeChild(zizNameNode* node) {
  for (int i = 0; i < childCount(); ++i) {
    if (child(i) != node) continue;
    zizTime::now(m_modified);
    // The entry leaves the list before the node is destroyed, so the folder holds no stale pointer
    // while the listener runs.
    m_children.removeAt(i, 1);
    zizNameTree::destroyNode(node);
    return true;
  }
  return false;
}

void zizNameTree::destroyNode(zizNameNode* node) {
  // Pre-order: each node's listener hears of it before its children go.
  std::vector<zizNameNode*> stack{node};
  while (!stack.empty()) {
    zizNameNode* n = stack.back();
    stack.pop_back();
    if (n->m_listener) n->m_listener->nodeDestroyed(n);
    if (zizNameFolder* f = n->asFolder()) {
      // Pushed last to first, so that children are popped in order of creation.
      for (int i = f->childCount() - 1; i >= 0; --i) stack.push_back(f->child(i));
      f->m_children.reset();
    }
    delete n;
  }
}

zizNameTree::~zizNameTree() {
  if (m_root) destroyNode(m_root);
  m_root = nullptr;
}

zizNameFolder* zizNameTree::root() {
  // Made on first use. This is the node without a parent, by which removePath and fullPath
  // recognise it.
  if (!m_root) {
    m_root = new zizNameFolder("/", m_listener, nullptr);
    if (m_listener) m_listener->nodeCreated(m_root);
  }
  return m_root;
}

zizNameNode* zizNameTree::walk(const char* path, zizCSBuf& rest) {
  if (!path || path[0] != '/') return nullptr;
  zizNameNode* cur = root();
  const char* p = path;
  for (;;) {
    while (*p == '/') ++p;
    if (!*p) {
      rest = zizCSBuf::empty();
      return cur;
    }
    zizNameFolder* folder = cur->asFolder();
    if (!folder) return nullptr;  // the path goes on below a file
    size_t n = std::strcspn(p, "/");
    zizNameNode* next = folder->find(p, n);
    if (!next) {
      // With only /a present, "/a/b/c" returns the node of /a and the rest "/b/c".
      std::string r = "/";
      r += p;
      rest.assignText(r.c_str());
      return cur;
    }
    cur = next;
    p += n;
  }
}

zizNameNode* zizNameTree::lookup(const char* path) {
  zizCSBuf rest;
  zizNameNode* n = walk(path, rest);
  if (!n || !components(rest.c_str()).empty()) return nullptr;
  return n;
}

zizNameFolder* zizNameTree::makeDirectory(const char* path) {
  zizCSBuf rest;
  zizNameNode* n = walk(path, rest);
  if (!n) return nullptr;
  zizNameFolder* folder = n->asFolder();
  std::vector<std::string> missing = components(rest.c_str());
  // A file that matches the whole path has no folder view, so it ends here.
  if (!folder) return nullptr;
  for (const std::string& name : missing) {
    zizNameFolder* f = new zizNameFolder(name.c_str(), m_listener, folder);
    folder->m_children.append(&f);
    if (m_listener) m_listener->nodeCreated(f);
    folder = f;
  }
  return folder;
}

zizNameNode* zizNameTree::insertPath(const char* path) {
  if (!path || path[0] != '/') return nullptr;
  std::string p = trimmed(path);
  zizNameFolder* parent = nullptr;
  if (zizNameNode* existing = lookup(p.c_str())) {
    if (existing->asFolder()) return nullptr;
    parent = existing->parent();
    // The old file is destroyed and its successor appended at the end of the folder, not in the
    // old position.
    parent->removeChild(existing);
  }
  // "/a/b" splits into "/a" and "b"; "/b" leaves an empty folder part, which stands for the root.
  size_t slash = p.rfind('/');
  std::string folderPath = p.substr(0, slash), name = p.substr(slash + 1);
  if (name.empty()) return nullptr;
  if (!parent) parent = folderPath.empty() ? root() : makeDirectory(folderPath.c_str());
  if (!parent) return nullptr;
  zizNameNode* file = new zizNameNode(zizNameNode::kFile, name.c_str(), m_listener, parent);
  parent->m_children.append(&file);
  if (m_listener) m_listener->nodeCreated(file);
  return file;
}

bool zizNameTree::removePath(const char* path) {
  zizNameNode* n = lookup(path);
  if (!n || !n->parent()) return false;
  return n->parent()->removeChild(n);
}

const dsArray* zizNameTree::children(zizNameNode* node) {
  zizNameFolder* f = node ? node->asFolder() : nullptr;
  return f ? &f->children() : nullptr;
}

zizCSBuf zizNameTree::fullPath(const zizNameNode* node) {
  if (!node) return zizCSBuf::empty();
  if (!node->parent()) return zizCSBuf("/");
  std::vector<const zizNameNode*> chain;
  // The climb stops before the root, so the root's own name "/" is not joined in.
  for (const zizNameNode* n = node; n->parent(); n = n->parent()) chain.push_back(n);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out += '/';
    out += (*it)->name().c_str();
  }
  return zizCSBuf(out.c_str());
}
