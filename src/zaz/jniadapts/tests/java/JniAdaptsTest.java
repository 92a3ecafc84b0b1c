import com.qor.cipjava.XException;
import com.qor.cipjava.XInvalidArrayIndex;
import com.qor.cipjava.XInvalidDictIndex;
import com.qor.cipjava.XInvalidDictKey;
import com.qor.cipjava.XInvalidSeqIndex;
import com.qor.cipjava.XNativeException;
import com.qor.cipjava.XNegativeIndex;
import com.qor.cipjava.XNotInitialized;
import com.qor.cipjava.XNull;
import com.qor.cipjava.XRefCountable;
import com.qor.cipjava.XTypeMismatch;
import com.qor.cipjava.booleandict;
import com.qor.cipjava.booleanseq;
import com.qor.cipjava.initadapt;
import com.qor.cipjava.intdict;
import com.qor.cipjava.intseq;
import com.qor.cipjava.jxenum;
import com.qor.cipjava.jxobject_i;
import com.qor.cipjava.jxthrowable;
import com.qor.cipjava.realdict;
import com.qor.cipjava.realseq;
import com.qor.cipjava.stringdict;
import com.qor.cipjava.stringseq;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;

import static com.qor.zomtest.Checks.*;

/**
 * The Java natives of the typed-object wrappers in a real VM, against libzom.
 * Prints "N passed, N failed". With the argument "noenum" (the class path
 * then lacks com.qor.cipjava.jxenum) only the class-cache failure runs.
 */
public class JniAdaptsTest {
    // ---- test-only natives (libzomjnitest) ----
    static native void testInit();
    static native void raise(String type, int objectKind, Object peer, int a, int b, String text);
    static native void throwStandard(int which, String text);
    static native XException makeUncounted(String description);
    static native int enumValue(Object value, int defaultValue);
    static native Object box(int which, int i, double d);
    static native Object wrapColor(int value);
    static native Object throwableToNative(Throwable t);
    static native String roundTrip(String s, boolean marking);
    static native boolean callbackFromNewThread(Callback callback, boolean join);

    static final int INT_NULL = 0x80000000;
    static final int INT_UNSET = 0x80000001;
    static final long UNSET = 22;

    // ---- one view over the four sequence kinds ----
    abstract static class Seq {
        final String kind;
        final Object[] values;  // a, b, c, d, e, f
        final Object growth;    // what growth elements read as

        Seq(String kind, Object growth, Object... values) {
            this.kind = kind;
            this.growth = growth;
            this.values = values;
        }

        abstract jxobject_i create();
        abstract int size(jxobject_i s);
        abstract Object get(jxobject_i s, int i);
        abstract void set(jxobject_i s, int i, Object v);
        abstract void insert(jxobject_i s, int i, Object v);
        abstract void insertseq(jxobject_i s, int i, jxobject_i other);
        abstract void removerange(jxobject_i s, int from, int to);
        // A peer of this kind's class holding the given handle (owns nothing).
        abstract jxobject_i forged(long handle);

        jxobject_i of(int... picks) {
            jxobject_i s = create();
            for (int p : picks) insert(s, size(s), values[p]);
            return s;
        }

        List<Object> contents(jxobject_i s) {
            List<Object> r = new ArrayList<>();
            for (int i = 0; i < size(s); i++) r.add(get(s, i));
            return r;
        }

        List<Object> expected(int... picks) {
            List<Object> r = new ArrayList<>();
            for (int p : picks) r.add(p < 0 ? growth : values[p]);
            return r;
        }
    }

    static final Seq[] SEQS = {
        new Seq("boolseq", false, true, false, true, true, false, true) {
            jxobject_i create() { return booleanseq.create(); }
            int size(jxobject_i s) { return ((booleanseq) s).getarraysize(); }
            Object get(jxobject_i s, int i) { return ((booleanseq) s).get(i); }
            void set(jxobject_i s, int i, Object v) { ((booleanseq) s).set(i, (Boolean) v); }
            void insert(jxobject_i s, int i, Object v) { ((booleanseq) s).insert(i, (Boolean) v); }
            void insertseq(jxobject_i s, int i, jxobject_i o) { ((booleanseq) s).insertseq(i, (booleanseq) o); }
            void removerange(jxobject_i s, int f, int t) { ((booleanseq) s).removerange(f, t); }
            jxobject_i forged(long h) { return new com.qor.Implementation.cipjava.booleanseq(h); }
        },
        new Seq("intseq", 0, 1, Integer.MIN_VALUE, 3, INT_UNSET, Integer.MAX_VALUE, -6) {
            jxobject_i create() { return intseq.create(); }
            int size(jxobject_i s) { return ((intseq) s).getarraysize(); }
            Object get(jxobject_i s, int i) { return ((intseq) s).get(i); }
            void set(jxobject_i s, int i, Object v) { ((intseq) s).set(i, (Integer) v); }
            void insert(jxobject_i s, int i, Object v) { ((intseq) s).insert(i, (Integer) v); }
            void insertseq(jxobject_i s, int i, jxobject_i o) { ((intseq) s).insertseq(i, (intseq) o); }
            void removerange(jxobject_i s, int f, int t) { ((intseq) s).removerange(f, t); }
            jxobject_i forged(long h) { return new com.qor.Implementation.cipjava.intseq(h); }
        },
        new Seq("realseq", 0.0, 1.5, -2.25, 1e126, Double.NaN, Double.MAX_VALUE, -0.5) {
            jxobject_i create() { return realseq.create(); }
            int size(jxobject_i s) { return ((realseq) s).getarraysize(); }
            Object get(jxobject_i s, int i) { return ((realseq) s).get(i); }
            void set(jxobject_i s, int i, Object v) { ((realseq) s).set(i, (Double) v); }
            void insert(jxobject_i s, int i, Object v) { ((realseq) s).insert(i, (Double) v); }
            void insertseq(jxobject_i s, int i, jxobject_i o) { ((realseq) s).insertseq(i, (realseq) o); }
            void removerange(jxobject_i s, int f, int t) { ((realseq) s).removerange(f, t); }
            jxobject_i forged(long h) { return new com.qor.Implementation.cipjava.realseq(h); }
        },
        new Seq("stringseq", null, "a", "", null, "d", "e\u00e9", "f") {
            jxobject_i create() { return stringseq.create(); }
            int size(jxobject_i s) { return ((stringseq) s).getarraysize(); }
            Object get(jxobject_i s, int i) { return ((stringseq) s).get(i); }
            void set(jxobject_i s, int i, Object v) { ((stringseq) s).set(i, (String) v); }
            void insert(jxobject_i s, int i, Object v) { ((stringseq) s).insert(i, (String) v); }
            void insertseq(jxobject_i s, int i, jxobject_i o) { ((stringseq) s).insertseq(i, (stringseq) o); }
            void removerange(jxobject_i s, int f, int t) { ((stringseq) s).removerange(f, t); }
            jxobject_i forged(long h) { return new com.qor.Implementation.cipjava.stringseq(h); }
        },
    };

    static final int[] ABCDEF = {0, 1, 2, 3, 4, 5};

    static void sequences() {
        for (Seq k : SEQS) {
            String n = k.kind + ": ";
            jxobject_i empty = k.create();
            eq(n + "new size", 0, k.size(empty));
            eq(n + "type name", k.kind, empty.getZazTypeName());
            XInvalidSeqIndex range = expect(n + "get(0) of new", XInvalidSeqIndex.class, () -> k.get(empty, 0));
            if (range != null) {
                eq(n + "get(0) index", 0, range.getIndex());
                jxobject_i same = (jxobject_i) range.getObject();
                eq(n + "get(0) object is the sequence", empty.ptr, same.ptr);
                eq(n + "description", "Sequence index is out of range", range.getDescription());
            }
            XNegativeIndex neg = expect(n + "get(-1)", XNegativeIndex.class, () -> k.get(empty, -1));
            if (neg != null) eq(n + "get(-1) index", -1, neg.getIndex());

            // Contents, element by element, including the null marks of
            // tagged values, which are plain values here.
            jxobject_i s = k.of(ABCDEF);
            eq(n + "values unchanged", k.expected(ABCDEF), k.contents(s));
            XInvalidSeqIndex past = expect(n + "get(size)", XInvalidSeqIndex.class, () -> k.get(s, 6));
            if (past != null) eq(n + "get(size) index", 6, past.getIndex());

            // removerange in both orders, empty, past the end, and refused.
            Object[][] removals = {
                {2, 5, new int[] {0, 1, 5}}, {5, 2, new int[] {0, 1, 5}}, {3, 3, ABCDEF},
                {1, 1000, new int[] {0}}, {7, 9, ABCDEF}, {0, 6, new int[] {}},
            };
            for (Object[] r : removals) {
                jxobject_i t = k.of(ABCDEF);
                k.removerange(t, (Integer) r[0], (Integer) r[1]);
                eq(n + "removerange(" + r[0] + ", " + r[1] + ")", k.expected((int[]) r[2]), k.contents(t));
            }
            int[][] refusedRanges = {{-1, 2, -1}, {2, -3, -3}, {-4, -5, -4}};
            for (int[] r : refusedRanges) {
                jxobject_i t = k.of(ABCDEF);
                XNegativeIndex e = expect(n + "removerange(" + r[0] + ", " + r[1] + ")", XNegativeIndex.class,
                        () -> k.removerange(t, r[0], r[1]));
                if (e != null) eq(n + "removerange negative index", r[2], e.getIndex());
                eq(n + "refused removerange changes nothing", k.expected(ABCDEF), k.contents(t));
            }

            // set and insert, within, at and past the end.
            jxobject_i g = k.of(0, 1, 2);
            k.set(g, 3, k.values[3]);
            eq(n + "set(size) appends", k.expected(0, 1, 2, 3), k.contents(g));
            k.set(g, 6, k.values[5]);
            eq(n + "set past the end grows", k.expected(0, 1, 2, 3, -1, -1, 5), k.contents(g));
            k.set(g, 1, k.values[4]);
            eq(n + "set within", k.expected(0, 4, 2, 3, -1, -1, 5), k.contents(g));
            jxobject_i h = k.create();
            k.insert(h, 0, k.values[1]);
            k.insert(h, 1, k.values[2]);
            k.insert(h, 0, k.values[0]);
            eq(n + "insert at front and end", k.expected(0, 1, 2), k.contents(h));
            k.insert(h, 5, k.values[3]);
            eq(n + "insert past the end grows", k.expected(0, 1, 2, -1, -1, 3), k.contents(h));
            expect(n + "set(-1)", XNegativeIndex.class, () -> k.set(h, -1, k.values[0]));
            expect(n + "insert(-1)", XNegativeIndex.class, () -> k.insert(h, -1, k.values[0]));

            // Growth that the storage cannot hold is refused before any change.
            int[] huge = {Integer.MAX_VALUE, Integer.MAX_VALUE - 1, 1 << 30};
            for (int i : huge) {
                if (k.kind.equals("boolseq") && i != Integer.MAX_VALUE) continue;  // a real growth of 1 or 2 GB
                XInvalidSeqIndex e = expect(n + "set(" + i + ")", XInvalidSeqIndex.class,
                        () -> k.set(h, i, k.values[0]));
                if (e != null) eq(n + "set huge index", i, e.getIndex());
                expect(n + "insert(" + i + ")", XInvalidSeqIndex.class, () -> k.insert(h, i, k.values[0]));
                expect(n + "insertseq(" + i + ")", XInvalidSeqIndex.class,
                        () -> k.insertseq(h, i, k.of(0)));
                eq(n + "refused growth changes nothing", k.expected(0, 1, 2, -1, -1, 3), k.contents(h));
            }

            // insertseq: within, past the end, empty, itself, other kinds, null.
            jxobject_i u = k.of(0, 1, 2);
            k.insertseq(u, 1, k.of(3, 4));
            eq(n + "insertseq within", k.expected(0, 3, 4, 1, 2), k.contents(u));
            jxobject_i other = k.of(5);
            k.insertseq(u, 7, other);
            eq(n + "insertseq past the end", k.expected(0, 3, 4, 1, 2, -1, -1, 5), k.contents(u));
            eq(n + "insertseq leaves other", k.expected(5), k.contents(other));
            jxobject_i v = k.of(0, 1);
            k.insertseq(v, 2, k.create());
            k.insertseq(v, 0, k.create());
            eq(n + "insertseq of empty within", k.expected(0, 1), k.contents(v));
            jxobject_i w = k.create();
            k.insertseq(w, 2, k.create());
            eq(n + "insertseq of empty past the end", k.expected(-1, -1), k.contents(w));
            jxobject_i self = k.of(0, 1, 2);
            k.insertseq(self, 1, self);
            eq(n + "insertseq into itself", k.expected(0, 0, 1, 2, 1, 2), k.contents(self));
            expect(n + "insertseq(-1)", XNegativeIndex.class, () -> k.insertseq(self, -1, k.of(0)));
            expect(n + "insertseq of null", XNotInitialized.class, () -> k.insertseq(self, 0, null));
            for (Seq o : SEQS) {
                if (o == k) continue;
                jxobject_i foreign = o.of(0);
                jxobject_i forgedPeer = k.forged(foreign.ptr);
                XTypeMismatch tm = expect(n + "insertseq of a " + o.kind, XTypeMismatch.class,
                        () -> k.insertseq(self, 0, forgedPeer));
                forgedPeer.ptr = 0;
                if (tm != null) {
                    eq(n + "mismatch names the kind", k.kind, tm.getTypeName());
                    eq(n + "mismatch object", foreign.ptr, ((jxobject_i) tm.getObject()).ptr);
                    eq(n + "mismatch description", "Object type mismatch.", tm.getDescription());
                }
                eq(n + "mismatch changes nothing", k.expected(0, 0, 1, 2, 1, 2), k.contents(self));
            }

            // Peers without an object, and of another kind, fail in order.
            long[] dead = {0, UNSET};
            for (long handle : dead) {
                jxobject_i p = k.forged(handle);
                expect(n + "size of handle " + handle, XNotInitialized.class, () -> k.size(p));
                noThrow(n + "finalize_impl of handle " + handle, p::finalize_impl);
                expect(n + "xdelete_impl of handle " + handle, XNotInitialized.class, p::xdelete_impl);
            }

            // Two peers of one sequence; each owns its reference.
            jxobject_i first = k.of(0, 1);
            XInvalidSeqIndex e2 = expect(n + "second peer", XInvalidSeqIndex.class, () -> k.get(first, 9));
            if (e2 != null) {
                jxobject_i second = (jxobject_i) e2.getObject();
                check(n + "second peer is another object", second != first);
                k.set(second, 0, k.values[2]);
                eq(n + "peers share the sequence", k.expected(2, 1), k.contents(first));
                first.finalize_impl();
                eq(n + "finalized peer is unset", UNSET, first.ptr);
                eq(n + "sequence lives on", k.expected(2, 1), k.contents(second));
                expect(n + "finalized peer refuses", XNotInitialized.class, () -> k.size(first));
                noThrow(n + "finalize_impl twice", first::finalize_impl);
            }
            XRefCountable rc = expect(n + "xdelete_impl of a counted sequence", XRefCountable.class, s::xdelete_impl);
            if (rc != null) eq(n + "xdelete_impl object", s.ptr, ((jxobject_i) rc.getObject()).ptr);
            eq(n + "counted sequence alive", k.expected(ABCDEF), k.contents(s));
        }
    }

    // ---- one view over the four dictionary kinds ----
    abstract static class Dict {
        final String kind;
        final Object x, y;

        Dict(String kind, Object x, Object y) {
            this.kind = kind;
            this.x = x;
            this.y = y;
        }

        abstract jxobject_i create();
        abstract int slots(jxobject_i d);
        abstract boolean contains(jxobject_i d, String k);
        abstract Object find(jxobject_i d, String k);
        abstract void set(jxobject_i d, String k, Object v);
        abstract void setbyindex(jxobject_i d, int i, Object v);
        abstract void remove(jxobject_i d, String k);
        abstract void removebyindex(jxobject_i d, int i);
        abstract Object getbyindex(jxobject_i d, int i);
        abstract String getkeybyindex(jxobject_i d, int i);

        // The slots that hold a key.
        List<Integer> occupied(jxobject_i d) {
            List<Integer> r = new ArrayList<>();
            for (int i = 0; i < slots(d); i++) {
                try {
                    getkeybyindex(d, i);
                    r.add(i);
                } catch (XInvalidDictIndex e) {
                    // empty or deleted
                }
            }
            return r;
        }
    }

    static final Dict[] DICTS = {
        new Dict("booldict", true, false) {
            jxobject_i create() { return booleandict.create(); }
            int slots(jxobject_i d) { return ((booleandict) d).getmapsize(); }
            boolean contains(jxobject_i d, String k) { return ((booleandict) d).contains(k); }
            Object find(jxobject_i d, String k) { return ((booleandict) d).find(k); }
            void set(jxobject_i d, String k, Object v) { ((booleandict) d).set(k, (Boolean) v); }
            void setbyindex(jxobject_i d, int i, Object v) { ((booleandict) d).setbyindex(i, (Boolean) v); }
            void remove(jxobject_i d, String k) { ((booleandict) d).remove(k); }
            void removebyindex(jxobject_i d, int i) { ((booleandict) d).removebyindex(i); }
            Object getbyindex(jxobject_i d, int i) { return ((booleandict) d).getbyindex(i); }
            String getkeybyindex(jxobject_i d, int i) { return ((booleandict) d).getkeybyindex(i); }
        },
        new Dict("intdict", Integer.MIN_VALUE, 7) {
            jxobject_i create() { return intdict.create(); }
            int slots(jxobject_i d) { return ((intdict) d).getmapsize(); }
            boolean contains(jxobject_i d, String k) { return ((intdict) d).contains(k); }
            Object find(jxobject_i d, String k) { return ((intdict) d).find(k); }
            void set(jxobject_i d, String k, Object v) { ((intdict) d).set(k, (Integer) v); }
            void setbyindex(jxobject_i d, int i, Object v) { ((intdict) d).setbyindex(i, (Integer) v); }
            void remove(jxobject_i d, String k) { ((intdict) d).remove(k); }
            void removebyindex(jxobject_i d, int i) { ((intdict) d).removebyindex(i); }
            Object getbyindex(jxobject_i d, int i) { return ((intdict) d).getbyindex(i); }
            String getkeybyindex(jxobject_i d, int i) { return ((intdict) d).getkeybyindex(i); }
        },
        new Dict("realdict", -1.5, 1e126) {
            jxobject_i create() { return realdict.create(); }
            int slots(jxobject_i d) { return ((realdict) d).getmapsize(); }
            boolean contains(jxobject_i d, String k) { return ((realdict) d).contains(k); }
            Object find(jxobject_i d, String k) { return ((realdict) d).find(k); }
            void set(jxobject_i d, String k, Object v) { ((realdict) d).set(k, (Double) v); }
            void setbyindex(jxobject_i d, int i, Object v) { ((realdict) d).setbyindex(i, (Double) v); }
            void remove(jxobject_i d, String k) { ((realdict) d).remove(k); }
            void removebyindex(jxobject_i d, int i) { ((realdict) d).removebyindex(i); }
            Object getbyindex(jxobject_i d, int i) { return ((realdict) d).getbyindex(i); }
            String getkeybyindex(jxobject_i d, int i) { return ((realdict) d).getkeybyindex(i); }
        },
        new Dict("stringdict", "x\u00e9", null) {
            jxobject_i create() { return stringdict.create(); }
            int slots(jxobject_i d) { return ((stringdict) d).getmapsize(); }
            boolean contains(jxobject_i d, String k) { return ((stringdict) d).contains(k); }
            Object find(jxobject_i d, String k) { return ((stringdict) d).find(k); }
            void set(jxobject_i d, String k, Object v) { ((stringdict) d).set(k, (String) v); }
            void setbyindex(jxobject_i d, int i, Object v) { ((stringdict) d).setbyindex(i, (String) v); }
            void remove(jxobject_i d, String k) { ((stringdict) d).remove(k); }
            void removebyindex(jxobject_i d, int i) { ((stringdict) d).removebyindex(i); }
            Object getbyindex(jxobject_i d, int i) { return ((stringdict) d).getbyindex(i); }
            String getkeybyindex(jxobject_i d, int i) { return ((stringdict) d).getkeybyindex(i); }
        },
    };

    static void dictionaries() {
        for (Dict k : DICTS) {
            String n = k.kind + ": ";
            jxobject_i d = k.create();
            eq(n + "type name", k.kind, d.getZazTypeName());
            eq(n + "new slots", 0, k.slots(d));
            check(n + "new contains", !k.contains(d, "k"));
            XInvalidDictKey missing = expect(n + "find in new", XInvalidDictKey.class, () -> k.find(d, "k"));
            if (missing != null) {
                eq(n + "missing key", "k", missing.getKey());
                eq(n + "missing object", d.ptr, ((jxobject_i) missing.getObject()).ptr);
                eq(n + "missing description", "Dictionary key is not found", missing.getDescription());
            }
            Body[] byIndex = {
                () -> k.getbyindex(d, 0), () -> k.getkeybyindex(d, 0), () -> k.setbyindex(d, 0, k.x),
                () -> k.removebyindex(d, 0),
            };
            for (Body b : byIndex) {
                XInvalidDictIndex e = expect(n + "by index in new", XInvalidDictIndex.class, b);
                if (e != null) eq(n + "by index in new: index", 0, e.getIndex());
            }

            k.set(d, "k", k.x);
            eq(n + "first key gives 32 slots", 32, k.slots(d));
            List<Integer> at = k.occupied(d);
            eq(n + "one occupied slot", 1, at.size());
            int slot = at.isEmpty() ? 0 : at.get(0);
            eq(n + "key by index", "k", k.getkeybyindex(d, slot));
            eq(n + "value by index", k.x, k.getbyindex(d, slot));
            XInvalidDictIndex emptySlot = expect(n + "empty slot", XInvalidDictIndex.class,
                    () -> k.getbyindex(d, (slot + 1) % 32));
            if (emptySlot != null) eq(n + "empty slot index", (slot + 1) % 32, emptySlot.getIndex());
            k.set(d, "k", k.y);
            eq(n + "set again", k.y, k.find(d, "k"));
            eq(n + "set again keeps the slot", at, k.occupied(d));
            k.setbyindex(d, slot, k.x);
            eq(n + "setbyindex", k.x, k.find(d, "k"));
            int free = (slot + 1) % 32;
            noThrow(n + "setbyindex of an empty slot", () -> k.setbyindex(d, free, k.y));
            noThrow(n + "remove of an absent key", () -> k.remove(d, "absent"));
            noThrow(n + "removebyindex of an empty slot", () -> k.removebyindex(d, free));
            eq(n + "nothing added", at, k.occupied(d));
            Body[] negative = {
                () -> k.getbyindex(d, -1), () -> k.getkeybyindex(d, -1), () -> k.setbyindex(d, -1, k.x),
                () -> k.removebyindex(d, -1),
            };
            for (Body b : negative) {
                XNegativeIndex e = expect(n + "by index -1", XNegativeIndex.class, b);
                if (e != null) eq(n + "by index -1: index", -1, e.getIndex());
            }
            XInvalidDictIndex beyond = expect(n + "removebyindex(32)", XInvalidDictIndex.class,
                    () -> k.removebyindex(d, 32));
            if (beyond != null) eq(n + "removebyindex(32) index", 32, beyond.getIndex());

            // A null key is refused before the table is touched.
            Body[] nullKey = {
                () -> k.set(d, null, k.x), () -> k.find(d, null), () -> k.contains(d, null), () -> k.remove(d, null),
            };
            for (Body b : nullKey) expect(n + "null key", XNull.class, b);
            eq(n + "null key changes nothing", at, k.occupied(d));
            k.set(d, "", k.y);
            eq(n + "the empty key", k.y, k.find(d, ""));
            k.remove(d, "");
            check(n + "the empty key removed", !k.contains(d, ""));

            // Growth and shrinking of the slot table.
            jxobject_i g = k.create();
            for (int i = 0; i < 30; i++) k.set(g, "key" + i, k.x);
            eq(n + "30 keys in 32 slots", 32, k.slots(g));
            k.set(g, "key7", k.y);
            eq(n + "a new value for a present key", 32, k.slots(g));
            k.set(g, "key30", k.y);
            eq(n + "the 31st key doubles", 64, k.slots(g));
            eq(n + "31 keys", 31, k.occupied(g).size());
            eq(n + "values survive the doubling", k.y, k.find(g, "key7"));
            for (int i = 30; i >= 23; i--) k.remove(g, "key" + i);
            eq(n + "23 keys keep 64 slots", 64, k.slots(g));
            k.remove(g, "key22");
            eq(n + "22 keys halve to 32 slots", 32, k.slots(g));
            eq(n + "values survive the halving", k.y, k.find(g, "key7"));
            for (int i = 0; i < 22; i++) k.removebyindex(g, k.occupied(g).get(0));
            eq(n + "all removed: 32 slots", 32, k.slots(g));
            eq(n + "all removed: none occupied", 0, k.occupied(g).size());

            XRefCountable rc = expect(n + "xdelete_impl of a counted dictionary", XRefCountable.class, d::xdelete_impl);
            if (rc != null) eq(n + "counted dictionary alive", k.x, k.find(d, "k"));
        }
        stringdict s = stringdict.create();
        s.set("n", null);
        check("stringdict: a null value is present", s.contains("n"));
        eq("stringdict: a null value", null, s.find("n"));
        booleandict b = booleandict.create();
        b.set("t", true);
        b.set("f", false);
        eq("booldict: true", true, b.find("t"));
        eq("booldict: false", false, b.find("f"));
    }

    // ---- exceptions ----
    static void exceptions() {
        intseq seq = intseq.create();
        seq.insert(0, 41);
        Object[][] objects = {{0, null}, {1, 5}, {1, INT_NULL}, {2, seq}, {3, "text"}};
        String[] withObject = {"XTypeMismatch", "XInvalidArrayIndex", "XInvalidSeqIndex", "XInvalidDictIndex",
                               "XInvalidDictKey", "XRefCountable"};
        for (String type : withObject) {
            for (Object[] o : objects) {
                int kind = (Integer) o[0];
                int a = kind == 1 ? (Integer) o[1] : 0;
                String n = type + " with object " + o[1] + ": ";
                XException e = expect(n + "raised", XException.class,
                        () -> raise(type, kind, kind == 2 ? seq : null, a, 0, "text"));
                if (e == null) continue;
                eq(n + "class", "com.qor.Implementation.cipjava$" + type, e.getClass().getName());
                eq(n + "type name", "ciplib::" + type, e.getZazTypeName());
                eq(n + "description", "description of " + type, e.getDescription());
                Object got = objectOf(e);
                if (kind == 1 && a == INT_NULL) {
                    eq(n + "int null mark reads as null", null, got);
                } else if (kind == 2) {
                    check(n + "a peer", got instanceof intseq);
                    if (got instanceof intseq) {
                        eq(n + "peer of the sequence", seq.ptr, ((intseq) got).ptr);
                        eq(n + "peer sees the element", 41, ((intseq) got).get(0));
                    }
                } else {
                    eq(n + "object", o[1], got);
                }
            }
        }
        int[] indexes = {0, -1, 17, INT_NULL, INT_UNSET, Integer.MAX_VALUE};
        for (int i : indexes) {
            XInvalidArrayIndex ai = expect("XInvalidArrayIndex " + i, XInvalidArrayIndex.class,
                    () -> raise("XInvalidArrayIndex", 0, null, i, i, ""));
            if (ai != null) {
                eq("XInvalidArrayIndex dimension", i, ai.getDimension());
                eq("XInvalidArrayIndex index", i, ai.getIndex());
            }
            XInvalidSeqIndex si = expect("XInvalidSeqIndex " + i, XInvalidSeqIndex.class,
                    () -> raise("XInvalidSeqIndex", 0, null, 0, i, ""));
            if (si != null) eq("XInvalidSeqIndex index", i, si.getIndex());
            XInvalidDictIndex di = expect("XInvalidDictIndex " + i, XInvalidDictIndex.class,
                    () -> raise("XInvalidDictIndex", 0, null, 0, i, ""));
            if (di != null) eq("XInvalidDictIndex index", i, di.getIndex());
            XNegativeIndex ni = expect("XNegativeIndex " + i, XNegativeIndex.class,
                    () -> raise("XNegativeIndex", 0, null, 0, i, ""));
            if (ni != null) eq("XNegativeIndex index", i, ni.getIndex());
        }
        XTypeMismatch tm = expect("XTypeMismatch", XTypeMismatch.class, () -> raise("XTypeMismatch", 0, null, 0, 0, "T::N"));
        if (tm != null) eq("XTypeMismatch type name", "T::N", tm.getTypeName());
        XInvalidDictKey dk = expect("XInvalidDictKey", XInvalidDictKey.class,
                () -> raise("XInvalidDictKey", 0, null, 0, 0, "key\u00e9"));
        if (dk != null) eq("XInvalidDictKey key", "key\u00e9", dk.getKey());
        XNativeException ne = expect("XNativeException", XNativeException.class,
                () -> raise("XNativeException", 0, null, 0, 0, "rep"));
        if (ne != null) eq("XNativeException string", "rep", ne.getStringRep());
        String[] plain = {"XException", "XNull", "XNotInitialized", "XConnectionClosed"};
        for (String type : plain) {
            XException e = expect(type, XException.class, () -> raise(type, 0, null, 0, 0, ""));
            if (e != null) {
                eq(type + " class", "com.qor.Implementation.cipjava$" + type, e.getClass().getName());
                eq(type + " description", "description of " + type, e.getDescription());
            }
        }
        com.qor.cipjava.XExternFunc ef = expect("XExternFunc", com.qor.cipjava.XExternFunc.class,
                () -> raise("XExternFunc", 0, null, 0, 0, "fn"));
        if (ef != null) {
            eq("XExternFunc description", "description of XExternFunc", ef.getDescription());
            com.qor.Implementation.cipjava.XFunc f = ef.getFunc();
            eq("XFunc name", "fn", f == null ? null : f.getName());
            jxobject_i args = f == null ? null : f.getArgs();
            eq("XFunc args", "ciplib::XArgs", args == null ? null : args.getZazTypeName());
        }
        XException base = expect("a type without its own peer class", XException.class,
                () -> raise("cipjava::XTimeout", 0, null, 0, 0, "op"));
        if (base != null) {
            eq("base peer class", "com.qor.Implementation.cipjava$XException", base.getClass().getName());
            eq("base peer type name", "cipjava::XTimeout", base.getZazTypeName());
        }

        // The wrong kind of peer is a type mismatch; no object is unset.
        XNativeException wrong = new com.qor.Implementation.cipjava.XNativeException(ne == null ? 0 : ne.ptr);
        XTypeMismatch wm = expect("an exception native on another type", XTypeMismatch.class, () -> {
            XNegativeIndex forged = new com.qor.Implementation.cipjava.XNegativeIndex(wrong.ptr);
            try {
                forged.getIndex();
            } finally {
                forged.ptr = 0;
            }
        });
        wrong.ptr = 0;
        if (wm != null) eq("mismatch type", "ciplib::XNegativeIndex", wm.getTypeName());
        jxthrowable unset = new com.qor.Implementation.cipjava.XException(UNSET);
        expect("an exception of handle 22", XNotInitialized.class, () -> ((XException) unset).getDescription());

        // Standard C++ exceptions become native exceptions.
        Object[][] standard = {{0, "", "std::bad_alloc"}, {1, "broken", "broken"}};
        for (Object[] c : standard) {
            XNativeException se = expect("standard exception " + c[0], XNativeException.class,
                    () -> throwStandard((Integer) c[0], (String) c[1]));
            if (se != null) {
                eq("standard exception text", c[2], se.getStringRep());
                eq("standard exception description", "Native exception on remote client", se.getDescription());
            }
        }

        XNativeException created = com.qor.cipjava.cipjava.CreateNativeException("made \u4e2d");
        eq("CreateNativeException text", "made \u4e2d", created.getStringRep());
        eq("CreateNativeException description", "Native exception on remote client", created.getDescription());

        // Uncounted objects end only through xdelete_impl.
        XException u = makeUncounted("uncounted");
        eq("uncounted type name", "cipjava::XTimeout", u.getZazTypeName());
        long handle = u.ptr;
        u.finalize_impl();
        eq("finalize_impl leaves an uncounted object", handle, u.ptr);
        eq("uncounted object alive", "uncounted", u.getDescription());
        noThrow("xdelete_impl of an uncounted object", u::xdelete_impl);
        eq("deleted peer is unset", UNSET, u.ptr);
        expect("deleted peer refuses", XNotInitialized.class, u::getDescription);
        expect("deleted peer refuses deletion", XNotInitialized.class, u::xdelete_impl);
    }

    static Object objectOf(XException e) {
        if (e instanceof XTypeMismatch) return ((XTypeMismatch) e).getObject();
        if (e instanceof XInvalidArrayIndex) return ((XInvalidArrayIndex) e).getObject();
        if (e instanceof XInvalidSeqIndex) return ((XInvalidSeqIndex) e).getObject();
        if (e instanceof XInvalidDictIndex) return ((XInvalidDictIndex) e).getObject();
        if (e instanceof XInvalidDictKey) return ((XInvalidDictKey) e).getObject();
        return ((XRefCountable) e).getObject();
    }

    // ---- adaptor conversions (through the test natives' copy) ----
    static void conversions() {
        eq("enumValue of null", 7, enumValue(null, 7));
        Object[][] boxes = {
            {0, 5, 0.0, 5}, {0, INT_NULL, 0.0, null}, {1, 1, 0.0, true}, {1, 0, 0.0, false}, {1, 0x80, 0.0, null},
            {2, 0, 2.5, 2.5}, {2, 0, Double.longBitsToDouble(0x5A17A2ECC414A040L), null},
        };
        for (Object[] b : boxes) {
            eq("box " + Arrays.toString(b), b[3], box((Integer) b[0], (Integer) b[1], (Double) b[2]));
        }
        XNativeException peer = com.qor.cipjava.cipjava.CreateNativeException("p");
        Object same = throwableToNative(peer);
        check("throwableToNative of a peer", same instanceof XNativeException && ((XNativeException) same).ptr == peer.ptr);
        Object foreign = throwableToNative(new IllegalArgumentException("bad \u00e9"));
        check("throwableToNative of a foreign exception", foreign instanceof XNativeException);
        if (foreign instanceof XNativeException) {
            eq("foreign exception text", "java.lang.IllegalArgumentException: bad \u00e9",
                    ((XNativeException) foreign).getStringRep());
        }
        expect("throwableToNative without a message", IllegalStateException.class,
                () -> throwableToNative(new RuntimeException()));
        String[][] trips = {{"abc", "enc:dec:abc"}, {"", "enc:dec:"}, {null, null}, {"\u00e9\u4e2d", "enc:dec:\u00e9\u4e2d"}};
        for (String[] t : trips) {
            eq("round trip through the encoder: " + t[0], t[1], roundTrip(t[0], true));
            eq("round trip without encoder: " + t[0], t[0], roundTrip(t[0], false));
        }
    }

    // Strings through libzom's own conversions, as a sequence stores them.
    static void strings(boolean encoder) {
        String[] texts = {"plain", "caf\u00e9", "\u4e2d\u6587\u20ac", "a\u0000b", "\ud83d\ude00 smile", ""};
        for (String t : texts) {
            stringseq s = stringseq.create();
            s.set(0, t);
            String want = t;
            if (encoder && t.indexOf('\u0000') >= 0) want = "<failed Unicode conversion: incompatible Java locale>";
            eq("string both ways: " + t.replace("\u0000", "\\0"), want, s.get(0));
        }
    }

    static class EnumCases {
        static void run() {
            eq("enumValue", 1, enumValue(Color.GREEN, -1));
            eq("enumeration value to Java", Color.BLUE, wrapColor(2));
        }
    }

    // ---- callbacks from native threads ----
    public static class Callback {
        long ptr;
        final CountDownLatch called = new CountDownLatch(1);
        final AtomicReference<Thread> thread = new AtomicReference<>();

        public void setptr(long p) {
            ptr = p;
        }

        public void run() {
            thread.set(Thread.currentThread());
            called.countDown();
        }
    }

    static void callbacks() throws InterruptedException {
        Callback joined = new Callback();
        check("callback from a thread that then ends", callbackFromNewThread(joined, true));
        check("proxy handle set", joined.ptr != 0);
        Thread worker = joined.thread.get();
        check("callback on another thread", worker != null && worker != Thread.currentThread());
        check("the ended thread was detached", worker != null && !worker.isAlive());
        check("attached as a daemon", worker != null && worker.isDaemon());
        Callback lingering = new Callback();
        check("thread started", callbackFromNewThread(lingering, false));
        check("callback from a thread that stays", lingering.called.await(30, TimeUnit.SECONDS));
    }

    public static void main(String[] args) throws Exception {
        System.loadLibrary("zom");
        System.loadLibrary("zomjnitest");
        initadapt.initadaptersint();
        testInit();
        if (args.length > 0 && args[0].equals("noenum")) {
            // jxenum is missing: the first use leaves the VM's error pending,
            // later ones raise it again.
            expect("jxenum missing, first use", NoClassDefFoundError.class, () -> enumValue(new Object(), 3));
            expect("jxenum missing, second use", NoClassDefFoundError.class, () -> enumValue(new Object(), 3));
            eq("jxenum missing, null needs no class", 4, enumValue(null, 4));
        } else {
            sequences();
            dictionaries();
            exceptions();
            conversions();
            strings(Boolean.getBoolean("zom.encoder"));
            EnumCases.run();
            callbacks();
            System.gc();
            System.runFinalization();
        }
        report();
    }
}

/** An enumeration of the test natives' Test::Color. */
class Color extends jxenum {
    static final Color RED = new Color(0), GREEN = new Color(1), BLUE = new Color(2);
    private final int value;

    private Color(int value) {
        this.value = value;
    }

    @Override
    public int getValue() {
        return value;
    }

    public static Color FromInt(int v) {
        return v == 0 ? RED : v == 1 ? GREEN : BLUE;
    }
}
