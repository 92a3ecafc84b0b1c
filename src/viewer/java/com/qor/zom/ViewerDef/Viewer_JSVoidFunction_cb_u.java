package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxobject_i;

/**
 * Listener of the JSVoidFunction callback: construction binds it to a native
 * proxy (ptr); the applet overrides JSVoidFunction.
 */
public class Viewer_JSVoidFunction_cb_u extends jxobject_i {
    public Viewer_JSVoidFunction_cb_u() {
        super(0);
        Viewer_JSVoidFunction_cb_u_ctor();
    }

    private native void Viewer_JSVoidFunction_cb_u_ctor();

    public void setptr(long ptr) {
        this.ptr = ptr;
    }

    public boolean JSVoidFunction(Viewer owner, String function, String argument) {
        return false;
    }
}
