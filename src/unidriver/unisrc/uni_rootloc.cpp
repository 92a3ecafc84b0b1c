// The root location: transactions of server files over the client
// connector's Reader and Saver.
#include "unidriver/unisrc/uni_rootloc.h"

#include <chrono>

#include "basictk/baselib/ziz_string.h"
#include "basictk/report/dbg_err.h"
#include "kqzcc/kqzccsrc/kqzcc_core.h"
#include "unidriver/unisrc/uni_content.h"
#include "unidriver/unisrc/uni_paths.h"

namespace {

// The text of the other-mode refusal, as the host's logs know it.
constexpr const char kNotClosedMessage[] =
    "Can't open transaction because some files haven't been                          closed yet!";

std::u16string wideOf(const xstring& s) {
  const wchar16* w = s.isNull() ? nullptr : s.wideText();
  return w ? std::u16string(w) : std::u16string();
}

const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// The last component of a file name (the whole name without a separator).
std::string lastComponent(const char* name) {
  std::string s(name ? name : "");
  const size_t at = s.find_last_of("/\\");
  return at == std::string::npos ? s : s.substr(at + 1);
}

// Model and generic of a file name: "bolt<m6>.prt" is the instance
// "m6.prt" of the generic "bolt.prt"; any other name is a model alone.
void modelAndGeneric(const char* fileName, std::string& model, std::string& generic) {
  std::string g, instance;
  if (unipath::genericAndInstance(fileName ? fileName : "", g, instance)) {
    model = instance;
    generic = g;
  } else {
    model = fileName ? fileName : "";
    generic.clear();
  }
}

bool differentDocuments(kqzcc::Document* a, kqzcc::Document* b) {
  const xstring ia = a->ObjID(), ib = b->ObjID();
  if (!ia.isNull() || !ib.isNull()) return ia.isNull() || ib.isNull() || !ia.equalsNarrow(ib.narrowText());
  const xstring ma = a->ModelName(), mb = b->ModelName();
  if (ma.isNull() || mb.isNull()) return ma.isNull() != mb.isNull();
  return !ma.equalsNarrow(mb.narrowText());
}

bool sameText(const xstring& s, const std::string& t, bool tNull) {
  if (s.isNull() || tNull) return s.isNull() && tNull;
  return s.equalsNarrow(t.c_str());
}

// Appends the conflicts of a report in front of the sequence.
void conflictsInFront(kqzcc::SeqConflict* into, kqzcc::ActionReport* report) {
  if (into == nullptr || report == nullptr) return;
  xptr<kqzcc::SeqConflict> c = report->Conflicts();
  if (!c) return;
  for (xint i = c->getarraysize(); i-- > 0;) into->insert(0, c->get(i));
}

}  // namespace

// ---- Messages ----

namespace rootloc {

RootUniTxnMsg::RootUniTxnMsg(int32_t kind, const xstring& message, const xstring& document, const xstring& code,
                             const xstring& option)
    : m_kind(kind),
      m_message(message),
      m_document(document),
      m_code(code),
      m_option(option),
      m_messageWide(wideOf(message)),
      m_documentWide(wideOf(document)) {}

PdmCopyable* RootUniTxnMsg::copy() const {
  return new RootUniTxnMsg(m_kind, m_message, m_document, m_code, m_option);
}

}  // namespace rootloc

int32_t RootUniLocation::messagesFromConflicts(kqzcc::SeqConflict* conflicts, PdmTxnMessageHandle*** messages) {
  std::vector<PdmTxnMessageHandle*> made;
  for (xint i = 0; conflicts != nullptr && i < conflicts->getarraysize(); ++i) {
    xptr<kqzcc::Conflict> c = conflicts->get(i);
    if (!c) continue;
    const xint severity = c->Severity();
    int32_t kind = rootloc::kMsgOther;
    xstring option;
    if (kqzcc::isSevere(severity)) {
      kind = rootloc::kMsgError;
    } else if (severity == kqzcc::kqzccConflictSeverityWarning) {
      kind = rootloc::kMsgWarning;
    } else if (c->IsResolvable()) {
      xptr<kqzcc::SeqResolOption> options = c->ResolOptions();
      if (options && options->getarraysize() == 1 && options->get(0)) {
        kind = rootloc::kMsgResolvable;
        option = options->get(0)->Code();
      }
    }
    xptr<stringseq> applies = c->AppliedObjects();
    const xint n = applies ? applies->count() : 0;
    if (n == 0) made.push_back(new rootloc::RootUniTxnMsg(kind, c->LocalizedMessage(), xstring(), c->Code(), option));
    for (xint k = 0; k < n; ++k)
      made.push_back(new rootloc::RootUniTxnMsg(kind, c->LocalizedMessage(), applies->get(k), c->Code(), option));
  }
  const auto count = static_cast<int32_t>(made.size());
  if (count > 0 && messages != nullptr) {
    auto** array = new PdmTxnMessageHandle*[made.size()];
    for (size_t i = 0; i < made.size(); ++i) array[i] = made[i];
    *messages = array;
  } else {
    for (PdmTxnMessageHandle* m : made) m->release();
  }
  return count;
}

// ---- Item streams ----

UniItemStream* UniItemStream::make(RootUniLocation* root, zizIStream* in, zizOStream* out, zizFileDevice* item) {
  if (in == nullptr && out == nullptr && item == nullptr) return nullptr;
  if (item != nullptr) {
    in = item;
    out = item;
  }
  return new UniItemStream(root, in, out, item);
}

UniItemStream::~UniItemStream() {
  if (m_item != nullptr)
    m_root->closeStreams(nullptr, nullptr, m_item);
  else
    m_root->closeStreams(m_in, m_out, nullptr);
}

// Misuse (reading a write stream, positioning a plain one) answers false.
bool UniItemStream::read(void* buffer, int64_t size, int64_t& count) {
  count = 0;
  if (m_in == nullptr || size < 0) return false;
  count = m_in->read(static_cast<char*>(buffer), size);
  return true;
}

bool UniItemStream::peek(void* buffer, int64_t size, int64_t& count) {
  int64_t at = 0;
  return tell(at) && read(buffer, size, count) && setPosition(at);
}

bool UniItemStream::write(const void* buffer, int64_t size) {
  if (m_out == nullptr || size < 0) return false;
  m_out->write(static_cast<const char*>(buffer), size);
  return m_out->good();
}

bool UniItemStream::tell(int64_t& position) {
  if (m_item == nullptr) return false;
  position = m_item->tell();
  return position >= 0;
}

bool UniItemStream::setPosition(int64_t position) {
  if (m_item == nullptr) return false;
  m_item->clearState(~0);
  if (position == -1)
    m_item->seekBy(0, std::ios_base::end);
  else
    m_item->seek(position);
  return m_item->good();
}

bool UniItemStream::seek(int32_t origin, int64_t offset) {
  if (m_item == nullptr) return false;
  m_item->clearState(~0);
  switch (origin) {
    case 0:
      m_item->seek(offset);
      break;
    case 1:
      m_item->seekBy(offset, std::ios_base::cur);
      break;
    case 2:
      m_item->seekBy(offset, std::ios_base::end);
      break;
    default:
      return false;
  }
  return m_item->good();
}

// ---- The root location ----

RootUniLocation::RootUniLocation(kqzcc::ClientConnector* connector) : m_connector(connector) {
  Lock hold(m_lock);
  resetLocked();
}

RootUniLocation::~RootUniLocation() {
  Lock hold(m_lock);
  if (m_open) closeLocked(false, nullptr, nullptr);
  m_table = nullptr;
  m_reader = nullptr;
  m_saver = nullptr;
}

void RootUniLocation::resetLocked() {
  m_open = false;
  m_implicit = false;
  m_implicitCount = 0;
  m_implicitOwner = std::thread::id();
  m_mode = kNone;
  m_openMode = kNone;
  m_reader = nullptr;
  m_saver = nullptr;
  m_added = nullptr;
  m_tagHints.clear();
  m_writtenNames.clear();
  m_addMode = 1;
  m_table = kqzcc_new_resolution_table();
  m_nameMap.clear();
  m_instanceLists.clear();
}

bool RootUniLocation::startLocked(int32_t count, PdmValue* const* values) {
  m_mode = kNone;
  std::vector<std::string> files;
  for (int32_t i = 0; values != nullptr && i < count; ++i) {
    PdmValue* v = values[i];
    if (v == nullptr) continue;
    switch (v->kind()) {
      case PdmValue::kOpenMode:
        m_mode = v->word() == 1 ? kRead : v->word() == 2 ? kWrite : kNone;
        break;
      case PdmValue::kFile:
        if (v->word() != 0) files.push_back(lastComponent(reinterpret_cast<const char*>(v->word())));
        break;
      case PdmValue::kObject:
        if (auto* msg = dynamic_cast<rootloc::RootUniTxnMsg*>(v->object())) {
          if (m_table) m_table->choose(msg->conflictCode(), msg->document(), msg->option());
        }
        break;
      case PdmValue::kRetrieval:
        m_addMode = static_cast<int32_t>(v->word());
        break;
      default:
        break;
    }
  }
  if (m_mode == kWrite) m_writtenNames.insert(m_writtenNames.end(), files.begin(), files.end());
  m_openMode = m_mode;
  m_open = m_mode != kNone;
  return m_open;
}

// The bridge releases the arguments after the call; they are only read here.
bool RootUniLocation::openTransaction(int32_t count, PdmValue* const* values) {
  Lock hold(m_lock);
  if (m_open) return false;
  return startLocked(count, values);
}

bool RootUniLocation::testTransaction(int32_t, PdmValue* const*, int32_t& messageCount,
                                      PdmTxnMessageHandle**& messages) {
  messageCount = 0;
  messages = nullptr;
  return false;
}

bool RootUniLocation::closeTransaction(bool commit, int32_t* messageCount, PdmTxnMessageHandle*** messages) {
  Lock hold(m_lock);
  const bool ok = closeLocked(commit, messageCount, messages);
  m_closed.notify_all();
  return ok;
}

bool RootUniLocation::openFileTxn(Lock& hold, int32_t modeWord, const char* name) {
  const int32_t wanted = modeWord == 1 ? kRead : kWrite;
  const auto self = std::this_thread::get_id();
  // Another thread's implicit transaction: wait until it is closed.
  if (m_open && m_implicit && m_implicitOwner != self) {
    const bool free = m_closed.wait_for(hold, std::chrono::milliseconds(kImplicitWaitMs),
                                        [&] { return !(m_open && m_implicit && m_implicitOwner != self); });
    if (!free) {
      dbg_err_warn("openFileTxn", "%s", kNotClosedMessage);
      return false;
    }
  }
  if (!m_open) {
    PdmValue* mode = PdmValue::make(PdmValue::kOpenMode, modeWord);
    PdmValue* file = PdmValue::make(PdmValue::kFile, reinterpret_cast<intptr_t>(name));
    PdmValue* args[] = {mode, file};
    const bool opened = startLocked(2, args);
    mode->release();
    file->release();
    if (!opened) return false;
    m_implicit = true;
    m_implicitOwner = self;
    m_implicitCount = 1;
    return true;
  }
  if (m_implicit) {
    // Two items of one document may be open at once; a stream of the other
    // mode must wait for these to close.
    if (m_openMode != wanted) {
      dbg_err_warn("openFileTxn", "%s", kNotClosedMessage);
      return false;
    }
    ++m_implicitCount;
    return true;
  }
  return m_openMode == wanted;  // an explicit transaction: the file joins it
}

bool RootUniLocation::openFileTxn(int32_t modeWord, const char* name) {
  Lock hold(m_lock);
  return openFileTxn(hold, modeWord, name);
}

void RootUniLocation::closeFileTxn() {
  Lock hold(m_lock);
  closeFileTxnLocked();
}

void RootUniLocation::closeFileTxnLocked() {
  if (!m_open || !m_implicit) return;
  if (--m_implicitCount > 0) return;
  closeLocked(true, nullptr, nullptr);
  m_closed.notify_all();
}

void RootUniLocation::closeStreams(zizIStream* in, zizOStream* out, zizFileDevice* item) {
  if (item != nullptr) {
    item->close();
    delete item;
  } else {
    if (in != nullptr) {
      in->close();
      delete in;
    }
    if (out != nullptr) {
      out->close();
      delete out;
    }
  }
  Lock hold(m_lock);
  closeFileTxnLocked();
}

kqzcc::Reader* RootUniLocation::readerLocked(kqzcc::Document* document) {
  if (!m_open || m_openMode != kRead || document == nullptr || !m_connector) return nullptr;
  if (!m_reader) m_reader = m_connector->Read(false, m_table.get());
  if (!m_reader) return nullptr;
  xptr<kqzcc::Document> current = m_reader->CurrentDocument();
  if (current) {
    if (!differentDocuments(current.get(), document)) return m_reader.get();
    if (!unicontent::endDocument(m_reader.get(), current.get())) return nullptr;
  }
  return unicontent::beginDocument(m_reader.get(), document) ? m_reader.get() : nullptr;
}

kqzcc::Saver* RootUniLocation::saverLocked(const char* fileName) {
  if (!m_open || m_openMode != kWrite || fileName == nullptr || !m_connector) return nullptr;
  if (!m_saver) m_saver = m_connector->Save(nullptr, m_table.get());
  if (!m_saver) return nullptr;
  std::string model, generic;
  modelAndGeneric(fileName, model, generic);
  const xstring currentModel = m_saver->CurrentModelName();
  if (!currentModel.isNull()) {
    if (sameText(currentModel, model, false) && sameText(m_saver->CurrentGenericName(), generic, generic.empty()))
      return m_saver.get();
    if (!unicontent::stopDocument(m_saver.get(), nullptr, nullptr)) return nullptr;
  }
  return unicontent::startDocument(m_saver.get(), model.c_str(), orNull(generic)) ? m_saver.get() : nullptr;
}

template <class Stream, class Open>
Stream* RootUniLocation::openInTxn(int32_t modeWord, const char* name, Open open) {
  Lock hold(m_lock);
  if (!openFileTxn(hold, modeWord, name)) return nullptr;
  Stream* stream = open();
  if (stream == nullptr) closeFileTxnLocked();  // no stream: the implicit transaction ends here
  return stream;
}

zizIStream* RootUniLocation::openForRead(kqzcc::Document* document, const char* item, kqzcc::DocumentItemKind kind) {
  if (document == nullptr) return nullptr;
  return openInTxn<zizIStream>(1, document->ModelName().narrowText(), [&]() -> zizIStream* {
    kqzcc::Reader* reader = readerLocked(document);
    return reader ? unicontent::openItem(reader, item, kind) : nullptr;
  });
}

zizFileDevice* RootUniLocation::openForReadSeekable(kqzcc::Document* document, const char* item,
                                                    kqzcc::DocumentItemKind kind) {
  if (document == nullptr) return nullptr;
  return openInTxn<zizFileDevice>(1, document->ModelName().narrowText(), [&]() -> zizFileDevice* {
    kqzcc::Reader* reader = readerLocked(document);
    return reader ? unicontent::openSeekableItem(reader, item, kind) : nullptr;
  });
}

zizOStream* RootUniLocation::openForWrite(const char* fileName, const char* item, kqzcc::DocumentItemKind kind) {
  return openInTxn<zizOStream>(2, fileName, [&]() -> zizOStream* {
    kqzcc::Saver* saver = saverLocked(fileName);
    return saver ? unicontent::createItem(saver, item, kind) : nullptr;
  });
}

zizFileDevice* RootUniLocation::openForWriteSeekable(const char* fileName, const char* item,
                                                     kqzcc::DocumentItemKind kind) {
  return openInTxn<zizFileDevice>(2, fileName, [&]() -> zizFileDevice* {
    kqzcc::Saver* saver = saverLocked(fileName);
    return saver ? unicontent::createSeekableItem(saver, item, kind) : nullptr;
  });
}

xptr<kqzcc::ActionReport> RootUniLocation::removeDroppedInstancesLocked() {
  xptr<stringseq> dropped(stringseq::create());
  for (auto& [generic, names] : m_instanceLists) {
    xptr<stringseq> known = m_connector->instancesOfGeneric(generic.c_str());
    for (xint i = 0; known && i < known->count(); ++i) {
      const xstring name = known->get(i);
      if (name.isNull()) continue;
      bool listed = false;
      for (auto it = names.begin(); it != names.end(); ++it) {
        if (name.equalsNarrow(it->c_str())) {
          names.erase(it);
          listed = true;
          break;
        }
      }
      if (!listed) dropped->append(name);
    }
  }
  if (dropped->count() == 0) return xptr<kqzcc::ActionReport>();
  return m_connector->Remove(dropped.get(), false, m_table.get());
}

bool RootUniLocation::closeLocked(bool commit, int32_t* messageCount, PdmTxnMessageHandle*** messages) {
  if (messageCount != nullptr) *messageCount = 0;
  if (messages != nullptr) *messages = nullptr;
  bool ok = true;
  if (m_open && m_openMode == kRead) {
    if (!commit && m_added && m_added->count() > 0 && m_connector)
      m_connector->Remove(m_added.get(), false, nullptr);
    if (m_reader) {
      if (m_reader->CurrentDocument()) unicontent::endDocument(m_reader.get(), nullptr);
      unicontent::finish(m_reader.get());
      if (commit) ok = m_reader->IsOK();
    }
  } else if (m_open && m_openMode == kWrite && m_saver) {
    xptr<kqzcc::SeqConflict> collected = kqzcc::SeqConflict::_create();
    if (commit) {
      kqzcc::Saver* s = m_saver.get();
      if (!s->CurrentModelName().isNull()) unicontent::stopDocument(s, nullptr, nullptr);
      bool steps = true;
      for (auto& [key, value] : m_nameMap) {
        std::string model, generic;
        modelAndGeneric(value.c_str(), model, generic);
        if (!unicontent::declareInstance(s, model.c_str(), orNull(generic))) {
          steps = false;
          break;
        }
      }
      for (auto it = m_instanceLists.begin(); steps && it != m_instanceLists.end(); ++it) {
        if (!unicontent::startDocument(s, it->first.c_str(), nullptr)) continue;
        if (!unicontent::setHasInstances(s, !it->second.empty())) steps = false;
        unicontent::stopDocument(s, it->first.c_str(), nullptr);
      }
      if (steps) {
        unicontent::save(s);
        ok = s->IsOK();
        if (ok) conflictsInFront(collected.get(), removeDroppedInstancesLocked().get());
      } else {
        unicontent::abandon(s);
        ok = false;
      }
    } else {
      unicontent::abandon(m_saver.get());
    }
    conflictsInFront(collected.get(), m_saver.get());
    const int32_t n = messagesFromConflicts(collected.get(), messages);
    if (messageCount != nullptr) *messageCount = n;
  }
  resetLocked();
  return ok;
}

xptr<kqzcc::Document> RootUniLocation::workspaceDocument(kqzcc::Document* document) {
  if (document == nullptr) return xptr<kqzcc::Document>();
  Lock hold(m_lock);
  if (m_addMode == 1) return xptr<kqzcc::Document>(document);
  if (!m_connector) return xptr<kqzcc::Document>();
  const xstring model = document->ModelName();
  if (model.isNull()) return xptr<kqzcc::Document>();
  if (!m_connector->hasDocument(model.narrowText())) {
    xptr<kqzcc::Adder> adder = m_connector->Add(m_addMode == 2 ? kqzcc::kqzccDependencyNo
                                                               : kqzcc::kqzccDependencyRequired,
                                                false, m_table.get());
    if (!adder) return xptr<kqzcc::Document>();
    xptr<stringdict> options(stringdict::create());
    options->set("ObjID", document->ObjID());
    adder->add(options.get(), false);
    adder->doIt(false);
    xptr<stringseq> applied = adder->AppliedDocs();
    if ((!applied || applied->count() == 0) && adder->IsOK() && m_connector->hasDocument(model.narrowText())) {
      // The action names no documents: the one asked for was not in the
      // workspace before and is now, so this transaction added it.
      applied = xptr<stringseq>(stringseq::create());
      applied->append(model);
    }
    if (applied && applied->count() > 0) {
      m_connector->Download(applied.get(), false, m_table.get());
      if (m_open) {
        if (!m_added) m_added = xptr<stringseq>(stringseq::create());
        for (xint i = 0; i < applied->count(); ++i) m_added->append(applied->get(i));
      }
    }
    if (!adder->IsOK()) return xptr<kqzcc::Document>();
  }
  return xptr<kqzcc::Document>(m_connector->getDocument(model.narrowText(), false).get());
}

bool RootUniLocation::setTagHints(const char* fileName, int32_t count, const char* const* texts) {
  if (fileName == nullptr || count <= 0 || texts == nullptr) return true;
  Lock hold(m_lock);
  std::vector<std::string>& hints = m_tagHints[fileName];
  for (int32_t i = 0; i < count; ++i) hints.emplace_back(texts[i] ? texts[i] : "");
  return true;
}

bool RootUniLocation::inSaveSet(const char* model, const char* generic) {
  Lock hold(m_lock);
  return m_saver && unicontent::isDocumentListed(m_saver.get(), model, generic);
}

xptr<kqzcc::SeqDocItemInfo> RootUniLocation::saverLookup(const char* model, const char* generic) {
  Lock hold(m_lock);
  if (!m_saver) return xptr<kqzcc::SeqDocItemInfo>();
  return unicontent::itemInfos(m_saver.get(), model, generic);
}

void RootUniLocation::mergeNameMap(const std::map<std::string, std::string>& names) {
  Lock hold(m_lock);
  for (auto& [k, v] : names) m_nameMap[k] = v;
}

void RootUniLocation::putItems(const std::string& generic, const std::vector<std::string>& instances) {
  Lock hold(m_lock);
  std::vector<std::string>& list = m_instanceLists[generic];
  list.insert(list.begin(), instances.begin(), instances.end());
}

bool RootUniLocation::isOpen() {
  Lock hold(m_lock);
  return m_open;
}
bool RootUniLocation::isImplicit() {
  Lock hold(m_lock);
  return m_open && m_implicit;
}
int32_t RootUniLocation::openMode() {
  Lock hold(m_lock);
  return m_openMode;
}
int32_t RootUniLocation::addMode() {
  Lock hold(m_lock);
  return m_addMode;
}
std::vector<std::string> RootUniLocation::writtenNames() {
  Lock hold(m_lock);
  return m_writtenNames;
}
std::vector<std::string> RootUniLocation::tagHints(const std::string& fileName) {
  Lock hold(m_lock);
  auto it = m_tagHints.find(fileName);
  return it == m_tagHints.end() ? std::vector<std::string>() : it->second;
}
std::map<std::string, std::string> RootUniLocation::nameMap() {
  Lock hold(m_lock);
  return m_nameMap;
}
std::map<std::string, std::vector<std::string>> RootUniLocation::instanceLists() {
  Lock hold(m_lock);
  return m_instanceLists;
}
xptr<kqzcc::ResolutionTable> RootUniLocation::resolutionTable() {
  Lock hold(m_lock);
  return m_table;
}
