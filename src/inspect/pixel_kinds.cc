// The headers read here, as far as the kind of pixel goes:
//   PNG   IHDR at 16: width, height (4 bytes each, big-endian), bit depth,
//         colour type (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA)
//   TIFF  "II*\0" or "MM\0*", the first directory's offset at 4; each entry
//         12 bytes: tag, type, count, value or offset. Tags: 256 width, 257
//         height, 258 bits per sample, 262 photometric (3 palette), 277
//         samples per pixel, 339 sample format (3 floating point)
//   PSD   "8BPS", at 12 channels (2 bytes), 14 height, 18 width (4 each),
//         22 depth (2), 24 colour mode (1 grey, 2 indexed, 3 RGB), big-endian
//   PNM   "P1" to "P6", then width, height and (but for P1 and P4) the
//         largest value, in text; "P7" then WIDTH, HEIGHT, DEPTH, MAXVAL
//   EXR   76 2F 31 01, 4 bytes of version, then attributes: name, type
//         (each ending in a zero byte), 4 bytes of size, the value;
//         "channels" (chlist: name, 4 bytes pixel type 0 uint, 1 half,
//         2 float, 12 more bytes; a zero byte ends it) and "dataWindow"
//         (box2i: x and y min, x and y max, 4 bytes each, little-endian)
#include "inspect/pixel_kinds.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "raster/png_format.h"

namespace kestrix::inspect {
namespace {

uint32_t bigEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

uint32_t littleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

PixelKind pngKind(const std::vector<uint8_t>& head) {
  PixelKind kind;
  const auto at = static_cast<size_t>(png::kHeaderDataAt);
  if (head.size() < at + png::kHeaderLength ||
      png::bigEndianAt(head.data() + png::kHeaderChunkAt + png::kChunkLengthBytes) != png::kHeader) {
    return kind;
  }
  kind.width = png::bigEndianAt(head.data() + at + png::kWidthAt);
  kind.height = png::bigEndianAt(head.data() + at + png::kHeightAt);
  kind.bitsPerChannel = head[at + png::kBitDepthAt];
  switch (head[at + png::kColourTypeAt]) {
    case png::kGrey: kind.channels = 1; break;
    case png::kTrueColour: kind.channels = 3; break;
    case png::kIndexed: kind.channels = 3, kind.palette = true; break;
    case png::kGreyAlpha: kind.channels = 2; break;
    case png::kTrueColourAlpha: kind.channels = 4; break;
    default: return kind;
  }
  kind.known = true;
  return kind;
}

// Whether a PNG's chunks before its image data hold a transparency chunk
// (tRNS), read from the file chunk by chunk.
bool pngHasTransparency(int fd, int64_t length) {
  for (int64_t at = png::kSignatureLength; at + png::kChunkLengthBytes + png::kChunkTypeBytes <= length;) {
    uint8_t frame[png::kChunkLengthBytes + png::kChunkTypeBytes];
    if (readAt(fd, frame, sizeof frame, at) != static_cast<int64_t>(sizeof frame)) return false;
    const uint32_t type = png::bigEndianAt(frame + png::kChunkLengthBytes);
    if (type == png::kTransparency) return true;
    if (type == png::kImageData || type == png::kEnd) return false;
    at += png::kChunkFraming + static_cast<int64_t>(png::bigEndianAt(frame));
  }
  return false;
}

// A TIFF's first directory, read from the file: its entries are where
// the writer put them, often after the pixels.
PixelKind tiffKind(const std::vector<uint8_t>& head, int fd, int64_t length) {
  PixelKind kind;
  if (head.size() < 8) return kind;
  const bool big = head[0] == 'M';
  const auto number = [big](const uint8_t* bytes, int count) {
    return big ? bigEndian(bytes, count) : littleEndian(bytes, count);
  };
  const int64_t directory = number(head.data() + 4, 4);
  uint8_t count[2];
  if (directory + 2 > length || readAt(fd, count, 2, directory) != 2) return kind;
  const uint32_t entries = number(count, 2);
  constexpr uint32_t kMostEntries = 512;
  if (entries == 0 || entries > kMostEntries) return kind;
  constexpr size_t kEntryBytes = 12;
  std::vector<uint8_t> table(size_t{entries} * kEntryBytes);
  if (readAt(fd, table.data(), static_cast<int64_t>(table.size()), directory + 2) !=
      static_cast<int64_t>(table.size())) {
    return kind;
  }
  uint32_t samples = 1;
  uint32_t photometric = 1;
  uint32_t format = 1;
  bool sized = false;
  bool deep = false;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* entry = table.data() + size_t{i} * kEntryBytes;
    const uint32_t tag = number(entry, 2);
    const uint32_t type = number(entry + 2, 2);
    const uint32_t values = number(entry + 4, 4);
    // A SHORT or LONG that stands in the entry itself.
    const uint32_t value = type == 3 ? number(entry + 8, 2) : number(entry + 8, 4);
    switch (tag) {
      case 256: kind.width = value, sized = true; break;
      case 257: kind.height = value; break;
      case 258:
        // One depth a sample; more than two SHORTs stand elsewhere, and
        // writers give every sample the same depth: the first is read.
        if (values * 2 <= 4) {
          kind.bitsPerChannel = static_cast<int>(value);
        } else {
          uint8_t first[2];
          if (readAt(fd, first, 2, number(entry + 8, 4)) != 2) return kind;
          kind.bitsPerChannel = static_cast<int>(number(first, 2));
        }
        deep = true;
        break;
      case 262: photometric = value; break;
      case 277: samples = value; break;
      case 339: format = value; break;
      default: break;
    }
  }
  if (!sized || !deep || samples < 1 || samples > 4) return kind;
  kind.channels = static_cast<int>(samples);
  if (photometric == 3) kind.channels = 3, kind.palette = true;
  kind.floating = format == 3;
  kind.known = true;
  return kind;
}

PixelKind psdKind(const std::vector<uint8_t>& head) {
  PixelKind kind;
  if (head.size() < 26) return kind;
  const uint32_t channels = bigEndian(head.data() + 12, 2);
  const uint32_t mode = bigEndian(head.data() + 24, 2);
  kind.height = bigEndian(head.data() + 14, 4);
  kind.width = bigEndian(head.data() + 18, 4);
  kind.bitsPerChannel = static_cast<int>(bigEndian(head.data() + 22, 2));
  kind.floating = kind.bitsPerChannel == 32;
  // Grey, indexed and RGB, with at most one channel beyond the colour;
  // CMYK, Lab and the others are no kind of pixel kestrix moves as such.
  const uint32_t colour = mode == 1 ? 1 : (mode == 2 || mode == 3 ? 3 : 0);
  if (colour == 0 || channels < 1) return kind;
  kind.palette = mode == 2;
  kind.channels = static_cast<int>(channels > colour ? colour + 1 : colour);
  if (mode == 2) kind.channels = 3;
  kind.known = true;
  return kind;
}

// The next number of a PNM header from `at`, past white space and
// comments; false where there is none.
bool pnmNumber(const std::vector<uint8_t>& head, size_t& at, uint32_t& value) {
  while (at < head.size() && (std::strchr(" \t\r\n", head[at]) != nullptr || head[at] == '#')) {
    if (head[at] == '#') {
      while (at < head.size() && head[at] != '\n') ++at;
    } else {
      ++at;
    }
  }
  if (at >= head.size() || head[at] < '0' || head[at] > '9') return false;
  value = 0;
  while (at < head.size() && head[at] >= '0' && head[at] <= '9') {
    if (value > 100000000) return false;
    value = value * 10 + (head[at++] - '0');
  }
  return true;
}

// Bits that hold values up to `maxval`.
int bitsFor(uint32_t maxval) {
  int bits = 1;
  while (bits < 32 && (uint64_t{1} << bits) - 1 < maxval) ++bits;
  return bits;
}

PixelKind pamKind(const std::vector<uint8_t>& head) {
  PixelKind kind;
  const std::string text(head.begin(), head.end());
  const auto valueOf = [&text](const char* key, uint32_t& value) {
    const size_t at = text.find(std::string("\n") + key + " ");
    if (at == std::string::npos) return false;
    value = static_cast<uint32_t>(std::strtoul(text.c_str() + at + std::strlen(key) + 2, nullptr, 10));
    return true;
  };
  uint32_t depth = 0;
  uint32_t maxval = 0;
  if (text.find("\nENDHDR") == std::string::npos || !valueOf("WIDTH", kind.width) || !valueOf("HEIGHT", kind.height) ||
      !valueOf("DEPTH", depth) || !valueOf("MAXVAL", maxval) || depth < 1 || depth > 4 || maxval < 1) {
    return kind;
  }
  kind.channels = static_cast<int>(depth);
  kind.bitsPerChannel = bitsFor(maxval);
  kind.known = true;
  return kind;
}

PixelKind pnmKind(const std::vector<uint8_t>& head) {
  PixelKind kind;
  if (head.size() < 3) return kind;
  const char type = static_cast<char>(head[1]);
  if (type == '7') return pamKind(head);
  size_t at = 2;
  uint32_t maxval = 1;
  if (!pnmNumber(head, at, kind.width) || !pnmNumber(head, at, kind.height)) return kind;
  if (type != '1' && type != '4' && (!pnmNumber(head, at, maxval) || maxval < 1 || maxval > 65535)) return kind;
  kind.channels = type == '3' || type == '6' ? 3 : 1;
  kind.bitsPerChannel = bitsFor(maxval);
  kind.known = true;
  return kind;
}

PixelKind exrKind(const std::vector<uint8_t>& head) {
  PixelKind kind;
  size_t at = 8;
  bool channelsSeen = false;
  bool windowSeen = false;
  const auto text = [&head](size_t& from, std::string& into) {
    into.clear();
    while (from < head.size() && head[from] != 0 && into.size() < 256) into += static_cast<char>(head[from++]);
    if (from >= head.size() || head[from] != 0) return false;
    ++from;
    return true;
  };
  std::string name;
  std::string type;
  while (text(at, name) && !name.empty() && text(at, type) && at + 4 <= head.size()) {
    const uint32_t size = littleEndian(head.data() + at, 4);
    at += 4;
    if (size > head.size() - at) break;
    if (name == "channels" && type == "chlist") {
      size_t entry = at;
      std::string channel;
      while (entry < at + size && text(entry, channel) && !channel.empty() && entry + 16 <= at + size) {
        const uint32_t pixelType = littleEndian(head.data() + entry, 4);
        kind.bitsPerChannel = pixelType == 1 ? 16 : 32;
        kind.floating = kind.floating || pixelType != 0;
        ++kind.channels;
        entry += 16;
      }
      channelsSeen = kind.channels > 0;
    } else if (name == "dataWindow" && type == "box2i" && size == 16) {
      const auto corner = [&head, at](size_t offset) {
        int32_t value = 0;
        const uint32_t bits = littleEndian(head.data() + at + offset, 4);
        std::memcpy(&value, &bits, sizeof value);
        return int64_t{value};
      };
      kind.width = static_cast<uint32_t>(corner(8) - corner(0) + 1);
      kind.height = static_cast<uint32_t>(corner(12) - corner(4) + 1);
      windowSeen = true;
    }
    at += size;
  }
  kind.known = channelsSeen && windowSeen && kind.channels <= 4;
  return kind;
}

}  // namespace

namespace {

PixelKind kindOf(FileFormat format, const std::vector<uint8_t>& head, int fd, int64_t length) {
  switch (format) {
    case FileFormat::kPng: {
      PixelKind kind = pngKind(head);
      kind.transparency = fd >= 0 && (kind.palette || kind.channels == 1) && pngHasTransparency(fd, length);
      return kind;
    }
    case FileFormat::kTiff: return tiffKind(head, fd, length);
    case FileFormat::kPsd: return psdKind(head);
    case FileFormat::kPnm: return pnmKind(head);
    case FileFormat::kOpenExr: return exrKind(head);
    default: return PixelKind{};
  }
}

}  // namespace

// A header whose depth or channels are of no kind of pixel is damaged, and
// said nothing.
PixelKind pixelKindOf(FileFormat format, const std::vector<uint8_t>& head, int fd, int64_t length) {
  PixelKind kind = kindOf(format, head, fd, length);
  if (kind.bitsPerChannel < 1 || kind.bitsPerChannel > 32 || kind.channels < 1 || kind.channels > 4) {
    kind.known = false;
  }
  return kind;
}

}  // namespace kestrix::inspect
