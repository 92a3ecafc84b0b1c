package com.qor.cipjava;

public class stringseq extends jxobject_i {
    protected stringseq(long ptr) {
        super(ptr);
    }

    public native int getarraysize();

    public native String get(int index);

    public native void set(int index, String value);

    public native void removerange(int from, int to);

    public native void insert(int index, String value);

    public native void insertseq(int index, stringseq other);

    public static native stringseq create();
}
