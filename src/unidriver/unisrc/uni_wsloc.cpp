// The workspace location and the listing columns.
#include "unidriver/unisrc/uni_wsloc.h"

#include <cstdio>
#include <cstdlib>

#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/ziz_string.h"
#include "basictk/baselib/ziz_text.h"
#include "query/xdt_attrs.h"
#include "unidriver/unisrc/uni_paths.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"

namespace uniloc {

bool separatorsOnly(const char* text) {
  if (text == nullptr) return false;
  for (const char* p = text; *p; ++p)
    if (*p != '/' && *p != '\\') return false;
  return true;
}

bool timeOf(const xstring& milliseconds, int64_t& seconds) {
  return unipath::millisecondsToSeconds(milliseconds.isNull() ? nullptr : milliseconds.narrowText(), seconds);
}

bool sizeOf(kqzcc::JZVObj* object, int64_t& size) {
  if (object == nullptr) return false;
  const xstring text = object->getPropertyValue(xstring("Size"));
  return !text.isNull() && unipath::parseSize(text.narrowText(), size);
}

}  // namespace uniloc

namespace {

const char* const kTitles[5] = {"Number", "Version/Iteration", "Modified Date", "State", "DocName"};

bool nameMatches(const xstring& have, const char* wanted) { return !have.isNull() && have.equalsNarrow(wanted); }

}  // namespace

// ---- Columns ----

const char* UniDetailConfig::name() {
  return m_kind == kWorkspace ? "Default WS columns" : "Default CS columns";
}

PdmColumnHandle** UniDetailConfig::columns() {
  PdmColumnHandle** array = m_location->handOutArray<PdmColumnHandle>(5);
  for (int32_t i = 0; i < 5; ++i) array[i] = new UniDetailColumn(i, kTitles[i]);
  return array;
}

bool UniDetailConfig::cellValue(kqzcc::JZVObj* object, int32_t column, xstring& text) {
  text = xstring();
  if (object == nullptr || column < 0 || column > 4) return false;
  static const char* const kAttrs[5] = {"JZVNumber", "Version", nullptr, "LCState", "JZVName"};
  if (column != 2) {
    text = object->getPropertyValue(xstring(kAttrs[column]));
    return true;
  }
  xstring time;
  if (m_kind == kWorkspace) {
    if (auto* d = kqzcc::Document::_narrow(object)) time = d->Timestamp();
    if (time.isNull())
      if (auto* w = kqzcc::WSDocument::_narrow(object)) time = w->ClientTimestamp();
  } else {
    time = object->getPropertyValue(xstring("Timestamp"));
    if (time.isNull())
      if (auto* d = kqzcc::Document::_narrow(object)) time = d->Timestamp();
  }
  int64_t seconds = 0;
  if (time.isNull() || !uniloc::timeOf(time, seconds)) return true;
  text = xstring(wchar16_to_narrow(unipath::dateText(seconds)).c_str());
  return true;
}

// ---- Listings ----

bool UniObjectListing::rewind() {
  m_started = true;
  m_position = 0;
  m_list.clear();
  std::vector<xptr<kqzcc::JZVObj>> objects;
  if (!load(objects)) return false;
  for (xptr<kqzcc::JZVObj>& o : objects) {
    uint8_t folder = 0;
    // Names from the server that cannot be opened as themselves stay out.
    if (o && unipath::isListableName(nameOf(o.get(), folder))) m_list.push_back(o);
  }
  return true;
}

xptr<kqzcc::JZVObj> UniObjectListing::elementAt(int32_t index) {
  if (!m_started) rewind();
  if (index < 0 || static_cast<size_t>(index) >= m_list.size()) return xptr<kqzcc::JZVObj>();
  return m_list[static_cast<size_t>(index)];
}

bool UniObjectListing::next(char*& name, uint8_t& folder) {
  name = nullptr;
  folder = 0;
  xptr<kqzcc::JZVObj> o = elementAt(static_cast<int32_t>(m_position));
  if (!o) return true;
  ++m_position;
  const std::string text = nameOf(o.get(), folder);
  if (!text.empty()) name = m_location->handOutText(text);
  return true;
}

bool UniObjectListing::entryInfo(const char*, int32_t index, int32_t column, char*& text) {
  text = nullptr;
  xptr<kqzcc::JZVObj> o = elementAt(index);
  xstring value;
  if (!o || !m_config->cellValue(o.get(), column, value)) return false;
  text = m_location->handOutText(value.isNull() ? "" : value.narrowText());
  return true;
}

WSUniListing::WSUniListing(WSUniLocation* location, const char* folder, bool include)
    : UniObjectListing(location, location->detailConfig(), folder ? folder : "", include) {}

bool WSUniListing::load(std::vector<xptr<kqzcc::JZVObj>>& objects) {
  if (!m_location->isRootName(m_folder.c_str())) return false;  // the workspace is flat
  xptr<kqzcc::ClientConnector> cc = m_location->connector();
  xptr<kqzcc::SeqWSDocument> docs = cc ? cc->getDocuments(m_include, false, true) : xptr<kqzcc::SeqWSDocument>();
  for (xint i = 0; docs && i < docs->getarraysize(); ++i) objects.emplace_back(docs->get(i).get());
  return true;
}

std::string WSUniListing::nameOf(kqzcc::JZVObj* object, uint8_t& folder) {
  folder = 0;
  auto* d = kqzcc::Document::_narrow(object);
  return d ? BaseUniLocation::fileNameOf(d->ModelName(), d->GenericName()) : std::string();
}

// ---- Location ----

WSUniLocation::WSUniLocation(RootUniLocation* root, const char* basePath, const char* secondBase, uint8_t flag1,
                             uint8_t flag2)
    : BaseUniLocation(root, "ozvws:", basePath, secondBase, flag1, flag2),
      m_config(new UniDetailConfig(this, UniDetailConfig::kWorkspace)) {
  xptr<kqzcc::ClientConnector> cc = connector();
  const xstring ws = cc ? cc->WSName() : xstring();
  m_wsName = ws.isNull() ? "" : ws.narrowText();
}

WSUniLocation::~WSUniLocation() = default;

std::string WSUniLocation::rootPath() { return secondText() + "/" + m_wsName; }
std::string WSUniLocation::secondFullText() { return thirdText() + "/" + m_wsName; }
bool WSUniLocation::isRootName(const char* name) { return uniloc::separatorsOnly(name); }

std::string WSUniLocation::objectPath(const char* name) {
  std::string s(name ? name : "");
  const size_t first = s.find_first_not_of("/\\");
  return first == std::string::npos ? std::string() : s.substr(first);
}

xptr<kqzcc::WSDocument> WSUniLocation::findDocument(const char* name, bool withProperties) {
  xptr<kqzcc::ClientConnector> cc = connector();
  if (!cc || name == nullptr || *name == 0) return xptr<kqzcc::WSDocument>();
  // An instance is known to the connector by its own model name.
  std::string generic, instance;
  const bool isInstance = unipath::genericAndInstance(name, generic, instance);
  xptr<kqzcc::WSDocument> d = cc->getDocument(isInstance ? instance.c_str() : name, withProperties);
  if (!d) return d;
  if (isInstance ? BaseUniLocation::fileNameOf(d->ModelName(), d->GenericName()) == name
                 : nameMatches(d->ModelName(), name))
    return d;
  return xptr<kqzcc::WSDocument>();
}

xptr<kqzcc::Document> WSUniLocation::documentOf(const std::string& objectPath) {
  return xptr<kqzcc::Document>(findDocument(objectPath.c_str(), true).get());
}

bool WSUniLocation::isInOpenTransaction(const char* name) {
  if (root() == nullptr || !root()->isOpen()) return false;
  std::string path, file;
  int32_t code = kUniMainContent;
  splitName(name, path, file, code);
  std::string generic, instance;
  const bool isInstance = unipath::genericAndInstance(path, generic, instance);
  const char* model = isInstance ? instance.c_str() : path.c_str();
  const char* genericName = isInstance ? generic.c_str() : nullptr;
  // The main content is the document itself; any other file must be one of
  // the items written to it.
  if (isMainContent(code)) return root()->inSaveSet(model, genericName);
  xptr<kqzcc::SeqDocItemInfo> items = root()->saverLookup(model, genericName);
  return static_cast<bool>(findItem(items.get(), file.c_str(), itemKindOf(code)));
}

bool WSUniLocation::resolve(const char* name, bool, xptr<kqzcc::Document>& object,
                            xptr<kqzcc::WSDocument>& document) {
  xptr<kqzcc::DocItemInfo> item;
  const bool ok = resolveName(name, object, item);
  document = xptr<kqzcc::WSDocument>(kqzcc::WSDocument::_narrow(object.get()));
  return ok;
}

PdmListNode* WSUniLocation::findAccepted(PdmListNode* chain, std::string& item) {
  std::vector<PdmListNode*> nodes;
  nodes.reserve(256);
  for (PdmListNode* n = chain; n != nullptr; n = n->next()) nodes.push_back(n);
  for (size_t k = nodes.size(); k-- > 0;) {
    const char* type = nodes[k]->typeName();
    xstring mapped;
    if (type != nullptr && sysParams().lookupSecond(type, mapped)) {
      item = mapped.isNull() || mapped.isEmpty() ? type : mapped.narrowText();
      return nodes[k];
    }
  }
  return nullptr;
}

bool WSUniLocation::saveObject(const char* documentName, xobject* value, const char* itemName) {
  if (root() == nullptr) return false;
  zizOStream* out = root()->openForWrite(documentName, itemName, kqzcc::kqzccKindNeutralData);
  if (out == nullptr) return false;
  bool written = false;
  zazSoapSerializer* serializer = zazSoapSerializer::acquire();
  try {
    xany any;
    any.assignObject(value);
    serializer->serialize(*out, any);
    written = out->good();
  } catch (zazXMLSerializationException* e) {
    zizDebugReport("Serialization failed");
    delete e;
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    xstring type;
    xobject::typeName(e, type);
    zizDebugReport("ZAZ exception: %s", type.isNull() ? "nil" : type.narrowText());
  }
  zazSoapSerializer::releaseToPool(serializer);
  root()->closeStreams(nullptr, out, nullptr);
  return written;
}

PdmFolderHandle* WSUniLocation::openFolderListing(const char* folder, const char*, int32_t kind) {
  auto* listing = new WSUniListing(this, folder, (kind & 2) == 0);
  if (!listing->rewind()) {
    delete listing;
    return nullptr;
  }
  return listing;
}

PdmFolderHandle* WSUniLocation::openTopListing(int32_t flags, int32_t) {
  bool give;
  if (secondFlag() != 0)
    give = (flags & (0x04 | 0x10)) != 0;
  else
    give = (flags & 0x01) == 0 || ((flags & 0x04) && firstFlag() == 0) || ((flags & 0x08) && firstFlag() != 0) ||
           (flags & 0x10) != 0;
  std::vector<std::string> names;
  if (give) names.push_back(rootPath());
  return new UniNameIter(this, std::move(names));
}

PdmFileHandle* WSUniLocation::openFile(const char* name, int32_t mode) {
  if (mode != 1 && mode != 2) return nullptr;
  std::string path, file;
  int32_t code = kUniMainContent;
  splitName(name, path, file, code);
  if (mode == 1) {
    xptr<kqzcc::WSDocument> d = findDocument(path.c_str(), false);
    // A refused log-in or a lost server has said why already.
    if (!d) zizReasonSetIfNone("no such document in workspace %s: %s", m_wsName.c_str(), path.c_str());
    return d ? openItemStream(d.get(), file.c_str(), code) : nullptr;
  }
  if (code < 1 || code > 5) return nullptr;  // no server call for a kind that is none
  xptr<kqzcc::WSDocument> d = findDocument(path.c_str(), false);
  if (d && !d->IsModifiable()) return nullptr;
  if (root() == nullptr) return nullptr;
  if (code == kUniSection)
    return UniItemStream::make(root(), nullptr, root()->openForWrite(path.c_str(), file.c_str(), kqzcc::kqzccKindUGCSection),
                               nullptr);
  const kqzcc::DocumentItemKind kind = code == kUniMainContent ? kqzcc::kqzccKindUGC : kqzcc::kqzccKindSecondaryData;
  return UniItemStream::make(root(), nullptr, nullptr, root()->openForWriteSeekable(path.c_str(), file.c_str(), kind));
}

PdmDetailConfigHandle** WSUniLocation::detailConfigs() {
  PdmDetailConfigHandle** array = handOutArray<PdmDetailConfigHandle>(1);
  array[0] = m_config.get();
  return array;
}

bool WSUniLocation::access(const char* name, int32_t mode) {
  if (mode & (0x01 | 0x08 | 0x10 | 0x20)) return false;
  if (isRootName(name)) return true;
  if (isInOpenTransaction(name)) return true;
  xptr<kqzcc::Document> object;
  xptr<kqzcc::WSDocument> document;
  const bool found = resolve(name, false, object, document);
  bool ok = (mode == 0 || (mode & 0x04)) ? found : true;
  if (ok && (mode & 0x02) && object) ok = document && document->IsModifiable();
  return ok;
}

bool WSUniLocation::fileTime(const char* name, int64_t& t1, int64_t& t2, int64_t& t3) {
  t1 = t3 = 0;
  xptr<kqzcc::Document> object;
  xptr<kqzcc::WSDocument> document;
  if (!resolve(name, false, object, document) || !object) return false;
  xstring time = object->Timestamp();
  if (time.isNull() && document) time = document->ClientTimestamp();
  if (time.isNull()) time = object->getPropertyValue(xstring("Timestamp"));
  return uniloc::timeOf(time, t2);
}

bool WSUniLocation::fileSize(const char* name, int64_t& size) {
  xptr<kqzcc::Document> object;
  xptr<kqzcc::WSDocument> document;
  if (!resolve(name, true, object, document) || !object) return false;
  return uniloc::sizeOf(object.get(), size);
}

bool WSUniLocation::transactionOwner(const char*, char*& text) {
  text = handOutText(fullRootText());
  return true;
}

bool WSUniLocation::getNeutralData(const char* name, int32_t count, PdmTextNode* const* chains, int32_t& itemCount,
                                   PdmNeutralItem**& items) {
  itemCount = 0;
  items = nullptr;
  xptr<kqzcc::WSDocument> d = findDocument(objectPath(name).c_str(), true);
  if (!d) return false;
  return neutralItems(d.get(), count, chains, itemCount, items);
}

bool WSUniLocation::putNeutralData(const char* name, int32_t count, PdmListNode* const* chains) {
  if (std::getenv("YKV_NOND") != nullptr) return true;
  const std::string local = objectPath(name);
  xptr<kqzcc::WSDocument> d = findDocument(local.c_str(), false);
  if (d && !d->IsModifiable()) return false;
  std::vector<xptr<xobject>> saved;
  bool ok = true;
  for (int32_t i = 0; ok && chains != nullptr && i < count; ++i) {
    std::string item;
    PdmListNode* accepted = findAccepted(chains[i], item);
    if (accepted == nullptr) continue;
    xobject* value = accepted->object();
    ok = saveObject(local.c_str(), value, item.c_str());
    if (ok && value != nullptr) saved.emplace_back(value);
    if (value != nullptr) accepted->giveBack(value);
  }
  std::vector<xobject*> objects;
  for (auto& o : saved) objects.push_back(o.get());
  XDTModelAttrs attrs(objects.data(), objects.size());
  std::map<std::string, std::string> names;
  for (const XDTLink* link : attrs.outgoing() ? *attrs.outgoing() : XDTLinkList()) {
    if (link == nullptr || link->node == nullptr) continue;
    const zizCSBuf model = link->node->lookup("ModelName");
    if (model.isEmptyBuf()) continue;
    xstring generic;
    if (link->node->lookup("IsGeneric").equalsText("true")) generic = xstring(link->node->lookup("Generic").c_str());
    names[model.c_str()] = BaseUniLocation::fileNameOf(xstring(model.c_str()), generic);
  }
  if (!names.empty() && root() != nullptr) root()->mergeNameMap(names);
  std::vector<std::string> instances;
  for (const XDTStringMap* m : attrs.instances() ? *attrs.instances() : XDTInstanceList()) {
    if (m == nullptr) continue;
    const zizCSBuf model = m->lookup("ModelName");
    if (!model.isEmptyBuf()) instances.emplace_back(model.c_str());
  }
  if (!instances.empty() && root() != nullptr) root()->putItems(local, instances);
  return ok;
}

bool WSUniLocation::librarySearch(const char* name, const char*, const char*, char*& text) {
  text = nullptr;
  if (!access(name, 0)) return false;
  text = handOutText(locationTextOf(name));
  return true;
}

bool WSUniLocation::propertiesURL(const char* name, char*& text) {
  text = nullptr;
  xptr<kqzcc::JZVObj> object;
  if (isRootName(name)) {
    xptr<kqzcc::ClientConnector> cc = connector();
    if (cc) object = cc->WSObject();
  } else {
    xptr<kqzcc::Document> found;
    xptr<kqzcc::WSDocument> document;
    resolve(name, true, found, document);
    object = xptr<kqzcc::JZVObj>(document.get());
  }
  if (!object) return false;
  const xstring url = object->getPropertyValue(xstring("URL"));
  if (url.isNull()) return false;
  text = handOutText(url.narrowText());
  return true;
}
