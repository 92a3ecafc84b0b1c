// The workspace location (drive "ozvws:"): the user's server workspace as
// one flat folder of its documents, and the listing columns that the
// common-space location shares.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "unidriver/unisrc/uni_baseloc.h"

// One listing column: its number as identifier, a title, and the two
// numbers of the layer's column information (10 and 991).
class UniDetailColumn : public PdmColumnHandle {
 public:
  UniDetailColumn(int32_t index, const char* title) : m_id(std::to_string(index)), m_title(title) {}
  void release() override { delete this; }
  const char* identifier() override { return m_id.c_str(); }
  const char* title() override { return m_title.c_str(); }
  int32_t firstNumber() override { return 10; }
  int32_t secondNumber() override { return 991; }

 private:
  std::string m_id;
  std::string m_title;
};

// The five listing columns of a server drive; owned by its location.
class UniDetailConfig : public PdmDetailConfigHandle {
 public:
  enum Kind { kWorkspace, kCommonSpace };
  UniDetailConfig(BaseUniLocation* location, Kind kind) : m_location(location), m_kind(kind) {}
  void release() override {}  // the location deletes it
  const char* name() override;
  const char* secondName() override { return ""; }
  int32_t columnCount() override { return 5; }
  PdmColumnHandle** columns() override;  // five new columns in a handed-out array
  // The text of one column for a listed object; false outside 0..4.
  [[nodiscard]] bool cellValue(kqzcc::JZVObj* object, int32_t column, xstring& text);

 private:
  BaseUniLocation* m_location;
  Kind m_kind;
};

// An open listing of server objects with the location's columns. The two
// drives differ in what they load and how an entry is named; a name that
// cannot be opened as itself is left out.
class UniObjectListing : public PdmFolderHandle {
 public:
  UniObjectListing(BaseUniLocation* location, UniDetailConfig* config, std::string folder, bool include)
      : m_location(location), m_config(config), m_folder(std::move(folder)), m_include(include) {}
  bool rewind() override;  // loads
  bool next(char*& name, uint8_t& folder) override;
  bool entryInfo(const char* entry, int32_t index, int32_t column, char*& text) override;
  void release() override { delete this; }
  xptr<kqzcc::JZVObj> elementAt(int32_t index);

 protected:
  // The objects of the folder; false when it cannot be listed.
  virtual bool load(std::vector<xptr<kqzcc::JZVObj>>& objects) = 0;
  // An entry's name (empty for none) and whether it is a folder.
  virtual std::string nameOf(kqzcc::JZVObj* object, uint8_t& folder) = 0;

  BaseUniLocation* m_location;
  UniDetailConfig* m_config;
  std::string m_folder;
  bool m_include;

 private:
  bool m_started = false;
  size_t m_position = 0;
  std::vector<xptr<kqzcc::JZVObj>> m_list;
};

class WSUniLocation;

// A listing of the workspace root: its documents.
class WSUniListing : public UniObjectListing {
 public:
  WSUniListing(WSUniLocation* location, const char* folder, bool include);

 protected:
  bool load(std::vector<xptr<kqzcc::JZVObj>>& objects) override;
  std::string nameOf(kqzcc::JZVObj* object, uint8_t& folder) override;
};

class WSUniLocation : public BaseUniLocation {
 public:
  WSUniLocation(RootUniLocation* root, const char* basePath, const char* secondBase, uint8_t flag1, uint8_t flag2);
  ~WSUniLocation() override;

  // ---- Own operations ----
  // The workspace document of that name, or null.
  virtual xptr<kqzcc::WSDocument> findDocument(const char* name, bool withProperties);
  virtual bool isInOpenTransaction(const char* name);
  // The first node from the end of a chain whose type may be written (its
  // item name in item); null when none.
  virtual PdmListNode* findAccepted(PdmListNode* chain, std::string& item);
  virtual bool saveObject(const char* documentName, xobject* value, const char* itemName);
  virtual bool resolve(const char* name, bool withProperties, xptr<kqzcc::Document>& object,
                       xptr<kqzcc::WSDocument>& document);
  UniDetailConfig* detailConfig() { return m_config.get(); }
  const std::string& workspaceName() const { return m_wsName; }

  // ---- Location base ----
  std::string rootPath() override;
  xptr<kqzcc::Document> documentOf(const std::string& objectPath) override;
  std::string objectPath(const char* name) override;
  std::string secondFullText() override;
  bool isRootName(const char* name) override;

  // ---- Driver entries ----
  PdmFolderHandle* openFolderListing(const char* folder, const char* pattern, int32_t kind) override;
  PdmFolderHandle* openTopListing(int32_t flags, int32_t mode) override;
  PdmFileHandle* openFile(const char* name, int32_t mode) override;
  PdmDetailConfigHandle** detailConfigs() override;
  bool access(const char* name, int32_t mode) override;
  [[nodiscard]] bool fileTime(const char* name, int64_t& t1, int64_t& t2, int64_t& t3) override;
  [[nodiscard]] bool fileSize(const char* name, int64_t& size) override;
  bool transactionOwner(const char* name, char*& text) override;
  bool getNeutralData(const char* name, int32_t count, PdmTextNode* const* chains, int32_t& itemCount,
                      PdmNeutralItem**& items) override;
  bool putNeutralData(const char* name, int32_t count, PdmListNode* const* chains) override;
  bool librarySearch(const char* name, const char* object, const char* kind, char*& text) override;
  bool propertiesURL(const char* name, char*& text) override;
  void release() override { delete this; }

 private:
  std::string m_wsName;
  std::unique_ptr<UniDetailConfig> m_config;
};

// Helpers both server locations use.
namespace uniloc {
// "/" and "\" characters only (the empty text too); false for null.
bool separatorsOnly(const char* text);
// The time text of a server time in milliseconds as seconds; false for a
// text that is not one.
[[nodiscard]] bool timeOf(const xstring& milliseconds, int64_t& seconds);
// The size an object reports ("Size"); false when it has none.
[[nodiscard]] bool sizeOf(kqzcc::JZVObj* object, int64_t& size);
}  // namespace uniloc
