package com.qor.cipjava;

public class XConnectionClosed extends XException {
    protected XConnectionClosed(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();
}
