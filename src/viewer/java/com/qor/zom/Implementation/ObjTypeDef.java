package com.qor.zom.Implementation;

import com.qor.cipjava.jxobject_i;

/** The peer of an object's type record. */
public class ObjTypeDef {
    public static class ObjType extends jxobject_i {
        public ObjType(long ptr) {
            super(ptr);
        }

        public native int getobj_type();

        /** The record lives inside its object: it is not deleted on its own. */
        @Override
        public native void xdelete_impl();
    }
}
