package com.qor.cipjava;

public class XException extends jxthrowable {
    protected XException(long ptr) {
        super(ptr);
    }

    public native String getDescription();
}
