// Views, pictures, 3-D images, projections and the client hook.
#include "tvr/tvrtoolkit/scene/tvr_view.h"

#include <cstddef>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view_int.h"

namespace {

// One hook and one data pointer serve the whole process, not a view. Both start out null.
TvrClientHookFn g_client_hook;
void* g_client_hook_data;

TvrStatus read(TvrView* v) { return itvrObjectCheckReadable(v, TVR_T_VIEW); }

// Shared body of the getters for owned objects. A null view comes with a null member, so the check
// on the view has to refuse it before member is read. The result can be null when the view was
// made without that object.
template <class T>
TvrStatus get_owned(TvrView* view, T* member, T* out) {
  TvrStatus rc = read(view);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = *member;
  return TVR_OK;
}

// The null test matters for a view whose deletion is tried again: its name is already gone by
// then.
void lifecycle(const char* format, const wchar16* name) {
  if (tvrGetDebugOption(TVR_DBG_LIFECYCLE)) itvrLogf(format, name ? name : u"");
}

// The projection of one camera: n and r scaled by k, s = f / n.
TvrStatus camera_projection(const TvrCamera* c, double k, TvrM4x4* m) {
  double f = c->focal, n = c->near_distance, r = c->far_distance;
  // The product is tested as well, which refuses a zero factor and one so small that the scaled
  // distance underflows to zero.
  if (n == 0.0 || n * k == 0.0) return TVR_INVALID;  // the matrix divides by it
  // Taken before n is scaled, so k changes the depth range but not the magnification s.
  double s = f / n;
  n *= k;
  r *= k;
  tvrM4x4Identity(m);
  m->matrix[0][0] = s;
  m->matrix[1][1] = s;
  m->matrix[2][2] = (n + r) * s / n;
  m->matrix[2][3] = 1.0 / n;
  m->matrix[3][2] = -r * s;
  m->matrix[3][3] = 0.0;
  // Must follow the last direct write to the elements, so that it works from the finished matrix.
  tvrM4x4ComputeData(m);
  return TVR_OK;
}

// Row by row: element [3][2] lands in out[14].
void write16(const TvrM4x4& m, double* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = m.matrix[i][j];
}

}  // namespace

// ---- Shared parts of containers ----

TvrStatus itvrViewObjectAlloc(size_t size, int32_t type, void** out) {
  *out = nullptr;
  void* block = getmem_or_null(static_cast<int>(size));
  if (!block) return TVR_FAILED;
  if (itvrObjectInitHeader(block, type) != TVR_OK) {
    rlsmem(block);
    return TVR_FAILED;
  }
  *out = block;
  return TVR_OK;
}

// Either list may be null for an owner without one. A failure in the first list does not stop the
// second from being set up; the status reports it at the end.
TvrStatus itvrContainerPartsInit(void* owner, TvrPropContainer* pc, TvrChildList* gpus,
                                 TvrChildList* hilites) {
  itvrPairClear(pc);
  TvrStatus rc = gpus ? itvrChildListInit(gpus, owner, TVR_T_GPU) : TVR_OK;
  if (hilites && itvrHiliteListInit(hilites, owner) != TVR_OK) rc = TVR_FAILED;
  return rc;
}

// A failure stops the release at that point, and the callers then keep the owning object instead
// of freeing it around parts that are still alive.
TvrStatus itvrContainerPartsRelease(TvrPropContainer* pc, TvrChildList* gpus,
                                    TvrChildList* hilites) {
  while (gpus && gpus->count > 0) {
    // The GPU's deletion takes it off its container's list.
    if (itvrGPUDelete(static_cast<TvrGPU*>(gpus->array[0])) != TVR_OK) return TVR_FAILED;
  }
  if (gpus) itvrChildListFree(gpus);
  itvrPairFree(pc);
  if (hilites && itvrHiliteListClear(hilites, 1) != TVR_OK) return TVR_FAILED;
  return TVR_OK;
}

// ---- Pictures and 3-D images ----

TvrStatus itvrPictureCreate(TvrView* view, TvrPicture** out) {
  // *out is written only on success, so the view's slot keeps its earlier value when no picture
  // can be made.
  if (!out) return TVR_FAILED;
  void* made = nullptr;
  if (itvrViewObjectAlloc(sizeof(TvrPicture), TVR_T_PICTURE, &made) != TVR_OK) return TVR_FAILED;
  auto* p = static_cast<TvrPicture*>(made);
  p->hh.p_host_object = view;
  p->width = p->height = 100.0;
  p->lower = -1000000.0;
  p->upper = 1000000.0;
  itvrContainerPartsInit(p, &p->pc, &p->gpus, &p->hilites);
  *out = p;
  return TVR_OK;
}

TvrStatus itvrPictureDelete(TvrPicture* picture) {
  if (!picture) return TVR_FAILED;
  if (itvrContainerPartsRelease(&picture->pc, &picture->gpus, &picture->hilites) != TVR_OK)
    return TVR_FAILED;
  // itvrObjectFree takes the address of a void pointer, hence the local copy.
  void* h = picture;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus itvr3DImageCreate(TvrView* view, Tvr3DImage** out) {
  if (!out) return TVR_FAILED;
  void* made = nullptr;
  if (itvrViewObjectAlloc(sizeof(Tvr3DImage), TVR_T_3DIMAGE, &made) != TVR_OK) return TVR_FAILED;
  auto* i = static_cast<Tvr3DImage*>(made);
  i->hh.p_host_object = view;
  itvrContainerPartsInit(i, &i->pc, &i->gpus, &i->hilites);
  *out = i;
  return TVR_OK;
}

TvrStatus itvr3DImageDelete(Tvr3DImage* image) {
  if (!image) return TVR_FAILED;
  if (itvrContainerPartsRelease(&image->pc, &image->gpus, &image->hilites) != TVR_OK)
    return TVR_FAILED;
  void* h = image;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

namespace {
// Callers test the object for null themselves, because they form the addresses a and b from it
// before the type check here can run. Neither output is written unless both are given.
TvrStatus pair_get(void* obj, int32_t type, const double* a, const double* b, double* x,
                   double* y) {
  TvrStatus rc = itvrObjectCheckReadable(obj, type);
  if (rc != TVR_OK) return rc;
  if (!x || !y) return TVR_NULL_OUTPUT;
  *x = *a;
  *y = *b;
  return TVR_OK;
}
// The values are stored as given, with no range check; both change or neither does.
TvrStatus pair_set(void* obj, int32_t type, double* a, double* b, double x, double y) {
  TvrStatus rc = itvrObjectBeginChange(obj, type);
  if (rc != TVR_OK) return rc;
  *a = x;
  *b = y;
  return TVR_OK;
}
// Is image its view's centre image?
bool is_centre_image(const Tvr3DImage* image) {
  auto* view = static_cast<const TvrView*>(image->hh.p_host_object);
  // The host's type is checked before its images are read, so an image hosted by anything but a
  // view is not a centre image.
  return itvrObjectIsA(view, TVR_T_VIEW) && view->images[0] == image;
}
}  // namespace

TvrStatus TvrPictureGetRect(TvrPicture* p, double* width, double* height) {
  if (!p) return TVR_FAILED;
  return pair_get(p, TVR_T_PICTURE, &p->width, &p->height, width, height);
}
TvrStatus TvrPictureSetRect(TvrPicture* p, double width, double height) {
  if (!p) return TVR_FAILED;
  return pair_set(p, TVR_T_PICTURE, &p->width, &p->height, width, height);
}
// The pair handled here and in the setter is centre_x and centre_y.
TvrStatus TvrPictureGetDepth(TvrPicture* p, double* x, double* y) {
  if (!p) return TVR_FAILED;
  return pair_get(p, TVR_T_PICTURE, &p->centre_x, &p->centre_y, x, y);
}
TvrStatus TvrPictureSetDepth(TvrPicture* p, double x, double y) {
  if (!p) return TVR_FAILED;
  return pair_set(p, TVR_T_PICTURE, &p->centre_x, &p->centre_y, x, y);
}

TvrStatus Tvr3DImageGetOffset(Tvr3DImage* image, double* pair) {
  TvrStatus rc = itvrObjectCheckReadable(image, TVR_T_3DIMAGE);
  if (rc != TVR_OK) return rc;
  // The centre image has no offset to read or set. It is refused before the pointer is looked at,
  // so a null pair still gives TVR_INVALID.
  if (is_centre_image(image)) return TVR_INVALID;
  if (!pair) return TVR_NULL_OUTPUT;
  pair[0] = image->offset[0];
  pair[1] = image->offset[1];
  return TVR_OK;
}

TvrStatus Tvr3DImageSetOffset(Tvr3DImage* image, const double* pair) {
  TvrStatus rc = itvrObjectBeginChange(image, TVR_T_3DIMAGE);
  if (rc != TVR_OK) return rc;
  if (is_centre_image(image)) return TVR_INVALID;
  if (!pair) return TVR_NULL_OUTPUT;
  image->offset[0] = pair[0];
  image->offset[1] = pair[1];
  return TVR_OK;
}

// ---- Views ----

TvrStatus itvrViewCreate(const wchar16* name, TvrView** out) {
  // Builds the view together with everything it owns. The view is host to its pictures, images and
  // cameras, so it must have its header and lists before they are made.
  if (!out || !name) return TVR_FAILED;
  *out = nullptr;
  void* made = nullptr;
  if (itvrViewObjectAlloc(sizeof(TvrView), TVR_T_VIEW, &made) != TVR_OK) return TVR_FAILED;
  auto* v = static_cast<TvrView*>(made);
  lifecycle("TVR:creating view %ws\n", name);
  // One extra character for the terminator.
  v->name = static_cast<wchar16*>(getmem(static_cast<int>(sizeof(wchar16)) * (wstr_len(name) + 1)));
  wstr_copy(v->name, name);
  // A view has no GPU list of its own; its picture, images, cameras, studio and room carry them.
  itvrContainerPartsInit(v, &v->pc, nullptr, &v->hilites);
  // A slot whose object cannot be made stays null; the view still stands.
  for (int i = 0; i < TVR_VIEW_EYES; ++i) itvr3DImageCreate(v, &v->images[i]);
  itvrPictureCreate(v, &v->picture);
  for (int i = 0; i < TVR_VIEW_EYES; ++i) itvrCameraCreate(v, &v->cameras[i]);
  itvrStudioCreate(v, &v->studio);
  itvrRenderRoomCreate(v, &v->room);
  *out = v;
  return TVR_OK;
}

// The view holds one use of its scene. Setting the same scene again must return early: dropping
// first could give up the last use before it is added back.
void itvrViewAttachScene(TvrView* view, TvrScene* scene) {
  if (!view || view->scene == scene) return;
  if (view->scene) itvrObjectDropUse(view->scene);
  view->scene = scene;
  if (scene) itvrObjectAddUse(scene);
}

// Takes the view apart piece by piece and frees the block last. Each slot is cleared once its
// object is gone, so after a failure the call can be repeated without deleting anything twice; the
// name is nulled for the same reason.
TvrStatus itvrViewDelete(TvrView* view) {
  if (!view) return TVR_FAILED;
  lifecycle("TVR: deleting view %ws\n", view->name);
  rlsmem_and_null(&view->name);
  // Attaching null gives back the view's use of its scene.
  itvrViewAttachScene(view, nullptr);
  // References must not keep pointing at the freed view.
  itvrDocumentMgrForgetView(view);
  if (view->picture) {
    if (itvrPictureDelete(view->picture) != TVR_OK) return TVR_FAILED;
    view->picture = nullptr;
  }
  for (auto& image : view->images) {
    if (!image) continue;
    if (itvr3DImageDelete(image) != TVR_OK) return TVR_FAILED;
    image = nullptr;
  }
  for (auto& camera : view->cameras) {
    if (!camera) continue;
    if (itvrCameraDelete(camera) != TVR_OK) return TVR_FAILED;
    camera = nullptr;
  }
  if (view->studio) {
    if (itvrStudioDelete(view->studio) != TVR_OK) return TVR_FAILED;
    view->studio = nullptr;
  }
  if (view->room) {
    if (itvrRenderRoomDelete(view->room) != TVR_OK) return TVR_FAILED;
    view->room = nullptr;
  }
  // The view's own parts are released here one by one, as there is no GPU list to empty first.
  itvrPairFree(&view->pc);
  if (itvrHiliteListClear(&view->hilites, 1) != TVR_OK) return TVR_FAILED;
  void* h = view;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus TvrViewGetPicture(TvrView* view, TvrPicture** out) {
  return get_owned(view, view ? &view->picture : nullptr, out);
}
TvrStatus TvrViewGetCamera(TvrView* view, TvrCamera** out) {
  return get_owned(view, view ? &view->cameras[0] : nullptr, out);
}
TvrStatus TvrViewGetStudio(TvrView* view, TvrStudio** out) {
  return get_owned(view, view ? &view->studio : nullptr, out);
}
TvrStatus TvrViewGetRenderRoom(TvrView* view, TvrRenderRoom** out) {
  return get_owned(view, view ? &view->room : nullptr, out);
}

// Serves only eyes 1 and 2; camera 0 comes from TvrViewGetCamera. A wrong eye leaves null in *out.
TvrStatus TvrViewGetEyeCamera(TvrView* view, int32_t eye, TvrCamera** out) {
  TvrStatus rc = read(view);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  if (eye != 1 && eye != 2) return TVR_INVALID;
  *out = view->cameras[eye];
  return TVR_OK;
}

TvrStatus TvrViewGet3DImage(TvrView* view, int32_t index, Tvr3DImage** out) {
  TvrStatus rc = read(view);
  if (rc != TVR_OK) return rc;
  // Index 0, the centre image, is allowed here. The index is tested before the output, so a bad
  // index leaves *out unwritten.
  if (index < 0 || index >= TVR_VIEW_EYES) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  *out = view->images[index];
  return TVR_OK;
}

TvrStatus TvrViewSetMode(TvrView* view, int32_t mode) {
  TvrStatus rc = itvrObjectBeginChange(view, TVR_T_VIEW);
  if (rc != TVR_OK) return rc;
  // Modes run from 0 to 3; any other value leaves the stored mode alone.
  if (mode < 0 || mode > 3) return TVR_INVALID;
  view->mode = mode;
  return TVR_OK;
}

TvrStatus TvrViewGetMode(TvrView* view, int32_t* out) {
  TvrStatus rc = read(view);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = view->mode;
  return TVR_OK;
}

// Eye 0 gets the plain projection of camera 0. Another eye uses its own focal length and
// distances, preceded by its placement relative to camera 0; if both placements are equal that
// step is the identity and only the projection remains.
TvrStatus TvrViewGetProjectionMatrix(TvrView* view, int32_t eye, double* out) {
  TvrStatus rc = read(view);
  if (rc != TVR_OK) return rc;
  if (eye < 0 || eye >= TVR_VIEW_EYES) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  TvrCamera* c = view->cameras[eye];
  // Camera 0 is needed for the other eyes too, as the reference of their placement. Either slot
  // can be null after a partly failed creation.
  if (!c || !view->cameras[0]) return TVR_FAILED;
  TvrM4x4 m;
  if ((rc = camera_projection(c, 1.0, &m)) != TVR_OK) return rc;
  if (eye == 0) {
    write16(m, out);
    return TVR_OK;
  }
  // E = inverse(camera 0 placement) x camera eye's placement, applied first.
  TvrM4x3 inv0, e43;
  tvrM4x3Inverse(&view->cameras[0]->placement, &inv0);
  tvrM4x3MultM4x3(&inv0, &c->placement, &e43);
  TvrM4x4 e, result;
  // The placement product has no fourth column, so it is widened before it can meet the
  // projection, which does.
  tvrM4x3ToM4x4(&e43, &e);
  tvrM4x4MultM4x4(&e, &m, &result);
  write16(result, out);
  return TVR_OK;
}

// Camera 0 only, with near and far distance multiplied by factor. A factor of 1 gives the same
// matrix as eye 0 above, and 0 is refused.
TvrStatus TvrViewGetScaledProjectionMatrix(TvrView* view, double factor, double* out) {
  TvrStatus rc = read(view);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  if (!view->cameras[0]) return TVR_FAILED;
  TvrM4x4 m;
  if ((rc = camera_projection(view->cameras[0], factor, &m)) != TVR_OK) return rc;
  write16(m, out);
  return TVR_OK;
}

// Tells the generic object code the size of each type and where its lists and property container
// sit. The offsets come from the structs themselves, so fields may move, but a new container type
// needs its own rows.
void itvrViewRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_VIEW, "TVR_T_VIEW", sizeof(TvrView), 1);
  itvrTypeRowSet(session, TVR_T_PICTURE, "TVR_T_PICTURE", sizeof(TvrPicture), 1);
  itvrTypeRowSet(session, TVR_T_3DIMAGE, "TVR_T_3DIMAGE", sizeof(Tvr3DImage), 1);
  itvrTypeRowSet(session, TVR_T_CAMERA, "TVR_T_CAMERA", sizeof(TvrCamera), 1);
  itvrTypeRowSet(session, TVR_T_STUDIO, "TVR_T_STUDIO", sizeof(TvrStudio), 1);
  itvrTypeRowSet(session, TVR_T_RENDER_ROOM, "TVR_T_RENDER_ROOM", sizeof(TvrRenderRoom), 1);
  itvrTypeRowSet(session, TVR_T_HILITE_ITEM, "TVR_T_HILITE_ITEM", sizeof(TvrHiliteItem), 1);
  itvrChildListRegister(TVR_T_PICTURE, TVR_T_ANY, offsetof(TvrPicture, gpus));
  itvrChildListRegister(TVR_T_3DIMAGE, TVR_T_ANY, offsetof(Tvr3DImage, gpus));
  itvrChildListRegister(TVR_T_CAMERA, TVR_T_ANY, offsetof(TvrCamera, gpus));
  itvrChildListRegister(TVR_T_STUDIO, TVR_T_ANY, offsetof(TvrStudio, gpus));
  itvrChildListRegister(TVR_T_RENDER_ROOM, TVR_T_ANY, offsetof(TvrRenderRoom, gpus));
  itvrPCRegisterType(TVR_T_VIEW, offsetof(TvrView, pc));
  itvrPCRegisterType(TVR_T_PICTURE, offsetof(TvrPicture, pc));
  itvrPCRegisterType(TVR_T_CAMERA, offsetof(TvrCamera, pc));
  itvrPCRegisterType(TVR_T_STUDIO, offsetof(TvrStudio, pc));
  itvrPCRegisterType(TVR_T_RENDER_ROOM, offsetof(TvrRenderRoom, pc));
  itvrPCRegisterType(TVR_T_HILITE_ITEM, offsetof(TvrHiliteItem, pc));
  // The render room has a hilites field but no row here, as it owns no highlights.
  itvrHiliteRegisterList(TVR_T_VIEW, offsetof(TvrView, hilites));
  itvrHiliteRegisterList(TVR_T_PICTURE, offsetof(TvrPicture, hilites));
  itvrHiliteRegisterList(TVR_T_CAMERA, offsetof(TvrCamera, hilites));
  itvrHiliteRegisterList(TVR_T_STUDIO, offsetof(TvrStudio, hilites));
}

// ---- The client hook ----

TvrStatus TvrSetClientHook(TvrClientHookFn fn) {
  g_client_hook = fn;
  return TVR_OK;
}

TvrStatus TvrCallClientHook(int16_t* out) {
  // The hook runs before out is tested, so its side effects happen even when the call then fails
  // for a null out.
  int16_t answer = g_client_hook ? g_client_hook() : 0;
  if (!out) return TVR_FAILED;
  *out = answer;
  return TVR_OK;
}

// Only the pointer is kept; nothing here copies or frees what it points to. The hook is called
// without arguments, so the data has to be fetched through itvrGetClientHookData.
TvrStatus TvrSetClientHookData(void* data) {
  g_client_hook_data = data;
  return TVR_OK;
}

void* itvrGetClientHookData() { return g_client_hook_data; }
