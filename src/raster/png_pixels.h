// A PNG's pixels, decoded whole into memory, rows top first, each sample as
// the file stores it (16 bits big-endian), a palette image's indices as
// they are, an interlaced image's rows put together.
#pragma once

#include <cstdint>

#include "raster/png_chunks.h"

namespace kestrix {

// Bytes a pixel of the kinds kestrix turns: grey 8 and 16 bits, grey and
// alpha 8 and 16, RGB 8, RGBA 8, palette indices of 8 bits; 0 for the
// others (16-bit RGB and RGBA, grey and palettes below 8 bits).
int32_t pngBytesPerPixel(const PngHeader& header);

// Decodes the image data of a file that walkPng accepted into `pixels`,
// width x height x pngBytesPerPixel bytes, the stream's check value
// checked. An image not interlaced is inflated a row at a time by zlib and
// its filters undone here; an interlaced one is decoded by libspng, which
// reads the header, the palette, the image data and an end chunk, and no
// other chunk, so that none of those, which kestrix keeps as they are, can
// stop it.
PngFault decodePngPixels(const uint8_t* file, const PngLayout& layout, uint8_t* pixels, int64_t count);

}  // namespace kestrix
