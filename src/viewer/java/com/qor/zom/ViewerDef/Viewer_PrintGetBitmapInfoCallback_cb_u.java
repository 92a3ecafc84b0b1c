package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxobject_i;

/**
 * Listener of the PrintGetBitmapInfoCallback callback: construction binds it to a native
 * proxy (ptr); the applet overrides PrintGetBitmapInfoCallback.
 */
public class Viewer_PrintGetBitmapInfoCallback_cb_u extends jxobject_i {
    public Viewer_PrintGetBitmapInfoCallback_cb_u() {
        super(0);
        Viewer_PrintGetBitmapInfoCallback_cb_u_ctor();
    }

    private native void Viewer_PrintGetBitmapInfoCallback_cb_u_ctor();

    public void setptr(long ptr) {
        this.ptr = ptr;
    }

    public boolean PrintGetBitmapInfoCallback(Viewer owner, int width, int height, int pixelType) {
        return false;
    }
}
