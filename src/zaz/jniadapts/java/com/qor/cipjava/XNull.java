package com.qor.cipjava;

public class XNull extends XException {
    protected XNull(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();
}
