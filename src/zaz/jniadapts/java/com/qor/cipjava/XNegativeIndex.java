package com.qor.cipjava;

public class XNegativeIndex extends XException {
    private static final long serialVersionUID = 1L;

    protected XNegativeIndex(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native int getIndex();
}
