package com.qor.cipjava;

public class XNotInitialized extends XException {
    private static final long serialVersionUID = 1L;

    protected XNotInitialized(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();
}
