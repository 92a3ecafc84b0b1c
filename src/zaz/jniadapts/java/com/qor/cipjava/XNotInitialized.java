package com.qor.cipjava;

public class XNotInitialized extends XException {
    protected XNotInitialized(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();
}
