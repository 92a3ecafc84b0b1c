package com.qor.cipjava;

public class XException extends jxthrowable {
    private static final long serialVersionUID = 1L;

    protected XException(long ptr) {
        super(ptr);
    }

    public native String getDescription();
}
