package com.qor.cipjava;

public class XTypeMismatch extends XException {
    protected XTypeMismatch(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native String getTypeName();

    public native Object getObject();
}
