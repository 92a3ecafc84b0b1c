package com.qor.cipjava;

public class XTypeMismatch extends XException {
    private static final long serialVersionUID = 1L;

    protected XTypeMismatch(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native String getTypeName();

    public native Object getObject();
}
