// The session from the environment and the common-space registration.
#include "session/server/ykv_register.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "basictk/baselib/ziz_httphook.h"
#include "basictk/report/dbg_err.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "session/server/jzv_session.h"
#include "session/server/ykv_zeqapi.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "unidriver/unisrc/pdm_location.h"
#include "unidriver/unisrc/uni_csloc.h"
#include "unidriver/unisrc/uni_rootloc.h"
#include "unidriver/unisrc/uni_wsloc.h"
#include "zaz/cipsoap/zazsoapcodec.h"

namespace {

// XML platform initialisations this road made, undone at its end.
int g_xmlInits = 0;
// The session this road made current last.
jzvSession* g_ours = nullptr;

// The last registration: the drive (which owns the common space), the
// workspace the common space points at, and their root.
struct Registration {
  std::unique_ptr<PdmLocation> drive;
  WSUniLocation* workspace = nullptr;
  std::unique_ptr<RootUniLocation> root;
  void drop() {
    drive.reset();  // out of the drive table; releases the common space
    if (workspace != nullptr) workspace->release();
    workspace = nullptr;
    root.reset();
  }
};

Registration& last() {
  static auto* r = new Registration;
  return *r;
}

bool locationTextOf(PdmDriver* location, const char* modelPath, std::string& out) {
  char* text = nullptr;
  const bool found = location->locationText(modelPath ? modelPath : "", text);
  if (found) out = text ? text : "";
  if (text != nullptr) location->freeResult(text);
  return found;
}

}  // namespace

void ykvRegisterEnd() {
  jzv_session_close();
  g_ours = nullptr;
  for (; g_xmlInits > 0; --g_xmlInits) zazXMLPlatformTerminate();
}

int readSessionSettings(const char* serverName, const char* workspaceName, const char* storageDirectory) {
  if (serverName == nullptr || *serverName == '\0') return TVR_INVALID;
  const bool reset = std::getenv("YKV_RESET_DB") != nullptr;
  const char* ws = workspaceName != nullptr && *workspaceName ? workspaceName : kJzvDefaultWorkspace;

  zazXMLPlatformInitialize();
  ++g_xmlInits;
  if (storageDirectory != nullptr && *storageDirectory) {
    kqzl_cachedir_create_root(storageDirectory);
  } else {
    // The shared temporary folder itself is no place for the root: it is
    // not ours alone.
    std::string root;
    if (ykvStorageRoot(root)) kqzl_cachedir_create_root(root.c_str());
  }

  jzvSession* session;
  if (std::strcmp(serverName, "local") == 0) {
    session = jzv_session_create_imitation(ws, 2, 0, 104857600, kJzvDefaultThird, reset, false);
  } else {
    const char* user = std::getenv("YKV_USER");
    const char* password = std::getenv("YKV_PASSWD");
    session = jzv_session_create(user ? user : "", password ? password : "", nullptr, serverName, "", "", "", ws, 2,
                                 0, 104857600, kJzvDefaultThird, ykvEnvNumber("YKV_RETRIES", -1),
                                 ykvEnvNumber("YKV_THREADS", -1), ykvEnvNumber("YKV_RQSIZE", -1), reset,
                                 http_shared_hook_transport(), false, false);
  }
  if (session == nullptr) return TVR_FAILED;
  // The session this road made current before goes with its successor;
  // once a host has replaced it with its own, both are the host's.
  if (g_ours != nullptr && jzv_session_current() == g_ours) jzv_session_close();
  jzv_session_set_current(session);
  g_ours = session;
  return 0;
}

bool zomozvLocationRegister(const char* connectionAddress, const char* modelPath, std::string& out) {
  static const char kName[] = "zomozvLocationRegister";
  Registration& r = last();
  r.drop();

  if (ykvHostConnection* host = ykvHostConnectionFind(connectionAddress)) {
    // The host's locations are its own: the core has none to register.
    std::string text;
    if (host->locationText(modelPath ? modelPath : "", text)) out = text;
    return true;
  }

  if (readSessionSettings("local", nullptr, nullptr) != 0) {
    dbg_err_warn(kName, "Error initializing glimmerfall");
    return false;
  }
  xptr<kqzcc::ClientConnector> connector;
  jzv_session_get_connector(connector);
  r.root = std::make_unique<RootUniLocation>(connector.get());
  const std::string prefix = ykvDriveSet::locationPrefix(kYkvOwnSet);
  r.workspace = new WSUniLocation(r.root.get(), prefix.c_str(), kJzvImitationUrl, 0, 0);
  auto* commonSpace = new CSUniLocation(r.root.get(), prefix.c_str(), kJzvImitationUrl, 0, 0, r.workspace);
  locationTextOf(commonSpace, modelPath, out);

  const std::string title = std::string("Ravenlock Cabinets (") + kYkvOwnSet + ")";
  r.drive = std::make_unique<PdmLocation>("ozvpub", commonSpace, "net_drive", title.c_str(), "commonspace",
                                          "commonspace_pb");
  if (r.drive->registerLocation() <= 0) dbg_err_warn(kName, "Error registering Ravenlock Cabinets location");
  return true;
}

void zomozvLocationResetForTests() { last().drop(); }
