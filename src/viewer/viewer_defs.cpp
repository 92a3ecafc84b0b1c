/*
 * Builds the run-time type descriptors through which the viewer's interface types are named, cast
 * and read by attribute. Each type's _rtti() builds its descriptor on the first call and returns
 * that same pointer afterwards, pulling in the descriptors of its base and attribute types on the
 * way. An attribute read goes through a getter that narrows the plain object to its interface,
 * calls the accessor and stores the result in an xany. The invokers near the end pass calls on to
 * callback objects, and viewerRegisterTypes builds the whole set at once and registers the main
 * types.
 */
#include "viewer/viewer_defs.h"

#include <initializer_list>

#include "basictk/baselib/ziz_strlib.h"
#include "zaz/cipstd/xexception.h"

namespace {

// One attribute row for buildStruct. The rows live only as long as the braced list at the call, so
// buildStruct copies their members into xrttiattr objects.
struct AttrSpec {
  const char* name;
  xrtti* type;
  xrttiGetter get;
};

// A structure descriptor of a type that is not reference counted; the
// arrays stay with the descriptor while the library is loaded (xkeep.h).
xrttistruct* buildStruct(const char* name, xrttiobject* base, std::initializer_list<AttrSpec> attrs) {
  xrttistruct* d = new xrttistruct;
  xrttiobject** bases = nullptr;
  // There is at most one base. Without one the array stays null and the count given to init is 0.
  if (base != nullptr) bases = xkeepArray(new xrttiobject*[1]{base});
  xrttiattr** list = nullptr;
  if (attrs.size() > 0) {
    list = xkeepArray(new xrttiattr*[attrs.size()]);
    xint i = 0;
    // Attributes keep the order of the braces, so for ViewerDef::Viewer "Model" has index 0 and
    // "ColorScheme" index 4.
    for (const AttrSpec& a : attrs) list[i++] = new xrttiattr(a.name, a.type, true, a.get);
  }
  // The counts must match the arrays built above: ViewerDef::Viewer gives 1 base and 5 attributes,
  // while ModelDef::Model gives 1 base and 0 attributes with a null list.
  d->init(name, false, base ? 1 : 0, bases, static_cast<xint>(attrs.size()), list);
  return d;
}

xrttienum* buildEnum(const char* name, std::initializer_list<const char*> literals) {
  const char** names = new const char*[literals.size()];
  xint i = 0;
  // Each literal is copied because the release function below frees every name with delete[],
  // which must not be used on a string literal.
  for (const char* l : literals) names[i++] = zizStrDup(l);
  xrttienum* d = new xrttienum(name, static_cast<xint>(literals.size()), names);
  // The names are the descriptor's: they go with it at the unload.
  struct Names {
    const char** names;
    xint count;
  };
  // The release function captures nothing, so the array and its length reach it through this heap
  // record. The strings go first, then the array that points to them, then the record itself.
  xkeepBlock(new Names{names, i}, [](void* n) {
    auto* kept = static_cast<Names*>(n);
    for (xint k = 0; k < kept->count; ++k) delete[] kept->names[k];
    delete[] kept->names;
    delete kept;
  });
  return d;
}

// The T view for T's descriptor, else Next's answer.
template <class T>
bool isType(const xrtti* type) {
  // A null type gives false before equals is reached, so a root cast asked for null falls through
  // to xobject::_castTo.
  return type != nullptr && type->equals(T::_rtti());
}

// The getters use the result of _narrow without testing it, so a getter must be given an object
// that implements the interface whose descriptor lists it.
void getObjName(xany& out, xobject* o) { out.assignString(ObjNameDef::ObjName::_narrow(o)->obj_name()); }
void getObjType(xany& out, xobject* o) { out.assignInt(ObjTypeDef::ObjType::_narrow(o)->obj_type()); }
// Hands out the address of the object ObjType() refers to, not a copy, after converting it to its
// xobject base.
void getObjectType(xany& out, xobject* o) {
  out.assignObject(static_cast<xobject*>(&ObjectDef::Object::_narrow(o)->ObjType()));
}
void getObjectName(xany& out, xobject* o) {
  out.assignObject(static_cast<xobject*>(&ObjectDef::Object::_narrow(o)->ObjName()));
}
void readViewerModel(xany& out, xobject* o) {
  ModelDef::Model* m = ViewerDef::Viewer::_narrow(o)->getModel();
  // A Viewer can have no Model, for instance once the one set has been destroyed; the attribute
  // then reads as null.
  if (m == nullptr) out.setNull();
  else out.assignObject(static_cast<xobject*>(m));
}
// The number travels with its enumeration's descriptor, which holds the literal names. The
// accessor is virtual, so the value comes from the implementing Viewer.
void readRenderStyle(xany& out, xobject* o) {
  out.assignEnum(ViewerDef::Viewer::_narrow(o)->getRenderStyle(), ViewerDef::RenderStyle::_rtti());
}
void readViewMode(xany& out, xobject* o) {
  out.assignEnum(ViewerDef::Viewer::_narrow(o)->getViewMode(), ViewerDef::ViewMode::_rtti());
}
void readNavigationMode(xany& out, xobject* o) {
  out.assignEnum(ViewerDef::Viewer::_narrow(o)->getNavigationMode(), ViewerDef::NavigationMode::_rtti());
}
void readColorScheme(xany& out, xobject* o) {
  out.assignEnum(ViewerDef::Viewer::_narrow(o)->getColorScheme(), ViewerDef::ColorScheme::_rtti());
}

}  // namespace

// Every type's descriptor, checked cast and cast of its implementations.
#define VIEWER_TYPE(T, build)                                    \
  xrttistruct* T::_rtti() {                                      \
    static xrttistruct* d = build;                               \
    return d;                                                    \
  }                                                              \
  T* T::_narrow(xobject* o) { return xnarrowTo<T>(o); }

// The _rtti() calls inside a build argument run while that type's own static is being initialised.
// The first use of ViewerDef::Viewer thus also builds Object, Model and four enumerations. These
// references must never form a cycle, since re-entering the initialisation of a local static is
// undefined.
VIEWER_TYPE(ObjNameDef::ObjName,
            buildStruct("ObjNameDef::ObjName", nullptr, {{"obj_name", xrttibasic::stringType(), getObjName}}))
VIEWER_TYPE(ObjTypeDef::ObjType,
            buildStruct("ObjTypeDef::ObjType", nullptr, {{"obj_type", xrttibasic::intType(), getObjType}}))
VIEWER_TYPE(ObjectDef::Object, buildStruct("ObjectDef::Object", nullptr,
                                           {{"ObjType", ObjTypeDef::ObjType::_rtti(), getObjectType},
                                            {"ObjName", ObjNameDef::ObjName::_rtti(), getObjectName}}))
VIEWER_TYPE(ModelDef::Model, buildStruct("ModelDef::Model", ObjectDef::Object::_rtti(), {}))
VIEWER_TYPE(ModelDef::Model_ResolveReferenceCallBack_cb,
            buildStruct("ModelDef::Model_ResolveReferenceCallBack_cb", nullptr, {}))
VIEWER_TYPE(ModelDef::Model_AuthenticateCallback_cb,
            buildStruct("ModelDef::Model_AuthenticateCallback_cb", nullptr, {}))
VIEWER_TYPE(ModelDef::Model_SendURL_cb, buildStruct("ModelDef::Model_SendURL_cb", nullptr, {}))
VIEWER_TYPE(ViewerDef::Viewer,
            buildStruct("ViewerDef::Viewer", ObjectDef::Object::_rtti(),
                        {{"Model", ModelDef::Model::_rtti(), readViewerModel},
                         {"RenderStyle", ViewerDef::RenderStyle::_rtti(), readRenderStyle},
                         {"ViewMode", ViewerDef::ViewMode::_rtti(), readViewMode},
                         {"NavigationMode", ViewerDef::NavigationMode::_rtti(), readNavigationMode},
                         {"ColorScheme", ViewerDef::ColorScheme::_rtti(), readColorScheme}}))
VIEWER_TYPE(ViewerDef::Viewer_SelectionCallback_cb, buildStruct("ViewerDef::Viewer_SelectionCallback_cb", nullptr, {}))
VIEWER_TYPE(ViewerDef::Viewer_JSStringFunction_cb, buildStruct("ViewerDef::Viewer_JSStringFunction_cb", nullptr, {}))
VIEWER_TYPE(ViewerDef::Viewer_JSVoidFunction_cb, buildStruct("ViewerDef::Viewer_JSVoidFunction_cb", nullptr, {}))
VIEWER_TYPE(ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb,
            buildStruct("ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb", nullptr, {}))

// Types without a base: their own view, else the base object's answer.
#define VIEWER_ROOT_CAST(T) \
  void* T::_castTo(const xrtti* type) { return isType<T>(type) ? static_cast<void*>(this) : xobject::_castTo(type); }
VIEWER_ROOT_CAST(ObjNameDef::ObjName)
VIEWER_ROOT_CAST(ObjTypeDef::ObjType)
VIEWER_ROOT_CAST(ObjectDef::Object)
VIEWER_ROOT_CAST(ModelDef::Model_ResolveReferenceCallBack_cb)
VIEWER_ROOT_CAST(ModelDef::Model_AuthenticateCallback_cb)
VIEWER_ROOT_CAST(ModelDef::Model_SendURL_cb)
VIEWER_ROOT_CAST(ViewerDef::Viewer_SelectionCallback_cb)
VIEWER_ROOT_CAST(ViewerDef::Viewer_JSStringFunction_cb)
VIEWER_ROOT_CAST(ViewerDef::Viewer_JSVoidFunction_cb)
VIEWER_ROOT_CAST(ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb)

void* ModelDef::Model::_castTo(const xrtti* type) { return xcastChain<Model, ObjectDef::Object>(this, type); }
// The second type named here has to agree with the base passed to buildStruct, so that the cast
// and the descriptor tell the same inheritance.
void* ViewerDef::Viewer::_castTo(const xrtti* type) { return xcastChain<Viewer, ObjectDef::Object>(this, type); }

// T is written without its scope because the macro adds it, both to the function and to the
// descriptor's name: ViewMode becomes "ViewerDef::ViewMode".
#define VIEWER_ENUM(T, ...)                                \
  xrttienum* ViewerDef::T::_rtti() {                       \
    static xrttienum* d = buildEnum("ViewerDef::" #T, {__VA_ARGS__}); \
    return d;                                              \
  }
// The order of the literals fixes their index in the descriptor: ORTHOGRAPHIC is 0 and PERSPECTIVE
// 1. Reordering a list would move its names to other indexes.
VIEWER_ENUM(ViewMode, "qjZOM_VIEWMODE_ORTHOGRAPHIC", "qjZOM_VIEWMODE_PERSPECTIVE")
VIEWER_ENUM(RenderStyle, "qjZOM_RENDERSTYLE_WIREFRAME", "qjZOM_RENDERSTYLE_HIDDENLINE",
            "qjZOM_RENDERSTYLE_NOHIDDENLINE", "qjZOM_RENDERSTYLE_SHADE")
VIEWER_ENUM(EventType, "qjZOM_EVENT_MOUSEPRESS", "qjZOM_EVENT_MOUSERELEASE", "qjZOM_EVENT_MOUSEMOVE",
            "qjZOM_EVENT_KEYDOWN", "qjZOM_EVENT_KEYUP")
VIEWER_ENUM(MouseButton, "qjZOM_NOMOUSEBUTTON", "qjZOM_MOUSEBUTTON1", "qjZOM_MOUSEBUTTON2", "qjZOM_MOUSEBUTTON3")
VIEWER_ENUM(NavigationMode, "qjZOM_NAVIGATIONMODE_SPIN", "qjZOM_NAVIGATIONMODE_FLYTHROUGH")
VIEWER_ENUM(ColorScheme, "qjZOM_COLORSCHEME_GLIMMERFALL", "qjZOM_COLORSCHEME_PRE_GLIMMERFALL")

// ---- invokers ----

xbool ModelDef::Model::ResolveReferenceCallBack(const char* name, const char* fileName, const char* modelName) {
  // The object passes itself first, so one callback object can serve several Models. With no
  // callback set nothing is called and the answer is XBOOL_NULL; the other invokers follow the
  // same pattern.
  return m_resolve ? m_resolve->ResolveReferenceCallBack(this, name, fileName, modelName) : XBOOL_NULL;
}
xbool ModelDef::Model::AuthenticateCallback(const char* realm, const char* user, xint flag) {
  return m_authenticate ? m_authenticate->AuthenticateCallback(this, realm, user, flag) : XBOOL_NULL;
}
xbool ModelDef::Model::SendURL(const char* url, const char* connection, xint number) {
  return m_sendURL ? m_sendURL->SendURL(this, url, connection, number) : XBOOL_NULL;
}
xbool ViewerDef::Viewer::SelectionCallback(const char* first, const char* second) {
  return m_selection ? m_selection->SelectionCallback(this, first, second) : XBOOL_NULL;
}
xbool ViewerDef::Viewer::JSStringFunction(const char* function, const char* argument) {
  // The xbool has no room for the string itself; Viewer declares setJSStringValue to take an
  // answer.
  return m_jsString ? m_jsString->JSStringFunction(this, function, argument) : XBOOL_NULL;
}
xbool ViewerDef::Viewer::JSVoidFunction(const char* function, const char* argument) {
  return m_jsVoid ? m_jsVoid->JSVoidFunction(this, function, argument) : XBOOL_NULL;
}
xbool ViewerDef::Viewer::PrintGetBitmapInfoCallback(xint width, xint height, xint pixelType) {
  return m_printInfo ? m_printInfo->PrintGetBitmapInfoCallback(this, width, height, pixelType) : XBOOL_NULL;
}

void viewerRegisterTypes() {
  // The Model unit (which builds the object, name and type on the way) and
  // its callbacks; the three record units; the Viewer unit with its
  // enumerations and callbacks. Re-registering replaces: order is free.
  xrtti::registerType(ModelDef::Model::_rtti());
  // A bare _rtti() call registers nothing: it only has the descriptor built now instead of at
  // first use.
  ModelDef::Model_ResolveReferenceCallBack_cb::_rtti();
  ModelDef::Model_AuthenticateCallback_cb::_rtti();
  ModelDef::Model_SendURL_cb::_rtti();
  // Building the Model's descriptor has already built these three through its base, so the same
  // pointers are registered here.
  xrtti::registerType(ObjNameDef::ObjName::_rtti());
  xrtti::registerType(ObjTypeDef::ObjType::_rtti());
  xrtti::registerType(ObjectDef::Object::_rtti());
  ViewerDef::ViewMode::_rtti();
  ViewerDef::RenderStyle::_rtti();
  // No attribute of the Viewer refers to EventType or MouseButton, so building the Viewer's
  // descriptor would not build these two.
  ViewerDef::EventType::_rtti();
  ViewerDef::MouseButton::_rtti();
  ViewerDef::NavigationMode::_rtti();
  ViewerDef::ColorScheme::_rtti();
  xrtti::registerType(ViewerDef::Viewer::_rtti());
  ViewerDef::Viewer_SelectionCallback_cb::_rtti();
  ViewerDef::Viewer_JSStringFunction_cb::_rtti();
  ViewerDef::Viewer_JSVoidFunction_cb::_rtti();
  ViewerDef::Viewer_PrintGetBitmapInfoCallback_cb::_rtti();
}
