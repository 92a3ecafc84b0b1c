package com.qor.cipjava;

public class XInvalidDictIndex extends XException {
    private static final long serialVersionUID = 1L;

    protected XInvalidDictIndex(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native Object getObject();

    public native int getIndex();
}
