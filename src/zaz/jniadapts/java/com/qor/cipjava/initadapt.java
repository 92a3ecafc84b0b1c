package com.qor.cipjava;

/** The adaptor's start: called before any other native. */
public class initadapt {
    public static native void initadaptersint();
}
