package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxobject_i;

/**
 * Listener of the JSStringFunction callback: construction binds it to a native
 * proxy (ptr); the applet overrides JSStringFunction.
 */
public class Viewer_JSStringFunction_cb_u extends jxobject_i {
    public Viewer_JSStringFunction_cb_u() {
        super(0);
        Viewer_JSStringFunction_cb_u_ctor();
    }

    private native void Viewer_JSStringFunction_cb_u_ctor();

    public void setptr(long ptr) {
        this.ptr = ptr;
    }

    public boolean JSStringFunction(Viewer owner, String function, String argument) {
        return false;
    }
}
