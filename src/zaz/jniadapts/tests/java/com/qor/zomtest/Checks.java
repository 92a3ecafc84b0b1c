package com.qor.zomtest;

import java.util.Objects;

/**
 * The checks of the Java tests in a real VM (JniAdaptsTest, ViewerJavaTest):
 * counts of passed and failed checks, a "FAIL:" line for each failure, and
 * the "N passed, N failed" line the test runner reads. Compiled into each
 * test's jar.
 */
public final class Checks {
    public static int passed, failed;

    private Checks() {}

    public static void check(String name, boolean ok) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAIL: " + name);
        }
    }

    public static void eq(String name, Object want, Object got) {
        check(name + " (want " + want + ", got " + got + ")", Objects.equals(want, got));
    }

    public interface Body {
        void run() throws Throwable;
    }

    public static <T extends Throwable> T expect(String name, Class<T> type, Body body) {
        try {
            body.run();
            check(name + ": no " + type.getSimpleName() + " raised", false);
        } catch (Throwable t) {
            if (type.isInstance(t)) {
                passed++;
                return type.cast(t);
            }
            check(name + ": raised " + t + " instead of " + type.getSimpleName(), false);
        }
        return null;
    }

    public static void noThrow(String name, Body body) {
        try {
            body.run();
            passed++;
        } catch (Throwable t) {
            check(name + ": raised " + t, false);
        }
    }

    /** Prints the counts; a failure ends the VM with status 1. */
    public static void report() {
        System.out.println(passed + " passed, " + failed + " failed");
        if (failed > 0) System.exit(1);
    }
}
