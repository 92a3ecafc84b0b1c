// The viewer's load-time registrations for the Java natives, without a VM:
// a peer factory for every type of the viewer API, the enumeration classes.
#include <gtest/gtest.h>

#include "viewer/jni_viewer.h"

namespace {

TEST(ViewerJniRegistry, EveryViewerTypeHasAPeerFactory) {
  jniRegisterViewerTypes();
  jniRegisterViewerTypes();  // a second call changes nothing
  const char* const kTypes[] = {
      "ModelDef::Model", "ModelDef::Model_ResolveReferenceCallBack_cb", "ModelDef::Model_AuthenticateCallback_cb",
      "ModelDef::Model_SendURL_cb", "ObjNameDef::ObjName", "ObjTypeDef::ObjType", "ObjectDef::Object",
      "ViewerDef::Viewer", "ViewerDef::Viewer_SelectionCallback_cb", "ViewerDef::Viewer_JSStringFunction_cb",
      "ViewerDef::Viewer_JSVoidFunction_cb", "ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb"};
  for (const char* t : kTypes) {
    SCOPED_TRACE(t);
    jniFactory f = nullptr;
    EXPECT_TRUE(jniClassRegistry::instance().get(t, &f));
    EXPECT_NE(f, nullptr);
  }
}

TEST(ViewerJniRegistry, EnumerationsNameTheirJavaClasses) {
  jniRegisterViewerTypes();
  struct Case {
    xrttienum* type;
    const char* className;
  };
  const Case kCases[] = {
      {ViewerDef::ViewMode::_rtti(), "com/qor/zom/ViewerDef/ViewMode"},
      {ViewerDef::RenderStyle::_rtti(), "com/qor/zom/ViewerDef/RenderStyle"},
      {ViewerDef::EventType::_rtti(), "com/qor/zom/ViewerDef/EventType"},
      {ViewerDef::MouseButton::_rtti(), "com/qor/zom/ViewerDef/MouseButton"},
      {ViewerDef::NavigationMode::_rtti(), "com/qor/zom/ViewerDef/NavigationMode"},
      {ViewerDef::ColorScheme::_rtti(), "com/qor/zom/ViewerDef/ColorScheme"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.className);
    EXPECT_STREQ(jniEnumClassName(c.type), c.className);
  }
}

}  // namespace
