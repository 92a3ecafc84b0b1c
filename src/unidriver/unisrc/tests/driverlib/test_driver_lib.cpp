// A location driver library of the tests: its factories are found by name
// the way a real driver library's are. "tso" drives a root folder
// "tso://root"; "tsofile" names a plain file as its root; "tsonull"'s
// factory answers no driver.
#include <cstring>
#include <set>
#include <string>

#include "unidriver/unisrc/pdm_driver.h"

namespace {

// Builds a small loadable driver library: two factories answer a LibDriver for their drive name
// and root text, and a third answers null. LibDriver knows a fixed set of folders and refuses most
// file, transaction and data calls; EmptyListing is what an opened folder gives. Texts handed out
// are made with new[] by copy_text and come back through freeResult, while drivers and listings
// end themselves in release().
char* copy_text(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

class EmptyListing : public PdmFolderHandle {
 public:
  bool rewind() override { return true; }
  // Success with a null name marks the end of the listing, which here comes at once.
  bool next(char*& name, uint8_t& folder) override {
    name = nullptr;
    folder = 0;
    return true;
  }
  bool entryInfo(const char*, int32_t, int32_t, char*& text) override {
    text = nullptr;
    return false;
  }
  void release() override { delete this; }
};

class LibDriver : public PdmDriver {
 public:
  LibDriver(const char* drive, const char* uiRoot) : m_drive(drive), m_uiRoot(uiRoot) {}

  PdmFolderHandle* openFolderListing(const char* folder, const char*, int32_t) override {
    // Names arrive without the drive. "//root/plain.txt" is not among them, so the root of
    // "tsofile" opens no listing and is no folder.
    static const std::set<std::string> folders = {"//root", "//root/", "//root/sub"};
    return folders.count(folder) ? new EmptyListing : nullptr;
  }
  PdmFolderHandle* openTopListing(int32_t, int32_t) override { return nullptr; }
  PdmFileHandle* openFile(const char*, int32_t) override { return nullptr; }
  bool topParentName(const char*, char*& text) override {
    text = copy_text("//root");
    return true;
  }
  bool uiInfoText(const char* name, char*& text) override {
    text = copy_text(*name ? m_drive + ":" + name : m_uiRoot);
    return true;
  }
  bool locationText(const char* name, char*& text) override {
    text = copy_text(m_drive + "://root" + name);
    return true;
  }
  void reset() override {}
  bool allowedDispModes() override { return false; }
  bool hasDetailConfigs() override { return false; }
  int32_t numDetailConfigs() override { return 0; }
  PdmDetailConfigHandle** detailConfigs() override { return nullptr; }
  bool setDetailConfig(int32_t) override { return false; }
  int32_t currentDetailConfig() override { return -1; }
  bool localName(const char* fullName, char*& text) override {
    const std::string prefix = m_drive + ":";
    if (std::strncmp(fullName, prefix.c_str(), prefix.size()) != 0) return false;
    text = copy_text(fullName + prefix.size());
    return true;
  }
  bool isVirtualFolder(const char*) override { return false; }
  bool makeDir(const char*) override { return false; }
  bool removeDir(const char*) override { return false; }
  bool deleteFile(const char*) override { return false; }
  bool access(const char*, int32_t) override { return false; }
  bool fileTime(const char*, int64_t&, int64_t&, int64_t&) override { return false; }
  bool fileSize(const char*, int64_t&) override { return false; }
  bool fileVersion(const char*, int32_t, int32_t&) override { return false; }
  bool ugcTagControl(const char*, const char*, int32_t&) override { return false; }
  bool ugcTagHint(const char*, int32_t, const char* const*) override { return false; }
  bool setContentHints(const char*, PdmContentHints* hints) override {
    // The hints are the driver's to release, even though it makes no use of them.
    if (hints) hints->release();
    return true;
  }
  bool freeData(const char*) override { return true; }
  bool openTransaction(int32_t, PdmValue* const*) override { return false; }
  bool testTransaction(int32_t, PdmValue* const*, int32_t& count, PdmTxnMessageHandle**& messages) override {
    // Zero and null are set although the call fails, so a caller that gives back what it got finds
    // nothing there.
    count = 0;
    messages = nullptr;
    return false;
  }
  bool closeTransaction(bool, int32_t& count, PdmTxnMessageHandle**& messages) override {
    count = 0;
    messages = nullptr;
    return false;
  }
  bool transactionOwner(const char*, char*& text) override {
    text = nullptr;
    return false;
  }
  bool getNeutralData(const char*, int32_t, PdmTextNode* const*, int32_t& count,
                      PdmNeutralItem**& items) override {
    count = 0;
    items = nullptr;
    return false;
  }
  bool putNeutralData(const char*, int32_t, PdmListNode* const*) override { return false; }
  bool quickSubclassCheck(const char*, void*) override { return false; }
  bool librarySearch(const char*, const char*, const char*, char*& text) override {
    text = nullptr;
    return false;
  }
  bool propertiesURL(const char*, char*& text) override {
    text = nullptr;
    return false;
  }
  bool guaranteesType(const char*) override { return false; }
  void release() override { delete this; }
  // Matches the new[] in copy_text, the one source of non-null texts here; deleting null does
  // nothing.
  void freeResult(const void* result) override { delete[] static_cast<const char*>(result); }

 private:
  std::string m_drive;
  std::string m_uiRoot;
};

}  // namespace

// extern "C" keeps the name unmangled and the visibility attribute exports it, so a lookup by name
// can find it. The caller gets a new driver and ends it with release().
extern "C" __attribute__((visibility("default"))) PdmDriver* tso_get_pdmlocation_m72() {
  return new LibDriver("tso", "tso://root");
}
extern "C" __attribute__((visibility("default"))) PdmDriver* tsofile_get_pdmlocation_m72() {
  return new LibDriver("tsofile", "tsofile://root/plain.txt");
}
// The symbol is found but gives no driver, a different failure from a missing factory.
extern "C" __attribute__((visibility("default"))) PdmDriver* tsonull_get_pdmlocation_m72() {
  return nullptr;
}
