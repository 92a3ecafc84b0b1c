package com.qor.cipjava;

public class stringdict extends jxobject_i {
    protected stringdict(long ptr) {
        super(ptr);
    }

    public native int getmapsize();

    public native boolean contains(String key);

    public native String find(String key);

    public native void set(String key, String value);

    public native void setbyindex(int index, String value);

    public native void remove(String key);

    public native void removebyindex(int index);

    public native String getbyindex(int index);

    public native String getkeybyindex(int index);

    public static native stringdict create();
}
