package com.qor.cipjava;

public class XNativeException extends XException {
    private static final long serialVersionUID = 1L;

    protected XNativeException(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native String getStringRep();
}
