/*
 * Loads model files into models: a file is read into an entry of the display table, the entry is
 * converted into its model's default scheme, and its components become references whose sub-models
 * load the same way. itvrLoadDrovikModelSplit handles the top model, itvrQueueReference turns a
 * component into a reference with a load record, and itvrLoadSubModel runs such a record, either
 * from the background queue or through itvrProcessForegroundQueue. A TvrModelLoadData record is
 * copied from parent to child and carries the callbacks, the mode and the names of the models
 * above. The display table is shared by the nested loads, so a foreground load clears it only at
 * its very end.
 */
#include "display/load.h"

#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "coretools/wstr.h"
#include "display/convert.h"
#include "display/cadcolor.h"
#include "display/dl.h"
#include "display/mdd.h"
#include "fileaccess/ftype.h"
#include "fileaccess/fversion.h"
#include "fileaccess/hfz_ospath.h"
#include "basictk/baselib/wchar16.h"
#include "ossvc/objsearch.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"

namespace {

// The time and name-resolution records hang on a model; the foreground record hangs on a
// reference, from the moment it is queued until itvrProcessForegroundQueue takes it.
const wchar16 kTimeKey[] = u"__tvr_ptime_appdata__";
const wchar16 kNameresKey[] = u"__tvr_nameres_appdata__";
const wchar16 kFgndKey[] = u"FgndQueueData";

void free_time(void* p) { delete static_cast<TvrFileTime*>(p); }
// Frees a load record together with a name-resolution record still pending in it. Whoever hands
// pending to a model must null it first, or it is freed twice. Null is accepted.
void free_load_data(void* p) {
  auto* r = static_cast<TvrModelLoadData*>(p);
  if (r) delete r->pending;
  delete r;
}

// Pointer app data owned by the object from now on (an old value goes).
void own_pointer(void* obj, const wchar16* key, void* value, TvrAppdataDestroyFn destroy) {
  void* old = nullptr;
  if (TvrObjectGetAppdataPointer(obj, key, &old) == 0) TvrObjectDeleteAppdata(obj, key);
  // The value is destroyed here when it cannot be attached, so the caller has given it up in
  // either case.
  if (TvrObjectSetAppdataPointer(obj, key, value) == 0)
    TvrObjectSetAppdataDestroyFunc(obj, key, destroy);
  else
    destroy(value);
}

// A missing recorded time compares as different, which makes a model that has none count as
// changed.
bool same_time(const TvrFileTime* a, const TvrFileTime& b) {
  return a && a->valid == b.valid && a->modified_seconds == b.modified_seconds &&
         a->modified_nanoseconds == b.modified_nanoseconds && a->size == b.size;
}

// A part whose file changed since its model was converted.
bool part_changed(TvrModel* model, int kind, const TvrFileTime& now) {
  // Only kind 2 is compared by file time; a model of another kind is reused whatever the time of
  // its file.
  if (kind != 2) return false;
  void* p = nullptr;
  TvrObjectGetAppdataPointer(model, kTimeKey, &p);
  return !same_time(static_cast<TvrFileTime*>(p), now);
}

TvrMdlscheme* default_scheme(TvrModel* m) {
  TvrMdlscheme* s = nullptr;
  if (!m || TvrModelFindMdlscheme(m, nullptr, &s) != 0) return nullptr;
  return s;
}

// Answers null when the model has no record. The record stays the model's, so callers copy from it
// or fill it in but do not free it.
TvrNameResData* model_nameres(TvrModel* m) {
  void* p = nullptr;
  if (TvrObjectGetAppdataPointer(m, kNameresKey, &p) != 0) return nullptr;
  return static_cast<TvrNameResData*>(p);
}

// The capacity includes the terminator: with room for 80, a text of 79 characters fits and one of
// 80 is refused. Text is not cut short, and a refusal leaves out as it was.
bool copy_text(wchar16* out, int capacity, const wchar16* in) {
  if (!in || wstr_len(in) >= capacity) return false;
  wstr_copy(out, in);
  return true;
}

// Folds only the letters A to Z ('A' is 65, 65 + 32 = 97 is 'a'); other characters pass unchanged,
// and null gives an empty string. Ancestor names are stored and compared in this form.
std::u16string lower(const wchar16* s) {
  std::u16string out;
  for (; s && *s; ++s) out += *s >= u'A' && *s <= u'Z' ? static_cast<char16_t>(*s + 32) : *s;
  return out;
}

// A host callback that raises on the worker must not end the task.
int call_resolver(TvrNameResolver fn, void* data, const TvrModelLoadData* d, const wchar16* name,
                  TvrNameResData* candidate, TvrNameResData* out) {
  // A raise is answered as 1, like a resolver that declines, so the caller falls back on the file
  // it found itself.
  try {
    return fn(name, candidate, const_cast<TvrNameResData*>(&d->nameRes), out, data);
  } catch (...) {
    dbg_err_warn("itvrQueueReference", "the name resolver failed");
    return 1;
  }
}

void call_loaded(TvrModelLoadedFn fn, TvrModel* model, void* argument) {
  if (!fn) return;
  try {
    fn(model, argument);
  } catch (...) {
    dbg_err_warn("itvrLoadSubModel", "the loaded-model callback failed");
  }
}

// Called for the top model's record; sub-models get the same callbacks because their records are
// copies of their parent's.
void fill_callbacks(TvrModelLoadData* d) {
  TvrLoadCallbacks cb{};
  itvrGetLoadCallbacks(&cb);
  d->resolver = cb.resolver;
  d->resolverData = cb.resolverData;
  d->resolverId = cb.resolverId;
  d->loadedCallback = cb.loaded;
  d->loadedArgument = cb.loadedArgument;
}

// The record may be a copy of the parent's, so its name data is cleared when the model has none of
// its own; otherwise the components would be queued under the parent's file name.
void set_model_nameres(TvrModelLoadData* d, TvrModel* model, disp_data* e) {
  TvrNameResData* own = model_nameres(model);
  if (own) {
    itvrNameResDataCopy(own, &d->nameRes);
  } else {
    itvrNameResDataClear(&d->nameRes);
  }
  if (!d->nameRes.entry) d->nameRes.entry = e;
}

void attach_time(TvrModel* model, const TvrFileTime& time) {
  own_pointer(model, kTimeKey, new TvrFileTime(time), free_time);
}

// Whether an entry holds anything to show: wire, shading or components.
bool displayable(disp_data* e) {
  // An assembly with no wire or shading of its own still counts when it has at least one
  // component.
  int any = 0, shading = 0;
  tvri_mdd_wire_available(e, &any, &shading);
  return any || shading || tvri_shd_has_levels(&e->shd_part) || tvri_mdd_get_components(e, nullptr) > 0;
}

// A background load removes its own entry and leaves the others in place; any other mode empties
// the whole table, including the entries its sub-models read. The caller's entry must not be used
// afterwards.
void finish_table(disp_data** e, int background) {
  if (background == 1) tvri_mdd_remove_entry(e);
  else tvri_mdd_clear();
}

}  // namespace

// Folds paired type numbers into one kind, so both 2 and 10017 give 2. Zero means the type is not
// a model file, and itvrOpenDisplayDataAt refuses it.
int itvrModelKindOfType(int t) {
  switch (t) {
    case 2: case 10017: return 2;
    case 1: case 10016: return 1;
    case 129: return 129;
    default: return 0;
  }
}

// Answers TVR_EXISTS when the scheme already has a reference with this id, else 0, also when the
// references cannot be fetched. This keeps a repeated load from adding a component a second time.
int _test_for_mdlref(TvrMdlscheme* scheme, int32_t id) {
  int32_t n = 0;
  TvrArray refs = nullptr;
  int rc = 0;
  if (TvrMdlschemeGetMdlrefs(scheme, &n, &refs) == 0) {
    for (int32_t i = 0; i < tvri_array_count(refs) && rc == 0; ++i)
      if (static_cast<TvrMdlref*>(refs[i])->hh.hdr.id == id) rc = TVR_EXISTS;
    TvrArrayFree(&refs);
  }
  if (rc && tvrGetDebugOption(6)) out_printf("_test_for_mdlref: Mdlref already exists; nothing to do\n");
  return rc;
}

int tvri_verify_model_completeness(TvrModel* model) {
  if (!model) return TVR_INVALID;
  if (!dbg_code_is_off()) {
    std::u16string n = lower(model->name);
    out_printf("tvri_verify_model_completeness: [%s]\n", std::string(n.begin(), n.end()).c_str());
  }
  // Shared sub-assemblies are gone into once, however many paths name them.
  return itvrModelVisitReferencesOnce(
      model, nullptr, [](TvrModel*, TvrMdlref* ref, void*, int32_t, TvrModelFrame*) {
        // A reference still pointing at the shared placeholder model has not had its sub-model
        // loaded, so it is put back on the background queue. A failed append does not stop the
        // visit.
        TvrLibraryContext* c = itvrGetContext();
        // A reference without a queue record is a foreground load's: its
        // own load finishes it.
        if (c && ref->model == static_cast<TvrModel*>(c->placeholder_model) &&
            itvrBGQAppend(BgModelCreateFunc, ref, 0) != TVR_OK && tvrGetDebugOption(6))
          out_printf("tvri_verify_model_completeness: a reference is not queued\n");
        return 0;
      });
}

// Files below the tested release, and a null file, answer TVR_NOT_FOUND before a manager is made.
// A suffix goes on both names: "_A" reads SolidPersistTable_A and SolidPrimdata_A.
int itvrBeginSolidTables(ugc_file* file, const wchar16* suffix) {
  if (!file || !ugc_text_file_at_least_958(file)) return TVR_NOT_FOUND;
  TvrPersistMgr* mgr = nullptr;
  int rc = TvrPersistmgrCreate(file, &mgr);
  if (rc != 0) return rc;
  std::u16string table = u"SolidPersistTable", prims = u"SolidPrimdata";
  if (suffix) {
    table += suffix;
    prims += suffix;
  }
  rc = TvrPersistmgrBeginRead(mgr, table.c_str());
  if (rc != 0) return rc;
  // A file without the primitive-data portion has none to read.
  TvrPersistmgrReadGroups(mgr, prims.c_str());
  return 0;
}

// Makes the same release test as itvrBeginSolidTables and finds the manager again through the
// file, so it must run before the stream is closed. Having no manager to drop is not an error.
int itvrEndSolidTables(ugc_file* file) {
  if (!file || !ugc_text_file_at_least_958(file)) return TVR_NOT_FOUND;
  TvrPersistMgr* mgr = nullptr;
  if (TvrPersistmgrFromStream(file, &mgr) != 0 || !mgr) return 0;
  TvrPersistmgrClear(mgr);
  TvrPersistmgrDelete(mgr);
  return 0;
}


namespace {

// The reason a display-data file did not open or read. A bare name opens
// its newest version: the reason names that file when it is not the name.
void read_failure(const wchar16* path, ugc_file* file) {
  // A null file tells that the open itself failed; with a file, the read failed after a good open.
  const bool opened = file != nullptr;
  const std::string given = wchar16_to_narrow(path);
  std::string name = given;
  const bool remote = name.find("://") != std::string::npos;
  // For example, if "wheel.ext" does not exist but its newest version is 4, name becomes
  // "wheel.ext.4" and the reason starts with "wheel.ext.4: ". A name containing "://" is not
  // looked up on disk and counts as found.
  if (!remote && ::access(name.c_str(), F_OK) != 0 && !name_has_version(path)) {
    const int newest = get_highest_version_of(path);
    if (newest > 0) name += "." + std::to_string(newest);
  }
  const bool found = remote || ::access(name.c_str(), F_OK) == 0;
  const std::string which = name == given ? "" : name + ": ";
  // A version that is too new replaces any reason already set, while the other cases give way to
  // one.
  const int error = ugc_get_error();
  // A cause met below the data-file layer (a refused log-in, a missing
  // document, a lost connection) says more than what the file layer saw:
  // the file layer's words are only a reason when none was given below.
  if (error == UGC_E_TOO_NEW)
    zizReasonSet("%sthe file's version is not supported", which.c_str());
  else if (!opened && !found)
    zizReasonSetIfNone("file not found");
  else if (!opened && error == UGC_E_DAMAGED)
    zizReasonSetIfNone("%sthe file is damaged or cut short", which.c_str());
  else if (!opened)
    zizReasonSetIfNone("%snot a data file of its kind", which.c_str());
  else
    zizReasonSetIfNone("%sthe display data is damaged (read stopped at byte %" PRId64 ")", which.c_str(),
                       ugc_tell64(file));
}

}  // namespace

// Reads the file behind the entry's stream into the entry. Once the open succeeds, the steps nest:
// tables begun, object pushed, file read, object popped, tables ended, stream closed. They are
// undone in reverse order whether or not the read succeeds.
int itvrReadDisplayData(disp_data* e) {
  tvr_stream* s = tvri_mdd_get_stream(e);
  if (!s) return TVR_FAILED;
  zizReasonClear();
  int rc = tvri_tvr_stream_open(s);
  if (rc != 0) {
    read_failure(s->file_name, nullptr);
    return rc;
  }
  // What failed on the way to the open (another name, a first try) is not
  // why the read fails.
  zizReasonClear();
  // The result is ignored on purpose of control flow: a file without solid tables is still read
  // for its display data.
  itvrBeginSolidTables(s->file, nullptr);
  tvri_mdd_push_stored_object(tvri_mdd_get_name(e), nullptr, tvri_mdd_get_type(e));
  rc = tvri_mdd_read_file(s);
  // The reason is made while the stream is still open, because it reports the position at which
  // the read stopped.
  if (rc != 0) read_failure(s->file_name, s->file);
  tvri_mdd_pop_stored_object();
  itvrEndSolidTables(s->file);
  tvri_tvr_stream_close(s);
  return rc;
}



disp_data* itvrOpenDisplayData(const wchar16* path) { return itvrOpenDisplayDataAt(path, nullptr); }

// Answers the table entry for the file, reading it if needed, or null on failure. The new stream
// belongs to this function until tvri_mdd_set_stream passes it to the entry, so the earlier
// returns free it.
disp_data* itvrOpenDisplayDataAt(const wchar16* path, const HfzPath* os) {
  tvr_stream* s = os ? tvri_tvr_stream_create_at(path, *os) : tvri_tvr_stream_create(path);
  wchar16 name[66] = {}, ext[260] = {};
  int version = 0;
  if (!s || tvri_tvr_stream_resolve(s, name, ext, &version) != 0) {
    zizReasonSet("no file name");
    tvri_tvr_stream_free(&s);
    return nullptr;
  }
  int kind = itvrModelKindOfType(obj_type_from_extension_w(ext));
  if (kind == 0) {
    zizReasonSet("not a model file");
    tvri_tvr_stream_free(&s);
    return nullptr;
  }
  disp_data* e = tvri_mdd_get_disp_data(name, kind);
  bool read = true;
  // An entry with this name and kind that came from the very same path is answered without reading
  // again; one that came from another path, or has no stream, is read from the new file.
  if (e) {
    tvr_stream* old = tvri_mdd_get_stream(e);
    read = !(old && old->file_name && wstr_cmp(old->file_name, path) == 0);
  } else {
    e = tvri_tvr_obj_create(name, kind);
    if (!e) {
      tvri_tvr_stream_free(&s);
      return nullptr;
    }
    tvri_mdd_set_flags(e, MDD_PLACEHOLDER);
  }
  tvri_mdd_set_file_version(e, version);
  if (!read) {
    tvri_tvr_stream_free(&s);
    return e;
  }
  tvri_mdd_set_stream(e, s);
  // A failed read removes the entry, even one that was in the table before this call, so pointers
  // to it held elsewhere must not be used after a null answer.
  if (itvrReadDisplayData(e) != 0) {
    tvri_mdd_remove_entry(&e);
    return nullptr;
  }
  return e;
}

// Colour is applied first, then the lists are converted, and shaded data only if that succeeded.
// The entry's lists are released and nameres gets the entry on failure too. The scheme must not be
// null.
int itvrConvertDisplayData(disp_data* e, TvrMdlscheme* scheme, TvrNameResData* nameres) {
  ref_color* color = nullptr;
  tvri_obj_color(e, &color);
  itvrApplyObjectColor(scheme, color, nullptr);
  // The operations on the entry's GPUs find the earlier conversion of this
  // model through the entry's model (and so drop it before converting again).
  e->model = scheme->hh.p_host_object;
  int rc = _convert_one_old_model(e, scheme);
  if (rc == 0) rc = itvrConvertShadedData(e, scheme);
  itvrReleaseEntryLists(e);
  if (nameres) nameres->entry = e;
  return rc;
}

namespace {

// itvrLoadModelFromDisplayData; part: the name part of nameres's file name
// when the caller has it split, else null.
int load_model_from_display_data(disp_data* e, TvrModel** out, TvrMdlscheme** out_scheme,
                                 TvrNameResData* nameres, const wchar16* part) {
  wchar16 name[TVR_MODEL_NAME_SIZE] = {};
  bool named = false;
  // The file name in nameres has first call on the model's name. If it is empty or does not fit,
  // the name is made from the entry, and only if that fails too is the load refused.
  if (nameres && nameres->fileName[0]) {
    wchar16 split[260] = {};
    if (!part) {
      tvri_parse_file_name(nameres->fileName, nullptr, split, nullptr, nullptr, nullptr);
      part = split;
    }
    named = part[0] && copy_text(name, TVR_MODEL_NAME_SIZE, part);
  }
  if (!named && !itvrMakeModelName(name, TVR_MODEL_NAME_SIZE, e, 1)) return TVR_NAME_TOO_LONG;
  TvrModel* model = nullptr;
  if (TvrModelFind(name, &model) != 0 || !model) {
    int rc = TvrModelCreate(name, &model);
    // Losing the race to create the model is not an error: the existing model is used, and keeps
    // whatever name-resolution record it has.
    if (rc == TVR_EXISTS && model) {
      // made meanwhile by the worker
    } else if (rc != 0 || !model) {
      return rc ? rc : TVR_FAILED;
    } else if (nameres) {
      // The model gets a copy of its own, so the caller's nameres stays the caller's.
      TvrNameResData* own = itvrNameResDataNew();
      itvrNameResDataCopy(nameres, own);
      own_pointer(model, kNameresKey, own, itvrNameResDataFree);
    }
  }
  TvrMdlscheme* scheme = default_scheme(model);
  if (!scheme) return TVR_FAILED;
  // The results are handed out before the conversion, so a caller can receive a model even when
  // the status is a failure.
  if (out) *out = model;
  if (out_scheme) *out_scheme = scheme;
  return itvrConvertDisplayData(e, scheme, nameres);
}

}  // namespace

int itvrLoadModelFromDisplayData(disp_data* e, TvrModel** out, TvrMdlscheme** out_scheme,
                                 TvrNameResData* nameres) {
  return load_model_from_display_data(e, out, out_scheme, nameres, nullptr);
}

// Turns one component of the parent's entry into a reference and queues the load of its model. It
// answers 0 on every path, so a component that cannot be used is skipped without reporting a
// failure for its siblings.
int itvrQueueReference(comp* reference, void* user) {
  auto* parent = static_cast<TvrModelLoadData*>(user);
  disp_data* e = nullptr;
  int32_t id = 0;
  double place[4][3];
  tvri_comp_get_entry(reference, &e);
  tvri_comp_get_id(reference, &id);
  tvri_comp_get_placement(reference, place);
  if (!e || !parent) return 0;
  // Placements are stored with the rotation part transposed.
  double m[12];
  // m holds nine rotation values by rows, then the translation: place[0][1] lands in m[3],
  // place[1][0] in m[1], and place[3] in m[9] to m[11].
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 3 + c] = place[c][r];
  for (int c = 0; c < 3; ++c) m[9 + c] = place[3][c];

  // Each level adds one name to the list, so its size is the depth of the parent. The limit also
  // bounds the recursion of foreground loads.
  if (parent->ancestors.size() >= LOAD_MAX_DEPTH) {
    dbg_err_warn("itvrQueueReference", "assembly nested too deep");
    return 0;
  }
  int kind = tvri_mdd_get_type(e);
  const wchar16* ext = obj_type_get_extension_w(kind);
  const wchar16* name = tvri_mdd_get_name(e);
  if (!name || !ext) return 0;
  // The name comes from the file and becomes part of a path.
  if (!itvrPlainModelName(name)) {
    dbg_err_warn("itvrQueueReference", "a component name that is not a plain file name");
    return 0;
  }
  // The copy brings along the mode, the callbacks and the ancestors. Its pending pointer is nulled
  // because that object belongs to the parent's record, and the parent's name is then added to the
  // path.
  auto* rec = new TvrModelLoadData(*parent);
  rec->pending = nullptr;
  rec->ancestors.push_back(lower(parent->modelName));

  // The file: along the search order, else beside the referencing file.
  std::u16string file = lower(name) + u"." + lower(ext);
  wchar16 found[260] = {};
  int flag = 0;
  // The found path is used only when the search answers 1 and gives a name. Otherwise a component
  // BOLT is sought as bolt plus its extension in the directory of the parent's file, and with no
  // directory known, through get_full_path_of_name.
  bool have = search_remote_obj_n_pom_list(kind, name, found, &flag) == 1 && found[0];
  std::u16string path;
  if (have) {
    path = found;
  } else {
    wchar16 dir[260] = {};
    const wchar16* from = parent->path[0] ? parent->path : parent->nameRes.fileName;
    if (from[0]) tvri_parse_file_name(from, dir, nullptr, nullptr, nullptr, nullptr);
    if (dir[0]) path = std::u16string(dir) + u"/" + file;
    else path = get_full_path_of_name(file.c_str(), nullptr);
  }
  wchar16 candidate_name[TVR_MODEL_NAME_SIZE] = {};
  if (!itvrMakeModelName(candidate_name, TVR_MODEL_NAME_SIZE, e, 0) ||
      !copy_text(rec->path, LOAD_PATH_SIZE, path.c_str())) {
    dbg_err_warn("itvrQueueReference", "a component name does not fit");
    free_load_data(rec);
    return 0;
  }
  // Until it is put into rec->pending below, this record has to be deleted separately on each
  // early return.
  auto* use = itvrNameResDataNew();
  use->entry = e;
  copy_text(use->fileName, TVR_NAMERES_TEXT, rec->path);
  // A load kept after a flush may outlive its resolver's owner: the
  // resolver is looked up by its registration, which the owner withdraws.
  TvrNameResolver resolver = nullptr;
  void* resolver_data = nullptr;
  if (rec->resolver && itvrFindNameResolver(rec->resolverId, &resolver, &resolver_data)) {
    TvrNameResData searched{};
    itvrNameResDataClear(&searched);
    searched.entry = e;
    copy_text(searched.fileName, TVR_NAMERES_TEXT, rec->path);
    // A nonzero answer means the resolver gave no name, and the file found by the search is used
    // instead.
    if (call_resolver(resolver, resolver_data, rec, candidate_name, &searched, use) != 0)
      itvrNameResDataCopy(&searched, use);
    // The resolver's file replaces the searched one as the path to load; one that does not fit
    // drops the component.
    if (!copy_text(rec->path, LOAD_PATH_SIZE, use->fileName)) {
      free_load_data(rec);
      delete use;
      return 0;
    }
  }
  TvrNameSplit split;
  tvri_split_name(HfzPath::from_wide(rec->path), 1, &split);
  // Tells itvrLoadSubModel that type, time and path are already known, so that it does not take
  // the name apart again.
  rec->parsed = true;
  rec->fileType = split.type;
  rec->fileTime = split.time;
  rec->osPath = split.path;
  // The version is stored in the entry before the model's final name is made from that entry.
  tvri_mdd_set_file_version(e, split.version);
  if (!itvrMakeModelName(rec->modelName, TVR_MODEL_NAME_SIZE, e, 1)) {
    free_load_data(rec);
    delete use;
    return 0;
  }
  // A component that is the parent's own entry under the parent's own name is dropped quietly. As
  // the parent is also among the ancestors, on_path is true then as well, hence the test on
  // own_file before the warning.
  bool own_file = e == parent->nameRes.entry &&
                  wstr_ncmp(rec->modelName, parent->modelName, TVR_MODEL_NAME_SIZE) == 0;
  bool on_path = false;
  std::u16string me = lower(rec->modelName);
  // If A uses B and B uses A, the inner A is checked against the names a and b, matches a and is
  // dropped; without this the load would go round until the depth limit.
  for (const std::u16string& a : rec->ancestors) on_path |= a == me;
  if (_test_for_mdlref(parent->scheme, id) != 0 || own_file || on_path) {
    if (on_path && !own_file) dbg_err_warn("itvrQueueReference", "a model refers to itself through others");
    free_load_data(rec);
    delete use;
    return 0;
  }
  TvrMdlref* ref = nullptr;
  // From here free_load_data(rec) frees both records.
  rec->pending = use;
  // A queued load's record goes with the queue's record unless the load runs.
  int rc = itvrBGQQueueModelLoad(rec->modelName, parent->scheme, id, m, itvrLoadSubModel, &ref, rec,
                                 nullptr, parent->background, free_load_data);
  if (rc != 0 || !ref) {
    free_load_data(rec);
    return 0;
  }
  // In a foreground load the reference owns the record until itvrProcessForegroundQueue takes it
  // off.
  if (parent->background == 0) own_pointer(ref, kFgndKey, rec, free_load_data);
  return 0;
}

// Loads, one after another, the sub-models of the references that carry a foreground record; those
// without one are passed over. Each load comes back here for its own model, so the tree is
// finished depth first.
int itvrProcessForegroundQueue(TvrModel* model) {
  TvrMdlscheme* scheme = default_scheme(model);
  if (!scheme) return 0;
  int32_t n = 0;
  TvrArray refs = nullptr;
  if (TvrMdlschemeGetMdlrefs(scheme, &n, &refs) != 0) return 0;
  for (int32_t i = 0; i < tvri_array_count(refs); ++i) {
    auto* ref = static_cast<TvrMdlref*>(refs[i]);
    void* p = nullptr;
    if (TvrObjectGetAppdataPointer(ref, kFgndKey, &p) != 0 || !p) continue;
    auto* d = static_cast<TvrModelLoadData*>(p);
    TvrModel* sub = nullptr;
    int existed = 0;
    int rc = TvrModelCreate(d->modelName, &sub);
    // An existing model is a normal outcome: itvrLoadSubModel decides whether it can be reused or
    // must be read again.
    if (rc == TVR_EXISTS) existed = 1;
    else if (rc != 0) sub = nullptr;
    if (!sub) {
      // Deleting the app data also frees the record, and the reference keeps the model it had.
      TvrObjectDeleteAppdata(ref, kFgndKey);
      continue;
    }
    // The reference's use moves from the placeholder to the model.
    if (ref->model) itvrObjectDropUse(ref->model);
    ref->model = sub;
    itvrObjectAddUse(sub);
    ref->model_rev = 0;
    // The record goes from the reference to this load.
    TvrObjectSetAppdataDestroyFunc(ref, kFgndKey, nullptr);
    // The destroy function has been taken away just before; otherwise this would free d, which the
    // next call still needs.
    TvrObjectDeleteAppdata(ref, kFgndKey);
    itvrLoadSubModel(sub, existed, d);
  }
  TvrArrayFree(&refs);
  return 0;
}

// Takes over the load record and frees it on every path, so callers must not touch it afterwards.
// A nonzero existed means the model was there before this load.
void itvrLoadSubModel(TvrModel* model, int32_t existed, void* user) {
  auto* d = static_cast<TvrModelLoadData*>(user);
  if (!d) return;
  if (!model) {
    free_load_data(d);
    return;
  }
  // A model that already has a name-resolution record keeps it; the pending one then stays in d
  // and is freed with it.
  if (d->pending && !model_nameres(model)) {
    own_pointer(model, kNameresKey, d->pending, itvrNameResDataFree);
    d->pending = nullptr;
  }
  int32_t type = d->fileType;
  TvrFileTime now = d->fileTime;
  if (!d->parsed) tvri_parse_file_name(d->path, nullptr, nullptr, nullptr, &type, &now);
  int kind = itvrModelKindOfType(type);
  bool changed = part_changed(model, kind, now);
  // An unchanged model is not converted again and its loaded callback is not called; only its
  // unfinished references are queued.
  if (existed && !changed) {
    tvri_verify_model_completeness(model);
    free_load_data(d);
    return;
  }
  // With the old time gone, a reload that fails leaves the part counted as changed, so the next
  // load tries again.
  if (existed) TvrObjectDeleteAppdata(model, kTimeKey);
  disp_data* e = tvri_mdd_find_by_label(model->name);
  int any = 0, shading = 0;
  if (e) tvri_mdd_wire_available(e, &any, &shading);
  // The entry in the table is used as it stands only if the file is unchanged and the entry has
  // the flag4 mark, wire or shading levels; otherwise the file is read.
  bool read = !e || changed || !(tvri_mdd_flag4(e) || any || tvri_shd_has_levels(&e->shd_part));
  TvrMdlscheme* scheme = default_scheme(model);
  if (!scheme) {
    free_load_data(d);
    return;
  }
  d->scheme = scheme;
  if (read) {
    e = itvrOpenDisplayDataAt(d->path, d->parsed ? &d->osPath : nullptr);
    if (!e) {
      free_load_data(d);
      return;
    }
    // The label lets tvri_mdd_find_by_label above find this entry by the model's name on a later
    // load.
    tvri_mdd_set_entry_label(e, model->name);
  }
  // This comes before set_model_nameres because it writes the entry into the model's
  // name-resolution record, which is then copied into d.
  itvrConvertDisplayData(e, scheme, model_nameres(model));
  attach_time(model, now);
  set_model_nameres(d, model, e);
  // From here d acts as the parent for itvrQueueReference, so its scheme, name data and model name
  // must be in place before the components are visited.
  copy_text(d->modelName, TVR_MODEL_NAME_SIZE, model->name);
  tvri_mdd_for_each_component(e, itvrQueueReference, d);
  // A background load has no more use for the entry once the components are queued. A foreground
  // load leaves it for the outermost load to clear, and finishes its sub-models before its own
  // callback.
  if (d->background == 1) tvri_mdd_remove_entry(&e);
  else itvrProcessForegroundQueue(model);
  call_loaded(d->loadedCallback, model, d->loadedArgument);
  free_load_data(d);
}

int TvrLoadDrovikModelBackground(const wchar16* path, TvrModel** out, int background,
                                 TvrNameResData* nameres) {
  if (!path) return TVR_FAILED;
  const HfzPath os = HfzPath::from_wide(path);
  TvrNameSplit split;
  if (os.empty() || tvri_split_name(os, 1, &split) != 0) return TVR_FAILED;
  return itvrLoadDrovikModelSplit(path, split, out, background, nameres);
}

// The split must be that of path, since name, type, time and file location are taken from it
// unchecked. Statuses other than 0 come with a reason where one could be given.
int itvrLoadDrovikModelSplit(const wchar16* path, const TvrNameSplit& split, TvrModel** out,
                             int background, TvrNameResData* nameres) {
  if (!path) return TVR_FAILED;
  const wchar16* name = split.name;
  const TvrFileTime now = split.time;
  int kind = itvrModelKindOfType(split.type);
  TvrModel* model = nullptr;
  if (name[0] && wstr_len(name) < TVR_MODEL_NAME_SIZE && TvrModelFind(name, &model) == 0 && model) {
    // A model already loaded from an unchanged file is answered at once, without touching the
    // display table; its unfinished references are queued.
    if (!part_changed(model, kind, now)) {
      if (out) *out = model;
      tvri_verify_model_completeness(model);
      return 0;
    }
    TvrObjectDeleteAppdata(model, kTimeKey);
  }
  // The pause lasts until the function returns, since the object lives that long; if it is not
  // granted, the load ends before an entry is made.
  TvrBgqPause pause;
  if (pause.status() != TVR_OK) return pause.status();
  // Errors left by earlier work are cleared so that the code read after a failed open belongs to
  // this file.
  ugc_set_error(0);
  zizReasonClear();
  disp_data* e = itvrOpenDisplayDataAt(path, &split.path);
  if (!e) {
    int err = ugc_get_error();
    return err == 13 ? TVR_DATA_FILE_13 : TVR_FAILED;
  }
  if (!displayable(e)) {
    // Nothing to show is a failure, not an empty picture; from a release
    // newer than this program the version is why.
    const int release = ugc_get_file_release();
    finish_table(&e, background);
    if (release > UGC_CURRENT_RELEASE) {
      zizReasonSet("the file's release %d is newer than this program's %d and shows nothing", release,
                   static_cast<int>(UGC_CURRENT_RELEASE));
      return TVR_DATA_FILE_13;
    }
    zizReasonSet("the file holds no displayable data for the model its name gives");
    return TVR_FAILED;
  }
  TvrMdlscheme* scheme = nullptr;
  // The search above may have found the outdated model; it is forgotten so that a failure before a
  // model is chosen answers null.
  model = nullptr;
  // The viewer names the load's record by the name it loads: its split is this one.
  const bool same = nameres && wstr_cmp(nameres->fileName, path) == 0;
  int rc = load_model_from_display_data(e, &model, &scheme, nameres, same ? split.name : nullptr);
  if (rc != 0) {
    dbg_err_crash("TvrLoadDrovikModelBackground", "cannot convert the model");
    zizReasonSetIfNone("cannot convert the model (status %d)", rc);
  } else {
    attach_time(model, now);
    // The top record starts with no ancestors and serves as the parent of the first level. The
    // components copy it, so it can be freed as soon as they have been queued and processed.
    auto* d = new TvrModelLoadData{};
    d->pending = nullptr;
    set_model_nameres(d, model, e);
    if (!d->nameRes.fileName[0]) copy_text(d->nameRes.fileName, TVR_NAMERES_TEXT, path);
    d->background = static_cast<int16_t>(background);
    d->scheme = scheme;
    copy_text(d->modelName, TVR_MODEL_NAME_SIZE, model->name);
    copy_text(d->path, LOAD_PATH_SIZE, path);
    fill_callbacks(d);
    // The top model is reported before its components load. In the foreground, when T uses A and A
    // uses B and all are newly loaded, the callbacks come in the order T, B, A.
    call_loaded(d->loadedCallback, model, d->loadedArgument);
    tvri_mdd_for_each_component(e, itvrQueueReference, d);
    if (background == 0) itvrProcessForegroundQueue(model);
    free_load_data(d);
  }
  if (out) *out = model;
  // This must follow the foreground queue, because the sub-loads still look up entries in the
  // table.
  finish_table(&e, background);
  return rc;
}

// Without a nameres the model's name is made from the entry, not from a file name.
int TvrLoadDrovikModel(const wchar16* path, TvrModel** out, int background) {
  return TvrLoadDrovikModelBackground(path, out, background, nullptr);
}
