// Files of formats that kestrix does not read, known by their first bytes
// whatever their names say, and the ways through for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/file_formats.h"

namespace kestrix::inspect {

// The format whose signature the file's first bytes are, or kNone.
FileFormat formatOf(const std::vector<uint8_t>& head);
// Says what such a file is and the way through that keeps every bit and
// every channel of it, or why there is none; `head` holds its first bytes
// (up to kOtherFormatHeadBytes), `fd` is open on it and `length` long.
constexpr int64_t kOtherFormatHeadBytes = 65536;
// Whether the file is a PNG of a kind kestrix turns itself, of 1 to 8192
// pixels a side; and what is said of one: its kind and the command.
bool isTurnablePng(const std::vector<uint8_t>& head);
// What kestrix would find wrong in such a PNG, `fd` open on it and
// `length` long, read whole: its chunks walked and its pixels decoded as
// kestrix does; nullptr where nothing is, or where the read failed (then
// `errorNumber` is the system's, else 0).
const char* pngDamage(int fd, int64_t length, int& errorNumber);
void adviseTurnablePng(const std::string& name, const std::vector<uint8_t>& head);
// A PNG that kestrix refuses as damaged, with `damage`, its line.
void adviseDamagedPng(const std::vector<uint8_t>& head, const char* damage);
void adviseOtherFormat(const std::string& name, const std::vector<uint8_t>& head, int fd, int64_t length);

}  // namespace kestrix::inspect
