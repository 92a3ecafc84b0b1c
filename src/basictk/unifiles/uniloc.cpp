// The universal layer's C functions for the file-access location methods.
#include "basictk/unifiles/uniloc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_strlib.h"
#include "basictk/unifiles/uni_int.h"

// Offers the drive classes as plain functions with integer results and caller-owned buffers. A
// typical call finds the drive of a universal name, passes it the local part and copies the answer
// out; text that does not fit is a failure. Folder reading numbers the names it meets, and the
// detail functions use those numbers to ask the listing about an entry. Lists handed out by
// pointer live in process-wide records, so the next call of the same kind replaces them. Content
// hints are counted by name, and the drive hears of the first use and the last release.
bool uni_copy_out(const char* text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return false;
  const size_t n = std::strlen(text ? text : "");
  // The terminator needs room too: with size 4, "abc" fits and "abcd" does not.
  if (n >= static_cast<size_t>(size)) {
    // Text that does not fit leaves an empty string and not a truncated name, which could denote
    // another file.
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, text ? text : "", n + 1);
  return true;
}

namespace {

// The wide counterpart of uni_copy_out, with the same rules; size counts 16-bit units, not bytes.
bool copy_wide_out(const zizWSBuf& text, wchar16* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return false;
  const int n = text.length();
  if (n < 0 || n >= size) {
    buffer[0] = 0;
    return false;
  }
  std::memcpy(buffer, text.c_str(), (static_cast<size_t>(n) + 1) * sizeof(wchar16));
  return true;
}

// Through 16-bit text: both sides are the C library's multibyte form here.
int32_t convert_name(const char* text, char* buffer, int32_t size) {
  if (text == nullptr) return -1;
  // A call with a null target measures the result without its terminator; a negative answer means
  // text that cannot be converted.
  const long units = zizMbsToWcs16(nullptr, text, 0);
  if (units < 0) return -1;
  std::vector<wchar16> wide(static_cast<size_t>(units) + 1);
  zizMbsToWcs16(wide.data(), text, wide.size());
  const long bytes = zizWcs16ToMbs(nullptr, wide.data(), 0);
  if (bytes < 0) return -1;
  // The result has three meanings: 0 for done, -1 for text that is null or not convertible, and
  // otherwise the buffer size needed. Five bytes of text with size 5 return 6 and leave the buffer
  // alone; with size 6 they are converted.
  if (buffer == nullptr || bytes >= size) return static_cast<int32_t>(bytes + 1);
  zizWcs16ToMbs(buffer, wide.data(), static_cast<size_t>(size));
  buffer[bytes] = '\0';
  return 0;
}

// The drive of a name with its local name, for the one-call functions.
struct Found {
  uniDrive* drive = nullptr;
  zizCSBuf local;
  // The lookup fills local, which belongs to this object, so the pointer from l() must not be used
  // after the Found is gone.
  explicit Found(const char* name) { drive = uni_find_drive(name, local); }
  const char* l() const { return local.c_str(); }
};

// The answer of a yes/no operation of the name's drive on its local name.
int32_t ask(const char* name, bool (uniDrive::*op)(const char*)) {
  Found f(name);
  // Calling through the member pointer still dispatches virtually, so the drive's own override
  // answers. A name without a drive gives 0.
  return f.drive && (f.drive->*op)(f.l());
}

// Takes over the listing. A null listing gives a null iterator, so callers can pass on the result
// of an open unchecked. The index starts at -1 because uni_dir_read_next raises it before use,
// which numbers the first name 0.
uniDirIter* new_iter(uniListingBase* listing) {
  if (listing == nullptr) return nullptr;
  return new uniDirIter{listing, -1, {}};
}

// Releases the iterator together with its listing, which is closed before it is deleted. Null is
// accepted.
void free_iter(uniDirIter* iter) {
  if (iter == nullptr) return;
  if (iter->listing) {
    iter->listing->closeIfOpen();
    delete iter->listing;
  }
  delete iter;
}

// "dir/sub/" gives "sub", since one trailing "/" is dropped before the search; text without a
// separator is returned whole.
std::string last_component(std::string text) {
  if (!text.empty() && text.back() == '/') text.pop_back();
  size_t slash = text.find_last_of("/\\");
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Process-wide records (see the header).
struct Records {
  uniWordList txnResults;
  uniWordList txnMessages;
  uniWordList neutralData;
  std::vector<zizCSBuf> labels, targets, names;
  std::vector<const char*> labelPtrs, targetPtrs, namePtrs;
  // Files are let go on any thread (a model loading in the background
  // frees its files as the host opens others): the counts are guarded.
  std::mutex hintLock;
  std::map<std::string, int32_t> hintCounts;
};

Records& records() {
  static Records r;
  return r;
}

uniWordList request_list(int32_t count, const uniTxnRequest* requests) {
  uniWordList list;
  for (int32_t i = 0; requests != nullptr && i < count; ++i)
    list.push_back(reinterpret_cast<uintptr_t>(&requests[i]));
  return list;
}

}  // namespace

// ---- Names ----

int32_t uni_name_to_native(const char* text, char* buffer, int32_t size) {
  return convert_name(text, buffer, size);
}

int32_t uni_name_from_native(const char* text, char* buffer, int32_t size) {
  return convert_name(text, buffer, size);
}

int32_t uni_get_handle(const char* name, uniHandle** out) {
  uniDrive* drive = uni_drive_of(name);
  if (drive == nullptr) return 0;
  // With a null out the call just tells whether the name has a drive.
  if (out != nullptr) {
    // Allocated with malloc, so it has to be released with free and not with delete. The drive in
    // it is borrowed.
    auto* h = static_cast<uniHandle*>(std::malloc(sizeof(uniHandle)));
    if (h == nullptr) return 0;
    h->drive = drive;
    *out = h;
  }
  return 1;
}

uniHandle* uni_copy_handle(const uniHandle* source) {
  if (source == nullptr) return nullptr;
  auto* h = static_cast<uniHandle*>(std::malloc(sizeof(uniHandle)));
  // The copy refers to the same drive; the drive itself is not duplicated.
  if (h != nullptr) h->drive = source->drive;
  return h;
}

// ---- Files and names ----

int32_t uni_file_size(const char* name, int64_t* size) {
  Found f(name);
  // The drive fills a local value, so the caller's variable changes on success alone.
  int64_t n = 0;
  if (!f.drive || !f.drive->fileSize(f.l(), n)) return 0;
  if (size) *size = n;
  return 1;
}

int32_t uni_file_time(const char* name, int64_t times[3]) {
  Found f(name);
  int64_t t[3] = {0, 0, 0};
  if (!f.drive || !f.drive->fileTimes(f.l(), t)) return 0;
  if (times) std::memcpy(times, t, sizeof t);
  return 1;
}

int32_t uni_delete_file(const char* name) { return ask(name, &uniDrive::deleteFile); }

int32_t uni_access(const char* name, int32_t mode) {
  Found f(name);
  return f.drive && f.drive->access(f.l(), mode);
}

int32_t uni_is_folder(const char* name) { return ask(name, &uniDrive::isFolder); }

int32_t uni_is_virtual_folder(const char* name) { return ask(name, &uniDrive::isVirtualFolder); }

int32_t uni_make_dir(const char* name) { return ask(name, &uniDrive::makeDir); }

int32_t uni_remove_dir(const char* name) { return ask(name, &uniDrive::removeDir); }

int32_t uni_move_dir(const char* name, const char* newName) {
  Found f(name);
  if (!f.drive || newName == nullptr) return 0;
  return f.drive->moveDir(f.l(), last_component(newName).c_str());
}

int32_t uni_get_versioning(const char* name) {
  Found f(name);
  return f.drive && f.drive->supportsVersions();
}

int32_t uni_get_file_version(const char* name, int32_t mode, int32_t* version) {
  Found f(name);
  int32_t v = 0;
  if (!f.drive || !f.drive->fileVersion(f.l(), mode, v)) return 0;
  if (version) *version = v;
  return 1;
}

int32_t uni_quick_subclass_check(const char* name, void* kind) {
  Found f(name);
  return f.drive && f.drive->quickSubclassCheck(f.l(), kind);
}

int32_t uni_guarantees_type(const char* name) { return ask(name, &uniDrive::guaranteesType); }

int32_t uni_uses_inst_index(const char* name) { return ask(name, &uniDrive::usesInstIndex); }

int32_t uni_is_transient(const char* name) {
  Found f(name);
  // Unlike the neighbouring yes/no questions, a name without a drive answers 1 here.
  return !f.drive || f.drive->isTransient(f.l());
}

int32_t uni_properties_url(const char* name, char* buffer, int32_t size) {
  Found f(name);
  zizCSBuf url;
  // A buffer that is too small makes the whole call return 0, just as a drive without an answer
  // does.
  return f.drive && f.drive->propertiesURL(f.l(), url) && uni_copy_out(url.c_str(), buffer, size);
}

int32_t uni_transaction_owner(const char* name, char* buffer, int32_t size) {
  Found f(name);
  zizCSBuf owner;
  return f.drive && f.drive->transactionOwner(f.l(), owner) &&
         uni_copy_out(owner.c_str(), buffer, size);
}

int32_t uni_library_search(const char* name, const char* object, const char* kind, char* buffer,
                           int32_t size) {
  Found f(name);
  zizCSBuf found;
  return f.drive && f.drive->librarySearch(f.l(), object, kind, found) &&
         uni_copy_out(found.c_str(), buffer, size);
}

int32_t uni_ugc_tag_control(const char* name, const wchar16* text) {
  Found f(name);
  if (!f.drive) return 0;
  zizCSBuf narrow;
  if (text != nullptr) narrow.assignWide(text);
  // Stays 0 unless the drive sets it; the result does not tell whether the drive handled the call.
  int32_t result = 0;
  f.drive->ugcTagControl(f.l(), narrow, result);
  return result;
}

int32_t uni_ugc_tag_hint(const char* name, int32_t count, const wchar16* const* texts) {
  Found f(name);
  if (!f.drive) return 0;
  std::vector<zizCSBuf> hints;
  for (int32_t i = 0; texts != nullptr && i < count; ++i) {
    // A null text still adds an empty hint, so the positions in the list match those in the
    // caller's array.
    zizCSBuf t;
    if (texts[i] != nullptr) t.assignWide(texts[i]);
    hints.push_back(t);
  }
  return f.drive->ugcTagHint(f.l(), hints);
}

int32_t uni_top_parent_name(const char* name, char* buffer, int32_t size) {
  Found f(name);
  zizCSBuf parent, universal;
  // The drive answers with a local name, which is turned back into a universal one before it is
  // copied out.
  return f.drive && f.drive->topParentName(f.l(), parent) &&
         f.drive->universalName(parent.c_str(), universal) &&
         uni_copy_out(universal.c_str(), buffer, size);
}

int32_t uni_make_parent(char* name, int32_t size) {
  zizCSBuf driveBuf, restBuf;
  if (name == nullptr || !uni_split_universal(name, driveBuf, restBuf)) return 0;
  const std::string drive = driveBuf.c_str(), rest = restBuf.c_str();
  std::vector<std::string> parts;
  // Runs up to and including the end of the text, so the last component is taken without a
  // separator after it. Empty components from doubled slashes are dropped.
  for (size_t at = 0; at <= rest.size();) {
    size_t sep = rest.find_first_of("/\\", at);
    if (sep == std::string::npos) sep = rest.size();
    if (sep > at) parts.push_back(rest.substr(at, sep - at));
    at = sep + 1;
  }
  char top[1024];
  // Asked while the name is still intact, since the buffer is overwritten at the end. A top parent
  // of 1024 characters or more fails the call.
  if (!uni_top_parent_name(name, top, sizeof top)) return 0;
  const size_t topLength = std::strlen(top);
  std::string result;
  // Matches the top parent itself, with or without one extra "/". Reading at topLength stays
  // inside the name, because the equal prefix proves it is at least that long.
  if (std::strncmp(name, top, topLength) == 0 &&
      (name[topLength] == '\0' || (name[topLength] == '/' && name[topLength + 1] == '\0'))) {
    result.clear();
  } else if (parts.empty()) {
    result.clear();
  } else {
    result = drive + "://";
    for (size_t i = 0; i + 1 < parts.size(); ++i) result += parts[i] + "/";
  }
  return uni_copy_out(result.c_str(), name, size) ? 1 : 0;
}

int32_t uni_get_ui_info(const char* name, char* outName, wchar16* label, char* icon, int32_t size,
                        int32_t* isDriveFolder) {
  if (isDriveFolder) *isDriveFolder = 0;
  Found f(name);
  if (!f.drive) return 0;
  zizCSBuf driveName, iconName;
  zizWSBuf text;
  // A drive without information for this name is a success with empty texts; isDriveFolder at 0 is
  // what tells it from a described folder.
  if (!f.drive->uiInfo(f.l(), driveName, iconName, text)) {
    if (outName && size > 0) outName[0] = '\0';
    if (label && size > 0) label[0] = 0;
    if (icon && size > 0) icon[0] = '\0';
    return 1;
  }
  if (isDriveFolder) *isDriveFolder = 1;
  zizCSBuf universal;
  if (!f.drive->universalName(driveName.c_str(), universal)) return 0;
  // One size applies to the three buffers: bytes for name and icon, 16-bit units for the label.
  if (outName && !uni_copy_out(universal.c_str(), outName, size)) return 0;
  if (label && !copy_wide_out(text, label, size)) return 0;
  if (icon && !uni_copy_out(iconName.c_str(), icon, size)) return 0;
  return 1;
}

void uni_reset() { uni_reset_drives(); }

// ---- Location parts ----

int32_t uni_parse_name(const char* name, void* target, const uniHandle* handle, int32_t* claimed,
                       uniSetParts setter) {
  if (name == nullptr || setter == nullptr) return 0;
  const char* colon = std::strchr(name, ':');
  if (colon == nullptr || colon == name) return 0;
  if (handle != nullptr && handle->drive != nullptr) {
    zizCSBuf local;
    // The given drive has to accept the name; the local name it returns is not used further.
    if (!handle->drive->claimName(name, local)) return 0;
  }
  const std::string device(name, colon - name);
  const char* rest = colon + 1;
  struct Part {
    size_t at, length;
  };
  std::vector<Part> parts;
  const size_t restLength = std::strlen(rest);
  for (size_t at = 0; at <= restLength;) {
    size_t sep = at + std::strcspn(rest + at, "/\\");
    // Offsets count from the character after the colon; adjacent separators give no component.
    if (sep > at) parts.push_back({at, sep - at});
    at = sep + 1;
  }
  const bool endsWithSep = restLength > 0 && (rest[restLength - 1] == '/' || rest[restLength - 1] == '\\');
  std::string path = "/", file;
  // 0 can stand for a folder because a file name starts behind at least one device character and
  // the colon.
  size_t offset = 0;  // of the file name in the whole name; 0 for a folder
  if (parts.empty()) {
    path = "//";
  } else {
    for (size_t i = 0; i + 1 < parts.size(); ++i) path += "/" + std::string(rest + parts[i].at, parts[i].length);
    const Part& last = parts.back();
    if (endsWithSep) {
      path += "/" + std::string(rest + last.at, last.length) + "/";
    } else {
      path += "/";
      file.assign(rest + last.at, last.length);
      // rest - name adds the device and its colon, 5 characters for "http:", to the offset within
      // rest.
      offset = (rest - name) + last.at;
    }
  }
  const int32_t whole = static_cast<int32_t>(std::strlen(name));
  // A null claimed means the caller cannot take a file name apart, so the whole name is treated as
  // a folder. Otherwise the drive is asked only when the last component has no separator after it.
  if (claimed == nullptr || (offset != 0 && uni_is_folder(name))) {
    if (!file.empty()) path += file + "/";
    file.clear();
    if (claimed) *claimed = whole;
  } else {
    *claimed = offset == 0 ? whole : static_cast<int32_t>(offset);
  }
  // The setter reports success with 0, which is turned into this layer's 1.
  return setter(target, "", device.c_str(), path.c_str()) == 0 ? 1 : 0;
}

int32_t uni_location_string(char* buffer, void* target, int32_t size, int32_t* length,
                            uniGetParts getter) {
  if (getter == nullptr) return 0;
  // Zeroed, so a part the getter leaves alone reads as empty. The three parts share this block, at
  // offsets 0, 256 and 512.
  char work[1024] = {};
  char* host = work;
  char* device = work + 256;
  char* path = work + 512;
  getter(target, host, device, path);
  host[255] = device[255] = path[255] = '\0';
  if (device[0] == '\0') return 0;
  std::string text = std::string(device) + ":" + path;
  // A buffer that is too small is left untouched here, unlike with uni_copy_out.
  if (buffer == nullptr || static_cast<int64_t>(text.size()) >= size) return 0;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  if (length) *length = static_cast<int32_t>(text.size());
  return 1;
}

// ---- Folders ----

uniDirIter* uni_dir_open(const uniHandle*, const char* folder, const char* pattern,
                         uniDetailRecord** detail, int32_t flag) {
  std::string listed = pattern ? pattern : "";
  // The caller's pattern acts as a prefix: "pa" lists by "pa*", and an empty or null pattern lists
  // by "*".
  listed += "*";
  int32_t value = flag != 0 ? 1 : 2;
  const bool withDetail = detail != nullptr && *detail != nullptr;
  if (withDetail) {
    // The open value is 1 or 2 by the flag, and 5 or 6 when a detail record is given.
    value += 4;
    (*detail)->openValue = value;
  }
  uniDirIter* iter = new_iter(uni_open_folder(folder, listed.c_str(), value));
  // Links the record to this iteration, so uni_dir_get_entry_info finds entries by the numbers
  // given while reading.
  if (withDetail) (*detail)->iterator = iter;
  return iter;
}

int32_t uni_dir_reset(uniDirIter* iter) {
  if (iter == nullptr || iter->listing == nullptr) return 0;
  // Numbering restarts with the listing; old names left in the map would point at positions that
  // may no longer be theirs.
  iter->index = -1;
  iter->names.clear();
  return iter->listing->rewind();
}

int32_t uni_dir_read_next(uniDirIter* iter, char* buffer, int32_t size, int32_t* folder) {
  if (iter == nullptr || iter->listing == nullptr) return 0;
  for (;;) {
    zizCSBuf name;
    uint8_t isFolder = 0;
    // An empty name ends the reading just as the end of the listing does.
    if (!iter->listing->next(name, isFolder) || name.isEmptyBuf()) return 0;
    // Counted before the copy is tried, so a skipped name still takes its number and later entries
    // keep their place in the listing.
    iter->index += 1;
    iter->names[name.c_str()] = iter->index;
    // A name longer than the caller's buffer cannot be used there: skip it.
    if (!uni_copy_out(name.c_str(), buffer, size)) continue;
    if (folder) *folder = isFolder ? 1 : 0;
    return 1;
  }
}

void uni_dir_close(const uniHandle*, uniDirIter* iter) { free_iter(iter); }

uniDirIter* uni_top_level_folders(int32_t flags, int32_t set) {
  return new_iter(uni_collect_top_folders(flags, set));
}

int32_t uni_dir_allowed_disp_modes(const uniHandle* handle, int32_t* detailList, int32_t* detailView) {
  uniDrive* d = handle ? handle->drive : nullptr;
  if (detailList) *detailList = d && d->detailConfigs() != nullptr ? 1 : 0;
  if (detailView) *detailView = d && d->allowsDetailView() ? 1 : 0;
  return 1;
}

int32_t uni_dir_has_detail_configs(const uniHandle* handle, uniDetailRecord** detail) {
  if (detail == nullptr || handle == nullptr || handle->drive == nullptr) return 0;
  // The record is created for the caller here, even if the answer is 0, and is released by
  // uni_dir_rls_entry_info.
  if (*detail == nullptr) *detail = new uniDetailRecord;
  return handle->drive->hasDetailConfigs();
}

int32_t uni_dir_get_detail_configs(const uniHandle* handle) {
  uniDrive* d = handle ? handle->drive : nullptr;
  return d && d->hasDetailConfigs() ? d->detailConfigCount() : 0;
}

int32_t uni_dir_detail_config_name(const uniHandle* handle, void*, int32_t index, char* name,
                                   wchar16* title, int32_t size) {
  uniDrive* d = handle ? handle->drive : nullptr;
  uniDetailConfig** configs = d ? d->detailConfigs() : nullptr;
  // The count is asked of the drive at each call, so the index is checked against its present
  // configurations.
  if (configs == nullptr || index < 0 || index >= d->detailConfigCount() || configs[index] == nullptr)
    return 0;
  if (name && !uni_copy_out(configs[index]->name().c_str(), name, size)) return 0;
  if (title && !copy_wide_out(configs[index]->title(), title, size)) return 0;
  return 1;
}

int32_t uni_dir_current_detail_config(const uniHandle* handle, void*, int32_t* index) {
  uniDrive* d = handle ? handle->drive : nullptr;
  if (d == nullptr) return 0;
  const int32_t current = d->currentDetailConfig();
  if (index) *index = current;
  return current != -1;
}

int32_t uni_dir_set_detail_config(const uniHandle* handle, void*, const char* name) {
  uniDrive* d = handle ? handle->drive : nullptr;
  return d && d->setDetailConfig(name);
}

namespace {
uniDetailConfig* current_config(uniDrive* d) {
  uniDetailConfig** configs = d ? d->detailConfigs() : nullptr;
  const int32_t current = d ? d->currentDetailConfig() : -1;
  // Also covers -1, which stands for no current configuration.
  if (configs == nullptr || current < 0 || current >= d->detailConfigCount()) return nullptr;
  return configs[current];
}
}  // namespace

int32_t uni_dir_num_detail_columns(const uniHandle* handle, uniDetailRecord** detail) {
  if (detail == nullptr || handle == nullptr) return 0;
  if (*detail == nullptr) *detail = new uniDetailRecord;
  uniDetailRecord* r = *detail;
  // With no iterator yet, uni_dir_get_entry_info will open one for the record, and the record then
  // has to release it.
  if (r->iterator == nullptr) r->ownsIterator = 1;
  uniDetailConfig* config = current_config(handle->drive);
  if (config == nullptr) return 0;
  const int32_t count = config->columnCount();
  if (count <= 0) return 0;
  r->columnCount = count;
  // Replacing the vector ends the life of the names and titles that uni_dir_get_column_info handed
  // out from it.
  delete r->columns;
  r->columns = new std::vector<uniDetailColumnText>(static_cast<size_t>(count));
  return count;
}

int32_t uni_dir_get_column_info(const uniHandle* handle, uniDetailRecord* detail, int32_t column,
                                int32_t* first, const char** name, const wchar16** title,
                                int32_t* second) {
  // uni_dir_num_detail_columns must have run first, as it sets the count and makes the slots.
  if (detail == nullptr || detail->columnCount == 0 || detail->columns == nullptr || handle == nullptr)
    return 0;
  uniDetailConfig* config = current_config(handle->drive);
  // Checked against both counts, because the current configuration may have changed since the
  // slots were made.
  if (config == nullptr || column < 0 || column >= detail->columnCount ||
      column >= config->columnCount())
    return 0;
  uniDetailColumn** columns = config->columns();
  if (columns == nullptr || columns[column] == nullptr) return 0;
  // The texts are kept in the record, so the returned pointers outlive this call.
  uniDetailColumnText& slot = (*detail->columns)[column];
  slot.name = columns[column]->name();
  slot.title = columns[column]->title();
  if (name) *name = slot.name.c_str();
  if (title) *title = slot.title.c_str();
  // The column's second number comes out first, its first number last.
  if (first) *first = columns[column]->secondValue();
  // For the size column of the "http" drive, built with 991 and 8, first receives 8 and second
  // 991.
  if (second) *second = columns[column]->firstValue();
  return 1;
}

int32_t uni_dir_get_entry_info(const uniHandle*, uniDetailRecord* detail, const char* folder,
                               const char* entry, int32_t, int32_t column, void*,
                               const wchar16** text) {
  if (detail == nullptr) return 0;
  zizCSBuf local;
  // A record without an iterator gets its own on first use: the folder is opened and read through
  // once to number its names.
  if (detail->iterator == nullptr) {
    uniDrive* drive = uni_find_drive(folder, local);
    if (drive != nullptr) {
      detail->openValue = 4;
      if (uniDirIter* iter = new_iter(drive->openFolder(local.c_str(), "*", 4))) {
        detail->iterator = iter;
        detail->ownsIterator = 1;
        zizCSBuf name;
        uint8_t isFolder = 0;
        int32_t index = 0;
        // The names are numbered from 0 in listing order, as in uni_dir_read_next, so entryInfo
        // gets the same index either way.
        iter->listing->rewind();
        while (iter->listing->next(name, isFolder) && !name.isEmptyBuf())
          iter->names[name.c_str()] = index++;
      }
    }
  }
  if (detail->iterator == nullptr || detail->iterator->listing == nullptr) return 0;
  // local now holds the entry's local name and no longer the folder's.
  if (uni_find_drive(entry, local) == nullptr) return 0;
  const std::string key = last_component(local.c_str());
  auto hit = detail->iterator->names.find(key);
  if (hit == detail->iterator->names.end()) return 0;
  if (!detail->iterator->listing->entryInfo(local.c_str(), hit->second, column, detail->entryText))
    return 0;
  // The text belongs to the record and is overwritten by the next successful query on it.
  if (text) *text = detail->entryText.c_str();
  return 1;
}

int32_t uni_dir_rls_entry_info(const uniHandle*, uniDetailRecord** detail) {
  if (detail == nullptr || *detail == nullptr) return 1;
  uniDetailRecord* r = *detail;
  delete r->columns;
  // An iterator the record does not own is left for uni_dir_close.
  if (r->ownsIterator) free_iter(r->iterator);
  delete r;
  *detail = nullptr;
  return 1;
}

int32_t uni_browser_shortcuts(int32_t flags, const char* const** labels,
                              const char* const** targets, const char* const** names) {
  Records& r = records();
  r.labels.clear();
  r.targets.clear();
  r.names.clear();
  const int32_t count = uni_collect_shortcuts(flags, r.labels, r.targets, r.names);
  r.labelPtrs.clear();
  r.targetPtrs.clear();
  r.namePtrs.clear();
  // The pointers are taken after the string lists are complete, since a growing vector may move
  // its elements and leave earlier pointers dangling.
  for (int32_t i = 0; i < count; ++i) {
    r.labelPtrs.push_back(r.labels[i].c_str());
    r.targetPtrs.push_back(r.targets[i].c_str());
    r.namePtrs.push_back(r.names[i].c_str());
  }
  if (labels) *labels = r.labelPtrs.data();
  if (targets) *targets = r.targetPtrs.data();
  if (names) *names = r.namePtrs.data();
  return count;
}

// ---- Transactions, neutral data, content hints ----

int32_t uni_open_transaction(const char* name, int32_t count, const uniTxnRequest* requests) {
  uniDrive* d = uni_drive_of(name);
  return d && d->openTransaction(request_list(count, requests));
}

int32_t uni_test_transaction(const char* name, int32_t count, const uniTxnRequest* requests,
                             int32_t* resultCount, const uintptr_t** results) {
  if (resultCount) *resultCount = 0;
  uniDrive* d = uni_drive_of(name);
  Records& r = records();
  if (!d || !d->testTransaction(request_list(count, requests), r.txnResults)) return 0;
  // The list is handed out only when both outputs are given; the test itself counts as passed
  // either way.
  if (resultCount && results) {
    *resultCount = static_cast<int32_t>(r.txnResults.size());
    *results = r.txnResults.data();
  }
  return 1;
}

int32_t uni_close_transaction(const char* name, int32_t commit, int32_t* messageCount,
                              const uintptr_t** messages) {
  if (messageCount) *messageCount = 0;
  uniDrive* d = uni_drive_of(name);
  Records& r = records();
  if (!d || !d->closeTransaction(commit != 0, r.txnMessages)) return 0;
  // Without commit the count stays 0 even if the drive left messages.
  if (commit && messageCount && messages) {
    *messageCount = static_cast<int32_t>(r.txnMessages.size());
    *messages = r.txnMessages.data();
  }
  return 1;
}

int32_t uni_txn_msg_get_info(const uniTxnMessage* message, int32_t* kind, intptr_t* value1,
                             intptr_t* value2) {
  if (message == nullptr) return 0;
  if (kind) *kind = message->kind();
  if (value1) *value1 = message->value1();
  if (value2) *value2 = message->value2();
  return 1;
}

int32_t uni_txn_msg_free(uniTxnMessage** message) {
  // The caller's pointer is cleared after the delete, so a second call with it returns 0.
  if (message == nullptr || *message == nullptr) return 0;
  delete *message;
  *message = nullptr;
  return 1;
}

int32_t uni_get_neutral_data(const char* name, int32_t count, const int32_t* keys,
                             int32_t* dataCount, const uintptr_t** data) {
  Found f(name);
  if (!f.drive) return 0;
  uniWordList list;
  // A negative key is sign-extended: -1 becomes a word with all bits set.
  for (int32_t i = 0; keys != nullptr && i < count; ++i) list.push_back(static_cast<uintptr_t>(keys[i]));
  Records& r = records();
  if (!f.drive->getNeutralData(f.l(), list, r.neutralData)) return 0;
  if (dataCount) *dataCount = static_cast<int32_t>(r.neutralData.size());
  if (data) *data = r.neutralData.data();
  return 1;
}

int32_t uni_put_neutral_data(const char* name, int32_t count, const int32_t* items) {
  Found f(name);
  if (!f.drive) return 0;
  uniWordList list;
  for (int32_t i = 0; items != nullptr && i < count; ++i) list.push_back(static_cast<uintptr_t>(items[i]));
  return f.drive->putNeutralData(f.l(), list);
}

// Keeps a use count per name and tells the drive on the first use alone. Set, set, free, free
// takes the count through 1, 2 and 1 to removal, with one setContentHints and one freeData. For a
// name already counted, the model, kind and retrieval of the later call are ignored.
int32_t uni_set_content_hints(const char* name, const char* model, int32_t kind, int32_t retrieval) {
  if (name == nullptr) return 0;
  Records& r = records();
  {
    std::lock_guard<std::mutex> hold(r.hintLock);
    auto hit = r.hintCounts.find(name);
    if (hit != r.hintCounts.end()) {
      hit->second += 1;
      return 1;
    }
  }
  // The lookup runs without the lock, which is not recursive; a drive that came back into these
  // functions would otherwise deadlock.
  Found f(name);
  if (!f.drive) return 0;
  {
    // Another thread may have counted the name meanwhile: its hints stand.
    std::lock_guard<std::mutex> hold(r.hintLock);
    auto [hit, fresh] = r.hintCounts.emplace(name, 1);
    if (!fresh) {
      hit->second += 1;
      return 1;
    }
  }
  return f.drive->setContentHints(f.l(), uniContentHints{model, kind, retrieval});
}

int32_t uni_free_data(const char* name) {
  Found f(name);
  if (!f.drive) return 0;
  Records& r = records();
  {
    std::lock_guard<std::mutex> hold(r.hintLock);
    auto hit = r.hintCounts.find(name);
    // A name without a count has nothing to release, and the drive is not called.
    if (hit == r.hintCounts.end()) return 0;
    if (hit->second > 1) {
      hit->second -= 1;
      return 1;
    }
    // The entry goes before the drive is told, so a later uni_set_content_hints starts afresh at
    // 1.
    r.hintCounts.erase(hit);
  }
  return f.drive->freeData(f.l());
}
