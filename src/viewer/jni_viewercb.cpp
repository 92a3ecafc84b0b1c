// Java natives of the viewer's callback listeners (their constructor
// natives make the proxies) and of the peers of native callback objects
// (their invoke natives call the object).
#include <jni.h>

#include "viewer/jni_viewer.h"

namespace {

// An invoke native: the Viewer argument and the texts left to right, then
// the callback object behind `this`; its byte unchanged.
template <class Callback, class Invoke>
jboolean invokeTexts(JNIEnv* env, jobject self, jobject viewer, jstring first, jstring second, Invoke invoke) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    ViewerDef::Viewer* v = jniPeerAs<ViewerDef::Viewer>(env, viewer);
    xstring a = jniStringToXstring(env, first);
    xstring b = jniStringToXstring(env, second);
    Callback* cb = jniSelfAs<Callback>(env, self);
    return static_cast<jboolean>(invoke(cb, v, jniTextArg(a), jniTextArg(b)));
  });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL
Java_com_qor_zom_ViewerDef_Viewer_1SelectionCallback_1cb_1u_Viewer_1SelectionCallback_1cb_1u_1ctor(JNIEnv* env,
                                                                                                  jobject self) {
  jniMakeListenerProxy<jniSelectionProxy>(env, self);
}
JNIEXPORT void JNICALL
Java_com_qor_zom_ViewerDef_Viewer_1JSStringFunction_1cb_1u_Viewer_1JSStringFunction_1cb_1u_1ctor(JNIEnv* env,
                                                                                                jobject self) {
  jniMakeListenerProxy<jniJSStringProxy>(env, self);
}
JNIEXPORT void JNICALL
Java_com_qor_zom_ViewerDef_Viewer_1JSVoidFunction_1cb_1u_Viewer_1JSVoidFunction_1cb_1u_1ctor(JNIEnv* env,
                                                                                            jobject self) {
  jniMakeListenerProxy<jniJSVoidProxy>(env, self);
}
JNIEXPORT void JNICALL
Java_com_qor_zom_ViewerDef_Viewer_1PrintGetBitmapInfoCallback_1cb_1u_Viewer_1PrintGetBitmapInfoCallback_1cb_1u_1ctor(
    JNIEnv* env, jobject self) {
  jniMakeListenerProxy<jniPrintInfoProxy>(env, self);
}

JNIEXPORT jboolean JNICALL Java_com_qor_zom_Implementation_ViewerDef_00024Viewer_1SelectionCallback_1cb_SelectionCallback(
    JNIEnv* env, jobject self, jobject viewer, jstring first, jstring second) {
  return invokeTexts<ViewerDef::Viewer_SelectionCallback_cb>(
      env, self, viewer, first, second,
      [](ViewerDef::Viewer_SelectionCallback_cb* cb, ViewerDef::Viewer* v, const char* a, const char* b) {
        return cb->SelectionCallback(v, a, b);
      });
}
JNIEXPORT jboolean JNICALL Java_com_qor_zom_Implementation_ViewerDef_00024Viewer_1JSStringFunction_1cb_JSStringFunction(
    JNIEnv* env, jobject self, jobject viewer, jstring function, jstring argument) {
  return invokeTexts<ViewerDef::Viewer_JSStringFunction_cb>(
      env, self, viewer, function, argument,
      [](ViewerDef::Viewer_JSStringFunction_cb* cb, ViewerDef::Viewer* v, const char* a, const char* b) {
        return cb->JSStringFunction(v, a, b);
      });
}
JNIEXPORT jboolean JNICALL Java_com_qor_zom_Implementation_ViewerDef_00024Viewer_1JSVoidFunction_1cb_JSVoidFunction(
    JNIEnv* env, jobject self, jobject viewer, jstring function, jstring argument) {
  return invokeTexts<ViewerDef::Viewer_JSVoidFunction_cb>(
      env, self, viewer, function, argument,
      [](ViewerDef::Viewer_JSVoidFunction_cb* cb, ViewerDef::Viewer* v, const char* a, const char* b) {
        return cb->JSVoidFunction(v, a, b);
      });
}
JNIEXPORT jboolean JNICALL
Java_com_qor_zom_Implementation_ViewerDef_00024Viewer_1PrintGetBitmapInfoCallback_1cb_PrintGetBitmapInfoCallback(
    JNIEnv* env, jobject self, jobject viewer, jint width, jint height, jint pixelType) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    ViewerDef::Viewer* v = jniPeerAs<ViewerDef::Viewer>(env, viewer);
    auto* cb = jniSelfAs<ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb>(env, self);
    return static_cast<jboolean>(cb->PrintGetBitmapInfoCallback(v, width, height, pixelType));
  });
}

}  // extern "C"
