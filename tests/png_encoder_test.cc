// The image data written anew: rows of every pixel size and of every shape
// come back from the decoder as they went in, over many chunks where the
// data are long, at every zlib level; a sink that fails ends the encoding.
#include "raster/png_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_builder.h"
#include "raster/png_pixels.h"
#include "test_files.h"

namespace kestrix {
namespace {

using test::PngBytes;
using test::pngChunk;
using test::pngHeaderData;

struct Image {
  const PngBytes* pixels;
  int64_t rowBytes;
};

const uint8_t* rowOf(void* context, int64_t row) {
  const auto& image = *static_cast<const Image*>(context);
  return image.pixels->data() + row * image.rowBytes;
}

struct Collected {
  PngBytes bytes;
  int64_t chunks = 0;
  int64_t failAfter = -1;  // puts before the sink fails, or -1
};

bool collect(void* context, const uint8_t* bytes, int64_t count) {
  auto& collected = *static_cast<Collected*>(context);
  if (collected.failAfter == collected.chunks) return false;
  ++collected.chunks;
  collected.bytes.insert(collected.bytes.end(), bytes, bytes + count);
  return true;
}

// The encoded rows in a whole file, decoded again.
PngBytes roundTrip(const PngBytes& pixels, uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                   int bytes, PngCompression compression, int64_t* chunks = nullptr) {
  Image image{&pixels, int64_t{width} * bytes};
  Collected collected;
  const PngImageRows rows{height, image.rowBytes, bytes};
  EXPECT_EQ(encodePngImageData(rows, {rowOf, &image}, compression, {collect, &collected}), PngEncodeResult::kDone);
  if (chunks != nullptr) *chunks = collected.chunks;
  // The chunks one after the other; the encoded image data are already
  // whole chunks.
  std::vector<PngBytes> parts = {pngChunk("IHDR", pngHeaderData(width, height, depth, colourType))};
  if (colourType == 3) parts.push_back(pngChunk("PLTE", PngBytes(768, 1)));
  parts.push_back(collected.bytes);
  parts.push_back(pngChunk("IEND", {}));
  const PngBytes file = test::pngFile(parts);
  PngLayout layout;
  EXPECT_EQ(walkPng(file.data(), static_cast<int64_t>(file.size()), layout), PngFault::kNone);
  PngBytes decoded(pixels.size());
  EXPECT_EQ(decodePngPixels(file.data(), layout, decoded.data(), static_cast<int64_t>(decoded.size())),
            PngFault::kNone);
  return decoded;
}

TEST(PngEncoderTest, EveryKindAndShapeComesBackAsItWent) {
  struct Kind {
    uint8_t depth;
    uint8_t colourType;
    int bytes;
  };
  const Kind kKinds[] = {{8, 0, 1}, {16, 0, 2}, {8, 4, 2}, {16, 4, 4}, {8, 2, 3}, {8, 6, 4}, {8, 3, 1}};
  const uint32_t kSizes[][2] = {{1, 1}, {5, 3}, {1, 40}, {33, 1}, {64, 17}};
  for (const Kind& kind : kKinds) {
    for (const auto& size : kSizes) {
      // Noise, and a smooth ramp whose filters differ from row to row.
      PngBytes noise = test::seededBytes(static_cast<size_t>(size[0]) * size[1] * kind.bytes, size[0] + size[1]);
      PngBytes ramp(noise.size());
      for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i / 3 + (i % 7));
      for (const PngBytes* pixels : {&noise, &ramp}) {
        for (const PngCompression compression :
             {PngCompression{6, Z_DEFAULT_STRATEGY, kFilterChosenPerRow},
              PngCompression{1, Z_HUFFMAN_ONLY, kFilterChosenPerRow}, PngCompression{1, Z_DEFAULT_STRATEGY, 1},
              PngCompression{4, Z_DEFAULT_STRATEGY, 2}, PngCompression{1, Z_DEFAULT_STRATEGY, 4},
              PngCompression{1, Z_DEFAULT_STRATEGY, kFilterChosenPerRow, PngCoder::kBytesAlone},
              PngCompression{1, Z_DEFAULT_STRATEGY, kFilterChosenPerRow, PngCoder::kMatches},
              PngCompression{1, Z_DEFAULT_STRATEGY, 0, PngCoder::kMatches}}) {
          EXPECT_EQ(roundTrip(*pixels, size[0], size[1], kind.depth, kind.colourType, kind.bytes, compression), *pixels)
              << int{kind.depth} << "-bit, colour type " << int{kind.colourType} << ", " << size[0] << " x " << size[1]
              << ", level " << compression.level;
        }
      }
    }
  }
}

// Noise that does not compress, and rows of noise that repeat every five
// rows, whose matches reach back across the pieces' seams into the rows
// each piece is primed with.
TEST(PngEncoderTest, LongDataGoInManyPiecesAtEverySetting) {
  const PngBytes noise = test::seededBytes(size_t{1024} * 700 * 4, 3);  // 2.8 MB
  const PngBytes repeating = [&noise] {
    PngBytes bytes(noise.size());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = noise[i % (size_t{1024} * 4 * 5)];
    return bytes;
  }();
  for (const PngBytes* pixels : {&noise, &repeating}) {
    for (const PngCompression compression :
         {PngCompression{1, Z_DEFAULT_STRATEGY}, PngCompression{4, Z_DEFAULT_STRATEGY},
          PngCompression{9, Z_DEFAULT_STRATEGY}, PngCompression{1, Z_HUFFMAN_ONLY},
          PngCompression{1, Z_DEFAULT_STRATEGY, kFilterChosenPerRow, PngCoder::kBytesAlone},
          PngCompression{1, Z_DEFAULT_STRATEGY, png::kFilterUp, PngCoder::kMatches}}) {
      int64_t chunks = 0;
      EXPECT_EQ(roundTrip(*pixels, 1024, 700, 8, 6, 4, compression, &chunks), *pixels) << "level " << compression.level;
      EXPECT_GE(chunks, 5) << "level " << compression.level;  // the stream's start and end, and 3 pieces
    }
  }
}

// A piece's trial on its own rows: noise that does not compress gets its
// bytes coded alone, and matches are not tried past their first filter; a
// ramp with the same step along each row gets matches with one filter for
// every row, which makes them long, and so does flat ground. Every
// candidate's stream decodes to the rows.
TEST(PngEncoderTest, EachPieceIsTriedOnItsOwnRows) {
  const PngBytes noise = test::seededBytes(size_t{1024} * 200 * 2, 8);
  PngBytes ramp(noise.size());
  PngBytes flat(noise.size());
  for (size_t i = 0; i < ramp.size() / 2; ++i) {
    const auto height = static_cast<uint16_t>((i % 1024) * 37 + (i / 1024) * 5);
    ramp[2 * i] = static_cast<uint8_t>(height >> 8);
    ramp[2 * i + 1] = static_cast<uint8_t>(height);
    flat[2 * i] = (i % 1024) < 300 ? 0x40 : 0x90;
  }
  struct Case {
    const char* what;
    const PngBytes* pixels;
    int strategy;
    bool oneFilter;
    bool levelOneTried;
    size_t budgetShare;  // of the rows' bytes
  };
  // Ramps and flat ground have their bytes coded alone in an eighth of
  // them: a budget under that takes matches.
  const Case kCases[] = {{"noise", &noise, -1, false, false, 1},
                         {"a ramp", &ramp, Z_DEFAULT_STRATEGY, true, true, 16},
                         {"flat ground", &flat, Z_DEFAULT_STRATEGY, true, true, 16}};
  for (const Case& c : kCases) {
    Image image{c.pixels, 1024 * 2};
    const PngImageRows rows{200, image.rowBytes, 2};
    const PngPieces pieces = planPngPieces(rows);
    PngBytes memory(static_cast<size_t>(pngEncoderBytes(rows, pieces)));
    PngEncoder encoder;
    ASSERT_TRUE(startPngEncoder(encoder, rows, pieces, {}, memory.data()));
    PieceTrial trial;
    ASSERT_TRUE(tryPieceCandidates(encoder, {rowOf, &image}, 0, 0, kQuickCandidates, trial));
    endPngEncoder(encoder);
    EXPECT_EQ(trial.bytes[3] >= 0, c.levelOneTried) << c.what;
    uint8_t choice = 0;
    // Within the input's size: the budget is what the rows take raw, or a
    // share of it.
    ASSERT_TRUE(choosePieceCandidates(&trial, 1, static_cast<int64_t>(c.pixels->size() / c.budgetShare), &choice))
        << c.what;
    const PngCompression chosen = pieceCandidate(trial, choice);
    // -1: kestrix's own coder, its bytes alone.
    EXPECT_EQ(chosen.coder == PngCoder::kBytesAlone ? -1 : chosen.strategy, c.strategy) << c.what;
    EXPECT_EQ(chosen.filter != kFilterChosenPerRow, c.oneFilter) << c.what;
    for (int candidate = 0; candidate < kPieceCandidates; ++candidate) {
      EXPECT_EQ(roundTrip(*c.pixels, 1024, 200, 16, 0, 2, pieceCandidate(trial, candidate)), *c.pixels)
          << c.what << ", candidate " << candidate;
    }
  }
}

// The choice over the pieces, from their trials: each starts with the
// candidate estimated fastest for it (the coder's matches with one filter
// for flat ground, whose matches are long and cheap; the bytes coded alone
// for noise); while the whole is over budget, the move that saves the most
// bytes for the time it adds is made; a budget that cannot be met leaves
// each piece at its smallest candidate.
TEST(PngEncoderTest, PiecesMoveToSmallerCandidatesOnlyUntilTheBudgetIsMet) {
  // Two pieces of a megabyte: the first saves much by the coder's matches
  // (flat), the second little (noise); both save a little more at zlib's
  // level 6.
  PieceTrial flat;
  PieceTrial noisy;
  flat.filteredBytes = noisy.filteredBytes = 1'000'000;
  const int64_t flatBytes[kPieceCandidates] = {130'000, 128'000, 20'000, 30'000, 30'000,
                                               40'000,  18'000,  17'000, 60'000};
  const int64_t noisyBytes[kPieceCandidates] = {990'000, 995'000, 1'020'000, -1, -1, -1, 985'000, 980'000, 1'050'000};
  for (int c = 0; c < kPieceCandidates; ++c) {
    flat.bytes[c] = flatBytes[c];
    noisy.bytes[c] = noisyBytes[c];
  }
  const PieceTrial trials[] = {flat, noisy};
  struct Case {
    int64_t budget;
    bool met;
    uint8_t flatChoice;
    uint8_t noisyChoice;
  };
  const Case kCases[] = {
      {2'000'000, true, 3, 0},  // the fastest of each fits
      {990'000, true, 6, 0},    // the flat piece moves on twice, which costs least
      {900'000, false, 7, 7},   // out of reach: each at its smallest
  };
  for (const Case& c : kCases) {
    uint8_t choices[2] = {};
    EXPECT_EQ(choosePieceCandidates(trials, 2, c.budget, choices), c.met) << c.budget;
    EXPECT_EQ(choices[0], c.flatChoice) << c.budget;
    EXPECT_EQ(choices[1], c.noisyChoice) << c.budget;
  }
}

TEST(PngEncoderTest, ASinkThatFailsEndsTheEncoding) {
  const PngBytes noise = test::seededBytes(size_t{1024} * 700 * 4, 5);
  Image image{&noise, 1024 * 4};
  for (const int64_t failAfter : {0, 1, 2}) {
    Collected collected;
    collected.failAfter = failAfter;
    const PngImageRows rows{700, image.rowBytes, 4};
    EXPECT_EQ(encodePngImageData(rows, {rowOf, &image}, {}, {collect, &collected}), PngEncodeResult::kSinkFailed)
        << failAfter;
    EXPECT_EQ(collected.chunks, failAfter);
  }
}

}  // namespace
}  // namespace kestrix
