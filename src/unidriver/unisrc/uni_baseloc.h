// The common base of the server locations ("ozvws:", "ozvpub:"): the naming
// of server paths, the claim of full names, content hints, neutral data,
// items opened as streams in the root location's transaction, and the
// mapping of a local name onto a server document and one of its items.
//
// Texts and arrays that the location hands out are recorded with their
// kind, and freeResult frees exactly those (an empty text too); a pointer
// it did not hand out is left alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "unidriver/unisrc/pdm_driver.h"
#include "unidriver/unisrc/uni_rootloc.h"
#include "unidriver/unisrc/uni_sysparams.h"

class BaseUniLocation;

// A folder listing over a list of names, every entry a folder.
class UniNameIter : public PdmFolderHandle {
 public:
  UniNameIter(BaseUniLocation* location, std::vector<std::string> names)
      : m_location(location), m_names(std::move(names)) {}
  bool rewind() override;
  bool next(char*& name, uint8_t& folder) override;
  bool entryInfo(const char*, int32_t, int32_t, char*&) override { return false; }
  void release() override { delete this; }

 private:
  BaseUniLocation* m_location;
  std::vector<std::string> m_names;
  size_t m_position = 0;
};

// A neutral-data item over one typed object (the chain has no next).
class UniNDItem : public PdmNeutralItem {
 public:
  explicit UniNDItem(xobject* object) : m_object(object) {}
  PdmNeutralItem* next() override { return nullptr; }
  const char* typeName() override;
  xobject* object() override;
  void giveBack(xobject* object) override;
  void release() override { delete this; }

 private:
  xptr<xobject> m_object;
  std::string m_typeName;
};

// Content codes of content hints.
enum : int32_t { kUniMainContent = 1, kUniSection = 5 };

class BaseUniLocation : public PdmDriver {
 public:
  BaseUniLocation(RootUniLocation* root, const char* prefix, const char* second, const char* third, uint8_t flag1,
                  uint8_t flag2);
  ~BaseUniLocation() override;

  // ---- What the derived location knows ----
  virtual std::string rootPath() = 0;
  virtual xptr<kqzcc::Document> documentOf(const std::string& objectPath) = 0;
  virtual std::string objectPath(const char* name) = 0;
  virtual std::string secondFullText() = 0;
  virtual bool isRootName(const char* name) = 0;

  // ---- Names ----
  std::string locationTextOf(const char* name);
  std::string prefix() const { return m_prefix; }
  std::string fullText(const std::string& path) const { return m_prefix + "//" + path; }
  std::string fullRootText();
  uint8_t firstFlag() const { return m_flag1; }
  uint8_t secondFlag() const { return m_flag2; }
  const std::string& secondText() const { return m_second; }
  const std::string& thirdText() const { return m_third; }
  xptr<kqzcc::ClientConnector> connector() const { return m_connector; }
  RootUniLocation* root() const { return m_root; }
  UniSysParams& sysParams() { return *m_sysParams; }
  // The file name of a document: its model name, or for an instance the
  // object name of its generic and itself ("bolt<m6>.prt").
  static std::string fileNameOf(const xstring& model, const xstring& generic);

  // ---- Items ----
  // The item of a document opened as a stream by content code; null when
  // there is none.
  PdmFileHandle* openItemStream(kqzcc::Document* document, const char* item, int32_t code);
  // Neutral-data items of a document for item paths (chains of type names).
  bool neutralItems(kqzcc::Document* document, int32_t count, PdmTextNode* const* chains, int32_t& itemCount,
                    PdmNeutralItem**& items);
  bool neutralItem(kqzcc::Document* document, PdmTextNode* chain, PdmNeutralItem*& item);

  // ---- Content hints (the map owns them) ----
  void setHints(const std::string& path, PdmContentHints* hints);
  [[nodiscard]] bool hintsOf(const std::string& path, std::string& name, int32_t& code);
  void dropHints(const std::string& path);
  int32_t dropAllHints();

  // Object path, file name and content code of a local name.
  void splitName(const char* name, std::string& path, std::string& fileName, int32_t& code);
  // The document of a local name and, for content other than the main one,
  // its item; false without a document, or without that item.
  [[nodiscard]] bool resolveName(const char* name, xptr<kqzcc::Document>& document, xptr<kqzcc::DocItemInfo>& item);
  static xptr<kqzcc::DocItemInfo> findItem(kqzcc::SeqDocItemInfo* items, const char* name,
                                           kqzcc::DocumentItemKind kind);
  xptr<kqzcc::DocItemInfo> itemOf(kqzcc::Document* document, const char* name, kqzcc::DocumentItemKind kind);
  static kqzcc::DocumentItemKind itemKindOf(int32_t code);
  static bool isMainContent(int32_t code) { return code == kUniMainContent; }
  static bool isSecondaryContent(int32_t code) { return code >= 2 && code <= 4; }

  // ---- Hand-outs ----
  char* handOutText(const std::string& text);
  template <class T>
  T** handOutArray(size_t count) {
    T** array = new T*[count == 0 ? 1 : count]();
    std::lock_guard<std::mutex> hold(m_handoutLock);
    m_handouts[array] = kArray;
    return array;
  }
  void freeResult(const void* result) override;
  size_t outstandingHandouts();

  // ---- Driver entries of every server location ----
  void reset() override {}
  bool allowedDispModes() override { return true; }
  bool hasDetailConfigs() override { return false; }
  int32_t numDetailConfigs() override { return 1; }
  bool setDetailConfig(int32_t) override { return true; }
  int32_t currentDetailConfig() override { return 0; }
  bool isVirtualFolder(const char*) override { return false; }
  bool makeDir(const char*) override { return false; }
  bool removeDir(const char*) override { return false; }
  bool deleteFile(const char*) override { return false; }
  bool quickSubclassCheck(const char*, void*) override { return false; }
  bool guaranteesType(const char*) override { return true; }
  [[nodiscard]] bool topParentName(const char* name, char*& text) override;
  [[nodiscard]] bool uiInfoText(const char* name, char*& text) override;
  [[nodiscard]] bool locationText(const char* name, char*& text) override;
  [[nodiscard]] bool localName(const char* fullName, char*& text) override;
  [[nodiscard]] bool fileVersion(const char* name, int32_t flag, int32_t& version) override;
  bool ugcTagControl(const char* name, const char* text, int32_t& result) override;
  bool ugcTagHint(const char* name, int32_t count, const char* const* texts) override;
  bool setContentHints(const char* name, PdmContentHints* hints) override;
  bool freeData(const char* name) override;
  bool openTransaction(int32_t count, PdmValue* const* values) override;
  bool testTransaction(int32_t count, PdmValue* const* values, int32_t& messageCount,
                       PdmTxnMessageHandle**& messages) override;
  [[nodiscard]] bool closeTransaction(bool commit, int32_t& messageCount, PdmTxnMessageHandle**& messages) override;

 private:
  enum Kind { kText, kArray };
  void computeNames();

  xptr<kqzcc::ClientConnector> m_connector;
  RootUniLocation* m_root;
  std::string m_prefix, m_second, m_third;
  std::unique_ptr<UniSysParams> m_sysParams;
  std::once_flag m_namesReady;
  std::string m_fullRoot, m_secondFull;
  uint8_t m_flag1, m_flag2;
  std::mutex m_hintsLock;
  std::map<std::string, PdmContentHints*> m_hints;
  std::mutex m_handoutLock;
  std::map<const void*, Kind> m_handouts;
};
