package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxenum;

/** The viewer enumeration NavigationMode; a value without a literal reads as null. */
public final class NavigationMode extends jxenum {
    public static final NavigationMode qjZOM_NAVIGATIONMODE_SPIN = new NavigationMode(0);
    public static final NavigationMode qjZOM_NAVIGATIONMODE_FLYTHROUGH = new NavigationMode(1);

    private static final NavigationMode[] VALUES = {qjZOM_NAVIGATIONMODE_SPIN, qjZOM_NAVIGATIONMODE_FLYTHROUGH};
    private final int value;

    private NavigationMode(int value) {
        this.value = value;
    }

    @Override
    public int getValue() {
        return value;
    }

    public static NavigationMode FromInt(int value) {
        return value >= 0 && value < VALUES.length ? VALUES[value] : null;
    }
}
