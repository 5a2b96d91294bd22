#include "inspect/inspect.h"

#include <cerrno>
#include <string>
#include <utility>

#include "inspect/console_text.h"
#include "inspect/cut_advice.h"
#include "inspect/fields.h"
#include "inspect/signatures.h"
#include "platform/platform.h"
#include "raster/headers.h"
#include "raster/layout.h"

namespace kestrix::inspect {
namespace {

int cannotRead(const char* name, int errorNumber) {
  say(std::string("kestrix-inspect: cannot read ") + name + ": " + errorDescription(errorNumber));
  return kCannotRead;
}

// The file's first and last bytes; false, with errno, when a read fails.
bool readEnds(int fd, int64_t length, std::vector<uint8_t>& head, std::vector<uint8_t>& tail) {
  head.resize(static_cast<size_t>(length < kHeadBytes ? length : kHeadBytes));
  tail.resize(static_cast<size_t>(length < 26 ? length : 26));
  return readAt(fd, head.data(), static_cast<int64_t>(head.size()), 0) == static_cast<int64_t>(head.size()) &&
         readAt(fd, tail.data(), static_cast<int64_t>(tail.size()), length - static_cast<int64_t>(tail.size())) ==
             static_cast<int64_t>(tail.size());
}

std::string command(const char* name) { return "kestrix " + quotedWord(name) + " OUT MODE"; }

// A square raster of this length past the limit but within twice it (a
// terrain of 8193 x 8193): said as such, with the way to cut it.
bool adviseSquarePastTheLimit(const char* name, int64_t length) {
  // ImageMagick's raw pixels of each size, moved whole: 16-bit heights low
  // byte first, as terrain tools store them.
  static const char* const kRawKinds[] = {"-depth 8 gray", "-depth 16 -endian LSB gray", "-depth 8 rgb",
                                          "-depth 8 rgba"};
  for (const int32_t bits : kAcceptedBitsPerPixel) {
    const int bytes = bits / 8;
    if (length % bytes != 0) continue;
    const int64_t pixels = length / bytes;
    int64_t side = kMaxDimension;
    while (side * side < pixels && side <= 2 * int64_t{kMaxDimension}) ++side;
    const auto square = static_cast<uint32_t>(side);
    if (side * side != pixels || !cutsIntoParts(square, square)) continue;
    say("A square raster of " + std::to_string(side) + " x " + std::to_string(side) + " at " + std::to_string(bits) +
        " bits with no header or trailer has this length.");
    const std::string kind = kRawKinds[bytes - 1];
    const std::string size = "-size " + std::to_string(side) + "x" + std::to_string(side) + " ";
    adviseCut(name, square, square, {size + kind + ":" + quotedWord(name), kind + ":", ".raw", bits});
    return true;
  }
  return false;
}

// A raw name: kestrix has no header to read, and the geometry is the
// user's to give; the square ones that the length allows are a start.
int adviseRaw(const char* name, int64_t length) {
  say(std::string("File: ") + name + ", " + std::to_string(length) + " bytes");
  say("The name holds neither .bmp nor .tga, so kestrix reads the file as raw pixels: give it x y bpp, and "
      "header and trailer when the file has them.");
  bool any = false;
  for (const int32_t bits : kAcceptedBitsPerPixel) {
    const int bytes = bits / 8;
    if (length % bytes != 0) continue;
    const int64_t pixels = length / bytes;
    int64_t side = 1;
    while (side * side < pixels && side <= kMaxDimension) ++side;
    if (side * side != pixels || side > kMaxDimension) continue;
    if (!any) say("Square rasters with no header or trailer that this length allows:");
    any = true;
    say("  " + std::to_string(side) + " x " + std::to_string(side) + " at " + std::to_string(bits) + " bits:");
    sayCommand("    " + command(name) + " " + std::to_string(side) + " " + std::to_string(side) + " " +
               std::to_string(bits));
  }
  if (!any && !adviseSquarePastTheLimit(name, length)) {
    say("No square raster of " + acceptedDepthsText() + " bits and no header or trailer has this length.");
  }
  return kGeometryIsYours;
}

// `nameHolds`: the file is laid out as its name says (checkNamedLayout);
// when it is not, kestrix refuses it without the numbers, so they are
// given even where they are what the name implies.
int verdict(const char* name, const TrueLayout& truth, const RasterLayout& sniffed, bool bmpOnly, bool nameHolds) {
  for (const std::string& line : truth.findings) say(line);
  if (!truth.turnable) {
    say("kestrix cannot turn this file correctly: " + truth.reason);
    sayFix(truth.fix, truth.fixArguments, "", name,
           truth.fixWithGraphicsMagick ? FixTool::kGraphicsMagick : FixTool::kImageMagick);
    // One step: right under the fix, the fixed file's own kestrix line,
    // where it needs numbers.
    if (!truth.fixedNumbers.empty()) {
      const std::string fixed = fixedName(name) + truth.fixArguments.substr(truth.fixArguments.rfind('.'));
      say("The fixed file has no TGA 2.0 footer: kestrix turns it with these numbers (x y bpp header trailer):");
      sayCommand(command(fixed.c_str()) + " " + truth.fixedNumbers);
    }
    if (!truth.fixArguments.empty() && !truth.fixElsewhere.empty()) say("Or " + truth.fixElsewhere);
    return kCannotTurn;
  }
  // kestrix reads every length of the command line as a signed 32-bit
  // number, so no command line gives it a longer header or trailer.
  constexpr int64_t kLongestLength = INT32_MAX;
  for (const auto& [part, length] : {std::pair{"header", truth.headerLength}, {"trailer", truth.trailerLength}}) {
    if (length <= kLongestLength) continue;
    say(std::string("kestrix cannot turn this file correctly: its ") + part + " of " + std::to_string(length) +
        " bytes is longer than any that kestrix takes, " + std::to_string(kLongestLength) + " bytes at most.");
    say("Fix: save the image again without what lies around its pixels.");
    return kCannotTurn;
  }
  // A top-down .bmp stays so in mode 2, which then turns the picture the
  // other way round as seen.
  if (bmpOnly && sniffed.height < 0) {
    say("Mode 2 keeps its rows top row first: the picture shows turned counter-clockwise (a file stored bottom "
        "row first shows it clockwise).");
  }
  const bool asIs = sniffed.width == truth.width && sniffed.height == truth.height &&
                    sniffed.bitsPerPixel == truth.bitsPerPixel && sniffed.headerLength == truth.headerLength &&
                    sniffed.trailerLength == truth.trailerLength && nameHolds;
  if (asIs) {
    say("kestrix reads it correctly as it is:");
    sayCommand(command(name));
    return kReadsAsIs;
  }
  if (!nameHolds) {
    say("Without these numbers kestrix refuses it, as a .tga read by its name alone must have no image ID, no "
        "colour map and the TGA 2.0 footer.");
  }
  say("kestrix reads it correctly with these numbers (x y bpp header trailer):");
  sayCommand(command(name) + " " + std::to_string(truth.width) + " " + std::to_string(truth.height) + " " +
             std::to_string(truth.bitsPerPixel) + " " + std::to_string(truth.headerLength) + " " +
             std::to_string(truth.trailerLength));
  return kReadsAsIs;
}

}  // namespace

int inspectFile(const char* name) {
  const int fd = openForReading(name);
  if (fd < 0) return cannotRead(name, errno);
  if (isRegularFile(fd) == 0) {
    closeFile(fd);
    say(std::string("kestrix-inspect: cannot read ") + name + ": not a regular file");
    return kCannotRead;
  }
  const int64_t length = fileLength(fd);
  std::vector<uint8_t> head;
  std::vector<uint8_t> tail;
  if (length < 0 || !readEnds(fd, length, head, tail)) {
    const int errorNumber = errno;
    closeFile(fd);
    return cannotRead(name, errorNumber);
  }
  // What kestrix itself takes from the name and the header.
  std::string lowered = name;
  RasterLayout sniffed;
  HeaderRecords records;
  const Failure sniffing = sniffHeader(lowered.data(), fd, sniffed, records);
  if (failed(sniffing)) {
    closeFile(fd);
    return cannotRead(name, sniffing.errorNumber);
  }

  // A format that kestrix does not read, whatever the name says.
  const std::string fileLine = std::string("File: ") + name + ", " + std::to_string(length) + " bytes";
  if (formatOf(head) != FileFormat::kNone) {
    if (isTurnablePng(head)) {
      int errorNumber = 0;
      const char* damage = pngDamage(fd, length, errorNumber);
      closeFile(fd);
      if (errorNumber != 0) return cannotRead(name, errorNumber);
      say(fileLine);
      if (damage != nullptr) {
        adviseDamagedPng(head, damage);
        return kCannotTurn;
      }
      adviseTurnablePng(name, head);
      return kReadsAsIs;
    }
    // More of the file's start, where a header goes on (OpenEXR's), and
    // the file itself, where a directory lies elsewhere (a TIFF's).
    head.resize(static_cast<size_t>(length < kOtherFormatHeadBytes ? length : kOtherFormatHeadBytes));
    if (readAt(fd, head.data(), static_cast<int64_t>(head.size()), 0) != static_cast<int64_t>(head.size())) {
      const int errorNumber = errno;
      closeFile(fd);
      return cannotRead(name, errorNumber);
    }
    say(fileLine);
    adviseOtherFormat(name, head, fd, length);
    closeFile(fd);
    return kCannotTurn;
  }
  closeFile(fd);
  if (!records.markedBmp && !records.markedTga) return adviseRaw(name, length);
  say(fileLine);
  if (records.markedBmp && records.markedTga) {
    say("kestrix cannot turn this file correctly: its name holds both .bmp and .tga, so kestrix reads it as a "
        ".tga and, in mode 2, writes both a .bmp and a .tga header over its first bytes.");
    say("Fix: rename it so that its name holds only the one it is.");
    return kCannotTurn;
  }
  const TrueLayout truth = records.markedBmp ? readBmpLayout(head, length) : readTgaLayout(head, tail, length);
  const uint8_t* end =
      tail.size() >= kTgaFooterSignatureLength ? tail.data() + tail.size() - kTgaFooterSignatureLength : nullptr;
  const bool nameHolds = checkNamedLayout(records, end) == NamedLayout::kTurnable;
  return verdict(name, truth, sniffed, records.markedBmp, nameHolds);
}

namespace {

// The worse of two statuses.
int severity(int status) {
  switch (status) {
    case kCannotRead: return 3;
    case kCannotTurn: return 2;
    case kGeometryIsYours: return 1;
    default: return 0;
  }
}

}  // namespace

int inspectFiles(int count, char** names) {
  int worst = kReadsAsIs;
  for (int i = 0; i < count; ++i) {
    if (i > 0) consoleLine("");
    const int status = inspectFile(names[i]);
    if (severity(status) > severity(worst)) worst = status;
  }
  return worst;
}

}  // namespace kestrix::inspect
