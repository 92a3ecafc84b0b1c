// The page host on the sample assembly, run as the shell runs it, with the
// browser control it links: the picture, its formats and size, a damaged
// model, the plug-in road to the same picture, and the server road: a page
// that names the assembly stored in an imitation database, opened as
// "local" or served by the loopback server with its log-in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basictk/baselib/tests/zomserver_process.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzctst/kqzctstsrc/kqzctst_db.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "launch/pagewriter/pagewriter.h"
#include "launch/plugstage/plugstage.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcxml/jzvcxml.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error without the control's debugger traces
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

class SampleTest : public RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    fs::create_directories(dir_ + "/tmp");
    setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
    // The control's class as its registration writes it: served by the
    // program that links it, in both categories a page may use.
    const std::string base = "CLSID\\{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}";
    set_key(base + "\\InprocServer32", ZOM_PAGEHOST_PROGRAM);
    set_key(base + "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "");
    set_key(base + "\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "");
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("TEMP");
    unsetenv("QORZEQ_WIDTH");
    unsetenv("ZEQ_JZV_USERNAME");
    unsetenv("ZEQ_JZV_PASSWORD");
    RegistryDirTest::TearDown();
  }
  void set_key(const std::string& subkey, const std::string& value) {
    ZregKey k = 0;
    ASSERT_EQ(zreg_create_key(ZREG_CLASSES_ROOT, subkey.c_str(), 0, &k, nullptr), ZREG_OK);
    ASSERT_EQ(zreg_set_value(k, nullptr, ZREG_SZ, value.c_str(), value.size() + 1), ZREG_OK);
    zreg_close_key(k);
  }
  // The launcher's page for a model, by the launcher's own writer.
  std::string page_for(const std::string& model) {
    int w = 0, h = 0;
    getWindowSize(&w, &h);
    char* p = writeViewerPage(model.c_str(), "qorzeq.exe", kZeqVersion, w, h, malloc);
    EXPECT_NE(p, nullptr);
    std::string page = p ? p : "";
    free(p);
    return page;
  }
  Ran run(const std::string& args) { return run_program(ZOM_PAGEHOST_PROGRAM, args); }
  Ran run_program(const std::string& program, const std::string& args) {
    Ran r;
    std::string errfile = dir_ + "/stderr.txt";
    FILE* p = popen(("'" + program + "' " + args + " 2>'" + errfile + "'").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::istringstream lines(slurp(errfile));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("debugger:", 0) != 0) r.err += line + "\n";
    return r;
  }
  // The lines a program wrote on standard error under its own name (a
  // sanitizer's summary of a run is no line of the program's).
  static std::string said(const Ran& r, const std::string& program) {
    std::istringstream lines(r.err);
    std::string out;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(program + ": ", 0) == 0) out += line + "\n";
    return out;
  }
  static std::string sample() { return std::string(ZOM_SAMPLES_DIR) + "/sample.asm"; }

  // The server's own paths for the commands the road uses.
  static void serve_probe(const httptest::ZomServer& server) {
    server.put("probe.txt",
               "ykv.url.GWJZVCS:servlet/RavenlockAuthGW/com.qor.ykv.impl.GWJZVCS/doSoapAction\n"
               "ykv.url.DownloadND:servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.download.DownloadND/download\n"
               "ykv.url.UploadInit:servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.upload.UploadInit/"
               "getCacheDescriptor?fileno=<%s>\n"
               "ykv.url.UploadNDTransact:servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.upload.UploadNDTransact/"
               "upload\n");
  }

  // A page whose control names no file, only the server location of the
  // model through its location PARAMs.
  std::string server_page(const std::string& name, const std::string& names, const std::string& values) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "<html><body><OBJECT ID=\"QJactiveX1\" WIDTH=600 HEIGHT=570 "
                           "CLASSID=\"CLSID:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17\">"
                           "<PARAM NAME=\"locParamNames\" VALUE=\""
                        << names << "\"><PARAM NAME=\"locParamValues\" VALUE=\"" << values
                        << "\"><PARAM NAME=\"zomclrscheme\" VALUE=\"preKQZ\">"
                           "<PARAM NAME=\"zomtype\" VALUE=\"zeqprod\"></OBJECT></body></html>";
    return path;
  }

  // The sample's part and assembly stored, through the imitation
  // database's own upload, in the database of a cache folder (its
  // documents in folder/DB). The database is closed again: it locks its
  // folder while it lives.
  static void store_sample(const std::string& cacheFolder) {
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(cacheFolder.c_str()));
    jzvcTestLoader loader(db.get());
    jzvcldUploader* up = loader.newUploader(nullptr, nullptr);
    ASSERT_NE(up, nullptr);
    for (const char* model : {"sample.prt", "sample.asm"}) {
      ASSERT_TRUE(up->beginItem(model, nullptr));
      ASSERT_TRUE(up->addFile(model, 0, (std::string(ZOM_SAMPLES_DIR) + "/" + model + ".1").c_str()));
      ASSERT_TRUE(up->endItem());
    }
    xptr<jzvc::Result> r = up->run();
    loader.releaseUploader(up);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->Failures() && r->Failures()->getarraysize() > 0);
  }
};

TEST_F(SampleTest, TheSampleGivesItsPictureInBothFormatsAndSizes) {
  const std::string page = page_for(sample());
  Ran r = run("'" + page + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // Beside the page, as the page's name with ".bmp"; the path is all it prints.
  const std::string printed = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(r.out, printed + "\n");
  EXPECT_EQ(fs::path(printed).filename(), "zeq_sample.asm.bmp");
  EXPECT_EQ(fs::path(printed).parent_path(), fs::path(page).parent_path());
  EXPECT_EQ(shell("identify -format '%m %wx%h' '" + printed + "'"), "BMP3 600x570");

  // The form follows the extension in any case; another extension is refused.
  for (const char* other : {"/sample.png", "/sample", "/sample.tif.x"}) {
    r = run("--picture '" + dir_ + other + "' '" + page + "'");
    EXPECT_EQ(r.status, 1) << other;  // a bad command line
    EXPECT_FALSE(fs::exists(dir_ + other)) << other;
  }
  const std::string tif = dir_ + "/sample.TIFF";
  r = run("--picture '" + tif + "' 'file://" + page + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, tif + "\n");
  std::string info;
  {
    FILE* p = popen(("tiffinfo '" + tif + "' 2>&1").c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while (p && (n = fread(buf.data(), 1, buf.size(), p)) > 0) info.append(buf.data(), n);
    if (p) pclose(p);
  }
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  EXPECT_EQ(info.find("arning"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: 600 Image Length: 570"), std::string::npos) << info;
  // The TIFF holds the same pixels as the BMP.
  EXPECT_EQ(shell("convert '" + tif + "' -depth 8 rgb:- | md5sum"),
            shell("convert '" + printed + "' -depth 8 rgb:- | md5sum"));

  // A picture that cannot be written: 5, and no path.
  r = run("--picture '" + dir_ + "/none/x.bmp' '" + page + "'");
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot write the picture " + dir_ + "/none/x.bmp: No such file or directory"),
            std::string::npos) << r.err;

  setenv("QORZEQ_WIDTH", "800", 1);
  const std::string wide = page_for(sample());
  r = run("--picture '" + dir_ + "/wide.bmp' '" + wide + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shell("identify -format '%wx%h' '" + dir_ + "/wide.bmp'"), "800x570");
}

TEST_F(SampleTest, TheSamplesPartsShowTheirColourLit) {
  const std::string out = dir_ + "/lit.bmp";
  Ran r = run("--picture '" + out + "' '" + page_for(sample()) + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string rgb = shell("convert '" + out + "' -depth 8 rgb:-");
  ASSERT_EQ(rgb.size(), 600u * 570u * 3u);
  struct Pixel {
    int r, g, b;
  };
  auto at = [&](int x, int y) {  // y from the top
    const size_t i = (size_t(y) * 600 + x) * 3;
    return Pixel{uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])};
  };
  // The three copies of the red cube side by side in the viewer area: the
  // face turned to the viewer at each one's centre is its red, lit.
  for (int x : {135, 300, 475}) {
    SCOPED_TRACE(x);
    const Pixel p = at(x, 300);
    EXPECT_GT(p.r, 100);
    EXPECT_LT(2 * p.g, p.r);
    EXPECT_LT(2 * p.b, p.r);
  }
  // A face turned further from the light is darker, in the same red.
  const Pixel front = at(300, 300), lower = at(300, 380);
  EXPECT_LT(lower.r + 10, front.r);
  EXPECT_GT(lower.r, 2 * lower.g);
  EXPECT_GT(lower.r, 2 * lower.b);
}

TEST_F(SampleTest, ADamagedModelEndsWithThreeAndItsPicture) {
  const std::string model = dir_ + "/broken.prt";
  std::ofstream(model, std::ios::binary) << "#UGC not a data file\n\x01\x02\x03";
  Ran r = run("--picture '" + dir_ + "/broken.bmp' '" + page_for(model) + "'");
  EXPECT_EQ(r.status, 3) << r.err;
  // One line, with the load's reason.
  EXPECT_NE(r.err.find("was not loaded: not a data file"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, dir_ + "/broken.bmp\n");
  EXPECT_EQ(shell("identify -format '%wx%h' '" + dir_ + "/broken.bmp'"), "600x570");
  // The viewer window paints its message in the dark scheme's text colour
  // on its chrome.
  std::string rgb = shell("convert '" + dir_ + "/broken.bmp' -depth 8 rgb:-");
  ASSERT_EQ(rgb.size(), 600u * 570u * 3u);
  size_t text = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    text += uint8_t(rgb[i]) == 179 && uint8_t(rgb[i + 1]) == 162 && uint8_t(rgb[i + 2]) == 137;
  EXPECT_GT(text, 50u);
}

TEST_F(SampleTest, ThePluginRoadGivesTheSamePictureWhicheverComesFirst) {
  // The page host is the registered browser, and its set-up runs the
  // installer action, which puts the plug-in into its folder.
  Ran reg = run("--register");
  ASSERT_EQ(reg.status, 0) << reg.err;
  ASSERT_TRUE(fs::exists(fs::path(ZOM_PAGEHOST_PROGRAM).parent_path() / "Plugins" /
                         kPluginFileName));

  Ran direct = run("--picture '" + dir_ + "/direct.bmp' '" + page_for(sample()) + "'");
  ASSERT_EQ(direct.status, 0) << direct.err;
  for (const char* order : {"", "--window-first"}) {
    SCOPED_TRACE(*order ? order : "stream first");
    const std::string out = dir_ + "/plugin" + order + ".bmp";
    Ran r = run(std::string(order) + " --picture '" + out + "' --plugin '" + sample() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out + "\n");
    EXPECT_EQ(slurp(out), slurp(dir_ + "/direct.bmp"));
  }
  // A model named relative to the current folder, as on a command line.
  const std::string relative = fs::relative(sample(), fs::current_path()).string();
  Ran r = run("--picture '" + dir_ + "/relative.bmp' --plugin '" + relative + "'");
  ASSERT_EQ(r.status, 0) << relative << ": " << r.err;
  EXPECT_EQ(slurp(dir_ + "/relative.bmp"), slurp(dir_ + "/direct.bmp"));
}

}  // namespace

namespace {

constexpr const char* kServerNames = "locType;serverURL;wsName;fromWS;pathToModel";

TEST_F(SampleTest, TheLocalServerShowsTheStoredAssemblyAsTheLocalFile) {
  Ran direct = run("--picture '" + dir_ + "/direct.bmp' '" + page_for(sample()) + "'");
  ASSERT_EQ(direct.status, 0) << direct.err;

  // "local" keeps its database in the cache folder of the imitation server
  // under the temporary folder's local storage.
  setenv("TEMP", (dir_ + "/tmp").c_str(), 1);
  const std::string root = dir_ + "/tmp/zeq/.kqz";
  fs::create_directories(fs::path(root).parent_path());
  ASSERT_TRUE(kqzl_cachedir_create_root(root.c_str()));
  zizCSBuf folder;
  ASSERT_TRUE(kqzl_cache_folder_for("http:/0-IMMITATION", "Default_WS", folder)) << kqzl_cachedir_failure();
  kqzl_cachedir_create_root(nullptr);
  store_sample(folder.c_str());
  const std::string index = std::string(folder.c_str()) + "/" + kqzlIndexFileName;
  ASSERT_FALSE(fs::exists(index));

  const std::string out = dir_ + "/local.bmp";
  Ran r = run("--picture '" + out + "' '" +
              server_page("local.html", kServerNames, "Ravenlock;local;;true;sample.asm") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out + "\n");
  EXPECT_EQ(slurp(out), slurp(dir_ + "/direct.bmp"));
  // The host's end flushed the session's connector: the cache keeps what
  // the load brought.
  EXPECT_NE(slurp(index).find("sample.asm"), std::string::npos);

  // A model the database does not hold: not loaded.
  r = run("--picture '" + dir_ + "/none.bmp' '" +
          server_page("none.html", kServerNames, "Ravenlock;local;;true;none.asm") + "'");
  EXPECT_EQ(r.status, 3) << r.err;
}

TEST_F(SampleTest, TheLoopbackServerShowsTheStoredAssemblyWithItsLogIn) {
  Ran direct = run("--picture '" + dir_ + "/direct.bmp' '" + page_for(sample()) + "'");
  ASSERT_EQ(direct.status, 0) << direct.err;

  const std::string served = dir_ + "/served";
  fs::create_directories(served);
  store_sample(served);
  httptest::ZomServer server({"--imitation", served, "--auth", "zeq:s3cret"});
  ASSERT_TRUE(server.ok());
  serve_probe(server);
  setenv("TEMP", (dir_ + "/tmp").c_str(), 1);
  const std::string page =
      server_page("served.html", kServerNames,
                  "Ravenlock;http://127.0.0.1:" + std::to_string(server.port()) + ";Default_WS;true;sample.asm");

  struct Case {
    const char* what;
    const char* password;
    int status;
  } const kCases[] = {
      {"the right log-in", "s3cret", 0},
      {"a wrong password", "wrong", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh local storage: nothing of the first load is cached.
    fs::remove_all(dir_ + "/tmp/zeq");
    setenv("ZEQ_JZV_USERNAME", "zeq", 1);
    setenv("ZEQ_JZV_PASSWORD", c.password, 1);
    const std::string out = dir_ + "/served-" + c.password + ".bmp";
    Ran r = run("--limit 120 --picture '" + out + "' '" + page + "'");
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out, out + "\n");
      EXPECT_EQ(slurp(out), slurp(dir_ + "/direct.bmp"));
    } else {
      EXPECT_NE(r.err.find("was not loaded"), std::string::npos) << r.err;
    }
  }
}


// Each way the server road fails, as the page host, viewer_render and the
// launcher tell it: the exit status of a model not loaded and one line
// with its reason.
TEST_F(SampleTest, EachServerFailureSaysItsOwnReason) {
  const std::string served = dir_ + "/served";
  fs::create_directories(served);
  store_sample(served);
  httptest::ZomServer imitation({"--imitation", served, "--auth", "zeq:s3cret"});
  httptest::ZomServer files, cut({"--short-body"}), locked({"--auth", "zeq:s3cret"});
  for (const httptest::ZomServer* s : {&imitation, &files, &cut, &locked}) {
    ASSERT_TRUE(s->ok());
    serve_probe(*s);
    s->put("sample.prt", slurp(std::string(ZOM_SAMPLES_DIR) + "/sample.prt.1"));
  }
  auto origin = [](const httptest::ZomServer& s) { return "http://127.0.0.1:" + std::to_string(s.port()); };
  // The cut server sends half the part's body.
  const size_t part = slurp(std::string(ZOM_SAMPLES_DIR) + "/sample.prt.1").size();
  const std::string cut_bytes = std::to_string(part / 2) + " of " + std::to_string(part) + " bytes";
  const std::string ws = origin(imitation), dead = "http://127.0.0.1:1";
  enum Road { kPage = 1, kRender = 2, kLauncher = 4 };
  // The launcher hands its page to the registered browser: this host.
  Ran reg = run("--register");
  ASSERT_EQ(reg.status, 0) << reg.err;
  struct Case {
    const char* what;
    int roads;
    // A server road page (server, workspace document) or a model's URL.
    std::string server, model, url;  // model: "[false;]NAME" (false: the common space)
    const char *user, *password, *temp;
    std::string reason;
  } const kCases[] = {
      {"a wrong password", kPage, ws, "sample.asm", "", "zeq", "wrong", "", "log-in refused by " + ws},
      {"a wrong user", kPage, ws, "sample.asm", "", "nobody", "s3cret", "", "log-in refused by " + ws},
      {"no credentials", kPage, ws, "sample.asm", "", nullptr, nullptr, "",
       "log-in needed by " + ws + ": no user name given"},
      {"a document the workspace does not hold", kPage, ws, "none.asm", "", "zeq", "s3cret", "",
       "no such document in workspace Default_WS: none.asm"},
      {"a document the common space does not hold", kPage, ws, "false;none.asm", "", "zeq", "s3cret", "",
       "no such document in the common space: /none.asm"},
      {"no server listening", kPage, dead, "sample.asm", "", "zeq", "s3cret", "", "cannot connect to 127.0.0.1:1"},
      {"a missing temporary folder", kPage, ws, "sample.asm", "", "zeq", "s3cret", "/missing",
       "the temporary folder " + dir_ + "/tmp/missing does not exist"},
      {"a model URL on no server", kPage | kRender | kLauncher, "", "", dead + "/files/sample.prt", nullptr, nullptr, "",
       "cannot connect to 127.0.0.1:1"},
      {"a model URL the server does not have", kPage | kRender | kLauncher, "", "", origin(files) + "/files/none.prt", nullptr,
       nullptr, "", "the server answered 404 Not Found for " + origin(files) + "/files/none.prt"},
      {"a connection lost mid-download", kPage | kRender | kLauncher, "", "", origin(cut) + "/files/sample.prt", nullptr, nullptr,
       "", "the connection to 127.0.0.1:" + std::to_string(cut.port()) + " was lost after " + cut_bytes},
      {"a model URL behind a log-in", kPage | kRender | kLauncher, "", "", origin(locked) + "/files/sample.prt", nullptr, nullptr,
       "", "log-in refused by " + origin(locked)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ + "/tmp/zeq");
    setenv("TEMP", (dir_ + "/tmp" + c.temp).c_str(), 1);
    if (c.user) {
      setenv("ZEQ_JZV_USERNAME", c.user, 1);
      setenv("ZEQ_JZV_PASSWORD", c.password, 1);
    } else {
      unsetenv("ZEQ_JZV_USERNAME");
      unsetenv("ZEQ_JZV_PASSWORD");
    }
    if (c.roads & kPage) {
      const std::string page =
          c.url.empty() ? server_page("failure.html", kServerNames, "Ravenlock;" + c.server + ";Default_WS;" +
                                                         (c.model.find(';') == std::string::npos ? "true;" : "") + c.model)
                        : page_for(c.url);
      Ran r = run("--limit 120 --picture '" + dir_ + "/failure.bmp' '" + page + "'");
      EXPECT_EQ(r.status, 3) << r.err;
      EXPECT_EQ(said(r, "zompagehost"), "zompagehost: the model of " + page + " was not loaded: " + c.reason + "\n");
    }
    if (c.roads & kLauncher) {
      // The host's line is the one line: the launcher adds none.
      Ran r = run_program(ZOM_QORZEQ_PROGRAM, "'" + c.url + "'");
      EXPECT_NE(r.status, 0) << r.err;
      const std::string host = said(r, "zompagehost");
      EXPECT_TRUE(host.find(" was not loaded: " + c.reason + "\n") != std::string::npos &&
                  host.find('\n') + 1 == host.size())
          << r.err;
      EXPECT_EQ(said(r, "qorzeq"), "") << r.err;
    }
    if (c.roads & kRender) {
      Ran r = run_program(std::string(ZOM_TOOLS_BINARY_DIR) + "/viewer_render",
                          "--output '" + dir_ + "/failure.bmp' '" + c.url + "'");
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(said(r, "viewer_render"), "viewer_render: " + c.url + " does not load (-1): " + c.reason + "\n");
    }
  }
}

// A refused log-in is not sent again: each load with a wrong password
// costs the same few requests, however many names the load asks for.
TEST_F(SampleTest, AWrongPasswordCostsAFewRequestsPerLoad) {
  const std::string served = dir_ + "/served";
  fs::create_directories(served);
  store_sample(served);
  httptest::ZomServer server({"--imitation", served, "--auth", "zeq:s3cret"});
  ASSERT_TRUE(server.ok());
  serve_probe(server);
  setenv("TEMP", (dir_ + "/tmp").c_str(), 1);
  setenv("ZEQ_JZV_USERNAME", "zeq", 1);
  setenv("ZEQ_JZV_PASSWORD", "wrong", 1);
  const std::string page = server_page(
      "served.html", kServerNames,
      "Ravenlock;http://127.0.0.1:" + std::to_string(server.port()) + ";Default_WS;true;sample.asm");
  std::vector<int> counts;
  for (int load = 0; load < 2; ++load) {
    const int before = server.requestCount();
    Ran r = run("--limit 120 --picture '" + dir_ + "/wrong.bmp' '" + page + "'");
    EXPECT_EQ(r.status, 3) << r.err;
    counts.push_back(server.requestCount() - before);
  }
  // The probe, the call without a log-in that draws the server's 401, and
  // the one with the refused log-in.
  EXPECT_LE(counts[0], 4);
  EXPECT_EQ(counts[1], counts[0]);
}

// With its server gone, a document the cache holds still shows, with a
// note that it is the cached version; one it does not hold says why not.
TEST_F(SampleTest, ACachedDocumentShowsWithTheServerGone) {
  Ran direct = run("--picture '" + dir_ + "/direct.bmp' '" + page_for(sample()) + "'");
  ASSERT_EQ(direct.status, 0) << direct.err;
  const std::string served = dir_ + "/served";
  fs::create_directories(served);
  store_sample(served);
  setenv("TEMP", (dir_ + "/tmp").c_str(), 1);
  setenv("ZEQ_JZV_USERNAME", "zeq", 1);
  setenv("ZEQ_JZV_PASSWORD", "s3cret", 1);
  std::string origin;
  auto page = [&](const char* model) {
    return server_page("gone.html", kServerNames, "Ravenlock;" + origin + ";Default_WS;true;" + model);
  };
  {
    httptest::ZomServer server({"--imitation", served, "--auth", "zeq:s3cret"});
    ASSERT_TRUE(server.ok());
    serve_probe(server);
    origin = "http://127.0.0.1:" + std::to_string(server.port());
    Ran r = run("--limit 120 --picture '" + dir_ + "/online.bmp' '" + page("sample.asm") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string out = dir_ + "/offline.bmp";
  const std::string gone = "cannot connect to 127.0.0.1:" + origin.substr(origin.rfind(':') + 1);
  Ran r = run("--limit 120 --picture '" + out + "' '" + page("sample.asm") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // The session's catchers print their lines before it (standard output).
  EXPECT_TRUE(r.out.size() > out.size() && r.out.compare(r.out.size() - out.size() - 1, std::string::npos, out + "\n") == 0)
      << r.out;
  EXPECT_TRUE(slurp(out) == slurp(dir_ + "/direct.bmp"));
  EXPECT_EQ(said(r, "zompagehost"),
            "zompagehost: the model of " + page("sample.asm") + " is the cached version of sample.asm (" + gone + ")\n");
  r = run("--limit 120 --picture '" + out + "' '" + page("none.asm") + "'");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(said(r, "zompagehost"), "zompagehost: the model of " + page("none.asm") + " was not loaded: " + gone + "\n");
}

}  // namespace
