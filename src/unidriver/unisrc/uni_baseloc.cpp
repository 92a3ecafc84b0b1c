// The server location base.
#include "unidriver/unisrc/uni_baseloc.h"

#include <cstdio>
#include <cstdlib>

#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/ziz_strlib.h"
#include "basictk/baselib/ziz_string.h"
#include "ossvc/conftab.h"
#include "unidriver/unisrc/designated_attrs.h"
#include "unidriver/unisrc/uni_paths.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"

namespace {

// Text after the last slash: "$ZEQ0/Default_WS/sample.asm" gives "sample.asm". A path without a
// slash comes back whole, and one that ends in a slash gives an empty text.
std::string lastComponent(const std::string& path) {
  const size_t at = path.find_last_of('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The catchers' line on the server road, for the debug report.
void reportRaised(xobject* raised) {
  // The name stays null for a null object, and the report then prints "nil".
  xstring name;
  if (raised != nullptr) xobject::typeName(raised, name);
  zizDebugReport("ZAZ exception: %s", name.isNull() ? "nil" : name.narrowText());
}

// True only when the option is set to exactly "yes", in upper or lower case. An option that cannot
// be read counts as no.
bool optionSaysYes(const char* option) {
  std::u16string key;
  for (const char* p = option; *p; ++p) key.push_back(static_cast<char16_t>(*p));
  wchar16 value[81] = {};
  if (config_get_option_entry(key.c_str(), value) != 0) return false;
  const char16_t yes[] = u"yes";
  size_t i = 0;
  for (; value[i] != 0 && i < 3; ++i) {
    char16_t c = value[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != yes[i]) return false;
  }
  // The loop also ends early on a short value, so both tests are needed: "ye" stops with i at 2,
  // and "yess" has a fourth character.
  return i == 3 && value[3] == 0;
}

}  // namespace

// ---- Handles ----

bool UniNameIter::rewind() {
  m_position = 0;
  return true;
}

// The return value does not mark the end of the list; a null name does, and further calls keep
// giving null until rewind. Each name is a hand-out of the location, so the caller returns it
// through freeResult.
bool UniNameIter::next(char*& name, uint8_t& folder) {
  folder = 1;
  name = m_position < m_names.size() ? m_location->handOutText(m_names[m_position++]) : nullptr;
  return true;
}

// The text lives in the item: it is valid until the next call or the item's release. Without an
// object it is empty, not null.
const char* UniNDItem::typeName() {
  m_typeName.clear();
  if (m_object) {
    xstring name;
    xobject::typeName(m_object.get(), name);
    if (!name.isNull()) m_typeName = name.narrowText();
  }
  return m_typeName.c_str();
}

// Adds a reference for the caller, who ends it with giveBack; the item keeps its own.
xobject* UniNDItem::object() {
  xobject* o = m_object.get();
  if (o != nullptr) xattach(o);
  return o;
}

// Drops one reference taken by object(). A pointer to some other object is ignored, so its count
// is not disturbed.
void UniNDItem::giveBack(xobject* object) {
  if (object != nullptr && object == m_object.get()) xrelease(object);
}

// ---- The location ----

BaseUniLocation::BaseUniLocation(RootUniLocation* root, const char* prefix, const char* second, const char* third,
                                 uint8_t flag1, uint8_t flag2)
    : m_connector(root ? root->connector() : xptr<kqzcc::ClientConnector>()),
      m_root(root),
      m_prefix(prefix ? prefix : ""),
      m_second(second ? second : ""),
      m_third(third ? third : ""),
      m_sysParams(new UniSysParams(m_connector.get())),
      m_flag1(flag1),
      m_flag2(flag2) {}

// Hints still in the map are released here, and texts and arrays that were not given back are
// freed. For an array only the array itself goes, not the objects its elements point to.
BaseUniLocation::~BaseUniLocation() {
  dropAllHints();
  m_sysParams.reset();
  std::lock_guard<std::mutex> hold(m_handoutLock);
  for (auto& [p, kind] : m_handouts) {
    if (kind == kText)
      delete[] static_cast<const char*>(p);
    else
      delete[] static_cast<void* const*>(p);
  }
}

// Each call makes a new copy, even of an empty text, so each result has its own entry and is given
// back separately.
char* BaseUniLocation::handOutText(const std::string& text) {
  char* copy = zizStrDup(text.c_str());
  std::lock_guard<std::mutex> hold(m_handoutLock);
  m_handouts[copy] = kText;
  return copy;
}

void BaseUniLocation::freeResult(const void* result) {
  if (result == nullptr) return;
  Kind kind;
  {
    // Finding and erasing under one lock lets only one of two threads that give back the same
    // pointer go on to free it. The kind is copied out first because the entry is gone by the time
    // of the delete.
    std::lock_guard<std::mutex> hold(m_handoutLock);
    auto it = m_handouts.find(result);
    if (it == m_handouts.end()) return;
    kind = it->second;
    m_handouts.erase(it);
  }
  if (kind == kText)
    delete[] static_cast<const char*>(result);
  else
    delete[] static_cast<void* const*>(result);
}

// Hand-outs not yet given back; the test fixture expects 0 before it tears the locations down.
size_t BaseUniLocation::outstandingHandouts() {
  std::lock_guard<std::mutex> hold(m_handoutLock);
  return m_handouts.size();
}

std::string BaseUniLocation::fileNameOf(const xstring& model, const xstring& generic) {
  if (model.isNull()) return std::string();
  if (generic.isNull()) return model.narrowText();
  return unipath::combineNames(generic.narrowText(), model.narrowText());
}

void BaseUniLocation::computeNames() {
  std::call_once(m_namesReady, [this] {
    m_fullRoot = fullText(rootPath());
    m_secondFull = secondFullText();
  });
}

std::string BaseUniLocation::fullRootText() {
  computeNames();
  return m_fullRoot;
}

std::string BaseUniLocation::locationTextOf(const char* name) {
  return unipath::locationText(m_prefix, rootPath(), fullRootText(), name ? name : "");
}

// ---- Driver entries ----

bool BaseUniLocation::topParentName(const char*, char*& text) {
  text = handOutText(rootPath());
  return true;
}

// Only the root has an info text, and it is empty but not null; other names give false and null.
bool BaseUniLocation::uiInfoText(const char* name, char*& text) {
  text = nullptr;
  if (!isRootName(name)) return false;
  text = handOutText("");
  return true;
}

bool BaseUniLocation::locationText(const char* name, char*& text) {
  text = handOutText(locationTextOf(name));
  return true;
}

bool BaseUniLocation::localName(const char* fullName, char*& text) {
  text = nullptr;
  std::string local;
  if (fullName == nullptr || !unipath::localNameUnder(fullName, fullRootText(), local)) return false;
  text = handOutText(local);
  return true;
}

// The version is 1 for every name, and the outcome of access does not change the answer.
bool BaseUniLocation::fileVersion(const char* name, int32_t flag, int32_t& version) {
  version = 1;
  if (flag == 1) (void)access(name, 0);
  return true;
}

bool BaseUniLocation::ugcTagControl(const char* name, const char*, int32_t& result) {
  result = 0;
  std::string path, file;
  int32_t code = kUniMainContent;
  splitName(name, path, file, code);
  // Secondary data (codes 2 to 4) gets 0 whatever the option says; the option decides for the
  // other codes, sections included.
  if (isSecondaryContent(code)) return true;
  result = optionSaysYes("dm_split_drovik_file") ? 2 : 0;
  return true;
}

bool BaseUniLocation::ugcTagHint(const char* name, int32_t count, const char* const* texts) {
  std::string path, file;
  int32_t code = kUniMainContent;
  splitName(name, path, file, code);
  // Hints are kept per generic and without version: an instance's name is replaced by that of its
  // generic, so the instances of one family share them. Without a root there is nothing to tell,
  // which counts as success.
  std::string hinted = unipath::removeVersionSuffix(file), generic, instance;
  if (unipath::genericAndInstance(hinted, generic, instance)) hinted = generic;
  return m_root == nullptr || m_root->setTagHints(hinted.c_str(), count, texts);
}

// The map takes ownership of the hints under the object path, so different spellings that give the
// same path share one entry. Null hints just clear the entry.
bool BaseUniLocation::setContentHints(const char* name, PdmContentHints* hints) {
  setHints(objectPath(name), hints);
  return true;
}

bool BaseUniLocation::freeData(const char* name) {
  dropHints(objectPath(name));
  return true;
}

bool BaseUniLocation::openTransaction(int32_t count, PdmValue* const* values) {
  return m_root != nullptr && m_root->openTransaction(count, values);
}

bool BaseUniLocation::testTransaction(int32_t count, PdmValue* const* values, int32_t& messageCount,
                                      PdmTxnMessageHandle**& messages) {
  messageCount = 0;
  messages = nullptr;
  return m_root != nullptr && m_root->testTransaction(count, values, messageCount, messages);
}

// The outputs are cleared first, so a caller without a root sees no messages. Messages are passed
// on whether or not the close succeeded.
bool BaseUniLocation::closeTransaction(bool commit, int32_t& messageCount, PdmTxnMessageHandle**& messages) {
  messageCount = 0;
  messages = nullptr;
  if (m_root == nullptr) return false;
  PdmTxnMessageHandle** made = nullptr;
  const bool ok = m_root->closeTransaction(commit, &messageCount, &made);
  if (made != nullptr) {
    // The bridge gives the array back through freeResult: hand out a copy
    // this location knows.
    messages = handOutArray<PdmTxnMessageHandle>(static_cast<size_t>(messageCount));
    for (int32_t i = 0; i < messageCount; ++i) messages[i] = made[i];
    // Frees only the root's array; the message handles live on in the copy.
    delete[] made;
  }
  return ok;
}

// ---- Hints ----

void BaseUniLocation::setHints(const std::string& path, PdmContentHints* hints) {
  // The old hints are released before the new ones go in. This must come before the lock below,
  // since dropHints takes the same non-recursive mutex.
  dropHints(path);
  if (hints == nullptr) return;
  std::lock_guard<std::mutex> hold(m_hintsLock);
  m_hints[path] = hints;
}

bool BaseUniLocation::hintsOf(const std::string& path, std::string& name, int32_t& code) {
  // Name and code are copied out under the lock, as another thread may drop and release the hints
  // right after it.
  std::lock_guard<std::mutex> hold(m_hintsLock);
  auto it = m_hints.find(path);
  if (it == m_hints.end()) return false;
  name = it->second->name() ? it->second->name() : "";
  code = it->second->firstWord();
  return true;
}

void BaseUniLocation::dropHints(const std::string& path) {
  PdmContentHints* gone = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_hintsLock);
    auto it = m_hints.find(path);
    if (it == m_hints.end()) return;
    gone = it->second;
    m_hints.erase(it);
  }
  // Released after the lock is let go, so the hints' own release code does not run while the map
  // is locked.
  gone->release();
}

int32_t BaseUniLocation::dropAllHints() {
  std::map<std::string, PdmContentHints*> all;
  {
    std::lock_guard<std::mutex> hold(m_hintsLock);
    // The swap empties the map in one step, and the releases then run without the lock. The result
    // is the number of hints released.
    all.swap(m_hints);
  }
  for (auto& [path, hints] : all) hints->release();
  return static_cast<int32_t>(all.size());
}

// ---- Names onto documents and items ----

void BaseUniLocation::splitName(const char* name, std::string& path, std::string& fileName, int32_t& code) {
  path = objectPath(name);
  fileName = lastComponent(path);
  code = kUniMainContent;
  std::string hinted;
  int32_t hintedCode = 0;
  if (!hintsOf(path, hinted, hintedCode)) return;
  code = hintedCode;
  // For content other than the main one, the local name gives the item and the hint names the
  // document. With hint name "a.prt" and code 3, "dir/x.dat" yields path "dir/a.prt" and file name
  // "x.dat".
  if (code != kUniMainContent) path = unipath::join(unipath::directoryPart(path), hinted);
}

bool BaseUniLocation::resolveName(const char* name, xptr<kqzcc::Document>& document, xptr<kqzcc::DocItemInfo>& item) {
  document = nullptr;
  item = nullptr;
  std::string path, file;
  int32_t code = kUniMainContent;
  splitName(name, path, file, code);
  document = documentOf(path);
  if (!document) return false;
  // Main content is the document itself, so success here leaves the item null. When an item is
  // wanted but not found, the result is false with the document still set.
  if (isMainContent(code)) return true;
  item = itemOf(document.get(), file.c_str(), itemKindOf(code));
  return static_cast<bool>(item);
}

xptr<kqzcc::DocItemInfo> BaseUniLocation::findItem(kqzcc::SeqDocItemInfo* items, const char* name,
                                                   kqzcc::DocumentItemKind kind) {
  // Name and kind must both match, since the test is on the pair; the first match wins. A null
  // list or name finds nothing.
  for (xint i = 0; items != nullptr && name != nullptr && i < items->getarraysize(); ++i) {
    xptr<kqzcc::DocItemInfo> it = items->get(i);
    if (it && it->ItemKind() == kind && it->ItemName().equalsNarrow(name)) return it;
  }
  return xptr<kqzcc::DocItemInfo>();
}

xptr<kqzcc::DocItemInfo> BaseUniLocation::itemOf(kqzcc::Document* document, const char* name,
                                                 kqzcc::DocumentItemKind kind) {
  if (document == nullptr || !m_connector) return xptr<kqzcc::DocItemInfo>();
  xptr<kqzcc::SeqDocItemInfo> items = m_connector->getItemInfos(document);
  return findItem(items.get(), name, kind);
}

// Codes 2, 3 and 4 share one kind, so they are not told apart here. Unknown codes map to the wrong
// kind.
kqzcc::DocumentItemKind BaseUniLocation::itemKindOf(int32_t code) {
  switch (code) {
    case 1:
      return kqzcc::kqzccKindUGC;
    case 2:
    case 3:
    case 4:
      return kqzcc::kqzccKindSecondaryData;
    case 5:
      return kqzcc::kqzccKindUGCSection;
    default:
      return kqzcc::kqzccKindWrong;
  }
}

PdmFileHandle* BaseUniLocation::openItemStream(kqzcc::Document* document, const char* item, int32_t code) {
  if (document == nullptr || m_root == nullptr) return nullptr;
  switch (code) {
    case 1: {
      // A document that lists a whole UGC item is opened seekable; otherwise the named item is
      // read as a section, through a plain stream.
      xptr<stringseq> whole = document->getItemNames(kqzcc::kqzccKindUGC);
      if (whole && whole->count() > 0)
        return UniItemStream::make(m_root, nullptr, nullptr,
                                   m_root->openForReadSeekable(document, item, kqzcc::kqzccKindUGC));
      return UniItemStream::make(m_root, m_root->openForRead(document, item, kqzcc::kqzccKindUGCSection), nullptr,
                                 nullptr);
    }
    case 2:
    case 3:
    case 4:
      return UniItemStream::make(m_root, nullptr, nullptr,
                                 m_root->openForReadSeekable(document, item, kqzcc::kqzccKindSecondaryData));
    case 5:
      return UniItemStream::make(m_root, m_root->openForRead(document, item, kqzcc::kqzccKindUGCSection), nullptr,
                                 nullptr);
    default:
      return nullptr;
  }
}

bool BaseUniLocation::neutralItems(kqzcc::Document* document, int32_t count, PdmTextNode* const* chains,
                                   int32_t& itemCount, PdmNeutralItem**& items) {
  itemCount = 0;
  items = nullptr;
  // Only the presence of either variable counts, even with an empty value; the answer is then
  // success with no items.
  if (std::getenv("YKV_NOND") != nullptr || std::getenv("YKV_NOND_ONRETR") != nullptr) return true;
  std::vector<PdmNeutralItem*> made;
  bool ok = true;
  // Stops at the first chain that fails, but the items made so far are still handed out along with
  // false. A chain without a match adds nothing, so itemCount can be below count and items do not
  // line up with chains by index.
  for (int32_t i = 0; ok && chains != nullptr && i < count; ++i) {
    PdmNeutralItem* item = nullptr;
    ok = neutralItem(document, chains[i], item);
    if (item != nullptr) made.push_back(item);
  }
  itemCount = static_cast<int32_t>(made.size());
  if (itemCount > 0) {
    items = handOutArray<PdmNeutralItem>(made.size());
    for (size_t i = 0; i < made.size(); ++i) items[i] = made[i];
  }
  return ok;
}

bool BaseUniLocation::neutralItem(kqzcc::Document* document, PdmTextNode* chain, PdmNeutralItem*& item) {
  item = nullptr;
  // The chain links only forward, so it is collected first and then tried from its end: for A, B,
  // C the order is C, B, A, and the first type with an item name decides.
  std::vector<PdmTextNode*> nodes;
  for (PdmTextNode* n = chain; n != nullptr; n = n->next()) nodes.push_back(n);
  for (size_t k = nodes.size(); k-- > 0;) {
    const char* type = nodes[k]->text();
    xstring itemName;
    if (type == nullptr || !m_sysParams->lookupFirst(type, itemName)) continue;
    // System parameters are built from the document, not read from a stored stream.
    if (std::string(type) == kUniSysParamsType) {
      xptr<nd_sysparam_m72::SystemParameters_M72> params = makeSystemParameters(document);
      if (!params) return false;
      item = new UniNDItem(params.get());
      return true;
    }
    zizIStream* in = m_root ? m_root->openForRead(document, itemName.narrowText(), kqzcc::kqzccKindNeutralData)
                            : nullptr;
    if (in == nullptr) return false;
    xptr<xobject> object;
    bool read = false;
    zazSoapSerializer* serializer = zazSoapSerializer::acquire();
    try {
      xany value = serializer->deserialize(*in);
      if (value.kind() == xany::kObject) {
        object = xptr<xobject>(value.toObject());
        read = true;
      } else if (value.isNull() || value.isUnset()) {
        // A stored null is a valid read: it gives an item without an object. Any other non-object
        // value leaves read false and fails the call.
        read = true;
      }
    } catch (zazXMLSerializationException* e) {
      zizDebugReport("Serialization failed");
      // The exception is thrown as a pointer, so the catcher has to delete it.
      delete e;
    } catch (xobject* e) {
      // Takes over the thrown reference, which is released when the handler ends, after the report
      // has used it.
      xrcptr held = xrcptr::adopting(e);
      reportRaised(e);
    } catch (...) {
      zizDebugReport("Unknown C++ exception");
    }
    // The handlers above let nothing through, so the serializer goes back to the pool and the
    // stream is closed on failed reads too. Both must stay ahead of the test of read.
    zazSoapSerializer::releaseToPool(serializer);
    m_root->closeStreams(in, nullptr, nullptr);  // ends an implicit transaction
    if (!read) return false;
    item = new UniNDItem(object.get());
    return true;
  }
  // No type in the chain has an item: success with a null item, which neutralItems skips.
  return true;
}
