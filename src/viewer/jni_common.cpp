// Pieces shared by the viewer's Java natives.
#include <jni.h>

#include <cstdint>
#include <string>

#include "viewer/jni_viewer.h"

namespace {

const char* const kNullTextMark = reinterpret_cast<const char*>(uintptr_t{1});

bool missingText(const char* text) { return reinterpret_cast<uintptr_t>(text) <= 1; }

// The viewer enumeration's Java object; see jniViewModeFromInt.
jobject enumFromInt(JNIEnv* env, jint value, jint nullValue, const char* className) {
  if (value == nullValue) return nullptr;
  jclass c = env->FindClass(className);
  if (c == nullptr) jniRaisePending();
  jniLocalRef classRef(c, env);
  std::string signature = std::string("(I)L") + className + ";";
  jmethodID fromInt = env->GetStaticMethodID(c, "FromInt", signature.c_str());
  if (fromInt == nullptr) jniRaisePending();
  // Unchecked: a Java exception of FromInt stays pending for the caller.
  return env->CallStaticObjectMethod(c, fromInt, value);
}

}  // namespace

::Viewer* jniViewerImpl(ViewerDef::Viewer* viewer) {
  if (viewer == nullptr) return nullptr;
  ::Viewer* impl = dynamic_cast<::Viewer*>(viewer);
  if (impl == nullptr) xraiseTypeMismatch("Viewer", xanyFromObject(viewer));
  return impl;
}

::Model* jniModelImpl(ModelDef::Model* model) {
  if (model == nullptr) return nullptr;
  ::Model* impl = dynamic_cast<::Model*>(model);
  if (impl == nullptr) xraiseTypeMismatch("Model", xanyFromObject(model));
  return impl;
}

const char* jniTextArg(const xstring& text) {
  if (text.isNull()) return kNullTextMark;
  const char* narrow = text.narrowText();
  return narrow != nullptr ? narrow : kNullTextMark;
}

jstring jniTextResult(JNIEnv* env, const char* text) {
  if (missingText(text)) return nullptr;
  return jniXstringToJstring(env, xstring(text));
}

jobject jniViewModeFromInt(JNIEnv* env, jint value) {
  return enumFromInt(env, value, ViewerDef::ViewMode::count, "com/qor/zom/ViewerDef/ViewMode");
}
jobject jniRenderStyleFromInt(JNIEnv* env, jint value) {
  return enumFromInt(env, value, ViewerDef::RenderStyle::count, "com/qor/zom/ViewerDef/RenderStyle");
}
jobject jniEventTypeFromInt(JNIEnv* env, jint value) {
  return enumFromInt(env, value, ViewerDef::EventType::count, "com/qor/zom/ViewerDef/EventType");
}
jobject jniMouseButtonFromInt(JNIEnv* env, jint value) {
  return enumFromInt(env, value, ViewerDef::MouseButton::count, "com/qor/zom/ViewerDef/MouseButton");
}
jobject jniNavigationModeFromInt(JNIEnv* env, jint value) {
  return enumFromInt(env, value, ViewerDef::NavigationMode::count, "com/qor/zom/ViewerDef/NavigationMode");
}
jobject jniColorSchemeFromInt(JNIEnv* env, jint value) {
  return enumFromInt(env, value, ViewerDef::ColorScheme::count, "com/qor/zom/ViewerDef/ColorScheme");
}

jobject jniNewUncountedPeer(JNIEnv* env, xrcptr object, const char* className) {
  xobject* o = object.get();
  if (xisAbsent(o)) return nullptr;
  jclass c = env->FindClass(className);
  if (c == nullptr) jniRaisePending();
  jniLocalRef classRef(c, env);
  jmethodID ctor = env->GetMethodID(c, "<init>", "(J)V");
  if (ctor == nullptr) jniRaisePending();
  return env->NewObject(c, ctor, jniHandleOf(o));
}

jobject jniPeerOf(JNIEnv* env, xobject* object) {
  if (xisAbsent(object)) return nullptr;
  return jniWrapObject(env, xrcptr(object));
}
