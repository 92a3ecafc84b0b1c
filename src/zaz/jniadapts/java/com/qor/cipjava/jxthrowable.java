package com.qor.cipjava;

/** Base of the peers of typed-object exceptions: ptr holds the native exception. */
public class jxthrowable extends RuntimeException {
    public long ptr;

    protected jxthrowable(long ptr) {
        this.ptr = ptr;
    }

    public native String getZazTypeName();

    public native void xdelete_impl();

    public native void finalize_impl();

    @SuppressWarnings("deprecation")
    @Override
    protected void finalize() {
        finalize_impl();
    }
}
