// The formats that kestrix-inspect knows by their first bytes, whatever
// the files' names say, and their names as its advice says them.
#pragma once

#include <cstdint>

namespace kestrix::inspect {

enum class FileFormat : uint8_t { kNone, kPng, kJpeg, kTiff, kGif, kWebP, kPsd, kDds, kKtx, kOpenExr, kPnm };

constexpr const char* formatName(FileFormat format) {
  switch (format) {
    case FileFormat::kPng: return "PNG";
    case FileFormat::kJpeg: return "JPEG";
    case FileFormat::kTiff: return "TIFF";
    case FileFormat::kGif: return "GIF";
    case FileFormat::kWebP: return "WebP";
    case FileFormat::kPsd: return "Photoshop (PSD)";
    case FileFormat::kDds: return "DirectDraw Surface (DDS)";
    case FileFormat::kKtx: return "KTX texture";
    case FileFormat::kOpenExr: return "OpenEXR";
    case FileFormat::kPnm: return "PNM";
    case FileFormat::kNone: break;
  }
  return "";
}

}  // namespace kestrix::inspect
