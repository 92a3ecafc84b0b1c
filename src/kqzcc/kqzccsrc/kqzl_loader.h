// The content loader's interfaces: the loader (a factory of downloaders and
// uploaders per server session), the downloader (the two-stage download of
// document contents) and the uploader (batched upload and its transaction).
//
// The connector, its Reader, Saver and transfer actions talk to a loader
// only through these classes. The HTTP loader (kqzl_loader_http.h) and the
// imitation database's loader implement them; the slot order below is the
// order both follow.
//
// Who owns what: the loader owns every downloader and uploader it hands
// out until they are given back through releaseDownloader or
// releaseUploader; streams handed out belong to the caller, who closes and
// deletes them. Nothing throws; failures are conflicts in the Result that
// runFetch or run returns.
#pragma once

#include <cstdint>

#include "basictk/baselib/ziz_stream.h"
#include "zaz/cipstd/xseq.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xstring.h"

namespace jzvc {
class Result;
class DictDocNamingInstruction;
class SeqResolution;
}  // namespace jzvc

// Kinds of requested items; the value selects the prefix of the item path.
enum jzvcldItemKind : int32_t {
  jzvcldKindUG = 0,   // "/UG"
  jzvcldKindUGS = 1,  // "/UGS"
  jzvcldKindND = 2,   // "/ND"
  jzvcldKindSC = 3,   // "/SC"
};

// Told when a stream it was given to is closed (or destroyed while open).
class jzvcldCloseListener {
 public:
  virtual void closed(zizDevice* stream) = 0;

 protected:
  ~jzvcldCloseListener() = default;
};

// Gives the message of a conflict code, or the null text for a code it does
// not know (the loader's own table is used then).
class jzvcldTranslator {
 public:
  virtual xstring translate(const char* code) = 0;

 protected:
  ~jzvcldTranslator() = default;
};

// A binary file stream that tells its close listener when it is closed,
// before the file itself closes; a stream destroyed while open tells it
// too. The listener is told once.
class jzvcldFileStream : public zizFileDevice {
 public:
  explicit jzvcldFileStream(jzvcldCloseListener* listener) : m_listener(listener) {}
  ~jzvcldFileStream() override;
  bool closeResource() override;
  void setListener(jzvcldCloseListener* listener) { m_listener = listener; }

 private:
  void tellListener();
  jzvcldCloseListener* m_listener;
};

// The operations every transfer object offers besides its own.
class jzvcldTransfer {
 public:
  // The share of the transfer done (the HTTP loader: 0.0).
  virtual double progress() { return 0.0; }
  // Whether the object can still be used (the HTTP loader: true).
  virtual bool isUsable() { return true; }
  // Further information for the owner (the HTTP loader: none).
  virtual xptr<xobject> details() { return xptr<xobject>(); }

 protected:
  ~jzvcldTransfer() = default;
};

class jzvcldDownloader : public jzvcldTransfer {
 public:
  // 1: deletes the queued items, the readers, and releases the references.
  virtual ~jzvcldDownloader() = default;
  // 2: records objectId for the joined name ("name" or "name/subName");
  // false without an identifier table or when the name is registered
  // with another identifier.
  virtual bool registerName(const char* objectId, const char* name, const char* subName) = 0;
  // 3: makes the item current; false while one is current (and the
  // fetch has not run) or, with an identifier table, for a name not
  // registered ("JZVCLD_NO_REG_ID").
  virtual bool beginItem(const char* name, const char* subName) = 0;
  // 4: clears the current item; false after the fetch or with none current.
  virtual bool endItem() = 0;
  // 5, 6: the current names; null when empty or after the fetch.
  virtual xstring currentName() = 0;
  virtual xstring currentSubName() = 0;
  // 7: the identifier registered for the joined name, or null.
  virtual xstring lookupId(const char* name, const char* subName) = 0;
  // 8: announces that the current item (thirdName, kind) will be opened
  // as a stream, in announcement order.
  virtual bool queueOpen(const char* thirdName, int32_t kind) = 0;
  // 9: the current item's contents as an open binary stream with the
  // listener (the caller owns it), or null.
  virtual zizFileDevice* openItem(const char* thirdName, int32_t kind, jzvcldCloseListener* listener) = 0;
  // 10: queues the current item (thirdName, kind) to be fetched into the
  // file target by runFetch.
  virtual bool queueFetch(const char* thirdName, int32_t kind, const char* target) = 0;
  // 11 to 13: the first announced item, if any (kind -1 when none).
  virtual bool hasQueuedOpen() = 0;
  virtual xstring nextQueuedThirdName() = 0;
  virtual int32_t nextQueuedKind() = 0;
  // 14 to 16: jzvcldTransfer.
  // 17: fetches every queued item once; the Result carries the
  // download's conflicts (TransactionCount -1). A second call gives null.
  virtual xptr<jzvc::Result> runFetch() = 0;
};

class jzvcldUploader : public jzvcldTransfer {
 public:
  // 1: deletes the items and releases the references.
  virtual ~jzvcldUploader() = default;
  // 2: makes the item current; false while one is current.
  virtual bool beginItem(const char* name, const char* subName) = 0;
  // 3: clears the current item; false with none current.
  virtual bool endItem() = 0;
  // 4, 5: the current names; null when empty.
  virtual xstring currentName() = 0;
  virtual xstring currentSubName() = 0;
  // 6: adds an item of the current names; its contents are written by the
  // caller into the returned binary stream (the caller owns it; null when
  // the file cannot be opened).
  virtual zizFileDevice* addItem(const char* thirdName, int32_t kind, jzvcldCloseListener* listener) = 0;
  // 7: adds an item whose contents are the existing file path; false (and
  // nothing added) when it does not exist.
  virtual bool addFile(const char* thirdName, int32_t kind, const char* path) = 0;
  // 8, 9 and 11: jzvcldTransfer.
  // 10: sends everything; never null.
  virtual xptr<jzvc::Result> run() = 0;
};

class jzvcldLoader {
 public:
  // 1: a new downloader, or null while no temporary directory is set.
  // byWorkspace false: requests carry an identifier table instead of the
  // workspace name.
  virtual jzvcldDownloader* newDownloader(bool byWorkspace, xptr<stringseq> preferredLocations) = 0;
  // 2: deletes a downloader this loader made (others are ignored).
  virtual void releaseDownloader(jzvcldDownloader* downloader) = 0;
  // 3: a new uploader, or null while no temporary directory is set.
  virtual jzvcldUploader* newUploader(xptr<jzvc::DictDocNamingInstruction> namingInstructions,
                                      xptr<jzvc::SeqResolution> resolutions) = 0;
  // 4: deletes an uploader this loader made (others are ignored).
  virtual void releaseUploader(jzvcldUploader* uploader) = 0;
  // 5: the deleting destructor.
  virtual ~jzvcldLoader() = default;
  // 6, 7: the directory of temporary files; set once (a later or null
  // path is ignored).
  virtual xstring tempDirectory() = 0;
  virtual void setTempDirectory(const char* path) = 0;
  // 8, 9: an opaque value of the owner's.
  virtual void* context() = 0;
  virtual void setContext(void* value) = 0;
  // 10, 11: the translator of conflict messages (not owned), or null.
  virtual jzvcldTranslator* translator() = 0;
  virtual void setTranslator(jzvcldTranslator* translator) = 0;
};

class KQZLConnectionSource;

// The HTTP content loader over a connection source (not owned; it must
// outlive the loader). Null command URLs become ""; attempts is how often
// a URL is fetched and how many passes an upload makes; threads the
// workers of each download (at least one is used); maxCollectionSize
// below 1 is stored as 1. The caller owns the loader.
jzvcldLoader* jzvcld_create_loader(KQZLConnectionSource* source, const char* uploadInitUrl,
                                   const char* uploadTransactUrl, const char* downloadUrl,
                                   const char* workspaceName, int32_t attempts, int32_t threads,
                                   int32_t maxCollectionSize, const char* tempDirectory);
