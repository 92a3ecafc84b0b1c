// The objects behind the connector's documents, folder infos and item
// infos, and the property dictionary that several of them share.
//
// All of them are snapshots: built complete by their constructors and
// read-only afterwards, except for the texts worked out on first use
// (LongName, Identifier) and the property key list, which are filled once
// under a lock of their own. Texts are the objects' own copies; sequences,
// dictionaries and the database state are held with a counted reference.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "servertypes/jzvc/jzvc.h"

class KQZLIndexWriter;
class KQZLIndexReader;

// An object's text properties: a stringdict (may be absent) and the sorted
// list of its keys, built on first use.
class KQZLPropertyDict {
 public:
  explicit KQZLPropertyDict(stringdict* dictionary = nullptr) : m_dict(dictionary) {}
  virtual ~KQZLPropertyDict() = default;
  KQZLPropertyDict(const KQZLPropertyDict&) = delete;
  KQZLPropertyDict& operator=(const KQZLPropertyDict&) = delete;

  // The dictionary with a new reference; null when there is none.
  xptr<stringdict> dict() const;
  // Holds the new dictionary (may be null) and forgets the key list.
  void set(stringdict* dictionary);
  bool provided() const;
  // The number of distinct keys; 0 without a dictionary.
  xint size();
  // nil without a dictionary or such a key.
  xstring value(const xstring& name) const;
  // The key at a position of the sorted list; nil outside 0 .. size() - 1.
  xstring name(xint index);

  // The dictionary under the key N in the cache index: entry N (whether
  // there is one), then section N + "S" of "KEY"/"VAL" items. Both answer
  // whether the index stream is still good; a failed read keeps the pairs
  // read before the failure.
  bool write(KQZLIndexWriter& writer, const char* name);
  bool read(KQZLIndexReader& reader, const char* name);

 private:
  // Under m_lock.
  void buildKeys();

  xptr<stringdict> m_dict;
  std::mutex m_lock;
  std::vector<std::string> m_keys;  // unique, in unsigned byte order
  bool m_built = false;
};

// The base of the connector objects that are kqzcc::JZVObj: every JZVObj
// operation but Location, from its property dictionary.
class kqzccJZVObjBase_i : public virtual kqzcc::JZVObj {
 public:
  explicit kqzccJZVObjBase_i(stringdict* properties) : m_properties(properties) {}
  bool PropertiesProvided() override { return m_properties.provided(); }
  xint PropertiesSize() override { return m_properties.size(); }
  xstring getPropertyValue(const xstring& name) override { return m_properties.value(name); }
  xstring getPropertyName(xint index) override { return m_properties.name(index); }

 protected:
  ~kqzccJZVObjBase_i() override = default;
  KQZLPropertyDict& properties() { return m_properties; }

 private:
  KQZLPropertyDict m_properties;
};

// A plain JZVObj (the connector's workspace object): Location is "".
class kqzccJZVObj_i : public kqzccJZVObjBase_i {
 public:
  explicit kqzccJZVObj_i(stringdict* properties) : kqzccJZVObjBase_i(properties) {}
  xstring Location() override { return xstring(""); }

 protected:
  ~kqzccJZVObj_i() override = default;
};

class kqzccJZVFolderInfo_i : public virtual kqzcc::JZVFolderInfo, public virtual kqzccJZVObjBase_i {
 public:
  kqzccJZVFolderInfo_i(const xstring& name, const xstring& location, stringdict* properties)
      : kqzccJZVObjBase_i(properties), m_name(name), m_location(location) {}
  // "" for a nil location.
  xstring Location() override;
  xstring Name() override { return m_name; }
  // Location, "/", name; worked out once.
  xstring LongName() override;

 protected:
  ~kqzccJZVFolderInfo_i() override = default;

 private:
  xstring m_name;
  xstring m_location;
  std::mutex m_lock;
  xstring m_longName;
};

class kqzccDocument_i : public virtual kqzcc::Document, public virtual kqzccJZVObjBase_i {
 public:
  // The item-name lists may be null (getItemNames then answers new empty
  // sequences).
  kqzccDocument_i(stringdict* properties, const xstring& location, const xstring& modelName,
                  const xstring& genericName, const xstring& objID, const xstring& classType,
                  const xstring& timestamp, stringseq* ugcItems, stringseq* sectionItems,
                  stringseq* neutralItems, stringseq* secondaryItems, bool partiallyCached,
                  bool completelyCached, bool ghost);

  xstring Location() override { return m_location; }
  xstring ModelName() override { return m_modelName; }
  xstring GenericName() override { return m_genericName; }
  // generic "/" model, or the model name without a generic; worked out once.
  xstring Identifier() override;
  xstring ObjID() override { return m_objID; }
  xstring ClassType() override { return m_classType; }
  xstring Timestamp() override { return m_timestamp; }
  bool IsPartiallyCached() override { return m_partiallyCached; }
  bool IsCompletelyCached() override { return m_completelyCached; }
  bool IsGhost() override { return m_ghost; }
  bool ItemsProvided() override { return static_cast<bool>(m_items[0]); }
  // Kinds 0 to 3: the kept list itself; otherwise (or absent) a new empty one.
  xptr<stringseq> getItemNames(kqzcc::DocumentItemKind kind) override;

 protected:
  ~kqzccDocument_i() override = default;

 private:
  xstring m_location;
  xstring m_modelName;
  xstring m_genericName;
  std::mutex m_lock;
  xstring m_identifier;
  xstring m_objID;
  xstring m_classType;
  xstring m_timestamp;
  xptr<stringseq> m_items[4];
  bool m_partiallyCached;
  bool m_completelyCached;
  bool m_ghost;
};

class kqzccWSDocument_i : public virtual kqzcc::WSDocument, public virtual kqzccDocument_i {
 public:
  // The fourteen arguments of kqzccDocument_i, then the workspace fields.
  // hasInstances: 0 no, 0x80 undetermined, anything else yes. state may be null.
  kqzccWSDocument_i(stringdict* properties, const xstring& location, const xstring& modelName,
                    const xstring& genericName, const xstring& objID, const xstring& classType,
                    const xstring& timestamp, stringseq* ugcItems, stringseq* sectionItems,
                    stringseq* neutralItems, stringseq* secondaryItems, bool partiallyCached,
                    bool completelyCached, bool ghost, bool modifiable, bool isNew,
                    bool modifiedForPrivate, bool modifiedLocally, bool modifiedInWS,
                    unsigned char hasInstances, const xstring& clientTimestamp,
                    const xstring& targetFolder, jzvc::DocDatabaseState* state);

  bool IsModifiable() override { return m_modifiable; }
  bool IsNew() override { return m_new; }
  bool IsModifiedForPrivate() override { return m_modifiedForPrivate; }
  bool IsModifiedLocally() override { return m_modifiedLocally; }
  bool IsModifiedInWS() override { return m_modifiedInWS; }
  // True for every value but 0, the undetermined one too.
  bool LocallyHasInstances() override { return m_hasInstances != 0; }
  xstring ClientTimestamp() override { return m_clientTimestamp; }
  xstring TargetFolder() override { return m_targetFolder; }
  xstring BlockedBy() override;
  xstring CheckedOutTo() override;
  bool CanBeCheckedOut() override;
  bool IsUpToDate() override;

 protected:
  ~kqzccWSDocument_i() override = default;

 private:
  bool m_modifiable;
  bool m_new;
  bool m_modifiedForPrivate;
  bool m_modifiedLocally;
  bool m_modifiedInWS;
  unsigned char m_hasInstances;
  xstring m_clientTimestamp;
  xstring m_targetFolder;
  xptr<jzvc::DocDatabaseState> m_state;
};

class kqzccDocItemInfo_i : public virtual kqzcc::DocItemInfo {
 public:
  kqzccDocItemInfo_i(const xstring& itemName, kqzcc::DocumentItemKind kind, bool cached, bool saved,
                     xint size, const xstring& timeStamp, const xstring& clientTimeStamp)
      : m_itemName(itemName), m_kind(kind), m_cached(cached), m_saved(saved), m_size(size),
        m_timeStamp(timeStamp), m_clientTimeStamp(clientTimeStamp) {}
  xstring ItemName() override { return m_itemName; }
  kqzcc::DocumentItemKind ItemKind() override { return m_kind; }
  bool IsCached() override { return m_cached; }
  bool IsSaved() override { return m_saved; }
  xint Size() override { return m_size; }
  xstring TimeStamp() override { return m_timeStamp; }
  xstring ClientTimeStamp() override { return m_clientTimeStamp; }

 protected:
  ~kqzccDocItemInfo_i() override = default;

 private:
  xstring m_itemName;
  kqzcc::DocumentItemKind m_kind;
  bool m_cached;
  bool m_saved;
  xint m_size;
  xstring m_timeStamp;
  xstring m_clientTimeStamp;
};
