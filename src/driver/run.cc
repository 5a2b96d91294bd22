#include "driver/run.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "driver/arguments.h"
#include "driver/console.h"
#include "driver/modes.h"
#include "driver/png_run.h"
#include "driver/texts.h"
#include "engine/engine.h"
#include "platform/platform.h"
#include "raster/failure.h"
#include "raster/headers.h"
#include "raster/layout.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

constexpr Refusal kNoRefusal{};

// Whether the page cache lacks the pixel area, so that the disk must
// deliver it: then the engine tells the system what comes next.
bool inputIsCold(int input, const RasterLayout& layout) {
  const int64_t count = layout.fileSize - layout.headerLength - layout.trailerLength;
  return count > 0 && pageCacheHolds(input, layout.headerLength, count) == 0;
}

// The plan first, from the processors the system grants the process now,
// asked once; then the buffers and threads of that plan: when the system
// refuses the memory, the output is still empty and no progress line has
// claimed that the work began.
Refusal runMode(int32_t mode, int input, int output, const RasterLayout& layout, const HeaderRecords& records) {
  const ModeRow& row = modeRow(mode);
  const ModeDescription& description = *row.mode;
  const EnginePlan plan =
      planEngine(description.use, processorsForThreads(), inputIsCold(input, layout), keepsHoles(output));
  Engine engine;
  const ModePlan modePlan = description.plan(layout, plan);
  if (!startEngine(engine, input, output, plan, modePlan.buffers)) {
    return refusalOf(RefusalKind::kNotEnoughMemory);
  }
  consoleLine(row.progress);
  const bool done = description.transform(engine, layout, records, modePlan);
  stopEngine(engine);
  return done ? kNoRefusal : transferRefusal(engine.failure);
}

// The refusal of a file that is not laid out as its name says, or none: a
// .tga's footer is read from its end.
Refusal checkLayoutOfTheName(int input, const RasterLayout& layout, const HeaderRecords& records) {
  uint8_t tgaEnd[kTgaFooterSignatureLength] = {};
  const bool haveEnd = records.markedTga && layout.fileSize >= kTgaFooterSignatureLength;
  if (haveEnd) {
    const Failure failure =
        readExactly(input, tgaEnd, kTgaFooterSignatureLength, layout.fileSize - kTgaFooterSignatureLength);
    if (failed(failure)) return transferRefusal(failure);
  }
  switch (checkNamedLayout(records, haveEnd ? tgaEnd : nullptr)) {
    case NamedLayout::kCompressed: return refusalOf(RefusalKind::kCompressed);
    case NamedLayout::kTgaNeedsLengths: return refusalOf(RefusalKind::kTgaNeedsLengths);
    case NamedLayout::kTurnable: break;
  }
  return kNoRefusal;
}

// Everything between the opening of both files and their closing: the
// layout from the header and the command line, its checks in order, the
// summary, and the transform. The output is still empty after a refusal.
Refusal checkAndTransformFile(int input, int output, int argc, char** argv) {
  char* inputName = argv[1];
  const char* outputName = argv[2];
  // A PNG is known by its first bytes, whatever its name says.
  bool isPng = false;
  if (const Failure failure = sniffPng(input, isPng); failed(failure)) return transferRefusal(failure);
  if (isPng) return checkAndTurnPng(input, output, argc, argv);
  RasterLayout layout;
  HeaderRecords records;
  if (const Failure failure = sniffHeader(inputName, input, layout, records); failed(failure)) {
    return transferRefusal(failure);
  }

  const int32_t mode = parseLenientInt(argv[3]);
  if (mode < 1 || mode > kModeCount) return refusalOf(RefusalKind::kBadMode);
  if (argc > 4) layout.width = parseLenientInt(argv[4]);
  if (argc > 5) layout.height = parseLenientInt(argv[5]);
  if (argc > 6) layout.bitsPerPixel = parseLenientInt(argv[6]);
  if (!isAcceptedBitsPerPixel(layout.bitsPerPixel)) return refusalOf(RefusalKind::kBadBitsPerPixel);
  if (argc > 7) layout.headerLength = parseLenientInt(argv[7]);
  if (argc > 8) layout.trailerLength = parseLenientInt(argv[8]);
  if (mode > 1 && (layout.width < 1 || layout.height < 1)) return refusalOf(RefusalKind::kSizeTooSmall);

  if (const Failure failure = readInputLength(input, layout.fileSize); failed(failure)) {
    return transferRefusal(failure);
  }
  layout.bytesPerPixel = layout.bitsPerPixel / 8;
  printSummary(inputName, outputName, layout, mode);

  if (layout.width > kMaxDimension || layout.height > kMaxDimension) return refusalOf(RefusalKind::kSizeTooLarge);
  if (layout.headerLength < 0 || layout.trailerLength < 0) return refusalOf(RefusalKind::kNegativeLengths);
  if (mode == 1 && static_cast<int64_t>(layout.headerLength) + layout.trailerLength > layout.fileSize) {
    return refusalOf(RefusalKind::kLengthsBeyondFile);
  }
  // Mode 1 turns a file of unknown geometry (x or y 0) as a run of pixels;
  // one whose geometry is known must match it, or the turn is shifted.
  const bool geometryKnown = mode != 1 || (layout.width != 0 && layout.height != 0);
  const int64_t expected = mode == 1 ? expectedFileSizeOfMagnitudes(layout) : expectedFileSize(layout);
  // A .bmp stores each row padded to a multiple of 4 bytes; a file whose
  // length fits its rows unpadded is read as it always was, unpadded.
  const bool bmpOnly = records.markedBmp && !records.markedTga;
  if (geometryKnown && expected != layout.fileSize) {
    const int32_t padding = bmpOnly ? bmpRowPaddingOf(layout) : -1;
    if (padding < 0) {
      Refusal mismatch = refusalOf(RefusalKind::kSizeMismatch);
      mismatch.expected = expected;
      mismatch.fileSize = layout.fileSize;
      return mismatch;
    }
    layout.rowPadding = padding;
    // Mode 1 turns a top-down file too: its rows are counted by their size.
    if (layout.width < 0) layout.width = -layout.width;
    if (layout.height < 0) layout.height = -layout.height;
  }
  layout.padsTurnedRows = bmpOnly;
  // Without a header length the layout comes from the name alone, which
  // must be the file's; given lengths stand as the user gave them.
  if (argc <= 7) {
    if (const Refusal refusal = checkLayoutOfTheName(input, layout, records); refused(refusal)) return refusal;
  }
  return runMode(mode, input, output, layout, records);
}

// What can tell that another process changed the input: its length and
// the times of its last change. The file's number and device stay.
bool sameVersion(const FileState& before, const FileState& after) {
  return before.length == after.length && before.modified == after.modified && before.changed == after.changed;
}

// Whether a refusal is explained by an input that changed under the run:
// a layout that no longer fits, image data that no longer decode, a read
// or a write that failed on pages of the mapped input that went away. An
// input cut short says what it met, its end, and one that is no regular
// file (a FIFO that a writer fills) what it is.
bool explainedByAChange(const Refusal& refusal) {
  if (!refused(refusal)) return false;
  if (refusal.kind == RefusalKind::kPngDamaged) return refusal.pngFault != PngFault::kCutShort;
  if (refusal.kind != RefusalKind::kTransferFailed) return true;
  return refusal.failure.cause == FailureCause::kSystem || refusal.failure.cause == FailureCause::kChanged;
}

// The same, with writers held off where the system can, and the input's
// state taken before the first read and after the last: an input that a
// writer opened, or that changed, while it was read makes an output that
// may mix two versions of it, and the run fails. A run that failed because
// of it says so, not what the change made it meet ("Input/output error"
// for a page of a mapped input that went away, say). Where the system
// cannot give the state of the input at all, the run goes without the
// comparison.
Refusal checkAndTransform(int input, int output, int argc, char** argv) {
  const bool held = holdOffWriters(input);
  FileState opened;
  const bool watched = fileStateOf(input, opened) == 0;
  const Refusal refusal = checkAndTransformFile(input, output, argc, argv);
  const bool writerCame = held && writerCameWhileHeldOff(input);
  const Refusal changed = transferRefusal(inputFailure(FailureCause::kChanged));
  if (writerCame) return refused(refusal) && !explainedByAChange(refusal) ? refusal : changed;
  if (!watched) return refusal;
  FileState read;
  if (fileStateOf(input, read) != 0) {
    return refused(refusal) ? refusal : transferRefusal(inputFailure(FailureCause::kSystem, errno));
  }
  if (!sameVersion(opened, read)) return refused(refusal) && !explainedByAChange(refusal) ? refusal : changed;
  return refusal;
}

// Two modification times, equal at the coarser of their clocks: whole
// seconds where either has no fraction, as FAT, some FUSE and network file
// systems keep them.
bool sameTimeAtCoarserClock(int64_t first, int64_t second) {
  constexpr int64_t kSecond = 1000000000;
  if (first % kSecond != 0 && second % kSecond != 0) return first == second;
  const auto seconds = [](int64_t time) { return time / kSecond - (time % kSecond < 0 ? 1 : 0); };
  return seconds(first) == seconds(second);
}

// Whether the `count` bytes at `offset` are the same in both files.
bool sameBytesAt(int input, int output, int64_t offset, int64_t count) {
  constexpr int64_t kPiece = 4096;
  uint8_t fromInput[kPiece];
  uint8_t fromOutput[kPiece];
  for (int64_t done = 0; done < count; done += kPiece) {
    const int64_t piece = count - done < kPiece ? count - done : kPiece;
    if (readAt(input, fromInput, piece, offset + done) != piece ||
        readAt(output, fromOutput, piece, offset + done) != piece ||
        std::memcmp(fromInput, fromOutput, static_cast<size_t>(piece)) != 0) {
      return false;
    }
  }
  return true;
}

// A mirror of a folder (a FUSE mount such as bindfs or sshfs, an NFS or SMB
// mount of a local folder) shows its files under another device, often
// with numbers of its own making; what it shows as it is, is a file's
// length, modification time and bytes. A non-empty output with the input's
// length and time, and its first and last 64 KiB, is taken for the input.
// A copy of the input that has kept its time is refused too: its bytes
// are those of the input, and the copy stays as it was.
bool mirrorsTheInput(int input, int output) {
  FileState in;
  FileState out;
  if (fileStateOf(input, in) != 0 || fileStateOf(output, out) != 0) return false;
  if (out.length <= 0 || out.length != in.length || !sameTimeAtCoarserClock(in.modified, out.modified)) return false;
  constexpr int64_t kCompared = int64_t{64} * 1024;
  const int64_t count = in.length < kCompared ? in.length : kCompared;
  return sameBytesAt(input, output, 0, count) && sameBytesAt(input, output, in.length - count, count);
}

// An open that failed, with the number the system gave.
Refusal openFailure() {
  Refusal refusal = refusalOf(RefusalKind::kOpenFailed);
  refusal.errorNumber = errno;
  return refusal;
}

// Opens the output without truncating it, then empties it once the opened
// file is known to be neither the input nor the console's file, as a name
// checked before the open may name another file by the time of the open.
// Returns the descriptor, or -1 with the refusal.
int openOutput(int input, const char* outputName, Refusal& refusal) {
  // Another name of the input (a link, ./name, an absolute path), or the
  // file that standard output goes to, is refused before the open.
  if (isSameFile(input, outputName) != 0) refusal = refusalOf(RefusalKind::kSameName);
  if (!refused(refusal) && namesConsoleFile(outputName) != 0) refusal = refusalOf(RefusalKind::kConsoleIsOutput);
  if (refused(refusal)) return -1;
  const int output = openForWriting(outputName);
  if (output < 0) {
    refusal = openFailure();
    return -1;
  }
  if (isSameOpenFile(input, output) != 0 || mirrorsTheInput(input, output)) refusal = refusalOf(RefusalKind::kSameName);
  if (!refused(refusal) && isConsoleFile(output) != 0) refusal = refusalOf(RefusalKind::kConsoleIsOutput);
  // Only now is the output known to be neither the input nor the console's
  // file: it is emptied here, on this thread, as coreutils and dd do.
  if (!refused(refusal) && truncateToEmpty(output) != 0) refusal = transferRefusal(outputFailure(errno));
  if (refused(refusal)) {
    closeFile(output);
    return -1;
  }
  if (isRegularFile(output) != 0) emptyOnEnding(output);
  return output;
}

// A run that fails once the output is open leaves it empty, whatever it
// wrote, so that nothing under the output's name looks like a result.
int failWithOutputEmptied(const Refusal& refusal, int input, int output) {
  printRefusal(refusal);
  if (truncateToEmpty(output) != 0) printFailure(outputFailure(errno));
  emptyOnEnding(-1);
  if (input >= 0) closeFile(input);
  closeFile(output);
  return kFailure;
}

// A refusal before the output is open, or without one: its words, and the
// run's status.
int refuse(const Refusal& refusal) {
  printRefusal(refusal);
  return kFailure;
}

}  // namespace

int runKestrix(int argc, char** argv) {
  prepareProcess();
  printBanner();
  if (argc < 4) {
    showHelpScreen();
    return kFailure;
  }
  const char* inputName = argv[1];
  const char* outputName = argv[2];
  if (namesEqualIgnoringCase(inputName, outputName)) return refuse(refusalOf(RefusalKind::kSameName));

  const int input = openForReading(inputName);
  if (input < 0) return refuse(openFailure());
  Refusal refusal;
  const int output = openOutput(input, outputName, refusal);
  if (output < 0) {
    closeFile(input);
    return refuse(refusal);
  }

  refusal = checkAndTransform(input, output, argc, argv);
  if (refused(refusal)) return failWithOutputEmptied(refusal, input, output);
  if (closeFile(input) != 0)
    return failWithOutputEmptied(transferRefusal(inputFailure(FailureCause::kSystem, errno)), -1, output);
  // A signal during the close still empties the output. A close that fails
  // reports a write that did not reach the file (NFS, SMB and FUSE say so
  // only then): the output is emptied through the hold kept for signals,
  // which outlives the descriptor, and where even that fails it is said.
  const int closed = closeFile(output);
  const int closeError = errno;
  if (closed != 0) {
    printRefusal(transferRefusal(outputFailure(closeError)));
    if (emptyKeptOutput() != 0) printFailure(outputFailure(errno));
    emptyOnEnding(-1);
    return kFailure;
  }
  emptyOnEnding(-1);
  consoleLine("");
  consoleLine(texts::kComplete);
  return kSuccess;
}

}  // namespace kestrix
