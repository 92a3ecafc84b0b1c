package com.qor.zom.ModelDef;

import com.qor.cipjava.jxobject_i;

/**
 * Listener of the SendURL callback: construction binds it to a native
 * proxy (ptr); the applet overrides SendURL.
 */
public class Model_SendURL_cb_u extends jxobject_i {
    public Model_SendURL_cb_u() {
        super(0);
        Model_SendURL_cb_u_ctor();
    }

    private native void Model_SendURL_cb_u_ctor();

    public void setptr(long ptr) {
        this.ptr = ptr;
    }

    public boolean SendURL(Model owner, String url, String connection, int number) {
        return false;
    }
}
