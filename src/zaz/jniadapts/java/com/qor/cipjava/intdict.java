package com.qor.cipjava;

public class intdict extends jxobject_i {
    protected intdict(long ptr) {
        super(ptr);
    }

    public native int getmapsize();

    public native boolean contains(String key);

    public native int find(String key);

    public native void set(String key, int value);

    public native void setbyindex(int index, int value);

    public native void remove(String key);

    public native void removebyindex(int index);

    public native int getbyindex(int index);

    public native String getkeybyindex(int index);

    public static native intdict create();
}
