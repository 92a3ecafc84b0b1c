package com.qor.cipjava;

public class XInvalidArrayIndex extends XException {
    private static final long serialVersionUID = 1L;

    protected XInvalidArrayIndex(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native Object getObject();

    public native int getDimension();

    public native int getIndex();
}
