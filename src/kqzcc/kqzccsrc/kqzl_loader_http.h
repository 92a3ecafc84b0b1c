// The HTTP content loader behind the interfaces of kqzl_loader.h: the
// loader with its settings, temporary files and conflict recording, the
// downloader with its stage-1 readers and stage-2 fetch jobs, and the
// uploader with its reservations, batches and transaction.
//
// Failures are never thrown: each is a jzvc::Conflict (severity error)
// recorded once per code in the transfer's sequence, with the items it
// applies to. URLs in conflicts carry no user name or password.
//
// Threads: a loader and its transfers are used by one caller at a time;
// the fetch jobs of a download run on its pool's workers and share the
// loader's temporary names and the download's conflict sequence, both of
// which are recorded under the loader's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_os.h"
#include "basictk/baselib/ziz_stream.h"
#include "basictk/baselib/ziz_string.h"
#include "kqzcc/kqzccsrc/kqzl_loader.h"
#include "kqzcc/kqzccsrc/kqzl_multipart.h"
#include "kqzcc/kqzccsrc/kqzl_pool.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/ozvupload/ozvupload.h"

class HttpConnection;
class jzvcldHttpLoader;

// The longest line of a "URLS" entry or of an Upload2 answer.
constexpr int64_t kJzvcldMaxLine = 8192;
// The largest file an item may have: DocItem.Size is 32-bit.
constexpr int64_t kJzvcldMaxItemSize = 0x7fffffff;

// The message of a conflict code of the loader's table, or null.
const char* jzvcld_table_message(const char* code);
// A URL as it may be shown: without user name and password.
std::string jzvcld_display_url(const char* url);
// The decimal text of the number.
xstring jzvcld_int_text(int32_t number);
// The path of an item: the kind's prefix, "/" name, "/" subName, "/"
// thirdName; an unknown kind gives "".
std::string jzvcld_item_path(int32_t kind, const char* name, const char* subName, const char* thirdName);

// Whether a name part holds "/", which would move the item's path.
bool jzvcld_holds_slash(const char* part);
// One line of at most kJzvcldMaxLine bytes without its line end (LF or
// CR LF); false at the end of the input or for a longer line.
[[nodiscard]] bool jzvcld_read_line(zizIStream* in, std::string& out);

// The item a transfer's caller has made current: a name and a sub name,
// "" when absent.
class jzvcldCurrentItem {
 public:
  // False while an item is current (unless replace), or for a name holding
  // "/" (then with JZVCLD_WRONG_DATA).
  bool begin(jzvcldHttpLoader* loader, jzvc::SeqConflict* conflicts, const char* name, const char* subName,
             bool replace);
  // False when none is current.
  bool end();
  bool isSet() const { return m_set; }
  const std::string& name() const { return m_name; }
  const std::string& subName() const { return m_subName; }
  // The null text for an empty name.
  xstring nameText() const { return m_name.empty() ? xstring() : xstring(m_name.c_str()); }
  xstring subNameText() const { return m_subName.empty() ? xstring() : xstring(m_subName.c_str()); }

 private:
  std::string m_name, m_subName;
  bool m_set = false;
};

// A local file being written: a temporary file, or a target written
// through target + ".part" and put in its place when complete (a crash-safe
// replacement, so the target is the old file or the new one).
struct jzvcldLocalFile {
  jzvcldFileStream* stream = nullptr;  // owned until handed out
  std::string path;                    // the file the contents end in
  std::string partPath;                // "" when written in place
  std::shared_ptr<zizReplacement> replacement;  // the target's, when partPath is set
};

// Writes a local file's contents in large blocks (the file's own stream
// writes every piece straight through to the disk).
class jzvcldBlockWriter : public std::streambuf {
 public:
  explicit jzvcldBlockWriter(jzvcldFileStream* file);
  jzvcldBlockWriter(const jzvcldBlockWriter&) = delete;
  jzvcldBlockWriter& operator=(const jzvcldBlockWriter&) = delete;
  zizOStream& stream() { return m_out; }
  // Writes out what is held; false when any write failed.
  bool finish();
  // The file system's error of the write that failed (0 when none did).
  int error() const { return m_error; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool drain();
  zizOSHandle m_fd;
  std::vector<char> m_block;
  bool m_failed = false;
  int m_error = 0;
  zizOStream m_out;
};

// The transfers of the HTTP loader (kqzl_loader_down.cpp, kqzl_loader_up.cpp).
jzvcldDownloader* jzvcld_new_http_downloader(jzvcldHttpLoader* loader, bool byWorkspace,
                                             xptr<stringseq> preferredLocations);
jzvcldUploader* jzvcld_new_http_uploader(jzvcldHttpLoader* loader,
                                         xptr<jzvc::DictDocNamingInstruction> namingInstructions,
                                         xptr<jzvc::SeqResolution> resolutions);

class jzvcldHttpLoader : public jzvcldLoader {
 public:
  jzvcldHttpLoader(KQZLConnectionSource* source, const char* uploadInitUrl, const char* uploadTransactUrl,
                   const char* downloadUrl, const char* workspaceName, int32_t attempts, int32_t threads,
                   int32_t maxCollectionSize, const char* tempDirectory);
  ~jzvcldHttpLoader() override;

  jzvcldDownloader* newDownloader(bool byWorkspace, xptr<stringseq> preferredLocations) override;
  void releaseDownloader(jzvcldDownloader* downloader) override;
  jzvcldUploader* newUploader(xptr<jzvc::DictDocNamingInstruction> namingInstructions,
                              xptr<jzvc::SeqResolution> resolutions) override;
  void releaseUploader(jzvcldUploader* uploader) override;
  xstring tempDirectory() override;
  void setTempDirectory(const char* path) override;
  void* context() override { return m_context; }
  void setContext(void* value) override { m_context = value; }
  jzvcldTranslator* translator() override { return m_translator; }
  void setTranslator(jzvcldTranslator* translator) override { m_translator = translator; }

  // ---- Shared by the transfers ----
  // Records code with itemText (may be null) in conflicts: one conflict
  // per code, each item text once, in time that does not grow with the
  // items already recorded. Safe from any thread.
  void addConflict(jzvc::SeqConflict* conflicts, const char* code, const char* itemText);
  // The next free temporary path ("" when 10000 are used up).
  std::string nextTempName();
  // Opens path for writing (and reading when read is set): a given path
  // through its ".part" file, no path a new temporary file; both created
  // exclusively, mode 0600. False with JZVCLD_LOCAL_DISK.
  [[nodiscard]] bool openLocal(jzvc::SeqConflict* conflicts, const char* path, jzvcldCloseListener* listener,
                               bool read, jzvcldLocalFile& out);
  // Makes the written file complete: flushed, synced and, for a target,
  // renamed over it. False (the file dropped) on failure, with
  // JZVCLD_LOCAL_DISK.
  [[nodiscard]] bool commitLocal(jzvc::SeqConflict* conflicts, jzvcldLocalFile& file);
  // Closes and deletes the stream and removes what was written.
  void dropLocal(jzvcldLocalFile& file);
  // Copies in to out (out null: reads in to its end); false with
  // JZVCLD_WRONG_STREAM when either stream fails, or when expected (when 0
  // or more) is not the number of bytes that arrived. A file's contents
  // move in pieces of kFilePiece bytes.
  static constexpr int64_t kFilePiece = 1 << 18;
  [[nodiscard]] bool copyStream(jzvc::SeqConflict* conflicts, zizIStream* in, zizOStream* out, const char* itemText,
                                int64_t expected = -1, int64_t piece = 1024);
  // One exchange: a connection from the source (with the session's
  // credentials, or only when url is on the session's server); a
  // multipart Content-Type when boundary is given; a POST of length bytes
  // (body, when given, written and the response checked) or, for a
  // negative length, a GET that succeeds only with 200. Null after
  // recording JZVCLD_BAD_CONNECTION, JZVCLD_WRONG_DATA or
  // JZVCLD_CONNECTION_FAILURE.
  HttpConnection* sendRequest(const char* url, bool withCredentials, const char* boundary,
                              jzvc::SeqConflict* conflicts, int64_t length, const std::string* body);
  // Ends a POST whose body the caller wrote and checks for status 200;
  // false (connection deleted) with JZVCLD_CONNECTION_FAILURE and
  // itemText + ": " + the status text.
  [[nodiscard]] bool checkResponse(HttpConnection*& connection, jzvc::SeqConflict* conflicts, const char* itemText);
  // The value as the serializer writes it; false with JZVCLD_ZAZ_EXCEPTION.
  [[nodiscard]] bool writeXml(jzvc::SeqConflict* conflicts, xobject* value, std::string& out);
  // Reads one value (at most zazSoapReplyLimit() bytes) from in; null when
  // it is no object, with JZVCLD_ZAZ_EXCEPTION when the serializer failed
  // and JZVCLD_WRONG_DATA when the text is too long.
  xptr<xobject> readXml(jzvc::SeqConflict* conflicts, zizIStream* in);

  KQZLConnectionSource* source() const { return m_source; }
  const std::string& uploadInitUrl() const { return m_uploadInitUrl; }
  const std::string& uploadTransactUrl() const { return m_uploadTransactUrl; }
  const std::string& downloadUrl() const { return m_downloadUrl; }
  const std::string& workspaceName() const { return m_workspaceName; }
  int32_t attempts() const { return m_attempts; }
  int32_t threads() const { return m_threads; }
  int32_t maxCollectionSize() const { return m_maxCollectionSize; }
  // Exchanges of this loader that ended because a time limit passed: a
  // transfer that timed out is not tried again (a stalled server would
  // only stall again).
  void countTimeOut(const HttpConnection* connection);
  int64_t timeOuts() const { return m_timeOuts.load(); }
  // Exchanges for which the source made no connection at all (a URL it
  // refuses, such as a plain http address under an https server): asking
  // again gives the same refusal.
  int64_t refusals() const { return m_refusals.load(); }

 private:
  void emptyTempDirectoryIfUnused();
  xstring messageFor(const char* code);

  KQZLConnectionSource* m_source;
  std::string m_uploadInitUrl, m_uploadTransactUrl, m_downloadUrl, m_workspaceName;
  std::string m_tempDirectory;
  int32_t m_attempts, m_threads, m_maxCollectionSize;
  int32_t m_tempCounter = -2;
  void* m_context = nullptr;
  jzvcldTranslator* m_translator = nullptr;
  std::vector<jzvcldDownloader*> m_downloaders;
  std::vector<jzvcldUploader*> m_uploaders;
  std::atomic<int64_t> m_timeOuts{0};
  std::atomic<int64_t> m_refusals{0};
  // The conflicts addConflict made, by sequence and code, with the item
  // texts each holds. An entry keeps its sequence alive so that its address
  // is not reused; entries no transfer holds any more are dropped when a
  // transfer is released.
  struct Recorded {
    xptr<jzvc::Conflict> conflict;
    std::unordered_set<std::string> items;
  };
  struct SequenceIndex {
    xptr<jzvc::SeqConflict> sequence;
    std::unordered_map<std::string, Recorded> byCode;
  };
  std::unordered_map<const jzvc::SeqConflict*, SequenceIndex> m_recorded;
  void dropUnusedIndexes();
  std::mutex m_lock;  // temporary names, conflict sequences and their index
};
