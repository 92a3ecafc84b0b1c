package com.qor.cipjava;

public class XExternFunc extends XException {
    protected XExternFunc(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native com.qor.Implementation.cipjava.XFunc getFunc();
}
