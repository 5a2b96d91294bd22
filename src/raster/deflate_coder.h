// Deflate blocks written by kestrix's own coder, for the pieces of a PNG's
// image data: faster than zlib's levels on filtered heights, for the same
// or fewer bytes where it is chosen. Two ways: every byte coded alone
// (heights with detail down to the last bit leave few matches), or with
// matches found greedily by a table of the last place each 4 bytes were
// seen (smooth heights, flat ground, runs). Each block (64 KiB of bytes
// coded alone, 32768 symbols of matches and bytes) has its own Huffman
// codes, or is stored where those would make it larger. The blocks are
// plain deflate that any inflater reads (RFC 1951); none is the last, and
// a piece ends on a byte boundary (an empty stored block, as zlib's sync
// flush), so that pieces made apart follow each other in one stream; the
// last ends the stream.
#pragma once

#include <cstdint>

namespace kestrix {

enum class DeflateWay : uint8_t { kBytesAlone, kMatches };

// The coder's own memory, obtained once by its caller: the table of places
// and the symbols of one block.
int64_t deflateCoderBytes();

// The most bytes `count` input bytes are written as, whatever they are.
int64_t deflateBlocksBound(int64_t count);

// Writes `count` bytes from `bytes` as deflate blocks to `out` (room for
// deflateBlocksBound(count)); matches reach back into the `behind` bytes
// before `bytes` (at most 32 KiB of them are used), as if they had been
// written just before. With `last`, the blocks end the stream. Returns the
// bytes written; where `framing` is given, it gets how many of them are
// the blocks' headers and the empty block at the end, which a sample's
// estimate takes once for each block of a piece.
int64_t writeDeflateBlocks(DeflateWay way, const uint8_t* bytes, int64_t behind, int64_t count, bool last,
                           uint8_t* memory, uint8_t* out, int64_t* framing = nullptr);

}  // namespace kestrix
