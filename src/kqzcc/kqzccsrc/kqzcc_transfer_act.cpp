/*
 * Moves item contents in bulk between the local cache and the server through the connector's
 * loader. Download queues a fetch for each lacking item that the policy admits, runs the queue in
 * one go and passes the outcome to the batch. Upload hands the modified writable documents to
 * kqzcc_upload_documents, which sends their saved items and finishes the action with the server's
 * result. In both directions beginItem and endItem bracket the files of one document, and a
 * refused call stops the transfer before it is run.
 */
#include "kqzcc/kqzccsrc/kqzcc_transfer_act.h"

#include <cstring>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzcc_path.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_loader.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"
#include "kqzcc/kqzccsrc/kqzl_reader.h"

namespace {

using kqzcc::kqzccConflictSeverityError;

// A document goes to the loader as its generic with the model as sub-name,
// or as the model alone.
struct TransferName {
  // For an instance "A" of generic "G", first gives "G" and second gives "A"; for a plain model
  // "A", first gives "A" and second gives null.
  explicit TransferName(KQZLDocument* d) {
    const bool instance = !d->genericName().isNull();
    name = instance ? d->genericName() : d->modelName();
    if (instance) subName = d->modelName();
  }
  const char* first() const { return name.narrowText(); }
  const char* second() const { return subName.isNull() ? nullptr : subName.narrowText(); }
  xstring name;
  xstring subName;
};

}  // namespace

// ---- Download ----

kqzccDownload_i::kqzccDownload_i(kqzccConnectorCore* core, jzvcldLoader* loader, stringseq* requested)
    : kqzccDocAction_i("Download", core, requested), m_loader(loader) {}

// True means that the action is over, not that it succeeded; the early exits answer true as well.
bool kqzccDownload_i::requestContents() {
  if (IsDone()) return true;
  if (!start(true) || !resolveDocuments(kqzlFilterAny)) {
    finish(nullptr, nullptr);
    return true;
  }
  KQZLWorkspaceDocuments* list = documents();
  xptr<stringseq> selected = kqzccSelectMatching(list, appliedList(), kqzlFilterNeedsDownload);
  // With nothing selected or no loader the action finishes without asking for a downloader.
  if (!selected || selected->count() == 0 || m_loader == nullptr) {
    finish(nullptr, nullptr);
    return true;
  }
  KQZLCachePolicy* policy = cache()->listener();
  KQZLDownloadBatch batch(cache());
  jzvcldDownloader* downloader = m_loader->newDownloader(true, xptr<stringseq>());
  // A missing downloader counts as a failure: the loop is skipped, the batch is finished with
  // false, and there is nothing to release.
  bool failed = downloader == nullptr;
  for (xint i = 0; !failed && i < selected->count(); ++i) {
    KQZLDocument* d = list->findDocument(selected->get(i));
    if (d == nullptr || !d->matchesStateFilter(kqzlFilterNeedsDownload)) continue;
    kqzcc_append_unique_text(d->modelName(), applied());
    const TransferName names(d);
    // The entry is opened at the first item that is really to be fetched, so a document whose
    // items are all skipped causes neither beginItem nor endItem.
    bool begun = false, refused = false;
    for (size_t k = 0; k < d->itemCount(); ++k) {
      KQZLCachedFile* item = d->item(k);
      // An item whose download is already pending is not queued a second time.
      if (!item->needsDownload() || item->downloadPending()) continue;
      if (policy != nullptr && !policy->itemNeedsDownload(d, item)) continue;
      const std::string target = batch.targetFor(item);
      // An item without a target path is left out alone; the rest of the document goes on.
      if (target.empty()) continue;
      if (!begun) {
        if (!downloader->beginItem(names.first(), names.second())) {
          core()->addConflict(kqzcc::KQZCC_RD_RQ, d->fullName(), kqzccConflictSeverityError);
          // Two flags are needed: failed ends the outer loop, and refused keeps endItem from being
          // called for an entry that never began.
          failed = refused = true;
          break;
        }
        begun = true;
      }
      downloader->queueFetch(item->name().narrowText(), item->kind(), target.c_str());
    }
    if (refused || !begun) continue;
    kqzcc_append_unique_text(d->modelName(), modificationList());
    if (!downloader->endItem()) {
      core()->addConflict(kqzcc::KQZCC_RD_RQ, d->fullName(), kqzccConflictSeverityError);
      failed = true;
    }
  }
  if (!failed) {
    xptr<jzvc::Result> result;
    {
      // The step-out covers just the fetch and ends before the batch is finished.
      kqzccStepOut out(core());
      result = downloader->runFetch();
    }
    // The records may have changed meanwhile: the batch holds its entries
    // itself, and everything else is looked up again below.
    batch.finish(applyServerResult(result.get(), nullptr) && result);
  } else {
    batch.finish(false);
  }
  // This runs after a failure too, and a document that has left the list meanwhile is passed over.
  for (xint i = 0; i < selected->count(); ++i)
    if (KQZLDocument* d = list->findDocument(selected->get(i))) d->recomputeState();
  core()->markCacheChanged();
  if (downloader != nullptr) m_loader->releaseDownloader(downloader);
  finish(nullptr, nullptr);
  core()->publishIdentity();
  return true;
}

// ---- Upload ----

kqzccUpload_i::kqzccUpload_i(kqzccConnectorCore* core, jzvcldLoader* loader, stringseq* requested)
    : kqzccDocAction_i("Upload", core, requested), m_loader(loader) {}

bool kqzccUpload_i::uploadContents() {
  if (IsDone()) return true;
  if (!start(true) || !resolveDocuments(kqzlFilterModifiedWritable)) {
    finish(nullptr, nullptr);
    return true;
  }
  kqzcc_upload_documents(this, m_loader, appliedList());
  finish(nullptr, nullptr);
  core()->publishIdentity();
  return true;
}

bool kqzcc_upload_documents(kqzccDocAction_i* action, jzvcldLoader* loader, stringseq* names) {
  if (action->IsDone()) return true;
  kqzccConnectorCore* core = action->core();
  KQZLCache* cache = kqzccCacheOf(core);
  KQZLWorkspaceDocuments* list = cache != nullptr ? cache->documents() : nullptr;
  xptr<jzvc::DictDocNamingInstruction> naming;
  if (list != nullptr) naming = list->namingTable()->serverForm();
  // The uploader is asked for only when both loader and list exist, so once the null test below is
  // passed, both can be used without further checks.
  jzvcldUploader* uploader =
      loader != nullptr && list != nullptr
          ? loader->newUploader(naming, xptr<jzvc::SeqResolution>(action->serverResolutions()))
          : nullptr;
  if (uploader == nullptr) {
    core->addConflict(kqzcc::KQZCC_SV_RQ, xstring(), kqzccConflictSeverityError);
    action->finish(nullptr, nullptr);
    return false;
  }
  KQZLContentHandleList handles(action);
  bool failed = false;
  // Null names or documents without saved items add nothing, and the uploader is still run.
  for (xint i = 0; !failed && names != nullptr && i < names->count(); ++i) {
    KQZLDocument* d = list->findDocument(names->get(i));
    if (d == nullptr) continue;
    const TransferName transfer(d);
    bool begun = false;
    for (size_t k = 0; k < d->itemCount(); ++k) {
      KQZLCachedFile* item = d->item(k);
      if (!item->hasSaved()) continue;
      if (!begun) {
        if (!uploader->beginItem(transfer.first(), transfer.second())) {
          core->addConflict(kqzcc::KQZCC_SV_RQ, d->fullName(), kqzccConflictSeverityError);
          failed = true;
          break;
        }
        begun = true;
      }
      auto* handle = new KQZLContentHandle(item);
      const std::string path = handle->contentPath();
      // The handle joins the list before its path is tested, so one with an empty path is in the
      // list as well.
      handles.add(handle);
      if (path.empty()) {
        failed = true;
        break;
      }
      if (!uploader->addFile(item->name().narrowText(), item->kind(), path.c_str())) {
        core->addConflict(kqzcc::KQZCC_SV_RQ, kqzcc_item_ref_text(d->modelName(), item->name(), item->kind()),
                          kqzccConflictSeverityError);
        failed = true;
        break;
      }
    }
    // An entry that began is closed even after one of its files was refused, unlike an entry whose
    // beginItem failed.
    if (begun && !uploader->endItem()) {
      core->addConflict(kqzcc::KQZCC_SV_RQ, d->fullName(), kqzccConflictSeverityError);
      failed = true;
    }
  }
  xptr<jzvc::Result> result;
  if (!failed) {
    kqzccStepOut out(core);
    result = uploader->run();
  }
  // The uploader can go before finish, because result has its own hold on the answer; after a
  // failure result is null.
  loader->releaseUploader(uploader);
  // The context points to the local handle list, so finish must be done with it before this
  // function returns.
  kqzccUploadContext context(&handles);
  action->finish(result.get(), &context);
  return true;
}
