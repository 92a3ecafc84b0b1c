// Compress-stream decoder, fed in pieces whose size is the first byte.
#include <cstdint>
#include <vector>

#include "ugc/ugc_lzw.h"
#include "ugc_seeds.h"

namespace {

// The first byte of an input sets the piece size and the rest is the compressed stream. The output
// buffer, decoder, table and work memory carry over from piece to piece, and one finish call ends
// the stream even after an error or an early stop.
void seeds(ZomSeeds& out) {
  ugc_startup();
  ugc_seed_lzw(out, "lzw_small", 0, 5000, 63);
  ugc_seed_lzw(out, "lzw_block", 2, 200000, 7);
  ugc_seed_lzw(out, "lzw_bytewise", 0, 3000, 0);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Gives 1 to 64: a first byte of 0 feeds single bytes, 7 feeds 8 and 63 feeds 64.
  size_t step = 1 + data[0] % 64;
  unsigned char* out = static_cast<unsigned char*>(lzw_mem_realloc(nullptr, 256, nullptr));
  std::vector<unsigned char*> table(65537);
  unsigned char* memory = nullptr;
  LzwDecoder* d = nullptr;
  int64_t total = 0;
  for (size_t off = 1; off < size; off += step) {
    // The last piece is cut to the bytes that remain.
    size_t n = size - off < step ? size - off : step;
    int64_t got = uncompress_buffer(data + off, static_cast<int64_t>(n), &out, &d, table.data(),
                                    &memory, lzw_mem_release, lzw_mem_realloc, nullptr);
    if (got < 0) break;
    total += got;
    if (total > (int64_t(1) << 28)) break;  // a small stream may stand for a lot of output
  }
  lzw_decode_finish(&out, &d, table.data(), &memory, lzw_mem_release, lzw_mem_realloc, nullptr);
  lzw_mem_free(&out);
  return 0;
}
