// Pieces shared by the viewer's Java natives.
#include <jni.h>

#include <cstdint>
#include <utility>

#include "viewer/jni_viewer.h"
#include "viewer/viewer_int.h"

namespace {

const char* const kNullTextMark = reinterpret_cast<const char*>(uintptr_t{1});

// The viewer enumeration's Java object; see jniViewModeFromInt.
jobject enumFromInt(JNIEnv* env, jint value, jint nullValue, const char* className) {
  if (value == nullValue) return nullptr;
  return jniEnumFromInt(env, className, value);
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
  if (viewer_int::missing(text)) return nullptr;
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
  return jniMakePeer(env, std::move(object), className, false);
}

jobject jniPeerOf(JNIEnv* env, xobject* object) {
  if (xisAbsent(object)) return nullptr;
  return jniWrapObject(env, xrcptr(object));
}
