#include "kqzcc/kqzccsrc/kqzl_cache.h"

#include <cstring>
#include <string>

KQZLCache::KQZLCache(int64_t sizeLimit, bool commonSpaceModifiable)
    : KQZLCacheStore(sizeLimit), m_commonSpaceModifiable(commonSpaceModifiable) {}

KQZLCache::~KQZLCache() { m_serverRoot.reset(); }

xstring KQZLCache::rootPathText() const {
  if (!isInitialised()) return xstring();
  return xstring(root().c_str());
}

xstring KQZLCache::rootPath() const { return m_serverRoot.isNull() ? xstring("/") : m_serverRoot; }

void KQZLCache::setRootPath(const xstring& path) {
  if (path.isNull() || path.equalsNarrow("/"))
    m_serverRoot.reset();
  else
    m_serverRoot = path;
}

xstring KQZLCache::mapServerPath(const xstring& path) const {
  if (m_serverRoot.isNull() || path.isNull()) return path;
  const char* text = path.narrowText();
  if (text[0] != '/') return path;
  return xstring(m_serverRoot.narrowText(), text + 1);
}

xstring KQZLCache::displayedPath(const xstring& path) const {
  if (m_serverRoot.isNull() || path.isNull()) return path;
  const char* text = path.narrowText();
  const char* root = m_serverRoot.narrowText();
  const size_t length = std::strlen(root);
  if (std::strncmp(text, root, length) != 0) return path;
  return xstring("/", text + length);
}
