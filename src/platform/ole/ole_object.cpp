// Objects by class id, links, saving and loading, the wait cursor and the
// Insert Object dialog.
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "platform/ole/ole.h"
#include "platform/registry/registry.h"

namespace {

// The list owns one reference to each factory, taken on registration and given back on revocation.
struct ClassEntry {
  CLSID clsid;
  IClassFactory* factory;
};

// Function-local statics are built on first use, so registration also works while other globals
// are still being initialised.
std::mutex& class_lock() {
  static std::mutex m;
  return m;
}
std::vector<ClassEntry>& classes() {
  static std::vector<ClassEntry> v;
  return v;
}

// The factory of a class this process registered, with a reference; null otherwise.
IClassFactory* local_factory(REFCLSID clsid) {
  std::lock_guard<std::mutex> g(class_lock());
  for (const ClassEntry& e : classes())
    if (e.clsid == clsid) {
      // Taken while the lock is held; otherwise a revoke on another thread could drop the last
      // reference before the caller has its own.
      e.factory->AddRef();
      return e.factory;
    }
  return nullptr;
}

// A class registered in this process wins over one found by com_create_instance, which is not
// tried at all when localOnly is set. The factory is called after the lock is released, so
// creating an object may itself use the class list.
HRESULT create_unknown(REFCLSID clsid, bool localOnly, IUnknown** out) {
  *out = nullptr;
  if (IClassFactory* f = local_factory(clsid)) {
    const HRESULT hr = f->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(out));
    f->Release();
    return hr;
  }
  if (localOnly) return REGDB_E_CLASSNOTREG;
  return com_create_instance(clsid, nullptr, IID_IUnknown, reinterpret_cast<void**>(out));
}

void set_site(IUnknown* object, IOleClientSite* site) {
  if (site == nullptr) return;
  ComPtr<IUnknown> u = ComPtr<IUnknown>::attach(object);
  if (auto ole = u.query<IOleObject>(IID_IOleObject)) ole->SetClientSite(site);
}

// Ends a creation: the asked interface, or the failure with nothing kept.
HRESULT finish(ComPtr<IUnknown>& object, HRESULT hr, REFIID iid, void** out) {
  if (FAILED(hr)) return hr;
  // QueryInterface gives the caller a reference of its own, separate from the one held by the
  // ComPtr.
  return object->QueryInterface(iid, out);
}

bool read_default(const std::string& key, std::string* out) {
  ZregKey k = 0;
  if (zreg_open_key(ZREG_CLASSES_ROOT, key.c_str(), &k) != ZREG_OK) return false;
  char buf[1024];
  // One byte is held back so that the terminator at buf[size] fits even when all 1023 offered
  // bytes are filled.
  size_t size = sizeof buf - 1;
  uint32_t type = 0;
  const int rc = zreg_query_value(k, nullptr, &type, buf, &size);
  zreg_close_key(k);
  // A value that is not a string is treated like a missing one.
  if (rc != ZREG_OK || type != ZREG_SZ) return false;
  buf[size] = 0;
  *out = buf;
  return true;
}

// A count and not a flag, so nested cursors keep the wait state until the outermost one is gone.
int g_waitCursors = 0;

OleInsertChooser g_chooser = nullptr;
void* g_chooserContext = nullptr;

}  // namespace

void ole_free_verbs(OLEVERB* verbs, uint32_t count) {
  if (verbs == nullptr) return;
  // The names go first, because the array that holds their pointers is freed last. The count must
  // be the array's real length.
  for (uint32_t i = 0; i < count; ++i) com_bstr_free(verbs[i].name);
  com_task_mem_free(verbs);
}

HRESULT ole_register_class(REFCLSID clsid, IClassFactory* factory) {
  if (factory == nullptr) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(class_lock());
  // A second factory for the same class is refused, not swapped in; the reference is taken only
  // after this check, so a refusal leaves the factory's count alone.
  for (const ClassEntry& e : classes())
    if (e.clsid == clsid) return E_INVALIDARG;
  factory->AddRef();
  classes().push_back({clsid, factory});
  return S_OK;
}

// The entry is removed under the lock but released after it. Release can run the factory's
// destructor, and if that called back into the class list, the non-recursive mutex would deadlock.
HRESULT ole_revoke_class(REFCLSID clsid) {
  IClassFactory* gone = nullptr;
  {
    std::lock_guard<std::mutex> g(class_lock());
    auto& v = classes();
    for (auto it = v.begin(); it != v.end(); ++it)
      if (it->clsid == clsid) {
        gone = it->factory;
        v.erase(it);
        break;
      }
  }
  if (gone == nullptr) return E_INVALIDARG;
  gone->Release();
  return S_OK;
}

void ole_revoke_all_classes() {
  std::vector<ClassEntry> all;
  {
    std::lock_guard<std::mutex> g(class_lock());
    // Swapping empties the shared list in one step, so the releases run outside the lock and each
    // reference is given back once.
    all.swap(classes());
  }
  for (ClassEntry& e : all) e.factory->Release();
}

// Creates a new object and starts it on an empty storage. The two unnamed parameters are accepted
// but ignored. An object without IPersistStorage is still returned, and the storage then stays
// untouched.
HRESULT OleCreate(REFCLSID clsid, REFIID iid, uint32_t, FORMATETC*, IOleClientSite* site, IStorage* storage,
                  void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (storage == nullptr) return E_INVALIDARG;
  ComPtr<IUnknown> made;
  HRESULT hr = create_unknown(clsid, false, made.out());
  if (FAILED(hr)) return hr;
  set_site(made.get(), site);
  auto persist = made.query<IPersistStorage>(IID_IPersistStorage);
  if (persist) {
    // The class id goes into the storage because OleLoad later reads it back to know what to
    // create.
    hr = WriteClassStg(storage, clsid);
    if (SUCCEEDED(hr)) hr = persist->InitNew(storage);
  }
  return finish(made, hr, iid, object);
}

HRESULT ole_progid_of_class(REFCLSID clsid, std::u16string* progid) {
  std::string text;
  // The null test comes first and short-circuits the registry lookup. A missing key and an empty
  // value give the same answer.
  if (!progid || !read_default("CLSID\\" + com_guid_to_string(clsid) + "\\ProgID", &text) || text.empty())
    return REGDB_E_CLASSNOTREG;
  progid->assign(text.begin(), text.end());
  return S_OK;
}

HRESULT ole_class_of_file(const char* path, CLSID* clsid) {
  if (path == nullptr || clsid == nullptr) return E_INVALIDARG;
  const std::string p = path;
  const size_t slash = p.rfind('/');
  const size_t dot = p.rfind('.');
  // A dot in a directory name is not an extension: in "/a.b/file" the last dot is at 2 and the
  // last slash at 4, so there is none. For "/tmp/x.bmp" the key looked up is ".bmp", dot included.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return REGDB_E_CLASSNOTREG;
  std::string progid;
  if (!read_default(p.substr(dot), &progid) || progid.empty()) return REGDB_E_CLASSNOTREG;
  return SUCCEEDED(com_clsid_from_progid(progid.c_str(), clsid)) ? S_OK : REGDB_E_CLASSNOTREG;
}

HRESULT OleCreateLinkToFile(const OLECHAR* path, REFIID iid, uint32_t, FORMATETC*, IOleClientSite* site,
                            IStorage* storage, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (path == nullptr || storage == nullptr) return E_INVALIDARG;
  // A link names a local file: no other kind of name is opened for it.
  const std::string file = wchar16_to_narrow(path);
  struct stat st{};
  // Only absolute paths to regular files pass, which rules out directories and devices. stat
  // follows symbolic links, so a link to a regular file is accepted.
  if (file.empty() || file[0] != '/' || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return MK_E_CANTOPENFILE;
  CLSID clsid;
  HRESULT hr = ole_class_of_file(file.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> made;
  hr = create_unknown(clsid, false, made.out());
  if (FAILED(hr)) return hr;
  set_site(made.get(), site);
  auto source = made.query<IPersistFileSource>(IID_IPersistFileSource);
  // Here the object is of no use without a way to load the file, so this interface is required,
  // while IPersistStorage stays optional.
  if (!source) return OLE_E_CANT_BINDTOSOURCE;
  if (auto persist = made.query<IPersistStorage>(IID_IPersistStorage)) {
    hr = WriteClassStg(storage, clsid);
    if (SUCCEEDED(hr)) hr = persist->InitNew(storage);
  }
  // The object gets its storage first and its content second; a failure in the storage step skips
  // the load and is returned by finish.
  if (SUCCEEDED(hr)) hr = source->LoadFromFile(path);
  return finish(made, hr, iid, object);
}

HRESULT OleLoad(IStorage* storage, REFIID iid, IOleClientSite* site, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (storage == nullptr) return E_INVALIDARG;
  CLSID clsid;
  HRESULT hr = ReadClassStg(storage, &clsid);
  if (FAILED(hr)) return hr;
  // The class comes from the storage's bytes: only our own classes are made.
  ComPtr<IUnknown> made;
  hr = create_unknown(clsid, true, made.out());
  if (FAILED(hr)) return hr;
  set_site(made.get(), site);
  auto persist = made.query<IPersistStorage>(IID_IPersistStorage);
  // Unlike in OleCreate this is an error, because without the interface the stored data could not
  // reach the object.
  if (!persist) return E_NOINTERFACE;
  hr = persist->Load(storage);
  return finish(made, hr, iid, object);
}

// Each step runs only if the one before succeeded, so a failed Save is never committed. In this
// program's storages Commit writes the file only on the root; on a nested storage it succeeds and
// the data waits for the root's commit.
HRESULT OleSave(IPersistStorage* object, IStorage* storage, BOOL same_as_load) {
  if (object == nullptr || storage == nullptr) return E_INVALIDARG;
  CLSID clsid;
  HRESULT hr = object->GetClassID(&clsid);
  if (SUCCEEDED(hr)) hr = WriteClassStg(storage, clsid);
  if (SUCCEEDED(hr)) hr = object->Save(storage, same_as_load);
  if (SUCCEEDED(hr)) hr = storage->Commit(0);
  return hr;
}

OleWaitCursor::OleWaitCursor() { ++g_waitCursors; }
OleWaitCursor::~OleWaitCursor() { --g_waitCursors; }
int OleWaitCursor::shown() { return g_waitCursors; }

void ole_set_insert_object_chooser(OleInsertChooser chooser, void* context) {
  g_chooser = chooser;
  // Handed back unchanged on every call, so it must stay valid as long as the chooser is set.
  g_chooserContext = context;
}

uint32_t OleUIInsertObject(OLEUIINSERTOBJECT* dialog) {
  // The size field must match exactly, which refuses a structure that was not filled in or has
  // another layout.
  if (dialog == nullptr || dialog->cbStruct != sizeof(OLEUIINSERTOBJECT)) return OLEUI_FALSE;
  dialog->sc = S_OK;
  OleInsertChoice choice;
  if (g_chooser == nullptr || !g_chooser(*dialog, &choice, g_chooserContext)) return OLEUI_CANCEL;
  // Clears only the bits that report the selection; the IOF_CREATE bits are the caller's request
  // and are still needed below.
  dialog->dwFlags &= ~(IOF_SELECTCREATENEW | IOF_SELECTCREATEFROMFILE | IOF_CHECKLINK);
  if (choice.fromFile) {
    // The terminator counts too: a path of 10 characters needs cchFile to be at least 11.
    if (dialog->lpszFile == nullptr || choice.file.size() + 1 > dialog->cchFile) return OLEUI_FALSE;
    std::memcpy(dialog->lpszFile, choice.file.c_str(), choice.file.size() + 1);
    dialog->dwFlags |= IOF_SELECTCREATEFROMFILE | (choice.link ? IOF_CHECKLINK : 0);
  } else {
    dialog->clsid = choice.clsid;
    dialog->dwFlags |= IOF_SELECTCREATENEW;
  }
  // Without a place for the object the caller wants only the choice, so nothing is created.
  if (dialog->ppvObj == nullptr) return OLEUI_OK;
  *dialog->ppvObj = nullptr;
  if (!choice.fromFile && (dialog->dwFlags & IOF_CREATENEWOBJECT)) {
    // The result of the creation goes into sc while the function still returns OLEUI_OK, so a
    // caller has to look at both.
    dialog->sc = OleCreate(dialog->clsid, dialog->iid, dialog->oleRender, dialog->lpFormatEtc,
                           dialog->lpIOleClientSite, dialog->lpIStorage, dialog->ppvObj);
  } else if (choice.fromFile && (dialog->dwFlags & (IOF_CREATELINKOBJECT | IOF_CREATEFILEOBJECT))) {
    std::u16string wide;
    for (unsigned char c : choice.file) wide.push_back(c);  // paths of the chooser are ASCII
    dialog->sc = OleCreateLinkToFile(wide.c_str(), dialog->iid, dialog->oleRender, dialog->lpFormatEtc,
                                     dialog->lpIOleClientSite, dialog->lpIStorage, dialog->ppvObj);
  }
  return OLEUI_OK;
}
