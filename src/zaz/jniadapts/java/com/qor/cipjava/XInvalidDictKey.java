package com.qor.cipjava;

public class XInvalidDictKey extends XException {
    private static final long serialVersionUID = 1L;

    protected XInvalidDictKey(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native Object getObject();

    public native String getKey();
}
