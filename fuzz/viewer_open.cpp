// Whole documents as a user opens them: a part, an assembly with its
// sub-models, a drawing or a picture, opened through the Viewer API (in the
// foreground or by the background loader), shown in a Viewer, walked back
// and forward by history and picked in the middle.
//
// Input: one flag byte (bit 0 background load, bit 1 show and pick), then
// files, each a name (length byte, then [a-z0-9_.] only), a 4-byte
// little-endian size and its bytes. The first file is the one opened; the
// others lie beside it (an assembly's sub-models). Seeds are documents of
// the mesh-to-part writer.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "meshpart.h"
#include "part_seeds.h"
#include "viewer/viewer.h"
#include "zom_fuzz.h"

namespace {

namespace fs = std::filesystem;

struct File {
  std::string name, bytes;
};

std::string pack(int flags, const std::vector<File>& files) {
  std::string out(1, static_cast<char>(flags));
  for (const File& f : files) {
    out += static_cast<char>(f.name.size());
    out += f.name;
    const uint32_t n = static_cast<uint32_t>(f.bytes.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out += f.bytes;
  }
  return out;
}

std::vector<File> unpack(const uint8_t* data, size_t size, int* flags) {
  std::vector<File> files;
  if (size < 1) return files;
  *flags = data[0];
  size_t at = 1;
  while (at < size && files.size() < 32) {
    const size_t len = data[at++];
    if (len == 0 || len > 40 || at + len + 4 > size) break;
    std::string name(reinterpret_cast<const char*>(data + at), len);
    at += len;
    for (char c : name)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return {};
    if (name[0] == '.') return {};
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(data[at + i]) << (8 * i);
    at += 4;
    if (n > size - at) n = static_cast<uint32_t>(size - at);
    files.push_back({name, std::string(reinterpret_cast<const char*>(data + at), n)});
    at += n;
  }
  return files;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The writer numbers the versions it writes; a document is read back from
// its newest.
File written(const std::string& path) {
  return {fs::path(path).filename().string(), slurp(meshpart::newest_version(path))};
}

void start() {
  static bool started = [] {
    setenv("LP_NUM_THREADS", "0", 0);
    return ViewerDef::Viewer_Initialize() == 1;
  }();
  if (!started) std::abort();
}

void seeds(ZomSeeds& out) {
  start();
  const std::string dir = out.dir() + "/.writer";
  fs::create_directories(dir);
  std::string error;
  const meshpart::PartOptions text = seed_text_options();
  const meshpart::PartOptions binary = seed_binary_options();
  const std::string part = meshpart::write_part(dir, "cube", meshpart::cube(10), text, &error);
  const std::string sphere = meshpart::write_part(dir, "ball", meshpart::sphere(5, 3, 6), binary, &error);
  std::vector<meshpart::Placement> places;
  for (int i = 0; i < 2; ++i) places.push_back({"cube", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {20.0 * i, 0, 0}}});
  places.push_back({"ball", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 20, 0}}});
  const std::string assembly = meshpart::write_assembly(dir, "pair", places, text, &error);
  const std::string drawing =
      meshpart::write_drawing(dir, "sheets", meshpart::cube(10), {{420, 297, 1}, {297, 210, 1}}, &error);
  const std::string picture = meshpart::write_picture(dir, "shot", meshpart::cube(10), &error);
  if (part.empty() || sphere.empty() || assembly.empty() || drawing.empty() || picture.empty()) {
    std::fprintf(stderr, "seeds: %s\n", error.c_str());
    std::exit(1);
  }
  const File cube = written(part), ball = written(sphere), pair = written(assembly);
  out.add("part", pack(0, {cube}));
  out.add("part_shown", pack(2, {ball}));
  out.add("assembly", pack(2, {pair, cube, ball}));
  out.add("assembly_background", pack(3, {pair, cube, ball}));
  out.add("assembly_missing_part", pack(3, {pair, cube}));
  out.add("drawing", pack(2, {written(drawing)}));
  out.add("picture", pack(2, {written(picture), written(fs::path(picture).replace_extension(".prt").string())}));
  fs::remove_all(dir);
}

void pick(Viewer* v, Model* m) {
  v->SetSize(64, 48);
  v->setModel(m);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  v->UpdateRender();
  while (m->loadedItemsWaiting() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    v->UpdateRender();
  }
  v->UpdateRender();
  v->HistoryBack();
  v->HistoryForward();
  v->ProcessEvent(0, 1, 32, 24, 0, nullptr);
  v->ProcessEvent(1, 1, 32, 24, 0, nullptr);
  v->UpdateRender();
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

// The graphics library stays started until the process ends: what Mesa
// keeps for its current context then is Mesa's, not a finding.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  int flags = 0;
  std::vector<File> files = unpack(data, size, &flags);
  if (files.empty()) return 0;
  start();
  static const std::string dir = [] {
    std::string d = (fs::temp_directory_path() / ("zom_fuzz_viewer_" + std::to_string(getpid()))).string();
    fs::create_directories(d);
    return d;
  }();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  for (const File& f : files) {
    std::ofstream o(dir + "/" + f.name, std::ios::binary);
    o.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
  }
  auto* m = static_cast<Model*>(ModelDef::Model_Create("Fuzz"));
  m->SetInternalResolveReference(true);
  m->LoadModel((dir + "/" + files[0].name).c_str(), nullptr, flags & 1);
  if (flags & 2) {
    auto* v = static_cast<Viewer*>(ViewerDef::Viewer_Create("Fuzz", 0));
    pick(v, m);
    v->cleanup();
    xobjectDispose(v);
  }
  // Without a Viewer nothing merges: the background tasks are flushed.
  ModelDef::Model_DeleteAllModels();
  xobjectDispose(m);
  return 0;
}
