// A Java user of the installed bindings: the two JARs, the native library
// on java.library.path and the adaptors' one initialise call.
import com.qor.cipjava.initadapt;
import com.qor.zom.ModelDef.Model;
import com.qor.zom.ModelDef.ModelDef;
import com.qor.zom.ViewerDef.ViewerDef;

public class UseZom {
    public static void main(String[] args) {
        System.loadLibrary("zom");
        initadapt.initadaptersint();
        ViewerDef.Viewer_Initialize();
        Model m = ModelDef.Model_Create("Model1");
        int loaded = m.LoadModel(args[0]);
        System.out.println("loaded " + args[0] + ": " + loaded + " (version "
                           + ViewerDef.Viewer_GetVersionString() + ")");
        ModelDef.Model_DeleteAllModels();
        ViewerDef.Viewer_Terminate();
        System.exit(loaded >= 0 ? 0 : 1);
    }
}
