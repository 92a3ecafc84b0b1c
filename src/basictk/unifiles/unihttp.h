// The "http" drive: files and folders on web servers as universal files
// ("http://host:port/dir/part.prt").
//
// Opening a file for reading sends a GET and starts a download thread that
// copies the body into a local store (memory, or a temporary file for large
// bodies); readers read the store while the download goes on and wait for
// the bytes they ask for. Folder listings collect the links of the folder's
// HTML page, fetched once for the questions of a few seconds (is this a
// folder, which versions are there); sizes, times and existence come from
// HEAD requests. The drive cannot write and supplies no credentials (a 401
// fails like any non-200).
//
// A redirect that the HTTP client leaves to its caller (a relative
// location) is followed here for reading only and only to http URLs, at
// most kUniHttpMaxHops deep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/unifiles/unidrive.h"

constexpr int kUniHttpMaxHops = 10;
// Bodies announced at this size or more are stored in a temporary file.
constexpr int64_t kUniHttpFileStoreSize = 9412608;
// A listing page is read up to this size.
constexpr int64_t kUniHttpMaxPage = 16 << 20;
// Folder pages (and failed folder GETs) are answered from memory this long,
// the last this many of them, each page up to this size.
constexpr int64_t kUniHttpPageMemoUs = 5000000;
constexpr size_t kUniHttpPageMemoCount = 64;
constexpr size_t kUniHttpPageMemoSize = 256 << 10;

class uniHttpFile;
class uniHttpListing;

class uniHttpDrive : public uniDrive {
 public:
  uniHttpDrive();
  ~uniHttpDrive() override;

  void reset() override;  // forgets the folder pages

  uniStream* openFile(const char* name, int32_t mode) override;
  uniListingBase* openFolder(const char* name, const char* pattern, int32_t value) override;
  bool isVirtualFolder(const char* name) override { return true; }
  // Existence by HEAD; never write or execute.
  bool access(const char* name, int32_t mode) override;
  // The Last-Modified time (0 when absent) in all three.
  bool fileTimes(const char* name, int64_t times[3]) override;
  // The Content-Length, -1 when absent.
  bool fileSize(const char* name, int64_t& size) override;
  // "//": icon "http_root", label "HTTP"; "//host": icon "folder", label host.
  bool uiInfo(const char* name, zizCSBuf& outName, zizCSBuf& icon, zizWSBuf& label) override;
  bool allowsDetailView() override { return true; }
  int32_t detailConfigCount() override { return 1; }
  // One configuration, "", with the columns "size" and "modtime".
  uniDetailConfig** detailConfigs() override;

  // Factories, in this order after the operations of uniDrive.
  virtual HttpConnection* createConnection();  // http_create_connection
  virtual uniHttpFile* createFile();
  virtual uniHttpListing* createListing();
};

// Folder pages are fetched again from now on.
void uni_http_forget_pages();

// Builds the drive on the first call and registers it (again on each call).
int32_t uni_register_http_drive();
uniHttpDrive* uni_http_drive();

// A file of the drive: forwards to its download's stream part, or to the
// stream of the drive a redirect led to.
class uniHttpFile : public uniForwardStream {
 public:
  uniHttpFile() = default;
  ~uniHttpFile() override;

  bool open(const char* name, int32_t mode);
  void close() override;  // stops and joins the download, drops the store
  virtual HttpConnection* createConnection();

  const zizCSBuf& host() const { return m_host; }
  int32_t port() const { return m_port; }
  const zizCSBuf& path() const { return m_path; }  // as requested (encoded)
  // The body goes to a temporary file rather than to memory.
  bool storedInFile() const;

 private:
  zizCSBuf m_host;
  int32_t m_port = 80;
  zizCSBuf m_path;
};

class uniHttpListing : public uniListing {
 public:
  uniHttpListing() = default;
  // True after a successful GET of the folder's page (an empty folder lists
  // nothing); an empty host lists nothing too.
  bool open(const char* name, const char* pattern);
  // Column 0 "size", column 1 "modtime" of the entry (by HEAD).
  bool entryInfo(const char* name, int32_t index, int32_t column, zizWSBuf& text) override;
  virtual HttpConnection* createConnection();
};

// ---- Names ----
// "//[user[:password]@]host[:port]/dir/file" ("\" read as "/"): the host,
// the port (80 when none) and the path ("/" + the rest without leading and
// trailing "/"). User and password are dropped. Always true.
bool uni_http_parse_location(const char* localName, zizCSBuf& host, int32_t& port, zizCSBuf& path);
// Every component of the path part escaped (http_url_escape), empty
// components dropped, a leading "/" or "//" and a trailing "/" kept; a
// query from the first "?" on is appended unchanged.
zizCSBuf uni_http_encode_path(const char* path);
// The link targets of a page: each "<a" word followed by an href word.
void uni_http_page_links(const char* page, std::vector<std::string>& targets);
// "undefined" for -1, bytes up to 1023, "n KB" up to 1048575, else "n MB".
zizCSBuf uni_http_size_text(int64_t size);
