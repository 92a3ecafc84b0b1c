package com.qor.cipjava;

public class XExternFunc extends XException {
    private static final long serialVersionUID = 1L;

    protected XExternFunc(long ptr) {
        super(ptr);
    }

    @Override
    public native String getDescription();

    public native com.qor.Implementation.cipjava.XFunc getFunc();
}
