import com.qor.cipjava.initadapt;
import com.qor.zom.ModelDef.Model;
import com.qor.zom.ModelDef.ModelDef;
import com.qor.zom.ViewerDef.Viewer;
import com.qor.zom.ViewerDef.ViewerDef;
import java.awt.Canvas;
import java.awt.Dimension;
import java.awt.Frame;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;

/**
 * A Java host of the viewer: a model in an AWT window, turned with the mouse
 * (the middle button spins, with Shift it pans, with Ctrl it zooms; the left
 * button picks).
 *
 *   java -cp zomjava.jar:zomviewerjava.jar:zomcanvas.jar -Djava.library.path=LIB ZomCanvas MODEL
 */
public class ZomCanvas {
    public static void main(String[] args) throws Exception {
        if (args.length != 1) {
            System.err.println("usage: ZomCanvas MODEL");
            System.exit(2);
        }
        System.loadLibrary("zom");
        initadapt.initadaptersint();
        ViewerDef.Viewer_Initialize();
        Model model = ModelDef.Model_Create("Model1");
        model.SetInternalResolveReference(true);
        int status = model.LoadModel(args[0]);
        if (status < 0) {
            System.err.println("ZomCanvas: " + args[0] + " was not loaded (" + status + ")");
            System.exit(1);
        }
        Frame frame = new Frame("zom: " + args[0]);
        Canvas canvas = new Canvas();
        canvas.setPreferredSize(new Dimension(800, 600));
        frame.add(canvas);
        frame.pack();
        frame.addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosing(WindowEvent e) {
                frame.dispose();
            }
        });
        frame.setVisible(true);
        // The viewer's window goes into the canvas once the canvas is shown.
        long host = 0;
        for (int i = 0; i < 400 && host == 0; i++) {
            Thread.sleep(25);
            if (canvas.isShowing()) host = ViewerDef.Viewer_HostWindow(canvas);
        }
        if (host == 0) {
            System.err.println("ZomCanvas: no window on the display (is DISPLAY set?)");
            System.exit(1);
        }
        Viewer viewer = ViewerDef.Viewer_Create("Viewer1", host);
        viewer.setModel(model);
        viewer.Render();
        // This thread owns the viewer's windows: it runs their messages, and
        // draws what the background loader brings, until the window closes.
        while (ViewerDef.Viewer_RunMessages(host, 100)) {
            if (model.loadedItemsWaiting(null, null)) viewer.UpdateRender();
        }
        System.exit(0);
    }
}
