#include "inspect/cut_advice.h"

#include "inspect/console_text.h"
#include "inspect/inspect.h"
#include "raster/layout.h"

namespace kestrix::inspect {
namespace {

bool within(uint32_t side) { return side >= 1 && side <= 2 * static_cast<uint32_t>(kMaxDimension); }

// Parts on a side, and the pixels two neighbours share: one where the side
// is odd, so that both parts are of the same size.
uint32_t partsOn(uint32_t side) { return side > static_cast<uint32_t>(kMaxDimension) ? 2 : 1; }
uint32_t sharedOn(uint32_t side) { return partsOn(side) == 2 ? side % 2 : 0; }
uint32_t partSide(uint32_t side) { return (side + sharedOn(side)) / partsOn(side); }

}  // namespace

bool cutsIntoParts(uint32_t width, uint32_t height) {
  return within(width) && within(height) &&
         (width > static_cast<uint32_t>(kMaxDimension) || height > static_cast<uint32_t>(kMaxDimension));
}

void adviseCut(const std::string& name, uint32_t width, uint32_t height, const CutWords& words) {
  const uint32_t across = partsOn(width);
  const uint32_t down = partsOn(height);
  const uint32_t partX = partSide(width);
  const uint32_t partY = partSide(height);
  const bool shared = sharedOn(width) + sharedOn(height) > 0;
  say("This raster is " + std::to_string(width) + " x " + std::to_string(height) +
      " pixels, and kestrix turns rasters of up to " + std::to_string(kMaxDimension) + " x " +
      std::to_string(kMaxDimension) + ". Cut it into " + std::to_string(across * down) + " parts of " +
      std::to_string(partX) + " x " + std::to_string(partY) + (shared ? ", neighbours sharing their edge," : ",") +
      " turn each, and lay the turned parts as the mode lays the whole. To the parts (numbered from 0, row by "
      "row), in ImageMagick 6, then 7:");
  const std::string part = withoutExtension(name) + "-part-%d" + words.partExtension;
  sayInBothImageMagicks(words.reading + " -crop " + std::to_string(across) + "x" + std::to_string(down) + "+" +
                        std::to_string(sharedOn(width)) + "+" + std::to_string(sharedOn(height)) + "@ +repage " +
                        words.writing + quotedWord(part));
  say("Each part, the first here:");
  const std::string first = withoutExtension(name) + "-part-0";
  std::string command = "  kestrix " + quotedWord(first + words.partExtension) + " " +
                        quotedWord(first + "-turned" + words.partExtension) + " MODE";
  if (words.rawBits > 0) {
    command += " " + std::to_string(partX) + " " + std::to_string(partY) + " " + std::to_string(words.rawBits);
  }
  sayCommand(command);
}

}  // namespace kestrix::inspect
