// The HTTP uploader: stage 1 reserves slots ("UploadInit") and sends the
// contents of the transfer items in size-limited batches to the replica
// the reservation names ("Upload2"), which answers one line per file;
// stage 2 ("UploadNDTransact") posts the request, those answers and the
// neutral-data files in one body and reads back the server's Result.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_http.h"
#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzl_loader_http.h"

namespace {

// Counts what is written and keeps nothing: the size of a body.
class CountingBuf : public std::streambuf {
 public:
  int64_t count() const { return m_count; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++m_count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    m_count += n;
    return n;
  }

 private:
  int64_t m_count = 0;
};

class UploadItem final : public jzvcldCloseListener {
 public:
  std::string name, subName, thirdName;
  int32_t kind = 0;
  std::string localPath;
  int64_t size = -1;
  std::string answer;  // "" until stage 1 answered
  jzvcldCloseListener* listener = nullptr;
  bool broken = false;  // its file could not be opened

  std::string path() const { return jzvcld_item_path(kind, name.c_str(), subName.c_str(), thirdName.c_str()); }
  void closed(zizDevice* stream) override {
    if (listener) listener->closed(stream);
  }
};

class jzvcldHttpUploader : public jzvcldUploader {
 public:
  jzvcldHttpUploader(jzvcldHttpLoader* loader, xptr<jzvc::DictDocNamingInstruction> naming,
                     xptr<jzvc::SeqResolution> resolutions)
      : m_loader(loader),
        m_conflicts(jzvc::SeqConflict::_create()),
        m_naming(std::move(naming)),
        m_resolutions(std::move(resolutions)) {}

  bool beginItem(const char* name, const char* subName) override {
    return m_item.begin(m_loader, m_conflicts.get(), name, subName, false);
  }
  bool endItem() override { return m_item.end(); }
  xstring currentName() override { return m_item.nameText(); }
  xstring currentSubName() override { return m_item.subNameText(); }

  zizFileDevice* addItem(const char* thirdName, int32_t kind, jzvcldCloseListener* listener) override {
    UploadItem* item = newItem(thirdName, kind);
    if (!item) return nullptr;
    item->listener = listener;
    jzvcldLocalFile file;
    if (!m_loader->openLocal(m_conflicts.get(), nullptr, item, false, file)) {
      item->broken = true;
      return nullptr;
    }
    item->localPath = file.path;
    return file.stream;
  }

  bool addFile(const char* thirdName, int32_t kind, const char* path) override {
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    UploadItem* item = newItem(thirdName, kind);
    if (!item) return false;
    item->localPath = path;
    item->size = st.st_size;
    return true;
  }

  xptr<jzvc::Result> run() override {
    if (!measureItems()) return failedResult();
    int64_t n = static_cast<int64_t>(m_transfer.size());
    int32_t passes = std::max(m_loader->attempts(), 1);
    while (n > 0 && passes > 0) {
      // Only the last pass's failures are reported.
      xptr<jzvc::SeqConflict> conflicts = passes == 1 ? m_conflicts : xptr<jzvc::SeqConflict>(jzvc::SeqConflict::_create());
      const int64_t ended = m_loader->timeOuts() + m_loader->refusals();
      runPass(conflicts.get(), n);
      n = 0;
      for (auto& item : m_transfer) n += item->answer.empty() ? 1 : 0;
      --passes;
      // A pass that a time limit or a refused address ended is the last: a
      // stalled server would cost the time again on every pass, and a
      // refused address stays refused.
      if (n > 0 && passes > 0 && m_loader->timeOuts() + m_loader->refusals() != ended) {
        for (xint i = 0; i < conflicts->getarraysize(); ++i) m_conflicts->append(conflicts->get(i));
        break;
      }
    }
    if (n == 0 && (!m_transfer.empty() || !m_files.empty())) {
      xptr<jzvc::Result> result = transact();
      if (result) {
        xptr<jzvc::SeqConflict> failures = result->Failures();
        if (failures) {
          for (xint i = 0; i < m_conflicts->getarraysize(); ++i) failures->append(m_conflicts->get(i));
          return result;
        }
        return xptr<jzvc::Result>(new jzvc::Result_i(result->TransactionCount(), result->UpdatedDocs(), m_conflicts));
      }
    }
    return failedResult();
  }

 private:
  xptr<jzvc::Result> failedResult() {
    return xptr<jzvc::Result>(new jzvc::Result_i(-1, xptr<jzvc::SeqDXRDocInfo>(), m_conflicts));
  }

  UploadItem* newItem(const char* thirdName, int32_t kind) {
    if (kind < jzvcldKindUG || kind > jzvcldKindSC || !m_item.isSet()) return nullptr;
    if (jzvcld_holds_slash(thirdName)) {
      m_loader->addConflict(m_conflicts.get(), kqzcc::JZVCLD_WRONG_DATA, nullptr);
      return nullptr;
    }
    auto item = std::make_unique<UploadItem>();
    item->name = m_item.name();
    item->subName = m_item.subName();
    item->thirdName = thirdName ? thirdName : "";
    item->kind = kind;
    UploadItem* raw = item.get();
    (kind == jzvcldKindND ? m_files : m_transfer).push_back(std::move(item));
    return raw;
  }

  // Every file must exist with a size its 32-bit record can hold; a file
  // that is not there or too large fails the upload before anything goes.
  bool measureItems() {
    bool ok = true;
    for (auto* list : {&m_transfer, &m_files}) {
      for (auto& item : *list) {
        struct stat st;
        bool there = !item->broken && !item->localPath.empty() && stat(item->localPath.c_str(), &st) == 0 &&
                     S_ISREG(st.st_mode);
        if (there && item->size <= 0) item->size = st.st_size;
        if (!there || item->size < 0 || item->size > kJzvcldMaxItemSize) {
          m_loader->addConflict(m_conflicts.get(), kqzcc::JZVCLD_WRONG_STREAM, item->path().c_str());
          ok = false;
        }
      }
    }
    return ok;
  }

  void runPass(jzvc::SeqConflict* conflicts, int64_t n) {
    xptr<ozvupload::XMLCacheDescriptor> reservation = reserve(conflicts, n);
    if (!reservation) return;
    int64_t limit = m_loader->maxCollectionSize();
    std::vector<UploadItem*> batch;
    int64_t bytes = 0;
    for (auto& item : m_transfer) {
      if (!item->answer.empty()) continue;
      if (!batch.empty() && (bytes >= limit || (bytes > limit / 2 && item->size > limit))) {
        if (!sendBatch(conflicts, reservation.get(), batch)) return;
        batch.clear();
        bytes = 0;
      }
      batch.push_back(item.get());
      bytes += item->size;
    }
    if (!batch.empty()) sendBatch(conflicts, reservation.get(), batch);
  }

  xptr<ozvupload::XMLCacheDescriptor> reserve(jzvc::SeqConflict* conflicts, int64_t count) {
    std::string url = m_loader->uploadInitUrl();
    if (url.compare(0, 6, "alias:") == 0) url += "?";
    url += std::to_string(count);
    HttpConnection* c = m_loader->sendRequest(url.c_str(), true, nullptr, conflicts, -1, nullptr);
    if (!c) return xptr<ozvupload::XMLCacheDescriptor>();
    xptr<xobject> value = m_loader->readXml(conflicts, c->inputStream());
    delete c;
    ozvupload::XMLCacheDescriptor* d = value ? ozvupload::XMLCacheDescriptor::_cast(value.get()) : nullptr;
    // One stream identifier and one file name per slot asked for.
    xptr<stringseq> ids = d ? d->StreamIds() : xptr<stringseq>();
    xptr<stringseq> names = d ? d->FileNames() : xptr<stringseq>();
    if (!d || !ids || !names || ids->count() < count || names->count() < count || d->ReplicaUrl().isNull()) {
      m_loader->addConflict(conflicts, kqzcc::JZVCLD_WRONG_DATA, nullptr);
      return xptr<ozvupload::XMLCacheDescriptor>();
    }
    return xptr<ozvupload::XMLCacheDescriptor>(d);
  }

  // The first k slots of the reservation, which keeps the rest.
  xptr<ozvupload::XMLCacheDescriptor> take(jzvc::SeqConflict* conflicts, ozvupload::XMLCacheDescriptor* from,
                                           xint k) {
    xptr<stringseq> ids = from->StreamIds(), names = from->FileNames();
    if (ids->count() < k || names->count() < k) {
      m_loader->addConflict(conflicts, kqzcc::JZVCLD_WRONG_DATA, nullptr);
      return xptr<ozvupload::XMLCacheDescriptor>();
    }
    xptr<stringseq> takenIds(stringseq::create()), takenNames(stringseq::create());
    for (xint i = 0; i < k; ++i) {
      takenIds->append(ids->get(i));
      takenNames->append(names->get(i));
    }
    ids->remove(0, k);
    names->remove(0, k);
    return xptr<ozvupload::XMLCacheDescriptor>(new ozvupload::XMLCacheDescriptor_i(
        from->ReplicaUrl().narrowText(), from->MasterUrl().narrowText(), from->VaultId().narrowText(),
        from->FolderId().narrowText(), takenIds, takenNames));
  }

  // The entries of a batch: the descriptor, then each item's file (only
  // counted when measuring). False when a file fails.
  bool writeBatch(jzvc::SeqConflict* conflicts, zizOStream& out, const char* boundary, const std::string& xml,
                  const std::vector<UploadItem*>& batch, bool measuring) {
    MultipartWriter w(&out, boundary);
    if (!w.beginEntry("REQUEST", " ")) return false;
    w.write(xml.data(), static_cast<int64_t>(xml.size()));
    for (UploadItem* item : batch) {
      std::string path = item->path();
      if (!w.beginEntry(path.c_str(), " ")) return false;
      if (!measuring && !sendFile(conflicts, item, w, path.c_str())) return false;
    }
    return w.close();
  }

  bool sendFile(jzvc::SeqConflict* conflicts, UploadItem* item, zizOStream& out, const char* itemText) {
    zizFileDevice file;
    if (!file.open(item->localPath.c_str(), kZizIn | kZizBinary, zizTextFormatBinary()) || !file.good()) {
      m_loader->addConflict(conflicts, kqzcc::JZVCLD_LOCAL_DISK, item->localPath.c_str());
      return false;
    }
    // Exactly the measured bytes: the Content-Length was sent with them.
    return m_loader->copyStream(conflicts, &file, &out, itemText, item->size, jzvcldHttpLoader::kFilePiece);
  }

  bool sendBatch(jzvc::SeqConflict* conflicts, ozvupload::XMLCacheDescriptor* reservation,
                 const std::vector<UploadItem*>& batch) {
    xptr<ozvupload::XMLCacheDescriptor> slots = take(conflicts, reservation, static_cast<xint>(batch.size()));
    if (!slots) return false;
    std::string xml;
    if (!m_loader->writeXml(conflicts, slots.get(), xml)) return false;
    zizCSBuf boundary = mpNewBoundary();
    CountingBuf counter;
    zizOStream measure;
    zizStreamAttach(measure, &counter, zizTextFormatBinary());
    writeBatch(conflicts, measure, boundary.c_str(), xml, batch, true);
    int64_t length = counter.count();
    for (UploadItem* item : batch) length += item->size;

    std::string replica = slots->ReplicaUrl().narrowText();
    std::string shown = jzvcld_display_url(replica.c_str());
    HttpConnection* c = m_loader->sendRequest(replica.c_str(), false, boundary.c_str(), conflicts, length, nullptr);
    if (!c) return false;
    zizOStream* body = c->outputStream();
    if (!body || !writeBatch(conflicts, *body, boundary.c_str(), xml, batch, false)) {
      delete c;
      return false;
    }
    if (!m_loader->checkResponse(c, conflicts, shown.c_str())) return false;
    zizIStream* in = c->inputStream();
    std::string line;
    std::vector<std::string> answers;
    while (in && static_cast<int64_t>(answers.size()) <= static_cast<int64_t>(batch.size()) && jzvcld_read_line(in, line))
      answers.push_back(line);
    delete c;
    if (answers.size() > batch.size()) {
      // More answers than files: none of them can be trusted.
      for (UploadItem* item : batch)
        m_loader->addConflict(conflicts, kqzcc::JZVCLD_WRONG_DATA_UP2, (item->path() + "/Upload2").c_str());
      return true;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
      if (i < answers.size() && !answers[i].empty())
        batch[i]->answer = answers[i];
      else
        m_loader->addConflict(conflicts, kqzcc::JZVCLD_WRONG_DATA_UP2, (batch[i]->path() + "/Upload2").c_str());
    }
    return true;
  }

  bool writeTransaction(zizOStream& out, const char* boundary, const std::string& xml, bool measuring,
                        int64_t* counted) {
    MultipartWriter w(&out, boundary);
    if (!w.beginEntry("REQUEST", " ")) return false;
    w.write(xml.data(), static_cast<int64_t>(xml.size()));
    for (auto& item : m_transfer) {
      std::string name = item->path() + "/DESCR";
      if (!w.beginEntry(name.c_str(), " ")) return false;
      w.write(item->answer.data(), static_cast<int64_t>(item->answer.size()));
      w.write("\n", 1);
    }
    if (!w.ok()) return false;
    for (auto& item : m_files) {
      std::string name = item->path() + "/FILE";
      if (!w.beginEntry(name.c_str(), " ")) return false;
      if (measuring)
        *counted += item->size;
      else if (!sendFile(m_conflicts.get(), item.get(), w, name.c_str()))
        return false;
    }
    return w.close();
  }

  xptr<jzvc::Result> transact() {
    jzvc::SeqConflict* conflicts = m_conflicts.get();
    xptr<ozvupload::UploadRequest> request(new ozvupload::UploadRequest_i(
        m_loader->workspaceName().c_str(), xptr<stringseq>(), m_naming, m_resolutions, xptr<ozvupload::NameToIDTable>()));
    std::string xml;
    if (!m_loader->writeXml(conflicts, request.get(), xml)) return xptr<jzvc::Result>();
    zizCSBuf boundary = mpNewBoundary();
    CountingBuf counter;
    zizOStream measure;
    zizStreamAttach(measure, &counter, zizTextFormatBinary());
    int64_t files = 0;
    writeTransaction(measure, boundary.c_str(), xml, true, &files);
    const std::string& url = m_loader->uploadTransactUrl();
    std::string shown = jzvcld_display_url(url.c_str());
    HttpConnection* c =
        m_loader->sendRequest(url.c_str(), true, boundary.c_str(), conflicts, counter.count() + files, nullptr);
    if (!c) return xptr<jzvc::Result>();
    zizOStream* body = c->outputStream();
    if (!body || !writeTransaction(*body, boundary.c_str(), xml, false, &files)) {
      delete c;
      return xptr<jzvc::Result>();
    }
    if (!m_loader->checkResponse(c, conflicts, shown.c_str())) return xptr<jzvc::Result>();
    xptr<xobject> value = m_loader->readXml(conflicts, c->inputStream());
    delete c;
    jzvc::Result* result = value ? jzvc::Result::_cast(value.get()) : nullptr;
    if (!result) {
      m_loader->addConflict(conflicts, kqzcc::JZVCLD_WRONG_DATA, nullptr);
      return xptr<jzvc::Result>();
    }
    return xptr<jzvc::Result>(result);
  }

  jzvcldHttpLoader* m_loader;
  jzvcldCurrentItem m_item;
  xptr<jzvc::SeqConflict> m_conflicts;
  std::vector<std::unique_ptr<UploadItem>> m_transfer;
  std::vector<std::unique_ptr<UploadItem>> m_files;
  xptr<jzvc::DictDocNamingInstruction> m_naming;
  xptr<jzvc::SeqResolution> m_resolutions;
};

}  // namespace

jzvcldUploader* jzvcld_new_http_uploader(jzvcldHttpLoader* loader,
                                         xptr<jzvc::DictDocNamingInstruction> namingInstructions,
                                         xptr<jzvc::SeqResolution> resolutions) {
  return new jzvcldHttpUploader(loader, std::move(namingInstructions), std::move(resolutions));
}
