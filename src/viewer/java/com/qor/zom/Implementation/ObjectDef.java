package com.qor.zom.Implementation;

import com.qor.cipjava.jxobject_i;

/** The peer of an object with its type and name records. */
public class ObjectDef {
    public static class Object extends jxobject_i {
        public Object(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native ObjTypeDef.ObjType getObjType();
        public native ObjNameDef.ObjName getObjName();
    }
}
