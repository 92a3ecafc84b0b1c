package com.qor.cipjava;

public class XInvalidSeqIndex extends XException {
    protected XInvalidSeqIndex(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native Object getObject();

    public native int getIndex();
}
