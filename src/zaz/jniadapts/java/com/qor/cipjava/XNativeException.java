package com.qor.cipjava;

public class XNativeException extends XException {
    protected XNativeException(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native String getStringRep();
}
