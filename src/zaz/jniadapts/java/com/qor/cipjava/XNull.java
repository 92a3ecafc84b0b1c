package com.qor.cipjava;

public class XNull extends XException {
    private static final long serialVersionUID = 1L;

    protected XNull(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();
}
