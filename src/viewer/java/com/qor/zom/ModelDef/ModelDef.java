package com.qor.zom.ModelDef;

/** New models, and the end of all of them. */
public class ModelDef {
    public static native Model Model_Create(String name);
    public static native void Model_DeleteAllModels();
}
