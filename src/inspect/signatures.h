// Files of formats that kestrix does not read, known by their first bytes
// whatever their names say; for a PNG, the way to a raw file and back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix::inspect {

// The format whose signature the file's first bytes are: PNG, JPEG, TIFF,
// GIF, WebP, PSD, DDS, KTX or OpenEXR; or nullptr.
const char* formatOf(const std::vector<uint8_t>& head);
// Says what such a file is and what to do with it.
void adviseOtherFormat(const std::string& name, const std::vector<uint8_t>& head);

}  // namespace kestrix::inspect
