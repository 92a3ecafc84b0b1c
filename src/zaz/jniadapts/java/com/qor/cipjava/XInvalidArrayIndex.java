package com.qor.cipjava;

public class XInvalidArrayIndex extends XException {
    protected XInvalidArrayIndex(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native Object getObject();

    public native int getDimension();

    public native int getIndex();
}
