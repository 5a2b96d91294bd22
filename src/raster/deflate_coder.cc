#include "raster/deflate_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace kestrix {
namespace {

// deflate's own numbers (RFC 1951).
constexpr int64_t kWindow = 32768;
constexpr int kMaxMatch = 258;
constexpr int kLiteralsAndLengths = 286;
// A Huffman tree's nodes: its leaves and the nodes that join them.
constexpr size_t kTreeNodes = 2 * size_t{kLiteralsAndLengths};
constexpr int kDistances = 30;
constexpr int kEndOfBlock = 256;
constexpr int kFirstLength = 257;
constexpr int kCodeLengthSymbols = 19;
constexpr int kMostBits = 15;
constexpr int kMostCodeLengthBits = 7;
// Counts for each code length, 0 to 15.
constexpr size_t kCodeLengths = kMostBits + 1;
constexpr int kLeastLiteralsAndLengths = 257;
constexpr int kLeastCodeLengths = 4;
constexpr int kRepeatPrevious = 16;
constexpr int kRepeatZeros = 17;
constexpr int kRepeatManyZeros = 18;
constexpr int64_t kMostStored = 65535;
constexpr uint32_t kDynamicType = 2;
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[kDistances] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[kDistances] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Matches are looked for through a table of the last place each 4 bytes
// were seen (a match of 3 rarely pays for its distance on heights).
constexpr int kFoundMatch = 4;
constexpr int kHashBits = 15;
constexpr int64_t kHashEntries = int64_t{1} << kHashBits;
// A block of bytes coded alone takes 64 KiB of them, one with matches
// 32768 symbols however many bytes they stand for: its codes follow the
// bytes within that, and its header (under a hundred bytes) is a small
// share of it even where the matches are long (flat ground).
constexpr int64_t kBlockInput = 65536;
constexpr int64_t kBlockSymbols = 32768;

// A symbol of a block: a byte below 256, or a match's length above 2 and
// distance less 1 in its 15 bits below.
constexpr uint32_t kDistanceBits = 15;

// Each match length's symbol, lengths 0 to 258.
constexpr size_t kLengths = kMaxMatch + 1;
struct LengthSymbols {
  uint8_t of[kLengths] = {};
};
constexpr LengthSymbols makeLengthSymbols() {
  LengthSymbols symbols;
  for (int code = 0; code < 29; ++code) {
    const int end = code + 1 < 29 ? kLengthBase[code + 1] : kMaxMatch + 1;
    for (int length = kLengthBase[code]; length < end; ++length) symbols.of[length] = static_cast<uint8_t>(code);
  }
  symbols.of[kMaxMatch] = 28;
  return symbols;
}
constexpr LengthSymbols kLengthSymbols = makeLengthSymbols();

inline int distanceSymbol(uint32_t distanceLess1) {
  if (distanceLess1 < 4) return static_cast<int>(distanceLess1);
  const int top = static_cast<int>(std::bit_width(distanceLess1)) - 1;
  return 2 * top + static_cast<int>((distanceLess1 >> (top - 1)) & 1);
}

inline uint32_t load32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

inline uint64_t load64(const uint8_t* at) {
  uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Bits are put from the lowest; whole bytes go out after each symbol, up
// to 8 written at once (the output has that much room past its end).
struct BitWriter {
  uint8_t* out = nullptr;
  uint64_t bits = 0;
  int count = 0;
  int64_t framingBits = 0;  // of the blocks' headers
};

inline void putBits(BitWriter& writer, uint32_t value, int count) {
  writer.bits |= static_cast<uint64_t>(value) << writer.count;
  writer.count += count;
}

inline void flushBits(BitWriter& writer) {
  for (int i = 0; i < 8; ++i) writer.out[i] = static_cast<uint8_t>(writer.bits >> (8 * i));
  const int bytes = writer.count >> 3;
  writer.out += bytes;
  writer.bits = bytes == 0 ? writer.bits : writer.bits >> (8 * bytes);
  writer.count &= 7;
}

// To the next byte boundary, all bits out.
inline void alignBits(BitWriter& writer) {
  writer.count = (writer.count + 7) & ~7;
  flushBits(writer);
}

// A Huffman code: each symbol's length and its bits, reversed as deflate
// puts them.
template <int kSymbols>
struct HuffmanCode {
  uint8_t lengths[kSymbols] = {};
  uint16_t bits[kSymbols] = {};
};

// The lengths of a Huffman code for `frequencies`, none longer than
// `most`: the tree built from the two least frequent each time, then codes
// too long cut to `most` and others lengthened until the code is complete
// again. A code of one symbol gets a second, as inflaters want codes
// complete.
void buildLengths(const uint32_t* frequencies, int symbols, int most, uint8_t* lengths) {
  int used[kLiteralsAndLengths] = {};
  int count = 0;
  for (int s = 0; s < symbols; ++s) {
    lengths[s] = 0;
    if (frequencies[s] != 0) used[count++] = s;
  }
  if (count <= 1) {
    const int only = count == 1 ? used[0] : 0;
    lengths[only] = 1;
    lengths[only == 0 ? 1 : 0] = 1;
    return;
  }
  std::sort(used, used + count,
            [&](int a, int b) { return frequencies[a] != frequencies[b] ? frequencies[a] < frequencies[b] : a < b; });
  // Leaves first, in order of weight; the joined nodes after them, made in
  // order of weight too, so the two least are always at one of two heads.
  uint64_t weight[kTreeNodes] = {};
  int parent[kTreeNodes] = {};
  for (int i = 0; i < count; ++i) weight[i] = frequencies[used[i]];
  int leaf = 0;
  int joined = count;
  const int root = 2 * count - 2;
  for (int next = count; next <= root; ++next) {
    for (int pick = 0; pick < 2; ++pick) {
      const bool takeLeaf = leaf < count && (joined >= next || weight[leaf] <= weight[joined]);
      const int taken = takeLeaf ? leaf++ : joined++;
      weight[next] += weight[taken];
      parent[taken] = next;
    }
  }
  int depth[kTreeNodes] = {};
  int perLength[kCodeLengths] = {};
  for (int node = root - 1; node >= 0; --node) {
    depth[node] = depth[parent[node]] + 1;
    if (node < count) ++perLength[std::min(depth[node], most)];
  }
  // Each step takes one code of the longest length away and splits a
  // shorter one in two: the sum of 2^(most - length) falls by one.
  uint32_t kraft = 0;
  for (int length = 1; length <= most; ++length) kraft += static_cast<uint32_t>(perLength[length]) << (most - length);
  while (kraft > (uint32_t{1} << most)) {
    --perLength[most];
    for (int length = most - 1; length > 0; --length) {
      if (perLength[length] != 0) {
        --perLength[length];
        perLength[length + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // The least frequent take the longest.
  int at = 0;
  for (int length = most; length > 0; --length) {
    for (int k = 0; k < perLength[length]; ++k) lengths[used[at++]] = static_cast<uint8_t>(length);
  }
}

template <int kSymbols>
void assignBits(HuffmanCode<kSymbols>& code) {
  int perLength[kCodeLengths] = {};
  for (const uint8_t length : code.lengths) ++perLength[length];
  perLength[0] = 0;
  uint32_t next[kCodeLengths] = {};
  uint32_t bits = 0;
  for (int length = 1; length <= kMostBits; ++length) {
    bits = (bits + static_cast<uint32_t>(perLength[length - 1])) << 1;
    next[length] = bits;
  }
  for (int s = 0; s < kSymbols; ++s) {
    const int length = code.lengths[s];
    if (length == 0) continue;
    const uint32_t canonical = next[length]++;
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((canonical >> i) & 1) << (length - 1 - i);
    code.bits[s] = static_cast<uint16_t>(reversed);
  }
}

template <int kSymbols>
void buildCode(const uint32_t* frequencies, int most, HuffmanCode<kSymbols>& code) {
  buildLengths(frequencies, kSymbols, most, code.lengths);
  assignBits(code);
}

// A block's codes and how its header writes them: the lengths of both
// codes in one run, shortened by repeats, themselves in a code of lengths.
struct BlockCodes {
  HuffmanCode<kLiteralsAndLengths> literals;
  HuffmanCode<kDistances> distances;
  HuffmanCode<kCodeLengthSymbols> lengthCode;
  int literalCount = kLeastLiteralsAndLengths;
  int distanceCount = 1;
  int lengthCodeCount = kLeastCodeLengths;
  // Each a symbol of the code of lengths in the low 5 bits, its extra
  // bits' value above.
  uint16_t runs[kLiteralsAndLengths + kDistances] = {};
  int runCount = 0;
  int64_t headerBits = 0;
};

constexpr int repeatExtraBits(int symbol) {
  return symbol == kRepeatPrevious ? 2 : symbol == kRepeatZeros ? 3 : symbol == kRepeatManyZeros ? 7 : 0;
}

void addRun(BlockCodes& codes, int symbol, int extra, uint32_t* frequencies) {
  codes.runs[codes.runCount++] =
      static_cast<uint16_t>(static_cast<unsigned>(symbol) | (static_cast<unsigned>(extra) << 5));
  ++frequencies[symbol];
}

// One code's lengths as runs (each code on its own, as zlib writes them).
void addLengthRuns(BlockCodes& codes, const uint8_t* lengths, int count, uint32_t* frequencies) {
  int i = 0;
  while (i < count) {
    const int length = lengths[i];
    int run = 1;
    while (i + run < count && lengths[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      while (run >= 11) {
        const int taken = std::min(run, 138);
        addRun(codes, kRepeatManyZeros, taken - 11, frequencies);
        run -= taken;
      }
      if (run >= 3) {
        addRun(codes, kRepeatZeros, run - 3, frequencies);
        run = 0;
      }
    } else {
      addRun(codes, length, 0, frequencies);
      --run;
      while (run >= 3) {
        const int taken = std::min(run, 6);
        addRun(codes, kRepeatPrevious, taken - 3, frequencies);
        run -= taken;
      }
    }
    for (; run > 0; --run) addRun(codes, length, 0, frequencies);
  }
}

// The codes of a block with these symbol counts, and the bits of its
// header.
void buildBlockCodes(const uint32_t* literalFrequencies, const uint32_t* distanceFrequencies, BlockCodes& codes) {
  buildCode(literalFrequencies, kMostBits, codes.literals);
  buildCode(distanceFrequencies, kMostBits, codes.distances);
  codes.literalCount = kLiteralsAndLengths;
  while (codes.literalCount > kLeastLiteralsAndLengths && codes.literals.lengths[codes.literalCount - 1] == 0) {
    --codes.literalCount;
  }
  codes.distanceCount = kDistances;
  while (codes.distanceCount > 1 && codes.distances.lengths[codes.distanceCount - 1] == 0) --codes.distanceCount;
  uint32_t runFrequencies[kCodeLengthSymbols] = {};
  codes.runCount = 0;
  addLengthRuns(codes, codes.literals.lengths, codes.literalCount, runFrequencies);
  addLengthRuns(codes, codes.distances.lengths, codes.distanceCount, runFrequencies);
  buildCode(runFrequencies, kMostCodeLengthBits, codes.lengthCode);
  codes.lengthCodeCount = kCodeLengthSymbols;
  while (codes.lengthCodeCount > kLeastCodeLengths &&
         codes.lengthCode.lengths[kCodeLengthOrder[codes.lengthCodeCount - 1]] == 0) {
    --codes.lengthCodeCount;
  }
  codes.headerBits = 3 + 5 + 5 + 4 + 3 * int64_t{codes.lengthCodeCount};
  for (int r = 0; r < codes.runCount; ++r) {
    const int symbol = codes.runs[r] & 31;
    codes.headerBits += codes.lengthCode.lengths[symbol] + repeatExtraBits(symbol);
  }
}

void writeBlockHeader(BitWriter& writer, const BlockCodes& codes) {
  writer.framingBits += codes.headerBits;
  putBits(writer, kDynamicType << 1, 3);
  putBits(writer, static_cast<uint32_t>(codes.literalCount - kLeastLiteralsAndLengths), 5);
  putBits(writer, static_cast<uint32_t>(codes.distanceCount - 1), 5);
  putBits(writer, static_cast<uint32_t>(codes.lengthCodeCount - kLeastCodeLengths), 4);
  flushBits(writer);
  for (int k = 0; k < codes.lengthCodeCount; ++k) {
    putBits(writer, codes.lengthCode.lengths[kCodeLengthOrder[k]], 3);
    flushBits(writer);
  }
  for (int r = 0; r < codes.runCount; ++r) {
    const int symbol = codes.runs[r] & 31;
    putBits(writer, codes.lengthCode.bits[symbol], codes.lengthCode.lengths[symbol]);
    putBits(writer, static_cast<uint32_t>(codes.runs[r] >> 5), repeatExtraBits(symbol));
    flushBits(writer);
  }
}

// Stored blocks of `count` bytes, each its header, its length and the
// length's complement, and the bytes; an empty one ends a piece on a byte
// boundary, as the last block where `last`.
void writeStored(BitWriter& writer, const uint8_t* bytes, int64_t count, bool last) {
  do {
    const int64_t length = std::min(count, kMostStored);
    count -= length;
    // The type's two bits are those of a stored block, zeros.
    putBits(writer, last && count == 0 ? 1U : 0U, 3);
    writer.framingBits += 3 + 7 + 32;
    alignBits(writer);
    const auto value = static_cast<uint32_t>(length);
    const uint32_t framing = value | ((~value & 0xffffU) << 16);
    for (int i = 0; i < 4; ++i) writer.out[i] = static_cast<uint8_t>(framing >> (8 * i));
    writer.out += 4;
    if (length > 0) {
      std::memcpy(writer.out, bytes, static_cast<size_t>(length));
      writer.out += length;
      bytes += length;
    }
  } while (count > 0);
}

int64_t storedBits(int64_t count) {
  return 8 * count + (3 + 7 + 32) * std::max<int64_t>(1, (count + kMostStored - 1) / kMostStored);
}

// The symbols' bits under the block's codes, their extra bits too.
int64_t dataBits(const uint32_t* literalFrequencies, const uint32_t* distanceFrequencies, const BlockCodes& codes) {
  int64_t bits = 0;
  for (int s = 0; s < kLiteralsAndLengths; ++s) {
    const int extra = s >= kFirstLength ? kLengthExtra[s - kFirstLength] : 0;
    bits += int64_t{literalFrequencies[s]} * (codes.literals.lengths[s] + extra);
  }
  for (int s = 0; s < kDistances; ++s) {
    bits += int64_t{distanceFrequencies[s]} * (codes.distances.lengths[s] + kDistanceExtra[s]);
  }
  return bits;
}

// One block of bytes coded alone: their Huffman code, or stored where
// that is smaller.
void writeBytesAloneBlock(BitWriter& writer, const uint8_t* bytes, int64_t count) {
  // Four counts, summed after, so that a run of one byte does not wait on
  // its own count.
  uint32_t counts[4][256] = {};
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    ++counts[0][bytes[i]];
    ++counts[1][bytes[i + 1]];
    ++counts[2][bytes[i + 2]];
    ++counts[3][bytes[i + 3]];
  }
  for (; i < count; ++i) ++counts[0][bytes[i]];
  uint32_t literals[kLiteralsAndLengths] = {};
  for (int b = 0; b < 256; ++b) literals[b] = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
  literals[kEndOfBlock] = 1;
  const uint32_t distances[kDistances] = {};
  BlockCodes codes;
  buildBlockCodes(literals, distances, codes);
  if (codes.headerBits + dataBits(literals, distances, codes) > storedBits(count)) {
    writeStored(writer, bytes, count, false);
    return;
  }
  writeBlockHeader(writer, codes);
  const uint8_t* lengths = codes.literals.lengths;
  const uint16_t* bits = codes.literals.bits;
  // Three codes of at most 15 bits and the 7 bits left fit the 64.
  i = 0;
  for (; i + 3 <= count; i += 3) {
    putBits(writer, bits[bytes[i]], lengths[bytes[i]]);
    putBits(writer, bits[bytes[i + 1]], lengths[bytes[i + 1]]);
    putBits(writer, bits[bytes[i + 2]], lengths[bytes[i + 2]]);
    flushBits(writer);
  }
  for (; i < count; ++i) {
    putBits(writer, bits[bytes[i]], lengths[bytes[i]]);
    flushBits(writer);
  }
  putBits(writer, bits[kEndOfBlock], lengths[kEndOfBlock]);
  flushBits(writer);
}

// The symbols of one block of matches and bytes, `count` input bytes from
// `bytes`: their codes, or stored where that is smaller.
void writeSymbolsBlock(BitWriter& writer, const uint32_t* symbols, int64_t symbolCount, uint32_t* literalFrequencies,
                       const uint32_t* distanceFrequencies, const uint8_t* bytes, int64_t count) {
  literalFrequencies[kEndOfBlock] = 1;
  BlockCodes codes;
  buildBlockCodes(literalFrequencies, distanceFrequencies, codes);
  if (codes.headerBits + dataBits(literalFrequencies, distanceFrequencies, codes) > storedBits(count)) {
    writeStored(writer, bytes, count, false);
    return;
  }
  writeBlockHeader(writer, codes);
  const uint8_t* lengths = codes.literals.lengths;
  const uint16_t* bits = codes.literals.bits;
  for (int64_t k = 0; k < symbolCount; ++k) {
    const uint32_t symbol = symbols[k];
    if (symbol < 256) {
      putBits(writer, bits[symbol], lengths[symbol]);
    } else {
      const uint32_t length = symbol >> kDistanceBits;
      const uint32_t distanceLess1 = symbol & ((1U << kDistanceBits) - 1);
      const int lengthCode = kLengthSymbols.of[length];
      putBits(writer, bits[kFirstLength + lengthCode], lengths[kFirstLength + lengthCode]);
      putBits(writer, length - kLengthBase[lengthCode], kLengthExtra[lengthCode]);
      const int distanceCode = distanceSymbol(distanceLess1);
      putBits(writer, codes.distances.bits[distanceCode], codes.distances.lengths[distanceCode]);
      putBits(writer, distanceLess1 + 1 - kDistanceBase[distanceCode], kDistanceExtra[distanceCode]);
    }
    flushBits(writer);
  }
  putBits(writer, bits[kEndOfBlock], lengths[kEndOfBlock]);
  flushBits(writer);
}

inline uint32_t hashOf(const uint8_t* at) { return (load32(at) * 2654435761U) >> (32 - kHashBits); }

// How far the bytes at `a` and `b` agree, up to `most`.
inline int matchLength(const uint8_t* a, const uint8_t* b, int most) {
  int length = 0;
  while (length + 8 <= most) {
    const uint64_t differ = load64(a + length) ^ load64(b + length);
    if (differ != 0) return length + (std::countr_zero(differ) >> 3);
    length += 8;
  }
  while (length < most && a[length] == b[length]) ++length;
  return length;
}

void writeMatchBlocks(BitWriter& writer, const uint8_t* bytes, int64_t behind, int64_t count, uint8_t* memory) {
  auto* heads = reinterpret_cast<int32_t*>(memory);
  auto* symbols = reinterpret_cast<uint32_t*>(memory + kHashEntries * sizeof(int32_t));
  std::fill(heads, heads + kHashEntries, -1);
  const int64_t before = std::min(behind, kWindow);
  const uint8_t* base = bytes - before;
  const int64_t end = before + count;
  for (int64_t p = 0; p < before && p + kFoundMatch <= end; ++p) heads[hashOf(base + p)] = static_cast<int32_t>(p);
  uint32_t literals[kLiteralsAndLengths] = {};
  uint32_t distances[kDistances] = {};
  int64_t blockStart = before;
  int64_t symbolCount = 0;
  int64_t at = before;
  while (at < end) {
    bool matched = false;
    if (at + kFoundMatch <= end) {
      const uint32_t hash = hashOf(base + at);
      const int32_t candidate = heads[hash];
      heads[hash] = static_cast<int32_t>(at);
      if (candidate >= 0 && at - candidate <= kWindow && load32(base + candidate) == load32(base + at)) {
        const int most = static_cast<int>(std::min<int64_t>(kMaxMatch, end - at));
        const int length =
            kFoundMatch + matchLength(base + candidate + kFoundMatch, base + at + kFoundMatch, most - kFoundMatch);
        const auto distanceLess1 = static_cast<uint32_t>(at - candidate - 1);
        symbols[symbolCount++] = (static_cast<uint32_t>(length) << kDistanceBits) | distanceLess1;
        ++literals[kFirstLength + kLengthSymbols.of[length]];
        ++distances[distanceSymbol(distanceLess1)];
        // The places inside the match, for the matches after it.
        const int64_t matchEnd = at + length;
        for (++at; at < matchEnd && at + kFoundMatch <= end; ++at) heads[hashOf(base + at)] = static_cast<int32_t>(at);
        at = matchEnd;
        matched = true;
      }
    }
    if (!matched) {
      symbols[symbolCount++] = base[at];
      ++literals[base[at]];
      ++at;
    }
    if (symbolCount == kBlockSymbols || at == end) {
      writeSymbolsBlock(writer, symbols, symbolCount, literals, distances, base + blockStart, at - blockStart);
      std::fill(std::begin(literals), std::end(literals), 0U);
      std::fill(std::begin(distances), std::end(distances), 0U);
      symbolCount = 0;
      blockStart = at;
    }
  }
}

}  // namespace

int64_t deflateCoderBytes() {
  return kHashEntries * static_cast<int64_t>(sizeof(int32_t)) + kBlockSymbols * static_cast<int64_t>(sizeof(uint32_t));
}

int64_t deflateBlocksBound(int64_t count) {
  // Every block stored at worst, in stored blocks of 65535 bytes or less
  // with 5 bytes each, one block's input (of any length) ending in a short
  // one; the empty stored block that ends the piece; 8 bytes that the
  // writer may touch past its end.
  const int64_t blocks = count / kBlockInput + 1;
  return count + 5 * (2 * blocks + count / kMostStored + 1) + 5 + 8;
}

int64_t writeDeflateBlocks(DeflateWay way, const uint8_t* bytes, int64_t behind, int64_t count, bool last,
                           uint8_t* memory, uint8_t* out, int64_t* framing) {
  BitWriter writer;
  writer.out = out;
  if (way == DeflateWay::kMatches) {
    writeMatchBlocks(writer, bytes, behind, count, memory);
  } else {
    for (int64_t at = 0; at < count; at += kBlockInput) {
      writeBytesAloneBlock(writer, bytes + at, std::min(kBlockInput, count - at));
    }
  }
  writeStored(writer, nullptr, 0, last);
  const int64_t made = writer.out - out;
  if (framing != nullptr) *framing = std::min(made, writer.framingBits / 8);
  return made;
}

}  // namespace kestrix
