/*
 * Hosts an embedded or linked OLE object in a WSite. A create function prepares a temporary
 * storage file, has OLE make or load the object on it, and attachObject collects the object's
 * interfaces, registers for its notifications and lists the site. From then on the methods forward
 * to those interface pointers, and the optional ones are tested for null before use. Painting goes
 * to a device context, an OpenGL pixel copy or a vector picture. fire passes events to the
 * registered callbacks, and close disconnects the object, drops the pointers and removes the file.
 */
#include "session/ole/wole_site.h"
#include "session/ole/wole_site_int.h"

#include <fcntl.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "platform/com/com_connect.h"
#include "platform/ole/ole_cfb.h"
#include "platform/win32/win32_surface.h"

namespace {

// Holds the attached sites. attachObject adds to it, while release and closeAllSites take out; the
// destructor does not touch it.
std::vector<WSite*>& site_list() {
  static std::vector<WSite*> v;
  return v;
}

// Takes the length from the BSTR itself, so embedded zero characters survive. Null becomes an
// empty string.
std::u16string from_bstr(BSTR b) {
  return b ? std::u16string(b, com_bstr_len(b)) : std::u16string();
}

// O_NOFOLLOW makes the open fail if the path is a symbolic link. The size is checked before each
// append, so out never grows past the limit, but after a failure it may hold part of the file.
bool read_file(const std::string& path, std::string* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return n == 0;
    }
    if (out->size() + static_cast<size_t>(n) > kCfbMaxFileBytes) {
      ::close(fd);
      return false;
    }
    out->append(buf, static_cast<size_t>(n));
  }
}

// Opens without O_CREAT, so the file must exist already; prepare makes it. A write may take fewer
// bytes than asked, hence the loop, and success means the full length was written.
bool write_file(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == bytes.size();
}

}  // namespace

// ---- The site ------------------------------------------------------------------------

WSite::WSite() : m_impl(new Impl(this)) {}

// Outside code may still hold references to the COM interfaces inside Impl. Impl is therefore
// taken out of its owner and told that the site is gone, and it is deleted here only when no
// reference is left.
WSite::~WSite() {
  close();
  Impl* impl = m_impl.release();
  impl->site = nullptr;
  if (impl->comRefs == 0) delete impl;
}

const std::vector<WSite*>& WSite::sites() { return site_list(); }

// Makes the site's private temporary file and, if asked, a compound storage on it. With
// createStorage false the file stays empty for createFromChunks to fill.
bool WSite::prepare(bool createStorage) {
  std::string path = zizTempFolder() + "/wole_XXXXXX";
  const int fd = ::mkstemp(path.data());  // 0600
  if (fd < 0) return false;
  ::close(fd);
  // Recorded before the storage is made, so close() also removes the file when a later step fails.
  m_storageFile = path;
  if (!createStorage) return true;
  HRESULT hr = StgCreateDocfile(path.c_str(), STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE | STGM_CREATE,
                                m_storage.out());
  // Direct mode is the fallback when a transacted storage can't be had.
  if (FAILED(hr))
    hr = StgCreateDocfile(path.c_str(), STGM_DIRECT | STGM_SHARE_EXCLUSIVE | STGM_READWRITE | STGM_CREATE,
                          m_storage.out());
  return SUCCEEDED(hr);
}

// Fails only for a null object, and then before the site is listed. That is why the create
// functions may delete a failed site directly instead of going through release().
bool WSite::attachObject(ComPtr<IOleEmbedding> object) {
  if (!object) return false;
  m_object = object;
  uint32_t connection = 0;
  m_object->Advise(&m_impl->advise, &connection);
  m_object->SetClientSite(&m_impl->client);
  m_data = m_object.query<IDataObject>(IID_IDataObject);
  m_view = m_object.query<IViewObjectAdvise>(IID_IViewObjectAdvise);
  m_persist = m_object.query<IPersistStorage>(IID_IPersistStorage);
  m_runnable = m_object.query<IRunnableObject>(IID_IRunnableObject);
  if (m_view) m_view->SetAdvise(DVASPECT_CONTENT, 0, &m_impl->advise);
  if (m_data) {
    // The wildcard format: no particular clipboard format, aspect, index or medium, so a change in
    // any of the data is reported. The connection number is kept for DUnadvise in close().
    FORMATETC any{0, nullptr, 0xFFFFFFFFu, -1, 0xFFFFFFFFu};
    m_dataAdvised = SUCCEEDED(m_data->DAdvise(&any, 0, &m_impl->advise, &m_dataConnection));
  }
  site_list().push_back(this);
  return true;
}

// The caller gets a listed site, or null when the name has no class or any step fails.
WSite* WSite::createByProgId(const char16_t* progId) {
  if (progId == nullptr) return nullptr;
  CLSID clsid;
  if (FAILED(com_clsid_from_progid(wchar16_to_narrow(progId).c_str(), &clsid))) return nullptr;
  auto* site = new WSite;
  ComPtr<IOleEmbedding> object;
  if (!site->prepare(true) ||
      FAILED(OleCreate(clsid, IID_IOleEmbedding, OLERENDER_DRAW, nullptr, &site->m_impl->client,
                       site->m_storage.get(), object.out_void())) ||
      !site->attachObject(object)) {
    delete site;
    return nullptr;
  }
  return site;
}

WSite* WSite::createLinked(const char16_t* file) {
  if (file == nullptr) return nullptr;
  auto* site = new WSite;
  ComPtr<IOleEmbedding> object;
  if (!site->prepare(true) ||
      FAILED(OleCreateLinkToFile(file, IID_IOleEmbedding, OLERENDER_DRAW, nullptr, &site->m_impl->client,
                                 site->m_storage.get(), object.out_void())) ||
      !site->attachObject(object)) {
    delete site;
    return nullptr;
  }
  return site;
}

WSite* WSite::createFromChunks(const uint8_t* const* chunks, int64_t count, int32_t lastSize) {
  // The total is count x 256 + the last chunk's size, in 64 bits.
  if (chunks == nullptr || count < 1 || lastSize < 0 || lastSize > 256) return nullptr;
  // Bounds the total before it is computed or reserved, so the product below can't overflow.
  if (count > static_cast<int64_t>(kCfbMaxFileBytes / 256)) return nullptr;
  // All chunks but the last are full: 3 chunks with a last size of 10 make 522 bytes.
  const int64_t total = (count - 1) * 256 + lastSize;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(total));
  for (int64_t i = 0; i < count; ++i) {
    if (chunks[i] == nullptr) return nullptr;
    bytes.append(reinterpret_cast<const char*>(chunks[i]), i + 1 < count ? 256 : static_cast<size_t>(lastSize));
  }
  auto* site = new WSite;
  ComPtr<IOleEmbedding> object;
  // The order matters: the bytes must be in the file before it is opened as a storage, and the
  // storage must be open before the object loads from it.
  if (!site->prepare(false) || !write_file(site->m_storageFile, bytes) ||
      FAILED(StgOpenStorage(site->m_storageFile.c_str(), STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                            site->m_storage.out())) ||
      FAILED(OleLoad(site->m_storage.get(), IID_IOleEmbedding, &site->m_impl->client, object.out_void())) ||
      !site->attachObject(object)) {
    delete site;
    return nullptr;
  }
  return site;
}

WSite* WSite::createByDialog(HWND owner, std::string* file, bool* newObject, bool* link) {
  auto* site = new WSite;
  if (!site->prepare(true)) {
    delete site;
    return nullptr;
  }
  char name[256] = {};
  void* made = nullptr;
  OLEUIINSERTOBJECT dialog{};
  dialog.cbStruct = sizeof dialog;
  dialog.dwFlags = 1250;
  dialog.hWndOwner = owner;
  dialog.lpszCaption = "Insert Object";
  dialog.lpszFile = name;
  dialog.cchFile = sizeof name;
  dialog.iid = IID_IOleEmbedding;
  dialog.oleRender = OLERENDER_DRAW;
  dialog.lpIOleClientSite = &site->m_impl->client;
  dialog.lpIStorage = site->m_storage.get();
  dialog.ppvObj = &made;
  // The dialog structure carries results as well: the file name lands in name, the object in made,
  // and dwFlags is read again below for the user's choices.
  const uint32_t answer = OleUIInsertObject(&dialog);
  // Takes over the reference in made before the answer is examined, so it is given back on the
  // failure path too.
  ComPtr<IOleEmbedding> object = ComPtr<IOleEmbedding>::adopt(static_cast<IOleEmbedding*>(made));
  if (answer != OLEUI_OK || FAILED(dialog.sc) || !site->attachObject(object)) {
    delete site;
    return nullptr;
  }
  if (file) *file = name;
  if (newObject) *newObject = (dialog.dwFlags & IOF_SELECTCREATENEW) != 0;
  if (link) *link = (dialog.dwFlags & IOF_CHECKLINK) != 0;
  return site;
}

uint32_t WSite::addRef() { return ++m_refs; }

// May delete the site, so the caller must not touch it after a result of 0. It leaves the list
// first, which keeps sites() free of dead pointers.
uint32_t WSite::release() {
  const uint32_t left = --m_refs;
  if (left == 0) {
    auto& v = site_list();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    delete this;
  }
  return left;
}

// Deletes the sites whatever their reference counts, so pointers to them are invalid afterwards.
// The swap empties the shared list first, and the loop walks a vector that no teardown step can
// change.
void WSite::closeAllSites() {
  std::vector<WSite*> all;
  all.swap(site_list());
  for (WSite* s : all) delete s;
}

// A second call returns at once, so the destructor can follow an explicit close. The object is
// closed without saving; changes worth keeping must go through saveObject or saveToChunks
// beforehand. Deactivating and unadvising come first because they need the pointers that are then
// reset.
void WSite::close() {
  if (m_closed) return;
  m_closed = true;
  if (m_inPlace) m_inPlace->InPlaceDeactivate();
  if (m_data && m_dataAdvised) m_data->DUnadvise(m_dataConnection);
  if (m_view) m_view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
  if (m_object) {
    m_object->Close(OLECLOSE_NOSAVE);
    m_object->SetClientSite(nullptr);
    m_object->Unadvise(0);
  }
  m_userAgent.clear();
  m_hasUserAgent = false;
  m_inPlace.reset();
  m_active.reset();
  m_object.reset();
  m_persist.reset();
  m_storage.reset();
  m_service.reset();
  m_data.reset();
  m_view.reset();
  m_runnable.reset();
  m_callbacks.clear();
  // Comes after the storage is released, so the file is removed once this site no longer uses it.
  if (!m_storageFile.empty()) ::unlink(m_storageFile.c_str());
}

HRESULT WSite::saveObject() {
  if (!m_persist || !m_storage) return E_FAIL;
  HRESULT hr = OleSave(m_persist.get(), m_storage.get(), TRUE);
  // Called whether or not the save worked: after a save the object may not write to its storage
  // until it gets this call.
  m_persist->SaveCompleted(nullptr);
  return hr;
}

void WSite::closeObject() {
  if (m_object) m_object->Close(OLECLOSE_SAVEIFDIRTY);
}

// Unlike close(), this keeps the interface pointers and lets the object save if it is dirty, so
// the site can still take verbs later. An object that isn't active in place is just closed.
void WSite::deactivate() {
  if (m_inPlace) {
    m_inPlace->InPlaceDeactivate();
    if (m_object) m_object->DoVerb(OLEIVERB_HIDE, &m_impl->client, m_parent, &m_pos);
  }
  closeObject();
}

bool WSite::isRunnable() const { return static_cast<bool>(m_runnable); }

bool WSite::isRunning() { return m_runnable && m_runnable->IsRunning(); }

// Starts the object, then uses the lookup of Navigate as a probe: the id is thrown away, and an
// object without that method gives null.
IDispatch* WSite::webBrowser() {
  if (m_runnable) m_runnable->Run();
  auto d = m_object.query<IDispatch>(IID_IDispatch);
  if (!d) return nullptr;
  const OLECHAR* names[] = {u"Navigate"};
  DISPID id = 0;
  if (FAILED(d->GetIDsOfNames(GUID_NULL, names, 1, 0, &id))) return nullptr;
  IDispatch* out = d.get();
  // The local pointer gives up its reference on return, so the caller gets one of its own and must
  // release it.
  out->AddRef();
  return out;
}

// Asks the running object for Worksheets(1). A result that is not an object is cleared and gives
// null; otherwise the caller must release the pointer.
IDispatch* WSite::firstWorksheet() {
  if (m_runnable) m_runnable->Run();
  auto d = m_object.query<IDispatch>(IID_IDispatch);
  if (!d) return nullptr;
  VARIANT index = com_variant_i4(1);
  VARIANT result;
  com_variant_init(&result);
  if (FAILED(com_disp_call(d.get(), "Worksheets", DISPATCH_PROPERTYGET, &index, 1, &result))) return nullptr;
  if (result.vt != VT_DISPATCH) {
    com_variant_clear(&result);
    return nullptr;
  }
  return result.pdispVal;  // the variant's reference goes to the caller
}

// Compares with S_OK because S_FALSE, the answer for an unchanged object, is a success code as
// well.
bool WSite::isDirty() { return m_persist && m_persist->IsDirty() == S_OK; }

bool WSite::isUIActive() { return isRunning() && m_active; }

// Gives -1 while active in place, 1 when running and shown otherwise, and 0 in the remaining
// cases. In-place activity is tested first and wins.
int WSite::activationState() {
  if (m_inPlace) return -1;
  if (isRunning() && m_shown) return 1;
  return 0;
}

int WSite::doVerb(int32_t verb) {
  if (!m_object) return -1;
  return SUCCEEDED(m_object->DoVerb(verb, &m_impl->client, m_parent, &m_pos)) ? 0 : -1;
}

// Finds the outermost visible ancestor. A hidden window is passed over but does not end the walk,
// so a visible one above it still wins; with none visible the parent itself is used.
void WSite::setParentWindow(HWND parent) {
  m_parent = parent;
  HWND top = parent;
  for (HWND p = parent ? w32_get_parent(parent) : 0; p; p = w32_get_parent(p))
    if (w32_is_window_visible(p)) top = p;
  m_topWindow = top;
  m_topMenu = 0;  // our window layer keeps no menus
}

// The reverse of createFromChunks. The object is saved to the storage first, then the storage's
// file is read back from disk. Chunks and lastSize are left alone when any of this fails.
bool WSite::saveToChunks(std::vector<std::vector<uint8_t>>* chunks, int32_t* lastSize) {
  if (!chunks || !lastSize || !m_storage || !m_persist) return false;
  if (FAILED(OleSave(m_persist.get(), m_storage.get(), TRUE))) return false;
  std::string bytes;
  const bool read = read_file(m_storageFile, &bytes);
  // Runs before the read result is tested, so the object is released from its save state even when
  // reading failed.
  m_persist->SaveCompleted(nullptr);
  if (!read || bytes.empty()) return false;
  chunks->clear();
  for (size_t at = 0; at < bytes.size(); at += 256) {
    const size_t take = std::min<size_t>(256, bytes.size() - at);
    // Each chunk is a full 256 bytes padded with zeros; lastSize tells how many count in the last
    // one. 600 bytes give 3 chunks and a last size of 88, while 512 give 2 and 256.
    chunks->emplace_back(256, 0);
    std::memcpy(chunks->back().data(), bytes.data() + at, take);
    *lastSize = static_cast<int32_t>(take);
  }
  return true;
}

int WSite::show(bool visible) {
  if (m_inPlace) return 0;
  // Turns doVerb's 0 for success into 1 for success.
  return doVerb(visible ? OLEIVERB_SHOW : OLEIVERB_OPEN) == 0 ? 1 : 0;
}

// The rectangle is stored in any case, as drawing and verbs use it. An object active in place must
// also be told, with the parent's client area as its clip, and its border space is then negotiated
// again.
void WSite::setPositionRect(const RECT& rect) {
  m_pos = rect;
  if (m_inPlace) {
    const RECT clip = wsite::client_rect(m_parent);
    m_inPlace->SetObjectRects(&m_pos, &clip);
    if (m_active) m_active->ResizeBorder(&m_pos, &m_impl->frame, TRUE);
  }
}

HRESULT WSite::setExtent(const SIZEL& size) {
  return m_object ? m_object->SetExtent(DVASPECT_CONTENT, &size) : E_FAIL;
}

HRESULT WSite::extent(SIZEL* size) { return m_object ? m_object->GetExtent(DVASPECT_CONTENT, size) : E_FAIL; }

// An object active in place paints its own window, so nothing is drawn for it here.
void WSite::draw(HDC hdc, bool openGL) {
  if (!m_view || m_inPlace) return;
  // The call that fills the picture draws nothing else. Once filled is 1, later calls take the
  // paths below; if recording fails it stays 0 and the next draw tries again.
  if (m_picture && !m_picture->filled) {
    renderToPicture(m_picture, hdc);
    return;
  }
  const int32_t width = m_pos.right - m_pos.left, height = m_pos.bottom - m_pos.top;
  if (openGL) {
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Rounds to the nearest byte: 0.5 becomes 128. The clear colour serves as background, so areas
    // the object leaves unpainted match the cleared window.
    auto byte = [](GLfloat f) { return static_cast<unsigned>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    uint8_t* pixels = renderToBitmap(hdc, width, height, W32_RGB(byte(clear[0]), byte(clear[1]), byte(clear[2])));
    if (pixels == nullptr) return;
    // Rows go up in OpenGL: the rectangle's bottom is measured from the
    // window's bottom (the viewport's without a parent window).
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int32_t windowHeight = m_parent ? wsite::client_rect(m_parent).bottom : viewport[3];
    // With a window height of 600 and a bottom of 450, the raster position is y = 150. The current
    // matrices transform it, so they must map units to window pixels; OpenGL draws nothing if the
    // position ends up clipped.
    glRasterPos2i(m_pos.left, windowHeight - m_pos.bottom);
    glDrawPixels(width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    rlsmem(pixels);
    return;
  }
  const RECTL bounds{m_pos.left, m_pos.top, m_pos.right, m_pos.bottom};
  m_view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, 0, hdc, &bounds, nullptr);
}

// Draws the object into a memory bitmap and returns its pixels as blue, green, red, alpha bytes,
// bottom row first, as glDrawPixels expects. The caller owns the buffer and frees it with rlsmem;
// null means failure.
uint8_t* WSite::renderToBitmap(HDC hdc, int32_t width, int32_t height, COLORREF background) {
  if (!m_view || width <= 0 || height <= 0) return nullptr;
  const int64_t bytes = static_cast<int64_t>(width) * 4 * height;
  // The allocator takes an int. 20000 by 30000 pixels would need 2,400,000,000 bytes and are
  // refused here.
  if (bytes > INT_MAX) return nullptr;
  HDC mem = w32_create_compatible_dc(hdc);
  if (!mem) return nullptr;
  HBITMAP bitmap = w32_create_bitmap(width, height, 1, 32, nullptr);
  if (!bitmap) {
    w32_delete_dc(mem);
    return nullptr;
  }
  HGDIOBJ old = w32_select_object(mem, bitmap);
  HBRUSH brush = w32_create_solid_brush(background);
  const RECT all{0, 0, width, height};
  w32_fill_rect(mem, &all, brush);
  w32_delete_object(brush);
  const RECTL bounds{0, 0, width, height};
  m_view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, 0, mem, &bounds, nullptr);
  // The bitmap must leave the context before it is deleted, as GDI does not delete a selected one.
  w32_select_object(mem, old);
  std::vector<uint32_t> px;
  int bw = 0, bh = 0;
  const bool read = w32_read_bitmap(bitmap, &px, &bw, &bh) && bw == width && bh == height;
  w32_delete_object(bitmap);
  w32_delete_dc(mem);
  if (!read) return nullptr;
  auto* out = static_cast<uint8_t*>(getmem(static_cast<int>(bytes)));
  for (int32_t row = 0; row < height; ++row) {
    const uint32_t* src = px.data() + static_cast<size_t>(height - 1 - row) * width;  // bottom row first
    uint8_t* dst = out + static_cast<size_t>(row) * width * 4;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = src[x];
      dst[x * 4 + 0] = static_cast<uint8_t>(p & 0xFF);
      dst[x * 4 + 1] = static_cast<uint8_t>((p >> 8) & 0xFF);
      dst[x * 4 + 2] = static_cast<uint8_t>((p >> 16) & 0xFF);
      // Alpha is forced to opaque because GDI drawing generally does not maintain that byte.
      dst[x * 4 + 3] = 0xFF;
    }
  }
  return out;
}

// The flag keeps null, meaning no user agent set, apart from an empty string.
void WSite::setUserAgent(const char16_t* text) {
  m_hasUserAgent = text != nullptr;
  m_userAgent = text ? text : u"";
}

// Returns 0 when the active object consumed the key message and 1 when the caller should handle
// it.
int WSite::translateAccelerator(MSG* msg) {
  if (!m_active) return 1;
  return m_active->TranslateAccelerator(msg) == S_OK ? 0 : 1;
}

std::u16string WSite::progId() {
  CLSID clsid;
  std::u16string out;
  if (m_object && SUCCEEDED(m_object->GetUserClassID(&clsid))) ole_progid_of_class(clsid, &out);
  return out;
}

void WSite::setServiceProvider(IServiceProvider* provider) {
  m_service = ComPtr<IServiceProvider>::attach(provider);
}

std::u16string WSite::userType(uint32_t form) {
  BSTR name = nullptr;
  if (!m_object || FAILED(m_object->GetUserType(form, &name))) return {};
  std::u16string out = from_bstr(name);
  com_bstr_free(name);
  return out;
}

namespace {
// The object's identity (its IUnknown), with a reference; the hosted
// object when source is null.
ComPtr<IUnknown> event_source(IUnknown* source, IOleEmbedding* hosted) {
  IUnknown* from = source ? source : hosted;
  return from ? ComPtr<IUnknown>::attach(from).query<IUnknown>(IID_IUnknown) : ComPtr<IUnknown>();
}
}  // namespace

int WSite::connectEvents(REFIID iid, IUnknown* source) {
  const ComPtr<IUnknown> from = event_source(source, m_object.get());
  if (!from) return 0;
  auto* sink = new Impl::EventSink(m_impl.get(), from.get(), iid);
  uint32_t cookie = 0;
  const HRESULT hr = com_connect(from.get(), iid, sink, &cookie);
  // Stored before the local reference is dropped, since disconnectEvents needs the cookie to end
  // this connection.
  if (SUCCEEDED(hr)) sink->cookie = cookie;
  sink->Release();  // the point keeps it, or it goes
  return SUCCEEDED(hr) ? 1 : 0;
}

void WSite::disconnectEvents(REFIID iid, IUnknown* source) {
  const ComPtr<IUnknown> from = event_source(source, m_object.get());
  if (!from) return;
  // Each unadvise lets its sink go, which takes it off the list.
  std::vector<uint32_t> cookies;
  // Comparing pointers works because both sides are IUnknown pointers, which COM keeps the same
  // for one object whichever interface the caller passed.
  for (const Impl::EventSink* s : m_impl->eventSinks)
    if (s->source == from.get() && s->iid == iid) cookies.push_back(s->cookie);
  for (uint32_t cookie : cookies) com_disconnect(from.get(), iid, cookie);
}

HRESULT WSite::setHostNames(const char16_t* app, const char16_t* object) {
  return m_object ? m_object->SetHostNames(app, object) : E_FAIL;
}

// Either list may be null. Both are cleared first, so a failure leaves them empty, and entries at
// the same index belong to the same verb.
void WSite::verbs(std::vector<int32_t>* ids, std::vector<std::u16string>* names) {
  if (ids) ids->clear();
  if (names) names->clear();
  OLEVERB* list = nullptr;
  uint32_t count = 0;
  if (!m_object || FAILED(m_object->GetVerbs(&list, &count))) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (ids) ids->push_back(list[i].lVerb);
    if (names) names->push_back(from_bstr(list[i].name));
  }
  ole_free_verbs(list, count);
}

// Registering the same function and words again doesn't add a second entry but moves it to the
// end, and so to the front of fire's calling order.
void WSite::addEventCallback(WoleSiteCallback fn, uintptr_t word1, uintptr_t word2) {
  m_callbacks.erase(std::remove_if(m_callbacks.begin(), m_callbacks.end(),
                                   [&](const Callback& c) { return c.fn == fn && c.word1 == word1 && c.word2 == word2; }),
                    m_callbacks.end());
  m_callbacks.push_back({fn, word1, word2});
}

// A word1 of -1 matches every registration of the function; word2 is not compared.
void WSite::removeEventCallback(WoleSiteCallback fn, uintptr_t word1) {
  m_callbacks.erase(std::remove_if(m_callbacks.begin(), m_callbacks.end(),
                                   [&](const Callback& c) {
                                     return c.fn == fn && (word1 == static_cast<uintptr_t>(-1) || c.word1 == word1);
                                   }),
                    m_callbacks.end());
}

// The callbacks share one event, so what one changes the next one sees, and the caller gets the
// final notHandled. A callback removed during the walk is still called, as the copy holds it.
int WSite::fire(int kind, uintptr_t v1, uintptr_t v2, uintptr_t v3) {
  WoleSiteEvent event{kind, 1, v1, v2, v3};
  // Callbacks may add or remove callbacks: walk a copy, last registered first.
  const std::vector<Callback> snapshot = m_callbacks;
  // Keeps the site alive if a callback releases it. The matching release below may delete the
  // site, so no member may be used after it.
  addRef();
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    // A non-zero result asks for removal. The entry is looked up again in the live list, which may
    // have changed since the copy was made.
    if (it->fn(this, &event, it->word1, it->word2) != 0) {
      auto& v = m_callbacks;
      for (auto c = v.begin(); c != v.end(); ++c)
        if (c->fn == it->fn && c->word1 == it->word1 && c->word2 == it->word2) {
          v.erase(c);
          break;
        }
    }
  }
  const int notHandled = event.notHandled;
  release();
  return notHandled;
}

// Column letters have no zero digit, hence the - 1 at each step. Column 27 gives B, then 27 / 26 -
// 1 = 0 gives A in front, so row 4 and column 27 make AB5. Negative input gives an empty string.
std::string wole_cell_name(int32_t row, int32_t column) {
  if (row < 0 || column < 0) return {};
  std::string letters;
  for (int64_t c = column;; c = c / 26 - 1) {
    letters.insert(letters.begin(), static_cast<char>('A' + c % 26));
    if (c < 26) break;
  }
  // Widened before adding 1, so the largest row number doesn't overflow.
  return letters + std::to_string(static_cast<int64_t>(row) + 1);
}
