// kestrix-inspect: reads a raster's header as its format defines it, says
// what it found, and tells how kestrix reads the file correctly, or why it
// cannot. It never writes a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix::inspect {

// The exit statuses, each with its one kind of last line.
constexpr int kReadsAsIs = 0;        // "kestrix FILE OUT MODE", or the same with the numbers it needs
constexpr int kCannotTurn = 1;       // no arguments make kestrix turn it correctly
constexpr int kCannotRead = 2;       // a usage error, or the file cannot be read
constexpr int kGeometryIsYours = 3;  // a raw name: x y bpp are the user's to give

// What a header says, read the way its format defines it.
struct TrueLayout {
  bool turnable = false;
  int32_t width = 0;
  int32_t height = 0;        // rows, whichever way they are stored
  int32_t bitsPerPixel = 0;  // as kestrix takes it: 8, 16, 24 or 32
  int64_t headerLength = 0;
  int64_t trailerLength = 0;
  std::vector<std::string> findings;  // plain lines of what was found
  std::string reason;                 // when not turnable: why not
  std::string fix;                    // and the way out with common tools
  // The way out with ImageMagick: its arguments, in which IN stands for the
  // file and OUT for the name of the file to write; and the way out
  // elsewhere (GIMP), or nothing.
  std::string fixArguments;
  std::string fixElsewhere;
  // The fix's arguments are GraphicsMagick's (gm convert), where
  // ImageMagick fails on the file; and the numbers (x y bpp header
  // trailer) with which kestrix turns the fixed file, where it cannot go
  // by the name alone, or nothing.
  bool fixWithGraphicsMagick = false;
  std::string fixedNumbers;
};

// `head` holds the file's first bytes (as many as there are, up to
// kHeadBytes); `tail` its last 26 (fewer in a shorter file).
constexpr int64_t kHeadBytes = 256;
TrueLayout readBmpLayout(const std::vector<uint8_t>& head, int64_t fileLength);
TrueLayout readTgaLayout(const std::vector<uint8_t>& head, const std::vector<uint8_t>& tail, int64_t fileLength);

// The whole inspection of the file named `name`; returns the exit status.
int inspectFile(const char* name);
// Every file named, each in a block of its own, blocks parted by an empty
// line; the status is the worst of theirs: kCannotRead, then kCannotTurn,
// then kGeometryIsYours, then kReadsAsIs.
int inspectFiles(int count, char** names);

// Console lines stay within this many characters, but for commands, which
// are never broken, so that they can be pasted: within a console's 79, also
// where the plain-text guide quotes them indented by four.
constexpr size_t kLineWidth = 74;
// `word` as the command line of this system takes it as one word: as it is
// when it needs no quotes; else in single quotes for a POSIX shell, double
// quotes for the Windows command prompt.
std::string quotedWord(const std::string& word);

}  // namespace kestrix::inspect
