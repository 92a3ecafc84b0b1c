// The Java adaptor: the one layer through which every Java native reaches the
// typed-object runtime.
//
// A Java peer stands for one native typed object: its long field "ptr" holds
// the address of the object's xobject part, the whole pointer. A handle of 0
// (no object) and of 22 (the unset marker: never set up, or deleted) both
// read as ciplib::XNotInitialized. A peer made by a factory owns one
// reference on a counted object; the peer's finalize_impl gives it back.
//
// Failures inside the layer are one of:
//  - a typed-object exception, thrown as `xobject*` (see xthrow);
//  - jniPendingSignal: a JNI lookup or call failed; a Java exception is
//    pending in the VM (the layer makes sure one is).
// Every native runs its body in jniNativeFrame, which turns the first into
// the Java peer of the exception, the second into a quiet return, a C++
// standard exception into ciplib::XNativeException, and anything else into
// the VM's FatalError.
#pragma once

#include <jni.h>

#include <cstdint>
#include <exception>
#include <map>
#include <utility>

#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xstring.h"

class xrttienum;

// The layer's own failure signal: a Java exception is pending.
struct jniPendingSignal {};
[[noreturn]] void jniRaisePending();

// ---- peer handles ----

inline jlong jniHandleOf(xobject* object) { return static_cast<jlong>(reinterpret_cast<intptr_t>(object)); }

// The native object behind a peer (not attached); null for a null reference.
// A handle of 0 or 22 raises ciplib::XNotInitialized.
xobject* jniGetNativeObject(JNIEnv* env, jobject peer);      // peer of jxobject_i
xobject* jniGetNativeThrowable(JNIEnv* env, jobject peer);   // peer of jxthrowable
xobject* jniReadPeerHandle(JNIEnv* env, jobject peer, jclass base);
// The handle as it stands (0 and 22 included), and its replacement.
jlong jniReadRawHandle(JNIEnv* env, jobject peer, jclass base);
void jniWriteRawHandle(JNIEnv* env, jobject peer, jclass base, jlong handle);

// The cached classes "com/qor/cipjava/jxobject_i" and "com/qor/cipjava/jxthrowable".
jclass jniObjectBaseClass(JNIEnv* env);
jclass jniThrowableBaseClass(JNIEnv* env);

// ---- peers ----

// Makes the Java peer of a held object: consumes the holder, answers a new
// local reference to the peer (null for a null object).
typedef jobject (*jniFactory)(JNIEnv* env, xrcptr object);

// The factory steps shared by every peer class: a null object gives null;
// the class is looked up by its JNI name, its "(J)V" constructor is called
// with the object's handle. With ownReference (the typed-object wrappers)
// the new peer owns one more reference; the viewer API's peers own none.
jobject jniMakePeer(JNIEnv* env, xrcptr object, const char* className, bool ownReference = true);

// The peer of the object, through the factory registered for its type name
// (or, when none is, for the nearest base type that has one).
jobject jniWrapObject(JNIEnv* env, xrcptr object);
// Raises the peer of a held typed-object exception in the VM.
void jniThrowNative(JNIEnv* env, xrcptr exception);
// A Java throwable as a native exception: the object behind a jxthrowable
// peer, else a new ciplib::XNativeException "<class name>: <message>".
xrcptr jniThrowableToNative(JNIEnv* env, jthrowable throwable);

// ---- values ----

// Java text through the installed string encoder (jnistrenc.h); the null
// string for a null reference.
xstring jniStringToXstring(JNIEnv* env, jstring text);
// Null for the null string.
jstring jniXstringToJstring(JNIEnv* env, const xstring& text);
// The enumeration object's "getValue"; the default for a null reference.
jint jniEnumValue(JNIEnv* env, jobject value, jint defaultValue);
// Boxes; null for the kind's null mark.
jobject jniNewBoolean(JNIEnv* env, xbool value);
jobject jniNewInteger(JNIEnv* env, xint value);
jobject jniNewDouble(JNIEnv* env, xreal value);
// A tagged value as a Java object (null for the null value).
jobject jniXanyToJava(JNIEnv* env, xany value);
// The enumeration class's "FromInt" of the value, unchecked (a Java
// exception of FromInt stays pending); a missing class or method raises
// the pending signal.
jobject jniEnumFromInt(JNIEnv* env, const char* className, jint value);

// ---- registries ----

// Type name -> peer factory. Filled at library load; read by any thread.
class jniClassRegistry {
 public:
  static jniClassRegistry& instance();
  // Replaces the factory of a name already present.
  void set(const char* typeName, jniFactory factory);
  // False when the name has none.
  bool get(const char* typeName, jniFactory* factory) const;
  // Kept with the descriptors the factories are named by (xkeep.h): the
  // library's unload deletes it.
  ~jniClassRegistry();

 private:
  jniClassRegistry();
  struct State;
  State* m_state;  // lives while the library is loaded
};

// One module's enumerations: descriptor (by identity) -> JNI class name.
// The names are static text, not copied.
class jniEnumModuleMap {
 public:
  // False when the map already holds the descriptor.
  bool add(const xrttienum* type, const char* className);
  const char* find(const xrttienum* type) const;

 private:
  std::map<const xrttienum*, const char*> m_names;
};

class jniEnumClassRegistry {
 public:
  static jniEnumClassRegistry& instance();
  // True when added, false when the map is already in the set.
  bool addModuleMap(const jniEnumModuleMap* map);
  // Of the first map (by address) that holds the descriptor, or null.
  const char* className(const xrttienum* type) const;
  ~jniEnumClassRegistry();  // at the library's unload, as above

 private:
  jniEnumClassRegistry();
  struct State;
  State* m_state;
};

const char* jniEnumClassName(const xrttienum* type);

// Registers the peer factories of the typed-object wrappers (sequences,
// dictionaries, the exception set) under their type names. The start-up
// table's "types" row and the adaptors' initialise call it before any Java
// call can arrive; a static registrar object would be dropped with its
// object file by the linker. Later calls do nothing.
void jniRegisterWrapperFactories();

// ---- the VM and threads ----

// Keeps the VM of the first caller for the rest of the process.
void jniSetJavaVM(JNIEnv* env);
// The calling thread's JNIEnv. A thread that is not yet a Java thread is
// attached as a daemon (it does not hold up the VM's exit) and detached when
// it ends. Raises jniPendingSignal before a VM is kept.
JNIEnv* jniAttachThread();

// Deletes a local reference when it goes.
class jniLocalRef {
 public:
  jniLocalRef(jobject ref, JNIEnv* env) : m_ref(ref), m_env(env) {}
  ~jniLocalRef() {
    if (m_ref != nullptr) m_env->DeleteLocalRef(m_ref);
  }
  jniLocalRef(const jniLocalRef&) = delete;
  jniLocalRef& operator=(const jniLocalRef&) = delete;
  jobject get() const { return m_ref; }
  // Hands the reference to the caller.
  jobject release() { return std::exchange(m_ref, nullptr); }

 private:
  jobject m_ref;
  JNIEnv* m_env;
};

// Base of a native object that stands for a Java object (callback proxies).
// The constructor binds the Java object: calls its "setptr" "(J)V" with the
// proxy's handle and keeps global references to it and its class, taken on
// the constructing thread's own JNIEnv.
class jniPeerProxy : public virtual xobject {
 public:
  jobject javaObject() const { return m_object; }
  jclass javaClass() const { return m_class; }

 protected:
  jniPeerProxy(jobject object, const char* className);
  ~jniPeerProxy() override;

 private:
  jobject m_object = nullptr;
  jclass m_class = nullptr;
};

// ---- the native frame ----

// The catch paths of every native (each ends with the default result).
void jniCatchTyped(JNIEnv* env, xobject* exception);
void jniCatchStandard(JNIEnv* env, const std::exception& e);
void jniCatchUnknown(JNIEnv* env);

// Counts the native frames open on the calling thread, so that a callback
// into Java can tell whether a native frame will take what it raises (a
// worker thread of the core has none).
class jniFrameDepth {
 public:
  jniFrameDepth() { ++t_depth; }
  ~jniFrameDepth() { --t_depth; }
  jniFrameDepth(const jniFrameDepth&) = delete;
  jniFrameDepth& operator=(const jniFrameDepth&) = delete;
  static bool inside() { return t_depth > 0; }

 private:
  static thread_local int t_depth;
};

template <class R, class Body>
R jniNativeFrame(JNIEnv* env, R defaultResult, Body&& body) {
  jniFrameDepth depth;
  try {
    return body();
  } catch (xobject* e) {
    jniCatchTyped(env, e);
  } catch (const jniPendingSignal&) {
  } catch (const std::exception& e) {
    jniCatchStandard(env, e);
  } catch (...) {
    jniCatchUnknown(env);
  }
  return defaultResult;
}

template <class Body>
void jniNativeFrameVoid(JNIEnv* env, Body&& body) {
  jniNativeFrame(env, 0, [&] {
    body();
    return 0;
  });
}
