// Java natives of the viewer: the static natives of
// com/qor/zom/ViewerDef/ViewerDef and the instance natives of the Viewer
// peer com/qor/zom/Implementation/ViewerDef$Viewer.
//
// An operation converts its arguments left to right and finds its Viewer
// after them; an attribute accessor finds its Viewer first. The order
// decides which failure is reported when several arguments are bad.
#include <jni.h>

#include "viewer/jni_viewer.h"

// These three natives are defined with C linkage under their JNI names, so the Viewer peer's own
// entry points further down can call them as plain functions.
extern "C" JNIEXPORT jobject JNICALL Java_com_qor_zom_Implementation_ObjectDef_00024Object_getObjType(JNIEnv*,
                                                                                                    jobject);
extern "C" JNIEXPORT jobject JNICALL Java_com_qor_zom_Implementation_ObjectDef_00024Object_getObjName(JNIEnv*,
                                                                                                    jobject);
extern "C" JNIEXPORT void JNICALL Java_com_qor_cipjava_jxobject_1i_xdelete_1impl(JNIEnv*, jobject);

namespace {

::Viewer* selfViewer(JNIEnv* env, jobject self) {
  // Two steps: jniSelfAs yields the Viewer as its ViewerDef interface type, and jniViewerImpl
  // turns that into the global ::Viewer whose methods the natives call. Call this inside a native
  // frame body, as the callers here do, so that a failed lookup ends in the frame and does not
  // unwind into the VM.
  return jniViewerImpl(jniSelfAs<ViewerDef::Viewer>(env, self));
}

// A native whose only Java arguments need no conversion: the Viewer, then
// the call.
template <class R, class Call>
R onViewer(JNIEnv* env, jobject self, R defaultResult, Call call) {
  // R is deduced from defaultResult, which is why callers write jint(0) or jobject(nullptr): a
  // bare nullptr would make R std::nullptr_t and no jobject could be returned. The lookup is the
  // argument of call, so it is finished before the first statement of the caller's lambda runs.
  // Setters that convert a value inside that lambda rely on this for their order.
  return jniNativeFrame(env, defaultResult, [&]() -> R { return call(selfViewer(env, self)); });
}
template <class Call>
void onViewerVoid(JNIEnv* env, jobject self, Call call) {
  // The same order as onViewer: the Viewer is found first, inside the frame, and then the caller's
  // lambda runs.
  jniNativeFrameVoid(env, [&] { call(selfViewer(env, self)); });
}

// The parameter is a bool, so a wider result is tested against zero before it is narrowed. An int
// result of 256 becomes true and then 1, where a direct cast to the 8-bit jboolean would give 0.
jboolean jbool(bool b) { return b ? JNI_TRUE : JNI_FALSE; }

// A callback setter: the callback object first (cast to its type), then the
// Viewer; the Viewer keeps it without a reference, the holding record notes
// where it is.
template <class Callback, class Set>
void setCallback(JNIEnv* env, jobject self, jobject callback, jniCallbackSlot slot, Set set) {
  // Both lookups come before set, so a callback of the wrong type or an unusable peer leaves the
  // Viewer's slot and the holding record as they were.
  jniNativeFrameVoid(env, [&] {
    // A null cb, or a callback that is not a jniCallbackProxy, still goes through the note below:
    // the old entry for this slot is dropped and no new one is added.
    Callback* cb = jniPeerAs<Callback>(env, callback);
    ::Viewer* v = selfViewer(env, self);
    set(v, cb);
    // Noted after set, so the record follows what the Viewer holds. A note replaces the entry of
    // the same owner and slot: after listener A is followed by B, the end of A's proxy finds no
    // entry and leaves B in place, while the end of B's proxy empties the slot. Owners are
    // compared by address, so this must be the same xobject pointer that xdelete_1impl later hands
    // to jniForgetOwner.
    jniNoteCallbackHeld(static_cast<xobject*>(v), slot, cb);
  });
}

// An invoker native: the two texts, then the Viewer; the byte unchanged.
template <class Invoke>
jboolean invokeTexts(JNIEnv* env, jobject self, jstring first, jstring second, Invoke invoke) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    // The strings are named locals because invoke receives plain char pointers: a and b must live
    // until it has returned.
    xstring a = jniStringToXstring(env, first);
    xstring b = jniStringToXstring(env, second);
    ::Viewer* v = selfViewer(env, self);
    // A cast and not jbool: a result of 2 goes back as 2, not as JNI_TRUE.
    return static_cast<jboolean>(invoke(v, jniTextArg(a), jniTextArg(b)));
  });
}

}  // namespace

extern "C" {

// ---- com/qor/zom/ViewerDef/ViewerDef ----

JNIEXPORT void JNICALL Java_com_qor_zom_ViewerDef_ViewerDef_Viewer_1Initialize(JNIEnv* env, jclass) {
  // The static natives receive a class and no peer, so they open the frame directly and look up no
  // Viewer.
  jniNativeFrameVoid(env, [] { ViewerDef::Viewer_Initialize(); });
}

JNIEXPORT void JNICALL Java_com_qor_zom_ViewerDef_ViewerDef_Viewer_1Terminate(JNIEnv* env, jclass) {
  jniNativeFrameVoid(env, [] { ViewerDef::Viewer_Terminate(); });
}

JNIEXPORT jstring JNICALL Java_com_qor_zom_ViewerDef_ViewerDef_Viewer_1GetVersionString(JNIEnv* env, jclass) {
  return jniNativeFrame(env, jstring(nullptr), [&] { return jniTextResult(env, ViewerDef::Viewer_GetVersionString()); });
}

JNIEXPORT jstring JNICALL Java_com_qor_zom_ViewerDef_ViewerDef_Viewer_1GetPlatformString(JNIEnv* env, jclass) {
  return jniNativeFrame(env, jstring(nullptr),
                        [&] { return jniTextResult(env, ViewerDef::Viewer_GetPlatformString()); });
}

JNIEXPORT jstring JNICALL Java_com_qor_zom_ViewerDef_ViewerDef_Viewer_1setServerInfo(JNIEnv* env, jclass,
                                                                                     jstring names, jstring values) {
  // Both strings stay alive until jniTextResult has built the Java string, which matters if the
  // returned text points into one of them.
  return jniNativeFrame(env, jstring(nullptr), [&] {
    xstring n = jniStringToXstring(env, names);
    xstring v = jniStringToXstring(env, values);
    return jniTextResult(env, ViewerDef::Viewer_setServerInfo(jniTextArg(n), jniTextArg(v)));
  });
}

// parent: the host window's handle as a Java long (pointer-wide), 0 for none.
JNIEXPORT jobject JNICALL Java_com_qor_zom_ViewerDef_ViewerDef_Viewer_1Create(JNIEnv* env, jclass, jstring name,
                                                                              jlong parent) {
  // The handle travels as a 64-bit signed value. In a 32-bit process the cast keeps the low half,
  // so a sign-extended 0xFFFFFFFF80001000 comes back as 0x80001000.
  return jniNativeFrame(env, jobject(nullptr), [&] {
    xstring n = jniStringToXstring(env, name);
    ViewerDef::Viewer* v = ViewerDef::Viewer_Create(jniTextArg(n), static_cast<uintptr_t>(parent));
    // The canvas is tied to the new Viewer before Java gets its peer. A failed creation skips this
    // step, but a parent of 0 does not: jniAttachCanvasViewer is then called with 0.
    if (v) jniAttachCanvasViewer(static_cast<uintptr_t>(parent), jniViewerImpl(v));
    return jniPeerOf(env, v);
  });
}

// ---- com/qor/zom/Implementation/ViewerDef$Viewer ----

#define VIEWER_NATIVE(name) Java_com_qor_zom_Implementation_ViewerDef_00024Viewer_##name

// VIEWER_NATIVE pastes the method name behind the mangled class name, in which _00024 stands for
// the dollar sign. An underscore inside a method name has to be written _1, as in xdelete_1impl.
// The VM finds these functions by name, so a misspelt one shows up as an UnsatisfiedLinkError at
// the first call, not when building.
JNIEXPORT jboolean JNICALL VIEWER_NATIVE(CreateNativeWindow)(JNIEnv* env, jobject self, jlong parent) {
  return onViewer(env, self, jboolean(JNI_FALSE),
                  [&](::Viewer* v) { return jbool(v->CreateNativeWindow(static_cast<uintptr_t>(parent))); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(RemoveNativeWindow)(JNIEnv* env, jobject self) {
  onViewerVoid(env, self, [](::Viewer* v) { v->RemoveNativeWindow(); });
}
JNIEXPORT jint JNICALL VIEWER_NATIVE(Render)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jint(0), [](::Viewer* v) { return jint(v->Render()); });
}
JNIEXPORT jint JNICALL VIEWER_NATIVE(UpdateRender)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jint(0), [](::Viewer* v) { return jint(v->UpdateRender()); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(SetSize)(JNIEnv* env, jobject self, jint width, jint height) {
  onViewerVoid(env, self, [&](::Viewer* v) { v->SetSize(width, height); });
}

JNIEXPORT void JNICALL VIEWER_NATIVE(ProcessEvent)(JNIEnv* env, jobject self, jobject type, jobject button, jint x,
                                                   jint y, jint modifiers, jstring text) {
  // Written out instead of using onViewerVoid, because that would find the Viewer before the
  // conversions. With a bad button and an unusable peer, the button is what gets reported.
  jniNativeFrameVoid(env, [&] {
    jint kind = jniEnumValue(env, type, ViewerDef::EventType::count);
    jint b = jniEnumValue(env, button, ViewerDef::MouseButton::count);
    xstring t = jniStringToXstring(env, text);
    // t is a named local so that its text outlives the ProcessEvent call.
    selfViewer(env, self)->ProcessEvent(kind, b, x, y, modifiers, jniTextArg(t));
  });
}

JNIEXPORT void JNICALL VIEWER_NATIVE(ProcessTrailLine)(JNIEnv* env, jobject self, jstring line) {
  jniNativeFrameVoid(env, [&] {
    xstring l = jniStringToXstring(env, line);
    selfViewer(env, self)->ProcessTrailLine(jniTextArg(l));
  });
}

JNIEXPORT void JNICALL VIEWER_NATIVE(setFPS)(JNIEnv* env, jobject self, jint rate, jboolean flag) {
  // Any nonzero byte in flag counts as true.
  onViewerVoid(env, self, [&](::Viewer* v) { v->setFPS(rate, flag != JNI_FALSE); });
}
JNIEXPORT jint JNICALL VIEWER_NATIVE(getFPS)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jint(0), [](::Viewer* v) { return jint(v->getFPS()); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(SetLODScale)(JNIEnv* env, jobject self, jdouble scale) {
  onViewerVoid(env, self, [&](::Viewer* v) { v->SetLODScale(scale); });
}
JNIEXPORT jboolean JNICALL VIEWER_NATIVE(CheckForExposures)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jboolean(JNI_FALSE), [](::Viewer* v) { return jbool(v->CheckForExposures()); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(cleanup)(JNIEnv* env, jobject self) {
  // This native leaves the holding record alone; the Viewer's entries there are dropped in
  // xdelete_1impl.
  onViewerVoid(env, self, [](::Viewer* v) { v->cleanup(); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(Refit)(JNIEnv* env, jobject self) {
  onViewerVoid(env, self, [](::Viewer* v) { v->Refit(); });
}

JNIEXPORT jobject JNICALL VIEWER_NATIVE(getModel)(JNIEnv* env, jobject self) {
  // The peer is made inside the frame, so a failure in jniPeerOf is handled like one in the Viewer
  // lookup.
  return onViewer(env, self, jobject(nullptr), [&](::Viewer* v) { return jniPeerOf(env, v->getModel()); });
}
// The Viewer first, then the Model; a null Model lets the Viewer forget its
// Model.
JNIEXPORT void JNICALL VIEWER_NATIVE(setModel)(JNIEnv* env, jobject self, jobject model) {
  jniNativeFrameVoid(env, [&] {
    ::Viewer* v = selfViewer(env, self);
    // The cast to the interface type and the step to the implementation mirror selfViewer. Unlike
    // the callback setters, an unusable Viewer is reported here before a bad Model, and nothing
    // goes into the holding record.
    v->setModel(jniModelImpl(jniPeerAs<ModelDef::Model>(env, model)));
  });
}

JNIEXPORT jint JNICALL VIEWER_NATIVE(getCurrentSheet)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jint(0), [](::Viewer* v) { return jint(v->getCurrentSheet()); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(setCurrentSheet)(JNIEnv* env, jobject self, jint sheet) {
  onViewerVoid(env, self, [&](::Viewer* v) { v->setCurrentSheet(sheet); });
}
JNIEXPORT jboolean JNICALL VIEWER_NATIVE(HistoryForward)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jboolean(JNI_FALSE), [](::Viewer* v) { return jbool(v->HistoryForward()); });
}
JNIEXPORT jboolean JNICALL VIEWER_NATIVE(HistoryBack)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jboolean(JNI_FALSE), [](::Viewer* v) { return jbool(v->HistoryBack()); });
}
JNIEXPORT jboolean JNICALL VIEWER_NATIVE(setBackground)(JNIEnv* env, jobject self, jint r, jint g, jint b) {
  return onViewer(env, self, jboolean(JNI_FALSE), [&](::Viewer* v) { return jbool(v->setBackground(r, g, b)); });
}
JNIEXPORT jboolean JNICALL VIEWER_NATIVE(setBlendedBackground)(JNIEnv* env, jobject self, jint r1, jint g1, jint b1,
                                                               jint r2, jint g2, jint b2) {
  return onViewer(env, self, jboolean(JNI_FALSE),
                  [&](::Viewer* v) { return jbool(v->setBlendedBackground(r1, g1, b1, r2, g2, b2)); });
}

// The enumeration attributes: the Viewer first, then the value.
JNIEXPORT jobject JNICALL VIEWER_NATIVE(getRenderStyle)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jobject(nullptr),
                  [&](::Viewer* v) { return jniRenderStyleFromInt(env, v->getRenderStyle()); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(setRenderStyle)(JNIEnv* env, jobject self, jobject style) {
  // The style is converted inside the lambda on purpose. Moved in front of onViewerVoid, the
  // conversion would run outside the native frame and before the Viewer lookup, which would change
  // the failure reported when both are bad.
  onViewerVoid(env, self,
               [&](::Viewer* v) { v->setRenderStyle(jniEnumValue(env, style, ViewerDef::RenderStyle::count)); });
}
JNIEXPORT jobject JNICALL VIEWER_NATIVE(getViewMode)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jobject(nullptr), [&](::Viewer* v) { return jniViewModeFromInt(env, v->getViewMode()); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(setViewMode)(JNIEnv* env, jobject self, jobject mode) {
  onViewerVoid(env, self, [&](::Viewer* v) { v->setViewMode(jniEnumValue(env, mode, ViewerDef::ViewMode::count)); });
}
JNIEXPORT jobject JNICALL VIEWER_NATIVE(getNavigationMode)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jobject(nullptr),
                  [&](::Viewer* v) { return jniNavigationModeFromInt(env, v->getNavigationMode()); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(setNavigationMode)(JNIEnv* env, jobject self, jobject mode) {
  // Same order as setRenderStyle: the lookup is done by the time jniEnumValue sees the mode.
  onViewerVoid(env, self, [&](::Viewer* v) {
    v->setNavigationMode(jniEnumValue(env, mode, ViewerDef::NavigationMode::count));
  });
}
JNIEXPORT jobject JNICALL VIEWER_NATIVE(getColorScheme)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jobject(nullptr),
                  [&](::Viewer* v) { return jniColorSchemeFromInt(env, v->getColorScheme()); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(setColorScheme)(JNIEnv* env, jobject self, jobject scheme) {
  onViewerVoid(env, self,
               [&](::Viewer* v) { v->setColorScheme(jniEnumValue(env, scheme, ViewerDef::ColorScheme::count)); });
}

JNIEXPORT void JNICALL VIEWER_NATIVE(PrintGetBitmapInfo)(JNIEnv* env, jobject self) {
  onViewerVoid(env, self, [](::Viewer* v) { v->PrintGetBitmapInfo(); });
}
// The transfer natives keep no state of their own: begin, next and end look the Viewer up afresh,
// so the progress of a transfer lives in the Viewer.
JNIEXPORT void JNICALL VIEWER_NATIVE(PrintBeginPixelTransfer)(JNIEnv* env, jobject self) {
  onViewerVoid(env, self, [](::Viewer* v) { v->PrintBeginPixelTransfer(); });
}
JNIEXPORT jint JNICALL VIEWER_NATIVE(PrintNextPixelTransfer)(JNIEnv* env, jobject self) {
  return onViewer(env, self, jint(0), [](::Viewer* v) { return jint(v->PrintNextPixelTransfer()); });
}
// One transfer per frame: the words go into the array through one region
// copy, not one native call each.
JNIEXPORT jint JNICALL VIEWER_NATIVE(PrintPixelTransfer)(JNIEnv* env, jobject self, jintArray pixels) {
  // The return type is spelled out because the lambda returns both a plain 0 and a jint, which are
  // different types where jint is a long, as on Windows.
  return onViewer(env, self, jint(0), [&](::Viewer* v) -> jint {
    // GetArrayLength must not be given null. Returning here also leaves the transfer where it was,
    // since no pixels have been requested from the Viewer yet.
    if (pixels == nullptr) return 0;
    int n = 0;
    // The array's length is the most words wanted, and n receives how many there are. With an
    // array of 1000 and 250 words delivered, the first 250 elements are overwritten, the other 750
    // keep their old contents and Java gets 250.
    const uint32_t* words = v->PrintNextPixels(env->GetArrayLength(pixels), &n);
    // n must not exceed the array's length, or the copy raises ArrayIndexOutOfBoundsException.
    // When n is 0, words is not touched. The bits are copied unchanged, so 0xFF000000 reads as
    // -16777216 in Java.
    if (n > 0) env->SetIntArrayRegion(pixels, 0, n, reinterpret_cast<const jint*>(words));
    return jint(n);
  });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(PrintEndPixelTransfer)(JNIEnv* env, jobject self) {
  onViewerVoid(env, self, [](::Viewer* v) { v->PrintEndPixelTransfer(); });
}

JNIEXPORT void JNICALL VIEWER_NATIVE(setSelectionCallback)(JNIEnv* env, jobject self, jobject callback) {
  // The callback type, the slot and the setter in the lambda must belong together. When the proxy
  // ends, clearSlot picks the setter to empty from the slot value alone; a mismatched slot would
  // empty another callback and leave this one pointing at a destroyed proxy.
  setCallback<ViewerDef::Viewer_SelectionCallback_cb>(
      env, self, callback, jniCallbackSlot::kSelection,
      [](::Viewer* v, ViewerDef::Viewer_SelectionCallback_cb* cb) { v->setSelectionCallback(cb); });
}
JNIEXPORT jboolean JNICALL VIEWER_NATIVE(SelectionCallback)(JNIEnv* env, jobject self, jstring first,
                                                            jstring second) {
  // When the Viewer passes this on to a Java listener's proxy, the call re-enters Java through
  // callListener. It runs within a native frame here, so an exception from the listener is raised
  // towards that frame instead of being turned into a false answer.
  return invokeTexts(env, self, first, second,
                     [](::Viewer* v, const char* a, const char* b) { return v->SelectionCallback(a, b); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(setJSStringFunction)(JNIEnv* env, jobject self, jobject callback) {
  setCallback<ViewerDef::Viewer_JSStringFunction_cb>(
      env, self, callback, jniCallbackSlot::kJSString,
      [](::Viewer* v, ViewerDef::Viewer_JSStringFunction_cb* cb) { v->setJSStringFunction(cb); });
}
JNIEXPORT jboolean JNICALL VIEWER_NATIVE(JSStringFunction)(JNIEnv* env, jobject self, jstring function,
                                                           jstring argument) {
  return invokeTexts(env, self, function, argument,
                     [](::Viewer* v, const char* a, const char* b) { return v->JSStringFunction(a, b); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(setJSVoidFunction)(JNIEnv* env, jobject self, jobject callback) {
  setCallback<ViewerDef::Viewer_JSVoidFunction_cb>(
      env, self, callback, jniCallbackSlot::kJSVoid,
      [](::Viewer* v, ViewerDef::Viewer_JSVoidFunction_cb* cb) { v->setJSVoidFunction(cb); });
}
JNIEXPORT jboolean JNICALL VIEWER_NATIVE(JSVoidFunction)(JNIEnv* env, jobject self, jstring function,
                                                         jstring argument) {
  return invokeTexts(env, self, function, argument,
                     [](::Viewer* v, const char* a, const char* b) { return v->JSVoidFunction(a, b); });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(setJSStringValue)(JNIEnv* env, jobject self, jstring value) {
  jniNativeFrameVoid(env, [&] {
    xstring s = jniStringToXstring(env, value);
    // s holds the text for the length of this call, so the pointer is good until setJSStringValue
    // returns.
    selfViewer(env, self)->setJSStringValue(jniTextArg(s));
  });
}
JNIEXPORT void JNICALL VIEWER_NATIVE(setPrintGetBitmapInfoCallback)(JNIEnv* env, jobject self, jobject callback) {
  setCallback<ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb>(
      env, self, callback, jniCallbackSlot::kPrintInfo,
      [](::Viewer* v, ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb* cb) { v->setPrintGetBitmapInfoCallback(cb); });
}
JNIEXPORT jboolean JNICALL VIEWER_NATIVE(PrintGetBitmapInfoCallback)(JNIEnv* env, jobject self, jint width,
                                                                     jint height, jint pixelType) {
  return onViewer(env, self, jboolean(JNI_FALSE), [&](::Viewer* v) {
    // The three ints need no conversion, so onViewer is enough, but the result is cast as in
    // invokeTexts and not normalised by jbool.
    return static_cast<jboolean>(v->PrintGetBitmapInfoCallback(width, height, pixelType));
  });
}

JNIEXPORT jobject JNICALL VIEWER_NATIVE(getObjType)(JNIEnv* env, jobject self) {
  // The VM binds natives by class name, so the Viewer peer needs its own symbol although the work
  // is that of the Object native. env and self are passed on untouched, with no Viewer lookup and
  // no frame opened here.
  return Java_com_qor_zom_Implementation_ObjectDef_00024Object_getObjType(env, self);
}
JNIEXPORT jobject JNICALL VIEWER_NATIVE(getObjName)(JNIEnv* env, jobject self) {
  return Java_com_qor_zom_Implementation_ObjectDef_00024Object_getObjName(env, self);
}

// The Viewer's callback slots are forgotten before it goes, so that no
// proxy's end reaches the deleted Viewer.
JNIEXPORT void JNICALL VIEWER_NATIVE(xdelete_1impl)(JNIEnv* env, jobject self) {
  // known becomes true once the peer has been resolved and its entries are gone; if the frame body
  // fails, the default false comes back.
  bool known = jniNativeFrame(env, false, [&] {
    // Without this, a proxy that ends later would still find its entry and call a setter on freed
    // memory. If a new Viewer had been given the same address, the old proxy would empty that
    // Viewer's slot instead.
    jniForgetOwner(static_cast<xobject*>(jniSelfAs<ViewerDef::Viewer>(env, self)));
    return true;
  });
  // The deletion has to come after the forgetting, and it is skipped when the peer could not be
  // resolved.
  if (known) Java_com_qor_cipjava_jxobject_1i_xdelete_1impl(env, self);
}

#undef VIEWER_NATIVE

}  // extern "C"
