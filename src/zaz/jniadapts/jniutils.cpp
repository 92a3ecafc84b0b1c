// The Java adaptor: peer handles, factories, conversions, exceptions in both
// directions, the kept VM and thread attach.
#include "zaz/jniadapts/jniutils.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_base.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xkeep.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/jniadapts/jnistrenc.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

const char kSource[] = "jniutils";
// Text for the VM's FatalError, used where a C++ exception can no longer be turned into a Java
// one.
const char kFatal[] = "UNKNOWN EXCEPTION: TEMPORARILY FATAL";

// Raises a Java error of the given class with the text, then the pending signal.
[[noreturn]] void raiseJavaError(JNIEnv* env, const char* className, const char* text) {
  // An error that is already pending is kept and the new text dropped, since FindClass and
  // ThrowNew may not be called with one pending. If FindClass itself fails, its own error is
  // pending instead. Either way control leaves through the signal and does not return to the
  // caller.
  if (!env->ExceptionCheck()) {
    jclass c = env->FindClass(className);
    if (c != nullptr) {
      env->ThrowNew(c, text);
      env->DeleteLocalRef(c);
    }
  }
  jniRaisePending();
}

// ---- class cache ----
// Each entry is looked up once per process (several Java threads may ask
// first); a class that was not found stays missing. Its first use leaves the
// VM's class-not-found error pending; later uses raise NoClassDefFoundError
// again, so that no native returns its default without a Java exception.
struct CachedClass {
  // constexpr lets the global entries below be initialized as constants, before any dynamic
  // initializer could ask for a class.
  constexpr explicit CachedClass(const char* className) : name(className) {}
  const char* name;
  std::once_flag once;
  // Holds a global reference once found, since a local one would end with the native call that
  // made it and would be of no use to other threads.
  std::atomic<jclass> ref{nullptr};
};

CachedClass g_boolean{"java/lang/Boolean"};
CachedClass g_integer{"java/lang/Integer"};
CachedClass g_double{"java/lang/Double"};
CachedClass g_throwable{"java/lang/Throwable"};
CachedClass g_class{"java/lang/Class"};
CachedClass g_jxenum{"com/qor/cipjava/jxenum"};
// Peers of objects and peers of exceptions have separate base classes, each looked up for its own
// handle field; the base passed to the handle functions must match the peer.
CachedClass g_jxobject{"com/qor/cipjava/jxobject_i"};
CachedClass g_jxthrowable{"com/qor/cipjava/jxthrowable"};

jclass cachedClass(JNIEnv* env, CachedClass& entry) {
  // Acquire pairs with the release store below, so a thread that skips call_once still sees a
  // finished reference.
  if (jclass c = entry.ref.load(std::memory_order_acquire)) return c;
  // Checked before call_once because FindClass may not run with an exception pending: the failed
  // lookup would use up the single attempt and mark the class missing for good.
  if (env->ExceptionCheck()) jniRaisePending();
  bool lookedUpNow = false;
  std::call_once(entry.once, [&] {
    lookedUpNow = true;
    jclass local = env->FindClass(entry.name);
    if (local == nullptr) return;  // the VM's error stays pending
    jclass global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    entry.ref.store(global, std::memory_order_release);
  });
  if (jclass c = entry.ref.load(std::memory_order_acquire)) return c;
  // Only the thread that did the lookup can have the VM's own error pending from it; the others,
  // and later calls, go on to raise a new one.
  if (lookedUpNow && env->ExceptionCheck()) jniRaisePending();
  raiseJavaError(env, "java/lang/NoClassDefFoundError", entry.name);
}

// The VM leaves NoSuchMethodError pending when the lookup fails, so only the signal has to be
// thrown. Callers can use the result without a null test.
jmethodID methodOf(JNIEnv* env, jclass c, const char* name, const char* signature) {
  jmethodID m = env->GetMethodID(c, name, signature);
  if (m == nullptr) jniRaisePending();
  return m;
}

// ---- the kept VM ----
std::atomic<JavaVM*> g_vm{nullptr};

// Detaches at thread end the thread that jniAttachThread attached; ended
// from another thread (the library's unload), it leaves that thread as it is.
struct ThreadDetacher {
  JavaVM* vm = nullptr;
  // Taken when the object is constructed and compared in the destructor, which can then tell
  // whether it runs on the thread it belongs to.
  pthread_t thread = pthread_self();
  ~ThreadDetacher() {
    // vm stays null on threads that were already attached by someone else, so their attachment is
    // left alone.
    if (vm != nullptr && pthread_equal(thread, pthread_self())) vm->DetachCurrentThread();
  }
};
thread_local ZizThreadKept<ThreadDetacher> t_detacher;

// The release of a text buffer handed out by GetStringUTFChars.
class UtfChars {
 public:
  UtfChars(JNIEnv* env, jstring s) : m_env(env), m_s(s), m_bytes(env->GetStringUTFChars(s, nullptr)) {}
  ~UtfChars() {
    // A null buffer means the VM could not provide the bytes, and there is nothing to release.
    if (m_bytes != nullptr) m_env->ReleaseStringUTFChars(m_s, m_bytes);
  }
  // A copy would release the same buffer a second time.
  UtfChars(const UtfChars&) = delete;
  UtfChars& operator=(const UtfChars&) = delete;
  const char* bytes() const { return m_bytes; }

 private:
  JNIEnv* m_env;
  jstring m_s;
  const char* m_bytes;
};

// An encoder's result: a new string that the caller frees.
xstring takeEncoded(xstring* encoded) {
  std::unique_ptr<xstring> owned(encoded);
  // An encoder that returns null yields the null string.
  return owned ? *owned : xstring();
}

// The factory registered for the type or, depth first, for one of its bases.
bool findFactory(const xrtti* type, jniFactory* factory, int depth) {
  // The depth bound ends the recursion even if base links formed a cycle; levels 0 to 32 are
  // visited.
  if (type == nullptr || depth > 32) return false;
  const char* name = type->nameRef().narrowText();
  // The type's own name goes first, so a factory for the exact type wins over one for a base.
  if (name != nullptr && jniClassRegistry::instance().get(name, factory)) return true;
  const xrttiobject* object = xrttiobject::_cast(const_cast<xrtti*>(type));
  if (xisAbsent(object)) return false;
  for (xint i = 0; i < object->baseCount(); ++i) {
    // The whole ancestry of one base is searched before the next base. With bases A and B, where
    // only A's parent P and B are registered, P's factory is chosen.
    if (findFactory(object->baseAt(i), factory, depth + 1)) return true;
  }
  return false;
}

}  // namespace

// Leaves native code through a C++ exception of its own type, normally with the Java error already
// pending in the VM. Code that catches it must leave that error in place.
void jniRaisePending() { throw jniPendingSignal{}; }

thread_local int jniFrameDepth::t_depth = 0;

// ---- peer handles ----

jclass jniObjectBaseClass(JNIEnv* env) { return cachedClass(env, g_jxobject); }
jclass jniThrowableBaseClass(JNIEnv* env) { return cachedClass(env, g_jxthrowable); }

// Returns the field as it is, including 0 and the unset marker; jniReadPeerHandle is the variant
// that refuses them. "J" is the JNI signature of a Java long, and the field is looked up in the
// base class given, not in the peer's own class.
jlong jniReadRawHandle(JNIEnv* env, jobject peer, jclass base) {
  jfieldID f = env->GetFieldID(base, "ptr", "J");
  if (f == nullptr) jniRaisePending();
  jlong h = env->GetLongField(peer, f);
  if (env->ExceptionCheck()) jniRaisePending();
  return h;
}

void jniWriteRawHandle(JNIEnv* env, jobject peer, jclass base, jlong handle) {
  jfieldID f = env->GetFieldID(base, "ptr", "J");
  if (f == nullptr) jniRaisePending();
  env->SetLongField(peer, f, handle);
}

// The pointer is borrowed: no reference is taken here, so a caller that keeps the object must hold
// it itself.
xobject* jniReadPeerHandle(JNIEnv* env, jobject peer, jclass base) {
  jlong h = jniReadRawHandle(env, peer, base);
  if (h == 0 || static_cast<uintptr_t>(h) == XOBJ_UNSET_VALUE) xraiseNotInitialized();
  return reinterpret_cast<xobject*>(static_cast<intptr_t>(h));
}

// A null peer gives a null object without raising, so each caller decides what null means;
// jniResolve, for one, turns it into a not-initialized error.
xobject* jniGetNativeObject(JNIEnv* env, jobject peer) {
  if (peer == nullptr) return nullptr;
  return jniReadPeerHandle(env, peer, jniObjectBaseClass(env));
}

xobject* jniGetNativeThrowable(JNIEnv* env, jobject peer) {
  if (peer == nullptr) return nullptr;
  return jniReadPeerHandle(env, peer, jniThrowableBaseClass(env));
}

// ---- peers ----

jobject jniMakePeer(JNIEnv* env, xrcptr object, const char* className, bool ownReference) {
  xobject* o = object.get();
  if (xisAbsent(o)) return nullptr;
  jclass c = env->FindClass(className);
  if (c == nullptr) jniRaisePending();
  jniLocalRef classRef(c, env);
  jmethodID ctor = methodOf(env, c, "<init>", "(J)V");
  // Without a reference of its own the peer merely borrows the object, so something else has to
  // keep that object alive as long as the handle is used.
  if (!ownReference) return env->NewObject(c, ctor, jniHandleOf(o));
  // Taken before the constructor runs, so the count already covers the peer when Java code first
  // sees the handle.
  o->xrcattach();  // the peer's own reference
  jobject peer = env->NewObject(c, ctor, jniHandleOf(o));
  if (peer == nullptr && object.isCounted()) o->xrcrelease();  // no peer owns it
  return peer;
}

// Picks the factory by the object's dynamic type, so a value held through a base pointer still
// gets its most specific registered peer. An absent object becomes Java null; other failures leave
// by the signal, so callers can read null as "no object".
jobject jniWrapObject(JNIEnv* env, xrcptr object) {
  xobject* o = object.get();
  if (xisAbsent(o)) return nullptr;
  jniFactory factory = nullptr;
  if (!findFactory(o->_type(), &factory, 0)) {
    xstring name;
    xobject::typeName(o, name);
    const char* text = name.narrowText();
    std::string message = std::string("no Java class for the native type ") + (text ? text : "?");
    raiseJavaError(env, "java/lang/IllegalStateException", message.c_str());
  }
  jobject peer = factory(env, xrcptr(o));
  if (peer == nullptr) {
    // A factory may return null without an error of its own. One is raised then, so the signal
    // does not leave with no Java exception behind it.
    if (!env->ExceptionCheck()) raiseJavaError(env, "java/lang/IllegalStateException", "peer not made");
    jniRaisePending();
  }
  return peer;
}

void jniThrowNative(JNIEnv* env, xrcptr exception) {
  jniLocalRef peer(jniWrapObject(env, std::move(exception)), env);
  // Null comes back only for an absent exception object, and then nothing is thrown.
  if (peer.get() == nullptr) return;
  // Throw requires a Throwable, and the peer comes from a registered factory that could make any
  // class, so its type is checked before the cast.
  if (!env->IsInstanceOf(peer.get(), cachedClass(env, g_throwable))) {
    raiseJavaError(env, "java/lang/IllegalStateException", "native exception without a throwable peer");
  }
  env->Throw(static_cast<jthrowable>(peer.get()));
}

// Inverse of jniThrowNative. An exception that began in native code gives back its own object; a
// foreign one becomes an XNativeException with class name and message, such as
// "java.lang.RuntimeException: disk full". The caller must have cleared the Java exception first,
// since one still pending would be taken below for a failure of getName.
xrcptr jniThrowableToNative(JNIEnv* env, jthrowable throwable) {
  jclass peerBase = jniThrowableBaseClass(env);
  if (env->IsInstanceOf(throwable, peerBase)) return xrcptr(jniReadPeerHandle(env, throwable, peerBase));

  jniLocalRef own(env->GetObjectClass(throwable), env);
  if (own.get() == nullptr) jniRaisePending();
  jmethodID getName = methodOf(env, cachedClass(env, g_class), "getName", "()Ljava/lang/String;");
  jniLocalRef nameRef(env->CallObjectMethod(own.get(), getName), env);
  if (env->ExceptionCheck()) jniRaisePending();
  xstring text = jniStringToXstring(env, static_cast<jstring>(nameRef.get()));

  jmethodID getMessage = methodOf(env, cachedClass(env, g_throwable), "getMessage", "()Ljava/lang/String;");
  jniLocalRef messageRef(env->CallObjectMethod(throwable, getMessage), env);
  if (env->ExceptionCheck()) jniRaisePending();
  // A foreign exception whose getMessage returns null is replaced by this error; no native
  // exception is made for it.
  if (messageRef.get() == nullptr) {
    raiseJavaError(env, "java/lang/IllegalStateException", "foreign exception without a message");
  }
  xstring message = jniStringToXstring(env, static_cast<jstring>(messageRef.get()));
  text = text + ": ";
  text = text + message;
  const char* joined = text.narrowText();
  xptr<ciplib::XNativeException> e = ciplib::XNativeException::create(joined ? joined : "");
  return xrcptr(xobjectOf(e.get()));
}

// ---- values ----

xstring jniStringToXstring(JNIEnv* env, jstring text) {
  if (text == nullptr) return xstring();
  UtfChars chars(env, text);
  if (chars.bytes() == nullptr) jniRaisePending();
  xstring result;
  jniStringEncoder* encoder = jniGetStringEncoder();
  if (encoder != nullptr) {
    result = takeEncoded(encoder->decodeJavaText(chars.bytes()));
  } else {
    result = chars.bytes();
  }
  // An encoder may call into Java, so an exception it left pending ends the conversion here
  // instead of surfacing in a later JNI call.
  if (env->ExceptionCheck()) jniRaisePending();
  return result;
}

jstring jniXstringToJstring(JNIEnv* env, const xstring& text) {
  if (text.isNull()) return nullptr;
  const char* narrow = text.narrowText();
  if (narrow == nullptr) {
    // No narrow form (a wide text the process code page cannot hold): Java
    // takes the 16-bit units themselves.
    const wchar16* wide = text.wideText();
    if (wide == nullptr) return env->NewStringUTF("");
    // The length is passed explicitly, and the cast relies on both types being 16-bit code units.
    return env->NewString(reinterpret_cast<const jchar*>(wide), text.wideLength());
  }
  jniStringEncoder* encoder = jniGetStringEncoder();
  if (encoder == nullptr) return env->NewStringUTF(narrow);
  xstring encoded = takeEncoded(encoder->encodeText(narrow));
  const char* bytes = encoded.narrowText();
  // The source was not null, so an encoder result without narrow text becomes "" and not Java
  // null.
  return env->NewStringUTF(bytes ? bytes : "");
}

// A null enumeration reference gives the caller's default, so Java code may omit the argument;
// otherwise getValue of the jxenum object decides.
jint jniEnumValue(JNIEnv* env, jobject value, jint defaultValue) {
  if (value == nullptr) return defaultValue;
  jmethodID getValue = methodOf(env, cachedClass(env, g_jxenum), "getValue", "()I");
  jint v = env->CallIntMethod(value, getValue);
  if (env->ExceptionCheck()) jniRaisePending();
  return v;
}

// Boxing lets the null mark cross as Java null, which the plain jboolean of the container natives
// cannot express. A null result may also mean that construction failed with a Java error pending.
// The integer and double versions work alike.
jobject jniNewBoolean(JNIEnv* env, xbool value) {
  if (value == XBOOL_NULL) return nullptr;
  jclass c = cachedClass(env, g_boolean);
  return env->NewObject(c, methodOf(env, c, "<init>", "(Z)V"), static_cast<jboolean>(value));
}

jobject jniNewInteger(JNIEnv* env, xint value) {
  if (value == XINT_NULL) return nullptr;
  jclass c = cachedClass(env, g_integer);
  return env->NewObject(c, methodOf(env, c, "<init>", "(I)V"), static_cast<jint>(value));
}

jobject jniNewDouble(JNIEnv* env, xreal value) {
  if (value == XREAL_NULL) return nullptr;
  jclass c = cachedClass(env, g_double);
  return env->NewObject(c, methodOf(env, c, "<init>", "(D)V"), static_cast<jdouble>(value));
}

// Chooses the Java form by the kind the value carries. Null is an ordinary value and gives Java
// null, while an unset value is a fatal error.
jobject jniXanyToJava(JNIEnv* env, xany value) {
  switch (value.kind()) {
    case xany::kUnset:
      zizFatalError("_wrapany -- uninit not supported", kSource, 553);
      return nullptr;
    case xany::kNull:
      return nullptr;
    case xany::kInt:
      return jniNewInteger(env, value.intValue());
    case xany::kBool:
      return jniNewBoolean(env, value.toBool());
    case xany::kReal:
      return jniNewDouble(env, value.toReal());
    case xany::kString:
      return jniXstringToJstring(env, value.toString());
    case xany::kEnum: {
      const char* className = jniEnumClassName(value.enumType());
      if (className == nullptr) {
        raiseJavaError(env, "java/lang/IllegalStateException", "no Java class for the enumeration");
      }
      jobject result = jniEnumFromInt(env, className, static_cast<jint>(value.intValue()));
      // FromInt is Java code and may throw or return null. A thrown error is passed on, and a
      // plain null is turned into an error, so it is not mistaken for a null value.
      if (result == nullptr) {
        if (!env->ExceptionCheck()) raiseJavaError(env, "java/lang/IllegalStateException", "FromInt gave null");
        jniRaisePending();
      }
      return result;
    }
    case xany::kObject:
      return jniWrapObject(env, xrcptr(value.toObject()));
    default:
      zizFatalError("_wrapany - internal error", kSource, 594);
      return nullptr;
  }
}

jobject jniEnumFromInt(JNIEnv* env, const char* className, jint value) {
  jclass c = env->FindClass(className);
  if (c == nullptr) jniRaisePending();
  jniLocalRef classRef(c, env);
  // className uses slashes, as FindClass needs, and fits the signature unchanged: "pkg/color"
  // gives "(I)Lpkg/color;", a static method taking an int and returning that class.
  std::string signature = std::string("(I)L") + className + ";";
  jmethodID fromInt = env->GetStaticMethodID(c, "FromInt", signature.c_str());
  if (fromInt == nullptr) jniRaisePending();
  return env->CallStaticObjectMethod(c, fromInt, value);
}

// ---- registries ----

struct jniClassRegistry::State {
  mutable std::mutex lock;
  xdictStorage factories{xdictValueRoutines<jniFactory>::table()};
};

jniClassRegistry::jniClassRegistry() : m_state(new State) {}
jniClassRegistry::~jniClassRegistry() { delete m_state; }

jniClassRegistry& jniClassRegistry::instance() {
  // The local static is initialized once even when threads race, and being a plain pointer it does
  // not run the registry's destructor at exit.
  static jniClassRegistry* registry = xkeepObject(new jniClassRegistry);
  return *registry;
}

void jniClassRegistry::set(const char* typeName, jniFactory factory) {
  if (typeName == nullptr) return;
  std::lock_guard<std::mutex> g(m_state->lock);
  // The storage works on values through untyped pointers, hence the address of the parameter.
  m_state->factories.set(typeName, &factory);
}

bool jniClassRegistry::get(const char* typeName, jniFactory* factory) const {
  if (typeName == nullptr) return false;
  std::lock_guard<std::mutex> g(m_state->lock);
  int64_t slot = m_state->factories.find(typeName);
  // A negative slot means the name is absent, and *factory is left as it was. The factory is
  // copied out while the lock is held, so later changes to the table cannot affect the caller.
  if (slot < 0) return false;
  *factory = *static_cast<const jniFactory*>(m_state->factories.valueAt(static_cast<uint32_t>(slot)));
  return true;
}

// The first name for a type stays; a second add returns false and changes nothing. The name is
// kept as a pointer, so its text must outlive the map. No lock is taken here, so a map should be
// filled before it goes to addModuleMap.
bool jniEnumModuleMap::add(const xrttienum* type, const char* className) {
  return m_names.emplace(type, className).second;
}

const char* jniEnumModuleMap::find(const xrttienum* type) const {
  auto it = m_names.find(type);
  return it == m_names.end() ? nullptr : it->second;
}

struct jniEnumClassRegistry::State {
  mutable std::mutex lock;
  std::vector<const jniEnumModuleMap*> maps;  // ordered by address
};

jniEnumClassRegistry::jniEnumClassRegistry() : m_state(new State) {}
jniEnumClassRegistry::~jniEnumClassRegistry() { delete m_state; }

jniEnumClassRegistry& jniEnumClassRegistry::instance() {
  static jniEnumClassRegistry* registry = xkeepObject(new jniEnumClassRegistry);
  return *registry;
}

// Keeps the pointer and not a copy, so the map must stay alive while registered. The vector is
// kept sorted, which lets lower_bound find both a duplicate and the place to insert.
bool jniEnumClassRegistry::addModuleMap(const jniEnumModuleMap* map) {
  std::lock_guard<std::mutex> g(m_state->lock);
  auto at = std::lower_bound(m_state->maps.begin(), m_state->maps.end(), map);
  if (at != m_state->maps.end() && *at == map) return false;
  m_state->maps.insert(at, map);
  return true;
}

const char* jniEnumClassRegistry::className(const xrttienum* type) const {
  std::lock_guard<std::mutex> g(m_state->lock);
  for (const jniEnumModuleMap* map : m_state->maps) {
    // If several maps name the type, the one at the lowest address answers.
    if (const char* name = map->find(type)) return name;
  }
  return nullptr;
}

const char* jniEnumClassName(const xrttienum* type) { return jniEnumClassRegistry::instance().className(type); }

// ---- the VM and threads ----

void jniSetJavaVM(JNIEnv* env) {
  if (g_vm.load(std::memory_order_acquire) != nullptr) return;
  JavaVM* vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK || vm == nullptr) return;
  JavaVM* none = nullptr;
  // The first VM stored wins; a thread that loses the race leaves the kept value unchanged.
  g_vm.compare_exchange_strong(none, vm, std::memory_order_acq_rel);
}

JNIEnv* jniAttachThread() {
  JavaVM* vm = g_vm.load(std::memory_order_acquire);
  if (vm == nullptr) jniRaisePending();  // no VM kept: nothing to attach to
  void* env = nullptr;
  // A thread the VM already knows is used as it is, and the detacher is not armed for it.
  if (vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK) return static_cast<JNIEnv*>(env);
  // Attached as a daemon, the thread does not hold up the VM's shutdown.
  if (vm->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK || env == nullptr) jniRaisePending();
  t_detacher->vm = vm;
  return static_cast<JNIEnv*>(env);
}

jniPeerProxy::jniPeerProxy(jobject object, const char* className) {
  JNIEnv* env = jniAttachThread();
  jclass c = env->FindClass(className);
  if (c == nullptr) jniRaisePending();
  jniLocalRef classRef(c, env);
  jmethodID setptr = methodOf(env, c, "setptr", "(J)V");
  // The cast to xobject* comes before the conversion to a handle because readers turn the number
  // straight back into an xobject*; the address of the derived object could differ.
  env->CallVoidMethod(object, setptr, jniHandleOf(static_cast<xobject*>(this)));
  if (env->ExceptionCheck()) jniRaisePending();
  jobject o = env->NewGlobalRef(object);
  if (o == nullptr) jniRaisePending();
  jobject k = env->NewGlobalRef(c);
  if (k == nullptr) {
    // The destructor does not run when a constructor throws, so the first global reference has to
    // be given back by hand.
    env->DeleteGlobalRef(o);
    jniRaisePending();
  }
  m_object = o;
  m_class = static_cast<jclass>(k);
}

// The last release may happen on any thread, so an environment is obtained first, attaching if
// needed. Failure is swallowed, because an exception must not leave a destructor.
jniPeerProxy::~jniPeerProxy() {
  JNIEnv* env = nullptr;
  try {
    env = jniAttachThread();
  } catch (...) {
    return;  // no VM: nothing can be given back
  }
  if (m_object != nullptr) env->DeleteGlobalRef(m_object);
  if (m_class != nullptr) env->DeleteGlobalRef(m_class);
}

// ---- the native frame ----

void jniCatchTyped(JNIEnv* env, xobject* exception) {
  xrcptr held = xrcptr::adopting(exception);  // the reference the raise carried
  // A Java exception already pending takes precedence, and the native one is just released by
  // held.
  if (xisAbsent(held.get()) || env->ExceptionCheck()) return;
  try {
    jniThrowNative(env, held);
  } catch (xobject* again) {
    // Making the peer raised another typed exception. Adopting it into a temporary drops the
    // reference it carried.
    xrcptr::adopting(again);
  } catch (...) {
    // the peer could not be made: the VM's error, if any, stays pending
  }
}

void jniCatchStandard(JNIEnv* env, const std::exception& e) {
  if (env->ExceptionCheck()) return;
  try {
    xptr<ciplib::XNativeException> native = ciplib::XNativeException::create(e.what());
    // detach gives up the reference without releasing it, and jniCatchTyped adopts that same
    // reference, so the count stays balanced.
    jniCatchTyped(env, xobjectOf(native.detach()));
  } catch (...) {
    env->FatalError(kFatal);
  }
}

// With no type known there is no text to pass on to Java, and FatalError ends the process without
// returning.
void jniCatchUnknown(JNIEnv* env) { env->FatalError(kFatal); }
