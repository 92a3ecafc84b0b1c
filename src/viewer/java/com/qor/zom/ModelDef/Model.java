package com.qor.zom.ModelDef;

import com.qor.cipjava.jxobject_i;

/** A model: names a document and loads it. */
public interface Model {
    int LoadModel(String name);
    int LoadModel(String name, int flag);
    int LoadModel(String name, String second);
    int LoadModel(String name, String second, int flag);
    void LoadInDrovik(String first, String second);
    int InterruptLoading(String text);
    boolean loadedItemsWaiting(String first, String second);
    void SetResolvedString(String resolved, String second);
    void SetAuthenticateInfo(boolean valid, String user, String password);
    boolean SetInternalResolveReference(boolean internal);
    void setResolveReferenceCallBack(jxobject_i callback);
    void setAuthenticateCallback(jxobject_i callback);
    void setSendURL(jxobject_i callback);
    boolean ResolveReferenceCallBack(String name, String fileName, String modelName);
    boolean AuthenticateCallback(String realm, String user, int flag);
    boolean SendURL(String url, String connection, int number);
}
