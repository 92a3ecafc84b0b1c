package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxobject_i;

/**
 * Listener of the SelectionCallback callback: construction binds it to a native
 * proxy (ptr); the applet overrides SelectionCallback.
 */
public class Viewer_SelectionCallback_cb_u extends jxobject_i {
    public Viewer_SelectionCallback_cb_u() {
        super(0);
        Viewer_SelectionCallback_cb_u_ctor();
    }

    private native void Viewer_SelectionCallback_cb_u_ctor();

    public void setptr(long ptr) {
        this.ptr = ptr;
    }

    public boolean SelectionCallback(Viewer owner, String first, String second) {
        return false;
    }
}
