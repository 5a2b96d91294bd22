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

// `a` x `b`, as the console text writes a size.
std::string sizeOf(uint32_t a, uint32_t b) { return std::to_string(a) + " x " + std::to_string(b); }

void adviseCut(const std::string& name, uint32_t width, uint32_t height, const CutWords& words) {
  const uint32_t across = partsOn(width);
  const uint32_t down = partsOn(height);
  const uint32_t partX = partSide(width);
  const uint32_t partY = partSide(height);
  const bool shared = sharedOn(width) + sharedOn(height) > 0;
  // Appended a piece at a time: GCC 12 warns of overlapping copies, wrongly,
  // where a long chain of + starts with a literal.
  std::string line = "This raster is ";
  line += sizeOf(width, height);
  line += " pixels, and kestrix turns rasters of up to ";
  line += sizeOf(kMaxDimension, kMaxDimension);
  line += ". Cut it into ";
  line += std::to_string(across * down);
  line += " parts of ";
  line += sizeOf(partX, partY);
  line += shared ? ", neighbours sharing their edge," : ",";
  line +=
      " turn each, and lay the turned parts as the mode lays the whole. To the parts (numbered from 0, row by "
      "row), in ImageMagick 6, then 7:";
  say(line);
  std::string crop = words.reading;
  crop += " -crop ";
  crop += std::to_string(across);
  crop += "x";
  crop += std::to_string(down);
  crop += "+";
  crop += std::to_string(sharedOn(width));
  crop += "+";
  crop += std::to_string(sharedOn(height));
  crop += "@ +repage ";
  crop += words.writing;
  crop += quotedWord(withoutExtension(name) + "-part-%d" + words.partExtension);
  sayInBothImageMagicks(crop);
  say("Each part, the first here:");
  const std::string first = withoutExtension(name) + "-part-0";
  std::string command = "  kestrix ";
  command += quotedWord(first + words.partExtension);
  command += " ";
  command += quotedWord(first + "-turned" + words.partExtension);
  command += " MODE";
  if (words.rawBits > 0) {
    for (const int number : {static_cast<int>(partX), static_cast<int>(partY), words.rawBits}) {
      command += " ";
      command += std::to_string(number);
    }
  }
  sayCommand(command);
}

}  // namespace kestrix::inspect
