// Shared pieces of the viewer's Java natives: finding the Model or Viewer
// behind a peer, texts in both directions, the viewer enumerations as Java
// objects, the peer factories of the viewer API's types, and the record of
// which Model or Viewer holds which callback proxy.
//
// The viewer API's types are not reference counted: their peers name the
// object by address and own nothing; a Model or Viewer ends only through
// its peer's xdelete_impl.
#pragma once

#include <jni.h>

#include <new>

#include "viewer/viewer.h"
#include "viewer/viewer_defs.h"
#include "zaz/jniadapts/jniutils.h"

// Fills the class registry with the viewer API's peer factories and the
// enumeration registry with the viewer's module map. The library's load
// initialiser calls it; later calls do nothing.
void jniRegisterViewerTypes();

// The object behind a peer, by the checked cast of the type: null for a null
// reference; a handle of 0 or 22 raises ciplib::XNotInitialized, another
// type ciplib::XTypeMismatch naming the type.
template <class T>
T* jniPeerAs(JNIEnv* env, jobject peer) {
  return T::_narrow(jniGetNativeObject(env, peer));
}
// `this` of an instance native: as above, but never null.
template <class T>
T* jniSelfAs(JNIEnv* env, jobject self) {
  T* t = jniPeerAs<T>(env, self);
  if (t == nullptr) xraiseNotInitialized();
  return t;
}
// The implementations behind the interfaces (null for null).
::Viewer* jniViewerImpl(ViewerDef::Viewer* viewer);
::Model* jniModelImpl(ModelDef::Model* model);

// A text argument as the operations take it: the null string (a null Java
// string) as the null-text mark, which the operations treat as missing.
const char* jniTextArg(const xstring& text);
// A text result: a missing text (null or the null-text mark) gives null.
jstring jniTextResult(JNIEnv* env, const char* text);

// Viewer enumeration values as Java objects: the null value (the number of
// literals) gives null without a JNI call; a missing class or "FromInt"
// raises the pending signal.
jobject jniViewModeFromInt(JNIEnv* env, jint value);
jobject jniRenderStyleFromInt(JNIEnv* env, jint value);
jobject jniEventTypeFromInt(JNIEnv* env, jint value);
jobject jniMouseButtonFromInt(JNIEnv* env, jint value);
jobject jniNavigationModeFromInt(JNIEnv* env, jint value);
jobject jniColorSchemeFromInt(JNIEnv* env, jint value);

// The peer of a viewer API object: a new object of the class from the
// object's handle; no reference is taken for it.
jobject jniNewUncountedPeer(JNIEnv* env, xrcptr object, const char* className);

// The wrapped peer of a native object (a new local reference; null for none).
jobject jniPeerOf(JNIEnv* env, xobject* object);

// Which owner holds a callback proxy in which slot. The setter natives
// record it; a proxy's destructor clears every slot that still holds it;
// an owner's deletion through its peer forgets its slots first, so that no
// side reaches the other after it is gone.
enum class jniCallbackSlot {
  kResolve, kAuthenticate, kSendURL, kSelection, kJSString, kJSVoid, kPrintInfo
};
// The owner now holds callback (null: nothing) in the slot.
void jniNoteCallbackHeld(xobject* owner, jniCallbackSlot slot, xobject* callback);
// The owner is going: its slots are forgotten.
void jniForgetOwner(xobject* owner);

// ---- the callback proxies ----
// Each stands for one Java listener: its callback calls the listener's
// method of the same name on the calling thread, with a new peer of the
// owner; a Java exception of the listener is raised to the core caller as
// a native exception when a native frame on that thread will take it, and
// answers false on a thread without one (a worker of the core). Made by the
// listeners' constructor natives, ended by
// the listener peer's xdelete_impl (the callback types are not counted).
class jniCallbackProxy : public jniPeerProxy {
 protected:
  jniCallbackProxy(jobject listener, const char* className);
  // Clears every slot that still holds the proxy.
  ~jniCallbackProxy() override;
};

// className: the listener's JNI class name; null for the proxy's own.
#define JNI_CALLBACK_PROXY(Proxy, Callback, ListenerClass, Declaration)                              \
  class Proxy : public Callback, public jniCallbackProxy {                                           \
   public:                                                                                           \
    explicit Proxy(jobject listener, const char* className = nullptr)                                \
        : jniCallbackProxy(listener, className != nullptr ? className : ListenerClass) {}            \
    Declaration override;                                                                            \
                                                                                                     \
   protected:                                                                                        \
    ~Proxy() override = default;                                                                     \
  }

JNI_CALLBACK_PROXY(jniResolveReferenceProxy, ModelDef::Model_ResolveReferenceCallBack_cb,
                   "com/qor/zom/ModelDef/Model_ResolveReferenceCallBack_cb_u",
                   xbool ResolveReferenceCallBack(ModelDef::Model* owner, const char* name, const char* fileName,
                                                  const char* modelName));
JNI_CALLBACK_PROXY(jniAuthenticateProxy, ModelDef::Model_AuthenticateCallback_cb,
                   "com/qor/zom/ModelDef/Model_AuthenticateCallback_cb_u",
                   xbool AuthenticateCallback(ModelDef::Model* owner, const char* realm, const char* user,
                                              xint flag));
JNI_CALLBACK_PROXY(jniSendURLProxy, ModelDef::Model_SendURL_cb, "com/qor/zom/ModelDef/Model_SendURL_cb_u",
                   xbool SendURL(ModelDef::Model* owner, const char* url, const char* connection, xint number));
JNI_CALLBACK_PROXY(jniSelectionProxy, ViewerDef::Viewer_SelectionCallback_cb,
                   "com/qor/zom/ViewerDef/Viewer_SelectionCallback_cb_u",
                   xbool SelectionCallback(ViewerDef::Viewer* owner, const char* first, const char* second));
JNI_CALLBACK_PROXY(jniJSStringProxy, ViewerDef::Viewer_JSStringFunction_cb,
                   "com/qor/zom/ViewerDef/Viewer_JSStringFunction_cb_u",
                   xbool JSStringFunction(ViewerDef::Viewer* owner, const char* function, const char* argument));
JNI_CALLBACK_PROXY(jniJSVoidProxy, ViewerDef::Viewer_JSVoidFunction_cb,
                   "com/qor/zom/ViewerDef/Viewer_JSVoidFunction_cb_u",
                   xbool JSVoidFunction(ViewerDef::Viewer* owner, const char* function, const char* argument));
JNI_CALLBACK_PROXY(jniPrintInfoProxy, ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb,
                   "com/qor/zom/ViewerDef/Viewer_PrintGetBitmapInfoCallback_cb_u",
                   xbool PrintGetBitmapInfoCallback(ViewerDef::Viewer* owner, xint width, xint height,
                                                    xint pixelType));
#undef JNI_CALLBACK_PROXY

// A listener constructor native: binds the listener to a new proxy. No
// memory: nothing happens, no Java exception.
template <class Proxy>
void jniMakeListenerProxy(JNIEnv* env, jobject listener) {
  jniNativeFrameVoid(env, [&] {
    void* memory = ::operator new(sizeof(Proxy), std::nothrow);
    if (memory == nullptr) return;
    try {
      new (memory) Proxy(listener);
    } catch (...) {
      ::operator delete(memory);
      throw;
    }
  });
}

// A Viewer whose parent is a Java canvas's host window (jni_canvas.cpp)
// takes that window's input and size; nothing for other parents.
void jniAttachCanvasViewer(uintptr_t parent, ::Viewer* viewer);
