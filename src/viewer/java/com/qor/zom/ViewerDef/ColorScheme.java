package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxenum;

/** The viewer enumeration ColorScheme; a value without a literal reads as null. */
public final class ColorScheme extends jxenum {
    public static final ColorScheme qjZOM_COLORSCHEME_GLIMMERFALL = new ColorScheme(0);
    public static final ColorScheme qjZOM_COLORSCHEME_PRE_GLIMMERFALL = new ColorScheme(1);

    private static final ColorScheme[] VALUES = {qjZOM_COLORSCHEME_GLIMMERFALL, qjZOM_COLORSCHEME_PRE_GLIMMERFALL};
    private final int value;

    private ColorScheme(int value) {
        this.value = value;
    }

    @Override
    public int getValue() {
        return value;
    }

    public static ColorScheme FromInt(int value) {
        return value >= 0 && value < VALUES.length ? VALUES[value] : null;
    }
}
