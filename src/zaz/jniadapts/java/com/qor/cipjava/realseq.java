package com.qor.cipjava;

public class realseq extends jxobject_i {
    protected realseq(long ptr) {
        super(ptr);
    }

    public native int getarraysize();

    public native double get(int index);

    public native void set(int index, double value);

    public native void removerange(int from, int to);

    public native void insert(int index, double value);

    public native void insertseq(int index, realseq other);

    public static native realseq create();
}
