// Test-only natives of class JniAdaptsTest: they reach the adaptor's C++
// side where no product native does (raising exceptions with chosen
// attributes, standard C++ exceptions, callbacks from native threads, the
// adaptor's conversions). The library carries its own copy of the adaptor
// and the runtime and exports only these natives; the objects it makes are
// handed to the product natives of libzom through their peers.
#include <jni.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "basictk/life/zom_life.h"
#include "basictk/baselib/ziz_base.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/jniadapts/jnistrenc.h"
#include "zaz/jniadapts/jniutils.h"

using namespace ciplib;

namespace {

// Object attribute of a raised exception: 0 null, 1 the int a, 2 the native
// object behind the peer, 3 the text.
xany objectValue(JNIEnv* env, jint objectKind, jobject peer, jint a, const xstring& text) {
  xany v;
  switch (objectKind) {
    case 1: v.assignInt(a); break;
    case 2: v.assignObject(jniGetNativeObject(env, peer)); break;
    case 3: v.assignString(text); break;
    default: v.setNull(); break;
  }
  return v;
}

template <class T>
[[noreturn]] void raiseMade(T* e, const xstring& description) {
  e->setDescription(description);
  xrcptr held(xobjectOf(e));
  xthrow(held.get());
}

// Marks the text it converts, so that a round trip shows both directions ran.
class MarkingEncoder : public jniStringEncoder {
 public:
  xstring* encodeText(const char* text) override { return new xstring("enc:", text); }
  xstring* encodeUnsupported(const char*) override { return new xstring("internal error"); }
  xstring* decodeJavaText(const char* bytes) override { return new xstring("dec:", bytes); }
  xstring* decodeUnicodeText(const wchar16* text) override { return new xstring(text); }
};

const char* const kColorNames[] = {"Red", "Green", "Blue"};

xrttienum* colorType() {
  static xrttienum* t = new xrttienum("Test::Color", 3, kColorNames);
  return t;
}

// A callback proxy made on the thread that calls back.
class TestProxy : public jniPeerProxy {
 public:
  explicit TestProxy(jobject callback) : jniPeerProxy(callback, "JniAdaptsTest$Callback") {}

 protected:
  ~TestProxy() override = default;
};

// Makes a proxy for the callback on the calling (native) thread, calls its
// run(), releases the proxy. True when run() was reached without an exception.
bool callBack(jobject callback) {
  try {
    JNIEnv* env = jniAttachThread();
    xptr<TestProxy> proxy(new TestProxy(callback));
    jmethodID run = env->GetMethodID(proxy->javaClass(), "run", "()V");
    bool ok = run != nullptr;
    if (ok) env->CallVoidMethod(proxy->javaObject(), run);
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      ok = false;
    }
    proxy.release();  // the last reference: the proxy gives up its Java references
    return ok;
  } catch (...) {
    return false;
  }
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_JniAdaptsTest_testInit(JNIEnv* env, jclass) {
  jniNativeFrameVoid(env, [&] {
    zom_life_start(kZomBaseLayer);
    jniSetJavaVM(env);
    jniRegisterWrapperFactories();
    static jniEnumModuleMap colors;
    if (colors.add(colorType(), "Color")) jniEnumClassRegistry::instance().addModuleMap(&colors);
  });
}

// Raises the exception named by type with the given attributes.
JNIEXPORT void JNICALL Java_JniAdaptsTest_raise(JNIEnv* env, jclass, jstring jtype, jint objectKind, jobject peer,
                                                jint a, jint b, jstring jtext) {
  jniNativeFrameVoid(env, [&] {
    xstring typeText = jniStringToXstring(env, jtype);
    xstring text = jniStringToXstring(env, jtext);
    std::string type = typeText.narrowText() ? typeText.narrowText() : "";
    xstring description = xstring("description of ", type.c_str());
    xany object = objectValue(env, objectKind, peer, a, text);
    if (type == "XException") raiseMade(XException::_create(), description);
    if (type == "XNull") raiseMade(XNull::_create(), description);
    if (type == "XNotInitialized") raiseMade(XNotInitialized::_create(), description);
    if (type == "XConnectionClosed") raiseMade(XConnectionClosed::_create(), description);
    if (type == "XTypeMismatch") {
      XTypeMismatch* e = XTypeMismatch::_create();
      e->setTypeName(text);
      e->setObject(object);
      raiseMade(e, description);
    }
    if (type == "XInvalidArrayIndex") {
      XInvalidArrayIndex* e = XInvalidArrayIndex::_create();
      e->setObject(object);
      e->setDimension(a);
      e->setIndex(b);
      raiseMade(e, description);
    }
    if (type == "XInvalidSeqIndex") {
      XInvalidSeqIndex* e = XInvalidSeqIndex::_create();
      e->setObject(object);
      e->setIndex(b);
      raiseMade(e, description);
    }
    if (type == "XInvalidDictIndex") {
      XInvalidDictIndex* e = XInvalidDictIndex::_create();
      e->setObject(object);
      e->setIndex(b);
      raiseMade(e, description);
    }
    if (type == "XInvalidDictKey") {
      XInvalidDictKey* e = XInvalidDictKey::_create();
      e->setObject(object);
      e->setKey(text);
      raiseMade(e, description);
    }
    if (type == "XNegativeIndex") {
      XNegativeIndex* e = XNegativeIndex::_create();
      e->setIndex(b);
      raiseMade(e, description);
    }
    if (type == "XRefCountable") {
      XRefCountable* e = XRefCountable::_create();
      e->setObject(object);
      raiseMade(e, description);
    }
    if (type == "XNativeException") {
      XNativeException* e = XNativeException::_create();
      e->setStringRep(text);
      raiseMade(e, description);
    }
    if (type == "XExternFunc") {
      xptr<XArgs> args(XArgs::_create());
      xptr<XFunc> func(new (pDefMemMgr) XFunc(text.narrowText(), args.get()));
      XExternFunc* e = XExternFunc::_create();
      e->setFunc(func.get());
      raiseMade(e, description);
    }
    // A type with no peer class of its own reaches Java as its base's peer.
    if (type == "cipjava::XTimeout") {
      xptr<cipjava::XTimeout> e(cipjava::XTimeout::_create());
      e->setDescription(description);
      e->setOpName(text);
      xthrow(xobjectOf(e.get()));
    }
    throw std::invalid_argument("unknown exception type " + type);
  });
}

// 0: std::bad_alloc; 1: std::runtime_error with the text.
JNIEXPORT void JNICALL Java_JniAdaptsTest_throwStandard(JNIEnv* env, jclass, jint which, jstring jtext) {
  jniNativeFrameVoid(env, [&] {
    xstring text = jniStringToXstring(env, jtext);
    if (which == 0) throw std::bad_alloc();
    throw std::runtime_error(text.narrowText() ? text.narrowText() : "");
  });
}

// The peer of an uncounted exception (cipjava::XTimeout) under the peer class
// of ciplib::XException; only xdelete_impl ends it.
JNIEXPORT jobject JNICALL Java_JniAdaptsTest_makeUncounted(JNIEnv* env, jclass, jstring jtext) {
  return jniNativeFrame(env, jobject(nullptr), [&] {
    xstring text = jniStringToXstring(env, jtext);
    cipjava::XTimeout* e = cipjava::XTimeout::_create();
    e->setDescription(text);
    return jniWrapObject(env, xrcptr(xobjectOf(e)));
  });
}

JNIEXPORT jint JNICALL Java_JniAdaptsTest_enumValue(JNIEnv* env, jclass, jobject value, jint defaultValue) {
  return jniNativeFrame(env, jint(-999), [&] { return jniEnumValue(env, value, defaultValue); });
}

// jniNewInteger (0), jniNewBoolean (1), jniNewDouble (2).
JNIEXPORT jobject JNICALL Java_JniAdaptsTest_box(JNIEnv* env, jclass, jint which, jint i, jdouble d) {
  return jniNativeFrame(env, jobject(nullptr), [&] {
    if (which == 0) return jniNewInteger(env, i);
    if (which == 1) return jniNewBoolean(env, static_cast<xbool>(i));
    return jniNewDouble(env, d);
  });
}

// jniXanyToJava of an enumeration value of Test::Color.
JNIEXPORT jobject JNICALL Java_JniAdaptsTest_wrapColor(JNIEnv* env, jclass, jint value) {
  return jniNativeFrame(env, jobject(nullptr), [&] {
    xany v;
    v.assignEnum(value, colorType());
    return jniXanyToJava(env, v);
  });
}

// The peer of what jniThrowableToNative makes of the throwable.
JNIEXPORT jobject JNICALL Java_JniAdaptsTest_throwableToNative(JNIEnv* env, jclass, jthrowable t) {
  return jniNativeFrame(env, jobject(nullptr), [&] { return jniWrapObject(env, jniThrowableToNative(env, t)); });
}

// A string through jniStringToXstring and back, with the marking encoder
// installed when asked.
JNIEXPORT jstring JNICALL Java_JniAdaptsTest_roundTrip(JNIEnv* env, jclass, jstring s, jboolean marking) {
  return jniNativeFrame(env, jstring(nullptr), [&] {
    static MarkingEncoder encoder;
    jniSetStringEncoder(marking ? &encoder : nullptr);
    jstring r;
    try {
      r = jniXstringToJstring(env, jniStringToXstring(env, s));
    } catch (...) {
      jniSetStringEncoder(nullptr);
      throw;
    }
    jniSetStringEncoder(nullptr);
    return r;
  });
}

// Calls the callback from a new native thread. With join, waits for the
// thread, which then ends, and answers whether the call arrived. Without,
// the thread stays alive after the call, asleep: the VM must not wait for it.
JNIEXPORT jboolean JNICALL Java_JniAdaptsTest_callbackFromNewThread(JNIEnv* env, jclass, jobject callback,
                                                                    jboolean join) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    jobject global = env->NewGlobalRef(callback);
    if (global == nullptr) jniRaisePending();
    bool ok = false;
    std::thread worker([global, join, &ok] {
      bool called = callBack(global);
      if (join) {
        ok = called;
        return;
      }
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    });
    if (!join) {
      worker.detach();
      return jboolean(JNI_TRUE);
    }
    worker.join();
    env->DeleteGlobalRef(global);
    return ok ? jboolean(JNI_TRUE) : jboolean(JNI_FALSE);
  });
}

}  // extern "C"
