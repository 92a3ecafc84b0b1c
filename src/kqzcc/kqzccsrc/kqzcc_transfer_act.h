// The bulk transfer actions: "Download" fetches into the cache every item
// the named documents lack; "Upload" sends their saved contents to the
// server. The upload step is shared with the Saver, which runs it after a
// save.
#pragma once

#include "kqzcc/kqzccsrc/kqzcc_wsact.h"

class jzvcldLoader;

class kqzccDownload_i : public kqzccDocAction_i {
 public:
  // The loader is the connector's; used only while the action runs.
  kqzccDownload_i(kqzccConnectorCore* core, jzvcldLoader* loader, stringseq* requested);
  bool doTheAction() override { return requestContents(); }
  bool requestContents();

 protected:
  ~kqzccDownload_i() override = default;

 private:
  jzvcldLoader* m_loader;
};

class kqzccUpload_i : public kqzccDocAction_i {
 public:
  kqzccUpload_i(kqzccConnectorCore* core, jzvcldLoader* loader, stringseq* requested);
  bool doTheAction() override { return uploadContents(); }
  bool uploadContents();

 protected:
  ~kqzccUpload_i() override = default;

 private:
  jzvcldLoader* m_loader;
};

// Sends the saved contents of the named documents through one uploader and
// finishes the action with the server's answer. False only when the loader
// gives no uploader. Runs inside the action's operation guard.
bool kqzcc_upload_documents(kqzccDocAction_i* action, jzvcldLoader* loader, stringseq* names);
