package com.qor.zom.Implementation;

import com.qor.cipjava.jxobject_i;
import com.qor.zom.ModelDef.Model;
import com.qor.zom.ViewerDef.ColorScheme;
import com.qor.zom.ViewerDef.EventType;
import com.qor.zom.ViewerDef.MouseButton;
import com.qor.zom.ViewerDef.NavigationMode;
import com.qor.zom.ViewerDef.RenderStyle;
import com.qor.zom.ViewerDef.ViewMode;

/** The peers of native viewers and of their native callback objects. */
public class ViewerDef {
    public static class Viewer extends jxobject_i implements com.qor.zom.ViewerDef.Viewer {
        public Viewer(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native boolean CreateNativeWindow(long parent);
        public native void RemoveNativeWindow();
        public native int Render();
        public native int UpdateRender();
        public native void SetSize(int width, int height);
        public native void ProcessEvent(EventType type, MouseButton button, int x, int y, int modifiers, String text);
        public native void ProcessTrailLine(String line);
        public native void setFPS(int rate, boolean on);
        public native int getFPS();
        public native void SetLODScale(double scale);
        public native boolean CheckForExposures();
        public native void cleanup();
        public native void Refit();
        public native Model getModel();
        public native void setModel(Model model);
        public native int getCurrentSheet();
        public native void setCurrentSheet(int sheet);
        public native boolean HistoryForward();
        public native boolean HistoryBack();
        public native boolean setBackground(int red, int green, int blue);
        public native boolean setBlendedBackground(int red1, int green1, int blue1, int red2, int green2, int blue2);
        public native RenderStyle getRenderStyle();
        public native void setRenderStyle(RenderStyle style);
        public native ViewMode getViewMode();
        public native void setViewMode(ViewMode mode);
        public native NavigationMode getNavigationMode();
        public native void setNavigationMode(NavigationMode mode);
        public native ColorScheme getColorScheme();
        public native void setColorScheme(ColorScheme scheme);
        public native void PrintGetBitmapInfo();
        public native void PrintBeginPixelTransfer();
        public native int PrintNextPixelTransfer();
        public native int PrintPixelTransfer(int[] pixels);
        public native void PrintEndPixelTransfer();
        public native void setSelectionCallback(jxobject_i callback);
        public native boolean SelectionCallback(String first, String second);
        public native void setJSStringFunction(jxobject_i callback);
        public native boolean JSStringFunction(String function, String argument);
        public native void setJSVoidFunction(jxobject_i callback);
        public native boolean JSVoidFunction(String function, String argument);
        public native void setJSStringValue(String value);
        public native void setPrintGetBitmapInfoCallback(jxobject_i callback);
        public native boolean PrintGetBitmapInfoCallback(int width, int height, int pixelType);
        public native ObjTypeDef.ObjType getObjType();
        public native ObjNameDef.ObjName getObjName();

        /** Also forgets which callbacks the Viewer holds, before it goes. */
        @Override
        public native void xdelete_impl();
    }

    public static class Viewer_SelectionCallback_cb extends jxobject_i {
        public Viewer_SelectionCallback_cb(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native boolean SelectionCallback(com.qor.zom.ViewerDef.Viewer owner, String first, String second);
    }

    public static class Viewer_JSStringFunction_cb extends jxobject_i {
        public Viewer_JSStringFunction_cb(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native boolean JSStringFunction(com.qor.zom.ViewerDef.Viewer owner, String function, String argument);
    }

    public static class Viewer_JSVoidFunction_cb extends jxobject_i {
        public Viewer_JSVoidFunction_cb(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native boolean JSVoidFunction(com.qor.zom.ViewerDef.Viewer owner, String function, String argument);
    }

    public static class Viewer_PrintGetBitmapInfoCallback_cb extends jxobject_i {
        public Viewer_PrintGetBitmapInfoCallback_cb(long ptr) {
            super(ptr);
        }

        /** Owns nothing: finalisation gives nothing back and never reads the object, which may be gone. */
        @Override
        public void finalize_impl() {
        }

        public native boolean PrintGetBitmapInfoCallback(com.qor.zom.ViewerDef.Viewer owner, int width, int height,
                                                         int pixelType);
    }
}
