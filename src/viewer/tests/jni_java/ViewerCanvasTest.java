import static com.qor.zomtest.Checks.*;

import com.qor.cipjava.initadapt;
import com.qor.zom.ModelDef.Model;
import com.qor.zom.ModelDef.ModelDef;
import com.qor.zom.ViewerDef.Viewer;
import com.qor.zom.ViewerDef.ViewerDef;
import java.awt.Canvas;
import java.awt.Dimension;
import java.awt.Frame;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.event.InputEvent;
import java.awt.image.BufferedImage;

/**
 * The viewer in an AWT canvas on an X display: it draws the sample part into
 * the canvas, a drag through the X server (XTest, as a person's mouse) turns
 * it, and it goes when the canvas's window goes. Runs under an Xvfb of its
 * own (xvfb-run).
 */
public class ViewerCanvasTest {
    static void pump(long host, int ms) {
        ViewerDef.Viewer_RunMessages(host, ms);
    }

    // Pixels unlike the top-left one (the background).
    static int drawn(BufferedImage a) {
        int bg = a.getRGB(0, 0), n = 0;
        for (int y = 0; y < a.getHeight(); y++)
            for (int x = 0; x < a.getWidth(); x++) if (a.getRGB(x, y) != bg) n++;
        return n;
    }

    static int differing(BufferedImage a, BufferedImage b) {
        int n = 0;
        for (int y = 0; y < a.getHeight(); y++)
            for (int x = 0; x < a.getWidth(); x++) if (a.getRGB(x, y) != b.getRGB(x, y)) n++;
        return n;
    }

    static BufferedImage drag(Robot robot, long host, Point from, int button, int dx, int dy,
                              Rectangle area) {
        robot.mouseMove(from.x, from.y);
        pump(host, 50);
        robot.mousePress(button);
        pump(host, 30);
        for (int k = 1; k <= 10; k++) {
            robot.mouseMove(from.x + dx * k / 10, from.y + dy * k / 10);
            pump(host, 30);
        }
        robot.mouseRelease(button);
        pump(host, 300);
        return robot.createScreenCapture(area);
    }

    public static void main(String[] args) throws Exception {
        // AWT's threads would keep a failed run alive: every end is an exit.
        try {
            run(args);
        } catch (Throwable t) {
            t.printStackTrace();
            System.out.println("FAIL: " + t);
        }
        report();
        System.exit(failed > 0 ? 1 : 0);
    }

    static void run(String[] args) throws Exception {
        System.loadLibrary("zom");
        initadapt.initadaptersint();
        ViewerDef.Viewer_Initialize();
        Model m = ModelDef.Model_Create("canvas");
        check("the sample part loads", m.LoadModel(args[0] + "/sample.prt") >= 0);

        Frame frame = new Frame("zom canvas");
        Canvas canvas = new Canvas();
        canvas.setPreferredSize(new Dimension(400, 300));
        frame.add(canvas);
        frame.pack();
        frame.setVisible(true);
        long host = 0;
        for (int i = 0; i < 400 && host == 0; i++) {
            Thread.sleep(25);
            if (canvas.isShowing()) host = ViewerDef.Viewer_HostWindow(canvas);
        }
        check("a host window in the canvas", host != 0);
        if (host == 0) return;
        Viewer v = ViewerDef.Viewer_Create("CanvasViewer", host);
        v.setModel(m);
        for (int i = 0; i < 300 && (i < 2 || m.loadedItemsWaiting(null, null)); i++) {
            v.UpdateRender();
            pump(host, 20);
        }
        v.Render();
        pump(host, 300);

        Point at = canvas.getLocationOnScreen();
        Rectangle area = new Rectangle(at.x, at.y, canvas.getWidth(), canvas.getHeight());
        Robot robot = new Robot();
        BufferedImage before = robot.createScreenCapture(area);
        int cube = drawn(before);
        check("the part is drawn in the canvas (" + cube + " pixels)", cube > 1000);
        // The middle button spins.
        Point centre = new Point(at.x + area.width / 2, at.y + area.height / 2);
        BufferedImage spun = drag(robot, host, centre, InputEvent.BUTTON2_DOWN_MASK, 80, 30, area);
        int moved = differing(before, spun);
        check("a middle-button drag turns the part (" + moved + " pixels changed)", moved > 300);

        // The canvas resized: the view follows.
        frame.setSize(frame.getWidth() + 100, frame.getHeight() + 60);
        frame.validate();
        pump(host, 400);
        check("the canvas grew", canvas.getWidth() == 500);

        frame.dispose();
        boolean alive = true;
        for (int i = 0; i < 200 && alive; i++) alive = ViewerDef.Viewer_RunMessages(host, 20);
        check("closing the canvas's window ends the viewer's", !alive);
    }
}
