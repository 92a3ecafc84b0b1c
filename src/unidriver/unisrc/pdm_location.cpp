// The drive operations of a bridged location and the wrappers of the
// driver's handles.
#include "unidriver/unisrc/pdm_location.h"

#include <cstring>

#include "basictk/unifiles/uniloc.h"

// ---- Streams ----

PdmFileStream::PdmFileStream(PdmFileHandle* handle, const char* name, int32_t mode)
    : m_handle(handle) {
  setOpened(name, mode);
}

PdmFileStream::~PdmFileStream() { close(); }

bool PdmFileStream::read(void* buffer, int64_t length, int64_t& count) {
  return m_handle && m_handle->read(buffer, length, count);
}

bool PdmFileStream::peek(void* buffer, int64_t length, int64_t& count) {
  return m_handle && m_handle->peek(buffer, length, count);
}

bool PdmFileStream::write(const void* buffer, int64_t length) {
  return m_handle && m_handle->write(buffer, length);
}

bool PdmFileStream::tell(int64_t& position) { return m_handle && m_handle->tell(position); }

bool PdmFileStream::seek(int64_t position) { return m_handle && m_handle->setPosition(position); }

bool PdmFileStream::seekFrom(int32_t origin, int64_t offset) {
  return m_handle && m_handle->seek(origin, offset);
}

void PdmFileStream::close() {
  if (m_handle != nullptr) {
    PdmFileHandle* gone = m_handle;
    m_handle = nullptr;
    gone->release();
  }
  uniStream::close();
}

// ---- Listings ----

PdmFolderIter::PdmFolderIter(PdmDriver* driver, PdmFolderHandle* handle, const char* folder,
                             const char* pattern, int32_t value)
    : m_driver(driver), m_handle(handle) {
  open(folder, pattern, value);
}

PdmFolderIter::~PdmFolderIter() { close(); }

bool PdmFolderIter::rewind() { return m_handle && m_handle->rewind(); }

bool PdmFolderIter::next(zizCSBuf& name, uint8_t& folder) {
  if (m_handle == nullptr) return false;
  char* text = nullptr;
  uint8_t flag = 0;
  const bool ok = m_handle->next(text, flag);
  if (ok) {
    name = text ? text : "";
    folder = flag ? 1 : 0;
  }
  m_driver->freeResult(text);
  return ok;
}

bool PdmFolderIter::entryInfo(const char* name, int32_t index, int32_t column, zizWSBuf& text) {
  if (m_handle == nullptr) return false;
  char* raw = nullptr;
  const bool ok = m_handle->entryInfo(name, index, column, raw);
  if (ok) text.assignNarrow(raw ? raw : "");
  m_driver->freeResult(raw);
  return ok;
}

void PdmFolderIter::close() {
  if (m_handle != nullptr) {
    PdmFolderHandle* gone = m_handle;
    m_handle = nullptr;
    gone->release();
  }
  uniListingBase::close();
}

// ---- Detail views ----

namespace {

zizWSBuf wide_of(const char* text) {
  zizWSBuf out;
  out.assignNarrow(text ? text : "");
  return out;
}

}  // namespace

PdmColumn::~PdmColumn() {
  if (m_handle != nullptr) m_handle->release();
}

zizCSBuf PdmColumn::name() {
  const char* text = m_handle ? m_handle->identifier() : nullptr;
  return zizCSBuf(text ? text : "");
}

zizWSBuf PdmColumn::title() { return wide_of(m_handle ? m_handle->title() : nullptr); }

int32_t PdmColumn::firstValue() { return m_handle ? m_handle->firstNumber() : 0; }

int32_t PdmColumn::secondValue() { return m_handle ? m_handle->secondNumber() : 991; }

PdmDetailConfig::PdmDetailConfig(PdmDriver* driver, PdmDetailConfigHandle* handle)
    : m_driver(driver), m_handle(handle) {}

PdmDetailConfig::~PdmDetailConfig() {
  m_columns.clear();
  if (m_handle != nullptr) m_handle->release();
}

zizCSBuf PdmDetailConfig::name() {
  const char* text = m_handle ? m_handle->name() : nullptr;
  return zizCSBuf(text ? text : "");
}

zizWSBuf PdmDetailConfig::title() { return wide_of(m_handle ? m_handle->secondName() : nullptr); }

int32_t PdmDetailConfig::columnCount() {
  const int32_t n = m_handle ? m_handle->columnCount() : 0;
  return n > 0 ? n : 0;
}

uniDetailColumn** PdmDetailConfig::columns() {
  m_columnPointers.clear();
  m_columns.clear();
  if (m_handle == nullptr) return nullptr;
  const int32_t count = columnCount();
  PdmColumnHandle** raw = m_handle->columns();
  for (int32_t i = 0; raw != nullptr && i < count; ++i) {
    m_columns.push_back(std::make_unique<PdmColumn>(raw[i]));
    m_columnPointers.push_back(m_columns.back().get());
  }
  m_driver->freeResult(raw);
  return m_columnPointers.data();
}

// ---- Transaction messages ----

PdmTxnMessage::PdmTxnMessage(PdmTxnMessageHandle* handle) : m_handle(handle) {
  m_text = zizWSBuf::empty();
  m_document = zizWSBuf::empty();
  if (m_handle == nullptr) return;
  if (const wchar16* t = m_handle->messageText()) m_text = t;
  if (const wchar16* d = m_handle->documentName()) m_document = d;
}

PdmTxnMessage::~PdmTxnMessage() {
  if (m_handle != nullptr) m_handle->release();
}

int32_t PdmTxnMessage::code() const { return m_handle ? m_handle->code() : -1; }

intptr_t PdmTxnMessage::value1() const { return reinterpret_cast<intptr_t>(m_text.c_str()); }

intptr_t PdmTxnMessage::value2() const { return reinterpret_cast<intptr_t>(m_document.c_str()); }

// ---- The location ----

PdmLocation::PdmLocation(const char* driveName, PdmDriver* driver, const char* kind,
                         const char* title, const char* firstShortcut, const char* secondShortcut)
    : uniDrive(driveName), m_driver(driver), m_kind(kind ? kind : "") {
  m_title.assignNarrow(title ? title : "");
  if (firstShortcut != nullptr) m_firstShortcut = firstShortcut;
  if (secondShortcut != nullptr) m_secondShortcut = secondShortcut;
}

PdmLocation::~PdmLocation() {
  // The configurations hold driver handles: they go before the driver.
  m_configPointers.clear();
  m_configs.clear();
  // Out of the registry first, so that no look-up finds the drive once its
  // driver is gone.
  if (m_number >= 0) uni_remove_drive(m_number);
  if (m_driver != nullptr) m_driver->release();
}

int32_t PdmLocation::registerLocation() {
  if (m_number < 0) m_number = uni_register_drive(this);
  return m_number;
}

template <class Entry>
bool PdmLocation::textOut(zizCSBuf& out, Entry entry) {
  if (m_driver == nullptr) return false;
  char* text = nullptr;
  const bool answered = entry(text);
  if (answered) out = text ? text : "";
  m_driver->freeResult(text);
  return answered;
}

void PdmLocation::takeMessages(int32_t count, PdmTxnMessageHandle** raw, uniWordList& out) {
  for (int32_t i = 0; raw != nullptr && i < count; ++i)
    out.push_back(reinterpret_cast<uintptr_t>(static_cast<uniTxnMessage*>(new PdmTxnMessage(raw[i]))));
  m_driver->freeResult(raw);
}

void PdmLocation::dropMessages(int32_t count, PdmTxnMessageHandle** raw) {
  for (int32_t i = 0; raw != nullptr && i < count; ++i)
    if (raw[i] != nullptr) raw[i]->release();
  m_driver->freeResult(raw);
}

void PdmLocation::reset() {
  if (m_driver != nullptr) m_driver->reset();
}

uniListingBase* PdmLocation::topLevelFolders(int32_t flags, int32_t set) {
  if (m_driver == nullptr || set == 2) return nullptr;
  if (PdmFolderHandle* handle = m_driver->openTopListing(flags, set))
    return new PdmFolderIter(m_driver, handle, "", nullptr, 1);
  // No listing of the driver's own: the location's root alone.
  zizCSBuf root;
  if (!universalName("", root)) return nullptr;
  auto* listing = new uniListing;
  listing->reset("", nullptr, 1);
  listing->addFolder(root.c_str());
  return listing;
}

bool PdmLocation::topParentName(const char* name, zizCSBuf& parent) {
  return textOut(parent, [&](char*& text) { return m_driver->topParentName(name, text); });
}

bool PdmLocation::shortcutInfo(int32_t, const char*, zizCSBuf& label, zizCSBuf& target) {
  if (m_firstShortcut.isEmptyBuf() || m_secondShortcut.isEmptyBuf()) return false;
  label = m_firstShortcut;
  target = m_secondShortcut;
  return true;
}

bool PdmLocation::claimName(const char* universal, zizCSBuf& local) {
  return textOut(local, [&](char*& text) { return m_driver->localName(universal, text); });
}

bool PdmLocation::universalName(const char* name, zizCSBuf& universal) {
  return textOut(universal, [&](char*& text) { return m_driver->locationText(name, text); });
}

uniStream* PdmLocation::openFile(const char* name, int32_t mode) {
  if (m_driver == nullptr) return nullptr;
  PdmFileHandle* handle = m_driver->openFile(name, mode);
  return handle ? new PdmFileStream(handle, name, mode) : nullptr;
}

uniListingBase* PdmLocation::openFolder(const char* name, const char* pattern, int32_t value) {
  if (m_driver == nullptr) return nullptr;
  PdmFolderHandle* handle = m_driver->openFolderListing(name, pattern, value);
  return handle ? new PdmFolderIter(m_driver, handle, name, pattern, value) : nullptr;
}

bool PdmLocation::isVirtualFolder(const char* name) {
  return m_driver && m_driver->isVirtualFolder(name);
}

bool PdmLocation::makeDir(const char* name) { return m_driver && m_driver->makeDir(name); }

bool PdmLocation::moveDir(const char*, const char*) { return false; }

bool PdmLocation::removeDir(const char* name) { return m_driver && m_driver->removeDir(name); }

bool PdmLocation::deleteFile(const char* name) { return m_driver && m_driver->deleteFile(name); }

bool PdmLocation::access(const char* name, int32_t mode) {
  return m_driver && m_driver->access(name, mode);
}

bool PdmLocation::fileTimes(const char* name, int64_t times[3]) {
  return m_driver && m_driver->fileTime(name, times[0], times[1], times[2]);
}

bool PdmLocation::fileSize(const char* name, int64_t& size) {
  return m_driver && m_driver->fileSize(name, size);
}

bool PdmLocation::uiInfo(const char* name, zizCSBuf& outName, zizCSBuf& icon, zizWSBuf& label) {
  if (!textOut(outName, [&](char*& text) { return m_driver->uiInfoText(name, text); })) return false;
  icon = m_kind;
  label = m_title;
  return true;
}

bool PdmLocation::allowsDetailView() { return m_driver && m_driver->allowedDispModes(); }

bool PdmLocation::hasDetailConfigs() { return m_driver && m_driver->hasDetailConfigs(); }

int32_t PdmLocation::detailConfigCount() { return m_driver ? m_driver->numDetailConfigs() : 0; }

uniDetailConfig** PdmLocation::detailConfigs() {
  if (m_driver == nullptr) return nullptr;
  m_configPointers.clear();
  m_configs.clear();
  const int32_t count = m_driver->numDetailConfigs();
  PdmDetailConfigHandle** raw = m_driver->detailConfigs();
  for (int32_t i = 0; raw != nullptr && i < count; ++i) {
    m_configs.push_back(std::make_unique<PdmDetailConfig>(m_driver, raw[i]));
    m_configPointers.push_back(m_configs.back().get());
  }
  m_driver->freeResult(raw);
  m_configPointers.push_back(nullptr);  // a valid array also when there are none
  return m_configPointers.data();
}

bool PdmLocation::setDetailConfig(const char* configName) {
  if (m_driver == nullptr || configName == nullptr) return false;
  // The layer names the configuration; the driver takes its index. The
  // configurations handed out before stay as they are.
  const int32_t count = m_driver->numDetailConfigs();
  PdmDetailConfigHandle** raw = m_driver->detailConfigs();
  int32_t found = -1;
  for (int32_t i = 0; raw != nullptr && i < count; ++i) {
    PdmDetailConfig config(m_driver, raw[i]);
    if (found < 0 && std::strcmp(config.name().c_str(), configName) == 0) found = i;
  }
  m_driver->freeResult(raw);
  return found >= 0 && m_driver->setDetailConfig(found);
}

int32_t PdmLocation::currentDetailConfig() {
  return m_driver ? m_driver->currentDetailConfig() : -1;
}

bool PdmLocation::supportsVersions() { return true; }

bool PdmLocation::fileVersion(const char* name, int32_t mode, int32_t& version) {
  return m_driver && m_driver->fileVersion(name, mode, version);
}

bool PdmLocation::ugcTagControl(const char* name, zizCSBuf& text, int32_t& result) {
  if (m_driver == nullptr || !m_driver->ugcTagControl(name, nullptr, result)) return false;
  text = zizCSBuf::empty();
  return true;
}

bool PdmLocation::ugcTagHint(const char* name, const std::vector<zizCSBuf>& hints) {
  if (m_driver == nullptr) return false;
  std::vector<const char*> texts;
  texts.reserve(hints.size());
  for (const zizCSBuf& h : hints) texts.push_back(h.c_str());
  return m_driver->ugcTagHint(name, static_cast<int32_t>(texts.size()), texts.data());
}

bool PdmLocation::setContentHints(const char* name, const uniContentHints& hints) {
  if (m_driver == nullptr) return false;
  return m_driver->setContentHints(name, new PdmContentHints(hints.model, hints.kind, hints.retrieval));
}

bool PdmLocation::freeData(const char* name) { return m_driver && m_driver->freeData(name); }

namespace {

// The driver's values of the layer's requests; those without a value are left out.
class ValueList {
 public:
  explicit ValueList(const uniWordList& items) {
    for (uintptr_t word : items) {
      const auto* request = reinterpret_cast<const uniTxnRequest*>(word);
      if (request == nullptr) continue;
      if (PdmValue* v = PdmValue::make(request->kind, request->value)) m_values.push_back(v);
    }
  }
  ~ValueList() {
    for (PdmValue* v : m_values) v->release();
  }
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;
  int32_t count() const { return static_cast<int32_t>(m_values.size()); }
  PdmValue* const* data() const { return m_values.data(); }

 private:
  std::vector<PdmValue*> m_values;
};

}  // namespace

bool PdmLocation::openTransaction(uniWordList items) {
  if (m_driver == nullptr) return false;
  ValueList values(items);
  return m_driver->openTransaction(values.count(), values.data());
}

bool PdmLocation::testTransaction(uniWordList items, uniWordList& results) {
  if (m_driver == nullptr) return false;
  ValueList values(items);
  int32_t count = 0;
  PdmTxnMessageHandle** raw = nullptr;
  if (!m_driver->testTransaction(values.count(), values.data(), count, raw)) {
    dropMessages(count, raw);
    return false;
  }
  takeMessages(count, raw, results);
  return true;
}

bool PdmLocation::closeTransaction(bool commit, uniWordList& messages) {
  if (m_driver == nullptr) return false;
  int32_t count = 0;
  PdmTxnMessageHandle** raw = nullptr;
  const bool ok = m_driver->closeTransaction(commit, count, raw);
  // An abort hands no messages on, but what the driver gave out is still
  // released and given back.
  if (ok && commit) {
    takeMessages(count, raw, messages);
  } else {
    dropMessages(count, raw);
  }
  return ok;
}

bool PdmLocation::transactionOwner(const char* name, zizCSBuf& owner) {
  return textOut(owner, [&](char*& text) { return m_driver->transactionOwner(name, text); });
}

bool PdmLocation::getNeutralData(const char* name, uniWordList keys, uniWordList& data) {
  if (m_driver == nullptr) return false;
  std::vector<PdmTextNode*> chains;
  chains.reserve(keys.size());
  for (uintptr_t word : keys)
    chains.push_back(PdmTextNode::buildChain(reinterpret_cast<PdmChainSource*>(word)));
  int32_t count = 0;
  PdmNeutralItem** items = nullptr;
  const bool ok = m_driver->getNeutralData(name, static_cast<int32_t>(chains.size()), chains.data(),
                                           count, items);
  for (PdmTextNode* c : chains)
    if (c != nullptr) c->destroy();
  for (int32_t i = 0; items != nullptr && i < count; ++i) {
    PdmResultNode* chain = PdmResultNode::buildChain(items[i]);
    if (chain == nullptr) continue;
    if (ok) {
      data.push_back(reinterpret_cast<uintptr_t>(static_cast<PdmChainSource*>(chain)));
    } else {
      delete chain;  // a failed answer's items go back at once
    }
  }
  m_driver->freeResult(items);
  return ok;
}

bool PdmLocation::putNeutralData(const char* name, uniWordList data) {
  if (m_driver == nullptr) return false;
  std::vector<PdmListNode*> chains;
  chains.reserve(data.size());
  for (uintptr_t word : data)
    chains.push_back(PdmListNode::buildChain(reinterpret_cast<PdmChainSource*>(word), ""));
  const bool ok = m_driver->putNeutralData(name, static_cast<int32_t>(chains.size()), chains.data());
  for (PdmListNode* c : chains)
    if (c != nullptr) c->destroy();
  return ok;
}

bool PdmLocation::quickSubclassCheck(const char* name, void* kind) {
  return m_driver && m_driver->quickSubclassCheck(name, kind);
}

bool PdmLocation::librarySearch(const char* name, const char* object, const char* kind,
                                zizCSBuf& found) {
  return textOut(found, [&](char*& text) { return m_driver->librarySearch(name, object, kind, text); });
}

bool PdmLocation::propertiesURL(const char* name, zizCSBuf& url) {
  return textOut(url, [&](char*& text) { return m_driver->propertiesURL(name, text); });
}

bool PdmLocation::guaranteesType(const char* name) {
  return m_driver && m_driver->guaranteesType(name);
}

bool PdmLocation::usesInstIndex(const char*) { return false; }

bool PdmLocation::isTransient(const char*) { return false; }
