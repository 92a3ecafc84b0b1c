package com.qor.cipjava;

public class booleanseq extends jxobject_i {
    protected booleanseq(long ptr) {
        super(ptr);
    }

    public native int getarraysize();

    public native boolean get(int index);

    public native void set(int index, boolean value);

    public native void removerange(int from, int to);

    public native void insert(int index, boolean value);

    public native void insertseq(int index, booleanseq other);

    public static native booleanseq create();
}
