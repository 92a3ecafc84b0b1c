// The HTTP downloader: stage 1 posts the download request and reads the
// multipart answer ("FILE" entries carry contents, "URLS" entries name a
// URL to fetch, "CONFLICTS" the server's conflicts); stage 2 fetches the
// URLs on the response's worker pool. Contents are written beside their
// target and renamed over it only when complete.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzl_loader_http.h"

namespace {

struct Item {
  std::string name, subName, thirdName;
  int32_t kind = 0;
  std::string target;
  std::string path() const { return jzvcld_item_path(kind, name.c_str(), subName.c_str(), thirdName.c_str()); }
  bool sameAs(const Item& o) const {
    return name == o.name && subName == o.subName && thirdName == o.thirdName && kind == o.kind;
  }
};

std::string joined(const char* name, const char* subName) {
  std::string j = name ? name : "";
  if (subName && *subName) j += std::string("/") + subName;
  return j;
}

// An entry serves an item when its name is the item's path followed by
// "/" and a type, or the path alone (which then has no type). Name parts
// never hold "/", so "/UGS/a//b" does not take "/UGS/a//bc/FILE".
bool entryServes(const std::string& entry, const std::string& path) {
  if (entry.compare(0, path.size(), path) != 0) return false;
  if (entry.size() == path.size()) return true;
  return entry[path.size()] == '/' && entry.find('/', path.size() + 1) == std::string::npos;
}

// One URL of a "URLS" entry, fetched on a pool worker.
class FetchJob : public DownloadJob {
 public:
  FetchJob(jzvcldHttpLoader* loader, std::string url, xptr<jzvc::SeqConflict> conflicts, std::string target,
           std::string itemText, jzvcldCloseListener* listener, bool readBack)
      : m_loader(loader),
        m_url(std::move(url)),
        m_conflicts(std::move(conflicts)),
        m_target(std::move(target)),
        m_itemText(std::move(itemText)),
        m_listener(listener),
        m_readBack(readBack) {}
  ~FetchJob() override {
    if (m_result.stream) m_loader->dropLocal(m_result);
  }

  void run() override {
    if (m_result.stream) return;
    bool enabled = true;
    for (int32_t attempt = 0; attempt < m_loader->attempts() && enabled; ++attempt) {
      HttpConnection* c = m_loader->sendRequest(m_url.c_str(), false, nullptr, m_conflicts.get(), -1, nullptr);
      if (!c) {
        // No connection, or a refused GET: asking again changes nothing.
        enabled = false;
        break;
      }
      jzvcldLocalFile file;
      if (m_loader->openLocal(m_conflicts.get(), m_target.empty() ? nullptr : m_target.c_str(), m_listener,
                              m_readBack, file)) {
        int64_t length = -1;
        if (c->response().lengthGiven) c->response().entity.contentLength.get(length);
        jzvcldBlockWriter writer(file.stream);
        bool copied = m_loader->copyStream(m_conflicts.get(), c->inputStream(), &writer.stream(),
                                           m_itemText.c_str(), length, jzvcldHttpLoader::kFilePiece) &&
                      writer.finish() && m_loader->commitLocal(m_conflicts.get(), file);
        if (copied) {
          if (m_readBack && file.partPath.empty()) file.stream->seek(0);
          m_result = file;
        } else if (file.stream) {
          m_loader->dropLocal(file);
        }
      }
      // A server that let a time limit pass would only do it again.
      const bool timedOut = c->timedOut();
      m_loader->countTimeOut(c);
      delete c;
      if (m_result.stream || timedOut) break;
    }
  }

  void finish() override {
    if (m_result.stream) {
      m_result.stream->close();
      delete m_result.stream;
      m_result = jzvcldLocalFile();
      return;
    }
    m_loader->addConflict(m_conflicts.get(), kqzcc::JZVCLD_DOWN1_FAILED, m_itemText.c_str());
  }

 private:
  jzvcldHttpLoader* m_loader;
  std::string m_url;
  xptr<jzvc::SeqConflict> m_conflicts;
  std::string m_target;
  std::string m_itemText;
  jzvcldCloseListener* m_listener;
  bool m_readBack;
  jzvcldLocalFile m_result;
};

// One stage-1 exchange, sent when its first entry is asked for.
class ResponseReader {
 public:
  ResponseReader(jzvcldHttpLoader* loader, xptr<jzvc::SeqConflict> conflicts, xptr<stringseq> preferred,
                 xptr<ozvupload::NameToIDTable> idTable)
      : m_loader(loader),
        m_conflicts(std::move(conflicts)),
        m_items(stringseq::create()),
        m_preferred(std::move(preferred)),
        m_idTable(std::move(idTable)),
        m_pool(loader->threads()) {}
  // Members go in reverse order: the pool's workers stop first, then the
  // entries go, then the exchange they read.
  ~ResponseReader() = default;

  void addItem(const std::string& path) { m_items->append(xstring(path.c_str())); }
  DownloadWorkerPool& pool() { return m_pool; }

  // The next entry that names an item, or null at the end; "CONFLICTS"
  // entries go into the download's conflicts on the way.
  const char* nextEntryName() {
    if (!m_sent) send();
    while (m_ok && m_entries) {
      m_entryName = "???";
      if (!m_entries->next()) return nullptr;
      const char* name = m_entries->entryName();
      if (!name) continue;
      if (strcasecmp(name, "COLLECTED") == 0) continue;
      if (strcasecmp(name, "CONFLICTS") == 0) {
        takeConflicts();
        continue;
      }
      m_entryName = name;
      return m_entryName.c_str();
    }
    return nullptr;
  }

  // The current entry's contents: a "FILE" entry into a new local file
  // (target, or a temporary file when none) that is answered (positioned at
  // its start when readBack); a "URLS" entry queues a fetch job and answers
  // null; anything else is JZVCLD_DOWN1_FAILED.
  jzvcldFileStream* takeEntry(const char* target, jzvcldCloseListener* listener, bool readBack) {
    if (!m_ok || !m_entries || m_entries->isNotReady()) return nullptr;
    jzvc::SeqConflict* conflicts = m_conflicts.get();
    const char* entry = m_entryName.c_str();
    size_t fifth = std::string::npos;
    for (int n = 0, at = -1; n < 5; ++n) {
      size_t next = m_entryName.find('/', static_cast<size_t>(at + 1));
      if (next == std::string::npos) break;
      at = static_cast<int>(next);
      if (n == 4) fifth = next;
    }
    std::string type = fifth == std::string::npos ? std::string() : m_entryName.substr(fifth + 1);
    zizIStream* body = m_entries->entryStream();
    if (body && type == "FILE") {
      jzvcldLocalFile file;
      if (m_loader->openLocal(conflicts, target, listener, readBack, file)) {
        jzvcldBlockWriter writer(file.stream);
        if (!m_entries->copyEntry(writer.stream()) || !writer.finish()) {
          // A disk that is full is the cause, not the transfer.
          if (writer.error() != 0) {
            std::string why = std::strerror(writer.error());
            if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
            zizReasonSet("%s writing %s", why.c_str(), file.path.c_str());
          }
          m_loader->addConflict(conflicts, kqzcc::JZVCLD_WRONG_STREAM, entry);
          m_loader->dropLocal(file);
        } else if (m_loader->commitLocal(conflicts, file)) {
          if (readBack && file.partPath.empty()) file.stream->seek(0);
          return file.stream;
        }
      }
    } else if (body && type == "URLS") {
      std::string url;
      if (jzvcld_read_line(body, url) && strncasecmp(url.c_str(), "http:", 5) == 0) {
        m_pool.addJob(new FetchJob(m_loader, url, m_conflicts, target ? target : "", m_entryName, listener, readBack));
        return nullptr;
      }
    }
    m_loader->addConflict(conflicts, kqzcc::JZVCLD_DOWN1_FAILED, entry);
    return nullptr;
  }

 private:
  void send() {
    m_sent = true;
    if (m_items->count() == 0 || !m_ok) return;
    xptr<ozvupload::DownloadRequest> request(new ozvupload::DownloadRequest_i(
        m_idTable ? nullptr : m_loader->workspaceName().c_str(), m_idTable, m_preferred, m_items, false,
        m_loader->maxCollectionSize(), xptr<jzvc::SeqResolution>()));
    std::string xml;
    if (!m_loader->writeXml(m_conflicts.get(), request.get(), xml)) {
      m_ok = false;
      return;
    }
    m_connection.reset(m_loader->sendRequest(m_loader->downloadUrl().c_str(), true, nullptr, m_conflicts.get(),
                                             static_cast<int64_t>(xml.size()), &xml));
    if (!m_connection) {
      m_ok = false;
      return;
    }
    m_entries.reset(mpOpenResponseReader(m_connection.get()));
    m_ok = m_entries->ok();
  }

  void takeConflicts() {
    xptr<xobject> value = m_loader->readXml(m_conflicts.get(), m_entries->entryStream());
    jzvc::Result* result = value ? jzvc::Result::_cast(value.get()) : nullptr;
    if (!result) {
      m_loader->addConflict(m_conflicts.get(), kqzcc::JZVCLD_WRONG_DATA_DOWN, "CONFLICTS");
      return;
    }
    xptr<jzvc::SeqConflict> failures = result->Failures();
    for (xint i = 0; failures && i < failures->getarraysize(); ++i) m_conflicts->append(failures->get(i));
  }

  jzvcldHttpLoader* m_loader;
  xptr<jzvc::SeqConflict> m_conflicts;
  xptr<stringseq> m_items;
  bool m_ok = true;
  bool m_sent = false;
  xptr<stringseq> m_preferred;
  xptr<ozvupload::NameToIDTable> m_idTable;
  std::unique_ptr<HttpConnection> m_connection;
  std::unique_ptr<MultipartReader> m_entries;
  std::string m_entryName = "???";
  DownloadWorkerPool m_pool;
};

class jzvcldHttpDownloader : public jzvcldDownloader {
 public:
  jzvcldHttpDownloader(jzvcldHttpLoader* loader, bool byWorkspace, xptr<stringseq> preferred)
      : m_loader(loader),
        m_preferred(std::move(preferred)),
        m_idTable(byWorkspace ? nullptr : ozvupload::NameToIDTable::_create()),
        m_conflicts(jzvc::SeqConflict::_create()) {}
  ~jzvcldHttpDownloader() override = default;

  bool registerName(const char* objectId, const char* name, const char* subName) override {
    if (!m_idTable) return false;
    xstring known = lookupId(name, subName);
    if (!known.isNull()) return known.equalsNarrow(objectId ? objectId : "");
    std::string key = joined(name, subName);
    m_idTable->append(xptr<ozvupload::NameToIDCorrespondence>(
        new ozvupload::NameToIDCorrespondence_i(key.c_str(), objectId ? objectId : "")));
    return true;
  }

  bool beginItem(const char* name, const char* subName) override {
    if (m_idTable && lookupId(name, subName).isNull()) {
      m_loader->addConflict(m_conflicts.get(), kqzcc::JZVCLD_NO_REG_ID, joined(name, subName).c_str());
      return false;
    }
    // After the fetch the current item may still be replaced.
    return m_item.begin(m_loader, m_conflicts.get(), name, subName, m_done);
  }
  bool endItem() override { return !m_done && m_item.end(); }
  xstring currentName() override { return m_done ? xstring() : m_item.nameText(); }
  xstring currentSubName() override { return m_done ? xstring() : m_item.subNameText(); }

  xstring lookupId(const char* name, const char* subName) override {
    if (!m_idTable) return xstring();
    std::string key = joined(name, subName);
    for (xint i = 0; i < m_idTable->getarraysize(); ++i) {
      xptr<ozvupload::NameToIDCorrespondence> c = m_idTable->get(i);
      if (c && c->Name().equalsNarrow(key.c_str())) return c->ObjID();
    }
    return xstring();
  }

  bool queueOpen(const char* thirdName, int32_t kind) override {
    if (m_done || !m_item.isSet() || (!m_openQueue.empty() && m_reader)) return false;
    Item item;
    if (!makeItem(thirdName, kind, item)) return false;
    m_openQueue.push_back(item);
    return true;
  }

  zizFileDevice* openItem(const char* thirdName, int32_t kind, jzvcldCloseListener* listener) override {
    if (m_done || !m_item.isSet()) return nullptr;
    Item item;
    if (!makeItem(thirdName, kind, item)) return nullptr;
    std::string path = item.path();
    if (!m_openQueue.empty()) {
      if (!m_openQueue.front().sameAs(item)) {
        m_loader->addConflict(m_conflicts.get(), kqzcc::JZVCLD_WRONG_ORDER, path.c_str());
        return nullptr;
      }
      m_openQueue.pop_front();
      if (m_reader) {
        const char* entry = m_reader->nextEntryName();
        if (entry && entryServes(entry, path)) return m_reader->takeEntry(nullptr, listener, true);
        retireReader();
      }
    } else if (m_reader) {
      retireReader();
    }
    m_reader = newReader();
    m_reader->addItem(path);
    const char* entry = m_reader->nextEntryName();
    if (entry && entryServes(entry, path)) return m_reader->takeEntry(nullptr, listener, true);
    m_loader->addConflict(m_conflicts.get(), kqzcc::JZVCLD_DOWN_FAILED, path.c_str());
    retireReader();
    return nullptr;
  }

  bool queueFetch(const char* thirdName, int32_t kind, const char* target) override {
    if (m_done || !m_item.isSet()) return false;
    Item item;
    if (!makeItem(thirdName, kind, item)) return false;
    item.target = target ? target : "";
    m_fetchQueue.push_back(item);
    return true;
  }

  bool hasQueuedOpen() override { return !m_openQueue.empty() && !m_done; }
  xstring nextQueuedThirdName() override {
    return m_openQueue.empty() || m_done ? xstring() : xstring(m_openQueue.front().thirdName.c_str());
  }
  int32_t nextQueuedKind() override { return m_openQueue.empty() || m_done ? -1 : m_openQueue.front().kind; }

  xptr<jzvc::Result> runFetch() override {
    if (m_done) return xptr<jzvc::Result>();
    m_done = true;
    if (m_reader) retireReader();
    if (!m_fetchQueue.empty()) {
      std::unique_ptr<ResponseReader> r = newReader();
      // The queued items by path, each path's in queue order, so that an
      // entry finds its item at once however many there are.
      std::unordered_map<std::string, std::deque<size_t>> waiting;
      for (size_t i = 0; i < m_fetchQueue.size(); ++i) {
        r->addItem(m_fetchQueue[i].path());
        waiting[m_fetchQueue[i].path()].push_back(i);
      }
      std::vector<bool> served(m_fetchQueue.size(), false);
      size_t left = m_fetchQueue.size();
      while (left > 0) {
        const char* name = r->nextEntryName();
        if (!name) break;
        std::string entry = name;
        // entryServes: the path itself, or the path and a type.
        auto at = waiting.find(entry);
        if (at == waiting.end() || at->second.empty()) {
          const size_t slash = entry.rfind('/');
          at = slash == std::string::npos ? waiting.end() : waiting.find(entry.substr(0, slash));
          if (at != waiting.end() && (at->second.empty() || !entryServes(entry, at->first))) at = waiting.end();
        }
        if (at == waiting.end()) {
          m_loader->addConflict(m_conflicts.get(), kqzcc::JZVCLD_WRONG_DATA_DOWN, entry.c_str());
          continue;
        }
        const size_t i = at->second.front();
        at->second.pop_front();
        served[i] = true;
        --left;
        const Item& item = m_fetchQueue[i];
        jzvcldFileStream* s = r->takeEntry(item.target.empty() ? nullptr : item.target.c_str(), nullptr, false);
        if (s) {
          s->close();
          delete s;
        }
      }
      r->pool().startWorkers();
      r->pool().waitIdle();
      for (size_t i = 0; i < m_fetchQueue.size(); ++i)
        if (!served[i]) m_loader->addConflict(m_conflicts.get(), kqzcc::JZVCLD_DOWN_FAILED, m_fetchQueue[i].path().c_str());
      m_fetchQueue.clear();
      m_finished.push_back(std::move(r));
    }
    return xptr<jzvc::Result>(new jzvc::Result_i(-1, xptr<jzvc::SeqDXRDocInfo>(), m_conflicts));
  }

 private:
  bool makeItem(const char* thirdName, int32_t kind, Item& item) {
    if (kind < jzvcldKindUG || kind > jzvcldKindSC) return false;
    if (jzvcld_holds_slash(thirdName)) {
      m_loader->addConflict(m_conflicts.get(), kqzcc::JZVCLD_WRONG_DATA, nullptr);
      return false;
    }
    item.name = m_item.name();
    item.subName = m_item.subName();
    item.thirdName = thirdName ? thirdName : "";
    item.kind = kind;
    return true;
  }
  std::unique_ptr<ResponseReader> newReader() {
    return std::make_unique<ResponseReader>(m_loader, m_conflicts, m_preferred, m_idTable);
  }
  void retireReader() { m_finished.push_back(std::move(m_reader)); }

  jzvcldHttpLoader* m_loader;
  std::vector<std::unique_ptr<ResponseReader>> m_finished;
  std::vector<Item> m_fetchQueue;
  std::deque<Item> m_openQueue;
  std::unique_ptr<ResponseReader> m_reader;
  xptr<stringseq> m_preferred;
  xptr<ozvupload::NameToIDTable> m_idTable;
  jzvcldCurrentItem m_item;
  bool m_done = false;
  xptr<jzvc::SeqConflict> m_conflicts;
};

}  // namespace

jzvcldDownloader* jzvcld_new_http_downloader(jzvcldHttpLoader* loader, bool byWorkspace,
                                             xptr<stringseq> preferredLocations) {
  return new jzvcldHttpDownloader(loader, byWorkspace, std::move(preferredLocations));
}
