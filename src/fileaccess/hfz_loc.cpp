// Location registry, method lookup, forwarders and the claim loop.
#include "fileaccess/hfz_loc.h"

#include "fileaccess/hfz.h"
#include "basictk/report/dbg_err.h"

namespace {

struct MethodDef {
  const char* name;
  int code;
};

const MethodDef kMethods[HFZ_METHOD_COUNT] = {
#define HFZ_METHOD_ROW(name, code) {#name, code},
    HFZ_METHODS(HFZ_METHOD_ROW)
#undef HFZ_METHOD_ROW
};

const char* const kCallNames[HFZ_CALL_CODE_COUNT] = {
#define HFZ_CALL_ROW(name, value) #name,
    HFZ_PLM_CALLS(HFZ_CALL_ROW)
#undef HFZ_CALL_ROW
};

const char* const kTypeNames[HFZ_LOC_TYPE_COUNT] = {
    "NoLocation",   "HfzStdFilesystem", "UniFilesystem", "HfzWorkspace",
    "HfzUNC",       "HfzInSession",     "HfzStavemesh",  "HfzList",
    "HfzStdio",     "HfzCommonspace",   "HfzFavorites",  "HfzZip",
};

struct Row {
  int32_t mark;  // the row's own index once registered (row 0 always)
  HfzLocFunc methods[HFZ_METHOD_COUNT];
};

// Made on the first registration, zero-filled, never freed.
bool g_registry_exists = false;
Row g_rows[HFZ_LOC_TYPE_COUNT];
int g_open_type = 0;  // the type open for registration; 0 none

bool type_in_range(int type) { return type >= 0 && type < HFZ_LOC_TYPE_COUNT; }
bool method_in_range(int method) { return method >= 0 && method < HFZ_METHOD_COUNT; }

void make_registry() {
  if (!g_registry_exists) {
    g_registry_exists = true;
    for (Row& row : g_rows) row = Row{};
  }
}

// What an unregistered type answers to every access test.
int access_refused(VykFile*, int, int) { return 0; }

// Method lookup for a valid object; the forwarders' common first step.
template <typename Fn>
Fn obj_func(const VykFile* f, int method, int code) {
  HfzLocFunc fn = nullptr;
  if (!hfzloc_get_obj_func(f, method, code, &fn)) return nullptr;
  return reinterpret_cast<Fn>(fn);
}

template <typename Fn>
Fn type_func(int type, int method, int code) {
  HfzLocFunc fn = nullptr;
  if (!hfzloc_get_func(type, method, code, &fn)) return nullptr;
  return reinterpret_cast<Fn>(fn);
}

}  // namespace

const char* hfz_loc_type_name(int type) { return type_in_range(type) ? kTypeNames[type] : "?"; }

const char* hfz_method_name(int method) {
  return method_in_range(method) ? kMethods[method].name : "?";
}

int hfz_method_call_code(int method) { return method_in_range(method) ? kMethods[method].code : -1; }

const char* hfz_call_code_name(int code) {
  return code >= 0 && code < HFZ_CALL_CODE_COUNT ? kCallNames[code] : "?";
}

// ---- Registry ----

int hfz_loc_register_setup(int type) {
  make_registry();
  if (type == 0) {
    if (g_open_type == 0) dbg_err_crash("hfz_loc_register_setup", "closing unopened registry");
    g_open_type = 0;
    return 1;
  }
  if (!type_in_range(type)) {
    dbg_err_crash("hfz_loc_register_setup", "invalid type index %d", type);
    return 0;
  }
  if (g_rows[type].mark == type) {
    dbg_err_crash("hfz_loc_register_setup", "type %s (%d) already registered",
                  hfz_loc_type_name(type), type);
    return 0;
  }
  g_rows[type].mark = type;
  g_open_type = type;
  return 1;
}

int hfz_loc_register_append(int type) {
  if (type < 1 || type >= HFZ_LOC_TYPE_COUNT) {
    dbg_err_crash("hfz_loc_register_append", "invalid type index %d", type);
    return 0;
  }
  if (!g_registry_exists) {
    dbg_err_crash("hfz_loc_register_append", "no known locations");
    return 0;
  }
  if (g_rows[type].mark != type) {
    dbg_err_crash("hfz_loc_register_append", "type index %d not registered", type);
    return 0;
  }
  g_open_type = type;
  return 1;
}

HfzLocFunc hfz_location_unregister(int type) {
  if (type < 1 || type >= HFZ_LOC_TYPE_COUNT) {
    dbg_err_crash("hfz_location_unregister", "invalid type index %d", type);
    return nullptr;
  }
  if (!g_registry_exists || g_rows[type].mark != type) return nullptr;
  Row& row = g_rows[type];
  HfzLocFunc claim = row.methods[HfzClaimLocation];
  for (HfzLocFunc& slot : row.methods) slot = nullptr;
  // The type keeps its paths (no lower type takes them for plain names) but
  // refuses every access and has no other method.
  row.methods[HfzClaimLocation] = claim;
  row.methods[HfzAccess] = HFZ_LOC_FUNC(access_refused);
  return claim;
}

int hfz_loc_type_inherit_methods(int to_type, int from_type) {
  if (!type_in_range(to_type) || !type_in_range(from_type)) {
    dbg_err_crash("hfz_loc_type_inherit_methods", "args out of range");
    return 0;
  }
  if (to_type != g_open_type) {
    dbg_err_crash("hfz_loc_type_inherit_methods", "not currently registering %s",
                  hfz_loc_type_name(to_type));
    return 0;
  }
  if (!hfz_loc_type_is_registered(from_type)) {
    dbg_err_crash("hfz_loc_type_inherit_methods", "can't inherit methods from as-yet-unregistered %s",
                  hfz_loc_type_name(from_type));
    return 0;
  }
  return 1;
}

int hfz_loc_type_inherit_all(int to_type, int from_type) {
  if (!hfz_loc_type_inherit_methods(to_type, from_type)) return 0;
  for (int m = 0; m < HFZ_METHOD_COUNT; ++m) g_rows[to_type].methods[m] = g_rows[from_type].methods[m];
  return 1;
}

int hfz_loc_type_inherit_method(int to_type, int from_type, int method) {
  if (!hfz_loc_type_inherit_methods(to_type, from_type)) return 0;
  if (!method_in_range(method)) {
    dbg_err_crash("hfz_loc_type_inherit_methods", "no such method %d", method);
    return 0;
  }
  g_rows[to_type].methods[method] = g_rows[from_type].methods[method];
  return g_rows[to_type].methods[method] != nullptr;
}

namespace {

// The checks register and unregister share; true when the slot may change.
bool slot_editable(int type, int method) {
  if (!type_in_range(type) || !method_in_range(method)) {
    dbg_err_crash("hfz_loc_method_register", "invalid input");
    return false;
  }
  if (type != g_open_type) {
    dbg_err_crash("hfz_loc_method_register", "registry open for type %s, not type %s",
                  hfz_loc_type_name(g_open_type), hfz_loc_type_name(type));
    return false;
  }
  return true;
}

}  // namespace

void hfz_loc_method_register(int type, int method, int code, HfzLocFunc function) {
  if (!slot_editable(type, method)) return;
  if (code < 0 || code >= HFZ_CALL_CODE_COUNT) {
    // Reported, stored all the same.
    dbg_err_crash("hfz_loc_method_register", "unknown calling sequence code %d", code);
  } else if (code != kMethods[method].code) {
    dbg_err_crash("hfz_loc_method_register", "%s should be %s, not %s", kMethods[method].name,
                  kCallNames[kMethods[method].code], kCallNames[code]);
    return;
  }
  g_rows[type].methods[method] = function;
}

void hfz_loc_method_unregister(int type, int method) {
  if (!slot_editable(type, method)) return;
  g_rows[type].methods[method] = nullptr;
}

int hfz_loc_type_is_registered(int type) {
  return g_registry_exists && type_in_range(type) && g_rows[type].mark == type;
}

// ---- Lookup ----

int hfzloc_get_func(int type, int method, int code, HfzLocFunc* out) {
  if (!method_in_range(method)) {
    dbg_err_crash("hfzloc_get_func", "no such method %d", method);
    return 0;
  }
  if (code != kMethods[method].code) {
    dbg_err_crash("hfzloc_get_func", "tried to call %s with attrs %d", kMethods[method].name, code);
    return 0;
  }
  if (!type_in_range(type)) {
    dbg_err_crash("hfzloc_get_func", "unknown location type %d (out of range)", type);
    return 0;
  }
  HfzLocFunc fn = g_registry_exists ? g_rows[type].methods[method] : nullptr;
  if (fn == nullptr && type != 0) {
    if (dbg_code_is(9998))
      dbg_err_warn("hfzloc_get_func", "calling undefined %s method for %s", kMethods[method].name,
                   kTypeNames[type]);
    return 0;
  }
  if (out != nullptr) *out = fn;
  return fn != nullptr;
}

int hfzloc_get_obj_func(const VykFile* file, int method, int code, HfzLocFunc* out) {
  if (file == nullptr || file->magic != HFZ_MAGIC) return 0;
  return hfzloc_get_func(file->location, method, code, out);
}

int hfzloc_supports_method(const VykFile* file, int method) {
  if (file == nullptr || file->magic != HFZ_MAGIC) return 0;
  if (!type_in_range(file->location)) {
    dbg_err_crash("hfzloc_supports_method", "unknown location type %d (out of range)",
                  file->location);
    return 0;
  }
  if (!g_registry_exists || !method_in_range(method) ||
      g_rows[file->location].methods[method] == nullptr)
    return 0;
  // -1 (no HfzLocSupportsMethod) counts as supported.
  return hfzloc_call_FI(const_cast<VykFile*>(file), HfzLocSupportsMethod, method);
}

int hfz_claim_by_locations(VykFile* file, const char* text, int* consumed, int location_type) {
  if (file == nullptr || file->magic != HFZ_MAGIC) return HFZ_E_NOT_VALID;
  const int remembered = file->location;
  const char* colon = nullptr;
  for (const char* p = text; p != nullptr && *p; ++p) {
    if (*p == ':') {
      colon = p;
      break;
    }
  }
  int first = location_type == -1 ? HFZ_LOC_TYPE_COUNT - 1 : location_type;
  int last = location_type == -1 ? 1 : location_type;
  int answer = HFZ_E_NOT_FOUND;
  for (int type = first; type >= last; --type) {
    if (!type_in_range(type) || type == 0 || !hfz_loc_type_is_registered(type)) continue;
    file->location = type;
    answer = hfzloc_call_FPPP(file, HfzClaimLocation, const_cast<char*>(text),
                              const_cast<char*>(colon), consumed);
    if (answer == 0) return 0;
  }
  file->location = remembered;
  return answer;
}

// ---- Forwarders ----

#define HFZ_FWD_OBJ(seq, params, ...)                                    \
  int hfzloc_call_##seq params {                                         \
    auto fn = obj_func<HfzLoc##seq>(f, method, PLM_CALL_##seq);          \
    return fn ? fn(__VA_ARGS__) : -1;                                    \
  }
#define HFZ_FWD_TYPE(seq, params, ...)                                   \
  int hfzloc_call_##seq params {                                         \
    auto fn = type_func<HfzLoc##seq>(type, method, PLM_CALL_##seq);      \
    return fn ? fn(__VA_ARGS__) : -1;                                    \
  }

HFZ_FWD_OBJ(F, (VykFile * f, int method), f)
HFZ_FWD_OBJ(FF, (VykFile * f, int method, VykFile* g), f, g)
HFZ_FWD_OBJ(FFP, (VykFile * f, int method, VykFile* g, void* p), f, g, p)
HFZ_FWD_OBJ(FI, (VykFile * f, int method, int i), f, i)
HFZ_FWD_OBJ(FII, (VykFile * f, int method, int i, int j), f, i, j)
HFZ_FWD_OBJ(FIP, (VykFile * f, int method, int i, void* p), f, i, p)
HFZ_FWD_OBJ(FL, (VykFile * f, int method), f, &f->handle)
HFZ_FWD_OBJ(FLFL, (VykFile * f, int method, VykFile* g), f, &f->handle, g,
            g ? &g->handle : nullptr)
HFZ_FWD_OBJ(FLFLPP, (VykFile * f, int method, VykFile* g, void* p, void* q), f, &f->handle, g,
            g ? &g->handle : nullptr, p, q)
HFZ_FWD_OBJ(FLI, (VykFile * f, int method, int i), f, &f->handle, i)
HFZ_FWD_OBJ(FLP, (VykFile * f, int method, void* p), f, &f->handle, p)
HFZ_FWD_OBJ(FLPI, (VykFile * f, int method, void* p, int i), f, &f->handle, p, i)
HFZ_FWD_OBJ(FLPII, (VykFile * f, int method, void* p, int i, int j), f, &f->handle, p, i, j)
HFZ_FWD_OBJ(FLPIII, (VykFile * f, int method, void* p, int i, int j, int k), f, &f->handle, p,
            i, j, k)
HFZ_FWD_OBJ(FLPPI, (VykFile * f, int method, void* p, void* q, int i), f, &f->handle, p, q, i)
HFZ_FWD_OBJ(FLPPPI, (VykFile * f, int method, void* p, void* q, void* r, int i), f, &f->handle,
            p, q, r, i)
HFZ_FWD_OBJ(FLPPIPII,
            (VykFile * f, int method, void* p, void* q, int i, void* r, int j, int k), f,
            &f->handle, p, q, i, r, j, k)
HFZ_FWD_OBJ(FP, (VykFile * f, int method, void* p), f, p)
HFZ_FWD_OBJ(FPP, (VykFile * f, int method, void* p, void* q), f, p, q)
HFZ_FWD_OBJ(FPPP, (VykFile * f, int method, void* p, void* q, void* r), f, p, q, r)
HFZ_FWD_OBJ(FPPS, (VykFile * f, int method, void* p, void* q, int16_t s), f, p, q, s)
HFZ_FWD_TYPE(PP, (int type, int method, void* p, void* q), p, q)
HFZ_FWD_TYPE(PPP, (int type, int method, void* p, void* q, void* r), p, q, r)
HFZ_FWD_TYPE(PPPP, (int type, int method, void* p, void* q, void* r, void* s), p, q, r, s)
HFZ_FWD_OBJ(FPIPPPP,
            (VykFile * f, int method, void* p, int i, void* q, void* r, void* s, void* t), f, p,
            i, q, r, s, t)
HFZ_FWD_OBJ(FFIIIPP,
            (VykFile * f, int method, VykFile* g, int i, int j, int k, void* p, void* q), f, g,
            i, j, k, p, q)
HFZ_FWD_OBJ(FPPPP, (VykFile * f, int method, void* p, void* q, void* r, void* s), f, p, q, r, s)
HFZ_FWD_TYPE(P, (int type, int method, void* p), p)
HFZ_FWD_OBJ(FLPP, (VykFile * f, int method, void* p, void* q), f, &f->handle, p, q)
HFZ_FWD_OBJ(FIPP, (VykFile * f, int method, int i, void* p, void* q), f, i, p, q)
HFZ_FWD_OBJ(FIPPP, (VykFile * f, int method, int i, void* p, void* q, void* r), f, i, p, q, r)
HFZ_FWD_OBJ(FLFIIIPP,
            (VykFile * f, int method, VykFile* g, int i, int j, int k, void* p, void* q,
             void* r, void* s),
            f, &f->handle, g, i, j, k, p, q, r, s)
HFZ_FWD_OBJ(FFPPPP, (VykFile * f, int method, VykFile* g, void* p, void* q, void* r, void* s),
            f, g, p, q, r, s)

#undef HFZ_FWD_OBJ
#undef HFZ_FWD_TYPE

// ---- Transactions ----

int hfz_get_transaction_owner(VykFile* file, VykFile* owner) {
  int rc = hfzloc_call_FF(file, HfzGetTransactionOwner, owner);
  return rc == -1 ? HFZ_E_NOT_FOUND : rc;
}

int hfz_open_transaction(VykFile* file, int count, HfzTxnRequest* requests) {
  int rc = hfzloc_call_FIP(file, HfzOpenTransaction, count, requests);
  return rc == -1 ? 0 : rc;
}

int hfz_test_transaction(VykFile* file, int count, HfzTxnRequest* requests, void** out1,
                         void** out2) {
  if (out1) *out1 = nullptr;
  if (out2) *out2 = nullptr;
  int rc = hfzloc_call_FIPPP(file, HfzTestTransaction, count, requests, out1, out2);
  return rc == -1 ? 0 : rc;
}

int hfz_close_transaction(VykFile* file, int abort, void** out1, void** out2) {
  if (out1) *out1 = nullptr;
  if (out2) *out2 = nullptr;
  int rc = hfzloc_call_FIPP(file, HfzCloseTransaction, abort, out1, out2);
  return rc == -1 ? 0 : rc;
}

int hfz_txn_msg_get_info(int type, void* message, void* kind_out, void* out1, void* out2) {
  return hfzloc_call_PPPP(type, HfzTxnMsgGetInfo, message, kind_out, out1, out2);
}

int hfz_txn_msg_free(int type, void* message) {
  return hfzloc_call_P(type, HfzTxnMsgFree, message);
}

namespace {
HfzTxnRequest* fill_request(HfzTxnRequest* request, int32_t kind, intptr_t value) {
  if (request != nullptr) {
    request->kind = kind;
    request->value = value;
  }
  return request;
}
}  // namespace

HfzTxnRequest* hfz_txn_req_open_mode(HfzTxnRequest* r, intptr_t v) { return fill_request(r, 0, v); }
HfzTxnRequest* hfz_txn_req_text(HfzTxnRequest* r, intptr_t v) { return fill_request(r, 1, v); }
HfzTxnRequest* hfz_txn_req_file(HfzTxnRequest* r, intptr_t v) { return fill_request(r, 2, v); }
HfzTxnRequest* hfz_txn_req_kind3(HfzTxnRequest* r, intptr_t v) { return fill_request(r, 3, v); }
HfzTxnRequest* hfz_txn_req_kind4(HfzTxnRequest* r, intptr_t v) { return fill_request(r, 4, v); }
HfzTxnRequest* hfz_txn_req_kind5(HfzTxnRequest* r, intptr_t v) { return fill_request(r, 5, v); }
HfzTxnRequest* hfz_txn_req_retr_mode(HfzTxnRequest* r, intptr_t v) { return fill_request(r, 6, v); }
