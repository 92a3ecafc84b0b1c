// The parts of the core and of the action framework that speak the server's
// types: conflict records, mapped exceptions and the base server call.
#include <cstdio>

#include "basictk/baselib/ziz_base.h"
#include "kqzcc/kqzccsrc/kqzcc_act.h"
#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzcc_conflict.h"
#include "kqzcc/kqzccsrc/kqzcc_core.h"
#include "kqzcc/kqzccsrc/kqzcc_path.h"
#include "servertypes/jzvc/jzvc.h"
#include "zaz/cipstd/xexception.h"

namespace {

// The applied-objects sequence starts empty but not null, so that mapMiddlewareException can
// append to it; the options stay null.
xptr<jzvc::Conflict> newRecord(xint severity, const xstring& code, const xstring& message) {
  return xptr<jzvc::Conflict>(new jzvc::Conflict_i(severity, code, message,
                                                   xptr<stringseq>(stringseq::create()),
                                                   xptr<jzvc::SeqResolOption>()));
}

}  // namespace

// The text is the given message, else the one looked up for the code, else the code itself.
xptr<kqzcc::Conflict> kqzccConnectorCore::makeServerConflict(const char* code, xint severity,
                                                           const xstring& message) {
  xstring text = message;
  if (text.isNull()) text = lookupConflictMessage(code);
  if (text.isNull()) text = code;
  xptr<jzvc::Conflict> record = newRecord(severity, xstring(code), text);
  return xptr<kqzcc::Conflict>(new kqzccConflict_i(record.get()));
}

bool kqzccConnectorCore::addServerConflict(jzvc::Conflict* conflict) {
  if (xisAbsent(conflict)) return false;
  const xint severity = conflict->Severity();
  // Without a current guard the conflict is only reported on stderr and not recorded, but the
  // caller still learns whether it is severe: Error (3) is, Warning (2) is not.
  if (m_currentGuard == nullptr) {
    std::fprintf(stderr, "kqzcc: server conflict outside an operation\n");
    return kqzcc::isSevere(severity);
  }
  const xstring code = conflict->Code();
  xptr<kqzcc::Conflict> record = findOrMakeConflict(severity, code.narrowText(), conflict->LocalizedMsg());
  // The record may be one found from an earlier conflict, so the object names are merged in
  // without duplicates.
  kqzcc_append_unique_texts(conflict->AppliesTo().get(), record->AppliedObjects().get());
  return kqzcc::isSevere(severity);
}

namespace {

// The conflict record of an exception that a server call threw.
xptr<jzvc::Conflict> mapMiddlewareException(kqzccConnectorCore* core, xobject* exception) {
  // An exception of the server's own type keeps its code and message. Others get the middleware
  // code, with the exception's type, and for a native exception its text, listed under the applied
  // objects as "Middleware problems: type: text".
  if (jzvc::XJZVC* server = jzvc::XJZVC::_cast(exception))
    return newRecord(kqzcc::kqzccConflictSeverityError, server->Code(), server->LocalizedMsg());
  xstring message = core->lookupConflictMessage(kqzcc::KQZCC_MIDDLEWARE);
  xptr<jzvc::Conflict> record =
      newRecord(kqzcc::kqzccConflictSeverityError, xstring(kqzcc::KQZCC_MIDDLEWARE), message);
  xstring text("Middleware problems: ");
  xstring type;
  if (!xisAbsent(exception)) xobject::typeName(exception, type);
  text.appendNarrow(type.narrowText());
  if (ciplib::XNativeException* native = ciplib::XNativeException::_cast(exception)) {
    text.appendNarrow(": ");
    text.appendNarrow(native->StringRep().narrowText());
  }
  record->AppliesTo()->append(text);
  return record;
}

}  // namespace

// Returns true only if the host's listener answers RETRY; with no listener or no connector the
// answer is false, which ends the loop in doTheAction.
bool kqzccConnectorCore::raiseCriticalConflict(xobject* exception) {
  xptr<jzvc::Conflict> record = mapMiddlewareException(this, exception);
  // Recorded before the question is put, so the conflict stays on record also when the call is
  // then repeated.
  addServerConflict(record.get());
  xptr<kqzcc::CriticalEventListener> listener = criticalEventListener();
  kqzcc::ClientConnector* cc = connector();
  if (!listener || cc == nullptr) return false;
  xstring answer;
  {
    // The inner scope limits the step-out to the listener's call.
    kqzccStepOut out(this);
    answer = listener->askRetry(cc, record->LocalizedMsg());
  }
  return answer.equalsNarrow("RETRY");
}

// ---- The base server action ----

xptr<jzvc::Result> kqzccActionReport_i::callTheServer(jzvc::JZV*, jzvc::WS*) {
  // Reached only when a derived action overrides neither this method nor doTheAction.
  zizFatalError("The ActionReport class implementation either has proper doTheAction() or callTheServer()",
                "kqzcc_act", __LINE__);
  return xptr<jzvc::Result>();
}

bool kqzccActionReport_i::doTheAction() {
  if (IsDone()) return true;
  xptr<jzvc::Result> answer;
  // If start refuses, the server is not called, yet finish below still runs with a null answer.
  if (start(true)) {
    xptr<xobject> server(m_core->server());
    xptr<xobject> workspace = m_core->workspaceObject();
    jzvc::JZV* proxy = jzvc::JZV::_cast(server.get());
    jzvc::WS* ws = jzvc::WS::_cast(workspace.get());
    // Proxy and workspace are fetched once, and each retry uses the same pair. The loop ends on an
    // answer or on the first exception that is not to be retried, which leaves answer null.
    for (;;) {
      try {
        answer = callTheServer(proxy, ws);
        break;
      } catch (xobject* e) {
        // Takes over the thrown object's hold, so that it is given back at the end of each pass
        // through the handler.
        xrcptr held = xrcptr::adopting(e);
        if (!m_core->raiseCriticalConflict(e)) break;
      }
    }
  }
  finish(answer.get(), nullptr);
  return true;
}

jzvc::SeqResolution* kqzccActionReport_i::serverResolutions() {
  // An empty table goes to the server as null, not as an empty sequence.
  return m_resolutions->Size() > 0 ? m_resolutions->serverForm() : nullptr;
}
