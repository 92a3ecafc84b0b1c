// Location types and the location method table.
//
// Every operation of a VykFile that touches a real file is a named method of
// the object's location type. A location type fills its row of the registry
// at start-up; callers reach a method through the forwarder of its calling
// sequence, which checks the sequence against the method table and answers
// -1 when the method is missing (a location without a method is not an
// error here: each wrapper decides what -1 means).
//
// Registration, in this order:
//   hfz_loc_register_setup(type)        (or _append for a registered type)
//   hfz_loc_type_inherit_all / _method  (optional, from a registered type)
//   hfz_loc_method_register(...)        for each own method
//   hfz_loc_register_setup(0)           to close
// The registry and the open type are process-wide and unlocked: registration
// happens during start-up, lookups only read slots.
#pragma once

#include <type_traits>

#include <cstdint>

struct VykFile;

enum HfzLocationType {
  NoLocation = 0,
  HfzStdFilesystem = 1,
  UniFilesystem = 2,
  HfzWorkspace = 3,
  HfzUNC = 4,
  HfzInSession = 5,
  HfzStavemesh = 6,
  HfzList = 7,
  HfzStdio = 8,
  HfzCommonspace = 9,
  HfzFavorites = 10,
  HfzZip = 11,
  HFZ_LOC_TYPE_COUNT = 12,
};

// Calling sequences: F object, L the preceding object's handle slot
// (void**), P pointer, I int, S 16-bit int. Sequences starting with P take a
// location type instead of an object.
#define HFZ_PLM_CALLS(X) \
  X(PLM_CALL_F, 0)       \
  X(PLM_CALL_FF, 1)      \
  X(PLM_CALL_FFP, 2)     \
  X(PLM_CALL_FI, 3)      \
  X(PLM_CALL_FII, 4)     \
  X(PLM_CALL_FIP, 5)     \
  X(PLM_CALL_FL, 6)      \
  X(PLM_CALL_FLFL, 7)    \
  X(PLM_CALL_FLFLPP, 8)  \
  X(PLM_CALL_FLI, 9)     \
  X(PLM_CALL_FLP, 10)    \
  X(PLM_CALL_FLPI, 11)   \
  X(PLM_CALL_FLPII, 12)  \
  X(PLM_CALL_FLPIII, 13) \
  X(PLM_CALL_FLPPI, 14)  \
  X(PLM_CALL_FLPPPI, 15) \
  X(PLM_CALL_FLPPIPII, 16) \
  X(PLM_CALL_FP, 17)     \
  X(PLM_CALL_FPP, 18)    \
  X(PLM_CALL_FPPP, 19)   \
  X(PLM_CALL_FPPS, 20)   \
  X(PLM_CALL_PP, 21)     \
  X(PLM_CALL_PPP, 22)    \
  X(PLM_CALL_PPPP, 23)   \
  X(PLM_CALL_FPIPPPP, 24) \
  X(PLM_CALL_FFIIIPP, 25) \
  X(PLM_CALL_FPPPP, 26)  \
  X(PLM_CALL_P, 27)      \
  X(PLM_CALL_FLPP, 28)   \
  X(PLM_CALL_FIPP, 29)   \
  X(PLM_CALL_FIPPP, 30)  \
  X(PLM_CALL_FLFIIIPP, 31) \
  X(PLM_CALL_FFPPPP, 32)

enum HfzCallCode {
#define HFZ_CALL_ENUM(name, value) name = value,
  HFZ_PLM_CALLS(HFZ_CALL_ENUM)
#undef HFZ_CALL_ENUM
  HFZ_CALL_CODE_COUNT = 33,
};

// The method table: HFZ_METHOD(name, calling sequence), index = position.
#define HFZ_METHODS(X)                              \
  X(HfzDeviceIdx, PLM_CALL_F)                       \
  X(HfzHostIdx, PLM_CALL_F)                         \
  X(HfzPathIdx, PLM_CALL_F)                         \
  X(HfzClaimLocation, PLM_CALL_FPPP)                \
  X(HfzGetLocationString, PLM_CALL_FPPS)            \
  X(HfzGetNeutralLocation, PLM_CALL_FPPS)           \
  X(HfzFgetc, PLM_CALL_FL)                          \
  X(HfzUngetc, PLM_CALL_FLI)                        \
  X(HfzDbgShowStream, PLM_CALL_FL)                  \
  X(HfzOpen, PLM_CALL_FLPIII)                       \
  X(HfzFopen, PLM_CALL_FLPPIPII)                    \
  X(HfzCloseFile, PLM_CALL_FL)                      \
  X(HfzSetbuf, PLM_CALL_FLP)                        \
  X(HfzSetvbuf, PLM_CALL_FLPII)                     \
  X(HfzGetFilePosition, PLM_CALL_FLP)               \
  X(HfzSetFilePosition, PLM_CALL_FLP)               \
  X(HfzRewindFile, PLM_CALL_FL)                     \
  X(HfzUnwindFile, PLM_CALL_FL)                     \
  X(HfzReadFile, PLM_CALL_FLPPI)                    \
  X(HfzFseek, PLM_CALL_FLPIII)                      \
  X(HfzFgets, PLM_CALL_FLPPI)                       \
  X(HfzWriteFile, PLM_CALL_FLPII)                   \
  X(HfzFputs, PLM_CALL_FLP)                         \
  X(HfzCopyThruCookie, PLM_CALL_FLFLPP)             \
  X(HfzFlushFile, PLM_CALL_FL)                      \
  X(HfzDeleteFile, PLM_CALL_F)                      \
  X(HfzTruncateFile, PLM_CALL_FLP)                  \
  X(HfzMakeDir, PLM_CALL_F)                         \
  X(HfzRemoveDir, PLM_CALL_F)                       \
  X(HfzMoveDir, PLM_CALL_FF)                        \
  X(HfzDirOpen, PLM_CALL_FLPPPI)                    \
  X(HfzDirClose, PLM_CALL_FL)                       \
  X(HfzDirReadNext, PLM_CALL_FLPPPI)                \
  X(HfzDirCacheEligible, PLM_CALL_FP)               \
  X(HfzDirCacheInvalid, PLM_CALL_FLP)               \
  X(HfzAccess, PLM_CALL_FII)                        \
  X(HfzGetFileTime, PLM_CALL_FPPP)                  \
  X(HfzGetMode, PLM_CALL_FP)                        \
  X(HfzGetFileSize, PLM_CALL_FP)                    \
  X(HfzGetOwners, PLM_CALL_FPPP)                    \
  X(HfzChmod, PLM_CALL_FI)                          \
  X(HfzChown, PLM_CALL_FPP)                         \
  X(HfzGetAvailBlocks, PLM_CALL_FPP)                \
  X(HfzMakeHidden, PLM_CALL_F)                      \
  X(HfzRenameFile, PLM_CALL_FPP)                    \
  X(HfzTopLevelFolders, PLM_CALL_PP)                \
  X(HfzGetUIInfo, PLM_CALL_FFPPPP)                  \
  X(HfzTopParentName, PLM_CALL_FP)                  \
  X(HfzMakeParent, PLM_CALL_FF)                     \
  X(HfzIsFolder, PLM_CALL_F)                        \
  X(HfzGetBrowserConfigVals, PLM_CALL_PPP)          \
  X(HfzGetBrowserShortcuts, PLM_CALL_PPPP)          \
  X(HfzDirHasDetailConfigs, PLM_CALL_FPP)           \
  X(HfzDirGetDetailConfigs, PLM_CALL_FPPPP)         \
  X(HfzDirSetDetailConfig, PLM_CALL_FPP)            \
  X(HfzDirFreeDetailConfigData, PLM_CALL_P)         \
  X(HfzDirAllowedDispModes, PLM_CALL_FPP)           \
  X(HfzDirNumDetailColumns, PLM_CALL_FP)            \
  X(HfzDirGetColumnInfo, PLM_CALL_FPIPPPP)          \
  X(HfzDirGetEntryInfo, PLM_CALL_FLFIIIPP)          \
  X(HfzDirRlsEntryInfo, PLM_CALL_FP)                \
  X(HfzAltNameInDir, PLM_CALL_FPPP)                 \
  X(HfzDirCanOpenSubset, PLM_CALL_F)                \
  X(HfzQuickSubclassCheck, PLM_CALL_FP)             \
  X(HfzCaseSensitiveLoc, PLM_CALL_F)                \
  X(HfzIsVirtualFolder, PLM_CALL_F)                 \
  X(HfzLibrarySearch, PLM_CALL_FPP)                 \
  X(HfzLocUGCTagControl, PLM_CALL_FP)               \
  X(HfzLocUgcTagHint, PLM_CALL_FIP)                 \
  X(HfzGetFileVersion, PLM_CALL_FIP)                \
  X(HfzOpenTransaction, PLM_CALL_FIP)               \
  X(HfzTestTransaction, PLM_CALL_FIPPP)             \
  X(HfzCloseTransaction, PLM_CALL_FIPP)             \
  X(HfzTxnMsgGetInfo, PLM_CALL_PPPP)                \
  X(HfzTxnMsgFree, PLM_CALL_P)                      \
  X(HfzGetNeutralData, PLM_CALL_FIPPP)              \
  X(HfzPutNeutralData, PLM_CALL_FIP)                \
  X(HfzLocGuaranteesType, PLM_CALL_F)               \
  X(HfzGetPropertiesURL, PLM_CALL_FP)               \
  X(HfzLocUsesInstIndex, PLM_CALL_F)                \
  X(HfzLocSupportsMethod, PLM_CALL_FI)              \
  X(HfzGetTransactionOwner, PLM_CALL_FF)            \
  X(HfzSetContentHints, PLM_CALL_F)                 \
  X(HfzFree, PLM_CALL_F)                            \
  X(HfzLocIsTransient, PLM_CALL_F)                  \
  X(HfzIsRemoteMounted, PLM_CALL_F)                 \
  X(HfzGet2ndContentMsg, PLM_CALL_FPPPP)            \
  X(HfzLocGetVersioning, PLM_CALL_F)

enum HfzMethod {
#define HFZ_METHOD_ENUM(name, code) name,
  HFZ_METHODS(HFZ_METHOD_ENUM)
#undef HFZ_METHOD_ENUM
  HFZ_METHOD_COUNT,  // 88
};

// A slot holds any method; it is called only through the forwarder of its
// own sequence, which casts it back to the signature below.
typedef void (*HfzLocFunc)();
#define HFZ_LOC_FUNC(f) reinterpret_cast<HfzLocFunc>(f)

// A method for calling sequence seq: fn called through a function of
// exactly the sequence's type, which passes each argument on as fn's own
// parameter type. Calling fn itself through the sequence's pointer type
// would call it through a type it does not have.
template <typename To, typename From>
To hfz_loc_arg(From v) {
  if constexpr (std::is_pointer_v<To> && std::is_pointer_v<From>)
    return reinterpret_cast<To>(v);
  else
    return static_cast<To>(v);
}
template <typename Seq, auto Fn>
struct HfzLocThunk;
template <typename... S, typename R, typename... A, R (*Fn)(A...)>
struct HfzLocThunk<int (*)(S...), Fn> {
  static_assert(sizeof...(S) == sizeof...(A), "method does not fit its calling sequence");
  static int call(S... s) { return static_cast<int>(Fn(hfz_loc_arg<A>(s)...)); }
};
#define HFZ_LOC_METHOD(seq, fn) HFZ_LOC_FUNC((&HfzLocThunk<HfzLoc##seq, &fn>::call))

// Arguments fixed here for every location: HfzClaimLocation (const char*
// text, const char* first colon or null, int* consumed or null);
// HfzGetLocationString / HfzGetNeutralLocation (char* buffer, int* position,
// int16_t capacity): the text is appended at *position, which advances.

// Method signatures by sequence (slot = the object's handle field).
typedef int (*HfzLocF)(VykFile*);
typedef int (*HfzLocFF)(VykFile*, VykFile*);
typedef int (*HfzLocFFP)(VykFile*, VykFile*, void*);
typedef int (*HfzLocFI)(VykFile*, int);
typedef int (*HfzLocFII)(VykFile*, int, int);
typedef int (*HfzLocFIP)(VykFile*, int, void*);
typedef int (*HfzLocFL)(VykFile*, void**);
typedef int (*HfzLocFLFL)(VykFile*, void**, VykFile*, void**);
typedef int (*HfzLocFLFLPP)(VykFile*, void**, VykFile*, void**, void*, void*);
typedef int (*HfzLocFLI)(VykFile*, void**, int);
typedef int (*HfzLocFLP)(VykFile*, void**, void*);
typedef int (*HfzLocFLPI)(VykFile*, void**, void*, int);
typedef int (*HfzLocFLPII)(VykFile*, void**, void*, int, int);
typedef int (*HfzLocFLPIII)(VykFile*, void**, void*, int, int, int);
typedef int (*HfzLocFLPPI)(VykFile*, void**, void*, void*, int);
typedef int (*HfzLocFLPPPI)(VykFile*, void**, void*, void*, void*, int);
typedef int (*HfzLocFLPPIPII)(VykFile*, void**, void*, void*, int, void*, int, int);
typedef int (*HfzLocFP)(VykFile*, void*);
typedef int (*HfzLocFPP)(VykFile*, void*, void*);
typedef int (*HfzLocFPPP)(VykFile*, void*, void*, void*);
typedef int (*HfzLocFPPS)(VykFile*, void*, void*, int16_t);
typedef int (*HfzLocPP)(void*, void*);
typedef int (*HfzLocPPP)(void*, void*, void*);
typedef int (*HfzLocPPPP)(void*, void*, void*, void*);
typedef int (*HfzLocFPIPPPP)(VykFile*, void*, int, void*, void*, void*, void*);
typedef int (*HfzLocFFIIIPP)(VykFile*, VykFile*, int, int, int, void*, void*);
typedef int (*HfzLocFPPPP)(VykFile*, void*, void*, void*, void*);
typedef int (*HfzLocP)(void*);
typedef int (*HfzLocFLPP)(VykFile*, void**, void*, void*);
typedef int (*HfzLocFIPP)(VykFile*, int, void*, void*);
typedef int (*HfzLocFIPPP)(VykFile*, int, void*, void*, void*);
typedef int (*HfzLocFLFIIIPP)(VykFile*, void**, VykFile*, int, int, int, void*, void*, void*,
                              void*);
typedef int (*HfzLocFFPPPP)(VykFile*, VykFile*, void*, void*, void*, void*);

// Names for messages: "HfzStdFilesystem", "HfzDeviceIdx", "PLM_CALL_F";
// "?" outside the tables.
const char* hfz_loc_type_name(int type);
const char* hfz_method_name(int method);
int hfz_method_call_code(int method);  // -1 outside the table
const char* hfz_call_code_name(int code);

// ---- Registry: 1 success, 0 refusal (reported through dbg_err_crash) ----
int hfz_loc_register_setup(int type);   // 1..11 opens a new type; 0 closes
int hfz_loc_register_append(int type);  // reopens a registered type
// Empties every slot but the claim, refuses access; answers the claim method.
HfzLocFunc hfz_location_unregister(int type);
int hfz_loc_type_inherit_methods(int to_type, int from_type);  // the shared check
int hfz_loc_type_inherit_all(int to_type, int from_type);
int hfz_loc_type_inherit_method(int to_type, int from_type, int method);
// Null empties the slot. Only for the open type.
void hfz_loc_method_register(int type, int method, int code, HfzLocFunc function);
void hfz_loc_method_unregister(int type, int method);
int hfz_loc_type_is_registered(int type);

// ---- Lookup ----
// 1 with *out (may be null) when the type has the method under that code.
int hfzloc_get_func(int type, int method, int code, HfzLocFunc* out);
int hfzloc_get_obj_func(const VykFile* file, int method, int code, HfzLocFunc* out);
int hfzloc_supports_method(const VykFile* file, int method);
// The claim loop (types 11 down to 1 for -1). 0 when a location claimed the
// text; else the last refusal (2 when nobody was asked), location kept.
int hfz_claim_by_locations(VykFile* file, const char* text, int* consumed, int location_type);

// ---- Forwarders: -1 when the method is missing, else its answer ----
int hfzloc_call_F(VykFile* f, int method);
int hfzloc_call_FF(VykFile* f, int method, VykFile* g);
int hfzloc_call_FFP(VykFile* f, int method, VykFile* g, void* p);
int hfzloc_call_FI(VykFile* f, int method, int i);
int hfzloc_call_FII(VykFile* f, int method, int i, int j);
int hfzloc_call_FIP(VykFile* f, int method, int i, void* p);
int hfzloc_call_FL(VykFile* f, int method);
int hfzloc_call_FLFL(VykFile* f, int method, VykFile* g);
int hfzloc_call_FLFLPP(VykFile* f, int method, VykFile* g, void* p, void* q);
int hfzloc_call_FLI(VykFile* f, int method, int i);
int hfzloc_call_FLP(VykFile* f, int method, void* p);
int hfzloc_call_FLPI(VykFile* f, int method, void* p, int i);
int hfzloc_call_FLPII(VykFile* f, int method, void* p, int i, int j);
int hfzloc_call_FLPIII(VykFile* f, int method, void* p, int i, int j, int k);
int hfzloc_call_FLPPI(VykFile* f, int method, void* p, void* q, int i);
int hfzloc_call_FLPPPI(VykFile* f, int method, void* p, void* q, void* r, int i);
int hfzloc_call_FLPPIPII(VykFile* f, int method, void* p, void* q, int i, void* r, int j,
                         int k);
int hfzloc_call_FP(VykFile* f, int method, void* p);
int hfzloc_call_FPP(VykFile* f, int method, void* p, void* q);
int hfzloc_call_FPPP(VykFile* f, int method, void* p, void* q, void* r);
int hfzloc_call_FPPS(VykFile* f, int method, void* p, void* q, int16_t s);
int hfzloc_call_PP(int type, int method, void* p, void* q);
int hfzloc_call_PPP(int type, int method, void* p, void* q, void* r);
int hfzloc_call_PPPP(int type, int method, void* p, void* q, void* r, void* s);
int hfzloc_call_FPIPPPP(VykFile* f, int method, void* p, int i, void* q, void* r, void* s,
                        void* t);
int hfzloc_call_FFIIIPP(VykFile* f, int method, VykFile* g, int i, int j, int k, void* p,
                        void* q);
int hfzloc_call_FPPPP(VykFile* f, int method, void* p, void* q, void* r, void* s);
int hfzloc_call_P(int type, int method, void* p);
int hfzloc_call_FLPP(VykFile* f, int method, void* p, void* q);
int hfzloc_call_FIPP(VykFile* f, int method, int i, void* p, void* q);
int hfzloc_call_FIPPP(VykFile* f, int method, int i, void* p, void* q, void* r);
int hfzloc_call_FLFIIIPP(VykFile* f, int method, VykFile* g, int i, int j, int k, void* p,
                         void* q, void* r, void* s);
int hfzloc_call_FFPPPP(VykFile* f, int method, VykFile* g, void* p, void* q, void* r,
                       void* s);

// ---- Transactions of server locations ----
struct HfzTxnRequest {  // {kind, value}; value holds a number or a pointer
  int32_t kind;
  intptr_t value;
};
int hfz_get_transaction_owner(VykFile* file, VykFile* owner);  // 2 when missing
int hfz_open_transaction(VykFile* file, int count, HfzTxnRequest* requests);  // 0 missing
int hfz_test_transaction(VykFile* file, int count, HfzTxnRequest* requests, void** out1,
                         void** out2);
int hfz_close_transaction(VykFile* file, int abort, void** out1, void** out2);
int hfz_txn_msg_get_info(int type, void* message, void* kind_out, void* out1, void* out2);
int hfz_txn_msg_free(int type, void* message);
HfzTxnRequest* hfz_txn_req_open_mode(HfzTxnRequest* request, intptr_t value);  // kind 0
HfzTxnRequest* hfz_txn_req_text(HfzTxnRequest* request, intptr_t value);       // 1
HfzTxnRequest* hfz_txn_req_file(HfzTxnRequest* request, intptr_t value);       // 2
HfzTxnRequest* hfz_txn_req_kind3(HfzTxnRequest* request, intptr_t value);
HfzTxnRequest* hfz_txn_req_kind4(HfzTxnRequest* request, intptr_t value);
HfzTxnRequest* hfz_txn_req_kind5(HfzTxnRequest* request, intptr_t value);
HfzTxnRequest* hfz_txn_req_retr_mode(HfzTxnRequest* request, intptr_t value);  // 6
