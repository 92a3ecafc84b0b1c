package com.qor.cipjava;

public class XRefCountable extends XException {
    private static final long serialVersionUID = 1L;

    protected XRefCountable(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native Object getObject();
}
