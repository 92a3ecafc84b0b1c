// zomws: stores files into a server workspace through the client
// connector's saver and check-in, and lists, fetches and removes workspace
// documents; the server is "local" (the imitation database of the local
// storage) or a server's URL, reached as the viewer reaches it (usage in
// kUsage).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "basictk/life/zom_life.h"
#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "servertypes/ozvupload/ozvupload.h"
#include "session/server/ykv_zeqapi.h"

namespace {

constexpr const char kUsage[] =
    "usage: zomws [--workspace WS] put SERVER FILE...\n"
    "       zomws [--workspace WS] list SERVER [WS]\n"
    "       zomws [--workspace WS] get SERVER DOCUMENT OUT-DIR\n"
    "       zomws [--workspace WS] remove SERVER DOCUMENT...\n"
    "SERVER is \"local\" (the imitation database in the local storage below the\n"
    "temporary folder: TEMP, else TMP, else TMPDIR) or a server's URL\n"
    "(http://HOST:PORT); the log-in is ZEQ_JZV_USERNAME and ZEQ_JZV_PASSWORD. The\n"
    "workspace is WS, Default_WS when none is given.\n"
    "put     saves each file as the workspace document of its name without the\n"
    "        version number (sample.prt.1 becomes sample.prt) and checks them in;\n"
    "        prints the documents' names\n"
    "list    prints the names of the workspace's documents, one a line\n"
    "get     writes the document's contents to OUT-DIR/DOCUMENT; prints that path\n"
    "remove  takes the documents out of the workspace\n"
    "Options may come anywhere; \"--\" ends them (a name after it may start\n"
    "with \"-\"). A failure is one line on standard error.\n"
    "A put makes a workspace the server does not hold; the other commands say\n"
    "\"no such workspace WS\".\n"
    "Exit status: 0 done; 1 failed (the server refused or cannot be reached, or\n"
    "no such workspace); 2 usage error; 3 a file to put or a document named is not\n"
    "there.\n";

constexpr int kFailed = 1, kUsageError = 2, kMissing = 3;

// The program's own standard output. The libraries' notes (the imitation
// database's, the SOAP client's) go to standard error instead, so that
// standard output holds only what the commands print.
FILE* g_out = stdout;

void say(const std::string& line) { std::fprintf(stderr, "zomws: %s\n", line.c_str()); }

int usageError(const std::string& line) {
  say(line + " (zomws --help gives the usage)");
  return kUsageError;
}

std::string text(const xstring& s) { return s.isNull() ? std::string() : s.narrowText(); }

// The severe conflicts of a report as "message (objects)", joined by "; ".
std::string reasons(kqzcc::ActionReport* report) {
  std::string out;
  xptr<kqzcc::SeqConflict> seq = report ? report->Conflicts() : xptr<kqzcc::SeqConflict>();
  for (xint i = 0; seq && i < seq->getarraysize(); ++i) {
    xptr<kqzcc::Conflict> c = seq->get(i);
    if (!c || !kqzcc::isSevere(c->Severity())) continue;
    std::string line = text(c->LocalizedMessage());
    if (line.empty()) line = text(c->Code());
    xptr<stringseq> to = c->AppliedObjects();
    for (xint k = 0; to && k < to->count(); ++k) line += (k == 0 ? " (" : ", ") + text(to->get(k));
    if (to && to->count() > 0) line += ")";
    if (!out.empty()) out += "; ";
    out += line;
  }
  return out.empty() ? "no reason given" : out;
}

// One failed step: its line, and the failure status. The cause met on the
// road (a refused log-in, a server out of reach, a full disk) is the line;
// the report's conflicts only when no cause was given.
int refused(const std::string& what, kqzcc::ActionReport* report) {
  if (*zizReason()) say(zizReason());
  else say(what + ": " + reasons(report));
  return kFailed;
}

// A document the connector does not give: missing only when nothing else
// failed on the way.
int notThere(const std::string& workspace, const std::string& document) {
  if (*zizReason()) {
    say(zizReason());
    return kFailed;
  }
  say("no such document in workspace " + workspace + ": " + document);
  return kMissing;
}

// The document a file becomes: its name without folder and version number.
std::string documentOf(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && dot + 1 < name.size() &&
      name.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    name.erase(dot);
  return name;
}

xptr<stringseq> sequence(const std::vector<std::string>& names) {
  xptr<stringseq> s(stringseq::create());
  for (const std::string& n : names) s->append(xstring(n.c_str()));
  return s;
}

// The server road as the viewer takes it, with the log-in of the
// environment for every server.
class Road : public ykvZEQAPI {
 public:
  Road() : ykvZEQAPI(nullptr) {}
  bool getCredentials(const char*, xstring& user, xstring& password) override {
    const char* u = std::getenv("ZEQ_JZV_USERNAME");
    const char* p = std::getenv("ZEQ_JZV_PASSWORD");
    if (u != nullptr) user = u;
    if (p != nullptr) password = p;
    return true;
  }
};

int put(kqzcc::ClientConnector* cc, const std::vector<std::string>& files) {
  std::vector<std::pair<std::string, std::string>> documents;  // (document, bytes)
  std::set<std::string> seen;
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    struct stat st;
    if (!in || ::stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      say(f + ": " + (in && errno == 0 ? "not a file" : std::strerror(errno ? errno : EISDIR)));
      return kMissing;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string document = documentOf(f);
    if (!seen.insert(document).second) {
      say(f + ": a second file for the document " + document);
      return kUsageError;
    }
    documents.emplace_back(document, bytes.str());
  }
  // Documents checked in before are read-only in the workspace: made
  // editable first, as a user does before changing them.
  std::vector<std::string> locked;
  for (const auto& [document, bytes] : documents) {
    xptr<kqzcc::WSDocument> d = cc->getDocument(document.c_str(), false);
    if (d && !d->IsModifiable()) locked.push_back(document);
  }
  if (!locked.empty()) {
    xptr<kqzcc::ActionReport> r = cc->MakeEditable(sequence(locked).get(), false, nullptr);
    if (!r || !r->IsOK()) return refused("cannot make the documents editable", r.get());
  }
  xptr<kqzcc::Saver> saver = cc->Save(nullptr, nullptr);
  if (!saver) return refused("the connector gives no saver", nullptr);
  for (const auto& [document, bytes] : documents) {
    bool written = saver->startDocument(document.c_str(), nullptr);
    if (written) {
      zizOStream* out = saver->createItem(document.c_str(), kqzcc::kqzccKindUGC);
      written = out != nullptr;
      if (out != nullptr) {
        out->write(bytes.data(), static_cast<int64_t>(bytes.size()));
        written = out->good();
        out->close();
        delete out;
      }
    }
    if (!written || !saver->stopDocument(nullptr, nullptr)) {
      const int status = refused("cannot save " + document, saver.get());
      saver->abort();
      return status;
    }
  }
  if (!saver->doIt()) return refused("the save failed", saver.get());
  // Saved documents go to the server as the save ends; one still waiting
  // did not get there.
  std::vector<std::string> names;
  for (const auto& d : documents) names.push_back(d.first);
  xptr<stringseq> waiting = cc->DocsForUpload();
  for (xint i = 0; waiting && i < waiting->count(); ++i)
    for (const std::string& n : names)
      if (text(waiting->get(i)) == n) return refused("the upload of " + n + " failed", saver.get());
  xptr<kqzcc::ActionReport> in = cc->Checkin(sequence(names).get(), false, nullptr, nullptr);
  if (!in || !in->IsOK()) return refused("the check-in failed", in.get());
  for (const std::string& n : names) std::fprintf(g_out, "%s\n", n.c_str());
  return 0;
}

int list(kqzcc::ClientConnector* cc, const std::string& workspace) {
  // The server's state of the documents: a list the server did not give is
  // a failure, not an empty workspace.
  xptr<kqzcc::ActionReport> r = cc->DBStatus(nullptr, false, nullptr);
  if (!r || !r->IsOK()) return refused("cannot list workspace " + workspace, r.get());
  xptr<kqzcc::SeqWSDocument> docs = cc->getDocuments(false, false, true);
  for (xint i = 0; docs && i < docs->getarraysize(); ++i) std::fprintf(g_out, "%s\n", text(docs->get(i)->ModelName()).c_str());
  return 0;
}

int get(kqzcc::ClientConnector* cc, const std::string& workspace, const std::string& document,
        const std::string& dir) {
  xptr<kqzcc::WSDocument> d = cc->getDocument(document.c_str(), false);
  if (!d) return notThere(workspace, document);
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    say(dir + ": not a folder");
    return kFailed;
  }
  xptr<kqzcc::Reader> reader = cc->Read(false, nullptr);
  if (!reader || !reader->beginDocument(d.get())) return refused("cannot read " + document, reader.get());
  zizIStream* in = reader->openItemStream(document.c_str(), kqzcc::kqzccKindUGC);
  if (in == nullptr) {
    const int status = refused("cannot read " + document, reader.get());
    reader->finishIt();
    return status;
  }
  const std::string path = dir + "/" + text(d->ModelName());
  zizReplacement out(path, path + ".part", 0666);
  bool written = out.ok();
  char piece[65536];
  for (int64_t n; (n = in->read(piece, sizeof piece)) > 0;)
    if (written) written = out.write(std::string_view(piece, static_cast<size_t>(n)));
  // Only the end bit may be set: any other is a read that failed.
  const bool whole = (in->state() & ~kZizStateEnd) == 0;
  in->close();
  delete in;
  reader->endDocument(nullptr);
  const bool finished = reader->finishIt();
  // A cut transfer leaves nothing behind, and the old file as it was.
  if (!whole || !finished || !written || !out.commit()) {
    out.abandon();
    return refused("cannot read " + document, reader.get());
  }
  std::fprintf(g_out, "%s\n", path.c_str());
  return 0;
}

int remove(kqzcc::ClientConnector* cc, const std::string& workspace, const std::vector<std::string>& documents) {
  for (const std::string& n : documents) {
    if (!cc->getDocument(n.c_str(), false)) return notThere(workspace, n);
  }
  xptr<kqzcc::ActionReport> r = cc->Remove(sequence(documents).get(), false, nullptr);
  if (!r || !r->IsOK()) return refused("the removal failed", r.get());
  return 0;
}

// The base layer and the types the road's messages and the connector name.
constexpr const ZomLayer* kToolBelow[] = {&kKqzccTypesLayer, &jzvcconfigTypesLayer, nullptr};
constexpr ZomLayer kToolTable = {"zomws", &kZomBaseLayer, nullptr, 0, kToolBelow};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Options go anywhere before "--"; what follows it is a name even when
  // it starts with "-".
  std::string workspace = kJzvDefaultWorkspace;
  std::vector<std::string> words;
  bool options = true;
  for (size_t at = 0; at < args.size(); ++at) {
    const std::string& a = args[at];
    if (options && a == "--") {
      options = false;
    } else if (options && a.size() > 1 && a[0] == '-') {
      if (a == "--workspace" && at + 1 < args.size() && !args[at + 1].empty()) workspace = args[++at];
      else if (a == "--workspace") return usageError("--workspace needs a name");
      else return usageError("unknown option " + a);
    } else {
      words.push_back(a);
    }
  }
  if (words.size() < 2) return usageError("give a command and a server");
  const std::string command = words[0], server = words[1];
  const std::vector<std::string> rest(words.begin() + 2, words.end());
  if (command == "put" || command == "remove") {
    if (rest.empty()) return usageError(command + " needs " + (command == "put" ? "files" : "documents"));
  } else if (command == "list") {
    if (rest.size() > 1) return usageError("list takes one workspace");
    if (rest.size() == 1) workspace = rest[0];
  } else if (command == "get") {
    if (rest.size() != 2) return usageError("get needs a document and an out-dir");
  } else {
    return usageError("unknown command " + command);
  }
  for (const std::string& r : rest)
    if (r.empty()) return usageError("an empty name");
  if (server.empty()) return usageError("an empty server name");

  std::fflush(stdout);
  const int own = dup(1);
  if (own >= 0 && (g_out = fdopen(own, "w")) != nullptr) dup2(2, 1);
  else g_out = stdout;
  // The connector's workers and the transport take locks from the start.
  // The table switches threading on; it stops when main returns.
  struct Table {
    ~Table() { zom_life_stop(); }
  } table;
  if (!zom_life_start(kToolTable)) {
    say(std::string("the start-up table did not start: ") + zom_life_failure());
    return kFailed;
  }
  int status = kFailed;
  zizReasonClear();
  {
    Road road;
    // Only a put makes a workspace the server lacks; the other commands
    // report it missing.
    road.setMakesWorkspaces(command == "put");
    ykvDriveSet* set = road.connect(server.c_str(), workspace.c_str());
    xptr<kqzcc::ClientConnector> cc;
    if (set != nullptr && set->session() != nullptr) set->session()->connector(cc);
    if (!cc) {
      say(*zizReason() ? std::string(zizReason()) : "no session with " + server + " (workspace " + workspace + ")");
    } else if (command == "put") {
      status = put(cc.get(), rest);
    } else if (command == "list") {
      status = list(cc.get(), workspace);
    } else if (command == "get") {
      status = get(cc.get(), workspace, rest[0], rest[1]);
    } else {
      status = remove(cc.get(), workspace, rest);
    }
    cc = nullptr;
    // The session flushes its connector: the local cache index is written.
    if (set != nullptr) set->unregister(kYkvOwnSet);
  }
  std::fflush(stdout);
  std::fflush(g_out);
  return status;
}
