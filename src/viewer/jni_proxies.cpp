// The Java callback proxies of the Model and Viewer callbacks, the record of
// which owner holds which proxy, and the registration of the viewer API's
// peer factories and enumeration classes.
#include <jni.h>

#include <mutex>
#include <string>
#include <vector>

#include "viewer/jni_viewer.h"

namespace {

// ---- which owner holds which proxy ----

struct Held {
  xobject* owner;
  jniCallbackSlot slot;
  jniCallbackProxy* proxy;
};

std::mutex& heldLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<Held>& heldSlots() {
  static std::vector<Held>* v = new std::vector<Held>;
  return *v;
}

// Empties the slot of a live owner.
void clearSlot(xobject* owner, jniCallbackSlot slot) {
  switch (slot) {
    case jniCallbackSlot::kResolve: ModelDef::Model::_narrow(owner)->setResolveReferenceCallBack(nullptr); break;
    case jniCallbackSlot::kAuthenticate: ModelDef::Model::_narrow(owner)->setAuthenticateCallback(nullptr); break;
    case jniCallbackSlot::kSendURL: ModelDef::Model::_narrow(owner)->setSendURL(nullptr); break;
    case jniCallbackSlot::kSelection: ViewerDef::Viewer::_narrow(owner)->setSelectionCallback(nullptr); break;
    case jniCallbackSlot::kJSString: ViewerDef::Viewer::_narrow(owner)->setJSStringFunction(nullptr); break;
    case jniCallbackSlot::kJSVoid: ViewerDef::Viewer::_narrow(owner)->setJSVoidFunction(nullptr); break;
    case jniCallbackSlot::kPrintInfo:
      ViewerDef::Viewer::_narrow(owner)->setPrintGetBitmapInfoCallback(nullptr);
      break;
  }
}

// ---- one call into Java ----

// A callback argument after the owner: a text or an int.
struct CallArg {
  const char* text;
  jint number;
  bool isText;
};
CallArg text(const char* t) { return {t, 0, true}; }
CallArg number(jint n) { return {nullptr, n, false}; }

// The local references one call makes, deleted when it ends.
class CallRefs {
 public:
  explicit CallRefs(JNIEnv* env) : m_env(env) {}
  ~CallRefs() {
    for (int i = 0; i < m_count; ++i) {
      if (m_refs[i] != nullptr) m_env->DeleteLocalRef(m_refs[i]);
    }
  }
  CallRefs(const CallRefs&) = delete;
  CallRefs& operator=(const CallRefs&) = delete;
  jobject keep(jobject ref) {
    m_refs[m_count++] = ref;
    return ref;
  }

 private:
  JNIEnv* m_env;
  jobject m_refs[5] = {};
  int m_count = 0;
};

// The listener's pending Java exception, cleared and raised to the core
// caller as a native exception. A foreign exception without a message
// cannot be converted: nothing is raised then.
void raiseListenerException(JNIEnv* env) {
  jthrowable thrown = env->ExceptionOccurred();
  env->ExceptionClear();
  jniLocalRef thrownRef(thrown, env);
  xrcptr native;
  try {
    native = jniThrowableToNative(env, thrown);
  } catch (const jniPendingSignal&) {
    env->ExceptionClear();
    return;
  }
  if (xisAbsent(native.get())) return;
  xthrow(native.get());
}

// Calls the listener's method with the owner's new peer and the arguments,
// on the calling thread (attached first when the VM does not know it).
// The method's boolean, or false when a JNI step failed without a Java
// exception; a listener's exception is raised as a native exception.
xbool callJava(jniPeerProxy* proxy, xobject* owner, const char* method, const char* signature,
               std::initializer_list<CallArg> args) {
  JNIEnv* env = nullptr;
  try {
    env = jniAttachThread();
  } catch (const jniPendingSignal&) {
    return 0;  // no VM kept yet: nobody to call
  }
  CallRefs refs(env);
  try {
    jvalue values[4] = {};
    values[0].l = refs.keep(jniPeerOf(env, owner));
    int n = 1;
    for (const CallArg& a : args) {
      if (a.isText) {
        values[n].l = refs.keep(jniTextResult(env, a.text));
      } else {
        values[n].i = a.number;
      }
      ++n;
    }
    jmethodID m = env->GetMethodID(proxy->javaClass(), method, signature);
    if (m == nullptr) jniRaisePending();
    jboolean result = env->CallBooleanMethodA(proxy->javaObject(), m, values);
    if (env->ExceptionCheck()) raiseListenerException(env);
    return static_cast<xbool>(result);
  } catch (const jniPendingSignal&) {
    if (env->ExceptionCheck()) raiseListenerException(env);
    return 0;
  }
}

// On a thread without a native frame (a worker of the core, such as the
// background loader resolving names) nothing would take a raised
// exception and the process would end: the listener's failure becomes the
// callback's false answer there, and the caller sees nothing answered.
xbool callListener(jniPeerProxy* proxy, xobject* owner, const char* method, const char* signature,
                   std::initializer_list<CallArg> args) {
  if (jniFrameDepth::inside()) return callJava(proxy, owner, method, signature, args);
  try {
    return callJava(proxy, owner, method, signature, args);
  } catch (xobject* e) {
    xrcptr::adopting(e);  // gives back the reference the raise carried
    return 0;
  }
}

const char kModelArg[] = "Lcom/qor/zom/ModelDef/Model;";
const char kViewerArg[] = "Lcom/qor/zom/ViewerDef/Viewer;";

}  // namespace

// ---- the proxies ----

jniCallbackProxy::jniCallbackProxy(jobject listener, const char* className) : jniPeerProxy(listener, className) {}

jniCallbackProxy::~jniCallbackProxy() {
  std::vector<Held> mine;
  {
    std::lock_guard<std::mutex> g(heldLock());
    std::vector<Held>& all = heldSlots();
    for (size_t i = 0; i < all.size();) {
      if (all[i].proxy == this) {
        mine.push_back(all[i]);
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  for (const Held& h : mine) clearSlot(h.owner, h.slot);
}

xbool jniResolveReferenceProxy::ResolveReferenceCallBack(ModelDef::Model* owner, const char* name,
                                                         const char* fileName, const char* modelName) {
  static const std::string signature =
      std::string("(") + kModelArg + "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z";
  return callListener(this, owner, "ResolveReferenceCallBack", signature.c_str(),
                      {text(name), text(fileName), text(modelName)});
}

xbool jniAuthenticateProxy::AuthenticateCallback(ModelDef::Model* owner, const char* realm, const char* user,
                                                 xint flag) {
  static const std::string signature = std::string("(") + kModelArg + "Ljava/lang/String;Ljava/lang/String;I)Z";
  return callListener(this, owner, "AuthenticateCallback", signature.c_str(),
                      {text(realm), text(user), number(flag)});
}

xbool jniSendURLProxy::SendURL(ModelDef::Model* owner, const char* url, const char* connection, xint n) {
  static const std::string signature = std::string("(") + kModelArg + "Ljava/lang/String;Ljava/lang/String;I)Z";
  return callListener(this, owner, "SendURL", signature.c_str(), {text(url), text(connection), number(n)});
}

xbool jniSelectionProxy::SelectionCallback(ViewerDef::Viewer* owner, const char* first, const char* second) {
  static const std::string signature = std::string("(") + kViewerArg + "Ljava/lang/String;Ljava/lang/String;)Z";
  return callListener(this, owner, "SelectionCallback", signature.c_str(), {text(first), text(second)});
}

xbool jniJSStringProxy::JSStringFunction(ViewerDef::Viewer* owner, const char* function, const char* argument) {
  static const std::string signature = std::string("(") + kViewerArg + "Ljava/lang/String;Ljava/lang/String;)Z";
  return callListener(this, owner, "JSStringFunction", signature.c_str(), {text(function), text(argument)});
}

xbool jniJSVoidProxy::JSVoidFunction(ViewerDef::Viewer* owner, const char* function, const char* argument) {
  static const std::string signature = std::string("(") + kViewerArg + "Ljava/lang/String;Ljava/lang/String;)Z";
  return callListener(this, owner, "JSVoidFunction", signature.c_str(), {text(function), text(argument)});
}

xbool jniPrintInfoProxy::PrintGetBitmapInfoCallback(ViewerDef::Viewer* owner, xint width, xint height,
                                                    xint pixelType) {
  static const std::string signature = std::string("(") + kViewerArg + "III)Z";
  return callListener(this, owner, "PrintGetBitmapInfoCallback", signature.c_str(),
                      {number(width), number(height), number(pixelType)});
}

// ---- the holding record ----

void jniNoteCallbackHeld(xobject* owner, jniCallbackSlot slot, xobject* callback) {
  jniCallbackProxy* proxy = xisAbsent(callback) ? nullptr : dynamic_cast<jniCallbackProxy*>(callback);
  std::lock_guard<std::mutex> g(heldLock());
  std::vector<Held>& all = heldSlots();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].owner == owner && all[i].slot == slot) {
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (proxy != nullptr) all.push_back({owner, slot, proxy});
}

void jniForgetOwner(xobject* owner) {
  std::lock_guard<std::mutex> g(heldLock());
  std::vector<Held>& all = heldSlots();
  for (size_t i = 0; i < all.size();) {
    if (all[i].owner == owner) {
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// ---- registration ----

namespace {

#define VIEWER_PEER(className) \
  [](JNIEnv* env, xrcptr object) -> jobject { return jniNewUncountedPeer(env, std::move(object), className); }

struct ViewerPeerClass {
  xrtti* (*type)();
  jniFactory factory;
};

// In the order of the modules: Model, object name, object type, object, Viewer.
const ViewerPeerClass kViewerPeerClasses[] = {
    {[]() -> xrtti* { return ModelDef::Model::_rtti(); }, VIEWER_PEER("com/qor/zom/Implementation/ModelDef$Model")},
    {[]() -> xrtti* { return ModelDef::Model_ResolveReferenceCallBack_cb::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ModelDef$Model_ResolveReferenceCallBack_cb")},
    {[]() -> xrtti* { return ModelDef::Model_AuthenticateCallback_cb::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ModelDef$Model_AuthenticateCallback_cb")},
    {[]() -> xrtti* { return ModelDef::Model_SendURL_cb::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ModelDef$Model_SendURL_cb")},
    {[]() -> xrtti* { return ObjNameDef::ObjName::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ObjNameDef$ObjName")},
    {[]() -> xrtti* { return ObjTypeDef::ObjType::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ObjTypeDef$ObjType")},
    {[]() -> xrtti* { return ObjectDef::Object::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ObjectDef$Object")},
    {[]() -> xrtti* { return ViewerDef::Viewer::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ViewerDef$Viewer")},
    {[]() -> xrtti* { return ViewerDef::Viewer_SelectionCallback_cb::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ViewerDef$Viewer_SelectionCallback_cb")},
    {[]() -> xrtti* { return ViewerDef::Viewer_JSStringFunction_cb::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ViewerDef$Viewer_JSStringFunction_cb")},
    {[]() -> xrtti* { return ViewerDef::Viewer_JSVoidFunction_cb::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ViewerDef$Viewer_JSVoidFunction_cb")},
    {[]() -> xrtti* { return ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb::_rtti(); },
     VIEWER_PEER("com/qor/zom/Implementation/ViewerDef$Viewer_PrintGetBitmapInfoCallback_cb")},
};

struct ViewerEnumClass {
  xrttienum* (*type)();
  const char* className;
};
const ViewerEnumClass kViewerEnumClasses[] = {
    {&ViewerDef::ViewMode::_rtti, "com/qor/zom/ViewerDef/ViewMode"},
    {&ViewerDef::RenderStyle::_rtti, "com/qor/zom/ViewerDef/RenderStyle"},
    {&ViewerDef::EventType::_rtti, "com/qor/zom/ViewerDef/EventType"},
    {&ViewerDef::MouseButton::_rtti, "com/qor/zom/ViewerDef/MouseButton"},
    {&ViewerDef::NavigationMode::_rtti, "com/qor/zom/ViewerDef/NavigationMode"},
    {&ViewerDef::ColorScheme::_rtti, "com/qor/zom/ViewerDef/ColorScheme"},
};

}  // namespace

void jniRegisterViewerTypes() {
  static const bool registered = [] {
    for (const ViewerPeerClass& p : kViewerPeerClasses) {
      xstring name = p.type()->nameRef();
      jniClassRegistry::instance().set(name.narrowText(), p.factory);
    }
    static jniEnumModuleMap* viewerEnums = new jniEnumModuleMap;
    for (const ViewerEnumClass& e : kViewerEnumClasses) viewerEnums->add(e.type(), e.className);
    jniEnumClassRegistry::instance().addModuleMap(viewerEnums);
    return true;
  }();
  (void)registered;
}
