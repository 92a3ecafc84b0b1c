package com.qor.cipjava;

public class XConnectionClosed extends XException {
    private static final long serialVersionUID = 1L;

    protected XConnectionClosed(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();
}
