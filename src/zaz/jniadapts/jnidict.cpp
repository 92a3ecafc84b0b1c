// Java natives of the typed dictionaries (com/qor/cipjava/booleandict,
// intdict, realdict, stringdict). The index of the by-index natives is a
// slot of the hash table; getmapsize counts slots.
#include <jni.h>

#include "zaz/cipstd/xdict.h"
#include "zaz/jniadapts/jnicontainer.h"

namespace {

// The key text the dictionary is given. The null string has none: it is
// refused with ciplib::XNull before the table is touched.
const char* keyText(const xstring& key) {
  // Two cases end as a null text: the null string itself, and a text whose narrow form cannot be
  // made. The empty string is let through as a key. The returned pointer belongs to the cached
  // narrow form of the key, so the xstring passed in must stay alive and unchanged while the text
  // is in use; the natives below keep it in a local.
  const char* text = key.isNull() ? nullptr : key.narrowText();
  if (text == nullptr) xraiseNullAssignment();
  return text;
}

// The temporary xptr from jniResolve lives until the end of the full expression, so the container
// stays held across count(). The 0 handed to the frame is the result Java gets when the body
// raises.
template <class D>
jint dictSize(JNIEnv* env, jobject self) {
  return jniNativeFrame(env, jint(0), [&] { return jint(jniResolve<D>(env, self)->count()); });
}

// Presence is read from the result of get; the value copied into v is dropped. A null Java key
// turns into the null string and raises in keyText, so the answer for it is an exception and not
// false.
template <class D>
jboolean dictContains(JNIEnv* env, jobject self, jstring key) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    xptr<D> d = jniResolve<D>(env, self);
    xstring k = jniStringToXstring(env, key);
    typename jniElement<D>::Native v{};
    return d->get(keyText(k), v) ? jboolean(JNI_TRUE) : jboolean(JNI_FALSE);
  });
}

// In contrast to dictContains, a missing key raises here: a returned 0, false or null could not be
// told apart from a stored value.
template <class D>
typename jniElement<D>::Java dictFind(JNIEnv* env, jobject self, jstring key) {
  using J = typename jniElement<D>::Java;
  return jniNativeFrame(env, J{}, [&] {
    xstring k = jniStringToXstring(env, key);
    xptr<D> d = jniResolve<D>(env, self);
    // The same pointer serves the lookup and then the error, so k has to outlive both uses.
    const char* text = keyText(k);
    typename jniElement<D>::Native v{};
    if (!d->get(text, v)) xraiseInvalidDictKey(d.get(), text);
    return jniElement<D>::out(env, v);
  });
}

// Key and value are converted before the peer is resolved, so a failed conversion is reported
// first and leaves the dictionary as it was.
template <class D>
void dictSet(JNIEnv* env, jobject self, jstring key, typename jniElement<D>::Java value) {
  jniNativeFrameVoid(env, [&] {
    xstring k = jniStringToXstring(env, key);
    typename jniElement<D>::Native v = jniElement<D>::in(env, value);
    xptr<D> d = jniResolve<D>(env, self);
    // keyText runs while the arguments are evaluated, so a null key raises before set is entered.
    d->set(keyText(k), v);
  });
}

// No key crosses here: the slot number alone picks the entry, and judging its range is left to
// setAt. The value is converted first, as in dictSet.
template <class D>
void dictSetByIndex(JNIEnv* env, jobject self, jint index, typename jniElement<D>::Java value) {
  jniNativeFrameVoid(env, [&] {
    typename jniElement<D>::Native v = jniElement<D>::in(env, value);
    jniResolve<D>(env, self)->setAt(index, v);
  });
}

// A null key raises, but no result of remove is examined, so this native itself reports nothing
// for a key that is absent.
template <class D>
void dictRemove(JNIEnv* env, jobject self, jstring key) {
  jniNativeFrameVoid(env, [&] {
    xstring k = jniStringToXstring(env, key);
    xptr<D> d = jniResolve<D>(env, self);
    d->remove(keyText(k));
  });
}

// The slot number goes to removeAt as Java gave it, with no check in between.
template <class D>
void dictRemoveByIndex(JNIEnv* env, jobject self, jint index) {
  jniNativeFrameVoid(env, [&] { jniResolve<D>(env, self)->removeAt(index); });
}

// A false result from valueAt becomes an invalid-index error that carries the dictionary and the
// index, so Java does not receive the untouched initial v as if it were an element.
template <class D>
typename jniElement<D>::Java dictGetByIndex(JNIEnv* env, jobject self, jint index) {
  using J = typename jniElement<D>::Java;
  return jniNativeFrame(env, J{}, [&] {
    xptr<D> d = jniResolve<D>(env, self);
    typename jniElement<D>::Native v{};
    if (!d->valueAt(index, v)) xraiseInvalidDictIndex(d.get(), index);
    return jniElement<D>::out(env, v);
  });
}

// Key counterpart of dictGetByIndex: both read the same slot numbering, so one index gives Java
// the key here and its value there.
template <class D>
jstring dictGetKeyByIndex(JNIEnv* env, jobject self, jint index) {
  return jniNativeFrame(env, jstring(nullptr), [&] {
    xptr<D> d = jniResolve<D>(env, self);
    xstring key;
    if (!d->keyAt(index, key)) xraiseInvalidDictIndex(d.get(), index);
    return jniXstringToJstring(env, key);
  });
}

}  // namespace

// Defines the ten exported natives of one Java class. javaName is pasted into the function names,
// which the VM matches against package, class and method, so renaming either side breaks the
// binding at run time and not at compile time. D selects the container and, through jniElement,
// the Java type of values. Each body only forwards to its template.
#define DICT_NATIVES(javaName, D)                                                                              \
  JNIEXPORT jint JNICALL Java_com_qor_cipjava_##javaName##_getmapsize(JNIEnv* env, jobject self) {             \
    return dictSize<D>(env, self);                                                                             \
  }                                                                                                            \
  JNIEXPORT jboolean JNICALL Java_com_qor_cipjava_##javaName##_contains(JNIEnv* env, jobject self,             \
                                                                       jstring key) {                          \
    return dictContains<D>(env, self, key);                                                                    \
  }                                                                                                            \
  JNIEXPORT jniElement<D>::Java JNICALL Java_com_qor_cipjava_##javaName##_find(JNIEnv* env, jobject self,      \
                                                                              jstring key) {                   \
    return dictFind<D>(env, self, key);                                                                        \
  }                                                                                                            \
  JNIEXPORT void JNICALL Java_com_qor_cipjava_##javaName##_set(JNIEnv* env, jobject self, jstring key,         \
                                                              jniElement<D>::Java value) {                     \
    dictSet<D>(env, self, key, value);                                                                         \
  }                                                                                                            \
  JNIEXPORT void JNICALL Java_com_qor_cipjava_##javaName##_setbyindex(JNIEnv* env, jobject self, jint index,   \
                                                                     jniElement<D>::Java value) {              \
    dictSetByIndex<D>(env, self, index, value);                                                                \
  }                                                                                                            \
  JNIEXPORT void JNICALL Java_com_qor_cipjava_##javaName##_remove(JNIEnv* env, jobject self, jstring key) {    \
    dictRemove<D>(env, self, key);                                                                             \
  }                                                                                                            \
  JNIEXPORT void JNICALL Java_com_qor_cipjava_##javaName##_removebyindex(JNIEnv* env, jobject self,            \
                                                                        jint index) {                          \
    dictRemoveByIndex<D>(env, self, index);                                                                    \
  }                                                                                                            \
  JNIEXPORT jniElement<D>::Java JNICALL Java_com_qor_cipjava_##javaName##_getbyindex(JNIEnv* env,              \
                                                                                    jobject self, jint index) { \
    return dictGetByIndex<D>(env, self, index);                                                                \
  }                                                                                                            \
  JNIEXPORT jstring JNICALL Java_com_qor_cipjava_##javaName##_getkeybyindex(JNIEnv* env, jobject self,         \
                                                                           jint index) {                       \
    return dictGetKeyByIndex<D>(env, self, index);                                                             \
  }                                                                                                            \
  JNIEXPORT jobject JNICALL Java_com_qor_cipjava_##javaName##_create(JNIEnv* env, jclass) {                    \
    return jniCreateContainer<D>(env);                                                                         \
  }

extern "C" {
// The Java name and the stored type are separate arguments because they can differ: the Java class
// booleandict is backed by booldict. C linkage around these lines keeps the names unmangled, as
// the VM's lookup needs.
DICT_NATIVES(booleandict, booldict)
DICT_NATIVES(intdict, intdict)
DICT_NATIVES(realdict, realdict)
DICT_NATIVES(stringdict, stringdict)
}
