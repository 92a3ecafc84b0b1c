// The model-name query.
#include "session/server/nameres_query.h"

#include <string>

#include "basictk/baselib/ziz_reason.h"
#include "basictk/report/dbg_err.h"
#include "query/xdt_query.h"
#include "session/server/jzv_session.h"
#include "zaz/cipstd/xobject.h"

namespace {

// A server's text on one trace line: control bytes would start or fake
// another line.
std::string oneLine(const zizCSBuf& value) {
  std::string text = value.c_str();
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

// "ModelName:Version:fold LocationURL;jzv JZVNumber JZVName LCState;dxr
// DXRDoc URL Timestamp"
std::string traceLine(const XDTAttrDict& hit) {
  auto v = [&](const char* key) { return oneLine(hit.lookup(zizCSBuf(key))); };
  return v(xdtattr::kModelName) + ":" + v(xdtattr::kVersion) + ":fold " + v(xdtattr::kLocationURL) + ";jzv " +
         v(xdtattr::kJZVNumber) + " " + v(xdtattr::kJZVName) + " " + v(xdtattr::kLCState) + ";dxr " +
         v(xdtattr::kDXRDoc) + " " + v(xdtattr::kURL) + " " + v(xdtattr::kTimestamp);
}

}  // namespace

void nameres_query_server_model(const char* modelName) {
  if (!jzv_session_exists()) return;
  XDTQuery* query = jzv_session_current_query();
  if (query == nullptr) return;

  XDTObjectSpec record;
  record.setModelName(zizCSBuf(modelName ? modelName : ""));
  record.setClassName(zizCSBuf(kXDTDocumentClass));
  XDTQueryOptions options;
  options.depthLimit = 1;
  // From bit 0 up: 1, 1, 0, 1, 1, 1, 0.
  options.flags = 0x3b;
  const XDTNames wanted = {xdtattr::kDocAll};

  std::unique_ptr<XDTResultList> hits;
  try {
    hits = query->findObjects(XDTSpecList{&record}, options, wanted);
  } catch (const XDTDocNotFound&) {
    return;  // no document of that name
  } catch (const XDTException& e) {
    zizDebugReport("Model-name query failed: %s", oneLine(e.message()).c_str());
    return;
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    xstring name;
    xobject::typeName(e, name);
    zizDebugReport("ZAZ exception: %s", name.isNull() ? "nil" : name.narrowText());
    return;
  } catch (...) {
    zizDebugReport("Model-name query failed");
    return;
  }
  for (XDTAttrDict* hit : hits->nodes())
    if (hit != nullptr) out_printf("%s\n", traceLine(*hit).c_str());  // the core's trace channel
}
