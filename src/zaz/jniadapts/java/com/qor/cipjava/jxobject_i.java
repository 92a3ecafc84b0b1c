package com.qor.cipjava;

/** Base of the peers of ordinary typed objects: ptr holds the native object. */
public class jxobject_i {
    public long ptr;

    protected jxobject_i(long ptr) {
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
