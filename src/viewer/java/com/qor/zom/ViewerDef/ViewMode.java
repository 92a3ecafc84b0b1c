package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxenum;

/** The viewer enumeration ViewMode; a value without a literal reads as null. */
public final class ViewMode extends jxenum {
    public static final ViewMode qjZOM_VIEWMODE_ORTHOGRAPHIC = new ViewMode(0);
    public static final ViewMode qjZOM_VIEWMODE_PERSPECTIVE = new ViewMode(1);

    private static final ViewMode[] VALUES = {qjZOM_VIEWMODE_ORTHOGRAPHIC, qjZOM_VIEWMODE_PERSPECTIVE};
    private final int value;

    private ViewMode(int value) {
        this.value = value;
    }

    @Override
    public int getValue() {
        return value;
    }

    public static ViewMode FromInt(int value) {
        return value >= 0 && value < VALUES.length ? VALUES[value] : null;
    }
}
