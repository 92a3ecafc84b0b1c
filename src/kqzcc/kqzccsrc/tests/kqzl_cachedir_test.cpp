// The cache folder of a server and workspace: where it is derived, what
// the local storage index records, which requests find a recorded folder,
// how a damaged index or an unsafe folder is refused; and the connection
// source's credentials, which only the source's own server gets.
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <set>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/ziz_httpsock.h"
#include "basictk/baselib/ziz_path.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "testsupport/scratch_dir.h"
#include "zaz/cipsoap/zazhttpchannel.h"
#include "zaz/cipsoap/zazsoapcodec.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool isDir(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class KqzlCacheDir : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QOR_KQZ_CACHE");
    m_root = m_tmp + "/zeq/.kqz";
    kqzl_cachedir_create_root(m_root.c_str());
  }
  void TearDown() override {
    unsetenv("QOR_KQZ_CACHE");
    kqzl_cachedir_create_root(nullptr);
  }

  std::string folder(const char* url, const char* name) {
    zizCSBuf out;
    if (!kqzl_cache_folder_for(url, name, out)) return "FAILED";
    return out.c_str();
  }
  // The (name, url, dir) of every entry of the index, one per line.
  std::string entries() {
    std::string text = readFile(m_root + "/.kqzwsi");
    if (text.empty()) return "";
    std::stringbuf buf(text);
    zizIStream in;
    zizStreamAttach(in, &buf, zizTextFormat());
    zazSoapSerializer serializer;
    xany v = serializer.deserialize(in);
    jzvcxml::LocalStorageIndex* index = jzvcxml::LocalStorageIndex::_narrow(v.toObject());
    std::string out;
    xptr<jzvcxml::LocalStorageInfoSeq> seq = index->LocalStorages();
    for (xint i = 0; i < seq->getarraysize(); ++i) {
      xptr<jzvcxml::LocalStorageInfo> e = seq->get(i);
      std::string dir = e->LocalDir().narrowText();
      if (dir.compare(0, m_tmp.size(), m_tmp) == 0) dir = "~" + dir.substr(m_tmp.size());
      out += std::to_string(e->Type()) + " " + e->Name().narrowText() + " " + e->ServerUrl().narrowText() + " " +
             dir + "\n";
    }
    return out;
  }
  std::string cache() const { return m_root + "/.cache"; }

  testsupport::ScratchDir m_scratch{"kqzlcachedir"};
  std::string m_tmp = m_scratch.path(), m_root;
};

TEST_F(KqzlCacheDir, FoldersDerivedFromHostPortAndName) {
  struct Case {
    const char* name;
    const char* url;
    const char* workspace;
    const char* folder;  // below the cache base
  };
  const Case kCases[] = {
      {"port 80 has no suffix", "http://srv/jzv", "W", "/srv/W"},
      {"other ports follow the host", "http://srv:8080/jzv", "W", "/srv8080/W"},
      {"credentials are not part of the host", "http://bob:pw@other/jzv", "W", "/other/W"},
      {"a recovery name is a folder of its own", "http://srv/jzv", "W.CORRUPTED", "/srv/W.CORRUPTED"},
      {"a slash stays inside one folder", "http://srv/jzv", "a/../../b", "/srv/a%2F..%2F..%2Fb"},
      {"a parent name is not the parent", "http://srv/jzv", "..", "/srv/%2E."},
      {"a backslash and controls are encoded", "http://srv/jzv", "x\\y\tz", "/srv/x%5Cy%09z"},
      {"a prefix host is another server", "http://srv2:8080/jzv", "W", "/srv28080/W"},
      {"a longer host name is another server", "http://srv.evil.example/jzv", "W", "/srv.evil.example/W"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string got = folder(c.url, c.workspace);
    EXPECT_EQ(got, cache() + c.folder);
    EXPECT_TRUE(isDir(got));
  }
  // One entry per new pair, nothing for a repeat.
  std::string before = entries();
  EXPECT_EQ(folder("http://srv/jzv", "W"), cache() + "/srv/W");
  EXPECT_EQ(entries(), before);
  EXPECT_NE(before.find("0 W http://srv/jzv ~/zeq/.kqz/.cache/srv/W\n"), std::string::npos) << before;
  std::istringstream lines(before);
  int n = 0;
  for (std::string line; std::getline(lines, line);) ++n;
  EXPECT_EQ(n, 9);
}

TEST_F(KqzlCacheDir, RecordedFolderFoundOnSameServerOnly) {
  std::string recorded = folder("http://Srv/jzv/app", "Work");
  ASSERT_EQ(recorded, cache() + "/Srv/Work");
  struct Case {
    const char* url;
    const char* name;
    bool same;
  };
  const Case kCases[] = {
      {"http://srv/jzv/app", "WORK", true},         // name in other case
      {"HTTP://SRV/JZV/APP", "work", true},         // URL in other case
      {"http://srv:80/jzv/app/more", "Work", true},  // extends the recorded one
      {"http://srv/jzv", "Work", true},              // a prefix of it
      {"http://srv", "Work", true},
      {"http://srv/jzv/apple", "Work", false},  // not on a segment boundary
      {"http://srv2:8080/jzv/app", "Work", false},
      {"http://srv.evil.example/jzv/app", "Work", false},
      {"http://srv:81/jzv/app", "Work", false},
      {"http://srv/jzv/app", "Work2", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.name);
    std::string got = folder(c.url, c.name);
    if (c.same) {
      EXPECT_EQ(got, recorded);
    } else {
      EXPECT_NE(got, recorded);
      EXPECT_NE(got, "FAILED");
    }
  }
}

TEST_F(KqzlCacheDir, ExistingFoldersTakeSuffixes) {
  ASSERT_TRUE(zizPath(std::string(cache() + "/srv/W").c_str()).createDirectory(true));
  ASSERT_EQ(mkdir((cache() + "/srv/W-0").c_str(), 0700), 0);
  EXPECT_EQ(folder("http://srv/", "W"), cache() + "/srv/W-1");
  EXPECT_EQ(folder("http://srv/", "W"), cache() + "/srv/W-1") << "recorded now";
}

TEST_F(KqzlCacheDir, VariableMovesFoldersButNotTheIndex) {
  std::string base = m_tmp + "/elsewhere";
  setenv("QOR_KQZ_CACHE", base.c_str(), 1);
  EXPECT_EQ(folder("http://srv:8080/", "W"), base + "/srv8080/W");
  EXPECT_NE(entries().find("~/elsewhere/srv8080/W"), std::string::npos);
  EXPECT_FALSE(isDir(cache()));
  // The root must still be usable.
  kqzl_cachedir_create_root(nullptr);
  EXPECT_EQ(folder("http://srv:8080/", "W"), "FAILED");
}

TEST_F(KqzlCacheDir, FoldersArePrivate) {
  std::string got = folder("http://srv/", "W");
  for (const std::string& d : {m_root, cache(), cache() + "/srv", got}) {
    SCOPED_TRACE(d);
    struct stat st;
    ASSERT_EQ(lstat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // A link where a folder belongs is refused, whatever it points at.
  ASSERT_EQ(mkdir((m_tmp + "/target").c_str(), 0700), 0);
  ASSERT_EQ(symlink((m_tmp + "/target").c_str(), (cache() + "/linked").c_str()), 0);
  EXPECT_EQ(folder("http://linked/", "W"), "FAILED");
  EXPECT_NE(kqzl_cachedir_failure().find("symbolic link"), std::string::npos) << kqzl_cachedir_failure();
  EXPECT_FALSE(isDir(m_tmp + "/target/W"));
  // So is a root that is a link.
  std::string other = m_tmp + "/rootlink";
  ASSERT_EQ(symlink(m_root.c_str(), other.c_str()), 0);
  kqzl_cachedir_create_root(other.c_str());
  EXPECT_EQ(folder("http://srv/", "W"), "FAILED");
}

TEST_F(KqzlCacheDir, EntriesOutsideTheCacheAreIgnored) {
  ASSERT_NE(folder("http://srv/", "W"), "FAILED");
  std::string index = readFile(m_root + "/.kqzwsi");
  std::string planted = index;
  size_t at = planted.find(cache() + "/srv/W");
  ASSERT_NE(at, std::string::npos);
  planted.replace(at, (cache() + "/srv/W").size(), m_tmp + "/victim");
  std::ofstream(m_root + "/.kqzwsi", std::ios::binary) << planted;
  // The planted entry names another folder: a new one is derived instead.
  EXPECT_EQ(folder("http://srv/", "W"), cache() + "/srv/W-0");
  EXPECT_FALSE(isDir(m_tmp + "/victim"));
}

TEST_F(KqzlCacheDir, ANamelessEntryIsSetAsideAndItsFolderFoundAgain) {
  const std::string w = folder("http://srv/", "W");
  ASSERT_EQ(w, cache() + "/srv/W");
  ASSERT_NE(folder("http://srv/", "V"), "FAILED");
  std::ofstream(w + "/kept") << "a document";
  // W's entry loses its name: the other fields still name its folder.
  std::string index = readFile(m_root + "/.kqzwsi");
  const size_t at = index.find("<Name>W</Name>");
  ASSERT_NE(at, std::string::npos);
  std::ofstream(m_root + "/.kqzwsi", std::ios::binary)
      << index.replace(at, 14, "<Name xsi:null=\"true\"/>");
  testing::internal::CaptureStderr();
  EXPECT_EQ(folder("http://srv/", "W"), w) << "no new folder W-0";
  EXPECT_EQ(folder("http://srv/", "V"), cache() + "/srv/V");
  EXPECT_EQ(folder("http://other/", "W"), cache() + "/other/W");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(isDir(w) && !isDir(w + "-0"));
  EXPECT_EQ(readFile(w + "/kept"), "a document");
  // The entry has its name again, and nothing else changed.
  EXPECT_EQ(entries(), "0 W http://srv/ ~/zeq/.kqz/.cache/srv/W\n0 V http://srv/ ~/zeq/.kqz/.cache/srv/V\n"
                       "0 W http://other/ ~/zeq/.kqz/.cache/other/W\n");
  // One note, at most, for the index of a process.
  EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(KqzlCacheDir, DamagedIndexFailsEveryRequestAndStays) {
  ASSERT_NE(folder("http://srv/", "W"), "FAILED");
  const std::string damaged[] = {"not xml at all", "<?xml version=\"1.0\"?>\n<a>", ""};
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    std::ofstream(m_root + "/.kqzwsi", std::ios::binary) << text;
    EXPECT_EQ(folder("http://srv/", "W"), "FAILED") << "recorded pair";
    EXPECT_EQ(folder("http://new/", "N"), "FAILED") << "new pair";
    EXPECT_NE(kqzl_cachedir_failure().find(m_root + "/.kqzwsi"), std::string::npos) << kqzl_cachedir_failure();
    EXPECT_EQ(readFile(m_root + "/.kqzwsi"), text);
  }
}

// Names below dir, two levels deep, "/" after folders.
std::set<std::string> tree(const std::string& dir, int depth = 2) {
  std::set<std::string> out;
  DIR* d = opendir(dir.c_str());
  while (d != nullptr) {
    dirent* e = readdir(d);
    if (e == nullptr) break;
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!isDir(dir + "/" + n)) {
      out.insert(n);
      continue;
    }
    out.insert(n + "/");
    if (depth > 1)
      for (const std::string& below : tree(dir + "/" + n, depth - 1)) out.insert(n + "/" + below);
  }
  if (d != nullptr) closedir(d);
  return out;
}

// Switches the process's locale for a scope.
struct Locale {
  explicit Locale(const char* name) : old(std::setlocale(LC_ALL, nullptr)) {
    ok = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~Locale() { std::setlocale(LC_ALL, old.c_str()); }
  std::string old;
  bool ok = false;
};

TEST_F(KqzlCacheDir, NamesAndPathsDoNotDependOnTheLocale) {
  // A root with a character no narrow "C" code set holds, and workspace
  // names beyond ASCII (UTF-8 bytes, and Latin-1 bytes of another code set).
  m_root = m_tmp + "/\xce\xa9/zeq/.kqz";
  kqzl_cachedir_create_root(m_root.c_str());
  struct Case {
    const char *writer, *reader, *name;
  };
  const Case kCases[] = {
      {"C.UTF-8", "C", "Entw\xc3\xbcrfe"}, {"C", "C.UTF-8", "\xce\xa9mega"}, {"C", "C", "Caf\xe9"},
      {"C.UTF-8", "C.UTF-8", "\xe6\x97\xa5\xe6\x9c\xac"},
  };
  std::set<std::string> made;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.writer) + " then " + c.reader);
    std::string first, again;
    {
      Locale l(c.writer);
      ASSERT_TRUE(l.ok);
      first = folder("http://srv/", c.name);
    }
    {
      Locale l(c.reader);
      ASSERT_TRUE(l.ok);
      again = folder("http://srv/", c.name);
    }
    EXPECT_EQ(first, cache() + "/srv/" + c.name);
    EXPECT_EQ(again, first) << "found again";
    made.insert(first);
  }
  EXPECT_EQ(made.size(), 4u);
  // One entry per name: no start added a second.
  const std::string index = readFile(m_root + "/.kqzwsi");
  size_t entries = 0;
  for (size_t at = index.find("LocalDir"); at != std::string::npos; at = index.find("LocalDir", at + 1)) ++entries;
  EXPECT_EQ(entries, 2 * made.size()) << index;  // an opening and a closing tag each
  // The index is UTF-8 text: the workspace name is there as its bytes.
  EXPECT_NE(index.find("Entw\xc3\xbcrfe"), std::string::npos) << index;
}

TEST_F(KqzlCacheDir, StartAfterKilledWritersRemovesTheirLeftovers) {
  ASSERT_EQ(folder("http://srv/", "Kept"), cache() + "/srv/Kept");
  // A writer killed between its folder and its rename: its temporary
  // index and its empty folder; a folder with content stays, listed or not.
  ASSERT_TRUE(zizPath(std::string(cache() + "/srv/Ghost").c_str()).createDirectory(true));
  ASSERT_TRUE(zizPath(std::string(cache() + "/other/Ghost").c_str()).createDirectory(true));
  ASSERT_TRUE(zizPath(std::string(cache() + "/srv/Full").c_str()).createDirectory(true));
  std::ofstream(cache() + "/srv/Full/doc.prt") << "content";
  std::ofstream(m_root + "/.kqzwsi.a1B2c3") << "<?xml version=\"1.0\"?>\n<cut";
  EXPECT_EQ(folder("http://srv/", "Kept"), cache() + "/srv/Kept");
  EXPECT_EQ(tree(m_root, 1), (std::set<std::string>{".cache/", ".kqzwsi", ".kqzwsi.lock"}));
  EXPECT_EQ(tree(cache()), (std::set<std::string>{"srv/", "srv/Kept/", "srv/Full/", "other/"}));

  // Writers killed at any point of new entries: the next start leaves only
  // the index, and a folder for each entry.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    pid_t child = fork();
    if (child == 0) {
      for (int i = 0;; ++i) {
        zizCSBuf out;
        (void)kqzl_cache_folder_for("http://srv/", ("W" + std::to_string(round) + "-" + std::to_string(i)).c_str(), out);
      }
    }
    ASSERT_GT(child, 0);
    usleep(static_cast<useconds_t>(2000 + 3000 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_NE(folder("http://srv/", "Kept"), "FAILED");
    const std::set<std::string> left = tree(m_root, 1);
    EXPECT_EQ(left, (std::set<std::string>{".cache/", ".kqzwsi", ".kqzwsi.lock"}));
    const std::string listed = entries();
    for (const std::string& f : tree(cache())) {
      if (f.back() != '/' || f.find('/') == f.size() - 1) continue;  // hosts
      EXPECT_TRUE(f == "srv/Full/" || listed.find("/.cache/" + f.substr(0, f.size() - 1) + "\n") != std::string::npos)
          << f << " is not listed";
    }
  }
}

// Only a folder the call made is reported made; dropping one takes the
// folder, its entry and an emptied server folder, and nothing of any other
// workspace or of a folder the index does not name for that pair.
TEST_F(KqzlCacheDir, AMadeFolderIsDroppedWithItsEntryOnly) {
  auto madeNow = [](const char* url, const char* name, std::string& got) {
    zizCSBuf out;
    bool made = true;
    EXPECT_TRUE(kqzl_cache_folder_for(url, name, out, &made)) << kqzl_cachedir_failure();
    got = out.c_str();
    return made;
  };
  std::string kept, again, dropped;
  EXPECT_TRUE(madeNow("http://srv/", "Kept", kept));
  EXPECT_FALSE(madeNow("http://SRV/jzv", "kept", again)) << "found, not made";
  EXPECT_EQ(again, kept);
  ASSERT_TRUE(madeNow("http://srv/", "Gone", dropped));
  ASSERT_TRUE(std::ofstream(dropped + "/inside") << "x");
  ASSERT_EQ(mkdir((dropped + "/DB").c_str(), 0700), 0);
  const std::string withBoth = entries();

  struct Case {
    const char* what;
    const char* url;
    const char* name;
    std::string folder;
  } const refused[] = {
      {"another server's entry", "http://other/", "Gone", dropped},
      {"another name's entry", "http://srv/", "Kept", dropped},
      {"a folder no entry names", "http://srv/", "Gone", dropped + "-0"},
      {"the cache base itself", "http://srv/", "Gone", cache()},
      {"a folder outside the cache", "http://srv/", "Gone", m_tmp},
      {"a path climbing out", "http://srv/", "Gone", cache() + "/srv/../../.."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(kqzl_cache_folder_drop(c.url, c.name, c.folder.c_str()));
    EXPECT_FALSE(kqzl_cachedir_failure().empty());
    EXPECT_EQ(entries(), withBoth);
    EXPECT_TRUE(isDir(dropped + "/DB"));
  }

  ASSERT_TRUE(kqzl_cache_folder_drop("http://srv/", "gone", dropped.c_str())) << kqzl_cachedir_failure();
  EXPECT_FALSE(isDir(dropped));
  EXPECT_TRUE(isDir(kept));
  EXPECT_EQ(entries(), "0 Kept http://srv/ ~/zeq/.kqz/.cache/srv/Kept\n");
  EXPECT_FALSE(kqzl_cache_folder_drop("http://srv/", "Gone", dropped.c_str())) << "dropped once";
  // The server's folder goes with its last workspace's.
  ASSERT_TRUE(kqzl_cache_folder_drop("http://srv/", "Kept", kept.c_str())) << kqzl_cachedir_failure();
  EXPECT_FALSE(isDir(cache() + "/srv"));
  EXPECT_TRUE(isDir(cache()));
  EXPECT_EQ(entries(), "");
  // A name dropped is made afresh where it was.
  EXPECT_TRUE(madeNow("http://srv/", "Gone", again));
  EXPECT_EQ(again, dropped);
}

TEST_F(KqzlCacheDir, RefusedRequests) {
  EXPECT_EQ(folder("not a url", "W"), "FAILED");
  EXPECT_EQ(folder("gopher://srv/", "W"), "FAILED") << "no default port";
  EXPECT_EQ(folder("alias:srv,Cmd", "W"), "FAILED") << "no resolver installed";
  kqzl_cachedir_create_root(nullptr);
  EXPECT_EQ(folder("http://srv/", "W"), "FAILED");
  // A root in a folder another user may write without the sticky bit.
  kqzl_cachedir_create_root("/proc/self/nonexistent/x");
  EXPECT_EQ(folder("http://srv/", "W"), "FAILED");
}

TEST(KqzlSafeComponent, LongNamesAreCutAndHashed) {
  std::string a(300, 'a'), b = a;
  b[299] = 'b';
  std::string ca = kqzl_safe_component(a.c_str()), cb = kqzl_safe_component(b.c_str());
  EXPECT_LE(ca.size(), 128u);
  EXPECT_NE(ca, cb);
  std::string esc(100, '/');
  EXPECT_EQ(kqzl_safe_component(esc.c_str()).find('/'), std::string::npos);
  EXPECT_EQ(kqzl_safe_component(""), "%00");
  EXPECT_EQ(kqzl_safe_component("a%2F"), "a%252F") << "an escape stays apart from the name it encodes";
}

TEST(KqzlConnectionSource, CredentialsOnlyForTheSourcesServer) {
  std::unique_ptr<KQZLConnectionSource> s(kqzl_cachedir_new("bob", "secret", nullptr));
  EXPECT_EQ(s->base(), "");
  // Before the source knows its server, answers' URLs get no credentials.
  std::unique_ptr<HttpConnection> early(s->createConnectionFor("http://srv/x"));
  ASSERT_TRUE(early);
  EXPECT_FALSE(early->authenticates());

  std::unique_ptr<HttpConnection> first(s->createConnection("http://Srv/cmd?1"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->authenticates());
  EXPECT_EQ(s->base(), "http://srv:80");
  struct Case {
    const char* url;
    bool credentials;
  };
  const Case kCases[] = {
      {"http://srv/other", true},
      {"http://SRV:80/other", true},
      {"http://srv.evil.example/", false},
      {"http://srv:8080/", false},
      {"http://srv2/", false},
      {"http://evil/?http://srv", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    std::unique_ptr<HttpConnection> con(s->createConnectionFor(c.url));
    ASSERT_TRUE(con);
    EXPECT_EQ(con->authenticates(), c.credentials);
  }
  EXPECT_EQ(s->createConnection("not a url"), nullptr);
  EXPECT_EQ(s->createConnection("alias:srv,Cmd"), nullptr) << "no resolver";

  std::unique_ptr<KQZLConnectionSource> anonymous(kqzl_cachedir_new("", "pw", nullptr));
  std::unique_ptr<HttpConnection> plain(anonymous->createConnection("http://srv/"));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->authenticates());
}

TEST(KqzlConnectionSource, AliasesResolveThroughTheHook) {
  kqzl_set_alias_resolver([](const char* url) {
    return std::string(url) == "alias:srv,Cmd" ? zizCSBuf("http://srv:8080/Cmd") : zizCSBuf("");
  });
  std::unique_ptr<KQZLConnectionSource> s(kqzl_cachedir_new("bob", "secret", nullptr));
  std::unique_ptr<HttpConnection> c(s->createConnection("alias:srv,Cmd"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->port(), 8080);
  EXPECT_EQ(s->base(), "http://srv:8080");
  EXPECT_EQ(s->createConnection("alias:bad"), nullptr);
  kqzl_set_alias_resolver(nullptr);
}

// Sockets speak only http: a source without a transport hands https to
// the browser's once it is installed, and refuses it before.
TEST(KqzlConnectionSource, HttpsTakesTheBrowserTransportOnceInstalled) {
  std::unique_ptr<KQZLConnectionSource> s(kqzl_cachedir_new("bob", "secret", nullptr));
  EXPECT_EQ(s->createConnection("https://srv/Cmd"), nullptr);
  struct Uninstall {
    ~Uninstall() {
      http_set_open_hook(nullptr);
      http_set_post_data_hook(nullptr);
      http_set_post_file_hook(nullptr);
      http_set_pull_hook(nullptr);
      http_set_status_hook(nullptr);
      http_set_close_hook(nullptr);
      http_set_head_hook(nullptr);
      http_set_free_hook(nullptr);
    }
  } uninstall;
  http_set_open_hook([](const wchar16*, const wchar16*, HttpHookHandle*) { return -1; });
  http_set_post_data_hook([](const wchar16*, const wchar16*, const void*, int64_t, HttpHookHandle*) { return -1; });
  http_set_post_file_hook([](const wchar16*, const wchar16*, const wchar16*, HttpHookHandle*) { return -1; });
  http_set_pull_hook([](HttpHookHandle, char*, int) { return -1; });
  http_set_status_hook([](HttpHookHandle, wchar16**) { return 0; });
  http_set_close_hook([](HttpHookHandle) { return 0; });
  http_set_head_hook([](const wchar16*, const wchar16*, HttpHookHandle*) { return -1; });
  http_set_free_hook([](wchar16**) {});
  std::unique_ptr<HttpConnection> secure(s->createConnection("https://srv/Cmd"));
  auto* hook = dynamic_cast<HttpHookConnection*>(secure.get());
  ASSERT_NE(hook, nullptr);
  EXPECT_TRUE(hook->connect(hook->host(), hook->port()));
  EXPECT_EQ(hook->targetUrl().c_str(), std::string("https://srv:443/Cmd"));
  std::unique_ptr<KQZLConnectionSource> other(kqzl_cachedir_new("bob", "secret", nullptr));
  std::unique_ptr<HttpConnection> plain(other->createConnection("http://srv/Cmd"));
  EXPECT_NE(dynamic_cast<HttpSocketConnection*>(plain.get()), nullptr);

  // Once the server is https, no address it announces leaves https: a
  // plain one is refused with its reason, whoever asks for it.
  for (const char* url : {"http://srv/servlet/Upload2", "http://u:pw@other:8080/f?x", "HTTP://srv:443/Cmd"}) {
    SCOPED_TRACE(url);
    zizReasonClear();
    EXPECT_EQ(s->createConnectionFor(url), nullptr);
    EXPECT_EQ(s->createConnection(url), nullptr);
    EXPECT_NE(std::string(zizReason()).find("is reached over https only"), std::string::npos) << zizReason();
    EXPECT_EQ(std::string(zizReason()).find("pw"), std::string::npos) << "no password in a message";
  }
  std::unique_ptr<HttpConnection> again(s->createConnectionFor("https://replica:8443/f"));
  EXPECT_NE(again, nullptr);
}

TEST(KqzlConnectionSource, ProcessSourceOpensAndCloses) {
  EXPECT_TRUE(kqzl_cachedir_open("bob", "pw", nullptr));
  KQZLConnectionSource* s = kqzl_cachedir_get();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->user().c_str(), std::string("bob"));
  // A SOAP connection to an alias, whose resolver reaches the source again
  // (as the server-type probe does), comes back instead of locking up.
  kqzl_set_alias_resolver([](const char*) {
    return kqzl_cachedir_get() ? zizCSBuf("http://srv:8080/Cmd") : zizCSBuf("");
  });
  ASSERT_NE(zazHttpConnectionSourceInstalled(), nullptr);
  std::unique_ptr<HttpConnection> c(zazHttpConnectionSourceInstalled()("alias:srv,Cmd"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->port(), 8080);
  kqzl_set_alias_resolver(nullptr);
  kqzl_cachedir_close();
  EXPECT_EQ(kqzl_cachedir_get(), nullptr);
}

}  // namespace
