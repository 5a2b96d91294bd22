// What the pixels of a file of another format are, read from its header
// as far as that takes: their size, channels and depth, so that the way
// through keeps every bit and every channel of them.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/file_formats.h"

namespace kestrix::inspect {

struct PixelKind {
  bool known = false;  // the header said all of the below
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;        // 1 grey, 2 grey and alpha, 3 colour, 4 colour and alpha
  int bitsPerChannel = 0;  // 1 to 32
  bool floating = false;   // floating-point samples (half or single)
  bool palette = false;    // indices into a palette of colours (channels then 3, or 4 with alpha)
  // A PNG of grey or indices whose transparency chunk makes one grey level
  // or some entries of the palette transparent, where its file was read.
  bool transparency = false;
};

// The header of a PNG, TIFF, PSD, PNM (P1 to P7) or OpenEXR file, read
// from `head` (the file's first bytes) and, for a TIFF's directory, from
// the open file `fd` of `length` bytes; a kind not known for the others.
PixelKind pixelKindOf(FileFormat format, const std::vector<uint8_t>& head, int fd, int64_t length);

}  // namespace kestrix::inspect
