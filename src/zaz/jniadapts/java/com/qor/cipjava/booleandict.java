package com.qor.cipjava;

public class booleandict extends jxobject_i {
    protected booleandict(long ptr) {
        super(ptr);
    }

    public native int getmapsize();

    public native boolean contains(String key);

    public native boolean find(String key);

    public native void set(String key, boolean value);

    public native void setbyindex(int index, boolean value);

    public native void remove(String key);

    public native void removebyindex(int index);

    public native boolean getbyindex(int index);

    public native String getkeybyindex(int index);

    public static native booleandict create();
}
