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
}
