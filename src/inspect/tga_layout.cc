// A TGA's layout from its 18-byte header and its last 26 bytes, as
// tga_format.h names them.
#include <cstring>
#include <string>

#include "inspect/fields.h"
#include "inspect/inspect.h"
#include "raster/tga_format.h"

namespace kestrix::inspect {
namespace {

const char* imageTypeName(uint32_t type) {
  switch (type) {
    case 0: return "no image data";
    case 1: return "colour-mapped, uncompressed";
    case 2: return "true colour, uncompressed";
    case 3: return "grey, uncompressed";
    case 9: return "colour-mapped, run-length encoded";
    case 10: return "true colour, run-length encoded";
    case 11: return "grey, run-length encoded";
    default: return "unknown";
  }
}

// A tail of any other length is taken as having no footer, which also keeps the comparison inside
// the vector. The signature is sought at the very end of the tail, behind the footer's other
// fields.
bool endsWithFooter(const std::vector<uint8_t>& tail) {
  return tail.size() == tga::kFooterLength &&
         std::memcmp(tail.data() + tga::kFooterLength - tga::kFooterSignatureLength, tga::kFooterSignature,
                     tga::kFooterSignatureLength) == 0;
}

const char* kCompressed = "the pixels are compressed (run-length encoded).";
const char* kUncompressedInGimp = "in GIMP: File > Export As, .tga, without \"RLE compression\".";

// The way to an uncompressed .tga that keeps every bit and every channel,
// with the numbers kestrix then needs: ImageMagick and GraphicsMagick keep
// the image ID and write no footer, a colour map as true colour here.
TrueLayout uncompressedWay(TrueLayout layout, const std::vector<uint8_t>& head) {
  const uint32_t imageType = head[tga::kImageTypeAt];
  const uint32_t bits = head[tga::kBitsAt];
  const std::string size =
      std::to_string(field(head, tga::kWidthAt, 2)) + " " + std::to_string(field(head, tga::kHeightAt, 2));
  // Where the pixels start once the file is saved without a colour map: an image ID of 10 bytes
  // gives 18 + 10 = 28. The colour-mapped branch below works out its own start, since its map
  // stays in the file.
  const std::string header = std::to_string(tga::kHeaderLength + head[tga::kIdLengthAt]);
  // This case must come before the general one at the end, whose ImageMagick line would lose the
  // alpha. It leaves fixedNumbers unset, because the numbers are to come from inspecting the new
  // file.
  if (imageType == tga::kGreyRle && bits == 16) {
    return cannot(layout, "the pixels are compressed (run-length encoded), grey and alpha.",
                  "ImageMagick 6 keeps only the grey of it, and GraphicsMagick cannot read it. Save it again in "
                  "GIMP (File > Export As, .tga, without \"RLE compression\"), which keeps both, 16 bits a "
                  "pixel, and run kestrix-inspect on that.");
  }
  if (imageType == tga::kTrueColourRle && (bits == 15 || bits == 16)) {
    layout = cannot(layout, kCompressed,
                    "save it as an uncompressed TGA of 24 bits a pixel, which keeps all 5 bits of each channel "
                    "(ImageMagick 6 writes these cut short).",
                    "IN -compress None OUT.tga");
    layout.fixWithGraphicsMagick = true;
    // The numbers stand in the order width, height, bits a pixel, bytes before the pixels, bytes
    // after them. A 640 x 480 picture without an image ID gives "640 480 24 18 0"; the depth is
    // that of the new file, not the 15 or 16 bits of this one.
    layout.fixedNumbers = size + " 24 " + header + " 0";
    return layout;
  }
  // A colour map of 32-bit entries holds an alpha, which the true-colour
  // line below would drop; no line here is known to keep it.
  if (imageType == tga::kColourMappedRle && head[tga::kColourMapEntryBitsAt] == 32) {
    return cannot(layout, "the pixels are compressed (run-length encoded), and the colour map holds an alpha.",
                  "save it again in GIMP (File > Export As, .tga, without \"RLE compression\"), which keeps the "
                  "alpha, and run kestrix-inspect on that.");
  }
  // Saved uncompressed it stays colour-mapped: the same map and every
  // index, before which the header then holds the map.
  if (imageType == tga::kColourMappedRle) {
    layout = cannot(layout, kCompressed, "save it as an uncompressed TGA, which keeps the colour map and every index.",
                    "IN -compress None OUT.tga", kUncompressedInGimp);
    // Each entry takes whole bytes, so its bits are rounded up: 15 bits make (15 + 7) / 8 = 2
    // bytes. A map of 256 entries of 24 bits is 768 bytes, and without an image ID the pixels then
    // start at 18 + 768 = 786.
    const uint32_t mapBytes = field(head, tga::kColourMapLengthAt, 2) * ((head[tga::kColourMapEntryBitsAt] + 7) / 8);
    layout.fixedNumbers = size + " " + std::to_string(bits) + " " +
                          std::to_string(tga::kHeaderLength + head[tga::kIdLengthAt] + mapBytes) + " 0";
    return layout;
  }
  layout =
      cannot(layout, kCompressed, "save it as an uncompressed TGA.", "IN -compress None OUT.tga", kUncompressedInGimp);
  layout.fixedNumbers = size + " " + std::to_string(bits) + " " + header + " 0";
  return layout;
}

}  // namespace

TrueLayout readTgaLayout(const std::vector<uint8_t>& head, const std::vector<uint8_t>& tail, int64_t fileLength) {
  TrueLayout layout;
  // Every fixed index into the header below, and in uncompressedWay, relies on this check.
  if (head.size() < static_cast<size_t>(tga::kHeaderLength)) {
    return cannot(layout, "the file is too short for a TGA header.", "save the image again as a .tga.");
  }
  const uint32_t idLength = head[tga::kIdLengthAt];
  const uint32_t mapType = head[tga::kColourMapTypeAt];
  const uint32_t imageType = head[tga::kImageTypeAt];
  const uint32_t mapLength = field(head, tga::kColourMapLengthAt, 2);
  const uint32_t mapEntryBits = head[tga::kColourMapEntryBitsAt];
  const auto width = static_cast<int32_t>(field(head, tga::kWidthAt, 2));
  const auto height = static_cast<int32_t>(field(head, tga::kHeightAt, 2));
  const auto bits = static_cast<int32_t>(head[tga::kBitsAt]);
  const uint32_t descriptor = head[tga::kDescriptorAt];
  // Only type 1 has a map to skip. The other types count as 0 bytes here, and those above 1 are
  // refused further down, before this number is used to find the pixels.
  const int64_t mapBytes = mapType == 1 ? static_cast<int64_t>(mapLength) * ((mapEntryBits + 7) / 8) : 0;
  const bool footer = endsWithFooter(tail);

  // The findings are gathered before the checks that follow, so that the layout handed to each
  // later refusal already describes the file.
  layout.findings.push_back("Format: TGA, image type " + std::to_string(imageType) + " (" + imageTypeName(imageType) +
                            ")");
  layout.findings.push_back("Size: " + std::to_string(width) + " x " + std::to_string(height) + " pixels, " +
                            std::to_string(bits) + " bits per pixel");
  // Bit 0x20 of the descriptor puts the first row at the top, and bit 0x10 the first pixel at the
  // right: 0x28 reads as top left, 0x00 as bottom left.
  layout.findings.push_back(std::string("Origin: ") + ((descriptor & 0x20) != 0 ? "top" : "bottom") + " " +
                            ((descriptor & 0x10) != 0 ? "right" : "left") + " (rows stored " +
                            ((descriptor & 0x20) != 0 ? "top" : "bottom") + " row first)");
  layout.findings.push_back("Image ID: " + std::to_string(idLength) + " bytes; colour map: " +
                            (mapType == 1 ? std::to_string(mapLength) + " entries of " + std::to_string(mapEntryBits) +
                                                " bits, " + std::to_string(mapBytes) + " bytes"
                                          : std::string("none")));
  layout.findings.push_back(std::string("TGA 2.0 footer: ") + (footer ? "yes" : "no"));

  // Run-length data has no fixed number of bytes a pixel, so the length check below could not be
  // made on it.
  if (tga::isRunLengthEncoded(imageType)) return uncompressedWay(layout, head);
  if (imageType != tga::kColourMapped && imageType != tga::kTrueColour && imageType != tga::kGrey) {
    return cannot(layout, "the image type is not one of the uncompressed kinds (1, 2, 3).",
                  "save it again as an uncompressed TGA.");
  }
  if (mapType > 1) return cannot(layout, "the colour map type is damaged.", "save the image again as a .tga.");
  // 15-bit pixels are stored in two bytes each, which kestrix moves as 16.
  const int32_t storedBits = bits == 15 ? 16 : bits;
  if (!isAcceptedBitsPerPixel(storedBits)) {
    return cannot(layout,
                  "kestrix moves pixels of " + acceptedDepthsText() + " bits; these have " + std::to_string(bits) + ".",
                  "save it with " + acceptedDepthsText() + " bits per pixel.");
  }
  // Both come from unsigned fields of two bytes, so 0 is the value caught here.
  if (width < 1 || height < 1) return cannot(layout, "the header gives no pixels.", "save the image again.");
  if (width > kMaxDimension || height > kMaxDimension)
    return cannot(layout, sizeLimitReason(), "split the raster into parts.");
  // The image ID and then the colour map lie between header and pixels. A map is skipped whenever
  // the header has one, for true colour and grey images too.
  const int64_t header = tga::kHeaderLength + idLength + mapBytes;
  const int64_t pixelEnd = header + static_cast<int64_t>(width) * height * (storedBits / 8);
  // Only a file that is too short is refused; anything beyond the pixels becomes the trailer. For
  // 640 x 480 at 24 bits with no ID or map, the pixels end at 18 + 921600 = 921618, and a file of
  // 921644 bytes has a trailer of 26.
  if (pixelEnd > fileLength) {
    return cannot(layout, "the file ends before the pixels that its header describes.", "save the image again.");
  }
  // Set only once every check has passed; no earlier return sets it.
  layout.turnable = true;
  layout.width = width;
  layout.height = height;
  // The stored depth, so 16 for a file whose findings say 15 bits per pixel.
  layout.bitsPerPixel = storedBits;
  layout.headerLength = header;
  layout.trailerLength = fileLength - pixelEnd;
  layout.findings.push_back("Pixels: from byte " + std::to_string(header) + "; after them " +
                            std::to_string(layout.trailerLength) + " bytes");
  return layout;
}

}  // namespace kestrix::inspect
