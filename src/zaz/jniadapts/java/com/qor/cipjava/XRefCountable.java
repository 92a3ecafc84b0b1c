package com.qor.cipjava;

public class XRefCountable extends XException {
    protected XRefCountable(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native Object getObject();
}
