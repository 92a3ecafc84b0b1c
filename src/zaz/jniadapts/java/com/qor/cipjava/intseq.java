package com.qor.cipjava;

public class intseq extends jxobject_i {
    protected intseq(long ptr) {
        super(ptr);
    }

    public native int getarraysize();

    public native int get(int index);

    public native void set(int index, int value);

    public native void removerange(int from, int to);

    public native void insert(int index, int value);

    public native void insertseq(int index, intseq other);

    public static native intseq create();
}
