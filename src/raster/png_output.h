// The chunks of a turned PNG other than its image data, from the input's:
// the header, with width and height exchanged by a quarter turn, and no
// interlacing, as the rows are written; the
// palette, and the ancillary chunks that hold of the picture whatever
// place each pixel takes (transparency, gamma, chromaticities, colour
// space and profile, significant bits, background, text, time) kept where
// they stood, byte for byte; the physical size with its two densities
// exchanged by a quarter turn; any other ancillary chunk kept where it is
// safe to copy into a file whose pixels changed, and dropped where it is
// not, as PNG asks of an editor; and the end chunk, with whatever bytes
// followed it.
#pragma once

#include <cstdint>

#include "raster/png_chunks.h"
#include "raster/png_encoder.h"

namespace kestrix {

// The signature, then every chunk the output has before its image data.
bool putPngChunksBefore(const uint8_t* file, const PngLayout& layout, bool exchangeSides, const PngSink& sink);
// Every chunk the output has after its image data, to the end of the file.
bool putPngChunksAfter(const uint8_t* file, int64_t length, const PngLayout& layout, bool exchangeSides,
                       const PngSink& sink);

}  // namespace kestrix
