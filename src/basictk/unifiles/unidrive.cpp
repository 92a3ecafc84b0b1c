// Drive base behaviour, the drive registry, listings, streams and the
// "redirect" drive.
#include "basictk/unifiles/unidrive.h"

#include <cstring>
#include <mutex>
#include <string>

#include "basictk/unifiles/uni_int.h"

// ---- uniDrive ----

uniDrive::uniDrive(const char* name) {
  m_prefix = name ? name : "";
  m_prefix.appendChar(':');
}

void uniDrive::reset() {}

uniDrive::~uniDrive() = default;

uniListingBase* uniDrive::topLevelFolders(int32_t, int32_t set) {
  if (set == 1) return nullptr;
  auto* listing = new uniListing;
  listing->reset("", nullptr, 0);
  listing->addFolder("//");
  return listing;
}

bool uniDrive::topParentName(const char* name, zizCSBuf& parent) {
  if (name == nullptr) return false;
  uniListingBase* top = topLevelFolders(0, 0);
  if (top == nullptr) return false;
  bool found = false;
  zizCSBuf entry;
  uint8_t folder = 0;
  top->rewind();
  while (top->next(entry, folder) && !entry.isEmptyBuf()) {
    if (std::strncmp(name, entry.c_str(), std::strlen(entry.c_str())) == 0) {
      parent = entry;
      found = true;
      break;
    }
  }
  delete top;
  return found;
}

bool uniDrive::shortcutInfo(int32_t, const char*, zizCSBuf&, zizCSBuf&) { return false; }

bool uniDrive::claimName(const char* universal, zizCSBuf& local) {
  zizCSBuf drive, rest;
  if (!uni_split_universal(universal, drive, rest)) return false;
  drive.appendChar(':');
  if (!drive.equals(m_prefix)) return false;
  local = rest;
  return true;
}

bool uniDrive::universalName(const char* name, zizCSBuf& universal) {
  zizCSBuf parent;
  if (!topParentName(name, parent)) return false;
  zizCSBuf out = m_prefix;
  if (std::strncmp(name, parent.c_str(), std::strlen(parent.c_str())) != 0) out.append(parent);
  out.appendText(name);
  universal = out;
  return true;
}

bool uniDrive::copyName(const char* name, zizCSBuf& out) {
  out = name;
  return true;
}

uniStream* uniDrive::openFile(const char*, int32_t) { return nullptr; }
uniListingBase* uniDrive::openFolder(const char*, const char*, int32_t) { return nullptr; }

bool uniDrive::isFolder(const char* name) {
  uniListingBase* listing = openFolder(name, nullptr, 0);
  if (listing == nullptr) return false;
  listing->closeIfOpen();
  delete listing;
  return true;
}

bool uniDrive::isVirtualFolder(const char*) { return false; }
bool uniDrive::makeDir(const char*) { return false; }
bool uniDrive::moveDir(const char*, const char*) { return false; }
bool uniDrive::removeDir(const char*) { return false; }
bool uniDrive::deleteFile(const char*) { return false; }
bool uniDrive::access(const char*, int32_t) { return true; }
bool uniDrive::fileTimes(const char*, int64_t[3]) { return false; }
bool uniDrive::fileSize(const char*, int64_t&) { return false; }

bool uniDrive::uiInfo(const char* name, zizCSBuf& outName, zizCSBuf& icon, zizWSBuf& label) {
  zizCSBuf parent;
  if (!topParentName(name, parent)) parent = "//";
  if (name == nullptr || !parent.equalsText(name)) return false;
  outName = name;
  icon = "unidrive";
  zizCSBuf text;
  if (!universalName(parent.c_str(), text)) {
    text = m_prefix;
    text.append(parent);
  }
  text.appendText(" Location");
  label.assignNarrow(text.c_str());
  return true;
}

bool uniDrive::allowsDetailView() { return false; }
bool uniDrive::hasDetailConfigs() { return false; }
int32_t uniDrive::detailConfigCount() { return 0; }
uniDetailConfig** uniDrive::detailConfigs() { return nullptr; }

bool uniDrive::setDetailConfig(const char* configName) {
  const int32_t count = detailConfigCount();
  if (!hasDetailConfigs()) {
    if (count < 1) return false;
    m_currentDetail = 0;
    return true;
  }
  uniDetailConfig** configs = detailConfigs();
  if (configs == nullptr || count < 1 || configName == nullptr) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (configs[i] != nullptr && configs[i]->name().equalsText(configName)) {
      m_currentDetail = i;
      return true;
    }
  }
  return false;
}

int32_t uniDrive::currentDetailConfig() { return detailConfigs() != nullptr ? m_currentDetail : -1; }

bool uniDrive::supportsVersions() { return true; }

bool uniDrive::fileVersion(const char* name, int32_t mode, int32_t& version) {
  if (name == nullptr) return false;
  std::string folder, base;
  int32_t given = 0;
  uni_split_version(name, folder, base, given);
  if (mode == 0) {
    version = given != 0 ? given : 1;
    return true;
  }
  uniListingBase* listing = openFolder(folder.c_str(), (base + ".*").c_str(), 0);
  if (listing == nullptr) return false;
  int32_t highest = given;
  zizCSBuf entry;
  uint8_t isFolder = 0;
  listing->rewind();
  while (listing->next(entry, isFolder) && !entry.isEmptyBuf()) {
    if (isFolder) continue;
    std::string text = entry.c_str();
    if (text.size() <= base.size() + 1 || text.compare(0, base.size(), base) != 0 ||
        text[base.size()] != '.')
      continue;
    int32_t n = 0;
    if (uni_whole_number(text.c_str() + base.size() + 1, n) && n > highest) highest = n;
  }
  delete listing;
  if (mode == 2) {
    if (highest > 0) {
      version = highest + 1;
    } else {
      version = access((folder + "/" + base).c_str(), 0) ? 2 : 1;
    }
  } else {
    version = highest;
  }
  return true;
}

bool uniDrive::ugcTagControl(const char*, zizCSBuf&, int32_t&) { return false; }
bool uniDrive::ugcTagHint(const char*, const std::vector<zizCSBuf>&) { return false; }
bool uniDrive::setContentHints(const char*, const uniContentHints&) { return true; }
bool uniDrive::freeData(const char*) { return true; }
bool uniDrive::openTransaction(uniWordList) { return true; }

bool uniDrive::testTransaction(uniWordList, uniWordList& results) {
  results.clear();
  return true;
}

bool uniDrive::closeTransaction(bool, uniWordList& messages) {
  messages.clear();
  return true;
}

bool uniDrive::transactionOwner(const char*, zizCSBuf& owner) { return universalName("", owner); }

bool uniDrive::getNeutralData(const char*, uniWordList, uniWordList& data) {
  data.clear();
  return true;
}

bool uniDrive::putNeutralData(const char*, uniWordList) { return true; }
bool uniDrive::quickSubclassCheck(const char*, void*) { return false; }
bool uniDrive::librarySearch(const char*, const char*, const char*, zizCSBuf&) { return false; }

bool uniDrive::propertiesURL(const char*, zizCSBuf& url) {
  url = "";
  return true;
}

bool uniDrive::guaranteesType(const char*) { return false; }
bool uniDrive::usesInstIndex(const char*) { return false; }
bool uniDrive::isTransient(const char*) { return false; }

// ---- Name helpers ----

bool uni_split_universal(const char* universal, zizCSBuf& drive, zizCSBuf& rest) {
  if (universal == nullptr) return false;
  const char* colon = std::strchr(universal, ':');
  if (colon == nullptr || colon == universal || colon[1] == '\0') return false;
  drive = std::string(universal, colon - universal).c_str();
  rest = colon + 1;
  return true;
}

bool uni_whole_number(const char* text, int32_t& value) {
  if (text == nullptr || *text == '\0') return false;
  int64_t n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    if (n > INT32_MAX) return false;
  }
  value = static_cast<int32_t>(n);
  return true;
}

void uni_split_version(const char* name, std::string& folder, std::string& base, int32_t& version) {
  std::string text = name;
  for (char& c : text)
    if (c == '\\') c = '/';
  size_t slash = text.rfind('/');
  folder = slash == std::string::npos ? std::string() : text.substr(0, slash);
  std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  size_t dot = last.rfind('.');
  version = 0;
  base = last;
  int32_t n = 0;
  if (dot != std::string::npos && uni_whole_number(last.c_str() + dot + 1, n)) {
    version = n;
    base = last.substr(0, dot);
  }
}

// ---- Registry ----

namespace {

struct DriveEntry {
  uniDrive* drive;
  int32_t prefixLength;  // bytes, colon included
  char first;
  DriveEntry* next;
};

int32_t compare_numbers(const void* key, const void* element) {
  const int32_t a = *static_cast<const int32_t*>(key);
  const int32_t b = static_cast<int32_t>(static_cast<const dsPair*>(element)->key);
  return a - b;
}

// The registry; made on first use, its list entries freed at unload.
struct Registry {
  DriveEntry* head = nullptr;
  dsDataMap numbers{compare_numbers};
  int32_t counter = 0;
  ~Registry() {
    while (head) {
      DriveEntry* next = head->next;
      delete head;
      head = next;
    }
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

// Registration, removal, look-up and the walks over all drives share this
// lock: server drives are registered on the host thread while the
// background loader resolves names. It is recursive because a drive's
// operations called during a walk or a claim may resolve names themselves.
std::recursive_mutex& registry_lock() {
  static std::recursive_mutex m;
  return m;
}

}  // namespace

int32_t uni_register_drive(uniDrive* drive) {
  if (drive == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> hold(registry_lock());
  Registry& r = registry();
  auto* entry = new DriveEntry{drive, drive->prefix().bytes(), drive->prefix().c_str()[0], nullptr};
  DriveEntry** tail = &r.head;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
  const int32_t number = ++r.counter;
  int index = 0;
  r.numbers.search(&number, &index);
  dsPair pair{static_cast<uintptr_t>(number), reinterpret_cast<uintptr_t>(drive)};
  r.numbers.insertAt(index, &pair, 1);
  return number;
}

uniDrive* uni_remove_drive(int32_t number) {
  std::lock_guard<std::recursive_mutex> hold(registry_lock());
  Registry& r = registry();
  int index = 0;
  if (!r.numbers.search(&number, &index)) return nullptr;
  auto* drive = reinterpret_cast<uniDrive*>(r.numbers.pairAt(index)->value);
  r.numbers.removeAt(index, 1);
  for (DriveEntry** p = &r.head; *p; p = &(*p)->next) {
    if ((*p)->drive == drive) {
      DriveEntry* gone = *p;
      *p = gone->next;
      delete gone;
      break;
    }
  }
  return drive;
}

uniDrive* uni_find_drive(const char* name, zizCSBuf& local) {
  if (name == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(registry_lock());
  for (DriveEntry* e = registry().head; e; e = e->next) {
    if (name[0] != e->first) continue;
    if (std::strncmp(name, e->drive->prefix().c_str(), e->prefixLength) != 0) continue;
    if (e->drive->claimName(name, local)) return e->drive;
  }
  return nullptr;
}

uniDrive* uni_drive_of(const char* name) {
  zizCSBuf local;
  return uni_find_drive(name, local);
}

void uni_reset_drives() {
  std::lock_guard<std::recursive_mutex> hold(registry_lock());
  for (DriveEntry* e = registry().head; e; e = e->next) e->drive->reset();
}

void uni_shutdown_drives() { uni_reset_drives(); }

uniStream* uni_open_stream(const char* name, int32_t mode) {
  zizCSBuf local;
  uniDrive* drive = uni_find_drive(name, local);
  return drive ? drive->openFile(local.c_str(), mode) : nullptr;
}

uniListingBase* uni_open_folder(const char* name, const char* pattern, int32_t value) {
  zizCSBuf local;
  uniDrive* drive = uni_find_drive(name, local);
  return drive ? drive->openFolder(local.c_str(), pattern, value) : nullptr;
}

uniListing* uni_collect_top_folders(int32_t flags, int32_t set) {
  uniListing* result = nullptr;
  std::lock_guard<std::recursive_mutex> hold(registry_lock());
  for (DriveEntry* e = registry().head; e; e = e->next) {
    uniListingBase* listing = e->drive->topLevelFolders(flags, set);
    if (listing == nullptr) continue;
    if (result == nullptr) {
      result = new uniListing;
      result->reset("", nullptr, 0);
    }
    zizCSBuf entry, universal;
    uint8_t folder = 0;
    listing->rewind();
    while (listing->next(entry, folder) && !entry.isEmptyBuf())
      if (e->drive->universalName(entry.c_str(), universal)) result->addFolder(universal.c_str());
    delete listing;
  }
  return result;
}

int32_t uni_collect_shortcuts(int32_t flags, std::vector<zizCSBuf>& labels,
                              std::vector<zizCSBuf>& targets, std::vector<zizCSBuf>& names) {
  std::lock_guard<std::recursive_mutex> hold(registry_lock());
  for (DriveEntry* e = registry().head; e; e = e->next) {
    uniListingBase* listing = e->drive->topLevelFolders(flags, 1);
    if (listing == nullptr) continue;
    zizCSBuf entry, label, target, universal;
    uint8_t folder = 0;
    listing->rewind();
    while (listing->next(entry, folder) && !entry.isEmptyBuf()) {
      if (e->drive->shortcutInfo(flags, entry.c_str(), label, target) &&
          e->drive->universalName(entry.c_str(), universal)) {
        labels.push_back(label);
        targets.push_back(target);
        names.push_back(universal);
      }
    }
    delete listing;
  }
  return static_cast<int32_t>(labels.size());
}

// ---- Listings ----

uniListingBase::~uniListingBase() { closeIfOpen(); }

bool uniListingBase::entryInfo(const char*, int32_t, int32_t, zizWSBuf&) { return false; }

void uniListingBase::close() { m_open = 0; }

void uniListingBase::open(const char* folder, const char* pattern, int32_t value) {
  m_open = 1;
  m_folder = folder ? folder : "";
  m_value = value;
  m_pattern = pattern ? pattern : "";
}

bool uniListingBase::matches(const char* name) const {
  if (m_pattern.isEmptyBuf()) return true;
  return name != nullptr && zizMatchWildcard(name, m_pattern.c_str());
}

void uniListingBase::closeIfOpen() {
  if (m_open) close();
}

uniListing::~uniListing() {
  // The base destructor would only reach the base close.
  closeIfOpen();
}

bool uniListing::rewind() {
  m_index = 0;
  return true;
}

bool uniListing::next(zizCSBuf& name, uint8_t& folder) {
  if (m_index < 0 || m_index >= count()) {
    name = "";
    folder = 0;
    return true;
  }
  name = m_entries[m_index].name;
  folder = m_entries[m_index].folder;
  ++m_index;
  return true;
}

void uniListing::close() {
  std::vector<Entry>().swap(m_entries);
  m_index = 0;
  m_open = 0;
}

void uniListing::reset(const char* folder, const char* pattern, int32_t value) {
  open(folder, pattern, value);
  m_index = 0;
}

void uniListing::addFile(const char* name) {
  if (matches(name)) m_entries.push_back(Entry{zizCSBuf(name), 0});
}

void uniListing::addFolder(const char* name) {
  if (matches(name)) m_entries.push_back(Entry{zizCSBuf(name), 1});
}

// ---- Streams ----

uniStream::~uniStream() { closeIfOpen(); }

bool uniStream::peek(void* buffer, int64_t length, int64_t& count) {
  int64_t at = 0;
  if (!tell(at)) return false;
  const bool readOk = read(buffer, length, count);
  const bool back = seek(at);
  return readOk && back;
}

bool uniStream::seekFrom(int32_t origin, int64_t offset) {
  int64_t at = 0;
  switch (origin) {
    case 0:
      return seek(offset);
    case 1:
      return tell(at) && seek(at + offset);
    case 2:
      return seek(-1) && tell(at) && seek(at + offset);
    default:
      return false;
  }
}

void uniStream::close() { m_open = 0; }

void uniStream::setOpened(const char* name, int32_t mode) {
  m_open = 1;
  m_name = name ? name : "";
  m_mode = mode;
}

void uniStream::closeIfOpen() {
  if (m_open) close();
}

uniForwardStream::~uniForwardStream() { closeIfOpen(); }

bool uniForwardStream::read(void* b, int64_t n, int64_t& c) { return m_inner->read(b, n, c); }
bool uniForwardStream::peek(void* b, int64_t n, int64_t& c) { return m_inner->peek(b, n, c); }
bool uniForwardStream::write(const void* b, int64_t n) { return m_inner->write(b, n); }
bool uniForwardStream::tell(int64_t& p) { return m_inner->tell(p); }
bool uniForwardStream::seek(int64_t p) { return m_inner->seek(p); }
bool uniForwardStream::seekFrom(int32_t o, int64_t off) { return m_inner->seekFrom(o, off); }

void uniForwardStream::close() {
  uniStream* inner = m_inner;
  m_inner = nullptr;
  m_open = 0;
  delete inner;
}

void uniForwardStream::attach(uniStream* inner, const char* name, int32_t mode) {
  setOpened(name, mode);
  m_inner = inner;
}

// ---- "redirect" ----

namespace {
int32_t compare_names(const void* key, const void* element) {
  const char* a = static_cast<const char*>(key);
  const auto* b = reinterpret_cast<const char*>(static_cast<const dsPair*>(element)->key);
  return std::strcmp(a, b);
}
}  // namespace

uniRedirectDrive::uniRedirectDrive() : uniDrive("redirect"), m_map(compare_names) {}

uniRedirectDrive::~uniRedirectDrive() = default;

uniStream* uniRedirectDrive::openFile(const char* name, int32_t mode) {
  if (name == nullptr) return nullptr;
  const char* last = std::strrchr(name, '/');
  last = last ? last + 1 : name;
  int index = 0;
  if (!m_map.search(last, &index)) return nullptr;
  return uni_open_stream(reinterpret_cast<const char*>(m_map.pairAt(index)->value), mode);
}

int32_t uni_register_redirect_drive() {
  static uniRedirectDrive drive;
  return uni_register_drive(&drive);
}
