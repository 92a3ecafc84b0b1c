package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxenum;

/** The viewer enumeration EventType; a value without a literal reads as null. */
public final class EventType extends jxenum {
    public static final EventType qjZOM_EVENT_MOUSEPRESS = new EventType(0);
    public static final EventType qjZOM_EVENT_MOUSERELEASE = new EventType(1);
    public static final EventType qjZOM_EVENT_MOUSEMOVE = new EventType(2);
    public static final EventType qjZOM_EVENT_KEYDOWN = new EventType(3);
    public static final EventType qjZOM_EVENT_KEYUP = new EventType(4);

    private static final EventType[] VALUES = {qjZOM_EVENT_MOUSEPRESS, qjZOM_EVENT_MOUSERELEASE, qjZOM_EVENT_MOUSEMOVE, qjZOM_EVENT_KEYDOWN, qjZOM_EVENT_KEYUP};
    private final int value;

    private EventType(int value) {
        this.value = value;
    }

    @Override
    public int getValue() {
        return value;
    }

    public static EventType FromInt(int value) {
        return value >= 0 && value < VALUES.length ? VALUES[value] : null;
    }
}
