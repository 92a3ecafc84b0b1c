// Views, pictures and 3-D images.
//
// A view (type 11) looks at one scene and owns the objects between the page
// and the scene: a picture (19), three 3-D images (94; 0 the centre image,
// 1 and 2 the eye images), three cameras (21; 0 the centre camera, 1 and 2
// the eye cameras), a studio (22) and a render room (125). Each owned object
// is a graphics container with a property container, a GPU list and a
// highlight list; the view itself has a property container and highlight
// items but no GPUs.
//
// Views are in no manager list: a view lives until it is deleted. View
// references (tvr_document.h) point at a view without counting a use;
// deleting a view clears the view of every reference that points at it, so
// walks skip those references. A view counts one use of the scene it shows:
// a scene shown by a view cannot be deleted (1004).
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"

struct TvrCamera;      // tvr_camera.h
struct TvrStudio;      // tvr_studio.h
struct TvrRenderRoom;  // tvr_studio.h
struct TvrScene;       // tvr_scene.h

struct TvrPicture {
  TvrHostedHeader hh;    // host: the view
  double width, height;  // 100.0 and 100.0 at creation
  double lower, upper;   // -1e6 and 1e6; nothing here reads them
  double centre_x, centre_y;  // the view matrices move the picture by minus this
  TvrPropContainer pc;
  TvrChildList gpus;
  TvrChildList hilites;
};

struct Tvr3DImage {
  TvrHostedHeader hh;    // host: the view
  double offset[2];      // eye offset; only eye images 1 and 2 take one
  TvrPropContainer pc;
  TvrChildList gpus;
  TvrChildList hilites;
};

enum { TVR_VIEW_EYES = 3 };

struct TvrView {
  TvrObjectHeader hdr;
  uintptr_t host_word;               // 0
  wchar16* name;                     // lower case
  TvrPicture* picture;               // owned
  int32_t mode;                      // 0-3
  Tvr3DImage* images[TVR_VIEW_EYES]; // owned
  TvrCamera* cameras[TVR_VIEW_EYES]; // owned
  TvrRenderRoom* room;               // owned
  TvrStudio* studio;                 // owned
  TvrPropContainer pc;
  TvrChildList hilites;
  TvrScene* scene;                   // one use, or null
};

// ---- The view's objects ----
// Reading calls; 1006 without an output.
TvrStatus TvrViewGetPicture(TvrView* view, TvrPicture** out);
TvrStatus TvrViewGetCamera(TvrView* view, TvrCamera** out);  // camera 0
TvrStatus TvrViewGetStudio(TvrView* view, TvrStudio** out);
TvrStatus TvrViewGetRenderRoom(TvrView* view, TvrRenderRoom** out);
// 1006 without an output; the output cleared; 1009 unless eye is 1 or 2.
TvrStatus TvrViewGetEyeCamera(TvrView* view, int32_t eye, TvrCamera** out);
// 1009 unless index is 0-2; 1006 without an output.
TvrStatus TvrViewGet3DImage(TvrView* view, int32_t index, Tvr3DImage** out);
TvrStatus TvrViewSetMode(TvrView* view, int32_t mode);   // 1009 unless 0-3
TvrStatus TvrViewGetMode(TvrView* view, int32_t* out);

// ---- Projections ----
// Camera eye's projection as 16 doubles (row after row); eyes 1 and 2 are
// premultiplied by inverse(camera 0 placement) x camera eye's placement.
// 1009 unless eye is 0-2 or when the camera's near distance is 0; 1006
// without an output.
TvrStatus TvrViewGetProjectionMatrix(TvrView* view, int32_t eye, double* out);
// Camera 0 with near and far multiplied by factor (s stays focal / near).
// 1006 without an output; 1009 when a near distance is 0.
TvrStatus TvrViewGetScaledProjectionMatrix(TvrView* view, double factor, double* out);

// ---- Pictures and 3-D images ----
TvrStatus TvrPictureGetRect(TvrPicture* picture, double* width, double* height);  // 1006 unless both
TvrStatus TvrPictureSetRect(TvrPicture* picture, double width, double height);
TvrStatus TvrPictureGetDepth(TvrPicture* picture, double* x, double* y);  // 1006 unless both
TvrStatus TvrPictureSetDepth(TvrPicture* picture, double x, double y);
// 1009 for the view's image 0; 1006 for a null pair.
TvrStatus Tvr3DImageGetOffset(Tvr3DImage* image, double* pair);
TvrStatus Tvr3DImageSetOffset(Tvr3DImage* image, const double* pair);

// ---- Life ----
// name: already lower case, 1-79 characters. Owned objects that cannot be
// made leave their slot null; 1001 only when the view itself cannot be.
TvrStatus itvrViewCreate(const wchar16* name, TvrView** out);
// Releases the scene, deletes the owned objects (1001 at the first that
// fails; what was deleted stays deleted), clears the references to the view.
TvrStatus itvrViewDelete(TvrView* view);
// The use-counting part of showing a scene: the old scene loses one use,
// the new one (or null) gains one. No checks; the public setter checks.
void itvrViewAttachScene(TvrView* view, TvrScene* scene);
TvrStatus itvrPictureCreate(TvrView* view, TvrPicture** out);
TvrStatus itvrPictureDelete(TvrPicture* picture);
TvrStatus itvr3DImageCreate(TvrView* view, Tvr3DImage** out);
TvrStatus itvr3DImageDelete(Tvr3DImage* image);
// Rows "TVR_T_VIEW", picture, 3-D image, camera, studio and render room,
// and their GPU, property and highlight lists.
void itvrViewRegisterType(TvrSession* session);

// ---- The client hook ----
// Kept for clients; nothing in the library calls it.
typedef int16_t (*TvrClientHookFn)();
TvrStatus TvrSetClientHook(TvrClientHookFn fn);
// Calls the hook when set (answer 0 otherwise); 1001 for a null output (the
// hook is still called).
TvrStatus TvrCallClientHook(int16_t* out);
TvrStatus TvrSetClientHookData(void* data);
void* itvrGetClientHookData();
