// The common-space location and its folder cache.
#include "unidriver/unisrc/uni_csloc.h"

#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/ziz_string.h"
#include "kqzcc/kqzccsrc/kqzcc_path.h"
#include "unidriver/unisrc/uni_paths.h"

// ---- Folder cache ----

void CSFolderCache::split(const std::string& path, std::string& parent, std::string& last) {
  const size_t at = path.rfind('/');
  if (at == std::string::npos) {
    parent = "/";
    last = path;
  } else {
    parent = at == 0 ? "/" : path.substr(0, at);
    last = path.substr(at + 1);
  }
}

xptr<kqzcc::JZVObj> CSFolderCache::named(kqzcc::SeqJZVObj* objects, const std::string& name, bool& folder) {
  folder = false;
  for (xint i = 0; objects != nullptr && i < objects->getarraysize(); ++i) {
    xptr<kqzcc::JZVObj> o = objects->get(i);
    if (auto* f = kqzcc::JZVFolderInfo::_narrow(o.get())) {
      if (f->Name().equalsNarrow(name.c_str())) {
        folder = true;
        return o;
      }
    } else if (auto* d = kqzcc::Document::_narrow(o.get())) {
      if (BaseUniLocation::fileNameOf(d->ModelName(), d->GenericName()) == name) return o;
    }
  }
  return xptr<kqzcc::JZVObj>();
}

xptr<kqzcc::SeqJZVObj> CSFolderCache::listed(const std::string& folder) {
  xptr<kqzcc::SeqJZVObj> answer = m_connector ? m_connector->folderContents(folder.c_str(), true)
                                              : xptr<kqzcc::SeqJZVObj>();
  m_folders[folder] = answer;
  return answer;
}

// Walks down from the root one component at a time, so a path of many
// components costs no native stack.
xptr<kqzcc::SeqJZVObj> CSFolderCache::contents(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  auto hit = m_folders.find(folder);
  if (hit != m_folders.end()) return hit->second;
  std::string current = "/";
  xptr<kqzcc::SeqJZVObj> listing;
  auto root = m_folders.find(current);
  listing = root != m_folders.end() ? root->second : listed(current);
  if (folder == "/" || folder.empty()) return listing;
  size_t start = folder[0] == '/' ? 1 : 0;
  while (start <= folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string part = folder.substr(start, end - start);
    const std::string next = current == "/" ? "/" + part : current + "/" + part;
    auto cached = m_folders.find(next);
    if (cached != m_folders.end()) {
      listing = cached->second;
    } else {
      bool isFolder = false;
      xptr<kqzcc::JZVObj> o = listing ? named(listing.get(), part, isFolder) : xptr<kqzcc::JZVObj>();
      if (part.empty()) isFolder = static_cast<bool>(listing);
      if (isFolder) {
        listing = listed(next);
      } else {
        listing = nullptr;
        m_folders[next] = listing;  // not a folder: remembered until cleared
      }
    }
    if (!listing) {
      // Everything below a non-folder is no folder either.
      m_folders[folder] = nullptr;
      return xptr<kqzcc::SeqJZVObj>();
    }
    current = next;
    start = end + 1;
  }
  return listing;
}

bool CSFolderCache::isFolder(const std::string& path) {
  if (path.empty() || path == "/") return true;
  std::string parent, last;
  split(path, parent, last);
  xptr<kqzcc::SeqJZVObj> objects = contents(parent);
  if (!objects) return false;
  if (last.empty()) return true;
  bool folder = false;
  named(objects.get(), last, folder);
  return folder;
}

xptr<kqzcc::JZVObj> CSFolderCache::find(const std::string& path) {
  std::string parent, last;
  split(path, parent, last);
  if (last.empty()) return xptr<kqzcc::JZVObj>();
  xptr<kqzcc::SeqJZVObj> objects = contents(parent);
  bool folder = false;
  return objects ? named(objects.get(), last, folder) : xptr<kqzcc::JZVObj>();
}

void CSFolderCache::clear() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_folders.clear();
  if (m_connector) m_connector->flushServerInfo();
}

size_t CSFolderCache::size() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_folders.size();
}

// ---- Listing ----

CSUniListing::CSUniListing(CSUniLocation* location, const std::string& folder, bool include)
    : UniObjectListing(location, location->detailConfig(), folder, include) {}

bool CSUniListing::load(std::vector<xptr<kqzcc::JZVObj>>& objects) {
  auto* location = static_cast<CSUniLocation*>(m_location);
  xptr<kqzcc::SeqJZVObj> listed = location->folderCache().contents(m_folder.empty() ? "/" : m_folder);
  if (!listed) return false;
  for (xint i = 0; i < listed->getarraysize(); ++i) {
    xptr<kqzcc::JZVObj> o = listed->get(i);
    if (kqzcc::JZVFolderInfo::_narrow(o.get()) != nullptr) {
      objects.push_back(o);
    } else if (auto* d = kqzcc::Document::_narrow(o.get())) {
      if (m_include || d->GenericName().isNull()) objects.push_back(o);  // instances stay out
    }  // neither a folder nor a document: not shown
  }
  return true;
}

std::string CSUniListing::nameOf(kqzcc::JZVObj* object, uint8_t& folder) {
  folder = 0;
  if (auto* f = kqzcc::JZVFolderInfo::_narrow(object)) {
    folder = 1;
    return f->Name().isNull() ? std::string() : f->Name().narrowText();
  }
  auto* d = kqzcc::Document::_narrow(object);
  return d ? BaseUniLocation::fileNameOf(d->ModelName(), d->GenericName()) : std::string();
}

// ---- Location ----

CSUniLocation::CSUniLocation(RootUniLocation* root, const char* basePath, const char* secondBase, uint8_t flag1,
                             uint8_t flag2, WSUniLocation* workspace)
    : BaseUniLocation(root, "ozvpub:", basePath, secondBase, flag1, flag2),
      m_cache(new CSFolderCache(connector().get())),
      m_config(new UniDetailConfig(this, UniDetailConfig::kCommonSpace)),
      m_workspace(workspace) {}

CSUniLocation::~CSUniLocation() = default;

std::string CSUniLocation::normalise(const char* name) {
  std::string out;
  for (const char* p = name ? name : ""; *p; ++p) {
    const bool sep = *p == '/' || *p == '\\';
    if (sep && !out.empty() && out.back() == '/') continue;
    out.push_back(sep ? '/' : *p);
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool CSUniLocation::resolve(const char* name, bool, xptr<kqzcc::JZVObj>& object, xptr<kqzcc::Document>& document) {
  std::string path = normalise(name);
  if (path.empty() || path[0] != '/') path = "/" + path;
  object = m_cache->find(path);
  document = xptr<kqzcc::Document>(kqzcc::Document::_narrow(object.get()));
  return static_cast<bool>(object);
}

xptr<kqzcc::Document> CSUniLocation::findDocument(const char* name, bool withProperties) {
  xptr<kqzcc::JZVObj> object;
  xptr<kqzcc::Document> document;
  resolve(name, withProperties, object, document);
  if (document && secondFlag() == 0 && root() != nullptr) return root()->workspaceDocument(document.get());
  return document;
}

xptr<kqzcc::Document> CSUniLocation::documentOf(const std::string& objectPath) {
  xptr<kqzcc::JZVObj> object;
  xptr<kqzcc::Document> document;
  resolve(objectPath.c_str(), true, object, document);
  return document;
}

PdmFolderHandle* CSUniLocation::openFolderListing(const char* folder, const char*, int32_t kind) {
  auto* listing = new CSUniListing(this, normalise(folder), (kind & 2) == 0);
  if (!listing->rewind()) {
    delete listing;
    return nullptr;
  }
  return listing;
}

PdmFolderHandle* CSUniLocation::openTopListing(int32_t flags, int32_t) {
  m_cache->clear();
  std::vector<std::string> names;
  if ((flags & 0x01) == 0) names.push_back(rootPath());
  return new UniNameIter(this, std::move(names));
}

PdmFileHandle* CSUniLocation::openFile(const char* name, int32_t mode) {
  if (mode != 1) return nullptr;  // read-only
  std::string path, file;
  int32_t code = kUniMainContent;
  splitName(name, path, file, code);
  xptr<kqzcc::Document> d = findDocument(path.c_str(), false);
  // A refused log-in or a lost server has said why already.
  if (!d) zizReasonSetIfNone("no such document in the common space: %s", path.c_str());
  return d ? openItemStream(d.get(), file.c_str(), code) : nullptr;
}

PdmDetailConfigHandle** CSUniLocation::detailConfigs() {
  PdmDetailConfigHandle** array = handOutArray<PdmDetailConfigHandle>(1);
  array[0] = m_config.get();
  return array;
}

bool CSUniLocation::access(const char* name, int32_t mode) {
  if (mode & (0x01 | 0x02 | 0x08 | 0x10 | 0x20)) return false;
  if (mode != 0 && (mode & 0x04) == 0) return true;
  if (isRootName(name)) return true;
  xptr<kqzcc::JZVObj> object;
  xptr<kqzcc::Document> document;
  return resolve(name, false, object, document);
}

bool CSUniLocation::fileTime(const char* name, int64_t& t1, int64_t& t2, int64_t& t3) {
  t1 = t3 = 0;
  xptr<kqzcc::JZVObj> object;
  xptr<kqzcc::Document> document;
  if (!resolve(name, false, object, document)) return false;
  xstring time = document ? document->Timestamp() : xstring();
  if (time.isNull()) time = object->getPropertyValue(xstring("Timestamp"));
  return uniloc::timeOf(time, t2);
}

bool CSUniLocation::fileSize(const char* name, int64_t& size) {
  xptr<kqzcc::JZVObj> object;
  xptr<kqzcc::Document> document;
  if (!resolve(name, true, object, document)) return false;
  return uniloc::sizeOf(object.get(), size);
}

bool CSUniLocation::transactionOwner(const char*, char*& text) {
  text = handOutText(m_workspace != nullptr ? m_workspace->fullRootText() : fullRootText());
  return true;
}

bool CSUniLocation::getNeutralData(const char* name, int32_t count, PdmTextNode* const* chains, int32_t& itemCount,
                                   PdmNeutralItem**& items) {
  itemCount = 0;
  items = nullptr;
  xptr<kqzcc::Document> d = findDocument(objectPath(name).c_str(), true);
  if (!d) return false;
  return neutralItems(d.get(), count, chains, itemCount, items);
}

// Read-only: nothing is written. The chains are the bridge's, which
// releases them after the call.
bool CSUniLocation::putNeutralData(const char*, int32_t, PdmListNode* const*) { return false; }

bool CSUniLocation::librarySearch(const char* name, const char* object, const char*, char*& text) {
  text = nullptr;
  std::string path, file;
  int32_t code = kUniMainContent;
  splitName(name, path, file, code);
  std::string generic, instance, model = file;
  const bool named = unipath::genericAndInstance(file, generic, instance);
  if (named) model = instance;
  std::string at = path;
  if (object != nullptr && *object != 0) at = kqzcc_join_path(xstring(file.c_str()), xstring(normalise(object).c_str())).narrowText();
  xptr<kqzcc::ClientConnector> cc = connector();
  xptr<kqzcc::Document> d = cc ? cc->findDocumentIteration(at.c_str(), nullptr) : xptr<kqzcc::Document>();
  if (!d || !d->ModelName().equalsNarrow(model.c_str())) return false;
  if (named ? !d->GenericName().equalsNarrow(generic.c_str()) : !d->GenericName().isNull()) return false;
  if (named && root() != nullptr) root()->workspaceDocument(d.get());
  text = handOutText(locationTextOf(path.c_str()));
  return true;
}

bool CSUniLocation::propertiesURL(const char* name, char*& text) {
  text = nullptr;
  xptr<kqzcc::JZVObj> object;
  xptr<kqzcc::Document> document;
  if (!resolve(name, true, object, document) || !document) return false;
  const xstring url = document->getPropertyValue(xstring("URL"));
  if (url.isNull()) return false;
  text = handOutText(url.narrowText());
  return true;
}
