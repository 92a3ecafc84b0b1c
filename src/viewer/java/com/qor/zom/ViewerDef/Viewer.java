package com.qor.zom.ViewerDef;

import com.qor.cipjava.jxobject_i;
import com.qor.zom.ModelDef.Model;

/** A viewer: one native graphics window showing a model. */
public interface Viewer {
    /** parent: the host window's handle (pointer-wide), 0 for none. */
    boolean CreateNativeWindow(long parent);
    void RemoveNativeWindow();
    int Render();
    int UpdateRender();
    void SetSize(int width, int height);
    void ProcessEvent(EventType type, MouseButton button, int x, int y, int modifiers, String text);
    void ProcessTrailLine(String line);
    void setFPS(int rate, boolean on);
    int getFPS();
    void SetLODScale(double scale);
    boolean CheckForExposures();
    void cleanup();
    void Refit();
    Model getModel();
    void setModel(Model model);
    int getCurrentSheet();
    void setCurrentSheet(int sheet);
    boolean HistoryForward();
    boolean HistoryBack();
    boolean setBackground(int red, int green, int blue);
    boolean setBlendedBackground(int red1, int green1, int blue1, int red2, int green2, int blue2);
    RenderStyle getRenderStyle();
    void setRenderStyle(RenderStyle style);
    ViewMode getViewMode();
    void setViewMode(ViewMode mode);
    NavigationMode getNavigationMode();
    void setNavigationMode(NavigationMode mode);
    ColorScheme getColorScheme();
    void setColorScheme(ColorScheme scheme);
    void PrintGetBitmapInfo();
    void PrintBeginPixelTransfer();
    int PrintNextPixelTransfer();
    /** The next words of the print image into pixels, in one call; answers how many. */
    int PrintPixelTransfer(int[] pixels);
    void PrintEndPixelTransfer();
    void setSelectionCallback(jxobject_i callback);
    boolean SelectionCallback(String first, String second);
    void setJSStringFunction(jxobject_i callback);
    boolean JSStringFunction(String function, String argument);
    void setJSVoidFunction(jxobject_i callback);
    boolean JSVoidFunction(String function, String argument);
    void setJSStringValue(String value);
    void setPrintGetBitmapInfoCallback(jxobject_i callback);
    boolean PrintGetBitmapInfoCallback(int width, int height, int pixelType);
}
