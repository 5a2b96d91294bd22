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
#include "inspect/signatures.h"

#include <cstring>

#include "inspect/console_text.h"
#include "inspect/inspect.h"

namespace kestrix::inspect {
namespace {

bool startsWith(const std::vector<uint8_t>& head, const char* bytes, size_t count, size_t at = 0) {
  return head.size() >= at + count && std::memcmp(head.data() + at, bytes, count) == 0;
}

}  // namespace

const char* formatOf(const std::vector<uint8_t>& head) {
  if (startsWith(head, "\x89PNG\r\n\x1a\n", 8)) return "PNG";
  if (startsWith(head, "\xff\xd8\xff", 3)) return "JPEG";
  if (startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4)) return "TIFF";
  if (startsWith(head, "GIF87a", 6) || startsWith(head, "GIF89a", 6)) return "GIF";
  if (startsWith(head, "RIFF", 4) && startsWith(head, "WEBP", 4, 8)) return "WebP";
  if (startsWith(head, "8BPS", 4)) return "Photoshop (PSD)";
  if (startsWith(head, "DDS ", 4)) return "DirectDraw Surface (DDS)";
  if (startsWith(head, "\xabKTX 11\xbb", 8) || startsWith(head, "\xabKTX 20\xbb", 8)) return "KTX texture";
  if (startsWith(head, "\x76\x2f\x31\x01", 4)) return "OpenEXR";
  return nullptr;
}

namespace {

uint32_t bigEndian(const std::vector<uint8_t>& head, size_t at) {
  return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) | (uint32_t{head[at + 2]} << 8) | head[at + 3];
}

// A PNG as raw pixels and back with ImageMagick: stored bottom row first,
// as a .bmp or .tga is, so that mode 2 turns it clockwise as seen; grey
// heights of 8 or 16 bits as they are (16 bits low byte first, as terrain
// tools read .r16 files), colour as 8 bits a channel.
void advisePng(const std::string& name, const std::vector<uint8_t>& head) {
  if (head.size() < 26 || !startsWith(head, "IHDR", 4, 12)) {
    say("Its header is damaged: save the image again.");
    return;
  }
  const uint32_t width = bigEndian(head, 16);
  const uint32_t height = bigEndian(head, 20);
  const int depth = head[24];
  const int colour = head[25];
  const bool grey = colour == 0 || colour == 4;
  const bool alpha = colour == 4 || colour == 6;
  const int bits = grey ? (depth == 16 ? 16 : 8) : (alpha ? 32 : 24);
  const char* kind = grey ? "gray" : (alpha ? "rgba" : "rgb");
  say("Size: " + std::to_string(width) + " x " + std::to_string(height) + " pixels, " + std::to_string(depth) +
      " bits a channel, " + (grey ? "grey" : "colour") + (alpha && grey ? " and alpha (the alpha is left out)" : "") +
      (alpha && !grey ? " and alpha" : ""));
  if (width < 1 || height < 1 || width > 8192 || height > 8192) {
    say("kestrix turns rasters of 1 to 8192 pixels a side: split the raster into parts.");
    return;
  }
  const std::string depthArguments = bits == 16 ? "-depth 16 -endian LSB " : "-depth 8 ";
  // The PNG made again as the original was: ImageMagick would write 16-bit
  // heights that fit in 8 bits with 8, and colours as a palette when they
  // are few.
  const std::string pngOut = bits == 16 ? "-define png:bit-depth=16 " : (grey ? "" : (alpha ? "PNG32:" : "PNG24:"));
  const std::string raw = withoutExtension(name);
  const std::string rawName = raw + ".raw";
  const std::string turnedRaw = raw + "-turned.raw";
  const std::string turnedPng = raw + "-turned.png";
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string turnedSize = std::to_string(height) + "x" + std::to_string(width);
  say("kestrix reads no PNG. ImageMagick makes raw pixels of it, stored bottom row first as in a .bmp, so "
      "that mode 2 turns it clockwise as seen; kestrix turns them; ImageMagick makes a PNG of them again.");
  say("To raw pixels, in ImageMagick 6, then 7:");
  sayInBothImageMagicks(quotedWord(name) + " -flip " + depthArguments + kind + ":" + quotedWord(rawName));
  say("Turned:");
  sayCommand("  kestrix " + quotedWord(rawName) + " " + quotedWord(turnedRaw) + " MODE " + std::to_string(width) + " " +
             std::to_string(height) + " " + std::to_string(bits));
  say("Back to a PNG after mode 2, which makes it " + std::to_string(height) + " x " + std::to_string(width) + ":");
  sayInBothImageMagicks("-size " + turnedSize + " " + depthArguments + kind + ":" + quotedWord(turnedRaw) + " -flip " +
                        pngOut + quotedWord(turnedPng));
  say("or after the other modes:");
  sayInBothImageMagicks("-size " + size + " " + depthArguments + kind + ":" + quotedWord(turnedRaw) + " -flip " +
                        pngOut + quotedWord(turnedPng));
}

}  // namespace

void adviseOtherFormat(const std::string& name, const std::vector<uint8_t>& head) {
  const char* format = formatOf(head);
  say("Format: " + std::string(format) + ", whatever its name says");
  if (std::strcmp(format, "PNG") == 0) return advisePng(name, head);
  say("kestrix cannot turn this file correctly: it reads uncompressed .bmp and .tga files and raw pixels.");
  // Not a .tga: ImageMagick 6 writes the rows of a .tga made from another
  // format top row first under a header that says bottom row first.
  sayFix("save it as an uncompressed BMP, then run kestrix-inspect on that.",
         "IN -type TrueColor -compress None BMP3:OUT.bmp",
         "in GIMP: File > Export As, .bmp. Heights of 16 bits keep only 8 in a BMP: save those as a 16-bit PNG "
         "and run kestrix-inspect on that.",
         name);
}

}  // namespace kestrix::inspect
