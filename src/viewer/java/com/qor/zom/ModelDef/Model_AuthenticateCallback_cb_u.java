package com.qor.zom.ModelDef;

import com.qor.cipjava.jxobject_i;

/**
 * Listener of the AuthenticateCallback callback: construction binds it to a native
 * proxy (ptr); the applet overrides AuthenticateCallback.
 */
public class Model_AuthenticateCallback_cb_u extends jxobject_i {
    public Model_AuthenticateCallback_cb_u() {
        super(0);
        Model_AuthenticateCallback_cb_u_ctor();
    }

    private native void Model_AuthenticateCallback_cb_u_ctor();

    public void setptr(long ptr) {
        this.ptr = ptr;
    }

    public boolean AuthenticateCallback(Model owner, String realm, String user, int flag) {
        return false;
    }
}
