package com.qor.cipjava;

public class realdict extends jxobject_i {
    protected realdict(long ptr) {
        super(ptr);
    }

    public native int getmapsize();

    public native boolean contains(String key);

    public native double find(String key);

    public native void set(String key, double value);

    public native void setbyindex(int index, double value);

    public native void remove(String key);

    public native void removebyindex(int index);

    public native double getbyindex(int index);

    public native String getkeybyindex(int index);

    public static native realdict create();
}
