package com.qor.zom.Implementation;

import com.qor.cipjava.jxobject_i;

/** The peer of an object's name record. */
public class ObjNameDef {
    public static class ObjName extends jxobject_i {
        public ObjName(long ptr) {
            super(ptr);
        }

        public native String getobj_name();
        public native void setobj_name(String name);
    }
}
