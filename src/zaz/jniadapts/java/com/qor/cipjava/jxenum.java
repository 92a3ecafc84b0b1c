package com.qor.cipjava;

/** Base of the Java enumerations of typed-object enumerations. */
public abstract class jxenum {
    public abstract int getValue();
}
