/*
 * Turns a tree of CfbEntry nodes into compound-file bytes and back. Writing flattens the tree into
 * a numbered list, cuts stream data into chained sectors, adds the directory and the allocation
 * table, and puts the header in front. Reading runs the other way: the header leads to the
 * allocation table, that to the directory and the mini stream, and the tree is built last because
 * it needs them all. In both directions entry n of a chain table holds the number of the sector
 * that follows sector n. A failed call leaves the caller's output tree or string as it was.
 */
#include "platform/ole/ole_cfb.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// The top values of the 32-bit range are markers, not sector numbers: a table entry is either the
// number of the next sector or one of these. kNoStream has the same bits as kFree but is used for
// directory links.
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr uint32_t kEnd = 0xFFFFFFFEu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr uint32_t kMaxRegSect = 0xFFFFFFFAu;
constexpr uint32_t kMiniCutoff = 4096;
constexpr size_t kSector = 512;
constexpr size_t kMiniSector = 64;
constexpr size_t kHeaderDifat = 109;
const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Folds ASCII letters only; other characters compare by their plain code unit.
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// These helpers store the low byte first whatever the byte order of the machine, and overwrite
// bytes in place, so the string must already be long enough.
void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_guid(std::string& s, size_t at, const GUID& g) {
  put32(s, at, g.Data1);
  put16(s, at + 4, g.Data2);
  put16(s, at + 6, g.Data3);
  for (int i = 0; i < 8; ++i) s[at + 8 + i] = static_cast<char>(g.Data4[i]);
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// The first three fields are numbers and go through the little-endian readers; the last eight
// bytes are a plain array and are copied in order, matching put_guid.
GUID get_guid(const uint8_t* p) {
  GUID g;
  g.Data1 = get32(p);
  g.Data2 = get16(p + 4);
  g.Data3 = get16(p + 6);
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}

// ---- Writing ----

struct FlatEntry {
  // Borrowed from the caller's tree, which must stay unchanged while the flat list is in use. An
  // entry's index in that list is also its number in the directory.
  const CfbEntry* source;
  uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  uint32_t start = kEnd;
  uint64_t size = 0;
};

// Children of one storage as a balanced search tree; answers its root.
uint32_t build_tree(std::vector<FlatEntry>& flat, const std::vector<uint32_t>& sorted, size_t lo,
                    size_t hi) {
  // An empty range ends a branch. With five sorted names 0 to 4 the root is 2, its left child is 1
  // with 0 below it, and its right child is 4 with 3 below it.
  if (lo >= hi) return kNoStream;
  const size_t mid = lo + (hi - lo) / 2;
  const uint32_t node = sorted[mid];
  flat[node].left = build_tree(flat, sorted, lo, mid);
  flat[node].right = build_tree(flat, sorted, mid + 1, hi);
  return node;
}

// Appends the children of one storage as a block, links them, then descends into the child
// storages. Entries are only ever appended, so the indexes kept in kids stay right while flat
// grows; a reference into flat would not survive its reallocation.
bool flatten(const CfbEntry& e, uint32_t self, std::vector<FlatEntry>& flat, int depth) {
  if (depth > kCfbMaxDepth || e.name.size() > 31) return false;
  std::vector<uint32_t> kids;
  for (const CfbEntry& c : e.children) {
    // Children need a name, while the root may have an empty one because cfb_write gives it a
    // fixed name.
    if (c.name.empty() || c.name.size() > 31) return false;
    kids.push_back(static_cast<uint32_t>(flat.size()));
    flat.push_back(FlatEntry{&c});
  }
  // Sorted by the same comparison that a lookup in the directory tree relies on. Sorting also
  // brings equal names side by side, so checking neighbours is enough to find duplicates.
  std::vector<uint32_t> sorted = kids;
  std::sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) {
    return cfb_compare_names(flat[a].source->name, flat[b].source->name) < 0;
  });
  for (size_t i = 1; i < sorted.size(); ++i)
    if (cfb_compare_names(flat[sorted[i - 1]].source->name, flat[sorted[i]].source->name) == 0)
      return false;  // two entries of one name
  flat[self].child = build_tree(flat, sorted, 0, sorted.size());
  // Streams are leaves and need no descent. The walk uses the unsorted list, so the numbering
  // follows the order of the source tree, not of the names.
  for (uint32_t k : kids)
    if (flat[k].source->type != CfbEntry::kStream && !flatten(*flat[k].source, k, flat, depth + 1))
      return false;
  return true;
}

}  // namespace

CfbEntry* CfbEntry::child(const std::u16string& childName) {
  // The result points into the children vector, so adding or removing children can invalidate it.
  for (CfbEntry& c : children)
    if (cfb_compare_names(c.name, childName) == 0) return &c;
  return nullptr;
}

int cfb_compare_names(const std::u16string& a, const std::u16string& b) {
  // Length decides before any letter is looked at, so "Z" sorts before "AA". Names that differ
  // only in ASCII case return 0 and count as the same name.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = upper(a[i]), y = upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool cfb_write(const CfbEntry& root, std::string* out) {
  if (out == nullptr) return false;
  std::vector<FlatEntry> flat;
  flat.push_back(FlatEntry{&root});
  if (!flatten(root, 0, flat, 0)) return false;

  // Small streams into the mini stream, large ones into sectors of their own.
  std::string mini;
  std::vector<uint32_t> miniFat;
  std::vector<std::string> sectors;  // whole file body, sector by sector
  std::vector<uint32_t> fat;
  // Cuts data into units, records their chain in the table and returns the number of the first
  // one. With unit 512, 1000 bytes and a table of 5 entries, it adds entries 5 and 6 holding 6 and
  // kEnd, and passes on 512 and then 488 bytes. The numbers are right only because each put stores
  // exactly one unit per table entry, which keeps the table and the stored units in step.
  auto add_chain = [&](const std::string& data, size_t unit, std::vector<uint32_t>& table,
                       const std::function<void(const char*, size_t)>& put) -> uint32_t {
    if (data.empty()) return kEnd;
    const size_t count = (data.size() + unit - 1) / unit;
    const uint32_t first = static_cast<uint32_t>(table.size());
    for (size_t i = 0; i < count; ++i) {
      table.push_back(i + 1 < count ? first + static_cast<uint32_t>(i) + 1 : kEnd);
      const size_t take = std::min(unit, data.size() - i * unit);
      put(data.data() + i * unit, take);
    }
    return first;
  };
  // A short last piece is padded with zeros to a full sector; the real length is kept in the
  // directory entry.
  auto to_sectors = [&](const char* p, size_t n) {
    std::string s(kSector, '\0');
    std::memcpy(s.data(), p, n);
    sectors.push_back(std::move(s));
  };
  auto to_mini = [&](const char* p, size_t n) {
    std::string s(kMiniSector, '\0');
    std::memcpy(s.data(), p, n);
    mini += s;
  };
  // Starts at 1 because the root has no data of its own; its start and size describe the mini
  // stream and are set after this loop.
  for (size_t i = 1; i < flat.size(); ++i) {
    const CfbEntry& e = *flat[i].source;
    if (e.type != CfbEntry::kStream) continue;
    flat[i].size = e.data.size();
    // The size alone tells a reader where the start number points: 4095 bytes go to the mini
    // stream, 4096 bytes to regular sectors. The comparison must match the one in build.
    flat[i].start = e.data.size() < kMiniCutoff ? add_chain(e.data, kMiniSector, miniFat, to_mini)
                                                : add_chain(e.data, kSector, fat, to_sectors);
    if (e.data.empty()) flat[i].start = kEnd;
  }
  // Must follow the loop, since the mini stream is complete only once the last small stream is in
  // it. It is then stored like any large stream, through the regular table.
  flat[0].size = mini.size();
  flat[0].start = add_chain(mini, kSector, fat, to_sectors);

  std::string miniFatBytes(miniFat.size() * 4, '\0');
  for (size_t i = 0; i < miniFat.size(); ++i) put32(miniFatBytes, i * 4, miniFat[i]);
  const uint32_t miniFatStart = add_chain(miniFatBytes, kSector, fat, to_sectors);
  const uint32_t miniFatSectors = static_cast<uint32_t>((miniFatBytes.size() + kSector - 1) / kSector);

  // Four 128-byte entries fill one sector, so the count is rounded up to a multiple of four: 5
  // entries become 8, or 1024 bytes.
  std::string dir(((flat.size() + 3) / 4) * 4 * 128, '\0');
  for (size_t i = 0; i < dir.size() / 128; ++i) {
    const size_t at = i * 128;
    if (i >= flat.size()) {  // unused entries
      // A zeroed link would point at entry 0, the root, so unused entries need the explicit "no
      // entry" value.
      put32(dir, at + 68, kNoStream);
      put32(dir, at + 72, kNoStream);
      put32(dir, at + 76, kNoStream);
      continue;
    }
    const FlatEntry& f = flat[i];
    const std::u16string name = i == 0 ? std::u16string(u"Root Entry") : f.source->name;
    for (size_t c = 0; c < name.size(); ++c) put16(dir, at + c * 2, name[c]);
    // The length is in bytes and includes the terminator, which the zero fill already supplies.
    // "Root Entry" gives 22, and the longest name of 31 units gives 64, exactly the size of the
    // name field.
    put16(dir, at + 64, static_cast<uint16_t>((name.size() + 1) * 2));
    dir[at + 66] = static_cast<char>(i == 0 ? CfbEntry::kRoot : f.source->type);
    dir[at + 67] = 1;  // black
    put32(dir, at + 68, f.left);
    put32(dir, at + 72, f.right);
    put32(dir, at + 76, f.child);
    if (f.source->type != CfbEntry::kStream) put_guid(dir, at + 80, f.source->clsid);
    // Start and size mean something only for streams and for the root, which uses them for the
    // mini stream; storages store zero in both.
    const bool hasData = i == 0 || f.source->type == CfbEntry::kStream;
    put32(dir, at + 116, hasData ? f.start : 0);
    put32(dir, at + 120, hasData ? static_cast<uint32_t>(f.size) : 0);
  }
  // The directory is the last chain added, because it records the start sectors of the streams and
  // the mini stream.
  const uint32_t dirStart = add_chain(dir, kSector, fat, to_sectors);

  // The allocation table covers itself.
  size_t fatSectors = 0;
  while (fatSectors * (kSector / 4) < fat.size() + fatSectors) ++fatSectors;
  // Only the header's 109 slots list allocation sectors here, so a file that needs more is
  // refused. Each sector describes 128 sectors, itself included, which leaves 109 * 127 = 13843
  // sectors for content.
  if (fatSectors > kHeaderDifat) return false;
  // The allocation sectors are placed behind all others, so the first one's number is the table's
  // length at this point. With 130 entries two sectors are needed, since 128 < 131 but 256 >= 132,
  // and they become sectors 130 and 131.
  const uint32_t fatStart = static_cast<uint32_t>(fat.size());
  for (size_t i = 0; i < fatSectors; ++i) fat.push_back(kFatSect);
  // Fills the last allocation sector up with entries marked free, so that the table ends on a
  // sector boundary.
  fat.resize(fatSectors * (kSector / 4), kFree);

  std::string header(kSector, '\0');
  std::memcpy(header.data(), kSignature, 8);
  put16(header, 24, 0x003E);
  // Version 3, the byte order mark, and the shifts for sector sizes of 1 << 9 = 512 and 1 << 6 =
  // 64 bytes; cfb_read checks these same fields.
  put16(header, 26, 3);
  put16(header, 28, 0xFFFE);
  put16(header, 30, 9);
  put16(header, 32, 6);
  put32(header, 44, static_cast<uint32_t>(fatSectors));
  put32(header, 48, dirStart);
  put32(header, 56, kMiniCutoff);
  put32(header, 60, miniFat.empty() ? kEnd : miniFatStart);
  put32(header, 64, miniFatSectors);
  put32(header, 68, kEnd);
  for (size_t i = 0; i < kHeaderDifat; ++i)
    put32(header, 76 + i * 4, i < fatSectors ? fatStart + static_cast<uint32_t>(i) : kFree);

  // The order in the file has to match the numbers given out above: the header, which has no
  // number, then the sectors from 0 up, then the allocation sectors.
  std::string body;
  body.reserve(kSector * (1 + sectors.size() + fatSectors));
  body += header;
  for (const std::string& s : sectors) body += s;
  std::string fatBytes(fat.size() * 4, '\0');
  for (size_t i = 0; i < fat.size(); ++i) put32(fatBytes, i * 4, fat[i]);
  body += fatBytes;
  *out = std::move(body);
  return true;
}

namespace {

// The state of one cfb_read call. The bytes are borrowed, and the tables are filled in stages, so
// regular works only once fat is loaded and mini only once miniFat and miniStream are.
struct Reader {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t sectorSize = kSector;
  uint64_t sectorCount = 0;
  std::vector<uint32_t> fat;
  std::vector<uint32_t> miniFat;
  std::string miniStream;
  std::string why;
  // Sectors already in a chain: no sector belongs to two chains or twice to one.
  std::vector<bool> usedRegular;
  std::vector<bool> usedMini;

  // Always returns false, so a check can record its reason and leave in one statement.
  bool fail(const char* reason) {
    why = reason;
    return false;
  }
  const uint8_t* sector(uint32_t n) const {
    if (n >= sectorCount) return nullptr;
    // Sector 0 starts after the header, which takes up one full sector: offset 512 in version 3
    // and 4096 in version 4.
    return bytes + (static_cast<uint64_t>(n) + 1) * sectorSize;
  }
  // Follows a chain of the table, reading at most limit bytes; a chain that
  // loops, leaves the file or ends early fails.
  bool chain(const std::vector<uint32_t>& table, std::vector<bool>& used, uint32_t first, uint64_t limit,
             size_t unit, const std::function<const uint8_t*(uint32_t)>& at, std::string* out) {
    out->clear();
    if (used.size() < table.size()) used.resize(table.size(), false);
    // Stops as soon as limit bytes are read, so a chain may be longer than its stream. With a
    // limit of 0 the first sector number is never looked at, whatever it is.
    for (uint32_t n = first; n != kEnd && out->size() < limit;) {
      // The range check comes first because n indexes both vectors. Markers such as kFree lie
      // beyond any table and fail here too.
      if (n >= table.size() || used[n]) return fail("broken sector chain");
      // The marks outlast the call, so a second stream that runs into the same sector fails as
      // well as a loop.
      used[n] = true;
      const uint8_t* p = at(n);
      if (p == nullptr) return fail("sector outside the file");
      // The last sector gives only what is still missing: a 1000-byte stream takes 512 bytes and
      // then 488.
      const size_t take = static_cast<size_t>(std::min<uint64_t>(unit, limit - out->size()));
      out->append(reinterpret_cast<const char*>(p), take);
      n = table[n];
    }
    if (out->size() < limit) return fail("sector chain shorter than its stream");
    return true;
  }
  bool regular(uint32_t first, uint64_t limit, std::string* out) {
    return chain(fat, usedRegular, first, limit, sectorSize, [this](uint32_t n) { return sector(n); }, out);
  }
  bool mini(uint32_t first, uint64_t limit, std::string* out) {
    return chain(miniFat, usedMini, first, limit, kMiniSector,
                 [this](uint32_t n) -> const uint8_t* {
                   const uint64_t at = static_cast<uint64_t>(n) * kMiniSector;
                   // The whole 64 bytes must lie inside the mini stream, because chain may copy a
                   // full unit from the pointer.
                   if (at + kMiniSector > miniStream.size()) return nullptr;
                   return reinterpret_cast<const uint8_t*>(miniStream.data()) + at;
                 },
                 out);
  }
};

struct RawEntry {
  std::u16string name;
  // Kept as the raw byte, since a file can hold 0 for an unused entry or a value outside the enum;
  // build decides what is accepted.
  uint8_t type;
  uint32_t left, right, child, start;
  uint64_t size;
  GUID clsid;
};

// Declared ahead because siblings and build call each other.
bool build(Reader& r, const std::vector<RawEntry>& raw, uint32_t index, CfbEntry* out,
           std::vector<bool>& seen, int depth, uint32_t cutoff);

// The siblings' tree below one storage, in order.
bool siblings(Reader& r, const std::vector<RawEntry>& raw, uint32_t node, CfbEntry* parent,
              std::vector<bool>& seen, int depth, uint32_t cutoff, int treeDepth) {
  if (node == kNoStream) return true;
  if (node >= raw.size() || seen[node]) return r.fail("directory tree is not a tree");
  if (treeDepth > static_cast<int>(kCfbMaxEntries)) return r.fail("directory tree too deep");
  // Marked before going down, so that a link back to this entry, from its own subtree or from
  // elsewhere, is refused instead of recursing forever.
  seen[node] = true;
  // Left subtree, node, right subtree: the children come out in the stored order of names. Depth
  // counts nested storages and rises only for build, while treeDepth counts steps within one
  // sibling tree.
  if (!siblings(r, raw, raw[node].left, parent, seen, depth, cutoff, treeDepth + 1)) return false;
  CfbEntry child;
  if (!build(r, raw, node, &child, seen, depth + 1, cutoff)) return false;
  parent->children.push_back(std::move(child));
  return siblings(r, raw, raw[node].right, parent, seen, depth, cutoff, treeDepth + 1);
}

bool build(Reader& r, const std::vector<RawEntry>& raw, uint32_t index, CfbEntry* out,
           std::vector<bool>& seen, int depth, uint32_t cutoff) {
  if (depth > kCfbMaxDepth) return r.fail("storages nested too deep");
  const RawEntry& e = raw[index];
  out->name = e.name;
  out->clsid = e.clsid;
  if (e.type == CfbEntry::kStream) {
    out->type = CfbEntry::kStream;
    // Checked before any chain is followed, since a stream cannot hold more bytes than the file
    // that contains it.
    if (e.size > r.size) return r.fail("stream larger than the file");
    return e.size < cutoff ? r.mini(e.start, e.size, &out->data) : r.regular(e.start, e.size, &out->data);
  }
  // Also catches type 0, an unused entry that some link still points to.
  if (e.type != CfbEntry::kStorage && e.type != CfbEntry::kRoot) return r.fail("unknown entry type");
  out->type = static_cast<CfbEntry::Type>(e.type);
  return siblings(r, raw, e.child, out, seen, depth, cutoff, 0);
}

}  // namespace

bool cfb_read(const uint8_t* bytes, size_t size, CfbEntry* root, std::string* why) {
  Reader r;
  r.bytes = bytes;
  r.size = size;
  // The reason is passed on only on failure and only if the caller asked for it.
  auto done = [&](bool ok) {
    if (!ok && why) *why = r.why;
    return ok;
  };
  if (root == nullptr || bytes == nullptr) return done(r.fail("no input"));
  // The minimum of 512 bytes covers every header field read below, so those reads need no checks
  // of their own.
  if (size < kSector || size > kCfbMaxFileBytes) return done(r.fail("file size out of range"));
  if (std::memcmp(bytes, kSignature, 8) != 0) return done(r.fail("not a compound file"));
  const uint16_t major = get16(bytes + 26), shift = get16(bytes + 30), miniShift = get16(bytes + 32);
  if (get16(bytes + 28) != 0xFFFE) return done(r.fail("bad byte order mark"));
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || miniShift != 6)
    return done(r.fail("unsupported version or sector size"));
  r.sectorSize = size_t{1} << shift;
  if (size < r.sectorSize) return done(r.fail("file shorter than its header"));
  // A partial sector at the end is not counted: 2000 bytes with 512-byte sectors give (2000 - 512)
  // / 512 = 2.
  r.sectorCount = (size - r.sectorSize) / r.sectorSize;  // whole sectors after the header

  const uint32_t fatSectors = get32(bytes + 44);
  const uint32_t dirStart = get32(bytes + 48);
  const uint32_t cutoff = get32(bytes + 56);
  const uint32_t miniFatStart = get32(bytes + 60);
  const uint32_t miniFatCount = get32(bytes + 64);
  uint32_t difatNext = get32(bytes + 68);
  const uint32_t difatCount = get32(bytes + 72);
  if (cutoff != kMiniCutoff) return done(r.fail("bad mini stream cutoff"));
  // Bounds the lists built below by the real size of the file instead of by a number the file
  // claims.
  if (fatSectors > r.sectorCount) return done(r.fail("allocation table larger than the file"));

  // Allocation-table sector numbers: the header's, then the DIFAT chain's.
  std::vector<uint32_t> fatList;
  for (size_t i = 0; i < kHeaderDifat && fatList.size() < fatSectors; ++i)
    fatList.push_back(get32(bytes + 76 + i * 4));
  // The last four bytes of a DIFAT sector hold the number of the next one, leaving 127 table
  // entries in a 512-byte sector. For 200 allocation sectors the header gives 109 and one DIFAT
  // sector the other 91.
  const size_t perDifat = r.sectorSize / 4 - 1;
  for (uint32_t steps = 0; fatList.size() < fatSectors; ++steps) {
    // The step limits end a chain that loops, as no visited marks are kept for these sectors.
    if (difatNext > kMaxRegSect || steps >= difatCount || steps > r.sectorCount)
      return done(r.fail("broken DIFAT chain"));
    const uint8_t* p = r.sector(difatNext);
    if (p == nullptr) return done(r.fail("DIFAT sector outside the file"));
    for (size_t i = 0; i < perDifat && fatList.size() < fatSectors; ++i) fatList.push_back(get32(p + i * 4));
    difatNext = get32(p + perDifat * 4);
  }
  r.fat.reserve(fatList.size() * (r.sectorSize / 4));
  for (uint32_t n : fatList) {
    const uint8_t* p = r.sector(n);
    if (p == nullptr) return done(r.fail("allocation sector outside the file"));
    for (size_t i = 0; i < r.sectorSize / 4; ++i) r.fat.push_back(get32(p + i * 4));
  }
  // Entries past the file's sectors can never be followed.
  if (r.fat.size() > r.sectorCount) r.fat.resize(static_cast<size_t>(r.sectorCount));

  std::string dir;
  r.usedRegular.assign(r.fat.size(), false);
  // The directory's length is not taken from the header, so the chain is followed to its end mark
  // or to the entry limit. Its sectors are marked as used, so no stream can claim them later.
  for (uint32_t n = dirStart; n != kEnd && dir.size() < kCfbMaxEntries * 128; n = r.fat[n]) {
    if (n >= r.fat.size() || r.usedRegular[n]) return done(r.fail("broken directory chain"));
    r.usedRegular[n] = true;
    dir.append(reinterpret_cast<const char*>(r.sector(n)), r.sectorSize);
  }
  const size_t entryCount = std::min(dir.size() / 128, kCfbMaxEntries);
  if (entryCount == 0) return done(r.fail("empty directory"));
  std::vector<RawEntry> raw(entryCount);
  for (size_t i = 0; i < entryCount; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(dir.data()) + i * 128;
    RawEntry& e = raw[i];
    const uint16_t nameBytes = get16(p + 64);
    e.type = p[66];
    // Unused entries may hold a zero name length, so only used ones are checked.
    if (e.type != 0) {
      if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2) return done(r.fail("bad entry name length"));
      // The count includes the terminator, which is left out: 22 bytes are 11 units, of which 10
      // are kept.
      for (size_t c = 0; c + 1 < nameBytes / 2u; ++c) e.name.push_back(static_cast<char16_t>(get16(p + c * 2)));
    }
    e.left = get32(p + 68);
    e.right = get32(p + 72);
    e.child = get32(p + 76);
    e.clsid = get_guid(p + 80);
    e.start = get32(p + 116);
    e.size = get32(p + 120);
    // Only version 4 uses the upper half of the size; in version 3 those bytes are ignored.
    if (major == 4) e.size |= static_cast<uint64_t>(get32(p + 124)) << 32;
  }
  if (raw[0].type != CfbEntry::kRoot) return done(r.fail("first entry is not the root"));

  // The mini table and the mini stream must both be loaded before build, which reads every small
  // stream through them.
  if (miniFatCount > 0 && miniFatStart != kEnd) {
    std::string bytesOfMiniFat;
    if (miniFatCount > r.sectorCount ||
        !r.regular(miniFatStart, static_cast<uint64_t>(miniFatCount) * r.sectorSize, &bytesOfMiniFat))
      return done(r.fail("broken mini allocation table"));
    r.miniFat.resize(bytesOfMiniFat.size() / 4);
    for (size_t i = 0; i < r.miniFat.size(); ++i)
      r.miniFat[i] = get32(reinterpret_cast<const uint8_t*>(bytesOfMiniFat.data()) + i * 4);
  }
  if (raw[0].size > size) return done(r.fail("mini stream larger than the file"));
  if (raw[0].size > 0 && !r.regular(raw[0].start, raw[0].size, &r.miniStream)) return done(false);

  std::vector<bool> seen(entryCount, false);
  // The root is never visited by siblings, so it is marked here to make any link back to it fail.
  seen[0] = true;
  CfbEntry tree;
  if (!build(r, raw, 0, &tree, seen, 0, cutoff)) return done(false);
  tree.type = CfbEntry::kRoot;
  // The stored root name is dropped, so a tree read from a file has an unnamed root.
  tree.name.clear();
  *root = std::move(tree);
  return true;
}
