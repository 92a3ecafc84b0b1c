// Java natives of the model (com/qor/zom/ModelDef/ModelDef and the Model
// peer), of its callback listeners and callback peers, and of the object,
// object name and object type records.
//
// An operation converts its arguments left to right and finds `this` after
// them; the record attributes find `this` first.
#include <jni.h>

#include "viewer/jni_viewer.h"

extern "C" JNIEXPORT void JNICALL Java_com_qor_cipjava_jxobject_1i_xdelete_1impl(JNIEnv*, jobject);

namespace {

::Model* selfModel(JNIEnv* env, jobject self) { return jniModelImpl(jniSelfAs<ModelDef::Model>(env, self)); }

jboolean jbool(bool b) { return b ? JNI_TRUE : JNI_FALSE; }

// LoadModel in its four Java forms; second is null when Java passes none.
jint loadModel(JNIEnv* env, jobject self, jstring name, jstring second, bool hasSecond, jint flag) {
  return jniNativeFrame(env, jint(0), [&] {
    xstring n = jniStringToXstring(env, name);
    xstring s = hasSecond ? jniStringToXstring(env, second) : xstring();
    ::Model* m = selfModel(env, self);
    return jint(m->LoadModel(jniTextArg(n), hasSecond ? jniTextArg(s) : nullptr, flag));
  });
}

// A callback setter: the holder first (cast to the callback type), then
// `this`; the Model keeps it without a reference, the holding record notes
// where it is.
template <class Callback, class Set>
void setCallback(JNIEnv* env, jobject self, jobject callback, jniCallbackSlot slot, Set set) {
  jniNativeFrameVoid(env, [&] {
    Callback* cb = jniPeerAs<Callback>(env, callback);
    ::Model* m = selfModel(env, self);
    set(m, cb);
    jniNoteCallbackHeld(static_cast<xobject*>(m), slot, cb);
  });
}

}  // namespace

extern "C" {

// ---- com/qor/zom/ModelDef/ModelDef ----

JNIEXPORT jobject JNICALL Java_com_qor_zom_ModelDef_ModelDef_Model_1Create(JNIEnv* env, jclass, jstring name) {
  return jniNativeFrame(env, jobject(nullptr), [&] {
    xstring n = jniStringToXstring(env, name);
    return jniPeerOf(env, ModelDef::Model_Create(jniTextArg(n)));
  });
}

JNIEXPORT void JNICALL Java_com_qor_zom_ModelDef_ModelDef_Model_1DeleteAllModels(JNIEnv* env, jclass) {
  jniNativeFrameVoid(env, [] { ModelDef::Model_DeleteAllModels(); });
}

// ---- com/qor/zom/Implementation/ModelDef$Model ----

#define MODEL_NATIVE(name) Java_com_qor_zom_Implementation_ModelDef_00024Model_##name

JNIEXPORT jint JNICALL MODEL_NATIVE(LoadModel__Ljava_lang_String_2)(JNIEnv* env, jobject self, jstring name) {
  return loadModel(env, self, name, nullptr, false, 0);
}
JNIEXPORT jint JNICALL MODEL_NATIVE(LoadModel__Ljava_lang_String_2I)(JNIEnv* env, jobject self, jstring name,
                                                                     jint flag) {
  return loadModel(env, self, name, nullptr, false, flag);
}
JNIEXPORT jint JNICALL MODEL_NATIVE(LoadModel__Ljava_lang_String_2Ljava_lang_String_2)(JNIEnv* env, jobject self,
                                                                                       jstring name,
                                                                                       jstring second) {
  return loadModel(env, self, name, second, true, 0);
}
JNIEXPORT jint JNICALL MODEL_NATIVE(LoadModel__Ljava_lang_String_2Ljava_lang_String_2I)(JNIEnv* env, jobject self,
                                                                                        jstring name, jstring second,
                                                                                        jint flag) {
  return loadModel(env, self, name, second, true, flag);
}

JNIEXPORT void JNICALL MODEL_NATIVE(LoadInDrovik)(JNIEnv* env, jobject self, jstring first, jstring second) {
  jniNativeFrameVoid(env, [&] {
    xstring a = jniStringToXstring(env, first);
    xstring b = jniStringToXstring(env, second);
    selfModel(env, self)->LoadInDrovik(jniTextArg(a), jniTextArg(b));
  });
}

JNIEXPORT jint JNICALL MODEL_NATIVE(InterruptLoading)(JNIEnv* env, jobject self, jstring text) {
  return jniNativeFrame(env, jint(0), [&] {
    xstring t = jniStringToXstring(env, text);
    return jint(selfModel(env, self)->InterruptLoading(jniTextArg(t)));
  });
}

JNIEXPORT jboolean JNICALL MODEL_NATIVE(loadedItemsWaiting)(JNIEnv* env, jobject self, jstring first,
                                                            jstring second) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    xstring a = jniStringToXstring(env, first);
    xstring b = jniStringToXstring(env, second);
    return jbool(selfModel(env, self)->loadedItemsWaiting(jniTextArg(a), jniTextArg(b)));
  });
}

JNIEXPORT void JNICALL MODEL_NATIVE(SetResolvedString)(JNIEnv* env, jobject self, jstring resolved,
                                                       jstring second) {
  jniNativeFrameVoid(env, [&] {
    xstring a = jniStringToXstring(env, resolved);
    xstring b = jniStringToXstring(env, second);
    selfModel(env, self)->SetResolvedString(jniTextArg(a), jniTextArg(b));
  });
}

JNIEXPORT void JNICALL MODEL_NATIVE(SetAuthenticateInfo)(JNIEnv* env, jobject self, jboolean valid, jstring user,
                                                         jstring password) {
  jniNativeFrameVoid(env, [&] {
    xstring u = jniStringToXstring(env, user);
    xstring p = jniStringToXstring(env, password);
    selfModel(env, self)->SetAuthenticateInfo(valid != JNI_FALSE, jniTextArg(u), jniTextArg(p));
  });
}

JNIEXPORT jboolean JNICALL MODEL_NATIVE(SetInternalResolveReference)(JNIEnv* env, jobject self, jboolean flag) {
  return jniNativeFrame(env, jboolean(JNI_FALSE),
                        [&] { return jbool(selfModel(env, self)->SetInternalResolveReference(flag != JNI_FALSE)); });
}

JNIEXPORT void JNICALL MODEL_NATIVE(setResolveReferenceCallBack)(JNIEnv* env, jobject self, jobject callback) {
  setCallback<ModelDef::Model_ResolveReferenceCallBack_cb>(
      env, self, callback, jniCallbackSlot::kResolve,
      [](::Model* m, ModelDef::Model_ResolveReferenceCallBack_cb* cb) { m->setResolveReferenceCallBack(cb); });
}
JNIEXPORT void JNICALL MODEL_NATIVE(setAuthenticateCallback)(JNIEnv* env, jobject self, jobject callback) {
  setCallback<ModelDef::Model_AuthenticateCallback_cb>(
      env, self, callback, jniCallbackSlot::kAuthenticate,
      [](::Model* m, ModelDef::Model_AuthenticateCallback_cb* cb) { m->setAuthenticateCallback(cb); });
}
JNIEXPORT void JNICALL MODEL_NATIVE(setSendURL)(JNIEnv* env, jobject self, jobject callback) {
  setCallback<ModelDef::Model_SendURL_cb>(env, self, callback, jniCallbackSlot::kSendURL,
                                          [](::Model* m, ModelDef::Model_SendURL_cb* cb) { m->setSendURL(cb); });
}

JNIEXPORT jboolean JNICALL MODEL_NATIVE(ResolveReferenceCallBack)(JNIEnv* env, jobject self, jstring name,
                                                                  jstring fileName, jstring modelName) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    xstring a = jniStringToXstring(env, name);
    xstring b = jniStringToXstring(env, fileName);
    xstring c = jniStringToXstring(env, modelName);
    ::Model* m = selfModel(env, self);
    return static_cast<jboolean>(m->ResolveReferenceCallBack(jniTextArg(a), jniTextArg(b), jniTextArg(c)));
  });
}
JNIEXPORT jboolean JNICALL MODEL_NATIVE(AuthenticateCallback)(JNIEnv* env, jobject self, jstring realm, jstring user,
                                                              jint flag) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    xstring a = jniStringToXstring(env, realm);
    xstring b = jniStringToXstring(env, user);
    ::Model* m = selfModel(env, self);
    return static_cast<jboolean>(m->AuthenticateCallback(jniTextArg(a), jniTextArg(b), flag));
  });
}
JNIEXPORT jboolean JNICALL MODEL_NATIVE(SendURL)(JNIEnv* env, jobject self, jstring url, jstring connection,
                                                 jint number) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    xstring a = jniStringToXstring(env, url);
    xstring b = jniStringToXstring(env, connection);
    ::Model* m = selfModel(env, self);
    return static_cast<jboolean>(m->SendURL(jniTextArg(a), jniTextArg(b), number));
  });
}

JNIEXPORT jobject JNICALL Java_com_qor_zom_Implementation_ObjectDef_00024Object_getObjType(JNIEnv*, jobject);
JNIEXPORT jobject JNICALL Java_com_qor_zom_Implementation_ObjectDef_00024Object_getObjName(JNIEnv*, jobject);

JNIEXPORT jobject JNICALL MODEL_NATIVE(getObjType)(JNIEnv* env, jobject self) {
  return Java_com_qor_zom_Implementation_ObjectDef_00024Object_getObjType(env, self);
}
JNIEXPORT jobject JNICALL MODEL_NATIVE(getObjName)(JNIEnv* env, jobject self) {
  return Java_com_qor_zom_Implementation_ObjectDef_00024Object_getObjName(env, self);
}

// The Model's callback slots are forgotten before it goes, so that no
// proxy's end reaches the deleted Model.
JNIEXPORT void JNICALL MODEL_NATIVE(xdelete_1impl)(JNIEnv* env, jobject self) {
  bool known = jniNativeFrame(env, false, [&] {
    jniForgetOwner(static_cast<xobject*>(jniSelfAs<ModelDef::Model>(env, self)));
    return true;
  });
  if (known) Java_com_qor_cipjava_jxobject_1i_xdelete_1impl(env, self);
}

#undef MODEL_NATIVE

// ---- the listeners and the callback peers ----

JNIEXPORT void JNICALL
Java_com_qor_zom_ModelDef_Model_1ResolveReferenceCallBack_1cb_1u_Model_1ResolveReferenceCallBack_1cb_1u_1ctor(
    JNIEnv* env, jobject self) {
  jniMakeListenerProxy<jniResolveReferenceProxy>(env, self);
}
JNIEXPORT void JNICALL
Java_com_qor_zom_ModelDef_Model_1AuthenticateCallback_1cb_1u_Model_1AuthenticateCallback_1cb_1u_1ctor(JNIEnv* env,
                                                                                                    jobject self) {
  jniMakeListenerProxy<jniAuthenticateProxy>(env, self);
}
JNIEXPORT void JNICALL Java_com_qor_zom_ModelDef_Model_1SendURL_1cb_1u_Model_1SendURL_1cb_1u_1ctor(JNIEnv* env,
                                                                                                jobject self) {
  jniMakeListenerProxy<jniSendURLProxy>(env, self);
}

JNIEXPORT jboolean JNICALL
Java_com_qor_zom_Implementation_ModelDef_00024Model_1ResolveReferenceCallBack_1cb_ResolveReferenceCallBack(
    JNIEnv* env, jobject self, jobject model, jstring name, jstring fileName, jstring modelName) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    ModelDef::Model* m = jniPeerAs<ModelDef::Model>(env, model);
    xstring a = jniStringToXstring(env, name);
    xstring b = jniStringToXstring(env, fileName);
    xstring c = jniStringToXstring(env, modelName);
    auto* cb = jniSelfAs<ModelDef::Model_ResolveReferenceCallBack_cb>(env, self);
    return static_cast<jboolean>(cb->ResolveReferenceCallBack(m, jniTextArg(a), jniTextArg(b), jniTextArg(c)));
  });
}
JNIEXPORT jboolean JNICALL Java_com_qor_zom_Implementation_ModelDef_00024Model_1AuthenticateCallback_1cb_AuthenticateCallback(
    JNIEnv* env, jobject self, jobject model, jstring realm, jstring user, jint flag) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    ModelDef::Model* m = jniPeerAs<ModelDef::Model>(env, model);
    xstring a = jniStringToXstring(env, realm);
    xstring b = jniStringToXstring(env, user);
    auto* cb = jniSelfAs<ModelDef::Model_AuthenticateCallback_cb>(env, self);
    return static_cast<jboolean>(cb->AuthenticateCallback(m, jniTextArg(a), jniTextArg(b), flag));
  });
}
JNIEXPORT jboolean JNICALL Java_com_qor_zom_Implementation_ModelDef_00024Model_1SendURL_1cb_SendURL(
    JNIEnv* env, jobject self, jobject model, jstring url, jstring connection, jint number) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&] {
    ModelDef::Model* m = jniPeerAs<ModelDef::Model>(env, model);
    xstring a = jniStringToXstring(env, url);
    xstring b = jniStringToXstring(env, connection);
    auto* cb = jniSelfAs<ModelDef::Model_SendURL_cb>(env, self);
    return static_cast<jboolean>(cb->SendURL(m, jniTextArg(a), jniTextArg(b), number));
  });
}

// ---- the object, object name and object type records ----

JNIEXPORT jstring JNICALL Java_com_qor_zom_Implementation_ObjNameDef_00024ObjName_getobj_1name(JNIEnv* env,
                                                                                             jobject self) {
  return jniNativeFrame(env, jstring(nullptr), [&] {
    xstring name = jniSelfAs<ObjNameDef::ObjName>(env, self)->obj_name();
    return jniXstringToJstring(env, name);
  });
}

// A null Java string makes the name the null string, an empty one the
// empty string.
JNIEXPORT void JNICALL Java_com_qor_zom_Implementation_ObjNameDef_00024ObjName_setobj_1name(JNIEnv* env,
                                                                                          jobject self,
                                                                                          jstring name) {
  jniNativeFrameVoid(env, [&] {
    ObjNameDef::ObjName* record = jniSelfAs<ObjNameDef::ObjName>(env, self);
    xstring n = jniStringToXstring(env, name);
    record->obj_name(n.isNull() ? nullptr : n.narrowText());
  });
}

JNIEXPORT jint JNICALL Java_com_qor_zom_Implementation_ObjTypeDef_00024ObjType_getobj_1type(JNIEnv* env,
                                                                                          jobject self) {
  return jniNativeFrame(env, jint(0), [&] { return jint(jniSelfAs<ObjTypeDef::ObjType>(env, self)->obj_type()); });
}

// A record is a part of its object, not an allocation of its own: deleting
// it through its peer would free memory inside the object. The peer's
// delete leaves it; the record ends with its object.
JNIEXPORT void JNICALL Java_com_qor_zom_Implementation_ObjNameDef_00024ObjName_xdelete_1impl(JNIEnv* env,
                                                                                           jobject self) {
  jniNativeFrameVoid(env, [&] { jniSelfAs<ObjNameDef::ObjName>(env, self); });
}
JNIEXPORT void JNICALL Java_com_qor_zom_Implementation_ObjTypeDef_00024ObjType_xdelete_1impl(JNIEnv* env,
                                                                                           jobject self) {
  jniNativeFrameVoid(env, [&] { jniSelfAs<ObjTypeDef::ObjType>(env, self); });
}

// The peers name the records inside the object.
JNIEXPORT jobject JNICALL Java_com_qor_zom_Implementation_ObjectDef_00024Object_getObjType(JNIEnv* env,
                                                                                         jobject self) {
  return jniNativeFrame(env, jobject(nullptr), [&] {
    ObjectDef::Object* o = jniSelfAs<ObjectDef::Object>(env, self);
    return jniPeerOf(env, static_cast<xobject*>(&o->ObjType()));
  });
}
JNIEXPORT jobject JNICALL Java_com_qor_zom_Implementation_ObjectDef_00024Object_getObjName(JNIEnv* env,
                                                                                         jobject self) {
  return jniNativeFrame(env, jobject(nullptr), [&] {
    ObjectDef::Object* o = jniSelfAs<ObjectDef::Object>(env, self);
    return jniPeerOf(env, static_cast<xobject*>(&o->ObjName()));
  });
}

}  // extern "C"
