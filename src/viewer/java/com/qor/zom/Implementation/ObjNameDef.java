package com.qor.zom.Implementation;

import com.qor.cipjava.jxobject_i;

/** The peer of an object's name record. */
public class ObjNameDef {
    public static class ObjName extends jxobject_i {
        public ObjName(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native String getobj_name();

        /** The record lives inside its object: it is not deleted on its own. */
        @Override
        public native void xdelete_impl();
        public native void setobj_name(String name);
    }
}
