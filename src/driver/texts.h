// Every text the program prints, in one place.
#pragma once

namespace kestrix::texts {

// None of these strings holds a line end, so the printing code must add one after each entry, and
// an empty entry makes a blank line.
inline constexpr const char* kBanner[] = {
    "",
    "Kestrix beta 0.80.",
    "",
    "DISCALIMER: The author is not responsible for any damage or losses of any kind",
    "caused by the use of this program. Usage of this program indicates acceptance",
    "of these terms.",
    "",
};

// Help screen: the lines before the first key wait, then those after it.
inline constexpr const char* kHelpIntroduction[] = {
    "This utility rotates and mirrors UnrealEd 3.0 heightmaps and alpha layers.",
    "",
    "NOTE: This program does not rotate or mirror \"visibility\".",
    "",
    "Kestrix supports uncompressed .bmp and .tga files as exported by the UnrealEd",
    "3.0 texture browser. Finished .bmp and .tga files can be imported directly",
    "into the texture browser.",
    "",
    "Hit a key to continue.",
};

// The mode numbers and the order of the arguments are repeated in kBadMode, in the progress texts
// and in the usage line of run.h, so a change to one has to reach the others.
inline constexpr const char* kHelpUsage[] = {
    "",
    "Usage:",
    "",
    "kestrix file_in file_out mode# [x] [y] [bpp] [header] [trailer]",
    "",
    " Mode:",
    "  1 rotates the entire terrain 180 degrees.",
    "  2 rotates the entire terrain 90 degrees.",
    "  3 copies and rotates terrain across a top left to bottom right diagonal.",
    "  4 copies and rotates terrain across a top right to bottom left diagonal.",
    "  5 copies and rotates terrain across a central horizontal line.",
    "  6 mirrors terrain across a central horizontal line.",
    "  7 mirrors entire terrain horizontally.",
    " x and y are the width and height in pixels (optional).",
    " bpp is bits per pixel (optional).",
    " header is the length in bytes of the header (optional).",
    " trailer is length in bytes of the trailer (optional).",
    "",
    "See the included .txt file for additional info and permissions.",
    "",
    "Written by the Kestrix developers. Please report problems on the issue tracker.",
    "",
    "Hit a key to exit.",
    "",
};

// The engine still reads the input after its first writes, so output sent to the same file would
// overwrite pixels not yet read.
inline constexpr const char* kSameName = "Input filename and output filename cannot be the same.";
inline constexpr const char* kConsoleIsOutput = "Output file and console output cannot be the same.";
inline constexpr const char* kBadMode = "Mode must be 1 through 7.";
// These are the whole-byte sizes, 1 to 4 bytes a pixel. The engine's kLongestRow rests on the
// largest: 8192 x 4 = 32768 bytes.
inline constexpr const char* kBadBitsPerPixel = "Bits per pixel must be 8, 16, 24 or 32.";
// Mode 1 can do without a width because a half turn only reverses the order of the pixels: six
// pixels 0 to 5 become 5 to 0, whether they form 2 x 3 or 3 x 2.
inline constexpr const char* kSizeTooSmall = "If mode is greater than 1, x and y cannot be less than 1.";
// The limit is written out here, so it has to be kept equal to kMaxDimension, from which the
// engine sizes its longest row.
inline constexpr const char* kSizeTooLarge = "x and y cannot be greater than 8,192.";
// The engine's copy loops run only while the count is above 0, so a negative length would copy
// nothing and report no failure.
inline constexpr const char* kNegativeLengths = "Header and trailer lengths cannot be negative.";
// copyTrailer starts at the file size less the trailer length: a trailer of 120 bytes in a file of
// 100 would start at offset -20.
inline constexpr const char* kLengthsBeyondFile = "Header and trailer cannot be longer than the input file.";
inline constexpr const char* kCompressed = "Compressed images cannot be turned.";
inline constexpr const char* kTgaNeedsLengths =
    "A .tga with an image ID, a colour map or no footer needs its header and trailer lengths: kestrix-inspect gives "
    "them.";
inline constexpr const char* kPngNumbersGiven =
    "A .png gives its own x, y, bpp, header and trailer: leave them out, or give 0 or the file's own.";
// The two totals go between the pieces, one before kSizeEquationMiddle and one before
// kSizeEquationEnd. For 4 x 4 pixels of 3 bytes, a header of 54 and no trailer, the first is 48 +
// 54 = 102; an input of 100 bytes does not match it.
inline constexpr const char* kSizeEquationStart = "Error: x * y * bytesperpixel + header + trailer (";
inline constexpr const char* kSizeEquationMiddle = ")";
inline constexpr const char* kSizeEquationSecond = " must equal input filesize (";
inline constexpr const char* kSizeEquationEnd = ").";

// Each label of the summary ends in a space, so that its value can follow directly.
inline constexpr const char* kSummaryInput = "Input file: ";
inline constexpr const char* kSummaryOutput = "Output file: ";
inline constexpr const char* kSummaryFileSize = "Filesize: ";
inline constexpr const char* kSummaryBitsPerPixel = "bits per pixel: ";
inline constexpr const char* kSummaryWidth = "x: ";
inline constexpr const char* kSummaryHeight = "y: ";
inline constexpr const char* kSummaryMode = "mode: ";
inline constexpr const char* kSummaryHeader = "header length: ";
inline constexpr const char* kSummaryTrailer = "trailer length: ";

// A prefix, ended by a space: one of the reasons below completes the line.
inline constexpr const char* kOpenError = "File open error: ";
inline constexpr const char* kOpenNotFound = "File or path not found.";
inline constexpr const char* kOpenTooManyFiles = "No more file handles available (Too many open files).";
inline constexpr const char* kOpenPermission = "Permission denied.";
inline constexpr const char* kOpenExists = "File exists and _O_CREAT | _O_EXCL specified.";
inline constexpr const char* kOpenInvalid = "Invalid oflag or pmode argument.";

inline constexpr const char* kNotEnoughMemory = "Not enough memory.";

// A failed transfer: which file, then why.
inline constexpr const char* kReadError = "Error reading input file.";
inline constexpr const char* kWriteError = "Error writing output file.";
// In the engine this cause covers a read that returns fewer bytes than asked for, a kernel copy
// that stops after some bytes have moved, and a mapped input found shorter than the range held.
inline constexpr const char* kUnexpectedEnd = "Unexpected end of file.";
// readInputLength also gives this cause for a file that reports length 0 and yet yields a byte.
inline constexpr const char* kNotRegularFile = "Not a regular file.";
inline constexpr const char* kInputChanged = "The input file changed while it was read.";
// Why a PNG cannot be read; a chunk cut short is kUnexpectedEnd.
inline constexpr const char* kPngBadCrc = "A PNG chunk's CRC does not match its data: the file is damaged.";
inline constexpr const char* kPngBadChunkType = "A PNG chunk's type is not four letters: the file is damaged.";
// Only critical chunks have to be refused: a PNG reader may skip an ancillary chunk it does not
// know, but not one needed to decode the image.
inline constexpr const char* kPngUnknownCriticalChunk =
    "The PNG holds a critical chunk that the format does not define.";
inline constexpr const char* kPngBadHeader =
    "The PNG header (IHDR) is missing or describes no image the format allows.";
inline constexpr const char* kPngBadPalette = "The PNG palette (PLTE) is missing, misplaced or of a wrong length.";
// The IDAT chunks together carry one compressed stream, so they have to follow one another
// directly.
inline constexpr const char* kPngBadImageData = "The PNG image data (IDAT) are missing or split by other chunks.";
inline constexpr const char* kPngNoEnd = "The PNG has no end chunk (IEND).";
inline constexpr const char* kPngBadPixels =
    "The PNG's compressed pixels do not decode to the image its header describes.";
inline constexpr const char* kPngBadTransparency =
    "The PNG transparency (tRNS) is misplaced or longer than its palette.";
inline constexpr const char* kPngDataPastImage =
    "The PNG image data (IDAT) go on past the image its header (IHDR) describes.";
// An index can fit its bit depth and still be too large: 4-bit pixels reach 15, while a palette of
// 10 entries ends at 9.
inline constexpr const char* kPngBadPaletteIndex = "A PNG pixel names an entry that its palette (PLTE) does not have.";

// The progress texts stand in mode order, from 1 here to 7 at kProgressMirrorEntire, matching the
// list in kHelpUsage.
inline constexpr const char* kProgressHalfTurn = "Rotating 180 degrees.";
inline constexpr const char* kProgressQuarterTurn = "Rotating 90 degrees.";
inline constexpr const char* kProgressDiagonalTopLeft = "Rotating across diagonal (top left to bottom right).";
inline constexpr const char* kProgressDiagonalTopRight = "Rotating across diagonal (top right to bottom left).";
inline constexpr const char* kProgressRotateAcrossCenter = "Rotating across center horizontal.";
inline constexpr const char* kProgressMirrorAcrossCenter = "Mirroring across center horizontal.";
inline constexpr const char* kProgressMirrorEntire = "Mirroring entire terrain horizontally.";

// The contract of runKestrix quotes this text as the sign of exit status 0, so the two have to
// change together.
inline constexpr const char* kComplete = "Rotation complete.";

}  // namespace kestrix::texts
