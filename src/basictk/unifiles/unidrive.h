// Drives and universal names.
//
// A universal name is a drive name, a colon and the drive-local name
// ("mem://a/b.txt": drive "mem", local name "//a/b.txt"). Every drive is an
// object of a class derived from uniDrive, entered in one process-wide
// registry; an operation on a universal name finds the drive that claims the
// name and calls one virtual operation of it with the local name.
//
// Writing a drive: derive from uniDrive, pass the bare drive name to the
// constructor, override what the drive offers (openFile and openFolder at
// least), and register the object with uni_register_drive. The registry
// never owns a drive: remove it (uni_remove_drive) before destroying it.
// Each operation below states the base behaviour; an override keeps the
// meaning of the arguments and of the bool answer (true = done / yes).
//
// Drives hand out streams (uniStream) and folder listings (uniListingBase);
// the caller owns what it gets and deletes it.
//
// Registration, removal, look-up and the walks over all drives take one
// registry lock, so drives may be registered and removed on one thread while
// others resolve names. A drive found by a look-up must stay alive while its
// caller uses it: remove a drive before destroying it, once no other thread
// works through it.
#pragma once

#include <cstdint>
#include <vector>

#include "basictk/baselib/ds.h"
#include "basictk/baselib/ziz_error.h"
#include "basictk/baselib/ziz_string.h"

class uniListingBase;
class uniListing;
class uniStream;
class uniDetailConfig;
class uniDetailColumn;

// Open-mode bits of streams and files.
enum : int32_t {
  kUniRead = 1,
  kUniWrite = 2,  // write or create
};

// Word lists of the transaction and neutral-data operations: the drive
// decides what the words mean (numbers or pointers to its own records).
typedef std::vector<uintptr_t> uniWordList;

// A message of a closed or tested transaction, made by the drive; the
// caller deletes it (uni_txn_msg_free).
class uniTxnMessage {
 public:
  virtual ~uniTxnMessage() = default;
  virtual int32_t kind() const = 0;     // 0..3, the drive's message kinds
  virtual intptr_t value1() const = 0;  // the drive's two further values
  virtual intptr_t value2() const = 0;
};

// Content hints handed to a drive (uni_set_content_hints).
struct uniContentHints {
  const char* model;  // model name, may be null
  int32_t kind;       // content kind
  int32_t retrieval;  // retrieval mode bits
};

class uniDrive {
 public:
  // The prefix becomes name + ":"; no detail configuration is current.
  explicit uniDrive(const char* name);
  uniDrive(const uniDrive&) = delete;
  uniDrive& operator=(const uniDrive&) = delete;

  // Called by uni_reset_drives / uni_shutdown_drives; nothing here.
  virtual void reset();
  virtual ~uniDrive();

  // ---- Names. Every `name` is a drive-local name. ----
  // set 1: null; else a new uniListing with the one folder "//".
  virtual uniListingBase* topLevelFolders(int32_t flags, int32_t set);
  // The first top-level folder the name begins with (byte prefix).
  virtual bool topParentName(const char* name, zizCSBuf& parent);
  // false here: no shortcut for the top-level folder.
  virtual bool shortcutInfo(int32_t flags, const char* folder, zizCSBuf& label, zizCSBuf& target);
  // Splits the universal name at its first colon (both parts non-empty);
  // true with the local part when the first part + ":" is the prefix.
  virtual bool claimName(const char* universal, zizCSBuf& local);
  // Prefix + name when the name starts with its top parent, else prefix +
  // parent + name; false without a top parent.
  virtual bool universalName(const char* name, zizCSBuf& universal);
  virtual bool copyName(const char* name, zizCSBuf& out);  // copies; true

  // ---- Files and folders ----
  virtual uniStream* openFile(const char* name, int32_t mode);  // null here
  // A listing opened on the folder (pattern null or empty: every name); null here.
  virtual uniListingBase* openFolder(const char* name, const char* pattern, int32_t value);
  virtual bool isFolder(const char* name);  // openFolder succeeds
  virtual bool isVirtualFolder(const char* name);
  virtual bool makeDir(const char* name);
  virtual bool moveDir(const char* name, const char* newLast);
  virtual bool removeDir(const char* name);
  virtual bool deleteFile(const char* name);
  // Mode bits: 1 "execute", 2 "write"; 8, 16 and 32 ask whether making,
  // moving and removing folders are offered. true here.
  virtual bool access(const char* name, int32_t mode);
  // Three times in seconds since 1970.
  virtual bool fileTimes(const char* name, int64_t times[3]);
  virtual bool fileSize(const char* name, int64_t& size);
  // Only top-level folders: the name, icon "unidrive", label "<universal> Location".
  virtual bool uiInfo(const char* name, zizCSBuf& outName, zizCSBuf& icon, zizWSBuf& label);

  // ---- Detail views ----
  virtual bool allowsDetailView();
  virtual bool hasDetailConfigs();
  virtual int32_t detailConfigCount();
  // The drive's configurations (detailConfigCount of them), owned by the drive.
  virtual uniDetailConfig** detailConfigs();
  virtual bool setDetailConfig(const char* configName);
  virtual int32_t currentDetailConfig();

  // ---- Versions ----
  virtual bool supportsVersions();
  // Mode 0: the name's own version (1 for none); 2: the next free; any
  // other: the highest found (versions are a last extension of digits).
  virtual bool fileVersion(const char* name, int32_t mode, int32_t& version);

  // ---- Data-file and server hooks (no-ops here) ----
  virtual bool ugcTagControl(const char* name, zizCSBuf& text, int32_t& result);
  virtual bool ugcTagHint(const char* name, const std::vector<zizCSBuf>& hints);
  virtual bool setContentHints(const char* name, const uniContentHints& hints);
  virtual bool freeData(const char* name);
  virtual bool openTransaction(uniWordList items);
  virtual bool testTransaction(uniWordList items, uniWordList& results);
  // messages: uniTxnMessage pointers the caller frees.
  virtual bool closeTransaction(bool commit, uniWordList& messages);
  virtual bool transactionOwner(const char* unused, zizCSBuf& owner);
  virtual bool getNeutralData(const char* name, uniWordList keys, uniWordList& data);
  virtual bool putNeutralData(const char* name, uniWordList data);
  virtual bool quickSubclassCheck(const char* name, void* kind);
  virtual bool librarySearch(const char* name, const char* object, const char* kind,
                             zizCSBuf& found);
  virtual bool propertiesURL(const char* name, zizCSBuf& url);
  virtual bool guaranteesType(const char* name);
  virtual bool usesInstIndex(const char* name);
  virtual bool isTransient(const char* name);

  const zizCSBuf& prefix() const { return m_prefix; }

 protected:
  zizCSBuf m_prefix;
  int32_t m_currentDetail = -1;
};

// ---- Registry ----
int32_t uni_register_drive(uniDrive* drive);  // the drive's new number (from 1)
uniDrive* uni_remove_drive(int32_t number);   // null for an unknown number
// The first registered drive whose prefix the name starts with and whose
// claimName accepts it; local receives the drive-local name.
uniDrive* uni_find_drive(const char* name, zizCSBuf& local);
uniDrive* uni_drive_of(const char* name);
void uni_reset_drives();
void uni_shutdown_drives();  // the same walk: reset of every drive
uniStream* uni_open_stream(const char* name, int32_t mode);
uniListingBase* uni_open_folder(const char* name, const char* pattern, int32_t value);
// The universal names of every drive's top-level folders; null when no
// drive gave a listing. The caller deletes the result.
uniListing* uni_collect_top_folders(int32_t flags, int32_t set);
int32_t uni_collect_shortcuts(int32_t flags, std::vector<zizCSBuf>& labels,
                              std::vector<zizCSBuf>& targets, std::vector<zizCSBuf>& names);

// ---- Listings ----
// A folder listing. next() ends with an empty name (not with false).
class uniListingBase : public zizObject {
 public:
  uniListingBase() = default;
  uniListingBase(const uniListingBase&) = delete;
  uniListingBase& operator=(const uniListingBase&) = delete;
  virtual ~uniListingBase();  // closeIfOpen (calls close of the base only)

  virtual bool rewind() = 0;
  virtual bool next(zizCSBuf& name, uint8_t& folder) = 0;
  virtual bool entryInfo(const char* name, int32_t index, int32_t column, zizWSBuf& text);
  virtual void close();  // clears the open flag

  void open(const char* folder, const char* pattern, int32_t value);
  bool matches(const char* name) const;  // wildcard; empty pattern matches all
  void closeIfOpen();

  bool isOpen() const { return m_open != 0; }
  int32_t value() const { return m_value; }
  const zizCSBuf& folder() const { return m_folder; }
  const zizCSBuf& pattern() const { return m_pattern; }

 protected:
  uint8_t m_open = 0;
  int32_t m_value = 0;
  zizCSBuf m_folder;
  zizCSBuf m_pattern;
};

// A listing held in memory, in insertion order.
class uniListing : public uniListingBase {
 public:
  uniListing() = default;
  ~uniListing() override;

  bool rewind() override;
  bool next(zizCSBuf& name, uint8_t& folder) override;
  void close() override;  // entries emptied

  void reset(const char* folder, const char* pattern, int32_t value);  // open, index 0
  void addFile(const char* name);    // only when matches(name)
  void addFolder(const char* name);
  int32_t count() const { return static_cast<int32_t>(m_entries.size()); }

 private:
  struct Entry {
    zizCSBuf name;
    uint8_t folder;
  };
  std::vector<Entry> m_entries;
  int32_t m_index = 0;
};

// ---- Streams ----
// A stream handed out by a drive. Positions are 64-bit; seek(-1) moves to
// the end.
class uniStream : public zizObject {
 public:
  uniStream() = default;
  uniStream(const uniStream&) = delete;
  uniStream& operator=(const uniStream&) = delete;
  virtual ~uniStream();  // closeIfOpen (the base close only; subclasses close themselves)

  virtual bool read(void* buffer, int64_t length, int64_t& count) = 0;
  virtual bool peek(void* buffer, int64_t length, int64_t& count);  // tell, read, seek back
  virtual bool write(const void* buffer, int64_t length) = 0;
  virtual bool tell(int64_t& position) = 0;
  virtual bool seek(int64_t position) = 0;
  // origin 0 start, 1 current, 2 end; any other fails.
  virtual bool seekFrom(int32_t origin, int64_t offset);
  virtual void close();  // clears the open flag

  void setOpened(const char* name, int32_t mode);
  void closeIfOpen();
  bool isOpen() const { return m_open != 0; }
  int32_t mode() const { return m_mode; }
  const zizCSBuf& streamName() const { return m_name; }

 protected:
  uint8_t m_open = 0;
  int32_t m_mode = 0;
  zizCSBuf m_name;
};

// Forwards the data operations to an owned inner stream. Calling a data
// operation on a closed forwarding stream is a caller error.
class uniForwardStream : public uniStream {
 public:
  uniForwardStream() = default;
  ~uniForwardStream() override;

  bool read(void* buffer, int64_t length, int64_t& count) override;
  bool peek(void* buffer, int64_t length, int64_t& count) override;
  bool write(const void* buffer, int64_t length) override;
  bool tell(int64_t& position) override;
  bool seek(int64_t position) override;
  bool seekFrom(int32_t origin, int64_t offset) override;
  void close() override;  // deletes the inner stream

  void attach(uniStream* inner, const char* name, int32_t mode);  // takes ownership
  uniStream* inner() const { return m_inner; }

 private:
  uniStream* m_inner = nullptr;
};

// ---- Detail views: descriptions a drive owns ----
class uniDetailColumn {
 public:
  virtual ~uniDetailColumn() = default;
  virtual zizCSBuf name() = 0;
  virtual zizWSBuf title() = 0;
  virtual int32_t secondValue() = 0;  // the dialog's two column values
  virtual int32_t firstValue() = 0;
};

class uniDetailConfig {
 public:
  virtual ~uniDetailConfig() = default;
  virtual zizCSBuf name() = 0;
  virtual zizWSBuf title() = 0;
  virtual uniDetailColumn** columns() = 0;  // columnCount of them, owned by the configuration
  virtual int32_t columnCount() = 0;
};

// ---- The "redirect" drive ----
// Opens a file by its last path component through the universal name the
// map gives for it.
class uniRedirectDrive : public uniDrive {
 public:
  uniRedirectDrive();
  ~uniRedirectDrive() override;
  uniStream* openFile(const char* name, int32_t mode) override;

 private:
  dsDataMap m_map;  // zizCSBuf* file name -> zizCSBuf* universal target; nothing fills it
};

int32_t uni_register_redirect_drive();  // the drive is made on first use
