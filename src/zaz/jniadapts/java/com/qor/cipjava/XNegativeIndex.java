package com.qor.cipjava;

public class XNegativeIndex extends XException {
    protected XNegativeIndex(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native int getIndex();
}
