// Server locations over a real client connector on the imitation
// database: documents stored through the database's own operations (the
// mesh writer's part, assembly and drawing, a generic with two instances),
// some checked in to a public folder, the root, workspace and common-space
// locations, and their two drives registered with the file access layer.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/unifiles/unifile.h"
#include "basictk/unifiles/uniloc.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_uni.h"
#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "kqzctst/kqzctstsrc/tests/kqzctst_test_support.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "unidriver/unisrc/pdm_location.h"
#include "unidriver/unisrc/uni_csloc.h"
#include "unidriver/unisrc/uni_wsloc.h"

namespace unitest {

using kqzctsttest::TempFolder;

inline void fileAccessOnce() {
  static const bool done = [] {
    VykFile* any = nullptr;
    hfz_alloc_vyk_file(&any);  // the standard locations first
    hfz_free_vyk_file(&any);
    unifs_register_location();
    return true;
  }();
  (void)done;
}

struct Freer {
  VykFile* f;
  ~Freer() { hfz_close_and_free(&f); }
};

// The sample files the mesh writer makes, by model name (version suffix
// dropped) -> path.
inline std::vector<std::pair<std::string, std::string>> sampleFiles(const std::string& dir) {
  std::string cmd = std::string(ZOM_TOOLS_BINARY_DIR) + "/mesh2part --sample " + dir + " > /dev/null";
  std::vector<std::pair<std::string, std::string>> out;
  if (std::system(cmd.c_str()) != 0) return out;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    std::string n = e->d_name;
    for (const char* model : {"sample.prt", "sample.asm", "sample.drw"}) {
      if (n.rfind(model, 0) != 0) continue;
      out.emplace_back(model, dir + "/" + n);
    }
  }
  if (d) ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string listed(const char* folder) {
  VykFile* dir = hfz_new_dir_from_path(folder);
  if (dir == nullptr) return "(no folder)";
  Freer c{dir};
  if (hfz_dir_open(dir) != 0) return "(no listing)";
  std::vector<std::string> names;
  for (;;) {
    VykFile* entry = nullptr;
    hfz_alloc_vyk_file(&entry);
    Freer e{entry};
    const int rc = hfzloc_call_FLPPPI(dir, HfzDirReadNext, entry, nullptr, nullptr, 0);
    if (rc != 0) break;
    char path[HFZ_PATH_MAX];
    if (hfz_get_path(entry, path) != 0) break;
    std::string p = path;
    names.push_back(p.substr(p.find_last_of('/') + 1) + (entry->type == HFZ_TYPE_DIRECTORY ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

// The whole content of a file opened through the universal layer; "(none)"
// when it does not open.
inline std::string readWhole(const std::string& name) {
  uniBufferedFile* f = uni_fopen(name.c_str(), 0);  // the file layer's read mode
  if (f == nullptr) return "(none)";
  std::string out;
  char buf[65536];
  for (int64_t n = 0; uni_fread(f, buf, sizeof buf, &n) != 0 && n > 0;) out.append(buf, static_cast<size_t>(n));
  uni_fclose(f);
  return out;
}

class ServerLocations : public ::testing::Test {
 protected:
  static constexpr const char* kBase = "$ZEQ0";

  void SetUp() override {
    fileAccessOnce();
    unsetenv("QOR_KQZ_CACHE");
    unsetenv("YKV_NOND");
    unsetenv("YKV_NOND_ONRETR");
    kqzl_cachedir_create_root((folder.path + "/root").c_str());
    db = xptr<jzvcTestDB>(new jzvcTestDB(true));
    db->open(xstring(folder.path.c_str()));
    store();
    connector = kqzcc_create_client_connector(104857600, new jzvcTestLoader(db.get()), xptr<jzvc::JZV>(db.get()),
                                              "Default_WS", kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadOnSave, 360,
                                              "http:/0-IMMITATION", false, false, false);
    ASSERT_TRUE(connector);
    root.reset(new RootUniLocation(connector.get()));
    ws = new WSUniLocation(root.get(), kBase, "http:/0-IMMITATION", 0, 0);
    cs = new CSUniLocation(root.get(), kBase, "http:/0-IMMITATION", 0, 0, ws);
    csDrive.reset(new PdmLocation("ozvpub", cs, "net_drive", "OZV", nullptr, nullptr));
    wsDrive.reset(new PdmLocation("ozvws", ws, "net_drive", "WS", nullptr, nullptr));
    ASSERT_GT(csDrive->registerLocation(), 0);
    ASSERT_GT(wsDrive->registerLocation(), 0);
  }

  void TearDown() override {
    // Everything the locations handed out came back.
    EXPECT_EQ(ws->outstandingHandouts(), 0u);
    EXPECT_EQ(cs->outstandingHandouts(), 0u);
    csDrive.reset();  // releases the locations; the common space points at the workspace
    wsDrive.reset();
    root.reset();
    connector = nullptr;
    db = nullptr;
    kqzl_cachedir_create_root(nullptr);
  }

  // The mesh writer's documents in the workspace, a generic with two
  // instances; the part and the generic family checked in to /Public1.
  void store() {
    const std::string samples = folder.path + "/samples";
    ASSERT_EQ(::mkdir(samples.c_str(), 0700), 0);
    files = sampleFiles(samples);
    ASSERT_EQ(files.size(), 3u) << "mesh2part wrote no part, assembly and drawing";
    jzvcTestLoader loader(db.get());
    jzvcldUploader* up = loader.newUploader(nullptr, nullptr);
    for (auto& [model, path] : files) {
      ASSERT_TRUE(up->beginItem(model.c_str(), nullptr));
      ASSERT_TRUE(up->addFile(model.c_str(), 0, path.c_str()));
      ASSERT_TRUE(up->endItem());
    }
    xptr<jzvc::Result> r = up->run();
    loader.releaseUploader(up);
    ASSERT_EQ(kqzctsttest::failures(r.get()), "");
    kqzctsttest::Runner run(db.get());
    for (const char* step : {"save bolt.prt 0:bolt.prt", "save m6.prt@bolt.prt 0:m6.prt",
                             "save m8.prt@bolt.prt 0:m8.prt",
                             "checkin sample.prt->/Public1 bolt.prt->/Public1 m6.prt->/Public1 m8.prt->/Public1"}) {
      xptr<jzvc::Result> s = run.run(step);
      ASSERT_EQ(kqzctsttest::failures(s.get()), "") << step;
    }
  }

  std::string wsRoot() const { return std::string("ozvws://") + kBase + "/Default_WS"; }
  std::string csRoot() const { return std::string("ozvpub://") + kBase; }

  TempFolder folder;
  std::vector<std::pair<std::string, std::string>> files;
  xptr<jzvcTestDB> db;
  xptr<kqzcc::ClientConnector> connector;
  std::unique_ptr<RootUniLocation> root;
  WSUniLocation* ws = nullptr;  // owned by their drives
  CSUniLocation* cs = nullptr;
  std::unique_ptr<PdmLocation> wsDrive, csDrive;
};

// The same locations with the base library's and core's locks taken (the
// thread tests, run under ThreadSanitizer).
class UnisrcThread : public ServerLocations {
 protected:
  void SetUp() override {
    ServerLocations::SetUp();
  }
  void TearDown() override {
    ServerLocations::TearDown();
  }
};

}  // namespace unitest
