// The viewer's typed-object interfaces: the object name and type records,
// the object, the Model and Viewer interfaces with their seven callback
// types, and the six enumerations, each with its descriptor (_rtti), checked
// cast (_narrow) and attribute accessors.
//
// None of these types is reference counted: attaching marks an object as
// uncounted, releasing leaves it alive; Models and Viewers end through
// xdelete. Owners hold their callback objects without a reference.
//
// Descriptors are built on first use and live for the process;
// viewerRegisterTypes() registers the named ones (the start-up table's
// "types" row calls it, see viewer.h).
#pragma once

#include <cstdint>

#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipstd/xstring.h"

namespace ObjNameDef {
class ObjName : public virtual xobject {
 public:
  ObjName() = default;
  ~ObjName() override = default;  // lives inside its ObjectDef::Object
  static xrttistruct* _rtti();
  static ObjName* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }

  // A copy of the name (the null string until set).
  xstring obj_name() const { return m_name; }
  void obj_name(const char* text) { m_name = text; }

 private:
  xstring m_name;
};
}  // namespace ObjNameDef

namespace ObjTypeDef {
class ObjType : public virtual xobject {
 public:
  ObjType() = default;
  ~ObjType() override = default;
  static xrttistruct* _rtti();
  static ObjType* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }

  // The type's constructor gives no value: 0 until an owner sets one.
  xint obj_type() const { return m_type; }
  void obj_type(xint v) { m_type = v; }

 private:
  xint m_type = 0;
};
}  // namespace ObjTypeDef

namespace ObjectDef {
class Object : public virtual xobject {
 public:
  static xrttistruct* _rtti();
  static Object* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }

  ObjTypeDef::ObjType& ObjType() { return m_type; }
  ObjNameDef::ObjName& ObjName() { return m_name; }

 protected:
  Object() = default;
  ~Object() override = default;

 private:
  ObjTypeDef::ObjType m_type;
  ObjNameDef::ObjName m_name;
};
}  // namespace ObjectDef

namespace ModelDef {
class Model;

class Model_ResolveReferenceCallBack_cb : public virtual xobject {
 public:
  static xrttistruct* _rtti();
  static Model_ResolveReferenceCallBack_cb* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }
  // reference name, parent's file name, parent's model name
  virtual xbool ResolveReferenceCallBack(Model* owner, const char* name, const char* fileName,
                                         const char* modelName) = 0;
};

class Model_AuthenticateCallback_cb : public virtual xobject {
 public:
  static xrttistruct* _rtti();
  static Model_AuthenticateCallback_cb* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }
  virtual xbool AuthenticateCallback(Model* owner, const char* realm, const char* user, xint flag) = 0;
};

class Model_SendURL_cb : public virtual xobject {
 public:
  static xrttistruct* _rtti();
  static Model_SendURL_cb* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }
  virtual xbool SendURL(Model* owner, const char* url, const char* connection, xint number) = 0;
};

class Model : public ObjectDef::Object {
 public:
  static xrttistruct* _rtti();
  static Model* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }

  // The interface's operations; a null object clears the field.
  virtual void setSendURL(Model_SendURL_cb* cb) { m_sendURL = cb; }
  virtual void setResolveReferenceCallBack(Model_ResolveReferenceCallBack_cb* cb) { m_resolve = cb; }
  virtual void setAuthenticateCallback(Model_AuthenticateCallback_cb* cb) { m_authenticate = cb; }

  // Invokers: the callback's answer, or XBOOL_NULL when none is set.
  xbool ResolveReferenceCallBack(const char* name, const char* fileName, const char* modelName);
  xbool AuthenticateCallback(const char* realm, const char* user, xint flag);
  xbool SendURL(const char* url, const char* connection, xint number);

 protected:
  Model() = default;
  ~Model() override = default;

  Model_SendURL_cb* m_sendURL = nullptr;
  Model_ResolveReferenceCallBack_cb* m_resolve = nullptr;
  Model_AuthenticateCallback_cb* m_authenticate = nullptr;
};

// The factory: a new Model (the implementation in viewer.h), null without memory.
Model* Model_Create(const char* name);
// Flushes the background queue, then deletes every document and model the
// Preview layer loaded.
void Model_DeleteAllModels();
}  // namespace ModelDef

namespace ViewerDef {
class Viewer;

// The enumerations; each literal's value is its place, the number of
// literals is the Java null value.
struct ViewMode {
  enum : xint { qjZOM_VIEWMODE_ORTHOGRAPHIC, qjZOM_VIEWMODE_PERSPECTIVE, count };
  static xrttienum* _rtti();
};
struct RenderStyle {
  enum : xint {
    qjZOM_RENDERSTYLE_WIREFRAME, qjZOM_RENDERSTYLE_HIDDENLINE, qjZOM_RENDERSTYLE_NOHIDDENLINE,
    qjZOM_RENDERSTYLE_SHADE, count
  };
  static xrttienum* _rtti();
};
struct EventType {
  enum : xint {
    qjZOM_EVENT_MOUSEPRESS, qjZOM_EVENT_MOUSERELEASE, qjZOM_EVENT_MOUSEMOVE, qjZOM_EVENT_KEYDOWN,
    qjZOM_EVENT_KEYUP, count
  };
  static xrttienum* _rtti();
};
struct MouseButton {
  enum : xint { qjZOM_NOMOUSEBUTTON, qjZOM_MOUSEBUTTON1, qjZOM_MOUSEBUTTON2, qjZOM_MOUSEBUTTON3, count };
  static xrttienum* _rtti();
};
struct NavigationMode {
  enum : xint { qjZOM_NAVIGATIONMODE_SPIN, qjZOM_NAVIGATIONMODE_FLYTHROUGH, count };
  static xrttienum* _rtti();
};
struct ColorScheme {
  enum : xint { qjZOM_COLORSCHEME_GLIMMERFALL, qjZOM_COLORSCHEME_PRE_GLIMMERFALL, count };
  static xrttienum* _rtti();
};

class Viewer_SelectionCallback_cb : public virtual xobject {
 public:
  static xrttistruct* _rtti();
  static Viewer_SelectionCallback_cb* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }
  virtual xbool SelectionCallback(Viewer* owner, const char* first, const char* second) = 0;
};

class Viewer_JSStringFunction_cb : public virtual xobject {
 public:
  static xrttistruct* _rtti();
  static Viewer_JSStringFunction_cb* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }
  virtual xbool JSStringFunction(Viewer* owner, const char* function, const char* argument) = 0;
};

class Viewer_JSVoidFunction_cb : public virtual xobject {
 public:
  static xrttistruct* _rtti();
  static Viewer_JSVoidFunction_cb* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }
  virtual xbool JSVoidFunction(Viewer* owner, const char* function, const char* argument) = 0;
};

class Viewer_PrintGetBitmapInfoCallback_cb : public virtual xobject {
 public:
  static xrttistruct* _rtti();
  static Viewer_PrintGetBitmapInfoCallback_cb* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }
  virtual xbool PrintGetBitmapInfoCallback(Viewer* owner, xint width, xint height, xint pixelType) = 0;
};

class Viewer : public ObjectDef::Object {
 public:
  static xrttistruct* _rtti();
  static Viewer* _narrow(xobject* o);
  void* _castTo(const xrtti* type) override;
  xrtti* _type() const override { return _rtti(); }

  // The interface's operations (slots 0 to 4).
  virtual void Refit() = 0;
  virtual void setSelectionCallback(Viewer_SelectionCallback_cb* cb) { m_selection = cb; }
  virtual void setJSStringFunction(Viewer_JSStringFunction_cb* cb) { m_jsString = cb; }
  virtual void setJSVoidFunction(Viewer_JSVoidFunction_cb* cb) { m_jsVoid = cb; }
  virtual void setPrintGetBitmapInfoCallback(Viewer_PrintGetBitmapInfoCallback_cb* cb) { m_printInfo = cb; }

  // The attributes the accessors read.
  virtual ModelDef::Model* getModel() = 0;
  virtual xint getRenderStyle() = 0;
  virtual xint getViewMode() = 0;
  virtual xint getNavigationMode() = 0;
  virtual xint getColorScheme() = 0;

  // Invokers: the callback's answer, or XBOOL_NULL when none is set.
  xbool SelectionCallback(const char* first, const char* second);
  xbool JSStringFunction(const char* function, const char* argument);
  xbool JSVoidFunction(const char* function, const char* argument);
  xbool PrintGetBitmapInfoCallback(xint width, xint height, xint pixelType);

 protected:
  Viewer() = default;
  ~Viewer() override = default;

  Viewer_SelectionCallback_cb* m_selection = nullptr;
  Viewer_JSStringFunction_cb* m_jsString = nullptr;
  Viewer_JSVoidFunction_cb* m_jsVoid = nullptr;
  Viewer_PrintGetBitmapInfoCallback_cb* m_printInfo = nullptr;
};

// Library start-up and shutdown, server settings and version texts (viewer.h).
int Viewer_Initialize();
int Viewer_Terminate();
// Answers values unchanged.
const char* Viewer_setServerInfo(const char* names, const char* values);
const char* Viewer_GetVersionString();
const char* Viewer_GetPlatformString();
// A new Viewer under the host window (0 for none), null without memory. A
// window handle is pointer-wide: the graphics library's TvrNativeHandle.
Viewer* Viewer_Create(const char* name, uintptr_t parent);
}  // namespace ViewerDef

// Registers the named descriptors and builds the callback types' (idempotent).
void viewerRegisterTypes();
