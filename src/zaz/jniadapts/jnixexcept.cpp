// Java natives of the typed-object exceptions and of the two peer base
// classes, the adaptor's start native, and the registration of the peer
// factories of the typed-object wrappers.
#include <jni.h>

#include "basictk/life/zom_life.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xseq.h"
#include "zaz/jniadapts/jniutils.h"

using namespace ciplib;

namespace {

// The peer classes of the wrappers, by the type names their descriptors give.
#define PEER_FACTORY(className) \
  [](JNIEnv* env, xrcptr object) -> jobject { return jniMakePeer(env, std::move(object), className); }

struct WrapperClass {
  xrtti* (*type)();
  jniFactory factory;
};

const WrapperClass kWrapperClasses[] = {
    {[]() -> xrtti* { return boolseq::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$booleanseq")},
    {[]() -> xrtti* { return intseq::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$intseq")},
    {[]() -> xrtti* { return realseq::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$realseq")},
    {[]() -> xrtti* { return stringseq::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$stringseq")},
    {[]() -> xrtti* { return booldict::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$booleandict")},
    {[]() -> xrtti* { return realdict::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$realdict")},
    {[]() -> xrtti* { return intdict::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$intdict")},
    {[]() -> xrtti* { return stringdict::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$stringdict")},
    {[]() -> xrtti* { return XException::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$XException")},
    {[]() -> xrtti* { return XArgs::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$XArgs")},
    {[]() -> xrtti* { return XFunc::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$XFunc")},
    {[]() -> xrtti* { return XExternFunc::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$XExternFunc")},
    {[]() -> xrtti* { return XNull::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$XNull")},
    {[]() -> xrtti* { return XTypeMismatch::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$XTypeMismatch")},
    {[]() -> xrtti* { return XInvalidArrayIndex::_rtti(); },
     PEER_FACTORY("com/qor/Implementation/cipjava$XInvalidArrayIndex")},
    {[]() -> xrtti* { return XInvalidSeqIndex::_rtti(); },
     PEER_FACTORY("com/qor/Implementation/cipjava$XInvalidSeqIndex")},
    {[]() -> xrtti* { return XInvalidDictIndex::_rtti(); },
     PEER_FACTORY("com/qor/Implementation/cipjava$XInvalidDictIndex")},
    {[]() -> xrtti* { return XInvalidDictKey::_rtti(); },
     PEER_FACTORY("com/qor/Implementation/cipjava$XInvalidDictKey")},
    {[]() -> xrtti* { return XNegativeIndex::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$XNegativeIndex")},
    {[]() -> xrtti* { return XNotInitialized::_rtti(); },
     PEER_FACTORY("com/qor/Implementation/cipjava$XNotInitialized")},
    {[]() -> xrtti* { return XRefCountable::_rtti(); }, PEER_FACTORY("com/qor/Implementation/cipjava$XRefCountable")},
    {[]() -> xrtti* { return XNativeException::_rtti(); },
     PEER_FACTORY("com/qor/Implementation/cipjava$XNativeException")},
    {[]() -> xrtti* { return XConnectionClosed::_rtti(); },
     PEER_FACTORY("com/qor/Implementation/cipjava$XConnectionClosed")},
};


// An attribute native: the object behind the peer, cast to T and held for
// the call; read gives the Java result.
template <class T, class R, class Read>
R attributeNative(JNIEnv* env, jobject self, xobject* (*resolve)(JNIEnv*, jobject), R defaultResult, Read read) {
  return jniNativeFrame(env, defaultResult, [&]() -> R {
    T* t = T::_narrow(resolve(env, self));
    if (xisAbsent(t)) xraiseNotInitialized();
    xptr<T> held(t);
    return read(t);
  });
}

template <class T, class Read>
jobject exceptionObject(JNIEnv* env, jobject self, Read read) {
  return attributeNative<T>(env, self, &jniGetNativeThrowable, jobject(nullptr), read);
}
template <class T, class Read>
jstring exceptionText(JNIEnv* env, jobject self, Read read) {
  return attributeNative<T>(env, self, &jniGetNativeThrowable, jstring(nullptr), read);
}
template <class T, class Read>
jint exceptionInt(JNIEnv* env, jobject self, Read read) {
  return attributeNative<T>(env, self, &jniGetNativeThrowable, jint(0), read);
}

// ---- the peer base classes ----

jstring typeNameNative(JNIEnv* env, jobject self, xobject* (*resolve)(JNIEnv*, jobject)) {
  return jniNativeFrame(env, jstring(nullptr), [&] {
    xobject* o = resolve(env, self);
    if (o == nullptr) return jstring(nullptr);
    xrcptr held(o);
    xstring name;
    xobject::typeName(o, name);
    return jniXstringToJstring(env, name);
  });
}

// After the deletion the peer holds the unset marker, so that a later call
// reports ciplib::XNotInitialized instead of reaching freed memory.
void deleteNative(JNIEnv* env, jobject self, jclass (*base)(JNIEnv*)) {
  jniNativeFrameVoid(env, [&] {
    jclass c = base(env);
    xobject* o = jniReadPeerHandle(env, self, c);
    xobjectDispose(o);
    jniWriteRawHandle(env, self, c, static_cast<jlong>(XOBJ_UNSET_VALUE));
  });
}

// Gives back the reference that the peer owns, once: the peer of a counted
// object then holds the unset marker. An uncounted object owes nothing and
// keeps its peer; a peer without an object (0 or the marker) does nothing.
void finalizeNative(JNIEnv* env, jobject self, jclass (*base)(JNIEnv*)) {
  jniNativeFrameVoid(env, [&] {
    jclass c = base(env);
    jlong h = jniReadRawHandle(env, self, c);
    if (h == 0 || static_cast<uintptr_t>(h) == XOBJ_UNSET_VALUE) return;
    xobject* o = reinterpret_cast<xobject*>(static_cast<intptr_t>(h));
    if (!xobject::isRefCountable(o)) return;
    jniWriteRawHandle(env, self, c, static_cast<jlong>(XOBJ_UNSET_VALUE));
    o->xrcrelease();
  });
}

}  // namespace

void jniRegisterWrapperFactories() {
  static const bool registered = [] {
    for (const WrapperClass& w : kWrapperClasses) {
      jniClassRegistry::instance().set(w.type()->nameRef().narrowText(), w.factory);
    }
    return true;
  }();
  (void)registered;
}

extern "C" {

// Called by the Java side before any other native: the adaptors' layer of
// the start-up table (threading among it) runs before the first call is
// answered; the viewer's initialise runs the rest.
JNIEXPORT void JNICALL Java_com_qor_cipjava_initadapt_initadaptersint(JNIEnv* env, jclass) {
  jniNativeFrameVoid(env, [&] {
    zom_life_start(kZomBaseLayer);
    jniRegisterWrapperFactories();
    jniSetJavaVM(env);
  });
}

JNIEXPORT jstring JNICALL Java_com_qor_cipjava_jxobject_1i_getZazTypeName(JNIEnv* env, jobject self) {
  return typeNameNative(env, self, &jniGetNativeObject);
}
JNIEXPORT void JNICALL Java_com_qor_cipjava_jxobject_1i_xdelete_1impl(JNIEnv* env, jobject self) {
  deleteNative(env, self, &jniObjectBaseClass);
}
JNIEXPORT void JNICALL Java_com_qor_cipjava_jxobject_1i_finalize_1impl(JNIEnv* env, jobject self) {
  finalizeNative(env, self, &jniObjectBaseClass);
}
JNIEXPORT jstring JNICALL Java_com_qor_cipjava_jxthrowable_getZazTypeName(JNIEnv* env, jobject self) {
  return typeNameNative(env, self, &jniGetNativeThrowable);
}
JNIEXPORT void JNICALL Java_com_qor_cipjava_jxthrowable_xdelete_1impl(JNIEnv* env, jobject self) {
  deleteNative(env, self, &jniThrowableBaseClass);
}
JNIEXPORT void JNICALL Java_com_qor_cipjava_jxthrowable_finalize_1impl(JNIEnv* env, jobject self) {
  finalizeNative(env, self, &jniThrowableBaseClass);
}

JNIEXPORT jobject JNICALL Java_com_qor_cipjava_cipjava_CreateNativeException(JNIEnv* env, jclass, jstring text) {
  return jniNativeFrame(env, jobject(nullptr), [&] {
    xstring s = jniStringToXstring(env, text);
    xptr<XNativeException> e = XNativeException::create(s.narrowText());
    return jniWrapObject(env, xrcptr(xobjectOf(e.get())));
  });
}

JNIEXPORT jstring JNICALL Java_com_qor_cipjava_XException_getDescription(JNIEnv* env, jobject self) {
  return exceptionText<XException>(env, self,
                                   [&](XException* e) { return jniXstringToJstring(env, e->Description()); });
}

#define FORWARD_DESCRIPTION(cls)                                                                 \
  JNIEXPORT jstring JNICALL Java_com_qor_cipjava_##cls##_getDescription(JNIEnv* env, jobject self) { \
    return Java_com_qor_cipjava_XException_getDescription(env, self);                             \
  }
FORWARD_DESCRIPTION(XNull)
FORWARD_DESCRIPTION(XNotInitialized)
FORWARD_DESCRIPTION(XConnectionClosed)
FORWARD_DESCRIPTION(XTypeMismatch)
FORWARD_DESCRIPTION(XInvalidArrayIndex)
FORWARD_DESCRIPTION(XInvalidSeqIndex)
FORWARD_DESCRIPTION(XInvalidDictIndex)
FORWARD_DESCRIPTION(XInvalidDictKey)
FORWARD_DESCRIPTION(XNegativeIndex)
FORWARD_DESCRIPTION(XRefCountable)
FORWARD_DESCRIPTION(XNativeException)
FORWARD_DESCRIPTION(XExternFunc)
#undef FORWARD_DESCRIPTION

JNIEXPORT jstring JNICALL Java_com_qor_cipjava_XTypeMismatch_getTypeName(JNIEnv* env, jobject self) {
  return exceptionText<XTypeMismatch>(env, self,
                                      [&](XTypeMismatch* e) { return jniXstringToJstring(env, e->TypeName()); });
}
JNIEXPORT jobject JNICALL Java_com_qor_cipjava_XTypeMismatch_getObject(JNIEnv* env, jobject self) {
  return exceptionObject<XTypeMismatch>(env, self, [&](XTypeMismatch* e) { return jniXanyToJava(env, e->Object()); });
}
JNIEXPORT jobject JNICALL Java_com_qor_cipjava_XInvalidArrayIndex_getObject(JNIEnv* env, jobject self) {
  return exceptionObject<XInvalidArrayIndex>(env, self,
                                             [&](XInvalidArrayIndex* e) { return jniXanyToJava(env, e->Object()); });
}
JNIEXPORT jint JNICALL Java_com_qor_cipjava_XInvalidArrayIndex_getDimension(JNIEnv* env, jobject self) {
  return exceptionInt<XInvalidArrayIndex>(env, self, [](XInvalidArrayIndex* e) { return jint(e->Dimension()); });
}
JNIEXPORT jint JNICALL Java_com_qor_cipjava_XInvalidArrayIndex_getIndex(JNIEnv* env, jobject self) {
  return exceptionInt<XInvalidArrayIndex>(env, self, [](XInvalidArrayIndex* e) { return jint(e->Index()); });
}
JNIEXPORT jobject JNICALL Java_com_qor_cipjava_XInvalidSeqIndex_getObject(JNIEnv* env, jobject self) {
  return exceptionObject<XInvalidSeqIndex>(env, self,
                                           [&](XInvalidSeqIndex* e) { return jniXanyToJava(env, e->Object()); });
}
JNIEXPORT jint JNICALL Java_com_qor_cipjava_XInvalidSeqIndex_getIndex(JNIEnv* env, jobject self) {
  return exceptionInt<XInvalidSeqIndex>(env, self, [](XInvalidSeqIndex* e) { return jint(e->Index()); });
}
JNIEXPORT jobject JNICALL Java_com_qor_cipjava_XInvalidDictIndex_getObject(JNIEnv* env, jobject self) {
  return exceptionObject<XInvalidDictIndex>(env, self,
                                            [&](XInvalidDictIndex* e) { return jniXanyToJava(env, e->Object()); });
}
JNIEXPORT jint JNICALL Java_com_qor_cipjava_XInvalidDictIndex_getIndex(JNIEnv* env, jobject self) {
  return exceptionInt<XInvalidDictIndex>(env, self, [](XInvalidDictIndex* e) { return jint(e->Index()); });
}
JNIEXPORT jobject JNICALL Java_com_qor_cipjava_XInvalidDictKey_getObject(JNIEnv* env, jobject self) {
  return exceptionObject<XInvalidDictKey>(env, self,
                                          [&](XInvalidDictKey* e) { return jniXanyToJava(env, e->Object()); });
}
JNIEXPORT jstring JNICALL Java_com_qor_cipjava_XInvalidDictKey_getKey(JNIEnv* env, jobject self) {
  return exceptionText<XInvalidDictKey>(env, self,
                                        [&](XInvalidDictKey* e) { return jniXstringToJstring(env, e->Key()); });
}
JNIEXPORT jint JNICALL Java_com_qor_cipjava_XNegativeIndex_getIndex(JNIEnv* env, jobject self) {
  return exceptionInt<XNegativeIndex>(env, self, [](XNegativeIndex* e) { return jint(e->Index()); });
}
JNIEXPORT jobject JNICALL Java_com_qor_cipjava_XRefCountable_getObject(JNIEnv* env, jobject self) {
  return exceptionObject<XRefCountable>(env, self, [&](XRefCountable* e) { return jniXanyToJava(env, e->Object()); });
}
JNIEXPORT jstring JNICALL Java_com_qor_cipjava_XNativeException_getStringRep(JNIEnv* env, jobject self) {
  return exceptionText<XNativeException>(
      env, self, [&](XNativeException* e) { return jniXstringToJstring(env, e->StringRep()); });
}
JNIEXPORT jobject JNICALL Java_com_qor_cipjava_XExternFunc_getFunc(JNIEnv* env, jobject self) {
  return exceptionObject<XExternFunc>(
      env, self, [&](XExternFunc* e) { return jniWrapObject(env, xrcptr(xobjectOf(e->Func().get()))); });
}

JNIEXPORT jstring JNICALL Java_com_qor_Implementation_cipjava_00024XFunc_getName(JNIEnv* env, jobject self) {
  return attributeNative<XFunc>(env, self, &jniGetNativeObject, jstring(nullptr),
                                [&](XFunc* f) { return jniXstringToJstring(env, f->Name()); });
}
JNIEXPORT jobject JNICALL Java_com_qor_Implementation_cipjava_00024XFunc_getArgs(JNIEnv* env, jobject self) {
  return attributeNative<XFunc>(env, self, &jniGetNativeObject, jobject(nullptr),
                                [&](XFunc* f) { return jniWrapObject(env, xrcptr(xobjectOf(f->Args().get()))); });
}

}  // extern "C"
