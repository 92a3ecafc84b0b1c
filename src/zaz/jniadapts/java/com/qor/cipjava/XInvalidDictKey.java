package com.qor.cipjava;

public class XInvalidDictKey extends XException {
    protected XInvalidDictKey(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native Object getObject();

    public native String getKey();
}
