package com.qor.cipjava;

public class XInvalidDictIndex extends XException {
    protected XInvalidDictIndex(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native Object getObject();

    public native int getIndex();
}
