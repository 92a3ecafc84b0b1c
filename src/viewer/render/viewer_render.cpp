// viewer_render: shows a document through the viewer API and writes what
// the viewer drew, as pictures or through the library's printers (the main
// job of tools/setup run). `viewer_render --help` lists the options.
//
// Exit status 0 when every output was written; 1 with a message when one
// was not; 2 for a bad command line.
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_text.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"
#include "session/ykv_servername.h"
#include "viewer/viewer.h"

// Mesa keeps driver state for the life of the process (sanitizer builds).
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace {

const char kUsage[] =
    "usage: viewer_render [options] <document> [<out-dir> [width height]]\n"
    "\n"
    "Shows <document> in a viewer and writes what it drew. With <out-dir>, writes\n"
    "<out-dir>/<name>.tif, <name>.bmp and <name>-raster.tif (a \"Raster\" printer),\n"
    "<name> being the document's file name without its version.\n"
    "<document> is a file, or ozvws:/WORKSPACE/DOCUMENT for a document of a server's\n"
    "workspace (the server: --server, else ZEQ_SERVER; the log-in: ZEQ_JZV_USERNAME\n"
    "and ZEQ_JZV_PASSWORD).\n"
    "\n"
    "options:\n"
    "  -o, --output FILE    write FILE; its extension (any case) chooses the form:\n"
    "                         .tif .tiff  TIFF of the frame\n"
    "                         .bmp        BMP of the frame\n"
    "                         .eps        EPS of the frame, upright at its size, through a\n"
    "                                     \"Color Postscript\" printer\n"
    "                         .ps         PostScript through a \"Color Postscript\" printer\n"
    "                         .hpgl .plt  HPGL/2 through an \"HPGL2\" printer\n"
    "                       may be given more than once\n"
    "  --style STYLE        render style: shading (default), wireframe, hidden-line,\n"
    "                       no-hidden\n"
    "  --view MODE          orthographic (default) or perspective\n"
    "  --sheet N            the drawing sheet to show, counted from 1\n"
    "  --size WxH           frame size in pixels, 16..8192 (default 800x600)\n"
    "  --paper NAME         printers' paper: F, E, D, C, B, A (Letter), A0 .. A4; the\n"
    "                       view is fitted to its printable area (default: the paper\n"
    "                       $PAPERSIZE names, else LC_PAPER's, else A4)\n"
    "  --mono               printers draw in black (PostScript through a \"Postscript\"\n"
    "                       printer, HPGL/2)\n"
    "  --server SERVER      the server of an ozvws: document: \"local\" or its URL\n"
    "  -h, --help           this text\n";

int fail(const std::string& what) {
  std::fprintf(stderr, "viewer_render: %s\n", what.c_str());
  return 1;
}

// A picture that was not written: what its folder says of it, when that
// is the cause.
int not_written(const std::string& path, const std::string& detail = "") {
  const std::string folder = zizFolderOf(path);
  struct stat st;
  std::string why;
  if (::stat(folder.c_str(), &st) != 0)
    why = ": the folder " + folder + " does not exist";
  else if (!S_ISDIR(st.st_mode))
    why = ": " + folder + " is not a folder";
  else if (::access(folder.c_str(), W_OK | X_OK) != 0)
    why = ": the folder " + folder + " is not writable";
  return fail(path + " not written" + (why.empty() ? detail : why));
}

int usage_error(const std::string& what) {
  std::fprintf(stderr, "viewer_render: %s\n(viewer_render --help lists the options)\n", what.c_str());
  return 2;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The document's file name without its folder and version number:
// "sample.asm" and "sample.prt" in one folder give pictures apart.
std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot + 1 < name.size() && name.find('.') != dot &&
      name.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    name.resize(dot);
  return name;
}

// The extension of the last path component, lower-cased; "" when none.
std::string extensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return lower(path.substr(dot + 1));
}

enum class Form { kTiff, kBmp, kEps, kPostScript, kHpgl };

bool formOf(const std::string& path, Form* form) {
  static const struct {
    const char* extension;
    Form form;
  } kForms[] = {{"tif", Form::kTiff}, {"tiff", Form::kTiff}, {"bmp", Form::kBmp},      {"eps", Form::kEps},
                {"ps", Form::kPostScript}, {"hpgl", Form::kHpgl}, {"hgl", Form::kHpgl}, {"plt", Form::kHpgl}};
  const std::string ext = extensionOf(path);
  for (const auto& f : kForms)
    if (ext == f.extension) {
      *form = f.form;
      return true;
    }
  return false;
}

struct Options {
  std::string document, dir;
  std::vector<std::string> outputs;
  int width = 800, height = 600;
  int style = 3;  // shading
  int view = -1;  // -1: as the viewer shows it
  int sheet = 0;  // 0: the viewer's own choice
  std::string paper;       // as given, "" for the platform's
  int32_t paper_row = -1;  // the paper table's row the printers take
  bool mono = false;
  std::string server;  // of an ozvws: document; "": ZEQ_SERVER
};

bool parseSize(const std::string& text, int* w, int* h) {
  char x = 0;
  char rest = 0;
  return std::sscanf(text.c_str(), "%d%c%d%c", w, &x, h, &rest) == 3 && (x == 'x' || x == 'X');
}

bool sizeInRange(int w, int h) { return w >= 16 && h >= 16 && w <= 8192 && h <= 8192; }

// The paper a user of this platform prints on: the one $PAPERSIZE names,
// else the locale's (LC_PAPER keeps its size in millimetres: Letter or A4).
std::string defaultPaper() {
  if (const char* named = std::getenv("PAPERSIZE"); named != nullptr && *named != 0) return named;
  std::string paper = "A4";
  if (std::setlocale(LC_PAPER, "") != nullptr) {
    const auto mm = [](nl_item item) { return static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo(item))); };
    if (mm(_NL_PAPER_WIDTH) == 216 && mm(_NL_PAPER_HEIGHT) == 279) paper = "Letter";
    std::setlocale(LC_PAPER, "C");
  }
  return paper;
}

// The paper table's row of a name: its own names, and the common names of
// the two inch sizes it has.
bool paperRow(const std::string& name, int32_t* row) {
  static const struct {
    const char* common;
    const char* row;
  } kCommon[] = {{"letter", "A"}, {"tabloid", "B"}, {"ledger", "B"}};
  std::string table = name;
  for (const auto& c : kCommon)
    if (lower(name) == c.common) table = c.row;
  return TvrPaperFindByName(wchar16_from_narrow(table).c_str(), row) == 0;
}

// 0 when parsed, 1 when help was shown, 2 (with a message) for an error.
int parse(int argc, char** argv, Options* o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 1;
    } else if (a == "-o" || a == "--output") {
      if (!value(&v)) return usage_error(a + " needs a file name");
      Form f;
      if (!formOf(v, &f)) return usage_error("unknown output form of " + v + " (.tif, .tiff, .bmp, .eps, .ps, .hpgl, .plt)");
      o->outputs.push_back(v);
    } else if (a == "--style") {
      if (!value(&v)) return usage_error("--style needs a style");
      static const char* const kStyles[] = {"wireframe", "hidden-line", "no-hidden", "shading"};
      o->style = -1;
      for (int s = 0; s < 4; ++s)
        if (lower(v) == kStyles[s]) o->style = s;
      if (o->style < 0) return usage_error("unknown style " + v + " (wireframe, hidden-line, no-hidden, shading)");
    } else if (a == "--view") {
      if (!value(&v)) return usage_error("--view needs a mode");
      if (lower(v) == "orthographic") o->view = 0;
      else if (lower(v) == "perspective") o->view = 1;
      else return usage_error("unknown view mode " + v + " (orthographic, perspective)");
    } else if (a == "--sheet") {
      if (!value(&v)) return usage_error("--sheet needs a number");
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (*end != 0 || n < 1 || n > 100000) return usage_error("bad sheet " + v);
      o->sheet = static_cast<int>(n);
    } else if (a == "--size") {
      if (!value(&v) || !parseSize(v, &o->width, &o->height)) return usage_error("--size needs WxH");
      if (!sizeInRange(o->width, o->height)) return usage_error("size out of range (16..8192)");
    } else if (a == "--paper") {
      if (!value(&o->paper)) return usage_error("--paper needs a name");
      if (!paperRow(o->paper, &o->paper_row))
        return usage_error("unknown paper " + o->paper + " (F, E, D, C, B, A, Letter, A0 .. A4)");
    } else if (a == "--mono") {
      o->mono = true;
    } else if (a == "--server") {
      if (!value(&o->server) || o->server.empty()) return usage_error("--server needs \"local\" or a URL");
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() == 3 || positional.size() > 4)
    return usage_error("give a document, and an out-dir (with a size) or --output");
  o->document = positional[0];
  if (positional.size() >= 2) o->dir = positional[1];
  if (positional.size() == 4) {
    o->width = std::atoi(positional[2].c_str());
    o->height = std::atoi(positional[3].c_str());
    if (!sizeInRange(o->width, o->height)) return usage_error("size out of range (16..8192)");
  }
  if (o->dir.empty() && o->outputs.empty()) return usage_error("nothing to write: give an out-dir or --output");
  if (ykvIsServerDocumentName(o->document)) {
    ykvServerDocument d;
    std::string why;
    if (!ykvParseServerDocumentName(o->document, o->server, d, why)) return usage_error(why);
  } else if (!o->server.empty()) {
    return usage_error("--server goes with an ozvws: document");
  }
  return 0;
}

// A printer of the type for the whole window, written to path. An EPS is
// the frame: a paper of the frame's size at 72 dpi, one pixel a point.
int print(TvrWindow* window, std::string type, int32_t format, const Options& o, const std::string& path) {
  // The colour PostScript type is always in colour; its black one is mono.
  if (o.mono && format == TVR_FORMAT_VECTOR && type == "Color Postscript") type = "Postscript";
  int32_t type_index = 0;
  if (TvrPrinterTypeFind(wchar16_from_narrow(type).c_str(), &type_index) != 0)
    return fail("no printer type " + type);
  const bool eps = format == TVR_FORMAT_EPS;
  // Names for the OS go through the process's code set both ways, so any
  // bytes come back as given.
  const std::u16string path16 = wchar16_from_narrow(path);
  TvrPrinter* printer = nullptr;
  const std::u16string name = u"viewer_render " + std::u16string(type.begin(), type.end());
  if (TvrPrinterCreate(name.c_str(), type_index, nullptr, &printer) != 0 || printer == nullptr)
    return fail("no " + type + " printer");
  int rc = eps ? TvrPrinterSetPaper(printer, TVR_PAPER_VARIABLE, TVR_PAPER_INCHES, o.width / 72.0, o.height / 72.0)
               : TvrPrinterSetPaper(printer, o.paper_row, 0, 0, 0);
  if (rc == 0) rc = TvrPrinterSetOutput(printer, TVR_OUTPUT_NEW_FILE, path16.c_str());
  if (rc == 0) rc = TvrPrinterSetOutputFormat(printer, format);
  // HPGL/2's colour is the user's to switch.
  if (rc == 0 && o.mono && type == "HPGL2") rc = TvrPrinterSetColor(printer, 0);
  if (rc == 0 && format < TVR_FORMAT_VECTOR) rc = TvrPrinterSetResolution(printer, eps ? 72 : 50);
  if (rc == 0) rc = TvrWindowExportSimple(window, printer, nullptr);
  TvrPrinterDelete(printer);
  if (rc != 0) return not_written(path, " (status " + std::to_string(rc) + ")");
  return 0;
}

int write(Viewer* viewer, const Options& o, const std::string& path) {
  Form form = Form::kTiff;
  formOf(path, &form);
  switch (form) {
    case Form::kTiff:
    case Form::kBmp: {
      const std::u16string path16 = wchar16_from_narrow(path);
      // The frame is drawn and written a strip at a time: no picture of the
      // frame's size is held.
      const int32_t kind = form == Form::kTiff ? TVR_FORMAT_TIFF : TVR_FORMAT_BMP;
      const TvrStatus rc = TvrWindowSaveImage(viewer->window(), kind, path16.c_str());
      if (rc == TVR_STATUS_RASTER_WRITE) return not_written(path);
      if (rc != TVR_OK) return fail("the frame could not be read (status " + std::to_string(rc) + ")");
      return 0;
    }
    case Form::kEps:
      return print(viewer->window(), "Color Postscript", TVR_FORMAT_EPS, o, path);
    case Form::kPostScript:
      return print(viewer->window(), "Color Postscript", TVR_FORMAT_VECTOR, o, path);
    case Form::kHpgl:
      return print(viewer->window(), "HPGL2", TVR_FORMAT_VECTOR, o, path);
  }
  return fail(path + ": unknown form");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int parsed = parse(argc, argv, &o);
  if (parsed == 1) return 0;
  if (parsed != 0) return parsed;
  // The platform's paper, read before any thread of the viewer runs.
  if (o.paper.empty()) {
    const std::string named = defaultPaper();
    if (!paperRow(named, &o.paper_row)) return fail("unknown paper " + named + " (from PAPERSIZE)");
  }

  if (ViewerDef::Viewer_Initialize() != 1) return fail("the viewer core did not start");
  // Every way out stops what the start-up started, so that a failed load's
  // transfers and their threads end before the program does.
  struct Ending {
    Model* model = nullptr;
    Viewer* viewer = nullptr;
    ~Ending() {
      if (viewer != nullptr) {
        viewer->cleanup();
        xobjectDispose(viewer);
      }
      ModelDef::Model_DeleteAllModels();
      if (model != nullptr) xobjectDispose(model);
      ViewerDef::Viewer_Terminate();
    }
  } ending;
  auto* model = static_cast<Model*>(ModelDef::Model_Create("Model1"));
  if (model == nullptr) return fail("no memory for the model");
  ending.model = model;
  model->SetInternalResolveReference(true);
  // A server document loads as a page's control loads it: by its location
  // properties, the model naming no file.
  ykvServerDocument server;
  std::string why;
  const bool served = ykvParseServerDocumentName(o.document, o.server, server, why);
  if (served) ViewerDef::Viewer_setServerInfo(kYkvLocationNames, ykvLocationValues(server).c_str());
  const int loaded = model->LoadModel(served ? nullptr : o.document.c_str(), nullptr, 1);
  if (loaded < 0)
    return fail(o.document + " does not load (" + std::to_string(loaded) + "): " + model->loadReason());
  // A load that succeeded otherwise than asked (the cached version of a
  // server out of reach) says so, as the page host does.
  if (*model->loadReason()) std::fprintf(stderr, "viewer_render: the model of %s is %s\n", o.document.c_str(), model->loadReason());
  // A drawing loads with its sheet count; a model has no sheets to choose.
  if (o.sheet > 0 && loaded > 0 && o.sheet > loaded)
    return fail("no sheet " + std::to_string(o.sheet) + ": " + o.document + " has " + std::to_string(loaded) +
                (loaded == 1 ? " sheet" : " sheets"));
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Viewer1", 0));
  if (viewer == nullptr || viewer->window() == nullptr) return fail("no graphics window");
  ending.viewer = viewer;
  viewer->SetSize(o.width, o.height);
  viewer->setModel(model);
  if (o.sheet > 0) {
    viewer->setCurrentSheet(o.sheet);
    if (loaded > 0 && viewer->getCurrentSheet() != o.sheet)
      return fail("sheet " + std::to_string(o.sheet) + " of " + o.document + " could not be shown");
  }
  // A view mode resets the camera: fit it again.
  if (o.view >= 0) {
    viewer->setViewMode(o.view);
    viewer->Refit();
  }
  viewer->setRenderStyle(o.style);
  // The pictures come from the frame drawn again in strips and the
  // printers, which draw the window themselves: frames on the window only bring in what the
  // background loader brings, until all of it is in the scene.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  if (model->loadedItemsWaiting()) {
    viewer->UpdateRender();
    while (model->loadedItemsWaiting()) {
      if (std::chrono::steady_clock::now() > deadline) return fail("the background load did not finish in 60 s");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      viewer->UpdateRender();
    }
    // Items that came in during the last frame.
    viewer->UpdateRender();
  }

  std::vector<std::string> outputs = o.outputs;
  if (!o.dir.empty()) {
    const std::string stem = o.dir + "/" + baseName(o.document);
    for (const char* suffix : {".tif", ".bmp"}) outputs.push_back(stem + suffix);
  }
  int rc = 0;
  for (const std::string& path : outputs)
    if ((rc = write(viewer, o, path)) != 0) break;
  if (rc == 0 && !o.dir.empty()) {
    const std::string raster = o.dir + "/" + baseName(o.document) + "-raster.tif";
    rc = print(viewer->window(), "Raster", TVR_FORMAT_TIFF, o, raster);
    outputs.push_back(raster);
  }
  if (rc == 0) {
    for (const std::string& path : outputs) std::printf("%s\n", path.c_str());
    std::fflush(stdout);
  }
  return rc;
}
