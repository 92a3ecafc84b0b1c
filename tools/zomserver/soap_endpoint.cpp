// The loopback server's SOAP endpoint.
#include "soap_endpoint.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "basictk/baselib/ziz_stream.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"
#include "zaz/cipstd/xexception.h"

namespace {

// The parameters of a decoded call by name; an absent one is unset.
class zomArgs {
 public:
  // The call is held by reference, so a zomArgs must not outlive the decoded call; zomSoapAnswer
  // builds one as a temporary each time it needs to look something up.
  explicit zomArgs(const zazSoapTypeEntry& call) : m_call(call) {}
  const xany& value(const char* name) const {
    // The search runs in order, so the first of two entries with the same name wins. An absent
    // name is not an error here: the service simply sees the unset value.
    for (size_t i = 0; i < m_call.count(); ++i)
      if (m_call.nameAt(i) == name) return m_call.valueAt(i);
    return xanyUnset();
  }
  // Text with the marks XTEXT_NULL and XTEXT_UNSET; valid while the call lives.
  const char* text(const char* name) const { return value(name).toText(); }
  // Absence is not tested here or in number; a parameter left out of the call reaches the
  // conversion as the unset value.
  xbool flag(const char* name) const { return value(name).toBool(); }
  xint number(const char* name) const { return value(name).toInt(); }
  template <class T>
  xptr<T> object(const char* name) const {
    // There are three outcomes. An object is narrowed to T, a null or absent argument gives an
    // empty pointer, and any other kind, such as a string where a workspace is expected, goes to
    // checkType so that it raises. A service must therefore be ready for empty pointers.
    const xany& v = value(name);
    if (v.kind() != xany::kObject) {
      if (!v.isNull() && !v.isUnset()) v.checkType(T::_rtti(), true);  // raises the mismatch
      return xptr<T>();
    }
    return xptr<T>(T::_narrow(v.toObject()));
  }

 private:
  // Refers to the caller's entry; the references from value and the pointers from text are only as
  // good as this call.
  const zazSoapTypeEntry& m_call;
};

// One operation: calls the service with the decoded arguments; true when
// the operation has a result, which is then in out.
typedef bool (*zomOperation)(zomServices& services, const zomArgs& args, xany& out);

// Pairs the full method name, as it stands in the request, with the code that runs it. The lambdas
// capture nothing, which is what lets them convert to the plain function pointer.
struct zomOperationEntry {
  const char* method;
  zomOperation run;
};

// Decides by name alone which operations exist; a method not listed is answered with a fault. The
// argument names are plain strings too, so one that differs from the name in the message is not
// reported but reads as unset. A new operation needs one entry here, and its prefix must suit
// objectNameFor.
const zomOperationEntry kOperations[] = {
    {"jzvc-JZV-getFolderInfo", [](zomServices& sv, const zomArgs& a, xany& out) {
       // The service is fetched before any argument is read, so a call to an absent service raises
       // that exception first, whatever its arguments hold.
       jzvc::JZV& s = sv.workspace();
       // The pointer returned by the service is a temporary that lives to the end of this
       // statement, so the object is still held while assignObject takes it from get().
       out.assignObject(s.getFolderInfo(a.text("fullName"), a.flag("needProperties"), a.text("filterTypes"), a.text("filterName")).get());
       return true;
     }},
    {"jzvc-JZV-getFolderInfoWithWS", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.getFolderInfoWithWS(a.object<jzvc::WS>("ws"), a.text("fullName"), a.flag("needProperties"), a.text("filterTypes"), a.text("filterName")).get());
       return true;
     }},
    {"jzvc-JZV-findDocIterations", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.findDocIterations(a.object<jzvc::WS>("ws"), a.object<::stringseq>("docnames"), a.text("assemblyContext")).get());
       return true;
     }},
    {"jzvc-JZV-getAvailableWorkspaces", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.getAvailableWorkspaces().get());
       return true;
     }},
    {"jzvc-JZV-getWSConnectionID", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       // String results go in through assignString; there is no object to hold and so no get().
       out.assignString(s.getWSConnectionID(a.object<jzvc::WS>("ws")));
       return true;
     }},
    {"jzvc-JZV-setWSConnectionID", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       s.setWSConnectionID(a.object<jzvc::WS>("ws"), a.text("wsid"));
       // An operation without a result returns false and leaves out untouched, so the reply
       // carries no "return" entry at all, which differs from a "return" entry that is null.
       return false;
     }},
    {"jzvc-JZV-createWS", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.createWS(a.object<jzvc::WS>("ws")).get());
       return true;
     }},
    {"jzvc-JZV-deleteWS", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.deleteWS(a.object<jzvc::WS>("ws")).get());
       return true;
     }},
    {"jzvc-JZV-getWSProperties", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.getWSProperties(a.object<jzvc::WS>("ws")).get());
       return true;
     }},
    {"jzvc-JZV-getTopProperties", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.getTopProperties(a.object<jzvc::WS>("ws")).get());
       return true;
     }},
    {"jzvc-JZV-listWSDocNames", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.listWSDocNames(a.object<jzvc::WS>("ws")).get());
       return true;
     }},
    {"jzvc-JZV-listWSDocInfo", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.listWSDocInfo(a.object<jzvc::WS>("ws"), a.object<::stringseq>("docnames"), a.flag("needProperties")).get());
       return true;
     }},
    {"jzvc-JZV-listJZVDocInfo", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.listJZVDocInfo(a.object<::stringseq>("docids"), a.flag("needProperties")).get());
       return true;
     }},
    {"jzvc-JZV-listDocDBState", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.listDocDBState(a.object<jzvc::WS>("ws"), a.object<::stringseq>("docids")).get());
       return true;
     }},
    {"jzvc-JZV-wsAddDocs", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       // Arguments are picked by name, so their order in the message does not matter; only the
       // order written here has to match the interface.
       out.assignObject(s.wsAddDocs(a.object<jzvc::WS>("ws"), a.object<jzvc::SeqDocAddInstruction>("docs"), a.number("regPopulate"), a.flag("withAllInstances"), a.object<jzvc::SeqResolution>("resolutions")).get());
       return true;
     }},
    {"jzvc-JZV-wsMakeEditableDocs", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.wsMakeEditableDocs(a.object<jzvc::WS>("ws"), a.object<::stringseq>("docs"), a.object<jzvc::SeqResolution>("resolutions")).get());
       return true;
     }},
    {"jzvc-JZV-wsCheckinDocs", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.wsCheckinDocs(a.object<jzvc::WS>("ws"), a.object<jzvc::SeqDocCheckinInstruction>("docs"), a.object<::stringdict>("operationInstructions"), a.object<jzvc::SeqResolution>("resolutions")).get());
       return true;
     }},
    {"jzvc-JZV-wsEraseDocs", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.wsEraseDocs(a.object<jzvc::WS>("ws"), a.object<::stringseq>("docs"), a.object<jzvc::SeqResolution>("resolutions")).get());
       return true;
     }},
    {"jzvc-JZV-wsUpdateDocs", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.wsUpdateDocs(a.object<jzvc::WS>("ws"), a.object<::stringseq>("docs"), a.number("regPopulate"), a.flag("withAllInstances"), a.object<jzvc::SeqResolution>("resolutions")).get());
       return true;
     }},
    {"jzvc-JZV-wsUndoDocs", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.wsUndoDocs(a.object<jzvc::WS>("ws"), a.object<::stringseq>("docs"), a.object<jzvc::SeqResolution>("resolutions")).get());
       return true;
     }},
    {"jzvc-JZV-wsNamingProcessDocs", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.wsNamingProcessDocs(a.object<jzvc::WS>("ws"), a.object<jzvc::DictDocNamingInstruction>("instructions"), a.object<jzvc::SeqResolution>("resolutions")).get());
       return true;
     }},
    {"jzvc-JZV-getSupportedNDTypes", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignObject(s.getSupportedNDTypes(a.flag("isRead")).get());
       return true;
     }},
    {"jzvc-JZV-getUnikeyByObjid", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignString(s.getUnikeyByObjid(a.text("oid")));
       return true;
     }},
    {"jzvc-JZV-getObjidByUnikey", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvc::JZV& s = sv.workspace();
       out.assignString(s.getObjidByUnikey(a.text("key")));
       return true;
     }},
    {"jzvcconfig-JZVConfigurable-getDependencies", [](zomServices& sv, const zomArgs& a, xany& out) {
       // The "jzvcconfig-" prefix of these entries also selects the remote object name that the
       // call's "this" must carry, so the prefix and the service used here have to agree.
       jzvcconfig::JZVConfigurable& s = sv.configuration();
       out.assignObject(s.getDependencies(a.object<jzvcconfig::JZVIteratedObjectQuery>("root"), a.object<jzvcconfig::GetDependenciesInstructions>("instr"), a.object<jzvcconfig::ObjectConfiguration>("config")).get());
       return true;
     }},
    {"jzvcconfig-JZVConfigurable-getMultipleDependencies", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvcconfig::JZVConfigurable& s = sv.configuration();
       out.assignObject(s.getMultipleDependencies(a.object<jzvcconfig::SeqJZVIteratedObjectQuery>("roots"), a.object<jzvcconfig::GetDependenciesInstructions>("instr"), a.object<jzvcconfig::ObjectConfiguration>("config")).get());
       return true;
     }},
    {"jzvcconfig-JZVConfigurable-getAssociatedJZVParts", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvcconfig::JZVConfigurable& s = sv.configuration();
       out.assignObject(s.getAssociatedJZVParts(a.object<jzvcconfig::SeqJZVIteratedObjectQuery>("docs"), a.text("workspace"), a.flag("includeProperties"), a.object<jzvcconfig::ObjectConfiguration>("config")).get());
       return true;
     }},
    {"jzvcconfig-JZVConfigurable-getBaselineMembership", [](zomServices& sv, const zomArgs& a, xany& out) {
       jzvcconfig::JZVConfigurable& s = sv.configuration();
       out.assignObject(s.getBaselineMembership(a.object<jzvcconfig::JZVIteratedObjectQuery>("obj")).get());
       return true;
     }},};

// Compares the whole name, with no prefix matching. The pointer refers to the static table and
// stays valid for the life of the program; null means an unknown operation.
const zomOperationEntry* findOperation(const xstring& method) {
  for (const zomOperationEntry& e : kOperations)
    if (method.equalsNarrow(e.method)) return &e;
  return nullptr;
}

// The remote object name each service answers to, checked against "this".
const char* objectNameFor(const char* method) {
  // 11 is the length of "jzvcconfig-". A name such as "jzvc-JZV-createWS" already differs at its
  // fifth character, '-' against 'c', and so yields "jzv".
  return std::strncmp(method, "jzvcconfig-", 11) == 0 ? "jzvconfig" : "jzv";
}

// Used for normal replies and faults alike, so both have the same declaration and encoding.
std::string envelope(const zazSoapTypeEntry& reply) {
  std::stringbuf buf;
  zizOStream out;
  zizStreamAttach(out, &buf, zizTextFormat());
  static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // One less than sizeof leaves out the string's terminating zero, which would otherwise be
  // written between the declaration and the envelope.
  out.write(kDeclaration, sizeof kDeclaration - 1);
  zazXMLEnvelopeCodec codec;
  zazXMLSoapMessage message;
  codec.writeCall(out, reply, message);
  return buf.str();
}

// The exception travels as the "return" entry of an entry named "SOAP-ENV:Fault". The pointer is
// only borrowed: callers keep it in an xrcptr until the text is written.
std::string fault(xobject* exception) {
  zazSoapTypeEntry reply("SOAP-ENV:Fault");
  reply.add("return", xanyFromObject(exception));
  return envelope(reply);
}

// Makes a fault out of plain text for errors found by the endpoint itself. The exception is raised
// and caught on the spot to get hold of the toolkit's exception object.
std::string nativeFault(const std::string& text) {
  xrcptr held;
  try {
    xraiseNative(text.c_str());
  } catch (xobject* e) {
    // Adopting takes over the reference that came with the throw, so the object outlives the
    // handler and is released when held goes out of scope, after fault has written it.
    held = xrcptr::adopting(e);
  }
  return fault(held.get());
}

}  // namespace

// Raised from inside an operation, this exception is caught in zomSoapAnswer and becomes a fault,
// so the operations need no null test of their own.
jzvc::JZV& zomServices::workspace() {
  if (m_workspace == nullptr) xraiseNative("zomserver: no workspace service");
  return *m_workspace;
}

jzvcconfig::JZVConfigurable& zomServices::configuration() {
  if (m_configuration == nullptr) xraiseNative("zomserver: no configuration service");
  return *m_configuration;
}

// Works in three stages: decode the body, check the method and its "this", then run the operation.
// A failure in an early stage returns a fault at once, so the service is reached only by a call
// that was decoded and addressed to it.
std::string zomSoapAnswer(const std::string& requestBody, const std::string& selfUrl, zomServices& services) {
  zazSoapTypeEntry call("");
  std::string decodeError;
  {
    std::stringbuf buf(requestBody);
    zizIStream in;
    zizStreamAttach(in, &buf, zizTextFormat());
    zazXMLEnvelopeCodec codec;
    zazXMLSoapReader reader;
    // Must come before readCall, since remote references in the call are turned into proxies while
    // it is being read.
    reader.setServerUrl(xstring(selfUrl.c_str()));
    try {
      codec.readCall(in, reader, call);
    } catch (zazXMLSerializationException* e) {
      // The text is copied before the delete, because it is reached through the exception.
      decodeError = std::string("zomserver: ") + e->text();
      delete e;
    } catch (xobject* e) {
      // A typed exception met while decoding is sent back as it is, not rewritten as text.
      xrcptr held = xrcptr::adopting(e);
      return fault(held.get());
    } catch (...) {
      // When the parser left no message, a fixed text stands in for it.
      if (!zazXMLTakeParserError(decodeError)) decodeError = "unknown error";
      decodeError = "zomserver: " + decodeError;
    }
    reader.reset();
  }
  // An empty decodeError means success. The handlers that set it always add the "zomserver: "
  // prefix, so a failure with an empty message is still seen here.
  if (!decodeError.empty()) return nativeFault(decodeError);

  const char* method = call.methodName().narrowText();
  const zomOperationEntry* op = findOperation(call.methodName());
  // The name may be null here, and joining a null character pointer to a string is undefined, so
  // empty quotes are shown instead.
  if (op == nullptr) return nativeFault(std::string("zomserver: unknown operation \"") + (method ? method : "") + "\"");
  // "this" must be the service's own reference.
  xobject* self = zomArgs(call).value("this").kind() == xany::kObject ? zomArgs(call).value("this").toObject() : nullptr;
  // ref ends up null when "this" is absent, is no object or is no proxy, so the test below covers
  // these cases together with a wrong name. A "jzvcconfig-" call sent to the reference "jzv" is
  // refused, for example.
  auto* ref = self ? static_cast<zazSoapProxyFacet*>(self->_castToImpl(zazSoapProxyType())) : nullptr;
  if (ref == nullptr || !ref->reference().equalsNarrow(objectNameFor(method)))
    return nativeFault("zomserver: \"this\" is not the service's reference");

  try {
    xany result;
    bool hasResult = op->run(services, zomArgs(call), result);
    // "jzvc-JZV-createWS" is answered as "jzvc-JZV-createWSResponse".
    zazSoapTypeEntry reply((std::string(method) + "Response").c_str());
    if (hasResult) reply.add("return", result);
    // The reply is written inside the try block, so a toolkit exception raised while writing the
    // result becomes a fault as well.
    return envelope(reply);
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    return fault(held.get());
  }
}

xany zomReadValueFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that does not open gives the unset value without a message; only a failure while
  // reading its contents is reported below.
  if (!f) return xanyUnset();
  std::stringstream text;
  text << f.rdbuf();
  std::stringbuf buf(text.str());
  zizIStream in;
  zizStreamAttach(in, &buf, zizTextFormat());
  // The serializer is borrowed from a pool. The handlers below fall through instead of returning,
  // so that it is given back after a failure too.
  zazSoapSerializer* s = zazSoapSerializer::acquire();
  // Keeps its default value when deserialize raises, and that is then what the caller gets.
  xany v;
  try {
    v = s->deserialize(in);
  } catch (zazXMLSerializationException* e) {
    std::fprintf(stderr, "zomserver: %s: %s\n", path.c_str(), e->text());
    delete e;
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    std::fprintf(stderr, "zomserver: %s: a typed exception while reading\n", path.c_str());
  }
  zazSoapSerializer::releaseToPool(s);
  return v;
}
