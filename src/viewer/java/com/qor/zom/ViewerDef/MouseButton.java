package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxenum;

/** The viewer enumeration MouseButton; a value without a literal reads as null. */
public final class MouseButton extends jxenum {
    public static final MouseButton qjZOM_NOMOUSEBUTTON = new MouseButton(0);
    public static final MouseButton qjZOM_MOUSEBUTTON1 = new MouseButton(1);
    public static final MouseButton qjZOM_MOUSEBUTTON2 = new MouseButton(2);
    public static final MouseButton qjZOM_MOUSEBUTTON3 = new MouseButton(3);

    private static final MouseButton[] VALUES = {qjZOM_NOMOUSEBUTTON, qjZOM_MOUSEBUTTON1, qjZOM_MOUSEBUTTON2, qjZOM_MOUSEBUTTON3};
    private final int value;

    private MouseButton(int value) {
        this.value = value;
    }

    @Override
    public int getValue() {
        return value;
    }

    public static MouseButton FromInt(int value) {
        return value >= 0 && value < VALUES.length ? VALUES[value] : null;
    }
}
