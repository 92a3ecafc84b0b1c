// The viewer page and the size rule.
#include "launch/pagewriter/pagewriter.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_reason.h"


namespace {

// Where the page sends a browser without Java: the Java plug-in 1.2
// installation page. The host is a reserved example domain, chosen once.
constexpr const char* kPluginsPage =
    "http://java.example.com/products/plugin/1.2/plugin-install.html";

// Class identifier of the browser control.
constexpr const char* kControlClsid = "7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17";

// Leading decimal digits of an environment value, clamped to lo..hi; a
// digit run past hi saturates rather than overflowing.
int size_setting(const char* name, int fallback, int lo, int hi) {
  const char* text = getenv(name);
  if (!text) return fallback;
  long value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > hi) {
      value = hi;
      break;
    }
  }
  if (value < lo) value = lo;
  return static_cast<int>(value);
}

// server: the location PARAMs' names and values of a server document, the
// control then naming no file; empty for a file or URL location.
std::string page_text(const std::string& program, double version, int width, int height,
                      const std::string& location, const std::string& install_dir,
                      const std::string& codebase,
                      const std::pair<std::string, std::string>& server) {
  using zeq::format;
  using zeq::html_escape;
  const std::string loc = html_escape(location);
  // A folder is written after "file://" and before "zeqbg.jpg" as it
  // stands: "/opt/zeq" gives file:///opt/zeq and /opt/zeq/zeqbg.jpg.
  const std::string picture = html_escape(install_dir.empty() ? "/" : install_dir + "/");
  const std::string code = html_escape(codebase.empty() ? "file:/" : "file://" + codebase);
  std::string page;
  page += format("<html>\n<head>\n\t<meta name=\"Generator\" content=\"%s %s\">\n",
                 html_escape(program).c_str(), zeq::fixed2(version).c_str());
  page += format("\t<title>%s</title>\n</head>\n\n", loc.c_str());
  page += format(
      "<body bgcolor=\"#305065\" background=\"%szeqbg.jpg\" link=\"#89A2B3\" alink=\"#89A2B3\" "
      "vlink=\"#89A2B3\">\n\n",
      picture.c_str());
  page += "<table width=\"100\" cellpadding=\"4\" cellspacing=\"0\" border=\"0\"><tr><td "
          "align=\"center\">\n\n";
  page += format("<OBJECT ID=\"QJactiveX1\" WIDTH=%d HEIGHT=%d CLASSID=\"CLSID:%s\">", width,
                 height, kControlClsid);
  if (server.first.empty())
    page += format("<PARAM NAME=\"zomname\" VALUE=\"%s\">  ", loc.c_str());
  else
    page += format("<PARAM NAME=\"locParamNames\" VALUE=\"%s\"> <PARAM NAME=\"locParamValues\" VALUE=\"%s\">  ",
                   html_escape(server.first).c_str(), html_escape(server.second).c_str());
  page += "<PARAM NAME=\"zomclrscheme\" VALUE=\"preKQZ\"> <PARAM NAME=\"zomtype\" VALUE=\"zeqprod\">";
  page += "<COMMENT>\n";
  page += format(
      "<EMBED type=\"application/x-java-applet;version=1.2\" java_CODE = "
      "\"com.qor.zeq.VistrelExpress.class\" WIDTH = %d HEIGHT = %d codebase=\"%s\" "
      "archive=\"qorzeq.jar\" zomclrscheme=\"preKQZ\" zomtype=\"zeqprod\" zomname = \"",
      width, height, code.c_str());
  if (server.first.empty()) page += loc;
  page += format("\" zomdir = \"%s\" pluginspage=\"", html_escape(install_dir).c_str());
  page += kPluginsPage;
  page += "\"><NOEMBED></COMMENT>\n";
  page += "</NOEMBED></EMBED> </OBJECT>\n</td></tr></table>\n";
  page += "</body></html>";
  return page;
}

}  // namespace

int getWindowSize(int* width, int* height) {
  if (height) *height = size_setting("QORZEQ_HEIGHT", 570, 570, 1600);
  if (!width) return 0;
  *width = size_setting("QORZEQ_WIDTH", 600, 600, 1600);
  return 1;
}

namespace {

char* write_page(const char* location, const char* program, double version, int width, int height,
                 ZeqAllocFn allocate, const std::pair<std::string, std::string>& server) {
  using zeq::format;
  using zeq::log_text;
  using zeq::redact;
  if (!allocate) return nullptr;
  const std::string loc_in = location ? location : "";
  const std::string prog = program ? program : "";
  const char* install_env = getenv("ZEQ_INSTALL_DIR");
  const char* codebase_env = getenv("ZEQ_CODEBASE");
  char tmp[PATH_MAX];
  if (!getTempDir(tmp, sizeof tmp)) {
    zizReasonSet("no temporary folder for the viewer page");
    return nullptr;
  }
  const std::string folder = tmp;
  // The same words as the server road's for the same missing folder.
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    zizReasonSet("the temporary folder %s does not exist", folder.c_str());
    return nullptr;
  }
  const std::string install_dir = install_env ? install_env : "";
  const std::string codebase = codebase_env ? codebase_env : install_dir;

  log_text(format("%s Version %s. width %d, height %d.\n", prog.c_str(),
                  zeq::fixed2(version).c_str(), width, height));
  log_text("URL to view:   " + redact(loc_in) + "\n");
  log_text("Got Temp file:\n   " + folder + "\n");
  log_text("Got Install dir:\n   " + install_dir + "\n");

  const std::string part = zeq::part_name(loc_in);
  log_text("Got partname:\n   " + redact(part) + "\n");
  const std::string file_name = "zeq_" + part + ".html";
  // A name the file system cannot hold gets no page: cutting it would give
  // another model's page name.
  if (file_name.size() > NAME_MAX) return nullptr;
  const std::string path = folder + (folder.back() == '/' ? "" : "/") + file_name;
  log_text("Got filepath:\n   " + redact(path) + "\n");

  // Written beside its final name and renamed over it: a reader never sees
  // half a page, and whatever lies under the name (a link included) is
  // replaced, not written through.
  zizReplacement page(path, folder + "/.zeq_page_XXXXXX");
  if (!page.ok()) {
    zizReasonSet("cannot write the viewer page %s: %s", redact(path).c_str(), std::strerror(errno));
    return nullptr;
  }
  log_text("Got htmlfile:\n   " + redact(path) + "\n");

  std::string loc = zeq::convert_location(loc_in);
  log_text("loc_url before GetLongPathName:\n   " + redact(loc) + "\n");
  if (server.first.empty() && loc.compare(0, 5, "http:") != 0) loc = zeq::stored_name(loc);
  log_text("loc_url after GetLongPathName:\n   " + redact(loc) + "\n");
  log_text("Got loc_url:\n   " + redact(loc) + "\n");

  if (!page.write(page_text(prog, version, width, height, loc, install_dir, codebase, server)) || !page.commit()) {
    zizReasonSet("cannot write the viewer page %s: %s", redact(path).c_str(), std::strerror(errno));
    return nullptr;
  }
  char* out = static_cast<char*>(allocate(path.size() + 1));
  if (!out) return nullptr;
  memcpy(out, path.c_str(), path.size() + 1);
  log_text("Done Creating HTML file.\n\n");
  return out;
}

}  // namespace

char* writeViewerPage(const char* location, const char* program, double version, int width,
                      int height, ZeqAllocFn allocate) {
  return write_page(location, program, version, width, height, allocate, {});
}

char* writeServerViewerPage(const char* document, const char* names, const char* values, const char* program,
                            double version, int width, int height, ZeqAllocFn allocate) {
  if (!names || !*names || !values || !*values) return nullptr;
  return write_page(document, program, version, width, height, allocate, {names, values});
}
