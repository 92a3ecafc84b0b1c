#include "session/ykv_servername.h"

#include <cstdlib>

namespace {
constexpr const char kPrefix[] = "ozvws:";
constexpr size_t kPrefixSize = sizeof kPrefix - 1;
}  // namespace

bool ykvIsServerDocumentName(const std::string& name) { return name.compare(0, kPrefixSize, kPrefix) == 0; }

bool ykvParseServerDocumentName(const std::string& name, const std::string& server, ykvServerDocument& out,
                                std::string& why) {
  out = ykvServerDocument();
  if (!ykvIsServerDocumentName(name)) {
    why = "not a server document name (ozvws:/WORKSPACE/DOCUMENT)";
    return false;
  }
  std::string path = name.substr(kPrefixSize);
  const size_t start = path.find_first_not_of('/');
  const size_t slash = start == std::string::npos ? start : path.find('/', start);
  if (start == 0 || slash == std::string::npos || slash + 1 >= path.size() ||
      path.find('/', slash + 1) != std::string::npos) {
    why = name + ": give a server document as ozvws:/WORKSPACE/DOCUMENT";
    return false;
  }
  out.workspace = path.substr(start, slash - start);
  out.document = path.substr(slash + 1);
  const char* env = std::getenv("ZEQ_SERVER");
  out.server = !server.empty() ? server : env != nullptr ? env : "";
  if (out.server.empty()) {
    why = name + ": no server named (--server, or ZEQ_SERVER: \"local\" or the server's URL)";
    return false;
  }
  for (const std::string* part : {&out.server, &out.workspace, &out.document}) {
    if (part->find(';') != std::string::npos) {
      why = "\"" + *part + "\": a server, workspace or document name with \";\" is refused";
      return false;
    }
  }
  return true;
}

std::string ykvLocationValues(const ykvServerDocument& d) {
  return std::string(kYkvServerProduct) + ";" + d.server + ";" + d.workspace + ";true;" + d.document;
}
