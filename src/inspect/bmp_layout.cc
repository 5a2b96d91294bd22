// A BMP's layout from its file header and info header, of every version,
// as bmp_format.h names their fields; an OS/2 1.x info header (12 bytes)
// keeps width, height, planes and bits per pixel in 2 bytes each from byte
// 18 on, where Windows headers have them in 4.
#include <string>

#include "inspect/fields.h"
#include "inspect/inspect.h"
#include "raster/bmp_format.h"

namespace kestrix::inspect {
namespace {

// A code that is not listed gets a name rather than an error, since the finding is added before
// the compression is judged. The same text is later put in brackets in the reason for refusing a
// compressed file, so it has to read well in both places.
const char* compressionName(uint32_t compression) {
  switch (compression) {
    case 0: return "none";
    case 1: return "RLE8";
    case 2: return "RLE4";
    case 3: return "bit fields (uncompressed)";
    case 4: return "JPEG";
    case 5: return "PNG";
    case 6: return "bit fields with alpha (uncompressed)";
    default: return "unknown";
  }
}

// The size of the info header is what tells its kind. This only names it: a size that is "unknown"
// here but not below bmp::kWindows3InfoSize is still read on as a Windows header.
const char* headerName(uint32_t size) {
  switch (size) {
    case 12: return "OS/2 1.x";
    case 16:
    case 64: return "OS/2 2.x";
    case 40: return "Windows 3 (BITMAPINFOHEADER)";
    case 52:
    case 56: return "Windows 3 with bit masks";
    case 108: return "version 4 (BITMAPV4HEADER)";
    case 124: return "version 5 (BITMAPV5HEADER)";
    default: return "unknown";
  }
}

const char* kSaveUncompressed = "save it as an uncompressed BMP.";
// IN as a word of its own and OUT within a word are the marks that imageMagickArguments replaces
// with file names, so they must keep this form.
const char* kUncompressedArguments = "IN -compress None OUT.bmp";
const char* kUncompressedInGimp = "in GIMP: File > Export As, .bmp, without \"Run-Length Encoded\".";

}  // namespace

// Findings are added as the fields are read, ahead of most checks, so that a file refused late has
// already been described. The checks run from the general to the particular, and each relies on
// those before it; `turnable` and the measures are set only once all of them have passed.
TrueLayout readBmpLayout(const std::vector<uint8_t>& head, int64_t fileLength) {
  TrueLayout layout;
  // The length is tested first, so that head[0] and head[1] exist. The two fields read next end at
  // byte 18, within these 30.
  if (head.size() < 30 || head[0] != 'B' || head[1] != 'M') {
    return cannot(layout, "the file is not a BMP: it does not start with \"BM\" and a header.",
                  "if it is raw pixels, rename it without .bmp and give x y bpp.");
  }
  const uint32_t pixelStart = field(head, bmp::kPixelOffsetAt, 4);
  const uint32_t infoSize = field(head, bmp::kInfoHeaderAt, 4);
  layout.findings.push_back("Format: BMP, info header of " + std::to_string(infoSize) + " bytes, " +
                            headerName(infoSize));
  // This has to come before the size check below: headers of 12 and 16 bytes would be called
  // damaged there, and one of 64 bytes would pass and be read as a Windows header.
  if (infoSize == 12 || infoSize == 16 || infoSize == 64) {
    return cannot(layout, "an OS/2 BMP: its width and height are stored where kestrix does not read them.",
                  "save it as a Windows BMP.", "IN -compress None BMP3:OUT.bmp", "in GIMP: File > Export As, .bmp.");
  }
  // The second condition covers the field reads that follow, which reach beyond the 30 bytes
  // checked so far.
  if (infoSize < bmp::kWindows3InfoSize || head.size() < bmp::kHeaderLength) {
    return cannot(layout, "the info header is damaged or of an unknown kind.", "save it again as a Windows BMP.");
  }
  // Width and height are signed in the file: stored bytes FF FF FF FF become -1, which the check
  // for no pixels refuses as a width and which means one row, top first, as a height.
  const auto width = static_cast<int32_t>(field(head, bmp::kWidthAt, 4));
  const auto storedHeight = static_cast<int32_t>(field(head, bmp::kHeightAt, 4));
  const auto bits = static_cast<int32_t>(field(head, bmp::kBitsAt, 2));
  const uint32_t compression = field(head, bmp::kCompressionAt, 4);
  const uint32_t coloursUsed = field(head, bmp::kColoursUsedAt, 4);
  const bool topDown = storedHeight < 0;
  // Widened before the sign is changed, as the lowest 32-bit height, -2147483648, has no positive
  // counterpart in 32 bits.
  const int64_t rows = topDown ? -static_cast<int64_t>(storedHeight) : storedHeight;
  layout.findings.push_back("Size: " + std::to_string(width) + " x " + std::to_string(rows) + " pixels, " +
                            std::to_string(bits) + " bits per pixel");
  layout.findings.push_back(std::string("Rows: stored ") +
                            (topDown ? "top row first (negative height)" : "bottom row first"));
  layout.findings.push_back(std::string("Compression: ") + compressionName(compression));
  if (bits <= 8) {
    // A count of zero stands for the full table of that depth, so 8 bits give 1 << 8 = 256
    // entries. The shift stays small because this branch has at most 8 bits.
    const uint32_t colours = coloursUsed != 0 ? coloursUsed : 1u << bits;
    layout.findings.push_back("Colour table: " + std::to_string(colours) + " entries");
  }
  layout.findings.push_back("Pixels start at byte " + std::to_string(pixelStart));

  // Known kinds of compression are refused here by name, and codes above bmp::kPng fall through to
  // the next check. Both come before the check of the depth, so a compressed file is told about
  // its compression first.
  if (!bmp::holdsPlainPixels(compression) && compression <= bmp::kPng) {
    const std::string reason = std::string("the pixels are compressed (") + compressionName(compression) + ").";
    // Four bits a pixel uncompressed are still none that kestrix moves.
    if (compression == bmp::kRle4) {
      return cannot(layout, reason, "save it as an uncompressed BMP of 24 bits a pixel.",
                    "IN -type TrueColor -compress None BMP3:OUT.bmp", kUncompressedInGimp);
    }
    // ImageMagick refuses a file whose bfSize is not its length, as
    // FreeImage writes them; GraphicsMagick reads it.
    if (field(head, bmp::kFileSizeAt, 4) != static_cast<uint64_t>(fileLength)) {
      layout = cannot(layout, reason,
                      "save it as an uncompressed BMP (ImageMagick refuses this one: its header gives another "
                      "length than the file's).",
                      kUncompressedArguments, kUncompressedInGimp);
      // Set after the assignment above, which replaces the whole layout.
      layout.fixWithGraphicsMagick = true;
      return layout;
    }
    return cannot(layout, reason, kSaveUncompressed, kUncompressedArguments, kUncompressedInGimp);
  }
  if (!bmp::holdsPlainPixels(compression)) {
    return cannot(layout, "the compression is of an unknown kind.", kSaveUncompressed, kUncompressedArguments,
                  kUncompressedInGimp);
  }
  if (!isAcceptedBitsPerPixel(bits)) {
    return cannot(layout,
                  "kestrix moves pixels of " + acceptedDepthsText() + " bits; these have " + std::to_string(bits) + ".",
                  "save it with 24 bits per pixel.", "IN -type TrueColor -compress None BMP3:OUT.bmp",
                  "in GIMP: Image > Mode > RGB, then File > Export As, .bmp.");
  }
  // `rows` has lost its sign by now, so only zero fails here, while a width can also be negative.
  if (width < 1 || rows < 1) return cannot(layout, "the header gives no pixels.", "save the image again.");
  if (width > kMaxDimension || rows > kMaxDimension) {
    return cannot(layout, sizeLimitReason(), "split the raster into parts.");
  }
  // Computed in 64 bits. The division drops any bits beyond whole bytes, so the depth must have
  // been accepted before this.
  const int64_t rowLength = static_cast<int64_t>(width) * (bits / 8);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3) / 4
  // * 4 gives 16.
  const int64_t stride = (rowLength + 3) / 4 * 4;
  if (stride != rowLength) {
    layout.findings.push_back("Row padding: each row of " + std::to_string(rowLength) + " bytes is stored in " +
                              std::to_string(stride));
  }
  const int64_t pixelEnd = static_cast<int64_t>(pixelStart) + stride * rows;
  // 54 is the 14 bytes of the file header and the 40 of the smallest Windows info header. Pixels
  // that end exactly at the file's end are accepted, and the trailer length below cannot be
  // negative.
  if (pixelStart < 54 || pixelEnd > fileLength) {
    return cannot(layout, "the file ends before the pixels that its header describes.", "save the image again.");
  }
  layout.turnable = true;
  layout.width = width;
  layout.height = static_cast<int32_t>(rows);
  layout.bitsPerPixel = bits;
  // Everything before the pixels counts as header, a colour table or a gap included. With pixels
  // from byte 54, three rows of 16 bytes and a file of 110 bytes, the pixels end at 102 and the
  // trailer has 8.
  layout.headerLength = pixelStart;
  layout.trailerLength = fileLength - pixelEnd;
  layout.findings.push_back("After the pixels: " + std::to_string(layout.trailerLength) + " bytes" +
                            (layout.trailerLength > 0 ? " (such as a colour profile)" : ""));
  return layout;
}

}  // namespace kestrix::inspect
