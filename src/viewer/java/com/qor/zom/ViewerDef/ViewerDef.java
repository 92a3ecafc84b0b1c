package com.qor.zom.ViewerDef;

/** Library start-up and shutdown, server settings, version texts, new viewers. */
public class ViewerDef {
    public static native void Viewer_Initialize();
    public static native void Viewer_Terminate();
    public static native String Viewer_GetVersionString();
    public static native String Viewer_GetPlatformString();
    public static native String Viewer_setServerInfo(String names, String values);
    /** parent: the host window's handle (pointer-wide), 0 for none. */
    public static native Viewer Viewer_Create(String name, long parent);
    /**
     * A host window in the AWT canvas (shown, on an X display), for
     * Viewer_Create: the viewer draws into the canvas and takes its mouse
     * input. 0 when the canvas is not shown or there is no display. The
     * calling thread owns the window and runs its messages.
     */
    public static native long Viewer_HostWindow(java.awt.Canvas canvas);
    /**
     * Runs the calling thread's window messages for milliseconds (below 0:
     * until the host window closes); false once the host window is gone.
     */
    public static native boolean Viewer_RunMessages(long host, int milliseconds);
}
