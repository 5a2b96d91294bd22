// kestrix's own deflate blocks against zlib's inflate: any bytes, either
// way, with any share of them as the bytes before that matches reach back
// into, must inflate to themselves, the stream ended where the blocks end
// it and nowhere before.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raster/deflate_coder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const kestrix::DeflateWay way = data[0] % 2 == 0 ? kestrix::DeflateWay::kBytesAlone : kestrix::DeflateWay::kMatches;
  const size_t behind = (size - 1) * data[1] / 256;
  const uint8_t* bytes = data + 1;
  const auto count = static_cast<int64_t>(size - 1 - behind);
  std::vector<uint8_t> memory(static_cast<size_t>(kestrix::deflateCoderBytes()));
  std::vector<uint8_t> stream(static_cast<size_t>(kestrix::deflateBlocksBound(count)));
  const int64_t made = kestrix::writeDeflateBlocks(way, bytes + behind, static_cast<int64_t>(behind), count, true,
                                                   memory.data(), stream.data());
  if (made > static_cast<int64_t>(stream.size()) - 8) std::abort();

  z_stream zlib{};
  if (inflateInit2(&zlib, -15) != Z_OK) std::abort();
  if (behind > 0 && inflateSetDictionary(&zlib, bytes, static_cast<uInt>(behind)) != Z_OK) std::abort();
  std::vector<uint8_t> back(static_cast<size_t>(count) + 1);
  zlib.next_in = stream.data();
  zlib.avail_in = static_cast<uInt>(made);
  zlib.next_out = back.data();
  zlib.avail_out = static_cast<uInt>(back.size());
  const int status = inflate(&zlib, Z_FINISH);
  const bool exact = status == Z_STREAM_END && zlib.avail_in == 0 && zlib.total_out == static_cast<uLong>(count) &&
                     std::equal(back.begin(), back.begin() + count, bytes + behind);
  inflateEnd(&zlib);
  if (!exact) std::abort();
  return 0;
}
