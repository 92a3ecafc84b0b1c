package com.qor.zom.Implementation;

import com.qor.cipjava.jxobject_i;

/** The peer of an object's type record. */
public class ObjTypeDef {
    public static class ObjType extends jxobject_i {
        public ObjType(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native int getobj_type();

        /** The record lives inside its object: it is not deleted on its own. */
        @Override
        public native void xdelete_impl();
    }
}
