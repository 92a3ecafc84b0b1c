package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxenum;

/** The viewer enumeration RenderStyle; a value without a literal reads as null. */
public final class RenderStyle extends jxenum {
    public static final RenderStyle qjZOM_RENDERSTYLE_WIREFRAME = new RenderStyle(0);
    public static final RenderStyle qjZOM_RENDERSTYLE_HIDDENLINE = new RenderStyle(1);
    public static final RenderStyle qjZOM_RENDERSTYLE_NOHIDDENLINE = new RenderStyle(2);
    public static final RenderStyle qjZOM_RENDERSTYLE_SHADE = new RenderStyle(3);

    private static final RenderStyle[] VALUES = {qjZOM_RENDERSTYLE_WIREFRAME, qjZOM_RENDERSTYLE_HIDDENLINE, qjZOM_RENDERSTYLE_NOHIDDENLINE, qjZOM_RENDERSTYLE_SHADE};
    private final int value;

    private RenderStyle(int value) {
        this.value = value;
    }

    @Override
    public int getValue() {
        return value;
    }

    public static RenderStyle FromInt(int value) {
        return value >= 0 && value < VALUES.length ? VALUES[value] : null;
    }
}
