// The signatures, at the start of the file:
//   PNG      89 50 4E 47 0D 0A 1A 0A, then the IHDR chunk:
//              offset 16: width, 20: height (4 bytes each, big-endian),
//              24: bit depth, 25: colour type (0 grey, 2 RGB, 3 palette,
//              4 grey and alpha, 6 RGB and alpha)
//   JPEG     FF D8 FF
//   TIFF     "II*\0" or "MM\0*"
//   GIF      "GIF87a" or "GIF89a"
//   WebP     "RIFF", 4 bytes of length, "WEBP"
//   PSD      "8BPS"
//   DDS      "DDS "
//   KTX      AB "KTX 11" BB or AB "KTX 20" BB
//   OpenEXR  76 2F 31 01
//   PNM      "P1" to "P7", then white space
#include "inspect/signatures.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "inspect/console_text.h"
#include "inspect/cut_advice.h"
#include "inspect/inspect.h"
#include "inspect/pixel_kinds.h"
#include "platform/platform.h"
#include "raster/layout.h"
#include "raster/png_chunks.h"
#include "raster/png_format.h"
#include "raster/png_pixels.h"

namespace kestrix::inspect {
namespace {

bool startsWith(const std::vector<uint8_t>& head, const char* bytes, size_t count, size_t at = 0) {
  return head.size() >= at + count && std::memcmp(head.data() + at, bytes, count) == 0;
}

}  // namespace

FileFormat formatOf(const std::vector<uint8_t>& head) {
  if (startsWith(head, "\x89PNG\r\n\x1a\n", 8)) return FileFormat::kPng;
  if (startsWith(head, "\xff\xd8\xff", 3)) return FileFormat::kJpeg;
  if (startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4)) return FileFormat::kTiff;
  if (startsWith(head, "GIF87a", 6) || startsWith(head, "GIF89a", 6)) return FileFormat::kGif;
  if (startsWith(head, "RIFF", 4) && startsWith(head, "WEBP", 4, 8)) return FileFormat::kWebP;
  if (startsWith(head, "8BPS", 4)) return FileFormat::kPsd;
  if (startsWith(head, "DDS ", 4)) return FileFormat::kDds;
  if (startsWith(head, "\xabKTX 11\xbb", 8) || startsWith(head, "\xabKTX 20\xbb", 8)) return FileFormat::kKtx;
  if (startsWith(head, "\x76\x2f\x31\x01", 4)) return FileFormat::kOpenExr;
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
      std::strchr(" \t\r\n", head[2]) != nullptr && head[2] != 0) {
    return FileFormat::kPnm;
  }
  return FileFormat::kNone;
}

namespace {

std::string sizeText(uint32_t width, uint32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string extensionOf(const std::string& name) {
  const std::string stem = withoutExtension(name);
  return stem.size() < name.size() ? name.substr(stem.size()) : "";
}

// The raw pixels that ImageMagick writes of a kind: its name for them, the
// depth of a channel, and the bits of a pixel.
struct RawKind {
  const char* name = "gray";
  int depth = 8;
  int bits = 8;
};

RawKind rawKindOf(const PixelKind& kind) {
  RawKind raw;
  raw.depth = kind.bitsPerChannel == 16 && !kind.palette ? 16 : 8;
  // A transparency chunk's alpha as a channel of its own.
  const int channels = (kind.palette ? 3 : kind.channels) + (kind.transparency ? 1 : 0);
  static const char* const kNames[] = {"gray", "graya", "rgb", "rgba"};
  raw.name = kNames[channels - 1];
  raw.bits = channels * raw.depth;
  return raw;
}

// What the raw way keeps of pixels of `kind`: every bit and channel, but
// of indices and of grey below 8 bits, which ImageMagick makes again as
// 8-bit colour or grey (a transparency chunk's alpha kept as alpha, or as
// the 8-bit grey level's): what is lost then, and what keeps it.
std::string whatTheRawWayKeeps(const PixelKind& kind) {
  const std::string depth = std::to_string(kind.bitsPerChannel);
  if (kind.palette) {
    return std::string("Every colour") + (kind.transparency ? " and its transparency" : "") +
           " is kept, but not the palette, its indices or the depth: the PNG made again is of 8-bit colour" +
           (kind.transparency ? " and alpha" : "") +
           ". PIL (Python's imaging library) keeps them all: saved with bits=8, it is an 8-bit palette PNG that "
           "kestrix turns itself, every index kept, and the turned one saved with bits=" +
           depth + " is of " + depth + " bits again.";
  }
  if (kind.bitsPerChannel < 8) {
    return std::string("Every grey level") + (kind.transparency ? " and its transparency" : "") +
           " is kept, but not the depth: the PNG made again has 8 bits a channel.";
  }
  return "Every bit and every channel is kept.";
}

// The picture as ImageMagick's raw pixels, stored bottom row first as in a
// .bmp, so that mode 2 turns it clockwise as seen; heights of 16 bits low
// byte first, as terrain tools read .r16 files; turned by kestrix; and
// made again as a file of the kind it was: a PNG of the same depth and
// channels (ImageMagick would write 16-bit heights that fit in 8 bits with
// 8, and colours as a palette when they are few), a TIFF or PNM as such,
// any other as a PNG.
void adviseRawWay(const std::string& name, FileFormat format, const PixelKind& kind) {
  const RawKind raw = rawKindOf(kind);
  const bool toPng = format != FileFormat::kTiff && format != FileFormat::kPnm;
  const std::string back = toPng ? "PNG" : formatName(format);
  std::string written;
  if (toPng) {
    written = raw.depth == 16 ? "-define png:bit-depth=16 "
                              : (raw.bits == 24   ? "PNG24:"
                                 : raw.bits == 32 ? "PNG32:"
                                                  : "");
  }
  const std::string depthArguments = raw.depth == 16 ? "-depth 16 -endian LSB " : "-depth 8 ";
  const std::string stem = withoutExtension(name);
  const std::string rawName = stem + ".raw";
  const std::string turnedRaw = stem + "-turned.raw";
  const std::string turned = stem + "-turned" + (toPng ? std::string(".png") : extensionOf(name));
  const std::string reads = format == FileFormat::kPng ? "kestrix turns no PNG of this kind"
                                                       : std::string("kestrix reads no ") + formatName(format);
  say(reads +
      ". ImageMagick makes raw pixels of it, stored bottom row first as in "
      "a .bmp, so that mode 2 turns it clockwise as seen; kestrix turns them; ImageMagick makes a " +
      back + " of them again. " + whatTheRawWayKeeps(kind));
  say("To raw pixels, in ImageMagick 6, then 7:");
  sayInBothImageMagicks(quotedWord(name) + " -flip " + depthArguments + raw.name + ":" + quotedWord(rawName));
  say("Turned:");
  sayCommand("  kestrix " + quotedWord(rawName) + " " + quotedWord(turnedRaw) + " MODE " + std::to_string(kind.width) +
             " " + std::to_string(kind.height) + " " + std::to_string(raw.bits));
  say("Back to a " + back + " after mode 2, which makes it " + std::to_string(kind.height) + " x " +
      std::to_string(kind.width) + ":");
  sayInBothImageMagicks("-size " + sizeText(kind.height, kind.width) + " " + depthArguments + raw.name + ":" +
                        quotedWord(turnedRaw) + " -flip " + written + quotedWord(turned));
  say("or after the other modes:");
  sayInBothImageMagicks("-size " + sizeText(kind.width, kind.height) + " " + depthArguments + raw.name + ":" +
                        quotedWord(turnedRaw) + " -flip " + written + quotedWord(turned));
}

// ImageMagick's words that write a PNG of the kind of `kind`, which it
// would otherwise write at a smaller depth or as a palette where the
// pixels allow.
std::string pngKindWords(const PixelKind& kind) {
  const std::string depth = "-define png:bit-depth=" + std::to_string(kind.bitsPerChannel);
  if (kind.palette) return depth + " -define png:color-type=3 -define png:preserve-colormap=true ";
  static const char* const kColourTypes[] = {"0", "4", "2", "6"};
  return depth + " -define png:color-type=" + kColourTypes[kind.channels - 1] + " ";
}

// Pixels of more than 32 bits: ImageMagick turns them itself.
void adviseImageMagickTurns(const std::string& name, const PixelKind& kind) {
  const int bits = kind.channels * kind.bitsPerChannel;
  say("kestrix cannot turn this file correctly: it moves pixels of up to 32 bits, and these have " +
      std::to_string(bits) + " (" + std::to_string(kind.bitsPerChannel) + " bits a channel).");
  const std::string turned = quotedWord(withoutExtension(name) + "-turned" + extensionOf(name));
  say("ImageMagick turns them by itself and keeps every bit. In ImageMagick 6, then 7, as mode 2 (a quarter "
      "turn clockwise as seen):");
  sayInBothImageMagicks(quotedWord(name) + " -rotate 90 " + turned);
  say("as mode 1:");
  sayInBothImageMagicks(quotedWord(name) + " -rotate 180 " + turned);
  say("as mode 7:");
  sayInBothImageMagicks(quotedWord(name) + " -flip " + turned);
}

void adviseFloatingPoint(const std::string& name, const PixelKind& kind) {
  say("kestrix cannot turn this file correctly: its samples are floating-point numbers, which no ImageMagick 6 or "
      "7 line keeps as they are (ImageMagick, as it is commonly built, keeps 16 bits a channel of them).");
  if (kind.channels == 1 && kind.bitsPerChannel == 32) {
    const std::string r32 = withoutExtension(name) + ".r32";
    say("Fix: save the heights from the program that made them as raw 32-bit floats (.r32), then:");
    sayCommand("kestrix " + quotedWord(r32) + " OUT MODE " + std::to_string(kind.width) + " " +
               std::to_string(kind.height) + " 32");
    return;
  }
  say("Fix: save each channel from the program that made it as raw 32-bit floats (.r32), and turn each with "
      "x y 32.");
}

void adviseBmpWay(const std::string& name, const PixelKind& kind) {
  say("kestrix cannot turn this file correctly: it reads uncompressed .bmp and .tga files and raw pixels.");
  // Not a .tga: ImageMagick 6 writes the rows of a .tga made from another
  // format top row first under a header that says bottom row first.
  if (kind.known) {
    sayFix("save it as an uncompressed BMP, which keeps every bit of it; kestrix reads that by its name.",
           "IN -type TrueColor -compress None BMP3:OUT.bmp", "in GIMP: File > Export As, .bmp.", name);
    return;
  }
  sayFix("save it as an uncompressed BMP, then run kestrix-inspect on that.",
         "IN -type TrueColor -compress None BMP3:OUT.bmp",
         "in GIMP: File > Export As, .bmp. Heights of 16 bits keep only 8 in a BMP: save those as a 16-bit PNG "
         "and run kestrix-inspect on that.",
         name);
}

std::string describe(const PixelKind& kind) {
  static const char* const kChannels[] = {"grey", "grey and alpha", "colour", "colour and alpha"};
  const std::string size = "Size: " + std::to_string(kind.width) + " x " + std::to_string(kind.height) + " pixels, ";
  if (kind.palette) return size + std::to_string(kind.bitsPerChannel) + "-bit indices into a palette of colours";
  return size + std::to_string(kind.bitsPerChannel) + " bits a channel" + (kind.floating ? " (floating point)" : "") +
         ", " + kChannels[kind.channels - 1];
}

}  // namespace

bool isTurnablePng(const std::vector<uint8_t>& head) {
  if (formatOf(head) != FileFormat::kPng) return false;
  const PixelKind kind = pixelKindOf(FileFormat::kPng, head, -1, 0);
  if (!kind.known) return false;
  PngHeader header;
  header.bitDepth = head[png::kHeaderDataAt + png::kBitDepthAt];
  header.colourType = head[png::kHeaderDataAt + png::kColourTypeAt];
  return pngBytesPerPixel(header) != 0 && kind.width >= 1 && kind.height >= 1 && kind.width <= kMaxDimension &&
         kind.height <= kMaxDimension;
}

namespace {

// What walkPng and readPngRows find wrong with the file's bytes; a row
// of the image at a time is all the memory the check takes.
const char* damageOf(const uint8_t* file, int64_t length, int& errorNumber) {
  PngLayout layout;
  PngFault fault = walkPng(file, length, layout);
  if (fault == PngFault::kNone) {
    auto* rows = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pngRowReaderBytes(layout))));
    if (rows == nullptr) {
      errorNumber = ENOMEM;
      return nullptr;
    }
    fault = readPngRows(file, layout, nullptr, 0, rows);
    std::free(rows);
  }
  return fault == PngFault::kNone ? nullptr : pngFaultText(fault);
}

}  // namespace

const char* pngDamage(int fd, int64_t length, int& errorNumber) {
  errorNumber = 0;
  // Mapped, the file's pages are the page cache's; read whole only where
  // the system will not map it.
  MappedFile mapped;
  if (length > 0 && mapFile(fd, 0, length, mapped)) {
    const char* damage = damageOf(mapped.bytes, length, errorNumber);
    const bool lost = mappedPagesLost();
    unmapFile(mapped);
    if (lost) errorNumber = EIO;
    return errorNumber != 0 ? nullptr : damage;
  }
  auto* file = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max<int64_t>(length, 1))));
  if (file == nullptr) {
    errorNumber = ENOMEM;
    return nullptr;
  }
  const char* damage = nullptr;
  if (readAt(fd, file, length, 0) != length) {
    errorNumber = errno != 0 ? errno : EIO;
  } else {
    damage = damageOf(file, length, errorNumber);
  }
  std::free(file);
  return damage;
}

void adviseDamagedPng(const std::vector<uint8_t>& head, const char* damage) {
  say("Format: PNG, whatever its name says");
  say(describe(pixelKindOf(FileFormat::kPng, head, -1, 0)));
  say(std::string("kestrix cannot turn this file correctly: it is damaged. ") + damage);
  say("Fix: get the file again, or save the image again from the program that made it.");
}

void adviseTurnablePng(const std::string& name, const std::vector<uint8_t>& head) {
  say("Format: PNG, whatever its name says");
  say(describe(pixelKindOf(FileFormat::kPng, head, -1, 0)));
  say("kestrix turns this PNG itself, every value kept; only the compression is made again:");
  sayCommand("kestrix " + quotedWord(name) + " OUT MODE");
}

void adviseOtherFormat(const std::string& name, const std::vector<uint8_t>& head, int fd, int64_t length) {
  const FileFormat format = formatOf(head);
  say("Format: " + std::string(formatName(format)) + ", whatever its name says");
  const PixelKind kind = pixelKindOf(format, head, fd, length);
  if (!kind.known) {
    if (format == FileFormat::kPng) return say("Its header is damaged: save the image again.");
    return adviseBmpWay(name, kind);
  }
  say(describe(kind));
  if (format == FileFormat::kPng && cutsIntoParts(kind.width, kind.height)) {
    return adviseCut(name, kind.width, kind.height, {quotedWord(name), pngKindWords(kind), ".png", 0});
  }
  if (kind.width < 1 || kind.height < 1 || kind.width > kMaxDimension || kind.height > kMaxDimension) {
    return say("kestrix turns rasters of 1 to " + std::to_string(kMaxDimension) +
               " pixels a side: split the raster into parts.");
  }
  if (kind.floating) return adviseFloatingPoint(name, kind);
  if (kind.bitsPerChannel > 16 || (kind.bitsPerChannel == 16 && kind.channels >= 3 && !kind.palette)) {
    return adviseImageMagickTurns(name, kind);
  }
  // What a BMP cannot hold as it is: 16-bit heights and an alpha beside
  // grey; colour and alpha, which a BMP3 drops. A PNG goes this way always.
  const bool rawWay = format == FileFormat::kPng || kind.channels == 2 || kind.channels == 4 ||
                      (kind.channels == 1 && kind.bitsPerChannel == 16);
  if (rawWay) return adviseRawWay(name, format, kind);
  adviseBmpWay(name, kind);
}

}  // namespace kestrix::inspect
