// Java natives of the typed sequences (com/qor/cipjava/booleanseq, intseq,
// realseq, stringseq).
#include <jni.h>

#include <algorithm>
#include <cstdint>

#include "zaz/cipstd/xseq.h"
#include "zaz/jniadapts/jnicontainer.h"

namespace {

// A sequence may hold at most this many bytes: its storage counts them in 32
// bits and rounds its capacity up to the growth step.
constexpr int64_t kMaxSequenceBytes = 0xFFFFFF00;

// Raises ciplib::XInvalidSeqIndex, before anything changes, when the
// sequence cannot grow to the given number of elements.
template <class S>
void checkGrowth(S* s, int64_t newCount, jint index) {
  using E = typename jniElement<S>::Native;
  // The count is tested first, so the product is formed only for counts up to INT32_MAX and stays
  // well inside 64 bits. For an 8-byte element the byte limit allows 4294967040 / 8 = 536870880
  // elements, which is reached long before the count limit; for a 1-byte element the count limit
  // is the one that applies.
  if (newCount > INT32_MAX || newCount * static_cast<int64_t>(sizeof(E)) > kMaxSequenceBytes) {
    xraiseInvalidSeqIndex(s, index);
  }
}

// Gives the number of elements, with 0 as the frame's result when resolving the peer raises.
template <class S>
jint seqSize(JNIEnv* env, jobject self) {
  return jniNativeFrame(env, jint(0), [&] { return jint(jniResolve<S>(env, self)->count()); });
}

// The index is handed to get unchanged, and the element is converted while s still holds the
// sequence.
template <class S>
typename jniElement<S>::Java seqGet(JNIEnv* env, jobject self, jint index) {
  using J = typename jniElement<S>::Java;
  return jniNativeFrame(env, J{}, [&] {
    xptr<S> s = jniResolve<S>(env, self);
    return jniElement<S>::out(env, s->get(index));
  });
}

// Writing past the end is allowed and grows the sequence, which is why the growth check comes
// before the store. The value is converted first, so a failed conversion changes nothing.
template <class S>
void seqSet(JNIEnv* env, jobject self, jint index, typename jniElement<S>::Java value) {
  jniNativeFrameVoid(env, [&] {
    typename jniElement<S>::Native v = jniElement<S>::in(env, value);
    xptr<S> s = jniResolve<S>(env, self);
    // Negative indexes need their own test, since checkGrowth would let them pass: for -5 the
    // wanted count is max(count, -4), which is simply the present count.
    if (index < 0) xraiseNegativeIndex(index);
    // With 3 elements, index 1 still needs 3 and index 5 needs 6. The addition is done in 64 bits,
    // so index 2147483647 gives 2147483648 and is refused instead of wrapping to a negative count.
    checkGrowth(s.get(), std::max<int64_t>(s->count(), int64_t(index) + 1), index);
    s->set(index, v);
  });
}

// Follows the order of seqSet, but one element is added in any case, so the growth sum differs.
template <class S>
void seqInsert(JNIEnv* env, jobject self, jint index, typename jniElement<S>::Java value) {
  jniNativeFrameVoid(env, [&] {
    typename jniElement<S>::Native v = jniElement<S>::in(env, value);
    xptr<S> s = jniResolve<S>(env, self);
    if (index < 0) xraiseNegativeIndex(index);
    // With 3 elements, an insert at 1 needs max(3, 1) + 1 = 4, and one at 5 needs max(3, 5) + 1 =
    // 6, the gap included.
    checkGrowth(s.get(), std::max<int64_t>(s->count(), index) + 1, index);
    s->insert(index, v);
  });
}

// Both peers are resolved before anything is changed, the other one first, so a null or unset
// other is reported even when self is unusable too.
template <class S>
void seqInsertSeq(JNIEnv* env, jobject self, jint index, jobject otherPeer) {
  jniNativeFrameVoid(env, [&] {
    xptr<S> other = jniResolve<S>(env, otherPeer);
    xptr<S> s = jniResolve<S>(env, self);
    if (index < 0) xraiseNegativeIndex(index);
    // With 3 elements, index 5 and 2 elements to insert, the sequence must reach 5 + 2 = 7. The
    // check also covers the empty other, whose growth to the index happens below.
    checkGrowth(s.get(), std::max<int64_t>(s->count(), index) + other->count(), index);
    if (other->count() == 0) {
      // Past the end an empty other still grows the sequence to the index:
      // the growth elements are the kind's empty values.
      if (index > s->count()) s->set(index - 1, typename jniElement<S>::Native{});
      // insertAll is not called for an empty other. With 3 elements and index 5 the set above
      // wrote position 4, leaving 5 elements; with index 3 or less nothing changed.
      return;
    }
    s->insertAll(index, other.get());
  });
}

// Both bounds pass to remove as Java gave them; this native neither orders nor clips them.
template <class S>
void seqRemoveRange(JNIEnv* env, jobject self, jint from, jint to) {
  jniNativeFrameVoid(env, [&] { jniResolve<S>(env, self)->remove(from, to); });
}

}  // namespace

// Defines the seven exported natives of one Java class, their names built by pasting javaName. The
// parameter lists must agree with the Java declarations, because the VM binds by name and does not
// compare the C++ types.
#define SEQ_NATIVES(javaName, S)                                                                         \
  JNIEXPORT jint JNICALL Java_com_qor_cipjava_##javaName##_getarraysize(JNIEnv* env, jobject self) {     \
    return seqSize<S>(env, self);                                                                        \
  }                                                                                                      \
  JNIEXPORT jniElement<S>::Java JNICALL Java_com_qor_cipjava_##javaName##_get(JNIEnv* env, jobject self, \
                                                                             jint index) {               \
    return seqGet<S>(env, self, index);                                                                  \
  }                                                                                                      \
  JNIEXPORT void JNICALL Java_com_qor_cipjava_##javaName##_set(JNIEnv* env, jobject self, jint index,    \
                                                              jniElement<S>::Java value) {               \
    seqSet<S>(env, self, index, value);                                                                  \
  }                                                                                                      \
  JNIEXPORT void JNICALL Java_com_qor_cipjava_##javaName##_removerange(JNIEnv* env, jobject self,        \
                                                                      jint from, jint to) {              \
    seqRemoveRange<S>(env, self, from, to);                                                              \
  }                                                                                                      \
  JNIEXPORT void JNICALL Java_com_qor_cipjava_##javaName##_insert(JNIEnv* env, jobject self, jint index, \
                                                                 jniElement<S>::Java value) {            \
    seqInsert<S>(env, self, index, value);                                                               \
  }                                                                                                      \
  JNIEXPORT void JNICALL Java_com_qor_cipjava_##javaName##_insertseq(JNIEnv* env, jobject self,          \
                                                                    jint index, jobject other) {         \
    seqInsertSeq<S>(env, self, index, other);                                                            \
  }                                                                                                      \
  JNIEXPORT jobject JNICALL Java_com_qor_cipjava_##javaName##_create(JNIEnv* env, jclass) {              \
    return jniCreateContainer<S>(env);                                                                   \
  }

extern "C" {
// As with the dictionaries, the Java class booleanseq is backed by a type of another name,
// boolseq; the other three share one name on both sides.
SEQ_NATIVES(booleanseq, boolseq)
SEQ_NATIVES(intseq, intseq)
SEQ_NATIVES(realseq, realseq)
SEQ_NATIVES(stringseq, stringseq)
}
