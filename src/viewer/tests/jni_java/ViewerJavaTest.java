import com.qor.cipjava.XNativeException;
import com.qor.cipjava.XNotInitialized;
import com.qor.cipjava.XNull;
import com.qor.cipjava.XTypeMismatch;
import com.qor.cipjava.initadapt;
import com.qor.cipjava.jxobject_i;
import com.qor.zom.ModelDef.Model;
import com.qor.zom.ModelDef.ModelDef;
import com.qor.zom.ModelDef.Model_AuthenticateCallback_cb_u;
import com.qor.zom.ModelDef.Model_ResolveReferenceCallBack_cb_u;
import com.qor.zom.ModelDef.Model_SendURL_cb_u;
import com.qor.zom.ViewerDef.EventType;
import com.qor.zom.ViewerDef.MouseButton;
import com.qor.zom.ViewerDef.NavigationMode;
import com.qor.zom.ViewerDef.RenderStyle;
import com.qor.zom.ViewerDef.ViewMode;
import com.qor.zom.ViewerDef.Viewer;
import com.qor.zom.ViewerDef.ViewerDef;
import com.qor.zom.ViewerDef.Viewer_JSStringFunction_cb_u;
import com.qor.zom.ViewerDef.Viewer_JSVoidFunction_cb_u;
import com.qor.zom.ViewerDef.Viewer_PrintGetBitmapInfoCallback_cb_u;
import com.qor.zom.ViewerDef.Viewer_SelectionCallback_cb_u;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The viewer's Java natives in a real VM against libzom: start-up, models
 * and viewers, listeners answering from the background worker, the print
 * transfer checked against the sample's silhouette, and shutdown, after
 * which the VM must end by itself. Prints "N passed, N failed".
 * Arguments: the folder of the sample part and assembly.
 */
public class ViewerJavaTest {
    static final long UNSET = 22;
    static int passed, failed;

    static void check(String name, boolean ok) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAIL: " + name);
        }
    }

    static void eq(String name, Object want, Object got) {
        check(name + " (want " + want + ", got " + got + ")", Objects.equals(want, got));
    }

    interface Body {
        void run() throws Throwable;
    }

    static <T extends Throwable> T expect(String name, Class<T> type, Body body) {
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

    static void noThrow(String name, Body body) {
        try {
            body.run();
            passed++;
        } catch (Throwable t) {
            check(name + ": raised " + t, false);
        }
    }

    // ---- listeners ----

    /** Answers each component's path in the sample folder; records threads. */
    static class Resolver extends Model_ResolveReferenceCallBack_cb_u {
        final String dir;
        final int refuse;  // the call (from 1) that throws, or 0
        final Set<Thread> threads = ConcurrentHashMap.newKeySet();
        final List<String> names = Collections.synchronizedList(new ArrayList<>());

        Resolver(String dir, int refuse) {
            this.dir = dir;
            this.refuse = refuse;
        }

        @Override
        public boolean ResolveReferenceCallBack(Model owner, String name, String fileName, String modelName) {
            threads.add(Thread.currentThread());
            names.add(name);
            if (names.size() == refuse) throw new IllegalStateException("refused " + name);
            String base = name == null ? "" : name.toLowerCase();
            int dot = base.indexOf('.');
            if (dot >= 0) base = base.substring(0, dot);
            owner.SetResolvedString(dir + "/" + base + ".prt", name);
            return true;
        }
    }

    static class PrintLayout extends Viewer_PrintGetBitmapInfoCallback_cb_u {
        int width = -1, height = -1, pixelType = -1, calls;

        @Override
        public boolean PrintGetBitmapInfoCallback(Viewer owner, int w, int h, int type) {
            width = w;
            height = h;
            pixelType = type;
            calls++;
            return true;
        }
    }

    static class Trail extends Viewer_JSVoidFunction_cb_u {
        final List<String> lines = new ArrayList<>();

        @Override
        public boolean JSVoidFunction(Viewer owner, String function, String argument) {
            lines.add(function);
            return true;
        }
    }

    static class Boom extends Viewer_SelectionCallback_cb_u {
        @Override
        public boolean SelectionCallback(Viewer owner, String first, String second) {
            throw new RuntimeException("boom");
        }
    }

    static class Echo extends Viewer_SelectionCallback_cb_u {
        Viewer seen;
        String first, second;

        @Override
        public boolean SelectionCallback(Viewer owner, String a, String b) {
            seen = owner;
            first = a;
            second = b;
            return true;
        }
    }

    // ---- cases ----

    static void startup() {
        noThrow("Viewer_Initialize", ViewerDef::Viewer_Initialize);
        eq("version", "2.0", ViewerDef.Viewer_GetVersionString());
        eq("platform", "i486_nt", ViewerDef.Viewer_GetPlatformString());
        eq("setServerInfo answers its second text", "1;2", ViewerDef.Viewer_setServerInfo("a;b", "1;2"));
        eq("setServerInfo of null", null, ViewerDef.Viewer_setServerInfo("a", null));
        eq("setServerInfo of nulls", null, ViewerDef.Viewer_setServerInfo(null, null));
    }

    static void models() {
        Model m = ModelDef.Model_Create("m1");
        check("Model_Create", m instanceof com.qor.zom.Implementation.ModelDef.Model);
        if (m == null) return;
        com.qor.zom.Implementation.ModelDef.Model peer = (com.qor.zom.Implementation.ModelDef.Model) m;
        eq("model type name", "ModelDef::Model", peer.getZazTypeName());
        com.qor.zom.Implementation.ObjTypeDef.ObjType t1 = peer.getObjType(), t2 = peer.getObjType();
        check("ObjType peers are new objects", t1 != null && t1 != t2 && t1.ptr == t2.ptr);
        com.qor.zom.Implementation.ObjNameDef.ObjName name = peer.getObjName();
        eq("ObjName type", "ObjNameDef::ObjName", name == null ? null : name.getZazTypeName());
        if (name != null) {
            name.setobj_name(null);
            eq("obj_name null", null, name.getobj_name());
            name.setobj_name("");
            eq("obj_name empty", "", name.getobj_name());
            name.setobj_name("caf\u00e9");
            eq("obj_name read through the Model's record", "caf\u00e9", peer.getObjName().getobj_name());
            name.xdelete_impl();
            eq("a record's delete leaves it inside the Model", "caf\u00e9", peer.getObjName().getobj_name());
        }
        eq("InterruptLoading", Integer.MIN_VALUE, m.InterruptLoading("x"));
        eq("InterruptLoading of null", Integer.MIN_VALUE, m.InterruptLoading(null));
        m.SetInternalResolveReference(false);
        eq("SetInternalResolveReference answers the previous", false, m.SetInternalResolveReference(true));
        eq("SetInternalResolveReference again", true, m.SetInternalResolveReference(false));

        // Each LoadModel overload is bound: a missing file fails as a load.
        String absent = "/nonexistent/absent.prt";
        eq("LoadModel(name)", -1, m.LoadModel(absent));
        eq("LoadModel(name, flag)", -1, m.LoadModel(absent, 0));
        eq("LoadModel(name, second)", -1, m.LoadModel(absent, "x"));
        eq("LoadModel(name, second, flag)", -1, m.LoadModel(absent, null, 0));

        // Null texts are missing texts, never read.
        noThrow("LoadModel(null)", () -> m.LoadModel((String) null));
        noThrow("LoadInDrovik(null, null)", () -> m.LoadInDrovik(null, null));
        noThrow("SetResolvedString(null, null)", () -> m.SetResolvedString(null, null));
        noThrow("SetAuthenticateInfo(true, null, null)", () -> m.SetAuthenticateInfo(true, null, null));
        noThrow("loadedItemsWaiting(null, null)", () -> m.loadedItemsWaiting(null, null));

        // Callbacks: without one the invoker's null byte (true in Java).
        m.setResolveReferenceCallBack(null);
        eq("no resolver: the null byte", true, m.ResolveReferenceCallBack("a", "b", "c"));
        Model_AuthenticateCallback_cb_u auth = new Model_AuthenticateCallback_cb_u();
        check("listener bound to its proxy", auth.ptr != 0);
        XTypeMismatch tm = expect("authentication listener as resolver", XTypeMismatch.class,
                () -> m.setResolveReferenceCallBack(auth));
        if (tm != null) eq("mismatch names", "ModelDef::Model_ResolveReferenceCallBack_cb", tm.getTypeName());
        jxobject_i dead = new com.qor.zom.Implementation.ModelDef.Model(UNSET);
        expect("resolver listener checked before a dead Model", XTypeMismatch.class,
                () -> ((Model) dead).setResolveReferenceCallBack(auth));
        expect("a Model peer of handle 22", XNotInitialized.class, () -> ((Model) dead).InterruptLoading("x"));
        jxobject_i none = new com.qor.zom.Implementation.ModelDef.Model(0);
        expect("a Model peer of handle 0", XNotInitialized.class, () -> ((Model) none).InterruptLoading("x"));
        Model_SendURL_cb_u send = new Model_SendURL_cb_u();
        noThrow("setSendURL", () -> m.setSendURL(send));
        m.setAuthenticateCallback(auth);
        eq("credentials listener answers", false, m.AuthenticateCallback("realm", null, 1));
        m.setAuthenticateCallback(null);
        m.setSendURL(null);
        // A proxy deleted while set clears the Model's slot.
        Resolver gone = new Resolver("", 0);
        m.setResolveReferenceCallBack(gone);
        eq("resolver answers", true, m.ResolveReferenceCallBack("x.prt", null, null));
        gone.xdelete_impl();
        eq("deleted resolver is cleared from the Model", true, m.ResolveReferenceCallBack("x.prt", null, null));
        auth.xdelete_impl();
        send.xdelete_impl();
        ((jxobject_i) m).xdelete_impl();
        expect("deleted Model", XNotInitialized.class, () -> m.InterruptLoading("x"));
    }

    static void viewers() {
        Viewer v = ViewerDef.Viewer_Create("V0", 0);
        check("Viewer_Create", v instanceof com.qor.zom.Implementation.ViewerDef.Viewer);
        if (v == null) return;
        com.qor.zom.Implementation.ViewerDef.Viewer peer = (com.qor.zom.Implementation.ViewerDef.Viewer) v;
        eq("viewer ObjType", 2, peer.getObjType().getobj_type());
        eq("viewer ObjName", "V0", peer.getObjName().getobj_name());
        eq("no Model yet", null, v.getModel());

        v.setViewMode(null);
        eq("null view mode reads as null", null, v.getViewMode());
        v.setViewMode(ViewMode.qjZOM_VIEWMODE_ORTHOGRAPHIC);
        v.setNavigationMode(NavigationMode.qjZOM_NAVIGATIONMODE_FLYTHROUGH);
        eq("fly-through in orthographic reads as spin", NavigationMode.qjZOM_NAVIGATIONMODE_SPIN,
                v.getNavigationMode());
        RenderStyle[] styles = {RenderStyle.qjZOM_RENDERSTYLE_WIREFRAME, RenderStyle.qjZOM_RENDERSTYLE_HIDDENLINE,
                                RenderStyle.qjZOM_RENDERSTYLE_NOHIDDENLINE, RenderStyle.qjZOM_RENDERSTYLE_SHADE};
        for (RenderStyle s : styles) {
            v.setRenderStyle(s);
            eq("render style round trip " + s.getValue(), s, v.getRenderStyle());
        }

        noThrow("ProcessEvent with nulls", () -> v.ProcessEvent(null, null, 0, 0, 0, null));
        noThrow("ProcessTrailLine(null)", () -> v.ProcessTrailLine(null));
        noThrow("setJSStringValue(null)", () -> v.setJSStringValue(null));

        // Checked casts of callbacks: the callback before the Viewer.
        Viewer_JSStringFunction_cb_u js = new Viewer_JSStringFunction_cb_u();
        XTypeMismatch tm = expect("string function as selection", XTypeMismatch.class,
                () -> v.setSelectionCallback(js));
        if (tm != null) eq("mismatch names", "ViewerDef::Viewer_SelectionCallback_cb", tm.getTypeName());
        noThrow("string function accepted", () -> v.setJSStringFunction(js));
        v.setJSStringFunction(null);
        eq("no selection callback: the null byte", true, v.SelectionCallback("a", "b"));

        Echo echo = new Echo();
        v.setSelectionCallback(echo);
        eq("selection answers", true, v.SelectionCallback("one", null));
        eq("selection texts", "one", echo.first);
        eq("null text reaches Java as null", null, echo.second);
        check("selection gets a Viewer peer", echo.seen instanceof com.qor.zom.Implementation.ViewerDef.Viewer
                && ((jxobject_i) echo.seen).ptr == peer.ptr);
        Boom boom = new Boom();
        v.setSelectionCallback(boom);
        XNativeException ne = expect("throwing selection listener", XNativeException.class,
                () -> v.SelectionCallback("a", "b"));
        if (ne != null) eq("listener exception text", "java.lang.RuntimeException: boom", ne.getStringRep());
        boom.xdelete_impl();
        eq("deleted listener cleared", true, v.SelectionCallback("a", "b"));

        jxobject_i dead = new com.qor.zom.Implementation.ViewerDef.Viewer(UNSET);
        expect("a Viewer peer of handle 22", XNotInitialized.class, () -> ((Viewer) dead).getFPS());
        expect("a live listener given to a dead Viewer", XNotInitialized.class,
                () -> ((Viewer) dead).setSelectionCallback(echo));
        expect("setModel(null)", XNull.class, () -> v.setModel(null));
        js.xdelete_impl();
        v.setSelectionCallback(null);
        echo.xdelete_impl();
        peer.xdelete_impl();
        expect("deleted Viewer", XNotInitialized.class, v::getFPS);
    }

    // The sample assembly through the natives: names resolved by the
    // listener on the worker, frames until the worker's results are merged,
    // then the print transfer against the silhouette.
    static void endToEnd(String dir) throws InterruptedException {
        Model m = ModelDef.Model_Create("assembly");
        Resolver resolver = new Resolver(dir, 0);
        m.setResolveReferenceCallBack(resolver);
        int loaded = m.LoadModel(dir + "/sample.asm", 1);
        check("assembly loads (" + loaded + ")", loaded >= 0);

        Viewer v = ViewerDef.Viewer_Create("Viewer1", 0);
        Trail trail = new Trail();
        v.setJSVoidFunction(trail);
        check("native window", v.CreateNativeWindow(0));
        v.SetSize(800, 600);
        check("uniform background", v.setBlendedBackground(0, 0, 64, 0, 0, 64));
        v.setModel(m);
        for (int i = 0; i < 600 && (i < 2 || m.loadedItemsWaiting(null, null)); i++) {
            v.UpdateRender();
            Thread.sleep(20);
        }
        check("background merged", !m.loadedItemsWaiting(null, null));
        eq("three components resolved", 3, resolver.names.size());
        boolean worker = false;
        for (Thread t : resolver.threads) worker |= t != Thread.currentThread();
        check("names resolved on the worker thread", worker);

        PrintLayout layout = new PrintLayout();
        v.setPrintGetBitmapInfoCallback(layout);
        v.PrintGetBitmapInfo();
        eq("print layout width", 800, layout.width);
        eq("print layout height", 600, layout.height);
        check("print pixel type", layout.pixelType >= 0);
        if (layout.width > 0 && layout.height > 0) {
            int[] pixels = new int[layout.width * layout.height];
            v.PrintBeginPixelTransfer();
            for (int i = 0; i < pixels.length; i++) pixels[i] = v.PrintNextPixelTransfer();
            v.PrintEndPixelTransfer();
            silhouette(layout.width, layout.height, pixels);
        }

        // Trail lines from events, each wrapped, after one reset.
        int before = trail.lines.size();
        int events = 3;
        for (int i = 0; i < events; i++) {
            v.ProcessEvent(EventType.qjZOM_EVENT_MOUSEMOVE, MouseButton.qjZOM_NOMOUSEBUTTON, 100 + i, 100, 0, "");
        }
        int resets = 0, wrapped = 0;
        for (int i = 0; i < trail.lines.size(); i++) {
            String line = trail.lines.get(i);
            if ("Wait For ID:ZEQReset".equals(line)) resets++;
            else if (i >= before && line != null && line.startsWith("JavaScript Record(\"") && line.endsWith("\")"))
                wrapped++;
        }
        eq("one trail reset", 1, resets);
        eq("one wrapped line per event", events, wrapped);
        eq("reset first", "Wait For ID:ZEQReset", trail.lines.isEmpty() ? null : trail.lines.get(0));

        // A resolver that throws for one component: the others still load.
        Model m2 = ModelDef.Model_Create("partial");
        Resolver refusing = new Resolver(dir, 2);
        m2.setResolveReferenceCallBack(refusing);
        int partial = m2.LoadModel(dir + "/sample.asm", 1);
        check("a refused component leaves the load (" + partial + ")", partial >= 0);
        for (int i = 0; i < 600 && m2.loadedItemsWaiting(null, null); i++) Thread.sleep(20);
        eq("every component asked", 3, refusing.names.size());

        v.setPrintGetBitmapInfoCallback(null);
        v.setJSVoidFunction(null);
        m.setResolveReferenceCallBack(null);
        m2.setResolveReferenceCallBack(null);
        v.cleanup();
        ((jxobject_i) v).xdelete_impl();
        ((jxobject_i) m).xdelete_impl();
        ((jxobject_i) m2).xdelete_impl();
        layout.xdelete_impl();
        trail.xdelete_impl();
        resolver.xdelete_impl();
        refusing.xdelete_impl();
        ModelDef.Model_DeleteAllModels();
    }

    // The oracle: the shape the sample's three equal cubes in a row, 10
    // units apart, make on the background: three regions left to right of
    // one width with equal gaps. Orthographic projection keeps the
    // assembly's symmetry about its middle cube, so the silhouette is
    // symmetric under a half turn about its centre; the refit puts it
    // inside the window, clear of the edges, and centred.
    static void silhouette(int w, int h, int[] pixels) {
        int background = pixels[0] & 0xFFFFFF;
        List<int[]> parts = regions(pixels, w, h, background, 200);
        eq("three cubes apart", 3, parts.size());
        if (parts.size() == 3) {
            int w0 = parts.get(0)[1] - parts.get(0)[0], w1 = parts.get(1)[1] - parts.get(1)[0],
                w2 = parts.get(2)[1] - parts.get(2)[0];
            check("cubes of one width " + w0 + " " + w1 + " " + w2,
                    Math.abs(w0 - w1) <= 2 + w0 / 20 && Math.abs(w1 - w2) <= 2 + w0 / 20);
            int g0 = parts.get(1)[0] - parts.get(0)[1], g1 = parts.get(2)[0] - parts.get(1)[1];
            check("equal gaps " + g0 + " " + g1, g0 > 0 && Math.abs(g0 - g1) <= 2 + g0 / 10);
        }
        int minX = w, maxX = -1, minY = h, maxY = -1, count = 0;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                if ((pixels[y * w + x] & 0xFFFFFF) != background) {
                    count++;
                    minX = Math.min(minX, x);
                    maxX = Math.max(maxX, x);
                    minY = Math.min(minY, y);
                    maxY = Math.max(maxY, y);
                }
            }
        }
        check("silhouette drawn", count > w * h / 100);
        if (count == 0) return;
        check("silhouette clear of the edges", minX > 0 && minY > 0 && maxX < w - 1 && maxY < h - 1);
        check("silhouette centred", Math.abs((minX + maxX) - (w - 1)) <= w / 20 + 2
                && Math.abs((minY + maxY) - (h - 1)) <= h / 20 + 2);
        check("silhouette fills the window", maxX - minX > w / 3 || maxY - minY > h / 3);
        int mismatched = 0;
        for (int y = minY; y <= maxY; y++) {
            for (int x = minX; x <= maxX; x++) {
                boolean a = (pixels[y * w + x] & 0xFFFFFF) != background;
                int rx = minX + maxX - x, ry = minY + maxY - y;
                boolean b = (pixels[ry * w + rx] & 0xFFFFFF) != background;
                if (a != b) mismatched++;
            }
        }
        check("silhouette symmetric under a half turn (" + mismatched + " of " + count + ")",
                mismatched <= count / 50 + 2 * (maxX - minX + maxY - minY));
    }

    // 4-connected regions of foreground pixels of at least min pixels, as
    // column ranges, left to right.
    static List<int[]> regions(int[] px, int w, int h, int background, int min) {
        int[] label = new int[w * h];
        int[] stack = new int[w * h];
        List<int[]> out = new ArrayList<>();
        int next = 0;
        for (int i = 0; i < w * h; i++) {
            if (label[i] != 0 || (px[i] & 0xFFFFFF) == background) continue;
            label[i] = ++next;
            int top = 0, count = 0, lo = w, hi = -1;
            stack[top++] = i;
            while (top > 0) {
                int j = stack[--top];
                count++;
                int x = j % w, y = j / w;
                lo = Math.min(lo, x);
                hi = Math.max(hi, x);
                int[] nb = {x > 0 ? j - 1 : -1, x < w - 1 ? j + 1 : -1, y > 0 ? j - w : -1, y < h - 1 ? j + w : -1};
                for (int k : nb) {
                    if (k >= 0 && label[k] == 0 && (px[k] & 0xFFFFFF) != background) {
                        label[k] = next;
                        stack[top++] = k;
                    }
                }
            }
            if (count >= min) out.add(new int[] {lo, hi});
        }
        out.sort((a, b) -> Integer.compare(a[0], b[0]));
        return out;
    }

    public static void main(String[] args) throws Exception {
        System.loadLibrary("zom");
        initadapt.initadaptersint();
        startup();
        models();
        viewers();
        if (args.length > 0) endToEnd(args[0]);
        ViewerDef.Viewer_Terminate();
        System.gc();
        System.runFinalization();
        System.out.println(passed + " passed, " + failed + " failed");
        if (failed > 0) System.exit(1);
    }
}
