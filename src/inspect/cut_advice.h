// A raster past kestrix's limit of kMaxDimension pixels a side, but within
// twice it: its size and the limit said, and the way to cut it into parts
// that kestrix turns.
#pragma once

#include <cstdint>
#include <string>

namespace kestrix::inspect {

// Whether a side past the limit is one that two parts cover.
bool cutsIntoParts(uint32_t width, uint32_t height);

// The words of ImageMagick that read the raster and that write a part of
// the same kind, and what kestrix needs to read a part.
struct CutWords {
  std::string reading;        // before -crop: the name, or raw pixels' size and kind
  std::string writing;        // after +repage, before the part's name
  std::string partExtension;  // the parts' own, with its dot
  int rawBits = 0;            // raw parts: their bits per pixel, given after their size; else 0
};

// The size and the limit, then ImageMagick's line that cuts the raster into
// two parts on each side past the limit (sharing the middle row or column
// where that side is odd, as the 2^n + 1 pixels of a terrain do), and
// kestrix's line for the first part.
void adviseCut(const std::string& name, uint32_t width, uint32_t height, const CutWords& words);

}  // namespace kestrix::inspect
