package com.qor.zom.ModelDef;

import com.qor.cipjava.jxobject_i;

/**
 * Listener of the ResolveReferenceCallBack callback: construction binds it to a native
 * proxy (ptr); the applet overrides ResolveReferenceCallBack.
 */
public class Model_ResolveReferenceCallBack_cb_u extends jxobject_i {
    public Model_ResolveReferenceCallBack_cb_u() {
        super(0);
        Model_ResolveReferenceCallBack_cb_u_ctor();
    }

    private native void Model_ResolveReferenceCallBack_cb_u_ctor();

    public void setptr(long ptr) {
        this.ptr = ptr;
    }

    public boolean ResolveReferenceCallBack(Model owner, String name, String fileName, String modelName) {
        return false;
    }
}
