package com.qor.zom.Implementation;

import com.qor.cipjava.jxobject_i;

/** The peers of native models and of their native callback objects. */
public class ModelDef {
    public static class Model extends jxobject_i implements com.qor.zom.ModelDef.Model {
        public Model(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native int LoadModel(String name);
        public native int LoadModel(String name, int flag);
        public native int LoadModel(String name, String second);
        public native int LoadModel(String name, String second, int flag);
        public native void LoadInDrovik(String first, String second);
        public native int InterruptLoading(String text);
        public native boolean loadedItemsWaiting(String first, String second);
        public native void SetResolvedString(String resolved, String second);
        public native void SetAuthenticateInfo(boolean valid, String user, String password);
        public native boolean SetInternalResolveReference(boolean internal);
        public native void setResolveReferenceCallBack(jxobject_i callback);
        public native void setAuthenticateCallback(jxobject_i callback);
        public native void setSendURL(jxobject_i callback);
        public native boolean ResolveReferenceCallBack(String name, String fileName, String modelName);
        public native boolean AuthenticateCallback(String realm, String user, int flag);
        public native boolean SendURL(String url, String connection, int number);
        public native ObjTypeDef.ObjType getObjType();
        public native ObjNameDef.ObjName getObjName();

        /** Also forgets which callbacks the Model holds, before it goes. */
        @Override
        public native void xdelete_impl();
    }

    public static class Model_ResolveReferenceCallBack_cb extends jxobject_i {
        public Model_ResolveReferenceCallBack_cb(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native boolean ResolveReferenceCallBack(com.qor.zom.ModelDef.Model owner, String name,
                                                       String fileName, String modelName);
    }

    public static class Model_AuthenticateCallback_cb extends jxobject_i {
        public Model_AuthenticateCallback_cb(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native boolean AuthenticateCallback(com.qor.zom.ModelDef.Model owner, String realm, String user,
                                                   int flag);
    }

    public static class Model_SendURL_cb extends jxobject_i {
        public Model_SendURL_cb(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native boolean SendURL(com.qor.zom.ModelDef.Model owner, String url, String connection, int number);
    }
}
