import com.qor.cipjava.XNativeException;
import com.qor.cipjava.XNotInitialized;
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
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

import static com.qor.zomtest.Checks.*;

/**
 * The viewer's Java natives in a real VM against libzom: start-up, models
 * and viewers, listeners answering from the background worker, the print
 * transfer checked against the sample's silhouette, and shutdown, after
 * which the VM must end by itself. Prints "N passed, N failed".
 * Arguments: the folder of the sample part and assembly.
 */
public class ViewerJavaTest {
    static final long UNSET = 22;

    // ---- listeners ----

    /**
     * Answers each component's path in the sample folder; records the
     * threads it is called on. With refuse, it throws instead at its first
     * call on a thread of the core (the background worker).
     */
    static class Resolver extends Model_ResolveReferenceCallBack_cb_u {
        final String dir;
        final boolean refuse;
        final Thread host = Thread.currentThread();
        final Set<Thread> threads = ConcurrentHashMap.newKeySet();
        final List<String> names = Collections.synchronizedList(new ArrayList<>());
        volatile int refused;

        Resolver(String dir, boolean refuse) {
            this.dir = dir;
            this.refuse = refuse;
        }

        @Override
        public boolean ResolveReferenceCallBack(Model owner, String name, String fileName, String modelName) {
            threads.add(Thread.currentThread());
            names.add(name);
            if (refuse && refused == 0 && Thread.currentThread() != host) {
                refused++;
                throw new IllegalStateException("refused " + name);
            }
            owner.SetResolvedString(dir + "/" + (name == null ? "" : name.toLowerCase()), name);
            return true;
        }
    }

    static class SendURLs extends Model_SendURL_cb_u {
        String url;

        @Override
        public boolean SendURL(Model owner, String u, String connection, int number) {
            url = u;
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
        Object[][] nullTexts = {
            {"Model_Create(null)", (Body) () -> ((jxobject_i) ModelDef.Model_Create(null)).xdelete_impl()},
            {"LoadModel(null)", (Body) () -> m.LoadModel((String) null)},
            {"LoadModel(null, 0)", (Body) () -> m.LoadModel((String) null, 0)},
            {"LoadModel(null, null)", (Body) () -> m.LoadModel(null, (String) null)},
            {"LoadModel(null, null, 0)", (Body) () -> m.LoadModel(null, null, 0)},
            {"LoadInDrovik(null, null)", (Body) () -> m.LoadInDrovik(null, null)},
            {"InterruptLoading(null)", (Body) () -> m.InterruptLoading(null)},
            {"loadedItemsWaiting(null, null)", (Body) () -> m.loadedItemsWaiting(null, null)},
            {"SetResolvedString(null, null)", (Body) () -> m.SetResolvedString(null, null)},
            {"SetAuthenticateInfo(true, null, null)", (Body) () -> m.SetAuthenticateInfo(true, null, null)},
            {"ResolveReferenceCallBack(nulls)", (Body) () -> m.ResolveReferenceCallBack(null, null, null)},
            {"AuthenticateCallback(nulls)", (Body) () -> m.AuthenticateCallback(null, null, 0)},
            {"SendURL(nulls)", (Body) () -> m.SendURL(null, null, 0)},
        };
        for (Object[] c : nullTexts) noThrow((String) c[0], (Body) c[1]);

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
        SendURLs send = new SendURLs();
        noThrow("setSendURL", () -> m.setSendURL(send));
        m.LoadInDrovik("http://host/doc", null);
        eq("LoadInDrovik sends its URL", "http://host/doc", send.url);
        m.setAuthenticateCallback(auth);
        eq("credentials listener answers", false, m.AuthenticateCallback("realm", null, 1));
        m.setAuthenticateCallback(null);
        m.setSendURL(null);
        // A proxy deleted while set clears the Model's slot.
        Resolver gone = new Resolver("", false);
        m.setResolveReferenceCallBack(gone);
        eq("resolver answers", true, m.ResolveReferenceCallBack("x.prt", null, null));
        gone.xdelete_impl();
        eq("deleted resolver is cleared from the Model", true, m.ResolveReferenceCallBack("x.prt", null, null));
        // The type mismatch above still names auth: deleting it first is fine.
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

        Object[][] nullTexts = {
            {"Viewer_Create(null, 0)", (Body) () -> ((jxobject_i) ViewerDef.Viewer_Create(null, 0)).xdelete_impl()},
            {"ProcessEvent with nulls", (Body) () -> v.ProcessEvent(null, null, 0, 0, 0, null)},
            {"ProcessTrailLine(null)", (Body) () -> v.ProcessTrailLine(null)},
            {"setJSStringValue(null)", (Body) () -> v.setJSStringValue(null)},
            {"SelectionCallback(nulls)", (Body) () -> v.SelectionCallback(null, null)},
            {"JSStringFunction(nulls)", (Body) () -> v.JSStringFunction(null, null)},
            {"JSVoidFunction(nulls)", (Body) () -> v.JSVoidFunction(null, null)},
        };
        for (Object[] c : nullTexts) noThrow((String) c[0], (Body) c[1]);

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
        // The peer of a native callback object calls it, with or without a Viewer.
        com.qor.zom.Implementation.ViewerDef.Viewer_SelectionCallback_cb cbPeer =
                new com.qor.zom.Implementation.ViewerDef.Viewer_SelectionCallback_cb(echo.ptr);
        eq("callback peer invokes", true, cbPeer.SelectionCallback(null, "p", "q"));
        eq("callback peer passes no Viewer", null, echo.seen);
        eq("callback peer passes its texts", "q", echo.second);
        cbPeer.SelectionCallback(v, "p", "q");
        check("callback peer passes the Viewer", echo.seen != null && ((jxobject_i) echo.seen).ptr == peer.ptr);
        PrintLayout printed = new PrintLayout();
        com.qor.zom.Implementation.ViewerDef.Viewer_PrintGetBitmapInfoCallback_cb printPeer =
                new com.qor.zom.Implementation.ViewerDef.Viewer_PrintGetBitmapInfoCallback_cb(printed.ptr);
        eq("print callback peer answers", true, printPeer.PrintGetBitmapInfoCallback(v, 7, -8, 0x80000000));
        check("print callback peer passes its numbers unchanged",
                printed.width == 7 && printed.height == -8 && printed.pixelType == 0x80000000);
        XTypeMismatch wrongPeer = expect("a callback peer of another callback", XTypeMismatch.class,
                () -> new com.qor.zom.Implementation.ViewerDef.Viewer_JSVoidFunction_cb(echo.ptr)
                        .JSVoidFunction(v, "f", "a"));
        if (wrongPeer != null) eq("callback peer mismatch", "ViewerDef::Viewer_JSVoidFunction_cb", wrongPeer.getTypeName());
        expect("a callback peer of handle 0", XNotInitialized.class,
                () -> new com.qor.zom.Implementation.ViewerDef.Viewer_SelectionCallback_cb(0).SelectionCallback(v, "a", "b"));
        printed.xdelete_impl();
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
        Model shown = ModelDef.Model_Create("shown");
        v.setModel(shown);
        check("getModel names the Model set", v.getModel() != null && ((jxobject_i) v.getModel()).ptr == ((jxobject_i) shown).ptr);
        XTypeMismatch notModel = expect("a Viewer as the Model", XTypeMismatch.class,
                () -> v.setModel((Model) (Object) new com.qor.zom.Implementation.ModelDef.Model(peer.ptr)));
        if (notModel != null) eq("setModel mismatch names", "ModelDef::Model", notModel.getTypeName());
        noThrow("setModel(null)", () -> v.setModel(null));
        eq("setModel(null) forgets the Model", null, v.getModel());
        ((jxobject_i) shown).xdelete_impl();
        v.setSelectionCallback(null);
        js.xdelete_impl();
        echo.xdelete_impl();
        peer.xdelete_impl();
        expect("deleted Viewer", XNotInitialized.class, v::getFPS);
    }

    // The sample assembly through the natives: names resolved by the
    // listener on the worker, frames until the worker's results are merged,
    // then the print transfer against the silhouette.
    static void endToEnd(String dir) throws InterruptedException {
        Model m = ModelDef.Model_Create("assembly");
        Resolver resolver = new Resolver(dir, false);
        m.setResolveReferenceCallBack(resolver);
        int loaded = m.LoadModel(dir + "/nest.asm", 1);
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
        eq("the sample assembly and its three parts resolved", 4, resolver.names.size());
        boolean worker = false;
        for (Thread t : resolver.threads) worker |= t != Thread.currentThread();
        check("names resolved on the worker thread", worker);

        PrintLayout layout = new PrintLayout();
        int[] pixels = print(v, layout);
        eq("print layout width", 800, layout.width);
        eq("print layout height", 600, layout.height);
        check("print pixel type", layout.pixelType >= 0);
        if (pixels != null) {
            dump(pixels, layout, "dump");
            silhouette("assembly", layout.width, layout.height, pixels);
        }

        // Trail lines from events, each wrapped, after one reset.
        int before = trail.lines.size();
        // Two clicks of the second button: each press and release is a line.
        EventType[] kinds = {EventType.qjZOM_EVENT_MOUSEPRESS, EventType.qjZOM_EVENT_MOUSERELEASE,
                             EventType.qjZOM_EVENT_MOUSEPRESS, EventType.qjZOM_EVENT_MOUSERELEASE};
        int events = kinds.length;
        for (int i = 0; i < events; i++) {
            // Each click presses and releases at one place: a slip would drag.
            v.ProcessEvent(kinds[i], MouseButton.qjZOM_MOUSEBUTTON2, 400 + 10 * (i / 2), 300, 0, "");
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

        v.setJSVoidFunction(null);
        m.setResolveReferenceCallBack(null);
        v.cleanup();
        ((jxobject_i) v).xdelete_impl();
        ((jxobject_i) m).xdelete_impl();
        ModelDef.Model_DeleteAllModels();

        // Loaded afresh with a resolver that throws once on the worker:
        // nothing leaves the task, that component stays unresolved and
        // missing, the other two show.
        Model m2 = ModelDef.Model_Create("partial");
        Resolver refusing = new Resolver(dir, true);
        m2.setResolveReferenceCallBack(refusing);
        int partial = m2.LoadModel(dir + "/nest.asm", 1);
        check("a refused component leaves the load (" + partial + ")", partial >= 0);
        Viewer v2 = ViewerDef.Viewer_Create("Viewer2", 0);
        v2.SetSize(800, 600);
        v2.setBlendedBackground(0, 0, 64, 0, 0, 64);
        v2.setModel(m2);
        for (int i = 0; i < 600 && (i < 2 || m2.loadedItemsWaiting(null, null)); i++) {
            v2.UpdateRender();
            Thread.sleep(20);
        }
        eq("every component asked", 4, refusing.names.size());
        eq("one worker call refused", 1, refusing.refused);
        PrintLayout layout2 = new PrintLayout();
        int[] pixels2 = print(v2, layout2);
        if (pixels2 != null) {
            dump(pixels2, layout2, "dump2");
            // The refit scales the picture; the drawn area over the square of
            // the silhouette's height does not change with it. The cubes
            // only touch, so two of them cover two thirds of what three do.
            double full = cubeAreas(pixels, layout.width), partialArea = cubeAreas(pixels2, layout2.width);
            check("two of three cubes drawn (" + partialArea + " against " + full + ")",
                    Math.abs(3 * partialArea - 2 * full) <= full / 10);
        }
        m2.setResolveReferenceCallBack(null);
        v2.cleanup();
        ((jxobject_i) v2).xdelete_impl();
        ((jxobject_i) m2).xdelete_impl();
        layout.xdelete_impl();
        layout2.xdelete_impl();
        trail.xdelete_impl();
        resolver.xdelete_impl();
        refusing.xdelete_impl();
        ModelDef.Model_DeleteAllModels();
    }

    // With -D<property>=<file>, the picture as a PPM file for a look.
    static void dump(int[] pixels, PrintLayout layout, String property) {
        String file = System.getProperty(property);
        if (file == null) return;
        try (java.io.FileOutputStream o = new java.io.FileOutputStream(file)) {
            o.write(("P6 " + layout.width + " " + layout.height + " 255\n").getBytes());
            for (int y = layout.height - 1; y >= 0; y--)
                for (int x = 0; x < layout.width; x++) {
                    int p = pixels[y * layout.width + x];
                    o.write(new byte[] {(byte) (p >> 16), (byte) (p >> 8), (byte) p});
                }
        } catch (java.io.IOException e) {
            throw new RuntimeException(e);
        }
    }

    // The print transfer of a Viewer: the layout the listener reports and
    // every pixel word; null when no image was made.
    static int[] print(Viewer v, PrintLayout layout) {
        v.setPrintGetBitmapInfoCallback(layout);
        v.PrintGetBitmapInfo();
        v.setPrintGetBitmapInfoCallback(null);
        if (layout.width <= 0 || layout.height <= 0) return null;
        int[] pixels = new int[layout.width * layout.height];
        v.PrintBeginPixelTransfer();
        int got = v.PrintPixelTransfer(pixels);
        v.PrintEndPixelTransfer();
        eq("the whole frame in one transfer", pixels.length, got);
        return pixels;
    }

    // The frame's drawn pixels: their count, bounds and centre.
    static final class Shape {
        int count, minX = Integer.MAX_VALUE, maxX = -1, minY = Integer.MAX_VALUE, maxY = -1;
        double cx, cy;

        Shape(int[] px, int w) {
            int bg = px[0] & 0xFFFFFF;
            for (int i = 0; i < px.length; i++) {
                if ((px[i] & 0xFFFFFF) == bg) continue;
                int x = i % w, y = i / w;
                count++;
                cx += x;
                cy += y;
                minX = Math.min(minX, x);
                maxX = Math.max(maxX, x);
                minY = Math.min(minY, y);
                maxY = Math.max(maxY, y);
            }
            if (count > 0) {
                cx /= count;
                cy /= count;
            }
        }
    }

    // A drag as a person makes it: a press, ten moves 30 ms apart, a release.
    static void drag(Viewer v, MouseButton button, int modifiers, int x, int y, int dx, int dy)
            throws InterruptedException {
        v.ProcessEvent(EventType.qjZOM_EVENT_MOUSEPRESS, button, x, y, modifiers, "");
        for (int i = 1; i <= 10; i++) {
            Thread.sleep(30);
            v.ProcessEvent(EventType.qjZOM_EVENT_MOUSEMOVE, button, x + dx * i / 10, y + dy * i / 10, modifiers, "");
            v.UpdateRender();
        }
        v.ProcessEvent(EventType.qjZOM_EVENT_MOUSERELEASE, button, x + dx, y + dy, modifiers, "");
        v.UpdateRender();
    }

    // The sample in a person's hands: drags of each button and modifier
    // change the frame as navigation says, a click on a cube names it, a
    // click on the background clears, and the frame comes back in one
    // transfer that agrees with the word-by-word one.
    static void hands(String dir) throws InterruptedException {
        Model m = ModelDef.Model_Create("hands");
        Resolver resolver = new Resolver(dir, false);
        m.setResolveReferenceCallBack(resolver);
        check("assembly loads", m.LoadModel(dir + "/nest.asm", 1) >= 0);
        Viewer v = ViewerDef.Viewer_Create("Hands", 0);
        v.SetSize(800, 600);
        v.setBlendedBackground(0, 0, 64, 0, 0, 64);
        v.setModel(m);
        for (int i = 0; i < 600 && (i < 2 || m.loadedItemsWaiting(null, null)); i++) {
            v.UpdateRender();
            Thread.sleep(20);
        }
        PrintLayout layout = new PrintLayout();
        int[] start = print(v, layout);
        check("a frame", start != null);
        if (start == null) return;
        int w = layout.width;

        // One bulk transfer gives the words one by one would.
        v.setPrintGetBitmapInfoCallback(layout);
        v.PrintGetBitmapInfo();
        v.setPrintGetBitmapInfoCallback(null);
        v.PrintBeginPixelTransfer();
        int[] head = new int[1000];
        for (int i = 0; i < head.length; i++) head[i] = v.PrintNextPixelTransfer();
        int[] rest = new int[start.length];
        int more = v.PrintPixelTransfer(rest);
        eq("the transfer goes on where the words stopped", start.length - head.length, more);
        eq("past the end nothing", 0, v.PrintPixelTransfer(new int[8]));
        v.PrintEndPixelTransfer();
        boolean same = true;
        for (int i = 0; i < head.length; i++) same &= head[i] == start[i];
        for (int i = 0; i < more; i++) same &= rest[i] == start[head.length + i];
        check("bulk and word transfers agree", same);

        final int SHIFT = 1, CTRL = 2;
        // The left button picks: its drags start on the background.
        Object[][] drags = {
                // button, modifiers, start x, y, dx, dy, what the frame does
                {MouseButton.qjZOM_MOUSEBUTTON2, 0, 400, 300, 80, 0, "spin"},
                {MouseButton.qjZOM_MOUSEBUTTON2, SHIFT, 400, 300, 60, 0, "pan"},
                {MouseButton.qjZOM_MOUSEBUTTON2, CTRL, 400, 300, 0, -80, "zoom"},
                {MouseButton.qjZOM_MOUSEBUTTON1, 0, 20, 20, 60, 0, "still"},
                {MouseButton.qjZOM_MOUSEBUTTON3, 0, 400, 300, 60, 0, "still"},
                {MouseButton.qjZOM_MOUSEBUTTON1, CTRL, 20, 20, 60, 0, "still"},
        };
        for (Object[] d : drags) {
            String what = d[6] + " (button " + ((MouseButton) d[0]).getValue() + ", modifiers " + d[1] + ")";
            v.Refit();
            v.UpdateRender();
            int[] before = print(v, layout);
            drag(v, (MouseButton) d[0], (Integer) d[1], (Integer) d[2], (Integer) d[3], (Integer) d[4], (Integer) d[5]);
            int[] after = print(v, layout);
            Shape a = new Shape(before, w), b = new Shape(after, w);
            boolean moved = !java.util.Arrays.equals(before, after);
            switch ((String) d[6]) {
                case "still":
                    check(what + ": the frame stays", !moved);
                    break;
                case "spin":
                    check(what + ": the silhouette turns", moved && (a.count != b.count || a.maxX - a.minX != b.maxX - b.minX));
                    break;
                case "pan":
                    check(what + ": the parts follow the pointer (" + (b.cx - a.cx) + ")",
                            Math.abs(b.cx - a.cx - (Integer) d[4]) <= 6 && Math.abs(b.count - a.count) <= a.count / 20);
                    break;
                case "zoom":
                    check(what + ": the box grows or shrinks", moved && b.maxX - b.minX != a.maxX - a.minX);
                    break;
            }
        }

        // Picks: the centre of the drawn parts is a cube; a corner is background.
        v.Refit();
        v.UpdateRender();
        Shape shape = new Shape(print(v, layout), w);
        Echo echo = new Echo();
        v.setSelectionCallback(echo);
        // Frame rows run bottom up; events count from the top.
        int px = (int) shape.cx, py = layout.height - 1 - (int) shape.cy;
        v.ProcessEvent(EventType.qjZOM_EVENT_MOUSEPRESS, MouseButton.qjZOM_MOUSEBUTTON1, px, py, 0, "");
        v.ProcessEvent(EventType.qjZOM_EVENT_MOUSERELEASE, MouseButton.qjZOM_MOUSEBUTTON1, px, py, 0, "");
        check("a click on a cube names its part (" + echo.first + ")",
                echo.first != null && echo.first.startsWith("sample.prt"));
        echo.first = null;
        v.ProcessEvent(EventType.qjZOM_EVENT_MOUSEPRESS, MouseButton.qjZOM_MOUSEBUTTON1, 3, 3, 0, "");
        v.ProcessEvent(EventType.qjZOM_EVENT_MOUSERELEASE, MouseButton.qjZOM_MOUSEBUTTON1, 3, 3, 0, "");
        eq("a click on the background clears", "", echo.first);
        v.setSelectionCallback(null);

        v.Refit();
        v.UpdateRender();
        printPage(print(v, layout), layout);

        m.setResolveReferenceCallBack(null);
        v.cleanup();
        ((jxobject_i) v).xdelete_impl();
        ((jxobject_i) m).xdelete_impl();
        layout.xdelete_impl();
        echo.xdelete_impl();
        resolver.xdelete_impl();
        ModelDef.Model_DeleteAllModels();
    }

    // The host prints a frame as the print transfer hands it over: a
    // PostScript page of letter paper with the frame scaled to 540 points
    // across, centred, in colour. Ghostscript renders the page; the paper is
    // the page's size, white outside the frame, and the frame's colours (the
    // red faces among them) come out where the frame has them.
    static void printPage(int[] px, PrintLayout layout) {
        check("a frame to print", px != null);
        if (px == null) return;
        final int w = layout.width, h = layout.height, pageW = 612, pageH = 792, dpi = 36;
        final int dw = 540, dh = (int) Math.round(h * 540.0 / w);
        final int x0 = (pageW - dw) / 2, y0 = (pageH - dh) / 2;
        try {
            java.nio.file.Path dir = java.nio.file.Files.createTempDirectory("viewerprint");
            java.io.File ps = dir.resolve("frame.ps").toFile(), ppm = dir.resolve("frame.ppm").toFile();
            try (java.io.PrintStream o = new java.io.PrintStream(
                    new java.io.BufferedOutputStream(new java.io.FileOutputStream(ps)), false, "US-ASCII")) {
                o.print("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 " + pageW + " " + pageH + "\n%%Pages: 1\n%%EndComments\n");
                o.print("%%Page: 1 1\n<< /PageSize [" + pageW + " " + pageH + "] >> setpagedevice\n");
                o.print("gsave " + x0 + " " + y0 + " translate " + dw + " " + dh + " scale\n");
                // The transfer's rows run bottom up, as the image matrix reads them.
                o.print(w + " " + h + " 8 [" + w + " 0 0 " + h + " 0 0] currentfile /ASCIIHexDecode filter false 3 colorimage\n");
                for (int i = 0; i < px.length; i++) {
                    o.printf("%06x", px[i] & 0xFFFFFF);
                    if (i % 40 == 39) o.print('\n');
                }
                o.print(">\ngrestore showpage\n%%EOF\n");
            }
            Process gs = new ProcessBuilder("gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw",
                    "-r" + dpi, "-sOutputFile=" + ppm, ps.toString()).redirectErrorStream(true).start();
            String said = new String(gs.getInputStream().readAllBytes());
            eq("ghostscript renders the page (" + said.trim() + ")", 0, gs.waitFor());
            byte[] b = java.nio.file.Files.readAllBytes(ppm.toPath());
            // "P6 <w> <h> 255" (comments from "#" to the line's end) and one
            // blank, then rows top down.
            int at = 0, fields = 0;
            int[] head = new int[3];
            StringBuilder token = new StringBuilder();
            while (fields < 4 && at < b.length) {
                char c = (char) b[at++];
                if (c == '#' && token.length() == 0) {
                    while (at < b.length && b[at] != '\n') at++;
                } else if (Character.isWhitespace(c)) {
                    if (token.length() > 0) {
                        if (fields > 0) head[fields - 1] = Integer.parseInt(token.toString());
                        fields++;
                        token.setLength(0);
                    }
                } else {
                    token.append(c);
                }
            }
            final int pw = head[0], ph = head[1], data = at;
            eq("the page is letter paper, width", pageW * dpi / 72, pw);
            eq("the page is letter paper, height", pageH * dpi / 72, ph);
            check("the page holds its pixels", b.length >= data + 3 * pw * ph);
            if (b.length < data + 3 * pw * ph) return;
            java.util.function.BiFunction<Integer, Integer, Integer> page = (x, y) -> {
                int k = data + 3 * (y * pw + x);
                return (b[k] & 0xFF) << 16 | (b[k + 1] & 0xFF) << 8 | (b[k + 2] & 0xFF);
            };
            eq("paper outside the frame", 0xFFFFFF, page.apply(2, 2));
            // Each frame pixel's place on the page (page rows run top down).
            int agree = 0, tried = 0, red = 0;
            for (int fy = 4; fy < h - 4; fy += 7)
                for (int fx = 4; fx < w - 4; fx += 7) {
                    int want = px[fy * w + fx] & 0xFFFFFF;
                    int x = (int) ((x0 + (fx + 0.5) * dw / w) * dpi / 72);
                    int y = ph - 1 - (int) ((y0 + (fy + 0.5) * dh / h) * dpi / 72);
                    int got = page.apply(x, y);
                    tried++;
                    boolean close = true;
                    for (int sh = 0; sh <= 16; sh += 8)
                        close &= Math.abs((want >> sh & 0xFF) - (got >> sh & 0xFF)) <= 48;
                    if (close) agree++;
                    int r = got >> 16 & 0xFF, g = got >> 8 & 0xFF, bl = got & 0xFF;
                    if (r > g + 60 && r > bl + 60) red++;
                }
            check("the page shows the frame's colours (" + agree + " of " + tried + ")", agree >= tried * 9 / 10);
            check("the red faces are printed red (" + red + ")", red > tried / 50);
            ps.delete();
            ppm.delete();
            dir.toFile().delete();
        } catch (java.io.IOException | InterruptedException e) {
            check("printing the page: " + e, false);
        }
    }

    // The oracle: the silhouette the sample's equal cubes in a row make on
    // the background. Orthographic projection keeps a row of equal, equally
    // spaced cubes symmetric about its middle, so the silhouette is
    // symmetric under a half turn about its centre; the refit puts it inside
    // the window, clear of the edges, and centred. Seen at an angle the
    // cubes may touch: the column heights have a narrow waist between two
    // cubes, and the parts between the waists hold equal areas.
    static void silhouette(String name, int w, int h, int[] pixels) {
        int background = pixels[0] & 0xFFFFFF;
        int minX = w, maxX = -1, minY = h, maxY = -1, count = 0;
        int[] column = new int[w];
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                if ((pixels[y * w + x] & 0xFFFFFF) != background) {
                    count++;
                    column[x]++;
                    minX = Math.min(minX, x);
                    maxX = Math.max(maxX, x);
                    minY = Math.min(minY, y);
                    maxY = Math.max(maxY, y);
                }
            }
        }
        check(name + ": silhouette drawn", count > w * h / 100);
        if (count <= w * h / 100) return;
        check(name + ": clear of the edges", minX > 0 && minY > 0 && maxX < w - 1 && maxY < h - 1);
        check(name + ": centred", Math.abs((minX + maxX) - (w - 1)) <= w / 20 + 2
                && Math.abs((minY + maxY) - (h - 1)) <= h / 20 + 2);
        int mismatched = 0;
        for (int y = minY; y <= maxY; y++) {
            for (int x = minX; x <= maxX; x++) {
                boolean a = (pixels[y * w + x] & 0xFFFFFF) != background;
                boolean b = (pixels[(minY + maxY - y) * w + (minX + maxX - x)] & 0xFFFFFF) != background;
                if (a != b) mismatched++;
            }
        }
        check(name + ": symmetric under a half turn (" + mismatched + " of " + count + ")",
                mismatched <= count / 50 + 2 * (maxX - minX + maxY - minY));
        int width = maxX - minX, peak = 0;
        for (int x = minX; x <= maxX; x++) peak = Math.max(peak, column[x]);
        int x1 = lowest(column, minX + width / 6, minX + width / 2);
        int x2 = lowest(column, minX + width / 2 + 1, maxX - width / 6);
        check(name + ": waists between the cubes (" + column[x1] + ", " + column[x2] + " of " + peak + ")",
                column[x1] < peak * 6 / 10 && column[x2] < peak * 6 / 10);
        check(name + ": waists placed alike", Math.abs((x1 - minX) - (maxX - x2)) <= 2 + width / 50);
        int a0 = area(column, minX, x1), a1 = area(column, x1, x2), a2 = area(column, x2, maxX + 1);
        int mean = count / 3;
        check(name + ": three equal cubes (" + a0 + ", " + a1 + ", " + a2 + ")",
                Math.abs(a0 - mean) <= mean / 8 && Math.abs(a1 - mean) <= mean / 8 && Math.abs(a2 - mean) <= mean / 8);
    }

    // The foreground area over the square of its height in rows.
    static double cubeAreas(int[] pixels, int w) {
        if (pixels == null) return 0;
        int background = pixels[0] & 0xFFFFFF, n = 0, top = Integer.MAX_VALUE, bottom = -1;
        for (int i = 0; i < pixels.length; i++) {
            if ((pixels[i] & 0xFFFFFF) == background) continue;
            n++;
            top = Math.min(top, i / w);
            bottom = Math.max(bottom, i / w);
        }
        return bottom < top ? 0 : n / Math.pow(bottom - top + 1, 2);
    }

    static int lowest(int[] column, int from, int to) {
        int best = from;
        for (int x = from; x <= to; x++) if (column[x] < column[best]) best = x;
        return best;
    }

    static int area(int[] column, int from, int to) {
        int a = 0;
        for (int x = from; x < to; x++) a += column[x];
        return a;
    }

    public static void main(String[] args) throws Exception {
        System.loadLibrary("zom");
        initadapt.initadaptersint();
        startup();
        models();
        viewers();
        if (args.length > 0) endToEnd(args[0]);
        if (args.length > 0) hands(args[0]);
        ViewerDef.Viewer_Terminate();
        System.gc();
        System.runFinalization();
        report();
    }
}
