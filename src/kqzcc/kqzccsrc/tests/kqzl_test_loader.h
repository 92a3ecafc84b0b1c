// The content loader's tests: a loader over the loopback server (or the
// scripted HTTP peer), a private folder for targets and temporary files,
// conflicts of a Result as one comparable text, and the entries of a
// recorded multipart request.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_loader.h"
#include "kqzcc/kqzccsrc/kqzl_loader_http.h"
#include "kqzcc/kqzccsrc/kqzl_multipart.h"
#include "kqzcc/kqzccsrc/tests/kqzl_test_streams.h"
#include "testsupport/scratch_dir.h"
#include "servertypes/tests/st_server_fixture.h"

namespace kqzltest {

// "CODE[item,item] CODE2[]" in the order recorded, after "tc=N".
inline std::string describe(const xptr<jzvc::Result>& r) {
  if (!r) return "(null)";
  std::string out = "tc=" + std::to_string(r->TransactionCount());
  xptr<jzvc::SeqConflict> f = r->Failures();
  for (xint i = 0; f && i < f->getarraysize(); ++i) {
    xptr<jzvc::Conflict> c = f->get(i);
    out += std::string(" ") + c->Code().narrowText() + "[";
    xptr<stringseq> a = c->AppliesTo();
    for (xint k = 0; a && k < a->count(); ++k) out += (k ? "," : "") + std::string(a->get(k).narrowText());
    out += "]";
  }
  return out;
}

// The (name, contents) of each entry of a recorded multipart request.
inline std::vector<std::pair<std::string, std::string>> requestEntries(const std::string& request) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t split = request.find("\r\n\r\n");
  size_t at = request.find("boundary=");
  if (split == std::string::npos || at == std::string::npos || at > split) return out;
  std::string boundary = request.substr(at + 9, request.find("\r\n", at) - at - 9);
  StringIn in(request.substr(split + 4));
  MultipartReader r(&in.stream(), boundary.c_str());
  while (r.next()) {
    StringOut contents;
    EXPECT_TRUE(r.copyEntry(contents.stream()));
    out.emplace_back(r.entryName() ? r.entryName() : "", contents.text());
  }
  return out;
}

inline std::string header(const std::string& request, const char* name) {
  std::string head = request.substr(0, request.find("\r\n\r\n"));
  std::string key = std::string("\r\n") + name + ": ";
  size_t at = head.find(key);
  return at == std::string::npos ? std::string() : head.substr(at + key.size(), head.find("\r\n", at + 2) - at - key.size());
}

inline std::string requestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

inline std::string bytesOf(int n, int seed) {
  std::string s(static_cast<size_t>(n), '\0');
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<char>((i * 131 + seed) % 256);
  return s;
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A folder for one test, removed with it.
class TempDir : public testsupport::ScratchDir {
 public:
  TempDir() : ScratchDir("kqzlload") {}
  std::string operator/(const std::string& name) const { return at(name); }
};

// A loader with the session's credentials over a loopback server.
class LoaderSetup {
 public:
  // host: the transport every connection takes (null: sockets, and the
  // browser's for https once installed).
  LoaderSetup(const std::string& base, int32_t attempts, int32_t threads, int32_t maxCollection,
              const char* user = "bob", const char* password = "secret", HttpHookTransport* host = nullptr)
      : m_source(kqzl_cachedir_new(user, password, host)) {
    m_loader.reset(jzvcld_create_loader(m_source.get(), (base + "/servlet/UploadInit?").c_str(),
                                        (base + "/servlet/UploadNDTransact").c_str(),
                                        (base + "/servlet/DownloadND").c_str(), "WS", attempts, threads,
                                        maxCollection, nullptr));
    m_loader->setTempDirectory((m_dir / "LD").c_str());
  }
  jzvcldLoader* operator->() { return m_loader.get(); }
  jzvcldLoader* get() { return m_loader.get(); }
  const TempDir& dir() const { return m_dir; }

 private:
  TempDir m_dir;
  std::unique_ptr<KQZLConnectionSource> m_source;
  std::unique_ptr<jzvcldLoader> m_loader;
};

// Queues (thirdName, target) items of document "doc" and runs the fetch.
inline xptr<jzvc::Result> fetch(LoaderSetup& setup, const std::vector<std::pair<std::string, std::string>>& items,
                                int32_t kind = jzvcldKindUGS) {
  jzvcldDownloader* d = setup->newDownloader(true, xptr<stringseq>());
  EXPECT_NE(d, nullptr);
  EXPECT_TRUE(d->beginItem("doc", nullptr));
  for (const auto& item : items) EXPECT_TRUE(d->queueFetch(item.first.c_str(), kind, item.second.c_str()));
  EXPECT_TRUE(d->endItem());
  xptr<jzvc::Result> r = d->runFetch();
  EXPECT_FALSE(d->runFetch()) << "a second fetch gives nothing";
  setup->releaseDownloader(d);
  return r;
}

}  // namespace kqzltest
