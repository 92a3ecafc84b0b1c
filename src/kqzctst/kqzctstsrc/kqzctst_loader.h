// The imitation content loader: document contents as plain files in the
// imitation database's folder, behind the content loader's interfaces
// (kqzcc/kqzccsrc/kqzl_loader.h), slot for slot.
//
// The loader works in one workspace of the database. A downloader finds
// the current document there (by the object id registered for its name,
// or by its workspace model name) and opens
// the files its items name; neutral data the database supports but the
// document lacks reads as the empty file "empty". An uploader collects new
// items into new files "kqzctst0000-<64 random bits>" .. "kqzctst9999-…",
// each created exclusively (a name is never given twice), and records them in the workspace documents when it runs;
// the files are synced before the lists that name them are committed, and
// files no document names any more are removed after each committed save.
//
// Item file names come from stored lists: only a plain file name (no "/",
// not "." or "..") is opened. Nothing throws: failures are false, null or
// a conflict in the Result.
#pragma once

#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzl_loader.h"
#include "kqzctst/kqzctstsrc/kqzctst_db.h"

class jzvcTestLoader : public jzvcldLoader {
 public:
  // The database is not owned; it outlives the loader. The workspace is
  // Default_WS when null.
  explicit jzvcTestLoader(jzvcTestDB* database, const char* workspace = nullptr)
      : m_db(database), m_workspace(workspace != nullptr ? workspace : kJzvcTestDefaultWorkspace) {}
  // Also deletes the downloaders and uploaders not given back.
  ~jzvcTestLoader() override;

  jzvcldDownloader* newDownloader(bool byWorkspace, xptr<stringseq> preferredLocations) override;
  void releaseDownloader(jzvcldDownloader* downloader) override;
  jzvcldUploader* newUploader(xptr<jzvc::DictDocNamingInstruction> namingInstructions,
                              xptr<jzvc::SeqResolution> resolutions) override;
  void releaseUploader(jzvcldUploader* uploader) override;
  // No temporary files: the directory is null and setting it does nothing.
  xstring tempDirectory() override { return xstring(); }
  void setTempDirectory(const char*) override {}
  // The two stored settings.
  void* context() override { return m_context; }
  void setContext(void* value) override { m_context = value; }
  jzvcldTranslator* translator() override { return m_translator; }
  void setTranslator(jzvcldTranslator* translator) override { m_translator = translator; }

 private:
  jzvcTestDB* m_db;
  std::string m_workspace;
  std::vector<jzvcldDownloader*> m_downloaders;
  std::vector<jzvcldUploader*> m_uploaders;
  void* m_context = nullptr;
  jzvcldTranslator* m_translator = nullptr;
};

// Whether a content id names a plain file of the database folder.
bool kqzctstPlainFileName(const xstring& contentID);
