// Every line the program can print, typed out, against what the built
// program prints in a real run of each case: a change to any text fails
// here. (The open failures that no real run here can cause, 17 and, on
// Linux, 22, are in console_texts_memory_test.cc.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "png_builder.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

// The summary of a run on in.raw (4 x 4 pixels of 8 bits, 16 bytes) with
// out.raw as output.
Lines rawSummary(const std::string& size, const std::string& bits, const std::string& x, const std::string& y,
                 const std::string& mode, const std::string& header = "0", const std::string& trailer = "0") {
  // The numbers come in as text, so a case spells out the digits it expects. The empty last line
  // belongs to the summary, so whatever a case adds with + starts right below it.
  return {"Input file: in.raw",
          "Output file: out.raw",
          "Filesize: " + size,
          "bits per pixel: " + bits,
          "x: " + x,
          "y: " + y,
          "mode: " + mode,
          "header length: " + header,
          "trailer length: " + trailer,
          ""};
}

// One run of the program and all that must be seen of it. The arguments name files relative to the
// test's directory, where the run takes place.
struct TextCase {
  // Only the pointer is kept, so the text must outlive the table, as literals and the entries of
  // kProgressLines do.
  const char* what;
  std::vector<std::string> arguments;
  Lines printed;  // below the banner
  int status;
  // Limits or redirection for this run alone; {} leaves the defaults of RunOptions.
  RunOptions options;
};

// Sends the program's standard output to a file, so that a case can name that same file as the
// output of the run.
RunOptions consoleInto(const std::string& file) {
  RunOptions options;
  options.standardOutputFile = file;
  return options;
}

// The input files must be in the directory before this is called, since the case of the big PNG
// reads its file's size here. Refusals that come before the summary list only their message; later
// ones put it after the summary.
std::vector<TextCase> cases(const TempDir& dir) {
  // The numbers sit just past a limit where they can: 8193 is one over the widest, 10 + 7 = 17 is
  // one byte more than the file, and 4 * 5 * 1 = 20 misses 16. In odd.bmp, rows of 6 bytes are
  // padded to 8, so 54 + 5 * 8 = 94.
  std::vector<TextCase> table = {
      {"the help screen", {}, kHelpScreen, 1, {}},
      {"the same file twice", {"in.raw", "IN.RAW", "1"}, {kSameNameText}, 1, {}},
      {"output into the console's file",
       {"in.raw", "console.txt", "1", "4", "4", "8"},
       {kConsoleIsOutputText},
       1,
       consoleInto(dir.file("console.txt"))},
      {"input missing", {"missing.raw", "out.raw", "1"}, {"File open error: 2", kNotFoundText}, 1, {}},
      {"bad mode", {"in.raw", "out.raw", "8"}, {kBadModeText}, 1, {}},
      {"bad bits", {"in.raw", "out.raw", "1", "4", "4", "12"}, {kBadBitsText}, 1, {}},
      {"zero width in mode 2", {"in.raw", "out.raw", "2", "0", "4", "8"}, {kSizeTooSmallText}, 1, {}},
      {"too wide",
       {"in.raw", "out.raw", "1", "8193", "4", "8"},
       rawSummary("16", "8", "8193", "4", "1") + Lines{kSizeTooLargeText},
       1,
       {}},
      {"negative header",
       {"in.raw", "out.raw", "1", "0", "0", "8", "-1", "0"},
       rawSummary("16", "8", "0", "0", "1", "-1") + Lines{kNegativeLengthsText},
       1,
       {}},
      {"header beyond the file",
       {"in.raw", "out.raw", "1", "0", "0", "8", "10", "7"},
       rawSummary("16", "8", "0", "0", "1", "10", "7") + Lines{kLengthsBeyondFileText},
       1,
       {}},
      {"size equation",
       {"in.raw", "out.raw", "3", "4", "5", "8"},
       rawSummary("16", "8", "4", "5", "3") +
           Lines{"Error: x * y * bytesperpixel + header + trailer (20)", " must equal input filesize (16)."},
       1,
       {}},
      {"a .bmp whose rows are padded, turned into rows that are padded too",
       {"odd.bmp", "out.bmp", "2"},
       Lines{"Input file: odd.bmp", "Output file: out.bmp", "Filesize: 94", "bits per pixel: 8", "x: 6", "y: 5",
             "mode: 2", "header length: 54", "trailer length: 0", "", "Rotating 90 degrees.", "", "Rotation complete."},
       0,
       {}},
  };
  // 4 x 4 pixels of one byte fill the 16 bytes exactly, so the same arguments suit every mode.
  // Modes count from 1 and kProgressLines from 0.
  for (int mode = 1; mode <= 7; ++mode) {
    table.push_back({kProgressLines[mode - 1],
                     {"in.raw", "out.raw", std::to_string(mode), "4", "4", "8"},
                     rawSummary("16", "8", "4", "4", std::to_string(mode)) +
                         Lines{kProgressLines[mode - 1], "", "Rotation complete."},
                     0,
                     {}});
  }
#if defined(_WIN32)
  // Opening a folder fails with 13 here, which has a text of its own; the other branch expects 21,
  // with an empty line for its text.
  table.push_back({"output is a folder", {"in.raw", "folder", "1"}, {"File open error: 13", kPermissionText}, 1, {}});
  table.push_back({"a name that cannot be a file name",
                   {"in.raw", "what?.raw", "1"},
                   {"File open error: 22", "Invalid oflag or pmode argument."},
                   1,
                   {}});
#else
  table.push_back({"output is a folder", {"in.raw", "folder", "1"}, {"File open error: 21", ""}, 1, {}});
  RunOptions fewFiles;
  // These take descriptors 0 to 3, so the input still opens and the output is the first to fail.
  fewFiles.openFileLimit = 4;  // standard input, output and error, and the input
  table.push_back(
      {"too many open files", {"in.raw", "out.raw", "1"}, {"File open error: 24", kTooManyFilesText}, 1, fewFiles});
  // The device opens without an error, so the refusal shows as a read error, and before any
  // summary, although the size is given.
  table.push_back({"input not a regular file",
                   {"/dev/null", "out.raw", "1", "4", "4", "8"},
                   {kReadErrorText, kNotRegularText},
                   1,
                   {}});
  // This device opens but fails each write for lack of space, so the summary and the progress line
  // come before the error.
  table.push_back({"a full disk",
                   {"in.raw", "/dev/full", "7", "4", "4", "8"},
                   Lines{"Input file: in.raw", "Output file: /dev/full", "Filesize: 16", "bits per pixel: 8", "x: 4",
                         "y: 4", "mode: 7", "header length: 0", "trailer length: 0", "",
                         "Mirroring entire terrain horizontally.", kWriteErrorText, "No space left on device"},
                   1,
                   {}});
  RunOptions smallFiles;
  // Half of the 16 bytes the output needs.
  smallFiles.fileSizeLimit = 8;
  table.push_back(
      {"a file-size limit",
       {"in.raw", "out.raw", "1", "4", "4", "8"},
       rawSummary("16", "8", "4", "4", "1") + Lines{"Rotating 180 degrees.", kWriteErrorText, "File too large"},
       1,
       smallFiles});
  // Sanitizers can reserve far more address space than the limit below.
  if (!kSanitized) {
    RunOptions littleMemory;
    // Below the 1024 * 8192 * 4 = 33554432 bytes of pixels that either case needs, yet enough to
    // start and print the summary. Mode 2 is used because it holds its input in memory, where mode
    // 1 streams it in chunks.
    littleMemory.addressSpaceLimit = int64_t{24} * 1024 * 1024;
    table.push_back(
        {"not enough memory",
         {"big.raw", "out.raw", "2", "1024", "8192", "32"},
         Lines{"Input file: big.raw", "Output file: out.raw", "Filesize: 33554432", "bits per pixel: 32", "x: 1024",
               "y: 8192", "mode: 2", "header length: 0", "trailer length: 0", "", kNotEnoughMemoryText},
         1,
         littleMemory});
    // A PNG whose pixels decoded (4096 x 2048 x 4 bytes, 32 MiB) do not fit.
    table.push_back(
        {"not enough memory for a PNG's pixels",
         {"big.png", "out.png", "2"},
         Lines{"Input file: big.png", "Output file: out.png",
               "Filesize: " + std::to_string(readFile(dir.file("big.png")).size()), "bits per pixel: 32", "x: 4096",
               "y: 2048", "mode: 2", "header length: 33", "trailer length: 12", "", kNotEnoughMemoryText},
         1,
         littleMemory});
  }
#endif
  return table;
}

TEST(ConsoleTextsTest, EveryLineAsPrinted) {
  TempDir dir;
  writeFile(dir.file("in.raw"), seededBytes(16, 1));
  writeFile(dir.file("odd.bmp"), paddedBmpFile(6, 5, 8));
  std::filesystem::create_directory(dir.file("folder"));
  // Pixels that are all zero keep the file small, though they decode to 32 MiB.
  writeFile(dir.file("big.png"), simplePng(4096, 2048, 8, 6, Bytes(size_t{4096} * 2048 * 4, 0), 4));
  {
    // Sparse: 1024 x 8192 pixels of 4 bytes, never read.
    std::filesystem::path big = nativePath(dir.file("big.raw"));
    // Resizing needs a file that exists, so an empty one is made first.
    writeFile(dir.file("big.raw"), {});
    std::filesystem::resize_file(big, uintmax_t{1024} * 8192 * 4);
  }
  // The runs share one directory and go in table order, so an out.raw left by one case is there
  // for the next; no case writes over an input.
  for (const TextCase& item : cases(dir)) {
    const RunResult result = runProgram(KESTRIX_BINARY, item.arguments, dir.path(), item.options);
    EXPECT_EQ(result.exitStatus, item.status) << item.what;
    // The whole output is compared, so an extra line fails as surely as a missing one.
    EXPECT_EQ(result.lines, kBanner + item.printed) << item.what;
    // Error messages belong on standard output too, so this stays empty even for runs that fail.
    EXPECT_EQ(result.standardError, "") << item.what;
  }
}

}  // namespace
}  // namespace kestrix::test
