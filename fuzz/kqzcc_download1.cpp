// The content loader's download, stage 1: a download answer of any bytes
// read as the loader reads the server's, through the browser-hook
// transport (no socket). Items /UGS/doc//a.prt and /ND/doc//ND into files
// of a private folder; "URLS" entries are fetched through the same
// transport, which answers them with a few bytes. The first byte picks the
// answer's Content-Type and whether the request uses an identifier table;
// the rest is the body.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_path.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_loader.h"
#include "kqzcc/kqzccsrc/kqzl_multipart.h"
#include "servertypes/jzvc/jzvc.h"
#include "zom_fuzz.h"

namespace {

// Answers every request from memory: a POST with the fuzzed answer, a GET
// with a short file.
class MemoryTransport : public HttpHookTransport {
 public:
  std::string replyHead, replyBody;

  int open(const wchar16*, const wchar16*, HttpHookHandle* handle) override { return start(handle, false); }
  int close(HttpHookHandle handle) override {
    delete static_cast<Exchange*>(handle);
    return 0;
  }
  int postData(const wchar16*, const wchar16*, const void*, int64_t, HttpHookHandle* handle) override {
    return start(handle, true);
  }
  int postFile(const wchar16*, const wchar16*, const wchar16*, HttpHookHandle* handle) override {
    return start(handle, true);
  }
  int pull(HttpHookHandle handle, char* buffer, int room) override {
    Exchange* e = static_cast<Exchange*>(handle);
    if (e->at >= e->body.size()) return -1;
    size_t n = std::min(e->body.size() - e->at, static_cast<size_t>(room));
    std::memcpy(buffer, e->body.data() + e->at, n);
    e->at += n;
    return static_cast<int>(n);
  }
  int head(const wchar16*, const wchar16*, HttpHookHandle* handle) override { return start(handle, false); }
  int status(HttpHookHandle handle, wchar16** headText) override {
    Exchange* e = static_cast<Exchange*>(handle);
    *headText = new wchar16[e->head.size() + 1];
    for (size_t i = 0; i < e->head.size(); ++i) (*headText)[i] = static_cast<unsigned char>(e->head[i]);
    (*headText)[e->head.size()] = 0;
    return 200;
  }
  void freeText(wchar16** text) override {
    delete[] *text;
    *text = nullptr;
  }

 private:
  struct Exchange {
    std::string head, body;
    size_t at = 0;
  };
  int start(HttpHookHandle* handle, bool post) {
    Exchange* e = new Exchange;
    e->head = post ? replyHead : "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n";
    e->body = post ? replyBody : "fetch";
    *handle = e;
    return 0;
  }
};

std::string entry(const std::string& name, const std::string& contents) {
  return "\r\n--BND\r\ncontent-disposition: form-data; name=\"" + name + "\"\r\n\r\n" + contents;
}

void seeds(ZomSeeds& out) {
  out.add("file", std::string("\x00", 1) + entry("/UGS/doc//a.prt/FILE", "model bytes") + "\r\n--BND--\r\n");
  out.add("urls", std::string("\x00", 1) + entry("COLLECTED", "x") + entry("/ND/doc//ND/URLS", "http://h/f\n") +
                      "\r\n--BND--\r\n");
  out.add("conflicts", std::string("\x01", 1) +
                           entry("CONFLICTS",
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
                                 "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope\"><SOAP-ENV:Body>"
                                 "</SOAP-ENV:Body></SOAP-ENV:Envelope>") +
                           entry("/UGS/doc//a.prtx/FILE", "no") + "\r\n--BND--\r\n");
  out.add("cut", std::string("\x02", 1) + entry("/UGS/doc//a.prt/FILE", "half"));
}

std::string folder() {
  static std::string dir = [] {
    char d[] = "/tmp/kqzccdl1XXXXXX";
    return std::string(mkdtemp(d) ? d : "/tmp");
  }();
  return dir;
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  static MemoryTransport transport;
  const int pick = data[0];
  transport.replyHead = (pick & 2) ? "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n"
                              : "HTTP/1.0 200 OK\r\nContent-Type: multipart/form-data; boundary=BND\r\n";
  transport.replyBody.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<KQZLConnectionSource> source(kqzl_cachedir_new("user", "pw", &transport));
  std::unique_ptr<jzvcldLoader> loader(
      jzvcld_create_loader(source.get(), "http://h/UploadInit?", "http://h/UploadNDTransact", "http://h/DownloadND",
                           "WS", 1, 1, 1000, nullptr));
  std::string dir = folder();
  loader->setTempDirectory((dir + "/LD").c_str());
  jzvcldDownloader* d = loader->newDownloader(!(pick & 1), xptr<stringseq>());
  if (pick & 1) d->registerName("OID", "doc", nullptr);
  d->beginItem("doc", nullptr);
  if (pick & 4) {
    // The streamed road: one item opened at once.
    zizFileDevice* s = d->openItem("a.prt", 1, nullptr);
    if (s) {
      s->close();
      delete s;
    }
  } else {
    d->queueFetch("a.prt", 1, (dir + "/a").c_str());
    d->queueFetch("ND", 2, (dir + "/nd").c_str());
    d->endItem();
  }
  d->runFetch();
  loader->releaseDownloader(d);
  return 0;
}
