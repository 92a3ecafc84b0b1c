/*
 * Keeps the process-wide name resolver and loaded-model callback, and makes and checks the model
 * names that go with a load. Setting a resolver files it under an id, so a load can later find the
 * same function and data by that id even after another resolver was set; revoking the data ends
 * this. One mutex guards the callbacks, the registrations and the id counter, and callers get
 * copies taken under it. PreviewNameRes and PreviewModelLoaded have the signatures of such a
 * resolver and callback: the first swaps a candidate's name through host hooks, the second tags
 * the model and adjusts its scheme.
 */
#include "display/nameres.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/wstr.h"
#include "display/display_hooks.h"
#include "display/mdd.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"

namespace {

std::mutex g_lock;
TvrLoadCallbacks g_callbacks{};

// Registrations standing, under g_lock: one per resolver and data.
struct Registration {
  // Counts up from 1 and is not given out twice, so an id kept from a revoked registration cannot
  // hit a newer one.
  uint64_t id;
  TvrNameResolver fn;
  void* data;
};
std::vector<Registration> g_registrations;
uint64_t g_last_id = 0;

// Turns a null pointer into an empty string, which std::u16string cannot be built from directly.
std::u16string narrow_free(const wchar16* s) { return s ? std::u16string(s) : std::u16string(); }

wchar16 lower(wchar16 c) { return c >= u'A' && c <= u'Z' ? static_cast<wchar16>(c + 32) : c; }

}  // namespace

// Only the whole names "." and ".." are refused, so "a..b" passes. The longest accepted name has
// 259 units.
int itvrPlainModelName(const wchar16* s) {
  if (!s || !s[0]) return 0;
  if (wstr_cmp_str(s, "..") == 0 || wstr_cmp_str(s, ".") == 0) return 0;
  for (const wchar16* p = s; *p; ++p)
    if (*p == u'/' || *p == u'\\') return 0;
  return wstr_len(s) < TVR_NAMERES_COPY;
}

// Both lengths are checked before the first write, so a refusal leaves the target whole. Texts of
// up to 260 units pass and fit the 512 of the record. The entry is shared, not duplicated.
int itvrNameResDataCopy(const TvrNameResData* from, TvrNameResData* to) {
  if (!from || !to) return TVR_NULL_OUTPUT;
  if (wstr_len(from->fileName) > TVR_NAMERES_COPY || wstr_len(from->modelName) > TVR_NAMERES_COPY)
    return TVR_NAME_TOO_LONG;
  if (from == to) return 0;
  wstr_copy(to->fileName, from->fileName);
  wstr_copy(to->modelName, from->modelName);
  to->entry = from->entry;
  return 0;
}

int itvrNameResDataClear(TvrNameResData* record) {
  if (!record) return TVR_NULL_OUTPUT;
  record->fileName[0] = 0;
  record->modelName[0] = 0;
  record->entry = nullptr;
  return 0;
}

// Plain new leaves the arrays and the pointer undefined, so the record must be cleared before it
// is handed out.
TvrNameResData* itvrNameResDataNew() {
  auto* r = new TvrNameResData;
  itvrNameResDataClear(r);
  return r;
}

void itvrNameResDataFree(void* record) { delete static_cast<TvrNameResData*>(record); }

// Setting the same function and data again brings back the earlier id: A gets 1, B gets 2, A once
// more gets 1. A null function only switches resolving off; the registrations stay.
int TvrSetNameResolver(TvrNameResolver fn, void* data) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_callbacks.resolver = fn;
  g_callbacks.resolverData = fn ? data : nullptr;
  g_callbacks.resolverId = 0;
  if (!fn) return 0;
  for (const Registration& r : g_registrations)
    if (r.fn == fn && r.data == data) g_callbacks.resolverId = r.id;
  if (g_callbacks.resolverId == 0) {
    g_callbacks.resolverId = ++g_last_id;
    g_registrations.push_back({g_callbacks.resolverId, fn, data});
  }
  return 0;
}

// Id 0 stands for no resolver and matches nothing. The lock is gone when the caller uses the pair,
// so the data must outlive that use.
int itvrFindNameResolver(uint64_t id, TvrNameResolver* fn, void** data) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (const Registration& r : g_registrations)
    if (id != 0 && r.id == id) {
      if (fn) *fn = r.fn;
      if (data) *data = r.data;
      return 1;
    }
  return 0;
}

// Goes by the data alone, so different functions registered with the same pointer all go together.
// The count covers registrations; clearing the resolver in force adds nothing to it.
int itvrRevokeNameResolver(const void* data) {
  std::lock_guard<std::mutex> hold(g_lock);
  const size_t before = g_registrations.size();
  std::erase_if(g_registrations, [data](const Registration& r) { return r.data == data; });
  if (g_callbacks.resolver && g_callbacks.resolverData == data) {
    g_callbacks.resolver = nullptr;
    g_callbacks.resolverData = nullptr;
    g_callbacks.resolverId = 0;
  }
  return static_cast<int>(before - g_registrations.size());
}

int TvrSetModelLoadedCallback(TvrModelLoadedFn fn, void* argument) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_callbacks.loaded = fn;
  g_callbacks.loadedArgument = fn ? argument : nullptr;
  return 0;
}

void itvrGetLoadCallbacks(TvrLoadCallbacks* out) {
  if (!out) return;
  std::lock_guard<std::mutex> hold(g_lock);
  *out = g_callbacks;
}

// out is emptied first, so a 0 leaves an empty string as long as there was a buffer to write to.
int itvrMakeModelName(wchar16* out, int capacity, const disp_data* e, int with_version) {
  if (!out || capacity < 1) return 0;
  out[0] = 0;
  const wchar16* n = tvri_mdd_get_name(e);
  const wchar16* ext = e ? obj_type_get_extension_w(tvri_mdd_get_type(e)) : nullptr;
  if (!n || !n[0] || !ext) return 0;
  std::u16string s;
  const wchar16* g = tvri_mdd_get_generic(e);
  if (g && g[0]) s = std::u16string(g) + u"#";
  s += n;
  s += u".";
  s += ext;
  int v = tvri_mdd_get_file_version(e);
  if (with_version == 1 && v > 0 && tvrGetSessionFlag(TVR_FLAG_NAME_VERSIONS)) {
    s += u".";
    for (char c : std::to_string(v)) s += static_cast<char16_t>(c);
  }
  // Equal is already too long, because of the end mark: "m6.prt" has 6 units and needs a capacity
  // of 7.
  if (static_cast<int>(s.size()) >= capacity) return 0;
  for (size_t i = 0; i < s.size(); ++i) out[i] = lower(s[i]);
  out[s.size()] = 0;
  return 1;
}

int itvrHostConnectionStub(void*, void*, void*, void*) { return 1; }

// ---- The Preview layer's resolver and callback ----

int PreviewNameRes(const wchar16*, TvrNameResData* candidate, TvrNameResData* parent,
                   TvrNameResData* out, void*) {
  const DisplayHostHooks& fns = display_host_hooks();
  // The candidate is the default answer; each early return below leaves it standing in out.
  if (candidate && out) itvrNameResDataCopy(candidate, out);
  if (!candidate || !parent || !out || !candidate->entry || !parent->entry) return 0;
  void* meta = nullptr;
  // The meta data comes from the parent, whose type and name select it; without it there is
  // nothing to replace names by.
  if (fns.extract_p_meta)
    fns.extract_p_meta(tvri_mdd_get_type(parent->entry), tvri_mdd_get_name(parent->entry), &meta);
  const wchar16* name = tvri_mdd_get_name(candidate->entry);
  if (!name || !meta || !fns.repl_model_name) return 0;
  wchar16 buffer[TVR_NAMERES_COPY + 1] = {};
  if (wstr_len(name) > TVR_NAMERES_COPY) return 0;
  wstr_copy(buffer, name);
  // The hook rewrites the buffer in place, so the last unit is set to 0 afterwards to make sure
  // the text ends.
  fns.repl_model_name(buffer, tvri_mdd_get_type(candidate->entry), meta, 0);
  buffer[TVR_NAMERES_COPY] = 0;
  if (wstr_cmp(buffer, name) == 0) return 0;
  // The new name becomes part of a path: one plain file name only.
  if (!itvrPlainModelName(buffer)) {
    dbg_err_warn("PreviewNameRes", "replacement name refused");
    return 0;
  }
  // Renames the entry itself, so everyone who shares it sees the new name. out gets a new fileName
  // only if the path can be rebuilt.
  tvri_mdd_set_name(candidate->entry, buffer);
  VykFile* f = hfz_new_from_cpath(candidate->fileName);
  if (f) {
    wchar16 path[TVR_NAMERES_COPY + 1] = {};
    std::string nm = wchar16_to_narrow(buffer);
    if (hfz_set_name(f, nm.c_str()) == 0 && hfz_get_full_path_w(f, path) == 0 && path[0])
      wstr_ncopy(out->fileName, path, TVR_NAMERES_COPY);
    hfz_close_and_free(&f);
  }
  if (!dbg_code_is_off())
    out_printf("PreviewNameRes: %s changed to %s\n", wchar16_to_narrow(candidate->fileName).c_str(),
               wchar16_to_narrow(out->fileName).c_str());
  return 0;
}

// Tags every model, then leaves assemblies and models without a scheme alone.
int PreviewModelLoaded(TvrModel* model, void*) {
  if (!model) return 0;
  TvrObjectSetAppdataBool(model, u"TVR_LOADED_BY_PREVIEW", 1);
  wchar16 name[TVR_MODEL_NAME_SIZE] = {};
  if (TvrModelGetName(model, name) != 0) return 0;
  const wchar16* dot = wstr_rchr(name, u'.');
  // Assemblies are named by their kind's extension (a version may follow).
  if (dot) {
    std::u16string rest(dot + 1);
    std::u16string asm_ext = narrow_free(obj_type_get_extension_w(1));
    // The kind follows the first dot and ends at the next: "m6.asm.3" gives "asm.3" and then
    // "asm".
    const wchar16* first = wstr_chr(name, u'.');
    std::u16string kind(first + 1);
    size_t cut = kind.find(u'.');
    if (cut != std::u16string::npos) kind.resize(cut);
    if (!asm_ext.empty() && wstr_icmp(kind.c_str(), asm_ext.c_str()) == 0) return 0;
  }
  TvrMdlscheme* scheme = nullptr;
  if (TvrModelFindMdlscheme(model, nullptr, &scheme) != 0 || !scheme) return 0;
  int32_t shaded = 0;
  TvrGCGetGPUs(scheme, 1, &shaded, nullptr);
  // Set only when no shaded GPU was counted; a scheme that has some keeps its value.
  if (shaded == 0) TvrPCSetIndexedValue(scheme, 0, 1, 0, 3);
  return 0;
}
