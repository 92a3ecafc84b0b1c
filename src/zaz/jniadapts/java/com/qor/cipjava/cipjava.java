package com.qor.cipjava;

public class cipjava {
    /** A new native exception holding the text; not thrown. */
    public static native XNativeException CreateNativeException(String text);
}
