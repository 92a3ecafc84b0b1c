// Shared pieces of the natives of the typed sequences and dictionaries: the
// element kinds as Java sees them, peer resolution and creation.
#pragma once

#include <jni.h>

#include <new>

#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"
#include "zaz/jniadapts/jniutils.h"

// Element or value kinds: the Java type, the stored type, and the two
// conversions. Booleans, integers and doubles cross unchanged (no value is a
// null mark here).
template <class Native_, class Java_>
struct jniPlainElement {
  using Native = Native_;
  using Java = Java_;
  static Native in(JNIEnv*, Java v) { return static_cast<Native>(v); }
  static Java out(JNIEnv*, Native v) { return static_cast<Java>(v); }
};

struct jniStringElement {
  using Native = xstring;
  using Java = jstring;
  static xstring in(JNIEnv* env, jstring v) { return jniStringToXstring(env, v); }
  static jstring out(JNIEnv* env, const xstring& v) { return jniXstringToJstring(env, v); }
};

template <class Container>
struct jniElement;
template <> struct jniElement<boolseq> : jniPlainElement<xbool, jboolean> {};
template <> struct jniElement<intseq> : jniPlainElement<xint, jint> {};
template <> struct jniElement<realseq> : jniPlainElement<xreal, jdouble> {};
template <> struct jniElement<stringseq> : jniStringElement {};
template <> struct jniElement<booldict> : jniPlainElement<xbool, jboolean> {};
template <> struct jniElement<intdict> : jniPlainElement<xint, jint> {};
template <> struct jniElement<realdict> : jniPlainElement<xreal, jdouble> {};
template <> struct jniElement<stringdict> : jniStringElement {};

// The container behind a peer, checked to be of the kind and held for the
// call. A null peer, a handle of 0 and the unset marker raise
// ciplib::XNotInitialized; another kind raises ciplib::XTypeMismatch.
template <class C>
xptr<C> jniResolve(JNIEnv* env, jobject peer) {
  C* c = C::_narrow(jniGetNativeObject(env, peer));
  if (xisAbsent(c)) xraiseNotInitialized();
  return xptr<C>(c);
}

// The static create native: a new empty container and its peer, which then
// owns the only reference. Null, without a Java exception, when no memory
// is left for the container.
template <class C>
jobject jniCreateContainer(JNIEnv* env) {
  return jniNativeFrame(env, jobject(nullptr), [&]() -> jobject {
    C* c = nullptr;
    try {
      c = C::create();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (c == nullptr) return nullptr;
    return jniWrapObject(env, xrcptr(xobjectOf(c)));
  });
}
